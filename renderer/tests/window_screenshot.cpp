#include "window_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace ilvo_test {

namespace {

// The byte of a channel: the top eight of the bits its mask gives.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    const int low = __builtin_ctzl(mask), bits = 64 - __builtin_clzl(mask) - low;
    const unsigned long value = (pixel & mask) >> low;
    return uint8_t(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

} // namespace

bool windowScreenshot(SDL_Window* window, std::vector<uint8_t>& rgb, int& w, int& h) {
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const int screen = DefaultScreen(display);
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, DisplayWidth(display, screen));
    const int bottom = std::min(y + height, DisplayHeight(display, screen));
    XImage* image = nullptr;
    if (right > left && bottom > top) {
        image = XGetImage(display, RootWindow(display, screen), left, top, unsigned(right - left),
                          unsigned(bottom - top), AllPlanes, ZPixmap);
    }
    const bool read = image != nullptr && image->bits_per_pixel == 32 && image->red_mask != 0 &&
                      image->green_mask != 0 && image->blue_mask != 0;
    if (read) {
        w = image->width;
        h = image->height;
        rgb.resize(size_t(w) * size_t(h) * 3);
        const bool lowFirst = image->byte_order == LSBFirst;
        for (int row = 0; row < h; row++) {
            const auto* line = reinterpret_cast<const uint8_t*>(image->data) + size_t(row) * image->bytes_per_line;
            for (int column = 0; column < w; column++) {
                const uint8_t* p = line + size_t(column) * 4;
                const unsigned long pixel = lowFirst ? p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24
                                                     : p[3] | p[2] << 8 | p[1] << 16 | unsigned(p[0]) << 24;
                uint8_t* out = &rgb[(size_t(row) * w + column) * 3];
                out[0] = channel(pixel, image->red_mask);
                out[1] = channel(pixel, image->green_mask);
                out[2] = channel(pixel, image->blue_mask);
            }
        }
    }
    if (image != nullptr) {
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return read;
}

} // namespace ilvo_test
