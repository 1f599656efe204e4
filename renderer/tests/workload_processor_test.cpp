// The workload processor: the interpolation schedule, the slot ring, the
// configuration update, tall pairs, and the workload thread on an in-memory
// device.
#include <gtest/gtest.h>

#include <cmath>

#include <bit>
#include <chrono>
#include <future>
#include <thread>

#include "core/ilvo_render_worker.h"
#include "core/ilvo_shared_queue_state.h"
#include "fake_render_device.h"
#include "interpolation_test_support.h"
#include "render/ilvo_slot_ring.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

// Runs one workload's frames through the schedule as the workload thread
// does; returns (previous weight, weight) per frame.
std::vector<std::pair<float, float>> runWorkload(InterpolationSchedule& s, uint32_t rate, uint32_t target,
                                                 bool canInterpolate = true) {
    const InterpolationSchedule::Plan plan = s.plan(rate, target, canInterpolate);
    std::vector<std::pair<float, float>> frames;
    for (uint32_t i = 0; i < plan.frameCount; ++i) {
        float previous = 0.0f, weight = 1.0f;
        if (plan.interpolated) {
            s.weights(rate, target, previous, weight);
        }
        frames.emplace_back(previous, weight);
        s.advance(plan, rate);
    }
    return frames;
}

TEST(InterpolationSchedule, SixtyOverTwentyGivesThirds) {
    InterpolationSchedule s;
    for (int workload = 0; workload < 4; ++workload) {
        const auto frames = runWorkload(s, 20, 60);
        ASSERT_EQ(frames.size(), 3u) << workload;
        const std::pair<float, float> expected[3] = {
            {0.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f}, {2.0f / 3.0f, 1.0f}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(frames[i].first, expected[i].first) << workload << " " << i;
            EXPECT_EQ(frames[i].second, expected[i].second) << workload << " " << i;
        }
    }
    InterpolationSchedule fresh;
    const InterpolationSchedule::Plan plan = fresh.plan(20, 60, true);
    EXPECT_TRUE(plan.interpolated);
    EXPECT_EQ(plan.weightStep, 1.0f / 60.0f);
}

TEST(InterpolationSchedule, OneFortyFourOverThirtyRepeatsFourFiveFiveFiveFive) {
    InterpolationSchedule s;
    std::vector<size_t> counts;
    for (int workload = 0; workload < 10; ++workload) {
        counts.push_back(runWorkload(s, 30, 144).size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{4, 5, 5, 5, 5, 4, 5, 5, 5, 5}));
}

TEST(InterpolationSchedule, NoInterpolationGivesOneFullFrame) {
    struct Case {
        uint32_t rate, target;
        bool canInterpolate;
        float weightStep;
    };
    const Case cases[] = {
        {60, 60, true, 1.0f / 60.0f},  // target not above the rate
        {30, 20, true, 1.0f / 30.0f},
        {20, 0, true, 1.0f / 20.0f},   // no target rate
        {0, 60, true, std::bit_cast<float>(0x3D088889u)}, // rate unknown: 1/30
        {20, 60, false, 1.0f / 20.0f}, // a repeat, or the displayed framebuffer unknown
    };
    for (const Case& c : cases) {
        InterpolationSchedule s;
        const InterpolationSchedule::Plan plan = s.plan(c.rate, c.target, c.canInterpolate);
        EXPECT_EQ(plan.frameCount, 1u) << c.rate << "/" << c.target;
        EXPECT_FALSE(plan.interpolated) << c.rate << "/" << c.target;
        EXPECT_EQ(std::bit_cast<uint32_t>(plan.weightStep), std::bit_cast<uint32_t>(c.weightStep))
            << c.rate << "/" << c.target;
    }
}

TEST(InterpolationSchedule, AChangeRestartsTheTicks) {
    InterpolationSchedule s;
    EXPECT_EQ(runWorkload(s, 30, 144).size(), 4u); // 24 ticks left over
    EXPECT_EQ(runWorkload(s, 30, 144).size(), 5u);
    // A new game rate: 144 / 20 rounded down, no carry.
    EXPECT_EQ(runWorkload(s, 20, 144).size(), 7u);
    EXPECT_EQ(s.sourceTicks, 140);
    EXPECT_EQ(s.targetTicks, 144);
    // A new target rate restarts them as well.
    EXPECT_EQ(runWorkload(s, 20, 60).size(), 3u);
    EXPECT_EQ(s.targetTicks, 60);
    // So do rates that are not interpolated.
    runWorkload(s, 60, 60);
    EXPECT_EQ(s.targetTicks, 0);
    EXPECT_EQ(s.sourceTicks, 0);
}

