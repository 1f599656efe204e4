// Frame after frame on lavapipe, the framebuffers' transfer records (a
// storage and an upload buffer each, about 150 KB for a 320 x 240 image)
// stay as many as one frame needs: the blank frames under the launcher,
// the game's processor drawing into a shown image and images the VI shows
// straight from console memory all run for hours.

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include "core/ilvo_shared_queue_state.h"
#include "frame_fixture.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

constexpr int Frames = 12;

class FrameAfterFrameRecords : public FrameTest {
public:
    FrameAfterFrameRecords() { registers[0] = 0x0000320E; }

protected:
    // The runtime's video mode before a game runs, showing origin.
    void launcherMode(uint32_t origin) {
        const uint32_t mode[14] = {0x311E, origin, Width, 2, 0, 0x03E52239, 0x20D, 0xC15, 0x0C150C15,
                                   0x006C02EC, 0x002501FF, 0x000E0204, 0x200, 0x400};
        std::copy(std::begin(mode), std::end(mode), registers);
    }

    // The launcher's blank frame: one fill rectangle over the whole image.
    void writeFillOnlyList(uint32_t image = Image) {
        writeList({colorImage(image), scissor(0, 0, Width, Height), noDither(), cycleType(3), fillColor(0x003F003Fu),
                   fillRect(0, 0, Width - 1, Height - 1), fullSync(), end()});
    }

    // The most records any framebuffer of the manager holds.
    static size_t mostRecords(const FramebufferManager& manager) {
        size_t most = 0;
        for (const auto& [address, fb] : manager.framebuffers) {
            most = std::max(most, fb.transfer.uploads.size());
        }
        return most;
    }

    // The case on the suites' application with render to RAM, at the scale
    // the configuration has, as a new one.
    void withRenderToRAM(const std::function<void(Application&)>& run) {
        ApplicationConfiguration config;
        config.detectDataPath = false;
        withApplication(config, true, std::nullopt, run);
    }

    // One video field whose image the game's processor changed.
    void fieldWithAProcessorChange(Application& app, int field) {
        put16(Image + (8 * Width + 8) * 2, uint16_t(0x07C1 ^ (field & 1) << 1));
        app.updateScreen();
        app.presentProcessor->waitForPresentId(app.state->lastPresentId);
        app.presentProcessor->waitForIdle();
    }
};

TEST_F(FrameAfterFrameRecords, BlankFramesKeepTheWorkloadThreadsRecordsToOneFrame) {
    // As under the launcher: two images filled in turn straight through the
    // RDP state, the VI showing the one filled before in the runtime's mode.
    constexpr uint32_t Images[2] = {Image, Image + Width * Height * 2};
    launcherMode(0);
    withRenderToRAM([&](Application& app) {
        std::vector<size_t> records;
        for (int frame = 0; frame < Frames; ++frame) {
            State& state = *app.state;
            state.rdp.setColorImage(0, 2, Width, Images[frame & 1]);
            state.rdp.setOtherMode(0x382C30, 0);
            state.rdp.fillRect(0, 0, Width * 4, Height * 4);
            state.flush();
            app.updateScreen();
            registers[1] = Images[frame & 1] + Width * 2;
            app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
            app.presentProcessor->waitForPresentId(app.state->lastPresentId);
            app.presentProcessor->waitForIdle();
            records.push_back(mostRecords(app.sharedQueueState->framebufferManager));
        }
        const uint64_t rendered = app.workloadProcessor->renderedFrameCount();
        ASSERT_GT(rendered, 2u);
        // Each image read back for every frame that fills it: one record in
        // use and the one the next frame writes.
        EXPECT_GE(records.front(), 1u);
        EXPECT_LE(records.back(), 2u);
        EXPECT_EQ(records[3], records.back()) << "records after each frame grow with the frames";
    });
}

TEST_F(FrameAfterFrameRecords, TheLaunchersBlankFrameClearsOnlyInsideItsTarget) {
    // The launcher's fill reaches (320, 240) inclusive with no scissor: one
    // row and column past the image. The clear must stay in the render area
    // (the validation layer's findings fail the test) and fill every pixel.
    launcherMode(Image + Width * 2);
    for (uint32_t i = 0; i < Width * Height; ++i) {
        put16(Image + 2 * i, 0x4211);
    }
    withRenderToRAM([&](Application& app) {
        State& state = *app.state;
        state.rdp.setColorImage(0, 2, Width, Image);
        state.rdp.setOtherMode(0x382C30, 0);
        state.rdp.fillRect(0, 0, Width * 4, Height * 4);
        state.flush();
        app.updateScreen();
        app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
        app.presentProcessor->waitForPresentId(app.state->lastPresentId);
        app.presentProcessor->waitForIdle();
        const uint64_t rendered = app.workloadProcessor->renderedFrameCount();
        EXPECT_GE(rendered, 1u);
    });
    // The fill colour was never set: the image is cleared to 0 throughout.
    uint32_t cleared = 0;
    for (uint32_t i = 0; i < Width * Height; ++i) {
        cleared += consoleHalf(Image + 2 * i) == 0;
    }
    EXPECT_EQ(cleared, Width * Height);
}

TEST_F(FrameAfterFrameRecords, ProcessorDrawingOverARenderedImageKeepsItsRecordsToOneField) {
    writeFillOnlyList();
    withRenderToRAM([&](Application& app) {
        ilvo_test::runFrame(app, rdram, ListAddress);
        ilvo_test::runFrame(app, rdram, ListAddress);
        // No display list follows: every field the processor changes a pixel of
        // the shown image, which is compared with the last upload.
        std::vector<size_t> records;
        const uint64_t before = app.state->lastPresentId;
        for (int field = 0; field < Frames; ++field) {
            fieldWithAProcessorChange(app, field);
            const Framebuffer* fb = app.state->framebufferManager.find(Image);
            ASSERT_NE(fb, nullptr);
            records.push_back(fb->transfer.uploads.size());
        }
        const uint64_t presented = app.state->lastPresentId - before;
        // Every change reached the present.
        EXPECT_EQ(presented, uint64_t(Frames));
        EXPECT_LE(records.back(), 2u);
        EXPECT_EQ(records[3], records.back()) << "records after each field grow with the fields";
    });
}

TEST_F(FrameAfterFrameRecords, AnImageShownFromConsoleMemoryKeepsItsRecordsToOneField) {
    // Never drawn by a display list: the present thread converts the bytes.
    for (uint32_t i = 0; i < Width * Height; ++i) {
        put16(Image + 2 * i, 0xF801);
    }
    withRenderToRAM([&](Application& app) {
        std::vector<size_t> records;
        const uint64_t before = app.presentProcessor->presentedCount();
        for (int field = 0; field < Frames; ++field) {
            fieldWithAProcessorChange(app, field);
            records.push_back(app.presentProcessor->consoleImage().transfer.uploads.size());
        }
        const uint64_t presented = app.presentProcessor->presentedCount() - before;
        EXPECT_GE(presented, uint64_t(Frames));
        EXPECT_GE(records.front(), 1u);
        EXPECT_LE(records.back(), 2u);
        EXPECT_EQ(records[3], records.back()) << "records after each field grow with the fields";
    });
}

} // namespace
} // namespace Ilvo
