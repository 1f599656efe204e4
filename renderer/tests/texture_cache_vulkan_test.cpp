// The upload thread on lavapipe: a TMEM image goes through the copy queue
// and the decode program into an RGBA8 texture the renderer samples; a pack's
// replacement and low-mip levels land on the GPU as stored.
#include "builtin_shaders_fixture.h"

#include "core/ilvo_render_worker.h"
#include "temp_dir.h"
#include "texture_cache_support.h"
#include "textures/ilvo_low_mip_cache.h"
#include "textures/ilvo_texture_cache.h"

namespace Ilvo {
namespace {

using namespace cresk;
using TextureCacheVulkanTest = test::BuiltinShadersTest;

TEST_F(TextureCacheVulkanTest, DecodesAnRGBA16Image) {
    RenderWorker direct(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", RenderCommandListType::COPY);
    ASSERT_TRUE(direct.isUsable());
    ASSERT_TRUE(copy.isUsable());
    TextureCache cache(&direct, &copy, 1, shaders.get());

    // 2 x 2 RGBA16, one 8-byte word a row; the odd row has its halves swapped.
    std::vector<uint8_t> tmem(4096, 0);
    const uint8_t row0[4] = {0xF8, 0x01, 0x07, 0xC1}; // red, green
    const uint8_t row1[4] = {0x00, 0x3F, 0xFF, 0xFE}; // blue, white with alpha 0
    std::copy(row0, row0 + 4, tmem.begin());
    std::copy(row1, row1 + 4, tmem.begin() + 12);
    LoadTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    tile.line = 1;
    tile.tmem = 0;
    cache.queueGPUUpload(0xC0FFEE, 1, tmem.data(), 4096, 2, 2, 0, tile, true);
    cache.waitForGPUUploads();

    uint32_t index = 0;
    ASSERT_TRUE(cache.useTexture(0xC0FFEE, 1, index));
    Texture *texture = cache.getTexture(index);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::R8G8B8A8_UNORM);
    const auto texels = readTexture<uint8_t>(texture->texture.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 4);
    const std::vector<uint8_t> expected = {
        255, 0, 0, 255, 0, 255, 0, 255, //
        0, 0, 255, 255, 255, 255, 255, 0,
    };
    EXPECT_EQ(texels, expected);
}

TEST_F(TextureCacheVulkanTest, AttachesAPackReplacement) {
    RenderWorker direct(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", RenderCommandListType::COPY);
    ilvo_test::TempDir dir;
    const uint64_t hash = 0x0123456789ABCDEFull;
    const std::vector<uint8_t> texels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    std::string file = test::buildDDS(test::rgbaDDSOptions(2, 2));
    file.append(texels.begin(), texels.end());
    test::writeFile(dir.path() / "pack" / "0123456789abcdef.dds", file);
    test::writeFile(dir.path() / "pack" / "ilvo.json", test::packDatabase("stall", {"0123456789abcdef"}));

    TextureCache cache(&direct, &copy, 1, shaders.get());
    ASSERT_TRUE(cache.loadReplacementDirectory({dir.path() / "pack", ""}));
    std::vector<uint8_t> tmem(4096, 0);
    LoadTile tile;
    tile.siz = 2;
    tile.line = 1;
    cache.queueGPUUpload(hash, 1, tmem.data(), 4096, 4, 4, 0, tile, true);
    cache.waitForGPUUploads();

    uint32_t index = 0;
    TextureFloat2 scale;
    TextureFloat3 dimensions;
    bool replaced = false, mipmapped = true, halfShift = false;
    ASSERT_TRUE(cache.useTextureWithReplacement(hash, 1, index, scale, dimensions, replaced, mipmapped, halfShift));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(scale.x, 0.5f);
    EXPECT_EQ(dimensions.x, 2.0f);
    EXPECT_FALSE(mipmapped);
    Texture *replacement = nullptr;
    {
        std::lock_guard<std::mutex> lock(cache.textureMapMutex);
        replacement = cache.textureMap.replacementTextures[index];
    }
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(readTexture<uint8_t>(replacement->texture.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 4), texels);
}

TEST_F(TextureCacheVulkanTest, UploadsLowMipLevelsFromTheirFileOffsets) {
    // 4 x 4 and 2 x 2 RGBA8 levels; level 0's rows are padded to 32 bytes.
    std::string file;
    for (uint32_t v : {0x434D4F4Cu, 1u, 4u, 4u, 28u, 2u, 5u, 112u, 16u, 32u, 8u}) test::put32(file, v);
    file += "l.dds";
    file.resize(512, '\0');
    std::vector<uint8_t> level0, level1;
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t b = 0; b < 32; b++) {
            const uint8_t value = uint8_t(row * 40 + b);
            if (row < 3 || b < 16) file.push_back(char(value));
            if (b < 16) level0.push_back(value);
        }
    }
    file.resize(1024, '\0');
    for (uint32_t b = 0; b < 16; b++) {
        file.push_back(char(200 + b));
        level1.push_back(uint8_t(200 + b));
    }

    LowMipCacheTextures textures;
    uint64_t counted = 0;
    std::unique_ptr<RenderBuffer> upload;
    auto list = queue->createCommandList();
    list->begin();
    ASSERT_TRUE(loadLowMipCache(device.get(), list.get(), reinterpret_cast<const uint8_t *>(file.data()), file.size(),
                                upload, textures, counted));
    list->end();
    execute(list.get());
    EXPECT_EQ(counted, 128u);
    RenderTexture *texture = textures.at("l.dds").texture->texture.get();
    EXPECT_EQ(readTexture<uint8_t>(texture, 4, 4, RenderFormat::R8G8B8A8_UNORM, 4), level0);

    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(16));
    auto read = queue->createCommandList();
    read->begin();
    RenderTextureBarrier barrier{texture, RenderTextureLayout::COPY_SOURCE};
    read->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    read->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                       2, 2, 1, 2),
                            RenderTextureCopyLocation::Subresource(texture, 1));
    read->end();
    execute(read.get());
    std::vector<uint8_t> values(16);
    std::memcpy(values.data(), readback->map(), 16);
    readback->unmap();
    EXPECT_EQ(values, level1);
}

} // namespace
} // namespace Ilvo
