// Frames of texture and fill rectangles, and of triangles, through the whole
// renderer on lavapipe: F3DEX2 display lists written word by word from the
// command encoding, run by the application as the renderer context runs
// them, and the pixels read back from console memory (render to RAM) and
// from the window, at one to three times the console resolution (the window
// then as large as the target where edges are looked at). Every expected
// pixel is worked out here from the commands alone.

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_shader_cache.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

class FramePixels : public FrameTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        putTexture();
    }
};

class TextureRectangles : public FramePixels, public testing::WithParamInterface<double> {};

// A case: the tile's sampling, the rectangle's commands and the texel each
// pixel of the 64 x 64 block at (16, 16) shows (x, y inside the block).
struct TextureCase {
    const char* name;
    TileSampling tile;
    uint32_t cycle; // 0 one cycle, 2 copy
    uint32_t size;  // the block's size in pixels
    uint32_t s, t, dsdx, dtdy;
    std::function<uint16_t(uint32_t, uint32_t)> shows;
};

std::vector<TextureCase> textureCases() {
    constexpr uint32_t Eighth = 0x80; // 1/8 texel a pixel (s5.10)
    auto mirror = [](uint32_t i) { return i < 4 ? i : 7 - i; };
    return {
        {"one eighth of a texel a pixel: 8 texels across", {}, 0, 64, 0, 0, Eighth, Eighth,
         [](uint32_t x, uint32_t y) { return texel(x / 8, y / 8); }},
        {"wrapped at 4 texels", {0, 2, 0, 0, 2, 0}, 0, 64, 0, 0, Eighth, Eighth,
         [](uint32_t x, uint32_t y) { return texel((x / 8) & 3, (y / 8) & 3); }},
        {"mirrored at 4 texels across", {1, 2, 0, 0, 0, 0}, 0, 64, 0, 0, Eighth, Eighth,
         [mirror](uint32_t x, uint32_t y) { return texel(mirror(x / 8), y / 8); }},
        {"shifted right by one across", {0, 0, 1, 0, 0, 0}, 0, 64, 0, 0, Eighth, Eighth,
         [](uint32_t x, uint32_t y) { return texel(x / 16, y / 8); }},
        {"shifted left by one down (shift 15)", {0, 0, 0, 0, 0, 15}, 0, 32, 0, 0, Eighth, Eighth,
         [](uint32_t x, uint32_t y) { return texel(x / 8, std::min(y / 4, 7u)); }},
        {"the tile starts 2 texels in", {0, 0, 0, 0, 0, 0, 2, 1}, 0, 64, 2 * 32, 1 * 32, Eighth, Eighth,
         [](uint32_t x, uint32_t y) { return texel(x / 8, y / 8); }},
        {"copy mode: one texel a pixel", {}, 2, 8, 0, 0, 4 << 10, 1 << 10,
         [](uint32_t x, uint32_t y) { return texel(x, y); }},
    };
}

TEST_P(TextureRectangles, EveryPixelShowsTheTexelItsCoordinatesName) {
    const double scale = GetParam();
    for (const TextureCase& c : textureCases()) {
        SCOPED_TRACE(c.name);
        const uint32_t ul = 16, lr = 16 + c.size; // exclusive, in pixels
        std::vector<Command> body = {pointFilter(), otherModeLow(0), texel0Combine()};
        const std::vector<Command> load = loadTexture(c.tile);
        body.insert(body.end(), load.begin(), load.end());
        body.push_back(cycleType(c.cycle));
        // Copy mode draws the lower-right pixel too: its corner is the last pixel.
        const uint32_t lrFixed = c.cycle == 2 ? (lr - 1) * 4 : lr * 4;
        const std::vector<Command> rect = textureRect(ul * 4, ul * 4, lrFixed, lrFixed, c.s, c.t, c.dsdx, c.dtdy);
        body.insert(body.end(), rect.begin(), rect.end());
        writeList(frame(body));
        auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
            if (x >= ul && x < lr && y >= ul && y < lr) {
                return c.shows(x - ul, y - ul);
            }
            return 0x0001u;
        };

        ApplicationConfiguration config;
        config.detectDataPath = false;
        {
            withApplication(config, true, scale, [&](Application& app) {
                const std::string memory = matchMemory(app, expected);
                EXPECT_EQ(memory, "") << "console memory";
            });
        }
        if (scale == 1.0) {
            // What the window shows, drawn by the workload thread alone.
            withApplication(config, false, scale, [&](Application& app) {
                const auto points = uniformPoints(ul - 4, ul - 4, lr + 4, lr + 4, expected);
                const std::string shown = matchWindow(app, points, expected);
                EXPECT_EQ(shown, "") << "window";
            });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, TextureRectangles, testing::Values(1.0, 2.0));

class FillRectangles : public FramePixels, public testing::WithParamInterface<double> {};

TEST_P(FillRectangles, EachViewportIsClearedUnderItsScissor) {
    // Two viewports side by side, each cleared by a fill of the whole image
    // under its own scissor; a texture rectangle makes the pair one the GPU
    // draws.
    const double scale = GetParam();
    constexpr uint32_t Red = 0xF801u, Blue = 0x003Fu;
    std::vector<Command> body = {scissor(0, 0, 160, Height), fillColor(Red << 16 | Red),
                                 fillRect(0, 0, Width - 1, Height - 1), pipeSync(),
                                 scissor(160, 0, Width, Height), fillColor(Blue << 16 | Blue),
                                 fillRect(0, 0, Width - 1, Height - 1), pipeSync(),
                                 scissor(0, 0, Width, Height), pointFilter(), otherModeLow(0), texel0Combine()};
    const std::vector<Command> load = loadTexture({});
    body.insert(body.end(), load.begin(), load.end());
    body.push_back(cycleType(0));
    const std::vector<Command> rect = textureRect(300 * 4, 220 * 4, 308 * 4, 228 * 4, 0, 0, 1 << 10, 1 << 10);
    body.insert(body.end(), rect.begin(), rect.end());
    writeList(frame(body));
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= 300 && x < 308 && y >= 220 && y < 228) {
            return texel(x - 300, y - 220);
        }
        return x < 160 ? Red : Blue;
    };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    {
        withApplication(config, true, scale, [&](Application& app) {
            const std::string memory = matchMemory(app, expected);
            EXPECT_EQ(memory, "") << "console memory";
        });
    }
    {
        withApplication(config, false, scale, [&](Application& app) {
            const std::string shown = matchWindow(app, uniformPoints(0, 0, Width, Height, expected), expected);
            EXPECT_EQ(shown, "") << "window";
        });
    }
}

TEST_P(FillRectangles, A16BitFillWordPaintsItsTwoPixelsInTurn) {
    // Red in the upper half of the fill word, green in the lower: even
    // columns red, odd ones green, as the fill writes console memory.
    const double scale = GetParam();
    constexpr uint32_t Red = 0xF801u, Green = 0x07C1u;
    std::vector<Command> body = {scissor(0, 0, Width, Height), fillColor(Red << 16 | Green),
                                 fillRect(40, 20, 199, 119), pipeSync(), pointFilter(), otherModeLow(0),
                                 texel0Combine()};
    const std::vector<Command> load = loadTexture({});
    body.insert(body.end(), load.begin(), load.end());
    body.push_back(cycleType(0));
    const std::vector<Command> rect = textureRect(300 * 4, 220 * 4, 308 * 4, 228 * 4, 0, 0, 1 << 10, 1 << 10);
    body.insert(body.end(), rect.begin(), rect.end());
    writeList(frame(body));
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= 300 && x < 308 && y >= 220 && y < 228) {
            return texel(x - 300, y - 220);
        }
        if (x >= 40 && x < 200 && y >= 20 && y < 120) {
            return (x & 1) == 0 ? Red : Green;
        }
        return 0x0001u;
    };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    {
        withApplication(config, true, scale, [&](Application& app) {
            const std::string memory = matchMemory(app, expected);
            EXPECT_EQ(memory, "") << "console memory";
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, FillRectangles, testing::Values(1.0, 2.0));

class FillOnlyFrames : public FramePixels {};

TEST_F(FillOnlyFrames, AFillWordOfTwoDifferentPixelsAsTheFirstDrawOfTheProcess) {
    // A grey clear of the whole image, then red in the upper half and blue
    // in the lower of one fill word: the first frame of the process draws
    // only fills, and this one is drawn rather than cleared.
    constexpr uint32_t Grey = 0x2109u, Red = 0xF801u, Blue = 0x003Fu;
    writeList({colorImage(Image), scissor(0, 0, Width, Height), cycleType(3), otherModeLow(0),
               fillColor(Grey << 16 | Grey), fillRect(0, 0, Width - 1, Height - 1), fillColor(Red << 16 | Blue),
               fillRect(100, 100, 139, 139), fullSync(), end()});
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= 100 && x < 140 && y >= 100 && y < 140) {
            return (x & 1) == 0 ? Red : Blue;
        }
        return Grey;
    };
    // Around the block and inside it: the video filter shows each column
    // of a 1:1 image as it is.
    std::vector<std::pair<uint32_t, uint32_t>> points = uniformPoints(80, 80, 160, 160, expected);
    for (uint32_t y = 104; y < 136; y += 8) {
        for (uint32_t x = 104; x < 136; x += 3) {
            points.push_back({x, y});
        }
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    // The first frames of their applications.
    freshApplications = true;
    expectInBothModes(config, 1.0, points, expected);
}

TEST_F(FillOnlyFrames, ATextureAfterAFrameThatReadAFilledImageShowsItsOwnTexels) {
    // Frame 1 fills a 16-bit image red and reads 8 x 8 of it as the texture
    // of a rectangle at (100, 100); frame 2, in the same application, draws
    // the 8 x 8 texture of console memory, one the application has not had,
    // at (300, 220), one texel a pixel.
    constexpr uint32_t Offscreen = 0x140000, Red = 0xF801u, Variant = 5;
    const std::vector<Command> readImage = {
        {0xFF10013Fu, Offscreen}, cycleType(3), fillColor(Red << 16 | Red), fillRect(0, 0, Width - 1, Height - 1),
        pipeSync(), colorImage(Image), pointFilter(), otherModeLow(0), texel0Combine(), {0xE3001001u, 0},
        {0xFD10013Fu, Offscreen},                            // texture image: RGBA 16-bit, 320 wide
        {0xF5100400u, 0x07000000u}, loadSync(),              // load tile 7: 2 words a row
        {0xF4000000u, 0x07000000u | (7 * 4) << 12 | 7 * 4}, // s, t 0-7
        pipeSync(), {0xF5100400u, 0}, {0xF2000000u, (7 * 4) << 12 | 7 * 4}, cycleType(0)};
    std::vector<Command> first = readImage;
    const std::vector<Command> firstRect = textureRect(100 * 4, 100 * 4, 108 * 4, 108 * 4, 0, 0, 1 << 10, 1 << 10);
    first.insert(first.end(), firstRect.begin(), firstRect.end());
    std::vector<Command> second = {pointFilter(), otherModeLow(0), texel0Combine()};
    const std::vector<Command> load = loadTexture({});
    second.insert(second.end(), load.begin(), load.end());
    second.push_back(cycleType(0));
    const std::vector<Command> secondRect = textureRect(300 * 4, 220 * 4, 308 * 4, 228 * 4, 0, 0, 1 << 10, 1 << 10);
    second.insert(second.end(), secondRect.begin(), secondRect.end());
    auto block = [](uint32_t left, uint32_t top, const std::function<uint32_t(uint32_t, uint32_t)>& inside) {
        return [left, top, inside](uint32_t x, uint32_t y) -> uint32_t {
            return x >= left && x < left + 8 && y >= top && y < top + 8 ? inside(x - left, y - top) : 0x0001u;
        };
    };
    const Expected firstImage = block(100, 100, [](uint32_t, uint32_t) { return Red; });
    const Expected secondImage = block(300, 220, [](uint32_t x, uint32_t y) { return texel(x, y, Variant); });
    const Points firstPoints = uniformPoints(96, 96, 112, 112, firstImage);
    const Points secondPoints = uniformPoints(296, 216, 312, 232, secondImage);
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        withApplication(config, renderToRAM, 1.0, [&](Application& app) {
            writeList(frame(first));
            EXPECT_EQ(renderToRAM ? matchMemory(app, firstImage) : std::string(), "") << "console memory, frame 1";
            EXPECT_EQ(matchWindow(app, firstPoints, firstImage), "") << "window, frame 1";
            putTexture(TextureAddress, Variant);
            writeList(frame(second));
            EXPECT_EQ(renderToRAM ? matchMemory(app, secondImage) : std::string(), "") << "console memory, frame 2";
            EXPECT_EQ(matchWindow(app, secondPoints, secondImage), "") << "window, frame 2";
        });
    }
}

