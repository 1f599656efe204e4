#pragma once
// What the "Gfx Thread" and the workload and present threads share: the
// configuration copies with their change flags, the swap chain's size and the
// display's refresh rate.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_user_configuration.h"

namespace Ilvo {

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

    std::mutex framebufferMutex;
    std::mutex presentMutex;
    std::condition_variable presentCondition;
    std::mutex renderMutex;
};

} // namespace Ilvo
