// Texture levels and replacement textures through the whole renderer on
// lavapipe: F3DEX2 display lists written word by word from the command
// encoding, run by the application as the renderer context runs them, and
// the pixels read back from console memory (render to RAM) and from the
// window, at one to three times the console resolution. Every expected pixel
// is worked out here from the commands and the console's arithmetic.

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "temp_dir.h"
#include "textures/ilvo_texture_cache.h"
#include "texture_pack_support.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

constexpr uint32_t Black = 0x0001u;

// G_SETOTHERMODE_H of texture LOD (bit 16) and texture detail (17-18).
Command textureLOD(bool on) { return {0xE3000F00u, on ? 1u << 16 : 0u}; }
Command textureDetail(uint32_t mode) { return {0xE3000D01u, mode << 17}; }
// First cycle texel 0, second cycle the first's result.
constexpr Command Texel0ThenCombined = {0xFCFFFFFFu, 0xFFFCF238u};
// First cycle (texel 1 - texel 0) x LOD fraction + texel 0, alpha texel 0;
// second cycle the first's result.
constexpr Command LODBlend = {0xFC26FFFFu, 0x1FFCF238u};
// Set tile: RGBA 16-bit, line in 64-bit words, TMEM word, tile, and the
// clamp/mirror, mask and shift of each axis.
Command setTile(uint32_t tile, uint32_t line, uint32_t tmem, uint32_t cm, uint32_t mask, uint32_t shift) {
    const uint32_t axis = cm << 8 | mask << 4 | shift;
    return {0xF5100000u | line << 9 | tmem, tile << 24 | axis << 10 | axis};
}
// Tile size from (0, 0) to (size - 1, size - 1) texels.
Command tileSize(uint32_t tile, uint32_t size) {
    return {0xF2000000u, tile << 24 | ((size - 1) * 4) << 12 | (size - 1) * 4};
}

// Mirrors every test of this file needs: the window, console memory, the
// list; a pixel expected as 0 is not looked at.
class TextureFrames : public FrameTest {
protected:
    TextureFrames() { zeroNotLookedAt = true; }

    void SetUp() override {
        WindowTest::SetUp();
        putScreenTransform();
    }

    // The image filled black first, colour and alpha dithering off, then the
    // commands given.
    static std::vector<Command> frame(const std::vector<Command>& body) {
        return ilvo_test::frames::frame(body, Image, {noAlphaDither()});
    }

    // The list drawn by one application with render to RAM and one without
    // at the scale: console memory (with it) and the window show the images
    // (0: a pixel not looked at). Render to RAM draws console memory at the
    // console's size, the window shows the scaled image. prepare runs on each
    // application after its set-up, configure before it (a setting a user
    // changes); undo, when given, takes back what prepare did.
    void expectInBothModes(double scale, const std::function<void(Application&)>& prepare, const Expected& memory,
                           const Expected& window, const std::function<void(Application&)>& configure = nullptr,
                           const std::function<void(Application&)>& undo = nullptr) {
        Points points;
        for (const auto& point : uniformPoints(0, 0, Width, Height, window)) {
            if (window(point.first, point.second) != 0) {
                points.push_back(point);
            }
        }
        ApplicationConfiguration config;
        config.detectDataPath = false;
        FrameTest::expectInBothModes(config, scale, points, memory, window, prepare, configure, undo);
    }

    // The packs turned off again, as a user turns them off.
    static void turnPacksOff(Application& app) {
        if (app.textureCache) {
            app.textureCache->clearReplacementDirectories();
        }
    }
};

// RGBA16 colours of five bits a channel, alpha set.
constexpr uint32_t rgba16(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 6 | b << 1 | 1; }
constexpr uint32_t Red = rgba16(31, 0, 0), Green = rgba16(0, 31, 0), Blue = rgba16(0, 0, 31);
constexpr uint32_t White = rgba16(31, 31, 31), Grey = rgba16(16, 16, 16);

// A mip-mapped quad: the colours of the four TMEM regions it loads (8 x 8
// at TMEM 0, 4 x 4 at 128, 2 x 2 at 160, 2 x 2 at 176, each one colour), the
// cycle, the combine, the texture detail mode (1 sharpen, 2 detail; detail
// puts the last region in tile 0 and the levels in tiles 1 to 3), the
// texture scale and the texture coordinate of its far corners (s10.5 before
// the scale), the primitive's minimum level, and what it shows with the
// level measured in console pixels and, at scale 2, in the target's (0:
// not looked at).
struct MipCase {
    const char* name;
    uint32_t colours[4];
    uint32_t cycle;
    Command combine;
    uint32_t detailMode;
    uint32_t textureScale, corner;
    uint32_t minLevel;
    uint32_t shows, showsUnscaledAtTwo;
};

