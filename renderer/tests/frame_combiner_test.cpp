// The colour and alpha combiners' arithmetic through the whole renderer on
// lavapipe: F3DEX2 display lists written word by word from the command
// encoding, run by the application as the renderer context runs them, and
// console memory (render to RAM) and the window compared pixel for pixel with
// the console's fixed point, worked out here: each channel is
// ((a - b) x c + d x 256 + 0x80) >> 8, on 8-bit inputs clamped to 0..255.
// Products that fall (a negative (a - b) x c) and products that rise both
// round that way. The console's operands are 9 bits: its 1 is 0x100, and a
// cycle keeps 9 bits, which the next cycle reads as they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "render/ilvo_shader_cache.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

// One channel of one combiner cycle, as the console computes it.
int consoleCombine(int a, int b, int c, int d) { return std::clamp(((a - b) * c + d * 256 + 0x80) >> 8, 0, 255); }

struct Rgb {
    int r, g, b;
};

// Console memory keeps the top five bits of each channel, alpha (full
// coverage) set.
uint32_t stored(const Rgb& c) { return uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 3) << 6 | uint32_t(c.b >> 3) << 1 | 1; }

// G_SETCOMBINE from the selectors of both cycles: colour a, b, c, d, alpha
// a, b, c, d.
struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
Command setCombine(const Cycle& c0, const Cycle& c1) {
    return {0xFC000000u | c0.a << 20 | c0.c << 15 | c0.aa << 12 | c0.ac << 9 | c1.a << 5 | c1.c,
            c0.b << 28 | c1.b << 24 | c1.aa << 21 | c1.ac << 18 | c0.d << 15 | c0.ab << 12 | c0.ad << 9 | c1.d << 6 |
                c1.ab << 3 | c1.ad};
}
// Colour selectors: A and B 1 texel 0, 3 primitive, 5 environment, 15 zero;
// C 3 primitive, 7 combined alpha, 31 zero; D 0 combined, 1 texel 0, 7 zero.
// Alpha: 0 combined, 3 primitive, 5 environment, 6 one, 7 zero.
constexpr Cycle TexelTimesPrim{1, 15, 3, 7, 7, 7, 7, 6};
constexpr Cycle TexelLessTexelTimesPrim{15, 1, 3, 1, 7, 7, 7, 6};
constexpr Cycle ZeroLessEnvAlphaTimesPrimAlpha{15, 15, 31, 7, 7, 5, 3, 5};
constexpr Cycle PrimTimesCombinedAlpha{3, 15, 7, 7, 7, 7, 7, 6};

Command primColor(uint32_t rgba) { return {0xFA000000u, rgba}; }
Command envColor(uint32_t rgba) { return {0xFB000000u, rgba}; }

// The 16 x 16 I8 texture whose texel (x, y) is 16y + x.
constexpr uint32_t Side = 16;
int intensity(uint32_t x, uint32_t y) { return int(y % Side * Side + x % Side); }

// The sweeps: rectangles of 16 x 16 pixels showing the texture one texel a
// pixel, 20 to a row; rectangle k of a sweep has the primitive colour (3k,
// 3k + 1, 3k + 2), so that 86 of them meet every texel with every primitive
// channel value in one channel or another.
constexpr uint32_t SweepRects = 86;
int sweepChannel(uint32_t k, int channel) { return std::min(int(3 * k) + channel, 255); }
uint32_t sweepPrim(uint32_t k) {
    return uint32_t(sweepChannel(k, 0)) << 24 | uint32_t(sweepChannel(k, 1)) << 16 | uint32_t(sweepChannel(k, 2)) << 8 |
           0xFF;
}

class CombinerProducts : public FrameTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        putScreenTransform();
        for (uint32_t y = 0; y < Side; y++) {
            for (uint32_t x = 0; x < Side; x++) {
                put8(TextureAddress + y * Side + x, uint8_t(intensity(x, y)));
            }
        }
    }

    // The texture loaded through load tile 7 and described as tile 0, I8.
    static std::vector<Command> loadIntensities() {
        constexpr uint32_t line = Side / 8; // 64-bit words a row
        constexpr uint32_t corner = (Side - 1) * 4;
        return {
            {0xFD880000u | (Side - 1), TextureAddress}, // texture image: I, 8-bit
            {0xF5880000u | line << 9, 0x07000000u},
            loadSync(),
            {0xF4000000u, 0x07000000u | corner << 12 | corner},
            pipeSync(),
            {0xF5880000u | line << 9, 0},
            {0xF2000000u, corner << 12 | corner},
        };
    }

    // The window against the 8-bit colours at the points, frame after frame
    // until they agree (the X server shows a present when it gets to it);
    // bounded. The first differences are described. At scale n the window is
    // n times the image and a point is looked at in the middle of its n x n
    // pixels.
    std::string windowMismatch(Application& app, const Points& points,
                               const std::function<Rgb(uint32_t, uint32_t)>& shows, uint32_t n = 1) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        std::string differences = "no screenshot";
        ilvo_test::WindowLooks attempts(20);
        for (int attempt = 0; attempts.take(attempt) && !differences.empty(); ++attempt) {
            runFrame(app);
            SDL_Delay(attempt == 0 ? 0 : 50);
            if (!screenshot(rgb, w, h) || w != int(Width * n) || h != int(Height * n)) {
                continue;
            }
            differences.clear();
            uint32_t count = 0;
            for (const auto& [x, y] : points) {
                const uint8_t* p = &rgb[(size_t(y * n + n / 2) * w + x * n + n / 2) * 3];
                const Rgb want = shows(x, y);
                if ((p[0] != want.r || p[1] != want.g || p[2] != want.b) && count++ < 8) {
                    char text[96];
                    std::snprintf(text, sizeof(text), "(%u, %u): %02X%02X%02X, not %02X%02X%02X; ", x, y, p[0],
                                  p[1], p[2], want.r, want.g, want.b);
                    differences += text;
                }
            }
            if (count != 0) {
                differences += std::to_string(count) + " points differ";
            }
        }
        return differences;
    }
};

