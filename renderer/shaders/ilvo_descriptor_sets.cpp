#include "shaders/ilvo_descriptor_sets.h"

#include "shaders/ilvo_builtin_shaders.h"

namespace Ilvo {

void DescriptorSetClass::finish(cresk::RenderDevice *device, bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    end(lastRangeIsBoundless, boundlessRangeSize);
    if (device != nullptr) {
        descriptorSet = create(device);
    }
}

uint32_t DescriptorSetClass::addSampler1(uint32_t binding, const cresk::RenderSampler *sampler) {
    return addImmutableSampler(binding, &sampler, 1);
}

FilterDescriptorSet::FilterDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gInput = addTexture(1);
    gOutput = addReadWriteTexture(2);
    finish(device);
}

VideoInterfaceDescriptorSet::VideoInterfaceDescriptorSet(const cresk::RenderSampler *imageSampler,
                                                         const cresk::RenderSampler *bloomSampler,
                                                         cresk::RenderDevice *device) {
    begin();
    gInput = addTexture(1);
    gSampler = addSampler1(2, imageSampler);
    gBloomSmall = addTexture(3);
    gBloomLarge = addTexture(4);
    gBloomSampler = addSampler1(5, bloomSampler);
    finish(device);
}

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(cresk::RenderDevice *device) {
    begin();
    TMEM = addTexture(1);
    RGBA32 = addReadWriteTexture(2);
    finish(device);
}

BicubicDescriptorSet::BicubicDescriptorSet(const BuiltinShaders *shaders, cresk::RenderDevice *device) {
    begin();
    gInput = addTexture(1);
    gOutput = addReadWriteTexture(2);
    gSampler = addSampler1(3, shaders->nearestSamplers.clampClamp.get());
    finish(device);
}

RaytracingComposeDescriptorSet::RaytracingComposeDescriptorSet(const BuiltinShaders *shaders,
                                                               cresk::RenderDevice *device) {
    begin();
    gSampler = addSampler1(0, shaders->linearSamplers.clampClamp.get());
    gUnused = addTexture(1);
    gDiffuse = addTexture(2);
    gDirectLight = addTexture(3);
    gIndirectLight = addTexture(4);
    gReflection = addTexture(5);
    gRefraction = addTexture(6);
    gTransparent = addTexture(7);
    finish(device);
}

FbChangesClearDescriptorSet::FbChangesClearDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gOutputCount = addReadWriteStructuredBuffer(0);
    finish(device);
}

FbChangesInputDescriptorSet::FbChangesInputDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gNewInput = addFormattedBuffer(1);
    gCurInput = addFormattedBuffer(2);
    gOutputCount = addReadWriteStructuredBuffer(3);
    finish(device);
}

FbChangesOutputDescriptorSet::FbChangesOutputDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gOutputChangeColor = addReadWriteTexture(0);
    gOutputChangeDepth = addReadWriteTexture(1);
    gOutputChangeBoolean = addReadWriteTexture(2);
    finish(device);
}

FbReinterpretDescriptorSet::FbReinterpretDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gInputColor = addTexture(1);
    gInputTLUT = addTexture(2);
    gOutput = addReadWriteTexture(3);
    finish(device);
}

FbWriteOutputDescriptorSet::FbWriteOutputDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gOutput = addReadWriteFormattedBuffer(1);
    finish(device);
}

FbWriteInputDescriptorSet::FbWriteInputDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gInput = addTexture(0);
    finish(device);
}

TextureFilterDescriptorSet::TextureFilterDescriptorSet(const BuiltinShaders *shaders, cresk::RenderDevice *device) {
    begin();
    gInput = addTexture(1);
    gOutput = addReadWriteTexture(2);
    gSampler = addSampler1(3, shaders->nearestSamplers.clampClamp.get());
    finish(device);
}

HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(cresk::RenderDevice *device) {
    begin();
    LuminanceHistogram = addByteAddressBuffer(1);
    LuminanceOutput = addReadWriteTexture(2);
    finish(device);
}

