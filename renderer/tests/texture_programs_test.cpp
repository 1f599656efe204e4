// The texture and filter programs on lavapipe: texture decoding from texture
// memory, the box and four-tap filters and the luminance histogram.
#include "builtin_shaders_fixture.h"
#include "shaders/ilvo_shader_constants.h"

#include <cmath>
#include <map>

namespace Ilvo {
namespace {

using namespace cresk;
using TextureProgramsTest = test::BuiltinShadersTest;

constexpr float kByte = 0.00392157f;

struct Texel {
    uint32_t x, y;
    float rgba[4];
};

float b(uint32_t v) {
    return float(v) * kByte;
}

TEST_F(TextureProgramsTest, DecodeReadsEveryFormat) {
    struct Case {
        const char *name;
        std::map<uint32_t, uint8_t> tmem;
        TextureDecodeCB push;
        std::vector<Texel> texels;
    };
    const Case cases[] = {
        {"I8 odd row swaps words", {{0, 100}, {20, 200}, {16, 50}}, {{1, 2}, 4, 1, 0, 16, 0, 0},
         {{0, 0, {b(100), b(100), b(100), b(100)}}, {0, 1, {b(200), b(200), b(200), b(200)}}}},
        {"RGBA32 halves", {{2, 10}, {3, 20}, {2050, 30}, {2051, 40}}, {{2, 1}, 0, 3, 0, 8, 0, 0},
         {{1, 0, {b(10), b(20), b(30), b(40)}}}},
        {"I4 nibbles", {{0, 0xA5}}, {{2, 1}, 4, 0, 0, 8, 0, 0},
         {{0, 0, {b(170), b(170), b(170), b(170)}}, {1, 0, {b(85), b(85), b(85), b(85)}}}},
        {"IA4", {{0, 0x70}}, {{2, 1}, 3, 0, 0, 8, 0, 0}, {{0, 0, {b(109), b(109), b(109), 1.0f}}}},
        {"RGBA16", {{0, 0xF8}, {1, 0x01}}, {{1, 1}, 0, 2, 0, 8, 0, 0}, {{0, 0, {b(255), 0, 0, 1.0f}}}},
        {"IA8", {{0, 0x5A}}, {{1, 1}, 3, 1, 0, 8, 0, 0}, {{0, 0, {b(85), b(85), b(85), b(170)}}}},
        {"IA16", {{0, 0x40}, {1, 0x80}}, {{1, 1}, 3, 2, 0, 8, 0, 0}, {{0, 0, {b(64), b(64), b(64), b(128)}}}},
        {"CI4 without palette", {{0, 0xA0}}, {{1, 1}, 2, 0, 0, 8, 0, 3}, {{0, 0, {b(58), b(58), b(58), b(58)}}}},
        {"palette RGBA16", {{0, 5}, {2088, 0xF8}, {2089, 0x01}}, {{1, 1}, 2, 1, 0, 8, 0x8000, 0},
         {{0, 0, {b(255), 0, 0, 1.0f}}}},
        {"palette IA16", {{0, 5}, {2088, 0x40}, {2089, 0x80}}, {{1, 1}, 2, 1, 0, 8, 0xC000, 0},
         {{0, 0, {b(64), b(64), b(64), b(128)}}}},
        {"palette of another type", {{0, 5}, {2088, 0xF8}, {2089, 0x01}}, {{1, 1}, 2, 1, 0, 8, 0x4000, 0},
         {{0, 0, {0, 0, 0, 1}}}},
        {"4-bit palette entry", {{0, 0x30}, {2048 + 2 * 128 + 3 * 8, 0xF8}, {2048 + 2 * 128 + 3 * 8 + 1, 0x01}},
         {{1, 1}, 2, 0, 0, 8, 0x8000, 2}, {{0, 0, {b(255), 0, 0, 1.0f}}}},
        {"YUV", {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}}, {{1, 1}, 1, 2, 0, 8, 0, 0}, {{0, 0, {0, 0, 0, 1}}}},
        {"address offset", {{64, 77}}, {{1, 1}, 4, 1, 64, 8, 0, 0}, {{0, 0, {b(77), b(77), b(77), b(77)}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(4096, 0);
        for (const auto &[address, value] : c.tmem) bytes[address] = value;
        RenderTextureDesc tmemDesc;
        tmemDesc.dimension = RenderTextureDimension::TEXTURE_1D;
        tmemDesc.width = 4096;
        tmemDesc.height = 1;
        tmemDesc.format = RenderFormat::R8_UINT;
        auto tmem = texture(tmemDesc, bytes.data(), 1);
        const uint32_t w = c.push.Resolution[0], h = c.push.Resolution[1];
        auto rgba = storageImage(w, h, RenderFormat::R32G32B32A32_FLOAT);
        TextureDecodeDescriptorSet set(device.get());
        set.descriptorSet->setTexture(set.TMEM, tmem.get(), RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.RGBA32, rgba.get(), RenderTextureLayout::GENERAL);
        dispatch(shaders->textureDecode.get(), shaders->textureDecodeLayout.get(), {set.descriptorSet.get()}, &c.push,
                 sizeof(c.push), {rgba.get()}, (w + 7) / 8, (h + 7) / 8);
        const auto out = readTexture<float>(rgba.get(), w, h, RenderFormat::R32G32B32A32_FLOAT, 4);
        for (const Texel &t : c.texels) {
            for (int i = 0; i < 4; i++) {
                EXPECT_FLOAT_EQ(out[(t.y * w + t.x) * 4 + i], t.rgba[i]) << t.x << "," << t.y << " channel " << i;
            }
        }
    }
}

TEST_F(TextureProgramsTest, BoxFilterAveragesBoxes) {
    struct Case {
        int32_t misalignment;
        float expected[2];
    };
    const Case cases[] = {{0, {2.5f, 4.5f}}, {1, {3.5f, 5.0f}}};
    std::vector<float> texels;
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++) {
            const float v = float(x + 4 * y);
            texels.insert(texels.end(), {v, 2 * v, 0, 1});
        }
    }
    auto source = texture2D(4, 2, RenderFormat::R32G32B32A32_FLOAT, texels.data(), 16);
    for (const Case &c : cases) {
        auto target = storageImage(2, 1, RenderFormat::R32G32B32A32_FLOAT);
        FilterDescriptorSet set(device.get());
        set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gOutput, target.get(), RenderTextureLayout::GENERAL);
        const int32_t push[6] = {4, 2, 2, 2, c.misalignment, 0};
        dispatch(shaders->boxFilter.get(), shaders->boxFilterLayout.get(), {set.descriptorSet.get()}, push, 24,
                 {target.get()}, 1);
        const auto out = readTexture<float>(target.get(), 2, 1, RenderFormat::R32G32B32A32_FLOAT, 4);
        EXPECT_EQ(out[0], c.expected[0]);
        EXPECT_EQ(out[1], 2 * c.expected[0]);
        EXPECT_EQ(out[4], c.expected[1]);
        EXPECT_EQ(out[3], 1.0f);
    }
}

TEST_F(TextureProgramsTest, FourTapFilterWeightsByPosition) {
    const uint32_t W = 3, H = 3;
    std::vector<float> texels;
    for (uint32_t i = 0; i < W * H; i++) texels.insert(texels.end(), {float(i * i), float(i), 1.0f, 0.5f});
    auto source = texture2D(W, H, RenderFormat::R32G32B32A32_FLOAT, texels.data(), 16);
    auto target = storageImage(W, H, RenderFormat::R32G32B32A32_FLOAT);
    TextureFilterDescriptorSet set(shaders.get(), device.get());
    set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, target.get(), RenderTextureLayout::GENERAL);
    const struct {
        uint32_t size[2];
        float texel[2];
    } push{{W, H}, {1.0f / W, 1.0f / H}};
    dispatch(shaders->textureFilter.get(), shaders->textureFilterLayout.get(), {set.descriptorSet.get()}, &push, 16,
             {target.get()}, 1);
    const auto out = readTexture<float>(target.get(), W, H, RenderFormat::R32G32B32A32_FLOAT, 4);
    // Reference: the weights table; each tap reads the texel it lands in (point sampling, clamped).
    auto weights = [&](uint32_t x, uint32_t y) -> std::vector<float> {
        const bool l = x == 0, r = x == W - 1, t = y == 0, bt = y == H - 1;
        if (!l && !r && !t && !bt) return {0.519827f, 0.201164f, 0.201164f, 0.077847f};
        if (l && t) return {0.3757904f, 0.23722701f, 0.23722701f, 0.14975558f};
        if (r && t) return {0.6130174f, 0, 0.3869826f, 0};
        if (l && bt) return {0.6130174f, 0.3869826f, 0, 0};
        if (r && bt) return {1, 0, 0, 0};
        if (l) return {0.44197917f, 0.27901042f, 0.1710382f, 0.10797221f};
        if (r) return {0.7209896f, 0, 0.27901042f, 0};
        if (t) return {0.44197917f, 0.1710382f, 0.27901042f, 0.10797221f};
        return {0.7209896f, 0.27901042f, 0, 0};
    };
    auto at = [&](uint32_t x, uint32_t y, int channel) {
        return texels[(std::min(y, H - 1) * W + std::min(x, W - 1)) * 4 + channel];
    };
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            const auto w = weights(x, y);
            for (int ch = 0; ch < 4; ch++) {
                const float expected = w[0] * at(x, y, ch) + w[1] * at(x + 1, y, ch) + w[2] * at(x, y + 1, ch) +
                                       w[3] * at(x + 1, y + 1, ch);
                EXPECT_NEAR(out[(y * W + x) * 4 + ch], expected, 1e-4f) << x << "," << y << " " << ch;
            }
        }
    }
    // The last column and row give tap 0 alone.
    EXPECT_EQ(out[(2 * W + 2) * 4 + 0], texels[(2 * W + 2) * 4 + 0]);
}