// The console's level of detail: l = the largest texel step between
// neighbouring pixels in 10.5 fixed point, raised to the minimum level; the
// level is log2(l >> 5), the fraction ((l << 3) >> level) & 0xFF. Without
// sharpen and detail, magnification (l < 32) gives fraction 0 and a level
// at or past the last gives 0xFF and the last level. TEXEL0 is the call's
// tile + level (+ 1 with detail, unless magnified), TEXEL1 the next.
// The combiner: (a - b) x c + d x 256 + 128, >> 8, on 8-bit channels
// (5-bit x 8 + 5-bit / 4); console memory keeps the top 5 bits.
//
// Scale 0xFFFF and corner 3840: the quad spans 3839.94 / 32 = 120.0 texels
// over 40 pixels, steps of 95.9985 in 10.5: truncated neighbours differ by
// 96, l = 96, level 1, fraction (768 >> 1) & 0xFF = 128. Scale 0x8000 and
// corner 1280: 20 texels, l = 16, magnified, fraction 128.
std::vector<MipCase> mipCases() {
    constexpr uint32_t Full = 0xFFFF, Half = 0x8000;
    return {
        // Level 1 of three is the 4 x 4 green one.
        {"two cycles: texel 0 is level 1", {Red, Green, White, Black}, 1, Texel0ThenCombined, 0, Full, 3840, 0,
         Green, Red},
        {"one cycle: texel 0 is level 1", {Red, Green, White, Black}, 0, texel0Combine(), 0, Full, 3840, 0,
         Green, Red},
        // Green + (white - green) x 128: red and blue (255 x 128 + 128) >> 8 = 128, 16 in five bits.
        {"level 1 to level 2 by the fraction", {Red, Green, White, Black}, 1, LODBlend, 0, Full, 3840, 0,
         rgba16(16, 31, 16), 0},
        // Sharpen, magnified: fraction 128 | 0x100, -128. Grey 132 + (0 - 132)
        // x -128: (16896 + 33792 + 128) >> 8 = 198, 24 in five bits. At scale 2
        // unscaled l = 8: fraction 64 - 256 = -192, (25344 + 33792 + 128) >> 8
        // = 231, 28.
        {"sharpen past level 0", {Grey, Black, Black, Black}, 1, LODBlend, 1, Half, 1280, 0, rgba16(24, 24, 24),
         rgba16(28, 28, 28)},
        // The minimum level 24 raises l: fraction 192 - 256 = -64; 132 + 132 x
        // 64 / 256: (8448 + 33792 + 128) >> 8 = 165, 20.
        {"sharpen raised to the minimum level", {Grey, Black, Black, Black}, 1, LODBlend, 1, Half, 1280, 24,
         rgba16(20, 20, 20), rgba16(20, 20, 20)},
        // Detail: tile 0 is the black detail texture, tiles 1-3 the levels
        // green, blue, white. Level 1 makes texel 0 tile 2 (blue) and texel 1
        // tile 3 (white): red and green 128, 16.
        {"detail: past level 0 the levels follow the detail tile", {Green, Blue, White, Black}, 1, LODBlend, 2, Full,
         3840, 0, rgba16(16, 16, 31), 0},
        // Magnified: texel 0 is the detail tile, texel 1 level 0 (green),
        // fraction 128: green (255 x 128 + 128) >> 8 = 128. At scale 2
        // unscaled l = 8, fraction 64: green 64, 8.
        {"detail: magnified the detail texture blends into level 0", {Green, Blue, White, Black}, 1, LODBlend, 2,
         Half, 1280, 0, rgba16(0, 16, 0), rgba16(0, 8, 0)},
        // Falling blends: a level darker than the one before. White + (green
        // - white) x 128: red and blue (-255 x 128 + 255 x 256 + 128) >> 8 =
        // 128, 16 in five bits (a division by 255 would give 127, 15).
        {"level 1 to a darker level 2 by the fraction", {Red, White, Green, Black}, 1, LODBlend, 0, Full, 3840, 0,
         rgba16(16, 31, 16), 0},
        // Sharpen, magnified: 90 + (255 - 90) x -128: (-21120 + 23040 + 128)
        // >> 8 = 8, 1 in five bits. At scale 2 unscaled -192 takes it below 0.
        {"sharpen past level 0 towards a lighter level 1", {rgba16(11, 11, 11), White, White, White}, 1, LODBlend, 1,
         Half, 1280, 0, rgba16(1, 1, 1), rgba16(0, 0, 0)},
        // Detail, magnified: the white detail texture falls into the green
        // level 0: red and blue 128 as above, 16; at scale 2 unscaled the
        // fraction 64: (-255 x 64 + 65280 + 128) >> 8 = 191, 23.
        {"detail: magnified a white detail texture falls into level 0", {Green, Blue, White, White}, 1, LODBlend, 2,
         Half, 1280, 0, rgba16(16, 31, 16), rgba16(23, 31, 23)},
    };
}

