#include <gtest/gtest.h>
#include <sys/resource.h>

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
    EXPECT_TRUE(handle.load_entry("data.bin", exists).empty());
    EXPECT_FALSE(exists);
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

// Offsets of the uncompressed-size fields of the first local header and the
// first central-directory header.
void patch_uncompressed_size(std::string& bytes, uint32_t size) {
    const size_t local = bytes.find(std::string("PK\x03\x04", 4));
    const size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    for (int i = 0; i < 4; ++i) {
        bytes[local + 22 + i] = static_cast<char>(size >> (8 * i));
        bytes[central + 24 + i] = static_cast<char>(size >> (8 * i));
    }
}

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
    patch_uncompressed_size(bytes, 255u << 20);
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
    patch_uncompressed_size(bytes, 100);
    write_text(path, bytes);
    ModOpenStatus status;
    ZipModFileHandle handle(path, status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    bool exists = true;
    EXPECT_TRUE(handle.load_entry("thumb.png", exists, max_thumbnail_size).empty());
    EXPECT_FALSE(exists);
}
