// The renderer's library of fixed GPU programs: twenty shared samplers and 39
// pipelines with their layouts, read directly by the code that records work.
#pragma once

#include "cresk/rhi.h"

#include <cstdint>
#include <memory>

namespace Ilvo {

// Ten samplers, one per pair of U and V address modes.
struct SamplerSet {
    std::unique_ptr<cresk::RenderSampler> wrapWrap, wrapMirror, wrapClamp;
    std::unique_ptr<cresk::RenderSampler> mirrorWrap, mirrorMirror, mirrorClamp;
    std::unique_ptr<cresk::RenderSampler> clampWrap, clampMirror, clampClamp;
    std::unique_ptr<cresk::RenderSampler> borderBorder;
};

struct BuiltinShaders {
    SamplerSet linearSamplers;
    SamplerSet nearestSamplers;
    uint8_t usesHDR = 0;
    uint8_t hardwareResolve = 0;

#define ILVO_BUILTIN_PIPELINE(name)                           \
    std::unique_ptr<cresk::RenderPipeline> name;              \
    std::unique_ptr<cresk::RenderPipelineLayout> name##Layout;
    ILVO_BUILTIN_PIPELINE(bicubicScaling)
    ILVO_BUILTIN_PIPELINE(bloomFilter)
    ILVO_BUILTIN_PIPELINE(boxFilter)
    ILVO_BUILTIN_PIPELINE(raytracingCompose)
    ILVO_BUILTIN_PIPELINE(raytracingVisualization)
    ILVO_BUILTIN_PIPELINE(fbChangesClear)
    ILVO_BUILTIN_PIPELINE(fbChangesDrawColor)
    ILVO_BUILTIN_PIPELINE(fbChangesDrawDepth)
    ILVO_BUILTIN_PIPELINE(fbChangesCompare)
    ILVO_BUILTIN_PIPELINE(fbChangesFull)
    ILVO_BUILTIN_PIPELINE(fbReinterpret)
    ILVO_BUILTIN_PIPELINE(fbWriteColor)
    ILVO_BUILTIN_PIPELINE(fbWriteDepth)
    ILVO_BUILTIN_PIPELINE(fbWriteDepthMS)
    ILVO_BUILTIN_PIPELINE(textureFilter)
    ILVO_BUILTIN_PIPELINE(histogramAverage)
    ILVO_BUILTIN_PIPELINE(histogramClear)
    ILVO_BUILTIN_PIPELINE(histogramSet)
    ILVO_BUILTIN_PIPELINE(idle)
    ILVO_BUILTIN_PIPELINE(luminanceHistogram)
    ILVO_BUILTIN_PIPELINE(postProcess)
    ILVO_BUILTIN_PIPELINE(rspModify)
    ILVO_BUILTIN_PIPELINE(rspProcess)
    ILVO_BUILTIN_PIPELINE(rspSmoothNormal)
    ILVO_BUILTIN_PIPELINE(rspVertexTestZ)
    ILVO_BUILTIN_PIPELINE(rspVertexTestZMS)
    ILVO_BUILTIN_PIPELINE(rspWorld)
    ILVO_BUILTIN_PIPELINE(copyColorToDepth)
    ILVO_BUILTIN_PIPELINE(copyDepthToColor)
    ILVO_BUILTIN_PIPELINE(copyColorToDepthMS)
    ILVO_BUILTIN_PIPELINE(copyDepthToColorMS)
    ILVO_BUILTIN_PIPELINE(textureDecode)
    ILVO_BUILTIN_PIPELINE(textureCopy)
    ILVO_BUILTIN_PIPELINE(textureCopyMS)
    ILVO_BUILTIN_PIPELINE(textureCopyDepth)
    ILVO_BUILTIN_PIPELINE(textureResolve)
    ILVO_BUILTIN_PIPELINE(videoInterfaceLinear)
    ILVO_BUILTIN_PIPELINE(videoInterfaceNearest)
    ILVO_BUILTIN_PIPELINE(videoInterfacePixelScaling)
#undef ILVO_BUILTIN_PIPELINE

    BuiltinShaders(bool usesHDR, bool hardwareResolve);
    ~BuiltinShaders();
    BuiltinShaders(const BuiltinShaders &) = delete;
    BuiltinShaders &operator=(const BuiltinShaders &) = delete;

    // Creates the samplers and the 26 pipelines that do not depend on
    // multisampling. False when any of them could not be created: the
    // renderer cannot run without them (set-up result 3).
    bool setup(cresk::RenderInterface *renderInterface, cresk::RenderDevice *device);
    // Creates or replaces the 13 multisampled pipelines; setup must have run.
    // The multisampling record has the interface description's form.
    // False when a pipeline it had to build is missing.
    bool setupMultisampled(cresk::RenderInterface *renderInterface, cresk::RenderDevice *device,
                           const cresk::RenderMultisampling &multisampling);
};

// The colour format of the pipelines that draw into a render target.
cresk::RenderFormat builtinColorTargetFormat(bool usesHDR);

} // namespace Ilvo
