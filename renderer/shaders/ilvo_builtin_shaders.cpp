#include "shaders/ilvo_builtin_shaders.h"

#include "shaders/ilvo_descriptor_sets.h"
#include "shaders/ilvo_shader_constants.h"
#include "ilvo_shader_code.h"

#include <cfloat>
#include <cstdio>
#include <initializer_list>

namespace Ilvo {

using namespace cresk;

RenderFormat builtinColorTargetFormat(bool usesHDR) {
    return usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
}

namespace {

constexpr RenderShaderStageFlags COMPUTE = RenderShaderStageFlag::COMPUTE;
constexpr RenderShaderStageFlags PIXEL = RenderShaderStageFlag::PIXEL;

// What one step needs while it creates its pipelines.
struct Step {
    RenderDevice *device;
    RenderShaderFormat format;
    std::unique_ptr<RenderShader> vertexShader;
    int missing = 0;
    const char *firstMissing = nullptr;

    std::unique_ptr<RenderShader> shader(const ShaderCode &code) const {
        const void *data = nullptr;
        uint64_t size = 0;
        if (format == RenderShaderFormat::SPIRV) {
            data = code.spirv;
            size = code.spirvSize;
        } else if (format == RenderShaderFormat::DXIL) {
            data = code.dxil;
            size = code.dxilSize;
        }
        return device->createShader(data, size, code.entryPoint, format);
    }

