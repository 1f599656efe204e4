// Execution half of the framebuffer renderer: per-frame uploads, descriptor
// sets, the vertex passes and the replay of recorded pairs.
#include "render/ilvo_framebuffer_renderer.h"

#include <algorithm>

#include "core/ilvo_render_worker.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_frame_interpolation.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"
#include "textures/ilvo_texture.h"

namespace Ilvo {

using namespace cresk;

namespace {

const RenderBufferFormattedView* viewOf(const BufferPair& pair, size_t index) {
    return index < pair.formattedViews.size() ? pair.formattedViews[index].get() : nullptr;
}

void setFormatted(RenderDescriptorSet* set, uint32_t binding, const BufferPair& pair) {
    if (set != nullptr && pair.gpuBuffer != nullptr) {
        set->setBuffer(binding, pair.gpuBuffer.get(), pair.capacity, nullptr, viewOf(pair, 0));
    }
}

void setStructured(RenderDescriptorSet* set, uint32_t binding, const RenderBuffer* buffer, uint64_t size,
                   uint32_t stride) {
    if (set != nullptr && buffer != nullptr) {
        const RenderBufferStructuredView view{stride, 0};
        set->setBuffer(binding, buffer, size, &view);
    }
}

void bufferBarriers(RenderCommandList* list, RenderBarrierStages stages, std::array<OutputBuffer, 7>& out,
                    uint32_t count, RenderBufferAccess access) {
    RenderBufferBarrier barriers[3];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (out[i].buffer != nullptr) {
            barriers[n++] = {out[i].buffer.get(), access};
        }
    }
    if (n > 0) {
        list->resourceBarriers(stages, barriers, n, nullptr, 0);
    }
}

std::vector<RenderTextureBarrier>& drawBarriers() {
    thread_local std::vector<RenderTextureBarrier> barriers;
    barriers.clear();
    return barriers;
}

} // namespace

CommonDescriptorSets::CommonDescriptorSets(RenderDevice* device) {
    processSet = std::make_unique<RSPProcessDescriptorSet>(device);
    modifySet = std::make_unique<RSPModifyDescriptorSet>(device);
}

CommonDescriptorSets::~CommonDescriptorSets() {
    modifySet.reset();
    processSet.reset();
}

void CommonDescriptorSets::advance(const Context& context) {
    if (context.drawData == nullptr || context.drawBuffers == nullptr || context.outputBuffers == nullptr) {
        return;
    }
    std::array<OutputBuffer, 7>& out = *context.outputBuffers;
    const uint64_t start = out[0].cursor / 16;
    const uint64_t total = context.drawData->worldIndices.size();
    processConstants.vertexStart = uint32_t(start);
    processConstants.vertexCount = uint32_t(total > start ? total - start : 0);
    processConstants.prevFrameWeight = context.prevFrameWeight;
    processConstants.curFrameWeight = context.curFrameWeight;
    out[0].cursor += uint64_t(processConstants.vertexCount) * 16;
    out[1].cursor += uint64_t(processConstants.vertexCount) * 8;
    out[2].cursor += uint64_t(processConstants.vertexCount) * 16;

    const auto& slots = *context.drawBuffers;
    if (RenderDescriptorSet* set = processSet->descriptorSet.get()) {
        const RSPProcessDescriptorSet& p = *processSet;
        setFormatted(set, p.srcPos, slots[DrawBuffer::Pos]);
        setFormatted(set, p.srcVel, slots[DrawBuffer::Vel]);
        setFormatted(set, p.srcTc, slots[DrawBuffer::Tc]);
        setFormatted(set, p.srcTcVel, slots[DrawBuffer::TcVel]);
        if (slots[DrawBuffer::NormColor].gpuBuffer != nullptr) {
            const BufferPair& nc = slots[DrawBuffer::NormColor];
            set->setBuffer(p.srcCol, nc.gpuBuffer.get(), nc.capacity, nullptr, viewOf(nc, 0));
            set->setBuffer(p.srcNorm, nc.gpuBuffer.get(), nc.capacity, nullptr, viewOf(nc, 1));
        }
        setFormatted(set, p.srcViewProjIndices, slots[DrawBuffer::ViewProjIndices]);
        setFormatted(set, p.srcWorldIndices, slots[DrawBuffer::WorldIndices]);
        setFormatted(set, p.srcFogIndices, slots[DrawBuffer::FogIndices]);
        setFormatted(set, p.srcLightIndices, slots[DrawBuffer::LightIndices]);
        setFormatted(set, p.srcLightCounts, slots[DrawBuffer::LightCounts]);
        setFormatted(set, p.srcLookAtIndices, slots[DrawBuffer::LookAtIndices]);
        auto structured = [&](uint32_t binding, uint32_t slot, uint32_t stride) {
            setStructured(set, binding, slots[slot].gpuBuffer.get(), slots[slot].capacity, stride);
        };
        structured(p.rspViewportVector, DrawBuffer::Viewports, 24);
        structured(p.rspFogVector, DrawBuffer::Fogs, 8);
        structured(p.rspLightVector, DrawBuffer::Lights, 48);
        structured(p.rspLookAtVector, DrawBuffer::LookAts, 24);
        structured(p.viewProjTransforms, DrawBuffer::InterpViewProjTransforms, 64);
        structured(p.worldTransforms, DrawBuffer::InterpWorldTransforms, 64);
        setStructured(set, p.dstPos, out[0].buffer.get(), out[0].capacity, 16);
        setStructured(set, p.dstTc, out[1].buffer.get(), out[1].capacity, 8);
        setStructured(set, p.dstCol, out[2].buffer.get(), out[2].capacity, 16);
    }
    if (RenderDescriptorSet* set = modifySet->descriptorSet.get()) {
        setFormatted(set, modifySet->srcModifyPos, slots[DrawBuffer::ModifyPos]);
        setStructured(set, modifySet->screenPos, out[0].buffer.get(), out[0].capacity, 16);
    }
    modifyConstants.modifyCount = uint32_t(context.drawData->modifyPos.size() * 4 / 8);
}

