// A game that reads a drawn image as a texture in every frame (a pause
// screen copying its background into the shown image through forty
// texture rectangles, the background drawn once or again each frame, read
// as it was drawn or in another format) makes the renderer keep as much
// after many frames as after a few: tile copies, render targets and the
// textures behind them are bounded by what the frames draw, with render to
// RAM and without. Through the whole renderer on lavapipe.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/ilvo_application.h"
#include "core/ilvo_shared_queue_state.h"
#include "frame_fixture.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"
#include "tools/ilvo_debugger_details.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

constexpr uint32_t Background = 0x140000;
// The strips the pause screen copies: two columns of twenty, each 160 x 12
// pixels of the background (3,840 bytes, within TMEM).
constexpr uint32_t StripWidth = 160, StripRows = 12, Columns = 2, Rows = Height / StripRows;
static_assert(Columns * Rows == 40);

// What the renderer keeps that a frame can add to.
struct Held {
    size_t tileCopies = 0;       // ids, on the display-list side and the workload side
    size_t copyTextures = 0;     // tile copies holding a texture
    size_t targets = 0;          // render targets of both maps, those kept across a scale change too
    size_t poolTextures = 0;     // upload textures of the workload slots and the present
    size_t framebuffers = 0;     // framebuffer records of both sides
    size_t transfers = 0;        // their upload and read-back buffers
    size_t storages = 0;         // framebuffers binding a colour and a depth target

    bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Held& h) {
    return out << h.tileCopies << " tile copies, " << h.copyTextures << " with a texture, " << h.targets
               << " targets, " << h.poolTextures << " upload textures, " << h.framebuffers << " framebuffers, "
               << h.transfers << " transfer buffers, " << h.storages << " target framebuffers";
}

void count(const FramebufferManager& manager, Held& held) {
    held.tileCopies += manager.tileCopies.size();
    for (const auto& [id, copy] : manager.tileCopies) {
        held.copyTextures += copy.texture != nullptr ? 1 : 0;
    }
    held.poolTextures += manager.tileCopyPool.entries.size();
    held.framebuffers += manager.framebuffers.size();
    for (const auto& [address, fb] : manager.framebuffers) {
        held.transfers += fb.transfer.uploads.size() + fb.transfer.downloads.size();
    }
}

Held held(Application& app) {
    Held h;
    SharedQueueState& shared = *app.sharedQueueState;
    std::lock_guard lock(shared.framebufferMutex);
    std::lock_guard records(shared.framebufferRecordMutex);
    count(app.state->framebufferManager, h);
    count(shared.framebufferManager, h);
    h.targets = app.state->renderTargetMap.size() + app.state->renderTargetMap.retiredCount() +
                shared.renderTargetMap.size() + shared.renderTargetMap.retiredCount() +
                shared.interpolationTargets.size();
    for (int32_t i = 0; i < 4; i++) {
        h.poolTextures += app.workloadProcessor->slot(i).tileCopyPool.entries.size();
    }
    h.poolTextures += app.presentProcessor->operationsPool().entries.size();
    const FramebufferStorageCache* storages[] = {app.state->framebufferStorage.get(),
                                                 app.workloadProcessor->framebufferStorage()};
    for (const FramebufferStorageCache* storage : storages) {
        h.storages += storage != nullptr ? storage->size() : 0;
    }
    return h;
}

// Tile copies and reinterpretations prepared so far on the display-list side
// (which draws the frame into console memory with render to RAM) and on the
// workload side (which draws it for the window).
struct Prepared {
    uint64_t drawnToRAM = 0;
    uint64_t drawnForTheWindow = 0;

    bool operator==(const Prepared&) const = default;
    Prepared operator-(const Prepared& o) const {
        return {drawnToRAM - o.drawnToRAM, drawnForTheWindow - o.drawnForTheWindow};
    }
};

std::ostream& operator<<(std::ostream& out, const Prepared& p) {
    return out << p.drawnToRAM << " prepared for console memory, " << p.drawnForTheWindow << " for the window";
}