    template <typename T> T *need(T *object, const char *name) {
        if (object == nullptr) {
            missing++;
            if (firstMissing == nullptr) {
                firstMissing = name;
            }
        }
        return object;
    }
};

// A layout builder holding one push-constant range and the given sets, set 0 first.
RenderPipelineLayoutBuilder layoutBuilder(uint32_t pushSize, RenderShaderStageFlags stage,
                                          std::initializer_list<const RenderDescriptorSetBuilder *> sets) {
    RenderPipelineLayoutBuilder builder;
    builder.begin(false, false);
    if (pushSize > 0) {
        builder.addPushConstant(0, 0, 0, pushSize, stage);
    }
    for (const RenderDescriptorSetBuilder *set : sets) {
        builder.addDescriptorSet(set->descriptorSetDesc);
    }
    builder.end();
    return builder;
}

std::unique_ptr<RenderPipelineLayout> makeLayout(Step &step, const RenderPipelineLayoutBuilder &builder,
                                                 const char *name) {
    std::unique_ptr<RenderPipelineLayout> layout = step.device->createPipelineLayout(builder.pipelineLayoutDesc);
    step.need(layout.get(), name);
    return layout;
}

std::unique_ptr<RenderPipeline> makeCompute(Step &step, const RenderPipelineLayout *layout, const ShaderCode &code,
                                            uint32_t x, uint32_t y, uint32_t z, const char *name) {
    std::unique_ptr<RenderShader> shader = step.shader(code);
    RenderComputePipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.computeShader = shader.get();
    desc.threadGroupSizeX = x;
    desc.threadGroupSizeY = y;
    desc.threadGroupSizeZ = z;
    std::unique_ptr<RenderPipeline> pipeline = step.device->createComputePipeline(desc);
    step.need(pipeline.get(), name);
    return pipeline;
}

struct GraphicsState {
    RenderFormat target = RenderFormat::UNKNOWN;
    bool alphaBlend = false;
    bool depth = false;
    const RenderMultisampling *multisampling = nullptr;
};

std::unique_ptr<RenderPipeline> makeGraphics(Step &step, const RenderPipelineLayout *layout, const RenderShader *pixel,
                                             const GraphicsState &state, const char *name) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = step.vertexShader.get();
    desc.pixelShader = pixel;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = state.target;
    RenderBlendDesc &blend = desc.renderTargetBlend[0];
    if (state.alphaBlend) {
        blend.blendEnabled = true;
        blend.srcBlend = RenderBlend::SRC_ALPHA;
        blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
        blend.blendOp = RenderBlendOperation::ADD;
        blend.srcBlendAlpha = RenderBlend::ONE;
        blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
        blend.blendOpAlpha = RenderBlendOperation::ADD;
    }
    if (state.depth) {
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        desc.depthEnabled = true;
        desc.depthWriteEnabled = true;
        desc.depthFunction = RenderComparisonFunction::ALWAYS;
    }
    if (state.multisampling != nullptr) {
        desc.multisampling = *state.multisampling;
    }
    std::unique_ptr<RenderPipeline> pipeline = step.device->createGraphicsPipeline(desc);
    step.need(pipeline.get(), name);
    return pipeline;
}

std::unique_ptr<RenderPipeline> makeGraphics(Step &step, const RenderPipelineLayout *layout, const ShaderCode &code,
                                             const GraphicsState &state, const char *name) {
    std::unique_ptr<RenderShader> pixel = step.shader(code);
    return makeGraphics(step, layout, pixel.get(), state, name);
}

std::unique_ptr<RenderSampler> makeSampler(Step &step, bool linear, RenderTextureAddressMode u,
                                           RenderTextureAddressMode v) {
    RenderSamplerDesc desc;
    desc.minFilter = linear ? RenderFilter::LINEAR : RenderFilter::NEAREST;
    desc.magFilter = desc.minFilter;
    desc.mipmapMode = RenderMipmapMode::LINEAR;
    desc.addressU = u;
    desc.addressV = v;
    desc.addressW = RenderTextureAddressMode::CLAMP;
    desc.mipLODBias = -0.25f;
    desc.maxAnisotropy = 16;
    desc.anisotropyEnabled = linear;
    desc.comparisonEnabled = false;
    desc.comparisonFunc = RenderComparisonFunction::NEVER;
    desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    desc.maxLOD = FLT_MAX;
    std::unique_ptr<RenderSampler> sampler = step.device->createSampler(desc);
    step.need(sampler.get(), "sampler");
    return sampler;
}

void makeSamplerSet(Step &step, SamplerSet &set, bool linear) {
    using M = RenderTextureAddressMode;
    set.wrapWrap = makeSampler(step, linear, M::WRAP, M::WRAP);
    set.wrapMirror = makeSampler(step, linear, M::WRAP, M::MIRROR);
    set.wrapClamp = makeSampler(step, linear, M::WRAP, M::CLAMP);
    set.mirrorWrap = makeSampler(step, linear, M::MIRROR, M::WRAP);
    set.mirrorMirror = makeSampler(step, linear, M::MIRROR, M::MIRROR);
    set.mirrorClamp = makeSampler(step, linear, M::MIRROR, M::CLAMP);
    set.clampWrap = makeSampler(step, linear, M::CLAMP, M::WRAP);
    set.clampMirror = makeSampler(step, linear, M::CLAMP, M::MIRROR);
    set.clampClamp = makeSampler(step, linear, M::CLAMP, M::CLAMP);
    set.borderBorder = makeSampler(step, linear, M::BORDER, M::BORDER);
}

bool finishStep(const Step &step, const char *what) {
    if (step.missing > 0) {
        std::fprintf(stderr, "Built-in shaders: %d objects of the %s step could not be created (first: %s).\n",
                     step.missing, what, step.firstMissing);
        return false;
    }
    return true;
}

Step beginStep(RenderInterface *renderInterface, RenderDevice *device) {
    Step step{device, renderInterface->getCapabilities().shaderFormat, nullptr};
    step.vertexShader = step.shader(shader_code::fullscreenVS);
    step.need(step.vertexShader.get(), "fullscreenVertexShader");
    return step;
}

} // namespace

BuiltinShaders::BuiltinShaders(bool usesHDR, bool hardwareResolve)
    : usesHDR(usesHDR ? 1 : 0), hardwareResolve(hardwareResolve ? 1 : 0) {}

// Members go last first: pipelines and layouts, then the nearest and the
// linear samplers.
BuiltinShaders::~BuiltinShaders() = default;

