#include "tools/ilvo_tmem_decode.h"

#include <cmath>

namespace Ilvo {

namespace {

uint32_t expand5(uint32_t x) { return (x << 3) | (x >> 2); }
uint32_t expand3(uint32_t x) { return (x << 5) | (x << 2) | (x >> 1); }

uint32_t pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}

uint32_t gray(uint32_t v) { return pixel(v, v, v, v); }

constexpr uint32_t Fallback = 0xFF000000u; // no colour, full alpha

uint32_t rgba5551(uint8_t b0, uint8_t b1) {
    return pixel(expand5(b0 >> 3), expand5(((b0 & 7u) << 2) | (b1 >> 6)), expand5((b1 >> 1) & 31u),
                 (b1 & 1u) != 0 ? 255 : 0);
}

} // namespace

void decodeTMEMTile(const uint8_t* tmem, const LoadTile& tile, uint32_t width, uint32_t height, uint32_t tlutMode,
                    std::vector<uint32_t>& out) {
    out.assign(size_t(width) * height, 0);
    if (out.empty()) {
        return;
    }
    const uint32_t L = tile.line * 8u;
    // Odd rows need the row pitch; without one there is no layout to follow.
    if (L == 0 && height > 1) {
        out.assign(out.size(), Fallback);
        return;
    }
    const uint32_t S = tile.tmem * 8u;
    const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
    const uint32_t k = rgba32 ? 2 : tile.siz;
    const uint32_t M = (tlutMode != 0 || rgba32) ? 0x7FF : 0xFFF;

    for (uint32_t r = 0; r < height; r++) {
        const bool odd = (r & 1) != 0;
        // On odd rows the two halves of every 64-bit word trade places.
        const auto swap = [&](uint32_t x) {
            if (!odd) {
                return x;
            }
            const uint32_t q = x % L;
            return x - q + ((q & 0xFFC) ^ 4) + (q & 3);
        };
        const auto fetch = [&](uint32_t x) { return tmem[(S + swap(x)) & M]; };
        for (uint32_t c = 0; c < width; c++) {
            const uint32_t v = r * L + ((c << k) >> 1);
            const uint8_t T = fetch(v);
            const uint8_t N = fetch(v + 1);
            const uint32_t index = (c & 1) == 0 ? uint32_t(T >> 4) : uint32_t(T & 15);
            uint32_t result = Fallback;
            if (tlutMode != 0) {
                const uint32_t entry =
                    (tile.siz == 0 ? 0x800 + tile.palette * 128u + index * 8 : 0x800 + uint32_t(T) * 8) & 0xFF8;
                const uint8_t b0 = tmem[entry];
                const uint8_t b1 = tmem[entry + 1];
                if (tlutMode == TLUTModeRGBA16) {
                    result = rgba5551(b0, b1);
                } else if (tlutMode == TLUTModeIA16) {
                    result = pixel(b0, b0, b0, b1);
                }
            } else if (tile.siz == 0) {
                switch (tile.fmt) {
                case 0: result = gray(index * 17); break;
                case 2: result = gray(tile.palette * 16u + index); break;
                case 3: {
                    const uint32_t i = expand3(index >> 1);
                    result = pixel(i, i, i, (index & 1) != 0 ? 255 : 0);
                    break;
                }
                case 4: result = gray(index * 17); break;
                default: break;
                }
            } else if (tile.siz == 1) {
                switch (tile.fmt) {
                case 0:
                case 2:
                case 4: result = gray(T); break;
                case 3: result = pixel((T >> 4) * 17u, (T >> 4) * 17u, (T >> 4) * 17u, (T & 15u) * 17u); break;
                default: break;
                }
            } else if (tile.siz == 2) {
                switch (tile.fmt) {
                case 0: result = rgba5551(T, N); break;
                case 2:
                case 4: result = pixel(T, N, T, N); break;
                case 3: result = pixel(T, T, T, N); break;
                default: break;
                }
            } else if (tile.siz == 3) {
                if (tile.fmt == 0) {
                    const uint8_t B = tmem[0x800 | ((S + swap(v)) & 0x7FF)];
                    const uint8_t A = tmem[0x800 | ((S + swap(v + 1)) & 0x7FF)];
                    result = pixel(T, N, B, A);
                } else if (tile.fmt >= 2 && tile.fmt <= 4) {
                    const bool even = (c & 1) == 0;
                    const uint8_t first = even ? fetch(v + 2) : T;
                    const uint8_t second = even ? fetch(v + 3) : N;
                    result = pixel(first, second, first, second);
                }
            }
            out[size_t(r) * width + c] = result;
        }
    }
}

Float4 unpackRGBA16(uint16_t w) {
    return Float4{{static_cast<float>(expand5(w >> 11)) / 255.0f, static_cast<float>(expand5((w >> 6) & 31u)) / 255.0f,
                   static_cast<float>(expand5((w >> 1) & 31u)) / 255.0f, (w & 1u) != 0 ? 1.0f : 0.0f}};
}

Float4 unpackRGBA32(uint32_t w) {
    return Float4{{static_cast<float>(w >> 24) / 255.0f, static_cast<float>((w >> 16) & 255u) / 255.0f,
                   static_cast<float>((w >> 8) & 255u) / 255.0f, static_cast<float>(w & 255u) / 255.0f}};
}

uint32_t packRGBA8(const Float4& color) {
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        float a = color.v[i] * 255.0f;
        if (!(a <= 255.0f)) {
            a = 255.0f; // above the range, or NaN
        }
        if (a < 0.0f) {
            a = 0.0f;
        }
        const uint32_t whole = static_cast<uint32_t>(a);
        // Scaled by the largest float below 2: exactly one half rounds down.
        const uint32_t channel = whole + ((a - static_cast<float>(whole)) * 1.99999988f >= 1.0f ? 1 : 0);
        out = (out << 8) | (channel & 0xFF);
    }
    return out;
}

float depthToFloat(uint16_t w) {
    const uint32_t e = w >> 13;
    const uint32_t m = (w >> 2) & 0x7FFu;
    const uint32_t shift = e <= 6 ? 6 - e : 0;
    const uint32_t z = (m << shift) + 0x40000u - (0x40000u >> e);
    return static_cast<float>(z) / 262143.0f;
}

} // namespace Ilvo
