#include "render/ilvo_render_target.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <xxhash.h>

#include "core/ilvo_render_worker.h"
#include "shaders/ilvo_builtin_shaders.h"

namespace Ilvo {

using namespace cresk;

namespace {

constexpr uint32_t MaxTargetSize = 16384;

// Per-thread scratch so that recording allocates nothing in the steady state.
std::vector<RenderTextureBarrier>& textureBarriers() {
    thread_local std::vector<RenderTextureBarrier> barriers;
    barriers.clear();
    return barriers;
}

RenderCommandList* listOf(RenderWorker* worker) {
    return worker != nullptr ? worker->commandList.get() : nullptr;
}

RenderDevice* deviceOf(RenderWorker* worker) {
    return worker != nullptr ? worker->device : nullptr;
}

std::unique_ptr<RenderTextureView> wholeView(RenderTexture* texture, RenderFormat format) {
    if (texture == nullptr) {
        return nullptr;
    }
    RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    return texture->createView(desc);
}

void setViewportAndScissor(RenderCommandList* list, const RenderViewport& viewport, const RenderRect& scissor) {
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
}

// The layout of a multisampled variant, or the single-sample one when the
// variant was built on the shared layout.
const RenderPipelineLayout* layoutOr(const std::unique_ptr<RenderPipelineLayout>& preferred,
                                     const std::unique_ptr<RenderPipelineLayout>& fallback) {
    return preferred != nullptr ? preferred.get() : fallback.get();
}

} // namespace

uint64_t RenderTargetKey::hash() const {
    return XXH3_64bits(this, sizeof(*this));
}

RenderFormat colorTargetFormat(bool highPrecisionColor) {
    return static_cast<RenderFormat>((uint32_t(highPrecisionColor) ^ 1u) * 9u + 11u);
}

RenderFormat depthTargetFormat() {
    return RenderFormat::D32_FLOAT;
}

uint32_t clampTargetSize(long value) {
    if (value < 2) {
        return 1;
    }
    if (value >= long(MaxTargetSize)) {
        return MaxTargetSize;
    }
    return uint32_t(value);
}

void computeScaledSize(uint32_t width, uint32_t height, const RenderTargetScale& scale, uint32_t& outWidth,
                       uint32_t& outHeight, uint32_t& outMisalignX) {
    outWidth = clampTargetSize(std::lround(float(width) * scale.x));
    outHeight = clampTargetSize(std::lround(float(height) * scale.y));
    const uint32_t c = clampTargetSize(std::lround(float(width) * scale.y));
    const uint32_t d = uint32_t(std::abs(int64_t(outWidth) - int64_t(c)) / 2);
    const uint32_t g = uint32_t(std::max(1L, std::lround(scale.y)));
    outMisalignX = (g - d % g) % g;
}

RenderTargetScale evenScaledWidth(uint32_t width, RenderTargetScale& scale) {
    // A zero width has no scaled width to make even.
    if (width > 0) {
        const uint32_t b = clampTargetSize(std::lround(scale.x * float(width)));
        scale.x = float(b + (b & 1u)) / float(width);
    }
    return scale;
}

RenderTarget::RenderTarget(uint32_t addressForName, uint32_t kind, const MultisamplingConfig& multisampling,
                           bool highPrecisionColor)
    : multisampling(multisampling), addressForName(addressForName), kind(kind),
      highPrecisionColor(highPrecisionColor ? 1 : 0) {}

RenderTarget::~RenderTarget() {
    sourceCopySet.reset();
    tileCopySet.reset();
    resolveSet.reset();
    downsampleSet.reset();
    readbackSet.reset();
    textureFramebuffer.reset();
    resolvedFramebuffer.reset();
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
    downsampledTexture.reset();
    dummyTexture.reset();
}

bool RenderTarget::resize(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    newWidth = clampTargetSize(long(newWidth));
    newHeight = clampTargetSize(long(newHeight));
    if (texture != nullptr && newWidth <= width && newHeight <= height) {
        return false;
    }
    const uint32_t w = std::max(newWidth, width);
    const uint32_t h = std::max(newHeight, height);
    if (kind == RenderTargetKind::Depth) {
        setupDepth(worker, w, h);
    } else {
        setupColor(worker, w, h);
    }
    return true;
}

std::unique_ptr<RenderTarget> RenderTarget::takePicture() {
    auto kept = std::make_unique<RenderTarget>(addressForName, kind, multisampling, highPrecisionColor != 0);
    kept->texture = std::move(texture);
    kept->resolvedTexture = std::move(resolvedTexture);
    kept->textureView = std::move(textureView);
    kept->resolvedTextureView = std::move(resolvedTextureView);
    kept->downsampledTexture = std::move(downsampledTexture);
    kept->downsampledFactor = downsampledFactor;
    kept->dummyTexture = std::move(dummyTexture);
    kept->textureFramebuffer = std::move(textureFramebuffer);
    kept->resolvedFramebuffer = std::move(resolvedFramebuffer);
    kept->format = format;
    kept->sourceCopySet = std::move(sourceCopySet);
    kept->tileCopySet = std::move(tileCopySet);
    kept->resolveSet = std::move(resolveSet);
    kept->downsampleSet = std::move(downsampleSet);
    kept->readbackSet = std::move(readbackSet);
    kept->width = width;
    kept->height = height;
    kept->generation = generation;
    kept->resolutionScale = resolutionScale;
    kept->downsampleMultiplier = downsampleMultiplier;
    kept->misalignX = misalignX;
    kept->invMisalignX = invMisalignX;
    kept->resolveRequired = resolveRequired;
    kept->drawnView = drawnView;
    kept->holdsConsoleDrawing = holdsConsoleDrawing;
    releaseTextures();
    resolveRequired = 0;
    return kept;
}

void RenderTarget::releaseTextures() {
    sourceCopySet.reset();
    tileCopySet.reset();
    resolveSet.reset();
    downsampleSet.reset();
    readbackSet.reset();
    textureFramebuffer.reset();
    resolvedFramebuffer.reset();
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
    downsampledTexture.reset();
    downsampledFactor = 0;
    dummyTexture.reset();
}

void RenderTarget::setup(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight, bool depth) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    drawnView = NoSceneView;
    holdsConsoleDrawing = false;
    drawnWorkload = 0;
    drawnImage = RenderTargetKey{};
    processorWrites = 0;
    RenderDevice* device = deviceOf(worker);
    generation++;
    if (device == nullptr) {
        return;
    }
    const std::string address = std::to_string(addressForName);
    const RenderMultisampling samples = static_cast<const RenderMultisampling&>(multisampling);
    RenderClearValue clear;
    if (depth) {
        format = depthTargetFormat();
        clear.format = format;
        clear.depth = 1.0f;
        clear.stencil = 0;
        RenderTextureDesc desc = RenderTextureDesc::DepthTarget(width, height, format);
        desc.multisampling = samples;
        desc.optimizedClearValue = &clear;
        desc.committed = true;
        texture = device->createTexture(desc);
        if (texture != nullptr) {
            texture->setName("Render Target Depth #" + address);
        }
        textureView = wholeView(texture.get(), format);
        return;
    }
    format = colorTargetFormat(highPrecisionColor != 0);
    clear.format = format;
    clear.color = RenderColor{0.0f, 0.0f, 0.0f, 0.0f};
    RenderTextureDesc desc = RenderTextureDesc::ColorTarget(width, height, format);
    desc.multisampling = samples;
    desc.optimizedClearValue = &clear;
    desc.committed = true;
    texture = device->createTexture(desc);
    if (texture != nullptr) {
        texture->setName("Render Target Color #" + address);
    }
    textureView = wholeView(texture.get(), format);
    if (multisampling.sampleCount >= 2) {
        RenderTextureDesc resolvedDesc = RenderTextureDesc::ColorTarget(width, height, format);
        resolvedDesc.optimizedClearValue = &clear;
        resolvedDesc.committed = true;
        resolvedTexture = device->createTexture(resolvedDesc);
        if (resolvedTexture != nullptr) {
            resolvedTexture->setName("Render Target Color Resolved #" + address);
        }
        resolvedTextureView = wholeView(resolvedTexture.get(), format);
    }
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    setup(worker, newWidth, newHeight, false);
}

