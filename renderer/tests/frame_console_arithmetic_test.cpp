// Texture rectangles with steps other than a texel a pixel, and the pixel
// pipeline's rounding, through the whole renderer on lavapipe: F3DEX2 display
// lists written word by word from the command encoding, run by the
// application as the renderer context runs them, and console memory (render
// to RAM) and the window compared pixel for pixel with what the console's
// arithmetic gives, worked out here:
// - a texture rectangle's pixel i takes s0 + i x dsdx (row j t0 + j x dtdy),
//   truncated to 10.5; a flipped one steps s down and t across;
// - the three-point filter: t00 + ((t10 - t00) fs + (t01 - t00) ft + 0x10) >> 5
//   below the diagonal, from t11 above it, shifted arithmetically;
// - the blender takes 5-bit alphas and shifts: (P a + M (b + 1)) >> 5 with
//   a = A >> 3, b = B >> 3, at most 255, in the first of two cycles always
//   and otherwise with force blend; B one adds M whole; memory M is a
//   channel's five bits shifted up three (16 reads as 128);
// - the dither rounds a channel up when its low three bits exceed the
//   pattern's value at (x & 3, y & 3);
// - the texture unit widens a 16-bit texel's five bits to eight, the low
//   three repeating the top ones (16 reads as 132), an image's words read as
//   a texture too;
// - copy mode stores each texel as it is, its low bit included;
// - neither fill nor copy mode dithers;
// - a texture read of an image takes the bytes memory holds there: an IA16
//   texel is the word's high byte (intensity) and low byte (alpha), an I8
//   texel a byte, an RGBA16 texel's alpha the word's bit;
// - the window shows memory: a word at the full range of its five bits,
//   whatever its neighbours' alpha, and alike a drawn pixel of that colour,
//   through the glow and every screen filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "render/ilvo_post_filters.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

constexpr uint32_t White = 0xFFFFu, Black = 0x0001u;

// An 8-bit grey as console memory keeps it: five bits a channel, alpha set.
uint32_t grey(int v) {
    const uint32_t f = uint32_t(std::clamp(v, 0, 255)) >> 3;
    return f << 11 | f << 6 | f << 1 | 1;
}

// The magic-square dither's value at (x & 3, y & 3), row by row.
constexpr uint32_t MagicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
// 16 and 17 in each channel.
constexpr uint32_t Grey16 = 0x8421, Grey17 = 0x8C63;

// The console's blender, one cycle, one channel: 5-bit alphas and a shift,
// at most 255.
int consoleBlend(int P, int A, int M, int B) { return std::min((P * (A >> 3) + M * ((B >> 3) + 1)) >> 5, 255); }

// A channel of a 16-bit memory word as the blender reads it: its five bits shifted up three.
int memoryChannel(uint32_t word) { return int((word >> 11) & 31) << 3; }

int floorDiv(int64_t n, int64_t d) { return int(n >= 0 ? n / d : -((-n + d - 1) / d)); }

int consoleThreePoint(int t00, int t10, int t01, int t11, int fs, int ft) {
    if (fs + ft < 32) {
        return t00 + (((t10 - t00) * fs + (t01 - t00) * ft + 0x10) >> 5);
    }
    return t11 + (((t01 - t11) * (32 - fs) + (t10 - t11) * (32 - ft) + 0x10) >> 5);
}

// G_SETOTHERMODE_H of the texture filter: 2 bilinear.
Command textureFilter(uint32_t filter) { return {0xE3001201u, filter << 12}; }
Command colorDither(uint32_t pattern) { return {0xE3001801u, pattern << 6}; }
// Colour and alpha = primitive in both cycles: (0 - 0) x 0 + primitive.
Command primitiveCombine() {
    constexpr uint32_t a = 15, b = 15, c = 31, d = 3, aa = 7, ab = 7, ac = 7, ad = 3;
    return {0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c,
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad};
}
// A fill rectangle in one- or two-cycle mode: the lower-right edge exclusive.
Command drawnRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    return {0xF6000000u | (right * 4) << 12 | bottom * 4, (left * 4) << 12 | top * 4};
}

// A one-row 16-bit RGBA texture of n texels at the address, loaded through
// load tile 7 and described as tile 0 (no mask: clamped to its texels).
std::vector<Command> loadRow(uint32_t address, uint32_t n) {
    const uint32_t line = (n * 2 + 7) / 8;
    const uint32_t last = (n - 1) * 4;
    return {
        {0xFD100000u | (n - 1), address},
        {0xF5100000u | line << 9, 0x07000000u},
        loadSync(),
        {0xF4000000u, 0x07000000u | last << 12},
        pipeSync(),
        {0xF5100000u | line << 9, 0},
        {0xF2000000u, last << 12},
    };
}

// The same for an 8-bit intensity texture.
std::vector<Command> loadIntensityRow(uint32_t address, uint32_t n) {
    const uint32_t line = (n + 7) / 8;
    const uint32_t last = (n - 1) * 4;
    return {
        {0xFD880000u | (n - 1), address},
        {0xF5880000u | line << 9, 0x07000000u},
        loadSync(),
        {0xF4000000u, 0x07000000u | last << 12},
        pipeSync(),
        {0xF5880000u | line << 9, 0},
        {0xF2000000u, last << 12},
    };
}

class ConsoleArithmetic : public FrameTest {
protected:
    void SetUp() override { WindowTest::SetUp(); }

    void putRow(uint32_t address, const std::vector<uint16_t>& texels) {
        for (size_t i = 0; i < texels.size(); i++) {
            put16(address + uint32_t(2 * i), texels[i]);
        }
    }

    // The list drawn by one application with render to RAM and one without
    // at the scale, the window at the target's size so that each of its
    // pixels is one of the target's: console memory shows inMemory, the
    // window inWindow at the points.
    void expectAtScale(double scale, const Points& points, const Expected& inMemory, const Expected& inWindow) {
        const int n = int(scale);
        ASSERT_TRUE(resizeWindow(int(Width) * n, int(Height) * n));
        ApplicationConfiguration config;
        config.detectDataPath = false;
        expectInBothModes(config, scale, points, inMemory, inWindow);
    }

    // expectAtScale with each window channel exactly at the full range of its
    // five bits.
    void expectAtScaleExactly(double scale, const Points& points, const Expected& inMemory,
                              const Expected& inWindow) {
        windowTolerance = 0;
        expectAtScale(scale, points, inMemory, inWindow);
    }

    // The points of a screenshot of the window whose 8-bit colours differ
    // from the expected ones (0xRRGGBB) by more than the tolerance in a
    // channel; empty when none do.
    static std::string colourDifferences(const std::vector<uint8_t>& shot, int w, const Points& points,
                                         const Expected& rgb, int tolerance) {
        std::string differences;
        uint32_t count = 0;
        for (const auto& [x, y] : points) {
            const uint8_t* p = &shot[(size_t(y) * w + x) * 3];
            const uint32_t want = rgb(x, y);
            const int channels[3] = {int(want >> 16), int(want >> 8 & 0xFF), int(want & 0xFF)};
            bool near = true;
            for (int c = 0; c < 3; c++) {
                near = near && std::abs(int(p[c]) - channels[c]) <= tolerance;
            }
            if (!near && count++ < 8) {
                char text[80];
                std::snprintf(text, sizeof(text), "(%u, %u): %02X%02X%02X, not %06X; ", x, y, p[0], p[1], p[2], want);
                differences += text;
            }
        }
        if (count > 0) {
            differences += std::to_string(count) + " points differ";
        }
        return differences;
    }

