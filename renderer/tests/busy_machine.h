#pragma once
// A machine kept busy by other programs: the test keeps itself, and every
// thread it starts, to one processor, beside threads of normal priority that
// spin there. Shares are read from processor time, never from the clock on
// the wall, so other load on the machine slows everything alike and changes
// no outcome.

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace Ilvo::test {

inline int64_t threadProcessorNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Spins until the calling thread has spent `nanoseconds` of processor time,
// adding what it spends to `spent` as it goes.
inline void spendProcessorTime(int64_t nanoseconds, std::atomic<int64_t> *spent = nullptr) {
    constexpr int64_t step = 500000;
    int64_t last = threadProcessorNanoseconds();
    const int64_t until = last + nanoseconds;
    for (;;) {
        const int64_t now = threadProcessorNanoseconds();
        if (spent != nullptr && (now - last >= step || now >= until)) {
            *spent += now - last;
            last = now;
        }
        if (now >= until) {
            return;
        }
    }
}

// The calling thread, and the threads it starts while this lives, run on one
// processor of those it may use; the calling thread gets its old set back at
// the end. Threads started in the scope must end in it.
class OneProcessor {
public:
    OneProcessor() {
        CPU_ZERO(&saved);
        if (sched_getaffinity(0, sizeof(saved), &saved) != 0) {
            return;
        }
        int cpu = sched_getcpu();
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &saved)) {
            for (cpu = 0; cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &saved); cpu++) {
            }
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned = sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    ~OneProcessor() {
        if (pinned) {
            sched_setaffinity(0, sizeof(saved), &saved);
        }
    }
    OneProcessor(const OneProcessor &) = delete;
    OneProcessor &operator=(const OneProcessor &) = delete;

    bool pinned = false;

private:
    cpu_set_t saved;
};

// Threads of normal priority that spin beside the test, as other programs do
// on a busy machine, until stopped or until each has spent `patience` of
// processor time: a wait still on by then has run out.
class BusyPrograms {
public:
    BusyPrograms(int count, int64_t patience) {
        for (int i = 0; i < count; i++) {
            threads.emplace_back([this, patience] {
                const int64_t start = threadProcessorNanoseconds();
                while (!stopped.load(std::memory_order_relaxed)) {
                    if (threadProcessorNanoseconds() - start >= patience) {
                        ranOut = true;
                        return;
                    }
                }
            });
        }
    }
    ~BusyPrograms() { stop(); }
    BusyPrograms(const BusyPrograms &) = delete;
    BusyPrograms &operator=(const BusyPrograms &) = delete;

    // Ends the spinning; false when a thread spent its patience first.
    bool stop() {
        stopped = true;
        for (std::thread &t : threads) {
            if (t.joinable()) {
                t.join();
            }
        }
        return !ranOut;
    }

private:
    std::atomic<bool> stopped{false};
    std::atomic<bool> ranOut{false};
    std::vector<std::thread> threads;
};

} // namespace Ilvo::test
