// Texture packs in the texture cache, on tiny folder and zip packs and the
// in-memory device: loading lists, finding replacements across packs and
// hash versions, attaching them through the upload thread, and saving.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "../../libvesk/tests/files/read_by_modes.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "libzip_archive.h"
#include "temp_dir.h"
#include "texture_cache_support.h"
#include "textures/ilvo_texture_cache.h"
#include "textures/ilvo_texture_hash.h"
#include "vesk/config/config.h"

namespace Ilvo {
namespace {

using test::FakeDevice;
namespace fs = std::filesystem;

std::string readText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 3 x 4 RGBA16 image with a row stride of 8 bytes: its rows are hashed one
// by one from version 2 on, and version 4 takes the odd rows' tails swapped,
// so versions 2 and 5 differ.
struct TmemImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4096);
    LoadTile tile;
    TmemImage() {
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 37 + (i >> 8));
        tile.fmt = 0;
        tile.siz = 2;
        tile.line = 1;
        tile.tmem = 0;
    }
    uint64_t hash(uint32_t version) const { return hashTMEMTexture(bytes.data(), tile, 3, 4, 0, version); }
};

class PackTest : public ::testing::Test {
protected:
    FakeDevice device;
    RenderWorker direct{&device, "Texture Direct", cresk::RenderCommandListType::DIRECT};
    RenderWorker copy{&device, "Texture Copy", cresk::RenderCommandListType::COPY};
    ilvo_test::TempDir dir;
    std::unique_ptr<TextureCache> cache;
    TmemImage image;

    void SetUp() override { cache = std::make_unique<TextureCache>(&direct, &copy, 1, nullptr); }
    void TearDown() override { cache.reset(); }

    // A folder pack: its database and replacement files named after hashes.
    fs::path folderPack(const std::string &name, uint32_t hashVersion, const std::vector<uint64_t> &hashes,
                        const char *operation = "stall", uint32_t size = 8) {
        const fs::path root = dir.path() / name;
        std::string textures;
        for (uint64_t hash : hashes) {
            const std::string text = ReplacementDatabase::hashToString(hash);
            textures += std::string(textures.empty() ? "" : ",") + R"({"hashes":{"ilvo":")" + text + R"("}})";
            test::writeFile(root / (text + ".dds"), test::rgbaDDS(size, size));
        }
        test::writeFile(root / "ilvo.json", R"({"configuration":{"configurationVersion":3,"hashVersion":)" +
                                                std::to_string(hashVersion) + R"(,"defaultOperation":")" + operation +
                                                R"("},"textures":[)" + textures + "]}");
        return root;
    }
    fs::path zipPack(const std::string &name, uint32_t hashVersion, uint64_t hash) {
        const std::string text = ReplacementDatabase::hashToString(hash);
        const std::string database = R"({"configuration":{"configurationVersion":3,"hashVersion":)" +
                                     std::to_string(hashVersion) + R"(},"textures":[{"hashes":{"ilvo":")" + text +
                                     R"("}}]})";
        const fs::path path = dir.path() / name;
        test::writeFile(path, test::buildZip({{"ilvo.json", database}, {text + ".dds", test::rgbaDDS(8, 8)}}));
        return path;
    }
    // A zip pack as libzip writes it: its database and a file per hash.
    fs::path libzipPack(const std::string &name, const std::vector<uint64_t> &hashes) {
        std::vector<std::string> texts;
        std::vector<test::Packed> entries;
        for (uint64_t hash : hashes) {
            texts.push_back(ReplacementDatabase::hashToString(hash));
            entries.push_back({"textures/" + texts.back() + ".dds", test::rgbaDDS(4, 4), ZIP_CM_DEFLATE});
        }
        entries.push_back({"ilvo.json", test::packDatabase("stall", texts), ZIP_CM_STORE});
        const fs::path path = dir.path() / name;
        EXPECT_TRUE(test::writeWithLibzip(path, entries));
        return path;
    }
    // What a load installed, as the lookups see it: per pack its place and
    // its replacements' files, and whether it is a single folder.
    std::string loaded() {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        std::string out = map().singleDirectory ? "single folder\n" : "";
        for (size_t i = 0; i < map().directories.size(); i++) {
            out += map().directories[i].path.string() + " v" + std::to_string(map().resolvedHashVersions[i]) + ":";
            const std::map<uint64_t, ReplacementResolvedPath> sorted(map().resolvedPathMaps[i].begin(),
                                                                     map().resolvedPathMaps[i].end());
            for (const auto &[hash, record] : sorted) {
                out += " " + std::to_string(record.directoryIndex) + "/" + record.relativePath;
            }
            out += "\n";
        }
        return out;
    }
    bool load(const std::vector<fs::path> &paths) {
        std::vector<ReplacementDirectory> list;
        for (const fs::path &p : paths) list.push_back({p, ""});
        return cache->loadReplacementDirectories(list);
    }
    std::vector<ReplacementResolvedPath> lookup(uint64_t hash, bool hasTMEM = true, uint64_t filter = 0) {
        std::vector<ReplacementResolvedPath> found;
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        cache->lookupReplacement(hash, 3, 4, 0, image.tile, image.bytes, hasTMEM, found, filter);
        return found;
    }
    ReplacementMap &map() { return cache->textureMap.replacementMap; }
    void upload(uint64_t hash) {
        cache->queueGPUUpload(hash, 1, image.bytes.data(), 4096, 3, 4, 0, image.tile, true);
        cache->waitForGPUUploads();
    }
    struct Use {
        bool found = false, replaced = false, mipmapped = false, halfShift = false;
        uint32_t index = 0;
        TextureFloat2 scale;
        TextureFloat3 dimensions;
    };
    Use use(uint64_t hash) {
        Use u;
        u.found = cache->useTextureWithReplacement(hash, 1, u.index, u.scale, u.dimensions, u.replaced, u.mipmapped,
                                                   u.halfShift);
        return u;
    }
    Texture *attached(uint64_t hash) {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        auto it = cache->textureMap.hashMap.find(hash);
        return it == cache->textureMap.hashMap.end() ? nullptr : cache->textureMap.replacementTextures[it->second];
    }
    // Polls, at most ten seconds, until the condition holds.
    template <class F> bool eventually(F condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(PackTest, AnEmptyListClearsAndSucceeds) {
    const uint64_t h = image.hash(5);
    ASSERT_TRUE(load({folderPack("a", 5, {h})}));
    ASSERT_TRUE(cache->findReplacementIndex(h));
    EXPECT_TRUE(load({}));
    EXPECT_FALSE(cache->findReplacementIndex(h));
    EXPECT_TRUE(map().fileSystems.empty());
    EXPECT_TRUE(map().directories.empty());
    EXPECT_FALSE(map().singleDirectory);
}

TEST_F(PackTest, OnlyOneFolderIsASingleDirectory) {
    const fs::path a = folderPack("a", 5, {1}), b = folderPack("b", 5, {2});
    const fs::path zip = zipPack("c.zip", 5, 3);
    const struct {
        std::vector<fs::path> list;
        bool single;
    } cases[] = {{{a}, true}, {{zip}, false}, {{a, b}, false}, {{a, zip}, false}};
    for (const auto &c : cases) {
        ASSERT_TRUE(load(c.list));
        EXPECT_EQ(map().singleDirectory, c.single) << c.list.size();
        EXPECT_EQ(map().directories.size(), c.list.size());
    }
    // The zip pack's entry is found like a folder's.
    ASSERT_TRUE(load({zip}));
    EXPECT_TRUE(cache->findReplacementIndex(3));
}

// Bytes written over an archive's own at a place counted from its end.
std::string patched(std::string archive, size_t fromEnd, const std::string &bytes) {
    archive.replace(archive.size() - fromEnd, bytes.size(), bytes);
    return archive;
}

std::string le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// An archive whose end record (the last 22 bytes, as libzip writes it, no
// comment) defers to a zip64 end record and its locator put before it, with
// the count, directory size and offset given (the true ones where absent),
// and the locator pointing at the zip64 record unless told where.
std::string withZip64End(const std::string &archive, std::optional<uint64_t> count = {},
                         std::optional<uint64_t> size = {}, std::optional<uint64_t> offset = {},
                         std::optional<uint64_t> locator = {}) {
    const std::string end = archive.substr(archive.size() - 22);
    const auto field = [&](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = bytes; i-- > 0;) v = v << 8 | static_cast<uint8_t>(end[at + i]);
        return v;
    };
    const std::string body = archive.substr(0, archive.size() - 22);
    std::string record = le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4);
    const uint64_t entries = count.value_or(field(10, 2));
    record += le(entries, 8) + le(entries, 8) + le(size.value_or(field(12, 4)), 8) + le(offset.value_or(field(16, 4)), 8);
    const std::string pointer = le(0x07064b50, 4) + le(0, 4) + le(locator.value_or(body.size()), 8) + le(1, 4);
    const std::string deferring = le(0x06054b50, 4) + le(0, 4) + le(0xFFFF, 2) + le(0xFFFF, 2) +
                                  le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) + le(0, 2);
    return body + record + pointer + deferring;
}

