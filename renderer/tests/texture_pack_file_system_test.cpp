#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../libvesk/tests/files/fifo_watch.h"
#include "../../libvesk/tests/files/read_by_modes.h"
#include "libzip_archive.h"
#include "temp_dir.h"
#include "texture_pack_support.h"
#include "textures/ilvo_file_system.h"
#include "textures/ilvo_texture_cache.h"

namespace Ilvo {
namespace {

using ilvo_test::TempDir;

namespace fs = std::filesystem;
using test::buildZip;
using test::writeFile;
using test::Packed;
using test::writeWithLibzip;
using test::ZipFile;

std::set<std::string> walk(FileSystem &system) {
    std::set<std::string> names;
    const FileSystemIterator end = system.end();
    for (FileSystemIterator it = system.begin(); !it->equals(*end); it->increment()) {
        names.insert(it->value());
    }
    return names;
}

std::string text(const FileBytes &bytes) {
    return bytes.empty() ? std::string() : std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

std::string loadAll(const FileSystem &system, const std::string &path, bool *ok = nullptr) {
    std::string buffer(system.getSize(path), '\0');
    const bool loaded = system.load(path, reinterpret_cast<uint8_t *>(buffer.data()), buffer.size());
    if (ok != nullptr) {
        *ok = loaded;
    }
    return loaded ? buffer : std::string();
}

class PackZip : public ::testing::Test {
protected:
    std::unique_ptr<FileSystemZip> open(const std::vector<ZipFile> &files, const std::string &base = "") {
        writeFile(archive, buildZip(files));
        return FileSystemZip::create(archive, base);
    }
    TempDir dir;
    fs::path archive = dir.path() / "pack.zip";
};

TEST_F(PackZip, EveryMethodReadsBack) {
    const std::string text(5000, 'q');
    auto zip = open({{"stored.bin", "hello"}, {"deflated.bin", text, 8}, {"zstd.bin", text + "z", 93}});
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(loadAll(*zip, "stored.bin"), "hello");
    EXPECT_EQ(loadAll(*zip, "deflated.bin"), text);
    EXPECT_EQ(loadAll(*zip, "zstd.bin"), text + "z");
    EXPECT_EQ(walk(*zip), (std::set<std::string>{"stored.bin", "deflated.bin", "zstd.bin"}));
}

TEST_F(PackZip, ZstandardEntriesOfSeveralFramesReadWhole) {
    // As writers that compress in parallel give them: frames one after another.
    const std::string first(70000, 'a'), second = "and then some more";
    const std::string frames = test::zstdCompress(first) + test::zstdCompress(second);
    const std::string name = "frames.dds";
    std::string bytes = buildZip({{name, frames, 0, int64_t(first.size() + second.size())}});
    // Stored as written; then marked Zstandard in the local and the central header.
    const size_t central = bytes.size() - 22 - (46 + name.size());
    bytes[8] = bytes[central + 10] = 93;
    writeFile(archive, bytes);
    auto zip = FileSystemZip::create(archive, "");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(loadAll(*zip, name), first + second);
}

TEST_F(PackZip, NamesAreNormalisedAndCaseSensitive) {
    auto zip = open({{"textures\\A.png", "a"}, {"dir/", ""}});
    ASSERT_NE(zip, nullptr);
    EXPECT_TRUE(zip->exists("textures/A.png"));
    EXPECT_FALSE(zip->exists("textures/a.png"));
    EXPECT_FALSE(zip->exists("dir/"));
    EXPECT_EQ(zip->makeCanonical("no/such/file"), "no/such/file");
    EXPECT_EQ(walk(*zip), (std::set<std::string>{"textures/A.png"}));
}

TEST_F(PackZip, BaseDirectorySelectsAFolder) {
    auto zip = open({{"pack/a.png", "a"}, {"other/b.png", "b"}, {"packed.png", "c"}}, "pack");
    ASSERT_NE(zip, nullptr);
    EXPECT_TRUE(zip->exists("a.png"));
    EXPECT_FALSE(zip->exists("other/b.png"));
    EXPECT_FALSE(zip->exists("b.png"));
    EXPECT_EQ(walk(*zip), (std::set<std::string>{"a.png"}));
}

TEST_F(PackZip, UnknownMethodsAreSkipped) {
    auto zip = open({{"bzip.bin", "xx", 12}, {"ok.bin", "ok"}});
    ASSERT_NE(zip, nullptr);
    EXPECT_FALSE(zip->exists("bzip.bin"));
    EXPECT_EQ(loadAll(*zip, "ok.bin"), "ok");
}

// The lines a pack's opening wrote that name it.
std::vector<std::string> linesNaming(const std::string &messages, const fs::path &pack) {
    std::vector<std::string> lines;
    const std::string named = "Texture pack " + pack.string() + ": ";
    for (size_t at = 0; at < messages.size();) {
        const size_t end = std::min(messages.find('\n', at), messages.size());
        const std::string line = messages.substr(at, end - at);
        if (line.rfind(named, 0) == 0) {
            lines.push_back(line.substr(named.size()));
        }
        at = end + 1;
    }
    return lines;
}

// Written by Python's zipfile module (libzip here writes no LZMA): lzma.dds
// (LZMA, 64 'L'), bzip2.dds (bzip2, 64 'B'), deflated.dds (64 'D') and
// stored.dds ("stored"), in that order.
const std::string pythonArchive(
    "\x50\x4B\x03\x04\x3F\x00\x02\x00\x0E\x00\x00\x60\x21\x58\xCA\x0B\x9F\x59\x16\x00\x00\x00\x40\x00"
    "\x00\x00\x08\x00\x00\x00\x6C\x7A\x6D\x61\x2E\x64\x64\x73\x09\x04\x05\x00\x5D\x00\x00\x80\x00\x00"
    "\x26\x6E\x57\x07\xFF\xFF\xFF\xFF\x80\x00\x00\x00\x50\x4B\x03\x04\x2E\x00\x00\x00\x0C\x00\x00\x60"
    "\x21\x58\x97\x78\x8C\xC3\x27\x00\x00\x00\x40\x00\x00\x00\x09\x00\x00\x00\x62\x7A\x69\x70\x32\x2E"
    "\x64\x64\x73\x42\x5A\x68\x39\x31\x41\x59\x26\x53\x59\xE9\x1E\x31\xC3\x00\x00\x02\x0C\x00\x00\x04"
    "\x10\x00\x20\x00\x21\x00\x82\x0B\x17\x72\x45\x38\x50\x90\xE9\x1E\x31\xC3\x50\x4B\x03\x04\x14\x00"
    "\x00\x00\x08\x00\x00\x60\x21\x58\x80\x4B\x7D\x1D\x06\x00\x00\x00\x40\x00\x00\x00\x0C\x00\x00\x00"
    "\x64\x65\x66\x6C\x61\x74\x65\x64\x2E\x64\x64\x73\x73\x71\xA1\x0C\x00\x00\x50\x4B\x03\x04\x14\x00"
    "\x00\x00\x00\x00\x00\x60\x21\x58\x0B\xF9\x43\x56\x06\x00\x00\x00\x06\x00\x00\x00\x0A\x00\x00\x00"
    "\x73\x74\x6F\x72\x65\x64\x2E\x64\x64\x73\x73\x74\x6F\x72\x65\x64\x50\x4B\x01\x02\x3F\x03\x3F\x00"
    "\x02\x00\x0E\x00\x00\x60\x21\x58\xCA\x0B\x9F\x59\x16\x00\x00\x00\x40\x00\x00\x00\x08\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x00\x00\x00\x00\x6C\x7A\x6D\x61\x2E\x64\x64\x73\x50\x4B"
    "\x01\x02\x2E\x03\x2E\x00\x00\x00\x0C\x00\x00\x60\x21\x58\x97\x78\x8C\xC3\x27\x00\x00\x00\x40\x00"
    "\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x3C\x00\x00\x00\x62\x7A\x69\x70"
    "\x32\x2E\x64\x64\x73\x50\x4B\x01\x02\x14\x03\x14\x00\x00\x00\x08\x00\x00\x60\x21\x58\x80\x4B\x7D"
    "\x1D\x06\x00\x00\x00\x40\x00\x00\x00\x0C\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x8A"
    "\x00\x00\x00\x64\x65\x66\x6C\x61\x74\x65\x64\x2E\x64\x64\x73\x50\x4B\x01\x02\x14\x03\x14\x00\x00"
    "\x00\x00\x00\x00\x60\x21\x58\x0B\xF9\x43\x56\x06\x00\x00\x00\x06\x00\x00\x00\x0A\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x80\x01\xBA\x00\x00\x00\x73\x74\x6F\x72\x65\x64\x2E\x64\x64\x73\x50"
    "\x4B\x05\x06\x00\x00\x00\x00\x04\x00\x04\x00\xDF\x00\x00\x00\xE8\x00\x00\x00\x00\x00"
    , 477);

// Entries packed with a method the pack does not decode are left out, and
// told in the pack's one line of them with their count and first names,
// methods named; the pack's other entries read as they are.
TEST_F(PackZip, EntriesOfOtherMethodsAreLeftOutAndToldOnce) {
    ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1));
    const std::string many(64, 'm');
    struct Case {
        const char *what;
        std::vector<Packed> written; // by libzip; none for the Python archive
        std::map<std::string, std::string> read;
        std::string told; // after the pack's name
    };
    const std::vector<Case> cases = {
        {"bzip2 beside stored and deflate, by libzip",
         {{"stored.dds", "stored", ZIP_CM_STORE}, {"bzip2.dds", many, ZIP_CM_BZIP2},
          {"deflated.dds", many, ZIP_CM_DEFLATE}},
         {{"stored.dds", "stored"}, {"deflated.dds", many}},
         "1 entry is packed with a method other than stored, deflate or Zstandard and is left out: bzip2.dds "
         "(method 12, bzip2)."},
        {"LZMA and bzip2 beside deflate and stored, by Python",
         {},
         {{"deflated.dds", std::string(64, 'D')}, {"stored.dds", "stored"}},
         "2 entries are packed with a method other than stored, deflate or Zstandard and are left out: lzma.dds "
         "(method 14, LZMA), bzip2.dds (method 12, bzip2)."},
        {"six in bzip2, by libzip",
         {{"b0.dds", many, ZIP_CM_BZIP2}, {"b1.dds", many, ZIP_CM_BZIP2}, {"b2.dds", many, ZIP_CM_BZIP2},
          {"ok.dds", "ok", ZIP_CM_STORE}, {"b3.dds", many, ZIP_CM_BZIP2}, {"b4.dds", many, ZIP_CM_BZIP2},
          {"b5.dds", many, ZIP_CM_BZIP2}},
         {{"ok.dds", "ok"}},
         "6 entries are packed with a method other than stored, deflate or Zstandard and are left out: b0.dds "
         "(method 12, bzip2), b1.dds (method 12, bzip2), b2.dds (method 12, bzip2) and 3 more."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.written.empty()) {
            writeFile(archive, pythonArchive);
        } else {
            ASSERT_TRUE(writeWithLibzip(archive, c.written));
        }
        testing::internal::CaptureStderr();
        auto zip = FileSystemZip::create(archive, "");
        const std::string messages = testing::internal::GetCapturedStderr();
        ASSERT_NE(zip, nullptr) << messages;
        std::set<std::string> names;
        for (const auto &[name, data] : c.read) {
            names.insert(name);
            EXPECT_EQ(loadAll(*zip, name), data) << name;
        }
        EXPECT_EQ(walk(*zip), names);
        EXPECT_EQ(linesNaming(messages, archive), std::vector<std::string>{c.told}) << messages;
    }
}

// Encrypted entries, as libzip writes them (ZipCrypto, stored and deflated;
// AES): left out at open and named as encrypted in the pack's one line of
// them; the pack's other entries read. An entry whose local header alone
// says it is encrypted is refused when read, as that.
TEST_F(PackZip, EncryptedEntriesAreLeftOutAndToldAsEncrypted) {
    ASSERT_TRUE(zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1));
    ASSERT_TRUE(zip_encryption_method_supported(ZIP_EM_AES_256, 1));
    const std::string many(64, 'm');
    ASSERT_TRUE(writeWithLibzip(archive, {{"stored.dds", "stored", ZIP_CM_STORE, ZIP_EM_TRAD_PKWARE},
                                          {"plain.dds", "plain", ZIP_CM_STORE},
                                          {"deflated.dds", many, ZIP_CM_DEFLATE, ZIP_EM_TRAD_PKWARE},
                                          {"aes.dds", many, ZIP_CM_DEFLATE, ZIP_EM_AES_256}}));
    testing::internal::CaptureStderr();
    auto zip = FileSystemZip::create(archive, "");
    std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(zip, nullptr) << messages;
    EXPECT_EQ(walk(*zip), std::set<std::string>{"plain.dds"});
    EXPECT_EQ(loadAll(*zip, "plain.dds"), "plain");
    EXPECT_EQ(linesNaming(messages, archive),
              std::vector<std::string>{"3 entries are encrypted and are left out: stored.dds (ZipCrypto), "
                                       "deflated.dds (ZipCrypto), aes.dds (AES)."})
        << messages;

