// The upload thread on lavapipe: a TMEM image goes through the copy queue
// and the decode program into an RGBA8 texture the renderer samples.
#include "builtin_shaders_fixture.h"

#include "core/ilvo_render_worker.h"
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

} // namespace
} // namespace Ilvo
