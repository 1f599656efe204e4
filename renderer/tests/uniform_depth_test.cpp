// A depth image the game cleared with a fill, then drew over with the depth
// test, rendered to RAM on lavapipe: the depth target set at once from the
// fill word must hold, bit for bit, what converting every pixel of the image
// gives, and console memory and the window must not tell the two apart.

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/ilvo_application.h"
#include "core/ilvo_render_worker.h"
#include "frame_fixture.h"
#include "shared_applications.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;
using ilvo_test::SharedApplications;

constexpr uint32_t Depth = 0x140000;

// F3DEX2 commands, from the command encoding.
Command depthImage(uint32_t address) { return {0xFE000000u, address}; }
// The primitive depth: z in the upper half, delta z in the lower.
Command primDepth(uint32_t z) { return {0xEE000000u, z << 16}; }

// Depth compare and update, depth from the primitive.
constexpr uint32_t DepthTestedPrimitive = 0x10 | 0x20 | 0x04;

// The depth image cleared by a fill of the word, the colour image filled
// black, and texture rectangles of an 8 x 8 texture at the primitive depth z
// tested against it.
std::vector<Command> frame(uint32_t fillWord, uint32_t z) {
    std::vector<Command> list = {colorImage(Depth), scissor(0, 0, Width, Height), noDither(), cycleType(3),
                                 otherModeLow(0), fillColor(fillWord), fillRect(0, 0, Width - 1, Height - 1),
                                 pipeSync(), colorImage(Image), depthImage(Depth), fillColor(0x00010001u),
                                 fillRect(0, 0, Width - 1, Height - 1), pipeSync(), pointFilter(),
                                 otherModeLow(DepthTestedPrimitive), primDepth(z), texel0Combine()};
    const std::vector<Command> load = loadTexture({});
    list.insert(list.end(), load.begin(), load.end());
    list.push_back(cycleType(0));
    for (uint32_t r = 0; r < 6; r++) {
        const uint32_t x = 10 + r * 50, y = 20 + r * 35;
        const std::vector<Command> rect = textureRect(x * 4, y * 4, (x + 8) * 4, (y + 8) * 4, 0, 0, 1 << 10, 1 << 10);
        list.insert(list.end(), rect.begin(), rect.end());
    }
    list.push_back(fullSync());
    list.push_back(end());
    return list;
}

// What a run leaves: both images in console memory, the depth target's
// floats, the window, and how many depth rows were set without converting.
struct Result {
    std::vector<uint16_t> color;
    std::vector<uint16_t> depth;
    std::vector<uint32_t> depthBits;
    std::vector<uint8_t> window;
    uint64_t depthRowsCleared = 0;
};

class UniformDepth : public FrameTest {
protected:
    void writeTexture() {
        for (uint32_t i = 0; i < 64; i++) {
            put16(TextureAddress + i * 2, uint16_t((i * 0x0421u) | 1u));
        }
    }

    testing::AssertionResult setUp(Application& app, bool uniformDepthClears) {
        testing::AssertionResult result = ilvo_test::setUpApplication(app, true, MemorySize, 1.0);
        if (result) {
            app.state->uniformDepthClears = uniformDepthClears;
        }
        return result;
    }