// One pack of a list that cannot be opened (a zip whose central directory
// lies, one that is no archive, a folder that cannot be looked into, a path
// of nothing or of a FIFO) is left out and told once, by its path and why;
// the other packs load as they load without it, in the same order, a lone
// folder left a single folder. The load says not every pack opened.
TEST_F(PackTest, APackThatCannotBeOpenedIsLeftOutAndTheOthersLoadAsWithoutIt) {
    const fs::path folder = folderPack("folder", 5, {0xF1, 0xF2});
    const fs::path good = libzipPack("good.zip", {0x61, 0x62});
    const fs::path written = libzipPack("written.zip", {0xB1, 0xB2});
    const std::string archive = readText(written);
    // The true directory, from libzip's end record: three entries.
    const auto endField = [&](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = bytes; i-- > 0;) v = v << 8 | static_cast<uint8_t>(archive[archive.size() - 22 + at + i]);
        return v;
    };
    const uint64_t entries = endField(10, 2), directorySize = endField(12, 4), directoryAt = endField(16, 4);
    ASSERT_EQ(entries, 3u);
    const std::string size = std::to_string(directorySize);
    const std::string zip = "Failed to load file system as a pack for replacements: ";
    const std::string placed = "its end record places the central directory (";
    // The second central record's signature, broken.
    std::string damagedRecord = archive;
    const size_t secondRecord = archive.find("PK\x01\x02", archive.find("PK\x01\x02") + 4);
    ASSERT_NE(secondRecord, std::string::npos);
    damagedRecord[secondRecord + 3] = 0x7F;
    const std::string sharing = test::buildZip({{"a.dds", test::rgbaDDS(4, 4)}, {"b.dds", "x", 0, -1, 0}});

    enum class Lay { Archive, Nothing, Fifo, LockedFolder };
    struct Case {
        const char *what;
        Lay lay;
        std::string bytes;
        std::string said; // after the path
        const char *failure = nullptr; // the line's first words; the archive's when null
    };
    const std::vector<Case> cases = {
        {"a count of more entries than its directory holds", Lay::Archive,
         patched(archive, 14, le(entries + 1, 2) + le(entries + 1, 2)),
         "its central directory records 4 entries and holds 3"},
        {"a directory offset past the end", Lay::Archive, patched(archive, 6, le(archive.size() + 1, 4)),
         placed + size + " bytes at offset " + std::to_string(archive.size() + 1) + ") beyond the end of the archive"},
        {"a directory size past the end", Lay::Archive, patched(archive, 10, le(0x7FFFFFFF, 4)),
         placed + "2147483647 bytes at offset " + std::to_string(directoryAt) + ") beyond the end of the archive"},
        {"a zip64 end record claiming 2^40 entries", Lay::Archive, withZip64End(archive, 1ull << 40),
         "its central directory records 1099511627776 entries, more than its " + size + " bytes can hold"},
        {"a zip64 directory offset of 2^63", Lay::Archive, withZip64End(archive, {}, {}, 1ull << 63),
         placed + size + " bytes at offset 9223372036854775808) beyond the end of the archive"},
        {"a zip64 directory offset of 4 GiB", Lay::Archive, withZip64End(archive, {}, {}, 1ull << 32),
         placed + size + " bytes at offset 4294967296) beyond the end of the archive"},
        {"a zip64 directory size of 4 GiB", Lay::Archive, withZip64End(archive, {}, 1ull << 32),
         placed + "4294967296 bytes at offset " + std::to_string(directoryAt) + ") beyond the end of the archive"},
        {"a zip64 locator pointing at 2^63", Lay::Archive, withZip64End(archive, {}, {}, {}, 1ull << 63),
         "its zip64 end record (at offset 9223372036854775808) lies beyond the end of the archive"},
        {"a damaged central record", Lay::Archive, damagedRecord,
         "record 2 of the 3 its central directory records is damaged"},
        {"records that share their data", Lay::Archive, sharing, "its entries a.dds and b.dds share their data"},
        {"no archive at all", Lay::Archive, "plain text",
         "it is not a zip archive: it has no end record of a central directory"},
        {"an empty file", Lay::Archive, "", "it is empty"},
        {"nothing at the path", Lay::Nothing, "", "it does not exist",
         "Failed to identify what type of filesystem the path is: "},
        {"a FIFO at the path", Lay::Fifo, "", "it is a FIFO, not a file",
         "Failed to identify what type of filesystem the path is: "},
        {"a folder that cannot be looked into", Lay::LockedFolder, "",
         "it cannot be looked into: Permission denied", "Failed to load file system as a directory for replacements: "},
    };
    // The same pack as libzip wrote it, in the zip64 form of its end, opens.
    test::writeFile(dir.path() / "zip64.zip", withZip64End(archive));
    ASSERT_TRUE(load({folder, dir.path() / "zip64.zip", good}));
    EXPECT_TRUE(cache->findReplacementIndex(0xB1));

    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bad = dir.path() / ("bad" + std::to_string(n++) + (c.lay == Lay::Archive ? ".zip" : ""));
        if (c.lay == Lay::Archive) {
            test::writeFile(bad, c.bytes);
        } else if (c.lay == Lay::Fifo) {
            ASSERT_EQ(::mkfifo(bad.c_str(), 0644), 0);
        } else if (c.lay == Lay::LockedFolder) {
            folderPack(bad.filename().string(), 5, {0xB1});
            fs::permissions(bad, fs::perms::none);
        }
        const std::string told = std::string(c.failure != nullptr ? c.failure : zip.c_str()) + bad.string() + ": " +
                                 c.said + ".\n";
        for (const std::vector<fs::path> &without : {std::vector<fs::path>{folder}, std::vector<fs::path>{folder, good}}) {
            ASSERT_TRUE(load(without));
            const std::string expected = loaded();
            std::vector<fs::path> with = without;
            with.insert(with.begin() + 1, bad);
            ::testing::internal::CaptureStderr();
            bool opened = true;
            {
                vesk::test::ReadByModes modes;
                ASSERT_TRUE(modes.ready());
                opened = load(with);
            }
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), told);
            EXPECT_FALSE(opened) << "not every pack opened";
            EXPECT_EQ(loaded(), expected);
            EXPECT_FALSE(cache->findReplacementIndex(0xB1));
        }
        // What the packs that opened hold is used.
        upload(0x62);
        EXPECT_TRUE(eventually([&] { return use(0x62).replaced; }));
        if (c.lay == Lay::LockedFolder) {
            fs::permissions(bad, fs::perms::owner_all);
        }
    }
}