TEST(InterpolationSchedule, AWorkloadLeftOutForItselfLeavesTheTicks) {
    // A repeat, or a task that draws an image the video interface does not
    // show, between two frames of the shown image.
    InterpolationSchedule s;
    EXPECT_EQ(runWorkload(s, 30, 45).size(), 1u);
    EXPECT_EQ(runWorkload(s, 30, 45, false).size(), 1u);
    EXPECT_EQ(s.targetTicks, 45);
    EXPECT_EQ(s.sourceTicks, 30);
    EXPECT_EQ(runWorkload(s, 30, 45).size(), 2u);
}

TEST(InterpolationSchedule, EveryPairOfRatesGivesEachWorkloadAFrameAndTheDisplaysRateOverASecond) {
    // A second of a game at each rate shown at each display rate, its
    // frames alone or each beside a task that draws an image not shown
    // (before it or after it): every workload gets at least one frame, and
    // the shown image as many as the display shows in a second when that
    // is more than the game's rate (else one a game frame).
    enum class Task { None, Before, After };
    for (const uint32_t rate : {20u, 30u, 60u}) {
        for (const uint32_t target : {30u, 45u, 50u, 60u, 72u, 75u, 90u, 100u, 120u, 144u, 0u, rate}) {
            for (const Task task : {Task::None, Task::Before, Task::After}) {
                SCOPED_TRACE("game " + std::to_string(rate) + ", display " + std::to_string(target) + ", task " +
                             std::to_string(int(task)));
                InterpolationSchedule s;
                uint32_t shown = 0;
                for (uint32_t frame = 0; frame < rate; frame++) {
                    if (task == Task::Before) {
                        ASSERT_EQ(runWorkload(s, rate, target, false).size(), 1u);
                    }
                    const size_t frames = runWorkload(s, rate, target).size();
                    ASSERT_GE(frames, 1u) << "game frame " << frame;
                    shown += uint32_t(frames);
                    if (task == Task::After) {
                        ASSERT_EQ(runWorkload(s, rate, target, false).size(), 1u);
                    }
                }
                EXPECT_EQ(shown, target > rate ? target : rate);
            }
        }
    }
}

TEST(InterpolationSchedule, APresentBehindCostsOneFrame) {
    InterpolationSchedule s;
    s.presentBehind = true;
    const InterpolationSchedule::Plan plan = s.plan(20, 60, true);
    EXPECT_EQ(plan.frameCount, 2u);
    EXPECT_FALSE(s.presentBehind);
    EXPECT_EQ(s.sourceTicks, 20);
    float previous, weight;
    s.weights(20, 60, previous, weight); // the dropped frame was the first third
    EXPECT_EQ(previous, 1.0f / 3.0f);
    EXPECT_EQ(weight, 2.0f / 3.0f);
}

TEST(WorkloadProcessorHelpers, InterpolationTargetCounts) {
    // Frame 0 is drawn in the game's own targets and copied into one, the
    // others drawn there (multisampled, every frame is resolved into one).
    EXPECT_EQ(interpolationTargetsNeeded(3, true), 3u);
    EXPECT_EQ(interpolationTargetsNeeded(5, true), 5u);
    EXPECT_EQ(interpolationTargetsNeeded(1, false), 0u);
}

