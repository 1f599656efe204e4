#pragma once
// The 64-bit identity of a texture loaded into texture memory. Packs are
// keyed by it, so every version must keep giving the same digests.

#include <cstdint>

#include "textures/ilvo_load_tile.h"

namespace Ilvo {

constexpr uint32_t currentHashVersion = 5;
constexpr uint32_t tmemByteCount = 4096;

// `tmem` points at the whole 4096-byte image. A height of 0 has no meaning
// but reads nothing outside the image.
uint64_t hashTMEMTexture(const uint8_t *tmem, const LoadTile &tile, uint16_t width, uint16_t height, uint32_t tlut,
                         uint32_t version);

} // namespace Ilvo
