#pragma once
// What the "Gfx Thread" and the workload and present threads share: the
// configuration copies with their change flags, the swap chain's size and the
// display's refresh rate.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_user_configuration.h"
#include "render/ilvo_present_batch.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_rdram_transfer.h"

namespace Ilvo {

// FNV-1a over the four bytes of a console address.
struct AddressHash {
    size_t operator()(uint32_t address) const {
        uint32_t h = 2166136261u;
        for (int i = 0; i < 4; ++i) {
            h = (h ^ ((address >> (8 * i)) & 0xFF)) * 16777619u;
        }
        return h;
    }
};

struct SharedQueueState {
    // Written under configMutex; read without it by the renderer context.
    std::atomic<uint32_t> swapChainWidth{0};
    std::atomic<uint32_t> swapChainHeight{0};
    // Measured by the present thread.
    std::atomic<uint32_t> displayRefreshRate{0};
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t targetRate = 0;
    UserConfiguration userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainSizeChanged = false;
    bool configChanged = true;
    bool resolutionChanged = true;
    bool configApplied = false;
    std::mutex configMutex;

    // The game's frame rate of the workload in progress.
    std::atomic<uint32_t> workloadRate{0};

    // Under framebufferMutex.
    FramebufferManager framebufferManager;
    RenderTargetMap renderTargetMap;
    std::mutex framebufferMutex;
    // Held briefly around every change to the framebuffer records and the
    // target map, and by the present thread while it reads them; never held
    // while waiting on another lock.
    std::mutex framebufferRecordMutex;
    // The colour addresses of the latest workload that the VI may show, latest
    // first, and the addresses its scan saw.
    std::vector<uint32_t> displayedCandidates;
    std::unordered_set<uint32_t, AddressHash> seenAddresses;

    // Under presentMutex: the interpolated frames' targets and the two batches.
    std::vector<std::unique_ptr<RenderTarget>> interpolationTargets;
    PresentBatch presentBatches[2];
    uint32_t activeBatch = 0;
    std::mutex presentMutex;
    std::condition_variable presentCondition;
    std::mutex renderMutex;
};

} // namespace Ilvo