TEST_F(TextureProgramsTest, LuminanceHistogramAndAverage) {
    // Pixels at the range's start, above its end, below 1e-6, and one outside the input width.
    const std::vector<float> pixels = {0, 1, 0, 1, 10, 10, 10, 1, 0, 0, 0, 1, 5, 5, 5, 1};
    auto hdr = texture2D(4, 1, RenderFormat::R32G32B32A32_FLOAT, pixels.data(), 16);
    auto histogram = output(256, RenderBufferFlag::STORAGE);
    HistogramClearDescriptorSet clear(device.get());
    clear.descriptorSet->setBuffer(clear.LuminanceHistogram, histogram.get());
    dispatch(shaders->histogramClear.get(), shaders->histogramClearLayout.get(), {clear.descriptorSet.get()}, nullptr,
             0, {}, 1);
    LuminanceHistogramDescriptorSet count(device.get());
    count.descriptorSet->setTexture(count.HDRTexture, hdr.get(), RenderTextureLayout::SHADER_READ);
    count.descriptorSet->setBuffer(count.LuminanceHistogram, histogram.get());
    const struct {
        uint32_t w, h;
        float minLuminance, oneOverRange;
    } push{3, 1, 0.7152f, 1.0f};
    dispatch(shaders->luminanceHistogram.get(), shaders->luminanceHistogramLayout.get(), {count.descriptorSet.get()},
             &push, 16, {}, 1);
    const auto bins = readBuffer<uint32_t>(histogram.get(), 64);
    std::vector<uint32_t> expected(64, 0);
    expected[0] = 1;
    expected[1] = 1;
    expected[63] = 1;
    EXPECT_EQ(bins, expected);

    // Below 1e-6 a pixel is dark even when the range starts lower.
    const std::vector<float> faint = {5e-7f, 5e-7f, 5e-7f, 1, 2e-6f, 2e-6f, 2e-6f, 1};
    auto faintTexture = texture2D(2, 1, RenderFormat::R32G32B32A32_FLOAT, faint.data(), 16);
    auto faintBins = output(256, RenderBufferFlag::STORAGE);
    clear.descriptorSet->setBuffer(clear.LuminanceHistogram, faintBins.get());
    dispatch(shaders->histogramClear.get(), shaders->histogramClearLayout.get(), {clear.descriptorSet.get()}, nullptr,
             0, {}, 1);
    LuminanceHistogramDescriptorSet faintCount(device.get());
    faintCount.descriptorSet->setTexture(faintCount.HDRTexture, faintTexture.get(), RenderTextureLayout::SHADER_READ);
    faintCount.descriptorSet->setBuffer(faintCount.LuminanceHistogram, faintBins.get());
    const LuminanceHistogramCB low{2, 1, 0.0f, 1.0f};
    dispatch(shaders->luminanceHistogram.get(), shaders->luminanceHistogramLayout.get(),
             {faintCount.descriptorSet.get()}, &low, 16, {}, 1);
    const auto faintCounts = readBuffer<uint32_t>(faintBins.get(), 64);
    EXPECT_EQ(faintCounts[0], 1u);
    EXPECT_EQ(faintCounts[1], 1u);

    // Average: (1 x 1 + 63 x 1) / (3 - 1) = bin 32; a stored NaN restarts from 1.
    struct Case {
        float previous;
        float timeDelta;
        float expected;
    };
    const float luminance = 31.0f * 0.016129032f * 2.0f + 0.5f;
    const Case cases[] = {{NAN, 1000.0f, luminance}, {INFINITY, 0.0f, 1.0f}, {3.0f, 0.0f, 3.0f}};
    auto averageOf = [&](RenderBuffer *bins, uint32_t pixelCount, float previous, float minLuminance, float range,
                         float timeDelta) {
        auto lumaStorage = storageImage(1, 1, RenderFormat::R32_FLOAT);
        HistogramSetDescriptorSet setter(device.get());
        setter.descriptorSet->setTexture(setter.LuminanceOutput, lumaStorage.get(), RenderTextureLayout::GENERAL);
        dispatch(shaders->histogramSet.get(), shaders->histogramSetLayout.get(), {setter.descriptorSet.get()},
                 &previous, 4, {lumaStorage.get()}, 1);
        HistogramAverageDescriptorSet average(device.get());
        average.descriptorSet->setBuffer(average.LuminanceHistogram, bins);
        average.descriptorSet->setTexture(average.LuminanceOutput, lumaStorage.get(), RenderTextureLayout::GENERAL);
        const HistogramAverageCB avg{pixelCount, minLuminance, range, timeDelta, 1.0f};
        dispatch(shaders->histogramAverage.get(), shaders->histogramAverageLayout.get(),
                 {average.descriptorSet.get()}, &avg, 20, {lumaStorage.get()}, 1);
        return readTexture<float>(lumaStorage.get(), 1, 1, RenderFormat::R32_FLOAT, 1)[0];
    };
    // Every pixel in bin 0: divided by 1, giving minLuminance - range / 62 before the floor of 1e-6.
    std::vector<uint32_t> dark(64, 0);
    dark[0] = 5;
    auto darkBins = input(dark, RenderBufferFlag::STORAGE);
    EXPECT_NEAR(averageOf(darkBins.get(), 5, 0.0f, 1.0f, 1.0f, 1000.0f), 1.0f - 1.0f / 62.0f, 1e-6f);
    EXPECT_EQ(averageOf(darkBins.get(), 5, 0.0f, 0.0f, 1.0f, 1000.0f), 1e-6f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.previous);
        auto lumaStorage = storageImage(1, 1, RenderFormat::R32_FLOAT);
        // The starting value, written by histogramSet.
        HistogramSetDescriptorSet setter(device.get());
        setter.descriptorSet->setTexture(setter.LuminanceOutput, lumaStorage.get(), RenderTextureLayout::GENERAL);
        dispatch(shaders->histogramSet.get(), shaders->histogramSetLayout.get(), {setter.descriptorSet.get()},
                 &c.previous, 4, {lumaStorage.get()}, 1);
        HistogramAverageDescriptorSet average(device.get());
        average.descriptorSet->setBuffer(average.LuminanceHistogram, histogram.get());
        average.descriptorSet->setTexture(average.LuminanceOutput, lumaStorage.get(), RenderTextureLayout::GENERAL);
        const struct {
            uint32_t pixelCount;
            float minLuminance, range, timeDelta, tau;
        } avg{3, 0.5f, 2.0f, c.timeDelta, 1.0f};
        dispatch(shaders->histogramAverage.get(), shaders->histogramAverageLayout.get(),
                 {average.descriptorSet.get()}, &avg, 20, {lumaStorage.get()}, 1);
        EXPECT_NEAR(readTexture<float>(lumaStorage.get(), 1, 1, RenderFormat::R32_FLOAT, 1)[0], c.expected, 1e-5f);
    }
}

} // namespace
} // namespace Ilvo