// A quad of one combine: where it lies (left, top; 40 x 40 pixels), its
// commands and the colour the console's arithmetic gives it.
struct ProductCase {
    const char* name;
    uint32_t left, top;
    uint32_t shade;
    std::vector<Command> modes;
    Rgb shows;
};

std::vector<ProductCase> productCases() {
    // Shade x primitive: 58 x 33 = 1914, (1914 + 128) >> 8 = 7; 65 x 61 = 3965,
    // 15; 78 x 77 = 6006, 23.
    const Rgb shadeTimesPrim{consoleCombine(58, 0, 33, 0), consoleCombine(65, 0, 61, 0), consoleCombine(78, 0, 77, 0)};
    // (0 - 255) x 128 + 255 x 256 + 128 = 32768: 128. The second cycle takes
    // the first's result times the white primitive: (128 x 255 + 128) >> 8 = 128.
    const int falling = consoleCombine(0, 255, 128, 255);
    const int fallingTwice = consoleCombine(falling, 0, 255, 0);
    // The alpha combiner alike, its result shown by the second cycle: the
    // white primitive times the combined alpha.
    const int fallingAlpha = consoleCombine(255, 0, falling, 0);
    return {
        {"shade (58, 65, 78) x primitive (33, 61, 77)", 20, 160, 0x3A414EFFu,
         {cycleType(0), primColor(0x213D4DFFu), {0xFC41FE83u, 0xFFFFFDFEu}}, shadeTimesPrim},
        {"(0 - environment) x primitive alpha + environment, one cycle", 80, 160, 0xFFFFFFFFu,
         {cycleType(0), primColor(0xFFFFFF80u), envColor(0xFFFFFFFFu), {0xFCF57FEAu, 0x55FEFD7Eu}},
         {falling, falling, falling}},
        {"(0 - environment) x primitive alpha + environment, then x primitive, two cycles", 140, 160, 0xFFFFFFFFu,
         {cycleType(1), primColor(0xFFFFFF80u), envColor(0xFFFFFFFFu), {0xFCF57E03u, 0x5FFEFDFEu}},
         {fallingTwice, fallingTwice, fallingTwice}},
        {"alpha (0 - environment) x primitive + environment, shown through combined alpha", 200, 160, 0xFFFFFFFFu,
         {cycleType(1), primColor(0xFFFFFF80u), envColor(0xFFFFFFFFu),
          setCombine(ZeroLessEnvAlphaTimesPrimAlpha, PrimTimesCombinedAlpha)},
         {fallingAlpha, fallingAlpha, fallingAlpha}},
    };
}

