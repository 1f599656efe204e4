// The texture cache and its upload thread against the in-memory device: what
// each batch creates, copies, records and publishes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "textures/ilvo_texture_cache.h"

namespace {

using namespace Ilvo;
using Ilvo::test::FakeCommandList;
using Ilvo::test::FakeDevice;
using Ilvo::test::FakeTexture;

class TextureCacheTest : public ::testing::Test {
protected:
    FakeDevice device;
    RenderWorker direct{&device, "Texture Direct", cresk::RenderCommandListType::DIRECT};
    RenderWorker copy{&device, "Texture Copy", cresk::RenderCommandListType::COPY};
    BuiltinShaders shaders{false, false};
    std::unique_ptr<TextureCache> cache;

    void SetUp() override { cache = std::make_unique<TextureCache>(&direct, &copy, 1, &shaders); }
    void TearDown() override { cache.reset(); }

    FakeCommandList &copyList() { return static_cast<FakeCommandList &>(*copy.commandList); }
    FakeCommandList &directList() { return static_cast<FakeCommandList &>(*direct.commandList); }

    Texture *uploaded(uint64_t hash, uint64_t frame = 1) {
        uint32_t index = 0;
        if (!cache->useTexture(hash, frame, index)) {
            return nullptr;
        }
        return cache->getTexture(index);
    }
};

LoadTile rgba16Tile() {
    LoadTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    tile.line = 4;
    tile.tmem = 2;
    tile.palette = 3;
    return tile;
}

TEST_F(TextureCacheTest, RequestWithoutBytesGetsOneTexelCopyAndNoCopy) {
    cache->queueGPUUpload(0x11, 4, nullptr, 0, 8, 8, 0, rgba16Tile(), false);
    cache->waitForGPUUploads();
    Texture *texture = uploaded(0x11);
    ASSERT_NE(texture, nullptr);
    auto *tmem = static_cast<FakeTexture *>(texture->tmem.get());
    ASSERT_NE(tmem, nullptr);
    EXPECT_EQ(tmem->desc.dimension, cresk::RenderTextureDimension::TEXTURE_1D);
    EXPECT_EQ(tmem->desc.width, 1u);
    EXPECT_EQ(tmem->desc.format, cresk::RenderFormat::R8_UINT);
    EXPECT_TRUE(copyList().named("copyTextureRegion").empty());
    auto barriers = copyList().named("resourceBarriers");
    ASSERT_EQ(barriers.size(), 1u);
    ASSERT_EQ(barriers[0]->textureBarriers.size(), 1u);
    EXPECT_EQ(barriers[0]->textureBarriers[0].texture, texture->tmem.get());
    EXPECT_EQ(barriers[0]->textureBarriers[0].layout, cresk::RenderTextureLayout::COPY_DEST);
    EXPECT_EQ(texture->creationFrame, 4u);
    EXPECT_TRUE(texture->bytesTMEM.empty());
}

TEST_F(TextureCacheTest, UndecodedRequestKeepsTheTMEMFormat) {
    std::vector<uint8_t> tmem(4096);
    for (size_t i = 0; i < tmem.size(); i++) tmem[i] = uint8_t(i * 7);
    cache->queueGPUUpload(0x22, 9, tmem.data(), int(tmem.size()), 16, 4, 0x8000, rgba16Tile(), false);
    cache->waitForGPUUploads();
    Texture *texture = uploaded(0x22);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, cresk::RenderFormat::R8_UINT);
    EXPECT_EQ(texture->texture, nullptr);
    EXPECT_EQ(texture->bytesTMEM, tmem);
    EXPECT_EQ(texture->tlut, 0x8000u);
    EXPECT_FALSE(texture->decodeTMEM);
    EXPECT_EQ(static_cast<FakeTexture *>(texture->tmem.get())->desc.width, 4096u);
    EXPECT_EQ(copyList().named("copyTextureRegion").size(), 1u);
    EXPECT_TRUE(directList().named("dispatch").empty());
    // The bytes went through the first upload buffer.
    auto *buffer = static_cast<Ilvo::test::FakeBuffer *>(cache->tmemUploadBuffers[0].get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->desc.size, 4096u);
    EXPECT_EQ(std::memcmp(buffer->bytes.data(), tmem.data(), 4096), 0);
}

