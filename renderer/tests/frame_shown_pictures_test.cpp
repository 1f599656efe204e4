// A frame drawn into console memory at the console's own scale is shown as
// it was drawn there: the workload thread takes each drawn pair's picture
// rather than drawing its calls a second time, and what the window shows and
// console memory holds stays what the frames drew, whatever the order of a
// drawn image, a read of it into the shown image and the processor's writes
// into it. Through the whole renderer on lavapipe.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

// The image the frames draw and read; the VI shows Image.
constexpr uint32_t Drawn = 0x140000;
constexpr uint32_t StripRows = 6; // 320 x 6 words: 3,840 bytes of TMEM
constexpr uint16_t Black = 0x0001u;

// Colour and alpha = shade in both cycles: (0 - 0) x 0 + shade.
Command shadeCombine() {
    constexpr uint32_t a = 15, b = 15, c = 31, d = 4, aa = 7, ab = 7, ac = 7, ad = 4;
    return {0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c,
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad};
}

// An RGBA colour of full channels as a 16-bit image stores it.
uint16_t word(uint32_t rgba) {
    return uint16_t((rgba >> 27 & 31) << 11 | (rgba >> 19 & 31) << 6 | (rgba >> 11 & 31) << 1 | 1);
}

struct Block {
    uint32_t left, top, right, bottom;
    bool contains(uint32_t x, uint32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// What the walk does, one part of a frame or the processor between frames.
enum class Step { Draw, Read, Write, End };

struct Order {
    const char* name;
    std::vector<Step> steps;
};

class ShownPictures : public FrameTest {
protected:
    // What the drawn image holds (the model the frames are checked against)
    // and what the shown one holds.
    std::vector<uint16_t> drawnModel = std::vector<uint16_t>(Width * Height, 0);
    std::vector<uint16_t> shownModel = std::vector<uint16_t>(Width * Height, 0);
    uint32_t quads = 0;

    uint16_t at(const std::vector<uint16_t>& image, uint32_t x, uint32_t y) const { return image[y * Width + x]; }

    // The drawn image filled with a word.
    std::vector<Command> fill(uint16_t colour) {
        std::fill(drawnModel.begin(), drawnModel.end(), colour);
        return {colorImage(Drawn), scissor(0, 0, Width, Height), noDither(), cycleType(3), otherModeLow(0),
                fillColor(uint32_t(colour) << 16 | colour), fillRect(0, 0, Width - 1, Height - 1), pipeSync()};
    }

    // A shaded quad drawn into the drawn image by the GPU.
    std::vector<Command> draw(const Block& b, uint32_t rgba) {
        for (uint32_t y = b.top; y < b.bottom; y++) {
            for (uint32_t x = b.left; x < b.right; x++) {
                drawnModel[y * Width + x] = word(rgba);
            }
        }
        std::vector<Command> list = {colorImage(Drawn), scissor(0, 0, Width, Height), noDither(),
                                     cycleType(0), otherModeLow(0), shadeCombine()};
        const std::vector<Command> q = quad(quads++ % 8, b.left, b.top, b.right, b.bottom, 0, 0, rgba);
        list.insert(list.end(), q.begin(), q.end());
        list.push_back(pipeSync());
        return list;
    }

    // The shown image filled black, then the drawn image copied into it
    // strip by strip through texture memory, one texel a pixel.
    std::vector<Command> read() {
        shownModel = drawnModel;
        std::vector<Command> list = {colorImage(Image), scissor(0, 0, Width, Height), noDither(), cycleType(3),
                                     otherModeLow(0), fillColor(uint32_t(Black) << 16 | Black),
                                     fillRect(0, 0, Width - 1, Height - 1), pipeSync(), cycleType(0), pointFilter(),
                                     {0xE3001001u, 0}, texel0Combine()};
        const uint32_t line = Width * 2 / 8;
        for (uint32_t y = 0; y < Height; y += StripRows) {
            const uint32_t upperLeft = y * 4, lowerRight = ((Width - 1) * 4) << 12 | (y + StripRows - 1) * 4;
            list.insert(list.end(), {{0xFD100000u | (Width - 1), Drawn}, {0xF5100000u | line << 9, 0x07000000u},
                                     loadSync(), {0xF4000000u | upperLeft, 0x07000000u | lowerRight}, pipeSync(),
                                     {0xF5100000u | line << 9, 0}, {0xF2000000u | upperLeft, lowerRight}});
            const std::vector<Command> rect =
                textureRect(0, y * 4, Width * 4, (y + StripRows) * 4, 0, y << 5, 1 << 10, 1 << 10);
            list.insert(list.end(), rect.begin(), rect.end());
        }
        list.push_back(pipeSync());
        return list;
    }

    // The processor paints a block of the drawn image in console memory.
    void write(const Block& b, uint16_t colour) {
        for (uint32_t y = b.top; y < b.bottom; y++) {
            for (uint32_t x = b.left; x < b.right; x++) {
                put16(Drawn + (y * Width + x) * 2, colour);
                drawnModel[y * Width + x] = colour;
            }
        }
    }

    // Console memory of an image against its model where a pixel's
    // neighbours all look alike (the edges follow the rasteriser's rules).
    std::string memoryDifferences(uint32_t address, const std::vector<uint16_t>& model) const {
        std::string differences;
        uint32_t count = 0;
        for (uint32_t y = 1; y + 1 < Height; y++) {
            for (uint32_t x = 1; x + 1 < Width; x++) {
                bool uniform = true;
                for (int dy = -1; dy <= 1; dy++) {
                    for (int dx = -1; dx <= 1; dx++) {
                        uniform = uniform && at(model, x + dx, y + dy) == at(model, x, y);
                    }
                }
                const uint32_t got = consoleHalf(address + (y * Width + x) * 2);
                if (uniform && got != at(model, x, y) && count++ < 6) {
                    char text[64];
                    std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, got, at(model, x, y));
                    differences += text;
                }
            }
        }
        return count == 0 ? std::string() : differences + std::to_string(count) + " pixels differ";
    }
};

TEST_F(ShownPictures, WhatAFrameDrawsIntoConsoleMemoryIsWhatTheWindowShowsInEveryOrder) {
    // The walk's parts: a quad drawn into the drawn image on the GPU, the
    // image read into the shown one, the processor painting a block of it
    // between frames, the end of a frame. Each order runs on one application
    // rendering to RAM, from a drawn image filled grey; after each frame
    // console memory holds both images as the model says and the window
    // shows the shown one. At the console's scale every pair the frames draw
    // on the GPU is shown as console memory got it; at twice the scale each
    // is drawn again.
    constexpr uint16_t Grey = 0x8421u, Paint = 0xF801u;
    const Block blocks[] = {{40, 40, 120, 120}, {100, 80, 220, 160}, {180, 120, 280, 200}};
    const uint32_t colours[] = {0x00FF00FFu, 0x0000FFFFu, 0xFFFF00FFu};
    const Block painted{60, 100, 260, 140};
    const Order orders[] = {
        {"drawn, then read in the frame", {Step::Draw, Step::Read, Step::End}},
        {"read, then drawn in the frame, read again", {Step::Read, Step::Draw, Step::End, Step::Read, Step::End}},
        {"drawn, read in the next frame", {Step::Draw, Step::End, Step::Read, Step::End}},
        {"drawn, painted, read", {Step::Draw, Step::End, Step::Write, Step::Read, Step::End}},
        {"drawn, painted, drawn over and read",
         {Step::Draw, Step::End, Step::Write, Step::Draw, Step::Read, Step::End}},
        {"painted, drawn twice, read", {Step::Write, Step::Draw, Step::Draw, Step::Read, Step::End}},
    };
    struct Mode {
        const char* name;
        double scale;
    };
    // Without render to RAM console memory holds none of the frames'
    // pixels, and a read takes rows a frame did not draw from it: that mode
    // reads what the game left, not this model.
    const Mode modes[] = {{"at the console's scale", 1.0},
                          {"at twice the scale", 2.0}};
    ApplicationConfiguration config;
    config.detectDataPath = false;
    putScreenTransform();
    for (const Mode& mode : modes) {
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(order.name) + ", " + mode.name);
            withApplication(config, true, mode.scale, [&](Application& app) {
                // From a known start: both images as the models hold them.
                quads = 0;
                std::vector<Command> list = fill(Grey);
                const std::vector<Command> first = read();
                list.insert(list.end(), first.begin(), first.end());
                list.insert(list.end(), {fullSync(), end()});
                writeList(list);
                runFrame(app);
                list.clear();
                uint32_t drawn = 0;
                for (Step step : order.steps) {
                    switch (step) {
                    case Step::Draw: {
                        const std::vector<Command> part = draw(blocks[drawn % 3], colours[drawn % 3]);
                        drawn++;
                        list.insert(list.end(), part.begin(), part.end());
                        break;
                    }
                    case Step::Read: {
                        const std::vector<Command> part = read();
                        list.insert(list.end(), part.begin(), part.end());
                        break;
                    }
                    case Step::Write: write(painted, Paint); break;
                    case Step::End: {
                        list.insert(list.end(), {fullSync(), end()});
                        writeList(list);
                        list.clear();
                        const uint64_t drawnBefore = app.workloadProcessor->drawnPairCount();
                        const uint64_t shownBefore = app.workloadProcessor->shownPictureCount();
                        runFrame(app);
                        const uint64_t pairs = app.workloadProcessor->drawnPairCount() - drawnBefore;
                        const uint64_t shown = app.workloadProcessor->shownPictureCount() - shownBefore;
                        EXPECT_GT(pairs, 0u);
                        if (mode.scale == 1.0) {
                            EXPECT_EQ(shown, pairs) << "pairs shown as console memory got them";
                        } else {
                            EXPECT_EQ(shown, 0u) << "pairs shown rather than drawn";
                        }
                        EXPECT_EQ(memoryDifferences(Drawn, drawnModel), "") << "the drawn image in memory";
                        EXPECT_EQ(memoryDifferences(Image, shownModel), "") << "the shown image in memory";
                        const Expected expected = [&](uint32_t x, uint32_t y) -> uint32_t {
                            return at(shownModel, x, y);
                        };
                        // The frame's picture, looked at for a second.
                        const std::string shownDifferences = matchWindowAfter(
                            [](int) {}, 0, 1, 50, uniformPoints(0, 0, Width, Height, expected), expected);
                        EXPECT_EQ(shownDifferences.substr(0, 400), "") << "window";
                        break;
                    }
                    }
                }
            });
        }
    }
}

} // namespace
} // namespace Ilvo
