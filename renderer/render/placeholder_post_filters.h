#pragma once
// The presentation pass's picture filters as the port sets them each pass.
// Least form until the presentation pass lands: the values are only kept.

#include <cstdint>

namespace Ilvo {

struct PostFilters {
    // 0 no filter, 1 CRT, 2 scanlines, 3 LCD.
    static void setCrtMode(uint32_t mode);
    // 0 off, 1 low, 2 high; any other value counts as off.
    static void setGlowLevel(uint32_t level);
    static uint32_t crtMode();
    static uint32_t glowLevel();
};

} // namespace Ilvo
