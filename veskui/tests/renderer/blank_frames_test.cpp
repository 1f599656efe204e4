// The launcher's blank frames through the renderer application on lavapipe,
// with the validation layer: the video thread's two 320 x 240 16-bit images
// lie one right after the other in console memory, and each blank frame
// fills its own image with the current fill colour, in console memory
// (render to RAM) and in the window, and nothing after it.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "application_frame.h"
#include "console_memory.h"
#include "core/ilvo_application.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"
#include "renderer/ilvo_context.h"
#include "window_screenshot.h"
#include "window_test.h"

namespace {

constexpr uint32_t MemorySize = 0x800000;
constexpr uint32_t Width = 320, Height = 240, ImageBytes = Width * Height * 2;
// The addresses the video thread passes, and where they lie.
constexpr uint32_t Images[2] = {0x80700000u, 0x80725800u};
constexpr uint32_t Physical[2] = {0x700000u, 0x725800u};
constexpr uint32_t End = Physical[1] + ImageBytes;
constexpr uint32_t Red = 0xF801u;

class BlankFrames : public ilvo_test::WindowTest, protected ilvo_test::ConsoleMemory {
public:
    BlankFrames() : ConsoleMemory(MemorySize) {}

protected:
    // A 16-bit image without gamma, the first image shown.
    uint32_t registers[14] = {0x00003202, Physical[0] + Width * 2, Width, 0, 0, 0, 0, 0, 0,
                              (108u << 16) | 748u, (37u << 16) | 511u, 0, 0x200, 0x400};
    uint32_t mi = 0;

    // Every word from the first image to a row past the second tells its
    // own address.
    static uint32_t marker(uint32_t address) { return address ^ 0xA5A5A5A5u; }
    void mark() {
        for (uint32_t a = Physical[0]; a < End + Width * 2; a += 4) {
            put32(a, marker(a));
        }
    }
    uint32_t word(uint32_t address) const {
        uint32_t v;
        std::memcpy(&v, rdram + address, 4);
        return v;
    }
    // The words of [from, to) that do not hold what they should: the fill's
    // two pixels where filled, the marker elsewhere.
    std::string differences(uint32_t from, uint32_t to, bool filled) const {
        std::string text;
        uint32_t count = 0;
        for (uint32_t a = from; a < to; a += 4) {
            const uint32_t want = filled ? (Red << 16 | Red) : marker(a);
            if (word(a) != want && count++ < 4) {
                char line[64];
                std::snprintf(line, sizeof(line), "0x%06X (row %u): %08X; ", a, (a - Physical[0]) / (Width * 2), word(a));
                text += line;
            }
        }
        return count == 0 ? std::string() : text + std::to_string(count) + " words differ";
    }

    // Central points of the window show the fill, looked at a few times.
    std::string windowShowsFill() {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        std::string problem = "no screenshot";
        ilvo_test::WindowLooks looks(50);
        for (int look = 0; looks.take(look) && !problem.empty(); ++look) {
            SDL_Delay(20);
            if (!ilvo_test::windowScreenshot(window, rgb, w, h) || w != int(Width) || h != int(Height)) {
                continue;
            }
            problem.clear();
            for (uint32_t y = 8; y < Height - 8; y += 29) {
                for (uint32_t x = 8; x < Width - 8; x += 31) {
                    const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                    if (p[0] < 0xF0 || p[1] > 8 || p[2] > 8) {
                        problem = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is not red";
                    }
                }
            }
        }
        return problem;
    }
};

TEST_F(BlankFrames, EachFillsItsOwnImageAndNothingAfterIt) {
    Ilvo::ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        mark();
        registers[1] = Physical[0] + Width * 2;
        auto owned = std::make_unique<Ilvo::Application>(
            ilvo_test::consoleLink(window, rdram, &mi, registers), config);
        Ilvo::Application& app = *owned;
        ASSERT_TRUE(ilvo_test::setUpApplication(app, renderToRAM, MemorySize, 1.0));
        std::unique_ptr<veskui::renderer::IlvoBackend> backend =
            veskui::renderer::make_application_backend(std::move(owned), rdram);
        for (uint32_t i = 0; i < 2; i++) {
            SCOPED_TRACE("image " + std::to_string(i));
            app.state->rdp.setFillColor(Red << 16 | Red);
            backend->blank_frame(Images[i]);
            registers[1] = Physical[i] + Width * 2;
            backend->update_screen();
            app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
            app.presentProcessor->waitForPresentId(app.state->lastPresentId);
            app.presentProcessor->waitForIdle();
            // The images filled so far, then the untouched rest.
            const uint32_t filledEnd = renderToRAM ? Physical[i] + ImageBytes : Physical[0];
            EXPECT_EQ(differences(Physical[0], filledEnd, true), "") << "console memory, the images";
            EXPECT_EQ(differences(filledEnd, End + Width * 2, false), "") << "console memory after them";
            EXPECT_EQ(windowShowsFill(), "") << "window";
        }
        backend->end();
    }
}

} // namespace