void CommonDescriptorSets::dispatchVertexProcessing(RenderWorker* worker, const BuiltinShaders* shaders,
                                                    std::array<OutputBuffer, 7>& out) {
    if (worker == nullptr || worker->commandList == nullptr || shaders == nullptr) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    if (processConstants.vertexCount != 0) {
        bufferBarriers(list, RenderBarrierStage::COMPUTE, out, 3, RenderBufferAccess::WRITE);
        list->setPipeline(shaders->rspProcess.get());
        list->setComputePipelineLayout(shaders->rspProcessLayout.get());
        list->setComputePushConstants(0, &processConstants, 0, sizeof(processConstants));
        list->setComputeDescriptorSet(processSet->descriptorSet.get(), 0);
        list->dispatch((processConstants.vertexCount + 63) / 64, 1, 1);
        bufferBarriers(list, RenderBarrierStage::GRAPHICS, out, 3, RenderBufferAccess::READ);
    }
    if (modifyConstants.modifyCount != 0) {
        bufferBarriers(list, RenderBarrierStage::COMPUTE, out, 1, RenderBufferAccess::WRITE);
        list->setPipeline(shaders->rspModify.get());
        list->setComputePipelineLayout(shaders->rspModifyLayout.get());
        list->setComputePushConstants(0, &modifyConstants, 0, sizeof(modifyConstants));
        list->setComputeDescriptorSet(modifySet->descriptorSet.get(), 0);
        list->dispatch((modifyConstants.modifyCount + 63) / 64, 1, 1);
        bufferBarriers(list, RenderBarrierStage::GRAPHICS, out, 1, RenderBufferAccess::READ);
    }
}

