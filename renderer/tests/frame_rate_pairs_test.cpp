// Every pair of a game's rate and a display's: each frame the game draws,
// alone or beside a task that draws an image the video interface never
// shows, is rendered and reaches the window, with render to RAM and
// without. Through the whole renderer on lavapipe, driven as the program
// drives it; a frame that never ends fails within seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "hang_guard.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

// An image the video interface never shows.
constexpr uint32_t OffScreen = 0x170000;
constexpr uint16_t Markers[] = {0xFFC1u, 0xF83Fu, 0x07FFu, 0xFFFFu, 0xFC01u, 0x843Fu};
constexpr uint32_t MarkerRows = 8;

// How the game tells its rate: by the fields each frame takes, or by the
// frame-rate command of the extended display-list commands (each task's
// flush forgets it).
enum class Told { ByFields, ByCommand };
// Where the task that draws only the image not shown goes in a frame.
enum class Task { None, Before, After };

class RatePairs : public FrameTest {
protected:
    // A task of its own into the image: the whole of it filled green.
    static std::vector<Command> offScreenTask() {
        return {{0xFF10013Fu, OffScreen}, {0xED000000u, 0x005003C0u}, {0xE3000A01u, 0x00300000u},
                {0xE200001Cu, 0x00000000u}, {0xF7000000u, 0x07C107C1u}, {0xF60FC0FCu, 0x00000000u},
                pipeSync(),                  fullSync(),                end()};
    }
    // The shown image: a grey field, a box that moves a little each frame
    // and the frame's marker along the top.
    static std::vector<Command> shownFrame(uint32_t number) {
        const uint32_t left = 40 + 8 * (number % 16);
        return frame({cycleType(3), otherModeLow(0), fillColor(0x84218421u), fillRect(0, 0, Width - 1, Height - 1),
                      fillColor(0xF801F801u), fillRect(left, 100, left + 60, 160),
                      fillColor(uint32_t(Markers[number % 6]) << 16 | Markers[number % 6]),
                      fillRect(0, 0, Width - 1, MarkerRows - 1), pipeSync()});
    }
    // The rate command in front of a list (after the enable of the extended
    // commands).
    static std::vector<Command> told(uint32_t rate, std::vector<Command> list) {
        list.insert(list.begin(), {{0xE0494C64u, 0x10000064u}, {0x64000009u, rate}});
        return list;
    }

    void runTask(Application& app, const std::vector<Command>& list) {
        writeList(list);
        app.processDisplayLists(rdram, ListAddress, 0, true);
    }

    // One game frame at the rate: its tasks, then the fields it takes.
    void gameFrame(Application& app, uint32_t rate, Told how, Task task, uint32_t number) {
        const std::vector<Command> extra = offScreenTask();
        auto tell = [&](const std::vector<Command>& list) { return how == Told::ByCommand ? told(rate, list) : list; };
        if (task == Task::Before) {
            runTask(app, tell(extra));
        }
        runTask(app, tell(shownFrame(number)));
        if (task == Task::After) {
            runTask(app, tell(extra));
        }
        const uint32_t fields = how == Told::ByFields ? 60 / rate : 1;
        for (uint32_t f = 0; f < fields; f++) {
            app.updateScreen();
        }
    }

    // The window shows the marker of the frame: its top rows in its colour.
    bool shows(uint32_t number) {
        const Expected expected = [number](uint32_t, uint32_t) -> uint32_t { return Markers[number % 6]; };
        return matchWindowAfter([](int) {}, 0, 1, 10, uniformPoints(0, 1, Width, MarkerRows - 1, expected), expected)
            .empty();
    }
};

TEST_F(RatePairs, EveryFrameOfAGameAtEachRateReachesTheWindowAtEachDisplayRate) {
    ilvo_test::HangGuard guard(std::chrono::seconds(20));
    ApplicationConfiguration config;
    config.detectDataPath = false;
    struct Game {
        uint32_t rate;
        Told how;
    };
    const Game games[] = {{20, Told::ByFields}, {30, Told::ByFields}, {60, Told::ByFields}, {30, Told::ByCommand}};
    const Task tasks[] = {Task::None, Task::Before, Task::After};
    const char* const taskNames[] = {"alone", "after a task that draws an image not shown",
                                     "before a task that draws an image not shown"};
    for (const bool renderToRAM : {true, false}) {
        withApplication(config, renderToRAM, 1.0, [&](Application& app) {
            uint32_t number = 0;
            for (const Game& game : games) {
                std::set<uint32_t> displays = {30, 45, 60, 75, 90, 100, 120, 144, game.rate};
                for (const uint32_t display : displays) {
                    for (const Task task : tasks) {
                        const std::string name =
                            std::string(renderToRAM ? "render to RAM" : "without render to RAM") + ", game " +
                            std::to_string(game.rate) + (game.how == Told::ByCommand ? " by its command" : "") +
                            ", display " + std::to_string(display) + ", " + taskNames[int(task)];
                        SCOPED_TRACE(name);
                        guard.step(name + ": the settings");
                        app.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
                        app.userConfig.refreshRateTarget = int32_t(display);
                        app.updateUserConfig(false);
                        // The fields of three frames tell the rate.
                        const uint64_t renderedBefore = app.workloadProcessor->renderedFrameCount();
                        const uint64_t workloadsBefore = app.state->lastWorkloadId;
                        for (uint32_t frame = 0; frame < 4; frame++) {
                            guard.step(name + ": frame " + std::to_string(frame));
                            gameFrame(app, game.rate, game.how, task, number++);
                        }
                        guard.step(name + ": the last frame rendered and presented");
                        app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
                        app.presentProcessor->waitForPresentId(app.state->lastPresentId);
                        app.presentProcessor->waitForIdle();
                        EXPECT_GE(app.workloadProcessor->renderedFrameCount() - renderedBefore,
                                  app.state->lastWorkloadId - workloadsBefore)
                            << "a frame for each workload";
                        EXPECT_TRUE(shows(number - 1)) << "the last frame never shown";
                    }
                }
            }
            guard.step("the settings set back");
            app.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
            app.updateUserConfig(false);
            gameFrame(app, 60, Told::ByFields, Task::None, number);
            app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
            app.presentProcessor->waitForPresentId(app.state->lastPresentId);
        });
    }
}

} // namespace
} // namespace Ilvo
