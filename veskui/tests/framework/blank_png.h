#pragma once
// A black greyscale PNG of any size, deflated by zlib: a file of a few
// hundred kilobytes can claim gigabytes once decoded. `surplus` zero bytes
// follow the image's rows in its data: a small image whose data inflates
// far past it.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

inline std::vector<char> blank_png(uint32_t width, uint32_t height, uint8_t bit_depth = 1, uint64_t surplus = 0) {
    auto be32 = [](std::string& out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
    };
    auto chunk = [&](std::string& png, const char* type, const std::string& data) {
        be32(png, uint32_t(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    // Each row: filter byte 0, then the row's bits, all zero.
    const uint64_t row = 1 + (uint64_t(width) * bit_depth + 7) / 8;
    const std::vector<Bytef> raw(row * height + surplus, 0);
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), uLong(raw.size()), 9);
    packed.resize(packed_size);
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr += char(bit_depth);
    ihdr += std::string("\x00\x00\x00\x00", 4);  // greyscale, deflate, no filter choice, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return {png.begin(), png.end()};
}

}  // namespace fwtest