void FramebufferRenderer::submitUploads(RenderWorker* worker, std::array<BufferPair, DrawBuffer::Count>& slots,
                                        std::array<OutputBuffer, 7>& out) {
    if (worker != nullptr && worker->device != nullptr) {
        device = worker->device;
    }
    frameParams = FrameParams{frameCount, viewUbershaders, ditherNoiseStrength};
    uploadRequests.resize(2);
    UploadRequest& indices = uploadRequests[0];
    indices = UploadRequest();
    indices.data = renderIndices.data();
    indices.begin = 0;
    indices.end = renderIndices.size();
    indices.stride = sizeof(RenderIndices);
    indices.bufferFlags = RenderBufferFlag::STORAGE;
    indices.pair = &renderIndicesBuffer;
    UploadRequest& params = uploadRequests[1];
    params = UploadRequest();
    params.data = &frameParams;
    params.begin = 0;
    params.end = 1;
    params.stride = sizeof(FrameParams);
    params.bufferFlags = RenderBufferFlag::CONSTANT;
    params.pair = &frameParamsBuffer;
    if (uploader != nullptr) {
        uploader->submit(worker, uploadRequests);
    }

    // The texture set, sized half again the texture count so it is rarely rebuilt.
    const uint32_t needed = std::min(textureCount + 1, MaxTextureIndices);
    if (textureSet != nullptr && textureSet->boundlessSize >= needed) {
        if (boundReplacementsEnabled != replacementsEnabled) {
            boundTextureVersions.clear();
            boundTextureListVersion = 0;
            boundReplacementsEnabled = replacementsEnabled;
        }
    } else if (device != nullptr) {
        const uint32_t size = std::max(needed, std::min((textureCount * 3 + 3) / 2, MaxTextureIndices));
        textureSet = std::make_unique<TextureArrayDescriptorSet>(device, size);
        boundTextureVersions.clear();
        boundTextureListVersion = 0;
        boundReplacementsEnabled = replacementsEnabled;
    }

    if (rasterSet != nullptr && rasterSet->descriptorSet != nullptr) {
        RenderDescriptorSet* set = rasterSet->descriptorSet.get();
        if (frameParamsBuffer.gpuBuffer != nullptr) {
            set->setBuffer(rasterSet->FrParams, frameParamsBuffer.gpuBuffer.get(), sizeof(FrameParams));
        }
        setStructured(set, rasterSet->instanceRDPParams, slots[DrawBuffer::RdpParams].gpuBuffer.get(),
                      slots[DrawBuffer::RdpParams].capacity, 128);
        setStructured(set, rasterSet->RDPTiles, slots[DrawBuffer::RdpTiles].gpuBuffer.get(),
                      slots[DrawBuffer::RdpTiles].capacity, 64);
        setStructured(set, rasterSet->GPUTiles, slots[DrawBuffer::GpuTiles].gpuBuffer.get(),
                      slots[DrawBuffer::GpuTiles].capacity, 52);
        setStructured(set, rasterSet->instanceRenderIndices, renderIndicesBuffer.gpuBuffer.get(),
                      renderIndicesBuffer.capacity, 20);
        setStructured(set, rasterSet->DynamicRenderParams, slots[DrawBuffer::RenderParams].gpuBuffer.get(),
                      slots[DrawBuffer::RenderParams].capacity, 20);
    }

    RenderDescriptorSet* texSet = textureSet != nullptr ? textureSet->descriptorSet.get() : nullptr;
    const uint32_t setSize = textureSet != nullptr ? textureSet->boundlessSize : 0;
    boundTextureVersions.resize(textureCount, 0);
    if (texSet != nullptr && (textureListVersion != boundTextureListVersion || borrowedTextureSlots)) {
        const size_t n = std::min<size_t>({textureVersions.size(), boundTextureVersions.size(), setSize});
        for (size_t i = 0; i < n; i++) {
            if (textureVersions[i] == boundTextureVersions[i]) {
                continue;
            }
            boundTextureVersions[i] = textureVersions[i];
            Texture* texture = i < textures.size() ? textures[i] : nullptr;
            if (texture == nullptr) {
                continue;
            }
            const RenderTexture* bound = nullptr;
            if (replacementsEnabled != 0 && i < replacementTextures.size() && replacementTextures[i] != nullptr &&
                replacementTextures[i]->texture != nullptr) {
                bound = replacementTextures[i]->texture.get();
            } else {
                bound = texture->texture != nullptr ? texture->texture.get() : texture->tmem.get();
            }
            if (bound != nullptr) {
                texSet->setTexture(textureSet->gTextures + uint32_t(i), bound, RenderTextureLayout::SHADER_READ);
            }
        }
        boundTextureListVersion = textureListVersion;
        borrowedTextureSlots = false;
    }
    if (texSet != nullptr) {
        // Safe tiles sample index 0; without a cached texture there it holds the dummy.
        if ((textures.empty() || textures[0] == nullptr) && dummyColorTexture != nullptr) {
            texSet->setTexture(textureSet->gTextures, dummyColorTexture.get(), RenderTextureLayout::SHADER_READ,
                               dummyColorView.get());
            if (!boundTextureVersions.empty()) {
                boundTextureVersions[0] = 0;
            }
        }
        bool borrowed = false;
        for (const ExtraTexture& extra : extraTextures) {
            if (extra.index >= setSize) {
                continue;
            }
            texSet->setTexture(textureSet->gTextures + extra.index, extra.texture, RenderTextureLayout::SHADER_READ,
                               extra.view);
            if (extra.index < boundTextureVersions.size()) {
                boundTextureVersions[extra.index] = 0;
                borrowed = true;
            }
        }
        if (borrowed) {
            // The next frame writes the cached textures back. A mark in the
            // list version would not do: the next texture the cache adds
            // brings the list to that very version.
            borrowedTextureSlots = true;
        }
    }

    if (testZSet == nullptr && device != nullptr) {
        testZSet = std::make_unique<RSPVertexTestZDescriptorSet>(device);
    }
    if (testZSet != nullptr && testZSet->descriptorSet != nullptr) {
        RenderDescriptorSet* set = testZSet->descriptorSet.get();
        setStructured(set, testZSet->screenPos, out[0].buffer.get(), out[0].capacity, 16);
        setStructured(set, testZSet->srcFaceIndices, slots[DrawBuffer::FaceIndices].gpuBuffer.get(),
                      slots[DrawBuffer::FaceIndices].capacity, 4);
        setStructured(set, testZSet->dstFaceIndices, out[6].buffer.get(), out[6].capacity, 4);
    }
}

