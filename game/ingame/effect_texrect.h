#pragma once
// The console's clipped texture rectangle, as the particle and debris draws
// write it: fields left of or above the screen become 0 and the texture start
// moves by what is cut off.
#include <algorithm>
#include <cstdint>

#include "translated_functions.h"

namespace effect_draw {

inline void put(uint8_t* rdram, uint32_t& dl, uint32_t w0, uint32_t w1) {
    st_u32(rdram, dl, w0);
    st_u32(rdram, dl + 4, w1);
    dl += 8;
}

inline void clipped_texrect(uint8_t* rdram, uint32_t& dl, int32_t xl, int32_t yl, int32_t xh, int32_t yh, uint32_t s,
                           uint32_t t, int32_t dsdx, int32_t dtdy) {
    auto field = [](int32_t v) { return static_cast<uint32_t>(std::max<int32_t>(static_cast<int16_t>(v), 0)) & 0xFFF; };
    const int32_t xl16 = static_cast<int16_t>(xl), yl16 = static_cast<int16_t>(yl);
    const int32_t dx16 = static_cast<int16_t>(dsdx), dy16 = static_cast<int16_t>(dtdy);
    if (xl16 < 0) s -= static_cast<uint32_t>(std::min((xl16 * dx16) >> 7, 0));
    if (yl16 < 0) t -= static_cast<uint32_t>(std::min((yl16 * dy16) >> 7, 0));
    put(rdram, dl, 0xE4000000u | field(xh) << 12 | field(yh), field(xl) << 12 | field(yl));
    put(rdram, dl, 0xE1000000u, (s & 0xFFFF) << 16 | (t & 0xFFFF));
    put(rdram, dl, 0xF1000000u, (static_cast<uint32_t>(dsdx) & 0xFFFF) << 16 | (static_cast<uint32_t>(dtdy) & 0xFFFF));
}

} // namespace effect_draw
