#pragma once
// What a window shows, as RGB: cut out of a screenshot of the whole screen,
// which is what a user would see (the window's own contents may differ).

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ilvo_test {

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
