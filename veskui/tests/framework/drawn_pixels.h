#pragma once
// What a frame read back from the draw hook shows inside an element's box.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rml/element.h"

namespace fwtest {

// Calls f with each pixel (a B, G, R, A word) of the frame inside the
// element's box.
template <typename F>
void each_pixel(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, Rml::Element* e, F f) {
    const int x0 = std::max(0, int(e->GetAbsoluteLeft()));
    const int y0 = std::max(0, int(e->GetAbsoluteTop()));
    const int x1 = std::min(int(w), int(e->GetAbsoluteLeft() + e->GetOffsetWidth()));
    const int y1 = std::min(int(h), int(e->GetAbsoluteTop() + e->GetOffsetHeight()));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            f(pixels[size_t(y) * w + size_t(x)]);
        }
    }
}

// Warm light pixels (the focus pulse's orange, between Secondary and
// SecondaryL) inside the element's box; white and grey text have none, nor
// the red the frame is cleared to.
inline size_t warm_pixels(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, Rml::Element* e) {
    size_t count = 0;
    each_pixel(pixels, w, h, e, [&](uint32_t p) {
        const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        count += r > 150 && g > 90 && r - b > 70;
    });
    return count;
}

} // namespace fwtest