TEST_F(CombinerProducts, FallingAndRisingProductsRoundAsTheConsolesFixedPointDoes) {
    // The worked cases' memory words.
    const std::vector<ProductCase> cases = productCases();
    EXPECT_EQ(stored(cases[0].shows), 0x0045u);
    EXPECT_EQ(stored(cases[1].shows), 0x8421u);
    EXPECT_EQ(stored(cases[2].shows), 0x8421u);
    EXPECT_EQ(stored(cases[3].shows), 0x8421u);

    std::vector<Command> body = {pointFilter(), {0xE3001001u, 0}, otherModeLow(0), cycleType(0)};
    const std::vector<Command> load = loadIntensities();
    body.insert(body.end(), load.begin(), load.end());
    // Sweep 0 rises (texel x primitive), sweep 1 falls ((0 - texel) x
    // primitive + texel).
    for (uint32_t sweep = 0; sweep < 2; sweep++) {
        body.push_back(setCombine(sweep == 0 ? TexelTimesPrim : TexelLessTexelTimesPrim,
                                  sweep == 0 ? TexelTimesPrim : TexelLessTexelTimesPrim));
        for (uint32_t k = 0; k < SweepRects; k++) {
            const uint32_t cell = sweep * SweepRects + k, x = Side * (cell % 20), y = Side * (cell / 20);
            body.push_back(pipeSync());
            body.push_back(primColor(sweepPrim(k)));
            const std::vector<Command> rect = textureRect(x * 4, y * 4, (x + Side) * 4, (y + Side) * 4, 0, 0, 1 << 10,
                                                          1 << 10);
            body.insert(body.end(), rect.begin(), rect.end());
        }
    }
    for (size_t i = 0; i < cases.size(); i++) {
        const ProductCase& c = cases[i];
        body.push_back(pipeSync());
        body.insert(body.end(), c.modes.begin(), c.modes.end());
        const std::vector<Command> shape = quad(uint32_t(i), c.left, c.top, c.left + 40, c.top + 40, 0, 0, c.shade);
        body.insert(body.end(), shape.begin(), shape.end());
    }
    writeList(frame(body, Image, {noAlphaDither()}));

    auto shows = [&](uint32_t x, uint32_t y) -> Rgb {
        const uint32_t cell = (y / Side) * 20 + x / Side;
        if (cell < 2 * SweepRects) {
            const uint32_t k = cell % SweepRects;
            const int t = intensity(x, y);
            int v[3];
            for (int ch = 0; ch < 3; ch++) {
                const int p = sweepChannel(k, ch);
                v[ch] = cell < SweepRects ? consoleCombine(t, 0, p, 0) : consoleCombine(0, t, p, t);
            }
            return {v[0], v[1], v[2]};
        }
        for (const ProductCase& c : cases) {
            if (x >= c.left && x < c.left + 40 && y >= c.top && y < c.top + 40) {
                return c.shows;
            }
        }
        return {0, 0, 0};
    };
    // Every pixel of the sweeps, the quads away from their edges.
    Points points;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const uint32_t cell = (y / Side) * 20 + x / Side;
            bool inQuad = false;
            for (const ProductCase& c : cases) {
                inQuad = inQuad || (x >= c.left + 2 && x + 2 < c.left + 40 && y >= c.top + 2 && y + 2 < c.top + 40);
            }
            if (cell < 2 * SweepRects || inQuad) {
                points.push_back({x, y});
            }
        }
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        withApplication(config, renderToRAM, 1.0, [&](Application& app) {
            const std::string memory =
                renderToRAM ? matchMemory(app, [&](uint32_t x, uint32_t y) { return stored(shows(x, y)); }) : std::string();
            const std::string window = windowMismatch(app, points, shows);
            EXPECT_EQ(memory, "") << "console memory";
            EXPECT_EQ(window, "") << "window";
        });
    }
}

// A frame of textured rectangles, then frames that sample no texture, in
// one application: each call of the later frames names tiles its own frame's
// lists hold (the pixel programs read a call's first tile even when they use
// none of it), and memory shows the primitive colour.
TEST_F(CombinerProducts, CallsAfterATexturedFrameNameTilesOfTheirOwnFrame) {
    constexpr Cycle PrimitiveOnly{15, 15, 31, 3, 7, 7, 7, 3};
    std::vector<Command> textured = {pointFilter(), {0xE3001001u, 0}, otherModeLow(0), cycleType(0)};
    const std::vector<Command> load = loadIntensities();
    textured.insert(textured.end(), load.begin(), load.end());
    for (uint32_t k = 0; k < 3; k++) {
        // Each rectangle a combine of its own, so a call and tiles of its
        // own: the last at an index past 0.
        textured.push_back(pipeSync());
        const Cycle& combine = k % 2 == 0 ? TexelTimesPrim : TexelLessTexelTimesPrim;
        textured.push_back(setCombine(combine, combine));
        textured.push_back(primColor(sweepPrim(k)));
        const uint32_t x = Side * k;
        const std::vector<Command> rect = textureRect(x * 4, 0, (x + Side) * 4, Side * 4, 0, 0, 1 << 10, 1 << 10);
        textured.insert(textured.end(), rect.begin(), rect.end());
    }
    constexpr uint32_t Left = 40, Top = 40, Right = 120, Bottom = 100;
    const std::vector<Command> rect = textureRect(Left * 4, Top * 4, Right * 4, Bottom * 4, 0, 0, 1 << 10, 1 << 10);
    std::vector<Command> untextured = {otherModeLow(0), cycleType(0), setCombine(PrimitiveOnly, PrimitiveOnly),
                                       primColor(0x8040C0FFu)};
    untextured.insert(untextured.end(), rect.begin(), rect.end());
    // 0x80, 0x40, 0xC0 in their top five bits, alpha set.
    constexpr uint32_t Purple = 16u << 11 | 8u << 6 | 24u << 1 | 1u;
    auto shows = [&](uint32_t x, uint32_t y) -> uint32_t {
        return x >= Left && x < Right && y >= Top && y < Bottom ? Purple : 0x0001u;
    };

    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, true, 1.0, [&](Application& app) {
        writeList(frame(textured, Image, {noAlphaDither()}));
        runFrame(app);
        writeList(frame(untextured, Image, {noAlphaDither()}));
        EXPECT_EQ(matchMemory(app, shows), "") << "console memory";

        const Workload& w = app.workloadProcessor->slot(app.workloadProcessor->lastWorkloadIndex());
        const size_t rdpTiles = w.drawData.rdpTiles.size(), gpuTiles = w.drawData.gpuTiles.size();
        uint32_t calls = 0;
        for (uint32_t p = 0; p < w.framebufferPairCount; p++) {
            const FramebufferPair& pair = w.framebufferPairs[p];
            for (uint32_t j = 0; j < pair.projectionCount; j++) {
                const Projection& projection = pair.projections[j];
                for (uint32_t k = 0; k < projection.callCount; k++) {
                    const DrawCall& c = projection.calls[k];
                    const size_t end = size_t(c.rdpTileIndex) + std::max<uint32_t>(c.rdpTileCount, 1);
                    EXPECT_LE(end, rdpTiles) << "call " << calls << " at tile " << c.rdpTileIndex;
                    EXPECT_LE(end, gpuTiles) << "call " << calls << " at tile " << c.rdpTileIndex;
                    calls++;
                }
            }
        }
        EXPECT_GT(calls, 0u);
    });
}

