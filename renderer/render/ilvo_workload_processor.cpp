#include "render/ilvo_workload_processor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "core/ilvo_render_worker.h"
#include "core/ilvo_shared_queue_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_staging_uploader.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "textures/ilvo_texture_cache.h"

namespace Ilvo {

namespace {

using Clock = std::chrono::steady_clock;

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

void copyKey(uint32_t* words, const RenderTargetKey& key) {
    words[0] = key.address;
    words[1] = key.width;
    words[2] = key.siz;
    words[3] = key.kind;
}

// Thread-local scratch of the workload thread: cleared, never freed.
struct FrameScratch {
    ResizedTargetSet resized;
    // A pair's colour target and the depth target drawn beside it (with the
    // depth image's framebuffer, when it has one), which grows to the colour
    // target's size.
    struct Couple {
        RenderTarget* color;
        RenderTarget* depth;
        Framebuffer* depthFramebuffer;
        uint32_t pair;
    };
    std::vector<Couple> couples;
    std::vector<cresk::RenderTextureBarrier> barriers;
    std::vector<StagingUploader*> waitList;
    // A colour target made anew for a pair while the picture of its image
    // from before a change of scale is kept: it starts from that picture.
    struct KeptStart {
        uint32_t pair;
        RenderTarget* target;
        RenderTarget* kept;
    };
    std::vector<KeptStart> keptStarts;
    // A colour target that grew, and the picture it held before: it starts
    // from that before any pair reads or draws it, as console memory keeps
    // an image's rows when the game draws more of them.
    std::vector<KeptStart> grownStarts;
    // A depth target made anew for a pair while the depth image's picture
    // from before a change of scale is kept, and a depth target that grew
    // with the depth it held before (drawn before any pair of the frame).
    std::vector<KeptStart> keptDepthStarts;
    std::vector<KeptStart> grownDepthStarts;
    // Kept pictures done with once this slot is drawn: copies and starts
    // recorded for the slot read them until its work has run.
    std::vector<std::unique_ptr<RenderTarget>> superseded;

