// The full-screen pixel programs on lavapipe: texture copies and resolves,
// colour and depth copies through the console depth word, drawing changed
// pixels, the video-interface pass and the ray-tracing view's fallback.
#include "builtin_shaders_fixture.h"

namespace Ilvo {
namespace {

using namespace cresk;
using PixelProgramsTest = test::BuiltinShadersTest;

uint32_t rgba8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

std::unique_ptr<RenderTexture> colorTarget(RenderDevice *device, uint32_t w, uint32_t h,
                                           RenderFormat format = RenderFormat::R8G8B8A8_UNORM, uint32_t samples = 1) {
    return device->createTexture(RenderTextureDesc::ColorTarget(w, h, format, samples));
}

TEST_F(PixelProgramsTest, TextureCopyTakesTheRegion) {
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; i++) texels[i] = rgba8(uint8_t(i * 10), uint8_t(255 - i), 7, 255);
    auto source = texture2D(4, 4, RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
    auto target = colorTarget(device.get(), 2, 2);
    TextureCopyDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    const float push[4] = {1, 2, 2, 2};
    draw(shaders->textureCopy.get(), shaders->textureCopyLayout.get(), {set.descriptorSet.get()}, push, 16,
         target.get(), nullptr, 2, 2);
    const auto out = readTexture<uint32_t>(target.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 1);
    EXPECT_EQ(out, (std::vector<uint32_t>{texels[9], texels[10], texels[13], texels[14]}));
}

TEST_F(PixelProgramsTest, ResolveAveragesTheSamples) {
    if ((device->supportedSampleCounts(RenderFormat::R8G8B8A8_UNORM) & 4) == 0) {
        GTEST_SKIP() << "no 4-sample targets here";
    }
    RenderMultisampling four;
    four.sampleCount = 4;
    ASSERT_TRUE(shaders->setupMultisampled(renderInterface.get(), device.get(), four));
    auto source = colorTarget(device.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 4);
    clearTarget(source.get(), false, RenderColor{0.2f, 0.4f, 0.6f, 1.0f}, 0);
    auto target = colorTarget(device.get(), 2, 2);
    TextureCopyDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    const float push[4] = {0, 0, 2, 2};
    draw(shaders->textureResolve.get(), shaders->textureResolveLayout.get(), {set.descriptorSet.get()}, push, 16,
         target.get(), nullptr, 2, 2);
    const auto out = readTexture<uint32_t>(target.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 1);
    for (uint32_t v : out) EXPECT_EQ(v, rgba8(51, 102, 153, 255));
}

TEST_F(PixelProgramsTest, DepthBecomesAConsoleColour) {
    struct Case {
        float depth;
        uint32_t expected;
    };
    // 1.0 is the word 0xFFFC read as an image's RGBA16 pixel (five bits a
    // channel shifted up three, as memory reads); 0.5 is 0x2000.
    const Case cases[] = {{1.0f, rgba8(248, 248, 240, 0)}, {0.5f, rgba8(32, 0, 0, 0)}, {0.0f, rgba8(0, 0, 0, 0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        auto depth = device->createTexture(RenderTextureDesc::DepthTarget(2, 2, RenderFormat::D32_FLOAT));
        clearTarget(depth.get(), true, {}, c.depth);
        auto target = colorTarget(device.get(), 2, 2);
        RenderTargetCopyDescriptorSet set(device.get());
        set.descriptorSet->setTexture(set.gInput, depth.get(), RenderTextureLayout::DEPTH_READ);
        const uint32_t usesHDR = 0;
        draw(shaders->copyDepthToColor.get(), shaders->copyDepthToColorLayout.get(), {set.descriptorSet.get()},
             &usesHDR, 4, target.get(), nullptr, 2, 2, RenderColor{1, 1, 1, 1});
        for (uint32_t v : readTexture<uint32_t>(target.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 1)) {
            EXPECT_EQ(v, c.expected);
        }
    }
}

TEST_F(PixelProgramsTest, ColourBecomesDepth) {
    struct Case {
        uint32_t color;
        float depth;
    };
    const Case cases[] = {
        {rgba8(255, 255, 255, 0), 1.0f},
        {rgba8(0, 0, 0, 0), 0.0f},
        {rgba8(33, 0, 0, 0), 131072.0f / 262143.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.color);
        const std::vector<uint32_t> texels(4, c.color);
        auto source = texture2D(2, 2, RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
        auto target = colorTarget(device.get(), 2, 2);
        auto depth = device->createTexture(RenderTextureDesc::DepthTarget(2, 2, RenderFormat::D32_FLOAT));
        RenderTargetCopyDescriptorSet set(device.get());
        set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
        const uint32_t usesHDR = 0;
        draw(shaders->copyColorToDepth.get(), shaders->copyColorToDepthLayout.get(), {set.descriptorSet.get()},
             &usesHDR, 4, target.get(), depth.get(), 2, 2, RenderColor{1, 1, 1, 1});
        for (float d : readTexture<float>(depth.get(), 2, 2, RenderFormat::D32_FLOAT, 1)) {
            EXPECT_FLOAT_EQ(d, c.depth);
        }
        for (uint32_t v : readTexture<uint32_t>(target.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 1)) {
            EXPECT_EQ(v, 0u);
        }
    }
}

TEST_F(PixelProgramsTest, ChangedPixelsAreDrawn) {
    const float colors[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    const float depths[2] = {0.75f, 0.5f};
    const uint32_t changed[2] = {1, 0};
    auto color = texture2D(2, 1, RenderFormat::R32G32B32A32_FLOAT, colors, 16);
    auto depthValues = texture2D(2, 1, RenderFormat::R32_FLOAT, depths, 4);
    auto flags = texture2D(2, 1, RenderFormat::R32_UINT, changed, 4);
    FbChangesDrawDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gColor, color.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gDepth, depthValues.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gBoolean, flags.get(), RenderTextureLayout::SHADER_READ);
    const uint32_t resolution[2] = {2, 1};
    auto target = colorTarget(device.get(), 2, 1);
    draw(shaders->fbChangesDrawColor.get(), shaders->fbChangesDrawColorLayout.get(), {set.descriptorSet.get()},
         resolution, 8, target.get(), nullptr, 2, 1, RenderColor{0, 0, 1, 1});
    EXPECT_EQ(readTexture<uint32_t>(target.get(), 2, 1, RenderFormat::R8G8B8A8_UNORM, 1),
              (std::vector<uint32_t>{rgba8(255, 0, 0, 255), rgba8(0, 0, 255, 255)}));

    auto depthTarget = device->createTexture(RenderTextureDesc::DepthTarget(2, 1, RenderFormat::D32_FLOAT));
    auto colorOut = colorTarget(device.get(), 2, 1);
    draw(shaders->fbChangesDrawDepth.get(), shaders->fbChangesDrawDepthLayout.get(), {set.descriptorSet.get()},
         resolution, 8, colorOut.get(), depthTarget.get(), 2, 1, RenderColor{0, 0, 1, 1});
    // The drawn pixel takes its depth, the other keeps the cleared 0.25.
    EXPECT_EQ(readTexture<float>(depthTarget.get(), 2, 1, RenderFormat::D32_FLOAT, 1),
              (std::vector<float>{0.75f, 0.25f}));
}

TEST_F(PixelProgramsTest, VideoInterfaceShowsThePicture) {
    std::vector<uint32_t> texels = {rgba8(10, 20, 30, 40), rgba8(50, 60, 70, 80), rgba8(90, 100, 110, 120),
                                    rgba8(130, 140, 150, 160)};
    auto source = texture2D(2, 2, RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
    const uint32_t black = 0;
    auto bloom = texture2D(1, 1, RenderFormat::R8G8B8A8_UNORM, &black, 4);
    VideoInterfaceDescriptorSet set(shaders->nearestSamplers.borderBorder.get(), shaders->linearSamplers.clampClamp.get(),
                                    device.get());
    set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gBloomSmall, bloom.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gBloomLarge, bloom.get(), RenderTextureLayout::SHADER_READ);
    struct {
        float videoResolution[2], textureResolution[2];
        float gamma;
        uint32_t screenFilter;
        float sourceResolution[2];
        float bloomStrength;
        uint32_t imageWords;
    } push{{2, 2}, {2, 2}, 1.0f, 0, {2, 2}, 0.0f, 0};
    static_assert(sizeof(push) == 40);
    auto show = [&] {
        auto target = colorTarget(device.get(), 2, 2, RenderFormat::B8G8R8A8_UNORM);
        draw(shaders->videoInterfaceNearest.get(), shaders->videoInterfaceNearestLayout.get(),
             {set.descriptorSet.get()}, &push, 40, target.get(), nullptr, 2, 2);
        return readTexture<uint32_t>(target.get(), 2, 2, RenderFormat::B8G8R8A8_UNORM, 1);
    };
    // Blue, green, red, alpha in memory; alpha is always 1.
    EXPECT_EQ(show(), (std::vector<uint32_t>{rgba8(30, 20, 10, 255), rgba8(70, 60, 50, 255),
                                             rgba8(110, 100, 90, 255), rgba8(150, 140, 130, 255)}));

    // A 16-bit image's words (alpha full or none, channels five bits shifted
    // up three, as memory reads them) at the full range of five bits: 31
    // (248) shows as 255, 16 (128) as (16 << 3) | (16 >> 2) = 132. A drawn
    // pixel (alpha its coverage) and one off the eights show as they are.
    const std::vector<uint32_t> words = {rgba8(248, 128, 0, 255), rgba8(8, 248, 248, 0), rgba8(128, 128, 128, 7),
                                         rgba8(130, 128, 128, 255)};
    auto image = texture2D(2, 2, RenderFormat::R8G8B8A8_UNORM, words.data(), 4);
    set.descriptorSet->setTexture(set.gInput, image.get(), RenderTextureLayout::SHADER_READ);
    push.imageWords = 1;
    EXPECT_EQ(show(), (std::vector<uint32_t>{rgba8(0, 132, 255, 255), rgba8(255, 255, 8, 255),
                                             rgba8(128, 128, 128, 255), rgba8(128, 128, 130, 255)}));

    // Filtered, each texel is widened before the weights: words of one colour
    // (32, 0, 216) with alpha none and full beside each other show it at its
    // full range (33, 0, 222) wherever the sample falls between them, and a
    // word beside a drawn pixel of its full-range colour mixes the two alike.
    const std::vector<uint32_t> pairs = {rgba8(32, 0, 216, 0), rgba8(32, 0, 216, 255), rgba8(32, 0, 216, 255),
                                         rgba8(33, 0, 222, 7)};
    auto pairImage = texture2D(2, 2, RenderFormat::R8G8B8A8_UNORM, pairs.data(), 4);
    VideoInterfaceDescriptorSet linearSet(shaders->linearSamplers.borderBorder.get(),
                                          shaders->linearSamplers.clampClamp.get(), device.get());
    linearSet.descriptorSet->setTexture(linearSet.gInput, pairImage.get(), RenderTextureLayout::SHADER_READ);
    linearSet.descriptorSet->setTexture(linearSet.gBloomSmall, bloom.get(), RenderTextureLayout::SHADER_READ);
    linearSet.descriptorSet->setTexture(linearSet.gBloomLarge, bloom.get(), RenderTextureLayout::SHADER_READ);
    push.imageWords = 2;
    auto target = colorTarget(device.get(), 8, 8, RenderFormat::B8G8R8A8_UNORM);
    draw(shaders->videoInterfaceLinear.get(), shaders->videoInterfaceLinearLayout.get(),
         {linearSet.descriptorSet.get()}, &push, 40, target.get(), nullptr, 8, 8);
    for (const uint32_t shown : readTexture<uint32_t>(target.get(), 8, 8, RenderFormat::B8G8R8A8_UNORM, 1)) {
        ASSERT_EQ(shown, rgba8(222, 0, 33, 255));
    }
}

TEST_F(PixelProgramsTest, RaytracingViewShowsGreyForAnUnknownMode) {
    const bool raytracing = device->getCapabilities().raytracing;
    FramebufferRendererDescriptorCommonSet common(shaders.get(), raytracing, device.get());
    std::vector<uint8_t> params(1024, 0);
    const float resolution[4] = {2, 2, 0, 0};
    std::memcpy(params.data() + 448, resolution, 16);
    auto paramsBuffer = input(params.data(), params.size(), RenderBufferFlag::CONSTANT);
    common.descriptorSet->setBuffer(common.RtParams, paramsBuffer.get(), params.size());
    auto floatImage = storageImage(2, 2, RenderFormat::R32G32B32A32_FLOAT);
    auto intImage = storageImage(2, 2, RenderFormat::R32_SINT);
    for (uint32_t index : common.readWriteTextures) {
        common.descriptorSet->setTexture(index, index == common.gInstanceId ? intImage.get() : floatImage.get(),
                                         RenderTextureLayout::GENERAL);
    }
    auto list = queue->createCommandList();
    list->begin();
    RenderTextureBarrier general[2] = {{floatImage.get(), RenderTextureLayout::GENERAL},
                                       {intImage.get(), RenderTextureLayout::GENERAL}};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, general, 2);
    list->end();
    execute(list.get());
    TextureArrayDescriptorSet textures(device.get(), 1);
    FramebufferRendererDescriptorFramebufferSet framebuffer(device.get());
    auto target = colorTarget(device.get(), 2, 2);
    draw(shaders->raytracingVisualization.get(), shaders->raytracingVisualizationLayout.get(),
         {common.descriptorSet.get(), textures.descriptorSet.get(), textures.descriptorSet.get(),
          framebuffer.descriptorSet.get()},
         nullptr, 0, target.get(), nullptr, 2, 2);
    for (uint32_t v : readTexture<uint32_t>(target.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 1)) {
        const uint8_t r = v & 0xFF;
        EXPECT_NEAR(r, 128, 1);
        EXPECT_EQ(v >> 24, 255u);
    }
}

} // namespace
} // namespace Ilvo

namespace Ilvo {
namespace {

TEST_F(PixelProgramsTest, MultisampledDepthReadsSampleZeroAndTheSmallest) {
    const RenderSampleCounts counts = device->supportedSampleCounts(RenderFormat::D32_FLOAT) &
                                      device->supportedSampleCounts(RenderFormat::R8G8B8A8_UNORM);
    if ((counts & 4) == 0) {
        GTEST_SKIP() << "no 4-sample targets here";
    }
    RenderMultisampling four;
    four.sampleCount = 4;
    ASSERT_TRUE(shaders->setupMultisampled(renderInterface.get(), device.get(), four));
    auto depth = device->createTexture(RenderTextureDesc::DepthTarget(2, 2, RenderFormat::D32_FLOAT, 4));
    clearTarget(depth.get(), true, {}, 0.5f);

    // Depth to colour at four samples, then the resolve program back to one sample.
    auto colorMS = device->createTexture(RenderTextureDesc::ColorTarget(2, 2, RenderFormat::R8G8B8A8_UNORM, 4));
    RenderTargetCopyDescriptorSet copy(device.get());
    copy.descriptorSet->setTexture(copy.gInput, depth.get(), RenderTextureLayout::DEPTH_READ);
    const uint32_t usesHDR = 0;
    draw(shaders->copyDepthToColorMS.get(), shaders->copyDepthToColorLayout.get(), {copy.descriptorSet.get()},
         &usesHDR, 4, colorMS.get(), nullptr, 2, 2, RenderColor{1, 1, 1, 1});
    auto list = queue->createCommandList();
    list->begin();
    RenderTextureBarrier read{colorMS.get(), RenderTextureLayout::SHADER_READ};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &read, 1);
    list->end();
    execute(list.get());
    TextureCopyDescriptorSet resolve(device.get());
    resolve.descriptorSet->setTexture(resolve.gInput, colorMS.get(), RenderTextureLayout::SHADER_READ);
    auto single = colorTarget(device.get(), 2, 2);
    const float region[4] = {0, 0, 2, 2};
    draw(shaders->textureResolve.get(), shaders->textureResolveLayout.get(), {resolve.descriptorSet.get()}, region, 16,
         single.get(), nullptr, 2, 2);
    for (uint32_t v : readTexture<uint32_t>(single.get(), 2, 2, RenderFormat::R8G8B8A8_UNORM, 1)) {
        EXPECT_EQ(v, rgba8(32, 0, 0, 0)); // 0.5 is the console word 0x2000
    }

