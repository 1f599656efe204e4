#include "render/ilvo_framebuffer_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/ilvo_render_worker.h"
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_shader_cache.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"
#include "textures/ilvo_texture_cache.h"
#include "tools/ilvo_tmem_decode.h"

namespace Ilvo {

using namespace cresk;

namespace {

// The vertical scale's pixel grid; never below one pixel.
int32_t snapGrid(float scaleY) {
    return int32_t(std::max(1L, std::lround(scaleY)));
}

float snapGridF(float scaleY) {
    return std::lround(scaleY) < 1 ? 1.0f : scaleY;
}

// A 16-bit image word as the target holds image words: each channel's five
// bits shifted up three, the memory the blender reads.
Float4 imageRGBA16(uint16_t w) {
    return Float4{{float((w >> 11) << 3) / 255.0f, float(((w >> 6) & 31u) << 3) / 255.0f,
                   float(((w >> 1) & 31u) << 3) / 255.0f, (w & 1u) != 0 ? 1.0f : 0.0f}};
}

// A call or viewport rectangle spans the pair's width within a tolerance.
struct WidthCover {
    int64_t left = 0, right = 0, tolerance = 0;
    bool valid = false;

    explicit WidthCover(const SubpixelRect& pair) {
        if (pair.isNull()) {
            return;
        }
        valid = true;
        left = pair.ulx;
        right = pair.lrx;
        tolerance = (int64_t(pair.lrx) - int64_t(pair.ulx)) / 32;
    }
    bool covers(const SubpixelRect& r) const {
        return valid && !r.isNull() && int64_t(r.ulx) <= left + tolerance && int64_t(r.lrx) >= right - tolerance;
    }
};

ShaderKey callShaderKey(const DrawCall& call, const DrawData& drawData) {
    if (call.instanceIndex < drawData.renderParams.size()) {
        const RenderParams& p = drawData.renderParams[call.instanceIndex];
        return ShaderKey{p.ccL, p.ccH, p.omL, p.omH, p.flags};
    }
    return ShaderKey{call.combineL, call.combineH, call.otherModeL, call.otherModeH, 0};
}

bool callHasTileCopy(const DrawCall& call, const DrawData& drawData) {
    for (uint32_t i = 0; i < call.rdpTileCount; i++) {
        const uint64_t t = uint64_t(call.rdpTileIndex) + i;
        if (t < drawData.callTiles.size() && drawData.callTiles[t].isTileCopy != 0) {
            return true;
        }
    }
    return false;
}

RenderRect clampTo(const RenderRect& r, const RenderRect& bounds) {
    RenderRect out;
    out.left = std::max(r.left, bounds.left);
    out.top = std::max(r.top, bounds.top);
    out.right = std::min(r.right, bounds.right);
    out.bottom = std::min(r.bottom, bounds.bottom);
    return out;
}

void safeTile(GPUTile& out) {
    out.ulScale[0] = out.ulScale[1] = 1.0f;
    out.tcScale[0] = out.tcScale[1] = 1.0f;
    out.texelShift[0] = out.texelShift[1] = 0;
    out.texelMask[0] = out.texelMask[1] = 0xFFFFFFFFu;
    out.textureIndex = 0;
    out.textureDimensions[0] = out.textureDimensions[1] = out.textureDimensions[2] = 1.0f;
    out.flags &= ~0x3Fu;
}

} // namespace

RecordedPair::RecordedPair() = default;
RecordedPair::~RecordedPair() = default;
RecordedPair::RecordedPair(RecordedPair&&) noexcept = default;
RecordedPair& RecordedPair::operator=(RecordedPair&&) noexcept = default;

float originAnchor(uint16_t origin, uint32_t nativeWidth, float originWeight) {
    if (origin >= 2048) {
        return float(nativeWidth) * 0.5f;
    }
    const int64_t w = nativeWidth;
    return float((w * origin) / 1024) * originWeight + float(w / 2) * (1.0f - originWeight);
}

std::array<Float4, 4> fillPixels(uint8_t colorSiz, uint32_t fillColor) {
    std::array<Float4, 4> pixels;
    for (uint32_t k = 0; k < 4; k++) {
        if (colorSiz == 1) {
            const float v = float((fillColor >> (24 - 8 * k)) & 0xFFu) / 255.0f;
            pixels[k] = Float4{{v, v, v, v}};
        } else if (colorSiz == 2) {
            pixels[k] = imageRGBA16(uint16_t((k & 1) == 0 ? fillColor >> 16 : fillColor));
        } else if (colorSiz == 3) {
            pixels[k] = unpackRGBA32(fillColor);
        } else {
            pixels[k] = imageRGBA16(uint16_t(fillColor));
        }
    }
    return pixels;
}

bool fillIsDrawn(uint8_t colorSiz, uint32_t fillColor) {
    if (colorSiz == 1) {
        return fillColor != (fillColor & 0xFFu) * 0x01010101u;
    }
    return colorSiz == 2 && (fillColor >> 16) != (fillColor & 0xFFFFu);
}

RenderRect scaleScissor(const SubpixelRect& rect, const float scale[2], uint32_t nativeWidth, float weight,
                        float originWeight, int32_t shift, uint16_t originLeft, uint16_t originRight) {
    RenderRect out;
    if (rect.isNull()) {
        return out;
    }
    auto anchor = [&](uint16_t o) -> int32_t {
        if (o >= 2048) {
            return int32_t(nativeWidth / 2);
        }
        return int32_t(std::lround(originAnchor(o, nativeWidth, originWeight)));
    };
    const int32_t aL = anchor(originLeft);
    const int32_t aR = anchor(originRight);
    int32_t left = int32_t(std::floor((float(rect.left(true) - aL) * weight + float(aL)) * scale[0]));
    int32_t right = int32_t(std::ceil((float(rect.right(true) - aR) * weight + float(aR)) * scale[0]));
    const int32_t top = int32_t(std::lround(float(rect.top(true)) * scale[1]));
    const int32_t bottom = int32_t(std::lround(float(rect.bottom(true)) * scale[1]));
    const int32_t grid = snapGrid(scale[1]);
    if (originLeft <= 2047) {
        left -= left % grid + shift;
    }
    if (originRight <= 2047) {
        right -= right % grid + shift;
    }
    out.left = left;
    out.top = top;
    out.right = right;
    out.bottom = bottom;
    return out;
}

FramebufferRenderer::FramebufferRenderer(RenderWorker* worker, bool, bool, const BuiltinShaders* shaders)
    : builtinShaders(shaders) {
    device = worker != nullptr ? worker->device : nullptr;
    if (device != nullptr) {
        uploader = std::make_unique<StagingUploader>(device);
        if (shaders != nullptr) {
            rasterSet = std::make_unique<FramebufferRendererDescriptorCommonSet>(
                shaders, device->getCapabilities().raytracing, device);
        }
    }
    inputSlots[0] = {0, 16, RenderInputSlotClassification::PER_VERTEX_DATA};
    inputSlots[1] = {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA};
    inputSlots[2] = {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA};
}

FramebufferRenderer::~FramebufferRenderer() {
    releaseDummyTargets();
    recordedPairs.clear();
    testZSet.reset();
    textureSet.reset();
    rasterSet.reset();
    uploader.reset();
}

void FramebufferRenderer::releaseDummyTargets() {
    dummyDepthView.reset();
    dummyColorView.reset();
    dummyDepthTexture.reset();
    dummyColorTexture.reset();
}

void FramebufferRenderer::beginFrame(RenderWorker* worker, bool ubershaders, float noiseStrength,
                                     const MultisamplingConfig& multisampling) {
    commands.clear();
    renderIndices.clear();
    viewUbershaders = ubershaders ? 1 : 0;
    ditherNoiseStrength = noiseStrength;
    recordedPairCount = 0;
    if (worker != nullptr && worker->device != nullptr) {
        device = worker->device;
    }
    if (device == nullptr) {
        return;
    }
    auto makeDummy = [&](RenderFormat format, RenderTextureFlags flags, const char* name,
                         std::unique_ptr<RenderTexture>& texture, std::unique_ptr<RenderTextureView>& view,
                         uint8_t& ready) {
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(4, 4, 1, format, flags);
        desc.multisampling = multisampling;
        texture = device->createTexture(desc);
        if (texture != nullptr) {
            texture->setName(name);
            RenderTextureViewDesc viewDesc;
            viewDesc.format = format;
            viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
            view = texture->createView(viewDesc);
        }
        ready = 0;
    };
    if (dummyColorTexture == nullptr) {
        const bool hdr = builtinShaders != nullptr && builtinShaders->usesHDR != 0;
        makeDummy(colorTargetFormat(hdr), RenderTextureFlag::RENDER_TARGET, "Framebuffer Renderer Color Dummy",
                  dummyColorTexture, dummyColorView, dummyColorReady);
    }
    if (dummyDepthTexture == nullptr) {
        makeDummy(depthTargetFormat(), RenderTextureFlag::DEPTH_TARGET, "Framebuffer Renderer Depth Dummy",
                  dummyDepthTexture, dummyDepthView, dummyDepthReady);
    }
}

void FramebufferRenderer::copyTextureCacheState(TextureCache* cache) {
    if (cache != nullptr) {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        const TextureMap& map = cache->textureMap;
        textureVersions = map.versions;
        textures.resize(map.textures.size());
        for (size_t i = 0; i < map.textures.size(); i++) {
            textures[i] = map.textures[i].get();
        }
        replacementTextures = map.replacementTextures;
        freeTextureIndices = map.freeIndices;
        textureCount = uint32_t(textures.size());
        textureListVersion = map.globalVersion;
        replacementsEnabled = map.replacementsEnabled.load() ? 1 : 0;
    }
    extraTextures.clear();
    textureBarriers.clear();
}

void FramebufferRenderer::resolveTextures(const DrawCallTile* tiles, uint32_t count, GPUTile* gpuTiles,
                                          FramebufferManager* manager, TextureCache* cache, uint64_t frame) {
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = tiles[i];
        GPUTile& out = gpuTiles[i];
        if (tile.resolveTexture != 1) {
            continue;
        }
        if (tile.isTileCopy == 1) {
            if (manager == nullptr) {
                continue;
            }
            auto found = manager->tileCopies.find(tile.hash);
            if (found == manager->tileCopies.end()) {
                continue;
            }
            const TileCopy& copy = found->second;
            uint32_t index = 0;
            if (!freeTextureIndices.empty()) {
                index = freeTextureIndices.back();
                freeTextureIndices.pop_back();
            } else if (textureCount < MaxTextureIndices) {
                index = textureCount++;
            } else {
                // No index is left in the layout's texture binding.
                safeTile(out);
                continue;
            }
            out.tcScale[0] = tile.copyWidth != 0 ? float(copy.width) / float(tile.copyWidth) : 1.0f;
            out.tcScale[1] = tile.copyHeight != 0 ? float(copy.height) / float(tile.copyHeight) : 1.0f;
            out.ulScale[0] = copy.ulScaleS != 0 ? out.tcScale[0] : 1.0f;
            out.ulScale[1] = copy.ulScaleT != 0 ? out.tcScale[1] : 1.0f;
            out.texelShift[0] = copy.shiftS;
            out.texelShift[1] = copy.shiftT;
            out.texelMask[0] = copy.maskS;
            out.texelMask[1] = copy.maskT;
            extraTextures.push_back({copy.texture.get(), index, nullptr});
            textureBarriers.push_back({copy.texture.get(), RenderTextureLayout::SHADER_READ});
            out.textureIndex = index;
            out.textureDimensions[0] = float(copy.textureWidth);
            out.textureDimensions[1] = float(copy.textureHeight);
            out.textureDimensions[2] = 1.0f;
            out.flags = (out.flags & ~0x1Fu) | (uint32_t(tile.copyFlags) ^ 7u);
            continue;
        }
        uint32_t index = 0;
        TextureFloat2 scale;
        TextureFloat3 dimensions;
        bool replaced = false, mipmapped = false, halfShift = false;
        if (cache == nullptr ||
            !cache->useTextureWithReplacement(tile.hash, frame, index, scale, dimensions, replaced, mipmapped,
                                              halfShift) ||
            index >= MaxTextureIndices) {
            // A texture the cache does not hold samples one safe texel.
            safeTile(out);
            continue;
        }
        out.tcScale[0] = scale.x;
        out.tcScale[1] = scale.y;
        out.ulScale[0] = scale.x;
        out.ulScale[1] = scale.y;
        out.texelShift[0] = out.texelShift[1] = 0;
        out.texelMask[0] = out.texelMask[1] = 0xFFFFFFFFu;
        out.textureIndex = index;
        out.textureDimensions[0] = dimensions.x;
        out.textureDimensions[1] = dimensions.y;
        out.textureDimensions[2] = dimensions.z;
        uint32_t flags = out.flags & ~0x3Fu;
        flags |= replaced ? 0x2u : 0u;
        flags |= (!replaced && tile.tmemFlag != 0) ? 0x8u : 0u;
        flags |= mipmapped ? 0x10u : 0u;
        flags |= halfShift ? 0x20u : 0u;
        out.flags = flags;
    }
}