    // The central record cleared of the mark, the local header keeping it.
    ASSERT_TRUE(writeWithLibzip(archive, {{"hidden.dds", many, ZIP_CM_DEFLATE, ZIP_EM_TRAD_PKWARE}}));
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    bytes[central + 8] = static_cast<char>(bytes[central + 8] & ~1);
    writeFile(archive, bytes);
    testing::internal::CaptureStderr();
    zip = FileSystemZip::create(archive, "");
    messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(zip, nullptr) << messages;
    ASSERT_TRUE(zip->exists("hidden.dds"));
    FileBytes read;
    ReadBudget budget;
    std::string why;
    EXPECT_FALSE(zip->read("hidden.dds", read, budget, &why));
    EXPECT_EQ(why, "it is encrypted");
}

TEST_F(PackZip, BufferSizes) {
    auto zip = open({{"d.bin", std::string(300, 'd'), 8}});
    ASSERT_NE(zip, nullptr);
    std::string buffer(299, '\0');
    EXPECT_FALSE(zip->load("d.bin", reinterpret_cast<uint8_t *>(buffer.data()), buffer.size()));
    buffer.assign(400, '\0');
    EXPECT_TRUE(zip->load("d.bin", reinterpret_cast<uint8_t *>(buffer.data()), buffer.size()));
    EXPECT_EQ(buffer.substr(0, 300), std::string(300, 'd'));
    EXPECT_FALSE(zip->load("missing", reinterpret_cast<uint8_t *>(buffer.data()), buffer.size()));
}

