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
    EXPECT_EQ(map.retired(depth), depthTarget) << "the depth later frames test against";
    EXPECT_EQ(map.retiredCount(), 2u);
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
    EXPECT_EQ(map.retiredCount(), 1u);
    RenderTarget* depthSuccessor = map.get(depth);
    record([&] { depthSuccessor->resize(worker.get(), 16, 8); });
    EXPECT_EQ(map.retired(depth), nullptr);
    map.dropSuperseded(depth);
    EXPECT_EQ(map.retiredCount(), 0u);

    // Drawn and then changed again: the newer drawing is the one kept.
    map.retireAll();
    EXPECT_EQ(map.retired(drawnColor), successor);
    map.destroyAll();
    EXPECT_EQ(map.retiredCount(), 0u);
    EXPECT_EQ(map.retired(drawnColor), nullptr);
}

// A retired picture done with is handed over whole, so that work recorded
// to read it (a copy, the new target's start) keeps it until that has run.
TEST_F(RenderTargetVulkanTest, ASupersededPictureIsHandedOverWithItsTextures) {
    RenderTargetMap map;
    const RenderTargetKey key{0x100000, 320, 2, RenderTargetKind::Color};
    RenderTarget* picture = map.get(key);
    record([&] { picture->resize(worker.get(), 8, 4); });
    map.retireAll();
    EXPECT_EQ(map.takeSuperseded(key), nullptr) << "its successor holds nothing yet";
    EXPECT_EQ(map.retired(key), picture);
    RenderTarget* successor = map.get(key);
    record([&] { successor->resize(worker.get(), 16, 8); });
    const std::unique_ptr<RenderTarget> taken = map.takeSuperseded(key);
    EXPECT_EQ(taken.get(), picture);
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->isEmpty());
    EXPECT_EQ(map.retiredCount(), 0u);
    EXPECT_EQ(map.takeSuperseded(key), nullptr);
}

// The kept texel (its index in rows of keptWidth) that the centre of new
// pixel (x, y) falls on, the kept picture's keptWidth x keptRows texels of
// the image drawn over drawnWidth x drawnRows new pixels; -1 outside them.
int64_t keptTexelAt(uint32_t x, uint32_t y, uint32_t keptWidth, uint32_t keptRows, uint32_t drawnWidth,
                    uint32_t drawnRows) {
    if (x >= drawnWidth || y >= drawnRows) {
        return -1;
    }
    const uint32_t keptX = (2 * x + 1) * keptWidth / (2 * drawnWidth);
    const uint32_t keptY = (2 * y + 1) * keptRows / (2 * drawnRows);
    return int64_t(keptY) * keptWidth + keptX;
}

