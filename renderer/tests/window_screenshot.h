#pragma once
// What a window shows, as RGB: cut out of a screenshot of the whole screen,
// which is what a user would see (the window's own contents may differ).

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace ilvo_test {

// How many looks a window gets for a present to show: the X server shows one
// when it gets to it, later on a loaded machine. At least `least` looks, and
// more while the patience lasts, counted from the first look past them; a
// look that finds what it looks for ends the looking at once.
class WindowLooks {
public:
    explicit WindowLooks(int least) : least(least) {}
    // Whether look number `look` (from 0) is taken.
    bool take(int look) {
        if (look < least) return true;
        const auto now = std::chrono::steady_clock::now();
        if (!started) {
            until = now + std::chrono::seconds(10);
            started = true;
        }
        return now < until;
    }

private:
    int least;
    bool started = false;
    std::chrono::steady_clock::time_point until;
};

// The screen's pixels under the window, read from the X server's root window
// (as a screenshot tool reads them) over a connection of its own: clipped to
// the screen, so that w and h tell a window partly off it.
bool windowScreenshot(SDL_Window* window, std::vector<uint8_t>& rgb, int& w, int& h);

} // namespace ilvo_test
