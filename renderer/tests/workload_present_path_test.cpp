// The whole road of one frame on lavapipe: an F3DEX2 display list in console
// memory (a 320 x 240 RGBA16 colour image, a blue fill, one red shaded
// triangle, full sync) goes through the frame state, the workload thread and
// the present thread into an X window. With render to RAM off console memory
// keeps what the game left there, so the picture can only come from the
// workload thread's own drawing; with it on the pixels also come back into
// console memory.

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "application_frame.h"
#include "core/ilvo_application.h"
#include "core/ilvo_vi.h"
#include "frame_fixture.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

constexpr uint32_t Image = 0x100000;
constexpr uint32_t Width = 320, Height = 240;
constexpr uint32_t ListAddress = 0x2000;
// What the game left in the image before the frame: a grey no drawing makes.
constexpr uint32_t Leftover = 0x42104210u;

// A window pixel of an RGB screenshot w wide, as 0xRRGGBB, and whether it is
// plainly red, green or blue.
uint32_t rgbAt(const std::vector<uint8_t>& rgb, int w, int x, int y) {
    const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}
bool isRed(uint32_t c) { return (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40; }
bool isGreen(uint32_t c) { return ((c >> 8) & 0xFF) > 0xC0 && (c >> 16) < 0x40 && (c & 0xFF) < 0x40; }
bool isBlue(uint32_t c) { return (c & 0xFF) > 0xC0 && (c >> 16) < 0x40 && ((c >> 8) & 0xFF) < 0x40; }

class WorkloadPresentPath : public ilvo_test::frames::FrameTest {
public:
    // The VI status the cases show their image with, and a window that
    // shows none of a case's colours before its first frame.
    WorkloadPresentPath() {
        registers[0] = 0x0000320E;
        blankPictureAt = 0x1C0000;
    }

protected:
    // The upper-left half of the image red, the rest the blue fill.
    void writeFrame() {
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const float ortho[4][4] = {{1.0f / 160, 0, 0, 0}, {0, 1.0f / 120, 0, 0}, {0, 0, 1.0f / 512, 0}, {0, 0, 0, 1}};
        fixedMatrix(0x1000, identity);
        fixedMatrix(0x1040, ortho);
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            put16(0x1080 + 2 * i, uint16_t(viewport[i]));
        }
        vertex(0x1100, -160, 120, 0xFF0000FF);
        vertex(0x1110, 160, 120, 0xFF0000FF);
        vertex(0x1120, -160, -120, 0xFF0000FF);
        // Shade in both cycles: (0 - 0) x 0 + shade.
        const uint32_t a = 15, b = 15, c = 31, d = 4, aa = 7, ab = 7, ac = 7, ad = 4;
        const uint32_t first = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
        const uint32_t second =
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
        const std::pair<uint32_t, uint32_t> list[] = {
            {0xFF100000u | (Width - 1), Image},
            {0xED000000u, (Width * 4) << 12 | Height * 4},
            {0xE3001801u, 3u << 6},
            {0xE3000A01u, 3u << 20},
            {0xF7000000u, 0x003F003Fu},
            {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
            {0xE7000000u, 0},
            {0xE3000A01u, 0},
            {0xE200001Fu, 0},
            {0xFC000000u | first, second},
            {0xD9000000u, 0x00200004u},
            {0xDA380003u, 0x1000},
            {0xDA380007u, 0x1040},
            {0xDC080008u, 0x1080},
            {0x01003006u, 0x1100},
            {0x05000204u, 0},
            {0xE9000000u, 0},
            {0xDF000000u, 0},
        };
        uint32_t at = ListAddress;
        for (const auto& [w0, w1] : list) {
            put32(at, w0);
            put32(at + 4, w1);
            at += 8;
        }
    }

    void fillLeftover() {
        for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
            put32(Image + i, Leftover);
        }
    }

    // Runs frames until the window shows red in the upper left and blue in
    // the lower right (the X server shows a present asynchronously); bounded.
    bool runUntilShown(Application& app, std::string& seen) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        auto at = [&](int x, int y) { return rgbAt(rgb, w, x, y); };
        for (int frame = 0; frame < 60; ++frame) {
            ilvo_test::runFrame(app, rdram, ListAddress);
            if (frame < 2 || !screenshot(rgb, w, h) || w != int(Width) || h != int(Height)) {
                continue;
            }
            seen = std::to_string(at(20, 20)) + " / " + std::to_string(at(300, 220));
            if (isRed(at(20, 20)) && isRed(at(100, 60)) && isBlue(at(300, 220)) && isBlue(at(250, 200))) {
                return true;
            }
        }
        return false;
    }

    // A frame that clears nothing: the red triangle of writeFrame under a
    // scissor of the left half, over an image the game filled green before.
    // Outside what the triangle covers the window must show that green.
    void drawScissoredOverGreen(bool renderToRAM) {
        writeFrame();
        const uint32_t a = 15, b = 15, c = 31, d = 4, aa = 7, ab = 7, ac = 7, ad = 4;
        const uint32_t first = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
        const uint32_t second =
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
        const std::pair<uint32_t, uint32_t> list[] = {
            {0xFF100000u | (Width - 1), Image},
            {0xED000000u, (Width / 2 * 4) << 12 | Height * 4},
            {0xE3001801u, 3u << 6},
            {0xE3000A01u, 0},
            {0xE200001Fu, 0},
            {0xFC000000u | first, second},
            {0xD9000000u, 0x00200004u},
            {0xDA380003u, 0x1000},
            {0xDA380007u, 0x1040},
            {0xDC080008u, 0x1080},
            {0x01003006u, 0x1100},
            {0x05000204u, 0},
            {0xE9000000u, 0},
            {0xDF000000u, 0},
        };
        uint32_t cursor = ListAddress;
        for (const auto& [w0, w1] : list) {
            put32(cursor, w0);
            put32(cursor + 4, w1);
            cursor += 8;
        }
        constexpr uint16_t Green = 0x07C1;
        for (uint32_t i = 0; i < Width * Height; i++) {
            put16(Image + 2 * i, Green);
        }
        ApplicationConfiguration config;
        config.detectDataPath = false;
        withApplication(config, renderToRAM, std::nullopt, [&](Application& app) {
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            auto at = [&](int x, int y) { return rgbAt(rgb, w, x, y); };
                    // Red inside the triangle and the scissor; green beside the scissor
            // (where the triangle reaches too) and below the triangle.
            auto right = [&] {
                return isRed(at(20, 20)) && isRed(at(100, 60)) && isGreen(at(250, 20)) && isGreen(at(300, 220)) &&
                       isGreen(at(150, 200)) && isGreen(at(40, 230));
            };
            // Some frames in a row: not only the first.
            int shownInARow = 0;
            std::string seen;
            for (int frame = 0; frame < 60 && shownInARow >= 0 && shownInARow < 4; ++frame) {
                ilvo_test::runFrame(app, rdram, ListAddress);
                bool shown = false;
                ilvo_test::WindowLooks looks(25);
                for (int look = 0; frame >= 2 && looks.take(look) && !shown; ++look) {
                    if (look > 0) {
                        SDL_Delay(20);
                    }
                    shown = screenshot(rgb, w, h) && w == int(Width) && h == int(Height) && right();
                }
                if (!rgb.empty() && w == int(Width) && h == int(Height)) {
                    seen = std::to_string(at(20, 20)) + " " + std::to_string(at(250, 20)) + " " +
                           std::to_string(at(300, 220)) + " " + std::to_string(at(150, 200));
                }
                shownInARow = shown ? shownInARow + 1 : frame >= 6 ? -100 : 0;
            }
            uint32_t red = 0, green = 0;
            bool greenBeside = true, greenBelow = true;
            for (uint32_t y = 0; y < Height; y++) {
                for (uint32_t x = 0; x < Width; x++) {
                    const uint32_t pixel = consoleHalf(Image + (y * Width + x) * 2);
                    red += pixel == 0xF801u;
                    green += pixel == Green;
                    greenBeside = greenBeside && (x < Width / 2 || pixel == Green);
                    greenBelow = greenBelow && (x * Height + y * Width < Width * Height + 4 * Width || pixel == Green);
                }
            }
            EXPECT_EQ(shownInARow, 4) << "upper left, upper right, lower right, below the triangle: " << seen;
            EXPECT_EQ(red + green, Width * Height);
            EXPECT_TRUE(greenBeside);
            EXPECT_TRUE(greenBelow);
            if (renderToRAM) {
                // The drawn quarter-ish: about 3/8 of the image.
                EXPECT_GT(red, Width * Height / 3);
                EXPECT_LT(red, Width * Height / 2);
            } else {
                EXPECT_EQ(red, 0u);
            }
        });
    }
};