TEST_F(FillOnlyFrames, AFillIntoAn8BitImageWritesTheBytesOfTheFillWord) {
    // An 8-bit intensity image (FF88013F: format I, 8-bit, 320 wide) filled
    // with 0x66666666, then 0x11223344 on columns 5 to 22 of rows 10 to 17:
    // the fill writes its word's bytes over and over, so column x takes byte
    // x mod 4 of it, the first byte 0x11 on columns 0, 4, 8 and so on.
    // Then the shown 16-bit image, filled black, gets rows 8 to 19 of
    // columns 0 to 23 of the 8-bit image as an I8 texture, one texel a pixel
    // at (100, 100): intensity v as 5-bit v >> 3 in each colour.
    constexpr uint32_t Image8 = 0x180000;
    constexpr uint32_t Fill = 0x11223344u, Under = 0x66666666u;
    auto byteAt = [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t word = x >= 5 && x <= 22 && y >= 10 && y <= 17 ? Fill : Under;
        return word >> (24 - 8 * (x & 3)) & 0xFF;
    };
    std::vector<Command> list = {{0xFF88013Fu, Image8}, scissor(0, 0, Width, Height), noDither(), cycleType(3),
                                 otherModeLow(0), fillColor(Under), fillRect(0, 0, Width - 1, Height - 1), pipeSync(),
                                 fillColor(Fill), fillRect(5, 10, 22, 17), pipeSync(), colorImage(Image),
                                 fillColor(0x00010001u), fillRect(0, 0, Width - 1, Height - 1), pipeSync(),
                                 pointFilter(), texel0Combine(), {0xE3001001u, 0}, // no palette
                                 {0xFD88013Fu, Image8},                             // texture image: I, 8-bit, 320 wide
                                 {0xF5880600u, 0x07000000u},                        // load tile 7: 3 words a row
                                 loadSync(),
                                 {0xF4000000u | 8 * 4, 0x07000000u | (23 * 4) << 12 | 19 * 4}, // s 0-23, t 8-19
                                 pipeSync(),
                                 {0xF5880600u, 0},                                             // tile 0 alike
                                 {0xF2000000u | 8 * 4, (23 * 4) << 12 | 19 * 4},
                                 cycleType(0)};
    const std::vector<Command> rect = textureRect(100 * 4, 100 * 4, 124 * 4, 112 * 4, 0, 8 << 5, 1 << 10, 1 << 10);
    list.insert(list.end(), rect.begin(), rect.end());
    list.push_back(fullSync());
    list.push_back(end());
    writeList(list);
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= 100 && x < 124 && y >= 100 && y < 112) {
            const uint32_t i = byteAt(x - 100, y - 100 + 8) >> 3;
            return i << 11 | i << 6 | i << 1 | 1;
        }
        return 0x0001u;
    };
    auto bytesMismatch = [&] {
        std::string differences;
        uint32_t count = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const uint32_t got = rdram[(Image8 + y * Width + x) ^ 3];
                if (got != byteAt(x, y) && count++ < 8) {
                    char text[64];
                    std::snprintf(text, sizeof(text), "(%u, %u): %02X, not %02X; ", x, y, got, byteAt(x, y));
                    differences += text;
                }
            }
        }
        return count == 0 ? std::string() : differences + std::to_string(count) + " bytes differ";
    };
    // At the console's size the window shows each column as it is.
    std::vector<std::pair<uint32_t, uint32_t>> points = uniformPoints(80, 80, 150, 130, expected);
    for (uint32_t y = 101; y < 111; y += 3) {
        for (uint32_t x = 100; x < 124; x++) {
            points.push_back({x, y});
        }
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        withApplication(config, renderToRAM, 1.0, [&](Application& app) {
            const std::string memory = renderToRAM ? matchMemory(app, expected) : std::string();
            const std::string bytes = renderToRAM ? bytesMismatch() : std::string();
            const std::string shown = matchWindow(app, points, expected);
            EXPECT_EQ(memory, "") << "console memory, the 16-bit image";
            EXPECT_EQ(bytes, "") << "console memory, the 8-bit image";
            EXPECT_EQ(shown, "") << "window";
        });
    }
}

class Triangles : public FramePixels, public testing::WithParamInterface<bool> {};

TEST_P(Triangles, AFloorReachingBehindTheEyeIsDrawnDownToTheBottom) {
    // A yellow floor 100 below the eye, 100 wide, from 2000 in front of the
    // eye to 500 behind it; projection x' = x, y' = y, w' = -z (near 100,
    // far 10000) and the 320 x 240 viewport: screen x = 160 + 160 x / w,
    // y = 120 - 120 y / w. Its far edge lies on row 126 with x from 156 to
    // 164; nearer, at row r its sides are (r - 120) x 2 / 3 from column 160,
    // and it runs on past the bottom of the image.
    const bool renderToRAM = GetParam();
    // What the game left in the image: the frame clears nothing.
    constexpr uint16_t Leftover = 0x2109u;
    constexpr uint32_t Matrices = 0x18400, Viewport = 0x18480, Vertices = 0x19000;
    constexpr float Near = 100, Far = 10000;
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float projection[4][4] = {{1, 0, 0, 0},
                                    {0, 1, 0, 0},
                                    {0, 0, -(Far + Near) / (Far - Near), -1},
                                    {0, 0, -2 * Far * Near / (Far - Near), 0}};
    fixedMatrix(Matrices, identity);
    fixedMatrix(Matrices + 0x40, projection);
    const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) {
        put16(Viewport + 2 * i, uint16_t(viewport[i]));
    }
    const int16_t corners[4][3] = {{-50, -100, -2000}, {50, -100, -2000}, {-50, -100, 500}, {50, -100, 500}};
    for (uint32_t v = 0; v < 4; v++) {
        vertex(Vertices + 16 * v, corners[v][0], corners[v][1], 0xFFFF00FF);
        put16(Vertices + 16 * v + 4, uint16_t(corners[v][2]));
    }
    writeList({
        colorImage(Image),
        noDither(),
        {0xE3001A01u, 3u << 4},                 // no alpha dither
        {0xE2001E01u, 0},                       // no alpha compare
        scissor(0, 0, Width, Height),
        {0xE3001001u, 0},                       // no palette
        cycleType(0),
        {0xE200001Cu, 0x0F0A4000u},             // an opaque surface, no depth
        {0xFCFFFFFFu, 0xFFFE793Cu},             // shade in both cycles
        {0xD9000000u, 0x00200004u},             // shade, smooth; no culling
        {0xDA380003u, Matrices},                // load the model view
        {0xDA380007u, Matrices + 0x40},         // load the projection
        {0xDC080008u, Viewport},
        {0x01004008u, Vertices},                // vertices 0-3
        {0x05000204u, 0},                       // triangles (0, 1, 2) and (2, 1, 3)
        {0x05040206u, 0},
        fullSync(),
        end(),
    });
    for (uint32_t i = 0; i < Width * Height; i++) {
        put16(Image + 2 * i, Leftover);
    }
    constexpr uint16_t Yellow = 0xFFC1u;
    // A pixel's centre inside the floor, or outside it, by a pixel and a
    // half; 0 for those nearer its edge. Rows at the bottom are left out: a
    // near plane at 100 ends the floor on row 240 exactly.
    auto side = [](uint32_t x, uint32_t y) -> int {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        const float half = (cy - 120.0f) * 2.0f / 3.0f;
        const float inside = std::min(cy - 126.0f, half - std::fabs(cx - 160.0f));
        if (y >= 237 || std::fabs(inside) < 1.5f) {
            return 0;
        }
        return inside > 0 ? 1 : -1;
    };
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t { return side(x, y) > 0 ? Yellow : Leftover; };
    // The edge pixels are the rasteriser's: console memory is compared away
    // from them.
    auto memoryMismatch = [&] {
        std::string differences;
        uint32_t count = 0, inside = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const int s = side(x, y);
                inside += s > 0;
                if (s != 0 && pixel(x, y) != expected(x, y) && count++ < 8) {
                    char text[80];
                    std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, pixel(x, y),
                                  expected(x, y));
                    differences += text;
                }
            }
        }
        EXPECT_GT(inside, 8000u);
        return count == 0 ? std::string() : differences + std::to_string(count) + " pixels differ";
    };
    std::vector<std::pair<uint32_t, uint32_t>> points;
    for (const auto& [x, y] : uniformPoints(0, 0, Width, Height, expected)) {
        if (side(x - 1, y - 1) != 0 && side(x + 1, y + 1) != 0 && side(x - 1, y + 1) != 0 &&
            side(x + 1, y - 1) != 0 && side(x, y) != 0) {
            points.push_back({x, y});
        }
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    std::string memory;
    withApplication(config, renderToRAM, 1.0, [&](Application& app) {
        const std::string shown = matchWindow(app, points, expected);
        memory = memoryMismatch();
        EXPECT_EQ(shown, "") << "window";
    });
    if (renderToRAM) {
        EXPECT_EQ(memory, "") << "console memory";
        EXPECT_EQ(pixel(160, 200), Yellow);
        EXPECT_EQ(pixel(160, 235), Yellow);
    } else {
        // Console memory keeps what the game left.
        EXPECT_EQ(pixel(160, 200), Leftover);
    }
}

INSTANTIATE_TEST_SUITE_P(RenderToRAM, Triangles, testing::Bool());

// Vertices on screen pixels: the model view is the identity, the projection
// scales x and y by 1/64 and the viewport has a scale of 256 and a centre of
// (160, 120), so vertex (X, Y) lands on (160 + 4X, 120 - 4Y), exactly.
class ScreenTriangles : public FramePixels {
protected:
    void SetUp() override {
        FramePixels::SetUp();
        putScreenTransform();
    }

    // Vertex slot v at screen pixel (x, y), each a multiple of 4 from the centre.
    void screenVertex(uint32_t v, int32_t x, int32_t y, uint32_t rgba) { screenVertexAt(Vertices + 16 * v, x, y, rgba); }

    // Opaque shade in one cycle without depth, the geometry mode given, the
    // matrices and viewport, then vertices 0 to count - 1 and the triangles.
    static std::vector<Command> shadedTriangles(uint32_t geometryMode, uint32_t count,
                                                const std::vector<std::array<uint32_t, 3>>& triangles,
                                                uint32_t image = Image) {
        std::vector<Command> body = {
            {0xE3001A01u, 3u << 4},         // no alpha dither
            {0xE2001E01u, 0},               // no alpha compare
            {0xE3001001u, 0},               // no palette
            cycleType(0),
            {0xE200001Cu, 0x0F0A4000u},     // an opaque surface, no depth
            {0xFCFFFFFFu, 0xFFFE793Cu},     // shade in both cycles
            {0xD9000000u, geometryMode},
            {0xDA380003u, Matrices},        // load the model view
            {0xDA380007u, Matrices + 0x40}, // load the projection
            {0xDC080008u, ViewportAddress},
            {0x01000000u | count << 12 | (count * 2), Vertices},
        };
        for (const auto& t : triangles) {
            body.push_back({0x05000000u | t[0] * 2 << 16 | t[1] * 2 << 8 | t[2] * 2, 0});
        }
        return frame(body, image);
    }
};

class CulledFaces : public ScreenTriangles, public testing::WithParamInterface<bool> {};

