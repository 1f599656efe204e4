#pragma once
// The window icon, embedded as a PNG file.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd {

extern const uint8_t window_icon_png[];
extern const size_t window_icon_png_size;

struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes
};

// Decodes a PNG to 8-bit RGBA; false for anything that is not a sane image.
bool decode_icon_png(const uint8_t* data, size_t size, IconPixels& out);

} // namespace vd