TEST(WorkloadProcessorHelpers, DebugLimitsCutPairsAndCalls) {
    WorkloadDebugLimits all;
    EXPECT_EQ(debugPairLimit(all, 4), 4u);
    EXPECT_EQ(debugCallLimit(all, 18), 18u);
    WorkloadDebugLimits firstPair;
    firstPair.lastPair = 0;
    EXPECT_EQ(debugPairLimit(firstPair, 4), 1u);  // only the first pair
    EXPECT_EQ(debugPairLimit(firstPair, 0), 0u);
    WorkloadDebugLimits beyond;
    beyond.lastPair = 9;
    EXPECT_EQ(debugPairLimit(beyond, 4), 4u);

    // Calls 0 to 10 over pairs of 4, 5, 6 and 3 calls: the third pair crosses
    // the limit and keeps the remaining 2, the fourth draws none.
    WorkloadDebugLimits calls;
    calls.lastCall = 10;
    const uint32_t limit = debugCallLimit(calls, 18);
    EXPECT_EQ(limit, 11u);
    const uint32_t pairCalls[] = {4, 5, 6, 3};
    const uint32_t expected[] = {4, 5, 2, 0};
    uint32_t so = 0, total = 0;
    for (uint32_t p = 0; p < 4; p++) {
        const uint32_t allowed = pairCallsAllowed(limit, so, pairCalls[p]);
        EXPECT_EQ(allowed, expected[p]) << "pair " << p;
        total += allowed;
        so += pairCalls[p];
    }
    EXPECT_EQ(total, 11u);
    // Ending exactly at a pair's last call leaves the next pair nothing.
    EXPECT_EQ(pairCallsAllowed(9, 4, 5), 5u);
    EXPECT_EQ(pairCallsAllowed(9, 9, 6), 0u);
    EXPECT_EQ(pairCallsAllowed(0, 0, 6), 0u);
}

TEST(WorkloadProcessorHelpers, TallPairsHalveTheirScale) {
    struct Case {
        uint32_t pairHeight, viHeight;
        float scale;
        uint32_t downsample;
        float expectedScale;
        uint32_t expectedDownsample;
    };
    const Case cases[] = {
        {480, 240, 4.0f, 2, 2.0f, 1},  // interlaced full height: half the scale and downsample
        {480, 240, 1.5f, 2, 1.5f, 2},  // below scale 2: kept
        {479, 320, 4.0f, 4, 4.0f, 4},  // below 3/2 of the VI height
        {360, 0, 2.0f, 1, 1.0f, 1},    // no VI height: 360 lines is tall
        {359, 0, 2.0f, 1, 2.0f, 1},
        {480, 240, 3.0f, 1, 1.5f, 1},  // the multiplier stays at least 1
    };
    for (const Case& c : cases) {
        const float scales[2] = {c.scale * 1.25f, c.scale};
        const PairScale s = tallPairScale(c.pairHeight, c.viHeight, scales, c.downsample);
        EXPECT_EQ(s.scales[1], c.expectedScale) << c.pairHeight << "/" << c.viHeight << " at " << c.scale;
        EXPECT_EQ(s.downsample, c.expectedDownsample) << c.pairHeight << "/" << c.viHeight << " at " << c.scale;
        EXPECT_EQ(s.scales[0], c.expectedScale == c.scale ? scales[0] : std::max(1.0f, scales[0] / 2.0f));
    }
}

TEST(WorkloadConfigurationUpdate, VIHeightZeroGivesFourThirdsAnd240Lines) {
    ConfigurationInputs in;
    in.viSize[0] = 320;
    in.viSize[1] = 0;
    in.swapChainWidth = 1280;
    in.swapChainHeight = 720;
    UserConfiguration user;
    user.resolution = UserConfiguration::Resolution::WindowIntegerScale;
    EmulatorConfiguration emulator;
    WorkloadConfiguration out;
    computeWorkloadConfiguration(in, user, emulator, out);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.nativeAspect), 0x3FAAAAABu); // 1.3333334
    EXPECT_EQ(out.resolutionScale[1], 3.0f);                           // 720 / 240
    EXPECT_EQ(out.aspectScale, 1.0f);
    // A height of 50 counts as 60.
    in.viSize[1] = 50;
    computeWorkloadConfiguration(in, user, emulator, out);
    EXPECT_EQ(out.resolutionScale[1], 12.0f);
    EXPECT_EQ(out.nativeAspect, 320.0f / 50.0f);
    // Rounded up: 721 lines need 4 times 240.
    in.viSize[1] = 240;
    in.swapChainHeight = 721;
    computeWorkloadConfiguration(in, user, emulator, out);
    EXPECT_EQ(out.resolutionScale[1], 4.0f);
    // No swap chain yet: scale 1.
    in.swapChainHeight = 0;
    computeWorkloadConfiguration(in, user, emulator, out);
    EXPECT_EQ(out.resolutionScale[1], 1.0f);
}