    // The window frame after frame until a screenshot of it gives no
    // differences as the check finds them; bounded. The last ones found.
    std::string matchShots(Ilvo::Application& app,
                           const std::function<std::string(const std::vector<uint8_t>&, int)>& check) {
        std::vector<uint8_t> shot;
        int w = 0, h = 0, windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        std::string differences = "no screenshot";
        ilvo_test::WindowLooks lastLooks(10);
        for (int attempt = 0; attempt < 30 && !differences.empty(); ++attempt) {
            runFrame(app);
            const auto take = [&](int look) { return attempt + 1 < 30 ? look < 10 : lastLooks.take(look); };
            for (int look = 0; attempt >= 2 && take(look) && !differences.empty(); ++look) {
                if (look > 0) {
                    SDL_Delay(20);
                }
                if (screenshot(shot, w, h) && w == windowWidth && h == windowHeight) {
                    differences = check(shot, w);
                }
            }
        }
        return differences;
    }

    std::string matchWindowColours(Ilvo::Application& app, const Points& points, const Expected& rgb, int tolerance) {
        return matchShots(app, [&](const std::vector<uint8_t>& shot, int w) {
            return colourDifferences(shot, w, points, rgb, tolerance);
        });
    }

    // One way the window may be set: a name and what it does to the application.
    struct Setting {
        std::string name;
        std::function<void(Ilvo::Application&)> apply;
    };

    // The list drawn at the scale with render to RAM and without: console
    // memory (with it) shows inMemory; the window, at the target's size times
    // the factor, the colours inWindow (0xRRGGBB) at the points, within
    // tolerance, after each setting in turn.
    void expectColoursAtScale(double scale, const Points& points, const Expected& inMemory, const Expected& inWindow,
                              const std::vector<Setting>& settings, int tolerance, double windowFactor = 1.0) {
        const double n = scale * windowFactor;
        ASSERT_TRUE(resizeWindow(int(std::lround(Width * n)), int(std::lround(Height * n))));
        ApplicationConfiguration config;
        config.detectDataPath = false;
        for (const bool renderToRAM : {true, false}) {
            SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
            withApplication(config, renderToRAM, scale, [&](Application& app) {
                EXPECT_EQ(renderToRAM ? matchMemory(app, inMemory) : std::string(), "") << "console memory";
                for (const Setting& setting : settings) {
                    setting.apply(app);
                    EXPECT_EQ(matchWindowColours(app, points, inWindow, tolerance), "") << "window, " << setting.name;
                }
            });
        }
    }
};

using Filtering = Ilvo::UserConfiguration::Filtering;

// The window's filtering setting.
std::function<void(Ilvo::Application&)> filtering(Filtering f) {
    return [f](Ilvo::Application& app) {
        app.userConfig.filtering = f;
        app.updateUserConfig(false);
    };
}

const std::vector<std::pair<const char*, Filtering>> Filterings = {
    {"nearest", Filtering::Nearest}, {"linear", Filtering::Linear},
    {"anti-aliased pixel scaling", Filtering::AntiAliasedPixelScaling}};

// A 16-bit word's colour as the console's window shows it: each channel's
// five bits widened to eight, the low three repeating the top ones.
uint32_t shownWord(uint32_t word) {
    auto full = [](uint32_t f) { return f << 3 | f >> 2; };
    return full(word >> 11 & 31) << 16 | full(word >> 6 & 31) << 8 | full(word >> 1 & 31);
}

// The glow and the screen filter are the process's own settings: back to
// none when the test ends.
struct PostFilterSettings {
    ~PostFilterSettings() {
        Ilvo::PostFilters::setGlowLevel(0);
        Ilvo::PostFilters::setCrtMode(0);
    }
};

// A texture rectangle over a one-row texture of white and black texels.
struct Strip {
    const char* name;
    std::vector<uint16_t> texels;
    bool flip;
    uint32_t left, top, width, height; // pixels
    int32_t s, t, dsdx, dtdy;          // 10.5 and 5.10, as the command has them
};

std::vector<Strip> strips() {
    const std::vector<uint16_t> eight = {White, Black, White, Black, White, Black, White, Black};
    const std::vector<uint16_t> four = {White, Black, White, Black};
    return {
        {"half a texel a pixel", eight, false, 100, 60, 16, 2, 0, 0, 0x200, 0x400},
        {"a quarter texel in, a texel a pixel across, none down", four, false, 100, 70, 4, 2, 8, 0, 0x400, 0},
        {"flipped: half a texel a row", eight, true, 130, 60, 2, 16, 0, 0, 0x200, 0x400},
        {"three quarters of a texel a pixel", eight, false, 100, 90, 10, 3, 4, 0, 0x300, 0x200},
    };
}

// A coordinate (10.5) of the strip at k n-ths of a pixel from its edge, no
// further than its last pixel: start + k / n x step, truncated.
int stripCoordinate(int32_t start, int32_t step, uint32_t k, uint32_t n, uint32_t pixels) {
    const int64_t p = std::min<int64_t>(k, int64_t(pixels - 1) * n);
    return floorDiv(int64_t(start) * 32 * n + p * step, 32 * int64_t(n));
}

// The 8-bit value the strip shows at (x, y) of an image n times the
// console's size; -1 outside it.
int stripValue(const Strip& r, uint32_t x, uint32_t y, uint32_t n) {
    if (x < r.left * n || x >= (r.left + r.width) * n || y < r.top * n || y >= (r.top + r.height) * n) {
        return -1;
    }
    const uint32_t kx = x - r.left * n, ky = y - r.top * n;
    const int s = r.flip ? stripCoordinate(r.s, r.dsdx, ky, n, r.height) : stripCoordinate(r.s, r.dsdx, kx, n, r.width);
    const int t = r.flip ? stripCoordinate(r.t, r.dtdy, kx, n, r.width) : stripCoordinate(r.t, r.dtdy, ky, n, r.height);
    const int last = int(r.texels.size()) - 1;
    auto texel = [&](int i) { return r.texels[size_t(std::clamp(i, 0, last))] == White ? 255 : 0; };
    const int base = s >> 5;
    // One row: the row below is the same row.
    return consoleThreePoint(texel(base), texel(base + 1), texel(base), texel(base + 1), s & 31, t & 31);
}

class ScaledRectangles : public ConsoleArithmetic, public testing::WithParamInterface<double> {};

