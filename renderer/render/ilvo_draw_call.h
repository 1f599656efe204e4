#pragma once
// The draw call as the display-list state builds it, followed by the part the
// flush derives, and the record of each tile a call samples. The workload keeps
// every submitted call by value in its projection.

#include <cstdint>

#include "hle/ilvo_subpixel_rect.h"
#include "hle/ilvo_rdp_records.h"

namespace Ilvo {

// The surface properties a material preset overrides (27 words).
struct MaterialDescription {
    float rspLightDiffuseMix = 0.0f;
    float reserved = 0.0f;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float specularColor[3] = {};
    float specularExponent = 0.0f;
    float solidAlphaMultiplier = 0.0f;
    float shadowAlphaMultiplier = 0.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    float selfLight[3] = {};
    uint32_t lightGroupMaskBits = 0;
    float diffuseColorMix[4] = {};
    // Bit n: the material overrides the property whose enabling bit is n.
    uint32_t enabledAttributes = 0;

    friend bool operator==(const MaterialDescription&, const MaterialDescription&) = default;
};

static_assert(sizeof(MaterialDescription) == 27 * 4, "a material is 27 words");

// The descriptor fields of an RDP tile, as a call tile keeps them.
using CallTileDescriptor = LoadTile;

// One sampled tile of a draw call.
struct DrawCallTile {
    CallTileDescriptor tile;
    // The texture hash of the last load into the tile, or the tile-copy id
    // when the tile is a copy of a framebuffer.
    uint64_t hash = 0;
    uint16_t width = 0, height = 0;
    uint16_t rowTexels = 0;
    uint32_t tlutMode = 0;
    // Texels the call samples, grown by every texture coordinate.
    int32_t sampledMin[2] = {INT32_MAX, INT32_MAX};
    int32_t sampledMax[2] = {INT32_MIN, INT32_MIN};
    uint8_t tmemFlag = 0;
    // The tile's texture memory came from a framebuffer and is copied on the GPU.
    uint8_t isTileCopy = 0;
    uint16_t copyWidth = 0, copyHeight = 0;
    uint8_t copyFlags = 0;
    bool reinterpret = false;
    uint8_t sourceSiz = 0, sourceFmt = 0;
    bool tmemOverflow = false;
    bool valid = false;
    // 1: the framebuffer renderer fills the tile's GPU tile.
    uint8_t resolveTexture = 0;
};
using CallTile = DrawCallTile;

struct DrawCall {
    uint32_t reserved = 0;
    // Running number of the call in its workload; indexes the per-call lists.
    uint32_t instanceIndex = 0;
    uint16_t minWorldIndex = 0xFFFF;
    uint16_t maxWorldIndex = 0;
    uint32_t triangleCount = 0;
    SubpixelRect rect;
    // s5.10 texel steps of a texture rectangle.
    uint16_t dsdx = 0;
    uint16_t dtdy = 0;
    // The lowest and highest s and t a texture rectangle's pixels take.
    float rectTcBounds[4] = {};
    // Extended origins of an aligned rectangle and of the scissor; 2048 none.
    uint16_t rectOrigins[2] = {2048, 2048};
    SubpixelRect scissor;
    uint16_t scissorOrigins[2] = {2048, 2048};
    // The first combine word keeps its low 24 bits.
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    float primColor[4] = {};
    // Primitive LOD fraction and minimum level as the RDP keeps them.
    float primLOD[2] = {};
    float primDepth[2] = {};
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    int32_t convertK[6] = {};
    uint32_t fillColor = 0;
    // The call's entries in the workload's call-tile and draw-tile lists.
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    // The workload's load operations that precede the call.
    uint32_t loadIndex = 0;
    uint32_t loadCount = 0;
    // 0 automatic, 1 always stretched, 2 keeps proportions.
    uint8_t rectAspectMode = 0;
    uint8_t scissorMode = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t noNearClip = 0;
    uint32_t geometryMode = 0;
    uint32_t objRenderMode = 0;
    uint32_t cullBothMask = 0;
    uint32_t shadingSmoothMask = 0;
    // Vertex Z test: 0 normal draw, 1 begins a tested block, 2 ends it.
    uint8_t vertexTestMode = 0;
    uint32_t testVertexIndex = 0;
    uint32_t extendedFlags = 0;
    MaterialDescription material;
    // The dirty attributes the call was given when it was last updated.
    uint32_t attributesChanged = 0;

    // Derived by the flush.
    uint32_t shaderKey[5] = {};
    uint32_t rectVertexStart = 0;
    uint32_t faceIndicesStart = 0;
    // 0, or a packed RGBA8 colour the inspector paints the call with.
    uint32_t highlightColor = 0;
    uint8_t interpolationEnabled = 1;
};

} // namespace Ilvo
