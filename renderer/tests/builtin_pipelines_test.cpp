// The built-in pipelines on a Vulkan device (lavapipe here) with validation:
// every pipeline is created, and the conversion, vertex and texture programs
// give the expected values when dispatched and read back.
#include "builtin_shaders_fixture.h"
#include "shaders/ilvo_shader_constants.h"

namespace Ilvo {
namespace {

using namespace cresk;
using test::valid;
using BuiltinPipelinesTest = test::BuiltinShadersTest;

TEST_F(BuiltinPipelinesTest, SetupBuildsEveryPipeline) {
    const RenderPipeline *pipelines[] = {
        shaders->bicubicScaling.get(), shaders->bloomFilter.get(), shaders->boxFilter.get(),
        shaders->raytracingCompose.get(), shaders->raytracingVisualization.get(), shaders->fbChangesClear.get(),
        shaders->fbChangesDrawColor.get(), shaders->fbChangesDrawDepth.get(), shaders->fbChangesCompare.get(),
        shaders->fbChangesFull.get(), shaders->fbReinterpret.get(), shaders->fbWriteColor.get(),
        shaders->fbWriteDepth.get(), shaders->fbWriteDepthMS.get(), shaders->textureFilter.get(),
        shaders->histogramAverage.get(), shaders->histogramClear.get(), shaders->histogramSet.get(),
        shaders->idle.get(), shaders->luminanceHistogram.get(), shaders->postProcess.get(), shaders->rspModify.get(),
        shaders->rspProcess.get(), shaders->rspSmoothNormal.get(), shaders->rspVertexTestZ.get(),
        shaders->rspVertexTestZMS.get(), shaders->rspWorld.get(), shaders->copyColorToDepth.get(),
        shaders->copyDepthToColor.get(), shaders->textureDecode.get(), shaders->textureCopy.get(),
        shaders->textureCopyDepth.get(), shaders->videoInterfaceLinear.get(), shaders->videoInterfaceNearest.get(),
        shaders->videoInterfacePixelScaling.get(),
    };
    const RenderPipelineLayout *layouts[] = {
        shaders->bicubicScalingLayout.get(), shaders->bloomFilterLayout.get(), shaders->boxFilterLayout.get(),
        shaders->raytracingComposeLayout.get(), shaders->raytracingVisualizationLayout.get(),
        shaders->fbChangesClearLayout.get(), shaders->fbChangesDrawColorLayout.get(),
        shaders->fbChangesDrawDepthLayout.get(), shaders->fbChangesCompareLayout.get(),
        shaders->fbChangesFullLayout.get(), shaders->fbReinterpretLayout.get(), shaders->fbWriteColorLayout.get(),
        shaders->fbWriteDepthLayout.get(), shaders->fbWriteDepthMSLayout.get(), shaders->textureFilterLayout.get(),
        shaders->histogramAverageLayout.get(), shaders->histogramClearLayout.get(),
        shaders->histogramSetLayout.get(), shaders->idleLayout.get(), shaders->luminanceHistogramLayout.get(),
        shaders->postProcessLayout.get(), shaders->rspModifyLayout.get(), shaders->rspProcessLayout.get(),
        shaders->rspSmoothNormalLayout.get(), shaders->rspVertexTestZLayout.get(),
        shaders->rspVertexTestZMSLayout.get(), shaders->rspWorldLayout.get(), shaders->copyColorToDepthLayout.get(),
        shaders->copyDepthToColorLayout.get(), shaders->textureDecodeLayout.get(), shaders->textureCopyLayout.get(),
        shaders->textureCopyDepthLayout.get(), shaders->videoInterfaceLinearLayout.get(), shaders->videoInterfaceNearestLayout.get(),
        shaders->videoInterfacePixelScalingLayout.get(),
    };
    for (size_t i = 0; i < std::size(pipelines); i++) {
        EXPECT_TRUE(valid(pipelines[i])) << i;
        EXPECT_TRUE(valid(layouts[i])) << i;
    }
    // One sample: the per-count members stay empty.
    EXPECT_EQ(shaders->copyColorToDepthMS, nullptr);
    EXPECT_EQ(shaders->copyDepthToColorMS, nullptr);
    EXPECT_EQ(shaders->textureResolve, nullptr);
    EXPECT_EQ(shaders->textureCopyMS, nullptr);
    EXPECT_EQ(shaders->copyColorToDepthMSLayout, nullptr);
    EXPECT_EQ(shaders->textureResolveLayout, nullptr);
    EXPECT_NE(shaders->linearSamplers.borderBorder, nullptr);
    EXPECT_NE(shaders->nearestSamplers.wrapWrap, nullptr);

    if ((device->supportedSampleCounts(RenderFormat::R8G8B8A8_UNORM) & 4) == 0) {
        GTEST_SKIP() << "no 4-sample targets here";
    }
    RenderMultisampling four;
    four.sampleCount = 4;
    ASSERT_TRUE(shaders->setupMultisampled(renderInterface.get(), device.get(), four));
    EXPECT_TRUE(valid(shaders->copyColorToDepthMS.get()));
    EXPECT_TRUE(valid(shaders->copyDepthToColorMS.get()));
    EXPECT_TRUE(valid(shaders->textureResolve.get()));
    EXPECT_TRUE(valid(shaders->textureCopyMS.get()));
    EXPECT_TRUE(valid(shaders->textureCopyMSLayout.get()));
    EXPECT_TRUE(valid(shaders->copyColorToDepthMSLayout.get()));
    EXPECT_TRUE(valid(shaders->copyDepthToColorMSLayout.get()));
    EXPECT_TRUE(valid(shaders->textureResolveLayout.get()));
    EXPECT_TRUE(valid(shaders->fbChangesDrawDepth.get()));
    EXPECT_TRUE(valid(shaders->postProcess.get()));
    EXPECT_TRUE(valid(shaders->textureCopyDepth.get()));
    // Back to one sample: the 4-sample objects are kept; the depth copy,
    // which draws into depth targets of the count, is not.
    const RenderPipeline *resolve = shaders->textureResolve.get();
    const RenderPipeline *drawColor = shaders->fbChangesDrawColor.get();
    const RenderPipeline *depthCopy = shaders->textureCopyDepth.get();
    RenderMultisampling one;
    ASSERT_TRUE(shaders->setupMultisampled(renderInterface.get(), device.get(), one));
    EXPECT_EQ(shaders->textureResolve.get(), resolve);
    EXPECT_NE(shaders->fbChangesDrawColor.get(), drawColor);
    EXPECT_TRUE(valid(shaders->fbChangesDrawColor.get()));
    EXPECT_NE(shaders->textureCopyDepth.get(), depthCopy);
    EXPECT_TRUE(valid(shaders->textureCopyDepth.get()));
}

TEST_F(BuiltinPipelinesTest, DepthWordsRoundTrip) {
    // Depth 1.0 and 0.0 to console depth words and back.
    const float depths[2] = {1.0f, 0.0f};
    auto depth = texture2D(2, 1, RenderFormat::R32_FLOAT, depths, 4);
    auto words = output(4, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED);
    auto wordsView = words->createFormattedView(RenderFormat::R16_UINT);
    FbWriteOutputDescriptorSet out(device.get());
    FbWriteInputDescriptorSet in(device.get());
    out.descriptorSet->setBuffer(out.gOutput, words.get(), 0, nullptr, wordsView.get());
    in.descriptorSet->setTexture(in.gInput, depth.get(), RenderTextureLayout::SHADER_READ);
    FbCommonCB push{{0, 0}, {2, 1}, 5, 2, 3, 0, 0};
    dispatch(shaders->fbWriteDepth.get(), shaders->fbWriteDepthLayout.get(),
             {out.descriptorSet.get(), in.descriptorSet.get()}, &push, sizeof(push), {}, 1);
    const auto written = readBuffer<uint16_t>(words.get(), 2);
    EXPECT_EQ(written[0], 0xFCFF) << "0xFFFC in the console's byte order";
    EXPECT_EQ(written[1], 0x0000);

    // Back through the full conversion: exactly 1.0 and 0.0.
    auto newInput = input(written, RenderBufferFlag::FORMATTED);
    auto newView = newInput->createFormattedView(RenderFormat::R16_UINT);
    auto count = output(4, RenderBufferFlag::STORAGE);
    FbChangesInputDescriptorSet changesIn(device.get());
    changesIn.descriptorSet->setBuffer(changesIn.gNewInput, newInput.get(), 0, nullptr, newView.get());
    changesIn.descriptorSet->setBuffer(changesIn.gCurInput, newInput.get(), 0, nullptr, newView.get());
    changesIn.descriptorSet->setBuffer(changesIn.gOutputCount, count.get());
    auto color = storageImage(2, 1, RenderFormat::R32G32B32A32_FLOAT);
    auto depthOut = storageImage(2, 1, RenderFormat::R32_FLOAT);
    auto changed = storageImage(2, 1, RenderFormat::R32_UINT);
    FbChangesOutputDescriptorSet changesOut(device.get());
    changesOut.descriptorSet->setTexture(changesOut.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
    changesOut.descriptorSet->setTexture(changesOut.gOutputChangeDepth, depthOut.get(), RenderTextureLayout::GENERAL);
    changesOut.descriptorSet->setTexture(changesOut.gOutputChangeBoolean, changed.get(), RenderTextureLayout::GENERAL);
    dispatch(shaders->fbChangesFull.get(), shaders->fbChangesFullLayout.get(),
             {changesIn.descriptorSet.get(), changesOut.descriptorSet.get()}, &push, sizeof(push),
             {color.get(), depthOut.get(), changed.get()}, 1);
    const auto back = readTexture<float>(depthOut.get(), 2, 1, RenderFormat::R32_FLOAT, 1);
    uint32_t bits[2];
    std::memcpy(bits, back.data(), 8);
    EXPECT_EQ(bits[0], 0x3F800000u) << back[0];
    EXPECT_EQ(bits[1], 0x00000000u) << back[1];
    EXPECT_EQ(readTexture<uint32_t>(changed.get(), 2, 1, RenderFormat::R32_UINT, 1), (std::vector<uint32_t>{1, 1}));
}

TEST_F(BuiltinPipelinesTest, ConsoleWordsBecomeColours) {
    struct Case {
        uint32_t siz, fmt;
        std::vector<uint32_t> words; // as the buffer holds them, console byte order
        RenderFormat format;
        float expected[4];
    };
    const Case cases[] = {
        {2, 0, {0x0100}, RenderFormat::R16_UINT, {0, 0, 0, 1}},       // only the alpha bit
        // 0xF801: an image's five bits shifted up three, as memory reads them.
        {2, 0, {0x01F8}, RenderFormat::R16_UINT, {248 / 255.0f, 0, 0, 1}},
        {2, 0, {0x2184}, RenderFormat::R16_UINT, {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}}, // 0x8421
        {2, 3, {0x01F8}, RenderFormat::R16_UINT, {0, 0, 0, 0}},       // 16-bit non-RGBA gives zero
        {3, 0, {0x40C08040}, RenderFormat::R32_UINT, {64 / 255.0f, 128 / 255.0f, 192 / 255.0f, 64 / 255.0f}},
        {1, 4, {0x33}, RenderFormat::R8_UINT, {0.2f, 0.2f, 0.2f, 0.2f}},
        {0, 0, {0x33}, RenderFormat::R8_UINT, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.siz * 10 + c.fmt);
        std::vector<uint8_t> bytes(16);
        const uint32_t width = c.siz == 3 ? 4 : c.siz == 2 ? 2 : 1;
        std::memcpy(bytes.data(), c.words.data(), width);
        auto newInput = input(bytes, RenderBufferFlag::FORMATTED);
        auto view = newInput->createFormattedView(c.format);
        auto count = output(4, RenderBufferFlag::STORAGE);
        FbChangesInputDescriptorSet in(device.get());
        in.descriptorSet->setBuffer(in.gNewInput, newInput.get(), 0, nullptr, view.get());
        in.descriptorSet->setBuffer(in.gCurInput, newInput.get(), 0, nullptr, view.get());
        in.descriptorSet->setBuffer(in.gOutputCount, count.get());
        auto color = storageImage(1, 1, RenderFormat::R32G32B32A32_FLOAT);
        auto depthOut = storageImage(1, 1, RenderFormat::R32_FLOAT);
        auto changed = storageImage(1, 1, RenderFormat::R32_UINT);
        FbChangesOutputDescriptorSet out(device.get());
        out.descriptorSet->setTexture(out.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
        out.descriptorSet->setTexture(out.gOutputChangeDepth, depthOut.get(), RenderTextureLayout::GENERAL);
        out.descriptorSet->setTexture(out.gOutputChangeBoolean, changed.get(), RenderTextureLayout::GENERAL);
        FbCommonCB push{{0, 0}, {1, 1}, c.fmt, c.siz, 3, 0, 0};
        dispatch(shaders->fbChangesFull.get(), shaders->fbChangesFullLayout.get(),
                 {in.descriptorSet.get(), out.descriptorSet.get()}, &push, sizeof(push),
                 {color.get(), depthOut.get(), changed.get()}, 1);
        const auto rgba = readTexture<float>(color.get(), 1, 1, RenderFormat::R32G32B32A32_FLOAT, 4);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(rgba[i], c.expected[i]) << i;
        }
    }
}

TEST_F(BuiltinPipelinesTest, ColourWritesToConsoleWords) {
    struct Case {
        uint32_t siz, fmt, usesHDR;
        float colors[2][4];
        uint32_t expected[2]; // host-order words after the byte swap back
    };
    const Case cases[] = {
        // Coverage: alpha 0.5 gives 128 mod 8 = 0, alpha 1.0 gives 255 mod 8 = 7.
        {2, 0, 0, {{0, 0, 0, 0.5f}, {0, 0, 0, 1.0f}}, {0x0000, 0x0001}},
        {2, 0, 0, {{1, 0, 0, 1.0f}, {0, 0, 1, 0.0f}}, {0xF801, 0x003E}},
        // A 4-bit destination writes 0.
        {0, 0, 0, {{1, 1, 1, 1}, {1, 1, 1, 1}}, {0, 0}},
        {3, 0, 0, {{1, 0, 0.5f, 1}, {0, 1, 0, 0}}, {0xFF0080FF, 0x00FF0000}},
        // 8-bit intensity: red in even columns, green in odd ones.
        {1, 4, 0, {{0.2f, 0.4f, 0, 0}, {0.2f, 0.4f, 0, 0}}, {51, 102}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.siz * 10 + c.fmt);
        auto colorIn = texture2D(2, 1, RenderFormat::R32G32B32A32_FLOAT, c.colors, 16);
        const RenderFormat format = c.siz == 3 ? RenderFormat::R32_UINT
                                    : c.siz == 2 ? RenderFormat::R16_UINT
                                                 : RenderFormat::R8_UINT;
        const uint32_t bytes = c.siz == 3 ? 4 : c.siz == 2 ? 2 : 1;
        auto words = output(16, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED);
        auto view = words->createFormattedView(format);
        FbWriteOutputDescriptorSet out(device.get());
        FbWriteInputDescriptorSet in(device.get());
        out.descriptorSet->setBuffer(out.gOutput, words.get(), 0, nullptr, view.get());
        in.descriptorSet->setTexture(in.gInput, colorIn.get(), RenderTextureLayout::SHADER_READ);
        FbCommonCB push{{0, 0}, {2, 1}, c.fmt, c.siz, 3, 0, c.usesHDR};
        dispatch(shaders->fbWriteColor.get(), shaders->fbWriteColorLayout.get(),
                 {out.descriptorSet.get(), in.descriptorSet.get()}, &push, sizeof(push), {}, 1);
        const auto raw = readBuffer<uint8_t>(words.get(), 2 * bytes);
        for (int i = 0; i < 2; i++) {
            uint32_t word = 0;
            for (uint32_t b = 0; b < bytes; b++) {
                word = (word << 8) | raw[i * bytes + b]; // console order is most significant first
            }
            EXPECT_EQ(word, c.expected[i]) << i;
        }
    }
}

TEST_F(BuiltinPipelinesTest, CompareCountsChangedPixels) {
    struct Case {
        std::vector<uint16_t> current, next;
        uint32_t count;
        std::vector<uint32_t> changed;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, 0, {0, 0, 0, 0}},
        {{1, 2, 3, 4}, {1, 9, 3, 4}, 1, {0, 1, 0, 0}},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, 4, {1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        auto cur = input(c.current, RenderBufferFlag::FORMATTED);
        auto next = input(c.next, RenderBufferFlag::FORMATTED);
        auto curView = cur->createFormattedView(RenderFormat::R16_UINT);
        auto nextView = next->createFormattedView(RenderFormat::R16_UINT);
        const std::vector<uint32_t> stale = {99};
        auto count = output(4, RenderBufferFlag::STORAGE);
        FbChangesClearDescriptorSet clear(device.get());
        clear.descriptorSet->setBuffer(clear.gOutputCount, count.get());
        dispatch(shaders->fbChangesClear.get(), shaders->fbChangesClearLayout.get(), {clear.descriptorSet.get()},
                 nullptr, 0, {}, 1);
        FbChangesInputDescriptorSet in(device.get());
        in.descriptorSet->setBuffer(in.gNewInput, next.get(), 0, nullptr, nextView.get());
        in.descriptorSet->setBuffer(in.gCurInput, cur.get(), 0, nullptr, curView.get());
        in.descriptorSet->setBuffer(in.gOutputCount, count.get());
        auto color = storageImage(2, 2, RenderFormat::R32G32B32A32_FLOAT);
        auto depthOut = storageImage(2, 2, RenderFormat::R32_FLOAT);
        auto changed = storageImage(2, 2, RenderFormat::R32_UINT);
        FbChangesOutputDescriptorSet out(device.get());
        out.descriptorSet->setTexture(out.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
        out.descriptorSet->setTexture(out.gOutputChangeDepth, depthOut.get(), RenderTextureLayout::GENERAL);
        out.descriptorSet->setTexture(out.gOutputChangeBoolean, changed.get(), RenderTextureLayout::GENERAL);
        FbCommonCB push{{0, 0}, {2, 2}, 0, 2, 3, 0, 0};
        dispatch(shaders->fbChangesCompare.get(), shaders->fbChangesCompareLayout.get(),
                 {in.descriptorSet.get(), out.descriptorSet.get()}, &push, sizeof(push),
                 {color.get(), depthOut.get(), changed.get()}, 1);
        EXPECT_EQ(readBuffer<uint32_t>(count.get(), 1)[0], c.count);
        EXPECT_EQ(readTexture<uint32_t>(changed.get(), 2, 2, RenderFormat::R32_UINT, 1), c.changed);
    }
}

} // namespace
} // namespace Ilvo

namespace Ilvo {
namespace {

TEST_F(BuiltinPipelinesTest, ReinterpretReadsColourAsOtherFormats) {
    constexpr float k = 1.0f / 255.0f;
    struct Case {
        const char *name;
        float colors[2][4];
        float sampleScale;
        uint32_t srcSiz, srcFmt, dstSiz, dstFmt, tlutFormat;
        float expected[2][4];
    };
    // (1, 0, 0, 1) is the RGBA16 word 0xF801: index 0xF8 in even columns, 0x01 in odd ones.
    // Each texel is decoded from the bytes memory holds for the source: a
    // 16-bit word high byte first, a 32-bit word red first.
    const Case cases[] = {
        {"palette RGBA16", {{1, 0, 0, 1}, {1, 0, 0, 1}}, 0.5f, 2, 0, 1, 2, 0x8000 + 1, {{0, 1, 0, 1}, {0, 0, 1, 1}}},
        {"palette IA16", {{1, 0, 0, 1}, {1, 0, 0, 1}}, 0.5f, 2, 0, 1, 2, 0xC000 + 1,
         {{64 * k, 64 * k, 64 * k, 128 * k}, {0, 0, 0, 63 * k}}},
        {"no palette type: the bytes as indices", {{1, 0, 0, 1}, {1, 0, 0, 1}}, 0.5f, 2, 0, 1, 2, 0x4000 + 1,
         {{248 * k, 248 * k, 248 * k, 248 * k}, {k, k, k, k}}},
        {"8-bit intensity", {{0.2f, 0.4f, 0, 0}, {0.2f, 0.4f, 0, 0}}, 1.0f, 1, 4, 1, 4, 0,
         {{51 * k, 51 * k, 51 * k, 51 * k}, {102 * k, 102 * k, 102 * k, 102 * k}}},
        {"IA8", {{90 * k, 0, 0, 0}, {0, 90 * k, 0, 0}}, 1.0f, 1, 4, 1, 3, 0,
         {{85 * k, 85 * k, 85 * k, 170 * k}, {85 * k, 85 * k, 85 * k, 170 * k}}},
        {"RGBA16 as IA16: 0xFC01", {{1, 0.5f, 0, 1}, {0, 0, 0, 0}}, 1.0f, 2, 0, 2, 3, 0,
         {{252 * k, 252 * k, 252 * k, k}, {0, 0, 0, 0}}},
        {"words as IA16: 0xFFFF and 0x8511", {{248 * k, 248 * k, 248 * k, 1}, {128 * k, 160 * k, 64 * k, 1}}, 1.0f,
         2, 0, 2, 3, 0, {{1, 1, 1, 1}, {0x85 * k, 0x85 * k, 0x85 * k, 0x11 * k}}},
        {"8-bit data without a palette: 0x442F", {{0.25f, 0.5f, 0.75f, 1}, {1, 1, 1, 1}}, 0.5f, 2, 0, 1, 2, 0,
         {{0x44 * k, 0x44 * k, 0x44 * k, 0x44 * k}, {0x2F * k, 0x2F * k, 0x2F * k, 0x2F * k}}},
        {"4-bit intensity: the nibbles of 0xF801", {{1, 0, 0, 1}, {1, 0, 0, 1}}, 0.25f, 2, 0, 0, 4, 0,
         {{1, 1, 1, 1}, {136 * k, 136 * k, 136 * k, 136 * k}}},
        {"a 32-bit word as IA16", {{0x12 * k, 0x34 * k, 0x56 * k, 0x78 * k}, {0, 0, 0, 0}}, 0.5f, 3, 0, 2, 3, 0,
         {{0x12 * k, 0x12 * k, 0x12 * k, 0x34 * k}, {0x56 * k, 0x56 * k, 0x56 * k, 0x78 * k}}},
    };
    std::vector<uint8_t> tlut(4096, 0);
    auto put = [&](uint32_t address, uint16_t value) {
        tlut[address] = uint8_t(value >> 8);
        tlut[address + 1] = uint8_t(value);
    };
    put(2048 + 0xF8 * 8, 0x07C1); // green
    put(2048 + 0x01 * 8, 0x003F); // blue
    // As IA16 the green entry is (0x07, 0xC1): overwrite for the IA16 case below.
    RenderTextureDesc tlutDesc;
    tlutDesc.dimension = RenderTextureDimension::TEXTURE_1D;
    tlutDesc.width = 4096;
    tlutDesc.height = 1;
    tlutDesc.format = RenderFormat::R8_UINT;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = tlut;
        if (c.tlutFormat == 0xC000 + 1) {
            bytes[2048 + 0xF8 * 8] = 0x40;
            bytes[2048 + 0xF8 * 8 + 1] = 0x80;
        }
        auto tlutTexture = texture(tlutDesc, bytes.data(), 1);
        auto source = texture2D(2, 1, RenderFormat::R32G32B32A32_FLOAT, c.colors, 16);
        auto target = storageImage(2, 1, RenderFormat::R32G32B32A32_FLOAT);
        FbReinterpretDescriptorSet set(device.get());
        set.descriptorSet->setTexture(set.gInputColor, source.get(), RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gInputTLUT, tlutTexture.get(), RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gOutput, target.get(), RenderTextureLayout::GENERAL);
        FbReinterpretCB push{{2, 1}, c.sampleScale, c.srcSiz, c.srcFmt, c.dstSiz, c.dstFmt, c.tlutFormat, 3, 0,
                             {0, 0}, 0, 0, {1, 1}, 2};
        dispatch(shaders->fbReinterpret.get(), shaders->fbReinterpretLayout.get(), {set.descriptorSet.get()}, &push,
                 sizeof(push), {target.get()}, 1);
        const auto out = readTexture<float>(target.get(), 2, 1, RenderFormat::R32G32B32A32_FLOAT, 4);
        for (int p = 0; p < 2; p++) {
            for (int i = 0; i < 4; i++) {
                EXPECT_FLOAT_EQ(out[p * 4 + i], c.expected[p][i]) << p << " channel " << i;
            }
        }
    }
}

} // namespace
} // namespace Ilvo

namespace Ilvo {
namespace {

// The dither reference: the two 4 x 4 patterns and 16 rounds of TEA.
uint32_t referenceDither(uint32_t pattern, uint32_t x, uint32_t y, uint32_t seed, uint32_t index) {
    static const uint32_t magic[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    static const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    if (pattern == 0) return magic[(y & 3) * 4 + (x & 3)];
    if (pattern == 1) return bayer[(y & 3) * 4 + (x & 3)];
    if (pattern != 2) return 0;
    uint32_t v0 = seed, v1 = index, sum = 0;
    for (int n = 0; n < 16; n++) {
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4) + 0xA341316Cu) ^ (v1 + sum) ^ ((v1 >> 5) + 0xC8013EA4u);
        v1 += ((v0 << 4) + 0xAD90777Du) ^ (v0 + sum) ^ ((v0 >> 5) + 0x7E95761Eu);
    }
    return v0 & 7;
}

TEST_F(BuiltinPipelinesTest, DitherPatternsRaiseTheFiveBitChannels) {
    const uint32_t w = 4, h = 4;
    // Red byte 5: the patterns round it up where 5 exceeds their value; the
    // noise's value d is added, (5 + d) >> 3 is 1 for d of 3 or more.
    std::vector<float> colors;
    for (uint32_t i = 0; i < w * h; i++) colors.insert(colors.end(), {5.0f / 255.0f, 0, 0, 1});
    auto source = texture2D(w, h, RenderFormat::R32G32B32A32_FLOAT, colors.data(), 16);
    for (uint32_t pattern : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(pattern);
        const uint32_t seed = 0x1234567u;
        auto words = output(w * h * 2, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED);
        auto view = words->createFormattedView(RenderFormat::R16_UINT);
        FbWriteOutputDescriptorSet out(device.get());
        FbWriteInputDescriptorSet in(device.get());
        out.descriptorSet->setBuffer(out.gOutput, words.get(), 0, nullptr, view.get());
        in.descriptorSet->setTexture(in.gInput, source.get(), RenderTextureLayout::SHADER_READ);
        FbCommonCB push{{0, 0}, {w, h}, 0, 2, pattern, seed, 0};
        dispatch(shaders->fbWriteColor.get(), shaders->fbWriteColorLayout.get(),
                 {out.descriptorSet.get(), in.descriptorSet.get()}, &push, sizeof(push), {}, 1);
        const auto raw = readBuffer<uint16_t>(words.get(), w * h);
        for (uint32_t y = 0; y < h; y++) {
            for (uint32_t x = 0; x < w; x++) {
                const uint32_t index = y * w + x;
                const uint32_t d = referenceDither(pattern, x, y, seed, index);
                const uint32_t up = pattern < 2 ? (5 > d ? 1 : 0) : (5 + d) >> 3;
                const uint32_t expected = (up << 11) | 1;
                const uint32_t word = uint32_t(raw[index] >> 8) | uint32_t(raw[index] & 0xFF) << 8;
                EXPECT_EQ(word, expected) << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace Ilvo