TEST_F(WorkloadPresentPath, TheWorkloadThreadsDrawingReachesTheWindow) {
    writeFrame();
    fillLeftover();
    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, false, std::nullopt, [&](Application& app) {
        std::string seen;
        const uint64_t rendered = app.workloadProcessor->renderedFrameCount();
        const bool shown = runUntilShown(app, seen);
        EXPECT_GT(app.workloadProcessor->renderedFrameCount(), rendered);
        // Nothing was written back: the picture is the GPU's.
        for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
            uint32_t word;
            std::memcpy(&word, rdram + Image + i, 4);
            ASSERT_EQ(word, Leftover) << "byte " << i;
        }
        EXPECT_TRUE(shown) << "upper left / lower right: " << seen;
    });
}

TEST_F(WorkloadPresentPath, WithRenderToRAMThePixelsAlsoComeBackIntoConsoleMemory) {
    writeFrame();
    fillLeftover();
    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, true, std::nullopt, [&](Application& app) {
        std::string seen;
        const bool shown = runUntilShown(app, seen);
        // Every pixel whole, with its coverage bit: the targets take the colour
        // format the application chose for its programs.
        uint32_t red = 0, blue = 0;
        for (uint32_t i = 0; i < Width * Height; i++) {
            const uint32_t pixel = consoleHalf(Image + 2 * i);
            red += pixel == 0xF801u;
            blue += pixel == 0x003Fu;
        }
        EXPECT_TRUE(shown) << "upper left / lower right: " << seen;
        EXPECT_EQ(red + blue, Width * Height);
        EXPECT_GT(red, Width * Height * 2 / 5);
        EXPECT_GT(blue, Width * Height * 2 / 5);
    });
}