void RenderTarget::setupDepth(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    setup(worker, newWidth, newHeight, true);
}

void RenderTarget::setupDummy(RenderWorker* worker) {
    RenderDevice* device = deviceOf(worker);
    if (dummyTexture != nullptr || device == nullptr) {
        return;
    }
    RenderTextureDesc desc = RenderTextureDesc::ColorTarget(width, height, colorTargetFormat(highPrecisionColor != 0));
    desc.multisampling = static_cast<const RenderMultisampling&>(multisampling);
    desc.committed = true;
    dummyTexture = device->createTexture(desc);
    if (dummyTexture != nullptr) {
        dummyTexture->setName("Render Target Dummy");
    }
}

void RenderTarget::ensureTextureFramebuffer(RenderWorker* worker) {
    RenderDevice* device = deviceOf(worker);
    if (textureFramebuffer != nullptr || device == nullptr || texture == nullptr) {
        return;
    }
    RenderFramebufferDesc desc;
    const RenderTexture* colors[1] = {nullptr};
    if (kind == RenderTargetKind::Depth) {
        setupDummy(worker);
        if (dummyTexture == nullptr) {
            return;
        }
        colors[0] = dummyTexture.get();
        desc.depthAttachment = texture.get();
    } else {
        colors[0] = texture.get();
    }
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    textureFramebuffer = device->createFramebuffer(desc);
}

