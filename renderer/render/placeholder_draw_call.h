#pragma once
// The display-list state's draw call and call tile, with the fields the
// workload reads. Least form until the frame state lands.

#include <cstdint>

#include "hle/ilvo_rdp_records.h"
#include "hle/ilvo_subpixel_rect.h"

namespace Ilvo {

struct DrawCall {
    uint32_t instanceIndex = 0;
    uint32_t triangleCount = 0;
    SubpixelRect rect;
    uint16_t rectOrigins[2] = {2048, 2048};
    SubpixelRect scissor;
    uint16_t scissorOrigins[2] = {2048, 2048};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint32_t fillColor = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint8_t rectAspectMode = 0;
    uint8_t vertexTestMode = 0;
    uint32_t testVertexIndex = 0;
    uint32_t rectVertexStart = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t highlightColor = 0;
    // s5.10 texel steps of a texture rectangle.
    uint16_t dsdx = 0;
    uint16_t dtdy = 0;
};

struct DrawCallTile {
    // The texture hash, or the tile-copy id.
    uint64_t hash = 0;
    uint8_t isTileCopy = 0;
    uint16_t copyWidth = 0;
    uint16_t copyHeight = 0;
    uint8_t copyFlags = 0;
    uint8_t tmemFlag = 0;
    uint8_t resolveTexture = 0;
    // Texels the call samples, grown by every texture coordinate.
    int32_t sampledMin[2] = {INT32_MAX, INT32_MAX};
    int32_t sampledMax[2] = {INT32_MIN, INT32_MIN};
};

} // namespace Ilvo