    // The depth target of the image as its 32-bit floats' bits.
    static std::vector<uint32_t> depthTargetBits(Application& app) {
        State& state = *app.state;
        RenderTarget* target = state.renderTargetMap.get(RenderTargetKey{Depth, Width, 2, RenderTargetKind::Depth});
        RenderWorker* worker = state.block.framebufferGraphicsWorker;
        if (target == nullptr || target->texture == nullptr || worker == nullptr || target->width < Width ||
            target->height < Height || target->multisampling.sampleCount >= 2) {
            return {};
        }
        const uint64_t bytes = uint64_t(target->width) * target->height * 4;
        auto readback = worker->device->createBuffer(cresk::RenderBufferDesc::ReadbackBuffer(bytes));
        cresk::RenderCommandList* list = worker->commandList.get();
        list->begin();
        cresk::RenderTextureBarrier barrier{target->texture.get(), cresk::RenderTextureLayout::COPY_SOURCE};
        list->resourceBarriers(cresk::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
        list->copyTextureRegion(cresk::RenderTextureCopyLocation::PlacedFootprint(
                                    readback.get(), cresk::RenderFormat::D32_FLOAT, target->width, target->height, 1,
                                    target->width),
                                cresk::RenderTextureCopyLocation::Subresource(target->texture.get()));
        list->end();
        worker->execute();
        worker->wait();
        std::vector<uint32_t> bits(Width * Height);
        const uint8_t* mapped = static_cast<const uint8_t*>(readback->map());
        if (mapped == nullptr) {
            return {};
        }
        for (uint32_t y = 0; y < Height; y++) {
            std::memcpy(&bits[y * Width], mapped + uint64_t(y) * target->width * 4, Width * 4);
        }
        readback->unmap();
        return bits;
    }

    std::vector<uint16_t> image(uint32_t address) const {
        std::vector<uint16_t> pixels(Width * Height);
        for (uint32_t i = 0; i < Width * Height; i++) {
            pixels[i] = uint16_t(consoleHalf(address + i * 2));
        }
        return pixels;
    }

    // Two frames (the second draws over targets the first left), then what
    // the second one left. The applications of either setting are shared
    // by the cases, each case's frames drawn after the last case's.
    Result run(bool uniformDepthClears, uint32_t fillWord, uint32_t z) {
        std::fill(rdram, rdram + memorySize, 0);
        writeTexture();
        writeList(frame(fillWord, z));
        ApplicationConfiguration config;
        config.detectDataPath = false;
        Result result;
        SharedApplications::Variant variant;
        variant.id = uniformDepthClears ? 1 : 2;
        variant.afterSetUp = [uniformDepthClears](Application& app) { app.state->uniformDepthClears = uniformDepthClears; };
        bool ran = false;
        withApplication(
            config, true, 1.0,
            [&](Application& app) {
                ran = true;
                const uint64_t rowsBefore = app.state->uniformDepthRows;
                runFrame(app);
                runFrame(app);
                result.color = image(Image);
                result.depth = image(Depth);
                result.depthBits = depthTargetBits(app);
                result.depthRowsCleared = app.state->uniformDepthRows - rowsBefore;
                int w = 0, h = 0;
                if (!ilvo_test::windowScreenshot(window, result.window, w, h)) {
                    result.window.clear();
                }
            },
            nullptr, variant);
        if (!ran) {
            ADD_FAILURE() << "renderer set-up failed";
        }
        return result;
    }
};

float bitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

template <typename T>
size_t differences(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) {
        return std::max(a.size(), b.size());
    }
    size_t count = 0;
    for (size_t i = 0; i < a.size(); i++) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

struct Case {
    uint32_t fillWord;
    uint32_t z;
    // The fill gives every pixel one word.
    bool uniform;
};

class UniformDepthCases : public UniformDepth, public testing::WithParamInterface<Case> {};

TEST_P(UniformDepthCases, TheDepthSetFromTheFillWordIsTheConvertedOne) {
    const Case c = GetParam();
    const Result converted = run(false, c.fillWord, c.z);
    if (IsSkipped() || HasFailure()) {
        return;
    }
    const Result cleared = run(true, c.fillWord, c.z);
    ASSERT_EQ(converted.depthBits.size(), size_t(Width * Height));
    ASSERT_EQ(cleared.depthBits.size(), size_t(Width * Height));
    EXPECT_EQ(converted.depthRowsCleared, 0u);
    // Both frames load the whole image.
    EXPECT_EQ(cleared.depthRowsCleared, c.uniform ? 2u * Height : 0u);

    uint32_t differing = 0;
    std::string first;
    for (uint32_t i = 0; i < Width * Height; i++) {
        if (cleared.depthBits[i] != converted.depthBits[i] && differing++ == 0) {
            char text[96];
            std::snprintf(text, sizeof(text), "(%u, %u): %08X, converted %08X", i % Width, i / Width,
                          cleared.depthBits[i], converted.depthBits[i]);
            first = text;
        }
    }
    EXPECT_EQ(differing, 0u) << first;
    EXPECT_EQ(differences(cleared.depth, converted.depth), 0u) << "depth image in console memory";
    EXPECT_EQ(differences(cleared.color, converted.color), 0u) << "colour image in console memory";
    EXPECT_FALSE(converted.window.empty()) << "no screenshot";
    EXPECT_EQ(differences(cleared.window, converted.window), 0u) << "window";

    // Where no rectangle drew, the target holds the fill's depth: the
    // nearest and the farthest words are exactly 0 and 1.
    for (uint32_t x : {0u, 1u, 318u, 319u}) {
        const uint16_t word = uint16_t((x & 1) == 0 ? c.fillWord >> 16 : c.fillWord);
        for (uint32_t y : {0u, 239u}) {
            if (word == 0xFFFC || word == 0) {
                EXPECT_EQ(bitsToFloat(cleared.depthBits[y * Width + x]), word == 0 ? 0.0f : 1.0f) << x << ", " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FillWords, UniformDepthCases,
                         // 0x0104's depth rounds differently when divided
                         // rather than multiplied by the reciprocal.
                         testing::Values(Case{0xFFFCFFFCu, 0x4000, true}, Case{0x00000000u, 0x4000, true},
                                         Case{0x8A548A54u, 0x7F00, true}, Case{0x8A548A54u, 0x0100, true},
                                         Case{0x01040104u, 0x0080, true}, Case{0x3FFD3FFDu, 0x2000, true},
                                         Case{0xFFFC0000u, 0x4000, false}));

TEST_F(UniformDepth, EveryWordsDepthIsTheLoadedOne) {
    // Every exponent and mantissa once, over the image: the conversion the
    // clear stands for, against the shader's, bit for bit.
    std::vector<Command> list = {colorImage(Image),      depthImage(Depth),      scissor(0, 0, Width, Height),
                                 noDither(),             cycleType(3),           fillColor(0x00010001u),
                                 fillRect(0, 0, Width - 1, Height - 1), pipeSync(), otherModeLow(0x10),
                                 fillRect(0, 0, 7, 7),   fullSync(),             end()};
    writeList(list);
    writeTexture();
    for (uint32_t i = 0; i < Width * Height; i++) {
        put16(Depth + i * 2, uint16_t((i % 16384) << 2));
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    Application app(link(), config);
    ASSERT_TRUE(setUp(app, true));
    runFrame(app);
    const std::vector<uint32_t> bits = depthTargetBits(app);
    const std::vector<float> table = app.state->depthOfWord;
    const uint64_t cleared = app.state->uniformDepthRows;
    app.end();
    EXPECT_EQ(cleared, 0u);
    ASSERT_EQ(bits.size(), size_t(Width * Height));
    ASSERT_EQ(table.size(), 16384u);
    uint32_t differing = 0;
    // Below the rectangle, which is drawn on the GPU.
    for (uint32_t i = 16384; i < 2 * 16384; i++) {
        const uint16_t word = uint16_t((i % 16384) << 2);
        uint32_t wantBits;
        std::memcpy(&wantBits, &table[word >> 2], 4);
        if (bits[i] != wantBits && differing++ < 4) {
            ADD_FAILURE() << std::hex << word << ": loaded " << bits[i] << ", table " << wantBits;
        }
    }
    EXPECT_EQ(differing, 0u);
    // The two ends are exact.
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[0xFFFC >> 2], 1.0f);
}

} // namespace
} // namespace Ilvo