RenderDescriptorSet* RenderTarget::tileCopyDescriptorSet(RenderDevice* device) {
    if (tileCopySet == nullptr && device != nullptr) {
        tileCopySet = std::make_unique<TextureCopyDescriptorSet>(device);
        if (tileCopySet->descriptorSet != nullptr) {
            tileCopySet->descriptorSet->setTexture(tileCopySet->gInput, getReadTexture(),
                                                   RenderTextureLayout::SHADER_READ, getReadTextureView());
        }
    }
    return tileCopySet != nullptr ? tileCopySet->descriptorSet.get() : nullptr;
}

void RenderTarget::ensureResolvedFramebuffer(RenderWorker* worker) {
    RenderDevice* device = deviceOf(worker);
    if (resolvedFramebuffer != nullptr || device == nullptr || resolvedTexture == nullptr) {
        return;
    }
    const RenderTexture* colors[1] = {resolvedTexture.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    resolvedFramebuffer = device->createFramebuffer(desc);
}

void RenderTarget::ensureResolveSet(RenderWorker* worker) {
    RenderDevice* device = deviceOf(worker);
    if (resolveSet != nullptr || device == nullptr || texture == nullptr) {
        return;
    }
    resolveSet = std::make_unique<TextureCopyDescriptorSet>(device);
    if (resolveSet->descriptorSet != nullptr) {
        resolveSet->descriptorSet->setTexture(resolveSet->gInput, texture.get(), RenderTextureLayout::SHADER_READ,
                                              textureView.get());
    }
}

void RenderTarget::clearColor(RenderWorker* worker) {
    RenderCommandList* list = listOf(worker);
    ensureTextureFramebuffer(worker);
    if (list == nullptr || textureFramebuffer == nullptr) {
        return;
    }
    std::vector<RenderTextureBarrier>& barriers = textureBarriers();
    barriers.push_back({texture.get(), RenderTextureLayout::COLOR_WRITE});
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    list->setFramebuffer(textureFramebuffer.get());
    list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    resolveRequired = 1;
}

RenderCommandList* RenderTarget::beginDepthClear(RenderWorker* worker) {
    RenderCommandList* list = listOf(worker);
    setupDummy(worker);
    ensureTextureFramebuffer(worker);
    if (list == nullptr || textureFramebuffer == nullptr) {
        return nullptr;
    }
    std::vector<RenderTextureBarrier>& barriers = textureBarriers();
    barriers.push_back({texture.get(), RenderTextureLayout::DEPTH_WRITE});
    barriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    list->setFramebuffer(textureFramebuffer.get());
    resolveRequired = 1;
    return list;
}

void RenderTarget::clearDepth(RenderWorker* worker) {
    if (RenderCommandList* list = beginDepthClear(worker)) {
        list->clearDepth(true, false, 1.0f, 0);
    }
}

void RenderTarget::clearDepthRows(RenderWorker* worker, float value, uint32_t clearWidth, uint32_t clearHeight,
                                  uint32_t top) {
    if (texture == nullptr || kind != RenderTargetKind::Depth) {
        return;
    }
    const uint32_t right = std::min(clearWidth, width);
    const uint32_t bottom = uint32_t(std::min(uint64_t(top) + clearHeight, uint64_t(height)));
    if (right == 0 || top >= bottom) {
        return;
    }
    if (RenderCommandList* list = beginDepthClear(worker)) {
        const RenderRect rect{0, int32_t(top), int32_t(right), int32_t(bottom)};
        list->clearDepth(true, false, value, 0, &rect, 1);
    }
}

void RenderTarget::copyFromTexture(RenderWorker* worker, const RenderTargetDrawSource& source, uint32_t srcWidth,
                                   uint32_t srcHeight, uint32_t top, const BuiltinShaders* shaders) {
    RenderCommandList* list = listOf(worker);
    if (list == nullptr || shaders == nullptr || texture == nullptr) {
        return;
    }
    const bool depth = kind == RenderTargetKind::Depth;
    const RenderPipeline* pipeline = depth ? shaders->fbChangesDrawDepth.get() : shaders->fbChangesDrawColor.get();
    const RenderPipelineLayout* layout =
        depth ? shaders->fbChangesDrawDepthLayout.get() : shaders->fbChangesDrawColorLayout.get();
    if (depth) {
        setupDummy(worker);
    }
    ensureTextureFramebuffer(worker);
    if (pipeline == nullptr || layout == nullptr || textureFramebuffer == nullptr) {
        return;
    }
    std::vector<RenderTextureBarrier>& barriers = textureBarriers();
    barriers.push_back({texture.get(), depth ? RenderTextureLayout::DEPTH_WRITE : RenderTextureLayout::COLOR_WRITE});
    for (RenderTexture* sourceTexture : source.textures) {
        if (sourceTexture != nullptr) {
            barriers.push_back({sourceTexture, RenderTextureLayout::SHADER_READ});
        }
    }
    if (depth) {
        barriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));

    const RenderTargetScale& s = resolutionScale;
    const float w = float(srcWidth);
    const float h = float(srcHeight);
    RenderViewport viewport;
    if (s.x <= s.y) {
        // Keeps the horizontal scale and centres the rows vertically.
        viewport.x = 0.0f;
        viewport.width = w * s.x;
        viewport.height = h * s.x;
        viewport.y = s.y * float(top) + (h * s.y - h * s.x) / 2.0f;
    } else {
        viewport.x = (w * s.x - w * s.y) / 2.0f;
        viewport.width = w * s.y;
        viewport.height = h * s.y;
        viewport.y = s.y * float(top);
    }
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    RenderRect scissor;
    scissor.left = int32_t(std::floor(viewport.x));
    scissor.top = int32_t(std::floor(viewport.y));
    scissor.right = int32_t(std::ceil(viewport.x + viewport.width));
    scissor.bottom = int32_t(std::ceil(viewport.y + viewport.height));

    list->setFramebuffer(textureFramebuffer.get());
    setViewportAndScissor(list, viewport, scissor);
    list->setPipeline(pipeline);
    list->setGraphicsPipelineLayout(layout);
    const uint32_t push[2] = {srcWidth, srcHeight};
    list->setGraphicsPushConstants(0, push, 0, sizeof(push));
    if (source.descriptorSet != nullptr) {
        list->setGraphicsDescriptorSet(source.descriptorSet, 0);
    }
    list->draw(3, 1, 0, 0);
    resolveRequired = 1;
}

