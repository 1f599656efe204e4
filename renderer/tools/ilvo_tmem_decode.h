#pragma once
// Pixel decoding shared by the debugger, the texture dump and the frame
// renderer: a TMEM tile to RGBA8, framebuffer pixels to floats, floats to a
// packed colour, depth words to [0, 1]. Pure functions, any thread.

#include <cstdint>
#include <vector>

#include "render/ilvo_workload.h"
#include "textures/ilvo_load_tile.h"

namespace Ilvo {

// TLUT modes as the other-mode word records them.
constexpr uint32_t TLUTModeNone = 0;
constexpr uint32_t TLUTModeRGBA16 = 0x8000;
constexpr uint32_t TLUTModeIA16 = 0xC000;

// Decodes a width x height tile of the 4096-byte TMEM image into pixels
// R | G << 8 | B << 16 | A << 24 (bytes R, G, B, A in memory), row by row.
void decodeTMEMTile(const uint8_t* tmem, const LoadTile& tile, uint32_t width, uint32_t height, uint32_t tlutMode,
                    std::vector<uint32_t>& out);

// RGBA5551 and RGBA8888 framebuffer pixels to channels in [0, 1].
Float4 unpackRGBA16(uint16_t word);
Float4 unpackRGBA32(uint32_t word);
// R << 24 | G << 16 | B << 8 | A; a fraction of exactly one half rounds down.
uint32_t packRGBA8(const Float4& color);
// A 16-bit depth-buffer word (3-bit exponent, 11-bit mantissa) to [0, 1].
float depthToFloat(uint16_t word);

} // namespace Ilvo