    // Console words from sample 0 of the multisampled depth.
    auto words = output(8, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED);
    auto view = words->createFormattedView(RenderFormat::R16_UINT);
    FbWriteOutputDescriptorSet out(device.get());
    FbWriteInputDescriptorSet in(device.get());
    out.descriptorSet->setBuffer(out.gOutput, words.get(), 0, nullptr, view.get());
    in.descriptorSet->setTexture(in.gInput, depth.get(), RenderTextureLayout::DEPTH_READ);
    const uint32_t push[9] = {0, 0, 2, 2, 5, 2, 3, 0, 0};
    list->begin();
    RenderTextureBarrier depthRead{depth.get(), RenderTextureLayout::DEPTH_READ};
    list->resourceBarriers(RenderBarrierStage::COMPUTE, nullptr, 0, &depthRead, 1);
    list->end();
    execute(list.get());
    dispatch(shaders->fbWriteDepthMS.get(), shaders->fbWriteDepthMSLayout.get(),
             {out.descriptorSet.get(), in.descriptorSet.get()}, push, 36, {}, 1);
    EXPECT_EQ(readBuffer<uint16_t>(words.get(), 4), (std::vector<uint16_t>(4, 0x0020)));

    // Colour to depth at four samples, read back through sample 0.
    auto source = device->createTexture(RenderTextureDesc::ColorTarget(2, 2, RenderFormat::R8G8B8A8_UNORM, 4));
    clearTarget(source.get(), false, RenderColor{33.0f / 255.0f, 0, 0, 0}, 0);
    auto depth2 = device->createTexture(RenderTextureDesc::DepthTarget(2, 2, RenderFormat::D32_FLOAT, 4));
    auto scratch = device->createTexture(RenderTextureDesc::ColorTarget(2, 2, RenderFormat::R8G8B8A8_UNORM, 4));
    RenderTargetCopyDescriptorSet toDepth(device.get());
    toDepth.descriptorSet->setTexture(toDepth.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    draw(shaders->copyColorToDepthMS.get(), shaders->copyColorToDepthLayout.get(), {toDepth.descriptorSet.get()},
         &usesHDR, 4, scratch.get(), depth2.get(), 2, 2);
    list->begin();
    RenderTextureBarrier depth2Read{depth2.get(), RenderTextureLayout::DEPTH_READ};
    list->resourceBarriers(RenderBarrierStage::COMPUTE, nullptr, 0, &depth2Read, 1);
    list->end();
    execute(list.get());
    in.descriptorSet->setTexture(in.gInput, depth2.get(), RenderTextureLayout::DEPTH_READ);
    dispatch(shaders->fbWriteDepthMS.get(), shaders->fbWriteDepthMSLayout.get(),
             {out.descriptorSet.get(), in.descriptorSet.get()}, push, 36, {}, 1);
    EXPECT_EQ(readBuffer<uint16_t>(words.get(), 4), (std::vector<uint16_t>(4, 0x0020)));

    // The Z test against the multisampled background depth.
    const std::vector<float> screen = {1.0f, 1.0f, 0.5f, 1.0f};
    auto screenBuffer = input(screen, RenderBufferFlag::STORAGE);
    const std::vector<uint32_t> src = {4, 5, 6};
    auto srcBuffer = input(src, RenderBufferFlag::STORAGE);
    auto dst = output(12, RenderBufferFlag::STORAGE);
    RSPVertexTestZDescriptorSet zset(device.get());
    zset.descriptorSet->setBuffer(zset.screenPos, screenBuffer.get());
    zset.descriptorSet->setBuffer(zset.srcFaceIndices, srcBuffer.get());
    zset.descriptorSet->setBuffer(zset.dstFaceIndices, dst.get());
    FramebufferRendererDescriptorFramebufferSet framebuffer(device.get());
    framebuffer.descriptorSet->setTexture(framebuffer.gBackgroundDepth, depth.get(), RenderTextureLayout::DEPTH_READ);
    const struct {
        float scale[2];
        uint32_t vertexIndex, srcStart, dstStart, count;
    } zpush{{1.0f, 1.0f}, 0, 0, 0, 3};
    dispatch(shaders->rspVertexTestZMS.get(), shaders->rspVertexTestZMSLayout.get(),
             {zset.descriptorSet.get(), framebuffer.descriptorSet.get()}, &zpush, 24, {}, 1);
    EXPECT_EQ(readBuffer<uint32_t>(dst.get(), 3), (std::vector<uint32_t>{0, 0, 0}));
}

} // namespace
} // namespace Ilvo