    void clear() {
        resized.clear();
        couples.clear();
        barriers.clear();
        waitList.clear();
        keptStarts.clear();
        grownStarts.clear();
        keptDepthStarts.clear();
        grownDepthStarts.clear();
        superseded.clear();
    }
};

FrameScratch& frameScratch() {
    thread_local FrameScratch scratch;
    return scratch;
}

} // namespace

RenderTargetScale WorkloadProcessor::pairScale(const PairTargets& targets) {
    RenderTargetScale scale;
    scale.x = targets.scales[0];
    scale.y = targets.scales[1];
    return scale;
}

bool WorkloadProcessor::loadFramebuffer(Workload& w, uint32_t pairIndex, Framebuffer* framebuffer,
                                        RenderTarget* target, uint32_t kind, uint8_t siz, bool readBack) {
    if (framebuffer == nullptr || target == nullptr) {
        return false;
    }
    SharedQueueState& shared = *setup.sharedQueueState;
    RenderWorker* worker = setup.workloadWorker;
    bool copied = false;
    std::unique_lock records(shared.framebufferRecordMutex);
    if (readBack) {
        // The framebuffer was replaced before the pair: console memory holds it.
        framebuffer->clearModifiedArea();
        target->ensureTextureFramebuffer(worker);
        framebuffer->rowsLoaded = 0;
    } else if (framebuffer->needsReinterpretation(kind == RenderTargetKind::Depth ? 5 : siz)) {
        // Last drawn with another pixel size: start from that drawing.
        const uint8_t writtenSiz = framebuffer->lastKind == 5 ? 2 : uint8_t(framebuffer->lastKind);
        const uint32_t writtenKind = framebuffer->lastKind == 5 ? RenderTargetKind::Depth : RenderTargetKind::Color;
        RenderTarget* written = shared.renderTargetMap.getOverridden(
            RenderTargetKey{framebuffer->address, uint16_t(framebuffer->width), writtenSiz, writtenKind});
        const SubpixelRect& area = framebuffer->modifiedArea;
        if (written != nullptr && written != target && !written->isEmpty() && !area.isNull()) {
            const int32_t left = std::max(area.left(false), 0);
            const int32_t top = std::max(area.top(false), 0);
            const int32_t right = std::max(area.right(true), left);
            const int32_t bottom = std::max(area.bottom(true), top);
            target->copyFromTarget(worker, written, uint32_t(left), uint32_t(top), uint32_t(right - left),
                                   uint32_t(bottom - top), setup.builtinShaders);
            // As the display-list thread reinterprets its own: the written
            // area (the whole target, or over what it held) in step.
            const bool whole = left == 0 && top == 0 && uint32_t(right) >= target->width &&
                               uint32_t(bottom) >= target->height;
            target->holdsConsoleDrawing = written->holdsConsoleDrawing && (whole || target->holdsConsoleDrawing);
            copied = true;
        }
        framebuffer->clearModifiedArea();
    }
    records.unlock();
    const uint32_t validRows = framebuffer->height;
    if (framebuffer->rowsLoaded < validRows) {
        const uint32_t first = framebuffer->rowsLoaded;
        const uint32_t rows = validRows - first;
        // A depth image's words are depths, whatever its record last drew.
        const uint8_t fmt = kind == RenderTargetKind::Depth ? 5 : framebuffer->lastFmt;
        if (TileCopyTexture* texture = framebuffer->copyFromRange(worker, w.byteLog, w.tileCopyPool, kind, fmt,
                                                                  int32_t(pairIndex), first, rows,
                                                                  setup.builtinShaders)) {
            RenderTargetDrawSource source;
            source.textures[0] = texture->texture.get();
            source.textures[1] = texture->companionTexture.get();
            source.descriptorSet = texture->readSet.get();
            target->copyFromTexture(worker, source, framebuffer->width, rows, first, setup.builtinShaders);
            // Loaded whole, it holds the image as console memory does.
            if (first == 0) {
                target->holdsConsoleDrawing = true;
                target->drawnView = RenderTarget::NoSceneView;
            }
            copied = true;
        }
        framebuffer->rowsLoaded = validRows;
    }
    return copied;
}

void WorkloadProcessor::startFromKeptPicture(uint32_t pairIndex, const PairTargets& targets, bool readBack,
                                             bool grown, uint32_t kind) {
    const bool depth = kind == RenderTargetKind::Depth;
    Framebuffer* framebuffer = depth ? targets.depthFramebuffer : targets.colorFramebuffer;
    RenderTarget* target = depth ? targets.depthTarget : targets.colorTarget;
    if (framebuffer == nullptr || target == nullptr) {
        return;
    }
    const FrameScratch& scratch = frameScratch();
    const std::vector<FrameScratch::KeptStart>& starts =
        depth ? (grown ? scratch.grownDepthStarts : scratch.keptDepthStarts)
              : (grown ? scratch.grownStarts : scratch.keptStarts);
    for (const FrameScratch::KeptStart& start : starts) {
        if (start.pair != pairIndex || start.target != target) {
            continue;
        }
        std::lock_guard records(setup.sharedQueueState->framebufferRecordMutex);
        // Replaced since (console memory holds it), or last drawn with another
        // pixel size: the kept picture is not the image's.
        if (readBack || framebuffer->needsReinterpretation(depth ? 5 : framebuffer->siz)) {
            return;
        }
        // Without render to RAM console memory holds none of the picture;
        // with it, rows the game's processor changed since arrive as
        // changes. Rows the picture does not hold come from console memory.
        framebuffer->rowsLoaded = start.target->copyScaledFrom(setup.workloadWorker, start.kept, framebuffer->width,
                                                               framebuffer->height, setup.builtinShaders);
        // Scaled, it is still the drawing console memory holds where the
        // kept one was (and the console's own scale starts from console
        // memory instead, when it holds the picture).
        start.target->holdsConsoleDrawing = start.kept->holdsConsoleDrawing;
        start.target->drawnView = start.kept->drawnView;
        return;
    }
}

uint64_t WorkloadProcessor::sceneView(const WorkloadConfiguration& cfg, const InterpolationFrame& current) {
    // The aspect ratio widens 3-D views and moves rectangles anchored to an
    // edge; the free camera replaces a camera.
    std::array<float, 36> view{};
    bool own = true;
    if (std::fabs(cfg.aspectScale - 1.0f) > 1e-6f) {
        view[0] = cfg.aspectScale;
        view[1] = cfg.extAspectPercentage;
        own = false;
    }
    for (uint32_t s : current.workloadIndices) {
        const Workload& w = workloads[s];
        if (w.freeCameraEnabled) {
            view[2] = 1.0f;
            view[3] = float(w.freeCameraGroup);
            std::memcpy(&view[4], w.freeCameraView.m, sizeof(w.freeCameraView.m));
            std::memcpy(&view[20], w.freeCameraProj.m, sizeof(w.freeCameraProj.m));
            own = false;
            break;
        }
    }
    if (own) {
        return 0;
    }
    const uint64_t hash = XXH3_64bits(view.data(), sizeof(view));
    return hash == 0 || hash == RenderTarget::NoSceneView ? 1 : hash;
}

void computeWorkloadConfiguration(const ConfigurationInputs& in, const UserConfiguration& user,
                                  const EmulatorConfiguration& emulator, WorkloadConfiguration& out) {
    using AR = UserConfiguration::AspectRatio;
    const uint32_t w = in.viSize[0];
    const uint32_t h = in.viSize[1];
    uint32_t minHeight = 240;
    float nativeAspect = 4.0f / 3.0f;
    if (h != 0) {
        minHeight = std::max(h, 60u);
        nativeAspect = static_cast<float>(w) / static_cast<float>(h);
    }
    const float inv = 1.0f / in.viAspectFactor;
    const bool sized = in.swapChainWidth != 0 && in.swapChainHeight != 0;
    float targetAspect = nativeAspect;
    switch (user.aspectRatio) {
    case AR::Manual: targetAspect = static_cast<float>(user.aspectTarget) * inv; break;
    case AR::Expand:
        if (sized) {
            targetAspect = std::max(nativeAspect, static_cast<float>(in.swapChainWidth) * inv /
                                                      static_cast<float>(in.swapChainHeight));
        }
        break;
    case AR::Original: break;
    }
    float ext = 0.0f;
    switch (user.extAspectRatio) {
    case AR::Expand: ext = 1.0f; break;
    case AR::Manual:
        if (sized) {
            const float e = inv * static_cast<float>(user.extAspectTarget) - nativeAspect;
            const float d = targetAspect - nativeAspect;
            ext = (e > 0.0f && d > 0.0f) ? clamp01(e / d) : 0.0f;
        }
        break;
    case AR::Original: break;
    }
    float m = 1.0f;
    switch (user.resolution) {
    case UserConfiguration::Resolution::Manual:
        // The range the configuration file allows: a larger scale makes targets
        // no device can create, and the frames would never come back.
        m = static_cast<float>(std::isnan(user.resolutionMultiplier) ? 1.0 : std::min(user.resolutionMultiplier, 32.0));
        break;
    case UserConfiguration::Resolution::WindowIntegerScale:
        if (in.swapChainHeight != 0) {
            m = static_cast<float>(std::max(1u, (in.swapChainHeight + minHeight - 1) / minHeight));
        }
        break;
    case UserConfiguration::Resolution::Original: break;
    }
    out.nativeAspect = nativeAspect;
    out.targetAspect = targetAspect;
    out.extAspectPercentage = ext;
    out.aspectScale = targetAspect / nativeAspect;
    out.resolutionScale[0] = out.aspectScale * m;
    out.resolutionScale[1] = m;
    out.downsampleMultiplier = static_cast<uint32_t>(std::clamp(user.downsampleMultiplier, 1, 32));
    switch (user.refreshRate) {
    case UserConfiguration::RefreshRate::Display: out.targetRate = in.displayRefreshRate; break;
    case UserConfiguration::RefreshRate::Manual: {
        uint32_t rate = static_cast<uint32_t>(std::max(user.refreshRateTarget, 0));
        if (in.displayRefreshRate != 0) {
            rate = std::min(rate, in.displayRefreshRate);
        }
        out.targetRate = rate;
        break;
    }
    case UserConfiguration::RefreshRate::Original: out.targetRate = 0; break;
    }
    out.postBlendNoise = emulator.dither.postBlendNoise;
    out.postBlendNoiseNegative = emulator.dither.postBlendNoiseNegative;
}

InterpolationSchedule::Plan InterpolationSchedule::plan(uint32_t rate, uint32_t target, bool canInterpolate) {
    Plan p;
    p.weightStep = rate != 0 ? 1.0f / static_cast<float>(rate) : 1.0f / 30.0f;
    const bool ratesInterpolate = target != 0 && rate != 0 && target > rate;
    p.interpolated = ratesInterpolate && canInterpolate;
    // A workload left out for itself (a repeat, an image not shown) is no
    // step of the shown image's timeline: it leaves the counts as they are.
    if (!ratesInterpolate || rate != lastRate || target != lastTargetRate) {
        targetTicks = 0;
        sourceTicks = 0;
    }
    lastRate = rate;
    lastTargetRate = target;
    if (!p.interpolated) {
        return p;
    }
    targetTicks += target;
    // The first frame always: the present thread waits for it.
    p.frameCount = std::max(1u, static_cast<uint32_t>((targetTicks - sourceTicks) / rate));
    p.weightStep = 1.0f / static_cast<float>(target);
    if (p.frameCount >= 2 && presentBehind) {
        sourceTicks += rate;
        p.frameCount -= 1;
        presentBehind = false;
    }
    return p;
}

void InterpolationSchedule::weights(uint32_t rate, uint32_t target, float& previousWeight, float& weight) const {
    const float t = static_cast<float>(target);
    previousWeight = clamp01(static_cast<float>(sourceTicks - targetTicks + target) / t);
    weight = clamp01(static_cast<float>(sourceTicks + rate - targetTicks + target) / t);
}

RenderTargetKey imageKeyOf(const DisplayKey& key) {
    return key.valid ? RenderTargetKey{key.address, key.width, key.siz, RenderTargetKind::Color} : RenderTargetKey{};
}

bool drawsImage(const Workload& workload, const DisplayKey& image) {
    for (uint32_t p = 0; p < workload.framebufferPairCount && p < workload.framebufferPairs.size(); p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        const bool usesDepth = pair.depthRead != 0 || pair.depthWrite != 0;
        if (!pair.drawColorRect.isEmpty() &&
            (pair.colorAddress == image.address || (usesDepth && pair.depthAddress == image.address))) {
            return true;
        }
    }
    return false;
}

uint32_t interpolationTargetsNeeded(uint32_t frameCount, bool interpolated) {
    return interpolated ? frameCount : 0;
}

uint32_t debugPairLimit(const WorkloadDebugLimits& limits, uint32_t pairCount) {
    return limits.lastPair >= 0 ? std::min(uint32_t(limits.lastPair) + 1, pairCount) : pairCount;
}

uint32_t debugCallLimit(const WorkloadDebugLimits& limits, uint32_t callCount) {
    return limits.lastCall >= 0 ? uint32_t(limits.lastCall) + 1 : callCount;
}

uint32_t pairCallsAllowed(uint32_t callLimit, uint32_t callsSoFar, uint32_t pairCalls) {
    return callLimit > callsSoFar ? std::min(pairCalls, callLimit - callsSoFar) : 0;
}

PairScale tallPairScale(uint32_t pairHeight, uint32_t viHeight, const float* scales, uint32_t downsample) {
    PairScale s{{scales[0], scales[1]}, downsample};
    const uint32_t threshold = viHeight != 0 ? viHeight * 3 / 2 : 360;
    if (pairHeight >= threshold && scales[1] >= 2.0f) {
        s.scales[0] = std::max(1.0f, scales[0] / 2.0f);
        s.scales[1] = std::max(1.0f, scales[1] / 2.0f);
        s.downsample = std::max(1u, downsample / 2);
    }
    return s;
}

WorkloadProcessor::WorkloadProcessor() {
    for (Workload& w : workloads) {
        w.reset();
    }
}

WorkloadProcessor::~WorkloadProcessor() {
    running = false;
    ring.wakeAll();
    {
        std::lock_guard lock(idleMutex);
    }
    idleCondition.notify_all();
    if (workloadThread.joinable()) {
        workloadThread.join();
    }
    if (idleThread.joinable()) {
        idleThread.join();
    }
    {
        std::lock_guard lock(idMutex);
    }
    idCondition.notify_all();
    queryPool.reset();
    depthTarget.reset();
    worldTransformPass.reset();
    descriptorSets.reset();
    storageCache.reset();
    framebufferRenderer.reset();
}

void WorkloadProcessor::start(const SetupBlock& block) {
    setup = block;
    descriptorSets = std::make_unique<CommonDescriptorSets>(setup.device);
    framebufferRenderer =
        std::make_unique<FramebufferRenderer>(setup.workloadWorker, true, setup.graphicsAPI, setup.builtinShaders);
    storageCache = std::make_unique<FramebufferStorageCache>(setup.device);
    queryPool = setup.device != nullptr ? setup.device->createQueryPool(2) : nullptr;
    worldTransformPass = std::make_unique<WorldTransformPass>(setup.device);
    InterpolationJob* const jobs[] = {&cameraJob, &worldJob, &tileJob, &lookAtJob};
    for (InterpolationJob* job : jobs) {
        job->start(setup.workloadWorker);
    }
    running = true;
    workloadThread = std::thread([this] { threadLoop(); });
    idleThread = std::thread([this] { idleLoop(); });
}

void WorkloadProcessor::waitForIdle() {
    std::lock_guard lock(processingMutex);
}

void WorkloadProcessor::waitForWorkloadId(uint64_t id) {
    std::unique_lock lock(idMutex);
    idCondition.wait(lock, [&] { return processedWorkloadId >= id || !running.load(); });
}

uint64_t WorkloadProcessor::lastProcessedWorkloadId() {
    std::lock_guard lock(idMutex);
    return processedWorkloadId;
}

void WorkloadProcessor::releaseTargets() {
    if (storageCache) {
        storageCache->clear();
    }
    depthTarget.reset();
    if (framebufferRenderer) {
        framebufferRenderer->releaseDummyTargets();
    }
}

bool WorkloadProcessor::drawsAtConsoleScale() const {
    if (consoleScale.load()) {
        return true;
    }
    // The workload thread clears the flag once it has taken the settings
    // (and set the scale above).
    SharedQueueState* shared = setup.sharedQueueState;
    if (shared == nullptr) {
        return false;
    }
    std::lock_guard config(shared->configMutex);
    return shared->configChanged;
}

PresentBatch& WorkloadProcessor::activeBatch() {
    return setup.sharedQueueState->presentBatches[setup.sharedQueueState->activeBatch];
}

void WorkloadProcessor::threadLoop() {
    setThreadName("Ilvo Workload");
    for (;;) {
        const int32_t index = ring.take(running);
        if (index < 0) {
            return;
        }
        processOne(index);
    }
}

void WorkloadProcessor::idleLoop() {
    setThreadName("Ilvo Idle");
    while (running.load()) {
        {
            std::unique_lock lock(idleMutex);
            idleCondition.wait(lock, [&] { return idleActive || !running.load(); });
        }
        if (!running.load()) {
            break;
        }
        RenderWorker* worker = setup.workloadWorker;
        const BuiltinShaders* shaders = setup.builtinShaders;
        if (worker != nullptr && worker->isUsable() && submitMutex.try_lock()) {
            cresk::RenderCommandList* list = worker->commandList.get();
            list->begin();
            if (shaders != nullptr && shaders->idle) {
                list->setPipeline(shaders->idle.get());
                list->setComputePipelineLayout(shaders->idleLayout.get());
                list->dispatch(1, 1, 1);
            }
            list->end();
            worker->execute();
            worker->wait();
            submitMutex.unlock();
        }
        sleepMilliseconds(1);
    }
}

void WorkloadProcessor::scanDisplayedFramebuffer(const Workload& workload, DisplayKey& key, int32_t& pairIndex) {
    SharedQueueState& shared = *setup.sharedQueueState;
    std::lock_guard lock(shared.framebufferMutex);
    std::lock_guard records(shared.framebufferRecordMutex);
    shared.displayedCandidates.clear();
    shared.seenAddresses.clear();
    key = DisplayKey{};
    pairIndex = -1;
    for (int32_t p = static_cast<int32_t>(workload.framebufferPairCount) - 1; p >= 0; --p) {
        const FramebufferPair& pair = workload.framebufferPairs[size_t(p)];
        if (pair.drawColorRect.isEmpty() || shared.seenAddresses.count(pair.colorAddress) != 0) {
            continue;
        }
        const bool candidate = pair.canSkipDepthClear();
        if (candidate) {
            shared.displayedCandidates.push_back(pair.colorAddress);
        }
        shared.seenAddresses.insert(pair.colorAddress);
        if (candidate && !key.valid) {
            const Framebuffer* fb = shared.framebufferManager.find(pair.colorAddress);
            if (fb != nullptr && fb->displayed) {
                key = DisplayKey{pair.colorAddress, pair.colorWidth, pair.colorSiz, true};
                pairIndex = p;
            }
        }
    }
}

void WorkloadProcessor::updateConfiguration(const Workload& workload, float viAspectFactor,
                                            WorkloadConfiguration& cfg) {
    SharedQueueState& shared = *setup.sharedQueueState;
    bool retire = false;
    {
        std::lock_guard config(shared.configMutex);
        const bool sizeChanged = shared.swapChainSizeChanged;
        shared.swapChainSizeChanged = false;
        ConfigurationInputs in;
        in.viSize[0] = workload.viSize[0];
        in.viSize[1] = workload.viSize[1];
        in.viAspectFactor = viAspectFactor;
        in.swapChainWidth = shared.swapChainWidth.load();
        in.swapChainHeight = shared.swapChainHeight.load();
        in.displayRefreshRate = shared.displayRefreshRate.load();
        computeWorkloadConfiguration(in, shared.userConfig, shared.emulatorConfig, cfg);
        shared.resolutionScale[0] = cfg.resolutionScale[0];
        shared.resolutionScale[1] = cfg.resolutionScale[1];
        shared.targetRate = cfg.targetRate;
        consoleScale = cfg.resolutionScale[0] == 1.0f && cfg.resolutionScale[1] == 1.0f;
        const bool rescaled =
            cfg.resolutionScale[0] != targetsScale[0] || cfg.resolutionScale[1] != targetsScale[1];
        if (shared.resolutionChanged || (sizeChanged && rescaled)) {
            targetsScale[0] = cfg.resolutionScale[0];
            targetsScale[1] = cfg.resolutionScale[1];
            shared.resolutionChanged = false;
            retire = true;
        }
        if (shared.configChanged) {
            {
                std::lock_guard idle(idleMutex);
                idleActive = shared.userConfig.idleWorkActive;
            }
            idleCondition.notify_all();
        }
    }
    if (!retire) {
        return;
    }
    {
        std::unique_lock present(shared.presentMutex);
        shared.presentCondition.wait(present, [&] {
            const PresentBatch& b = activeBatch();
            return b.presentedCount >= b.readyCount;
        });
    }
    // A present may be showing a retired target. Not under the configuration
    // lock: the inspector a present draws takes it.
    std::lock_guard render(shared.renderMutex);
    std::lock_guard framebuffers(shared.framebufferMutex);
    std::lock_guard records(shared.framebufferRecordMutex);
    if (storageCache) {
        storageCache->clear();
    }
    shared.renderTargetMap.retireAll();
    shared.interpolationTargets.clear();
}

void WorkloadProcessor::processOne(int32_t index) {
    std::unique_lock processing(processingMutex);
    Workload& workload = workloads[size_t(index)];
    SharedQueueState& shared = *setup.sharedQueueState;
    if (setup.presentProcessor != nullptr) {
        setup.presentProcessor->waitForPresentId(workload.presentId);
    }
    if (!running.load()) {
        return;
    }
    const auto stopwatch = Clock::now();
    auto elapsedUs = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stopwatch).count();
    };
    workloadTimes.start();
    updateConfiguration(workload, workload.viAspectFactor, configuration);

    const InterpolationFrame& current = transforms[currentTransforms];
    const bool keepRecord = workload.repeat && (current.workloadIndices.empty() ||
                                                current.workloadIndices[0] == static_cast<uint32_t>(index));
    if (!keepRecord) {
        previousTransforms = currentTransforms;
        currentTransforms = 1 - currentTransforms;
    }
    const uint32_t slotIndex = static_cast<uint32_t>(index);
    transforms[currentTransforms].build(this, &slotIndex, 1);

    DisplayKey displayKey;
    int32_t displayPair = -1;
    scanDisplayedFramebuffer(workload, displayKey, displayPair);

    const uint32_t rate = workload.frameRate;
    const uint32_t target = configuration.targetRate;
    bool matchingUploaded = false, runInterpolator1 = false, runInterpolator2 = false;
    if (target != 0) {
        matchingTimes.start();
        uint8_t uploaded = 0, tilesMoved = 0, lookAtsMatched = 0;
        transforms[currentTransforms].matchWith(setup.workloadWorker, this, transforms[previousTransforms],
                                                setup.transformUploader, uploaded, tilesMoved, lookAtsMatched);
        matchingUploaded = uploaded != 0;
        runInterpolator1 = tilesMoved != 0;
        runInterpolator2 = lookAtsMatched != 0;
        matchingTimes.end();
        matchingTimes.log();
        matchingTimes.clear();
    }
    const InterpolationSchedule::Plan plan = schedule.plan(rate, target, !workload.repeat && displayKey.valid);
    shared.workloadRate.store(rate);

    // Open this workload's present batch. A workload that is not
    // interpolated and leaves the image of the batch alone (a task drawing
    // an image the video interface does not show) leaves the batch's frames
    // to the present.
    const bool newPresent = workload.presentId != lastPresentId;
    {
        std::unique_lock present(shared.presentMutex);
        if (newPresent) {
            earlierBatch = int32_t(shared.activeBatch);
            shared.activeBatch ^= 1;
            lastPresentId = workload.presentId;
            batchImage = DisplayKey{};
        } else if (plan.interpolated) {
            shared.presentCondition.wait(present, [&] {
                const PresentBatch& b = activeBatch();
                return b.presentedCount == 0 || b.presentedCount >= b.readyCount;
            });
        }
        if (plan.interpolated || !batchImage.valid || drawsImage(workload, batchImage)) {
            activeBatch() = PresentBatch{0, 0, plan.frameCount, 0};
            batchImage = plan.interpolated ? displayKey : DisplayKey{};
        }
    }

    const uint32_t sampleCount = shared.renderTargetMap.multisampling.sampleCount;
    const bool multisampled = sampleCount >= 2;
    const uint32_t needed = interpolationTargetsNeeded(plan.frameCount, plan.interpolated);
    if (shared.interpolationTargets.size() < needed) {
        std::lock_guard present(shared.presentMutex);
        while (shared.interpolationTargets.size() < needed) {
            shared.interpolationTargets.push_back(std::make_unique<RenderTarget>(
                displayKey.address, RenderTargetKind::Color, MultisamplingConfig{},
                shared.renderTargetMap.highPrecisionColor));
        }
    }
    const RenderTargetKey imageKey = imageKeyOf(displayKey);
    // The image's own target as it was before this workload: an
    // interpolation target in step holds a sub-frame of that drawing. Its
    // sub-frames hold the processor's writes until then; the present adds
    // those that come after.
    uint64_t imageWorkload = 0, imageWrites = 0;
    if (plan.interpolated) {
        std::lock_guard records(shared.framebufferRecordMutex);
        const RenderTarget* own = shared.renderTargetMap.get(imageKey);
        imageWorkload = own->drawnWorkload;
        imageWrites = own->processorWrites;
    }

    // The frames.
    uint32_t targetIndex = 0;
    const int64_t loopStart = elapsedUs();
    const int64_t budget = rate != 0 ? 1000000 / rate : 0;
    const int64_t remaining = budget - loopStart;
    const int64_t perFrame = plan.frameCount != 0 ? remaining / plan.frameCount : 0;
    int64_t renderTotal = 0;
    int64_t renderedCount = 0;
    bool skipped = false;
    bool ended = false;
    for (uint32_t i = 0; i < plan.frameCount; ++i) {
        if (i > 0 && budget != 0) {
            const int64_t now = elapsedUs() - loopStart;
            const int64_t average = renderedCount != 0 ? renderTotal / renderedCount : 0;
            if (now > int64_t(i) * perFrame || average + now > remaining) {
                schedule.advance(plan, rate);
                skipped = true;
                continue;
            }
        }
        FrameArguments frame;
        frame.current = &transforms[currentTransforms];
        frame.previous = &transforms[previousTransforms];
        frame.configuration = &configuration;
        frame.debugLimits = workload.debugLimits;
        frame.weightStep = plan.weightStep;
        frame.displayKey = displayKey;
        frame.displayPair = displayPair;
        frame.matchingUploaded = matchingUploaded;
        frame.runInterpolator1 = runInterpolator1;
        frame.runInterpolator2 = runInterpolator2;
        if (plan.interpolated) {
            schedule.weights(rate, target, frame.previousWeight, frame.weight);
        } else if (workload.repeat) {
            frame.weight = workload.debugLimits.repeatWeight;
            frame.previousWeight = 1.0f - workload.debugLimits.repeatWeight;
        }
        // Each frame of an interpolated workload is shown from an
        // interpolation target: the first (and every one, multisampled)
        // drawn in the image's own targets and copied there, the others
        // drawn there.
        if (plan.interpolated) {
            if (earlierBatch >= 0 && uint32_t(earlierBatch) != shared.activeBatch) {
                PresentBatch& shown = shared.presentBatches[size_t(earlierBatch)];
                std::unique_lock present(shared.presentMutex);
                if (shown.readyCount != 0 && targetIndex < shown.readyCount && shown.presentedCount <= targetIndex) {
                    // The present thread still shows this target.
                    shared.presentCondition.wait(present, [&] { return shown.presentedCount > targetIndex; });
                    schedule.presentBehind = true;
                }
            }
            frame.interpolationTarget = shared.interpolationTargets[targetIndex].get();
            frame.targetNumber = targetIndex + 1;
            frame.copiesDisplay = i == 0 || multisampled;
            {
                // A sub-frame of another image, one the image's drawing
                // since left behind, or one without the processor's writes
                // into the image since is not this one's start: the
                // image's own target is.
                std::lock_guard records(shared.framebufferRecordMutex);
                const RenderTarget& own = *shared.renderTargetMap.get(imageKey);
                const RenderTarget& held = *frame.interpolationTarget;
                frame.interpolationTargetInStep = imageWorkload != 0 && held.drawnWorkload == imageWorkload &&
                                                  held.drawnImage == imageKey &&
                                                  held.processorWrites == own.processorWrites;
            }
            targetIndex += 1;
        }
        const int64_t frameStart = elapsedUs();
        processWorkload(frame);
        if (frame.interpolationTarget != nullptr) {
            std::lock_guard records(shared.framebufferRecordMutex);
            frame.interpolationTarget->drawnWorkload = workload.id;
            frame.interpolationTarget->drawnImage = imageKey;
            frame.interpolationTarget->processorWrites = imageWrites;
        }
        renderTotal += elapsedUs() - frameStart;
        renderedCount += 1;
        renderedFrames.fetch_add(1);
        if (i == 0) {
            {
                std::lock_guard id(idMutex);
                processedWorkloadId = workload.id;
            }
            idCondition.notify_all();
        }
        if (plan.interpolated) {
            const bool moreFrames = plan.frameCount > i + 1;
            const bool newWorkloadWaiting = ring.hasWaiting();
            bool isFinal;
            {
                std::lock_guard present(shared.presentMutex);
                PresentBatch& batch = activeBatch();
                isFinal = moreFrames && newWorkloadWaiting;
                batch.final = isFinal ? 1 : 0;
                batch.readyCount += 1;
            }
            shared.presentCondition.notify_all();
            if (isFinal) {
                schedule.advance(plan, rate, plan.frameCount - i - 1);
                ended = true;
            }
        }
        schedule.advance(plan, rate);
        if (ended) {
            break;
        }
    }
    if (skipped && !ended) {
        {
            std::lock_guard present(shared.presentMutex);
            activeBatch().final = 1;
        }
        shared.presentCondition.notify_all();
    }

    {
        std::lock_guard config(shared.configMutex);
        if (shared.configChanged) {
            shared.configApplied = true;
            shared.configChanged = false;
        }
    }
    if (!workload.repeat) {
        ring.release();
    }
    workloadTimes.end();
    workloadTimes.log();
    workloadTimes.clear();
}

