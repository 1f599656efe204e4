#pragma once
// The present processor as the application and the frame state drive it.
// Least form until the present processor lands: its "Ilvo Present" thread
// shows a cleared frame with the UI's drawing over it for every request,
// follows the window's size and measures the display's refresh rate.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cresk/rhi.h"

namespace Ilvo {

class ApplicationWindow;
struct RenderWorker;
struct SharedQueueState;

struct PresentProcessor {
    struct SetupBlock {
        ApplicationWindow* window = nullptr;
        cresk::RenderDevice* device = nullptr;
        cresk::RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentWorker = nullptr;
        SharedQueueState* sharedQueueState = nullptr;
    };

    // F3 of the developer keys: show console memory instead of the emulated
    // framebuffers (nothing to show yet).
    std::atomic<bool> forceRamImage{false};
    std::mutex inspectorMutex;

    PresentProcessor() = default;
    // Stops and joins the thread.
    ~PresentProcessor();
    PresentProcessor(const PresentProcessor&) = delete;
    PresentProcessor& operator=(const PresentProcessor&) = delete;

    void setup(const SetupBlock& block);
    // Queues one frame; returns its id (1, 2, ...).
    uint64_t requestPresent();
    void waitForPresentId(uint64_t id);
    void waitForIdle();
    uint64_t presentedCount() const { return presented.load(); }

private:
    void threadLoop();
    void presentOnce();
    void recreateFramebuffers();

    SetupBlock block;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable requestCondition;
    std::condition_variable doneCondition;
    uint64_t requestedId = 0;
    uint64_t completedId = 0;
    bool stopping = false;
    std::atomic<uint64_t> presented{0};
    std::unique_ptr<cresk::RenderCommandSemaphore> acquiredSemaphore;
    std::vector<std::unique_ptr<cresk::RenderCommandSemaphore>> renderedSemaphores;
    std::vector<std::unique_ptr<cresk::RenderFramebuffer>> framebuffers;
};

} // namespace Ilvo