TEST(WorkloadConfigurationUpdate, AspectAndRateFollowTheSettings) {
    ConfigurationInputs in;
    in.viSize[0] = 320;
    in.viSize[1] = 240;
    in.swapChainWidth = 1920;
    in.swapChainHeight = 1080;
    in.displayRefreshRate = 144;
    UserConfiguration user;
    user.resolution = UserConfiguration::Resolution::Manual;
    user.resolutionMultiplier = 2.0;
    user.aspectRatio = UserConfiguration::AspectRatio::Expand;
    user.extAspectRatio = UserConfiguration::AspectRatio::Manual;
    user.extAspectTarget = 1.5555556;
    user.refreshRate = UserConfiguration::RefreshRate::Manual;
    user.refreshRateTarget = 240;
    user.downsampleMultiplier = 2;
    EmulatorConfiguration emulator;
    emulator.dither.postBlendNoiseNegative = true;
    WorkloadConfiguration out;
    computeWorkloadConfiguration(in, user, emulator, out);
    const float native = 320.0f / 240.0f;
    const float wide = 1920.0f / 1080.0f;
    EXPECT_EQ(out.targetAspect, wide);
    EXPECT_EQ(out.aspectScale, wide / native);
    EXPECT_EQ(out.resolutionScale[0], wide / native * 2.0f);
    EXPECT_EQ(out.resolutionScale[1], 2.0f);
    EXPECT_EQ(out.extAspectPercentage, (static_cast<float>(1.5555556) - native) / (wide - native));
    EXPECT_EQ(out.targetRate, 144u); // limited to the display
    EXPECT_EQ(out.downsampleMultiplier, 2u);
    EXPECT_TRUE(out.postBlendNoise);
    EXPECT_TRUE(out.postBlendNoiseNegative);

    // The VI's horizontal scale narrows the expanded aspect.
    in.viAspectFactor = 2.0f;
    computeWorkloadConfiguration(in, user, emulator, out);
    EXPECT_EQ(out.targetAspect, native); // 1920 / 2 / 1080 is below the native aspect
    EXPECT_EQ(out.extAspectPercentage, 0.0f);

    user.refreshRate = UserConfiguration::RefreshRate::Display;
    user.aspectRatio = UserConfiguration::AspectRatio::Original;
    computeWorkloadConfiguration(in, user, emulator, out);
    EXPECT_EQ(out.targetRate, 144u);
    EXPECT_EQ(out.targetAspect, native);
    user.refreshRate = UserConfiguration::RefreshRate::Original;
    computeWorkloadConfiguration(in, user, emulator, out);
    EXPECT_EQ(out.targetRate, 0u);
}

// Scales past what the configuration file allows are held to its range.
TEST(WorkloadConfigurationUpdate, ScalesAreHeldToTheUsableRange) {
    struct Case {
        double multiplier;
        int32_t downsample;
        float scale;
        uint32_t factor;
    };
    const Case cases[] = {
        {4.0, 4, 4.0f, 4}, {32.0, 32, 32.0f, 32}, {2e9, 2147483647, 32.0f, 32}, {4.29e9, 1000000, 32.0f, 32},
        {2.0, -7, 2.0f, 1}, {std::nan(""), 0, 1.0f, 1},
    };
    for (const Case& c : cases) {
        ConfigurationInputs in;
        in.viSize[0] = 320;
        in.viSize[1] = 240;
        UserConfiguration user;
        user.resolution = UserConfiguration::Resolution::Manual;
        user.aspectRatio = UserConfiguration::AspectRatio::Original;
        user.resolutionMultiplier = c.multiplier;
        user.downsampleMultiplier = c.downsample;
        EmulatorConfiguration emulator;
        WorkloadConfiguration out;
        computeWorkloadConfiguration(in, user, emulator, out);
        EXPECT_EQ(out.resolutionScale[1], c.scale) << c.multiplier;
        EXPECT_EQ(out.downsampleMultiplier, c.factor) << c.downsample;
    }
}

TEST(SlotRing, TheWorkloadRingHoldsTwoAheadThePresentRingThree) {
    SlotRing workloads(3);
    EXPECT_TRUE(workloads.tryAdvance());
    EXPECT_TRUE(workloads.tryAdvance());
    EXPECT_FALSE(workloads.tryAdvance()); // a third waits until slot 0 is released
    std::atomic<bool> running{true};
    EXPECT_EQ(workloads.take(running), 0);
    EXPECT_FALSE(workloads.tryAdvance()); // taken is not released
    workloads.release();
    EXPECT_TRUE(workloads.tryAdvance());
    EXPECT_EQ(workloads.writeCursor(), 3);

    SlotRing presents(0);
    EXPECT_TRUE(presents.tryAdvance());
    EXPECT_TRUE(presents.tryAdvance());
    EXPECT_TRUE(presents.tryAdvance());
    EXPECT_FALSE(presents.tryAdvance());
}

