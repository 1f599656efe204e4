#include "render/ilvo_present_processor.h"

#include <algorithm>

#include "core/ilvo_application_window.h"
#include "core/ilvo_render_hooks.h"
#include "core/ilvo_render_worker.h"
#include "core/ilvo_shared_queue_state.h"
#include "render/ilvo_post_filters.h"
#include "render/ilvo_workload_processor.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "tools/ilvo_inspector.h"

namespace Ilvo {

namespace {

// The image one frame draws from.
struct FrameSource {
    cresk::RenderTexture* texture = nullptr;
    uint32_t size[2] = {0, 0};
    float scale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t downsample = 1;
    cresk::RenderFormat format = cresk::RenderFormat::UNKNOWN;
};

// Resolves or downsamples a target for reading on the open list.
FrameSource sourceOf(RenderTarget* target, RenderWorker* worker, const BuiltinShaders* shaders) {
    FrameSource s;
    if (target == nullptr || target->isEmpty()) {
        return s;
    }
    s.scale[0] = target->resolutionScale.x;
    s.scale[1] = target->resolutionScale.y;
    s.format = target->format;
    const uint32_t multiplier = target->downsampleMultiplier;
    if (multiplier < 2) {
        target->resolve(worker, shaders);
        s.texture = target->getReadTexture();
        s.size[0] = target->width;
        s.size[1] = target->height;
        s.downsample = 1;
    } else {
        target->downsample(worker, shaders);
        s.texture = target->downsampledTexture.get();
        s.size[0] = target->width / multiplier;
        s.size[1] = target->height / multiplier;
        s.downsample = multiplier;
    }
    return s;
}

} // namespace

bool frameWaitsForBatch(int32_t frames) { return frames >= 2; }

FrameImage chooseFrameImage(const PresentBatch& batch, int32_t f, int32_t frames) {
    FrameImage image;
    image.frames = frames;
    if (!frameWaitsForBatch(frames)) {
        image.source = true;
        image.presentedValue = batch.plannedCount;
        return image;
    }
    if (batch.readyCount <= uint32_t(f) && batch.final != 0) {
        // Nothing more comes: the batch is over and this frame shows nothing.
        image.presentedValue = batch.plannedCount;
        image.frames = f;
        return image;
    }
    image.presentedValue = batch.presentedCount + 1;
    image.interpolationIndex = f;
    return image;
}

int64_t pacedPresentTime(int64_t lastPresentTime, uint32_t targetRate, uint32_t workloadRate) {
    if (lastPresentTime == 0 || targetRate == 0 || targetRate <= workloadRate) {
        return 0;
    }
    return lastPresentTime + 1000000000ll / targetRate;
}

Framebuffer* chooseShownFramebuffer(FramebufferManager& manager, const std::vector<uint32_t>& candidates,
                                    Framebuffer* preferred, EnhancementConfiguration::PresentationMode mode,
                                    bool debugSelected, const VIHistory& history, const VI& vi) {
    for (uint32_t address : candidates) {
        Framebuffer* fb = manager.find(address);
        if (fb == nullptr) {
            continue;
        }
        fb->displayed = false;
        bool taken = fb == preferred;
        if (!taken && mode == EnhancementConfiguration::PresentationMode::SkipBuffering && !debugSelected) {
            for (const VIHistory::Entry& entry : history.entries) {
                if (entry.vi.framebufferAddress() == fb->address && entry.width == fb->width &&
                    entry.vi.pixelSizeOfType() == fb->siz && entry.vi.sameOutputGeometry(vi)) {
                    taken = true;
                    break;
                }
            }
        }
        if (taken) {
            fb->displayed = true;
            return fb;
        }
    }
    return preferred;
}

PresentProcessor::PresentProcessor() = default;

PresentProcessor::~PresentProcessor() {
    running = false;
    ring.wakeAll();
    if (presentThread.joinable()) {
        presentThread.join();
    }
    {
        std::lock_guard lock(idMutex);
    }
    idCondition.notify_all();
    {
        std::lock_guard overlay(inspectorMutex);
        inspector.reset();
    }
    postFilters.reset();
    presentSemaphores.clear();
    acquireSemaphore.reset();
    swapChainFramebuffers.clear();
}

void PresentProcessor::start(const SetupBlock& block) {
    setup = block;
    postFilters = std::make_unique<PostFilters>();
    running = true;
    presentThread = std::thread([this] { threadLoop(); });
}

void PresentProcessor::waitForIdle() { std::lock_guard lock(processingMutex); }

void PresentProcessor::waitForPresentId(uint64_t id) {
    std::unique_lock lock(idMutex);
    idCondition.wait(lock, [&] { return presentedId >= id || !running.load(); });
}

uint64_t PresentProcessor::lastPresentedId() {
    std::lock_guard lock(idMutex);
    return presentedId;
}

void PresentProcessor::publishPresented(uint64_t presentId) {
    {
        std::lock_guard lock(idMutex);
        presentedId = presentId;
    }
    idCondition.notify_all();
}

void PresentProcessor::keepSwapChain(bool& swapChainUsable) {
    cresk::RenderSwapChain* swapChain = setup.swapChain;
    SharedQueueState& shared = *setup.sharedQueueState;
    RenderWorker* worker = setup.presentWorker;
    bool detect = false;
    if (swapChain->needsResize() || !swapChainUsable) {
        // Nothing may still use the images.
        worker->commandList->begin();
        worker->commandList->end();
        worker->execute();
        worker->wait();
        swapChainUsable = swapChain->resize();
        swapChainFramebuffers.clear();
        if (swapChainUsable) {
            const uint32_t width = swapChain->width();
            const uint32_t height = swapChain->height();
            std::lock_guard lock(shared.configMutex);
            if (width != shared.swapChainWidth.load() || height != shared.swapChainHeight.load()) {
                shared.swapChainWidth.store(width);
                shared.swapChainHeight.store(height);
                shared.swapChainSizeChanged = true;
            }
        }
        while (presentSemaphores.size() < swapChain->textureCount()) {
            presentSemaphores.push_back(setup.device->createCommandSemaphore());
        }
        detect = true;
    }
    ApplicationWindow* window = setup.window;
    if (window != nullptr && (window->detectWindowMove() || detect)) {
        window->detectRefreshRate();
        std::lock_guard lock(shared.configMutex);
        shared.displayRefreshRate.store(std::min(lastRate, window->refreshRate()));
    }
    if (displayTiming) {
        uint32_t rate = swapChain->refreshRate();
        if (rate == 0) {
            rate = 0xFFFFFFFFu;
        }
        if (rate != lastRate) {
            const uint32_t windowRate = window != nullptr ? window->refreshRate() : rate;
            std::lock_guard lock(shared.configMutex);
            shared.displayRefreshRate.store(std::min(rate, windowRate));
            lastRate = rate;
        }
    }
}

void PresentProcessor::threadLoop() {
    setThreadName("Ilvo Present");
    cresk::RenderSwapChain* swapChain = setup.swapChain;
    RenderWorker* worker = setup.presentWorker;
    SharedQueueState& shared = *setup.sharedQueueState;
    acquireSemaphore = setup.device->createCommandSemaphore();
    for (uint32_t i = 0; i < swapChain->textureCount(); ++i) {
        presentSemaphores.push_back(setup.device->createCommandSemaphore());
    }
    const cresk::RenderDeviceCapabilities& caps = setup.device->getCapabilities();
    presentWait = caps.presentWait;
    displayTiming = caps.displayTiming;
    bool swapChainUsable = !swapChain->needsResize();
    lastRate = 0xFFFFFFFFu;

    while (running.load()) {
        bool moreWaiting = false;
        const int32_t index = ring.take(running, &moreWaiting);
        if (index < 0) {
            continue;
        }
        takenRequests.fetch_add(1);
        std::lock_guard processing(processingMutex);
        PresentRequest& request = requests[size_t(index)];
        keepSwapChain(swapChainUsable);
        // A newer request or a minimised window: consume without drawing, so
        // that the ring and the workload thread keep going.
        const bool skip = moreWaiting || swapChain->isZeroSized();
        if (setup.workloadProcessor != nullptr) {
            setup.workloadProcessor->waitForWorkloadId(request.workloadId);
        }
        if (running.load()) {
            if (!skip) {
                present(request, swapChainUsable);
            } else {
                if (!request.operations.empty()) {
                    RenderTargetScale scale;
                    {
                        std::lock_guard lock(shared.configMutex);
                        scale.x = shared.resolutionScale[0];
                        scale.y = shared.resolutionScale[1];
                    }
                    performProcessorWrites(request, scale);
                }
                {
                    std::lock_guard lock(shared.presentMutex);
                    PresentBatch& batch = shared.presentBatches[shared.activeBatch];
                    batch.presentedCount = batch.plannedCount;
                }
                shared.presentCondition.notify_all();
                publishPresented(request.presentId);
            }
        }
        if (!request.repeat) {
            if (!request.operations.empty()) {
                std::lock_guard lock(operationsMutex);
                operationsTileCopyPool.release(request.operations.front().id);
                request.operations.clear();
            }
            ring.release();
        }
    }

    // Leave the swap chain with no acquire pending.
    if (!swapChain->isZeroSized()) {
        uint32_t image = 0;
        if (swapChain->acquireImage(acquireSemaphore.get(), &image)) {
            cresk::RenderCommandList* list = worker->commandList.get();
            list->begin();
            const cresk::RenderTextureBarrier toPresent{swapChain->texture(image), cresk::RenderTextureLayout::PRESENT};
            list->resourceBarriers(cresk::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
            list->end();
            cresk::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
            worker->execute(waits, 1, nullptr, 0);
            worker->wait();
        }
    }
}

void PresentProcessor::keepSwapChainFramebuffers() {
    cresk::RenderSwapChain* swapChain = setup.swapChain;
    const uint32_t textureCount = swapChain->textureCount();
    if (swapChainFramebuffers.size() != textureCount) {
        swapChainFramebuffers.clear();
        for (uint32_t i = 0; i < textureCount; ++i) {
            const cresk::RenderTexture* colors[] = {swapChain->texture(i)};
            cresk::RenderFramebufferDesc desc;
            desc.colorAttachments = colors;
            desc.colorAttachmentsCount = 1;
            swapChainFramebuffers.push_back(setup.device->createFramebuffer(desc));
        }
    }
}

bool PresentProcessor::acquireSwapChainImage(bool& swapChainUsable, uint32_t& imageIndex) {
    cresk::RenderSwapChain* swapChain = setup.swapChain;
    for (int attempt = 0; attempt < 2 && swapChainUsable; ++attempt) {
        if (swapChain->acquireImage(acquireSemaphore.get(), &imageIndex)) {
            return imageIndex < swapChainFramebuffers.size();
        }
        // The chain went out of date after this request began (the window
        // went to another size, perhaps back to this one): a new chain now,
        // or this field's picture would never reach the window.
        swapChainUsable = false;
        if (attempt == 0 && !swapChain->isZeroSized()) {
            keepSwapChain(swapChainUsable);
            keepSwapChainFramebuffers();
        }
    }
    return false;
}

void PresentProcessor::performProcessorWrites(PresentRequest& request, const RenderTargetScale& scale) {
    RenderWorker* worker = setup.presentWorker;
    if (request.operations.empty() || worker == nullptr || !worker->isUsable()) {
        return;
    }
    SharedQueueState& shared = *setup.sharedQueueState;
    std::lock_guard operations(operationsMutex);
    thread_local ResizedTargetSet resized;
    resized.clear();
    const ByteRangeLog noBytes;
    // The workload thread may be drawing a sub-frame from the image's own
    // target: it draws under this lock.
    std::lock_guard render(shared.renderMutex);
    std::lock_guard records(shared.framebufferRecordMutex);
    {
        RenderWorkerExecution execution(worker);
        shared.framebufferManager.performOperations(worker, operationsTileCopyPool, noBytes, setup.builtinShaders,
                                                    nullptr, request.operations, shared.renderTargetMap, scale, -1, 0,
                                                    resized);
    }
    for (const FramebufferOperation& op : request.operations) {
        if (op.kind != FramebufferOperationKind::FramebufferChange) {
            continue;
        }
        const RenderTargetKey key = shared.framebufferManager.changedTargetKey(op, operationsTileCopyPool);
        if (!key.isEmpty()) {
            shared.renderTargetMap.get(key)->processorWrites += 1;
        }
    }
}

void PresentProcessor::addProcessorWrites(const PresentRequest& request, RenderTarget* target) {
    RenderWorker* worker = setup.presentWorker;
    if (request.operations.empty() || target == nullptr || worker == nullptr || !worker->isUsable()) {
        return;
    }
    SharedQueueState& shared = *setup.sharedQueueState;
    std::lock_guard operations(operationsMutex);
    std::lock_guard records(shared.framebufferRecordMutex);
    for (const FramebufferOperation& op : request.operations) {
        if (op.kind != FramebufferOperationKind::FramebufferChange) {
            continue;
        }
        const RenderTargetKey key = shared.framebufferManager.changedTargetKey(op, operationsTileCopyPool);
        if (key.isEmpty() || key != target->drawnImage) {
            continue;
        }
        {
            RenderWorkerExecution execution(worker);
            shared.framebufferManager.drawFramebufferChange(worker, operationsTileCopyPool, op, target,
                                                            setup.builtinShaders);
        }
        target->processorWrites = shared.renderTargetMap.get(key)->processorWrites;
    }
}

bool PresentProcessor::batchShows(const RenderTargetKey& key) {
    SharedQueueState& shared = *setup.sharedQueueState;
    const RenderTarget* first = nullptr;
    {
        std::lock_guard lock(shared.presentMutex);
        if (!shared.interpolationTargets.empty()) {
            first = shared.interpolationTargets.front().get();
        }
    }
    if (first == nullptr) {
        return false;
    }
    std::lock_guard records(shared.framebufferRecordMutex);
    return first->drawnImage == key;
}

void PresentProcessor::present(PresentRequest& request, bool& swapChainUsable) {
    SharedQueueState& shared = *setup.sharedQueueState;
    RenderWorker* worker = setup.presentWorker;
    cresk::RenderSwapChain* swapChain = setup.swapChain;
    const BuiltinShaders* shaders = setup.builtinShaders;

    float resolutionScale[2];
    EnhancementConfiguration::PresentationMode mode;
    bool removeBlackBorders;
    uint32_t filtering;
    uint32_t workloadRate;
    uint32_t targetRate;
    {
        std::lock_guard lock(shared.configMutex);
        resolutionScale[0] = shared.resolutionScale[0];
        resolutionScale[1] = shared.resolutionScale[1];
        mode = shared.enhancementConfig.presentation.mode;
        removeBlackBorders = shared.enhancementConfig.presentation.removeBlackBorders;
        filtering = static_cast<uint32_t>(shared.userConfig.filtering);
        workloadRate = shared.workloadRate.load();
        targetRate = shared.targetRate;
    }
    // A framebuffer the game changed with the processor: its new contents
    // into the target first.
    {
        RenderTargetScale scale;
        scale.x = resolutionScale[0];
        scale.y = resolutionScale[1];
        performProcessorWrites(request, scale);
    }
    PresentBatch& batch = shared.presentBatches[shared.activeBatch];

    // What to show.
    int32_t frames = 1;
    RenderTarget* sourceTarget = nullptr;
    // The target the source is found under (empty: none).
    RenderTargetKey sourceKey;
    // Under the record lock: the key's target, or while that is still empty
    // after a change of scale the one it had before.
    auto keptSource = [&](const RenderTargetKey& key) -> RenderTarget* {
        RenderTarget* own = shared.renderTargetMap.get(key);
        return own->isEmpty() ? shared.renderTargetMap.retired(key) : own;
    };
    bool holdRender = false;
    std::unique_lock<std::mutex> render(shared.renderMutex, std::defer_lock);
    const VIRect rect = request.vi.rect();
    if (request.vi.isVisible() && rect.width != 0 && rect.height != 0) {
        FramebufferManager& manager = shared.framebufferManager;
        // The workload thread rewrites the framebuffer records while it
        // renders: take what is needed under the record lock and work from
        // the copy.
        struct ShownSnapshot {
            uint32_t address = 0;
            uint32_t width = 0;
            uint8_t siz = 0;
            uint32_t lastKind = 0;
            SubpixelRect modifiedArea;
            bool displayed = false;
            bool reinterpret = false;
        };
        bool found = false;
        bool retired = false;
        ShownSnapshot shown;
        uint32_t viWidth = 0;
        {
            std::lock_guard records(shared.framebufferRecordMutex);
            Framebuffer* viFramebuffer =
                forceRamImage.load() ? nullptr : manager.find(request.vi.framebufferAddress());
            Framebuffer* preferred = viFramebuffer;
            if (request.debugFramebufferSelected && viFramebuffer != nullptr) {
                if (Framebuffer* chosen = manager.find(request.debugFramebufferAddress)) {
                    preferred = chosen;
                }
            }
            if (viFramebuffer != nullptr && preferred != nullptr) {
                Framebuffer* fb = chooseShownFramebuffer(manager, shared.displayedCandidates, preferred, mode,
                                                         request.debugFramebufferSelected, viHistory, request.vi);
                found = true;
                viWidth = viFramebuffer->width;
                shown.address = fb->address;
                shown.width = fb->width;
                shown.siz = fb->siz;
                shown.displayed = fb->displayed;
                sourceKey = RenderTargetKey{shown.address, uint16_t(shown.width), shown.siz, RenderTargetKind::Color};
                // Not drawn since the scale changed: what it showed before.
                retired = shared.renderTargetMap.get(sourceKey)->isEmpty() &&
                          shared.renderTargetMap.retired(sourceKey) != nullptr;
            }
        }
        if (found) {
            if (shown.displayed && !retired && batchShows(sourceKey)) {
                frames = static_cast<int32_t>(batch.plannedCount);
            }
            // A lone frame shows the image's own target, which the workload
            // thread draws into under the render lock (a game that draws one
            // image only, or an image drawn again right after its present):
            // it is read and moved to another layout only under that lock.
            // A batch's frames are the copies made for it.
            if (!frameWaitsForBatch(frames)) {
                render.lock();
                holdRender = true;
                RenderTarget* written = nullptr;
                {
                    std::lock_guard records(shared.framebufferRecordMutex);
                    sourceTarget = keptSource(sourceKey);
                    if (const Framebuffer* fb = manager.find(shown.address)) {
                        shown.lastKind = fb->lastKind;
                        shown.modifiedArea = fb->modifiedArea;
                        shown.reinterpret = fb->needsReinterpretation(fb->siz) && !fb->modifiedArea.isNull();
                    }
                    if (sourceTarget != nullptr && shown.reinterpret) {
                        const uint32_t kind =
                            shown.lastKind == 5 ? RenderTargetKind::Depth : RenderTargetKind::Color;
                        written = shared.renderTargetMap.get(
                            RenderTargetKey{shown.address, uint16_t(shown.width), uint8_t(shown.lastKind), kind});
                    }
                }
                if (sourceTarget != nullptr && written != nullptr && !written->isEmpty()) {
                    // Last drawn as another pixel kind: bring that drawing over.
                    const SubpixelRect& area = shown.modifiedArea;
                    const int32_t left = std::max(area.left(false), 0);
                    const int32_t top = std::max(area.top(false), 0);
                    const int32_t width = area.right(true) - left;
                    const int32_t height = area.bottom(true) - top;
                    if (width > 0 && height > 0) {
                        RenderWorkerExecution execution(worker);
                        sourceTarget->copyFromTarget(worker, written, uint32_t(left), uint32_t(top),
                                                     uint32_t(width), uint32_t(height), shaders);
                    }
                }
            }
            if (!request.repeat && request.vi.differs(viHistory.latest().vi)) {
                viHistory.push(request.vi, viWidth);
            }
        } else {
            // Drawn by the game's CPU (or the toggle): the copied bytes, at
            // scale 1 in the map's target for them.
            ramFramebuffer.address = request.vi.framebufferAddress();
            ramFramebuffer.width = static_cast<uint32_t>(rect.width);
            ramFramebuffer.height = static_cast<uint32_t>(rect.height);
            ramFramebuffer.siz = request.vi.pixelSizeOfType();
            render.lock();
            holdRender = true;
            RenderTarget* target = nullptr;
            sourceKey = RenderTargetKey{ramFramebuffer.address, ramFramebuffer.width, ramFramebuffer.siz,
                                        RenderTargetKind::Color};
            {
                std::lock_guard records(shared.framebufferRecordMutex);
                target = shared.renderTargetMap.get(sourceKey);
            }
            const uint32_t rowBytes = ramFramebuffer.imageRowBytes(ramFramebuffer.width);
            // Only the rows the copy holds.
            const uint32_t rows = rowBytes != 0 ? std::min<uint32_t>(ramFramebuffer.height,
                                                                     uint32_t(request.framebufferBytes.size() / rowBytes))
                                                : 0;
            if (target != nullptr && worker != nullptr && worker->isUsable()) {
                RenderWorkerExecution execution(worker);
                target->resize(worker, ramFramebuffer.width, ramFramebuffer.height);
                target->resolutionScale = RenderTargetScale{};
                target->downsampleMultiplier = 1;
                target->ensureTextureFramebuffer(worker);
                // Rows the copy lacks show black.
                if (rows < ramFramebuffer.height) {
                    target->clearColor(worker);
                }
                TileCopyTexture* texture =
                    rows != 0 ? ramFramebuffer.uploadRows(worker, ramTileCopyPool, RenderTargetKind::Color, 0,
                                                          request.framebufferBytes.data(), rows, shaders)
                              : nullptr;
                if (texture != nullptr) {
                    RenderTargetDrawSource drawSource;
                    drawSource.textures[0] = texture->texture.get();
                    drawSource.textures[1] = texture->companionTexture.get();
                    drawSource.descriptorSet = texture->readSet.get();
                    target->copyFromTexture(worker, drawSource, ramFramebuffer.width, rows, 0, shaders);
                }
            }
            // The execution above ran the conversion: its record serves the
            // next field.
            ramFramebuffer.transfer.releaseExecutedUploads();
            ramTileCopyPool.resetUsage();
            sourceTarget = target;
            if (!request.repeat && request.vi.differs(viHistory.latest().vi)) {
                viHistory.push(request.vi, request.vi.width);
            }
        }
    }
    if (frames < 1) {
        frames = 1;
    }

    keepSwapChainFramebuffers();

    for (int32_t f = 0; f < frames; ++f) {
        FrameImage image;
        if (frameWaitsForBatch(frames)) {
            std::unique_lock present(shared.presentMutex);
            shared.presentCondition.wait(present, [&] {
                return batch.readyCount > uint32_t(f) || (batch.readyCount == uint32_t(f) && batch.final);
            });
            image = chooseFrameImage(batch, f, frames);
        } else {
            image = chooseFrameImage(batch, f, frames);
        }
        frames = image.frames;
        if (f < frames && image.interpolationIndex >= 0) {
            RenderTarget* target = nullptr;
            {
                std::lock_guard lock(shared.presentMutex);
                if (size_t(image.interpolationIndex) < shared.interpolationTargets.size()) {
                    target = shared.interpolationTargets[size_t(image.interpolationIndex)].get();
                }
            }
            addProcessorWrites(request, target);
        }
        bool acquired = false;
        uint32_t imageIndex = 0;
        if (f < frames && swapChainUsable) {
            acquired = acquireSwapChainImage(swapChainUsable, imageIndex);
        }
        // Draws the frame into the acquired image and submits it.
        auto drawFrame = [&] {
            cresk::RenderTexture* swapTexture = swapChain->texture(imageIndex);
            cresk::RenderFramebuffer* framebuffer = swapChainFramebuffers[imageIndex].get();
            cresk::RenderCommandList* list = worker->commandList.get();
            list->begin();
            const cresk::RenderTextureBarrier toTarget{swapTexture, cresk::RenderTextureLayout::COLOR_WRITE};
            list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
            FrameSource source;
            if (image.source) {
                source = sourceOf(sourceTarget, worker, shaders);
            } else if (image.interpolationIndex >= 0) {
                RenderTarget* target = nullptr;
                {
                    std::lock_guard lock(shared.presentMutex);
                    if (size_t(image.interpolationIndex) < shared.interpolationTargets.size()) {
                        target = shared.interpolationTargets[size_t(image.interpolationIndex)].get();
                    }
                }
                source = sourceOf(target, worker, shaders);
            }
            VideoOutputPass pass;
            pass.device = setup.device;
            pass.commandList = list;
            pass.swapChain = swapChain;
            pass.builtinShaders = shaders;
            pass.sourceFormat = source.format;
            std::copy(source.scale, source.scale + 4, pass.resolutionScale);
            pass.filtering = filtering;
            pass.vi = request.vi;
            pass.cropBorders = removeBlackBorders ? 1 : 0;
            pass.sourceTexture = source.texture;
            pass.sourceSize[0] = source.size[0];
            pass.sourceSize[1] = source.size[1];
            pass.downsample = source.downsample;
            const bool drawable = pass.sourceTexture != nullptr && shaders != nullptr;
            if (drawable) {
                postFilters->recordBloom(pass);
            }
            list->setFramebuffer(framebuffer);
            list->clearColor(0, cresk::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
            if (drawable) {
                const cresk::RenderTextureBarrier read{pass.sourceTexture, cresk::RenderTextureLayout::SHADER_READ};
                list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, &read, 1);
                postFilters->recordVideoInterface(pass);
            }
            if (RenderHooks::DrawHook draw = RenderHooks::getDrawHook()) {
                draw(list, framebuffer);
            }
            {
                std::lock_guard overlay(inspectorMutex);
                if (this->inspector) {
                    this->inspector->draw(list);
                }
            }
            {
                std::lock_guard inspector(inspectorMutex);
                const cresk::RenderTextureBarrier toPresent{swapTexture, cresk::RenderTextureLayout::PRESENT};
                list->resourceBarriers(cresk::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
                list->end();
                cresk::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
                cresk::RenderCommandSemaphore* signals[] = {presentSemaphores[imageIndex].get()};
                worker->execute(waits, 1, signals, 1);
                worker->wait();
            }
            presentedFrames.fetch_add(1);
        };
        if (acquired) {
            drawFrame();
        }
        if (f == 0 && holdRender) {
            render.unlock();
            holdRender = false;
        }
        if (image.presentedValue != 0) {
            {
                std::lock_guard lock(shared.presentMutex);
                batch.presentedCount = image.presentedValue;
            }
            shared.presentCondition.notify_all();
        }
        if (f == 0) {
            publishPresented(request.presentId);
        }
        if (acquired && swapChainUsable) {
            if (const int64_t at = pacedPresentTime(lastPresentTime, targetRate, workloadRate); at != 0) {
                preciseSleepUntil(at);
            }
            if (presentWait) {
                swapChain->waitForPresent();
            }
            lastPresentTime = steadyClockNanoseconds();
            cresk::RenderCommandSemaphore* waits[] = {presentSemaphores[imageIndex].get()};
            swapChainUsable = swapChain->present(imageIndex, waits, 1);
            if (!swapChainUsable && !swapChain->isZeroSized()) {
                // Refused as out of date: the picture again, on a new chain.
                keepSwapChain(swapChainUsable);
                keepSwapChainFramebuffers();
                if (acquireSwapChainImage(swapChainUsable, imageIndex)) {
                    {
                        // The frame is published: the workload thread may
                        // be drawing into what it showed, or have replaced
                        // it. Read what the image holds now, under the lock.
                        std::unique_lock<std::mutex> reread(shared.renderMutex, std::defer_lock);
                        if (!render.owns_lock()) {
                            reread.lock();
                        }
                        if (image.source && !sourceKey.isEmpty()) {
                            std::lock_guard records(shared.framebufferRecordMutex);
                            sourceTarget = keptSource(sourceKey);
                        }
                        drawFrame();
                    }
                    cresk::RenderCommandSemaphore* again[] = {presentSemaphores[imageIndex].get()};
                    swapChainUsable = swapChain->present(imageIndex, again, 1);
                }
            }
            presentTimes.logFrame();
        }
    }
    if (holdRender) {
        render.unlock();
    }
}

} // namespace Ilvo
