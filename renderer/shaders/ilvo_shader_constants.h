// The push-constant blocks of the framebuffer-conversion, vertex and texture
// programs as the processor side fills them, and the ray-tracing parameter
// buffer. Every field is 32 bits; pairs are x first.
#pragma once

#include <cstdint>

namespace Ilvo {

struct FbCommonCB {
    uint32_t offset[2];
    uint32_t resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    uint32_t usesHDR;
};

struct FbReinterpretCB {
    uint32_t resolution[2];
    float sampleScale;
    uint32_t srcSiz;
    uint32_t srcFmt;
    uint32_t dstSiz;
    uint32_t dstFmt;
    // 0 for no palette, else the console's palette type + 1.
    uint32_t tlutFormat;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    uint32_t ditherOffset[2];
    uint32_t usesHDR;
    // The palette of 4-bit colour-indexed texels.
    uint32_t palette;
    // Target texels a console pixel spans, across and down.
    float pixelScale[2];
    // The source image's width in console pixels.
    uint32_t imageWidth;
};

struct FbChangesDrawCommonCB {
    uint32_t Resolution[2];
};

struct RenderTargetCopyCB {
    uint32_t usesHDR;
};

struct RSPProcessCB {
    uint32_t vertexStart;
    uint32_t vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

struct RSPModifyCB {
    uint32_t modifyCount;
};

struct RSPVertexTestZCB {
    float resolutionScale[2];
    uint32_t vertexIndex;
    uint32_t srcIndexStart;
    uint32_t dstIndexStart;
    uint32_t indexCount;
};

struct RSPWorldCB {
    uint32_t vertexStart;
    uint32_t vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

struct RSPSmoothNormalCB {
    uint32_t indexStart;
    uint32_t indexCount;
};

struct TextureDecodeCB {
    uint32_t Resolution[2];
    uint32_t fmt;
    uint32_t siz;
    // Byte address of the first row in texture memory and bytes per row.
    uint32_t address;
    uint32_t stride;
    // 0 none, 0x8000 RGBA16 entries, 0xC000 IA16 entries.
    uint32_t tlut;
    uint32_t palette;
};

struct TextureCopyCB {
    float uvScroll[2];
    float uvScale[2];
};

struct BoxFilterCB {
    int32_t Resolution[2];
    int32_t ResolutionScale[2];
    int32_t Misalignment[2];
};

struct BicubicCB {
    uint32_t InputResolution[2];
    uint32_t OutputResolution[2];
};

struct TextureCB {
    uint32_t TextureSize[2];
    float TexelSize[2];
};

struct LuminanceHistogramCB {
    uint32_t inputWidth;
    uint32_t inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
};

struct HistogramAverageCB {
    uint32_t pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
};

struct HistogramSetCB {
    float luminanceValue;
};

// Bound as RtParams; matrices are 4 x 4 floats.
struct RaytracingParams {
    float view[16];
    float viewI[16];
    float projection[16];
    float projectionI[16];
    float viewProj[16];
    float prevViewProj[16];
    float cameraU[4];
    float cameraV[4];
    float cameraW[4];
    float viewport[4];
    float resolution[4];
    float ambientBaseColor[4];
    float ambientNoGIColor[4];
    float eyeLightDiffuseColor[4];
    float eyeLightSpecularColor[4];
    float pixelJitter[2];
    float fovRadians;
    float nearDist;
    float farDist;
    float giDiffuseStrength;
    float giBackgroundStrength;
    float motionBlurStrength;
    float tonemapExposure;
    float tonemapWhite;
    float tonemapBlack;
    uint32_t diSamples;
    uint32_t giSamples;
    uint32_t diReproject;
    uint32_t giReproject;
    uint32_t binaryLockMask;
    uint32_t maxLights;
    uint32_t motionBlurSamples;
    uint32_t lightsCount;
    uint32_t interleavedRastersCount;
    int32_t visualizationMode;
};

static_assert(sizeof(FbCommonCB) == 36);
static_assert(sizeof(FbReinterpretCB) == 68);
static_assert(sizeof(FbChangesDrawCommonCB) == 8);
static_assert(sizeof(RenderTargetCopyCB) == 4);
static_assert(sizeof(RSPProcessCB) == 16);
static_assert(sizeof(RSPModifyCB) == 4);
static_assert(sizeof(RSPVertexTestZCB) == 24);
static_assert(sizeof(RSPWorldCB) == 16);
static_assert(sizeof(RSPSmoothNormalCB) == 8);
static_assert(sizeof(TextureDecodeCB) == 32);
static_assert(sizeof(TextureCopyCB) == 16);
static_assert(sizeof(BoxFilterCB) == 24);
static_assert(sizeof(BicubicCB) == 16);
static_assert(sizeof(TextureCB) == 16);
static_assert(sizeof(LuminanceHistogramCB) == 16);
static_assert(sizeof(HistogramAverageCB) == 20);
static_assert(sizeof(HistogramSetCB) == 4);
static_assert(sizeof(RaytracingParams) == 612);

} // namespace Ilvo