// The console's combiner on its 9 bits: an operand (A, B, D) counts up to
// 0x17F and below zero from 0x180, the multiplier (C) is signed, the 1 input
// is 0x100; a cycle keeps the low 9 bits of its rounded sum, and the pixel
// takes 0x100 to 0x17F as 255 and 0x180 and above as 0.
constexpr int One = 0x100;
int operand(int v) {
    v &= 0x1FF;
    return v >= 0x180 ? v - 0x200 : v;
}
int multiplier(int v) {
    v &= 0x1FF;
    return v >= 0x100 ? v - 0x200 : v;
}
int cycleBits(int a, int b, int c, int d) {
    return (((operand(a) - operand(b)) * multiplier(c) + operand(d) * 256 + 0x80) >> 8) & 0x1FF;
}
int pixelOf(int bits) { return bits < 0x100 ? bits : bits < 0x180 ? 255 : 0; }

// The inputs of a constant case: primitive and environment colours
// (r, g, b, a) and the convert command's K4 and K5.
struct ConstantInputs {
    int prim[4], env[4];
    int k4, k5;
};

// A 16 x 16 rectangle of one combine whose inputs include the combiner's
// constants: the console's colour (hand-worked), and the same from the
// reference for channel ch. A threshold above 0 turns the alpha compare on
// against a blend colour of that alpha: the rectangle is drawn only where
// the combined alpha reaches it.
struct ConstantCase {
    const char* name;
    uint32_t cycle;
    Cycle c0, c1;
    uint32_t prim, env;
    uint32_t threshold;
    uint32_t k4, k5;
    Rgb shows;
    std::function<int(const ConstantInputs&, int)> reference;
};