TEST_F(PackTest, TheLaterPackWinsAcrossHashVersions) {
    const uint64_t h5 = image.hash(5), h2 = image.hash(2);
    ASSERT_NE(h5, h2);
    const fs::path five = folderPack("five", 5, {h5}), two = folderPack("two", 2, {h2});
    ASSERT_TRUE(load({five, two}));
    EXPECT_EQ(map().hashVersions, (std::vector<uint32_t>{2, 5}));
    auto found = lookup(h5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].directoryIndex, 1u);
    // Found by its version-2 hash, the record names the texture by its own.
    EXPECT_EQ(found[0].hash, h5);
    EXPECT_EQ(found[0].relativePath, ReplacementDatabase::hashToString(h2) + ".dds");
    // Without its TMEM image the texture hash stands for every version.
    found = lookup(h5, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].directoryIndex, 0u);
    // A filter skips packs whose hash differs from it.
    found = lookup(h5, true, h5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].directoryIndex, 0u);

    ASSERT_TRUE(load({two, five}));
    found = lookup(h5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].directoryIndex, 1u);
    EXPECT_EQ(found[0].relativePath, ReplacementDatabase::hashToString(h5) + ".dds");
}

TEST_F(PackTest, HashVersionsInUseAscend) {
    const fs::path a = folderPack("a", 5, {1}), b = folderPack("b", 1, {2}), c = folderPack("c", 5, {3});
    ASSERT_TRUE(load({a, b, c}));
    EXPECT_EQ(map().hashVersions, (std::vector<uint32_t>{1, 5}));
    EXPECT_EQ(map().resolvedHashVersions, (std::vector<uint32_t>{5, 1, 5}));
}