TEST_P(CulledFaces, AFaceTheGameCullsStaysUndrawnBeforeItsOwnPipelineIsReady) {
    // Frame 1 draws a red triangle without culling. Frame 2 culls back faces
    // (shade | cull back: 0x404) and draws it again, then a green one whose
    // screen winding is the other way round: (112, 12), (192, 12), (112, 92)
    // has a negative cross product, it faces away. Its render state is new,
    // so its draw is not specialised yet.
    const bool renderToRAM = GetParam();
    constexpr uint16_t Red = 0xF801u, Black = 0x0001u;
    screenVertex(0, 12, 12, 0xFF0000FFu);
    screenVertex(1, 12, 92, 0xFF0000FFu);
    screenVertex(2, 92, 12, 0xFF0000FFu);
    screenVertex(3, 112, 12, 0x00FF00FFu);
    screenVertex(4, 192, 12, 0x00FF00FFu);
    screenVertex(5, 112, 92, 0x00FF00FFu);
    // 1 for a pixel centre a pixel and a half inside the red triangle, -1
    // for one as far outside it and inside the green one or outside both, 0
    // near an edge.
    auto side = [](uint32_t x, uint32_t y) -> int {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        auto inside = [&](float left) {
            return std::min({cx - left, cy - 12.0f, (left + 92.0f - cx - cy) / std::sqrt(2.0f)});
        };
        const float red = inside(12.0f), green = inside(112.0f);
        if (red > 1.5f) {
            return 1;
        }
        return red < -1.5f && green < -1.5f ? -1 : green > 1.5f ? -1 : 0;
    };
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t { return side(x, y) > 0 ? Red : Black; };
    auto memoryMismatch = [&](uint32_t image) {
        std::string differences;
        uint32_t count = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const uint32_t got = consoleHalf(image + (y * Width + x) * 2);
                if (side(x, y) != 0 && got != expected(x, y) && count++ < 8) {
                    char text[80];
                    std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, got, expected(x, y));
                    differences += text;
                }
            }
        }
        return count == 0 ? std::string() : differences + std::to_string(count) + " pixels differ";
    };
    std::vector<std::pair<uint32_t, uint32_t>> points;
    for (const auto& [x, y] : uniformPoints(0, 0, 220, 120, expected)) {
        if (side(x, y) != 0) {
            points.push_back({x, y});
        }
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, renderToRAM, 1.0, [&](Application& app) {
        // The window's frames keep to the uber programs (the inspector's
        // option), whenever the compile thread gets to the new state.
        app.workloadProcessor->ubershadersOnly = true;
        // Frame 1 goes to another image, which the video interface shows, then
        // the interface turns to the image of frame 2.
        constexpr uint32_t Other = Image + 0x40000;
        registers[1] = Other + Width * 2;
        writeList(shadedTriangles(0x00200004u, 3, {{0, 1, 2}}, Other));
        runFrame(app);
        registers[1] = Image + Width * 2;
        writeList(shadedTriangles(0x00000404u, 6, {{0, 1, 2}, {3, 4, 5}}));
        runFrame(app);
        const std::string memory = renderToRAM ? memoryMismatch(Image) : std::string();
        const std::string shown = matchWindowAfter([](int) {}, 0, 1, 50, points, expected);
        // Once the render state's own pipeline is there, it culls as well: frame
        // 3 is frame 2 again, into the other image.
        app.workloadProcessor->ubershadersOnly = false;
        app.shaderCache->waitForQueue();
        registers[1] = Other + Width * 2;
        writeList(shadedTriangles(0x00000404u, 6, {{0, 1, 2}, {3, 4, 5}}, Other));
        runFrame(app);
        const std::string specialised = renderToRAM ? memoryMismatch(Other) : std::string();
        const std::string specialisedShown = matchWindowAfter([](int) {}, 0, 1, 50, points, expected);
        EXPECT_EQ(memory, "") << "console memory";
        EXPECT_EQ(shown, "") << "window";
        EXPECT_EQ(specialised, "") << "console memory, specialised";
        EXPECT_EQ(specialisedShown, "") << "window, specialised";
    });
    if (renderToRAM) {
        EXPECT_EQ(pixel(125, 25), Black);
        EXPECT_EQ(pixel(25, 25), Red);
    }
}

INSTANTIATE_TEST_SUITE_P(RenderToRAM, CulledFaces, testing::Bool());

class NoisyCulledFaces : public ScreenTriangles, public testing::WithParamInterface<double> {
protected:
    // The colour dither given (bits 6-7 of the other-mode high word), alpha
    // dither noise, back faces culled: triangles (0, 1, 2) and (3, 4, 5) in
    // one cycle of shade.
    static std::vector<Command> noisyFaces(uint32_t colourDither) {
        return {
            {0xE3001801u, colourDither},
            {0xE3001A01u, 0x00000020u},     // alpha dither: noise
            {0xE2001E01u, 0},               // no alpha compare
            {0xE3001001u, 0},               // no palette
            cycleType(0),
            {0xE200001Cu, 0x0F0A4000u},     // an opaque surface, no depth
            {0xFCFFFFFFu, 0xFFFE793Cu},     // shade in both cycles
            {0xD9000000u, 0x00000404u},     // shade, cull back faces
            {0xDA380003u, Matrices},        // load the model view
            {0xDA380007u, Matrices + 0x40}, // load the projection
            {0xDC080008u, ViewportAddress},
            {0x01006000u | 6 * 2, Vertices}, // vertices 0-5
            {0x05000204u, 0},               // triangle (0, 1, 2)
            {0x0506080Au, 0},               // triangle (3, 4, 5)
        };
    }

    // One application at the test's scale: three frames with the uber
    // programs, then three with the render state's own, each followed by
    // afterFrame (given its number), each three by afterFrames.
    void noisyFrames(bool renderToRAM, const std::function<void(int)>& afterFrame,
                     const std::function<void()>& afterFrames = nullptr) {
        ApplicationConfiguration config;
        config.detectDataPath = false;
        withApplication(config, renderToRAM, GetParam(), [&](Application& app) {
            ASSERT_TRUE(app.emulatorConfig.dither.postBlendNoise);
            for (const bool specialised : {false, true}) {
                SCOPED_TRACE(specialised ? "specialised" : "uber programs");
                app.workloadProcessor->ubershadersOnly = !specialised;
                if (specialised) {
                    app.shaderCache->waitForQueue();
                }
                for (int f = 0; f < 3; f++) {
                    runFrame(app);
                    afterFrame(f);
                }
                if (afterFrames) {
                    afterFrames();
                }
            }
        });
    }
};

TEST_P(NoisyCulledFaces, TheNoiseAfterBlendingLeavesACulledFaceUndrawn) {
    // Colour and alpha dither noise (0x80 in the other-mode high word's bits
    // 6-7, 0x20 in bits 4-5), back faces culled (shade | cull back: 0x404):
    // the red triangle (12, 12), (12, 92), (92, 12) faces the viewer, the
    // green one (112, 12), (192, 12), (112, 92) turns its back and is not
    // drawn. The noise after blending goes on the red face alone, a step of
    // the 5-bit colour at most: red stays 31, green and blue 0 or 1. Where
    // the green face lies the black fill stays as it is, in console memory
    // and in the window.
    const uint32_t S = uint32_t(GetParam());
    constexpr uint16_t Black = 0x0001u;
    screenVertex(0, 12, 12, 0xFF0000FFu);
    screenVertex(1, 12, 92, 0xFF0000FFu);
    screenVertex(2, 92, 12, 0xFF0000FFu);
    screenVertex(3, 112, 12, 0x00FF00FFu);
    screenVertex(4, 192, 12, 0x00FF00FFu);
    screenVertex(5, 112, 92, 0x00FF00FFu);
    writeList(frame(noisyFaces(0x80u)));
    // 1 for a point (in console pixels) a pixel and a half inside the red
    // triangle, -1 for one as far inside the green one or outside both, 0
    // near an edge.
    auto side = [](float cx, float cy) -> int {
        auto inside = [&](float left) {
            return std::min({cx - left, cy - 12.0f, (left + 92.0f - cx - cy) / std::sqrt(2.0f)});
        };
        const float red = inside(12.0f), green = inside(112.0f);
        if (red > 1.5f) {
            return 1;
        }
        return red < -1.5f && green < -1.5f ? -1 : green > 1.5f ? -1 : 0;
    };
    auto memoryMismatch = [&] {
        std::string differences;
        uint32_t count = 0, back = 0, noisy = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const int s = side(float(x) + 0.5f, float(y) + 0.5f);
                const uint32_t got = pixel(x, y);
                back += s < 0 && x >= 112 && x < 192 && y < 92;
                noisy += s > 0 && got != 0xF801u;
                const bool right = s == 0 || (s < 0 ? got == Black : (got & ~0x0042u) == 0xF801u);
                if (!right && count++ < 8) {
                    char text[80];
                    std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %s; ", x, y, got,
                                  s < 0 ? "0001" : "red");
                    differences += text;
                }
            }
        }
        EXPECT_GT(back, 2000u);
        // The red face has its noise.
        EXPECT_GT(noisy, 100u);
        return count == 0 ? std::string() : differences + std::to_string(count) + " pixels differ";
    };
    // The window at the target's size, a point every third target pixel:
    // black exactly, or red give or take the noise.
    std::vector<std::tuple<uint32_t, uint32_t, int>> points;
    for (uint32_t y = 1; y < 110 * S; y += 3) {
        for (uint32_t x = 1; x < 220 * S; x += 3) {
            const int s = side((float(x) + 0.5f) / float(S), (float(y) + 0.5f) / float(S));
            if (s != 0) {
                points.push_back({x, y, s});
            }
        }
    }
    // Looked at until it shows the frame (the X server shows a present when
    // it gets to it); the noise is counted on the picture that does.
    uint32_t noisy = 0;
    auto windowLook = [&] {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        noisy = 0;
        if (!screenshot(rgb, w, h) || w != int(Width * S) || h != int(Height * S)) {
            return std::string("no screenshot");
        }
        std::string differences;
        uint32_t count = 0;
        for (const auto& [x, y, s] : points) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const bool right = s < 0 ? p[0] == 0 && p[1] == 0 && p[2] == 0 : p[0] >= 0xF0 && p[1] < 16 && p[2] < 16;
            noisy += s > 0 && (p[1] != 0 || p[2] != 0);
            if (!right && count++ < 8) {
                char text[80];
                std::snprintf(text, sizeof(text), "(%u, %u): %02X%02X%02X, not %s; ", x, y, p[0], p[1], p[2],
                              s < 0 ? "black" : "red");
                differences += text;
            }
        }
        return count == 0 ? std::string() : differences + std::to_string(count) + " points differ";
    };
    auto windowMismatch = [&] {
        std::string differences;
        ilvo_test::WindowLooks looks(1);
        for (int look = 0; looks.take(look); ++look) {
            SDL_Delay(look == 0 ? 100 : 20);
            differences = windowLook();
            if (differences.empty()) break;
        }
        EXPECT_GT(noisy, 10u) << "the red face's noise";
        return differences;
    };
    ASSERT_TRUE(resizeWindow(int(Width * S), int(Height * S)));
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        noisyFrames(renderToRAM, [&](int f) {
            if (renderToRAM) {
                EXPECT_EQ(memoryMismatch(), "") << "console memory, frame " << f;
            }
            EXPECT_EQ(windowMismatch(), "") << "window, frame " << f;
        });
    }
}

