#pragma once
// Turns the workloads the display-list state hands over into GPU frames: a
// ring of four workload slots, the "Ilvo Workload" thread that renders each
// workload once or several times (interpolated frames up to the display's
// rate) and announces them to the present thread, and the "Ilvo Idle" thread
// that keeps the GPU busy between frames.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_timing.h"
#include "core/ilvo_user_configuration.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_slot_ring.h"
#include "render/ilvo_workload.h"
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_framebuffer_renderer.h"
#include "render/ilvo_rdram_transfer.h"
#include "render/ilvo_camera_interpolation.h"
#include "render/ilvo_frame_interpolation.h"

namespace Ilvo {

struct BuiltinShaders;
struct PresentBatch;
struct RenderWorker;
struct SharedQueueState;
struct TextureCache;
struct PresentProcessor;
class SpecializedShaderCache;
class StagingUploader;

struct WorkloadConfiguration {
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    float nativeAspect = 1.0f;
    float targetAspect = 1.0f;
    float aspectScale = 1.0f;
    float extAspectPercentage = 1.0f;
    // 0: no interpolation.
    uint32_t targetRate = 0;
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
};

// The shared values updateConfiguration reads, taken under configMutex.
struct ConfigurationInputs {
    uint32_t viSize[2] = {0, 0};
    float viAspectFactor = 1.0f;
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
};

// Fills the configuration from the user's settings; the pure part of the
// configuration update.
void computeWorkloadConfiguration(const ConfigurationInputs& in, const UserConfiguration& user,
                                  const EmulatorConfiguration& emulator, WorkloadConfiguration& out);

// How many frames each workload gets and with what weights: over time a game
// at rate frames per second yields target / rate frames per workload.
struct InterpolationSchedule {
    int64_t targetTicks = 0;
    int64_t sourceTicks = 0;
    uint32_t lastRate = 0;
    uint32_t lastTargetRate = 0;
    // The present thread fell behind: the next workload drops a frame.
    bool presentBehind = false;

    struct Plan {
        uint32_t frameCount = 1;
        float weightStep = 1.0f / 30.0f;
        bool interpolated = false;
    };
    // rate: the game's rate; target: the rate to produce (0 none); canInterpolate:
    // not a repeat and the displayed framebuffer is known.
    Plan plan(uint32_t rate, uint32_t target, bool canInterpolate);
    // The weights of the next frame of an interpolated workload.
    void weights(uint32_t rate, uint32_t target, float& previousWeight, float& weight) const;
    // Frames of the plan's workload rendered or given up; a workload not
    // interpolated takes no ticks.
    void advance(const Plan& plan, uint32_t rate, uint32_t frames = 1) {
        if (plan.interpolated) {
            sourceTicks += int64_t(rate) * frames;
        }
    }
};

// Interpolation targets a workload of frameCount frames needs: one a frame
// when interpolated.
uint32_t interpolationTargetsNeeded(uint32_t frameCount, bool interpolated);

// The debugger's limits: pairs drawn (the first lastPair + 1) and calls
// drawn over all pairs (the first lastCall + 1); negative means all.
uint32_t debugPairLimit(const WorkloadDebugLimits& limits, uint32_t pairCount);
uint32_t debugCallLimit(const WorkloadDebugLimits& limits, uint32_t callCount);
// Calls of a pair within the call limit, after callsSoFar of earlier pairs.
uint32_t pairCallsAllowed(uint32_t callLimit, uint32_t callsSoFar, uint32_t pairCalls);

// Pairs this tall (interlaced full-height images) render at half the scale,
// each at least 1, with half the downsample multiplier.
struct PairScale {
    float scales[2];
    uint32_t downsample;
};
PairScale tallPairScale(uint32_t pairHeight, uint32_t viHeight, const float* scales, uint32_t downsample);

// The displayed framebuffer a workload draws into, found by the scan.
struct DisplayKey {
    uint32_t address = 0;
    uint16_t width = 0;
    uint8_t siz = 0;
    bool valid = false;
};

// The colour target key of the displayed framebuffer.
RenderTargetKey imageKeyOf(const DisplayKey& key);
// Whether a workload draws into the image (its colour or its depth).
bool drawsImage(const Workload& workload, const DisplayKey& image);

struct WorkloadProcessor {
public:
    struct SetupBlock {
        cresk::RenderDevice* device = nullptr;
        RenderWorker* workloadWorker = nullptr;
        StagingUploader* drawDataUploader = nullptr;
        StagingUploader* transformUploader = nullptr;
        StagingUploader* tileDataUploader = nullptr;
        PresentProcessor* presentProcessor = nullptr;
        SharedQueueState* sharedQueueState = nullptr;
        SpecializedShaderCache* shaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        const BuiltinShaders* builtinShaders = nullptr;
        // 0 Direct3D 12, 1 Vulkan.
        uint32_t graphicsAPI = 1;
    };

