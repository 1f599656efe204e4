#pragma once
// What a window shows, as RGB: cut out of a screenshot of the whole screen,
// which is what a user would see (the window's own contents may differ).

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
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

inline bool windowScreenshot(SDL_Window* window, std::vector<uint8_t>& rgb, int& w, int& h) {
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    const std::string command = "import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) +
                                "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    int maxValue = 0;
    const bool header = std::fscanf(pipe, "P6 %d %d %d", &w, &h, &maxValue) == 3 && maxValue == 255;
    std::fgetc(pipe);
    rgb.resize(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0) * 3);
    const size_t got = header ? std::fread(rgb.data(), 1, rgb.size(), pipe) : 0;
    pclose(pipe);
    return header && got == rgb.size();
}

} // namespace ilvo_test
