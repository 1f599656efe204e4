#pragma once
// Base of tests that need a 320 x 240 Vulkan-capable SDL window on an X
// display; a test is skipped where none can be had. Validation findings of
// the test's applications fail it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "own_display.h"
#include "validation_findings.h"

namespace ilvo_test {

// SDL's video part quit. SDL keeps the X driver's cursor functions after its
// video part quits; a later test that makes cursors would call them on a
// closed display. A round on the dummy driver leaves none behind, and the
// driver hint goes back to what the environment says.
inline void quitVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

// Events handled until what applied checks holds, which the X server
// gives later on a loaded machine; false when it does not within ten
// seconds.
template <typename Applied> bool waitForWindow(const Applied& applied) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!applied()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        SDL_WaitEventTimeout(nullptr, 10);
    }
    return true;
}

// The window at another size, once the X server has applied it.
inline bool resizeWindow(SDL_Window* window, int width, int height) {
    SDL_SetWindowSize(window, width, height);
    return waitForWindow([&] {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return w == width && h == height;
    });
}

// The window at another place, once the X server has applied it.
inline bool moveWindow(SDL_Window* window, int x, int y) {
    SDL_SetWindowPosition(window, x, y);
    return waitForWindow([&] {
        int atX = 0, atY = 0;
        SDL_GetWindowPosition(window, &atX, &atY);
        return atX == x && atY == y;
    });
}

class WindowTest : public ::testing::Test {
protected:
    // Derived set-ups call this first and return when IsSkipped().
    void SetUp() override {
        validationFindings().take();
        display = std::make_unique<OwnDisplay>();
        if (!display->ready) {
            GTEST_SKIP() << "no X display could be started";
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            GTEST_SKIP() << "SDL video: " << SDL_GetError();
        }
        window = SDL_CreateWindow("ilvo", 0, 0, 320, 240, SDL_WINDOW_SHOWN | SDL_WINDOW_VULKAN);
        if (window == nullptr) {
            GTEST_SKIP() << "no window: " << SDL_GetError();
        }
    }
    void TearDown() override {
        // What the layer found in an application the test drove.
        reportValidationFindings();
        if (window != nullptr) SDL_DestroyWindow(window);
        window = nullptr;
        quitVideo();
        display.reset();
    }

    std::unique_ptr<OwnDisplay> display;
    SDL_Window* window = nullptr;
};

} // namespace ilvo_test