    WorkloadProcessor();
    // Stops and joins both threads.
    ~WorkloadProcessor();
    WorkloadProcessor(const WorkloadProcessor&) = delete;
    WorkloadProcessor& operator=(const WorkloadProcessor&) = delete;

    void start(const SetupBlock& block);

    // The Gfx Thread fills this slot, then publishes it.
    Workload& writeSlot() { return workloads[size_t(ring.writeCursor())]; }
    Workload& slot(int32_t index) { return workloads[size_t(index)]; }
    void advanceToNextWorkload() { ring.advance(); }
    void repeatLastWorkload() { ring.repeatLast(); }
    int32_t lastWorkloadIndex() const { return ring.lastIndex(); }
    const SlotRing& workloadRing() const { return ring; }

    void waitForIdle();
    void waitForWorkloadId(uint64_t id);
    uint64_t lastProcessedWorkloadId();
    void releaseTargets();

    // Developer switches of the inspector.
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};

    // "Renderer (CPU)", "Renderer (GPU)", "Matching", "Workload".
    TimingHistory rendererTimes{120};
    TimingHistory gpuTimes{120};
    TimingHistory matchingTimes{120};
    TimingHistory workloadTimes{120};

    // Frames rendered since start (all workloads, interpolated ones included).
    uint64_t renderedFrameCount() const { return renderedFrames.load(); }
    // Pairs drawn since start, and of them those shown as the display-list
    // thread drew them into console memory rather than drawn again.
    uint64_t drawnPairCount() const { return drawnPairs.load(); }
    uint64_t shownPictureCount() const { return shownPictures.load(); }
    // The last workload was drawn at the console's own scale, or settings
    // published since may bring the next one to it: pictures of a frame
    // drawn into console memory can stand for its pairs.
    bool drawsAtConsoleScale() const;
    // The framebuffers cached for the pairs drawn so far; read while idle.
    const FramebufferStorageCache* framebufferStorage() const { return storageCache.get(); }

private:
    struct FrameArguments {
        const InterpolationFrame* current = nullptr;
        const InterpolationFrame* previous = nullptr;
        const WorkloadConfiguration* configuration = nullptr;
        WorkloadDebugLimits debugLimits;
        float weight = 1.0f;
        float previousWeight = 0.0f;
        float weightStep = 1.0f / 30.0f;
        DisplayKey displayKey;
        int32_t displayPair = -1;
        RenderTarget* interpolationTarget = nullptr;
        uint32_t targetNumber = 0;
        // The interpolation target holds a sub-frame of the workload before
        // this one: what that one drew is beneath this one's drawing.
        bool interpolationTargetInStep = false;
        // The frame draws the image's own targets and copies (resolves) the
        // displayed pair's picture into the interpolation target, rather
        // than drawing there.
        bool copiesDisplay = false;
        bool matchingUploaded = false;
        bool runInterpolator1 = false;
        bool runInterpolator2 = false;
    };

