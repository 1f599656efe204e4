#include "render/ilvo_post_filters.h"

#include <algorithm>
#include <cmath>

#include "shaders/ilvo_builtin_shaders.h"

namespace Ilvo {

namespace {

std::atomic<int32_t> crtModeValue{0};
std::atomic<int32_t> glowLevelValue{0};

uint32_t atLeastOneBelowTwo(uint32_t value) { return value < 2 ? 1 : value; }

} // namespace

void PostFilters::setCrtMode(int32_t mode) { crtModeValue.store(mode, std::memory_order_relaxed); }
void PostFilters::setGlowLevel(int32_t level) { glowLevelValue.store(level, std::memory_order_relaxed); }
int32_t PostFilters::crtMode() { return crtModeValue.load(std::memory_order_relaxed); }
int32_t PostFilters::glowLevel() { return glowLevelValue.load(std::memory_order_relaxed); }

PostFilters::~PostFilters() {
    for (int i = 5; i >= 0; --i) {
        bloomPassSets[i].reset();
    }
    bloomLargeTemp.reset();
    bloomLarge.reset();
    bloomSmallTemp.reset();
    bloomSmall.reset();
    videoInterfaceSet.reset();
}

float PostFilters::glowStrengthFor(int32_t level) {
    switch (level) {
    case 1: return 0.6f;
    case 2: return 1.2f;
    default: return 0.0f;
    }
}

void PostFilters::viewSize(const VIRect& viRect, const float* resolutionScale, uint32_t downsample,
                           const uint32_t* sourceSize, uint32_t& width, uint32_t& height) {
    const float d = static_cast<float>(downsample == 0 ? 1 : downsample);
    auto axis = [&](int32_t size, float scale, uint32_t limit) {
        const float scaled = static_cast<float>(size) * scale / d;
        uint32_t v = scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0;
        v = atLeastOneBelowTwo(v);
        return std::min(v, limit);
    };
    width = axis(viRect.width, resolutionScale[0], sourceSize[0]);
    height = axis(viRect.height, resolutionScale[1], sourceSize[1]);
}

GlowSizes PostFilters::glowSizes(uint32_t viewWidth, uint32_t viewHeight, float strength) {
    GlowSizes s;
    if (!(strength > 0.0f) || viewHeight == 0) {
        return s;
    }
    s.smallHeight = std::min(viewHeight, 240u);
    const float w = static_cast<float>(viewWidth) * static_cast<float>(s.smallHeight) /
                        static_cast<float>(viewHeight) +
                    0.5f;
    const uint32_t smallWidth = static_cast<uint32_t>(w);
    s.smallWidth = atLeastOneBelowTwo(smallWidth);
    s.largeWidth = smallWidth < 2 ? 1 : s.smallWidth / 2;
    s.largeHeight = viewHeight < 2 ? 1 : s.smallHeight / 2;
    return s;
}

VideoInterfaceProgram PostFilters::programFor(uint32_t filtering) {
    switch (filtering) {
    case 0: return VideoInterfaceProgram::Nearest;
    case 2: return VideoInterfaceProgram::PixelScaling;
    default: return VideoInterfaceProgram::Linear;
    }
}

void PostFilters::createPair(cresk::RenderDevice* device, std::unique_ptr<cresk::RenderTexture>& main,
                             std::unique_ptr<cresk::RenderTexture>& temp, uint32_t width, uint32_t height) {
    main.reset();
    temp.reset();
    const cresk::RenderTextureDesc desc = cresk::RenderTextureDesc::Texture2D(
        width, height, 1, cresk::RenderFormat::R16G16B16A16_FLOAT,
        cresk::RenderTextureFlag::STORAGE | cresk::RenderTextureFlag::UNORDERED_ACCESS);
    main = device->createTexture(desc);
    temp = device->createTexture(desc);
    if (main) {
        main->setName("VI Bloom");
    }
    if (temp) {
        temp->setName("VI Bloom Temp");
    }
}

void PostFilters::recordBloom(const VideoOutputPass& pass) {
    glowStrength = glowStrengthFor(glowLevel());
    const VIRect viRect = pass.vi.rect();
    uint32_t viewWidth = 1, viewHeight = 1;
    viewSize(viRect, pass.resolutionScale, pass.downsample, pass.sourceSize, viewWidth, viewHeight);
    const GlowSizes sizes = glowSizes(viewWidth, viewHeight, glowStrength);

    if (!bloomSmall || bloomSmallWidth != sizes.smallWidth || bloomSmallHeight != sizes.smallHeight) {
        createPair(pass.device, bloomSmall, bloomSmallTemp, sizes.smallWidth, sizes.smallHeight);
        bloomSmallWidth = sizes.smallWidth;
        bloomSmallHeight = sizes.smallHeight;
    }
    if (!bloomLarge || bloomLargeWidth != sizes.largeWidth || bloomLargeHeight != sizes.largeHeight) {
        createPair(pass.device, bloomLarge, bloomLargeTemp, sizes.largeWidth, sizes.largeHeight);
        bloomLargeWidth = sizes.largeWidth;
        bloomLargeHeight = sizes.largeHeight;
    }

    cresk::RenderCommandList* list = pass.commandList;
    if (glowStrength > 0.0f) {
        for (auto& set : bloomPassSets) {
            if (!set) {
                set = std::make_unique<FilterDescriptorSet>(pass.device);
            }
        }
        struct Step {
            cresk::RenderTexture* input;
            uint32_t inputSize[2];
            cresk::RenderTexture* output;
            uint32_t outputSize[2];
            uint32_t mode;
        };
        const Step steps[6] = {
            {pass.sourceTexture, {viewWidth, viewHeight}, bloomSmall.get(), {sizes.smallWidth, sizes.smallHeight}, 0},
            {bloomSmall.get(), {sizes.smallWidth, sizes.smallHeight}, bloomSmallTemp.get(),
             {sizes.smallWidth, sizes.smallHeight}, 2},
            {bloomSmallTemp.get(), {sizes.smallWidth, sizes.smallHeight}, bloomSmall.get(),
             {sizes.smallWidth, sizes.smallHeight}, 3},
            {bloomSmall.get(), {sizes.smallWidth, sizes.smallHeight}, bloomLarge.get(),
             {sizes.largeWidth, sizes.largeHeight}, 1},
            {bloomLarge.get(), {sizes.largeWidth, sizes.largeHeight}, bloomLargeTemp.get(),
             {sizes.largeWidth, sizes.largeHeight}, 2},
            {bloomLargeTemp.get(), {sizes.largeWidth, sizes.largeHeight}, bloomLarge.get(),
             {sizes.largeWidth, sizes.largeHeight}, 3},
        };
        const uint32_t imageWords = pass.vi.colorType() == 2 ? 1u : 0u;
        list->setPipeline(pass.builtinShaders->bloomFilter.get());
        list->setComputePipelineLayout(pass.builtinShaders->bloomFilterLayout.get());
        for (int i = 0; i < 6; ++i) {
            const Step& s = steps[i];
            FilterDescriptorSet& set = *bloomPassSets[i];
            set.descriptorSet->setTexture(set.gInput, s.input, cresk::RenderTextureLayout::SHADER_READ);
            set.descriptorSet->setTexture(set.gOutput, s.output, cresk::RenderTextureLayout::GENERAL);
            const cresk::RenderTextureBarrier barriers[2] = {
                {s.input, cresk::RenderTextureLayout::SHADER_READ},
                {s.output, cresk::RenderTextureLayout::GENERAL},
            };
            list->resourceBarriers(cresk::RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
            const BloomCB constants{{static_cast<int32_t>(s.inputSize[0]), static_cast<int32_t>(s.inputSize[1])},
                                    {static_cast<int32_t>(s.outputSize[0]), static_cast<int32_t>(s.outputSize[1])},
                                    s.mode, imageWords};
            list->setComputePushConstants(0, &constants, 0, sizeof(constants));
            list->setComputeDescriptorSet(set.descriptorSet.get(), 0);
            list->dispatch((s.outputSize[0] + 7) / 8, (s.outputSize[1] + 7) / 8, 1);
        }
    }
    const cresk::RenderTextureBarrier toRead[2] = {
        {bloomSmall.get(), cresk::RenderTextureLayout::SHADER_READ},
        {bloomLarge.get(), cresk::RenderTextureLayout::SHADER_READ},
    };
    list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, toRead, 2);
}

VideoInterfaceCB PostFilters::videoInterfaceConstants(const VideoOutputPass& pass, int32_t crtMode, float strength) {
    const VIRect viRect = pass.vi.rect();
    const float d = static_cast<float>(pass.downsample == 0 ? 1 : pass.downsample);
    VideoInterfaceCB cb{};
    cb.videoResolution[0] = static_cast<float>(viRect.width) * pass.resolutionScale[0] / d;
    cb.videoResolution[1] = static_cast<float>(viRect.height) * pass.resolutionScale[1] / d;
    cb.textureResolution[0] = static_cast<float>(pass.sourceSize[0]);
    cb.textureResolution[1] = static_cast<float>(pass.sourceSize[1]);
    cb.gamma = pass.vi.gamma();
    cb.screenFilter = static_cast<uint32_t>(crtMode);
    cb.sourceResolution[0] = static_cast<float>(viRect.width);
    // Interlaced images show one field's lines.
    cb.sourceResolution[1] = static_cast<float>(viRect.height >= 301 ? viRect.height / 2 : viRect.height);
    cb.bloomStrength = strength;
    if (pass.vi.colorType() == 2) {
        cb.imageWords = programFor(pass.filtering) == VideoInterfaceProgram::Nearest ? 1u : 2u;
    }
    return cb;
}

void PostFilters::recordVideoInterface(const VideoOutputPass& pass) {
    const BuiltinShaders* shaders = pass.builtinShaders;
    const cresk::RenderPipeline* pipeline = nullptr;
    const cresk::RenderPipelineLayout* layout = nullptr;
    const cresk::RenderSampler* sampler = nullptr;
    switch (programFor(pass.filtering)) {
    case VideoInterfaceProgram::Nearest:
        pipeline = shaders->videoInterfaceNearest.get();
        layout = shaders->videoInterfaceNearestLayout.get();
        sampler = shaders->nearestSamplers.borderBorder.get();
        break;
    case VideoInterfaceProgram::PixelScaling:
        pipeline = shaders->videoInterfacePixelScaling.get();
        layout = shaders->videoInterfacePixelScalingLayout.get();
        sampler = shaders->linearSamplers.borderBorder.get();
        break;
    case VideoInterfaceProgram::Linear:
        pipeline = shaders->videoInterfaceLinear.get();
        layout = shaders->videoInterfaceLinearLayout.get();
        sampler = shaders->linearSamplers.borderBorder.get();
        break;
    }
    if (!videoInterfaceSet || videoInterfaceSampler != sampler) {
        videoInterfaceSet.reset();
        videoInterfaceSet = std::make_unique<VideoInterfaceDescriptorSet>(
            sampler, shaders->linearSamplers.clampClamp.get(), pass.device);
        videoInterfaceSampler = sampler;
    }
    cresk::RenderDescriptorSet* set = videoInterfaceSet->descriptorSet.get();
    set->setTexture(videoInterfaceSet->gInput, pass.sourceTexture, cresk::RenderTextureLayout::SHADER_READ);
    set->setTexture(videoInterfaceSet->gBloomSmall, bloomSmall.get(), cresk::RenderTextureLayout::SHADER_READ);
    set->setTexture(videoInterfaceSet->gBloomLarge, bloomLarge.get(), cresk::RenderTextureLayout::SHADER_READ);

    cresk::RenderViewport viewport;
    cresk::RenderRect scissor;
    if (pass.swapChain != nullptr) {
        outputRect(pass.swapChain, pass.vi, pass.resolutionScale, pass.downsample, pass.cropBorders != 0, viewport,
                   scissor);
    } else {
        outputRect(pass.outputSize[0], pass.outputSize[1], pass.vi, pass.resolutionScale, pass.downsample,
                   pass.cropBorders != 0, viewport, scissor);
    }
    cresk::RenderCommandList* list = pass.commandList;
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
    const VideoInterfaceCB cb = videoInterfaceConstants(pass, crtMode(), glowStrength);
    list->setPipeline(pipeline);
    list->setGraphicsPipelineLayout(layout);
    list->setGraphicsDescriptorSet(set, 0);
    list->setGraphicsPushConstants(0, &cb, 0, sizeof(cb));
    list->draw(3, 1, 0, 0);
}

void PostFilters::outputRect(const cresk::RenderSwapChain* swapChain, const VI& vi, const float* resolutionScale,
                             uint32_t downsample, bool cropBorders, cresk::RenderViewport& viewport,
                             cresk::RenderRect& scissor) {
    outputRect(swapChain->width(), swapChain->height(), vi, resolutionScale, downsample, cropBorders, viewport,
               scissor);
}

void PostFilters::outputRect(uint32_t windowWidth, uint32_t windowHeight, const VI& vi, const float* resolutionScale,
                             uint32_t downsample, bool cropBorders, cresk::RenderViewport& viewport,
                             cresk::RenderRect& scissor) {
    float baseWidth = 320.0f, baseHeight = 240.0f;
    if (cropBorders) {
        const VIRect r = vi.rect();
        baseWidth = static_cast<float>(r.width) * vi.horizontalScale();
        baseHeight = static_cast<float>(r.height);
    }
    const float d = static_cast<float>(downsample == 0 ? 1 : downsample);
    const float sourceWidth = baseWidth * resolutionScale[0] / d;
    const float sourceHeight = baseHeight * resolutionScale[1] / d;
    const float ww = static_cast<float>(windowWidth);
    const float wh = static_cast<float>(windowHeight);
    float k = 0.0f;
    if (sourceWidth > 0.0f && sourceHeight > 0.0f && wh > 0.0f) {
        k = (sourceWidth / sourceHeight < ww / wh) ? wh / sourceHeight : ww / sourceWidth;
    }
    auto mapX = [&](float f) { return (f * sourceWidth - sourceWidth / 2.0f) * k + ww / 2.0f; };
    auto mapY = [&](float f) { return (f * sourceHeight - sourceHeight / 2.0f) * k + wh / 2.0f; };
    const VIOutputRect o = vi.outputRect();
    const float left = mapX(o.x), top = mapY(o.y);
    const float right = mapX(o.x + o.scaleX), bottom = mapY(o.y + o.scaleY);
    viewport = cresk::RenderViewport{left, top, right - left, bottom - top, 0.0f, 1.0f};
    scissor = cresk::RenderRect{static_cast<int32_t>(std::lround(mapX(0.0f))),
                                static_cast<int32_t>(std::lround(mapY(0.0f))),
                                static_cast<int32_t>(std::lround(mapX(1.0f))),
                                static_cast<int32_t>(std::lround(mapY(1.0f)))};
}

} // namespace Ilvo