float pairAspectFactor(const SubpixelRect& scissor, float sourceAspectRatio, float targetAspectRatio) {
    if (scissor.isNull() || sourceAspectRatio <= 0.0f || targetAspectRatio <= 0.0f) {
        return 1.0f;
    }
    const int32_t pw = scissor.width(false, true);
    const int32_t ph = scissor.height(false, true);
    if (ph > 0 && std::fabs((float(pw) / float(ph)) / sourceAspectRatio - 1.0f) < 0.1f) {
        return sourceAspectRatio / targetAspectRatio;
    }
    return 1.0f;
}

void FramebufferRenderer::recordFramebufferPair(const PairRecordRequest& r) {
    if (r.workload == nullptr || r.pairIndex >= r.workload->framebufferPairs.size()) {
        return;
    }
    Workload& workload = *r.workload;
    const FramebufferPair& pair = workload.framebufferPairs[r.pairIndex];
    const DrawData& drawData = workload.drawData;
    const uint32_t W = r.nativeWidth;
    const float S[2] = {r.resolutionScale[0], r.resolutionScale[1]};
    const float C = r.originWeight;
    RenderDevice* pairDevice = r.worker != nullptr && r.worker->device != nullptr ? r.worker->device : device;

    // Pair set-up.
    recordedPairCount++;
    while (recordedPairs.size() < recordedPairCount) {
        RecordedPair entry;
        entry.viewport = RenderViewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        if (pairDevice != nullptr) {
            entry.paramsBuffer =
                pairDevice->createBuffer(RenderBufferDesc::UploadBuffer(256, RenderBufferFlag::CONSTANT));
            entry.depthReadSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(pairDevice);
            entry.depthWriteSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(pairDevice);
        }
        recordedPairs.push_back(std::move(entry));
    }
    RecordedPair& E = recordedPairs[recordedPairCount - 1];

    const float safeScaleX = S[0] != 0.0f ? S[0] : 1.0f;
    const float safeScaleY = S[1] != 0.0f ? S[1] : 1.0f;
    if (E.paramsBuffer != nullptr) {
        if (void* mapped = E.paramsBuffer->map()) {
            FramebufferParams params{{float(r.targetWidth) / safeScaleX, float(r.targetHeight) / safeScaleY},
                                     {S[0], S[1]},
                                     r.horizontalMisalignment};
            std::memcpy(mapped, &params, sizeof(params));
            E.paramsBuffer->unmap();
        }
    }

    RenderTarget* colorTarget = r.storage != nullptr ? r.storage->colorTarget : nullptr;
    RenderTarget* depthTarget = r.storage != nullptr ? r.storage->depthTarget : nullptr;
    const RenderTexture* colorTexture = colorTarget != nullptr ? colorTarget->getReadTexture() : dummyColorTexture.get();
    const RenderTextureView* colorView =
        colorTarget != nullptr ? colorTarget->getReadTextureView() : dummyColorView.get();
    const RenderTexture* depthTexture = depthTarget != nullptr ? depthTarget->texture.get() : nullptr;
    const RenderTextureView* depthView = depthTarget != nullptr ? depthTarget->textureView.get() : nullptr;
    for (auto* setObject : {E.depthReadSet.get(), E.depthWriteSet.get()}) {
        if (setObject == nullptr || setObject->descriptorSet == nullptr) {
            continue;
        }
        RenderDescriptorSet* set = setObject->descriptorSet.get();
        const bool read = setObject == E.depthReadSet.get();
        set->setBuffer(setObject->FbParams, E.paramsBuffer.get(), sizeof(FramebufferParams));
        if (colorTexture != nullptr) {
            set->setTexture(setObject->gColor, colorTexture, RenderTextureLayout::SHADER_READ, colorView);
        }
        const RenderTexture* background = read ? depthTexture : dummyDepthTexture.get();
        const RenderTextureView* backgroundView = read ? depthView : dummyDepthView.get();
        if (background != nullptr) {
            set->setTexture(setObject->gBackgroundDepth, background, RenderTextureLayout::DEPTH_READ,
                            backgroundView);
        }
    }

    UberShader* uber = r.shaderCache != nullptr ? r.shaderCache->getUberShader() : nullptr;
    rasterLayout = uber != nullptr ? uber->rasterLayout() : nullptr;
    for (uint32_t n = 0; n < 3; n++) {
        noisePipelines[n] = uber != nullptr ? uber->postBlendNoisePipeline(n + 1) : nullptr;
    }

    const uint64_t vertexCount = drawData.worldIndices.size();
    const uint64_t rectVertexCount = drawData.rectPos.size() / 4;
    triangleVertexViews[0] = {workload.outputBuffers[0].buffer.get(), uint32_t(vertexCount * 16)};
    triangleVertexViews[1] = {workload.outputBuffers[1].buffer.get(), uint32_t(vertexCount * 8)};
    triangleVertexViews[2] = {workload.outputBuffers[2].buffer.get(), uint32_t(vertexCount * 16)};
    rectVertexViews[0] = {workload.drawBuffers[DrawBuffer::RectPos].gpuBuffer.get(), uint32_t(rectVertexCount * 16)};
    rectVertexViews[1] = {workload.drawBuffers[DrawBuffer::RectTc].gpuBuffer.get(), uint32_t(rectVertexCount * 8)};
    rectVertexViews[2] = {workload.drawBuffers[DrawBuffer::RectColor].gpuBuffer.get(),
                          uint32_t(rectVertexCount * 16)};
    faceIndexView.buffer = workload.drawBuffers[DrawBuffer::FaceIndices].gpuBuffer.get();
    faceIndexView.size = uint32_t((drawData.faceIndices.size() * 4) & ~uint64_t(3));
    faceIndexView.format = RenderFormat::R32_UINT;
    testedIndexBuffer = workload.outputBuffers[6].buffer.get();
    testedIndexView.buffer = testedIndexBuffer;
    testedIndexView.size = uint32_t(workload.outputBuffers[6].capacity);
    testedIndexView.format = RenderFormat::R32_UINT;
    workloadBuffers = &workload.drawBuffers;

    E.commandLists.clear();
    E.storage = r.storage;
    E.instances.clear();
    E.sampledTargets.clear();

    // Viewport and screen transform of the pair.
    const float Wt = std::max(S[0] * float(W), 1.0f);
    const float Ht = std::max(float(r.targetHeight), 1.0f);
    E.viewport = RenderViewport{0.0f, 0.0f, S[0] * float(W), float(r.targetHeight), 0.0f, 1.0f};
    const float half[2] = {Wt / 2.0f, Ht / 2.0f};
    // Triangles move right and down by 17/64 of a pixel rather than half of
    // one. Their vertices arrive cut to the console's quarter pixels, and the
    // console covers a pixel whose left (top) edge is not left of (above)
    // the triangle's edge: with the shift an edge on a whole pixel covers
    // that pixel and one a quarter past it does not. And no edge on a quarter
    // pixel meets a pixel centre at any whole scale, where the rasteriser's
    // tie rule would decide.
    constexpr float TriangleShift = 17.0f / 64.0f;
    const float pixelOffset[2] = {2.0f * TriangleShift / Wt, -2.0f * TriangleShift / Ht};
    const float compress = S[1] * float(W) / Wt;
    const float centreShift = Wt / 2.0f - (S[1] * float(W)) / 2.0f;
    const float viewportWidth = std::max(E.viewport.width, 1.0f);
    const float viewportHeight = std::max(E.viewport.height, 1.0f);

    const SubpixelRect& R = pair.scissorRect;
    const WidthCover cover(R);
    const float aspectFactor = pairAspectFactor(R, r.sourceAspectRatio, r.targetAspectRatio);
    const float gridY = snapGridF(S[1]);
    const bool hasColor = colorTarget != nullptr;
    // A scissor spanning the pair's width spans the whole widened target:
    // scaled towards its origins it would cut away the edge-anchored
    // rectangles (the HUD) that lie outside the proportional centre.
    auto callScissor = [&](const DrawCall& c, float weight, int32_t shift) {
        const bool full = cover.covers(c.scissor);
        return scaleScissor(c.scissor, S, W, full ? 1.0f : weight, C, full ? 0 : shift, c.scissorOrigins[0],
                            c.scissorOrigins[1]);
    };

    std::vector<uint32_t> list;
    list.reserve(std::min(pair.drawCallCount, r.maxCalls));
    uint32_t testedCursor = 0;
    uint32_t recorded = 0;
    int64_t currentTest = -1;

    for (uint32_t p = 0; p < pair.projectionCount && p < pair.projections.size(); p++) {
        if (recorded >= r.maxCalls) {
            break;
        }
        const Projection& P = pair.projections[p];
        if (P.scissorBounds.isNull()) {
            continue;
        }
        const uint32_t vpIndex = P.viewProjIndex;
        const uint16_t o = vpIndex < drawData.viewportOrigins.size() ? drawData.viewportOrigins[vpIndex] : 2048;
        float projScale[2] = {1.0f, 1.0f};
        float projOffset[2] = {pixelOffset[0], pixelOffset[1]};
        float projFactor = aspectFactor;
        RenderRect clampRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        const bool triangles = DrawCallKind::isTriangles(P.type);
        if (triangles && vpIndex < drawData.viewports.size() && vpIndex < drawData.viewportClipRatios.size()) {
            const RSPViewport& vp = drawData.viewports[vpIndex];
            const ViewportClipRatios& k = drawData.viewportClipRatios[vpIndex];
            const int32_t x0 = int32_t(std::lround((vp.translate[0] - float(k.left) * vp.scale[0]) * 4.0f));
            const int32_t y0 = int32_t(std::lround((vp.translate[1] - float(k.top) * vp.scale[1]) * 4.0f));
            const int32_t x1 = int32_t(std::lround((vp.translate[0] - float(k.right) * vp.scale[0]) * 4.0f));
            const int32_t y1 = int32_t(std::lround((vp.translate[1] - float(k.bottom) * vp.scale[1]) * 4.0f));
            const SubpixelRect V0(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
            const SubpixelRect V = V0.intersection(P.scissorBounds);
            const bool stretched = !V.isEmpty() && o == 2048 && cover.covers(V) &&
                                   V.width(true, true) > V.height(true, true);
            if (stretched) {
                projScale[0] = 1.0f;
                projFactor = 1.0f;
            } else {
                projScale[0] = compress;
                projFactor = aspectFactor;
                if (o <= 2047) {
                    projOffset[0] += (float(o) * centreShift / 512.0f * C + centreShift * (1.0f - C) - centreShift) /
                                     half[0];
                }
            }
            const float a = originAnchor(o, W, C);
            float left = std::roundf(((float(V0.left(true)) - a) * projFactor + a) * S[0]);
            float right = std::roundf(((float(V0.right(true)) - a) * projFactor + a) * S[0]);
            if (o <= 2047) {
                left -= std::fmod(left, gridY);
                right -= std::fmod(right, gridY);
            }
            const float top = std::roundf(float(V0.top(true)) * S[1]);
            const float bottom = std::roundf(float(V0.bottom(true)) * S[1]);
            clampRect = RenderRect{int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(right)),
                                   int32_t(std::ceil(bottom))};
        }

        for (uint32_t ci = 0; ci < P.callCount && ci < P.calls.size(); ci++) {
            if (recorded >= r.maxCalls) {
                break;
            }
            const DrawCall& c = P.calls[ci];
            renderIndices.push_back({c.instanceIndex, c.faceIndicesStart, c.rdpTileIndex, c.rdpTileCount,
                                     c.highlightColor});
            PairCommand K;
            const bool fillCycle = (c.otherModeH & 0x300000u) == 0x300000u;
            // A fill word holds two pixels of a 16-bit image and four of an
            // 8-bit one; when they differ the fill cannot be one clear and is
            // drawn instead.
            const bool alternatingFill =
                fillCycle && hasColor && c.highlightColor == 0 && fillIsDrawn(pair.colorSiz, c.fillColor);
            if (fillCycle && !alternatingFill) {
                K.type = PairCommandType::Clear;
                Float4 value{};
                if (c.highlightColor != 0) {
                    value = unpackRGBA32(c.highlightColor);
                } else if (hasColor) {
                    value = fillPixels(pair.colorSiz, c.fillColor)[0];
                } else {
                    value = Float4{{depthToFloat(uint16_t(c.fillColor)), 0.0f, 0.0f, 0.0f}};
                }
                std::copy(std::begin(value.v), std::end(value.v), K.clearValue);
                const bool full = cover.covers(c.rect);
                const float weight = full ? 1.0f : aspectFactor;
                const int32_t shift = full ? 0 : int32_t(r.horizontalMisalignment);
                K.rect = scaleScissor(c.rect, S, W, weight, C, shift, c.rectOrigins[0], c.rectOrigins[1]);
                // The fill writes only inside the scissor, as every other draw.
                if (!c.scissor.isNull()) {
                    K.rect = clampTo(K.rect, callScissor(c, weight, shift));
                }
            } else if (c.vertexTestMode == 2) {
                currentTest = -1;
                K.type = PairCommandType::Nothing;
            } else if (c.vertexTestMode == 1) {
                K.type = PairCommandType::VertexTest;
                K.vertexTest = RSPVertexTestZCB{{S[0], S[1]}, c.testVertexIndex, c.faceIndicesStart + 3,
                                                testedCursor, 0};
                currentTest = int64_t(commands.size());
            } else {
                K.key = callShaderKey(c, drawData);
                if (alternatingFill) {
                    // The fill neither tests nor writes depth, nor blends.
                    K.key.omL &= ~0xD30u;
                }
                if (r.uberShadersOnly == 0 && r.shaderCache != nullptr && !alternatingFill) {
                    if (SpecializedShader* shader = r.shaderCache->getShader(K.key)) {
                        K.pipeline = shader->pipeline.get();
                    }
                }
                if (K.pipeline == nullptr && uber != nullptr) {
                    const bool copyCycle = (K.key.omH & 0x300000u) == 0x200000u;
                    const bool depthTest =
                        !copyCycle && (K.key.omL & 0x10u) != 0 && (K.key.omL & 0xC00u) != 0xC00u;
                    const bool depthWrite = !copyCycle && (K.key.omL & 0x20u) != 0;
                    const bool alphaAdd = (K.key.omL & 0x100u) != 0;
                    K.pipeline = uber->getPipeline(depthTest, depthWrite, alphaAdd);
                }
                K.triangleCount = c.triangleCount;
                K.drawFlags = currentTest >= 0 ? DrawFlag::TestedIndices : 0;
                float weight = aspectFactor;
                float shift = 0.0f;
                if (triangles) {
                    K.type = PairCommandType::Indexed;
                    K.start = currentTest >= 0 ? testedCursor : c.faceIndicesStart;
                    weight = projFactor;
                    K.screenScale[0] = projScale[0];
                    K.screenScale[1] = projScale[1];
                    K.screenOffset[0] = projOffset[0];
                    K.screenOffset[1] = projOffset[1];
                } else if (P.type == DrawCallKind::Rectangle) {
                    K.type = PairCommandType::Rectangle;
                    K.start = c.rectVertexStart;
                    const bool fixedOrigins = c.rectOrigins[0] == 2048 && c.rectOrigins[1] == 2048;
                    const bool proportional =
                        c.rectAspectMode == 2 ||
                        (c.rectAspectMode != 1 &&
                         !(callHasTileCopy(c, drawData) || (fixedOrigins && cover.covers(c.rect))));
                    weight = proportional ? aspectFactor : 1.0f;
                    shift = proportional ? r.horizontalMisalignment : 0.0f;
                    const uint16_t oL = c.rectOrigins[0], oR = c.rectOrigins[1];
                    const float aL = originAnchor(oL, W, C), aR = originAnchor(oR, W, C);
                    float left = std::roundf(((float(c.rect.left(true)) - aL) * weight + aL) * S[0]);
                    float right = std::roundf(((float(c.rect.right(true)) - aR) * weight + aR) * S[0]);
                    if (oL <= 2047) {
                        left -= std::fmod(left, gridY) + shift;
                    }
                    if (oR <= 2047) {
                        right -= std::fmod(right, gridY) + shift;
                    }
                    const float top = std::roundf(float(c.rect.top(true)) * S[1]);
                    const float bottom = std::roundf(float(c.rect.bottom(true)) * S[1]);
                    K.screenScale[0] = (right - left) / viewportWidth;
                    K.screenScale[1] = (bottom - top) / viewportHeight;
                    K.screenOffset[0] = (left + (right - left) / 2.0f - half[0]) / half[0] + 1.0f / Wt;
                    K.screenOffset[1] = (half[1] - (top + (bottom - top) / 2.0f)) / half[1] - 1.0f / Ht;
                } else {
                    K.type = PairCommandType::Triangles;
                    K.start = c.rectVertexStart;
                    K.screenOffset[0] = pixelOffset[0];
                    K.screenOffset[1] = pixelOffset[1];
                }
                if (r.postBlendNoise != 0 && (c.otherModeH & 0xC0u) == 0x80u && (c.otherModeL & 0x30u) == 0) {
                    K.drawFlags |= DrawFlag::PostBlendNoise;
                    if (r.postBlendNoiseNegative != 0) {
                        K.drawFlags |= DrawFlag::NoiseNegative;
                    }
                }
                K.rect = callScissor(c, weight, int32_t(shift));
                if (triangles) {
                    K.rect = clampTo(K.rect, clampRect);
                    if (currentTest >= 0) {
                        commands[size_t(currentTest)].vertexTest.indexCount += c.triangleCount * 3;
                        testedCursor += c.triangleCount * 3;
                    }
                }
            }
            list.push_back(uint32_t(commands.size()));
            commands.push_back(K);
            recorded++;
        }
    }
    if (!list.empty()) {
        E.commandLists.push_back(std::move(list));
        E.instances.push_back({uint32_t(E.commandLists.size() - 1), 0});
    }
}

} // namespace Ilvo