TEST_F(PackZip, ShortDecompressionFails) {
    // Each claims more bytes than its data gives.
    auto zip = open({{"z.bin", std::string(50, 'z'), 93, 100}, {"d.bin", std::string(50, 'd'), 8, 100},
                     {"s.bin", "short", 0, 100}});
    ASSERT_NE(zip, nullptr);
    for (const char *name : {"z.bin", "d.bin", "s.bin"}) {
        bool ok = true;
        loadAll(*zip, name, &ok);
        EXPECT_FALSE(ok) << name;
    }
}

// An entry whose records pass at open but whose data or local header tells
// otherwise when it is read fails its read, with what the reader found.
TEST_F(PackZip, LiesFoundWhenReadAreToldWithWhatTheReaderFound) {
    const std::string xs(1000, 'x');
    // The one entry's method, as written in its local and central headers.
    const auto setMethod = [](std::string &bytes, const std::string &name, char method) {
        bytes[8] = method;
        bytes[bytes.size() - 22 - (46 + name.size()) + 10] = method;
    };
    struct Case {
        ZipFile file;
        std::function<void(std::string &)> patch; // of the archive's bytes, if any
        std::string why;
    };
    const std::vector<Case> cases = {
        {{"short.bin", xs, 8, 1064}, nullptr, "its data gives 1000 bytes, not the 1064 it records"},
        {{"long.bin", xs, 8, 900}, nullptr, "its data gives more than the 900 bytes it records"},
        // A final block of the reserved type.
        {{"damaged.bin", std::string(16, '\xFF'), 0, 64},
         [&](std::string &b) { setMethod(b, "damaged.bin", 8); },
         "its deflate data is damaged (invalid block type)"},
        {{"short.zst", std::string(50, 'z'), 93, 100}, nullptr, "its data gives 50 bytes, not the 100 it records"},
        {{"long.zst", std::string(50, 'z'), 93, 40}, nullptr, "its data gives more than the 40 bytes it records"},
        {{"damaged.zst", "no frame at all", 0, 64},
         [&](std::string &b) { setMethod(b, "damaged.zst", 93); },
         "its Zstandard data is damaged (Unknown frame descriptor)"},
        // Its record points into the middle of its own local header.
        {{"inside.bin", "fine", 0, -1, 3}, nullptr, "its local header is damaged"},
        // The local header's extra field runs past the archive's end.
        {{"extra.bin", "fine", 0}, [](std::string &b) { b[28] = b[29] = '\xFF'; },
         "its local header places its data beyond the end of the archive"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.name);
        std::string bytes = buildZip({c.file});
        if (c.patch) {
            c.patch(bytes);
        }
        writeFile(archive, bytes);
        testing::internal::CaptureStderr();
        auto zip = FileSystemZip::create(archive, "");
        const std::string messages = testing::internal::GetCapturedStderr();
        ASSERT_NE(zip, nullptr) << messages;
        EXPECT_EQ(messages, "");
        ASSERT_TRUE(zip->exists(c.file.name));
        FileBytes read;
        ReadBudget budget;
        std::string why;
        EXPECT_FALSE(zip->read(c.file.name, read, budget, &why));
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(why, c.why);
        bool loaded = true;
        loadAll(*zip, c.file.name, &loaded);
        EXPECT_FALSE(loaded);
    }
}