TEST(SlotRing, ARepeatAtTheStartTakesSlotThree) {
    SlotRing ring(3);
    EXPECT_EQ(ring.lastIndex(), 3);
    ring.repeatLast();
    std::atomic<bool> running{true};
    bool more = true;
    EXPECT_EQ(ring.take(running, &more), 3);
    EXPECT_FALSE(more); // the read cursor wrapped to the write cursor
}

TEST(SlotRing, AWaitingAdvanceGoesOnOnceASlotIsReleased) {
    SlotRing ring(3);
    ring.advance();
    ring.advance();
    auto third = std::async(std::launch::async, [&] { ring.advance(); });
    std::atomic<bool> running{true};
    EXPECT_EQ(ring.take(running), 0);
    ring.release();
    ASSERT_EQ(third.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(ring.writeCursor(), 3);
}

TEST(SlotRing, StoppingWakesATakeOnAnEmptyRing) {
    SlotRing ring(3);
    std::atomic<bool> running{true};
    auto waiting = std::async(std::launch::async, [&] { return ring.take(running); });
    running = false;
    ring.wakeAll();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), -1);
}

// The processor on an in-memory device: the thread, the ring, the ids, the
// batches and the targets it makes.
class WorkloadThread : public ::testing::Test {
protected:
    void SetUp() override {
        worker = std::make_unique<RenderWorker>(&device, "Workload Graphics", cresk::RenderCommandListType::DIRECT);
        shared.userConfig.resolution = UserConfiguration::Resolution::Original;
    }
    void TearDown() override {
        processor.reset();
        worker.reset();
    }

    void start(uint32_t sampleCount = 1) {
        shared.renderTargetMap.multisampling.sampleCount = sampleCount;
        processor = std::make_unique<WorkloadProcessor>();
        WorkloadProcessor::SetupBlock block;
        block.device = &device;
        block.workloadWorker = worker.get();
        block.sharedQueueState = &shared;
        processor->start(block);
    }

    // Publishes a workload drawing into one 320 x 240 framebuffer. Its rate
    // sets the time budget of its frames: at 1 Hz no frame is ever skipped.
    void publish(uint64_t id, uint64_t presentId, uint32_t rate = 20, uint32_t address = 0x100000) {
        test::publishImageWorkload(*processor, id, presentId, rate, address);
    }

    void setTargetRate(uint32_t rate) {
        std::lock_guard lock(shared.configMutex);
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = int32_t(rate);
    }

    test::FakeDevice device;
    std::unique_ptr<RenderWorker> worker;
    SharedQueueState shared;
    std::unique_ptr<WorkloadProcessor> processor;
};