TEST_P(ScaledRectangles, EachPixelSamplesWhereTheConsoleStepsAndAScaledOneOnTheLineBetween) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    const std::vector<Strip> cases = strips();
    // The worked case: white, then halfway, black, halfway, white.
    EXPECT_EQ(grey(stripValue(cases[0], 100, 60, 1)), 0xFFFFu);
    EXPECT_EQ(grey(stripValue(cases[0], 101, 60, 1)), 0x8421u);
    EXPECT_EQ(grey(stripValue(cases[0], 102, 60, 1)), 0x0001u);
    EXPECT_EQ(grey(stripValue(cases[1], 100, 70, 1)), 0xBDEFu);
    EXPECT_EQ(grey(stripValue(cases[1], 101, 70, 1)), 0x4211u);

    std::vector<Command> body = {textureFilter(2), {0xE3001001u, 0}, otherModeLow(0), cycleType(0), texel0Combine()};
    for (size_t i = 0; i < cases.size(); i++) {
        const Strip& r = cases[i];
        const uint32_t address = TextureAddress + uint32_t(i) * 0x100;
        putRow(address, r.texels);
        const std::vector<Command> load = loadRow(address, uint32_t(r.texels.size()));
        body.insert(body.end(), load.begin(), load.end());
        std::vector<Command> rect = textureRect(r.left * 4, r.top * 4, (r.left + r.width) * 4, (r.top + r.height) * 4,
                                                uint32_t(r.s) & 0xFFFF, uint32_t(r.t) & 0xFFFF,
                                                uint32_t(r.dsdx) & 0xFFFF, uint32_t(r.dtdy) & 0xFFFF);
        if (r.flip) {
            rect[0].first = (rect[0].first & 0x00FFFFFFu) | 0xE5000000u;
        }
        body.insert(body.end(), rect.begin(), rect.end());
        body.push_back(pipeSync());
    }
    writeList(frame(body, Image, {noAlphaDither()}));

    auto shows = [&](uint32_t m) {
        return [&cases, m](uint32_t x, uint32_t y) -> uint32_t {
            for (const Strip& r : cases) {
                const int v = stripValue(r, x, y, m);
                if (v >= 0) {
                    return grey(v);
                }
            }
            return Black;
        };
    };
    Points points;
    for (const Strip& r : cases) {
        for (uint32_t y = (r.top - 2) * n; y < (r.top + r.height + 2) * n; y++) {
            for (uint32_t x = (r.left - 2) * n; x < (r.left + r.width + 2) * n; x++) {
                points.push_back({x, y});
            }
        }
    }
    expectAtScale(scale, points, shows(1), shows(n));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledRectangles, testing::Values(1.0, 2.0));

// Three-point filtering of an intensity row, a texel a pixel, at the
// fractions given: texels rise and fall by various amounts.
TEST_F(ConsoleArithmetic, TheThreePointFilterRoundsFallingStepsDownAsRisingOnes) {
    const std::vector<uint8_t> row = {255, 0, 200, 40, 129, 2, 77, 250};
    struct Case {
        int fs, ft; // 10.5 fractions of the first pixel
    };
    const Case cases[] = {{8, 0}, {4, 0}, {12, 0}, {20, 0}, {24, 0}, {28, 0}, {1, 0}, {16, 16}, {20, 24}, {30, 8}};
    // The worked case: white to black at a quarter, 191 (0xBDEF), not 192.
    EXPECT_EQ(consoleThreePoint(255, 0, 255, 0, 8, 0), 191);
    constexpr uint32_t Across = 7, Left = 40, Top = 20;
    for (uint32_t i = 0; i < row.size(); i++) {
        put8(TextureAddress + i, row[i]);
    }
    std::vector<Command> body = {textureFilter(2), {0xE3001001u, 0}, otherModeLow(0), cycleType(0), texel0Combine()};
    const std::vector<Command> load = loadIntensityRow(TextureAddress, uint32_t(row.size()));
    body.insert(body.end(), load.begin(), load.end());
    for (uint32_t k = 0; k < std::size(cases); k++) {
        const uint32_t top = Top + 4 * k;
        const std::vector<Command> rect = textureRect(Left * 4, top * 4, (Left + Across) * 4, (top + 2) * 4,
                                                      uint32_t(cases[k].fs), uint32_t(cases[k].ft), 0x400, 0x400);
        body.insert(body.end(), rect.begin(), rect.end());
    }
    writeList(frame(body, Image, {noAlphaDither()}));
    auto shows = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x < Left || x >= Left + Across || y < Top || (y - Top) % 4 >= 2 || (y - Top) / 4 >= std::size(cases)) {
            return Black;
        }
        const Case& c = cases[(y - Top) / 4];
        const int i = int(x - Left);
        auto texel = [&](int j) { return int(row[size_t(std::min(j, int(row.size()) - 1))]); };
        // One row: the row below is the same row.
        return grey(consoleThreePoint(texel(i), texel(i + 1), texel(i), texel(i + 1), c.fs, c.ft));
    };
    Points points;
    for (uint32_t y = Top - 2; y < Top + 4 * std::size(cases) + 2; y++) {
        for (uint32_t x = Left - 2; x < Left + Across + 2; x++) {
            points.push_back({x, y});
        }
    }
    expectAtScale(1.0, points, shows, shows);
}

// The blender over the image's colour: P the combined colour, A its alpha,
// M memory or the blend colour, B 1 - A; with force blend and without.
TEST_F(ConsoleArithmetic, ForceBlendTakesFiveBitAlphasAndShifts) {
    struct Case {
        const char* name;
        uint32_t alpha;
        uint32_t under; // the fill word under the rectangle
        bool blendColor; // M the blend colour (100, 100, 100) rather than memory
        bool force;
    };
    const Case cases[] = {
        {"white over black, alpha 0x80", 0x80, 0x00010001u, false, true},
        {"white over black, alpha 0x40", 0x40, 0x00010001u, false, true},
        {"white over black, alpha 0xC0", 0xC0, 0x00010001u, false, true},
        {"white over grey 16 (128 as memory reads it), alpha 0x80", 0x80, 0x84218421u, false, true},
        {"white over grey 66, alpha 0x38", 0x38, 0x42114211u, false, true},
        {"white and the blend colour, alpha 0x40", 0x40, 0x00010001u, true, true},
        {"white and the blend colour, alpha 0xC8", 0xC8, 0x00010001u, true, true},
        {"white over black, alpha 0x80, without force blend", 0x80, 0x00010001u, false, false},
    };
    auto blended = [&](const Case& c) {
        const int A = int(c.alpha), m = c.blendColor ? 100 : memoryChannel(c.under & 0xFFFF);
        // Without force blend a fully covered pixel takes P as it is.
        return c.force ? consoleBlend(255, A, m, 255 - A) : 255;
    };
    EXPECT_EQ(grey(blended(cases[0])), 0x7BDFu);
    EXPECT_EQ(grey(blended(cases[1])), 0x39CFu);
    EXPECT_EQ(grey(blended(cases[2])), 0xBDEFu);
    EXPECT_EQ(grey(blended(cases[3])), 0xBDEFu); // (255 x 16 + 128 x 16) >> 5 = 191

    constexpr uint32_t Side = 16, Left = 20, Top = 20;
    std::vector<Command> body = {{0xF9000000u, 0x646464FFu}}; // blend colour (100, 100, 100)
    for (uint32_t k = 0; k < std::size(cases); k++) {
        const Case& c = cases[k];
        const uint32_t x = Left + (Side + 4) * k;
        // P = combined, A = combined alpha, M = memory (1) or the blend
        // colour (2), B = 1 - A, in both cycles' places.
        const uint32_t mSel = c.blendColor ? 2 : 1;
        const uint32_t blender = mSel << 22 | mSel << 20 | (c.force ? 1u << 14 : 0u);
        const std::vector<Command> draw = {
            cycleType(3), fillColor(c.under), fillRect(x, Top, x + Side - 1, Top + Side - 1), pipeSync(),
            cycleType(0), otherModeLow(blender), primitiveCombine(), {0xFA000000u, 0xFFFFFF00u | c.alpha},
            drawnRect(x, Top, x + Side, Top + Side), pipeSync(),
        };
        body.insert(body.end(), draw.begin(), draw.end());
    }
    writeList(frame(body, Image, {noAlphaDither()}));
    auto shows = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (y < Top || y >= Top + Side || x < Left || (x - Left) % (Side + 4) >= Side ||
            (x - Left) / (Side + 4) >= std::size(cases)) {
            return Black;
        }
        return grey(blended(cases[(x - Left) / (Side + 4)]));
    };
    const Points points = uniformPoints(0, 0, Width, Height, shows);
    expectAtScale(1.0, points, shows, shows);
}

