// Render workers on lavapipe and the thread utilities.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/ilvo_render_worker.h"
#include "core/ilvo_timing.h"

namespace {

class RenderWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderInterface = cresk::createVulkanInterface();
        if (!renderInterface) {
            GTEST_SKIP() << "no Vulkan";
        }
        device = renderInterface->createDevice();
        if (!device) {
            GTEST_SKIP() << "no Vulkan device";
        }
    }
    std::unique_ptr<cresk::RenderInterface> renderInterface;
    std::unique_ptr<cresk::RenderDevice> device;
};

TEST_F(RenderWorkerTest, AnEmptyScopeSubmitsAndWaits) {
    Ilvo::RenderWorker worker(device.get(), "Framebuffer Graphics", cresk::RenderCommandListType::DIRECT);
    ASSERT_TRUE(worker.isUsable());
    EXPECT_EQ(worker.name, "Framebuffer Graphics");
    EXPECT_EQ(worker.device, device.get());
    // Waiting with nothing submitted returns at once.
    worker.wait();
    for (int i = 0; i < 3; ++i) {
        { Ilvo::RenderWorkerExecution scope(&worker); }
        EXPECT_FALSE(worker.isPending()) << i;
    }
}

TEST_F(RenderWorkerTest, ASubmissionIsWaitedForOnce) {
    Ilvo::RenderWorker worker(device.get(), "Texture Copy", cresk::RenderCommandListType::COPY);
    ASSERT_TRUE(worker.isUsable());
    worker.commandList->begin();
    worker.commandList->end();
    worker.execute();
    EXPECT_TRUE(worker.isPending());
    worker.wait();
    EXPECT_FALSE(worker.isPending());
    worker.wait(); // a second wait on a reset fence must not block
    // A second submission waits for the first itself.
    worker.execute();
    worker.execute();
    worker.wait();
    EXPECT_FALSE(worker.isPending());
}

TEST(RenderWorkerWithoutDevice, IsUnusableAndHarmless) {
    Ilvo::RenderWorker worker(nullptr, "Present Graphics", cresk::RenderCommandListType::DIRECT);
    EXPECT_FALSE(worker.isUsable());
    { Ilvo::RenderWorkerExecution scope(&worker); }
    worker.execute();
    worker.wait();
}

TEST(ThreadUtilities, NamesAreCutAtACharacterBoundary) {
    EXPECT_EQ(Ilvo::threadNameForSystem("Ilvo Present"), "Ilvo Present");
    EXPECT_EQ(Ilvo::threadNameForSystem("Framebuffer Graphics"), "Framebuffer Gra");
    // Eight two-byte characters: the eighth would straddle the limit.
    EXPECT_EQ(Ilvo::threadNameForSystem("\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"),
              "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84");
    std::string seen;
    std::thread t([&] {
        Ilvo::setThreadName("Ilvo Workload");
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seen = name;
    });
    t.join();
    EXPECT_EQ(seen, "Ilvo Workload");
}

TEST(ThreadUtilities, PriorityLevels) {
    // A level's class and nice value in a program started at several: below
    // or above the start by the level, within the system's -20 to 19; the
    // idle level in the idle class, and so the lowest where the nice values
    // end before ten below the start.
    struct Case {
        int32_t level, start;
        bool idle;
        int32_t nice;
    } cases[] = {
        // Started at the normal nice value; levels out of range are normal.
        {0, 0, true, 19}, {1, 0, false, 10}, {2, 0, false, 5}, {3, 0, false, 0}, {4, 0, false, -5},
        {5, 0, false, -10}, {6, 0, false, 0}, {-1, 0, false, 0},
        // Started lowered: the lowered levels stop at 19, the lowest in the
        // idle class.
        {1, 9, false, 19}, {0, 10, true, 19}, {1, 10, true, 19}, {2, 10, false, 15}, {3, 10, false, 10},
        {4, 10, false, 5}, {5, 10, false, 0}, {2, 14, false, 19},
        {0, 19, true, 19}, {1, 19, true, 19}, {2, 19, false, 19}, {3, 19, false, 19}, {4, 19, false, 14},
        {5, 19, false, 9}, {7, 19, false, 19},
        // Started raised: the raised levels stop at -20.
        {0, -15, true, 19}, {1, -15, false, -5}, {3, -15, false, -15}, {5, -15, false, -20}, {4, -18, false, -20},
        {3, -20, false, -20}, {5, -20, false, -20},
    };
    for (const Case& c : cases) {
        const Ilvo::ThreadScheduling seen = Ilvo::threadScheduling(c.level, c.start);
        EXPECT_EQ(seen.idleClass, c.idle) << c.level << " from " << c.start;
        EXPECT_EQ(seen.nice, c.nice) << c.level << " from " << c.start;
    }
}

TEST(ThreadUtilities, TheIdleLevelIsTheIdleClassAndTheOthersFollowTheStart) {
    // This program's start: its main thread's niceness, which no case
    // changes.
    const int start = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    struct Seen {
        int policy = -1, nice = 0;
    };
    auto seenAt = [](int32_t level) {
        Seen seen;
        std::thread t([&] {
            Ilvo::setThreadPriority(level);
            seen.policy = sched_getscheduler(0);
            seen.nice = getpriority(PRIO_PROCESS, 0);
        });
        t.join();
        return seen;
    };
    const Seen idle = seenAt(0);
    EXPECT_EQ(idle.policy, SCHED_IDLE);
    EXPECT_EQ(idle.nice, 19);
    const Seen below = seenAt(2);
    EXPECT_EQ(below.policy, SCHED_OTHER);
    EXPECT_EQ(below.nice, std::min(start + 5, 19));
}

// Whether this process may raise a thread out of the idle level: with the
// capability for it, or room in its nice limit down to `nice`.
bool mayRaiseTo(int nice) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> 23 & 1) != 0) {
            return true; // CAP_SYS_NICE
        }
    }
    rlimit limit{};
    return getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || 20 - nice <= int(limit.rlim_cur));
}

TEST(ThreadUtilities, AThreadAtTheIdleLevelIsRaisedBackWherePrivilegesAllowIt) {
    const int start = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    std::mutex mutex;
    std::condition_variable changed;
    int systemId = 0;
    bool raised = false;
    int policy = -1, nice = 0;
    std::thread t([&] {
        Ilvo::setThreadPriority(0);
        std::unique_lock<std::mutex> lock(mutex);
        systemId = int(gettid());
        changed.notify_all();
        changed.wait(lock, [&] { return raised; });
        policy = sched_getscheduler(0);
        nice = getpriority(PRIO_PROCESS, 0);
    });
    bool result = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return systemId != 0; });
        result = Ilvo::raiseThreadToNormal(systemId);
        raised = true;
    }
    changed.notify_all();
    t.join();
    EXPECT_EQ(result, mayRaiseTo(start));
    if (result) {
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_EQ(nice, start);
    } else {
        EXPECT_EQ(policy, SCHED_IDLE);
    }
}

TEST(ThreadUtilities, TimerTruncatesToMicroseconds) {
    const int64_t now = Ilvo::steadyClockNanoseconds();
    EXPECT_GE(Ilvo::Timer::elapsedMicroseconds(now - 2500), 2);
    int64_t start = 0;
    Ilvo::Timer::current(start);
    EXPECT_GE(start, now);
    EXPECT_EQ(Ilvo::elapsedMicroseconds(0, 999), 0);
    EXPECT_EQ(Ilvo::elapsedMicroseconds(0, 2500), 2);
}

} // namespace
