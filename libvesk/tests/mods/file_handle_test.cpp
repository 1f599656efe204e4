#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <optional>

#include "zip_builder.h"
#include "vesk/mods/file_handle.h"

namespace fs = std::filesystem;
using namespace vesk::mods;
using vesk::test::ScratchDir;
using vesk::test::write_text;
using vesk::test::write_zip;

namespace {

std::string as_text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

TEST(ModFileHandle, ZipEntriesByExactName) {
    ScratchDir dir;
    fs::path path = dir / "a.vkm";
    ASSERT_TRUE(write_zip(path, {{"sub/mod.json", "{}"}, {"MOD.JSON", "{}"}, {"empty.txt", ""}, {"data.bin", "abc"}}));
    ModOpenStatus status = ModOpenStatus::ModMissing;
    ZipModFileHandle handle(path, status);
    ASSERT_EQ(status, ModOpenStatus::Good);

    bool exists = true;
    EXPECT_TRUE(handle.load_entry("mod.json", exists).empty());
    EXPECT_FALSE(exists) << "a manifest in a sub-folder or in capitals is not the manifest";
    EXPECT_FALSE(handle.has_entry("mod.json"));
    EXPECT_TRUE(handle.has_entry("sub/mod.json"));

    EXPECT_TRUE(handle.load_entry("empty.txt", exists).empty());
    EXPECT_TRUE(exists);
    EXPECT_EQ(as_text(handle.load_entry("data.bin", exists)), "abc");
    EXPECT_TRUE(exists);
    EXPECT_FALSE(handle.has_entry(std::string("data.bin\0x", 10)));
}

TEST(ModFileHandle, DeflatedEntriesAndMemoryImages) {
    ScratchDir dir;
    std::string big(10000, 'z');
    std::string image = vesk::test::zip_image(dir, {{"mod.json", big}}, true);
    ModOpenStatus status;
    ZipModFileHandle handle(image.data(), image.size(), status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    bool exists = false;
    EXPECT_EQ(as_text(handle.load_entry("mod.json", exists)), big);
    EXPECT_TRUE(exists);
}

TEST(ModFileHandle, NotZips) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string content;
    };
    std::string real = vesk::test::zip_image(dir, {{"mod.json", "{}"}});
    const Case cases[] = {
        {"empty file", ""},
        {"21 bytes", std::string(21, 'P')},
        {"text", "this is not a zip archive at all, just words"},
        {"truncated zip", real.substr(0, real.size() - 10)},
    };
    for (const Case& c : cases) {
        fs::path path = dir / "bad.vkm";
        write_text(path, c.content);
        ModOpenStatus status = ModOpenStatus::Good;
        ZipModFileHandle handle(path, status);
        EXPECT_EQ(status, ModOpenStatus::BadZip) << c.what;
        bool exists = true;
        EXPECT_TRUE(handle.load_entry("mod.json", exists).empty()) << c.what;
        EXPECT_FALSE(exists) << c.what;

        ZipModFileHandle memory(c.content.data(), c.content.size(), status);
        EXPECT_EQ(status, ModOpenStatus::BadZip) << c.what;
        EXPECT_FALSE(memory.has_entry("mod.json")) << c.what;
    }
}

TEST(ModFileHandle, MissingPackageIsAReadFailure) {
    ScratchDir dir;
    ModOpenStatus status = ModOpenStatus::Good;
    ZipModFileHandle handle(dir / "none.vkm", status);
    EXPECT_EQ(status, ModOpenStatus::ReadFailure);
}

TEST(ModFileHandle, CorruptEntryDataIsNotReturned) {
    ScratchDir dir;
    fs::path path = dir / "a.vkm";
    ASSERT_TRUE(write_zip(path, {{"data.bin", "0123456789abcdef"}}));
    std::string bytes = vesk::test::read_text(path);
    size_t at = bytes.find("0123456789abcdef");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] = 'X'; // the checksum no longer matches
    write_text(path, bytes);
    ModOpenStatus status;
    ZipModFileHandle handle(path, status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    bool exists = true;
    std::string why;
    EXPECT_TRUE(handle.load_entry("data.bin", exists, max_mod_entry_size, &why).empty());
    EXPECT_FALSE(exists);
    EXPECT_EQ(why, "its data does not match its checksum");
}

