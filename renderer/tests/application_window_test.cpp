// The window wrapper on SDL's dummy video driver: the event filter and its
// chaining, full screen, refresh rounding and move detection.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/ilvo_application.h"
#include "core/ilvo_application_window.h"
#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "textures/ilvo_texture_cache.h"
#include "vesk/window_system.h"

namespace {

using Ilvo::ApplicationWindow;

int previousCalls = 0;
// The filter that was there before: drops user events, keeps the rest.
int previousFilter(void*, SDL_Event* event) {
    ++previousCalls;
    return event->type == SDL_USEREVENT ? 0 : 1;
}

class ApplicationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("test", 10, 20, 320, 240, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SetEventFilter(&previousFilter, nullptr);
        previousCalls = 0;
        Ilvo::ApplicationConfiguration config;
        config.detectDataPath = false;
        app = std::make_unique<Ilvo::Application>(Ilvo::ConsoleLink{}, config);
        app->userConfig.developerMode = true; // the listener wants input
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        app.reset();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
    }

    static SDL_Event key(uint32_t type, int scancode) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        return e;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<Ilvo::Application> app;
};

TEST_F(ApplicationWindowTest, FilterConsumesF1ToF4AndOtherwiseAsksThePreviousFilter) {
    ApplicationWindow w;
    w.setupExisting(window, app.get(), 0);
    w.installSdlFilter();
    ASSERT_TRUE(w.sdlFilterIsInstalled());
    struct Case {
        uint32_t type;
        int scancode;
        int kept; // what SDL_PushEvent reports: 1 kept, 0 filtered out
        int previous;
    } cases[] = {
        {SDL_KEYDOWN, 57, 1, 1}, {SDL_KEYDOWN, 58, 0, 0}, {SDL_KEYDOWN, 59, 0, 0}, {SDL_KEYDOWN, 60, 0, 0},
        {SDL_KEYDOWN, 61, 0, 0}, {SDL_KEYDOWN, 62, 1, 1}, {SDL_KEYUP, 59, 1, 1},   {SDL_USEREVENT, 0, 0, 1},
    };
    testing::internal::CaptureStdout(); // F1's message
    for (const Case& c : cases) {
        previousCalls = 0;
        SDL_Event e = key(c.type, c.scancode);
        EXPECT_EQ(SDL_PushEvent(&e), c.kept) << c.type << " " << c.scancode;
        EXPECT_EQ(previousCalls, c.previous) << c.type << " " << c.scancode;
    }
    testing::internal::GetCapturedStdout();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(ApplicationWindowTest, F4FlipsTheTextureCachesReplacementSwitch) {
    SDL_Event f4 = key(SDL_KEYDOWN, SDL_SCANCODE_F4);
    // Before set-up there is no cache: the key is consumed all the same.
    EXPECT_TRUE(app->sdlEventFilter(&f4));
    Ilvo::test::FakeDevice device;
    Ilvo::RenderWorker direct{&device, "Texture Direct", cresk::RenderCommandListType::DIRECT};
    Ilvo::RenderWorker copy{&device, "Texture Copy", cresk::RenderCommandListType::COPY};
    app->textureCache = std::make_unique<Ilvo::TextureCache>(&direct, &copy, 1, nullptr);
    std::atomic<bool>& enabled = app->textureCache->textureMap.replacementsEnabled;
    EXPECT_TRUE(enabled.load());
    EXPECT_TRUE(app->sdlEventFilter(&f4));
    EXPECT_FALSE(enabled.load());
    EXPECT_TRUE(app->windowMessageFilter(0x100, 0x73, 0));
    EXPECT_TRUE(enabled.load());
    app->textureCache.reset();
}

TEST_F(ApplicationWindowTest, F1WithoutDeveloperModeExplains) {
    app->userConfig.developerMode = false;
    SDL_Event f1 = key(SDL_KEYDOWN, SDL_SCANCODE_F1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(app->sdlEventFilter(&f1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    // The same keys through the message path.
    EXPECT_TRUE(app->windowMessageFilter(0x100, 0x71, 0));
    EXPECT_FALSE(app->windowMessageFilter(0x100, 0x74, 0));
    EXPECT_FALSE(app->windowMessageFilter(0x101, 0x71, 0));
}

TEST_F(ApplicationWindowTest, DestructionRestoresThePreviousFilter) {
    {
        ApplicationWindow w;
        w.setupExisting(window, app.get(), 0);
        w.installSdlFilter();
        SDL_EventFilter current = nullptr;
        void* data = nullptr;
        ASSERT_TRUE(SDL_GetEventFilter(&current, &data));
        EXPECT_EQ(current, &ApplicationWindow::sdlFilter);
        EXPECT_EQ(data, &w);
    }
    SDL_EventFilter current = nullptr;
    void* data = nullptr;
    ASSERT_TRUE(SDL_GetEventFilter(&current, &data));
    EXPECT_EQ(current, &previousFilter);
    EXPECT_EQ(data, nullptr);
    // Events still flow through the old filter and nothing touches freed memory.
    SDL_Event e = key(SDL_KEYDOWN, SDL_SCANCODE_F2);
    previousCalls = 0;
    EXPECT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(previousCalls, 1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(ApplicationWindowTest, DisabledInputReachesOnlyThePreviousFilter) {
    ApplicationWindow w;
    w.setupExisting(window, app.get(), 0);
    w.installSdlFilter();
    w.disableInput();
    SDL_Event e = key(SDL_KEYDOWN, SDL_SCANCODE_F2);
    previousCalls = 0;
    EXPECT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(previousCalls, 1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(ApplicationWindowTest, AListenerWithoutInputGetsNoFilter) {
    app->userConfig.developerMode = false;
    ApplicationWindow w;
    w.setupExisting(window, app.get(), 0);
    w.installSdlFilter();
    EXPECT_FALSE(w.sdlFilterIsInstalled());
    SDL_EventFilter current = nullptr;
    void* data = nullptr;
    ASSERT_TRUE(SDL_GetEventFilter(&current, &data));
    EXPECT_EQ(current, &previousFilter);
}

TEST_F(ApplicationWindowTest, FullScreenTwiceChangesOnce) {
    ApplicationWindow w;
    w.setupExisting(window, app.get(), 0);
    w.setFullScreen(true);
    w.setFullScreen(true);
    EXPECT_EQ(w.modeChangeCount(), 1u);
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    w.setFullScreen(false);
    EXPECT_EQ(w.modeChangeCount(), 2u);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    w.setFullScreen(false);
    EXPECT_EQ(w.modeChangeCount(), 2u);
}

// After the display's loss the window is left as it is; the mode asked for is
// still what the wrapper reports. The loss is for good: in a child.
TEST_F(ApplicationWindowTest, NoModeChangeReachesALostDisplay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ApplicationWindow w;
            w.setupExisting(window, app.get(), 0);
            vesk::note_window_system_lost();
            w.setFullScreen(true);
            const bool untouched = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
            std::_Exit(untouched && w.modeChangeCount() == 0 && w.isFullScreen() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationWindowTest, ChangesFromAnotherThreadWaitForTheOwner) {
    ApplicationWindow w;
    // Owned by a thread that is not this one.
    w.setupExisting(window, app.get(), 1);
    w.setFullScreen(true);
    EXPECT_EQ(w.modeChangeCount(), 0u);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    ApplicationWindow::runOwnerThreadRequests();
    EXPECT_EQ(w.modeChangeCount(), 1u);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

// The owner thread runs the requests holding their lock; should the display
// be lost under one of them, that thread never comes back from it. A window
// destroyed, or a change asked for, on another thread then waits for nothing.
namespace {
std::atomic<bool> ownerInRequest{false};
std::atomic<std::thread::id> heldOwner;
bool holdTheOwner() {
    if (std::this_thread::get_id() == heldOwner.load()) {
        ownerInRequest.store(true);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    return false;
}
} // namespace

TEST_F(ApplicationWindowTest, AnOwnerThatNeverComesBackFromARequestHoldsNothingOnceTheDisplayIsLost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(20); // a wait for the held lock ends the child here
            ApplicationWindow w;
            w.setupExisting(window, app.get(), 1);
            w.setFullScreen(true);
            std::thread owner([] {
                heldOwner.store(std::this_thread::get_id());
                vesk::set_window_system_check(holdTheOwner);
                ApplicationWindow::runOwnerThreadRequests();
            });
            owner.detach();
            while (!ownerInRequest.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            vesk::note_window_system_lost();
            {
                ApplicationWindow other;
                other.setupExisting(window, app.get(), 1);
                other.setFullScreen(true);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationWindowTest, QueuedChangesOfADestroyedWindowAreDropped) {
    {
        ApplicationWindow w;
        w.setupExisting(window, app.get(), 1);
        w.setFullScreen(true);
    }
    ApplicationWindow::runOwnerThreadRequests(); // must not touch the destroyed wrapper
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

TEST_F(ApplicationWindowTest, TheFirstMoveCheckReportsAMove) {
    ApplicationWindow w;
    w.setupExisting(window, app.get(), 0);
    EXPECT_TRUE(w.detectWindowMove());
    EXPECT_FALSE(w.detectWindowMove());
    SDL_SetWindowPosition(window, 100, 50);
    EXPECT_TRUE(w.detectWindowMove());
    EXPECT_FALSE(w.detectWindowMove());
}

TEST_F(ApplicationWindowTest, RefreshRateComesFromTheWindowsDisplay) {
    ApplicationWindow w;
    EXPECT_EQ(w.refreshRate(), 0u);
    w.setupExisting(window, app.get(), 0);
    w.detectRefreshRate();
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode), 0);
    // A display that gives no rate leaves the rate unknown.
    const uint32_t expected = mode.refresh_rate > 0 ? ApplicationWindow::roundRefreshRate(mode.refresh_rate) : 0;
    EXPECT_EQ(w.refreshRate(), expected);
}

TEST(ApplicationWindowRates, OneBelowATenIsRoundedUp) {
    const std::pair<uint32_t, uint32_t> cases[] = {{59, 60}, {29, 30}, {144, 144}, {119, 120}, {60, 60}, {0, 0}, {75, 75}};
    for (const auto& [hz, rounded] : cases) {
        EXPECT_EQ(ApplicationWindow::roundRefreshRate(hz), rounded) << hz;
    }
}

} // namespace