// A rectangle of a grey primitive colour drawn over a fill of one word with
// the other-mode low word given (bits 3-31), in one or two cycles; fog white.
struct BlendCase {
    const char* name;
    uint32_t cycle; // 0 one-cycle, 1 two-cycle
    uint32_t mode;
    uint32_t prim; // RGBA, grey
    uint32_t under;
};

// The grey the console stores: the combined colour and alpha are the
// primitive's; each cycle's inputs (P, A, M, B) come from the mode word;
// the first of two cycles always blends, the only or second one with force
// blend, and a cycle that does not blend passes P.
int consoleGrey(const BlendCase& c) {
    const int prim = int(c.prim >> 24), alpha = int(c.prim & 0xFF), memory = memoryChannel(c.under);
    constexpr int Fog = 255, FogAlpha = 255;
    auto cycle = [&](int n, int in, bool blends) {
        const uint32_t shift = n == 0 ? 18 : 16;
        const uint32_t p = (c.mode >> (shift + 12)) & 3, a = (c.mode >> (shift + 8)) & 3,
                       m = (c.mode >> (shift + 4)) & 3, b = (c.mode >> shift) & 3;
        auto colour = [&](uint32_t s) {
            EXPECT_NE(s, 2u) << "no blend colour here";
            return s == 0 ? in : s == 1 ? memory : Fog;
        };
        if (!blends) {
            return colour(p);
        }
        EXPECT_NE(a, 2u) << "no shade here";
        EXPECT_NE(b, 1u) << "no memory alpha here";
        const int A = a == 0 ? alpha : a == 1 ? FogAlpha : 0;
        const int B = b == 0 ? 255 - A : b == 2 ? 255 : 0;
        return consoleBlend(colour(p), A, colour(m), B);
    };
    const bool force = (c.mode & 0x4000) != 0;
    if (c.cycle == 1) {
        return cycle(1, cycle(0, prim, true), force);
    }
    return cycle(0, prim, force);
}

std::vector<BlendCase> blendCases() {
    // Colour in + memory x one, force blend: the additive blend.
    constexpr uint32_t Add = 0x005A4040u;
    // Fog x pixel alpha + colour in x (1 - A), then passed on; no force blend.
    constexpr uint32_t FogThenPass = 0xC3020000u;
    // Colour in x pixel alpha + memory x (1 - A), force blend.
    constexpr uint32_t Translucent = 0x00504A40u;
    return {
        {"add 404040FF over black", 0, Add, 0x404040FFu, 0x0001},
        {"add 80808080 over black", 0, Add, 0x80808080u, 0x0001},
        {"add FFFFFF40 over black", 0, Add, 0xFFFFFF40u, 0x0001},
        {"add 404040FF over 8421", 0, Add, 0x404040FFu, 0x8421},
        {"add FFFFFFFF over 8421: past 255", 0, Add, 0xFFFFFFFFu, 0x8421},
        {"two cycles: fog by alpha 80 over black", 1, FogThenPass, 0x00000080u, 0x0001},
        {"two cycles: fog by alpha 40 over black", 1, FogThenPass, 0x00000040u, 0x0001},
        {"two cycles: fog by alpha C0 over black", 1, FogThenPass, 0x000000C0u, 0x0001},
        {"white at alpha 80 over 8421", 0, Translucent, 0xFFFFFF80u, 0x8421},
        {"white at alpha 40 over 8421", 0, Translucent, 0xFFFFFF40u, 0x8421},
        {"white at alpha C0 over 8421", 0, Translucent, 0xFFFFFFC0u, 0x8421},
    };
}

// The window at n times the image's size: a native point shows at the
// middle of its n x n pixels.
Points windowPoints(const Points& native, uint32_t n) {
    Points points;
    for (const auto& [x, y] : native) {
        points.push_back({x * n + n / 2, y * n + n / 2});
    }
    return points;
}

Expected scaledBy(uint32_t n, const Expected& native) {
    return [n, native](uint32_t x, uint32_t y) { return native(x / n, y / n); };
}

class ScaledBlends : public ConsoleArithmetic, public testing::WithParamInterface<double> {};

// Additive blends sum, the first of two cycles shifts without force blend
// too, and memory reads its five bits shifted up three.
TEST_P(ScaledBlends, TheBlenderSumsAndShiftsWhatMemoryHolds) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    const std::vector<BlendCase> cases = blendCases();
    // The worked cases.
    const uint32_t worked[] = {0x39CF, 0x4211, 0x39CF, 0xBDEF, 0xFFFF, 0x7BDF, 0x39CF, 0xBDEF, 0xBDEF, 0x9CE7, 0xDEF7};
    for (size_t k = 0; k < cases.size(); k++) {
        EXPECT_EQ(grey(consoleGrey(cases[k])), worked[k]) << cases[k].name;
    }

    constexpr uint32_t Side = 16, Left = 16, Top = 20, Step = Side + 10;
    std::vector<Command> body = {{0xF8000000u, 0xFFFFFFFFu}}; // fog white
    for (uint32_t k = 0; k < cases.size(); k++) {
        const BlendCase& c = cases[k];
        const uint32_t x = Left + Step * k;
        const std::vector<Command> draw = {
            cycleType(3), fillColor(c.under << 16 | c.under), fillRect(x, Top, x + Side - 1, Top + Side - 1),
            pipeSync(), cycleType(c.cycle), {0xE200001Cu, c.mode}, primitiveCombine(), {0xFA000000u, c.prim},
            drawnRect(x, Top, x + Side, Top + Side), pipeSync(),
        };
        body.insert(body.end(), draw.begin(), draw.end());
    }
    writeList(frame(body, Image, {noAlphaDither()}));
    auto shows = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (y < Top || y >= Top + Side || x < Left || (x - Left) % Step >= Side || (x - Left) / Step >= cases.size()) {
            return Black;
        }
        return grey(consoleGrey(cases[(x - Left) / Step]));
    };
    expectAtScale(scale, windowPoints(uniformPoints(0, 0, Width, Height, shows), n), shows, scaledBy(n, shows));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledBlends, testing::Values(1.0, 2.0));

