#include "core/ilvo_render_worker.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/ilvo_timing.h"

namespace Ilvo {

RenderWorker::RenderWorker(cresk::RenderDevice* device, const std::string& name, cresk::RenderCommandListType queueKind)
    : device(device), name(name) {
    if (device == nullptr) {
        return;
    }
    commandQueue = device->createCommandQueue(queueKind);
    if (commandQueue) {
        commandList = commandQueue->createCommandList();
    }
    commandFence = device->createCommandFence();
    if (!isUsable()) {
        std::fprintf(stderr, "Render worker \"%s\" could not be created.\n", name.c_str());
    }
}

RenderWorker::~RenderWorker() {
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
}

void RenderWorker::execute() { execute(nullptr, 0, nullptr, 0); }

void RenderWorker::execute(cresk::RenderCommandSemaphore** waitSemaphores, uint32_t waitCount,
                           cresk::RenderCommandSemaphore** signalSemaphores, uint32_t signalCount) {
    if (!isUsable()) {
        return;
    }
    // One fence: the previous submission must have been waited for.
    wait();
    cresk::RenderCommandList* lists[] = {commandList.get()};
    commandQueue->submit(lists, 1, waitSemaphores, waitCount, signalSemaphores, signalCount, commandFence.get());
    fencePending = true;
}

void RenderWorker::wait() {
    // Waiting resets the fence: a second wait on it would never return.
    if (!isUsable() || !fencePending) {
        return;
    }
    commandQueue->waitForFence(commandFence.get());
    fencePending = false;
}

RenderWorkerExecution::RenderWorkerExecution(RenderWorker* worker) : worker(worker) {
    if (worker->isUsable()) {
        worker->commandList->begin();
    }
}

RenderWorkerExecution::~RenderWorkerExecution() {
    // A scope end must not throw: a failure here would leave the list open.
    try {
        if (worker->isUsable()) {
            worker->commandList->end();
            worker->execute();
            worker->wait();
        }
    } catch (...) {
        std::fprintf(stderr, "Render worker \"%s\" failed to execute.\n", worker->name.c_str());
        std::abort();
    }
}

std::string threadNameForSystem(const std::string& name) {
    constexpr size_t limit = 15;
    if (name.size() <= limit) {
        return name;
    }
    size_t cut = limit;
    // Step back over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut);
}

void setThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), threadNameForSystem(name).c_str());
}

namespace {

// The niceness the program started with (its main thread's, read before
// main), which the levels are relative to.
int32_t readStartingNiceValue() {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno == 0 ? value : 0;
}
const int32_t startingNiceValue = readStartingNiceValue();

} // namespace

ThreadScheduling threadScheduling(int32_t level, int32_t startingNice) {
    int32_t offset = 0;
    switch (level) {
    case 0: return {true, 19};
    case 1: offset = 10; break;
    case 2: offset = 5; break;
    case 4: offset = -5; break;
    case 5: offset = -10; break;
    default: break;
    }
    // Ten nice levels leave the lowest level about a tenth of what a thread
    // at the start gets. Where the nice values end before that, 19 is too
    // close to the start (or the start itself) to keep it below the normal
    // threads: there it is the idle class, a fifth of what a thread at nice
    // 19 gets, or less.
    if (level == 1 && startingNice + offset > 19) {
        return {true, 19};
    }
    return {false, std::clamp(startingNice + offset, -20, 19)};
}

void setThreadPriority(int32_t level) {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    const ThreadScheduling scheduling = threadScheduling(level, startingNiceValue);
    sched_param param{};
    if (scheduling.idleClass) {
        // The idle class runs only on what every other thread leaves, also
        // beside a program started at nice 19, where no nice value is lower.
        sched_setscheduler(0, SCHED_IDLE, &param);
    } else if (sched_getscheduler(0) == SCHED_IDLE) {
        sched_setscheduler(0, SCHED_OTHER, &param);
    }
    // Without privileges a raise fails and the thread stays as it is.
    setpriority(PRIO_PROCESS, tid, scheduling.nice);
}

bool raiseThreadToNormal(int systemThreadId) {
    const auto tid = static_cast<pid_t>(systemThreadId);
    sched_param param{};
    const bool normalClass = sched_getscheduler(tid) != SCHED_IDLE || sched_setscheduler(tid, SCHED_OTHER, &param) == 0;
    const int32_t normal = threadScheduling(3, startingNiceValue).nice;
    return normalClass && setpriority(PRIO_PROCESS, static_cast<id_t>(tid), normal) == 0;
}

uint32_t usableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // A machine with more processors than the set holds is counted whole.
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
        return uint32_t(CPU_COUNT(&set));
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : hardware;
}

void sleepMilliseconds(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void Timer::current(int64_t& start) { start = steadyClockNanoseconds(); }

int64_t Timer::elapsedMicroseconds(int64_t start) { return Ilvo::elapsedMicroseconds(start, steadyClockNanoseconds()); }

} // namespace Ilvo