// A picture kept from before a change of scale drawn into the new target of
// its image: each target pixel of the image's part takes the kept texel its
// centre falls on at the kept scale, over the rows the kept target holds;
// the rest of the target is left as it was. With one sample and with four.
TEST_F(RenderTargetVulkanTest, AKeptPictureIsDrawnIntoTheNewTargetAtItsScale) {
    // An image 4 pixels wide kept at scale 2 in a target 8 pixels wide, drawn
    // anew at scale 3 in a target 16 x 10.
    struct Case {
        uint32_t imageRows, keptHeight, heldRows;
    };
    const Case cases[] = {
        {2, 6, 2}, // kept in a target grown for a taller image once
        {3, 4, 2}, // taller now than the kept target holds
    };
    constexpr uint32_t ImageWidth = 4, KeptWidth = 8, NewWidth = 16, NewHeight = 10;
    const uint32_t untouched = 0xFF00FF00u; // opaque green
    for (const uint32_t samples : {1u, 4u}) {
        if (samples > 1 && (device->supportedSampleCounts(RenderFormat::R8G8B8A8_UNORM) & samples) == 0) {
            continue;
        }
        RenderMultisampling multisampling;
        multisampling.sampleCount = samples;
        ASSERT_TRUE(shaders->setupMultisampled(renderInterface.get(), device.get(), multisampling));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(samples) + " samples, " + std::to_string(c.imageRows) + " rows");
            std::vector<uint32_t> texels(KeptWidth * c.keptHeight);
            for (uint32_t i = 0; i < texels.size(); i++) {
                texels[i] = 0xFF000000u | (i * 37u) << 8 | (i * 11u + 3u);
            }
            MultisamplingConfig config;
            config.sampleCount = samples;
            RenderTarget kept(0x100000, RenderTargetKind::Color, config, false);
            RenderTarget target(0x100000, RenderTargetKind::Color, config, false);
            kept.resolutionScale.x = kept.resolutionScale.y = 2.0f;
            target.resolutionScale.x = target.resolutionScale.y = 3.0f;
            record([&] {
                kept.resize(worker.get(), KeptWidth, c.keptHeight);
                target.resize(worker.get(), NewWidth, NewHeight);
            });
            ASSERT_FALSE(kept.isEmpty());
            // The kept picture: every texel its own, through every sample.
            auto source = texture2D(KeptWidth, c.keptHeight, RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
            TextureCopyDescriptorSet set(device.get());
            set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
            const float whole[4] = {0, 0, float(KeptWidth), float(c.keptHeight)};
            draw(samples > 1 ? shaders->textureCopyMS.get() : shaders->textureCopy.get(),
                 samples > 1 ? shaders->textureCopyMSLayout.get() : shaders->textureCopyLayout.get(),
                 {set.descriptorSet.get()}, whole, 16, kept.texture.get(), nullptr, KeptWidth, c.keptHeight);
            kept.markResolveRequired();
            clearTarget(target.texture.get(), false, RenderColor{0, 1, 0, 1}, 0);

            uint32_t rows = 0;
            record([&] {
                rows = target.copyScaledFrom(worker.get(), &kept, ImageWidth, c.imageRows, shaders.get());
                target.resolve(worker.get(), shaders.get());
            });
            EXPECT_EQ(rows, c.heldRows);
            const std::vector<uint32_t> pixels =
                readTexture<uint32_t>(target.getReadTexture(), NewWidth, NewHeight, RenderFormat::R8G8B8A8_UNORM, 1);
            // The held part is 8 x (2 rows) kept pixels and 12 x (3 rows) new ones.
            const uint32_t keptRows = 2 * c.heldRows, drawnWidth = 3 * ImageWidth, drawnRows = 3 * c.heldRows;
            uint32_t wrong = 0;
            for (uint32_t y = 0; y < NewHeight; y++) {
                for (uint32_t x = 0; x < NewWidth; x++) {
                    const int64_t from = keptTexelAt(x, y, KeptWidth, keptRows, drawnWidth, drawnRows);
                    const uint32_t want = from >= 0 ? texels[size_t(from)] : untouched;
                    if (pixels[y * NewWidth + x] != want && wrong++ < 4) {
                        ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << pixels[y * NewWidth + x]
                                      << ", not " << want;
                    }
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// A depth image's picture kept from before a change of scale, drawn into
// its new depth target: each target pixel of the image's part takes the
// depth of the kept texel its centre falls on, as a colour picture does; the
// rest keeps the depth it had. Targets of another sample count are not
// drawn from.
TEST_F(RenderTargetVulkanTest, AKeptDepthPictureIsDrawnIntoTheNewDepthTargetAtItsScale) {
    // An image 4 x 2 kept at scale 2 in a target 8 x 4, drawn anew at scale
    // 3 in a target 16 x 10.
    constexpr uint32_t ImageWidth = 4, ImageRows = 2, KeptWidth = 8, KeptHeight = 4, NewWidth = 16, NewHeight = 10;
    std::vector<float> depths(KeptWidth * KeptHeight);
    for (uint32_t i = 0; i < depths.size(); i++) {
        depths[i] = float(i + 1) / 64.0f;
    }
    RenderTarget kept(0x180000, RenderTargetKind::Depth, MultisamplingConfig{}, false);
    RenderTarget target(0x180000, RenderTargetKind::Depth, MultisamplingConfig{}, false);
    kept.resolutionScale.x = kept.resolutionScale.y = 2.0f;
    target.resolutionScale.x = target.resolutionScale.y = 3.0f;
    record([&] {
        kept.resize(worker.get(), KeptWidth, KeptHeight);
        target.resize(worker.get(), NewWidth, NewHeight);
    });
    ASSERT_FALSE(kept.isEmpty());
    // The kept depth: every texel its own, drawn as console memory's
    // changes are.
    const uint32_t changed[KeptWidth * KeptHeight] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<float> colors(KeptWidth * KeptHeight * 4, 0.0f);
    auto color = texture2D(KeptWidth, KeptHeight, RenderFormat::R32G32B32A32_FLOAT, colors.data(), 16);
    auto depthValues = texture2D(KeptWidth, KeptHeight, RenderFormat::R32_FLOAT, depths.data(), 4);
    auto flags = texture2D(KeptWidth, KeptHeight, RenderFormat::R32_UINT, changed, 4);
    FbChangesDrawDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gColor, color.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gDepth, depthValues.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gBoolean, flags.get(), RenderTextureLayout::SHADER_READ);
    const uint32_t resolution[2] = {KeptWidth, KeptHeight};
    auto unused = device->createTexture(RenderTextureDesc::ColorTarget(KeptWidth, KeptHeight, RenderFormat::R8G8B8A8_UNORM));
    draw(shaders->fbChangesDrawDepth.get(), shaders->fbChangesDrawDepthLayout.get(), {set.descriptorSet.get()},
         resolution, 8, unused.get(), kept.texture.get(), KeptWidth, KeptHeight);
    ASSERT_EQ(readTexture<float>(kept.texture.get(), KeptWidth, KeptHeight, RenderFormat::D32_FLOAT, 1), depths);
    clearTarget(target.texture.get(), true, {}, 0.75f);

    uint32_t rows = 0;
    record([&] { rows = target.copyScaledFrom(worker.get(), &kept, ImageWidth, ImageRows, shaders.get()); });
    EXPECT_EQ(rows, ImageRows);
    const std::vector<float> drawnDepths =
        readTexture<float>(target.texture.get(), NewWidth, NewHeight, RenderFormat::D32_FLOAT, 1);
    const uint32_t drawnWidth = 3 * ImageWidth, drawnRows = 3 * ImageRows;
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < NewHeight; y++) {
        for (uint32_t x = 0; x < NewWidth; x++) {
            const int64_t from = keptTexelAt(x, y, KeptWidth, KeptHeight, drawnWidth, drawnRows);
            const float want = from >= 0 ? depths[size_t(from)] : 0.75f;
            if (drawnDepths[y * NewWidth + x] != want && wrong++ < 4) {
                ADD_FAILURE() << "(" << x << ", " << y << "): " << drawnDepths[y * NewWidth + x] << ", not " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);

    // A colour picture is no depth, and samples of another count no picture
    // the copy can read.
    RenderTarget colour(0x180000, RenderTargetKind::Color, MultisamplingConfig{}, false);
    MultisamplingConfig four;
    four.sampleCount = 4;
    RenderTarget multisampled(0x180000, RenderTargetKind::Depth, four, false);
    record([&] {
        colour.resize(worker.get(), KeptWidth, KeptHeight);
        multisampled.resize(worker.get(), KeptWidth, KeptHeight);
        EXPECT_EQ(target.copyScaledFrom(worker.get(), &colour, ImageWidth, ImageRows, shaders.get()), 0u);
        EXPECT_EQ(target.copyScaledFrom(worker.get(), &multisampled, ImageWidth, ImageRows, shaders.get()), 0u);
    });
}

} // namespace
} // namespace Ilvo::test