TEST_F(PackTest, AnUnknownHashVersionGivesNothingQuietly) {
    const fs::path six = folderPack("six", 6, {1});
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(load({six}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(cache->findReplacementIndex(1));
    EXPECT_TRUE(map().hashVersions.empty());
    EXPECT_EQ(map().resolvedHashVersions, std::vector<uint32_t>{0});
}

TEST_F(PackTest, ABrokenDatabaseIsReportedAndResolvesNothing) {
    const fs::path root = folderPack("a", 5, {1});
    test::writeFile(root / "ilvo.json", "{\"textures\": [");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(load({root}));
    const std::string message = ::testing::internal::GetCapturedStderr();
    // One line, naming the file and its pack.
    const std::string named = " (ilvo.json of pack " + root.string() + ")\n";
    EXPECT_EQ(message.rfind("JSON parsing error: ", 0), 0u) << message;
    ASSERT_GE(message.size(), named.size());
    EXPECT_EQ(message.substr(message.size() - named.size()), named) << message;
    EXPECT_EQ(test::timesIn(message, "\n"), 1u) << message;
    EXPECT_FALSE(cache->findReplacementIndex(1));
}

// A database nested past the bound (4 MB of brackets, or a member) or larger
// than the bound is reported with the pack and why, and resolves nothing; a
// member at the bound reads. The oversized one is sparse: it is refused by
// its size, unread.
TEST_F(PackTest, ADatabaseTooDeepOrTooLargeIsReportedAndResolvesNothing) {
    const size_t n = vesk::config::max_json_nesting;
    const std::string good = R"({"configuration":{"configurationVersion":3,"hashVersion":5},"textures":[)"
                             R"({"hashes":{"ilvo":"0000000000000001"}}])";
    // The database is the first level, "later" the arrays after it.
    const auto with_later = [&](size_t levels) {
        return good + R"(,"later":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    struct Case {
        const char* what;
        std::string text; // empty: a sparse file past the size
        const char* said; // empty: read
    };
    const Case cases[] = {
        {"4 MB of brackets", std::string(4'000'000, '['), "JSON parsing error: nested deeper than 512 levels"},
        {"a member a level past the bound", with_later(n + 1), "JSON parsing error: nested deeper than 512 levels"},
        {"a member at the bound", with_later(n), ""},
        // Nothing of it is parsed.
        {"a sparse file past the size", "",
         "ilvo.json cannot be read: it holds 67108865 bytes, more than the 67108864 a database may hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = folderPack(c.what, 5, {1});
        if (c.text.empty()) {
            fs::resize_file(root / "ilvo.json", (64ull << 20) + 1);
        } else {
            test::writeFile(root / "ilvo.json", c.text);
        }
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(load({root}));
        const std::string message = ::testing::internal::GetCapturedStderr();
        if (*c.said == '\0') {
            EXPECT_EQ(message, "");
            EXPECT_TRUE(cache->findReplacementIndex(1));
        } else if (c.text.empty()) {
            EXPECT_EQ(message, "Texture pack " + root.string() + ": " + c.said + "\n");
            EXPECT_FALSE(cache->findReplacementIndex(1));
        } else {
            EXPECT_EQ(message, std::string(c.said) + " (ilvo.json of pack " + root.string() + ")\n");
            EXPECT_FALSE(cache->findReplacementIndex(1));
        }
    }
}

// A zip pack's database or low-mip cache whose data gives less than its
// record says is reported with the pack and what the reader found; the pack
// resolves nothing without its database, and keeps its replacements without
// its low-mip cache.
TEST_F(PackTest, ADatabaseOrLowMipCacheThatCannotBeReadIsReportedWithWhy) {
    const uint64_t hash = 1;
    const std::string text = ReplacementDatabase::hashToString(hash);
    const std::string database = test::packDatabase("stall", {text});
    const std::string lowMip(100, 'm');
    struct Case {
        const char *what;
        test::ZipFile file; // deflated, claiming 64 bytes more than it gives
        std::string said;
        bool resolves;
    };
    const fs::path pack = dir.path() / "unreadable.zip";
    const Case cases[] = {
        {"the database", {"ilvo.json", database, 8, int64_t(database.size()) + 64},
         "Texture pack " + pack.string() + ": ilvo.json cannot be read: its data gives " +
             std::to_string(database.size()) + " bytes, not the " + std::to_string(database.size() + 64) +
             " it records.\n",
         false},
        {"the low-mip cache", {"ilvo-low-mip-cache.bin", lowMip, 8, int64_t(lowMip.size()) + 64},
         "Texture pack " + pack.string() +
             ": ilvo-low-mip-cache.bin cannot be read: its data gives 100 bytes, not the 164 it records.\n",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test::ZipFile> files = {{text + ".dds", test::rgbaDDS(4, 4)}, c.file};
        if (c.file.name != "ilvo.json") {
            files.push_back({"ilvo.json", database});
        }
        test::writeFile(pack, test::buildZip(files));
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(load({pack}));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(cache->findReplacementIndex(hash), c.resolves);
        cache->clearReplacementDirectories();
    }
}

// A folder pack loaded by a user who may not list one of its folders (mode
// 000) nor open the files of another (mode 444): what can be read is
// used, and each folder or file that cannot is named once, in the pack's one
// line, with the system's reason. The load succeeds.
TEST_F(PackTest, AFolderThatCannotBeReadCostsOnlyWhatItHolds) {
    const uint64_t top = 0x1190, locked = 0x1191, listed = 0x1192;
    const fs::path root = folderPack("pack", 5, {top}, "preload");
    const std::string lockedName = ReplacementDatabase::hashToString(locked) + ".dds";
    const std::string listedName = ReplacementDatabase::hashToString(listed) + ".dds";
    test::writeFile(root / "locked" / lockedName, test::rgbaDDS(4, 4));
    test::writeFile(root / "listed" / listedName, test::rgbaDDS(4, 4));
    test::writeFile(root / "ilvo.json", test::packDatabase("preload", {ReplacementDatabase::hashToString(top),
                                                                       ReplacementDatabase::hashToString(locked),
                                                                       ReplacementDatabase::hashToString(listed)}));
    fs::permissions(root / "locked", fs::perms::none);
    fs::permissions(root / "listed", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ::testing::internal::CaptureStderr();
    bool loaded = false, asUser = false;
    {
        vesk::test::ReadByModes modes;
        asUser = modes.ready();
        loaded = load({root});
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    fs::permissions(root / "locked", fs::perms::owner_all);
    fs::permissions(root / "listed", fs::perms::owner_all);
    ASSERT_TRUE(asUser);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(cache->findReplacementIndex(top));
    EXPECT_FALSE(cache->findReplacementIndex(locked));
    EXPECT_FALSE(cache->findReplacementIndex(listed));
    upload(top);
    EXPECT_TRUE(use(top).replaced);
    // The walk meets the two folders in the order the system lists them.
    const std::string lockedTold = "locked (Permission denied)";
    const std::string listedTold = "listed (Permission denied)";
    const std::string line = "Texture pack " + root.string() + ": 2 folders or files cannot be read and are left out: ";
    EXPECT_TRUE(printed == line + lockedTold + ", " + listedTold + ".\n" ||
                printed == line + listedTold + ", " + lockedTold + ".\n")
        << printed;
}

// What the database names by a path that is no file: a FIFO, a link loop, a
// link to a device, nothing at all. Each is left out and told once, in the
// pack's one line, for what it is; the database's other entries are used.
TEST_F(PackTest, WhatTheDatabaseNamesThatIsNoFileIsToldForWhatItIs) {
    const fs::path root = dir.path() / "odd";
    test::writeFile(root / "real.dds", test::rgbaDDS(4, 4));
    ASSERT_EQ(::mkfifo((root / "fifo.dds").c_str(), 0644), 0);
    fs::create_symlink("loop.dds", root / "loop.dds");
    fs::create_symlink("/dev/null", root / "device.dds");
    const char *names[] = {"fifo", "loop", "device", "nothing_here", "real"};
    std::string textures;
    for (size_t i = 0; i < std::size(names); i++) {
        textures += std::string(i == 0 ? "" : ",") + R"({"path":")" + names[i] + R"(","hashes":{"ilvo":")" +
                    ReplacementDatabase::hashToString(0xF0 + i) + R"("}})";
    }
    test::writeFile(root / "ilvo.json", R"({"configuration":{"configurationVersion":3,"hashVersion":5,)"
                                        R"("defaultOperation":"preload"},"textures":[)" + textures + "]}");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(load({root}));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Texture pack " + root.string() +
                           ": 4 paths the database names lead to no file and are left out: fifo.dds (it is a FIFO, "
                           "not a file), loop.dds (it is a link loop), device.dds (it is a link to a device, not a "
                           "file), nothing_here (there is no such .dds or .png file).\n");
    for (size_t i = 0; i < 4; i++) {
        EXPECT_FALSE(cache->findReplacementIndex(0xF0 + i)) << names[i];
    }
    EXPECT_TRUE(cache->findReplacementIndex(0xF4));
}

// Every line a pack's load tells names the file it is about and what is
// wrong with it, once: the database or the low-mip cache when it is there
// and cannot be read (told so, not as a parse error), the pack's folder when
// nothing in it can be reached (and then nothing of the files it cannot
// hold); a pack with neither file amiss tells nothing.
TEST_F(PackTest, EveryLineOfAPackNamesTheFileItIsAboutAndWhatIsWrongOnce) {
    const uint64_t h = 0x7E57;
    struct Case {
        const char *what;
        std::function<void(const fs::path &)> lay;
        std::string said; // after "Texture pack <root>: "; a whole line where it starts with "Failed"
        bool resolves;
    };
    const auto database = [](const fs::path &root) { return root / "ilvo.json"; };
    const auto lowMip = [](const fs::path &root) { return root / "ilvo-low-mip-cache.bin"; };
    const auto fifo = [](const fs::path &at) {
        fs::remove(at);
        ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
    };
    const std::vector<Case> cases = {
        {"as it is", [](const fs::path &) {}, "", true},
        {"the database a FIFO", [&](const fs::path &root) { fifo(database(root)); },
         "ilvo.json cannot be read: it is a FIFO, not a file.", false},
        {"the database a folder",
         [&](const fs::path &root) {
             fs::remove(database(root));
             fs::create_directory(database(root));
         },
         "ilvo.json cannot be read: it is a folder, not a file.", false},
        {"the database a link loop",
         [&](const fs::path &root) {
             fs::remove(database(root));
             fs::create_symlink("ilvo.json", database(root));
         },
         "ilvo.json cannot be read: it is a link loop.", false},
        {"the database a link to nothing",
         [&](const fs::path &root) {
             fs::remove(database(root));
             fs::create_symlink("gone.json", database(root));
         },
         "ilvo.json cannot be read: it is a link to nothing.", false},
        {"the database a link out of the pack",
         [&](const fs::path &root) {
             fs::rename(database(root), root.parent_path() / (root.filename().string() + ".json"));
             fs::create_symlink("../" + root.filename().string() + ".json", database(root));
         },
         "ilvo.json cannot be read: its path leads out of the pack.", false},
        {"the database at mode 000", [&](const fs::path &root) { fs::permissions(database(root), fs::perms::none); },
         "ilvo.json cannot be read: it cannot be opened: Permission denied.", false},
        {"the low-mip cache a FIFO", [&](const fs::path &root) { fifo(lowMip(root)); },
         "ilvo-low-mip-cache.bin cannot be read: it is a FIFO, not a file.", true},
        {"the low-mip cache at mode 000",
         [&](const fs::path &root) {
             test::writeFile(lowMip(root), "LOMC");
             fs::permissions(lowMip(root), fs::perms::none);
         },
         "ilvo-low-mip-cache.bin cannot be read: it cannot be opened: Permission denied.", true},
        {"the low-mip cache of a damaged record",
         [&](const fs::path &root) { test::writeFile(lowMip(root), "LOMX" + std::string(24, '\0')); },
         "Failed to load low mip cache: its record 1, at byte 0, cannot be read: it does not begin with LOMC "
         "(ilvo-low-mip-cache.bin of pack ",
         true},
        {"the pack's folder at mode 000", [](const fs::path &root) { fs::permissions(root, fs::perms::none); },
         "Failed to load file system as a directory for replacements: ", false},
        {"the pack's folder listed, not searched",
         [](const fs::path &root) { fs::permissions(root, fs::perms::owner_read | fs::perms::others_read); },
         "Failed to load file system as a directory for replacements: ", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = folderPack("lines" + std::to_string(n++), 5, {h});
        c.lay(root);
        ::testing::internal::CaptureStderr();
        bool loaded = false;
        {
            vesk::test::ReadByModes modes;
            ASSERT_TRUE(modes.ready());
            loaded = load({root});
        }
        const std::string printed = ::testing::internal::GetCapturedStderr();
        fs::permissions(root, fs::perms::owner_all);
        std::string line;
        if (c.said.rfind("Failed to load low", 0) == 0) {
            line = c.said + root.string() + ")\n";
        } else if (c.said.rfind("Failed", 0) == 0) {
            line = c.said + root.string() + ": it cannot be looked into: Permission denied.\n";
        } else if (!c.said.empty()) {
            line = "Texture pack " + root.string() + ": " + c.said + "\n";
        }
        EXPECT_EQ(printed, line);
        EXPECT_EQ(loaded, c.said.rfind("Failed to load file", 0) != 0);
        EXPECT_EQ(cache->findReplacementIndex(h), c.resolves);
    }
}

// Pack authors link duplicates to save room: a link inside a folder pack is
// found under its own name and read through, wherever in the pack it leads;
// one leading out of the pack is refused, named, when it is read.
TEST_F(PackTest, ALinkInsideAFolderPackIsReadThroughUnderItsOwnName) {
    const uint64_t a = 0xA0, b = 0xB0, c = 0xC0, d = 0xD0;
    const fs::path root = folderPack("links", 5, {a});
    const auto named = [](uint64_t hash) { return ReplacementDatabase::hashToString(hash) + ".dds"; };
    test::writeFile(root / "sub" / "real.dds", test::rgbaDDS(6, 6));
    test::writeFile(dir.path() / "outside.dds", test::rgbaDDS(4, 4));
    fs::create_symlink(named(a), root / named(b));
    fs::create_symlink("sub/real.dds", root / named(c));
    fs::create_symlink("../outside.dds", root / named(d));
    test::writeFile(root / "ilvo.json", test::packDatabase("stall", {ReplacementDatabase::hashToString(a),
                                                                     ReplacementDatabase::hashToString(b),
                                                                     ReplacementDatabase::hashToString(c),
                                                                     ReplacementDatabase::hashToString(d)}));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(load({root}));
    for (uint64_t hash : {a, b, c, d}) {
        upload(hash);
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Replacement " + named(d) + " refused: its path leads out of the pack.\n");
    const struct {
        uint64_t hash;
        float width; // 0: not replaced
    } expected[] = {{a, 8.0f}, {b, 8.0f}, {c, 6.0f}, {d, 0.0f}};
    for (const auto &e : expected) {
        SCOPED_TRACE(named(e.hash));
        EXPECT_TRUE(cache->findReplacementIndex(e.hash));
        {
            std::lock_guard<std::mutex> lock(cache->textureMapMutex);
            EXPECT_EQ(map().resolvedPathMaps[0].at(e.hash).relativePath, named(e.hash)) << "named by its own path";
        }
        const Use u = use(e.hash);
        EXPECT_EQ(u.replaced, e.width != 0.0f);
        if (e.width != 0.0f) {
            EXPECT_EQ(u.dimensions.x, e.width);
        }
    }
}

// A name in a pack can be as long as a zip entry's (65,535 bytes): every line
// told of one, when its records share data, when it is refused or when it is
// too long for the filters, names it in at most as many bytes as the pack's
// list of left-out entries does.
TEST_F(PackTest, EveryLineToldOfAPackIsBoundedWhateverItsNames) {
    const std::string longA = std::string(65520, 'a') + "1", longB = std::string(65520, 'a') + "2";
    // Bytes that are the name's head or tail as a line may quote them.
    const auto quotedHead = [](const std::string &line) { return line.find(std::string(40, 'a')) != std::string::npos; };
    struct Case {
        const char *what;
        std::vector<test::ZipFile> files;
        std::vector<std::string> endings; // of the lines that name the long names, in order
    };
    const std::string database = R"({"configuration":{"configurationVersion":3,"hashVersion":5,)"
                                 R"("defaultOperation":"preload"},"textures":[{"path":")" + longA +
                                 R"(","hashes":{"ilvo":"0000000000000001"}}]})";
    const Case cases[] = {
        {"two records that share their data",
         {{"ilvo.json", database},
          {longA + ".dds", test::rgbaDDS(4, 4), 8},
          {longB + ".dds", "x", 0, -1, int64_t(30 + std::string("ilvo.json").size() + database.size())}},
         {"2.dds share their data."}},
        {"a replacement refused",
         {{"ilvo.json", database}, {longA + ".dds", ""}},
         {"1.dds (65525 bytes).", "1.dds refused: it is empty."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path pack = dir.path() / "long.zip";
        test::writeFile(pack, test::buildZip(c.files));
        ::testing::internal::CaptureStderr();
        load({pack});
        const std::string printed = ::testing::internal::GetCapturedStderr();
        size_t lines = 0;
        for (size_t at = 0; at < printed.size();) {
            const size_t end = std::min(printed.find('\n', at), printed.size());
            const std::string line = printed.substr(at, end - at);
            at = end + 1;
            if (!quotedHead(line)) continue;
            EXPECT_LE(line.size(), 2 * 120 + pack.string().size() + 100) << line.substr(0, 300);
            if (lines < c.endings.size()) {
                const std::string &ending = c.endings[lines];
                EXPECT_EQ(line.substr(line.size() - std::min(line.size(), ending.size())), ending);
            }
            lines++;
        }
        EXPECT_EQ(lines, c.endings.size()) << printed.substr(0, 2000);
    }
}

TEST_F(PackTest, ANumberOutOfRangeIsReportedWithThePack) {
    const fs::path root = folderPack("a", 5, {1});
    test::writeFile(root / "ilvo.json", R"({"configuration": {"hashVersion": 2.67e52},
                                          "textures": [{"hashes": {"ilvo": "0000000000000001"}}]})");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(load({root}));
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.rfind("JSON parsing error: ", 0), 0u) << message;
    EXPECT_NE(message.find("hashVersion"), std::string::npos) << message;
    EXPECT_NE(message.find(root.string()), std::string::npos) << message;
    EXPECT_FALSE(cache->findReplacementIndex(1));
    EXPECT_TRUE(map().hashVersions.empty());
}