// The quads, 40 x 40, in a grid.
uint32_t quadLeft(size_t i) { return 20 + 60 * uint32_t(i % 5); }
uint32_t quadTop(size_t i) { return 20 + 80 * uint32_t(i / 5); }

struct MipRun {
    double scale;
    bool scaleLOD;
};

void PrintTo(const MipRun& run, std::ostream* os) {
    *os << "scale " << run.scale << (run.scaleLOD ? ", Scale LOD" : ", target LOD");
}

class MipMapping : public TextureFrames, public testing::WithParamInterface<MipRun> {
protected:
    // The case's texels, loaded by one load block; its tiles; its modes; its quad.
    std::vector<Command> draw(const MipCase& c, size_t index) {
        const uint32_t texels = TextureAddress + uint32_t(index) * 0x100;
        const uint32_t regions[4][2] = {{0, 64}, {64, 16}, {80, 8}, {88, 8}}; // first texel, count
        for (uint32_t r = 0; r < 4; r++) {
            for (uint32_t i = 0; i < regions[r][1]; i++) {
                put16(texels + 2 * (regions[r][0] + i), uint16_t(c.colours[r]));
            }
        }
        std::vector<Command> list = {pipeSync(), {0xFD100000u, texels}, setTile(7, 0, 0, 0, 0, 0), loadSync(),
                                     {0xF3000000u, 0x07000000u | 95u << 12}, pipeSync()};
        // Level k: its region, mask and shift k.
        const uint32_t first = c.detailMode == 2 ? 1 : 0;
        const uint32_t levels[3][3] = {{2, 0, 3}, {1, 16, 2}, {1, 20, 1}}; // line, TMEM word, mask
        for (uint32_t k = 0; k < 3; k++) {
            list.push_back(setTile(first + k, levels[k][0], levels[k][1], 0, levels[k][2], k));
            list.push_back(tileSize(first + k, 8 >> k));
        }
        if (c.detailMode == 2) {
            list.push_back(setTile(0, 1, 22, 0, 1, 0));
            list.push_back(tileSize(0, 2));
        }
        const std::vector<Command> modes = {
            cycleType(c.cycle),
            textureLOD(true),
            textureDetail(c.detailMode),
            pointFilter(),
            {0xE3001001u, 0}, // no palette
            otherModeLow(0),
            c.combine,
            {0xFA000000u | c.minLevel << 8, 0xFFFFFFFFu},
            {0xD7001002u, c.textureScale << 16 | c.textureScale}, // tile 0, 3 levels, on
        };
        list.insert(list.end(), modes.begin(), modes.end());
        const uint32_t left = quadLeft(index), top = quadTop(index);
        const std::vector<Command> shape = quad(uint32_t(index), left, top, left + 40, top + 40, c.corner, c.corner);
        list.insert(list.end(), shape.begin(), shape.end());
        return list;
    }
};

TEST_P(MipMapping, EachPixelTakesTheLevelsAndFractionOfTheConsolesLevelOfDetail) {
    const MipRun run = GetParam();
    const std::vector<MipCase> cases = mipCases();
    std::vector<Command> body;
    for (size_t i = 0; i < cases.size(); i++) {
        const std::vector<Command> list = draw(cases[i], i);
        body.insert(body.end(), list.begin(), list.end());
    }
    writeList(frame(body));
    // Console memory is drawn at the console's size: its pixels are the
    // console's whatever the setting.
    auto image = [&](bool scaled) {
        return [&cases, scaled](uint32_t x, uint32_t y) -> uint32_t {
            for (size_t i = 0; i < cases.size(); i++) {
                if (x >= quadLeft(i) && x < quadLeft(i) + 40 && y >= quadTop(i) && y < quadTop(i) + 40) {
                    return scaled ? cases[i].shows : cases[i].showsUnscaledAtTwo;
                }
            }
            return Black;
        };
    };
    expectInBothModes(run.scale, nullptr, image(true), image(run.scaleLOD),
                      [&](Application& app) { app.enhancementConfig.textures.scaleLOD = run.scaleLOD; });
}

INSTANTIATE_TEST_SUITE_P(Scales, MipMapping,
                         testing::Values(MipRun{1.0, true}, MipRun{2.0, true}, MipRun{3.0, true},
                                         MipRun{2.0, false}),
                         [](const testing::TestParamInfo<MipRun>& info) {
                             return "x" + std::to_string(int(info.param.scale)) +
                                    (info.param.scaleLOD ? "ScaledLOD" : "TargetLOD");
                         });