class ScaledWords : public ConsoleArithmetic, public testing::WithParamInterface<double> {};

// With the magic square on, a fill, a fill whose two pixels differ and a
// copy-mode rectangle store their words as they are; a one-cycle rectangle
// of the same grey beside them is dithered.
TEST_P(ScaledWords, FillsAndCopiesAreNotDithered) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    constexpr uint32_t CopyLeft = 100, CopyTop = 170, DrawnLeft = 120, AlternateTop = 20;
    for (uint32_t i = 0; i < 64; i++) {
        put16(TextureAddress + 2 * i, uint16_t(Grey16));
    }
    std::vector<Command> body = {
        cycleType(3), fillColor(Grey16 << 16 | Grey16), {0xF6164394u, 0x000782A8u}, pipeSync(), // 30,170 to 89,229
        fillColor(Grey16 << 16 | Grey17), fillRect(30, AlternateTop, 89, AlternateTop + 9), pipeSync(),
        cycleType(2), otherModeLow(0), texel0Combine(),
    };
    const std::vector<Command> load = loadTexture(TileSampling{});
    body.insert(body.end(), load.begin(), load.end());
    const std::vector<Command> copy =
        textureRect(CopyLeft * 4, CopyTop * 4, (CopyLeft + 7) * 4, (CopyTop + 7) * 4, 0, 0, 0x1000, 0x400);
    body.insert(body.end(), copy.begin(), copy.end());
    const std::vector<Command> drawn = {
        pipeSync(), cycleType(0), otherModeLow(0), primitiveCombine(), {0xFA000000u, 0x848484FFu},
        drawnRect(DrawnLeft, CopyTop, DrawnLeft + 16, CopyTop + 16), pipeSync(),
    };
    body.insert(body.end(), drawn.begin(), drawn.end());
    writeList(frame(body, Image, {colorDither(0), noAlphaDither()}));

    auto inside = [](uint32_t x, uint32_t y, uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
        return x >= left && x < left + w && y >= top && y < top + h;
    };
    // The grey 132 rounds up where its low bits (4) exceed the pattern's value.
    auto shows = [&](bool dither) {
        return [&, dither](uint32_t x, uint32_t y) -> uint32_t {
            if (inside(x, y, 30, 170, 60, 60) || inside(x, y, CopyLeft, CopyTop, 8, 8)) {
                return Grey16;
            }
            if (inside(x, y, 30, AlternateTop, 60, 10)) {
                return x % 2 == 0 ? Grey16 : Grey17;
            }
            if (inside(x, y, DrawnLeft, CopyTop, 16, 16)) {
                return dither && (132 & 7) > MagicSquare[(y & 3) * 4 + (x & 3)] ? Grey17 : grey(132);
            }
            return Black;
        };
    };
    EXPECT_EQ(grey(132), Grey16);
    // The window shows the colours as drawn, before the conversion to console
    // memory dithers what the blender gave, and the words at their full
    // range: 16 as 132, 17 as 140.
    const Expected window = shows(false);
    expectAtScaleExactly(scale, windowPoints(uniformPoints(0, 0, Width, Height, window), n), shows(true),
                         scaledBy(n, window));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledWords, testing::Values(1.0, 2.0));

class ScaledTileCopies : public ConsoleArithmetic, public testing::WithParamInterface<double> {};

// An off-screen image filled grey 16 this frame, read as a texture (the
// renderer's tile copy of what it drew there): the texture unit widens the
// words it reads to eight bits, the low three repeating the top ones, so a
// one-cycle rectangle of texel 0 combines 132 and stores it dithered by the
// magic square, and a copy-mode rectangle stores the words as they are.
TEST_P(ScaledTileCopies, ATextureOfAFilledImageReadsItsWordsAtTheirFullRange) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    constexpr uint32_t Offscreen = 0x140000, Side = 32, Top = 40, DrawnLeft = 40, CopyLeft = 100;
    constexpr uint32_t Corner = (Side - 1) * 4;
    std::vector<Command> body = {
        colorImage(Offscreen), cycleType(3), fillColor(Grey16 << 16 | Grey16), fillRect(0, 0, Side - 1, Side - 1),
        pipeSync(), colorImage(Image),
        // The filled block as an RGBA16 texture of the 320-wide image,
        // through load tile 7, described as tile 0.
        {0xFD10013Fu, Offscreen}, {0xF5101000u, 0x07000000u}, loadSync(),
        {0xF4000000u, 0x07000000u | Corner << 12 | Corner}, pipeSync(), {0xF5101000u, 0},
        {0xF2000000u, Corner << 12 | Corner},
        pointFilter(), cycleType(0), otherModeLow(0), texel0Combine(),
    };
    const std::vector<Command> drawn =
        textureRect(DrawnLeft * 4, Top * 4, (DrawnLeft + Side) * 4, (Top + Side) * 4, 0, 0, 0x400, 0x400);
    body.insert(body.end(), drawn.begin(), drawn.end());
    body.push_back(pipeSync());
    body.push_back(cycleType(2));
    const std::vector<Command> copy =
        textureRect(CopyLeft * 4, Top * 4, (CopyLeft + Side - 1) * 4, (Top + Side - 1) * 4, 0, 0, 0x1000, 0x400);
    body.insert(body.end(), copy.begin(), copy.end());
    body.push_back(pipeSync());
    writeList(frame(body, Image, {colorDither(0), noAlphaDither()}));

    // The texel: 16 widened to eight bits.
    const int texel = 16 << 3 | 16 >> 2;
    EXPECT_EQ(texel, 132);
    auto inside = [](uint32_t x, uint32_t y, uint32_t left) {
        return x >= left && x < left + Side && y >= Top && y < Top + Side;
    };
    auto shows = [&](bool dither) {
        return [&, dither](uint32_t x, uint32_t y) -> uint32_t {
            if (inside(x, y, CopyLeft)) {
                return Grey16;
            }
            if (inside(x, y, DrawnLeft)) {
                return dither && (texel & 7) > int(MagicSquare[(y & 3) * 4 + (x & 3)]) ? Grey17 : grey(texel);
            }
            return Black;
        };
    };
    // The window shows the combined texel before the dither and the copied
    // words at their full range: 132 both.
    const Expected window = shows(false);
    expectAtScaleExactly(scale, windowPoints(uniformPoints(0, 0, Width, Height, window), n), shows(true),
                         scaledBy(n, window));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledTileCopies, testing::Values(1.0, 2.0));

