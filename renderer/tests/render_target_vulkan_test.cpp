// Render targets on lavapipe: what their clears and downsample leave in the
// textures, read back.
#include "render/ilvo_render_target.h"

#include "builtin_shaders_fixture.h"
#include "core/ilvo_render_worker.h"

namespace Ilvo::test {
namespace {

using RenderTargetVulkanTest = BuiltinShadersWorkerTest;

TEST_F(RenderTargetVulkanTest, ClearColorLeavesOpaqueBlack) {
    RenderTarget target(0x80000000u, RenderTargetKind::Color, MultisamplingConfig{}, false);
    record([&] { target.resize(worker.get(), 8, 4); });
    ASSERT_NE(target.texture, nullptr);
    clearTarget(target.texture.get(), false, RenderColor{1, 1, 1, 0}, 0);
    record([&] { target.clearColor(worker.get()); });
    const std::vector<uint8_t> pixels = readTexture<uint8_t>(target.texture.get(), 8, 4, RenderFormat::R8G8B8A8_UNORM, 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 0], 0) << i;
        ASSERT_EQ(pixels[i + 1], 0) << i;
        ASSERT_EQ(pixels[i + 2], 0) << i;
        ASSERT_EQ(pixels[i + 3], 255) << i;
    }
    EXPECT_EQ(target.resolveRequired, 1);
}

TEST_F(RenderTargetVulkanTest, DownsampleAveragesBoxes) {
    RenderTarget target(1, RenderTargetKind::Color, MultisamplingConfig{}, false);
    record([&] { target.resize(worker.get(), 8, 8); });
    ASSERT_NE(target.texture, nullptr);
    clearTarget(target.texture.get(), false, RenderColor{0.0f, 0.0f, 1.0f, 1.0f}, 0);
    target.downsampleMultiplier = 4;
    record([&] { target.downsample(worker.get(), shaders.get()); });
    ASSERT_NE(target.downsampledTexture, nullptr);
    const std::vector<uint8_t> pixels =
        readTexture<uint8_t>(target.downsampledTexture.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 0], 0) << i;
        EXPECT_EQ(pixels[i + 2], 255) << i;
        EXPECT_EQ(pixels[i + 3], 255) << i;
    }
}

TEST_F(RenderTargetVulkanTest, ClearDepthThroughTheDummyAttachment) {
    RenderTarget target(2, RenderTargetKind::Depth, MultisamplingConfig{}, false);
    record([&] {
        target.resize(worker.get(), 4, 4);
        target.clearDepth(worker.get());
    });
    ASSERT_NE(target.dummyTexture, nullptr);
    ASSERT_NE(target.textureFramebuffer, nullptr);
    const std::vector<float> depth = readTexture<float>(target.texture.get(), 4, 4, RenderFormat::D32_FLOAT, 1);
    for (float d : depth) {
        ASSERT_EQ(d, 1.0f);
    }
}

// A change of scale makes every target again; a colour target that held a
// picture stays beside its empty successor until that one is drawn.
TEST_F(RenderTargetVulkanTest, RetiredTargetsLastUntilTheirImageIsDrawnAtTheNewScale) {
    RenderTargetMap map;
    const RenderTargetKey drawnColor{0x100000, 320, 2, RenderTargetKind::Color};
    const RenderTargetKey undrawnColor{0x140000, 320, 2, RenderTargetKind::Color};
    const RenderTargetKey depth{0x180000, 320, 2, RenderTargetKind::Depth};
    RenderTarget* picture = map.get(drawnColor);
    RenderTarget* depthTarget = map.get(depth);
    map.get(undrawnColor);
    record([&] {
        picture->resize(worker.get(), 8, 4);
        depthTarget->resize(worker.get(), 8, 4);
    });
    ASSERT_FALSE(picture->isEmpty());

    map.retireAll();
    EXPECT_EQ(map.retired(drawnColor), picture);
    EXPECT_EQ(map.retired(undrawnColor), nullptr) << "it held no picture";
    EXPECT_EQ(map.retired(depth), nullptr) << "depth is never shown";
    EXPECT_EQ(map.retiredCount(), 1u);
    RenderTarget* successor = map.get(drawnColor);
    EXPECT_NE(successor, picture);
    EXPECT_TRUE(successor->isEmpty());

    // Not drawn through a second change: the first picture stays.
    map.dropSuperseded(drawnColor);
    map.retireAll();
    EXPECT_EQ(map.retired(drawnColor), picture);

    // Drawn at the new scale: its own target is shown, the old one dropped.
    successor = map.get(drawnColor);
    record([&] { successor->resize(worker.get(), 16, 8); });
    EXPECT_EQ(map.retired(drawnColor), nullptr);
    map.dropSuperseded(drawnColor);
    EXPECT_EQ(map.retiredCount(), 0u);

    // Drawn and then changed again: the newer drawing is the one kept.
    map.retireAll();
    EXPECT_EQ(map.retired(drawnColor), successor);
    map.destroyAll();
    EXPECT_EQ(map.retiredCount(), 0u);
    EXPECT_EQ(map.retired(drawnColor), nullptr);
}

} // namespace
} // namespace Ilvo::test