// A combiner that reads the LOD fraction, texture LOD on or off: the console
// computes the fraction whatever the bit (the tiles stay the call's). The
// white primitive times the fraction (G_SETCOMBINE FC36FE6D FFFFFDFE), three
// levels on tile 0 (G_TEXTURE D7001002 FFFFFFFF), no texture loaded, a quad
// at 3 texels a pixel: l = 96, level 1, fraction (768 >> 1) & 0xFF = 128,
// and (255 x 128 + 128) >> 8 = 128, 16 in five bits. Measured in the target's
// pixels at scale 2, l = 48: level 0, fraction 384 & 0xFF = 128 all the same.
class LODFraction : public TextureFrames, public testing::WithParamInterface<double> {};

TEST_P(LODFraction, ACombinerReadsTheConsolesFractionWithTextureLODOnOrOff) {
    struct Case {
        bool lod;
        uint32_t cycle;
    };
    const Case cases[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
    std::vector<Command> body;
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::vector<Command> modes = {
            pipeSync(),
            cycleType(cases[i].cycle),
            textureLOD(cases[i].lod),
            pointFilter(),
            {0xE3001001u, 0}, // no palette
            otherModeLow(0),
            {0xFC36FE6Du, 0xFFFFFDFEu},
            {0xFA000000u, 0xFFFFFFFFu},
            {0xD7001002u, 0xFFFFFFFFu},
        };
        body.insert(body.end(), modes.begin(), modes.end());
        const uint32_t left = quadLeft(i), top = quadTop(i);
        const std::vector<Command> shape = quad(uint32_t(i), left, top, left + 40, top + 40, 3840, 3840);
        body.insert(body.end(), shape.begin(), shape.end());
    }
    writeList(frame(body));
    const uint32_t half = rgba16(16, 16, 16);
    ASSERT_EQ(half, 0x8421u);
    auto image = [&](uint32_t x, uint32_t y) -> uint32_t {
        for (size_t i = 0; i < std::size(cases); i++) {
            if (x >= quadLeft(i) && x < quadLeft(i) + 40 && y >= quadTop(i) && y < quadTop(i) + 40) {
                return half;
            }
        }
        return Black;
    };
    expectInBothModes(GetParam(), nullptr, image, image);
}

INSTANTIATE_TEST_SUITE_P(Scales, LODFraction, testing::Values(1.0, 2.0));

// The replacement images, RGBA8: 16 x 16 for variant 0, 32 x 32 for 1. Their
// channels are multiples of 8, so console memory keeps them exactly, and
// neighbours differ by 16 or more, so the window tells them apart.
uint32_t replacementSize(uint32_t v) { return v == 0 ? 16 : 32; }
uint32_t replacementTexel(uint32_t v, uint32_t x, uint32_t y) {
    const uint32_t r = 16 * (x % 16), g = 16 * (y % 16), b = v == 0 ? 0xA0 : 0x20 + 0x40 * (x / 16) + 0x80 * (y / 16);
    return r | g << 8 | b << 16 | 0xFFu << 24;
}
uint32_t replacementPixel(uint32_t v, uint32_t x, uint32_t y) {
    const uint32_t t = replacementTexel(v, x, y);
    return rgba16((t & 0xFF) >> 3, (t >> 8 & 0xFF) >> 3, (t >> 16 & 0xFF) >> 3);
}

// A folder pack replacing both variants of the 8 x 8 texture, loaded at
// once ("stall"), as DDS files without compression named after the hashes.
void writePack(const std::filesystem::path& folder) {
    std::vector<std::string> hashes;
    for (uint32_t v = 0; v < 2; v++) {
        hashes.push_back(test::hashName(textureHash(v)));
        std::string file = test::buildDDS(test::rgbaDDSOptions(replacementSize(v), replacementSize(v)));
        for (uint32_t y = 0; y < replacementSize(v); y++) {
            for (uint32_t x = 0; x < replacementSize(v); x++) {
                test::put32(file, replacementTexel(v, x, y));
            }
        }
        test::writeFile(folder / (hashes.back() + ".dds"), file);
    }
    test::writeFile(folder / "ilvo.json", test::packDatabase("stall", hashes));
}

// A rectangle of a replaced texture: where, its tile's clamp/mirror and mask
// across and down, its texel step (s5.10) and what pixel (x, y) inside it
// shows, from the replacement's texels.
struct ReplacedRect {
    const char* name;
    uint32_t variant;
    uint32_t left, top, width, height;
    uint32_t cms, masks, cmt, maskt;
    uint32_t step;
    std::function<uint32_t(uint32_t, uint32_t)> shows;
};

class Replacements : public TextureFrames, public testing::WithParamInterface<double> {};