// The combiner's (1 - 0) x alpha + 0: its 1 is 0x100, so the alpha itself.
int alphaGrey(int alpha) { return (0x100 * alpha + 0x80) >> 8; }

// Colour = texel 0's alpha in both cycles, alpha one: (1 - 0) x texel 0 alpha + 0.
Command texel0AlphaCombine() {
    constexpr uint32_t a = 6, b = 15, c = 8, d = 7, aa = 7, ab = 7, ac = 7, ad = 6;
    return {0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c,
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad};
}

// Loads the block (96, 96) to (127, 127) of the 320-wide 16-bit image at the
// address as a texture of the format and texel size given (an 8-bit read
// takes two texels a pixel), through load tile 7 at TMEM 0, described as
// tile 0.
std::vector<Command> loadBlock(uint32_t address, uint32_t fmt, uint32_t siz) {
    const uint32_t perPixel = siz == 1 ? 2 : 1;
    const uint32_t left = 96 * perPixel, right = 128 * perPixel - 1;
    const uint32_t line = 32 * 2 / 8;
    const uint32_t format = fmt << 21 | siz << 19;
    return {
        {0xFD000000u | format | (320 * perPixel - 1), address},
        {0xF5000000u | format | line << 9, 0x07000000u},
        loadSync(),
        {0xF4000000u | (left * 4) << 12 | 96 * 4, 0x07000000u | (right * 4) << 12 | 127 * 4},
        pipeSync(),
        {0xF5000000u | format | line << 9, 0},
        {0xF2000000u | (left * 4) << 12 | 96 * 4, (right * 4) << 12 | 127 * 4},
    };
}

// A texture rectangle of tile 0 at (x, y), w x h, a texel a pixel from (s, t).
std::vector<Command> texelRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t s, uint32_t t) {
    return textureRect(x * 4, y * 4, (x + w) * 4, (y + h) * 4, s << 5, t << 5, 0x400, 0x400);
}

bool insideRect(uint32_t x, uint32_t y, uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
    return x >= left && x < left + w && y >= top && y < top + h;
}

Points rectPoints(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    Points points;
    for (uint32_t y = top; y < bottom; y++) {
        for (uint32_t x = left; x < right; x++) {
            points.push_back({x, y});
        }
    }
    return points;
}

class ScaledReinterpretations : public ConsoleArithmetic, public testing::WithParamInterface<double> {};

// An off-screen image filled white (0xFFFF) and 0x8511 this frame, read as
// IA16 and as I8 (the renderer's copy of what it drew, read in another
// format): the console reads the bytes memory holds, an IA16 texel as the
// word's high byte (intensity) and low byte (alpha), an I8 texel as each
// byte in turn. Texel 0 and texel 0's alpha are drawn as greys.
TEST_P(ScaledReinterpretations, EachTextureFormatReadsTheBytesMemoryHolds) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    constexpr uint32_t Offscreen = 0x140000, Words[2] = {0xFFFF, 0x8511};
    constexpr uint32_t Top = 40, IntensityLeft = 40, AlphaLeft = 100, BytesLeft = 160;
    std::vector<Command> body = {colorImage(Offscreen), cycleType(3)};
    auto add = [&](const std::vector<Command>& commands) { body.insert(body.end(), commands.begin(), commands.end()); };
    for (uint32_t k = 0; k < 2; k++) {
        add({fillColor(Words[k] << 16 | Words[k]), fillRect(96, 96 + 16 * k, 127, 111 + 16 * k), pipeSync()});
    }
    add({colorImage(Image), pointFilter(), cycleType(0), otherModeLow(0)});
    add(loadBlock(Offscreen, 3, 2));
    body.push_back(texel0Combine());
    add(texelRect(IntensityLeft, Top, 32, 32, 96, 96));
    add({pipeSync(), texel0AlphaCombine()});
    add(texelRect(AlphaLeft, Top, 32, 32, 96, 96));
    body.push_back(pipeSync());
    add(loadBlock(Offscreen, 4, 1));
    body.push_back(texel0Combine());
    add(texelRect(BytesLeft, Top, 64, 32, 192, 96));
    body.push_back(pipeSync());
    writeList(frame(body, Image, {noAlphaDither()}));

    // The console's reading: the byte each texel takes from the word.
    auto word = [&](uint32_t y) { return Words[(y - Top) / 16]; };
    auto byteShown = [&](uint32_t x, uint32_t y) -> int {
        if (insideRect(x, y, IntensityLeft, Top, 32, 32)) {
            return int(word(y) >> 8);
        }
        if (insideRect(x, y, AlphaLeft, Top, 32, 32)) {
            return alphaGrey(int(word(y) & 0xFF));
        }
        if (insideRect(x, y, BytesLeft, Top, 64, 32)) {
            return int((x - BytesLeft) % 2 == 0 ? word(y) >> 8 : word(y) & 0xFF);
        }
        return -1;
    };
    EXPECT_EQ(byteShown(AlphaLeft, Top), 0xFF);
    EXPECT_EQ(byteShown(AlphaLeft, Top + 16), 0x11);
    EXPECT_EQ(byteShown(BytesLeft + 1, Top + 16), 0x11);
    auto memory = [&](uint32_t x, uint32_t y) -> uint32_t {
        const int v = byteShown(x, y);
        return v < 0 ? Black : grey(v);
    };
    // The window shows the drawn greys as they are.
    auto shown = [&](uint32_t x, uint32_t y) -> uint32_t {
        const int v = byteShown(x / n, y / n);
        return v < 0 ? 0 : uint32_t(v) * 0x010101u;
    };
    expectColoursAtScale(scale, windowPoints(rectPoints(IntensityLeft - 2, Top - 2, BytesLeft + 66, Top + 34), n),
                         memory, shown, {{"nearest", filtering(Filtering::Nearest)}}, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledReinterpretations, testing::Values(1.0, 2.0));