TEST_F(TextureCacheTest, DecodeDispatchCoversTheTextureInEightByEightGroups) {
    std::vector<uint8_t> tmem(4096, 0x5A);
    cache->queueGPUUpload(0x33, 2, tmem.data(), int(tmem.size()), 13, 5, 0, rgba16Tile(), true);
    cache->waitForGPUUploads();
    Texture *texture = uploaded(0x33);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, cresk::RenderFormat::R8G8B8A8_UNORM);
    auto *decoded = static_cast<FakeTexture *>(texture->texture.get());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->desc.width, 13u);
    EXPECT_EQ(decoded->desc.height, 5u);
    EXPECT_EQ(decoded->desc.flags, cresk::RenderTextureFlag::STORAGE | cresk::RenderTextureFlag::UNORDERED_ACCESS);
    auto dispatches = directList().named("dispatch");
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0]->counts[0], 2u);
    EXPECT_EQ(dispatches[0]->counts[1], 1u);
    EXPECT_EQ(dispatches[0]->counts[2], 1u);
    auto push = directList().named("setComputePushConstants");
    ASSERT_EQ(push.size(), 1u);
    const uint32_t expected[8] = {13, 5, 0, 2, 16, 32, 0, 3};
    ASSERT_EQ(push[0]->push.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(push[0]->push.data(), expected, sizeof(expected)), 0);
    // Direct list: decode barriers first, final barrier to shader read last.
    auto barriers = directList().named("resourceBarriers");
    ASSERT_EQ(barriers.size(), 2u);
    ASSERT_EQ(barriers[1]->textureBarriers.size(), 1u);
    EXPECT_EQ(barriers[1]->textureBarriers[0].texture, texture->texture.get());
    EXPECT_EQ(barriers[1]->textureBarriers[0].layout, cresk::RenderTextureLayout::SHADER_READ);
}

TEST_F(TextureCacheTest, WaitReturnsOnlyAfterEveryQueuedTextureIsPublished) {
    std::vector<uint8_t> tmem(4096, 1);
    for (uint64_t hash = 1; hash <= 20; hash++) {
        cache->queueGPUUpload(hash, 0, tmem.data(), 4096, 4, 4, 0, rgba16Tile(), hash % 2 == 0);
    }
    cache->waitForGPUUploads();
    for (uint64_t hash = 1; hash <= 20; hash++) {
        EXPECT_NE(uploaded(hash), nullptr) << hash;
    }
    std::lock_guard<std::mutex> lock(cache->uploadQueueMutex);
    EXPECT_TRUE(cache->uploadQueue.empty());
}

TEST_F(TextureCacheTest, DebugNamesCountUp) {
    const uint64_t tmemBefore = TextureCache::tmemTexturesNamed();
    const uint64_t decodedBefore = TextureCache::decodedTexturesNamed();
    cache->queueGPUUpload(0x44, 0, nullptr, 0, 8, 8, 0, rgba16Tile(), true);
    cache->waitForGPUUploads();
    Texture *texture = uploaded(0x44);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(static_cast<FakeTexture *>(texture->tmem.get())->name,
              "Texture Cache TMEM #" + std::to_string(tmemBefore));
    EXPECT_EQ(static_cast<FakeTexture *>(texture->texture.get())->name,
              "Texture Cache RGBA32 #" + std::to_string(decodedBefore));
    EXPECT_EQ(TextureCache::tmemTexturesNamed(), tmemBefore + 1);
}