TEST_P(Replacements, AReplacementLargerThanItsTextureIsSampledOnItsOwnTexels) {
    // Texture rectangles of the 8 x 8 textures at 1/8 (1/16) of a texel a
    // pixel: native texel floor(x / 8). A replacement n times as large has
    // n texels in each: pixel x shows its texel floor(x x n / 8), two (n = 2)
    // or four (n = 4) of them in each native texel.
    constexpr uint32_t Eighth = 0x80, Sixteenth = 0x40;
    auto texel2 = [](uint32_t x, uint32_t y) { return replacementPixel(0, x / 4, y / 4); };
    const std::vector<ReplacedRect> rects = {
        {"16 x 16 for 8 x 8", 0, 16, 16, 64, 64, 0, 0, 0, 0, Eighth, texel2},
        {"32 x 32 for 8 x 8", 1, 96, 16, 128, 64, 0, 0, 0, 0, Sixteenth,
         [](uint32_t x, uint32_t y) { return replacementPixel(1, x / 4, y / 4); }},
        // Mirrored at the tile's 8 texels: 16 of the replacement's.
        {"mirrored across", 0, 16, 96, 128, 32, 1, 3, 0, 0, Eighth,
         [](uint32_t x, uint32_t y) { return replacementPixel(0, x / 4 < 16 ? x / 4 : 31 - x / 4, y / 4); }},
        // Clamped at the tile's last texel, 7: the replacement's 15.
        {"clamped across", 0, 160, 96, 96, 32, 2, 0, 0, 0, Eighth,
         [](uint32_t x, uint32_t y) { return replacementPixel(0, std::min(x / 4, 15u), y / 4); }},
        // Wrapped at the tile's 8 texels down.
        {"wrapped down", 0, 272, 16, 32, 128, 0, 0, 0, 3, Eighth,
         [](uint32_t x, uint32_t y) { return replacementPixel(0, x / 4, (y / 4) % 16); }},
    };
    for (uint32_t v = 0; v < 2; v++) {
        putTexture(TextureAddress + v * 0x100, v);
    }
    std::vector<Command> body = {cycleType(0), pointFilter(), {0xE3001001u, 0}, otherModeLow(0), texel0Combine()};
    for (const ReplacedRect& r : rects) {
        const std::vector<Command> draw = {
            pipeSync(),
            {0xFD100000u | 7, TextureAddress + r.variant * 0x100}, // RGBA 16-bit, 8 wide
            setTile(7, 2, 0, 0, 0, 0),
            loadSync(),
            {0xF4000000u, 0x07000000u | (7 * 4) << 12 | 7 * 4}, // load tile: 0,0 to 7,7
            pipeSync(),
            {0xF5100400u, r.cmt << 18 | r.maskt << 14 | r.cms << 8 | r.masks << 4},
            tileSize(0, 8),
            {0xE4000000u | ((r.left + r.width) * 4) << 12 | (r.top + r.height) * 4, (r.left * 4) << 12 | r.top * 4},
            {0xE1000000u, 0},
            {0xF1000000u, r.step << 16 | r.step},
        };
        body.insert(body.end(), draw.begin(), draw.end());
    }
    // The three-point filter on the 16 x 16 replacement: a quad from (32,
    // 160) to (288, 192) whose coordinates step by 1/32 texel a pixel, so
    // pixel (x, y) inside it has s, t = x, y in 10.5, and the tile wraps at
    // its 8 texels. On the replacement's grid, shifted by half (the pack's
    // default) so that its 2 x 2 block of native texel n is centred where
    // the console shows n: 2 x + 16; texels (c >> 5) and the one after,
    // fraction c & 31; the triangle of the three nearest.
    const std::vector<Command> filtered = {pipeSync(), setTile(0, 2, 0, 0, 3, 0), tileSize(0, 8),
                                           {0xE3001201u, 2u << 12}, {0xD7000002u, 0x80008000u}};
    body.insert(body.end(), filtered.begin(), filtered.end());
    const std::vector<Command> shape = quad(0, 32, 160, 288, 192, 512, 64); // 256 and 32 at the scale of 1/2
    body.insert(body.end(), shape.begin(), shape.end());
    auto filteredPixel = [](uint32_t x, uint32_t y) {
        const uint32_t cs = 2 * x + 16, ct = 2 * y + 16;
        const int fs = int(cs & 31), ft = int(ct & 31);
        auto texel = [](uint32_t i, uint32_t j, uint32_t channel) {
            return int(replacementTexel(0, i % 16, j % 16) >> (8 * channel) & 0xFF);
        };
        const uint32_t s0 = cs >> 5, t0 = ct >> 5;
        uint32_t rgb[3];
        for (uint32_t k = 0; k < 3; k++) {
            const int t00 = texel(s0, t0, k), t10 = texel(s0 + 1, t0, k), t01 = texel(s0, t0 + 1, k),
                      t11 = texel(s0 + 1, t0 + 1, k);
            const int v = fs + ft < 32 ? t00 + (((t10 - t00) * fs + (t01 - t00) * ft + 16) >> 5)
                                       : t11 + (((t01 - t11) * (32 - fs) + (t10 - t11) * (32 - ft) + 16) >> 5);
            rgb[k] = uint32_t(v) >> 3;
        }
        return rgba16(rgb[0], rgb[1], rgb[2]);
    };
    writeList(frame(body));
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        for (const ReplacedRect& r : rects) {
            if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height) {
                return r.shows(x - r.left, y - r.top);
            }
        }
        if (x >= 32 && x < 288 && y >= 160 && y < 192) {
            return filteredPixel(x - 32, y - 160);
        }
        return Black;
    };
    ilvo_test::TempDir dir;
    writePack(dir.path() / "pack");
    expectInBothModes(
        GetParam(),
        [&](Application& app) {
            ASSERT_NE(app.textureCache, nullptr);
            ASSERT_TRUE(app.textureCache->loadReplacementDirectory({dir.path() / "pack", ""}));
        },
        expected, expected, nullptr, turnPacksOff);
}