// Opaque greys drawn into an off-screen image (memory 0x8421, alpha bit
// set), then read as an RGBA16 texture: texel 0 is the grey widened from
// memory (132), its alpha the word's bit, full; a copy-mode rectangle
// stores the words as memory holds them, alpha bit and all.
TEST_P(ScaledTileCopies, ADrawnPixelsAlphaReadsAsItsBitInMemory) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    constexpr uint32_t Offscreen = 0x140000, Side = 32, Top = 40, TexelLeft = 40, AlphaLeft = 100, CopyLeft = 160;
    constexpr uint32_t Corner = (Side - 1) * 4;
    std::vector<Command> body = {
        colorImage(Offscreen), cycleType(0), otherModeLow(0), primitiveCombine(), {0xFA000000u, 0x848484FFu},
        drawnRect(0, 0, Side, Side), pipeSync(), colorImage(Image),
        {0xFD10013Fu, Offscreen}, {0xF5101000u, 0x07000000u}, loadSync(),
        {0xF4000000u, 0x07000000u | Corner << 12 | Corner}, pipeSync(), {0xF5101000u, 0},
        {0xF2000000u, Corner << 12 | Corner},
        pointFilter(), texel0Combine(),
    };
    auto add = [&](const std::vector<Command>& commands) { body.insert(body.end(), commands.begin(), commands.end()); };
    add(texelRect(TexelLeft, Top, Side, Side, 0, 0));
    add({pipeSync(), texel0AlphaCombine()});
    add(texelRect(AlphaLeft, Top, Side, Side, 0, 0));
    add({pipeSync(), cycleType(2)});
    add(textureRect(CopyLeft * 4, Top * 4, (CopyLeft + Side - 1) * 4, (Top + Side - 1) * 4, 0, 0, 0x1000, 0x400));
    body.push_back(pipeSync());
    writeList(frame(body, Image, {noAlphaDither()}));

    // Memory holds 0x84 >> 3 = 16 with the alpha bit: 0x8421; the texture
    // unit widens it back to 132 and reads the bit as alpha 255.
    EXPECT_EQ(grey(0x84), Grey16);
    const int texel = 16 << 3 | 16 >> 2, alpha = alphaGrey((Grey16 & 1) != 0 ? 255 : 0);
    EXPECT_EQ(texel, 0x84);
    auto value = [&](uint32_t x, uint32_t y) -> int {
        if (insideRect(x, y, TexelLeft, Top, Side, Side) || insideRect(x, y, CopyLeft, Top, Side, Side)) {
            return texel;
        }
        return insideRect(x, y, AlphaLeft, Top, Side, Side) ? alpha : -1;
    };
    auto memory = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (insideRect(x, y, CopyLeft, Top, Side, Side)) {
            return Grey16;
        }
        const int v = value(x, y);
        return v < 0 ? Black : grey(v);
    };
    // The drawn greys as they are, the copied words at their full range: 0x84 all.
    auto shown = [&](uint32_t x, uint32_t y) -> uint32_t {
        const int v = value(x / n, y / n);
        return v < 0 ? 0 : uint32_t(v) * 0x010101u;
    };
    expectColoursAtScale(scale, windowPoints(rectPoints(TexelLeft - 2, Top - 2, CopyLeft + Side + 2, Top + Side + 2), n),
                         memory, shown, {{"nearest", filtering(Filtering::Nearest)}}, 0);
}

// Copy-mode rectangles of words whose alpha bits alternate, one colour
// each: the console's window shows each word at the full range of its five
// bits, so a filter between a word with alpha none and one with alpha full
// shows that colour too, at every filtering setting. The window is half as
// large again as the target, so that its pixels fall between texels.
TEST_P(ScaledWords, WordsBesideWordsWithAnotherAlphaShowTheirFullRangeAtEveryFilter) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    constexpr uint32_t Colours[3] = {0x2036, 0xF83E, 0x8420};
    constexpr uint32_t Left = 100, Top = 60, Side = 8, Step = 20;
    std::vector<Command> body = {pointFilter(), {0xE3001001u, 0}, cycleType(2), texel0Combine(), otherModeLow(0)};
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t address = TextureAddress + 0x100 * k;
        std::vector<uint16_t> row;
        for (uint32_t i = 0; i < Side; i++) {
            row.push_back(uint16_t(Colours[k] | (i & 1)));
        }
        putRow(address, row);
        const std::vector<Command> load = loadRow(address, Side);
        body.insert(body.end(), load.begin(), load.end());
        const uint32_t top = Top + Step * k;
        const std::vector<Command> rect =
            textureRect(Left * 4, top * 4, (Left + Side - 1) * 4, (top + Side - 1) * 4, 0, 0, 0x1000, 0x400);
        body.insert(body.end(), rect.begin(), rect.end());
        body.push_back(pipeSync());
    }
    writeList(frame(body, Image, {noAlphaDither()}));
    auto colour = [&](uint32_t x, uint32_t y) -> int {
        if (x < Left || x >= Left + Side || y < Top || (y - Top) % Step >= Side || (y - Top) / Step >= 3) {
            return -1;
        }
        return int((y - Top) / Step);
    };
    auto memory = [&](uint32_t x, uint32_t y) -> uint32_t {
        const int k = colour(x, y);
        return k < 0 ? Black : (Colours[k] | ((x - Left) & 1));
    };
    EXPECT_EQ(shownWord(0x2036), 0x2100DEu);
    // Window pixels whose texels, and their neighbours the filter takes,
    // all lie a target pixel or more inside a rectangle: window pixel X
    // samples the target at (X + 0.5) / 1.5.
    constexpr double Factor = 1.5;
    auto first = [&](uint32_t target) { return uint32_t(std::ceil((target + 1) * Factor)); };
    auto last = [&](uint32_t target) { return uint32_t(std::floor((target - 1) * Factor)); };
    Points points;
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t top = Top + Step * k;
        const Points inner =
            rectPoints(first(Left * n), first(top * n), last((Left + Side) * n), last((top + Side) * n));
        points.insert(points.end(), inner.begin(), inner.end());
    }
    auto shown = [&](uint32_t x, uint32_t y) -> uint32_t {
        return shownWord(Colours[colour(uint32_t(x / Factor) / n, uint32_t(y / Factor) / n)]);
    };
    std::vector<Setting> settings;
    for (const auto& [name, f] : Filterings) {
        settings.push_back({name, filtering(f)});
    }
    expectColoursAtScale(scale, points, memory, shown, settings, 0, Factor);
}

class ScaledGlow : public ConsoleArithmetic, public testing::WithParamInterface<double> {};

