#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "textures/ilvo_texture_map.h"

namespace {

using Ilvo::Texture;
using Ilvo::TextureFloat2;
using Ilvo::TextureFloat3;
using Ilvo::TextureMap;

std::unique_ptr<Texture> makeTexture(uint32_t width, uint32_t height, uint32_t mipmaps = 0, uint64_t memory = 0) {
    auto texture = std::make_unique<Texture>();
    texture->width = width;
    texture->height = height;
    texture->mipmaps = mipmaps;
    texture->memorySize = memory;
    return texture;
}

struct UseResult {
    bool found = false;
    uint32_t index = 99;
    TextureFloat2 scale{-1.0f, -1.0f};
    TextureFloat3 dimensions{-1.0f, -1.0f, -1.0f};
    bool replaced = true, mipmapped = true, halfShift = true;
};

UseResult useOf(TextureMap &map, uint64_t hash, uint64_t frame) {
    UseResult r;
    r.found = map.use(hash, frame, r.index, r.scale, r.dimensions, r.replaced, r.mipmapped, r.halfShift);
    return r;
}

bool evictsAt(TextureMap &map, uint64_t frame, std::vector<uint64_t> &out) { return map.evict(frame, out); }

struct GraceCase {
    uint64_t age;
    uint64_t firstEvictingDelay;
};

TEST(TextureMap, GraceGrowsWithTimeInUse) {
    const GraceCase cases[] = {{0, 8}, {5, 8}, {8, 8}, {9, 9}, {64, 64}, {127, 127}, {128, 128}, {300, 128}};
    for (const GraceCase &c : cases) {
        SCOPED_TRACE(c.age);
        TextureMap map;
        const uint64_t created = 1000;
        map.add(0xABC, created, makeTexture(8, 8));
        const uint64_t lastUse = created + c.age;
        ASSERT_TRUE(useOf(map, 0xABC, lastUse).found);
        std::vector<uint64_t> out{7, 7};
        EXPECT_FALSE(evictsAt(map, lastUse + c.firstEvictingDelay - 1, out));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(useOf(map, 0xABC, lastUse).found); // still cached; same last use
        EXPECT_TRUE(evictsAt(map, lastUse + c.firstEvictingDelay, out));
        EXPECT_EQ(out, std::vector<uint64_t>{0xABC});
        EXPECT_FALSE(useOf(map, 0xABC, lastUse).found);
    }
}

TEST(TextureMap, SecondEvictInTheSameFrameFindsNothing) {
    TextureMap map;
    map.add(1, 0, makeTexture(4, 4));
    map.add(2, 0, makeTexture(4, 4));
    map.add(3, 20, makeTexture(4, 4));
    std::vector<uint64_t> out;
    EXPECT_TRUE(map.evict(20, out));
    EXPECT_EQ(out, (std::vector<uint64_t>{1, 2}));
    EXPECT_FALSE(map.evict(20, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(useOf(map, 3, 20).found);
    EXPECT_EQ(map.texturesToDelete.size(), 2u);
}

TEST(TextureMap, WalkStopsAtAnEntryUsedThisFrame) {
    TextureMap map;
    map.add(1, 0, makeTexture(4, 4));
    map.add(2, 0, makeTexture(4, 4));
    map.add(3, 0, makeTexture(4, 4));
    // Order front to back: 2 (used at 50), 3, 1 (both stale).
    useOf(map, 3, 1);
    useOf(map, 2, 50);
    // Move 1 to the back behind a fresh entry: 1 is stale but sits in front of 2.
    std::vector<uint64_t> out;
    useOf(map, 1, 0);
    // Front to back: 1 (0), 2 (50), 3 (1). Walk: 3 evicted, 2 stops it.
    EXPECT_TRUE(map.evict(50, out));
    EXPECT_EQ(out, std::vector<uint64_t>{3});
    EXPECT_TRUE(useOf(map, 1, 50).found);
}

// A frame records a texture it samples (touch) before its end evicts, and
// draws with it after: the eviction at the end of that frame leaves it. A
// texture no frame touched goes as before.
TEST(TextureMap, AFrameThatSamplesATextureAgainKeepsItThroughItsOwnEviction) {
    TextureMap map;
    map.add(1, 10, makeTexture(4, 4));
    map.add(2, 10, makeTexture(4, 4));
    ASSERT_TRUE(useOf(map, 1, 12).found);
    ASSERT_TRUE(useOf(map, 2, 12).found);
    // Grace 8 after two frames in use: frame 20 is the first to evict them.
    EXPECT_TRUE(map.touch(1, 20));
    EXPECT_FALSE(map.touch(3, 20));
    std::vector<uint64_t> out;
    EXPECT_TRUE(map.evict(20, out));
    EXPECT_EQ(out, std::vector<uint64_t>{2});
    EXPECT_TRUE(useOf(map, 1, 21).found);
    // A touch never takes a later use back: last used at 21 after 11 frames
    // in use, it goes 11 frames on.
    EXPECT_TRUE(map.touch(1, 15));
    EXPECT_FALSE(map.evict(31, out));
    EXPECT_TRUE(map.evict(32, out));
    EXPECT_EQ(out, std::vector<uint64_t>{1});
}

// A use stamped by a frame after the one evicting (the threads run frames
// apart) is no sign of age.
TEST(TextureMap, AUseLaterThanTheEvictingFrameIsKept) {
    TextureMap map;
    map.add(1, 0, makeTexture(4, 4));
    ASSERT_TRUE(useOf(map, 1, 40).found);
    std::vector<uint64_t> out;
    EXPECT_FALSE(map.evict(30, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(useOf(map, 1, 40).found);
}

TEST(TextureMap, FreedIndexIsReusedWithItsVersionContinuing) {
    TextureMap map;
    map.add(10, 0, makeTexture(4, 4));
    map.add(11, 0, makeTexture(4, 4));
    const uint32_t index10 = map.hashMap.at(10);
    useOf(map, 11, 100);
    const uint32_t versionBefore = map.versions[index10];
    const uint32_t globalBefore = map.globalVersion;
    std::vector<uint64_t> out;
    ASSERT_TRUE(map.evict(100, out));
    EXPECT_EQ(out, std::vector<uint64_t>{10});
    EXPECT_EQ(map.versions[index10], versionBefore);
    EXPECT_EQ(map.globalVersion, globalBefore);
    EXPECT_EQ(map.hashes[index10], 0u);
    EXPECT_EQ(map.creationFrames[index10], 0u);
    EXPECT_EQ(map.textures[index10], nullptr);
    EXPECT_EQ(map.freeIndices, std::vector<uint32_t>{index10});

    map.add(12, 100, makeTexture(16, 2));
    EXPECT_EQ(map.hashMap.at(12), index10);
    EXPECT_EQ(map.versions[index10], versionBefore + 1);
    EXPECT_EQ(map.textures.size(), 2u);
    UseResult r = useOf(map, 12, 100);
    EXPECT_EQ(r.dimensions.x, 16.0f);
    EXPECT_EQ(r.dimensions.y, 2.0f);
    EXPECT_EQ(r.dimensions.z, 1.0f);
}

TEST(TextureMap, SameReplacementChangesOnlyTheHalfShift) {
    TextureMap map;
    map.add(5, 0, makeTexture(32, 16));
    auto replacement = makeTexture(128, 32, 3);
    map.replace(5, replacement.get(), false, false);
    const uint32_t index = map.hashMap.at(5);
    const uint32_t version = map.versions[index];
    const uint32_t global = map.globalVersion;
    map.replace(5, replacement.get(), true, false);
    EXPECT_EQ(map.versions[index], version);
    EXPECT_EQ(map.globalVersion, global);
    UseResult r = useOf(map, 5, 1);
    EXPECT_TRUE(r.replaced);
    EXPECT_TRUE(r.halfShift);
    EXPECT_TRUE(r.mipmapped);
    EXPECT_EQ(r.scale.x, 4.0f);
    EXPECT_EQ(r.scale.y, 2.0f);
    EXPECT_EQ(r.dimensions.x, 128.0f);
    EXPECT_EQ(r.dimensions.y, 32.0f);
    EXPECT_EQ(r.dimensions.z, 3.0f);
}

TEST(TextureMap, ScaleIsAFloatQuotient) {
    TextureMap map;
    map.add(5, 0, makeTexture(3, 7));
    auto replacement = makeTexture(10, 10, 1);
    map.replace(5, replacement.get(), false, false);
    UseResult r = useOf(map, 5, 1);
    const float expectedX = 10.0f / 3.0f, expectedY = 10.0f / 7.0f;
    EXPECT_EQ(r.scale.x, expectedX);
    EXPECT_EQ(r.scale.y, expectedY);
    EXPECT_FALSE(r.mipmapped);
}

TEST(TextureMap, ReplacementsDisabledReportTheCachedTexture) {
    TextureMap map;
    map.add(5, 0, makeTexture(32, 16));
    auto replacement = makeTexture(64, 32, 2);
    map.replace(5, replacement.get(), true, false);
    map.replacementsEnabled = false;
    UseResult off = useOf(map, 5, 1);
    EXPECT_TRUE(off.found);
    EXPECT_FALSE(off.replaced);
    EXPECT_FALSE(off.halfShift);
    EXPECT_FALSE(off.mipmapped);
    EXPECT_EQ(off.scale.x, 1.0f);
    EXPECT_EQ(off.dimensions.x, 32.0f);
    EXPECT_EQ(off.dimensions.z, 1.0f);
    map.replacementsEnabled = true;
    UseResult on = useOf(map, 5, 1);
    EXPECT_TRUE(on.replaced);
    EXPECT_EQ(on.dimensions.x, 64.0f);
}

TEST(TextureMap, AbsentHash) {
    TextureMap map;
    map.add(5, 0, makeTexture(32, 16));
    UseResult r = useOf(map, 6, 1);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.index, 0u);
    EXPECT_EQ(r.scale.x, 1.0f);
    EXPECT_EQ(r.scale.y, 1.0f);
    EXPECT_FALSE(r.mipmapped);
    EXPECT_FALSE(r.halfShift);
    EXPECT_EQ(r.dimensions.x, -1.0f); // left unwritten
    EXPECT_TRUE(r.replaced);
    const uint32_t global = map.globalVersion;
    auto replacement = makeTexture(8, 8);
    map.replace(6, replacement.get(), false, false);
    EXPECT_EQ(map.globalVersion, global);
}

TEST(TextureMap, EvictionReleasesAReferencedReplacement) {
    TextureMap map;
    auto file = makeTexture(64, 64, 1, 4096);
    Texture *replacement = file.get();
    map.replacementMap.addLoadedTexture(std::move(file), 0, "a.png", true, map.texturesToDelete);
    map.add(1, 0, makeTexture(32, 32));
    map.add(2, 0, makeTexture(32, 32));
    map.replace(1, replacement, false, true);
    map.replace(2, replacement, false, true);
    EXPECT_EQ(map.replacementMap.referenceCount(replacement), 2u);
    EXPECT_FALSE(map.replacementMap.isUnused(replacement));
    useOf(map, 2, 30);
    std::vector<uint64_t> out;
    ASSERT_TRUE(map.evict(30, out));
    EXPECT_EQ(map.replacementMap.referenceCount(replacement), 1u);
    EXPECT_FALSE(map.replacementMap.isUnused(replacement));
    ASSERT_TRUE(map.evict(60, out));
    EXPECT_TRUE(map.replacementMap.isUnused(replacement));
    EXPECT_EQ(map.replacementMap.usedMemorySize, 0u);
    // A changed attachment releases the old one and takes the new.
    map.add(3, 60, makeTexture(32, 32));
    auto other = makeTexture(32, 32, 1, 16);
    Texture *second = other.get();
    map.replacementMap.addLoadedTexture(std::move(other), 0, "b.png", true, map.texturesToDelete);
    map.replace(3, replacement, false, true);
    map.replace(3, second, false, true);
    EXPECT_TRUE(map.replacementMap.isUnused(replacement));
    EXPECT_EQ(map.replacementMap.referenceCount(second), 1u);
}

TEST(TextureMap, DuplicateHashReplacesInPlace) {
    TextureMap map;
    auto file = makeTexture(64, 64, 1, 4096);
    Texture *replacement = file.get();
    map.replacementMap.addLoadedTexture(std::move(file), 0, "a.png", true, map.texturesToDelete);
    map.add(7, 0, makeTexture(8, 8));
    map.replace(7, replacement, true, true);
    const uint32_t index = map.hashMap.at(7);
    Texture *first = map.textures[index].get();
    map.add(7, 3, makeTexture(16, 16));
    EXPECT_EQ(map.hashMap.at(7), index);
    EXPECT_EQ(map.textures.size(), 1u);
    EXPECT_EQ(map.accessList.size(), 1u);
    ASSERT_EQ(map.texturesToDelete.size(), 1u);
    EXPECT_EQ(map.texturesToDelete[0].get(), first);
    EXPECT_TRUE(map.replacementMap.isUnused(replacement));
    UseResult r = useOf(map, 7, 3);
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ(r.dimensions.x, 16.0f);
    // Its one eviction removes the one mapping; nothing is left behind.
    std::vector<uint64_t> out;
    ASSERT_TRUE(map.evict(11, out));
    EXPECT_EQ(out, std::vector<uint64_t>{7});
    EXPECT_TRUE(map.hashMap.empty());
    EXPECT_TRUE(map.accessList.empty());
    EXPECT_EQ(map.texturesToDelete.size(), 2u);
}

} // namespace
