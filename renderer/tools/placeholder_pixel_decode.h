#pragma once
// Console pixel and depth decoders of the debugging tools, as the frame
// renderer needs them for clears. Least form until the TMEM decoding lands.

#include <array>
#include <cstdint>

namespace Ilvo {

// RGBA5551 to four floats.
inline std::array<float, 4> unpackRGBA16(uint16_t v) {
    auto expand = [](uint32_t c) { return float((c << 3) | (c >> 2)) / 255.0f; };
    return {expand((v >> 11) & 31), expand((v >> 6) & 31), expand((v >> 1) & 31), (v & 1) != 0 ? 1.0f : 0.0f};
}

// RGBA8888 to four floats.
inline std::array<float, 4> unpackRGBA32(uint32_t v) {
    return {float((v >> 24) & 0xFF) / 255.0f, float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f,
            float(v & 0xFF) / 255.0f};
}

// A console depth value (3-bit exponent, 11-bit mantissa) to 0..1.
inline float depthToFloat(uint16_t v) {
    const uint32_t e = (v >> 13) & 7;
    const uint32_t m = (v >> 2) & 0x7FF;
    const uint32_t shifted = e > 6 ? m : (m << (6 - e));
    return float(int64_t(shifted) - int64_t(0x40000u >> e) + 0x40000) / 262143.0f;
}

} // namespace Ilvo
