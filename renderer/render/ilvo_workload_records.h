#pragma once
// Element records of the renderer's shader buffers, byte for byte as the
// workload's lists hold them (little-endian, tightly packed).

#include <cstddef>
#include <cstdint>

namespace Ilvo {

struct RDPParams {
    float primColor[4];
    float primLOD[2];
    float primDepth[2];
    float envColor[4];
    float fogColor[4];
    float blendColor[4];
    float keyCenter[3];
    float keyScale[3];
    int32_t convertK[6];
    // A texture rectangle's first and last sampled points (s, t, s, t):
    // a scaled target samples no further.
    float rectTcBounds[4];
};

struct RDPTile {
    int32_t fmt, siz, stride, address, palette, masks, maskt;
    float shifts, shiftt, uls, ult, lrs, lrt;
    int32_t cms, cmt;
    uint32_t nativeSampler;
};

struct GPUTile {
    float ulScale[2];
    float tcScale[2];
    uint32_t texelShift[2];
    uint32_t texelMask[2];
    uint32_t textureIndex;
    float textureDimensions[3];
    uint32_t flags;
};

struct RenderIndices {
    uint32_t instanceIndex, faceIndicesStart, rdpTileIndex, rdpTileCount, highlightColor;
};

// The layout of a raster shader key.
struct RenderParams {
    uint32_t ccL, ccH, omL, omH, flags;
};

struct RSPViewport {
    float scale[3];
    float translate[3];
};

struct RSPFog {
    float mul;
    float offset;
};

struct RSPLight {
    float posDir[3];
    float col[3];
    float colc[3];
    uint32_t kc, kl, kq;
};

struct RSPLookAt {
    float x[3];
    float y[3];
};

static_assert(sizeof(RDPParams) == 144 && offsetof(RDPParams, keyCenter) == 80 && offsetof(RDPParams, convertK) == 104);
static_assert(sizeof(RDPTile) == 64);
static_assert(sizeof(GPUTile) == 52 && offsetof(GPUTile, textureDimensions) == 36 && offsetof(GPUTile, flags) == 48);
static_assert(sizeof(RenderIndices) == 20 && sizeof(RenderParams) == 20);
static_assert(sizeof(RSPViewport) == 24 && sizeof(RSPFog) == 8 && sizeof(RSPLight) == 48 && sizeof(RSPLookAt) == 24);

} // namespace Ilvo
