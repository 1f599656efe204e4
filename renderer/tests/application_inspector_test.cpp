// The overlay inside the whole renderer: F1 in developer mode creates it with
// the API set-up resolved (the configured Automatic would give no drawing back
// end), the window builds frames that the present thread draws, and F1 again
// destroys it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "application_frame.h"
#include "core/ilvo_application.h"
#include "core/ilvo_shared_queue_state.h"
#include "hle/ilvo_state.h"
#include "inspector/ilvo_configuration_inspector.h"
#include "window_test.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"
#include "temp_dir.h"
#include "tools/ilvo_inspector.h"

namespace Ilvo {
namespace {

class ApplicationInspector : public ilvo_test::WindowTest {
protected:
    // A developer-mode application on the test's window, set up with validation.
    bool start() {
        link.hostWindow = window;
        link.rdram = rdram.data();
        link.miInterrupt = &mi;
        const uint32_t** cells[14] = {&link.viStatus, &link.viOrigin, &link.viWidth,  &link.viInterrupt,
                                      &link.viCurrent, &link.viBurst, &link.viVSync,  &link.viHSync,
                                      &link.viLeap,   &link.viHStart, &link.viVStart, &link.viVBurst,
                                      &link.viXScale, &link.viYScale};
        for (int i = 0; i < 14; ++i) {
            *cells[i] = &registers[i];
        }
        ApplicationConfiguration config;
        config.detectDataPath = false;
        app = std::make_unique<Application>(link, config);
        ilvo_test::useValidatedVulkan(*app);
        EXPECT_EQ(app->userConfig.graphicsAPI, UserConfiguration::GraphicsAPI::Automatic);
        app->userConfig.developerMode = true;
        testing::internal::CaptureStdout();
        const Application::SetupResult result = app->setup(0);
        testing::internal::GetCapturedStdout();
        if (!ilvo_test::validatedSetUp(*app, result)) {
            return false;
        }
        app->state->rdramSize = rdram.size();
        return true;
    }
    void TearDown() override {
        if (app) {
            app->end();
            app.reset();
        }
        ilvo_test::WindowTest::TearDown();
    }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x200000, 0);
    uint32_t registers[14] = {0x320E, 0x100280, 320, 0, 0, 0, 0, 0, 0, (108u << 16) | 748u, (37u << 16) | 511u, 0,
                              0x200, 0x400};
    uint32_t mi = 0;
    ConsoleLink link;
    std::unique_ptr<Application> app;
};

SDL_Event f1() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F1;
    return e;
}

// Every line of the Render tab's plot draws the history its label names.
TEST_F(ApplicationInspector, EveryLineOfTheRenderPlotHasItsHistory) {
    ASSERT_TRUE(start());
    FrameHistories h;
    app->frameHistories(h);
    const std::pair<const char*, const TimingHistory*> expected[] = {
        {"Present", &app->presentProcessor->presentTimes},
        {"Renderer (CPU)", &app->workloadProcessor->rendererTimes},
        {"Renderer (GPU)", &app->workloadProcessor->gpuTimes},
        {"Matching", &app->workloadProcessor->matchingTimes},
        {"Workload", &app->workloadProcessor->workloadTimes},
        {"Display List (API)", &app->displayListTimes},
        {"Display List (CPU)", &app->state->timings[0]},
        {"Update Screen (API)", &app->screenUpdateTimes},
        {"Update Screen (VI Changed)", &app->state->timings[2]},
        {"Update Screen (CPU)", &app->state->timings[1]},
    };
    for (uint32_t i = 0; i < FrameHistories::Count; ++i) {
        EXPECT_STREQ(FrameHistories::Labels[i], expected[i].first);
        EXPECT_EQ(h.histories[i], expected[i].second) << expected[i].first;
    }
}

TEST_F(ApplicationInspector, F1TogglesAnOverlayThatIsDrawnOverThePresent) {
    ASSERT_TRUE(start());
    Application& app = *this->app;

    // Before the overlay exists the window is never drawn.
    app.inspect();
    EXPECT_EQ(app.configurationInspector, nullptr);

    SDL_Event key = f1();
    EXPECT_TRUE(app.sdlEventFilter(&key));
    Inspector* overlay = app.presentProcessor->inspector.get();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->hasRendererBackend());
    EXPECT_TRUE(app.inspectorCreated);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests

    for (int field = 0; field < 3; ++field) {
        app.inspect();
        app.updateScreen();
        app.presentProcessor->waitForPresentId(app.state->lastPresentId);
        app.presentProcessor->waitForIdle();
    }
    EXPECT_FALSE(app.inspectorCreated);
    ASSERT_NE(app.configurationInspector, nullptr);
    ASSERT_NE(ImGui::GetDrawData(), nullptr);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    EXPECT_GE(app.presentProcessor->presentedCount(), 1u);

    // A window without edits publishes nothing.
    {
        std::lock_guard lock(app.sharedQueueState->configMutex);
        app.sharedQueueState->configChanged = false;
    }
    app.inspect();
    {
        std::lock_guard lock(app.sharedQueueState->configMutex);
        EXPECT_FALSE(app.sharedQueueState->configChanged);
    }

    key = f1();
    EXPECT_TRUE(app.sdlEventFilter(&key));
    EXPECT_EQ(app.presentProcessor->inspector, nullptr);
    app.updateScreen();
    app.presentProcessor->waitForPresentId(app.state->lastPresentId);
}

// The display-list thread builds the window while F1 arrives on the event
// thread: the overlay it draws into is never freed under it.
TEST_F(ApplicationInspector, F1OnTheEventThreadNeverFreesTheOverlayUnderTheWindow) {
    ASSERT_TRUE(start());
    ilvo_test::TempDir temp;
    app->paths.imguiPath = temp.path() / "ilvo-imgui.ini";
    std::atomic<bool> running{true};
    std::atomic<int> frames{0};
    std::thread displayList([&] {
        while (running.load()) {
            app->inspect();
            frames.fetch_add(1);
        }
    });
    for (int toggle = 0; toggle < 40; ++toggle) {
        const int seen = frames.load();
        SDL_Event key = f1();
        EXPECT_TRUE(app->sdlEventFilter(&key));
        // Each state is drawn at least once before the next key.
        while (frames.load() < seen + 2) {
            std::this_thread::yield();
        }
    }
    running = false;
    displayList.join();
    EXPECT_EQ(app->presentProcessor->inspector, nullptr);
    EXPECT_NE(app->configurationInspector, nullptr);
}

} // namespace
} // namespace Ilvo