INSTANTIATE_TEST_SUITE_P(Scales, Replacements, testing::Values(1.0, 2.0, 3.0));

// The replacement with levels of its own: 32 x 32 RGBA8, six levels. Level
// 0 is a checkerboard of single texels, levels 1 to 5 are one colour each.
constexpr uint32_t LevelColours[6] = {0, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFF00FFu};
uint32_t levelTexel(uint32_t level, uint32_t x, uint32_t y) {
    if (level != 0) {
        return LevelColours[level];
    }
    return (x + y) % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
}
uint32_t rgba8Pixel(uint32_t word) { return rgba16((word & 0xFF) >> 3, (word >> 8 & 0xFF) >> 3, (word >> 16 & 0xFF) >> 3); }
// Two levels' colours mixed by a fraction of 256: (b - a) x f + a x 256 + 128, >> 8.
uint32_t mixedLevels(uint32_t a, uint32_t b, int f) {
    uint32_t word = 0;
    for (uint32_t k = 0; k < 3; k++) {
        const int ca = int(LevelColours[a] >> (8 * k) & 0xFF), cb = int(LevelColours[b] >> (8 * k) & 0xFF);
        word |= uint32_t(((cb - ca) * f + ca * 256 + 128) >> 8) << (8 * k);
    }
    return rgba8Pixel(word);
}

// A folder pack replacing variant 2 of the 8 x 8 texture by the file, a
// DDS with its mip-map count and caps set as a tool writes them.
void writeLevelsPack(const std::filesystem::path& folder) {
    test::DDSOptions options = test::rgbaDDSOptions(32, 32, 6);
    options.headerFlags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000; // caps, height, width, pixel format, mip count
    options.caps = 0x8 | 0x1000 | 0x400000;                    // complex, texture, mip map
    std::string file = test::buildDDS(options);
    for (uint32_t level = 0; level < 6; level++) {
        const uint32_t size = 32u >> level;
        for (uint32_t y = 0; y < size; y++) {
            for (uint32_t x = 0; x < size; x++) {
                test::put32(file, levelTexel(level, x, y));
            }
        }
    }
    const std::string hash = test::hashName(textureHash(2));
    test::writeFile(folder / (hash + ".dds"), file);
    test::writeFile(folder / "ilvo.json", test::packDatabase("stall", {hash}));
}

// A square of the replaced texture: where, its first texture coordinate
// (s10.5, both axes), its texel step (s5.10, both axes), whether the tile
// filters, and what pixel (x, y) inside it shows drawn at the console's
// size and in a target of twice that size. A point-sampled square is a
// texture rectangle; a filtered one a quad from texture coordinate 0 (a
// filtered rectangle keeps its samples inside its last texel, a little
// short of its step).
struct LevelRect {
    const char* name;
    uint32_t left, top, size;
    uint32_t start, step;
    bool filtered;
    std::function<uint32_t(uint32_t, uint32_t)> shows, showsAtTwo;
};

class ReplacementLevels : public TextureFrames, public testing::WithParamInterface<double> {};

