// The replacement map alone: keys, the unused list and the memory limit,
// clearing, and the database it saves.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "textures/ilvo_replacement_map.h"

namespace Ilvo {
namespace {

std::unique_ptr<Texture> fileTexture(uint64_t memory) {
    auto texture = std::make_unique<Texture>();
    texture->width = 16;
    texture->height = 16;
    texture->mipmaps = 1;
    texture->memorySize = memory;
    return texture;
}

struct MapTest : ::testing::Test {
    ReplacementMap map;
    TextureDeletionList deleted;

    Texture *add(const std::string &path, uint64_t memory, bool unused = true, uint32_t directory = 0) {
        auto texture = fileTexture(memory);
        Texture *raw = texture.get();
        EXPECT_TRUE(map.addLoadedTexture(std::move(texture), directory, path, unused, deleted));
        return raw;
    }
    bool wasDeleted(const Texture *texture) const {
        for (const auto &t : deleted) {
            if (t.get() == texture) return true;
        }
        return false;
    }
};

TEST(ReplacementKey, IsTheHashOfTheIndexBytesAndThePath) {
    const struct {
        uint32_t index;
        const char *path;
    } cases[] = {{0, "a.dds"}, {1, "a.dds"}, {0x01020304, "folder/b.png"}, {7, ""}};
    for (const auto &c : cases) {
        std::string bytes = {char(c.index & 0xFF), char((c.index >> 8) & 0xFF), char((c.index >> 16) & 0xFF),
                             char(c.index >> 24)};
        bytes += c.path;
        EXPECT_EQ(ReplacementMap::loadedTextureKey(c.index, c.path), XXH3_64bits(bytes.data(), bytes.size()))
            << c.path;
    }
}

TEST_F(MapTest, AnotherDirectoryIndexFindsNothing) {
    Texture *a = add("a.dds", 10, true, 1);
    EXPECT_EQ(map.getLoadedTexture(1, "a.dds"), a);
    EXPECT_EQ(map.getLoadedTexture(0, "a.dds"), nullptr);
    EXPECT_EQ(map.getLoadedTexture(1, "A.dds"), nullptr);
}

TEST_F(MapTest, ADuplicateAddKeepsTheTextureInUse) {
    Texture *first = add("a.dds", 10);
    map.incrementReference(first);
    auto second = fileTexture(99);
    Texture *secondRaw = second.get();
    EXPECT_FALSE(map.addLoadedTexture(std::move(second), 0, "a.dds", true, deleted));
    EXPECT_EQ(map.getLoadedTexture(0, "a.dds"), first);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].get(), secondRaw);
    EXPECT_EQ(map.referenceCount(first), 1u);
    EXPECT_EQ(map.cachedMemorySize, 10u);
    EXPECT_EQ(map.usedMemorySize, 10u);
}

TEST_F(MapTest, LimitZeroEvictsEveryUnusedTextureButNotAReferencedOne) {
    Texture *kept = add("kept.dds", 100);
    Texture *dropped = add("dropped.dds", 50);
    Texture *preloaded = add("pre.dds", 70, false);
    map.incrementReference(kept);
    map.streamedPathSets.resize(1);
    map.streamedPathSets[0] = {"kept.dds", "dropped.dds"};
    map.evict(deleted);
    EXPECT_TRUE(wasDeleted(dropped));
    EXPECT_FALSE(wasDeleted(kept));
    EXPECT_FALSE(wasDeleted(preloaded));
    EXPECT_EQ(map.getLoadedTexture(0, "dropped.dds"), nullptr);
    EXPECT_EQ(map.getLoadedTexture(0, "pre.dds"), preloaded);
    EXPECT_EQ(map.cachedMemorySize, 100u);
    // The evicted file may be streamed again; the kept one stays queued.
    EXPECT_EQ(map.streamedPathSets[0], (std::unordered_set<std::string>{"kept.dds"}));
}

TEST_F(MapTest, TheEarliestReleaseIsEvictedFirst) {
    Texture *a = add("a.dds", 10);
    Texture *b = add("b.dds", 10);
    Texture *c = add("c.dds", 10);
    for (Texture *t : {a, b, c}) map.incrementReference(t);
    // Released b, then c, then a: eviction takes them in that order.
    map.decrementReference(b);
    map.decrementReference(c);
    map.decrementReference(a);
    EXPECT_EQ(map.usedMemorySize, 0u);
    map.maxMemorySize = 20;
    map.evict(deleted);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].get(), b);
    map.maxMemorySize = 0;
    map.evict(deleted);
    ASSERT_EQ(deleted.size(), 3u);
    EXPECT_EQ(deleted[1].get(), c);
    EXPECT_EQ(deleted[2].get(), a);
    EXPECT_EQ(map.cachedMemorySize, 0u);
}