bool BuiltinShaders::setup(RenderInterface *renderInterface, RenderDevice *device) {
    Step step = beginStep(renderInterface, device);
    makeSamplerSet(step, nearestSamplers, false);
    makeSamplerSet(step, linearSamplers, true);
    const GraphicsState colorTarget{builtinColorTargetFormat(usesHDR != 0)};

    {
        BicubicDescriptorSet set(this);
        bicubicScalingLayout = makeLayout(step, layoutBuilder(16, COMPUTE, {&set}), "bicubicScalingLayout");
        bicubicScaling = makeCompute(step, bicubicScalingLayout.get(), shader_code::bicubicScalingCS, 8, 8, 1,
                                     "bicubicScaling");
    }
    {
        FilterDescriptorSet set;
        boxFilterLayout = makeLayout(step, layoutBuilder(24, COMPUTE, {&set}), "boxFilterLayout");
        boxFilter = makeCompute(step, boxFilterLayout.get(), shader_code::boxFilterCS, 8, 8, 1, "boxFilter");
        bloomFilterLayout = makeLayout(step, layoutBuilder(24, COMPUTE, {&set}), "bloomFilterLayout");
        bloomFilter = makeCompute(step, bloomFilterLayout.get(), shader_code::bloomFilterCS, 8, 8, 1, "bloomFilter");
    }
    {
        RaytracingComposeDescriptorSet set(this);
        raytracingComposeLayout = makeLayout(step, layoutBuilder(0, 0, {&set}), "raytracingComposeLayout");
        GraphicsState state{RenderFormat::R32G32B32A32_FLOAT, true};
        raytracingCompose = makeGraphics(step, raytracingComposeLayout.get(), shader_code::raytracingComposePS, state,
                                         "raytracingCompose");
    }
    idleLayout = makeLayout(step, layoutBuilder(0, 0, {}), "idleLayout");
    idle = makeCompute(step, idleLayout.get(), shader_code::idleCS, 1, 1, 1, "idle");
    {
        FbChangesClearDescriptorSet set;
        fbChangesClearLayout = makeLayout(step, layoutBuilder(0, 0, {&set}), "fbChangesClearLayout");
        fbChangesClear = makeCompute(step, fbChangesClearLayout.get(), shader_code::fbChangesClearCS, 1, 1, 1,
                                     "fbChangesClear");
    }
    {
        FbChangesInputDescriptorSet input;
        FbChangesOutputDescriptorSet output;
        RenderPipelineLayoutBuilder builder = layoutBuilder(36, COMPUTE, {&input, &output});
        fbChangesCompareLayout = makeLayout(step, builder, "fbChangesCompareLayout");
        fbChangesFullLayout = makeLayout(step, builder, "fbChangesFullLayout");
        fbChangesCompare = makeCompute(step, fbChangesCompareLayout.get(), shader_code::fbChangesCompareCS, 8, 8, 1,
                                       "fbChangesCompare");
        fbChangesFull = makeCompute(step, fbChangesFullLayout.get(), shader_code::fbChangesFullCS, 8, 8, 1,
                                    "fbChangesFull");
    }
    {
        FbReinterpretDescriptorSet set;
        fbReinterpretLayout = makeLayout(step, layoutBuilder(sizeof(FbReinterpretCB), COMPUTE, {&set}),
                                         "fbReinterpretLayout");
        fbReinterpret = makeCompute(step, fbReinterpretLayout.get(), shader_code::fbReinterpretCS, 8, 8, 1,
                                    "fbReinterpret");
    }
    {
        FbWriteOutputDescriptorSet output;
        FbWriteInputDescriptorSet input;
        RenderPipelineLayoutBuilder builder = layoutBuilder(36, COMPUTE, {&output, &input});
        fbWriteColorLayout = makeLayout(step, builder, "fbWriteColorLayout");
        fbWriteDepthLayout = makeLayout(step, builder, "fbWriteDepthLayout");
        fbWriteDepthMSLayout = makeLayout(step, builder, "fbWriteDepthMSLayout");
        fbWriteColor = makeCompute(step, fbWriteColorLayout.get(), shader_code::fbWriteColorCS, 8, 8, 1,
                                   "fbWriteColor");
        fbWriteDepth = makeCompute(step, fbWriteDepthLayout.get(), shader_code::fbWriteDepthCS, 8, 8, 1,
                                   "fbWriteDepth");
        fbWriteDepthMS = makeCompute(step, fbWriteDepthMSLayout.get(), shader_code::fbWriteDepthMSCS, 8, 8, 1,
                                     "fbWriteDepthMS");
    }
    {
        TextureFilterDescriptorSet set(this);
        textureFilterLayout = makeLayout(step, layoutBuilder(16, COMPUTE, {&set}), "textureFilterLayout");
        textureFilter = makeCompute(step, textureFilterLayout.get(), shader_code::textureFilterCS, 8, 8, 1,
                                    "textureFilter");
    }
    {
        HistogramAverageDescriptorSet set;
        histogramAverageLayout = makeLayout(step, layoutBuilder(20, COMPUTE, {&set}), "histogramAverageLayout");
        histogramAverage = makeCompute(step, histogramAverageLayout.get(), shader_code::histogramAverageCS, 8, 8, 1,
                                       "histogramAverage");
    }
    {
        HistogramClearDescriptorSet set;
        histogramClearLayout = makeLayout(step, layoutBuilder(0, 0, {&set}), "histogramClearLayout");
        histogramClear = makeCompute(step, histogramClearLayout.get(), shader_code::histogramClearCS, 8, 8, 1,
                                     "histogramClear");
    }
    {
        HistogramSetDescriptorSet set;
        histogramSetLayout = makeLayout(step, layoutBuilder(4, COMPUTE, {&set}), "histogramSetLayout");
        histogramSet = makeCompute(step, histogramSetLayout.get(), shader_code::histogramSetCS, 1, 1, 1,
                                   "histogramSet");
    }
    {
        LuminanceHistogramDescriptorSet set;
        luminanceHistogramLayout = makeLayout(step, layoutBuilder(16, COMPUTE, {&set}), "luminanceHistogramLayout");
        luminanceHistogram = makeCompute(step, luminanceHistogramLayout.get(), shader_code::luminanceHistogramCS, 8,
                                         8, 1, "luminanceHistogram");
    }
    {
        RSPModifyDescriptorSet set;
        rspModifyLayout = makeLayout(step, layoutBuilder(4, COMPUTE, {&set}), "rspModifyLayout");
        rspModify = makeCompute(step, rspModifyLayout.get(), shader_code::rspModifyCS, 64, 1, 1, "rspModify");
    }
    {
        RSPProcessDescriptorSet set;
        rspProcessLayout = makeLayout(step, layoutBuilder(16, COMPUTE, {&set}), "rspProcessLayout");
        rspProcess = makeCompute(step, rspProcessLayout.get(), shader_code::rspProcessCS, 64, 1, 1, "rspProcess");
    }
    {
        RSPSmoothNormalDescriptorSet set;
        rspSmoothNormalLayout = makeLayout(step, layoutBuilder(8, COMPUTE, {&set}), "rspSmoothNormalLayout");
        rspSmoothNormal = makeCompute(step, rspSmoothNormalLayout.get(), shader_code::rspSmoothNormalCS, 64, 1, 1,
                                      "rspSmoothNormal");
    }
    {
        RSPWorldDescriptorSet set;
        rspWorldLayout = makeLayout(step, layoutBuilder(16, COMPUTE, {&set}), "rspWorldLayout");
        rspWorld = makeCompute(step, rspWorldLayout.get(), shader_code::rspWorldCS, 64, 1, 1, "rspWorld");
    }
    {
        TextureCopyDescriptorSet set;
        textureCopyLayout = makeLayout(step, layoutBuilder(16, PIXEL, {&set}), "textureCopyLayout");
        textureCopy = makeGraphics(step, textureCopyLayout.get(), shader_code::textureCopyPS, colorTarget,
                                   "textureCopy");
    }
    {
        TextureDecodeDescriptorSet set;
        textureDecodeLayout = makeLayout(step, layoutBuilder(32, COMPUTE, {&set}), "textureDecodeLayout");
        textureDecode = makeCompute(step, textureDecodeLayout.get(), shader_code::textureDecodeCS, 8, 8, 1,
                                    "textureDecode");
    }
    {
        VideoInterfaceDescriptorSet nearestSet(nearestSamplers.borderBorder.get(), linearSamplers.clampClamp.get());
        VideoInterfaceDescriptorSet linearSet(linearSamplers.borderBorder.get(), linearSamplers.clampClamp.get());
        RenderPipelineLayoutBuilder linearBuilder = layoutBuilder(40, PIXEL, {&linearSet});
        videoInterfaceNearestLayout =
            makeLayout(step, layoutBuilder(40, PIXEL, {&nearestSet}), "videoInterfaceNearestLayout");
        videoInterfaceLinearLayout = makeLayout(step, linearBuilder, "videoInterfaceLinearLayout");
        videoInterfacePixelScalingLayout = makeLayout(step, linearBuilder, "videoInterfacePixelScalingLayout");
        const GraphicsState swapChain{RenderFormat::B8G8R8A8_UNORM};
        std::unique_ptr<RenderShader> pixel = step.shader(shader_code::videoInterfacePS);
        videoInterfaceNearest = makeGraphics(step, videoInterfaceNearestLayout.get(), pixel.get(), swapChain,
                                             "videoInterfaceNearest");
        videoInterfaceLinear = makeGraphics(step, videoInterfaceLinearLayout.get(), pixel.get(), swapChain,
                                            "videoInterfaceLinear");
        videoInterfacePixelScaling =
            makeGraphics(step, videoInterfacePixelScalingLayout.get(), shader_code::videoInterfacePixelScalingPS,
                         swapChain, "videoInterfacePixelScaling");
    }
    return finishStep(step, "set-up");
}

