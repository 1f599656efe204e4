// The glow, video-interface and ray-tracing composition programs on lavapipe.
#include "builtin_shaders_fixture.h"

#include <cmath>

namespace Ilvo {
namespace {

using namespace cresk;
using PostProgramsTest = test::BuiltinShadersTest;

struct BloomPush {
    int32_t inputSize[2];
    int32_t outputSize[2];
    uint32_t mode;
    uint32_t imageWords;
};
static_assert(sizeof(BloomPush) == 24);

TEST_F(PostProgramsTest, GlowExtractsDownsamplesAndBlurs) {
    auto run = [&](const std::vector<float> &pixels, int32_t iw, int32_t ih, int32_t ow, int32_t oh, uint32_t mode,
                   uint32_t imageWords = 0) {
        auto source = texture2D(iw, ih, RenderFormat::R32G32B32A32_FLOAT, pixels.data(), 16);
        auto target = storageImage(ow, oh, RenderFormat::R32G32B32A32_FLOAT);
        FilterDescriptorSet set(device.get());
        set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gOutput, target.get(), RenderTextureLayout::GENERAL);
        BloomPush push{{iw, ih}, {ow, oh}, mode, imageWords};
        dispatch(shaders->bloomFilter.get(), shaders->bloomFilterLayout.get(), {set.descriptorSet.get()}, &push,
                 sizeof(push), {target.get()}, (ow + 7) / 8, (oh + 7) / 8);
        return readTexture<float>(target.get(), ow, oh, RenderFormat::R32G32B32A32_FLOAT, 4);
    };
    // Extract: a saturated red passes whole, grey and pure green are held back.
    const std::vector<float> colours = {1, 0, 0, 1, 0.5f, 0.5f, 0.5f, 1, 0, 1, 0, 1};
    const auto extracted = run(colours, 3, 1, 3, 1, 0);
    EXPECT_EQ(std::vector<float>(extracted.begin(), extracted.begin() + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(extracted.begin() + 4, extracted.end()),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1}));
    // From a 16-bit image a word (red 12 as memory reads it, 96, alpha full or
    // none) extracts as the window shows it, at the full range of its five
    // bits (99), as a drawn pixel of 99 (alpha its coverage) does; without
    // the flag the word is dimmer.
    const float k = 1.0f / 255.0f;
    const std::vector<float> sameRed = {96 * k, 0, 0, 1, 96 * k, 0, 0, 0, 99 * k, 0, 0, 7 * k};
    const auto words = run(sameRed, 3, 1, 3, 1, 0, 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(words[4 * i], words[8]) << i;
    }
    EXPECT_GT(words[0], 0.5f);
    EXPECT_LT(run(sameRed, 3, 1, 3, 1, 0, 0)[0], words[0]);
    // Downsample: the mean of each 2 x 2 block.
    std::vector<float> ramp;
    for (int i = 0; i < 8; i++) ramp.insert(ramp.end(), {float(i), 0, 0, 1});
    const auto down = run(ramp, 4, 2, 2, 1, 1);
    EXPECT_EQ(down[0], (0 + 1 + 4 + 5) / 4.0f);
    EXPECT_EQ(down[4], (2 + 3 + 6 + 7) / 4.0f);
    // Blur along x and y: a flat image stays flat (the weights sum to one).
    const std::vector<float> flat(16 * 4, 0.5f);
    for (uint32_t mode : {2u, 3u}) {
        const auto blurred = run(flat, 4, 4, 4, 4, mode);
        for (size_t i = 0; i < blurred.size(); i += 4) {
            EXPECT_NEAR(blurred[i], 0.5f, 1e-5f) << mode;
            EXPECT_EQ(blurred[i + 3], 1.0f);
        }
    }
    // A single bright column spreads with the Gaussian weights.
    std::vector<float> line(13 * 4, 0.0f);
    line[6 * 4] = 1.0f;
    const auto spread = run(line, 13, 1, 13, 1, 2);
    const float weights[7] = {1, 0.945959f, 0.800737f, 0.606531f, 0.411112f, 0.249352f, 0.135335f};
    for (int x = 0; x < 13; x++) {
        EXPECT_NEAR(spread[x * 4], weights[std::abs(x - 6)] * 0.137023f, 1e-6f) << x;
    }
}

