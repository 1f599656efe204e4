// Texture packs in the texture cache, on tiny folder and zip packs and the
// in-memory device: loading lists, finding replacements across packs and
// hash versions, attaching them through the upload thread, and saving.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../../libvesk/tests/files/read_by_modes.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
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

TEST_F(PackTest, AMissingPathEndsTheLoadWithNothingLoaded) {
    const fs::path a = folderPack("a", 5, {1}), b = folderPack("b", 5, {2});
    ASSERT_TRUE(load({a}));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load({a, dir.path() / "missing", b}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to identify what type of filesystem the path is: " + (dir.path() / "missing").string() +
                  " does not exist.\n");
    EXPECT_FALSE(cache->findReplacementIndex(1));
    EXPECT_FALSE(cache->findReplacementIndex(2));
    EXPECT_TRUE(map().fileSystems.empty());
    EXPECT_TRUE(map().directories.empty());
    EXPECT_FALSE(map().singleDirectory);
    // A file that is no archive fails as a pack.
    test::writeFile(dir.path() / "not.zip", "plain text");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load({dir.path() / "not.zip"}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to load file system as a pack for replacements.\n");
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
    EXPECT_EQ(message.rfind("JSON parsing error: ", 0), 0u) << message;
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
        {"4 MB of brackets", std::string(4'000'000, '['), "nested deeper than 512 levels"},
        {"a member a level past the bound", with_later(n + 1), "nested deeper than 512 levels"},
        {"a member at the bound", with_later(n), ""},
        {"a sparse file past the size", "", "larger than 67108864 bytes"},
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
        } else {
            EXPECT_EQ(message, std::string("JSON parsing error: ") + c.said + " (pack " + root.string() + ")\n");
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
         "JSON parsing error: it cannot be read: its data gives " + std::to_string(database.size()) +
             " bytes, not the " + std::to_string(database.size() + 64) + " it records (pack " + pack.string() + ")\n",
         false},
        {"the low-mip cache", {"ilvo-low-mip-cache.bin", lowMip, 8, int64_t(lowMip.size()) + 64},
         "Failed to load low mip cache: it cannot be read: its data gives 100 bytes, not the 164 it records (pack " +
             pack.string() + ").\n",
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
// link to a device. Each is left out and told once, in the pack's one line,
// for what it is; the database's other entries are used.
TEST_F(PackTest, WhatTheDatabaseNamesThatIsNoFileIsToldForWhatItIs) {
    const fs::path root = dir.path() / "odd";
    test::writeFile(root / "real.dds", test::rgbaDDS(4, 4));
    ASSERT_EQ(::mkfifo((root / "fifo.dds").c_str(), 0644), 0);
    fs::create_symlink("loop.dds", root / "loop.dds");
    fs::create_symlink("/dev/null", root / "device.dds");
    const char *names[] = {"fifo", "loop", "device", "real"};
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
                           ": 3 paths the database names lead to no file and are left out: fifo.dds (it is a FIFO, "
                           "not a file), loop.dds (it is a link loop), device.dds (it is a link to a device, not a "
                           "file).\n");
    for (size_t i = 0; i < 3; i++) {
        EXPECT_FALSE(cache->findReplacementIndex(0xF0 + i)) << names[i];
    }
    EXPECT_TRUE(cache->findReplacementIndex(0xF3));
}

// A name in a pack can be as long as a zip entry's (65,535 bytes): every line
// told of one, when its records share data or when it is refused, names it
// in at most as many bytes as the pack's list of left-out entries does.
TEST_F(PackTest, EveryLineToldOfAPackIsBoundedWhateverItsNames) {
    const std::string longA = std::string(65520, 'a') + "1", longB = std::string(65520, 'a') + "2";
    // Bytes that are the name's head or tail as a line may quote them.
    const auto quotedHead = [](const std::string &line) { return line.find(std::string(40, 'a')) != std::string::npos; };
    struct Case {
        const char *what;
        std::vector<test::ZipFile> files;
        std::string endsWith; // of the line that names the long names
    };
    const std::string database = R"({"configuration":{"configurationVersion":3,"hashVersion":5,)"
                                 R"("defaultOperation":"preload"},"textures":[{"path":")" + longA +
                                 R"(","hashes":{"ilvo":"0000000000000001"}}]})";
    const Case cases[] = {
        {"two records that share their data",
         {{"ilvo.json", database},
          {longA + ".dds", test::rgbaDDS(4, 4), 8},
          {longB + ".dds", "x", 0, -1, int64_t(30 + std::string("ilvo.json").size() + database.size())}},
         "2.dds share their data; the pack is refused."},
        {"a replacement refused", {{"ilvo.json", database}, {longA + ".dds", ""}}, "1.dds refused: it is empty."},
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
            lines++;
            EXPECT_LE(line.size(), 2 * 120 + pack.string().size() + 100) << line.substr(0, 300);
            EXPECT_GE(line.size(), c.endsWith.size());
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.endsWith.size())), c.endsWith);
        }
        EXPECT_EQ(lines, 1u) << printed.substr(0, 2000);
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