TEST_F(WorkloadPresentPath, PixelsTheProcessorDrawsOverARenderedFrameAreShown) {
    writeFrame();
    fillLeftover();
    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, true, std::nullopt, [&](Application& app) {
        std::string seen;
        ASSERT_TRUE(runUntilShown(app, seen)) << seen;

        // The game's processor paints a green block into the red half of the
        // rendered image; no display list follows.
        for (uint32_t y = 8; y < 40; y++) {
            for (uint32_t x = 8; x < 40; x++) {
                put16(Image + (y * Width + x) * 2, 0x07C1);
            }
        }
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        auto at = [&](int x, int y) { return rgbAt(rgb, w, x, y); };
        bool shown = false;
        const uint64_t before = app.state->lastPresentId;
        for (int field = 0; field < 60 && !shown; ++field) {
            app.updateScreen();
            app.presentProcessor->waitForPresentId(app.state->lastPresentId);
            app.presentProcessor->waitForIdle();
            shown = screenshot(rgb, w, h) && w == int(Width) && h == int(Height) && isGreen(at(24, 24)) &&
                    isRed(at(60, 60));
        }
        // The change was presented once; an unchanged field presents nothing.
        EXPECT_EQ(app.state->lastPresentId, before + 1);
        EXPECT_TRUE(shown) << "block " << (rgb.empty() ? 0u : at(24, 24));
    });
}

TEST_F(WorkloadPresentPath, PixelsTheProcessorDrawsAfterEachFillOnlyFrameAreShown) {
    // Every frame the display list clears the image blue with a fill
    // rectangle alone, then the game's processor paints a green block on it.
    const std::pair<uint32_t, uint32_t> list[] = {
        {0xFF100000u | (Width - 1), Image},
        {0xED000000u, (Width * 4) << 12 | Height * 4},
        {0xE3001801u, 3u << 6},
        {0xE3000A01u, 3u << 20},
        {0xF7000000u, 0x003F003Fu},
        {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
        {0xE9000000u, 0},
        {0xDF000000u, 0},
    };
    uint32_t cursor = ListAddress;
    for (const auto& [w0, w1] : list) {
        put32(cursor, w0);
        put32(cursor + 4, w1);
        cursor += 8;
    }
    fillLeftover();
    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, true, std::nullopt, [&](Application& app) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        auto at = [&](int x, int y) { return rgbAt(rgb, w, x, y); };
        // Some frames in a row show the block: not only the first after a change.
        int shownInARow = 0;
        for (int frame = 0; frame < 60 && shownInARow < 4; ++frame) {
            app.processDisplayLists(rdram, ListAddress, 0, true);
            for (uint32_t y = 8; y < 40; y++) {
                for (uint32_t x = 8; x < 40; x++) {
                    put16(Image + (y * Width + x) * 2, 0x07C1);
                }
            }
            app.updateScreen();
            app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
            app.presentProcessor->waitForPresentId(app.state->lastPresentId);
            app.presentProcessor->waitForIdle();
            // The X server shows a present when it gets to it: a busy machine
            // may need a few looks before this frame's picture is up.
            bool shown = false;
            ilvo_test::WindowLooks looks(25);
            for (int look = 0; frame >= 2 && looks.take(look) && !shown; ++look) {
                if (look > 0) {
                    SDL_Delay(20);
                }
                shown = screenshot(rgb, w, h) && w == int(Width) && h == int(Height) && isGreen(at(24, 24)) &&
                        isGreen(at(10, 38)) && isBlue(at(60, 60)) && isBlue(at(300, 220));
            }
            shownInARow = shown ? shownInARow + 1 : frame >= 6 ? -100 : 0;
        }
        uint32_t block = 0, blue = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const uint32_t pixel = consoleHalf(Image + (y * Width + x) * 2);
                const bool inside = y >= 8 && y < 40 && x >= 8 && x < 40;
                block += inside && pixel == 0x07C1u;
                blue += !inside && pixel == 0x003Fu;
            }
        }
        EXPECT_EQ(block, 32u * 32u);
        EXPECT_EQ(blue, Width * Height - 32u * 32u);
        EXPECT_EQ(shownInARow, 4) << "block " << (rgb.empty() ? 0u : at(24, 24)) << " beside "
                                  << (rgb.empty() ? 0u : at(60, 60));
    });
}