TEST_F(PackTest, NothingIsFoundAfterClearing) {
    const uint64_t h = image.hash(5);
    ASSERT_TRUE(load({folderPack("a", 5, {h})}));
    upload(h);
    ASSERT_TRUE(use(h).replaced);
    cache->clearReplacementDirectories();
    EXPECT_FALSE(cache->findReplacementIndex(h));
    EXPECT_TRUE(lookup(h).empty());
    Use u = use(h);
    EXPECT_TRUE(u.found);
    EXPECT_FALSE(u.replaced);
    uint64_t used = 1, cached = 1, limit = 1;
    cache->poolStatistics(used, cached, limit);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(cached, 0u);
}

TEST_F(PackTest, AStallReplacementIsAttachedWithAReference) {
    const uint64_t h = image.hash(5);
    ASSERT_TRUE(load({folderPack("a", 5, {h}, "stall", 6)}));
    upload(h);
    Use u = use(h);
    ASSERT_TRUE(u.found);
    ASSERT_TRUE(u.replaced);
    EXPECT_EQ(u.dimensions.x, 6.0f);
    EXPECT_EQ(u.dimensions.y, 6.0f);
    EXPECT_EQ(u.dimensions.z, 1.0f);
    EXPECT_EQ(u.scale.x, 2.0f);
    EXPECT_EQ(u.scale.y, 1.5f);
    EXPECT_TRUE(u.halfShift); // the database's default shift
    Texture *replacement = attached(h);
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    EXPECT_EQ(map().referenceCount(replacement), 1u);
    EXPECT_EQ(map().usedMemorySize, replacement->memorySize);
}