TEST_P(NoisyCulledFaces, WhereNoDrawLandsConsoleMemoryKeepsItsWords) {
    // The two faces in grey, colour and alpha noise on, back faces culled,
    // over an image that holds 0xE739 (28 in each five-bit channel) and is
    // not filled: the front face shows grey (128, 16 in five bits) give or
    // take a step of noise; every pixel no draw covers, the culled face's
    // among them, keeps the word in console memory. Noise there would move
    // most of them: 28 stands for 231, and any noise above 0 makes it 29.
    // The magic-square dither alike.
    constexpr uint16_t Held = 0xE739u;
    for (uint32_t v : {0u, 1u, 2u}) {
        screenVertex(v, v == 2 ? 92 : 12, v == 1 ? 92 : 12, 0x808080FFu);
        screenVertex(v + 3, v == 1 ? 192 : 112, v == 2 ? 92 : 12, 0x808080FFu);
    }
    // No fill: the image keeps the word wherever nothing draws.
    auto writeFrame = [&](uint32_t colourDither) {
        std::vector<Command> list = {colorImage(Image), scissor(0, 0, Width, Height)};
        const std::vector<Command> body = noisyFaces(colourDither);
        list.insert(list.end(), body.begin(), body.end());
        list.push_back(fullSync());
        list.push_back(end());
        writeList(list);
    };
    // 1 for a pixel centre a pixel and a half inside the front face, -1 for
    // one as far outside it, 0 near its edges.
    auto side = [](uint32_t x, uint32_t y) -> int {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        const float inside = std::min({cx - 12.0f, cy - 12.0f, (104.0f - cx - cy) / std::sqrt(2.0f)});
        return inside > 1.5f ? 1 : inside < -1.5f ? -1 : 0;
    };
    auto memoryMismatch = [&] {
        std::string differences;
        uint32_t count = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const int s = side(x, y);
                const uint32_t got = pixel(x, y);
                auto grey = [](uint32_t c) { return c >= 15 && c <= 17; };
                const bool front = grey(got >> 11 & 31) && grey(got >> 6 & 31) && grey(got >> 1 & 31);
                const bool right = s == 0 || (s < 0 ? got == Held : front);
                if (!right && count++ < 8) {
                    char text[80];
                    std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %s; ", x, y, got, s < 0 ? "E739" : "grey");
                    differences += text;
                }
            }
        }
        return count == 0 ? std::string() : differences + std::to_string(count) + " pixels differ";
    };
    // The window shows the culled face as the image around it, looked at
    // until it does (the X server shows a present when it gets to it).
    auto windowLook = [&] {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        if (!screenshot(rgb, w, h) || w != int(Width) || h != int(Height)) {
            return ~0u;
        }
        auto at = [&](uint32_t x, uint32_t y) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            return std::array<uint8_t, 3>{p[0], p[1], p[2]};
        };
        uint32_t differ = 0;
        for (uint32_t y = 16; y < 60; y += 3) {
            for (uint32_t x = 116; x < 176 - y; x += 3) {
                differ += at(x, y) != at(260, 180);
            }
        }
        return differ;
    };
    auto windowMismatch = [&] {
        uint32_t differ = ~0u;
        ilvo_test::WindowLooks looks(1);
        for (int look = 0; looks.take(look) && differ != 0; ++look) {
            SDL_Delay(look == 0 ? 100 : 20);
            differ = windowLook();
        }
        return differ;
    };
    // Colour dither noise (2) or the magic square (0), render to RAM or not.
    for (const uint32_t run : {0u, 1u, 2u, 3u}) {
        const uint32_t colourDither = run < 2 ? 0x80u : 0x00u;
        const bool renderToRAM = run % 2 == 0;
        SCOPED_TRACE(colourDither != 0 ? "noise" : "magic square");
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        writeFrame(colourDither);
        for (uint32_t i = 0; i < Width * Height; i++) {
            put16(Image + 2 * i, Held);
        }
        noisyFrames(
            renderToRAM,
            [&](int f) {
                if (renderToRAM) {
                    EXPECT_EQ(memoryMismatch(), "") << "console memory, frame " << f;
                } else {
                    EXPECT_EQ(pixel(40, 40), Held) << "console memory, frame " << f;
                }
            },
            [&] { EXPECT_EQ(windowMismatch(), 0u) << "window"; });
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, NoisyCulledFaces, testing::Values(1.0, 2.0, 3.0));

class TriangleEdges : public ScreenTriangles, public testing::WithParamInterface<double> {
protected:
    // A game's projection: x' = x / 160 - 1 and y' = 1 - y / 120 in 16.16
    // fixed point, the two scales stored as the sixty-five-thousandths
    // given; with the full-screen viewport (scale and centre (160, 120))
    // vertex (x, y) lands on (x x 160 x xScale / 65536, y x 120 x yScale /
    // 65536).
    void gameProjection(uint32_t xScale, uint32_t yScale) {
        const float projection[4][4] = {{float(xScale) / 65536, 0, 0, 0},
                                        {0, -float(yScale) / 65536, 0, 0},
                                        {0, 0, 1, 0},
                                        {-1, 1, 0, 1}};
        fixedMatrix(Matrices + 0x40, projection);
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            put16(ViewportAddress + 2 * i, uint16_t(viewport[i]));
        }
    }
};