void FramebufferRenderer::uploadDrawBuffers(RenderWorker* worker, const std::vector<StagingUploader*>& given,
                                            CommonDescriptorSets* sets, WorldTransformPass* worldPass,
                                            std::array<OutputBuffer, 7>& out) {
    if (worker == nullptr || worker->commandList == nullptr) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    if (dummyColorReady == 0 && dummyColorTexture != nullptr) {
        const RenderTextureBarrier barrier{dummyColorTexture.get(), RenderTextureLayout::SHADER_READ};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        dummyColorReady = 1;
    }
    if (dummyDepthReady == 0 && dummyDepthTexture != nullptr) {
        const RenderTextureBarrier barrier{dummyDepthTexture.get(), RenderTextureLayout::DEPTH_READ};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        dummyDepthReady = 1;
    }
    for (StagingUploader* u : given) {
        u->recordBarriersBefore(worker);
    }
    if (uploader != nullptr) {
        uploader->recordBarriersBefore(worker);
    }
    for (StagingUploader* u : given) {
        u->recordCopies(worker);
    }
    if (uploader != nullptr) {
        uploader->recordCopies(worker);
    }
    for (StagingUploader* u : given) {
        u->recordBarriersAfter(worker);
    }
    if (sets != nullptr) {
        sets->dispatchVertexProcessing(worker, builtinShaders, out);
    }
    if (worldPass != nullptr) {
        worldPass->dispatch(worker, builtinShaders, out);
    }
    if (uploader != nullptr) {
        uploader->recordBarriersAfter(worker);
    }
    uploaders = given;
    if (!textureBarriers.empty()) {
        list->resourceBarriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                               textureBarriers.data(), uint32_t(textureBarriers.size()));
    }
}

void FramebufferRenderer::waitForUploads() {
    if (uploader != nullptr) {
        uploader->wait();
    }
    for (StagingUploader* u : uploaders) {
        u->wait();
    }
}

