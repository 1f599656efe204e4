#pragma once
// What the frame state copies from the RDP into a draw call: the current
// levels of the colour, combine and scissor stacks, the other mode, the tile
// descriptors with the hash of each tile's last load. Least form until the RDP
// state lands: only the other mode and scissor the RDP already keeps are
// read; everything else reads as zero.

#include <cstdint>

#include "hle/ilvo_subpixel_rect.h"
#include "render/ilvo_draw_call.h"

namespace Ilvo {

struct RDP;

struct RDPDrawInputs {
    uint32_t combine[2] = {};
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    float primColor[4] = {};
    uint32_t primLOD[2] = {};
    float primDepth[2] = {};
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    uint32_t fillColor = 0;
    int32_t convertK[6] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    SubpixelRect scissor;
    uint8_t scissorMode = 0;
    uint16_t scissorOrigins[2] = {2048, 2048};
    uint32_t extendedFlags = 0;
    CallTileDescriptor tiles[8];
    uint64_t tileHashes[8] = {};
};

void readRDPDrawInputs(const RDP& rdp, RDPDrawInputs& out);
// Sets the colour-image-changed and depth-image-changed flags.
void markImagesChanged(RDP& rdp);

} // namespace Ilvo