struct VideoPush {
    float videoResolution[2], textureResolution[2];
    float gamma;
    uint32_t screenFilter;
    float sourceResolution[2];
    float bloomStrength;
    uint32_t imageWords = 0;
};
static_assert(sizeof(VideoPush) == 40);

TEST_F(PostProgramsTest, ScreenFiltersAboveThreeAreTheLcdStripes) {
    const uint32_t w = 8, h = 8;
    std::vector<uint32_t> texels(w * h);
    for (uint32_t i = 0; i < texels.size(); i++) texels[i] = 0xFF000000u | (i * 0x030507u);
    auto source = texture2D(w, h, RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
    const uint32_t black = 0;
    auto bloom = texture2D(1, 1, RenderFormat::R8G8B8A8_UNORM, &black, 4);
    VideoInterfaceDescriptorSet set(shaders->linearSamplers.borderBorder.get(), shaders->linearSamplers.clampClamp.get(),
                                    device.get());
    set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gBloomSmall, bloom.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gBloomLarge, bloom.get(), RenderTextureLayout::SHADER_READ);
    auto frame = [&](uint32_t filter, float glow) {
        auto target = device->createTexture(
            RenderTextureDesc::ColorTarget(4 * w, 4 * h, RenderFormat::B8G8R8A8_UNORM));
        VideoPush push{{float(w), float(h)}, {float(w), float(h)}, 1.0f, filter, {float(w), float(h)}, glow};
        draw(shaders->videoInterfaceLinear.get(), shaders->videoInterfaceLinearLayout.get(), {set.descriptorSet.get()},
             &push, sizeof(push), target.get(), nullptr, 4 * w, 4 * h);
        return readTexture<uint32_t>(target.get(), 4 * w, 4 * h, RenderFormat::B8G8R8A8_UNORM, 1);
    };
    const auto lcd = frame(3, 0.0f);
    EXPECT_EQ(frame(5, 0.0f), lcd);
    EXPECT_NE(frame(0, 0.0f), lcd);
    // Every filter and the glow give an opaque picture.
    for (uint32_t filter : {0u, 1u, 2u}) {
        for (uint32_t v : frame(filter, 0.6f)) {
            ASSERT_EQ(v >> 24, 255u) << filter;
        }
    }
}