void FramebufferRenderer::prepareDrawData(RenderWorker* worker, uint32_t index) {
    if (worker == nullptr || worker->commandList == nullptr || index >= recordedPairCount ||
        index >= recordedPairs.size()) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    RecordedPair& E = recordedPairs[index];
    FramebufferStorage* F = E.storage;
    if (F == nullptr) {
        return;
    }
    RenderTarget* color = F->colorTarget;
    RenderTarget* depth = F->depthTarget;
    RenderTexture* depthTexture = depth != nullptr ? depth->texture.get() : nullptr;

    std::vector<RenderTextureBarrier>& barriers = drawBarriers();
    for (RenderTarget* target : E.sampledTargets) {
        barriers.push_back({target->getReadTexture(), RenderTextureLayout::SHADER_READ});
    }
    if (color != nullptr && color->texture != nullptr) {
        barriers.push_back({color->texture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    if (depthTexture != nullptr) {
        barriers.push_back({depthTexture, RenderTextureLayout::DEPTH_WRITE});
    }
    if (!barriers.empty()) {
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    }
    list->setFramebuffer(F->framebuffer.get());
    bool depthReadActive = false;

    RenderDescriptorSet* setA = E.depthReadSet != nullptr ? E.depthReadSet->descriptorSet.get() : nullptr;
    RenderDescriptorSet* setB = E.depthWriteSet != nullptr ? E.depthWriteSet->descriptorSet.get() : nullptr;
    RenderDescriptorSet* raster = rasterSet != nullptr ? rasterSet->descriptorSet.get() : nullptr;
    RenderDescriptorSet* texSet = textureSet != nullptr ? textureSet->descriptorSet.get() : nullptr;
    auto depthTo = [&](RenderTextureLayout layout) {
        if (depthTexture != nullptr) {
            const RenderTextureBarrier barrier{depthTexture, layout};
            list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        }
    };
    auto bindRasterSets = [&](RenderDescriptorSet* framebufferSet) {
        list->setGraphicsPipelineLayout(rasterLayout);
        list->setGraphicsDescriptorSet(raster, 0);
        list->setGraphicsDescriptorSet(texSet, 1);
        list->setGraphicsDescriptorSet(texSet, 2);
        list->setGraphicsDescriptorSet(framebufferSet, 3);
        list->setViewports(&E.viewport, 1);
    };

    for (const RecordedPair::Instance& instance : E.instances) {
        if (depthReadActive) {
            depthTo(RenderTextureLayout::DEPTH_WRITE);
            list->setFramebuffer(F->framebuffer.get());
            depthReadActive = false;
        }
        if (instance.listIndex >= E.commandLists.size()) {
            continue;
        }
        if (color != nullptr) {
            bindRasterSets(depthReadActive ? setA : setB);
        }
        uint32_t lastType = 0;
        bool lastTested = false;
        RenderRect lastScissor;
        bool scissorKnown = true;
        const RenderPipeline* lastPipeline = nullptr;
        for (uint32_t c : E.commandLists[instance.listIndex]) {
            const PairCommand& K = commands[c];
            switch (K.type) {
            case PairCommandType::Indexed:
            case PairCommandType::Triangles:
            case PairCommandType::Rectangle: {
                const bool tested = (K.drawFlags & DrawFlag::TestedIndices) != 0;
                if (K.type != lastType || (K.type == PairCommandType::Indexed && tested != lastTested)) {
                    if (K.type == PairCommandType::Indexed) {
                        list->setVertexBuffers(0, triangleVertexViews, 3, inputSlots);
                        list->setIndexBuffer(tested ? &testedIndexView : &faceIndexView);
                        lastTested = tested;
                    } else {
                        list->setVertexBuffers(0, rectVertexViews, 3, inputSlots);
                        list->setIndexBuffer(nullptr);
                    }
                    lastType = K.type;
                }
                // Without a pipeline (none was ready, or the device refused
                // it) the call is not drawn at all.
                if (!(K.rect.left < K.rect.right && K.rect.top < K.rect.bottom) || K.pipeline == nullptr) {
                    break;
                }
                const bool decal = (K.key.omL & 0xC00u) == 0xC00u;
                if (!decal && (K.key.omL & 0x20u) != 0 && depthReadActive) {
                    depthTo(RenderTextureLayout::DEPTH_WRITE);
                    list->setFramebuffer(F->framebuffer.get());
                    depthReadActive = false;
                    list->setGraphicsDescriptorSet(setB, 3);
                } else if (decal && !depthReadActive && F->readOnlyDepthFramebuffer != nullptr) {
                    depthTo(RenderTextureLayout::DEPTH_READ);
                    list->setFramebuffer(F->readOnlyDepthFramebuffer.get());
                    depthReadActive = true;
                    list->setGraphicsDescriptorSet(setA, 3);
                }
                const bool sameScissor = scissorKnown && K.rect.left == lastScissor.left &&
                                         K.rect.top == lastScissor.top && K.rect.right == lastScissor.right &&
                                         K.rect.bottom == lastScissor.bottom;
                if (!sameScissor) {
                    list->setScissors(&K.rect, 1);
                    lastScissor = K.rect;
                    scissorKnown = true;
                }
                if (K.pipeline != lastPipeline) {
                    list->setPipeline(K.pipeline);
                    lastPipeline = K.pipeline;
                }
                RasterParams push{{K.screenScale[0], K.screenScale[1]}, {K.screenOffset[0], K.screenOffset[1]}, c, {}};
                list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
                auto drawOnce = [&] {
                    if (K.type == PairCommandType::Indexed) {
                        list->drawIndexed(K.triangleCount * 3, 1, K.start, 0, 0);
                    } else {
                        list->draw(K.triangleCount * 3, 1, K.start, 0);
                    }
                };
                drawOnce();
                if ((K.drawFlags & DrawFlag::PostBlendNoise) != 0) {
                    auto noise = [&](const RenderPipeline* pipeline) {
                        if (pipeline != nullptr) {
                            list->setPipeline(pipeline);
                            drawOnce();
                        }
                    };
                    if ((K.drawFlags & DrawFlag::NoiseNegative) != 0) {
                        noise(noisePipelines[2]);
                    } else {
                        noise(noisePipelines[0]);
                        noise(noisePipelines[1]);
                    }
                    lastPipeline = nullptr;
                }
                break;
            }
            case PairCommandType::Clear: {
                RenderTarget* target = color != nullptr ? color : depth;
                if (target == nullptr) {
                    break;
                }
                // A fill's lower-right corner is inclusive and nothing clips
                // it without a scissor: the clear stays inside the target,
                // the render area.
                const RenderRect clear{std::max(K.rect.left, 0), std::max(K.rect.top, 0),
                                       std::min(K.rect.right, int32_t(target->width)),
                                       std::min(K.rect.bottom, int32_t(target->height))};
                const bool whole = clear.left == 0 && clear.top == 0 && clear.right == int32_t(target->width) &&
                                   clear.bottom == int32_t(target->height);
                const RenderRect* rects = whole ? nullptr : &clear;
                const uint32_t rectCount = whole ? 0 : 1;
                if (!whole && !(clear.left < clear.right && clear.top < clear.bottom)) {
                    break;
                }
                if (color != nullptr) {
                    list->clearColor(0, RenderColor{K.clearValue[0], K.clearValue[1], K.clearValue[2], K.clearValue[3]},
                                     rects, rectCount);
                } else {
                    list->clearDepth(true, false, K.clearValue[0], 0, rects, rectCount);
                }
                break;
            }
            case PairCommandType::VertexTest: {
                if (!depthReadActive && F->readOnlyDepthFramebuffer != nullptr) {
                    depthTo(RenderTextureLayout::DEPTH_READ);
                    list->setFramebuffer(F->readOnlyDepthFramebuffer.get());
                    depthReadActive = true;
                }
                if (builtinShaders == nullptr || testedIndexBuffer == nullptr) {
                    break;
                }
                const RenderBufferBarrier write{testedIndexBuffer, RenderBufferAccess::WRITE};
                list->resourceBarriers(RenderBarrierStage::COMPUTE, &write, 1, nullptr, 0);
                const bool multisampled = color != nullptr && color->multisampling.sampleCount >= 2;
                list->setPipeline(multisampled ? builtinShaders->rspVertexTestZMS.get()
                                               : builtinShaders->rspVertexTestZ.get());
                list->setComputePipelineLayout(multisampled ? builtinShaders->rspVertexTestZMSLayout.get()
                                                            : builtinShaders->rspVertexTestZLayout.get());
                list->setComputePushConstants(0, &K.vertexTest, 0, sizeof(K.vertexTest));
                list->setComputeDescriptorSet(testZSet != nullptr ? testZSet->descriptorSet.get() : nullptr, 0);
                list->setComputeDescriptorSet(setA, 1);
                list->dispatch(1, 1, 1);
                const RenderBufferBarrier read{testedIndexBuffer, RenderBufferAccess::READ};
                list->resourceBarriers(RenderBarrierStage::GRAPHICS, &read, 1, nullptr, 0);
                bindRasterSets(setA);
                scissorKnown = false;
                lastPipeline = nullptr;
                lastTested = false;
                break;
            }
            default:
                break;
            }
        }
    }
    if (color != nullptr) {
        color->markResolveRequired();
    }
    if (depth != nullptr) {
        depth->markResolveRequired();
    }
}

} // namespace Ilvo