TEST_P(ReplacementLevels, AReplacementsOwnLevelIsPickedFromThePixelsFootprintInItsTexels) {
    // The replacement has 4 texels a native texel across and down. A pixel's
    // footprint is the texel step times 4, in 10.5: its log2 picks the
    // level, the fraction ((l << 3) >> level) & 0xFF mixes in the next one
    // where the tile filters. A target twice the console's size halves it.
    auto colour = [](uint32_t level) { return [level](uint32_t, uint32_t) { return rgba8Pixel(LevelColours[level]); }; };
    // A sixteenth of a texel a pixel: l = 8, level 0, whose texels are 4
    // pixels wide (8 target pixels, the same 4 shown ones at twice the size).
    auto checker = [](uint32_t x, uint32_t y) { return rgba8Pixel(levelTexel(0, x / 4, y / 4)); };
    const std::vector<LevelRect> rects = {
        // One texel a pixel: l = 128, level 2 (green); at twice the size 64, level 1 (red).
        {"one texel a pixel", 16, 16, 48, 0, 0x400, false, colour(2), colour(1)},
        // A quarter of a texel on, the same levels (level 0 would turn black here).
        {"a quarter of a texel on", 80, 16, 48, 8, 0x400, false, colour(2), colour(1)},
        // A texel and a half, filtered: l = 192, level 2 and fraction (1536
        // >> 2) & 0xFF = 128 of level 3; at twice the size l = 96, level 1
        // and 128 of level 2.
        {"a texel and a half, filtered", 144, 16, 48, 0, 0x600, true,
         [](uint32_t, uint32_t) { return mixedLevels(2, 3, 128); },
         [](uint32_t, uint32_t) { return mixedLevels(1, 2, 128); }},
        // Sixteen texels: l = 2048, level 6, the file's last is 5; at twice the size level 5.
        {"sixteen texels, past the last level", 208, 16, 48, 0, 0x4000, false, colour(5), colour(5)},
        {"a sixteenth of a texel", 16, 96, 64, 0, 0x40, false, checker, checker},
    };
    putTexture(TextureAddress, 2);
    std::vector<Command> body = {cycleType(0), {0xE3001001u, 0}, otherModeLow(0), texel0Combine(),
                                 {0xFD100000u | 7, TextureAddress}, // RGBA 16-bit, 8 wide
                                 setTile(7, 2, 0, 0, 0, 0), loadSync(),
                                 {0xF4000000u, 0x07000000u | (7 * 4) << 12 | 7 * 4}, // load tile: 0,0 to 7,7
                                 pipeSync(), setTile(0, 2, 0, 0, 3, 0), tileSize(0, 8)}; // wrapped at 8
    for (const LevelRect& r : rects) {
        std::vector<Command> draw = {pipeSync(), {0xE3001201u, r.filtered ? 2u << 12 : 0u}};
        if (r.filtered) {
            // At the texture scale 1/2 the corner's coordinate is twice its 10.5 value.
            draw.push_back({0xD7000002u, 0x80008000u});
            const uint32_t corner = r.step * r.size * 2 / 32;
            const std::vector<Command> shape = quad(0, r.left, r.top, r.left + r.size, r.top + r.size, corner, corner);
            draw.insert(draw.end(), shape.begin(), shape.end());
        } else {
            draw.push_back(
                {0xE4000000u | ((r.left + r.size) * 4) << 12 | (r.top + r.size) * 4, (r.left * 4) << 12 | r.top * 4});
            draw.push_back({0xE1000000u, r.start << 16 | r.start});
            draw.push_back({0xF1000000u, r.step << 16 | r.step});
        }
        body.insert(body.end(), draw.begin(), draw.end());
    }
    writeList(frame(body));
    auto image = [&rects](bool atTwo) {
        return [&rects, atTwo](uint32_t x, uint32_t y) -> uint32_t {
            for (const LevelRect& r : rects) {
                if (x >= r.left && x < r.left + r.size && y >= r.top && y < r.top + r.size) {
                    return atTwo ? r.showsAtTwo(x - r.left, y - r.top) : r.shows(x - r.left, y - r.top);
                }
            }
            return Black;
        };
    };
    ilvo_test::TempDir dir;
    writeLevelsPack(dir.path() / "pack");
    // Console memory is drawn at the console's size whatever the scale.
    expectInBothModes(
        GetParam(),
        [&](Application& app) {
            ASSERT_NE(app.textureCache, nullptr);
            ASSERT_TRUE(app.textureCache->loadReplacementDirectory({dir.path() / "pack", ""}));
        },
        image(false), image(GetParam() == 2.0), nullptr, turnPacksOff);
}

INSTANTIATE_TEST_SUITE_P(Scales, ReplacementLevels, testing::Values(1.0, 2.0));

// A framebuffer drawn into and read back as a texture in the same frame:
// the tile copy holds the image at the size it was rendered at.
class TileCopies : public TextureFrames, public testing::WithParamInterface<double> {
protected:
    static constexpr uint32_t Offscreen = 0x140000;
    static constexpr uint32_t QuarterPixelProjection = 0x18500;