TEST_F(TextureCacheTest, DroppedTexturesDieOnlyWhenTheLockReturnsToZero) {
    cache->queueGPUUpload(0x55, 0, nullptr, 0, 8, 8, 0, rgba16Tile(), false);
    cache->waitForGPUUploads();
    cache->incrementLock();
    cache->incrementLock();
    std::vector<uint64_t> hashes;
    ASSERT_TRUE(cache->releaseHashes(100, hashes));
    EXPECT_EQ(hashes, std::vector<uint64_t>{0x55});
    EXPECT_FALSE(cache->releaseHashes(100, hashes));
    EXPECT_TRUE(hashes.empty());
    auto pending = [&] {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        return cache->textureMap.texturesToDelete.size();
    };
    EXPECT_EQ(pending(), 1u);
    cache->decrementLock();
    EXPECT_EQ(pending(), 1u);
    cache->decrementLock();
    EXPECT_EQ(pending(), 0u);
    // Evicted while nobody holds the lock: waits for the next lock cycle.
    cache->queueGPUUpload(0x66, 100, nullptr, 0, 8, 8, 0, rgba16Tile(), false);
    cache->waitForGPUUploads();
    ASSERT_TRUE(cache->releaseHashes(300, hashes));
    EXPECT_EQ(pending(), 1u);
    cache->decrementLock(); // unmatched: changes nothing
    EXPECT_EQ(pending(), 1u);
    cache->incrementLock();
    cache->decrementLock();
    EXPECT_EQ(pending(), 0u);
}

TEST_F(TextureCacheTest, AbsentIndexHasNoTexture) {
    EXPECT_EQ(cache->getTexture(0), nullptr);
    EXPECT_EQ(cache->getTexture(12345), nullptr);
    uint32_t index = 7;
    EXPECT_FALSE(cache->useTexture(0x99, 1, index));
    EXPECT_EQ(index, 0u);
}

TEST_F(TextureCacheTest, FailedUploadBufferLeavesTheRequestUncached) {
    cache.reset();
    device.nullBuffersFrom = 0;
    cache = std::make_unique<TextureCache>(&direct, &copy, 1, &shaders);
    std::vector<uint8_t> tmem(4096, 3);
    cache->queueGPUUpload(0x77, 0, tmem.data(), 4096, 8, 8, 0, rgba16Tile(), true);
    cache->queueGPUUpload(0x78, 0, nullptr, 0, 8, 8, 0, rgba16Tile(), false);
    cache->waitForGPUUploads();
    EXPECT_EQ(uploaded(0x77), nullptr);
    EXPECT_TRUE(copyList().named("copyTextureRegion").empty());
    EXPECT_NE(uploaded(0x78), nullptr); // needs no buffer
}

TEST(TextureCacheWithoutWorkers, FinishesRequestsAndStops) {
    FakeDevice device;
    RenderWorker broken{nullptr, "Texture Direct", cresk::RenderCommandListType::DIRECT};
    TextureCache cache(&broken, &broken, 1, nullptr);
    cache.queueGPUUpload(1, 0, nullptr, 0, 8, 8, 0, LoadTile{}, true);
    cache.waitForGPUUploads();
    uint32_t index = 0;
    EXPECT_FALSE(cache.useTexture(1, 0, index));
}

TEST(TextureCacheLifetime, DestructorRightAfterConstructionStopsTheThread) {
    FakeDevice device;
    RenderWorker direct{&device, "Texture Direct", cresk::RenderCommandListType::DIRECT};
    RenderWorker copy{&device, "Texture Copy", cresk::RenderCommandListType::COPY};
    for (int i = 0; i < 20; i++) {
        TextureCache cache(&direct, &copy, 1, nullptr);
        if (i % 2 == 0) {
            cache.queueGPUUpload(uint64_t(i), 0, nullptr, 0, 4, 4, 0, LoadTile{}, false);
        }
    }
    SUCCEED();
}

} // namespace
