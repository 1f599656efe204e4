// Render workers on lavapipe and the thread utilities.
#include <gtest/gtest.h>

#include <pthread.h>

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
    const std::pair<int32_t, int32_t> cases[] = {{0, 19}, {1, 10}, {2, 5}, {3, 0}, {4, -5}, {5, -10}, {6, 0}, {-1, 0}};
    for (const auto& [level, nice] : cases) {
        EXPECT_EQ(Ilvo::threadNiceValue(level), nice) << level;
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