TEST_F(PackZip, CorruptHeadersFailWithoutReadingPastTheArchive) {
    auto zip = open({{"far.bin", "x", 0, -1, 1 << 30}, {"huge.bin", "x", 0, -1, -1, 0x7FFFFFFF},
                     {"nothere.bin", "x", 0, -1, 3}, {"ok.bin", "fine"}});
    ASSERT_NE(zip, nullptr);
    for (const char *name : {"far.bin", "huge.bin", "nothere.bin"}) {
        bool ok = true;
        loadAll(*zip, name, &ok);
        EXPECT_FALSE(ok) << name;
    }
    EXPECT_EQ(loadAll(*zip, "ok.bin"), "fine");
}

TEST_F(PackZip, OversizedEntriesAreLeftOutAndToldOnce) {
    const int64_t over = static_cast<int64_t>(FileSystemZip::maxEntrySize) + 1;
    struct Case {
        std::vector<std::string> names;
        std::string told; // after the count
    };
    const Case cases[] = {
        {{"big.bin"}, "1 entry is larger than the 1073741824 bytes a pack file may hold and is left out: big.bin "
                      "(1073741825 bytes)."},
        {{"a\x1b[31m.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin"},
         "6 entries are larger than the 1073741824 bytes a pack file may hold and are left out: a\\x1B[31m.bin "
         "(1073741825 bytes), b.bin (1073741825 bytes), c.bin (1073741825 bytes) and 3 more."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.size());
        std::vector<ZipFile> files{{"ok.bin", "ok"}};
        for (const std::string &name : c.names) {
            files.push_back({name, "x", 0, over});
        }
        testing::internal::CaptureStderr();
        auto zip = open(files);
        const std::string messages = testing::internal::GetCapturedStderr();
        ASSERT_NE(zip, nullptr);
        for (const std::string &name : c.names) {
            EXPECT_FALSE(zip->exists(name));
            EXPECT_EQ(zip->getSize(name), 0u);
        }
        EXPECT_EQ(loadAll(*zip, "ok.bin"), "ok");
        EXPECT_EQ(linesNaming(messages, archive), std::vector<std::string>{c.told}) << messages;
    }
}

TEST_F(PackZip, AHundredThousandLyingEntriesAreToldInOneLine) {
    // Every record points past the end of the archive.
    std::vector<ZipFile> files;
    for (int i = 0; i < 100000; i++) {
        files.push_back({"tex" + std::to_string(i) + ".dds", "x", 0, -1, 0x7FFFFFF0});
    }
    files.push_back({"ok.dds", "fine"});
    testing::internal::CaptureStderr();
    auto zip = open(files);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(walk(*zip), std::set<std::string>{"ok.dds"});
    const std::string why = " (its data lies beyond the end of the archive)";
    EXPECT_EQ(linesNaming(messages, archive),
              std::vector<std::string>{"100000 entries record what their data cannot give and are left out: tex0.dds" +
                                       why + ", tex1.dds" + why + ", tex2.dds" + why + " and 99997 more."});
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages.substr(0, 2000);
}