bool WorkloadProcessor::resolvePairTargets(const Workload& workload, uint32_t pairIndex, const FrameArguments& frame,
                                           PairTargets& out) {
    SharedQueueState& shared = *setup.sharedQueueState;
    const WorkloadConfiguration& cfg = *frame.configuration;
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    std::lock_guard records(shared.framebufferRecordMutex);
    out = PairTargets{};
    out.scales[0] = cfg.resolutionScale[0];
    out.scales[1] = cfg.resolutionScale[1];
    if (pair.drawColorRect.isEmpty()) {
        return false;
    }
    out.pairWidth = pair.colorWidth;
    out.pairHeight = static_cast<uint32_t>(std::max(pair.drawColorRect.bottom(true), 0));
    const PairScale tall = tallPairScale(out.pairHeight, workload.viSize[1], out.scales, cfg.downsampleMultiplier);
    out.scales[0] = tall.scales[0];
    out.scales[1] = tall.scales[1];

    FramebufferManager& manager = shared.framebufferManager;
    const bool usesDepth = pair.depthRead != 0 || pair.depthWrite != 0;
    if (usesDepth) {
        out.depthFramebuffer = &manager.getDepth(pair.depthAddress, out.pairWidth, out.pairHeight);
    }
    // The colour target also holds the rows the pair does not draw that the
    // video interface shows: they come from console memory.
    const uint32_t imageRows = std::max(out.pairHeight, pair.imageRows);
    out.colorFramebuffer = &manager.get(pair.colorAddress, pair.colorSiz, pair.colorWidth, imageRows);

    const RenderTargetKey colorKey{pair.colorAddress, pair.colorWidth, pair.colorSiz, RenderTargetKind::Color};
    copyKey(out.pairKey.words, colorKey);
    out.colorTarget = shared.renderTargetMap.getOverridden(colorKey);
    if (out.colorTarget != nullptr && out.colorTarget == frame.interpolationTarget) {
        out.pairKey.words[8] = frame.targetNumber;
    }

    RenderTargetScale scale;
    scale.x = out.scales[0];
    scale.y = out.scales[1];
    evenScaledWidth(out.pairWidth, scale);
    out.scales[0] = scale.x;
    uint32_t misalign = 0;
    computeScaledSize(out.pairWidth, imageRows, scale, out.targetWidth, out.targetHeight, misalign);

    if (out.depthFramebuffer != nullptr) {
        const RenderTargetKey depthKey{pair.depthAddress, pair.colorWidth, 2, RenderTargetKind::Depth};
        copyKey(out.pairKey.words + 4, depthKey);
        out.depthTarget = shared.renderTargetMap.getOverridden(depthKey);
        out.depthTarget->resolutionScale = scale;
        out.targetWidth = std::max(out.targetWidth, out.depthTarget->width);
        out.targetHeight = std::max(out.targetHeight, out.depthTarget->height);
    }
    out.targetWidth = std::max(out.targetWidth, out.colorTarget->width);
    out.targetHeight = std::max(out.targetHeight, out.colorTarget->height);

    RenderTarget* recorder = out.colorTarget != nullptr ? out.colorTarget : out.depthTarget;
    recorder->resolutionScale = scale;
    recorder->downsampleMultiplier = tall.downsample;
    recorder->misalignX = misalign;
    recorder->invMisalignX = misalign != 0 ? static_cast<uint32_t>(std::lround(scale.y)) - misalign : 0;
    return true;
}