TEST_P(TriangleEdges, AQuadCoversThePixelsOfAFillWithTheSameEdges) {
    // A yellow quad of two triangles whose edges the console puts on whole
    // pixels: as a fill rectangle with those edges it covers the columns
    // from its left edge up to its right one, and the rows likewise.
    const double scale = GetParam();
    constexpr uint16_t Yellow = 0xFFC1u, Black = 0x0001u;
    struct Case {
        const char* name;
        std::function<void()> place;
        // The fill's edges: columns left to right - 1, rows top to bottom - 1.
        uint32_t left, top, right, bottom;
    };
    const Case cases[] = {
        {"vertices on whole pixels exactly",
         [&] {
             screenVertex(0, 100, 100, 0xFFFF00FFu);
             screenVertex(1, 140, 100, 0xFFFF00FFu);
             screenVertex(2, 100, 140, 0xFFFF00FFu);
             screenVertex(3, 140, 140, 0xFFFF00FFu);
         },
         100, 100, 140, 140},
        // The full-screen viewport (scale and centre (160, 120)) and an
        // orthographic projection of 2/320 and 2/240 in 16.16 fixed point:
        // 409.6 and 546.1 sixty-five-thousandths, cut to 409 and 546. Vertex
        // x = -60 lands on 160 - 160 x 60 x 409 / 65536 = 100.09, -20 on
        // 140.03; y = 20 on 120 - 120 x 20 x 546 / 65536 = 100.005, -20 on
        // 139.995. The console keeps screen positions in quarter pixels,
        // cut: 100.0, 140.0, 100.0 and 139.75.
        {"vertices a little off whole pixels, as a game's projection puts them",
         [&] {
             const float projection[4][4] = {
                 {2.0f / 320, 0, 0, 0}, {0, 2.0f / 240, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
             fixedMatrix(Matrices + 0x40, projection);
             const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
             for (uint32_t i = 0; i < 8; i++) {
                 put16(ViewportAddress + 2 * i, uint16_t(viewport[i]));
             }
             vertex(Vertices + 0, -60, 20, 0xFFFF00FFu);
             vertex(Vertices + 16, -20, 20, 0xFFFF00FFu);
             vertex(Vertices + 32, -60, -20, 0xFFFF00FFu);
             vertex(Vertices + 48, -20, -20, 0xFFFF00FFu);
         },
         100, 100, 140, 140},
        // 1/160 and 1/120 stored rounded up, as 410 and 547: a unit is
        // 160 x 410 / 65536 = 1.000977 pixels across and 120 x 547 / 65536 =
        // 1.001587 down. x = 100 lands on 100.098, 140 on 140.137, y = 100 on
        // 100.159, 140 on 140.222: a fifth of a pixel past the edges at two
        // and three times the console's size. Cut to quarter pixels: 100.0
        // and 140.0 across and down.
        {"vertices a little past whole pixels, by a projection rounded up",
         [&] {
             gameProjection(410, 547);
             vertex(Vertices + 0, 100, 100, 0xFFFF00FFu);
             vertex(Vertices + 16, 140, 100, 0xFFFF00FFu);
             vertex(Vertices + 32, 100, 140, 0xFFFF00FFu);
             vertex(Vertices + 48, 140, 140, 0xFFFF00FFu);
         },
         100, 100, 140, 140},
        // x = 245 lands on 245 x 1.000977 = 245.239, 255 on 255.249: cut to
        // 245.0 and 255.0, not rounded to the nearer quarter, 245.25.
        {"vertices almost a quarter pixel past whole pixels",
         [&] {
             gameProjection(410, 547);
             vertex(Vertices + 0, 245, 100, 0xFFFF00FFu);
             vertex(Vertices + 16, 255, 100, 0xFFFF00FFu);
             vertex(Vertices + 32, 245, 140, 0xFFFF00FFu);
             vertex(Vertices + 48, 255, 140, 0xFFFF00FFu);
         },
         245, 100, 255, 140},
    };
    // A window of the target's size shows each of its pixels as it is: the
    // columns and rows on both sides of each edge are looked at, in target
    // pixels. Console memory is drawn at the console's size.
    const uint32_t S = uint32_t(scale);
    ASSERT_TRUE(resizeWindow(int(Width * S), int(Height * S)));
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const Case& c : cases) {
        c.place();
        writeList(shadedTriangles(0x00200004u, 4, {{0, 1, 2}, {2, 1, 3}}));
        SCOPED_TRACE(c.name);
        auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
            return x >= c.left && x < c.right && y >= c.top && y < c.bottom ? Yellow : Black;
        };
        const uint32_t left = c.left * S, top = c.top * S, right = c.right * S, bottom = c.bottom * S;
        auto shown = [&](uint32_t x, uint32_t y) -> uint32_t {
            return x >= left && x < right && y >= top && y < bottom ? Yellow : Black;
        };
        std::vector<std::pair<uint32_t, uint32_t>> points;
        for (uint32_t y = top + 4; y + 4 < bottom; y += 8) {
            for (uint32_t x : {left - 1, left, right - 1, right}) {
                points.push_back({x, y});
            }
        }
        for (uint32_t x = left + 2; x + 2 < right; x += 4) {
            for (uint32_t y : {top - 1, top, bottom - 1, bottom}) {
                points.push_back({x, y});
            }
        }
        for (uint32_t y = top - 8; y < bottom + 8; y += 5) {
            for (uint32_t x = left - 8; x < right + 8; x += 5) {
                points.push_back({x, y});
            }
        }
        expectInBothModes(config, scale, points, expected, shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, TriangleEdges, testing::Values(1.0, 2.0, 3.0));

// A 16:9 window: the image is widened by 4/3 and proportional rectangles are
// narrowed by 3/4 towards their origins; how far towards them is the
// extended aspect's weight.
struct WideCase {
    const char* name;
    UserConfiguration::AspectRatio extended;
    double extendedTarget;
    // Columns in target pixels of the left- and right-anchored fills and
    // texture rectangles, worked from the weight below.
    int32_t fillLeft[2], fillRight[2], texLeft[2], texRight[2];
};

class WideWindow : public FramePixels, public testing::WithParamInterface<WideCase> {
protected:
    static constexpr int WindowWidth = 640, WindowHeight = 360;

    void SetUp() override {
        FramePixels::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(resizeWindow(WindowWidth, WindowHeight));
    }
};

TEST_P(WideWindow, FillsAndTextureRectanglesAnchoredToAnEdgeStayInsideTheScissorOfTheWholeImage) {
    // Blue everywhere, then on rows 20 to 59 three fills: green anchored left
    // (x 10 to 49), red unaligned (60 to 99), yellow anchored right (270 to
    // 309); on rows 80 to 119 two magenta texture rectangles, one anchored
    // left (10 to 49), one right (270 to 309). The scissor is the whole image.
    const WideCase& c = GetParam();
    constexpr uint32_t Blue = 0x003Fu, Green = 0x07C1u, Red = 0xF801u, Yellow = 0xFFC1u, Magenta = 0xF83Fu;
    for (uint32_t i = 0; i < 64; i++) {
        put16(TextureAddress + 2 * i, uint16_t(Magenta));
    }
    constexpr uint32_t Left = 0, Right = 1024; // origins: 1/1024 of the width
    auto corners = [](int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) -> Command {
        return {uint32_t(uint16_t(ulx * 4)) << 16 | uint16_t(uly * 4), uint32_t(uint16_t(lrx * 4)) << 16 | uint16_t(lry * 4)};
    };
    // Extended fill and texture rectangles: coordinates from their origin,
    // a fill's lower right is its last pixel.
    auto alignedFill = [&](uint32_t origin, int32_t ulx, int32_t lrx) -> std::vector<Command> {
        return {{0x64000003u, origin << 12 | origin}, corners(ulx, 20, lrx, 59)};
    };
    auto alignedTexture = [&](uint32_t origin, int32_t ulx, int32_t lrx) -> std::vector<Command> {
        return {{0x64000002u, origin << 15 | origin << 3}, corners(ulx, 80, lrx, 120), {0, 0x80u << 16 | 0x80u}};
    };
    std::vector<Command> body = {{0xE0494C64u, 0x10000064u}, // the extended commands at 0x64
                                 fillColor(Blue << 16 | Blue), fillRect(0, 0, Width - 1, Height - 1),
                                 fillColor(Green << 16 | Green)};
    for (const auto& list : {alignedFill(Left, 10, 49), std::vector<Command>{fillColor(Red << 16 | Red),
                                                                               fillRect(60, 20, 99, 59),
                                                                               fillColor(Yellow << 16 | Yellow)},
                             alignedFill(Right, 270 - 320, 309 - 320),
                             std::vector<Command>{pipeSync(), pointFilter(), otherModeLow(0), texel0Combine()},
                             loadTexture({}), std::vector<Command>{cycleType(0)}, alignedTexture(Left, 10, 50),
                             alignedTexture(Right, 270 - 320, 310 - 320)}) {
        body.insert(body.end(), list.begin(), list.end());
    }
    writeList(frame(body));

    // Console memory has the image at its own proportions.
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        const bool edges = (x >= 10 && x < 50) || (x >= 270 && x < 310);
        if (y >= 20 && y < 60) {
            return x >= 60 && x < 100 ? Red : x >= 10 && x < 50 ? Green : x >= 270 && x < 310 ? Yellow : Blue;
        }
        return y >= 80 && y < 120 && edges ? Magenta : Blue;
    };
    // The window shows the 428-pixel-wide target at 640 / 428 window pixels
    // a target pixel, rows at 1.5. The unaligned fill is narrowed towards the
    // centre, 160: columns (60 - 160) x 3/4 + 160 = 85 to 115 in console
    // pixels, 113.7 to 153.8 in the target's (below), rounded outwards.
    struct Block {
        int32_t left, top, right, bottom;
        uint32_t colour;
    };
    const Block blocks[] = {
        {c.fillLeft[0], 20, c.fillLeft[1], 60, Green},   {113, 20, 154, 60, Red},
        {c.fillRight[0], 20, c.fillRight[1], 60, Yellow}, {c.texLeft[0], 80, c.texLeft[1], 120, Magenta},
        {c.texRight[0], 80, c.texRight[1], 120, Magenta},
    };
    // 0 for points within two target pixels of a block's edge.
    auto shown = [&](uint32_t x, uint32_t y) -> uint32_t {
        const float tx = (float(x) + 0.5f) * 428.0f / 640.0f, ty = (float(y) + 0.5f) / 1.5f;
        for (const Block& b : blocks) {
            const float inside = std::min({tx - float(b.left), float(b.right) - tx, ty - float(b.top),
                                           float(b.bottom) - ty});
            if (inside > 2.0f) {
                return b.colour;
            }
            if (inside > -2.0f) {
                return 0;
            }
        }
        return Blue;
    };
    std::vector<std::pair<uint32_t, uint32_t>> points;
    for (uint32_t y = 3; y < 200; y += 4) {
        for (uint32_t x = 3; x + 3 < uint32_t(WindowWidth); x += 4) {
            if (shown(x, y) != 0) {
                points.push_back({x, y});
            }
        }
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        // The aspect as a user sets it.
        withApplication(
            config, renderToRAM, 1.0,
            [&](Application& app) {
                const std::string memory = renderToRAM ? matchMemory(app, expected) : std::string();
                const std::string window = matchWindow(app, points, shown);
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(window, "") << "window";
            },
            [&](Application& app) {
                app.userConfig.aspectRatio = UserConfiguration::AspectRatio::Expand;
                app.userConfig.extAspectRatio = c.extended;
                app.userConfig.extAspectTarget = c.extendedTarget;
            });
    }
}

// The target is 320 x 4/3 = 426.7 wide, made even: 428, so a console pixel
// is 428 / 320 = 1.3375 target pixels wide; its column of x is 1.3375 x
// ((x - a) x 3/4 + a) for an anchor a. Weight 1 (extended aspect Expand): the
// anchors are the image's edges, 0 and 320. At an extended aspect of 1.5 the
// weight is (1.5 - 4/3) / (16/9 - 4/3) = 3/8: the anchors lie 3/8 of the way
// from the centre, at 100 and 220. Fills round outwards, texture rectangles
// to the nearest pixel; e.g. the right fill at 1.5 runs from 1.3375 x 257.5 =
// 344.4 to 1.3375 x 287.5 = 384.5.
INSTANTIATE_TEST_SUITE_P(
    Aspects, WideWindow,
    testing::Values(WideCase{"expand", UserConfiguration::AspectRatio::Expand, 16.0 / 9.0, {10, 51}, {377, 418},
                             {10, 50}, {378, 418}},
                    WideCase{"oneAndAHalf", UserConfiguration::AspectRatio::Manual, 1.5, {43, 84}, {344, 385},
                             {43, 84}, {344, 385}}),
    [](const testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });


// What the game left in the image before the frames: a grey no fill makes.
constexpr uint32_t Leftover = 0x2109u;

class UndrawnRows : public FramePixels, public testing::WithParamInterface<double> {
protected:
    void fillImage(uint32_t colour) {
        for (uint32_t i = 0; i < Width * Height; i++) {
            put16(Image + 2 * i, uint16_t(colour));
        }
    }
};

TEST_P(UndrawnRows, RowsAFrameDoesNotDrawShowWhatConsoleMemoryHolds) {
    // A fill of rows 20 to 59 alone: the video interface shows the other rows
    // as console memory holds them.
    const double scale = GetParam();
    constexpr uint32_t Green = 0x07C1u;
    writeList({colorImage(Image), scissor(0, 0, Width, Height), cycleType(3), fillColor(Green << 16 | Green),
               fillRect(0, 20, Width - 1, 59), fullSync(), end()});
    auto expected = [](uint32_t, uint32_t y) -> uint32_t { return y >= 20 && y < 60 ? Green : Leftover; };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "no render to RAM");
        fillImage(Leftover);
        withApplication(config, renderToRAM, scale, [&](Application& app) {
            // Without render to RAM console memory keeps what the game left.
            const std::string memory =
                matchMemory(app, renderToRAM ? std::function<uint32_t(uint32_t, uint32_t)>(expected)
                                             : [](uint32_t, uint32_t) -> uint32_t { return Leftover; });
            const std::string shown = matchWindow(app, uniformPoints(0, 0, Width, Height, expected), expected);
            EXPECT_EQ(memory, "") << "console memory";
            EXPECT_EQ(shown, "") << "window";
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, UndrawnRows, testing::Values(1.0, 2.0));

// Two frames with the game's processor drawing between them, each frame of
// fill rectangles alone or drawn by the GPU as well (a texture rectangle).
struct FrameOrder {
    const char* name;
    bool firstDrawn, secondDrawn;
    // Frame 1's fill covers rows 0 to this one.
    uint32_t firstBottom = Height;
};

TEST_F(UndrawnRows, ABlockTheProcessorDrawsBetweenTwoFramesStaysInEveryOrderOfFrames) {
    // Frame 1 fills the image green (or its rows above 60), the processor
    // paints a red block, frame 2 fills rows 20 to 59 blue.
    constexpr uint32_t Green = 0x07C1u, Blue = 0x003Fu, Red = 0xF801u;
    auto frameList = [&](bool drawn, uint32_t colour, uint32_t top, uint32_t bottom) {
        std::vector<Command> list = {colorImage(Image), scissor(0, 0, Width, Height), noDither(), cycleType(3),
                                     fillColor(colour << 16 | colour), fillRect(0, top, Width - 1, bottom),
                                     pipeSync()};
        if (drawn) {
            const std::vector<Command> extra = {pointFilter(), otherModeLow(0), texel0Combine()};
            list.insert(list.end(), extra.begin(), extra.end());
            const std::vector<Command> load = loadTexture({});
            list.insert(list.end(), load.begin(), load.end());
            list.push_back(cycleType(0));
            const std::vector<Command> rect =
                textureRect(300 * 4, 220 * 4, 308 * 4, 228 * 4, 0, 0, 1 << 10, 1 << 10);
            list.insert(list.end(), rect.begin(), rect.end());
        }
        list.push_back(fullSync());
        list.push_back(end());
        return list;
    };
    const FrameOrder orders[] = {
        {"fill-only, then fill-only", false, false},
        {"fill-only, then drawn", false, true},
        {"drawn, then fill-only", true, false},
        {"drawn, then drawn", true, true},
        // The block lies in rows frame 1 took from console memory.
        {"a band fill-only, then fill-only", false, false, 60},
    };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const FrameOrder& order : orders) {
        for (const bool renderToRAM : {true, false}) {
            SCOPED_TRACE(std::string(order.name) + (renderToRAM ? ", render to RAM" : ", no render to RAM"));
            auto inBlock = [](uint32_t x, uint32_t y) { return x >= 100 && x < 140 && y >= 100 && y < 140; };
            const bool textured = order.firstDrawn || order.secondDrawn;
            auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
                if (textured && x >= 300 && x < 308 && y >= 220 && y < 228) {
                    return texel(x - 300, y - 220);
                }
                if (y >= 20 && y < 60) {
                    return Blue;
                }
                return inBlock(x, y) ? Red : y < order.firstBottom ? Green : Leftover;
            };
            fillImage(Leftover);
            withApplication(config, renderToRAM, 1.0, [&](Application& app) {
                writeList(frameList(order.firstDrawn, Green, 0, order.firstBottom - 1));
                runFrame(app);
                for (uint32_t y = 100; y < 140; y++) {
                    for (uint32_t x = 100; x < 140; x++) {
                        put16(Image + (y * Width + x) * 2, uint16_t(Red));
                    }
                }
                writeList(frameList(order.secondDrawn, Blue, 20, 59));
                runFrame(app);
                // Console memory after frame 2: the frames' pixels with render to
                // RAM, what the game left and the block without.
                uint32_t wrong = 0;
                std::string memory;
                for (uint32_t y = 0; y < Height; y++) {
                    for (uint32_t x = 0; x < Width; x++) {
                        const uint32_t want = renderToRAM ? expected(x, y) : inBlock(x, y) ? Red : Leftover;
                        if (pixel(x, y) != want && wrong++ < 4) {
                            char text[64];
                            std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, pixel(x, y), want);
                            memory += text;
                        }
                    }
                }
                // Frame 2's picture, looked at for a second, with or without
                // render to RAM.
                const std::string shown =
                    matchWindowAfter([](int) {}, 0, 1, 50, uniformPoints(0, 0, Width, Height, expected), expected);
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(shown, "") << "window";
            });
        }
    }
}

// Depth images, primitive colours and triangle quads: the pieces the frames
// below build their lists of.
constexpr uint32_t Depth = 0x140000;
// An image the VI shows while the frames draw into another.
constexpr uint32_t Elsewhere = 0x170000;

Command depthImage(uint32_t address) { return {0xFE000000u, address}; }
// The primitive depth: z in the upper half, delta z 0.
Command primDepth(uint32_t z) { return {0xEE000000u, z << 16}; }
Command primColor(uint32_t rgba) { return {0xFA000000u, rgba}; }
// Colour and alpha = the primitive colour in both cycles: (0 - 0) x 0 + primitive.
Command primCombine() {
    constexpr uint32_t a = 15, b = 15, c = 31, d = 3, aa = 7, ab = 7, ac = 7, ad = 3;
    return {0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c,
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad};
}

// Other-mode low words: an opaque surface (the blender passes the colour in
// both cycles, forced) with depth compare (0x10), update (0x20), the
// primitive's depth (0x04) and decal depth (0xC00); and the anti-aliased
// z-buffered opaque surface (anti-aliasing, compare, update, image read,
// coverage times alpha; colour in x alpha in + memory x memory alpha).
constexpr uint32_t Opaque = 0x0F0A4000u, Compare = 0x10, Update = 0x20, PrimZ = 0x04, Decal = 0xC00;
constexpr uint32_t AntiAliasedDepthOpaque = 0x00552078u;