HistogramClearDescriptorSet::HistogramClearDescriptorSet(cresk::RenderDevice *device) {
    begin();
    LuminanceHistogram = addReadWriteByteAddressBuffer(0);
    finish(device);
}

HistogramSetDescriptorSet::HistogramSetDescriptorSet(cresk::RenderDevice *device) {
    begin();
    LuminanceOutput = addReadWriteTexture(1);
    finish(device);
}

LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(cresk::RenderDevice *device) {
    begin();
    HDRTexture = addTexture(1);
    LuminanceHistogram = addReadWriteByteAddressBuffer(2);
    finish(device);
}

RSPModifyDescriptorSet::RSPModifyDescriptorSet(cresk::RenderDevice *device) {
    begin();
    srcModifyPos = addFormattedBuffer(1);
    screenPos = addReadWriteStructuredBuffer(2);
    finish(device);
}

RSPProcessDescriptorSet::RSPProcessDescriptorSet(cresk::RenderDevice *device) {
    begin();
    srcPos = addFormattedBuffer(1);
    srcVel = addFormattedBuffer(2);
    srcTc = addFormattedBuffer(3);
    srcTcVel = addFormattedBuffer(4);
    srcCol = addFormattedBuffer(5);
    srcNorm = addFormattedBuffer(6);
    srcViewProjIndices = addFormattedBuffer(7);
    srcWorldIndices = addFormattedBuffer(8);
    srcFogIndices = addFormattedBuffer(9);
    srcLightIndices = addFormattedBuffer(10);
    srcLightCounts = addFormattedBuffer(11);
    srcLookAtIndices = addFormattedBuffer(12);
    rspViewportVector = addStructuredBuffer(13);
    rspFogVector = addStructuredBuffer(14);
    rspLightVector = addStructuredBuffer(15);
    rspLookAtVector = addStructuredBuffer(16);
    viewProjTransforms = addStructuredBuffer(17);
    worldTransforms = addStructuredBuffer(18);
    dstPos = addReadWriteStructuredBuffer(19);
    dstTc = addReadWriteStructuredBuffer(20);
    dstCol = addReadWriteStructuredBuffer(21);
    finish(device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(cresk::RenderDevice *device) {
    begin();
    srcWorldPos = addStructuredBuffer(1);
    srcCol = addStructuredBuffer(2);
    srcFaceIndices = addStructuredBuffer(3);
    dstWorldNorm = addReadWriteStructuredBuffer(4);
    finish(device);
}

RSPWorldDescriptorSet::RSPWorldDescriptorSet(cresk::RenderDevice *device) {
    begin();
    srcPos = addFormattedBuffer(1);
    srcVel = addFormattedBuffer(2);
    srcNorm = addFormattedBuffer(3);
    srcIndices = addFormattedBuffer(4);
    worldMats = addStructuredBuffer(5);
    invTWorldMats = addStructuredBuffer(6);
    prevWorldMats = addStructuredBuffer(7);
    dstPos = addReadWriteStructuredBuffer(8);
    dstNorm = addReadWriteStructuredBuffer(9);
    dstVel = addReadWriteStructuredBuffer(10);
    finish(device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gInput = addTexture(1);
    finish(device);
}

FbChangesDrawDescriptorSet::FbChangesDrawDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gColor = addTexture(1);
    gDepth = addTexture(2);
    gBoolean = addTexture(3);
    finish(device);
}

RenderTargetCopyDescriptorSet::RenderTargetCopyDescriptorSet(cresk::RenderDevice *device) {
    begin();
    gInput = addTexture(1);
    finish(device);
}

PostProcessDescriptorSet::PostProcessDescriptorSet(const BuiltinShaders *shaders, cresk::RenderDevice *device) {
    begin();
    RtParams = addConstantBuffer(0);
    gInput = addTexture(1);
    gFlow = addTexture(2);
    gLumaAvg = addTexture(3);
    gSampler = addSampler1(4, shaders->linearSamplers.clampClamp.get());
    finish(device);
}

FramebufferRendererDescriptorCommonSet::FramebufferRendererDescriptorCommonSet(const BuiltinShaders *shaders,
                                                                               bool raytracing,
                                                                               cresk::RenderDevice *device) {
    begin();
    FrParams = addConstantBuffer(1);
    instanceRDPParams = addStructuredBuffer(2);
    RDPTiles = addStructuredBuffer(3);
    GPUTiles = addStructuredBuffer(4);
    instanceRenderIndices = addStructuredBuffer(5);
    DynamicRenderParams = addStructuredBuffer(6);

    const SamplerSet *sets[2] = {&shaders->linearSamplers, &shaders->nearestSamplers};
    uint32_t *indices[2][9] = {
        {&gLinearWrapWrapSampler, &gLinearWrapMirrorSampler, &gLinearWrapClampSampler, &gLinearMirrorWrapSampler,
         &gLinearMirrorMirrorSampler, &gLinearMirrorClampSampler, &gLinearClampWrapSampler,
         &gLinearClampMirrorSampler, &gLinearClampClampSampler},
        {&gNearestWrapWrapSampler, &gNearestWrapMirrorSampler, &gNearestWrapClampSampler, &gNearestMirrorWrapSampler,
         &gNearestMirrorMirrorSampler, &gNearestMirrorClampSampler, &gNearestClampWrapSampler,
         &gNearestClampMirrorSampler, &gNearestClampClampSampler},
    };
    uint32_t binding = 7;
    for (int s = 0; s < 2; s++) {
        const SamplerSet &set = *sets[s];
        const cresk::RenderSampler *samplers[9] = {
            set.wrapWrap.get(),  set.wrapMirror.get(),  set.wrapClamp.get(),  set.mirrorWrap.get(),
            set.mirrorMirror.get(), set.mirrorClamp.get(), set.clampWrap.get(), set.clampMirror.get(),
            set.clampClamp.get(),
        };
        for (int i = 0; i < 9; i++) {
            *indices[s][i] = addSampler1(binding++, samplers[i]);
        }
    }
    RtParams = addConstantBuffer(25);
    if (raytracing) {
        gTLAS = addAccelerationStructure(26);
    }
    // Without ray tracing binding 26 is simply left out.
    binding = 27;
    for (uint32_t &index : byteAddressBuffers) {
        index = addByteAddressBuffer(binding++);
    }
    for (uint32_t &index : structuredBuffers) {
        index = addStructuredBuffer(binding++);
    }
    for (uint32_t &index : readWriteFormattedBuffers) {
        index = addReadWriteFormattedBuffer(binding++);
    }
    for (uint32_t &index : readWriteTextures) {
        index = addReadWriteTexture(binding++);
    }
    auto at = [&](uint32_t b) { return readWriteTextures[b - 45]; };
    gShadingPosition = at(46);
    gShadingNormal = at(47);
    gShadingSpecular = at(48);
    gDiffuse = at(49);
    gInstanceId = at(50);
    gDirectLightAccum = at(51);
    gIndirectLightAccum = at(52);
    gReflection = at(53);
    gRefraction = at(54);
    gTransparent = at(55);
    gFlow = at(56);
    gReactiveMask = at(57);
    gLockMask = at(58);
    gDepth = at(60);
    gFilteredDirectLight = at(65);
    gFilteredIndirectLight = at(66);
    texture67 = addTexture(67);
    finish(device);
}

TextureArrayDescriptorSet::TextureArrayDescriptorSet(cresk::RenderDevice *device, uint32_t boundlessRangeSize)
    : boundlessSize(boundlessRangeSize) {
    begin();
    gTextures = addTexture(0, 8192);
    gTMEM = gTextures;
    finish(device, true, boundlessSize);
}

FramebufferRendererDescriptorFramebufferSet::FramebufferRendererDescriptorFramebufferSet(
    cresk::RenderDevice *device) {
    begin();
    FbParams = addConstantBuffer(0);
    gColor = addTexture(1);
    gBackgroundDepth = addTexture(2);
    finish(device);
}

RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(cresk::RenderDevice *device) {
    begin();
    screenPos = addStructuredBuffer(1);
    srcFaceIndices = addStructuredBuffer(2);
    dstFaceIndices = addReadWriteStructuredBuffer(3);
    finish(device);
}

} // namespace Ilvo
