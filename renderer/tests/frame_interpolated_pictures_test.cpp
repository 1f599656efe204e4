// The pictures a display faster than the game shows between the game's
// frames: each is a picture of the image the video interface shows, with
// what the processor wrote into it since it was drawn, and where no frame
// drew, what the image itself holds. Through the whole renderer on
// lavapipe, the window read as the user sees it while the frames run.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ilvo_application.h"
#include "core/ilvo_shared_queue_state.h"
#include "frame_fixture.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

constexpr uint16_t Grey = 0x8421u, White = 0xFFFFu, Red = 0xF801u;
constexpr uint16_t Markers[] = {0xFFC1u, 0xF83Fu, 0x07FFu, 0xFC01u, 0x843Fu, 0x07C1u};
constexpr uint32_t MarkerRows = 8;

// A 16-bit word as the window shows it, 8 bits a channel.
uint32_t rgbOf(uint16_t word) {
    auto full = [](uint32_t f) { return f << 3 | f >> 2; };
    return full(word >> 11 & 31) << 16 | full(word >> 6 & 31) << 8 | full(word >> 1 & 31);
}

bool near(const uint8_t* p, uint16_t word) {
    const uint32_t want = rgbOf(word);
    for (int c = 0; c < 3; c++) {
        if (std::abs(int(p[c]) - int(want >> (16 - 8 * c) & 0xFF)) > 8) {
            return false;
        }
    }
    return true;
}

// Screenshots of the window taken one after another on a thread of its own
// while the frames run, each reduced to what the case looks at.
template <typename Look> class WindowSampler {
public:
    WindowSampler(SDL_Window* window, Look look) : look(look), sampler([this, window] { run(window); }) {}
    ~WindowSampler() { stop(); }
    // The looks so far; taking ends once this is called.
    std::vector<decltype(std::declval<Look>()(std::declval<const std::vector<uint8_t>&>(), 0, 0))> stop() {
        running = false;
        if (sampler.joinable()) {
            sampler.join();
        }
        return looks;
    }

private:
    void run(SDL_Window* window) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        while (running) {
            if (ilvo_test::windowScreenshot(window, rgb, w, h)) {
                looks.push_back(look(rgb, w, h));
            }
        }
    }

    Look look;
    std::atomic<bool> running{true};
    std::vector<decltype(std::declval<Look>()(std::declval<const std::vector<uint8_t>&>(), 0, 0))> looks;
    std::thread sampler;
};

class InterpolatedPictures : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        blankPictureAt = 0x1D0000;
    }

    static std::vector<Command> fill(uint16_t word, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        return {fillColor(uint32_t(word) << 16 | word), fillRect(left, top, right, bottom)};
    }
    static void add(std::vector<Command>& list, const std::vector<Command>& part) {
        list.insert(list.end(), part.begin(), part.end());
    }
    static void setRate(Application& app, uint32_t rate) {
        app.userConfig.refreshRate =
            rate != 0 ? UserConfiguration::RefreshRate::Manual : UserConfiguration::RefreshRate::Original;
        app.userConfig.refreshRateTarget = int32_t(rate);
        app.updateUserConfig(false);
    }
};

TEST_F(InterpolatedPictures, WhatTheProcessorPaintsAfterEachFrameIsInEveryPictureShownOfIt) {
    // A game at 20 frames a second (three fields a frame, its rate told by
    // the frame-rate command: a field the processor changed the image in
    // tells none) draws a grey image with a box that moves and its frame's
    // marker along the top; after each frame the processor paints a white
    // block of it in console memory. Shown at 60, with render to RAM: every
    // picture the window shows of a frame has the block, the three of each
    // frame and without interpolation alike, at twice the scale too.
    const uint32_t block[4] = {10, 200, 20, 210};
    ApplicationConfiguration config;
    config.detectDataPath = false;
    struct Case {
        uint32_t display;
        double scale;
    };
    for (const Case& c : {Case{60, 1.0}, Case{0, 1.0}, Case{60, 2.0}}) {
        const uint32_t display = c.display;
        const double scale = c.scale;
        SCOPED_TRACE(std::string(display != 0 ? "shown at 60" : "shown at the game's rate") + ", scale " +
                     std::to_string(int(scale)));
        withApplication(config, true, scale, [&](Application& app) {
            setRate(app, display);
            // Which frame a picture shows (-1: none of them) and whether the
            // block is in it.
            struct Seen {
                int frame;
                bool block;
            };
            auto look = [&](const std::vector<uint8_t>& rgb, int w, int h) -> Seen {
                if (w != int(Width) || h != int(Height)) {
                    return {-1, false};
                }
                const uint8_t* marker = &rgb[(size_t(2) * w + 160) * 3];
                int frame = -1;
                for (int m = 0; m < 6; m++) {
                    frame = near(marker, Markers[m]) ? m : frame;
                }
                bool white = true;
                for (uint32_t y = block[1] + 1; y + 1 < block[3]; y++) {
                    for (uint32_t x = block[0] + 1; x + 1 < block[2]; x++) {
                        white = white && near(&rgb[(size_t(y) * w + x) * 3], White);
                    }
                }
                return {frame, white};
            };
            auto runGameFrame = [&](uint32_t number) {
                std::vector<Command> body = {{0xE0494C64u, 0x10000064u}, {0x64000009u, 20}, cycleType(3),
                                             otherModeLow(0)};
                add(body, fill(Grey, 0, 0, Width - 1, Height - 1));
                add(body, fill(Red, 40 + 10 * number, 100, 100 + 10 * number, 160));
                add(body, fill(Markers[number % 6], 0, 0, Width - 1, MarkerRows - 1));
                body.push_back(pipeSync());
                writeList(frame(body));
                app.processDisplayLists(rdram, ListAddress, 0, true);
                for (uint32_t y = block[1]; y < block[3]; y++) {
                    for (uint32_t x = block[0]; x < block[2]; x++) {
                        put16(Image + (y * Width + x) * 2, White);
                    }
                }
                for (int field = 0; field < 3; field++) {
                    app.updateScreen();
                }
                // Each frame's pictures shown before the next frame comes.
                app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
                app.presentProcessor->waitForPresentId(app.state->lastPresentId);
                app.presentProcessor->waitForIdle();
            };
            runGameFrame(0);
            std::vector<Seen> seen;
            {
                WindowSampler sampler(window, look);
                for (uint32_t number = 1; number <= 12; number++) {
                    runGameFrame(number);
                }
                seen = sampler.stop();
            }
            uint32_t shown = 0, missing = 0;
            for (const Seen& s : seen) {
                if (s.frame > 0) {
                    shown++;
                    missing += s.block ? 0 : 1;
                }
            }
            {
                // Interpolated: three frames planned for each of the game's
                // (a loaded machine may skip some).
                std::lock_guard lock(app.sharedQueueState->presentMutex);
                const SharedQueueState& shared = *app.sharedQueueState;
                EXPECT_EQ(shared.presentBatches[shared.activeBatch].plannedCount, display != 0 ? 3u : 1u);
            }
            EXPECT_GT(shown, 10u) << "pictures of the frames seen";
            EXPECT_EQ(missing, 0u) << "of " << shown << " pictures of the frames lack the block";
            setRate(app, 0);
        });
    }
}