TEST_F(PackTest, AStreamedReplacementShowsItsLowMipUntilTheFileArrives) {
    const uint64_t h = image.hash(5);
    const fs::path root = folderPack("a", 5, {h}, "stream", 8);
    const std::string file = ReplacementDatabase::hashToString(h) + ".dds";
    // The low-mip cache: one 2 x 2 RGBA8 level for the file.
    std::string lowMip;
    for (uint32_t v : {0x434D4F4Cu, 3u, 2u, 2u, 28u, 1u, uint32_t(file.size()), 16u, 8u}) test::put32(lowMip, v);
    lowMip += file;
    lowMip.resize(512, '\0');
    lowMip.append(16, '\x7F');
    test::writeFile(root / "ilvo-low-mip-cache.bin", lowMip);
    // Held back: the first batch can only show the low-mip texture.
    test::writeFile(root / file, "not a DDS file");
    ASSERT_TRUE(load({root}));
    uint64_t used = 0, cached = 0, limit = 0;
    cache->poolStatistics(used, cached, limit);
    EXPECT_EQ(used, 16u);
    EXPECT_EQ(cached, 16u);
    upload(h);
    cache->waitForStreamWorkers(false);
    Use u = use(h);
    ASSERT_TRUE(u.replaced);
    EXPECT_EQ(u.dimensions.x, 2.0f);
    {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        const Texture *placeholder = map().lowMipCacheTextures.at(file).texture.get();
        EXPECT_EQ(cache->textureMap.replacementTextures[u.index], placeholder);
        EXPECT_FALSE(cache->textureMap.replacementReferenced[u.index]);
        EXPECT_TRUE(map().lowMipCacheTextures.at(file).transitioned);
        // The file stays queued once and its record waits for it.
        EXPECT_EQ(map().streamedPathSets[0].count(file), 1u);
        EXPECT_EQ(map().waitingReplacements[0].at(file).size(), 1u);
    }

    // With the file in place, loading again streams it and swaps it in.
    test::writeFile(root / file, test::rgbaDDS(8, 8));
    ASSERT_TRUE(load({root}));
    upload(h);
    ASSERT_TRUE(eventually([&] { return use(h).dimensions.x == 8.0f; }));
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    EXPECT_TRUE(cache->textureMap.replacementReferenced[u.index]);
    EXPECT_TRUE(map().waitingReplacements[0].empty());
    EXPECT_GT(cache->streamCount, 0u);
}

// Both textures are cached before the pack comes, so the load's refresh
// hands their two records to one batch.
TEST_F(PackTest, TwoTexturesShareOneReplacementFile) {
    const uint64_t a = 0xA1, b = 0xB2;
    upload(a);
    upload(b);
    for (const char *operation : {"stall", "stream"}) {
        SCOPED_TRACE(operation);
        const fs::path root = dir.path() / operation;
        test::writeFile(root / "shared.dds", operation == std::string("stall") ? test::rgbaDDS(4, 4) : "broken");
        test::writeFile(root / "ilvo.json", std::string(R"({"configuration":{"configurationVersion":3,)") +
                                                R"("hashVersion":5,"defaultOperation":")" + operation +
                                                R"("},"textures":[{"path":"shared","hashes":{"ilvo":"00000000000000a1"}},)"
                                                R"({"path":"shared","hashes":{"ilvo":"00000000000000b2"}}]})");
        ASSERT_TRUE(load({root}));
        cache->waitForGPUUploads();
        cache->waitForStreamWorkers(false);
        if (operation == std::string("stall")) {
            ASSERT_TRUE(eventually([&] { return use(a).replaced && use(b).replaced; }));
            Texture *shared = attached(a);
            EXPECT_EQ(attached(b), shared);
            std::lock_guard<std::mutex> lock(cache->textureMapMutex);
            EXPECT_EQ(map().referenceCount(shared), 2u);
            EXPECT_EQ(map().loadedTextureMap.size(), 1u);
        } else {
            // Queued once, waited for twice; the broken file never arrives.
            ASSERT_TRUE(eventually([&] {
                std::lock_guard<std::mutex> lock(cache->textureMapMutex);
                auto &waiting = map().waitingReplacements[0];
                return waiting.count("shared.dds") != 0 && waiting.at("shared.dds").size() == 2;
            }));
            cache->waitForStreamWorkers(false);
            std::lock_guard<std::mutex> statsLock(cache->streamStatsMutex);
            EXPECT_EQ(cache->streamCount, 1u);
            std::lock_guard<std::mutex> lock(cache->textureMapMutex);
            EXPECT_EQ(map().streamedPathSets[0].count("shared.dds"), 1u);
            EXPECT_TRUE(map().loadedTextureMap.empty());
        }
    }
}