uint32_t RenderTarget::copyScaledFrom(RenderWorker* worker, RenderTarget* source, uint32_t imageWidth,
                                      uint32_t imageHeight, const BuiltinShaders* shaders) {
    RenderCommandList* list = listOf(worker);
    if (list == nullptr || shaders == nullptr || source == nullptr || source == this || texture == nullptr ||
        source->texture == nullptr || kind != source->kind || kind == RenderTargetKind::None) {
        return 0;
    }
    const bool depth = kind == RenderTargetKind::Depth;
    // The depth copy reads its source's samples: both have the map's count.
    if (depth && source->multisampling.sampleCount != multisampling.sampleCount) {
        return 0;
    }
    const bool multisampled = multisampling.sampleCount >= 2;
    const RenderPipeline* pipeline = depth          ? shaders->textureCopyDepth.get()
                                     : multisampled ? shaders->textureCopyMS.get()
                                                    : shaders->textureCopy.get();
    const RenderPipelineLayout* layout = depth          ? shaders->textureCopyDepthLayout.get()
                                         : multisampled ? shaders->textureCopyMSLayout.get()
                                                        : shaders->textureCopyLayout.get();
    ensureTextureFramebuffer(worker);
    if (pipeline == nullptr || layout == nullptr || textureFramebuffer == nullptr) {
        return 0;
    }
    source->resolve(worker, shaders);
    RenderDescriptorSet* set = source->tileCopyDescriptorSet(deviceOf(worker));
    if (set == nullptr) {
        return 0;
    }
    // The console pixels the source holds of the image (a target made for
    // fewer rows holds only those), and their part of each target.
    const RenderTargetScale& from = source->resolutionScale;
    const uint32_t heldWidth = std::min(imageWidth, uint32_t(float(source->width) / from.x));
    const uint32_t heldHeight = std::min(imageHeight, uint32_t(float(source->height) / from.y));
    if (heldWidth == 0 || heldHeight == 0) {
        return 0;
    }
    auto scaledSize = [&](const RenderTarget& target, uint32_t& w, uint32_t& h) {
        uint32_t misalign = 0;
        computeScaledSize(heldWidth, heldHeight, target.resolutionScale, w, h, misalign);
        w = std::min(w, target.width);
        h = std::min(h, target.height);
    };
    uint32_t sourceWidth = 0, sourceHeight = 0, drawnWidth = 0, drawnHeight = 0;
    scaledSize(*source, sourceWidth, sourceHeight);
    scaledSize(*this, drawnWidth, drawnHeight);
    std::vector<RenderTextureBarrier>& barriers = textureBarriers();
    barriers.push_back({texture.get(), depth ? RenderTextureLayout::DEPTH_WRITE : RenderTextureLayout::COLOR_WRITE});
    barriers.push_back({source->getReadTexture(), RenderTextureLayout::SHADER_READ});
    if (depth) {
        barriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    const RenderViewport viewport{0.0f, 0.0f, float(drawnWidth), float(drawnHeight), 0.0f, 1.0f};
    const RenderRect scissor{0, 0, int32_t(drawnWidth), int32_t(drawnHeight)};
    list->setFramebuffer(textureFramebuffer.get());
    setViewportAndScissor(list, viewport, scissor);
    list->setPipeline(pipeline);
    list->setGraphicsPipelineLayout(layout);
    const float push[4] = {0.0f, 0.0f, float(sourceWidth), float(sourceHeight)};
    list->setGraphicsPushConstants(0, push, 0, sizeof(push));
    list->setGraphicsDescriptorSet(set, 0);
    list->draw(3, 1, 0, 0);
    resolveRequired = 1;
    return heldHeight;
}

void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget* source, uint32_t x, uint32_t y,
                                  uint32_t copyWidth, uint32_t copyHeight, const BuiltinShaders* shaders) {
    RenderCommandList* list = listOf(worker);
    RenderDevice* device = deviceOf(worker);
    if (list == nullptr || device == nullptr || shaders == nullptr || source == nullptr || source == this ||
        texture == nullptr || source->texture == nullptr) {
        return;
    }
    const bool toDepth = kind == RenderTargetKind::Depth;
    // Only a change of kind is ever asked for.
    if (toDepth == (source->kind == RenderTargetKind::Depth)) {
        return;
    }
    const bool multisampledSource = source->multisampling.sampleCount >= 2;
    const RenderPipeline* pipeline = nullptr;
    const RenderPipelineLayout* layout = nullptr;
    if (toDepth) {
        pipeline = multisampledSource ? shaders->copyColorToDepthMS.get() : shaders->copyColorToDepth.get();
        layout = multisampledSource ? layoutOr(shaders->copyColorToDepthMSLayout, shaders->copyColorToDepthLayout)
                                    : shaders->copyColorToDepthLayout.get();
        setupDummy(worker);
    } else {
        pipeline = multisampledSource ? shaders->copyDepthToColorMS.get() : shaders->copyDepthToColor.get();
        layout = multisampledSource ? layoutOr(shaders->copyDepthToColorMSLayout, shaders->copyDepthToColorLayout)
                                    : shaders->copyDepthToColorLayout.get();
    }
    ensureTextureFramebuffer(worker);
    if (pipeline == nullptr || layout == nullptr || textureFramebuffer == nullptr) {
        return;
    }
    if (source->sourceCopySet == nullptr) {
        source->sourceCopySet = std::make_unique<RenderTargetCopyDescriptorSet>(device);
        if (source->sourceCopySet->descriptorSet != nullptr) {
            source->sourceCopySet->descriptorSet->setTexture(source->sourceCopySet->gInput, source->texture.get(),
                                                             RenderTextureLayout::SHADER_READ,
                                                             source->textureView.get());
        }
    }
    std::vector<RenderTextureBarrier>& barriers = textureBarriers();
    barriers.push_back({texture.get(), toDepth ? RenderTextureLayout::DEPTH_WRITE : RenderTextureLayout::COLOR_WRITE});
    barriers.push_back({source->texture.get(), RenderTextureLayout::SHADER_READ});
    if (toDepth) {
        barriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    const RenderViewport viewport{float(x), float(y), float(copyWidth), float(copyHeight), 0.0f, 1.0f};
    const RenderRect scissor{int32_t(x), int32_t(y), int32_t(x + copyWidth), int32_t(y + copyHeight)};
    list->setFramebuffer(textureFramebuffer.get());
    setViewportAndScissor(list, viewport, scissor);
    list->setPipeline(pipeline);
    list->setGraphicsPipelineLayout(layout);
    const uint32_t push = highPrecisionColor;
    list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
    if (source->sourceCopySet->descriptorSet != nullptr) {
        list->setGraphicsDescriptorSet(source->sourceCopySet->descriptorSet.get(), 0);
    }
    list->draw(3, 1, 0, 0);
    resolveRequired = 1;
}

void RenderTarget::resolve(RenderWorker* worker, const BuiltinShaders* shaders) {
    RenderCommandList* list = listOf(worker);
    if (resolveRequired == 0 || resolvedTexture == nullptr || list == nullptr || shaders == nullptr) {
        return;
    }
    std::vector<RenderTextureBarrier>& barriers = textureBarriers();
    if (shaders->hardwareResolve != 0) {
        barriers.push_back({texture.get(), RenderTextureLayout::RESOLVE_SOURCE});
        barriers.push_back({resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST});
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        list->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        barriers.push_back({texture.get(), RenderTextureLayout::SHADER_READ});
        barriers.push_back({resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE});
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        ensureResolveSet(worker);
        if (resolveSet != nullptr) {
            drawResolve(worker, resolveSet->descriptorSet.get(), 0, 0, width, height, shaders);
        }
    }
    resolveRequired = 0;
}

void RenderTarget::drawResolve(RenderWorker* worker, RenderDescriptorSet* sourceSet, uint32_t x, uint32_t y,
                               uint32_t drawWidth, uint32_t drawHeight, const BuiltinShaders* shaders) {
    RenderCommandList* list = listOf(worker);
    if (list == nullptr || shaders == nullptr || shaders->textureResolve == nullptr ||
        shaders->textureResolveLayout == nullptr) {
        return;
    }
    const RenderFramebuffer* framebuffer = nullptr;
    if (resolvedTexture != nullptr) {
        ensureResolvedFramebuffer(worker);
        framebuffer = resolvedFramebuffer.get();
    } else {
        ensureTextureFramebuffer(worker);
        framebuffer = textureFramebuffer.get();
    }
    if (framebuffer == nullptr) {
        return;
    }
    const RenderViewport viewport{float(x), float(y), float(drawWidth), float(drawHeight), 0.0f, 1.0f};
    const RenderRect scissor{int32_t(x), int32_t(y), int32_t(x + drawWidth), int32_t(y + drawHeight)};
    list->setFramebuffer(framebuffer);
    setViewportAndScissor(list, viewport, scissor);
    list->setPipeline(shaders->textureResolve.get());
    list->setGraphicsPipelineLayout(shaders->textureResolveLayout.get());
    // The resolve program reads texel uv x scale + scroll: the same rectangle
    // of the source.
    const float push[4] = {float(x), float(y), float(drawWidth), float(drawHeight)};
    list->setGraphicsPushConstants(0, push, 0, sizeof(push));
    if (sourceSet != nullptr) {
        list->setGraphicsDescriptorSet(sourceSet, 0);
    }
    list->draw(3, 1, 0, 0);
}

void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget* source, const BuiltinShaders* shaders) {
    RenderCommandList* list = listOf(worker);
    RenderDevice* device = deviceOf(worker);
    if (list == nullptr || device == nullptr || shaders == nullptr || source == nullptr || source == this ||
        texture == nullptr || source->texture == nullptr) {
        return;
    }
    const uint32_t w = std::min(width, source->width);
    const uint32_t h = std::min(height, source->height);
    std::vector<RenderTextureBarrier>& barriers = textureBarriers();
    if (source->multisampling.sampleCount < 2) {
        // One sample: the picture as it is (the map makes every colour
        // target in one format).
        if (source->format != format) {
            return;
        }
        barriers.push_back({source->texture.get(), RenderTextureLayout::COPY_SOURCE});
        barriers.push_back({texture.get(), RenderTextureLayout::COPY_DEST});
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        const RenderBox box{0, 0, 0, int32_t(w), int32_t(h), 1};
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                RenderTextureCopyLocation::Subresource(source->texture.get()), 0, 0, 0, &box);
    } else if (shaders->hardwareResolve != 0 && device->getCapabilities().regionResolve) {
        barriers.push_back({source->texture.get(), RenderTextureLayout::RESOLVE_SOURCE});
        barriers.push_back({texture.get(), RenderTextureLayout::RESOLVE_DEST});
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        const RenderRect rect{0, 0, int32_t(w), int32_t(h)};
        list->resolveTextureRegion(texture.get(), 0, 0, source->texture.get(), &rect, RenderResolveMode::AVERAGE);
    } else {
        source->ensureResolveSet(worker);
        barriers.push_back({source->texture.get(), RenderTextureLayout::SHADER_READ});
        barriers.push_back({texture.get(), RenderTextureLayout::COLOR_WRITE});
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        if (source->resolveSet != nullptr) {
            drawResolve(worker, source->resolveSet->descriptorSet.get(), 0, 0, w, h, shaders);
        }
    }
    resolutionScale = source->resolutionScale;
    downsampleMultiplier = source->downsampleMultiplier;
    misalignX = source->misalignX;
    invMisalignX = source->invMisalignX;
    resolveRequired = 1;
}