TEST_F(PostProgramsTest, ComposeAndToneMap) {
    // Compose: with no shading weight the diffuse colour is only gamma-corrected.
    auto make = [&](float r, float g, float b, float a) {
        const float texel[4] = {r, g, b, a};
        return texture2D(1, 1, RenderFormat::R32G32B32A32_FLOAT, texel, 16);
    };
    auto diffuse = make(0.25f, 0.5f, 1.0f, 0.0f);
    auto dark = make(0, 0, 0, 0);
    RaytracingComposeDescriptorSet compose(shaders.get(), device.get());
    compose.descriptorSet->setTexture(compose.gUnused, dark.get(), RenderTextureLayout::SHADER_READ);
    compose.descriptorSet->setTexture(compose.gDiffuse, diffuse.get(), RenderTextureLayout::SHADER_READ);
    for (uint32_t index : {compose.gDirectLight, compose.gIndirectLight, compose.gReflection, compose.gRefraction,
                           compose.gTransparent}) {
        compose.descriptorSet->setTexture(index, dark.get(), RenderTextureLayout::SHADER_READ);
    }
    auto target = device->createTexture(RenderTextureDesc::ColorTarget(1, 1, RenderFormat::R32G32B32A32_FLOAT));
    draw(shaders->raytracingCompose.get(), shaders->raytracingComposeLayout.get(), {compose.descriptorSet.get()},
         nullptr, 0, target.get(), nullptr, 1, 1);
    const auto composed = readTexture<float>(target.get(), 1, 1, RenderFormat::R32G32B32A32_FLOAT, 4);
    EXPECT_NEAR(composed[0], std::pow(0.25f, 0.45454547f), 1e-5f);
    EXPECT_NEAR(composed[1], std::pow(0.5f, 0.45454547f), 1e-5f);
    EXPECT_NEAR(composed[2], 1.0f, 1e-5f);
    EXPECT_EQ(composed[3], 1.0f);

    // Tone map: (colour x exposure / average - black) / (white - black), clamped; no motion blur.
    std::vector<uint8_t> params(1024, 0);
    const float resolution[4] = {1, 1, 0, 0};
    const float exposure = 2.0f, white = 1.0f, black = 0.1f;
    std::memcpy(params.data() + 448, resolution, 16);
    std::memcpy(params.data() + 560, &exposure, 4);
    std::memcpy(params.data() + 564, &white, 4);
    std::memcpy(params.data() + 568, &black, 4);
    auto paramsBuffer = input(params.data(), params.size(), RenderBufferFlag::CONSTANT);
    const float luma = 4.0f;
    auto average = texture2D(1, 1, RenderFormat::R32_FLOAT, &luma, 4);
    auto image = make(0.5f, 1.0f, 4.0f, 1.0f);
    PostProcessDescriptorSet post(shaders.get(), device.get());
    post.descriptorSet->setBuffer(post.RtParams, paramsBuffer.get(), params.size());
    post.descriptorSet->setTexture(post.gInput, image.get(), RenderTextureLayout::SHADER_READ);
    post.descriptorSet->setTexture(post.gFlow, dark.get(), RenderTextureLayout::SHADER_READ);
    post.descriptorSet->setTexture(post.gLumaAvg, average.get(), RenderTextureLayout::SHADER_READ);
    // The pass draws into a render target's colour format.
    auto mapped = device->createTexture(RenderTextureDesc::ColorTarget(1, 1, RenderFormat::R8G8B8A8_UNORM));
    draw(shaders->postProcess.get(), shaders->postProcessLayout.get(), {post.descriptorSet.get()}, nullptr, 0,
         mapped.get(), nullptr, 1, 1);
    const auto toned = readTexture<uint8_t>(mapped.get(), 1, 1, RenderFormat::R8G8B8A8_UNORM, 4);
    EXPECT_NEAR(toned[0], (0.5f * 0.5f - 0.1f) / 0.9f * 255.0f, 0.6f);
    EXPECT_NEAR(toned[1], (1.0f * 0.5f - 0.1f) / 0.9f * 255.0f, 0.6f);
    EXPECT_EQ(toned[2], 255);
    EXPECT_EQ(toned[3], 255);
}

TEST_F(PostProgramsTest, BicubicScalingKeepsAFlatImage) {
    const std::vector<float> flat(4 * 4 * 4, 0.375f);
    auto source = texture2D(4, 4, RenderFormat::R32G32B32A32_FLOAT, flat.data(), 16);
    auto target = storageImage(8, 8, RenderFormat::R32G32B32A32_FLOAT);
    BicubicDescriptorSet set(shaders.get(), device.get());
    set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, target.get(), RenderTextureLayout::GENERAL);
    const uint32_t push[4] = {4, 4, 8, 8};
    dispatch(shaders->bicubicScaling.get(), shaders->bicubicScalingLayout.get(), {set.descriptorSet.get()}, push, 16,
             {target.get()}, 1);
    for (float v : readTexture<float>(target.get(), 8, 8, RenderFormat::R32G32B32A32_FLOAT, 4)) {
        EXPECT_NEAR(v, 0.375f, 1e-6f);
    }
}

} // namespace
} // namespace Ilvo