// Zero selectors: colour A and B 15, C 31, D 7, alpha 7. One: colour A and D
// 6, alpha A, B and D 6. K4 is colour B 7, K5 colour C 15.
std::vector<ConstantCase> constantCases() {
    return {
        // 256 x c: the colour itself, A8 88 F8 (memory AC7F), not A7 87 F7.
        {"(1 - 0) x primitive", 0, {6, 15, 3, 7, 7, 7, 7, 7}, {6, 15, 3, 7, 7, 7, 7, 7}, 0xA888F8A8u, 0, 0, 0, 0,
         {0xA8, 0x88, 0xF8}, [](const ConstantInputs& in, int ch) { return pixelOf(cycleBits(One, 0, in.prim[ch], 0)); }},
        {"(1 - 0) x primitive alpha", 0, {6, 15, 10, 7, 7, 7, 7, 7}, {6, 15, 10, 7, 7, 7, 7, 7}, 0xA888F8A8u, 0, 0, 0,
         0, {0xA8, 0xA8, 0xA8}, [](const ConstantInputs& in, int) { return pixelOf(cycleBits(One, 0, in.prim[3], 0)); }},
        // (-137 x 255 + 256 x 256 + 128) >> 8 = 120; a 1 of 255 gives 119.
        {"(0 - primitive) x environment alpha + 1", 0, {15, 3, 12, 6, 7, 7, 7, 7}, {15, 3, 12, 6, 7, 7, 7, 7},
         0x898989FFu, 0x000000FFu, 0, 0, 0, {0x78, 0x78, 0x78},
         [](const ConstantInputs& in, int ch) { return pixelOf(cycleBits(0, in.prim[ch], in.env[3], One)); }},
        // The first cycle's 0x100 times the primitive in the second.
        {"two cycles: a first cycle of 1, x primitive", 1, {15, 15, 31, 6, 7, 7, 7, 6}, {0, 15, 3, 7, 7, 7, 7, 6},
         0xA888F8FFu, 0, 0, 0, 0, {0xA8, 0x88, 0xF8},
         [](const ConstantInputs& in, int ch) { return pixelOf(cycleBits(cycleBits(0, 0, 0, One), 0, in.prim[ch], 0)); }},
        {"two cycles: alpha (1 - 0) x primitive alpha, shown as (1 - 0) x combined alpha", 1,
         {15, 15, 31, 7, 6, 7, 3, 7}, {6, 15, 7, 7, 7, 7, 7, 6}, 0x000000A8u, 0, 0, 0, 0, {0xA8, 0xA8, 0xA8},
         [](const ConstantInputs& in, int) { return pixelOf(cycleBits(One, 0, cycleBits(One, 0, in.prim[3], 0), 0)); }},
        // (-256 x 87 + 256 x 256 + 128) >> 8 = 169, A9.
        {"two cycles: alpha (0 - 1) x primitive alpha + 1, shown as (1 - 0) x combined alpha", 1,
         {15, 15, 31, 7, 7, 6, 3, 6}, {6, 15, 7, 7, 7, 7, 7, 6}, 0x00000057u, 0, 0, 0, 0, {0xA9, 0xA9, 0xA9},
         [](const ConstantInputs& in, int) {
             return pixelOf(cycleBits(One, 0, cycleBits(0, One, in.prim[3], One), 0));
         }},
        // Alpha C8 reaches the threshold C8; C7 would not.
        {"alpha (1 - 0) x primitive alpha against a threshold of that alpha", 0, {15, 15, 31, 3, 6, 7, 3, 7},
         {15, 15, 31, 3, 6, 7, 3, 7}, 0x20F040C8u, 0, 0xC8, 0, 0, {0x20, 0xF0, 0x40},
         [](const ConstantInputs& in, int ch) {
             return pixelOf(cycleBits(One, 0, in.prim[3], 0)) >= 0xC8 ? in.prim[ch] : 0;
         }},
        {"two cycles: alpha 1, then combined x primitive alpha, against a threshold of that alpha", 1,
         {15, 15, 31, 7, 7, 7, 7, 6}, {15, 15, 31, 3, 0, 7, 3, 7}, 0x20F040C8u, 0, 0xC8, 0, 0, {0x20, 0xF0, 0x40},
         [](const ConstantInputs& in, int ch) {
             return pixelOf(cycleBits(cycleBits(0, 0, 0, One), 0, in.prim[3], 0)) >= 0xC8 ? in.prim[ch] : 0;
         }},
        // K4 0x1F0 is -16, K5 0x80 128: (96 + 16) x 128 + 128 >> 8 = 56.
        {"(primitive - K4) x K5, K4 below zero", 0, {3, 7, 15, 7, 7, 7, 7, 6}, {3, 7, 15, 7, 7, 7, 7, 6}, 0x606060FFu,
         0, 0, 0x1F0, 0x080, {0x38, 0x38, 0x38},
         [](const ConstantInputs& in, int ch) { return pixelOf(cycleBits(in.prim[ch], in.k4, in.k5, 0)); }},
        // K5 0x1C0 is -64: (-96 x -64 + 96 x 256 + 128) >> 8 = 120.
        {"(0 - primitive) x K5 + primitive, K5 below zero", 0, {15, 3, 15, 3, 7, 7, 7, 6}, {15, 3, 15, 3, 7, 7, 7, 6},
         0x606060FFu, 0, 0, 0, 0x1C0, {0x78, 0x78, 0x78},
         [](const ConstantInputs& in, int ch) { return pixelOf(cycleBits(0, in.prim[ch], in.k5, in.prim[ch])); }},
        // 0x1C0, 0x140 and 0x80: below zero, saturated, as it is.
        {"(1 - 0) x primitive + primitive past 255", 0, {6, 15, 3, 3, 7, 7, 7, 6}, {6, 15, 3, 3, 7, 7, 7, 6},
         0xE0A040FFu, 0, 0, 0, 0, {0x00, 0xFF, 0x80},
         [](const ConstantInputs& in, int ch) { return pixelOf(cycleBits(One, 0, in.prim[ch], in.prim[ch])); }},
        // 160 + 128 = 0x120 carried whole: (288 - 128) x 128 + 128 >> 8 = 80.
        {"two cycles: a first cycle past 255, less environment, x environment alpha", 1, {6, 15, 3, 5, 7, 7, 7, 6},
         {0, 5, 12, 7, 7, 7, 7, 6}, 0xA0A0A0FFu, 0x80808080u, 0, 0, 0, {0x50, 0x50, 0x50},
         [](const ConstantInputs& in, int ch) {
             return pixelOf(cycleBits(cycleBits(One, 0, in.prim[ch], in.env[ch]), in.env[ch], in.env[3], 0));
         }},
        // (-64 x 255 + 128) >> 8 = -64 carried whole: (32 + 64) x 128 + 128 >> 8 = 48.
        {"two cycles: a first cycle below zero, from environment, x environment alpha", 1, {15, 3, 10, 7, 7, 7, 7, 6},
         {5, 0, 12, 7, 7, 7, 7, 6}, 0x404040FFu, 0x20202080u, 0, 0, 0, {0x30, 0x30, 0x30},
         [](const ConstantInputs& in, int ch) {
             return pixelOf(cycleBits(in.env[ch], cycleBits(0, in.prim[ch], in.prim[3], 0), in.env[3], 0));
         }},
    };
}

class CombinerConstants : public CombinerProducts, public testing::WithParamInterface<double> {
protected:
    static uint32_t caseLeft(size_t k) { return 8 + 26 * uint32_t(k % 12); }
    static uint32_t caseTop(size_t k) { return 8 + 26 * uint32_t(k / 12); }
};