void WorkloadProcessor::processWorkload(const FrameArguments& frame) {
    SharedQueueState& shared = *setup.sharedQueueState;
    RenderWorker* worker = setup.workloadWorker;
    std::lock_guard render(shared.renderMutex);
    const uint32_t sampleCount = shared.renderTargetMap.multisampling.sampleCount;
    rendererTimes.start();

    const WorkloadConfiguration& cfg = *frame.configuration;
    const InterpolationFrame& current = *frame.current;
    const InterpolationFrame* previous = frame.previous;
    const bool previousMatched = previous != nullptr && previous->matched == 1;
    InterpolationContext context;
    context.worker = worker;
    context.processor = this;
    context.current = &current;
    context.previous = previous;
    context.curFrameWeight = frame.weight;
    context.prevFrameWeight = frame.previousWeight;
    context.aspectScale = cfg.aspectScale;
    interpolationUploaders.clear();
    bool verticesMoved = false;
    auto runJob = [&](InterpolationJob& job) {
        verticesMoved = true;
        job.run(context);
        job.upload(context);
        if (job.stagingUploader() != nullptr) {
            interpolationUploaders.push_back(job.stagingUploader());
        }
    };
    if (std::fabs(cfg.aspectScale - 1.0f) > 1e-6f || (previous != nullptr && previous->matched != 0) ||
        current.freeCameraActive(this)) {
        runJob(cameraJob);
    }
    if (previousMatched) {
        runJob(worldJob);
    }
    if (frame.runInterpolator1) {
        runJob(tileJob);
    }
    if (frame.runInterpolator2) {
        runJob(lookAtJob);
    }

    shared.framebufferManager.resetTileUsage();
    const RenderTargetKey displayTargetKey{frame.displayKey.address, frame.displayKey.width, frame.displayKey.siz,
                                           RenderTargetKind::Color};
    const bool overridden = frame.interpolationTarget != nullptr && !frame.copiesDisplay && frame.displayKey.valid;
    if (overridden) {
        shared.renderTargetMap.setOverride(displayTargetKey, frame.interpolationTarget);
    }

    FrameScratch& scratch = frameScratch();
    TextureCache* textureCache = setup.textureCache;
    bool matchingUploaded = frame.matchingUploaded;
    // A frame drawn into console memory is shown as it was drawn there where
    // this one draws it at the same scale and adds nothing of its own: no
    // geometry moved (interpolation, the free camera, a wider view), no
    // debugger's limits or uber-shader views, no multisampling.
    const bool frameShowsPictures = !verticesMoved && !frame.matchingUploaded &&
                                    frame.interpolationTarget == nullptr && frame.weight == 1.0f &&
                                    frame.previousWeight == 0.0f && sampleCount < 2 && !ubershadersOnly.load() &&
                                    !ubershadersVisible.load();
    const uint8_t postBlendNoise = uint8_t((cfg.postBlendNoise ? 1 : 0) | (cfg.postBlendNoiseNegative ? 2 : 0));
    const uint64_t view = sceneView(cfg, current);
    // A target's picture drawn with another view of the scene holds its 3-D
    // views where this frame's do not lie.
    auto drawnElsewhere = [view](const RenderTarget& target) {
        return target.drawnView != RenderTarget::NoSceneView && target.drawnView != view;
    };
    auto consoleHolds = [](const RenderTarget& kept, const PairTargets& targets) {
        return kept.heldByConsoleMemoryAt(targets.scales[0], targets.scales[1]);
    };
    for (uint32_t slotIndex : current.workloadIndices) {
        Workload& w = workloads[slotIndex];
        // a. The vertex passes over this slot's draw data.
        w.resetProcessCursors();
        if (descriptorSets) {
            CommonDescriptorSets::Context sets;
            sets.drawData = &w.drawData;
            sets.drawBuffers = &w.drawBuffers;
            sets.outputBuffers = &w.outputBuffers;
            sets.prevFrameWeight = frame.previousWeight;
            sets.curFrameWeight = frame.weight;
            descriptorSets->advance(sets);
        }
        const bool worldPass = previousMatched && worldTransformPass != nullptr;
        if (worldPass) {
            w.resetWorldCursors();
            worldTransformPass->setup({worker, &w.drawData, &w.drawBuffers, &w.outputBuffers, frame.previousWeight,
                                       frame.weight});
        }
        scratch.clear();
        const uint32_t pairLimit = debugPairLimit(frame.debugLimits, w.framebufferPairCount);
        PairTargets targets;
        // A depth image's target about to grow keeps the depth it holds to
        // start from, as a colour target keeps its picture: as console
        // memory keeps an image's rows when the game draws more of them.
        // Grown again in the frame, the first one kept is it.
        auto growDepth = [&](RenderTarget* depth, Framebuffer* framebuffer, uint32_t pair, uint32_t width,
                             uint32_t height) {
            if (clampTargetSize(long(width)) <= depth->width && clampTargetSize(long(height)) <= depth->height) {
                return;
            }
            std::unique_ptr<RenderTarget> before;
            if (framebuffer != nullptr && scratch.resized.count(depth) == 0) {
                before = depth->takePicture();
            }
            depth->resize(worker, width, height);
            scratch.resized.insert(depth);
            if (framebuffer != nullptr) {
                framebuffer->rowsLoaded = 0;
            }
            if (before != nullptr) {
                scratch.grownDepthStarts.push_back({pair, depth, before.get()});
                scratch.superseded.push_back(std::move(before));
            }
        };
        // d. First pass: every target at least the size its pair draws.
        for (uint32_t p = 0; p < pairLimit; ++p) {
            const bool drawn = resolvePairTargets(w, p, frame, targets);
            const FramebufferPair& pair = w.framebufferPairs[p];
            const RenderTargetKey colorKey{pair.colorAddress, pair.colorWidth, pair.colorSiz, RenderTargetKind::Color};
            const RenderTargetKey depthKey{pair.depthAddress, pair.colorWidth, 2, RenderTargetKind::Depth};
            if (drawn) {
                // Its image starts again from console memory, as in a target
                // made anew (a frame drawn with the new view would not have
                // drawn the old one's geometry).
                bool viewChanged = false;
                if (targets.colorTarget != nullptr && !targets.colorTarget->isEmpty() &&
                    drawnElsewhere(*targets.colorTarget)) {
                    scratch.superseded.push_back(targets.colorTarget->takePicture());
                    targets.colorTarget->drawnView = RenderTarget::NoSceneView;
                    viewChanged = true;
                }
                if (targets.depthTarget != nullptr && targets.depthFramebuffer != nullptr &&
                    !targets.depthTarget->isEmpty() && drawnElsewhere(*targets.depthTarget)) {
                    scratch.superseded.push_back(targets.depthTarget->takePicture());
                    targets.depthTarget->drawnView = RenderTarget::NoSceneView;
                    targets.depthFramebuffer->rowsLoaded = 0;
                }
                RenderTarget* kept = nullptr;
                bool keptAsItIs = false;
                std::unique_ptr<RenderTarget> before;
                if (targets.colorTarget != nullptr && targets.colorTarget == frame.interpolationTarget &&
                    !frame.interpolationTargetInStep) {
                    // Behind the frames its sub-frames missed: it starts from
                    // the image's own target, which drew every one of them.
                    std::lock_guard records(shared.framebufferRecordMutex);
                    RenderTarget* own = shared.renderTargetMap.get(colorKey);
                    if (own != targets.colorTarget && !own->isEmpty() && !drawnElsewhere(*own)) {
                        kept = own;
                        keptAsItIs = true;
                    }
                } else if (targets.colorTarget != nullptr && targets.colorTarget->isEmpty() && !viewChanged) {
                    std::lock_guard records(shared.framebufferRecordMutex);
                    kept = shared.renderTargetMap.retired(colorKey);
                    // The picture from before the change of scale, unless it
                    // was drawn with another view.
                    if (kept != nullptr && (drawnElsewhere(*kept) || consoleHolds(*kept, targets))) {
                        kept = nullptr;
                    }
                } else if (targets.colorTarget != nullptr &&
                           (clampTargetSize(long(targets.targetWidth)) > targets.colorTarget->width ||
                            clampTargetSize(long(targets.targetHeight)) > targets.colorTarget->height) &&
                           std::none_of(scratch.grownStarts.begin(), scratch.grownStarts.end(),
                                        [&](const FrameScratch::KeptStart& s) {
                                            return s.target == targets.colorTarget;
                                        })) {
                    // A target about to grow keeps its picture to start from;
                    // grown again in the frame, the first one kept is it.
                    before = targets.colorTarget->takePicture();
                }
                if (targets.colorTarget != nullptr &&
                    targets.colorTarget->resize(worker, targets.targetWidth, targets.targetHeight)) {
                    scratch.resized.insert(targets.colorTarget);
                    targets.colorFramebuffer->rowsLoaded = 0;
                    if (kept != nullptr) {
                        scratch.keptStarts.push_back({p, targets.colorTarget, kept});
                    }
                    if (before != nullptr) {
                        scratch.grownStarts.push_back({p, targets.colorTarget, before.get()});
                        scratch.superseded.push_back(std::move(before));
                    }
                } else if (keptAsItIs) {
                    scratch.keptStarts.push_back({p, targets.colorTarget, kept});
                }
                if (targets.depthFramebuffer != nullptr) {
                    if (targets.depthTarget != nullptr) {
                        if (targets.colorTarget != nullptr) {
                            scratch.couples.push_back(
                                {targets.colorTarget, targets.depthTarget, targets.depthFramebuffer, p});
                        }
                        if (targets.depthTarget->isEmpty()) {
                            // Made anew (after a change of scale, or of the
                            // view): the depth image from the picture kept
                            // from before, or from console memory.
                            {
                                std::lock_guard records(shared.framebufferRecordMutex);
                                RenderTarget* keptDepth = shared.renderTargetMap.retired(depthKey);
                                if (keptDepth != nullptr && !drawnElsewhere(*keptDepth) &&
                                    !consoleHolds(*keptDepth, targets)) {
                                    scratch.keptDepthStarts.push_back({p, targets.depthTarget, keptDepth});
                                }
                            }
                            targets.depthTarget->setupDepth(worker, targets.targetWidth, targets.targetHeight);
                            scratch.resized.insert(targets.depthTarget);
                            targets.depthFramebuffer->rowsLoaded = 0;
                        } else {
                            growDepth(targets.depthTarget, targets.depthFramebuffer, p, targets.targetWidth,
                                      targets.targetHeight);
                        }
                    }
                } else {
                    if (!depthTarget) {
                        depthTarget = std::make_unique<RenderTarget>(0, RenderTargetKind::Depth,
                                                                     shared.renderTargetMap.multisampling,
                                                                     shared.renderTargetMap.highPrecisionColor);
                        depthTarget->setupDepth(worker, targets.targetWidth, targets.targetHeight);
                        scratch.resized.insert(depthTarget.get());
                    } else if (depthTarget->resize(worker, targets.targetWidth, targets.targetHeight)) {
                        scratch.resized.insert(depthTarget.get());
                    }
                    if (targets.colorTarget != nullptr) {
                        scratch.couples.push_back({targets.colorTarget, depthTarget.get(), nullptr, p});
                    }
                }
            }
            const RenderTargetScale scale = pairScale(targets);
            std::lock_guard records(shared.framebufferRecordMutex);
            if (drawn) {
                if (std::unique_ptr<RenderTarget> old = shared.renderTargetMap.takeSuperseded(colorKey)) {
                    scratch.superseded.push_back(std::move(old));
                }
                if (targets.depthTarget != nullptr) {
                    if (std::unique_ptr<RenderTarget> old = shared.renderTargetMap.takeSuperseded(depthKey)) {
                        scratch.superseded.push_back(std::move(old));
                    }
                }
            }
            shared.framebufferManager.performTileOperations(worker, pair.startOperations, scale,
                                                            shared.renderTargetMap, scratch.resized);
            shared.framebufferManager.performTileOperations(worker, pair.endOperations, scale,
                                                            shared.renderTargetMap, scratch.resized);
        }
        // e-f.
        for (const FrameScratch::Couple& couple : scratch.couples) {
            growDepth(couple.depth, couple.depthFramebuffer, couple.pair, couple.color->width, couple.color->height);
        }
        for (RenderTarget* target : scratch.resized) {
            storageCache->removeTexture(target);
        }
        const uint32_t callLimit = debugCallLimit(frame.debugLimits, w.drawCallCounter);
        const bool drawsAsConsoleMemory = frameShowsPictures && w.drawnToRAM && !w.repeat &&
                                          pairLimit == w.framebufferPairCount && callLimit >= w.drawCallCounter;
        // This frame draws the pair as the display-list thread drew it into
        // console memory, at the targets' scale (the pair's targets
        // resolved).
        auto drawnLikeConsole = [&](uint32_t p) {
            const FramebufferPair& pair = w.framebufferPairs[p];
            if (!drawsAsConsoleMemory || w.drawnToRAMNoise != postBlendNoise ||
                pairAspectFactor(pair.scissorRect, cfg.nativeAspect, cfg.targetAspect) != 1.0f) {
                return false;
            }
            // The debugger's colours are this frame's own.
            for (uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); j++) {
                const Projection& projection = pair.projections[j];
                for (uint32_t k = 0; k < projection.callCount && k < projection.calls.size(); k++) {
                    if (projection.calls[k].highlightColor != 0) {
                        return false;
                    }
                }
            }
            return true;
        };
        // The picture a pair left in console memory, when it is what this
        // frame would draw of the pair: drawn the same way, at the console's
        // scale, over what the pair's targets hold here.
        auto pictureOf = [&](uint32_t p) -> const RenderedPicture* {
            if (w.renderedPictures.size() == 0 || !targets.colorTarget->holdsConsoleDrawing ||
                (targets.depthTarget != nullptr && !targets.depthTarget->holdsConsoleDrawing) ||
                targets.scales[0] != 1.0f || targets.scales[1] != 1.0f || targets.colorTarget->misalignX != 0 ||
                !drawnLikeConsole(p)) {
                return nullptr;
            }
            const RenderedPicture* picture = w.renderedPictures.find(p);
            return picture != nullptr && picture->area.postBlendNoise == postBlendNoise ? picture : nullptr;
        };
        // h. Textures the frame samples stay alive until its GPU work is done.
        if (textureCache != nullptr) {
            textureCache->incrementLock();
            framebufferRenderer->copyTextureCacheState(textureCache);
        } else {
            framebufferRenderer->copyTextureCacheState(nullptr);
        }
        // i.
        std::unique_lock records(shared.framebufferRecordMutex);
        for (uint32_t p = 0; p < pairLimit; ++p) {
            if (!w.framebufferPairs[p].discards.empty()) {
                shared.framebufferManager.discardFramebuffers(w.framebufferPairs[p].discards);
            }
        }
        tileCopyPool.resetUsage();
        shared.framebufferManager.resetOperationCount();
        records.unlock();
        // j-k. Record every drawn pair.
        framebufferRenderer->beginFrame(worker, ubershadersVisible.load(), w.extendedScale,
                                        shared.renderTargetMap.multisampling);
        uint32_t callsSoFar = 0;
        for (uint32_t p = 0; p < pairLimit; ++p) {
            const FramebufferPair& pair = w.framebufferPairs[p];
            const uint32_t pairCalls = pair.drawCallCount;
            if (resolvePairTargets(w, p, frame, targets) && targets.colorTarget != nullptr) {
                RenderTarget* depth = targets.depthTarget != nullptr ? targets.depthTarget : depthTarget.get();
                PairRecordRequest request;
                request.worker = worker;
                request.storage = storageCache->get(targets.pairKey, targets.colorTarget, depth);
                request.workload = &w;
                request.pairIndex = p;
                request.nativeWidth = targets.pairWidth;
                request.nativeHeight = targets.pairHeight;
                request.targetWidth = targets.targetWidth;
                request.targetHeight = targets.targetHeight;
                request.shaderCache = setup.shaderCache;
                request.resolutionScale[0] = targets.scales[0];
                request.resolutionScale[1] = targets.scales[1];
                request.sourceAspectRatio = cfg.nativeAspect;
                request.targetAspectRatio = cfg.targetAspect;
                request.originWeight = cfg.extAspectPercentage;
                request.horizontalMisalignment = static_cast<float>(targets.colorTarget->misalignX);
                request.uberShadersOnly = (ubershadersOnly.load() || setup.shaderCache == nullptr) ? 1 : 0;
                request.postBlendNoise = cfg.postBlendNoise ? 1 : 0;
                request.postBlendNoiseNegative = cfg.postBlendNoiseNegative ? 1 : 0;
                request.maxCalls = pairCallsAllowed(callLimit, callsSoFar, pairCalls);
                if (request.storage != nullptr) {
                    framebufferRenderer->recordFramebufferPair(request);
                }
            }
            callsSoFar += pairCalls;
        }
        // l-m. What the submission waits for.
        scratch.waitList.clear();
        DrawData& data = w.drawData;
        if (!data.callTiles.empty() && !data.gpuTiles.empty()) {
            const uint32_t count = uint32_t(std::min(data.callTiles.size(), data.gpuTiles.size()));
            framebufferRenderer->resolveTextures(data.callTiles.data(), count, data.gpuTiles.data(),
                                                 &shared.framebufferManager, textureCache, w.id);
        }
        if (!data.gpuTiles.empty() && setup.tileDataUploader != nullptr) {
            UploadRequest tiles;
            tiles.data = data.gpuTiles.data();
            tiles.begin = 0;
            tiles.end = data.gpuTiles.size();
            tiles.stride = sizeof(GPUTile);
            tiles.bufferFlags = cresk::RenderBufferFlag::STORAGE;
            tiles.pair = &w.drawBuffers[DrawBuffer::GpuTiles];
            setup.tileDataUploader->submit(worker, {tiles});
            scratch.waitList.push_back(setup.tileDataUploader);
        }
        if (matchingUploaded && setup.transformUploader != nullptr) {
            scratch.waitList.push_back(setup.transformUploader);
        }
        scratch.waitList.insert(scratch.waitList.end(), interpolationUploaders.begin(), interpolationUploaders.end());

        if (worker == nullptr || !worker->isUsable()) {
            if (textureCache != nullptr) {
                textureCache->decrementLock();
            }
            scratch.superseded.clear();
            continue;
        }
        // n.
        std::lock_guard submit(submitMutex);
        cresk::RenderCommandList* list = worker->commandList.get();
        list->begin();
        if (queryPool) {
            list->resetQueryPool(queryPool.get(), 0, 2);
            list->writeTimestamp(queryPool.get(), 0);
        }
        // o.
        framebufferRenderer->submitUploads(worker, w.drawBuffers, w.outputBuffers);
        framebufferRenderer->uploadDrawBuffers(worker, scratch.waitList, descriptorSets.get(),
                                               worldPass ? worldTransformPass.get() : nullptr, w.outputBuffers);
        // p. Third pass: bring each pair's framebuffers up to date, then draw.
        // Grown targets first: an earlier pair may read what they held.
        for (const FrameScratch::KeptStart& start : scratch.grownStarts) {
            if (resolvePairTargets(w, start.pair, frame, targets)) {
                startFromKeptPicture(start.pair, targets,
                                     (w.framebufferPairs[start.pair].colorFlags & PairReadBack) != 0, true);
            }
        }
        for (const FrameScratch::KeptStart& start : scratch.grownDepthStarts) {
            if (resolvePairTargets(w, start.pair, frame, targets)) {
                startFromKeptPicture(start.pair, targets,
                                     (w.framebufferPairs[start.pair].depthFlags & PairReadBack) != 0, true,
                                     RenderTargetKind::Depth);
            }
        }
        uint32_t recordedPairs = 0;
        for (uint32_t p = 0; p < pairLimit; ++p) {
            const FramebufferPair& pair = w.framebufferPairs[p];
            const bool drawn = resolvePairTargets(w, p, frame, targets);
            if (drawn) {
                // Before the operations: a change the processor made since
                // draws over the picture kept.
                startFromKeptPicture(p, targets, (pair.colorFlags & PairReadBack) != 0);
                startFromKeptPicture(p, targets, (pair.depthFlags & PairReadBack) != 0, false,
                                     RenderTargetKind::Depth);
            }
            // Prepared in the first pass: preparing them again would take
            // back what that found (a target to load, the picture kept).
            records.lock();
            shared.framebufferManager.recordOperations(worker, w.tileCopyPool, w.byteLog, setup.builtinShaders,
                                                       textureCache, pair.startOperations, shared.renderTargetMap,
                                                       int32_t(p), w.id);
            records.unlock();
            if (drawn) {
                const bool colorCopied = loadFramebuffer(w, p, targets.colorFramebuffer, targets.colorTarget,
                                                         RenderTargetKind::Color, pair.colorSiz,
                                                         (pair.colorFlags & PairReadBack) != 0);
                const bool depthCopied = loadFramebuffer(w, p, targets.depthFramebuffer, targets.depthTarget,
                                                         RenderTargetKind::Depth, 5,
                                                         (pair.depthFlags & PairReadBack) != 0);
                if (targets.colorTarget != nullptr) {
                    const RenderedPicture* picture = pictureOf(p);
                    if (picture != nullptr &&
                        RenderedPictures::show(worker, *picture, targets.colorTarget, targets.depthTarget)) {
                        shownPictures.fetch_add(1);
                    } else {
                        framebufferRenderer->prepareDrawData(worker, recordedPairs);
                    }
                    drawnPairs.fetch_add(1);
                    // Drawn otherwise than there, they no longer hold what the
                    // display-list thread's targets do.
                    const bool asConsole = drawnLikeConsole(p);
                    for (RenderTarget* target : {targets.colorTarget, targets.depthTarget}) {
                        if (target != nullptr) {
                            target->holdsConsoleDrawing = target->holdsConsoleDrawing && asConsole;
                            target->drawnView = view;
                            // An interpolation target's stamps are the
                            // present's to read: set under the record lock.
                            if (target != frame.interpolationTarget) {
                                target->drawnWorkload = w.id;
                            }
                        }
                    }
                }
                scratch.barriers.clear();
                if (targets.colorTarget != nullptr && targets.colorTarget->texture) {
                    scratch.barriers.push_back({targets.colorTarget->texture.get(),
                                                cresk::RenderTextureLayout::SHADER_READ});
                }
                if (targets.depthTarget != nullptr && targets.depthTarget->texture) {
                    scratch.barriers.push_back({targets.depthTarget->texture.get(),
                                                cresk::RenderTextureLayout::SHADER_READ});
                }
                if (!scratch.barriers.empty()) {
                    list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS | cresk::RenderBarrierStage::COMPUTE,
                                           nullptr, 0, scratch.barriers.data(), uint32_t(scratch.barriers.size()));
                }
                if (int32_t(p) == frame.displayPair && frame.copiesDisplay && frame.interpolationTarget != nullptr &&
                    targets.colorTarget != nullptr) {
                    frame.interpolationTarget->resize(worker, targets.colorTarget->width,
                                                      targets.colorTarget->height);
                    frame.interpolationTarget->resolveFromTarget(worker, targets.colorTarget, setup.builtinShaders);
                }
                records.lock();
                const uint64_t stamp = shared.framebufferManager.nextWriteTimestamp();
                if (targets.colorFramebuffer != nullptr) {
                    targets.colorFramebuffer->modifiedArea.merge(
                        scaleRect(pair.drawColorRect, targets.scales[0], targets.scales[1]));
                    targets.colorFramebuffer->lastKind = pair.colorSiz;
                    targets.colorFramebuffer->writeTimestamp = stamp;
                }
                const SubpixelRect depthArea =
                    targets.colorFramebuffer != nullptr ? pair.drawDepthRect : pair.drawColorRect;
                if (targets.depthFramebuffer != nullptr && !depthArea.isNull() &&
                    (depthCopied || targets.depthFramebuffer->needsReinterpretation(5) ||
                     targets.colorFramebuffer == nullptr || pair.depthWrite != 0)) {
                    targets.depthFramebuffer->modifiedArea.merge(
                        scaleRect(depthArea, targets.scales[0], targets.scales[1]));
                    targets.depthFramebuffer->lastKind = 5;
                    targets.depthFramebuffer->writeTimestamp = stamp;
                }
                records.unlock();
                (void)colorCopied;
                if (targets.colorTarget != nullptr) {
                    recordedPairs += 1;
                }
            }
            records.lock();
            shared.framebufferManager.recordOperations(worker, w.tileCopyPool, w.byteLog, setup.builtinShaders,
                                                       textureCache, pair.endOperations, shared.renderTargetMap,
                                                       int32_t(p), w.id);
            records.unlock();
        }
        // q.
        if (queryPool) {
            list->writeTimestamp(queryPool.get(), 1);
        }
        list->end();
        framebufferRenderer->waitForUploads();
        worker->execute();
        worker->wait();
        scratch.superseded.clear();
        {
            // The slot's read-backs ran: their records serve the next slot.
            std::lock_guard released(shared.framebufferRecordMutex);
            shared.framebufferManager.releaseExecutedUploads();
        }
        // r.
        if (queryPool) {
            queryPool->queryResults();
            const uint64_t* results = queryPool->results();
            if (results != nullptr && results[1] >= results[0]) {
                gpuTimes.logValue(double(results[1] - results[0]) / 1000000.0);
            }
        }
        // s.
        if (textureCache != nullptr) {
            textureCache->decrementLock();
        }
        // t. Later slots of the record do not wait for these uploads again.
        interpolationUploaders.clear();
        matchingUploaded = false;
    }
    if (overridden) {
        shared.renderTargetMap.clearOverride(displayTargetKey);
    }
    framebufferRenderer->nextPass();
    rendererTimes.end();
    rendererTimes.log();
    rendererTimes.clear();
}

} // namespace Ilvo