TEST(ModFileHandle, OversizedEntryIsRefusedBeforeAllocating) {
    ScratchDir dir;
    fs::path path = dir / "a.vkm";
    ASSERT_TRUE(write_zip(path, {{"data.bin", "abcd"}}));
    std::string bytes = vesk::test::read_text(path);
    // Patch the uncompressed size in the central directory to 4 GiB - 1.
    size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    for (int i = 0; i < 4; ++i) {
        bytes[central + 24 + i] = '\xFF';
    }
    write_text(path, bytes);
    ModOpenStatus status;
    ZipModFileHandle handle(path, status);
    if (status != ModOpenStatus::Good) {
        SUCCEED() << "the archive itself was refused";
        return;
    }
    bool exists = true;
    EXPECT_TRUE(handle.load_entry("data.bin", exists).empty());
    EXPECT_FALSE(exists);
}

TEST(ModFileHandle, FolderEntries) {
    ScratchDir dir;
    fs::path root = dir / "mod";
    write_text(root / "mod.json", "{}");
    write_text(root / "empty.txt", "");
    write_text(root / "sub" / "file.txt", "deep");
    write_text(dir / "outside.txt", "secret");
    fs::create_symlink(dir / "outside.txt", root / "link.txt");
    fs::create_directory_symlink(root / "sub", root / "linked_sub");

    ModOpenStatus status;
    LooseModFileHandle handle(root, status);
    ASSERT_EQ(status, ModOpenStatus::Good);

    bool exists = false;
    EXPECT_EQ(as_text(handle.load_entry("mod.json", exists)), "{}");
    EXPECT_TRUE(exists);
    EXPECT_TRUE(handle.load_entry("empty.txt", exists).empty());
    EXPECT_TRUE(exists);
    EXPECT_EQ(as_text(handle.load_entry("sub/file.txt", exists)), "deep");

    for (const char* refused : {"sub", "link.txt", "linked_sub/file.txt", "../outside.txt", "/etc/hostname",
                                "missing.txt", ""}) {
        EXPECT_FALSE(handle.has_entry(refused)) << refused;
        EXPECT_TRUE(handle.load_entry(refused, exists).empty()) << refused;
        EXPECT_FALSE(exists) << refused;
    }
}

TEST(ModFileHandle, FolderHandleStatus) {
    ScratchDir dir;
    write_text(dir / "file.txt", "x");
    ModOpenStatus status;
    LooseModFileHandle file(dir / "file.txt", status);
    EXPECT_EQ(status, ModOpenStatus::NotFileNorFolder);
    LooseModFileHandle missing(dir / "none", status);
    EXPECT_EQ(status, ModOpenStatus::ReadFailure);
}