TEST_P(CombinerConstants, TheOneIs0x100AndACycleKeepsItsNineBits) {
    const uint32_t n = uint32_t(GetParam());
    const std::vector<ConstantCase> cases = constantCases();
    // The reported combines, word for word.
    EXPECT_EQ(setCombine(cases[0].c0, cases[0].c1), (Command{0xFC61FEC3u, 0xFFFFFFFFu}));
    EXPECT_EQ(setCombine(cases[1].c0, cases[1].c1), (Command{0xFC657ECAu, 0xFFFFFFFFu}));
    EXPECT_EQ(stored(cases[0].shows), 0xAC7Fu);
    EXPECT_EQ(stored(cases[1].shows), 0xAD6Bu);
    for (const ConstantCase& c : cases) {
        ConstantInputs in{};
        for (int ch = 0; ch < 4; ch++) {
            in.prim[ch] = int(c.prim >> (24 - 8 * ch) & 0xFF);
            in.env[ch] = int(c.env >> (24 - 8 * ch) & 0xFF);
        }
        in.k4 = int(c.k4);
        in.k5 = int(c.k5);
        EXPECT_EQ(c.reference(in, 0), c.shows.r) << c.name;
        EXPECT_EQ(c.reference(in, 1), c.shows.g) << c.name;
        EXPECT_EQ(c.reference(in, 2), c.shows.b) << c.name;
    }
    // (1 - 0) x texel 0 alpha shows every I8 byte as it is: F8 stores FFFF.
    EXPECT_EQ(pixelOf(cycleBits(One, 0, 0xF8, 0)), 0xF8);
    EXPECT_EQ(stored({0xF8, 0xF8, 0xF8}), 0xFFFFu);
    const size_t texelCase = cases.size();

    std::vector<Command> body = {pointFilter(), {0xE3001001u, 0}};
    for (size_t k = 0; k < cases.size(); k++) {
        const ConstantCase& c = cases[k];
        const uint32_t x = caseLeft(k), y = caseTop(k);
        const std::vector<Command> draw = {
            pipeSync(),
            cycleType(c.cycle),
            otherModeLow(c.threshold != 0 ? 1u : 0u),
            {0xF9000000u, c.threshold},
            {0xEC000000u, c.k4 << 9 | c.k5},
            setCombine(c.c0, c.c1),
            primColor(c.prim),
            envColor(c.env),
            {0xF6000000u | ((x + 16) * 4) << 12 | (y + 16) * 4, (x * 4) << 12 | y * 4},
        };
        body.insert(body.end(), draw.begin(), draw.end());
    }
    {
        constexpr Cycle TexelAlpha{6, 15, 8, 7, 7, 7, 7, 6};
        const uint32_t x = caseLeft(texelCase), y = caseTop(texelCase);
        body.push_back(pipeSync());
        body.push_back(cycleType(0));
        body.push_back(otherModeLow(0));
        const std::vector<Command> load = loadIntensities();
        body.insert(body.end(), load.begin(), load.end());
        body.push_back(setCombine(TexelAlpha, TexelAlpha));
        const std::vector<Command> rect =
            textureRect(x * 4, y * 4, (x + Side) * 4, (y + Side) * 4, 0, 0, 1 << 10, 1 << 10);
        body.insert(body.end(), rect.begin(), rect.end());
    }
    writeList(frame(body, Image, {noAlphaDither()}));

    auto shows = [&](uint32_t x, uint32_t y) -> Rgb {
        for (size_t k = 0; k <= cases.size(); k++) {
            const uint32_t left = caseLeft(k), top = caseTop(k);
            if (x >= left && x < left + 16 && y >= top && y < top + 16) {
                if (k == texelCase) {
                    const int t = intensity(x - left, y - top);
                    return {t, t, t};
                }
                return cases[k].shows;
            }
        }
        return {0, 0, 0};
    };
    Points points;
    for (uint32_t y = 0; y < caseTop(texelCase) + 20; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            points.push_back({x, y});
        }
    }
    forEachMode(n, [&](Application& app, bool renderToRAM) {
        const std::string memory =
            renderToRAM ? matchMemory(app, [&](uint32_t x, uint32_t y) { return stored(shows(x, y)); }) : std::string();
        // The cases whose words differ, by name.
        std::string cases16;
        for (size_t k = 0; renderToRAM && k <= cases.size(); k++) {
            bool same = true;
            for (uint32_t y = caseTop(k); y < caseTop(k) + 16; y++) {
                for (uint32_t x = caseLeft(k); x < caseLeft(k) + 16; x++) {
                    same = same && pixel(x, y) == stored(shows(x, y));
                }
            }
            if (!same) {
                cases16 += std::string(k == texelCase ? "(1 - 0) x texel 0 alpha" : cases[k].name) + "; ";
            }
        }
        EXPECT_EQ(memory, "") << "console memory";
        EXPECT_EQ(cases16, "") << "cases whose words differ";
        EXPECT_EQ(windowMismatch(app, points, shows, n), "") << "window";
    });
}