TEST_F(WorkloadThread, DestructionWhileWaitingOnAnEmptyRingReturns) {
    start();
    auto done = std::async(std::launch::async, [&] { processor.reset(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(WorkloadThread, AWorkloadRendersOnceAndIsGivenBack) {
    start();
    publish(1, 1);
    processor->waitForWorkloadId(1);
    processor->waitForIdle();
    EXPECT_EQ(processor->lastProcessedWorkloadId(), 1u);
    EXPECT_EQ(processor->renderedFrameCount(), 1u);
    EXPECT_EQ(processor->workloadRing().releasedCursor(), 0);
    EXPECT_EQ(shared.workloadRate.load(), 20u);
    {
        std::lock_guard lock(shared.presentMutex);
        const PresentBatch& batch = shared.presentBatches[shared.activeBatch];
        EXPECT_EQ(batch.plannedCount, 1u);
        EXPECT_EQ(batch.readyCount, 0u);
        EXPECT_EQ(shared.activeBatch, 1u); // a new present id toggles the batch
        EXPECT_TRUE(shared.interpolationTargets.empty());
    }
    {
        std::lock_guard lock(shared.framebufferMutex);
        EXPECT_EQ(shared.displayedCandidates, std::vector<uint32_t>{0x100000});
        RenderTarget* target =
            shared.renderTargetMap.get(RenderTargetKey{0x100000, 320, 2, RenderTargetKind::Color});
        EXPECT_EQ(target->width, 320u);
        EXPECT_EQ(target->height, 240u);
    }
    {
        std::lock_guard lock(shared.configMutex);
        EXPECT_TRUE(shared.configApplied);
        EXPECT_FALSE(shared.configChanged);
    }
}

TEST_F(WorkloadThread, InterpolatedSingleSampledFramesUseThreeTargets) {
    setTargetRate(3);
    start(1);
    // The VI showed this framebuffer last: the workload interpolates it.
    shared.framebufferManager.get(0x100000, 2, 320, 240).displayed = true;
    publish(1, 1, 1);
    processor->waitForWorkloadId(1);
    processor->waitForIdle();
    EXPECT_EQ(processor->renderedFrameCount(), 3u);
    std::lock_guard lock(shared.presentMutex);
    const PresentBatch& batch = shared.presentBatches[shared.activeBatch];
    EXPECT_EQ(batch.plannedCount, 3u);
    EXPECT_EQ(batch.readyCount, 3u);
    EXPECT_EQ(batch.final, 0);
    ASSERT_EQ(shared.interpolationTargets.size(), 3u);
    // The first frame's picture was copied into the first, the displayed
    // framebuffer's pairs of the others drew into theirs.
    for (const auto& target : shared.interpolationTargets) {
        EXPECT_EQ(target->width, 320u);
    }
}

TEST_F(WorkloadThread, SuccessiveInterpolationTargetsGetTheirOwnFramebuffers) {
    setTargetRate(3);
    start(1);
    shared.framebufferManager.get(0x100000, 2, 320, 240).displayed = true;
    publish(1, 1, 1);
    processor->waitForWorkloadId(1);
    processor->waitForIdle();
    ASSERT_EQ(processor->renderedFrameCount(), 3u);
    std::lock_guard lock(shared.presentMutex);
    ASSERT_EQ(shared.interpolationTargets.size(), 3u);
    const FramebufferStorageCache* cache = processor->framebufferStorage();
    ASSERT_NE(cache, nullptr);
    // The game's own target and one framebuffer per interpolation target
    // drawn into, though every frame draws the same pair; the first frame's
    // is a copy of the own target.
    EXPECT_EQ(cache->size(), 3u);
    EXPECT_FALSE(cache->bindsColor(shared.interpolationTargets[0].get()));
    EXPECT_TRUE(cache->bindsColor(shared.interpolationTargets[1].get()));
    EXPECT_TRUE(cache->bindsColor(shared.interpolationTargets[2].get()));
}

TEST_F(WorkloadThread, InterpolatedMultisampledFramesUseThreeTargets) {
    setTargetRate(3);
    start(4);
    shared.framebufferManager.get(0x100000, 2, 320, 240).displayed = true;
    publish(1, 1, 1);
    processor->waitForWorkloadId(1);
    processor->waitForIdle();
    std::lock_guard lock(shared.presentMutex);
    const PresentBatch& batch = shared.presentBatches[shared.activeBatch];
    EXPECT_EQ(batch.plannedCount, 3u);
    EXPECT_EQ(batch.readyCount, 3u);
    EXPECT_EQ(shared.interpolationTargets.size(), 3u);
}

TEST_F(WorkloadThread, WithoutTheDisplayedFramebufferThereIsNoInterpolation) {
    setTargetRate(60);
    start(1);
    publish(1, 1);
    processor->waitForWorkloadId(1);
    processor->waitForIdle();
    EXPECT_EQ(processor->renderedFrameCount(), 1u);
}

TEST_F(WorkloadThread, ARepeatKeepsItsSlot) {
    start();
    publish(1, 1);
    processor->waitForWorkloadId(1);
    processor->waitForIdle();
    EXPECT_EQ(processor->workloadRing().releasedCursor(), 0);
    Workload& last = processor->slot(processor->lastWorkloadIndex());
    last.repeat = true;
    last.id = 2; // so that its end can be waited for
    processor->repeatLastWorkload();
    // The repeat renders again without giving the slot back a second time.
    processor->waitForWorkloadId(2);
    processor->waitForIdle();
    EXPECT_EQ(processor->renderedFrameCount(), 2u);
    EXPECT_EQ(processor->workloadRing().releasedCursor(), 0);
}

} // namespace
} // namespace Ilvo