namespace {

long max_rss_kib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(ModFileHandle, EachKindOfEntryHasItsCap) {
    ScratchDir dir;
    for (uint64_t cap : {max_manifest_size, max_thumbnail_size}) {
        const std::string under(cap, 'x');
        const std::string over(cap + 1, 'x');
        const fs::path zip_path = dir / "caps.vkm";
        ASSERT_TRUE(write_zip(zip_path, {{"under", under}, {"over", over}}, true));
        write_text(dir / "folder" / "under", under);
        write_text(dir / "folder" / "over", over);
        ModOpenStatus status;
        ZipModFileHandle zipped(zip_path, status);
        ASSERT_EQ(status, ModOpenStatus::Good);
        LooseModFileHandle loose(dir / "folder", status);
        ASSERT_EQ(status, ModOpenStatus::Good);
        for (const ModFileHandle* handle : {static_cast<const ModFileHandle*>(&zipped),
                                            static_cast<const ModFileHandle*>(&loose)}) {
            bool exists = false;
            EXPECT_EQ(handle->load_entry("under", exists, cap).size(), cap) << cap;
            EXPECT_TRUE(exists);
            exists = true;
            EXPECT_TRUE(handle->load_entry("over", exists, cap).empty()) << cap;
            EXPECT_FALSE(exists);
            // The general cap still lets both through.
            EXPECT_EQ(handle->load_entry("over", exists).size(), cap + 1);
            EXPECT_TRUE(exists);
        }
    }
}

TEST(ModFileHandle, ClaimedSizeIsNotAllocatedBeforeTheBytesArrive) {
    // A tiny package whose manifest claims 255 MiB.
    ScratchDir dir;
    const fs::path path = dir / "liar.vkm";
    ASSERT_TRUE(write_zip(path, {{"mod.json", "{}"}}, true));
    std::string bytes = vesk::test::read_text(path);
    EXPECT_LT(bytes.size(), 200u);
    ASSERT_TRUE(vesk::test::set_recorded(bytes, "mod.json", vesk::test::Recorded::Size, 255u << 20));
    write_text(path, bytes);
    ModOpenStatus status;
    ZipModFileHandle handle(path, status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    bool exists = true;
    EXPECT_TRUE(handle.load_entry("mod.json", exists, max_manifest_size).empty());
    EXPECT_FALSE(exists);
    // Even under the general cap only the real bytes are held, and the
    // mismatch refuses the entry.
    const long before = max_rss_kib();
    exists = true;
    EXPECT_TRUE(handle.load_entry("mod.json", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_LT(max_rss_kib() - before, 100 * 1024);
}

TEST(ModFileHandle, EntryInflatingPastItsClaimIsRefused) {
    // A deflated entry of 16 MiB whose headers claim 100 bytes.
    ScratchDir dir;
    const fs::path path = dir / "bomb.vkm";
    ASSERT_TRUE(write_zip(path, {{"thumb.png", std::string(16u << 20, '\0')}}, true));
    std::string bytes = vesk::test::read_text(path);
    ASSERT_TRUE(vesk::test::set_recorded(bytes, "thumb.png", vesk::test::Recorded::Size, 100));
    write_text(path, bytes);
    ModOpenStatus status;
    ZipModFileHandle handle(path, status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    bool exists = true;
    EXPECT_TRUE(handle.load_entry("thumb.png", exists, max_thumbnail_size).empty());
    EXPECT_FALSE(exists);
}

namespace {

// `text` with each "{name}" replaced by its value.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

} // namespace

// What a package's records say of an entry is all a reader has to size its
// buffer by: an entry is read whole when its data gives just that, and
// refused, with why, when it gives more or less or could not give it.
TEST(ModFileHandle, ZipEntriesAreReadAsRecordedOrRefusedWithWhy) {
    struct Case {
        const char* what;
        std::string content;
        zip_int32_t method;
        std::optional<uint32_t> size;   // recorded instead of the true size
        std::optional<uint32_t> packed; // recorded instead of the true packed size
        uint64_t cap;
        // Empty: read whole. {packed} is the entry's true packed size,
        // {archive} the archive's size.
        std::string why;
    };
    std::string pattern(1u << 20, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<char>((i * 7919) % 251);
    }
    const uint64_t cap = max_mod_entry_size;
    const Case cases[] = {
        {"stored as recorded", "abc", ZIP_CM_STORE, {}, {}, cap, ""},
        {"deflated as recorded", pattern, ZIP_CM_DEFLATE, {}, {}, cap, ""},
        {"empty and deflated", "", ZIP_CM_DEFLATE, {}, {}, cap, ""},
        {"a deflate bomb", std::string(1u << 20, '\0'), ZIP_CM_DEFLATE, 1000, {}, cap,
         "its data gives more than the 1000 bytes it records"},
        {"a deflate bomb under a small cap", std::string(16u << 20, '\0'), ZIP_CM_DEFLATE, 100, {}, 8u << 20,
         "its data gives more than the 100 bytes it records"},
        {"deflated data shorter than recorded", std::string(1000, 'x'), ZIP_CM_DEFLATE, 5000, {}, cap,
         "its data gives 1000 bytes, not the 5000 it records"},
        {"stored data shorter than recorded", "abcd", ZIP_CM_STORE, 5, {}, cap,
         "it records 5 bytes for 4 bytes of stored data"},
        {"stored data longer than recorded", "abcd", ZIP_CM_STORE, 3, {}, cap,
         "it records 3 bytes for 4 bytes of stored data"},
        {"more than deflate data can give", "{}", ZIP_CM_DEFLATE, 1u << 20, {}, cap,
         "it records 1048576 bytes, more than its {packed} bytes of deflate data can give"},
        {"packed data past the archive's end", "{}", ZIP_CM_DEFLATE, 1u << 20, 1u << 30, cap,
         "it records 1073741824 bytes of data, more than the whole archive's {archive}"},
        {"over its cap", std::string(5000, 'x'), ZIP_CM_STORE, {}, {}, 4096,
         "it is 5000 bytes, more than the 4096 bytes it may take"},
        {"recorded over the general cap", "abc", ZIP_CM_STORE, 300u << 20, {}, cap,
         "it is 314572800 bytes, more than the 268435456 bytes it may take"},
        {"packed with bzip2", std::string(1000, 'b'), ZIP_CM_BZIP2, {}, {}, cap,
         "it is packed with method 12 (bzip2); only stored and deflated entries are read"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / "entry.vkm";
        ASSERT_TRUE(vesk::test::write_zip_packed(path, {{"entry", c.content}}, c.method));
        std::string bytes = vesk::test::read_text(path);
        const uint32_t packed = vesk::test::recorded_packed_size(bytes, "entry");
        if (c.size) {
            ASSERT_TRUE(vesk::test::set_recorded(bytes, "entry", vesk::test::Recorded::Size, *c.size));
        }
        if (c.packed) {
            ASSERT_TRUE(vesk::test::set_recorded(bytes, "entry", vesk::test::Recorded::Packed, *c.packed));
        }
        write_text(path, bytes);
        const std::string why =
            filled(c.why, {{"{packed}", std::to_string(packed)}, {"{archive}", std::to_string(bytes.size())}});
        ModOpenStatus status;
        ZipModFileHandle file(path, status);
        ASSERT_EQ(status, ModOpenStatus::Good);
        ZipModFileHandle memory(bytes.data(), bytes.size(), status);
        ASSERT_EQ(status, ModOpenStatus::Good);
        for (const ZipModFileHandle* handle : {&file, &memory}) {
            bool exists = why.empty();
            std::string said = "left as it was";
            const std::vector<char> read = handle->load_entry("entry", exists, c.cap, &said);
            EXPECT_EQ(said, why);
            EXPECT_EQ(exists, why.empty());
            EXPECT_EQ(as_text(read), why.empty() ? c.content : "");
            // An absent entry has no reason.
            EXPECT_TRUE(handle->load_entry("absent", exists, c.cap, &said).empty());
            EXPECT_FALSE(exists);
            EXPECT_EQ(said, "");
        }
    }
}

// Files of the kernel's own file systems say a size their reads do not
// give: a file under /proc says 0 bytes and gives more, one under /sys says
// 4096 and gives a few. A folder mod's file that grows or shrinks between
// the look and the read is the same to the reader.
TEST(ModFileHandle, FolderFilesThatGiveAnotherSizeThanTheyHadAreRefused) {
    struct Case {
        fs::path root;
        std::string entry;
        bool more; // gives more than its size (else less)
    };
    const Case cases[] = {
        {"/proc/self", "status", true},
        {"/sys/devices/system/cpu", "online", false},
    };
    int checked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.root / c.entry).string());
        std::error_code ec;
        const fs::path path = c.root / c.entry;
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
            continue;
        }
        const uint64_t size = fs::file_size(path, ec);
        const std::string given = vesk::test::read_text(path);
        if (ec || given.empty() || (given.size() > size) != c.more || given.size() == size) {
            continue; // not a file of that kind here
        }
        ++checked;
        ModOpenStatus status;
        LooseModFileHandle handle(c.root, status);
        ASSERT_EQ(status, ModOpenStatus::Good);
        bool exists = true;
        std::string why;
        EXPECT_TRUE(handle.load_entry(c.entry, exists, max_mod_entry_size, &why).empty());
        EXPECT_FALSE(exists);
        EXPECT_EQ(why, c.more ? "its file gives more than the " + std::to_string(size) + " bytes it held when opened"
                              : "its file gives " + std::to_string(given.size()) + " bytes, not the " +
                                    std::to_string(size) + " it held when opened");
    }
    if (checked == 0) {
        GTEST_SKIP() << "no kernel file of either kind here";
    }
}

TEST(ModFileHandle, FolderFilesOverTheirCapOrNoFilesAreToldWhy) {
    ScratchDir dir;
    write_text(dir / "mod" / "big.bin", std::string(5000, 'x'));
    write_text(dir / "mod" / "fine.bin", "fine");
    ASSERT_EQ(::mkfifo((dir / "mod" / "pipe").c_str(), 0600), 0);
    ModOpenStatus status;
    LooseModFileHandle handle(dir / "mod", status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    bool exists = true;
    std::string why;
    EXPECT_TRUE(handle.load_entry("big.bin", exists, 4096, &why).empty());
    EXPECT_FALSE(exists);
    EXPECT_EQ(why, "it is 5000 bytes, more than the 4096 bytes it may take");
    EXPECT_EQ(as_text(handle.load_entry("fine.bin", exists, 4096, &why)), "fine");
    EXPECT_TRUE(exists);
    EXPECT_EQ(why, "");
    // A FIFO is no entry at all, and is never waited on.
    EXPECT_TRUE(handle.load_entry("pipe", exists, 4096, &why).empty());
    EXPECT_FALSE(exists);
    EXPECT_EQ(why, "");
}