// A 24 x 24 cell of one combine that shows an input the console holds as
// 8 bits, at a value above 128: the input reaches the combiner as it is.
// How the cell is drawn: a rectangle, a shaded quad, or a rectangle of the
// I8 texture one texel a pixel (horizontally at a step given in s5.10).
struct EightBitCase {
    const char* name;
    enum Shape { Rectangle, Quad, Texels } shape;
    uint32_t cycle;
    Cycle c0, c1;
    Command prim;
    uint32_t env, shade;
    uint32_t modesH;   // other-mode high bits set beside the cycle type
    uint32_t dsdx;
    bool anyScale;     // false: looked at only at scale 1
    // The colour at texel (s, t) of the cell.
    std::function<Rgb(uint32_t, uint32_t)> shows;
};

Rgb grey(int v) { return {v, v, v}; }

std::vector<EightBitCase> eightBitCases() {
    // Zero selectors: colour A and B 15, C 31, D 7, alpha 7; the 1 is colour
    // A 6, alpha A and D 6. Colour C 13 is the LOD fraction, 14 the
    // primitive LOD fraction, 4 shade, 2 texel 1, 0 combined; alpha C 6 the
    // primitive LOD fraction. Set primitive colour: the fraction is the low
    // byte of the first word.
    constexpr Cycle ShowCombined{15, 15, 31, 0, 7, 7, 7, 6};
    constexpr Cycle ShowCombinedAlpha{6, 15, 7, 7, 7, 7, 7, 6};
    auto primLOD = [](uint32_t fraction) { return Command{0xFA000000u | fraction, 0xA850F888u}; };
    const Cycle primLODColour{6, 15, 14, 7, 7, 7, 7, 6};
    const Cycle primLODAlpha{15, 15, 31, 7, 6, 7, 6, 7};
    // Sharpen (other-mode high bit 17) keeps the fraction of one level: a
    // step of 1.75 texels a pixel is 56 in 5 fraction bits, (56 << 3) & 0xFF.
    const int lodFraction = (56 << 3) & 0xFF;
    auto prim = [](uint32_t rgba) { return Command{0xFA000000u, rgba}; };
    const uint32_t primRGBA = 0xC890F0FFu, envRGBA = 0xE0B081FFu;
    const Rgb combinedTimesEnv{pixelOf(cycleBits(0xE0, 0, 0xC8, 0)), pixelOf(cycleBits(0xB0, 0, 0x90, 0)),
                               pixelOf(cycleBits(0x81, 0, 0xF0, 0))};
    return {
        {"(1 - 0) x primitive LOD fraction C0", EightBitCase::Rectangle, 0, primLODColour, primLODColour, primLOD(0xC0),
         0, 0, 0, 0, true, [](uint32_t, uint32_t) { return grey(0xC0); }},
        {"(1 - 0) x primitive LOD fraction 81", EightBitCase::Rectangle, 0, primLODColour, primLODColour, primLOD(0x81),
         0, 0, 0, 0, true, [](uint32_t, uint32_t) { return grey(0x81); }},
        {"(1 - 0) x primitive LOD fraction FF", EightBitCase::Rectangle, 0, primLODColour, primLODColour, primLOD(0xFF),
         0, 0, 0, 0, true, [](uint32_t, uint32_t) { return grey(0xFF); }},
        {"two cycles: alpha (1 - 0) x primitive LOD fraction D7, shown as (1 - 0) x combined alpha",
         EightBitCase::Rectangle, 1, primLODAlpha, ShowCombinedAlpha, primLOD(0xD7), 0, 0, 0, 0, true,
         [](uint32_t, uint32_t) { return grey(0xD7); }},
        {"(1 - 0) x shade C1 D2 E3", EightBitCase::Quad, 0, {6, 15, 4, 7, 7, 7, 7, 6}, {6, 15, 4, 7, 7, 7, 7, 6},
         prim(0), 0, 0xC1D2E3FFu, 0, 0, true, [](uint32_t, uint32_t) { return Rgb{0xC1, 0xD2, 0xE3}; }},
        {"two cycles: (1 - 0) x texel 1, then combined", EightBitCase::Texels, 1, {6, 15, 2, 7, 7, 7, 7, 6},
         ShowCombined, prim(0), 0, 0, 0, 1 << 10, true,
         [](uint32_t s, uint32_t t) { return grey(intensity(s, t)); }},
        {"two cycles: primitive, then environment x combined", EightBitCase::Rectangle, 1, {6, 15, 3, 7, 7, 7, 7, 6},
         {5, 15, 0, 7, 7, 7, 7, 6}, prim(primRGBA), envRGBA, 0, 0, 0, true,
         [=](uint32_t, uint32_t) { return combinedTimesEnv; }},
        {"(1 - 0) x LOD fraction C0, sharpened", EightBitCase::Texels, 0, {6, 15, 13, 7, 7, 7, 7, 6},
         {6, 15, 13, 7, 7, 7, 7, 6}, prim(0), 0, 0, 1u << 17, 0x700, false,
         [=](uint32_t, uint32_t) { return grey(lodFraction); }},
    };
}

