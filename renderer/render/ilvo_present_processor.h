#pragma once
// Shows the game on the window: the "Gfx Thread" pushes one present request
// per video field into a ring of four slots; the "Ilvo Present" thread finds
// the framebuffer the VI shows, draws it through the post filters with the UI
// over it and presents, paced to the target rate when the workload thread
// renders interpolated frames. It also keeps the swap chain sized to the
// window and measures the display's refresh rate.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_timing.h"
#include "core/ilvo_vi.h"
#include "cresk/rhi.h"
#include "render/ilvo_present_batch.h"
#include "render/ilvo_slot_ring.h"
#include "render/ilvo_tile_copy_pool.h"
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_framebuffer_operation.h"
#include "render/ilvo_rdram_transfer.h"

namespace Ilvo {

class ApplicationWindow;
class Inspector;
class PostFilters;
struct BuiltinShaders;
struct RenderWorker;
struct SharedQueueState;
struct WorkloadProcessor;

struct PresentRequest {
    VI vi;
    // The VI framebuffer's bytes in console memory when the request was made.
    std::vector<uint8_t> framebufferBytes;
    // At most one: the tile copy of the VI image; released after showing.
    std::vector<FramebufferOperation> operations;
    uint32_t debugFramebufferAddress = 0;
    bool debugFramebufferSelected = false;
    bool repeat = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

// What frame f of a request with `frames` frames shows, once the batch has
// what it waits for.
struct FrameImage {
    // Index into the interpolation targets; -1 for the framebuffer's own image.
    int32_t interpolationIndex = -1;
    bool source = false;
    // The batch's new presentedCount; 0 leaves it.
    uint32_t presentedValue = 0;
    // The frame count, lowered when the batch ended early.
    int32_t frames = 1;
};
// True when the frames of a request wait for the workload thread: a batch
// of two or more shows frame f from interpolation target f (the first a copy
// of the image's own target, which the next sub-frames and workloads may draw
// into meanwhile); a lone frame shows the image's own target.
bool frameWaitsForBatch(int32_t frames);
FrameImage chooseFrameImage(const PresentBatch& batch, int32_t f, int32_t frames);

// When the next present may go: 0 for at once.
int64_t pacedPresentTime(int64_t lastPresentTime, uint32_t targetRate, uint32_t workloadRate);

// The framebuffer to show among the latest workload's candidates: the
// candidates lose their displayed flag; the first taken gets it back.
Framebuffer* chooseShownFramebuffer(FramebufferManager& manager, const std::vector<uint32_t>& candidates,
                                    Framebuffer* preferred, EnhancementConfiguration::PresentationMode mode,
                                    bool debugSelected, const VIHistory& history, const VI& vi);

struct PresentProcessor {
public:
    struct SetupBlock {
        ApplicationWindow* window = nullptr;
        cresk::RenderDevice* device = nullptr;
        cresk::RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentWorker = nullptr;
        WorkloadProcessor* workloadProcessor = nullptr;
        SharedQueueState* sharedQueueState = nullptr;
        const BuiltinShaders* builtinShaders = nullptr;
        uint32_t graphicsAPI = 1;
    };

    PresentProcessor();
    // Stops and joins the thread.
    ~PresentProcessor();
    PresentProcessor(const PresentProcessor&) = delete;
    PresentProcessor& operator=(const PresentProcessor&) = delete;

    void start(const SetupBlock& block);

    // The Gfx Thread fills this slot, then publishes it.
    PresentRequest& writeSlot() { return requests[size_t(ring.writeCursor())]; }
    PresentRequest& slot(int32_t index) { return requests[size_t(index)]; }
    void advanceToNextPresent() { ring.advance(); }
    void repeatLastPresent() { ring.repeatLast(); }
    int32_t lastPresentIndex() const { return ring.lastIndex(); }

    void waitForIdle();
    void waitForPresentId(uint64_t id);
    uint64_t lastPresentedId();

    // Frames drawn for the swap chain since start (skipped requests not
    // counted); counted before their request's id is published.
    uint64_t presentedCount() const { return presentedFrames.load(); }
    // Requests taken from the ring since start.
    uint64_t requestCount() const { return takenRequests.load(); }
    // The image last read from a request's copied bytes; read it only while
    // the thread is idle.
    const Framebuffer& consoleImage() const { return ramFramebuffer; }

    // The screen update fills a request's operations under this lock, with
    // tile copies of this pool; the present thread performs and releases them.
    std::mutex& operationsLock() { return operationsMutex; }
    TileCopyPool& operationsPool() { return operationsTileCopyPool; }

    // Developer toggle: show the copied console memory, never the emulated
    // framebuffers.
    std::atomic<bool> forceRamImage{false};
    std::recursive_mutex inspectorMutex;
    // The developer overlay, under inspectorMutex; drawn over every present.
    std::unique_ptr<Inspector> inspector;
    TimingHistory presentTimes{120};

private:
    void threadLoop();
    void keepSwapChain(bool& swapChainUsable);
    // One framebuffer per image of the present swap chain.
    void keepSwapChainFramebuffers();
    // An image of the swap chain, on a new chain where the present one went
    // out of date; false (swapChainUsable false) where none can be had.
    bool acquireSwapChainImage(bool& swapChainUsable, uint32_t& imageIndex);
    void present(PresentRequest& request, bool& swapChainUsable);
    // The request's processor writes into the images' own targets, each
    // counted there; shown or skipped, every later picture holds them.
    void performProcessorWrites(PresentRequest& request, const RenderTargetScale& scale);
    // The same writes into an interpolation target about to be shown, when
    // it holds a picture of a changed image.
    void addProcessorWrites(const PresentRequest& request, RenderTarget* target);
    // Whether the batch's frames are pictures of the image under the key:
    // its first frame, ready, went into the first interpolation target.
    bool batchShows(const RenderTargetKey& key);
    void publishPresented(uint64_t presentId);

    SetupBlock setup;
    std::array<PresentRequest, 4> requests;
    SlotRing ring{0};
    uint64_t presentedId = 0;
    std::mutex idMutex;
    std::condition_variable idCondition;
    std::thread presentThread;
    std::mutex processingMutex;
    std::atomic<bool> running{false};
    std::mutex operationsMutex;
    // The image read from a request's copied bytes.
    Framebuffer ramFramebuffer;
    TileCopyPool ramTileCopyPool;
    TileCopyPool operationsTileCopyPool;
    std::vector<std::unique_ptr<cresk::RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<cresk::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<cresk::RenderCommandSemaphore>> presentSemaphores;
    std::unique_ptr<PostFilters> postFilters;
    int64_t lastPresentTime = 0;
    VIHistory viHistory;
    bool presentWait = false;
    bool displayTiming = false;
    uint32_t lastRate = 0xFFFFFFFFu;
    std::atomic<uint64_t> presentedFrames{0};
    std::atomic<uint64_t> takenRequests{0};
};

} // namespace Ilvo