TEST_F(MapTest, ClearDropsEverythingButTheLimitAndTheDatabase) {
    add("a.dds", 10);
    add("b.dds", 20, false);
    map.lowMipCacheTextures["a.dds"] = {fileTexture(5), true};
    map.fileSystems.resize(1);
    map.resolvedPathMaps.resize(1);
    map.resolvedPathMaps[0][0xAB].relativePath = "a.dds";
    map.resolvedHashVersions = {5};
    map.streamedPathSets.resize(1);
    map.waitingReplacements.resize(1);
    map.hashVersions = {5};
    map.directories.push_back({"/packs/one", ""});
    map.singleDirectory = true;
    map.maxMemorySize = 1234;
    map.usedMemorySize = 25;
    map.cachedMemorySize = 35;
    map.database.configuration.hashVersion = 2;
    map.clear(deleted);
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_TRUE(map.loadedTextureMap.empty());
    EXPECT_TRUE(map.textureEntries.empty());
    EXPECT_TRUE(map.unusedTextureList.empty());
    EXPECT_TRUE(map.lowMipCacheTextures.empty());
    EXPECT_TRUE(map.fileSystems.empty());
    EXPECT_TRUE(map.resolvedPathMaps.empty());
    EXPECT_TRUE(map.resolvedHashVersions.empty());
    EXPECT_TRUE(map.streamedPathSets.empty());
    EXPECT_TRUE(map.waitingReplacements.empty());
    EXPECT_TRUE(map.hashVersions.empty());
    EXPECT_TRUE(map.directories.empty());
    EXPECT_FALSE(map.singleDirectory);
    EXPECT_EQ(map.usedMemorySize, 0u);
    EXPECT_EQ(map.cachedMemorySize, 0u);
    EXPECT_EQ(map.maxMemorySize, 1234u);
    EXPECT_EQ(map.database.configuration.hashVersion, 2u);
}

TEST_F(MapTest, SavedDatabaseIsIndentedJsonWithAFinalNewline) {
    ReplacementTexture entry;
    entry.path = "a";
    entry.hashes.ilvo = "00000000000000ab";
    map.database.addReplacement(entry);
    std::ostringstream out;
    ASSERT_TRUE(map.saveDatabase(out));
    const std::string text = out.str();
    EXPECT_EQ(text, writeReplacementDatabase(map.database));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n    \"configuration\""), std::string::npos);
}

TEST_F(MapTest, SaveErrors) {
    // A stream that fails: false, nothing printed.
    std::ostringstream failing;
    failing.setstate(std::ios::badbit);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(map.saveDatabase(failing));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // A path that is no UTF-8 makes the writer throw: false with the message.
    ReplacementTexture entry;
    entry.path = std::string("bad\xFF", 4);
    entry.hashes.ilvo = "0000000000000001";
    map.database.addReplacement(entry);
    std::ostringstream out;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(map.saveDatabase(out));
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.rfind("JSON writing error: ", 0), 0u) << message;
    EXPECT_EQ(message.back(), '\n');
}

TEST_F(MapTest, UnusedEntriesAreThoseWithoutPathOrFile) {
    auto entry = [](const char *path, const char *hash) {
        ReplacementTexture t;
        t.path = path;
        t.hashes.ilvo = hash;
        return t;
    };
    map.database.textures = {entry("explicit/missing", "0000000000000001"), entry("", "0000000000000002"),
                             entry("", "0000000000000003"), entry("", "0000000000000004")};
    map.database.buildHashMaps();
    map.resolvedPathMaps.resize(1);
    map.resolvedPathMaps[0][2].relativePath = "0000000000000002.dds";
    map.resolvedPathMaps[0][4].relativePath = "";
    map.removeUnusedEntriesFromDatabase();
    ASSERT_EQ(map.database.textures.size(), 2u);
    EXPECT_EQ(map.database.textures[0].path, "explicit/missing");
    EXPECT_EQ(map.database.textures[1].hashes.ilvo, "0000000000000002");
    EXPECT_EQ(map.database.getReplacement(2).hashes.ilvo, "0000000000000002");
    EXPECT_TRUE(map.database.getReplacement(3).hashes.ilvo.empty());
}

} // namespace
} // namespace Ilvo