TEST_P(CombinerConstants, EveryEightBitInputReachesTheCombinerAsItIs) {
    const uint32_t n = uint32_t(GetParam());
    const std::vector<EightBitCase> cases = eightBitCases();
    // The reported fraction: C0 is memory C631, not BDEF.
    EXPECT_EQ(stored(grey(0xC0)), 0xC631u);
    EXPECT_EQ(cases[0].prim, (Command{0xFA0000C0u, 0xA850F888u}));
    EXPECT_EQ(setCombine(cases[0].c0, cases[0].c1).first & 0xFF000000u, 0xFC000000u);
    EXPECT_EQ((56 << 3) & 0xFF, 0xC0);
    auto left = [](size_t k) { return 8 + 32 * uint32_t(k % 9); };
    auto top = [](size_t k) { return 8 + 32 * uint32_t(k / 9); };
    constexpr uint32_t Cell = 24;

    std::vector<Command> body = {pointFilter(), {0xE3001001u, 0}, otherModeLow(0)};
    const std::vector<Command> load = loadIntensities();
    body.insert(body.end(), load.begin(), load.end());
    // Tile 1 the same texels as tile 0.
    body.push_back({0xF5880000u | (Side / 8) << 9, 0x01000000u});
    body.push_back({0xF2000000u, 0x01000000u | ((Side - 1) * 4) << 12 | (Side - 1) * 4});
    for (size_t k = 0; k < cases.size(); k++) {
        const EightBitCase& c = cases[k];
        const uint32_t x = left(k), y = top(k);
        // Other-mode high bits 16-18: texture LOD, sharpen, detail.
        const std::vector<Command> modes = {pipeSync(), {0xE3000D02u, c.modesH}, cycleType(c.cycle),
                                            setCombine(c.c0, c.c1), c.prim, envColor(c.env)};
        body.insert(body.end(), modes.begin(), modes.end());
        if (c.shape == EightBitCase::Rectangle) {
            body.push_back({0xF6000000u | ((x + Cell) * 4) << 12 | (y + Cell) * 4, (x * 4) << 12 | y * 4});
        } else if (c.shape == EightBitCase::Quad) {
            const std::vector<Command> shape = quad(uint32_t(k), x, y, x + Cell, y + Cell, 0, 0, c.shade);
            body.insert(body.end(), shape.begin(), shape.end());
        } else {
            const std::vector<Command> rect =
                textureRect(x * 4, y * 4, (x + Side) * 4, (y + Side) * 4, 0, 0, c.dsdx, 1 << 10);
            body.insert(body.end(), rect.begin(), rect.end());
        }
    }
    writeList(frame(body, Image, {noAlphaDither()}));

    // The cells' inner pixels (a quad's edges may blend), texels' whole rectangles.
    std::function<Rgb(uint32_t, uint32_t)> shows = [&](uint32_t x, uint32_t y) -> Rgb {
        for (size_t k = 0; k < cases.size(); k++) {
            const uint32_t size = cases[k].shape == EightBitCase::Texels ? Side : Cell;
            if (x >= left(k) && x < left(k) + size && y >= top(k) && y < top(k) + size) {
                return cases[k].shows(x - left(k), y - top(k));
            }
        }
        return {0, 0, 0};
    };
    Points points;
    for (size_t k = 0; k < cases.size(); k++) {
        if (!cases[k].anyScale && n != 1) {
            continue;
        }
        const uint32_t size = cases[k].shape == EightBitCase::Texels ? Side : Cell;
        const uint32_t margin = cases[k].shape == EightBitCase::Quad ? 2 : 0;
        for (uint32_t y = top(k) + margin; y + margin < top(k) + size; y++) {
            for (uint32_t x = left(k) + margin; x + margin < left(k) + size; x++) {
                points.push_back({x, y});
            }
        }
    }
    forEachMode(n, [&](Application& app, bool renderToRAM) {
        for (const bool specialised : {false, true}) {
            SCOPED_TRACE(specialised ? "specialised" : "uber programs");
            app.workloadProcessor->ubershadersOnly = !specialised;
            runFrame(app);
            if (specialised) {
                app.shaderCache->waitForQueue();
            }
            // Frame after frame until memory agrees (textures reach the GPU
            // on threads of their own); bounded.
            std::string memory;
            for (int attempt = 0; renderToRAM && attempt < 10 && (attempt == 0 || !memory.empty()); attempt++) {
                runFrame(app);
                memory.clear();
                uint32_t count = 0;
                for (const auto& [x, y] : points) {
                    if (pixel(x, y) != stored(shows(x, y)) && count++ < 6) {
                        char text[64];
                        std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, pixel(x, y),
                                      stored(shows(x, y)));
                        memory += text;
                    }
                }
            }
            EXPECT_EQ(memory, "") << "console memory";
            EXPECT_EQ(windowMismatch(app, points, shows, n), "") << "window";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Scales, CombinerConstants, testing::Values(1.0, 2.0, 3.0));

} // namespace
} // namespace Ilvo
