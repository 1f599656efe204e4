// The descriptor-set classes of the renderer's fixed and raster programs.
// Built without a device a class only describes its set (for pipeline
// layouts); with a device it also creates the set. Members named after a
// shader resource hold that range's descriptor index, which is what the set's
// setTexture and setBuffer take.
#pragma once

#include "cresk/rhi.h"

#include <cstdint>
#include <memory>

namespace Ilvo {

struct BuiltinShaders;

// The builder state, then the set itself.
struct DescriptorSetClass : cresk::RenderDescriptorSetBuilder {
    std::unique_ptr<cresk::RenderDescriptorSet> descriptorSet;

protected:
    // Not deleted through this base: the classes have no virtual operations.
    DescriptorSetClass() = default;
    ~DescriptorSetClass() = default;
    DescriptorSetClass(DescriptorSetClass &&) = default;
    DescriptorSetClass &operator=(DescriptorSetClass &&) = default;

    // Closes the description and, with a device, creates the set.
    void finish(cresk::RenderDevice *device, bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
    uint32_t addSampler1(uint32_t binding, const cresk::RenderSampler *sampler);
};

struct FilterDescriptorSet : DescriptorSetClass {
    uint32_t gInput = 0, gOutput = 0;
    explicit FilterDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct VideoInterfaceDescriptorSet : DescriptorSetClass {
    uint32_t gInput = 0, gSampler = 0, gBloomSmall = 0, gBloomLarge = 0, gBloomSampler = 0;
    VideoInterfaceDescriptorSet(const cresk::RenderSampler *imageSampler, const cresk::RenderSampler *bloomSampler,
                                cresk::RenderDevice *device = nullptr);
};

// TMEM is a 1D R8_UINT texture of 4096 texels; RGBA32 a float RGBA storage image.
struct TextureDecodeDescriptorSet : DescriptorSetClass {
    uint32_t TMEM = 0, RGBA32 = 0;
    explicit TextureDecodeDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct BicubicDescriptorSet : DescriptorSetClass {
    uint32_t gInput = 0, gOutput = 0, gSampler = 0;
    explicit BicubicDescriptorSet(const BuiltinShaders *shaders, cresk::RenderDevice *device = nullptr);
};

struct RaytracingComposeDescriptorSet : DescriptorSetClass {
    uint32_t gSampler = 0, gUnused = 0, gDiffuse = 0, gDirectLight = 0, gIndirectLight = 0, gReflection = 0,
             gRefraction = 0, gTransparent = 0;
    explicit RaytracingComposeDescriptorSet(const BuiltinShaders *shaders, cresk::RenderDevice *device = nullptr);
};

struct FbChangesClearDescriptorSet : DescriptorSetClass {
    uint32_t gOutputCount = 0;
    explicit FbChangesClearDescriptorSet(cresk::RenderDevice *device = nullptr);
};

// The console-memory words as formatted buffers of R8_UINT, R16_UINT or
// R32_UINT by pixel size.
struct FbChangesInputDescriptorSet : DescriptorSetClass {
    uint32_t gNewInput = 0, gCurInput = 0, gOutputCount = 0;
    explicit FbChangesInputDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct FbChangesOutputDescriptorSet : DescriptorSetClass {
    uint32_t gOutputChangeColor = 0, gOutputChangeDepth = 0, gOutputChangeBoolean = 0;
    explicit FbChangesOutputDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct FbReinterpretDescriptorSet : DescriptorSetClass {
    uint32_t gInputColor = 0, gInputTLUT = 0, gOutput = 0;
    explicit FbReinterpretDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct FbWriteOutputDescriptorSet : DescriptorSetClass {
    uint32_t gOutput = 0;
    explicit FbWriteOutputDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct FbWriteInputDescriptorSet : DescriptorSetClass {
    uint32_t gInput = 0;
    explicit FbWriteInputDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct TextureFilterDescriptorSet : DescriptorSetClass {
    uint32_t gInput = 0, gOutput = 0, gSampler = 0;
    explicit TextureFilterDescriptorSet(const BuiltinShaders *shaders, cresk::RenderDevice *device = nullptr);
};

struct HistogramAverageDescriptorSet : DescriptorSetClass {
    uint32_t LuminanceHistogram = 0, LuminanceOutput = 0;
    explicit HistogramAverageDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct HistogramClearDescriptorSet : DescriptorSetClass {
    uint32_t LuminanceHistogram = 0;
    explicit HistogramClearDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct HistogramSetDescriptorSet : DescriptorSetClass {
    uint32_t LuminanceOutput = 0;
    explicit HistogramSetDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct LuminanceHistogramDescriptorSet : DescriptorSetClass {
    uint32_t HDRTexture = 0, LuminanceHistogram = 0;
    explicit LuminanceHistogramDescriptorSet(cresk::RenderDevice *device = nullptr);
};

// srcModifyPos: R32_UINT pairs {index word, value}.
struct RSPModifyDescriptorSet : DescriptorSetClass {
    uint32_t srcModifyPos = 0, screenPos = 0;
    explicit RSPModifyDescriptorSet(cresk::RenderDevice *device = nullptr);
};

// Formatted views: positions, velocities and texture coordinates R32_FLOAT,
// colours R8_UINT, normals R8_SINT, the u16 index streams R16_UINT, light
// counts R8_UINT. Records are tightly packed (viewport 24, fog 8, light 48,
// look-at 24 bytes), matrices 64 bytes with rows contiguous.
struct RSPProcessDescriptorSet : DescriptorSetClass {
    uint32_t srcPos = 0, srcVel = 0, srcTc = 0, srcTcVel = 0, srcCol = 0, srcNorm = 0, srcViewProjIndices = 0,
             srcWorldIndices = 0, srcFogIndices = 0, srcLightIndices = 0, srcLightCounts = 0, srcLookAtIndices = 0;
    uint32_t rspViewportVector = 0, rspFogVector = 0, rspLightVector = 0, rspLookAtVector = 0,
             viewProjTransforms = 0, worldTransforms = 0;
    uint32_t dstPos = 0, dstTc = 0, dstCol = 0;
    explicit RSPProcessDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct RSPSmoothNormalDescriptorSet : DescriptorSetClass {
    uint32_t srcWorldPos = 0, srcCol = 0, srcFaceIndices = 0, dstWorldNorm = 0;
    explicit RSPSmoothNormalDescriptorSet(cresk::RenderDevice *device = nullptr);
};

// srcPos and srcVel R32_FLOAT, srcNorm R8_SINT, srcIndices R16_UINT.
struct RSPWorldDescriptorSet : DescriptorSetClass {
    uint32_t srcPos = 0, srcVel = 0, srcNorm = 0, srcIndices = 0;
    uint32_t worldMats = 0, invTWorldMats = 0, prevWorldMats = 0;
    uint32_t dstPos = 0, dstNorm = 0, dstVel = 0;
    explicit RSPWorldDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct TextureCopyDescriptorSet : DescriptorSetClass {
    uint32_t gInput = 0;
    explicit TextureCopyDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct FbChangesDrawDescriptorSet : DescriptorSetClass {
    uint32_t gColor = 0, gDepth = 0, gBoolean = 0;
    explicit FbChangesDrawDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct RenderTargetCopyDescriptorSet : DescriptorSetClass {
    uint32_t gInput = 0;
    explicit RenderTargetCopyDescriptorSet(cresk::RenderDevice *device = nullptr);
};

struct PostProcessDescriptorSet : DescriptorSetClass {
    uint32_t RtParams = 0, gInput = 0, gFlow = 0, gLumaAvg = 0, gSampler = 0;
    explicit PostProcessDescriptorSet(const BuiltinShaders *shaders, cresk::RenderDevice *device = nullptr);
};

// Set 0 of the raster programs and of the ray-tracing view.
struct FramebufferRendererDescriptorCommonSet : DescriptorSetClass {
    uint32_t FrParams = 0, instanceRDPParams = 0, RDPTiles = 0, GPUTiles = 0, instanceRenderIndices = 0,
             DynamicRenderParams = 0;
    uint32_t gLinearWrapWrapSampler = 0, gLinearWrapMirrorSampler = 0, gLinearWrapClampSampler = 0,
             gLinearMirrorWrapSampler = 0, gLinearMirrorMirrorSampler = 0, gLinearMirrorClampSampler = 0,
             gLinearClampWrapSampler = 0, gLinearClampMirrorSampler = 0, gLinearClampClampSampler = 0;
    uint32_t gNearestWrapWrapSampler = 0, gNearestWrapMirrorSampler = 0, gNearestWrapClampSampler = 0,
             gNearestMirrorWrapSampler = 0, gNearestMirrorMirrorSampler = 0, gNearestMirrorClampSampler = 0,
             gNearestClampWrapSampler = 0, gNearestClampMirrorSampler = 0, gNearestClampClampSampler = 0;
    uint32_t RtParams = 0;
    // 0 when the device has no ray tracing and the range is absent.
    uint32_t gTLAS = 0;
    uint32_t byteAddressBuffers[9] = {};         // bindings 27 to 35
    uint32_t structuredBuffers[5] = {};          // bindings 36 to 40
    uint32_t readWriteFormattedBuffers[4] = {};  // bindings 41 to 44
    uint32_t readWriteTextures[22] = {};         // bindings 45 to 66, named below where a program uses them
    uint32_t gShadingPosition = 0, gShadingNormal = 0, gShadingSpecular = 0, gDiffuse = 0, gInstanceId = 0,
             gDirectLightAccum = 0, gIndirectLightAccum = 0, gReflection = 0, gRefraction = 0, gTransparent = 0,
             gFlow = 0, gReactiveMask = 0, gLockMask = 0, gDepth = 0, gFilteredDirectLight = 0,
             gFilteredIndirectLight = 0;
    uint32_t texture67 = 0;
    FramebufferRendererDescriptorCommonSet(const BuiltinShaders *shaders, bool raytracing,
                                           cresk::RenderDevice *device = nullptr);
};

// One boundless range of textures: set 1 (gTextures) and set 2 (gTMEM) of the raster layouts.
struct TextureArrayDescriptorSet : DescriptorSetClass {
    uint32_t boundlessSize = 0;
    uint32_t gTextures = 0, gTMEM = 0;
    TextureArrayDescriptorSet(cresk::RenderDevice *device, uint32_t boundlessRangeSize);
};

struct FramebufferRendererDescriptorFramebufferSet : DescriptorSetClass {
    uint32_t FbParams = 0, gColor = 0, gBackgroundDepth = 0;
    explicit FramebufferRendererDescriptorFramebufferSet(cresk::RenderDevice *device = nullptr);
};

struct RSPVertexTestZDescriptorSet : DescriptorSetClass {
    uint32_t screenPos = 0, srcFaceIndices = 0, dstFaceIndices = 0;
    explicit RSPVertexTestZDescriptorSet(cresk::RenderDevice *device = nullptr);
};

} // namespace Ilvo