void RenderTarget::downsample(RenderWorker* worker, const BuiltinShaders* shaders) {
    RenderCommandList* list = listOf(worker);
    RenderDevice* device = deviceOf(worker);
    if (list == nullptr || device == nullptr || shaders == nullptr || texture == nullptr) {
        return;
    }
    resolve(worker, shaders);
    const uint32_t f = std::max<uint32_t>(downsampleMultiplier, 1);
    if (downsampledFactor != downsampleMultiplier) {
        downsampleSet.reset();
        downsampledTexture.reset();
        downsampledFactor = 0;
    }
    const uint32_t outWidth = std::max<uint32_t>(1, width / f);
    const uint32_t outHeight = std::max<uint32_t>(1, height / f);
    if (downsampledTexture == nullptr) {
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(
            outWidth, outHeight, 1, colorTargetFormat(highPrecisionColor != 0),
            RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        desc.committed = true;
        downsampledTexture = device->createTexture(desc);
        if (downsampledTexture == nullptr) {
            return;
        }
        downsampledTexture->setName("Render Target Downsampled");
        downsampledFactor = downsampleMultiplier;
        downsampleSet.reset();
    }
    if (downsampleSet == nullptr) {
        downsampleSet = std::make_unique<FilterDescriptorSet>(device);
        if (downsampleSet->descriptorSet != nullptr) {
            downsampleSet->descriptorSet->setTexture(downsampleSet->gInput, getReadTexture(),
                                                     RenderTextureLayout::SHADER_READ, getReadTextureView());
            downsampleSet->descriptorSet->setTexture(downsampleSet->gOutput, downsampledTexture.get(),
                                                     RenderTextureLayout::GENERAL);
        }
    }
    if (shaders->boxFilter == nullptr || shaders->boxFilterLayout == nullptr) {
        return;
    }
    std::vector<RenderTextureBarrier>& barriers = textureBarriers();
    barriers.push_back({getReadTexture(), RenderTextureLayout::SHADER_READ});
    barriers.push_back({downsampledTexture.get(), RenderTextureLayout::GENERAL});
    list->resourceBarriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    list->setPipeline(shaders->boxFilter.get());
    list->setComputePipelineLayout(shaders->boxFilterLayout.get());
    const uint32_t push[6] = {width, height, f, f, invMisalignX, 0};
    list->setComputePushConstants(0, push, 0, sizeof(push));
    if (downsampleSet->descriptorSet != nullptr) {
        list->setComputeDescriptorSet(downsampleSet->descriptorSet.get(), 0);
    }
    list->dispatch((outWidth + 7) / 8, (outHeight + 7) / 8, 1);
}

RenderTexture* RenderTarget::getReadTexture() const {
    return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
}

RenderTextureView* RenderTarget::getReadTextureView() const {
    return resolvedTexture != nullptr ? resolvedTextureView.get() : textureView.get();
}

RenderTarget* RenderTargetMap::get(const RenderTargetKey& key, bool tryFind) {
    const uint64_t hash = key.hash();
    if (tryFind) {
        auto it = targets.find(hash);
        if (it != targets.end()) {
            return it->second.get();
        }
    }
    auto [it, inserted] = targets.try_emplace(hash);
    if (inserted || it->second == nullptr) {
        it->second = std::make_unique<RenderTarget>(key.address, key.kind, multisampling, highPrecisionColor);
    }
    return it->second.get();
}

void RenderTargetMap::retireAll() {
    for (auto& [hash, target] : targets) {
        if (target != nullptr && target->kind != RenderTargetKind::None && !target->isEmpty()) {
            retiredTargets[hash] = std::move(target);
        }
    }
    targets.clear();
}

RenderTarget* RenderTargetMap::retired(const RenderTargetKey& key) const {
    const uint64_t hash = key.hash();
    auto own = targets.find(hash);
    if (own != targets.end() && own->second != nullptr && !own->second->isEmpty()) {
        return nullptr;
    }
    auto it = retiredTargets.find(hash);
    return it != retiredTargets.end() ? it->second.get() : nullptr;
}

void RenderTargetMap::dropSuperseded(const RenderTargetKey& key) {
    takeSuperseded(key).reset();
}

std::unique_ptr<RenderTarget> RenderTargetMap::takeSuperseded(const RenderTargetKey& key) {
    if (retiredTargets.empty()) {
        return nullptr;
    }
    const uint64_t hash = key.hash();
    auto own = targets.find(hash);
    if (own == targets.end() || own->second == nullptr || own->second->isEmpty()) {
        return nullptr;
    }
    auto it = retiredTargets.find(hash);
    if (it == retiredTargets.end()) {
        return nullptr;
    }
    std::unique_ptr<RenderTarget> target = std::move(it->second);
    retiredTargets.erase(it);
    return target;
}

void RenderTargetMap::insert(const RenderTargetKey& key, std::unique_ptr<RenderTarget> target) {
    targets[key.hash()] = std::move(target);
}

std::unique_ptr<RenderTarget> RenderTargetMap::erase(const RenderTargetKey& key) {
    auto it = targets.find(key.hash());
    if (it == targets.end()) {
        return nullptr;
    }
    std::unique_ptr<RenderTarget> target = std::move(it->second);
    targets.erase(it);
    return target;
}

bool FramebufferStorageCache::bindsColor(const RenderTarget* target) const {
    for (const auto& [hash, storage] : storages) {
        if (storage != nullptr && storage->colorTarget == target) {
            return true;
        }
    }
    return false;
}

FramebufferStorage* FramebufferStorageCache::get(const FramebufferStorageKey& key, RenderTarget* colorTarget,
                                                 RenderTarget* depthTarget) {
    const uint64_t hash = XXH3_64bits(&key, sizeof(key));
    std::unique_ptr<FramebufferStorage>& storage = storages[hash];
    if (storage != nullptr) {
        return storage.get();
    }
    storage = std::make_unique<FramebufferStorage>();
    storage->key = key;
    storage->colorTarget = colorTarget;
    storage->depthTarget = depthTarget;
    storage->colorGeneration = colorTarget != nullptr ? colorTarget->generation : 0;
    storage->depthGeneration = depthTarget != nullptr ? depthTarget->generation : 0;
    if (device == nullptr) {
        return storage.get();
    }
    const RenderTexture* colors[1] = {colorTarget != nullptr ? colorTarget->texture.get() : nullptr};
    RenderFramebufferDesc desc;
    if (colors[0] != nullptr) {
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
    }
    desc.depthAttachment = depthTarget != nullptr ? depthTarget->texture.get() : nullptr;
    storage->framebuffer = device->createFramebuffer(desc);
    if (desc.depthAttachment != nullptr) {
        desc.depthAttachmentReadOnly = true;
        storage->readOnlyDepthFramebuffer = device->createFramebuffer(desc);
    }
    return storage.get();
}

void FramebufferStorageCache::removeTexture(const RenderTarget* target) {
    for (auto it = storages.begin(); it != storages.end();) {
        if (it->second->colorTarget == target || it->second->depthTarget == target) {
            it = storages.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Ilvo
