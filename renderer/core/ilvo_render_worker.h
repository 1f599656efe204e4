#pragma once
// A render worker: one command queue, one command list and one fence, used
// synchronously. Beside it the small thread utilities every renderer thread
// uses.

#include <cstdint>
#include <memory>
#include <string>

#include "cresk/rhi.h"

namespace Ilvo {

struct RenderWorker {
    cresk::RenderDevice* device = nullptr;
    std::string name;
    std::unique_ptr<cresk::RenderCommandQueue> commandQueue;
    std::unique_ptr<cresk::RenderCommandList> commandList;
    std::unique_ptr<cresk::RenderCommandFence> commandFence;
    bool fencePending = false; // a submission has not been waited for

    // A device that cannot make the queue, list or fence leaves the worker
    // unusable (isUsable false); nothing is dereferenced then.
    RenderWorker(cresk::RenderDevice* device, const std::string& name, cresk::RenderCommandListType queueKind);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    bool isUsable() const { return commandQueue && commandList && commandFence; }
    // Submits the one list with the worker's fence.
    void execute();
    // The same with GPU-side semaphores (a swap-chain image's acquire and
    // render-done semaphores).
    void execute(cresk::RenderCommandSemaphore** waitSemaphores, uint32_t waitCount,
                 cresk::RenderCommandSemaphore** signalSemaphores, uint32_t signalCount);
    // Blocks until the last submission has finished; returns at once when
    // nothing was submitted since the previous wait.
    void wait();
    bool isPending() const { return fencePending; }
};

// Begins the worker's list; the end of the scope ends, submits and waits.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker* worker);
    ~RenderWorkerExecution();
    RenderWorkerExecution(const RenderWorkerExecution&) = delete;
    RenderWorkerExecution& operator=(const RenderWorkerExecution&) = delete;

private:
    RenderWorker* worker;
};

// Names the calling thread. Linux keeps 15 bytes; a longer name is cut at a
// character boundary.
void setThreadName(const std::string& name);
// The name as the system keeps it.
std::string threadNameForSystem(const std::string& name);

// Levels 0 idle, 1 lowest, 2 below normal, 3 normal, 4 above normal, 5
// highest; any other level is normal. On Linux level 0 is the idle
// scheduling class (and nice 19), below every other thread whatever niceness
// the program started with; the others set the thread's nice value, relative
// to the one the program started with, but for the lowest level of a program
// started too low for it to be ten below, which is the idle class too.
// Without privileges a thread is never raised again, not even back to
// normal: work that a frame or the end waits for must not run on a lowered
// thread.
void setThreadPriority(int32_t level);
// Puts another thread of this process (by its system id) back at the normal
// level, where privileges allow it; false where they do not.
bool raiseThreadToNormal(int systemThreadId);
// A level's scheduling for a program started at `startingNice`: the idle
// class or the normal one, and the nice value.
struct ThreadScheduling {
    bool idleClass = false;
    int32_t nice = 0;
};
ThreadScheduling threadScheduling(int32_t level, int32_t startingNice);

// The hardware threads the process may run on (its processor affinity; the
// machine's count where that cannot be read), at least 1.
uint32_t usableProcessorCount();

void sleepMilliseconds(uint32_t milliseconds);

struct Timer {
    static void current(int64_t& start);
    // (now - start) / 1000, truncated towards zero.
    static int64_t elapsedMicroseconds(int64_t start);
};

} // namespace Ilvo