    struct PairTargets {
        float scales[2] = {1.0f, 1.0f};
        Framebuffer* colorFramebuffer = nullptr;
        Framebuffer* depthFramebuffer = nullptr;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        FramebufferStorageKey pairKey;
        uint32_t pairWidth = 0, pairHeight = 0;
        uint32_t targetWidth = 0, targetHeight = 0;
    };

    void threadLoop();
    void idleLoop();
    void processOne(int32_t index);
    void scanDisplayedFramebuffer(const Workload& workload, DisplayKey& key, int32_t& pair);
    void updateConfiguration(const Workload& workload, float viAspectFactor, WorkloadConfiguration& configuration);
    void processWorkload(const FrameArguments& frame);
    bool resolvePairTargets(const Workload& workload, uint32_t pairIndex, const FrameArguments& frame,
                            PairTargets& out);
    PresentBatch& activeBatch();
    static RenderTargetScale pairScale(const PairTargets& targets);
    // Before a pair's first draw into a colour target made anew after a
    // change of scale: the picture its image kept, scaled, as the target's
    // start. With grown, the picture a target that grew for the pair held
    // before, drawn before any pair of the frame. Of the depth kind, the
    // same for the pair's depth target.
    void startFromKeptPicture(uint32_t pairIndex, const PairTargets& targets, bool readBack, bool grown = false,
                              uint32_t kind = RenderTargetKind::Color);
    // The view of the scene a sub-frame draws: 0 for the game's own, else a
    // hash of the widening for another aspect ratio and of the free camera.
    uint64_t sceneView(const WorkloadConfiguration& configuration, const InterpolationFrame& current);
    // Brings a pair's framebuffer into its target before the pair draws:
    // another pixel size's drawing, then rows the game wrote to console
    // memory. True when something was copied.
    bool loadFramebuffer(Workload& w, uint32_t pairIndex, Framebuffer* framebuffer, RenderTarget* target,
                         uint32_t kind, uint8_t siz, bool readBack);

    SetupBlock setup;
    std::array<Workload, 4> workloads;
    SlotRing ring{3};
    uint64_t processedWorkloadId = 0;
    // The scale the map's targets were made at: a new window size alone
    // keeps them (and the images only they hold) where it keeps the scale.
    float targetsScale[2] = {0.0f, 0.0f};
    uint64_t lastPresentId = 0;
    std::mutex idMutex;
    std::condition_variable idCondition;
    std::thread workloadThread;
    std::thread idleThread;
    bool idleActive = false;
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    std::mutex submitMutex;
    std::mutex processingMutex;
    std::atomic<bool> running{false};

    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<FramebufferStorageCache> storageCache;
    // Interpolation jobs, in this order.
    TileInterpolationJob tileJob;
    LookAtInterpolationJob lookAtJob;
    WorldInterpolationJob worldJob;
    ViewProjInterpolationJob cameraJob;
    std::unique_ptr<CommonDescriptorSets> descriptorSets;
    std::unique_ptr<WorldTransformPass> worldTransformPass;
    // The job uploaders the sub-frame's submission waits for.
    std::vector<StagingUploader*> interpolationUploaders;
    std::unique_ptr<RenderTarget> depthTarget;
    std::unique_ptr<cresk::RenderQueryPool> queryPool;
    TileCopyPool tileCopyPool;

    InterpolationFrame transforms[2];
    int32_t previousTransforms = 1;
    int32_t currentTransforms = 0;

    // Kept across workloads by the workload thread.
    WorkloadConfiguration configuration;
    InterpolationSchedule schedule;
    // The batch the present id's last change left (-1 before it changed),
    // which the present thread may still show, and the image whose
    // interpolated frames the active batch holds (not valid: none).
    int32_t earlierBatch = -1;
    DisplayKey batchImage;
    std::atomic<uint64_t> renderedFrames{0};
    std::atomic<uint64_t> drawnPairs{0};
    std::atomic<uint64_t> shownPictures{0};
    std::atomic<bool> consoleScale{true};
};

} // namespace Ilvo