TEST_F(PackTest, APreloadedReplacementIsUntrackedAndNeverEvicted) {
    const uint64_t h = image.hash(5);
    const fs::path root = folderPack("a", 5, {h}, "preload", 4);
    const std::string file = ReplacementDatabase::hashToString(h) + ".dds";
    ASSERT_TRUE(load({root}));
    // The load waited for the stream; the upload thread files the result.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        return map().getLoadedTexture(0, file) != nullptr;
    }));
    upload(h);
    ASSERT_TRUE(use(h).replaced);
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    const Texture *replacement = map().getLoadedTexture(0, file);
    const uint32_t index = cache->textureMap.hashMap.at(h);
    EXPECT_EQ(cache->textureMap.replacementTextures[index], replacement);
    EXPECT_FALSE(map().isTracked(replacement));
    EXPECT_FALSE(cache->textureMap.replacementReferenced[index]);
    EXPECT_EQ(map().usedMemorySize, replacement->memorySize);
    EXPECT_EQ(map().cachedMemorySize, replacement->memorySize);
    map().evict(cache->textureMap.texturesToDelete); // limit 0
    EXPECT_EQ(map().getLoadedTexture(0, file), replacement);
}

// A replacement is bounded before it is decoded: by the pool's budget
// whatever its operation, and, when it is loaded for a texture (stall,
// stream), by 1024 times that texture's texels. Past either it is refused
// with a message and the texture stays unreplaced.
TEST_F(PackTest, ReplacementsPastTheBudgetOrFarLargerThanTheirTextureAreRefused) {
    const uint64_t h = image.hash(5); // a 3 x 4 texture: at most 12288 texels
    struct Case {
        const char *why;
        const char *operation;
        uint64_t budget;
        uint32_t width, height;
        const char *message; // null: attached
    };
    const Case cases[] = {
        // Rows of the upload are 256 bytes: 4 rows take 1024 bytes, 5 take 1280.
        {"within the budget", "stall", 1024, 4, 4, nullptr},
        {"past the budget", "stall", 1024, 4, 5, "a 4 x 5 image takes 1280 bytes, more than the replacement budget of 1024"},
        {"past the budget, streamed", "stream", 1024, 4, 5, "more than the replacement budget of 1024"},
        {"past the budget, preloaded", "preload", 1024, 4, 5, "more than the replacement budget of 1024"},
        {"1024 times the texels", "stall", 0, 96, 128, nullptr},
        {"more than 1024 times the texels", "stall", 0, 97, 128,
         "a 97 x 128 image has more than 1024 times the texels of the 3 x 4 texture it replaces"},
        {"more than 1024 times the texels, streamed", "stream", 0, 128, 128, "times the texels of the 3 x 4 texture"},
        {"a preload is for no one texture", "preload", 0, 128, 128, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        cache = std::make_unique<TextureCache>(&direct, &copy, 1, nullptr);
        cache->setPoolLimit(c.budget);
        const fs::path root = dir.path() / std::to_string(n++);
        const std::string text = ReplacementDatabase::hashToString(h);
        test::writeFile(root / (text + ".dds"), test::rgbaDDS(c.width, c.height));
        test::writeFile(root / "ilvo.json", std::string(R"({"configuration":{"configurationVersion":3,)") +
                                                R"("hashVersion":5,"defaultOperation":")" + c.operation +
                                                R"("},"textures":[{"hashes":{"ilvo":")" + text + R"("}}]})");
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(load({root}));
        upload(h);
        cache->waitForStreamWorkers(false);
        // A streamed file that arrived is attached by the next batch.
        upload(0x5EED);
        const Use u = use(h);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(u.found);
        if (c.message == nullptr) {
            EXPECT_TRUE(u.replaced);
            EXPECT_EQ(u.dimensions.x, float(c.width));
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_FALSE(u.replaced);
            EXPECT_NE(printed.find("Replacement " + text + ".dds refused: "), std::string::npos) << printed;
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
            std::lock_guard<std::mutex> lock(cache->textureMapMutex);
            EXPECT_TRUE(map().loadedTextureMap.empty());
        }
    }
}

// A PNG replacement of a few kilobytes whose image data inflates far past
// its 4 x 4 image is refused, named, whatever its operation (the streamed one
// on a stream thread), before the decoder takes memory for it; the same
// image without the surplus is attached.
TEST_F(PackTest, AReplacementWhoseDataInflatesPastItsImageIsRefusedUndecoded) {
    const uint64_t h = image.hash(5);
    std::string rows;
    for (uint32_t y = 0; y < 4; y++) {
        rows += '\0';
        for (uint32_t x = 0; x < 16; x++) rows += char(x * 16 + y);
    }
    const std::string valid = test::pngFile(4, 4, 8, 6, false, rows);
    const std::string bomb = test::pngFile(4, 4, 8, 6, false, rows + std::string(size_t(8) << 20, '\0'));
    ASSERT_LT(bomb.size(), 16384u);
    struct Case {
        const char *operation;
        const std::string *file;
        bool refused;
    };
    const Case cases[] = {{"stall", &valid, false}, {"stall", &bomb, true}, {"stream", &valid, false},
                          {"stream", &bomb, true},  {"preload", &bomb, true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.operation) + (c.refused ? ", past its image" : ", as it is"));
        cache = std::make_unique<TextureCache>(&direct, &copy, 1, nullptr);
        const fs::path root = dir.path() / ("png" + std::to_string(n++));
        const std::string text = ReplacementDatabase::hashToString(h);
        test::writeFile(root / (text + ".png"), *c.file);
        test::writeFile(root / "ilvo.json", std::string(R"({"configuration":{"configurationVersion":3,)") +
                                                R"("hashVersion":5,"defaultOperation":")" + c.operation +
                                                R"("},"textures":[{"hashes":{"ilvo":")" + text + R"("}}]})");
        (void)takeLargestDecodeRequest();
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(load({root}));
        upload(h);
        cache->waitForStreamWorkers(false);
        upload(0x5EED);
        const Use u = use(h);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(u.found);
        if (c.refused) {
            EXPECT_FALSE(u.replaced);
            EXPECT_NE(printed.find("Replacement " + text +
                                   ".png refused: its image data inflates past the 68 bytes of a 4 x 4 image"),
                      std::string::npos)
                << printed;
            EXPECT_EQ(takeLargestDecodeRequest(), 0u) << "the decoder was not asked for memory";
        } else {
            EXPECT_TRUE(u.replaced);
            EXPECT_EQ(u.dimensions.x, 4.0f);
            EXPECT_EQ(printed, "");
        }
    }
}