// A screen rectangle [left, right) x [top, bottom) and its colour.
struct Quad {
    uint32_t left, top, right, bottom;
    uint32_t rgba;
    // The colour as the RDP stores it in a 16-bit image (5-5-5-1, full coverage).
    uint32_t pixel() const {
        return (rgba >> 27 & 31) << 11 | (rgba >> 19 & 31) << 6 | (rgba >> 11 & 31) << 1 | (rgba & 0xFF ? 1 : 0);
    }
    bool contains(uint32_t x, uint32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    // Within two pixels of an edge: the rasteriser's edge rules, not
    // worked out here.
    bool nearEdge(uint32_t x, uint32_t y) const {
        auto near = [](uint32_t a, uint32_t edge) { return a + 2 >= edge && a <= edge + 2; };
        const bool acrossRows = y + 2 >= top && y <= bottom + 2, acrossColumns = x + 2 >= left && x <= right + 2;
        return (acrossRows && (near(x, left) || near(x, right))) ||
               (acrossColumns && (near(y, top) || near(y, bottom)));
    }
};

constexpr uint32_t Red = 0xFF0000FFu, Green = 0x00FF00FFu, Blue = 0x0000FFFFu, Yellow = 0xFFFF00FFu,
                   Magenta = 0xFF00FFFFu, Cyan = 0x00FFFFFFu;

class DepthFrames : public FramePixels {
protected:
    static constexpr uint32_t Matrices = 0x18400, Viewport = 0x18480, Vertices = 0x19000;
    uint32_t quadCount = 0;

    void SetUp() override {
        FramePixels::SetUp();
        // Identity model view; a projection that maps x +-160 and y +-120
        // to the image's edges and z to depth: vertex (x, y) lands on pixel
        // corner (160 + x, 120 - y).
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const float ortho[4][4] = {{1.0f / 160, 0, 0, 0}, {0, 1.0f / 120, 0, 0}, {0, 0, 1.0f / 512, 0}, {0, 0, 0, 1}};
        fixedMatrix(Matrices, identity);
        fixedMatrix(Matrices + 0x40, ortho);
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            put16(Viewport + 2 * i, uint16_t(viewport[i]));
        }
    }

    // The list's start: colour image, scissor, no dither, the colour image
    // filled black.
    static std::vector<Command> begin() {
        return {colorImage(Image), scissor(0, 0, Width, Height), noDither(), {0xE3001A01u, 3u << 4},
                {0xE3001001u, 0}, cycleType(3), otherModeLow(0), fillColor(0x00010001u),
                fillRect(0, 0, Width - 1, Height - 1), pipeSync()};
    }

    // The depth image cleared by fills of columns [left, right) with the
    // word; the colour image and the depth image set again after.
    static std::vector<Command> depthClear(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& columns) {
        std::vector<Command> list = {colorImage(Depth), cycleType(3), otherModeLow(0)};
        for (const auto& [left, right, word] : columns) {
            list.push_back(fillColor(word << 16 | word));
            list.push_back(fillRect(left, 0, right - 1, Height - 1));
            list.push_back(pipeSync());
        }
        list.push_back(colorImage(Image));
        list.push_back(depthImage(Depth));
        return list;
    }

    // One-cycle drawing of the primitive colour, the RSP set up for screen
    // coordinates; the geometry mode's depth buffer bit when shaded depth is
    // used.
    std::vector<Command> drawSetUp() const {
        return {cycleType(0), primCombine(), {0xD9000000u, 0x00000005u}, {0xDA380003u, Matrices},
                {0xDA380007u, Matrices + 0x40}, {0xDC080008u, Viewport}};
    }

    // The quad's four vertices (at z 0) in memory and its two triangles.
    std::vector<Command> quad(const Quad& q, uint32_t mode, uint32_t z = 0) {
        const uint32_t at = Vertices + 64 * quadCount++;
        const int16_t l = int16_t(int32_t(q.left) - 160), r = int16_t(int32_t(q.right) - 160);
        const int16_t t = int16_t(120 - int32_t(q.top)), b = int16_t(120 - int32_t(q.bottom));
        vertex(at, l, t, 0xFFFFFFFF);
        vertex(at + 16, r, t, 0xFFFFFFFF);
        vertex(at + 32, l, b, 0xFFFFFFFF);
        vertex(at + 48, r, b, 0xFFFFFFFF);
        return {pipeSync(), otherModeLow(mode), primColor(q.rgba), primDepth(z), {0x01004008u, at},
                {0x05000204u, 0}, {0x05040206u, 0}};
    }

    static std::vector<Command> finish(std::vector<Command> list) {
        list.push_back(fullSync());
        list.push_back(end());
        return list;
    }

    // Console memory against the expected image away from the quads'
    // edges; the first differences are described.
    std::string memoryAwayFromEdges(const std::vector<Quad>& quads,
                                    const std::function<uint32_t(uint32_t, uint32_t)>& expected) const {
        std::string differences;
        uint32_t count = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const bool edge = std::any_of(quads.begin(), quads.end(), [&](const Quad& q) { return q.nearEdge(x, y); });
                if (!edge && pixel(x, y) != expected(x, y) && count++ < 8) {
                    char text[80];
                    std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, pixel(x, y), expected(x, y));
                    differences += text;
                }
            }
        }
        return count == 0 ? std::string() : differences + std::to_string(count) + " pixels differ";
    }

    // The window's uniform points away from the quads' edges.
    static std::vector<std::pair<uint32_t, uint32_t>> pointsAwayFromEdges(
        const std::vector<Quad>& quads, const std::function<uint32_t(uint32_t, uint32_t)>& expected) {
        std::vector<std::pair<uint32_t, uint32_t>> points;
        for (const auto& point : uniformPoints(0, 0, Width, Height, expected)) {
            if (std::none_of(quads.begin(), quads.end(),
                             [&](const Quad& q) { return q.nearEdge(point.first, point.second); })) {
                points.push_back(point);
            }
        }
        return points;
    }

    // The window made n times the image: the centres of the uniform points
    // away from the quads' edges in its pixels, and what each shows.
    struct ScaledWindow {
        Points points;
        Expected colours;
    };
    testing::AssertionResult scaledWindow(uint32_t n, const std::vector<Quad>& quads, const Expected& expected,
                                          ScaledWindow& out) {
        if (!resizeWindow(int(Width * n), int(Height * n))) {
            return testing::AssertionFailure() << "the window not made " << n << " times the image";
        }
        out.points.clear();
        for (const auto& [x, y] : pointsAwayFromEdges(quads, expected)) {
            out.points.push_back({x * n + n / 2, y * n + n / 2});
        }
        out.colours = [n, expected](uint32_t x, uint32_t y) { return expected(x / n, y / n); };
        return testing::AssertionSuccess();
    }

    // At each scale from 1 to 3 (the window that many times the image), with
    // render to RAM and without: run gets the application, the mode and the
    // window's points.
    void atEveryScale(const std::vector<Quad>& quads, const Expected& expected,
                      const std::function<void(Application&, bool, const ScaledWindow&)>& run) {
        ApplicationConfiguration config;
        config.detectDataPath = false;
        for (const uint32_t n : {1u, 2u, 3u}) {
            ScaledWindow window;
            ASSERT_TRUE(scaledWindow(n, quads, expected, window));
            for (const bool renderToRAM : {true, false}) {
                SCOPED_TRACE("scale " + std::to_string(n) + (renderToRAM ? ", render to RAM" : ", no render to RAM"));
                withApplication(config, renderToRAM, double(n),
                                [&](Application& app) { run(app, renderToRAM, window); });
            }
        }
    }

    // Console memory's depth image against the expected words away from the
    // quads' edges; the first differences are described.
    std::string depthAwayFromEdges(const std::vector<Quad>& quads, const Expected& expected) const {
        std::string differences;
        uint32_t count = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const bool edge = std::any_of(quads.begin(), quads.end(), [&](const Quad& q) { return q.nearEdge(x, y); });
                const uint32_t got = consoleHalf(Depth + (y * Width + x) * 2);
                if (!edge && got != expected(x, y) && count++ < 8) {
                    char text[80];
                    std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, got, expected(x, y));
                    differences += text;
                }
            }
        }
        return count == 0 ? std::string() : differences + std::to_string(count) + " depths differ";
    }
};

// A frame of depth-tested quads: its list, the quads it draws and what each
// pixel holds after it.
struct DepthCase {
    const char* name;
    std::vector<Command> list;
    std::vector<Quad> quads;
    std::function<uint32_t(uint32_t, uint32_t)> expected;
};

TEST_F(DepthFrames, FiveDepthTestedFramesOneAfterAnotherEachDrawRight) {
    // Each frame fills the colour image black and clears the depth image
    // (0xFFFC is the farthest depth, 0x0000 the nearest) before its quads;
    // the depth image's target and transfer buffers are used again from
    // frame to frame at other sizes.
    constexpr uint32_t Black = 0x0001u;
    auto cases = [&] {
        std::vector<DepthCase> list;
        auto add = [&](const char* name, const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& clear,
                       const std::vector<std::pair<Quad, std::pair<uint32_t, uint32_t>>>& quads,
                       std::function<uint32_t(uint32_t, uint32_t)> expected) {
            std::vector<Command> commands = begin();
            const std::vector<Command> cleared = depthClear(clear);
            commands.insert(commands.end(), cleared.begin(), cleared.end());
            const std::vector<Command> setUp = drawSetUp();
            commands.insert(commands.end(), setUp.begin(), setUp.end());
            std::vector<Quad> drawn;
            for (const auto& [q, mode] : quads) {
                const std::vector<Command> c = quad(q, mode.first, mode.second);
                commands.insert(commands.end(), c.begin(), c.end());
                drawn.push_back(q);
            }
            list.push_back({name, finish(commands), drawn, std::move(expected)});
        };
        // Decal: the red quad shows only where it lies on the green one's
        // depth.
        const Quad a1{40, 40, 120, 120, Green}, b1{80, 80, 160, 160, Red};
        add("a decal quad on a quad of its depth", {{0, Width, 0xFFFC}},
            {{a1, {Opaque | Compare | Update | PrimZ, 0x4000}}, {b1, {Opaque | Compare | PrimZ | Decal, 0x4000}}},
            [=](uint32_t x, uint32_t y) {
                return a1.contains(x, y) ? (b1.contains(x, y) ? b1.pixel() : a1.pixel()) : Black;
            });
        // Update without compare draws over the nearest depth and leaves its
        // own, which the yellow quad passes and the cleared depth does not.
        const Quad a2{40, 40, 200, 200, Blue}, b2{100, 100, 260, 220, Yellow};
        add("a depth update without compare", {{0, Width, 0x0000}},
            {{a2, {Opaque | Update | PrimZ, 0x4000}}, {b2, {Opaque | Compare | Update | PrimZ, 0x2000}}},
            [=](uint32_t x, uint32_t y) {
                return b2.contains(x, y) && a2.contains(x, y) ? b2.pixel() : a2.contains(x, y) ? a2.pixel() : Black;
            });
        // The vertices' own depth (z 0, half way) in front of the far clear.
        const Quad a3{60, 60, 260, 180, Magenta};
        add("an anti-aliased z-buffered opaque surface", {{0, Width, 0xFFFC}}, {{a3, {AntiAliasedDepthOpaque, 0}}},
            [=](uint32_t x, uint32_t y) { return a3.contains(x, y) ? a3.pixel() : Black; });
        // The left half cleared nearest, the right half farthest.
        const Quad a4{40, 40, 280, 200, Cyan};
        add("a z-buffered quad over a depth cleared in two halves", {{0, 160, 0x0000}, {160, Width, 0xFFFC}},
            {{a4, {Opaque | Compare | Update, 0}}},
            [=](uint32_t x, uint32_t y) { return a4.contains(x, y) && x >= 160 ? a4.pixel() : Black; });
        // The nearest depth first; the quad behind it, compared only, shows
        // outside it.
        const Quad a5{40, 40, 160, 160, Red}, b5{100, 100, 220, 220, Green};
        add("quads of primitive depth", {{0, Width, 0xFFFC}},
            {{a5, {Opaque | Compare | Update | PrimZ, 0x0000}}, {b5, {Opaque | Compare | PrimZ, 0x7000}}},
            [=](uint32_t x, uint32_t y) {
                return a5.contains(x, y) ? a5.pixel() : b5.contains(x, y) ? b5.pixel() : Black;
            });
        return list;
    }();
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "no render to RAM");
        withApplication(config, renderToRAM, 1.0, [&](Application& app) {
            for (const DepthCase& c : cases) {
                SCOPED_TRACE(c.name);
                writeList(c.list);
                runFrame(app);
                const std::string memory = renderToRAM ? memoryAwayFromEdges(c.quads, c.expected) : std::string();
                const std::string shown = matchWindow(app, pointsAwayFromEdges(c.quads, c.expected), c.expected);
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(shown, "") << "window";
            }
        });
    }
}

