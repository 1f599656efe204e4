#pragma once
// The small RDP records that travel beyond the RDP itself: image
// descriptions, screen-edge alignment and the texture loads a workload
// replays. Kept apart from the RDP so the workload can hold them.

#include <cstdint>

#include "textures/ilvo_load_tile.h"

namespace Ilvo {

// A texture or colour image: fmt 0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I; siz 0 4-bit
// to 3 32-bit; width in pixels.
struct RDPTextureImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

// Alignment of rectangles and scissors to the screen edges. An origin below
// 2048 moves an edge by (image width x origin) >> 8 in 10.2 units: 1024 is
// the whole width; 2048 and above means no origin.
struct RectAlign {
    uint16_t originLeft = 2048;
    uint16_t originRight = 2048;
    int32_t offsetUlx = 0, offsetUly = 0, offsetLrx = 0, offsetLry = 0;
    int32_t minX = INT32_MIN, minY = INT32_MIN, maxX = INT32_MAX, maxY = INT32_MAX;
};

// One load command as the frame replays it into texture memory at flush.
struct LoadOperation {
    enum Type : uint32_t { Tile = 0, Block = 1, TLUT = 2 };

    uint32_t type = Tile;
    // The tile after the command set its size fields.
    LoadTile tile;
    RDPTextureImage textureImage;
    uint8_t tileIndex = 0;
    // The command's coordinates; a load block has its dxt in lrt.
    uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0;
};

} // namespace Ilvo