// A replacement file that is empty, that the pack no longer holds, that a
// FIFO took the place of, or whose data in a zip pack ends before its
// recorded size is named once with why (what the reader found, for the
// last), whatever its operation, and the texture stays unreplaced.
TEST_F(PackTest, AnEmptyOrUnreadableReplacementIsNamedOnceWithWhy) {
    const uint64_t h = image.hash(5);
    const std::string text = ReplacementDatabase::hashToString(h);
    const std::string dds = test::rgbaDDS(4, 4);
    enum class Fault { Empty, Gone, Fifo, CutInZip };
    // What the reader finds of the entry below.
    const char *const cutInZip = "it cannot be read: its data gives 192 bytes, not the 256 it records";
    struct Case {
        const char *why;
        const char *operation;
        Fault fault;
        const char *said;
    };
    const Case cases[] = {
        {"empty", "stall", Fault::Empty, "it is empty"},
        {"empty, streamed", "stream", Fault::Empty, "it is empty"},
        {"empty, preloaded", "preload", Fault::Empty, "it is empty"},
        {"deleted after the pack was loaded", "stall", Fault::Gone, "the pack does not hold it"},
        {"deleted after the pack was loaded, streamed", "stream", Fault::Gone, "the pack does not hold it"},
        {"a FIFO in its place after the pack was loaded", "stall", Fault::Fifo, "it is a FIFO, not a file"},
        {"a FIFO in its place after the pack was loaded, streamed", "stream", Fault::Fifo,
         "it is a FIFO, not a file"},
        {"cut short in a zip", "stall", Fault::CutInZip, cutInZip},
        {"cut short in a zip, streamed", "stream", Fault::CutInZip, cutInZip},
        {"cut short in a zip, preloaded", "preload", Fault::CutInZip, cutInZip},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        cache = std::make_unique<TextureCache>(&direct, &copy, 1, nullptr);
        const std::string database = std::string(R"({"configuration":{"configurationVersion":3,)") +
                                     R"("hashVersion":5,"defaultOperation":")" + c.operation +
                                     R"("},"textures":[{"hashes":{"ilvo":")" + text + R"("}}]})";
        const fs::path root = dir.path() / ("unread" + std::to_string(n++));
        fs::path pack = root;
        if (c.fault == Fault::CutInZip) {
            // Deflated data that gives fewer bytes than the entry records.
            test::ZipFile file{text + ".dds", dds, 8, int64_t(dds.size()) + 64};
            pack = root.string() + ".zip";
            test::writeFile(pack, test::buildZip({{"ilvo.json", database}, file}));
        } else {
            test::writeFile(root / "ilvo.json", database);
            test::writeFile(root / (text + ".dds"), c.fault == Fault::Empty ? "" : dds);
        }
        ::testing::internal::CaptureStderr();
        const bool loaded = load({pack});
        if (c.fault == Fault::Gone || c.fault == Fault::Fifo) {
            fs::remove(root / (text + ".dds"));
        }
        if (c.fault == Fault::Fifo) {
            ASSERT_EQ(::mkfifo((root / (text + ".dds")).c_str(), 0644), 0);
        }
        upload(h);
        cache->waitForStreamWorkers(false);
        upload(0x5EED);
        cache->refreshReplacements(false, 0);
        upload(0x5EEE);
        const Use u = use(h);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(u.found);
        EXPECT_FALSE(u.replaced);
        const std::string named = "Replacement " + text + ".dds refused: " + c.said + ".\n";
        EXPECT_EQ(test::timesIn(printed, named), 1u) << printed;
        EXPECT_EQ(test::timesIn(printed, " refused: "), 1u) << "named for another reason too: " << printed;
    }
}

TEST_F(PackTest, SavingGoesThroughNewAndKeepsTheOld) {
    const fs::path root = dir.path() / "edit";
    fs::create_directories(root);
    test::writeFile(root / "0000000000000001.dds", test::rgbaDDS(4, 4));
    ASSERT_TRUE(load({root}));
    ASSERT_TRUE(map().singleDirectory);
    ASSERT_TRUE(cache->saveReplacementDirectory());
    const std::string first = readText(root / "ilvo.json");
    EXPECT_EQ(first, writeReplacementDatabase(map().database));
    EXPECT_FALSE(fs::exists(root / "ilvo.json.old"));
    EXPECT_FALSE(fs::exists(root / "ilvo.json.new"));

    {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        ReplacementTexture entry;
        entry.path = "0000000000000001";
        entry.hashes.ilvo = "0000000000000001";
        cache->updateReplacement(1, entry);
    }
    ASSERT_TRUE(cache->saveReplacementDirectory());
    EXPECT_EQ(readText(root / "ilvo.json.old"), first);
    EXPECT_NE(readText(root / "ilvo.json"), first);
    EXPECT_EQ(readText(root / "ilvo.json"), writeReplacementDatabase(map().database));
    EXPECT_FALSE(fs::exists(root / "ilvo.json.new"));

    // Two packs are no single directory: nothing is written.
    ASSERT_TRUE(load({root, folderPack("other", 5, {2})}));
    EXPECT_FALSE(cache->saveReplacementDirectory());
}

TEST_F(PackTest, EditingAHashWithoutEntryChangesNothing) {
    const fs::path root = folderPack("a", 5, {1});
    ASSERT_TRUE(load({root}));
    const std::string before = writeReplacementDatabase(map().database);
    cache->setReplacementShift(2, ReplacementShift::None);
    cache->setReplacementOperation(2, ReplacementOperation::Preload);
    EXPECT_EQ(writeReplacementDatabase(map().database), before);
    cache->setReplacementShift(1, ReplacementShift::None);
    EXPECT_EQ(map().database.getReplacement(1).shift, ReplacementShift::None);
    EXPECT_EQ(map().resolvedPathMaps[0].at(1).shift, ReplacementShift::None);
}

TEST_F(PackTest, StatisticsAndPoolLimits) {
    EXPECT_EQ(cache->averageStreamTime(), 0u);
    // The set-up's limits for 600 MiB and 12 GiB of dedicated memory.
    for (const auto &[memory, expected] : {std::pair<uint64_t, uint64_t>{600ull << 20, 512ull << 20},
                                           std::pair<uint64_t, uint64_t>{12ull << 30, 8ull << 30}}) {
        cache->setPoolLimit(texturePoolLimit(memory));
        uint64_t used = 1, cached = 1, limit = 0;
        cache->poolStatistics(used, cached, limit);
        EXPECT_EQ(limit, expected);
    }
    uint64_t used = 1, cached = 1, limit = 0;
    cache->poolStatistics(used, cached, limit);
    EXPECT_EQ(limit, 8ull << 30);
    EXPECT_EQ(used, 0u);
    {
        std::lock_guard<std::mutex> lock(cache->streamStatsMutex);
        cache->streamTimeTotal = 10;
        cache->streamCount = 4;
    }
    EXPECT_EQ(cache->averageStreamTime(), 2u);
}

TEST_F(PackTest, TheDebuggerLoadsOnlyIntoASingleFolder) {
    const fs::path root = folderPack("a", 5, {});
    test::writeFile(root / "sub/new.dds", test::rgbaDDS(4, 4));
    ASSERT_TRUE(load({root, folderPack("b", 5, {})}));
    EXPECT_FALSE(cache->loadReplacementForDebugger(9, "sub/new.dds", ReplacementShift::None));
    ASSERT_TRUE(load({root}));
    EXPECT_FALSE(cache->loadReplacementForDebugger(9, "sub/absent.dds", ReplacementShift::None));
    upload(9);
    ASSERT_TRUE(cache->loadReplacementForDebugger(9, "sub\\new.dds", ReplacementShift::None));
    EXPECT_EQ(map().database.getReplacement(9).path, "sub/new");
    ASSERT_TRUE(eventually([&] { return use(9).replaced; }));
    EXPECT_FALSE(use(9).halfShift);
}

} // namespace
} // namespace Ilvo