TEST_F(DepthFrames, ADepthImageDrawnTallerTestsTheDepthDrawnBefore) {
    // Frame 1 clears the depth image and draws a near red quad that writes
    // it. Frame 2 draws a far green quad tested against that depth, and the
    // image past its bottom row (rows the VI does not show): in the green
    // quad's own pair, or after another image in a pair of its own. Either
    // way the image's target grows, and the depth target drawn with it; the
    // green quad shows only outside the red one.
    const Quad nearQuad{40, 40, 160, 160, Red}, farQuad{100, 100, 220, 220, Green};
    constexpr uint32_t Below = 16;
    auto join = [](std::vector<Command>& list, const std::vector<Command>& part) {
        list.insert(list.end(), part.begin(), part.end());
    };
    std::vector<Command> first = begin();
    join(first, depthClear({{0, Width, 0xFFFC}}));
    join(first, drawSetUp());
    join(first, quad(nearQuad, Opaque | Compare | Update | PrimZ, 0x0000));
    first = finish(first);
    const std::vector<Command> below = {pipeSync(), cycleType(3), otherModeLow(0), fillColor(0xFFC1FFC1u),
                                        fillRect(0, Height, Width - 1, Height + Below - 1), pipeSync()};
    auto second = [&](bool ownPair) {
        std::vector<Command> list = {colorImage(Image), scissor(0, 0, Width, ownPair ? Height + Below : Height),
                                     noDither(), depthImage(Depth)};
        join(list, drawSetUp());
        join(list, quad(farQuad, Opaque | Compare | PrimZ, 0x7000));
        if (!ownPair) {
            join(list, {pipeSync(), colorImage(Elsewhere), cycleType(3), otherModeLow(0), fillColor(0x003F003Fu),
                        fillRect(0, 0, Width - 1, Height - 1), pipeSync(), colorImage(Image),
                        scissor(0, 0, Width, Height + Below)});
        }
        join(list, below);
        return finish(list);
    };
    constexpr uint32_t Black = 0x0001u;
    const std::vector<Quad> quads = {nearQuad, farQuad};
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        return nearQuad.contains(x, y) ? nearQuad.pixel() : farQuad.contains(x, y) ? farQuad.pixel() : Black;
    };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool ownPair : {true, false}) {
        for (const bool renderToRAM : {true, false}) {
            SCOPED_TRACE(std::string(ownPair ? "in the green quad's pair" : "in a later pair") +
                         (renderToRAM ? ", render to RAM" : ", no render to RAM"));
            // What the game left in the depth image: the nearest depth, which
            // no frame here draws behind.
            for (uint32_t i = 0; i < Width * (Height + Below); i++) {
                put16(Depth + 2 * i, 0x0000);
            }
            withApplication(config, renderToRAM, 1.0, [&](Application& app) {
                writeList(first);
                runFrame(app);
                writeList(second(ownPair));
                runFrame(app);
                const std::string memory = renderToRAM ? memoryAwayFromEdges(quads, expected) : std::string();
                const std::string shown = matchWindow(app, pointsAwayFromEdges(quads, expected), expected);
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(shown, "") << "window";
            });
        }
    }
}

// A frame of the sequence below: the colour image filled to row bottom, and
// unless fill-only an 8 x 8 texture rectangle on its last rows; with depth,
// the depth image cleared to that row first and the rectangle depth-tested.
struct SizedFrame {
    uint32_t bottom;
    uint32_t colour;
    bool drawn;
    bool depth;
};

TEST_F(DepthFrames, ImagesOfOneAddressGrowingAndShrinkingKeepEveryRow) {
    // Frame after frame the same colour and depth images are drawn to other
    // heights: every buffer of their transfers is replaced by a larger one
    // or used again at a smaller size. Each frame's rows cover what earlier
    // ones left; rows it does not reach keep them. No rectangle ends within
    // a pixel of the scissor's bottom, which would snap it there.
    const SizedFrame frames[] = {
        {60, 0x07C1u, true, false},  {200, 0x003Fu, true, true},   {120, 0xF801u, false, false},
        {240, 0xFFC1u, true, true},  {40, 0x07FFu, true, true},    {240, 0xF83Fu, false, true},
        {100, 0x07C1u, true, true},  {220, 0x003Fu, true, false},  {30, 0xF801u, true, true},
        {236, 0xFFC1u, true, true},
    };

    auto list = [](const SizedFrame& f) {
        std::vector<Command> l = {colorImage(Image), scissor(0, 0, Width, Height), noDither(), cycleType(3),
                                  otherModeLow(0)};
        if (f.depth) {
            l.push_back(colorImage(Depth));
            l.push_back(fillColor(0xFFFCFFFCu));
            l.push_back(fillRect(0, 0, Width - 1, f.bottom - 1));
            l.push_back(pipeSync());
            l.push_back(colorImage(Image));
            l.push_back(depthImage(Depth));
        }
        l.push_back(fillColor(f.colour << 16 | f.colour));
        l.push_back(fillRect(0, 0, Width - 1, f.bottom - 1));
        l.push_back(pipeSync());
        if (f.drawn) {
            const std::vector<Command> extra = {pointFilter(), otherModeLow(f.depth ? Compare | Update | PrimZ : 0),
                                                primDepth(0), texel0Combine()};
            l.insert(l.end(), extra.begin(), extra.end());
            const std::vector<Command> load = loadTexture({});
            l.insert(l.end(), load.begin(), load.end());
            l.push_back(cycleType(0));
            const std::vector<Command> rect =
                textureRect(300 * 4, (f.bottom - 8) * 4, 308 * 4, f.bottom * 4, 0, 0, 1 << 10, 1 << 10);
            l.insert(l.end(), rect.begin(), rect.end());
        }
        l.push_back(fullSync());
        l.push_back(end());
        return l;
    };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "no render to RAM");
        for (uint32_t i = 0; i < Width * Height; i++) {
            put16(Image + 2 * i, uint16_t(Leftover));
        }
        // What every frame so far left, row by row and in the texture's columns.
        std::vector<uint32_t> image(Width * Height, Leftover);
        withApplication(config, renderToRAM, 1.0, [&](Application& app) {
            for (const SizedFrame& f : frames) {
                SCOPED_TRACE("to row " + std::to_string(f.bottom) + (f.drawn ? ", drawn" : ", fill-only") +
                             (f.depth ? ", depth" : ""));
                for (uint32_t y = 0; y < f.bottom; y++) {
                    for (uint32_t x = 0; x < Width; x++) {
                        image[y * Width + x] = f.colour;
                        if (f.drawn && x >= 300 && x < 308 && y >= f.bottom - 8) {
                            image[y * Width + x] = texel(x - 300, y - (f.bottom - 8));
                        }
                    }
                }
                auto expected = [&](uint32_t x, uint32_t y) -> uint32_t { return image[y * Width + x]; };
                writeList(list(f));
                const std::string memory =
                    renderToRAM ? matchMemory(app, expected) : (runFrame(app), std::string());
                const std::string shown = matchWindow(app, uniformPoints(0, 0, Width, Height, expected), expected);
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(shown, "") << "window";
            }
        });
    }
}

TEST_F(DepthFrames, ARedrawnImageTheVideoInterfaceShowsIsPresentedAgain) {
    // Frame 1 fills the image red and is presented; frame 2 fills it green
    // and draws a blue quad over its top half. The VI stays on the image
    // throughout: only the drawing says the picture changed.
    const Quad top{0, 0, Width, 120, Blue};
    std::vector<Command> first = begin();
    first.insert(first.end(), {fillColor(0xF801F801u), fillRect(0, 0, Width - 1, Height - 1), pipeSync()});
    std::vector<Command> second = begin();
    second.insert(second.end(), {fillColor(0x07C107C1u), fillRect(0, 0, Width - 1, Height - 1), pipeSync()});
    const std::vector<Command> draw = drawSetUp();
    second.insert(second.end(), draw.begin(), draw.end());
    const std::vector<Command> q = quad(top, Opaque);
    second.insert(second.end(), q.begin(), q.end());
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t { return top.contains(x, y) ? top.pixel() : 0x07C1u; };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "no render to RAM");
        for (uint32_t i = 0; i < Width * Height; i++) {
            put16(Image + 2 * i, uint16_t(Leftover));
        }
        withApplication(config, renderToRAM, 1.0, [&](Application& app) {
            writeList(finish(first));
            runFrame(app);
            writeList(finish(second));
            runFrame(app);
            // Console memory: the frame's pixels with render to RAM, what the
            // game left without.
            const std::string memory =
                memoryAwayFromEdges({top}, renderToRAM ? std::function<uint32_t(uint32_t, uint32_t)>(expected)
                                                       : [](uint32_t, uint32_t) -> uint32_t { return Leftover; });
            // Then fields with nothing new, as the VI thread posts them.
            const std::string shown = matchWindowAfter(
                [&](int) {
                    app.updateScreen();
                    app.presentProcessor->waitForPresentId(app.state->lastPresentId);
                    app.presentProcessor->waitForIdle();
                },
                0, 40, 2, pointsAwayFromEdges({top}, expected), expected);
            EXPECT_EQ(memory, "") << "console memory";
            EXPECT_EQ(shown, "") << "window";
        });
    }
}

// Frames drawn into an image the VI shows only after them.
struct LaterShown {
    const char* name;
    // The processor paints a red block between two fill-only frames.
    bool block;
};

TEST_F(DepthFrames, RowsAFrameDoesNotDrawShowWhatConsoleMemoryHoldsInAnImageShownAfterIt) {
    // The VI shows another image while the frame fills rows 20 to 59 (after
    // rows 0 to 59 and the block, in the second case); then it points at
    // this one. The other rows show what console memory holds.
    constexpr uint32_t Green = 0x07C1u, Blue = 0x003Fu, Red = 0xF801u, Grey = 0x4211u;
    const LaterShown cases[] = {{"one fill-only frame", false}, {"a block between two fill-only frames", true}};
    auto fillRows = [](uint32_t colour, uint32_t top, uint32_t bottom) {
        return std::vector<Command>{colorImage(Image), scissor(0, 0, Width, Height), cycleType(3),
                                    fillColor(colour << 16 | colour), fillRect(0, top, Width - 1, bottom - 1),
                                    fullSync(), end()};
    };
    auto inBlock = [](uint32_t x, uint32_t y) { return x >= 100 && x < 140 && y >= 100 && y < 140; };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const LaterShown& c : cases) {
        for (const bool renderToRAM : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (renderToRAM ? ", render to RAM" : ", no render to RAM"));
            for (uint32_t i = 0; i < Width * Height; i++) {
                put16(Image + 2 * i, uint16_t(Leftover));
                put16(Elsewhere + 2 * i, uint16_t(Grey));
            }
            registers[1] = Elsewhere + Width * 2;
            auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
                if (y >= 20 && y < 60) {
                    return Blue;
                }
                if (c.block && inBlock(x, y)) {
                    return Red;
                }
                return c.block && y < 60 ? Green : Leftover;
            };
            withApplication(config, renderToRAM, 1.0, [&](Application& app) {
                if (c.block) {
                    writeList(fillRows(Green, 0, 60));
                    runFrame(app);
                    for (uint32_t y = 100; y < 140; y++) {
                        for (uint32_t x = 100; x < 140; x++) {
                            put16(Image + (y * Width + x) * 2, uint16_t(Red));
                        }
                    }
                }
                writeList(fillRows(Blue, 20, 60));
                runFrame(app);
                registers[1] = Image + Width * 2;
                uint32_t wrong = 0;
                std::string memory;
                for (uint32_t y = 0; y < Height; y++) {
                    for (uint32_t x = 0; x < Width; x++) {
                        const uint32_t want = renderToRAM ? expected(x, y) : c.block && inBlock(x, y) ? Red : Leftover;
                        if (pixel(x, y) != want && wrong++ < 4) {
                            char text[64];
                            std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, pixel(x, y), want);
                            memory += text;
                        }
                    }
                }
                const std::string shown = matchWindowAfter(
                    [&](int) {
                        app.updateScreen();
                        app.presentProcessor->waitForPresentId(app.state->lastPresentId);
                        app.presentProcessor->waitForIdle();
                    },
                    0, 20, 3, uniformPoints(0, 0, Width, Height, expected), expected);
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(shown.substr(0, 300), "") << "window";
            });
        }
    }
}