TEST_F(WorkloadPresentPath, ATileOfOneImageDrawnIntoTheShownImageReachesTheWindow) {
    // Image A is filled blue; a texture rectangle draws a 32 x 16 block of
    // it into image B, which the VI shows. Render to RAM is off: the block
    // can only come from the workload thread's tile copy of A's target.
    constexpr uint32_t ImageB = Image + 0x40000;
    constexpr uint32_t BlockW = 32, BlockH = 16;
    constexpr uint32_t a = 15, b = 15, c = 31, d = 1, aa = 7, ab = 7, ac = 7, ad = 1;
    constexpr uint32_t TexelFirst = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
    constexpr uint32_t TexelSecond =
        b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
    const std::pair<uint32_t, uint32_t> list[] = {
        {0xFF100000u | (Width - 1), Image},
        {0xED000000u, (Width * 4) << 12 | Height * 4},
        {0xE3001801u, 3u << 6},
        {0xE3000A01u, 3u << 20},
        {0xF7000000u, 0x003F003Fu},
        {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
        {0xE7000000u, 0},
        {0xFF100000u | (Width - 1), ImageB},
        {0xE3000A01u, 0},
        {0xE200001Fu, 0},
        {0xFC000000u | TexelFirst, TexelSecond},
        {0xFD100000u | (Width - 1), Image},
        {0xE8000000u, 0},
        {0xF5100000u | (BlockW * 2 / 8) << 9, 0x07000000u},
        {0xE6000000u, 0},
        {0xF4000000u, 0x07000000u | ((BlockW - 1) * 4) << 12 | (BlockH - 1) * 4},
        {0xE7000000u, 0},
        {0xF5100000u | (BlockW * 2 / 8) << 9, 0},
        {0xF2000000u, ((BlockW - 1) * 4) << 12 | (BlockH - 1) * 4},
        {0xE4000000u | ((BlockW - 1) * 4) << 12 | (BlockH - 1) * 4, 0},
        {0xE1000000u, 0},
        {0xF1000000u, 0x04000400u},
        {0xE9000000u, 0},
        {0xDF000000u, 0},
    };
    uint32_t cursor = ListAddress;
    for (const auto& [w0, w1] : list) {
        put32(cursor, w0);
        put32(cursor + 4, w1);
        cursor += 8;
    }
    fillLeftover();
    registers[1] = ImageB + Width * 2;
    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, false, std::nullopt, [&](Application& app) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        auto at = [&](int x, int y) { return rgbAt(rgb, w, x, y); };
        bool shown = false;
        for (int frame = 0; frame < 60 && !shown; ++frame) {
            ilvo_test::runFrame(app, rdram, ListAddress);
            if (frame < 2 || !screenshot(rgb, w, h) || w != int(Width) || h != int(Height)) {
                continue;
            }
            // Blue inside the block, not outside it.
            shown = isBlue(at(2, 2)) && isBlue(at(28, 12)) && !isBlue(at(40, 12)) && !isBlue(at(10, 30)) &&
                    !isBlue(at(200, 150));
        }
        EXPECT_TRUE(shown) << "block " << (rgb.empty() ? 0u : at(10, 5)) << " outside "
                           << (rgb.empty() ? 0u : at(200, 150));
    });
}

TEST_F(WorkloadPresentPath, WhatAFrameDoesNotDrawShowsWhatConsoleMemoryHolds) { drawScissoredOverGreen(false); }

TEST_F(WorkloadPresentPath, WithRenderToRAMWhatAFrameDoesNotDrawShowsWhatConsoleMemoryHolds) {
    drawScissoredOverGreen(true);
}

} // namespace
} // namespace Ilvo