TEST_F(InterpolatedPictures, WhereAFrameDoesNotDrawEachImageShowsWhatItHolds) {
    // Four images in console memory, each filled with a colour of its own.
    // A game at 30 draws one of them a frame, in turn, and turns the video
    // interface to it: the frame draws its marker along the top, and into
    // the fourth image also a red box. Shown at 60, every image's window
    // shows its marker, its own colour where its frames did not draw, and
    // the box only in the fourth image, with render to RAM and without, at
    // twice the scale too.
    const std::array<uint32_t, 4> images = {0x100000, 0x130000, 0x160000, 0x190000};
    const std::array<uint16_t, 4> colours = {0x07C1u, 0x003Fu, 0xFFC1u, 0x8421u};
    const uint32_t box[4] = {10, 20, 50, 60};
    ApplicationConfiguration config;
    config.detectDataPath = false;
    struct Case {
        bool renderToRAM;
        double scale;
    };
    for (const Case& c : {Case{false, 1.0}, Case{true, 1.0}, Case{false, 2.0}}) {
        const bool renderToRAM = c.renderToRAM;
        const double scale = c.scale;
        SCOPED_TRACE(std::string(renderToRAM ? "render to RAM" : "without render to RAM") + ", scale " +
                     std::to_string(int(scale)));
        for (size_t i = 0; i < images.size(); i++) {
            for (uint32_t p = 0; p < Width * Height; p++) {
                put16(images[i] + 2 * p, colours[i]);
            }
        }
        withApplication(config, renderToRAM, scale, [&](Application& app) {
            setRate(app, 60);
            std::string failures;
            uint32_t failed = 0;
            for (uint32_t round = 0; round < 3; round++) {
                for (size_t i = 0; i < images.size(); i++) {
                    const uint16_t marker = Markers[(round * 4 + i) % 6];
                    std::vector<Command> list = {{0xFF100000u | (Width - 1), images[i]}, scissor(0, 0, Width, Height),
                                                 noDither(), cycleType(3), otherModeLow(0)};
                    add(list, fill(marker, 0, 0, Width - 1, MarkerRows - 1));
                    if (i == 3) {
                        add(list, fill(Red, box[0], box[1], box[2] - 1, box[3] - 1));
                    }
                    list.insert(list.end(), {pipeSync(), fullSync(), end()});
                    writeList(list);
                    app.processDisplayLists(rdram, ListAddress, 0, true);
                    registers[1] = images[i] + Width * 2;
                    app.updateScreen();
                    app.updateScreen();
                    app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
                    app.presentProcessor->waitForPresentId(app.state->lastPresentId);
                    app.presentProcessor->waitForIdle();
                    const Expected expected = [&](uint32_t x, uint32_t y) -> uint32_t {
                        if (y < MarkerRows) {
                            return marker;
                        }
                        const bool inBox = x >= box[0] && x < box[2] && y >= box[1] && y < box[3];
                        return i == 3 && inBox ? Red : colours[i];
                    };
                    const std::string wrong = matchWindowAfter([](int) {}, 0, 1, 10,
                                                               uniformPoints(0, 0, Width, Height, expected), expected);
                    if (!wrong.empty() && failed++ < 3) {
                        failures += "round " + std::to_string(round) + ", image " + std::to_string(i) + ": " +
                                    wrong.substr(0, 200) + "\n";
                    }
                }
            }
            EXPECT_EQ(failures, "");
            setRate(app, 0);
            registers[1] = Image + Width * 2;
        });
    }
}

} // namespace
} // namespace Ilvo