// When the depth image is read as a texture, against when it was drawn.
enum class DepthRead { SameFrame, NextFrame, AfterScaleChange };

struct DepthReadCase {
    const char* name;
    DepthRead when;
    double scale, newScale;
};

TEST_F(DepthFrames, ADepthImageReadAsATextureReadsTheDepthWordsDrawn) {
    // A frame clears the depth image to the farthest depth and draws a
    // quad of primitive depth 0x5A5A that writes it; then the depth image's
    // (0..160, 0..120) is copied into the colour image as RGBA16 in strips
    // through TMEM (copy mode: each word as it is), in the
    // same frame, in the next, or in the next after a change of scale. The
    // colour image holds the depth words the console keeps there: the
    // quad's, the clear's around it.
    const Quad depthQuad{40, 30, 120, 90, Red};
    constexpr uint32_t QuadZ = 0x5A5A, ReadWidth = 160, ReadHeight = 120;
    const uint16_t quadWord = consoleDepthWord(QuadZ << 3);
    EXPECT_EQ(quadWord, 0x3A58u);
    auto join = [](std::vector<Command>& list, const std::vector<Command>& part) {
        list.insert(list.end(), part.begin(), part.end());
    };
    auto drawDepth = [&] {
        std::vector<Command> list;
        join(list, depthClear({{0, Width, 0xFFFC}}));
        join(list, drawSetUp());
        join(list, quad(depthQuad, Opaque | Compare | Update | PrimZ, QuadZ));
        return list;
    };
    auto readDepth = [&] {
        std::vector<Command> list = {pipeSync(), colorImage(Image)};
        join(list, copyBlock(Depth, 0, 0, ReadWidth, ReadHeight, 0, 0));
        return list;
    };
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x < ReadWidth && y < ReadHeight) {
            return depthQuad.contains(x, y) ? quadWord : 0xFFFCu;
        }
        return 0x0001u;
    };
    const std::vector<Quad> edges = {depthQuad};
    const DepthReadCase cases[] = {
        {"read in the frame that draws it, scale 1", DepthRead::SameFrame, 1.0, 0},
        {"read in the frame that draws it, scale 2", DepthRead::SameFrame, 2.0, 0},
        {"read in the frame that draws it, scale 3", DepthRead::SameFrame, 3.0, 0},
        {"read in the next frame, scale 1", DepthRead::NextFrame, 1.0, 0},
        {"read in the next frame, scale 2", DepthRead::NextFrame, 2.0, 0},
        {"read after a change of scale from 1 to 2", DepthRead::AfterScaleChange, 1.0, 2.0},
        {"read after a change of scale from 2 to 1", DepthRead::AfterScaleChange, 2.0, 1.0},
        {"read after a change of scale from 1 to 3", DepthRead::AfterScaleChange, 1.0, 3.0},
        {"read after a change of scale from 3 to 1", DepthRead::AfterScaleChange, 3.0, 1.0},
    };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const DepthReadCase& c : cases) {
        const double shownScale = c.when == DepthRead::AfterScaleChange ? c.newScale : c.scale;
        ScaledWindow window;
        ASSERT_TRUE(scaledWindow(uint32_t(shownScale), edges, expected, window));
        for (const bool renderToRAM : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (renderToRAM ? ", render to RAM" : ", no render to RAM"));
            // What the game left in the depth image: the nearest depth.
            for (uint32_t i = 0; i < Width * Height; i++) {
                put16(Depth + 2 * i, 0x0000);
            }
            withApplication(config, renderToRAM, c.scale, [&](Application& app) {
                std::vector<Command> list = begin();
                join(list, drawDepth());
                if (c.when == DepthRead::SameFrame) {
                    join(list, readDepth());
                } else {
                    writeList(finish(list));
                    runFrame(app);
                    if (c.when == DepthRead::AfterScaleChange) {
                        app.userConfig.resolutionMultiplier = c.newScale;
                        app.updateUserConfig(true);
                    }
                    list = begin();
                    join(list, readDepth());
                }
                writeList(finish(list));
                runFrame(app);
                const std::string memory = renderToRAM ? memoryAwayFromEdges(edges, expected) : std::string();
                // The last list again and again: each reads the same words.
                const std::string shown =
                    matchWindowAfter([&](int) { runFrame(app); }, 0, 10, 10, window.points, window.colours);
                const std::string again = renderToRAM ? memoryAwayFromEdges(edges, expected) : std::string();
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(again, "") << "console memory, the list run again";
                EXPECT_EQ(shown.substr(0, 300), "") << "window";
            });
        }
    }
}

TEST_F(DepthFrames, DepthTheProcessorWritesBetweenFramesIsWhatLaterQuadsAreTestedAgainst) {
    // Frame 1 clears the depth image to the farthest depth and draws a
    // near quad that writes it; between the frames the processor writes two
    // blocks of it, one nearer than anything frame 2 draws and one farther
    // than frame 2's quad but nearer than the clear; frame 2 draws that quad
    // tested against the depth (compare only). The quad shows where neither
    // the near quad nor the near block lies, at every scale, and with the
    // scale changed after frame 1, with render to RAM and without.
    const Quad nearQuad{40, 40, 120, 120, Red}, farQuad{100, 100, 260, 230, Cyan};
    const Quad nearBlock{180, 180, 220, 220, 0}, fartherBlock{124, 180, 164, 220, 0};
    constexpr uint32_t NearZ = 0x1000, QuadZ = 0x2000, FartherZ = 0x3000;
    const uint16_t nearWord = consoleDepthWord(NearZ << 3), fartherWord = consoleDepthWord(FartherZ << 3);
    EXPECT_EQ(nearWord, 0x0800u);
    EXPECT_EQ(fartherWord, 0x1800u);
    auto join = [](std::vector<Command>& list, const std::vector<Command>& part) {
        list.insert(list.end(), part.begin(), part.end());
    };
    std::vector<Command> first = begin();
    join(first, depthClear({{0, Width, 0xFFFC}}));
    join(first, drawSetUp());
    join(first, quad(nearQuad, Opaque | Compare | Update | PrimZ, NearZ));
    first = finish(first);
    std::vector<Command> second = begin();
    join(second, {depthImage(Depth)});
    join(second, drawSetUp());
    join(second, quad(farQuad, Opaque | Compare | PrimZ, QuadZ));
    second = finish(second);
    constexpr uint32_t Black = 0x0001u;
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        return farQuad.contains(x, y) && !nearQuad.contains(x, y) && !nearBlock.contains(x, y) ? farQuad.pixel()
                                                                                                 : Black;
    };
    // The depth image after frame 2 (with render to RAM): the near quad's
    // depth, the blocks the processor wrote, the clear elsewhere.
    auto depthWord = [&](uint32_t x, uint32_t y) -> uint32_t {
        return nearBlock.contains(x, y)      ? 0x0000u
               : fartherBlock.contains(x, y) ? fartherWord
               : nearQuad.contains(x, y)     ? nearWord
                                             : 0xFFFCu;
    };
    const std::vector<Quad> edges = {nearQuad, farQuad, nearBlock, fartherBlock};
    for (const bool scaleChanges : {false, true}) {
        SCOPED_TRACE(scaleChanges ? "the scale changed after frame 1" : "one scale");
        atEveryScale(edges, expected, [&](Application& app, bool renderToRAM, const ScaledWindow& window) {
            // What the game left: the clear's word, which the processor's
            // writes differ from whether or not the frame wrote it back.
            for (uint32_t i = 0; i < Width * Height; i++) {
                put16(Depth + 2 * i, 0xFFFC);
            }
            writeList(first);
            runFrame(app);
            const double scale = app.userConfig.resolutionMultiplier;
            if (scaleChanges) {
                app.userConfig.resolutionMultiplier = scale >= 3.0 ? 1.0 : scale + 1.0;
                app.updateUserConfig(true);
            }
            for (const auto& [block, word] :
                 {std::pair(nearBlock, uint16_t(0)), std::pair(fartherBlock, fartherWord)}) {
                for (uint32_t y = block.top; y < block.bottom; y++) {
                    for (uint32_t x = block.left; x < block.right; x++) {
                        put16(Depth + (y * Width + x) * 2, word);
                    }
                }
            }
            writeList(second);
            runFrame(app);
            const std::string memory = renderToRAM ? memoryAwayFromEdges(edges, expected) : std::string();
            const std::string depth = renderToRAM ? depthAwayFromEdges(edges, depthWord) : std::string();
            // Frame 2 again and again: each tests against the same depth.
            const std::string shown =
                matchWindowAfter([&](int) { runFrame(app); }, 0, 4, 10, window.points, window.colours);
            if (scaleChanges) {
                app.userConfig.resolutionMultiplier = scale;
                app.updateUserConfig(true);
            }
            EXPECT_EQ(memory, "") << "console memory";
            EXPECT_EQ(depth, "") << "the depth image";
            EXPECT_EQ(shown.substr(0, 300), "") << "window";
        });
    }
}

TEST_F(DepthFrames, TheDepthTheGameLeftInMemoryIsWhatAQuadIsTestedAgainst) {
    // No frame clears the depth image: it holds what the game left there, a
    // depth farther than the quad's with a block nearer than it. The quad,
    // tested against it (compare only), shows except over the block, at
    // every scale, in the first frame and the next, with render to RAM and
    // without.
    const Quad quadDrawn{100, 100, 260, 230, Cyan}, nearBlock{180, 180, 220, 220, 0};
    constexpr uint32_t QuadZ = 0x2000;
    const uint16_t fartherWord = consoleDepthWord(0x3000 << 3), nearWord = consoleDepthWord(0x1000 << 3);
    std::vector<Command> list = begin();
    for (const std::vector<Command>& part :
         {std::vector<Command>{depthImage(Depth)}, drawSetUp(), quad(quadDrawn, Opaque | Compare | PrimZ, QuadZ)}) {
        list.insert(list.end(), part.begin(), part.end());
    }
    list = finish(list);
    constexpr uint32_t Black = 0x0001u;
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        return quadDrawn.contains(x, y) && !nearBlock.contains(x, y) ? quadDrawn.pixel() : Black;
    };
    const std::vector<Quad> edges = {quadDrawn, nearBlock};
    atEveryScale(edges, expected, [&](Application& app, bool renderToRAM, const ScaledWindow& window) {
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                put16(Depth + (y * Width + x) * 2, nearBlock.contains(x, y) ? nearWord : fartherWord);
            }
        }
        writeList(list);
        const std::string memory = renderToRAM ? matchMemory(app, expected) : std::string();
        const std::string shown =
            matchWindowAfter([&](int) { runFrame(app); }, 0, 4, 10, window.points, window.colours);
        EXPECT_EQ(memory, "") << "console memory";
        EXPECT_EQ(shown.substr(0, 300), "") << "window";
    });
}

} // namespace
} // namespace Ilvo