TEST_F(PackZip, RecordedSizesTheDataCannotGiveLeaveTheEntryOut) {
    struct Case {
        ZipFile file;
        const char *what;
    };
    const Case cases[] = {
        // A stored entry of 15 bytes that claims 771,751,951.
        {{"bomb.dds", "DDS 0123456789a", 0, 771751951}, "a stored size of 771751951 bytes for 15 bytes of data"},
        {{"shorter.bin", "hello", 0, 3}, "a stored size of 3 bytes for 5 bytes of data"},
        {{"past.bin", "x", 0, -1, -1, 1 << 20}, "its data lies beyond the end of the archive"},
        {{"deflate.bin", "abc", 8, 1 << 24}, "16777216 bytes from 5 bytes of deflate data"},
        {{"zstd.bin", "abc", 93, 1 << 30}, "1073741824 bytes from 12 bytes of Zstandard data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.name);
        testing::internal::CaptureStderr();
        auto zip = open({{"ok.bin", "fine"}, c.file});
        const std::string messages = testing::internal::GetCapturedStderr();
        ASSERT_NE(zip, nullptr);
        EXPECT_FALSE(zip->exists(c.file.name));
        EXPECT_EQ(zip->getSize(c.file.name), 0u);
        FileBytes bytes;
        ReadBudget budget;
        EXPECT_FALSE(zip->read(c.file.name, bytes, budget));
        EXPECT_EQ(linesNaming(messages, archive),
                  std::vector<std::string>{"1 entry records what its data cannot give and is left out: " +
                                           c.file.name + " (" + c.what + ")."})
            << messages;
        EXPECT_EQ(walk(*zip), std::set<std::string>{"ok.bin"});
        EXPECT_EQ(loadAll(*zip, "ok.bin"), "fine");
    }
}

TEST_F(PackZip, ReadHoldsTheRecordedSizeOnceFromItsBudget) {
    // Little noise that deflates about 1:1, claiming a thousand times more:
    // within what deflate could give, but the data ends long before.
    std::string noise(4096, '\0');
    for (size_t i = 0; i < noise.size(); i++) {
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const uint64_t claimed = test::deflateRaw(noise).size() * 1000;
    const uint64_t zstdClaimed = test::zstdCompress(noise).size() * 1000;
    // And honest entries many times larger than their data.
    std::string pattern;
    for (int i = 0; pattern.size() < (3u << 20) + 5; i++) {
        pattern += "tile " + std::to_string(i % 977) + ";";
    }
    auto zip = open({{"d.bin", noise, 8, int64_t(claimed)}, {"z.bin", noise, 93, int64_t(zstdClaimed)},
                     {"big_d.bin", pattern, 8}, {"big_z.bin", pattern, 93}, {"s.bin", noise, 0}});
    ASSERT_NE(zip, nullptr);
    struct Case {
        const char *name;
        uint64_t size;
        const std::string *data; // null for an entry that cannot be read
    };
    for (const Case &c : {Case{"d.bin", claimed, nullptr}, Case{"z.bin", zstdClaimed, nullptr},
                          Case{"big_d.bin", pattern.size(), &pattern}, Case{"big_z.bin", pattern.size(), &pattern},
                          Case{"s.bin", noise.size(), &noise}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(zip->getSize(c.name), c.size);
        ReadBudget budget;
        FileBytes bytes;
        EXPECT_EQ(zip->read(c.name, bytes, budget), c.data != nullptr);
        // One buffer of the recorded size, never grown.
        EXPECT_EQ(budget.peak(), c.size);
        if (c.data == nullptr) {
            EXPECT_TRUE(bytes.empty());
            EXPECT_EQ(budget.held(), 0u);
            continue;
        }
        EXPECT_EQ(text(bytes), *c.data);
        EXPECT_EQ(budget.held(), c.size);
        bytes.clear();
        EXPECT_EQ(budget.held(), 0u);
    }
    ReadBudget budget;
    FileBytes bytes;
    EXPECT_FALSE(zip->read("missing.bin", bytes, budget));
    EXPECT_EQ(budget.peak(), 0u);
}

TEST_F(PackZip, AFileLargerThanTheWholeBudgetIsReadAlone) {
    const std::string data(100, 'b');
    auto zip = open({{"b.bin", data, 8}, {"s.bin", "small"}});
    ASSERT_NE(zip, nullptr);
    ReadBudget budget(10);
    FileBytes small;
    ASSERT_TRUE(zip->read("s.bin", small, budget));
    // While another file is held it would wait; alone it is read.
    small.clear();
    FileBytes bytes;
    ASSERT_TRUE(zip->read("b.bin", bytes, budget));
    EXPECT_EQ(text(bytes), data);
    EXPECT_EQ(budget.peak(), data.size());
    // Reading again into the same bytes gives the first share back first.
    ASSERT_TRUE(zip->read("b.bin", bytes, budget));
    EXPECT_EQ(budget.held(), data.size());
}

TEST_F(PackZip, EmptyEntriesLoadIntoNoBuffer) {
    auto zip = open({{"stored.bin", ""}, {"deflated.bin", "", 8}, {"zstd.bin", "", 93}});
    ASSERT_NE(zip, nullptr);
    for (const char *name : {"stored.bin", "deflated.bin", "zstd.bin"}) {
        ASSERT_TRUE(zip->exists(name)) << name;
        EXPECT_EQ(zip->getSize(name), 0u) << name;
        EXPECT_TRUE(zip->load(name, nullptr, 0)) << name;
        FileBytes bytes;
        ReadBudget budget;
        EXPECT_TRUE(zip->read(name, bytes, budget)) << name;
        EXPECT_TRUE(bytes.empty()) << name;
    }
}

TEST_F(PackZip, RecordsThatShareDataRefuseThePack) {
    const std::string texture(100000, 't');
    struct Case {
        const char *what;
        std::vector<ZipFile> files;
        const char *message; // names the two records
    };
    std::vector<Case> cases;
    // The shape of a pack that decodes many times what it holds: every record
    // points at the first entry's header and data.
    std::vector<ZipFile> shared{{"t00.dds", texture, 93}};
    for (int i = 1; i < 64; i++) {
        shared.push_back({"t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dds", texture, 93, -1, 0});
    }
    cases.push_back({"64 records of one Zstandard entry", shared, "its entries t00.dds and t01.dds share their data"});
    cases.push_back({"two deflate records", {{"a.png", texture, 8}, {"b.png", texture, 8, -1, 0}},
                     "its entries a.png and b.png share their data"});
    // A record that starts inside another's data (no header there at all).
    cases.push_back({"a record inside another's data", {{"a.png", texture, 0}, {"b.png", "x", 0, -1, 100}},
                     "its entries a.png and b.png share their data"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Asked why, or told in the pack's one line.
        writeFile(archive, buildZip(c.files));
        std::string why;
        testing::internal::CaptureStderr();
        EXPECT_EQ(FileSystemZip::create(archive, "", &why), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(why, c.message);
        testing::internal::CaptureStderr();
        auto zip = open(c.files);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(zip, nullptr);
        EXPECT_EQ(messages, "Failed to load file system as a pack for replacements: " + archive.string() + ": " +
                                c.message + ".\n");
        EXPECT_TRUE(fs::exists(archive)) << "the pack itself is left alone";
    }
    // Records next to each other, not sharing a byte, are a pack.
    auto zip = open({{"a.png", texture, 0}, {"b.png", texture, 93}, {"c.png", "", 0}});
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(loadAll(*zip, "b.png"), texture);
}

TEST_F(PackZip, WhatAPackClaimsInAllIsBoundByItsSize) {
    // Each entry is honest and within what Zstandard can give (a few
    // thousand to one), but together they claim far more than 1032 times
    // the archive, plus 64 MiB.
    std::string image(2 << 20, '\0');
    for (size_t i = 0; i < 256; i++) {
        image[i] = static_cast<char>((i * 2654435761u) >> 11);
    }
    const auto pack = [&](int count) {
        std::vector<ZipFile> files;
        for (int i = 0; i < count; i++) {
            files.push_back({"tex" + std::to_string(i) + ".dds", image, 93});
        }
        return buildZip(files);
    };
    for (const int count : {20, 60}) {
        SCOPED_TRACE(count);
        const std::string bytes = pack(count);
        const uint64_t claimed = uint64_t(count) * image.size();
        const uint64_t limit = uint64_t(bytes.size()) * 1032 + (64ull << 20);
        EXPECT_EQ(claimed > limit, count == 60) << bytes.size();
        writeFile(archive, bytes);
        testing::internal::CaptureStderr();
        auto zip = FileSystemZip::create(archive, "");
        const std::string messages = testing::internal::GetCapturedStderr();
        if (claimed <= limit) {
            ASSERT_NE(zip, nullptr) << messages;
            FileBytes read;
            ReadBudget budget;
            ASSERT_TRUE(zip->read("tex7.dds", read, budget));
            EXPECT_EQ(text(read), image);
            continue;
        }
        EXPECT_EQ(zip, nullptr);
        EXPECT_EQ(messages, "Failed to load file system as a pack for replacements: " + archive.string() +
                                ": its entries claim " + std::to_string(claimed) + " bytes, more than its " +
                                std::to_string(bytes.size()) + " bytes can hold (" + std::to_string(limit) + ").\n");
    }
}

TEST_F(PackZip, TruncatedAndEmptyArchivesGiveNull) {
    const std::string whole = buildZip({{"a.bin", "aaaa"}, {"b.bin", "bbbb"}});
    // Cut inside the central directory, keeping the end record: the
    // directory no longer fits.
    std::string cut = whole.substr(0, whole.size() - 22 - 10) + whole.substr(whole.size() - 22);
    writeFile(archive, cut);
    EXPECT_EQ(FileSystemZip::create(archive, ""), nullptr);
    writeFile(archive, whole.substr(0, whole.size() / 2));
    EXPECT_EQ(FileSystemZip::create(archive, ""), nullptr);
    writeFile(archive, "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSystemZip::create(archive, ""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to load file system as a pack for replacements: " + archive.string() + ": it is empty.\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSystemZip::create(dir.path() / "absent.zip", ""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to load file system as a pack for replacements: " +
                                                          (dir.path() / "absent.zip").string() +
                                                          ": it does not exist.\n");
}

// Another program rewriting the pack while the game runs (a copy over it, a
// sync tool): loads of what the file no longer holds fail, the pack is named
// once, and nothing faults. A new file at the name leaves the open one be.
TEST_F(PackZip, APackChangedUnderTheGameFailsItsLoadsCleanly) {
    // Entries many pages long, far apart, and noise so none compresses away.
    std::mt19937 random(11);
    auto noise = [&](size_t size) {
        std::string data(size, '\0');
        for (char &c : data) {
            c = static_cast<char>(random());
        }
        return data;
    };
    const std::vector<ZipFile> files = {
        {"stored.bin", noise(200000), 0}, {"deflated.bin", noise(200000), 8}, {"zstd.bin", noise(200000), 93}};
    const std::string whole = buildZip(files);
    // Where each entry ends, by the archive's own layout: header, name, data.
    std::vector<uint64_t> ends;
    uint64_t at = 0;
    for (const ZipFile &f : files) {
        const std::string payload =
            f.method == 8 ? test::deflateRaw(f.data) : f.method == 93 ? test::zstdCompress(f.data) : f.data;
        at += 30 + f.name.size() + payload.size();
        ends.push_back(at);
    }
    const uint64_t directoryStart = at;
    ASSERT_LT(directoryStart, whole.size());

    enum class Change { Cut, Overwrite, Replace };
    struct Case {
        const char *what;
        Change change;
        uint64_t keep; // bytes the file holds after a cut
    };
    const std::vector<Case> cases = {
        {"cut to nothing", Change::Cut, 0},
        {"cut inside the second entry", Change::Cut, ends[0] + 30 + 12 + 50000},
        {"cut just past the directory's start", Change::Cut, directoryStart + 1},
        {"rewritten in place with other bytes", Change::Overwrite, 0},
        {"removed and a new file put at its name", Change::Replace, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(archive, whole);
        // Written a while ago, so that a rewrite now shows in its time.
        fs::last_write_time(archive, fs::file_time_type::clock::now() - std::chrono::hours(1));
        auto zip = FileSystemZip::create(archive, "");
        ASSERT_NE(zip, nullptr);
        switch (c.change) {
        case Change::Cut:
            fs::resize_file(archive, c.keep);
            break;
        case Change::Overwrite: {
            std::fstream out(archive, std::ios::binary | std::ios::in | std::ios::out);
            const std::string other(whole.size(), 'x');
            out.write(other.data(), static_cast<std::streamsize>(other.size()));
            break;
        }
        case Change::Replace:
            fs::remove(archive);
            writeFile(archive, buildZip({{"other.bin", "a new pack"}}));
            break;
        }
        testing::internal::CaptureStderr();
        bool anyFailed = false;
        for (size_t i = 0; i < files.size(); i++) {
            SCOPED_TRACE(files[i].name);
            // Whole only when the file still holds the entry as it was.
            const bool intact = c.change == Change::Replace || (c.change == Change::Cut && ends[i] <= c.keep);
            const uint64_t size = zip->getSize(files[i].name);
            ASSERT_EQ(size, files[i].data.size());
            // A guard after the buffer: a load writes no more than its room.
            std::string buffer(size + 64, '\x5A');
            const bool loaded = zip->load(files[i].name, reinterpret_cast<uint8_t *>(buffer.data()), size);
            EXPECT_EQ(loaded, intact);
            if (loaded) {
                EXPECT_EQ(buffer.substr(0, size), files[i].data);
            }
            EXPECT_EQ(buffer.substr(size), std::string(64, '\x5A'));
            FileBytes read;
            ReadBudget budget;
            std::string why;
            EXPECT_EQ(zip->read(files[i].name, read, budget, &why), intact);
            EXPECT_EQ(text(read),
                      intact ? files[i].data : std::string());
            EXPECT_EQ(why, intact ? "" : "the pack changed while it was being read");
            anyFailed = anyFailed || !intact;
        }
        const std::string messages = testing::internal::GetCapturedStderr();
        const std::string named = archive.string() + " changed while it was being read";
        const size_t first = messages.find(named);
        if (anyFailed) {
            EXPECT_NE(first, std::string::npos) << messages;
            EXPECT_EQ(messages.find(named, first + 1), std::string::npos) << messages;
        } else {
            EXPECT_EQ(messages, "");
        }
    }
}

class PackFolder : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root = dir.path() / "pack";
};

TEST_F(PackFolder, WalkYieldsNestedFilesOnly) {
    fs::create_directories(root / "empty" / "deeper");
    FileSystemDirectory empty(root);
    EXPECT_TRUE(walk(empty).empty());
    writeFile(root / "a.png", "a");
    writeFile(root / "sub" / "deep" / "b.dds", "b");
    FileSystemDirectory folder(root);
    EXPECT_EQ(walk(folder), (std::set<std::string>{"a.png", "sub/deep/b.dds"}));
}

// Pack authors link duplicates to save room. Every file of a walk is named by
// its own path in the pack, a link as itself wherever it leads; one inside
// the pack reads as the file it leads to, one leading out of it is refused.
TEST_F(PackFolder, AWalkNamesEachFileByItsOwnPath) {
    writeFile(root / "A.dds", "first");
    writeFile(root / "sub" / "real.dds", "second");
    writeFile(dir.path() / "outside.dds", "not the pack's");
    fs::create_symlink("A.dds", root / "B.dds");
    fs::create_symlink("sub/real.dds", root / "C.dds");
    fs::create_symlink("../A.dds", root / "sub" / "up.dds");
    fs::create_symlink("../outside.dds", root / "D.dds");
    fs::create_directory_symlink("sub", root / "folder_link");
    FileSystemDirectory folder(root);
    EXPECT_EQ(walk(folder),
              (std::set<std::string>{"A.dds", "B.dds", "C.dds", "D.dds", "sub/real.dds", "sub/up.dds"}));
    const struct {
        const char *path;
        const char *bytes; // null: refused
    } reads[] = {{"A.dds", "first"},         {"B.dds", "first"},      {"C.dds", "second"},
                 {"sub/real.dds", "second"}, {"sub/up.dds", "first"},  {"D.dds", nullptr}};
    for (const auto &r : reads) {
        SCOPED_TRACE(r.path);
        FileBytes bytes;
        ReadBudget budget;
        std::string why;
        EXPECT_EQ(folder.read(r.path, bytes, budget, &why), r.bytes != nullptr) << why;
        EXPECT_EQ(text(bytes), r.bytes != nullptr ? r.bytes : "");
        if (r.bytes == nullptr) {
            EXPECT_EQ(why, "its path leads out of the pack");
        }
    }
}

// A walk by a user who may not look into a folder goes on past it, and past
// what is no file (a FIFO, a link loop, a link to nothing, a link to a
// folder), yielding every file it can reach; it names each folder or file it
// could not look at once, when it ends, in the pack's one line. A walk of
// nothing to tell says nothing.
TEST_F(PackFolder, AWalkGoesOnPastWhatItCannotRead) {
    writeFile(root / "top.png", "t");
    writeFile(root / "a" / "ok.png", "o");
    writeFile(root / "locked" / "hidden.png", "h");
    writeFile(root / "z" / "deep.png", "d");
    vesk::test::FifoWatch watch;
    ASSERT_TRUE(watch.make(root / "fifo.png"));
    fs::create_symlink("loop.png", root / "loop.png");
    fs::create_symlink("nothing.png", root / "dangling.png");
    fs::create_directory_symlink("a", root / "folder_link");
    fs::permissions(root / "locked", fs::perms::none);
    FileSystemDirectory folder(root);
    testing::internal::CaptureStderr();
    std::set<std::string> names;
    bool asUser = false;
    {
        vesk::test::ReadByModes modes;
        asUser = modes.ready();
        names = walk(folder);
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    fs::permissions(root / "locked", fs::perms::owner_all);
    ASSERT_TRUE(asUser);
    EXPECT_EQ(names, (std::set<std::string>{"top.png", "a/ok.png", "z/deep.png"}));
    EXPECT_EQ(messages, "Texture pack " + root.string() +
                            ": 1 folder or file cannot be read and is left out: locked (Permission denied).\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(walk(folder), (std::set<std::string>{"top.png", "a/ok.png", "locked/hidden.png", "z/deep.png"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(watch.waits(), 0);
}

TEST_F(PackFolder, LoadSizesAndCanonicalForms) {
    writeFile(root / "textures" / "a.png", "12345");
    FileSystemDirectory folder(root);
    EXPECT_EQ(folder.getSize("textures/a.png"), 5u);
    EXPECT_EQ(loadAll(folder, "textures/a.png"), "12345");
    std::string longer(8, '\0');
    EXPECT_FALSE(folder.load("textures/a.png", reinterpret_cast<uint8_t *>(longer.data()), longer.size()));
    EXPECT_EQ(folder.makeCanonical("textures/./x/../a.png"), "textures/a.png");
    EXPECT_EQ(folder.makeCanonical("textures/missing.png"), "");
    EXPECT_FALSE(folder.exists(""));
    EXPECT_EQ(folder.getSize("missing"), 0u);
}

TEST_F(PackFolder, PathsThatLeaveThePackAreRefused) {
    writeFile(dir.path() / "secret.png", "s");
    writeFile(root / "inside.png", "i");
    fs::create_symlink(dir.path() / "secret.png", root / "link.png");
    FileSystemDirectory folder(root);
    for (const std::string &path : {std::string("../secret.png"), (dir.path() / "secret.png").string(), std::string("link.png"),
                                   std::string("a/../../secret.png")}) {
        EXPECT_FALSE(folder.exists(path)) << path;
        EXPECT_EQ(folder.getSize(path), 0u) << path;
        EXPECT_EQ(folder.makeCanonical(path), "") << path;
        std::string buffer(1, '\0');
        EXPECT_FALSE(folder.load(path, reinterpret_cast<uint8_t *>(buffer.data()), 1)) << path;
    }
    EXPECT_TRUE(folder.exists("inside.png"));
}

TEST_F(PackFolder, AFileLargerThanAPackFileMayBeIsRefusedUnread) {
    writeFile(root / "small.png", "12345");
    // Sparse: it takes no room on the disk.
    writeFile(root / "huge.dds", "");
    fs::resize_file(root / "huge.dds", FileSystem::maxFileSize + 1);
    FileSystemDirectory folder(root);
    ReadBudget budget;
    FileBytes bytes;
    EXPECT_FALSE(folder.read("huge.dds", bytes, budget));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(budget.peak(), 0u);
    std::string refusal;
    EXPECT_FALSE(readReplacementFile(folder, "huge.dds", budget, bytes, refusal));
    EXPECT_EQ(refusal, "it holds 1073741825 bytes, more than the 1073741824 a pack file may hold");
    EXPECT_EQ(budget.peak(), 0u);
    ASSERT_TRUE(folder.read("small.png", bytes, budget));
    EXPECT_EQ(text(bytes), "12345");
    EXPECT_EQ(budget.peak(), 5u);
}

// A FIFO among a pack's files (its database, a texture) or in the place of a
// pack's archive is never opened to wait for a writer: it reads as nothing.
TEST_F(PackFolder, AFifoInAPackIsNeverWaitedOn) {
    fs::create_directories(root);
    vesk::test::FifoWatch watch;
    ASSERT_TRUE(watch.make(root / "ilvo.json"));
    ASSERT_TRUE(watch.make(root / "a.png"));
    ASSERT_TRUE(watch.make(dir.path() / "pack.zip"));
    FileSystemDirectory folder(root);
    for (const char *name : {"ilvo.json", "a.png"}) {
        std::string buffer(1, '\0');
        EXPECT_FALSE(folder.load(name, reinterpret_cast<uint8_t *>(buffer.data()), buffer.size())) << name;
        EXPECT_FALSE(folder.load(name, nullptr, 0)) << name;
        std::string why;
        EXPECT_FALSE(folder.loadTelling(name, nullptr, 0, why)) << name;
        EXPECT_EQ(why, "it is a FIFO, not a file") << name;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSystemZip::create(dir.path() / "pack.zip", ""), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("pack.zip: it is a FIFO, not a file."), std::string::npos) << said;
    EXPECT_EQ(watch.waits(), 0);
}

} // namespace
} // namespace Ilvo