    // Vertex (X, Y) lands on (160 + X / 4, 120 - Y / 4): x and y by 1/1024
    // under the screen transform's viewport.
    void putQuarterPixelProjection() {
        const float projection[4][4] = {{1.0f / 1024, 0, 0, 0}, {0, 1.0f / 1024, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        fixedMatrix(QuarterPixelProjection, projection);
    }
    // A vertex on (x / 4, y / 4) in pixels.
    void quarterPixelVertex(uint32_t slot, int32_t x, int32_t y, uint32_t rgba) {
        vertex(Vertices + 16 * slot, int16_t(x - 640), int16_t(480 - y), rgba);
    }
};

TEST_P(TileCopies, ACopyOfAnImageDrawnThisFrameIsReadAtItsRenderedSize) {
    const double scale = GetParam();
    const uint32_t S = uint32_t(scale);
    // The off-screen image filled black, then a green quad with edges at x =
    // 100.5 and 108, y = 100.5 and 116.5.
    putQuarterPixelProjection();
    const int32_t left = 402, right = 432, top = 402, bottom = 466;
    quarterPixelVertex(0, left, top, 0x00FF00FFu);
    quarterPixelVertex(1, right, top, 0x00FF00FFu);
    quarterPixelVertex(2, left, bottom, 0x00FF00FFu);
    quarterPixelVertex(3, right, bottom, 0x00FF00FFu);
    const std::vector<Command> body = {
        {0xFF10013Fu, Offscreen}, // RGBA 16-bit, 320 wide
        cycleType(3), fillColor(0x00010001u), fillRect(0, 0, Width - 1, Height - 1), pipeSync(),
        cycleType(0), otherModeLow(0),
        {0xFCFFFFFFu, 0xFFFE793Cu}, // shade
        {0xD9000000u, 0x00200004u}, // shade, smooth, no culling
        {0xDA380003u, Matrices}, {0xDA380007u, QuarterPixelProjection}, {0xDC080008u, ViewportAddress},
        {0x01004008u, Vertices}, {0x05000204u, 0}, {0x05040206u, 0},
        pipeSync(), colorImage(Image),
        // The image's texels 96..127 across and down through load tile 7,
        // described as tile 0 of the same size.
        {0xFD10013Fu, Offscreen}, {0xF5101000u, 0x07000000u}, loadSync(), {0xF4180180u, 0x071FC1FCu}, pipeSync(),
        {0xF5101000u, 0x00000000u}, {0xF2180180u, 0x001FC1FCu},
        pointFilter(), {0xE3001001u, 0}, texel0Combine(),
        // Drawn one texel a pixel from (200, 100) to (232, 132)...
        {0xE43A0210u, 0x00320190u}, {0xE1000000u, 0x0C000C00u}, {0xF1000000u, 0x04000400u},
        // ... and mirrored every 8 texels across, from (240, 100) to (272, 132).
        pipeSync(), {0xF5101000u, 1u << 8 | 3u << 4}, {0xF2180180u, 0x001FC1FCu},
        {0xE4000000u | (272 * 4) << 12 | 132 * 4, (240 * 4) << 12 | 100 * 4}, {0xE1000000u, 0x0C000C00u},
        {0xF1000000u, 0x04000400u},
    };
    writeList(frame(body));
    // The quad covers the pixels whose centres lie inside it, a centre on
    // its right or bottom edge inside, on its left or top edge outside: at
    // the console's size columns 101..107 and rows 101..116; in a target of
    // n times the size the target pixels so placed to n times its edges, at
    // twice the size columns 201..215 and rows 201..232, the window's 409..423
    // and 209..240. The copy starts at texel 96 (96 n in the target); the
    // mirrored tile's 8 texels are 8 n of the copy's.
    auto image = [](uint32_t n) {
        return [n](uint32_t x, uint32_t y) -> uint32_t {
            auto green = [n](uint32_t ox, uint32_t oy) {
                const double cx = ox + 0.5, cy = oy + 0.5;
                return cx > 100.5 * n && cx <= 108.0 * n && cy > 100.5 * n && cy <= 116.5 * n;
            };
            const uint32_t copyTop = 100 * n, copyBottom = 132 * n;
            if (y < copyTop || y >= copyBottom) {
                return Black;
            }
            const uint32_t oy = 96 * n + y - copyTop;
            if (x >= 200 * n && x < 232 * n) {
                return green(96 * n + x - 200 * n, oy) ? Green : Black;
            }
            if (x >= 240 * n && x < 272 * n) {
                const uint32_t period = 8 * n, c = x - 240 * n;
                const uint32_t mirrored = (c / period) % 2 == 1 ? period - 1 - c % period : c % period;
                return green(96 * n + mirrored, oy) ? Green : Black;
            }
            return Black;
        };
    };
    // A window of the target's size shows each of its pixels; console
    // memory is drawn at the console's size. Every target pixel around the
    // two rectangles is looked at.
    ASSERT_TRUE(resizeWindow(int(Width * S), int(Height * S)));
    Points points;
    for (uint32_t y = 96 * S; y < 136 * S; y++) {
        for (uint32_t x = 196 * S; x < 276 * S; x++) {
            points.push_back({x, y});
        }
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    FrameTest::expectInBothModes(config, scale, points, image(1), image(S));
}

INSTANTIATE_TEST_SUITE_P(Scales, TileCopies, testing::Values(1.0, 2.0));

} // namespace
} // namespace Ilvo
