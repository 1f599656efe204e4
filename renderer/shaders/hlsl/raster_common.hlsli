#ifndef ILVO_RASTER_COMMON_HLSLI
#define ILVO_RASTER_COMMON_HLSLI
// The raster programs' view of a draw: the workload's per-call records (scalar
// members only, so the strides match the packed processor-side records), the
// four descriptor sets and the push constants.

typedef uint RenderFlags;

#ifndef ILVO_RENDER_PARAMS_DECLARED
struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    RenderFlags flags;
};
#endif

// Colours are 0..1 per channel; primLOD.x is the primitive LOD fraction (0..1),
// primDepth.x the primitive depth (0..1).
struct RDPParams {
    float primColorR, primColorG, primColorB, primColorA;
    float primLODX, primLODY;
    float primDepthX, primDepthY;
    float envColorR, envColorG, envColorB, envColorA;
    float fogColorR, fogColorG, fogColorB, fogColorA;
    float blendColorR, blendColorG, blendColorB, blendColorA;
    float keyCenterR, keyCenterG, keyCenterB;
    float keyScaleR, keyScaleG, keyScaleB;
    int convertK0, convertK1, convertK2, convertK3, convertK4, convertK5;
    // A texture rectangle's first and last sampled points.
    float rectMinS, rectMinT, rectMaxS, rectMaxT;
};

// As the display-list state fills it: shifts and shiftt are the factors the
// shift fields stand for (1.0 for no shift), masks and maskt the wrap sizes in
// texels (1 << mask, 0 for no mask), uls..lrt the tile's corners in 10.2 fixed
// point (quarter texels).
struct RDPTile {
    int fmt, siz, stride, address, palette, masks, maskt;
    float shifts, shiftt;
    float uls, ult, lrs, lrt;
    int cms, cmt;
    uint nativeSampler;
};

// tcScale maps native texels onto the bound texture (replacements are larger);
// flags bit 0 alone among bits 0-2: the texture is the raw texture memory in
// gTMEM, decoded here. A framebuffer tile copy holds colour texels and has
// bits 0-2 set (its copy flags inverted), a replacement has bit 1.
struct GPUTile {
    float ulScaleS, ulScaleT;
    float tcScaleS, tcScaleT;
    uint texelShiftS, texelShiftT;
    uint texelMaskS, texelMaskT;
    uint textureIndex;
    float textureWidth, textureHeight, textureDepth;
    uint flags;
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

struct FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
};

struct FramebufferParams {
    float2 resolution;
    float2 resolutionScale;
    float horizontalMisalignment;
};

// Positions arrive in native framebuffer pixels: the target's normalised
// coordinates are then mapped by screenScale and screenOffset.
struct RasterParams {
    float2 screenScale;
    float2 screenOffset;
    uint renderIndex;
};

// The per-pixel random word of common.hlsli's initRand, unrolled: the
// specialisable modules must be free of loops.
#define ILVO_TEA_ROUND                                                              \
    s0 += 0x9E3779B9;                                                             \
    v0 += ((v1 << 4) + 0xA341316C) ^ (v1 + s0) ^ ((v1 >> 5) + 0xC8013EA4);        \
    v1 += ((v0 << 4) + 0xAD90777D) ^ (v0 + s0) ^ ((v0 >> 5) + 0x7E95761E);
uint rasterRand(uint val0, uint val1) {
    uint v0 = val0;
    uint v1 = val1;
    uint s0 = 0;
    ILVO_TEA_ROUND ILVO_TEA_ROUND ILVO_TEA_ROUND ILVO_TEA_ROUND
    ILVO_TEA_ROUND ILVO_TEA_ROUND ILVO_TEA_ROUND ILVO_TEA_ROUND
    ILVO_TEA_ROUND ILVO_TEA_ROUND ILVO_TEA_ROUND ILVO_TEA_ROUND
    ILVO_TEA_ROUND ILVO_TEA_ROUND ILVO_TEA_ROUND ILVO_TEA_ROUND
    return v0;
}
#undef ILVO_TEA_ROUND

[[vk::push_constant]] ConstantBuffer<RasterParams> gRasterParams;
[[vk::binding(1, 0)]] ConstantBuffer<FrameParams> FrParams : register(b1);
[[vk::binding(2, 0)]] StructuredBuffer<RDPParams> instanceRDPParams : register(t2);
[[vk::binding(3, 0)]] StructuredBuffer<RDPTile> RDPTiles : register(t3);
[[vk::binding(4, 0)]] StructuredBuffer<GPUTile> GPUTiles : register(t4);
[[vk::binding(5, 0)]] StructuredBuffer<RenderIndices> instanceRenderIndices : register(t5);
[[vk::binding(6, 0)]] StructuredBuffer<RenderParams> DynamicRenderParams : register(t6);
[[vk::binding(0, 1)]] Texture2D<float4> gTextures[8192] : register(t0, space1);
[[vk::binding(0, 2)]] Texture1D<uint> gTMEM[8192] : register(t0, space2);
[[vk::binding(0, 3)]] ConstantBuffer<FramebufferParams> FbParams : register(b0, space3);
#ifdef MULTISAMPLING
[[vk::binding(2, 3)]] Texture2DMS<float> gBackgroundDepth : register(t2, space3);
#else
[[vk::binding(2, 3)]] Texture2D<float> gBackgroundDepth : register(t2, space3);
#endif

#endif