// The glow (level 2) brightens a fill of 0x6001 as it brightens a drawn
// square of the colour the console's window shows for it (0x63, 0, 0): both
// show the same at every filtering setting and through every screen
// filter. In the middle of either square the glow's blurs see only its
// colour c, so the window shows 1 - (1 - c) (1 - g) with
// g = min((1 - 0.8) x 1.2 x e, 0.6), e the bright-colour extraction of c.
TEST_P(ScaledGlow, AWordAndADrawnPixelOfOneColourGlowAlike) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    PostFilterSettings restore;
    constexpr uint32_t Word = 0x6001, Side = 64, Top = 88, FillLeft = 30, DrawnLeft = 210;
    const uint32_t red = shownWord(Word) >> 16;
    EXPECT_EQ(red, 0x63u);
    writeList(frame({cycleType(3), fillColor(Word << 16 | Word),
                     fillRect(FillLeft, Top, FillLeft + Side - 1, Top + Side - 1), pipeSync(), cycleType(0),
                     otherModeLow(0), primitiveCombine(), {0xFA000000u, red << 24 | 0xFF},
                     drawnRect(DrawnLeft, Top, DrawnLeft + Side, Top + Side), pipeSync()},
                    Image, {noAlphaDither()}));
    auto memory = [&](uint32_t x, uint32_t y) -> uint32_t {
        return insideRect(x, y, FillLeft, Top, Side, Side) || insideRect(x, y, DrawnLeft, Top, Side, Side) ? Word
                                                                                                          : Black;
    };
    // The extraction of a pure red r: saturation 1, weight
    // smoothstep(0.2, 0.5, r), neither green nor blue held back.
    auto smoothstep = [](double a, double b, double v) {
        const double t = std::clamp((v - a) / (b - a), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    const double c = red / 255.0, g = std::min(0.2 * 1.2 * smoothstep(0.2, 0.5, c), 0.6);
    const uint32_t glowed = uint32_t(std::lround((1 - (1 - c) * (1 - g)) * 255)) << 16;
    EXPECT_EQ(glowed, 0x7D0000u);
    // Points about the middle of each square, at the same offsets in both
    // (180 pixels apart: the CRT's mask repeats every 6 window pixels).
    Points fillPoints, drawnPoints;
    for (uint32_t k = 0; k < 64; k++) {
        fillPoints.push_back({(FillLeft + 28) * n + k % 8, (Top + 28) * n + k / 8});
        drawnPoints.push_back({(DrawnLeft + 28) * n + k % 8, (Top + 28) * n + k / 8});
    }
    Points both = fillPoints;
    both.insert(both.end(), drawnPoints.begin(), drawnPoints.end());
    ASSERT_TRUE(resizeWindow(int(Width * n), int(Height * n)));
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        withApplication(config, renderToRAM, scale, [&](Application& app) {
            EXPECT_EQ(renderToRAM ? matchMemory(app, memory) : std::string(), "") << "console memory";
            Ilvo::PostFilters::setGlowLevel(2);
            for (const auto& [name, f] : Filterings) {
                filtering(f)(app);
                Ilvo::PostFilters::setCrtMode(0);
                EXPECT_EQ(matchWindowColours(app, both, [&](uint32_t, uint32_t) { return glowed; }, 1), "") << name;
                // Through each screen filter the fill's points show what the
                // drawn square's do.
                for (const int32_t crt : {1, 2, 3}) {
                    Ilvo::PostFilters::setCrtMode(crt);
                    const std::string differences = matchShots(app, [&](const std::vector<uint8_t>& shot, int w) {
                        auto drawn = [&](uint32_t x, uint32_t y) {
                            const uint8_t* p = &shot[(size_t(y) * w + x + (DrawnLeft - FillLeft) * n) * 3];
                            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                        };
                        return colourDifferences(shot, w, fillPoints, drawn, 1);
                    });
                    EXPECT_EQ(differences, "") << name << ", screen filter " << crt;
                }
            }
            Ilvo::PostFilters::setGlowLevel(0);
            Ilvo::PostFilters::setCrtMode(0);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledGlow, testing::Values(1.0, 2.0));

// Primitive greys over black, dithered by the magic square and by the Bayer
// pattern: each channel rounds up where its low three bits exceed the
// pattern's value.
TEST_F(ConsoleArithmetic, TheDitherRoundsUpWhereTheLowBitsExceedThePatternsValue) {
    const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    const int greys[] = {132, 129, 135, 128, 187};
    constexpr uint32_t Side = 16, Left = 20, Top = 20;
    for (const uint32_t pattern : {0u, 1u}) {
        SCOPED_TRACE(pattern == 0 ? "magic square" : "Bayer");
        const uint32_t* values = pattern == 0 ? MagicSquare : bayer;
        std::vector<Command> body = {cycleType(0), otherModeLow(0), primitiveCombine(), colorDither(pattern)};
        for (uint32_t k = 0; k < std::size(greys); k++) {
            const uint32_t x = Left + (Side + 4) * k, v = uint32_t(greys[k]);
            body.push_back({0xFA000000u, v << 24 | v << 16 | v << 8 | 0xFF});
            body.push_back(drawnRect(x, Top, x + Side, Top + Side));
            body.push_back(pipeSync());
        }
        writeList(frame(body, Image, {noAlphaDither()}));
        auto dithered = [&](int v, uint32_t x, uint32_t y) {
            const uint32_t m = values[(y & 3) * 4 + (x & 3)];
            const int up = (uint32_t(v) & 7) > m && v < 0xF8 ? 8 : 0;
            return grey(v + up);
        };
        auto shows = [&](bool dither) {
            return [&, dither](uint32_t x, uint32_t y) -> uint32_t {
                if (y < Top || y >= Top + Side || x < Left || (x - Left) % (Side + 4) >= Side ||
                    (x - Left) / (Side + 4) >= std::size(greys)) {
                    return Black;
                }
                const int v = greys[(x - Left) / (Side + 4)];
                return dither ? dithered(v, x, y) : grey(v);
            };
        };
        // The window shows the colour as drawn, before the conversion to
        // console memory dithers it.
        expectAtScale(1.0, uniformPoints(0, 0, Width, Height, shows(false)), shows(true), shows(false));
    }
}

// Copy mode, four texels a clock, with the alpha compare off and on.
TEST_F(ConsoleArithmetic, CopyModeStoresEachTexelsOwnLowBit) {
    const std::vector<uint16_t> texels = {0x2036, 0x2037, 0xF800, 0x07C1, 0x003E, 0xFFFF, 0x8420, 0x0001};
    constexpr uint32_t Left = 40, Top = 40, Rows = 4;
    putRow(TextureAddress, texels);
    std::vector<Command> body = {pointFilter(), {0xE3001001u, 0}, cycleType(2), texel0Combine()};
    const std::vector<Command> load = loadRow(TextureAddress, uint32_t(texels.size()));
    body.insert(body.end(), load.begin(), load.end());
    for (const uint32_t compare : {0u, 1u}) {
        // Copy mode draws the lower-right pixel too.
        const uint32_t top = Top + compare * (Rows + 4);
        body.push_back(otherModeLow(compare));
        const std::vector<Command> rect = textureRect(Left * 4, top * 4, (Left + uint32_t(texels.size()) - 1) * 4,
                                                      (top + Rows - 1) * 4, 0, 0, 0x1000, 0x400);
        body.insert(body.end(), rect.begin(), rect.end());
        body.push_back(pipeSync());
    }
    writeList(frame(body, Image, {noAlphaDither()}));
    auto shows = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x < Left || x >= Left + texels.size() || y < Top) {
            return Black;
        }
        const uint32_t texel = texels[x - Left];
        if (y < Top + Rows) {
            return texel;
        }
        if (y >= Top + Rows + 4 && y < Top + 2 * Rows + 4) {
            // The compare leaves texels without alpha undrawn.
            return (texel & 1) != 0 ? texel : Black;
        }
        return Black;
    };
    Points points;
    for (uint32_t y = Top - 2; y < Top + 2 * Rows + 6; y++) {
        for (uint32_t x = Left - 2; x < Left + uint32_t(texels.size()) + 2; x++) {
            points.push_back({x, y});
        }
    }
    expectAtScale(1.0, points, shows, shows);
}

} // namespace
} // namespace Ilvo