bool BuiltinShaders::setupMultisampled(RenderInterface *renderInterface, RenderDevice *device,
                                       const RenderMultisampling &multisampling) {
    if (linearSamplers.clampClamp == nullptr || nearestSamplers.clampClamp == nullptr) {
        // Its layouts take the samplers as immutable samplers.
        std::fprintf(stderr, "Built-in shaders: the multisampled step needs the samplers of the set-up step.\n");
        return false;
    }
    Step step = beginStep(renderInterface, device);
    const bool raytracing = device->getCapabilities().raytracing;
    const RenderFormat color = builtinColorTargetFormat(usesHDR != 0);

    // The per-sample-count programs.
    const ShaderCode *colorToDepthMS = nullptr;
    const ShaderCode *depthToColorMS = nullptr;
    const ShaderCode *resolve = nullptr;
    const ShaderCode *depthCopy = multisampling.sampleCount < 2 ? &shader_code::textureCopyDepthPS : nullptr;
    const bool knownFormat = step.format == RenderShaderFormat::SPIRV || step.format == RenderShaderFormat::DXIL;
    if (knownFormat) {
        switch (multisampling.sampleCount) {
        case 2:
            colorToDepthMS = &shader_code::copyColorToDepthMS2xPS;
            depthToColorMS = &shader_code::copyDepthToColorMS2xPS;
            resolve = &shader_code::textureResolve2xPS;
            depthCopy = &shader_code::textureCopyDepthMS2xPS;
            break;
        case 4:
            colorToDepthMS = &shader_code::copyColorToDepthMS4xPS;
            depthToColorMS = &shader_code::copyDepthToColorMS4xPS;
            resolve = &shader_code::textureResolve4xPS;
            depthCopy = &shader_code::textureCopyDepthMS4xPS;
            break;
        case 8:
            colorToDepthMS = &shader_code::copyColorToDepthMS8xPS;
            depthToColorMS = &shader_code::copyDepthToColorMS8xPS;
            resolve = &shader_code::textureResolve8xPS;
            depthCopy = &shader_code::textureCopyDepthMS8xPS;
            break;
        default:
            break;
        }
    }
    const bool variant = colorToDepthMS != nullptr;

    {
        FbChangesDrawDescriptorSet set;
        RenderPipelineLayoutBuilder builder = layoutBuilder(8, PIXEL, {&set});
        fbChangesDrawColorLayout = makeLayout(step, builder, "fbChangesDrawColorLayout");
        fbChangesDrawDepthLayout = makeLayout(step, builder, "fbChangesDrawDepthLayout");
        GraphicsState state{color, false, false, &multisampling};
        fbChangesDrawColor = makeGraphics(step, fbChangesDrawColorLayout.get(), shader_code::fbChangesDrawColorPS,
                                          state, "fbChangesDrawColor");
        state.depth = true;
        fbChangesDrawDepth = makeGraphics(step, fbChangesDrawDepthLayout.get(), shader_code::fbChangesDrawDepthPS,
                                          state, "fbChangesDrawDepth");
    }
    {
        RenderTargetCopyDescriptorSet set;
        RenderPipelineLayoutBuilder builder = layoutBuilder(4, PIXEL, {&set});
        copyDepthToColorLayout = makeLayout(step, builder, "copyDepthToColorLayout");
        if (variant) {
            copyDepthToColorMSLayout = makeLayout(step, builder, "copyDepthToColorMSLayout");
        }
        copyColorToDepthLayout = makeLayout(step, builder, "copyColorToDepthLayout");
        if (variant) {
            copyColorToDepthMSLayout = makeLayout(step, builder, "copyColorToDepthMSLayout");
        }
        copyDepthToColor = makeGraphics(step, copyDepthToColorLayout.get(), shader_code::copyDepthToColorPS,
                                        GraphicsState{color}, "copyDepthToColor");
        if (variant) {
            copyDepthToColorMS = makeGraphics(step, copyDepthToColorLayout.get(), *depthToColorMS,
                                              GraphicsState{color, false, false, &multisampling},
                                              "copyDepthToColorMS");
        }
        copyColorToDepth = makeGraphics(step, copyColorToDepthLayout.get(), shader_code::copyColorToDepthPS,
                                        GraphicsState{color, false, true}, "copyColorToDepth");
        if (variant) {
            copyColorToDepthMS = makeGraphics(step, copyColorToDepthLayout.get(), *colorToDepthMS,
                                              GraphicsState{color, false, true, &multisampling},
                                              "copyColorToDepthMS");
        }
    }
    {
        PostProcessDescriptorSet set(this);
        postProcessLayout = makeLayout(step, layoutBuilder(0, 0, {&set}), "postProcessLayout");
        postProcess = makeGraphics(step, postProcessLayout.get(), shader_code::postProcessPS,
                                   GraphicsState{color, true, false, &multisampling}, "postProcess");
    }
    {
        FramebufferRendererDescriptorCommonSet common(this, raytracing);
        TextureArrayDescriptorSet textures(nullptr, 0);
        FramebufferRendererDescriptorFramebufferSet framebuffer;
        raytracingVisualizationLayout = makeLayout(
            step, layoutBuilder(0, 0, {&common, &textures, &textures, &framebuffer}), "raytracingVisualizationLayout");
        raytracingVisualization =
            makeGraphics(step, raytracingVisualizationLayout.get(), shader_code::raytracingVisualizationPS,
                         GraphicsState{color, true, false, &multisampling}, "raytracingVisualization");
    }
    {
        RSPVertexTestZDescriptorSet set;
        FramebufferRendererDescriptorFramebufferSet framebuffer;
        RenderPipelineLayoutBuilder builder = layoutBuilder(24, COMPUTE, {&set, &framebuffer});
        rspVertexTestZLayout = makeLayout(step, builder, "rspVertexTestZLayout");
        rspVertexTestZMSLayout = makeLayout(step, builder, "rspVertexTestZMSLayout");
        rspVertexTestZ = makeCompute(step, rspVertexTestZLayout.get(), shader_code::rspVertexTestZCS, 1, 1, 1,
                                     "rspVertexTestZ");
        rspVertexTestZMS = makeCompute(step, rspVertexTestZMSLayout.get(), shader_code::rspVertexTestZMSCS, 1, 1, 1,
                                       "rspVertexTestZMS");
    }
    if (variant) {
        TextureCopyDescriptorSet set;
        textureResolveLayout = makeLayout(step, layoutBuilder(16, PIXEL, {&set}), "textureResolveLayout");
        textureResolve =
            makeGraphics(step, textureResolveLayout.get(), *resolve, GraphicsState{color}, "textureResolve");
        // The single-sample copy drawn into a multisampled target.
        textureCopyMSLayout = makeLayout(step, layoutBuilder(16, PIXEL, {&set}), "textureCopyMSLayout");
        textureCopyMS = makeGraphics(step, textureCopyMSLayout.get(), shader_code::textureCopyPS,
                                     GraphicsState{color, false, false, &multisampling}, "textureCopyMS");
    }
    // The depth copy draws into depth targets of the new count: none of
    // another count is left behind.
    if (depthCopy != nullptr) {
        TextureCopyDescriptorSet set;
        textureCopyDepthLayout = makeLayout(step, layoutBuilder(16, PIXEL, {&set}), "textureCopyDepthLayout");
        textureCopyDepth = makeGraphics(step, textureCopyDepthLayout.get(), *depthCopy,
                                        GraphicsState{color, false, true, &multisampling}, "textureCopyDepth");
    } else {
        textureCopyDepth.reset();
        textureCopyDepthLayout.reset();
    }
    return finishStep(step, "multisampled");
}

} // namespace Ilvo