Prepared prepared(Application& app) {
    SharedQueueState& shared = *app.sharedQueueState;
    std::lock_guard records(shared.framebufferRecordMutex);
    return {app.state->framebufferManager.preparedOperations, shared.framebufferManager.preparedOperations};
}

struct ReadCase {
    const char* name;
    bool redrawn;        // the background drawn again before each read, in a colour of the frame
    bool reinterpreted;  // the strips read as 8-bit intensities rather than as the 16-bit words drawn
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class RepeatedReads : public FrameTest, public testing::WithParamInterface<ReadCase> {
protected:
    // The background: its left half in one colour, its right half in another.
    static std::vector<Command> drawBackground(uint16_t left, uint16_t right) {
        return {colorImage(Background), scissor(0, 0, Width, Height), cycleType(3),
                fillColor(uint32_t(left) << 16 | left), fillRect(0, 0, Width / 2 - 1, Height - 1), pipeSync(),
                fillColor(uint32_t(right) << 16 | right), fillRect(Width / 2, 0, Width - 1, Height - 1),
                pipeSync()};
    }

    // The pause screen: the shown image filled black, then each strip of the
    // background loaded (as RGBA16, or its bytes as I8) and drawn where it
    // lies, one texel a pixel (an I8 strip every second byte of a row).
    static std::vector<Command> pauseScreen(bool reinterpreted) {
        std::vector<Command> list = {colorImage(Image), scissor(0, 0, Width, Height), cycleType(3),
                                     otherModeLow(0), fillColor(0x00010001u), fillRect(0, 0, Width - 1, Height - 1),
                                     pipeSync(), cycleType(0), pointFilter(), {0xE3001001u, 0}, noDither(),
                                     texel0Combine()};
        const uint32_t perPixel = reinterpreted ? 2 : 1;
        const uint32_t format = reinterpreted ? (4u << 21 | 1u << 19) : (0u << 21 | 2u << 19);
        const uint32_t line = StripWidth * 2 / 8;
        for (uint32_t strip = 0; strip < Columns * Rows; strip++) {
            const uint32_t x = strip % Columns * StripWidth, y = strip / Columns * StripRows;
            const uint32_t s = x * perPixel, sEnd = (x + StripWidth) * perPixel - 1;
            const uint32_t upperLeft = (s * 4) << 12 | y * 4, lowerRight = (sEnd * 4) << 12 | (y + StripRows - 1) * 4;
            list.insert(list.end(), {{0xFD000000u | format | (Width * perPixel - 1), Background},
                                     {0xF5000000u | format | line << 9, 0x07000000u}, loadSync(),
                                     {0xF4000000u | upperLeft, 0x07000000u | lowerRight}, pipeSync(),
                                     {0xF5000000u | format | line << 9, 0}, {0xF2000000u | upperLeft, lowerRight}});
            const std::vector<Command> rect = textureRect(x * 4, y * 4, (x + StripWidth) * 4, (y + StripRows) * 4,
                                                          s << 5, y << 5, perPixel << 10, 1 << 10);
            list.insert(list.end(), rect.begin(), rect.end());
        }
        list.insert(list.end(), {pipeSync(), fullSync(), end()});
        return list;
    }
};

TEST_P(RepeatedReads, WhatTheRendererKeepsAfterManyFramesIsWhatItKeptAfterAFew) {
    const ReadCase& c = GetParam();
    constexpr int Settled = 6, Frames = 24;
    // Each strip is a copy, read through a reinterpretation of it in another
    // format: prepared once a frame by each side that draws the frame.
    const uint64_t reads = uint64_t(Columns * Rows) * (c.reinterpreted ? 2 : 1);
    forEachMode(2, [&](Application& app, bool renderToRAM) {
        uint16_t left = 0xF801, right = 0x07C1;
        std::vector<Command> list = drawBackground(left, right);
        const std::vector<Command> pause = pauseScreen(c.reinterpreted);
        list.insert(list.end(), pause.begin(), pause.end());
        writeList(list);
        Held settled;
        for (int f = 0; f < Frames; f++) {
            if (f == 1 && !c.redrawn) {
                writeList(pause);
            } else if (f > 0 && c.redrawn) {
                left = uint16_t(left * 5 + 0x1235) | 1;
                right = uint16_t(right * 3 + 0x0842) | 1;
                list = drawBackground(left, right);
                list.insert(list.end(), pause.begin(), pause.end());
                writeList(list);
            }
            const Prepared before = prepared(app);
            runFrame(app);
            EXPECT_EQ(prepared(app) - before, (Prepared{renderToRAM ? reads : 0, reads})) << "frame " << f;
            if (f == 0) {
                // Every strip read a copy of what the renderer drew there.
                ASSERT_GE(app.state->framebufferManager.tileCopies.size(), size_t(Columns * Rows));
            }
            if (f + 1 == Settled) {
                settled = held(app);
            }
        }
        EXPECT_EQ(held(app), settled) << "after " << Frames << " frames, not " << Settled;

        // The copies read now show the background as last drawn.
        const Expected shows = [&](uint32_t x, uint32_t) -> uint32_t { return x < Width / 2 ? left : right; };
        if (!c.reinterpreted) {
            const Points points = uniformPoints(0, 0, Width, Height, shows);
            Points window;
            for (const auto& [x, y] : points) {
                window.push_back({2 * x, 2 * y});
            }
            const Expected scaled = [&](uint32_t x, uint32_t y) { return shows(x / 2, y / 2); };
            EXPECT_EQ(matchWindow(app, window, scaled), "") << "window";
        }
    });
}

// The inspector's details of each strip's tile copy name the background and
// the strip's size at the scale of the side that prepared the copy (console
// memory's with render to RAM, the window's without).
class InspectedReads : public RepeatedReads {};

TEST_F(InspectedReads, TheInspectorShowsTheCopyEachStripRead) {
    forEachMode(2, [&](Application& app, bool renderToRAM) {
        std::vector<Command> list = drawBackground(0xF801, 0x07C1);
        const std::vector<Command> pause = pauseScreen(false);
        list.insert(list.end(), pause.begin(), pause.end());
        writeList(list);
        runFrame(app);
        const uint32_t scale = renderToRAM ? 1 : 2;
        char address[64];
        std::snprintf(address, sizeof(address), "Address %u / 0x%X", Background, Background);
        const std::vector<std::string> lines = {address, "Width " + std::to_string(StripWidth * scale),
                                                "Height " + std::to_string(StripRows * scale)};
        size_t copies = 0;
        std::string wrong;
        for (const DrawCallTile& tile : app.state->lastFlushedWorkload().drawData.callTiles) {
            if (!tile.valid || tile.isTileCopy == 0) {
                continue;
            }
            copies++;
            const std::optional<TileCopyDetails> details = tileCopyDetails(app.tileCopySource(), tile);
            if (!details || details->lines.size() != 5) {
                wrong += "copy " + std::to_string(tile.hash) + " has no details; ";
                continue;
            }
            const std::vector<std::string> shown = {details->lines[0], details->lines[3], details->lines[4]};
            if (shown != lines) {
                wrong += "copy " + std::to_string(tile.hash) + ": " + shown[0] + ", " + shown[1] + ", " + shown[2] +
                         "; ";
            }
        }
        EXPECT_EQ(copies, size_t(Columns * Rows));
        EXPECT_EQ(wrong.substr(0, 400), "");
    });
}

INSTANTIATE_TEST_SUITE_P(Reads, RepeatedReads,
                         testing::Values(ReadCase{"BackgroundDrawnOnce", false, false},
                                         ReadCase{"BackgroundDrawnEachFrame", true, false},
                                         ReadCase{"ReadInAnotherFormat", false, true}),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Ilvo
