#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_timing.h"

using namespace Ilvo;

namespace {

TEST(IlvoTimingHistory, RingWrapsAfterItsSize) {
    TimingHistory h(120);
    EXPECT_EQ(h.size(), 120u);
    EXPECT_EQ(h.index(), 0u);
    for (int i = 0; i < 120; i++) {
        h.logValue(i + 1.0);
    }
    EXPECT_EQ(h.index(), 0u);
    EXPECT_EQ(h.sample(0), 1.0);
    EXPECT_EQ(h.sample(119), 120.0);
    h.logValue(500.0);
    EXPECT_EQ(h.sample(0), 500.0);
    EXPECT_EQ(h.sample(1), 2.0);
    EXPECT_EQ(h.index(), 1u);
    const std::vector<double> oldestFirst = h.snapshot();
    ASSERT_EQ(oldestFirst.size(), 120u);
    EXPECT_EQ(oldestFirst.front(), 2.0);
    EXPECT_EQ(oldestFirst[118], 120.0);
    EXPECT_EQ(oldestFirst.back(), 500.0);
}

TEST(IlvoTimingHistory, AverageCountsUnwrittenEntriesAsZero) {
    TimingHistory h(120);
    EXPECT_EQ(h.average(), 0.0);
    h.logValue(12.0);
    EXPECT_DOUBLE_EQ(h.average(), 0.1);
    TimingHistory small(4);
    for (double v : {1.0, 2.0, 3.0, 4.0, 9.0}) {
        small.logValue(v);
    }
    EXPECT_DOUBLE_EQ(small.average(), (9.0 + 2.0 + 3.0 + 4.0) / 4.0);
}

TEST(IlvoTimingHistory, MeasurementsAccumulateUntilLogged) {
    TimingHistory h(8);
    h.start();
    EXPECT_TRUE(h.isMeasuring());
    const int64_t first = h.end();
    EXPECT_FALSE(h.isMeasuring());
    EXPECT_GE(first, 0);
    h.start();
    h.end();
    const double accumulated = h.accumulatedMilliseconds();
    EXPECT_GE(accumulated, 0.0);
    h.log();
    EXPECT_EQ(h.sample(0), accumulated);
    EXPECT_EQ(h.accumulatedMilliseconds(), accumulated); // log does not reset
    h.clear();
    EXPECT_EQ(h.accumulatedMilliseconds(), 0.0);
    EXPECT_EQ(h.end(), 0); // nothing open: nothing added
    EXPECT_EQ(h.accumulatedMilliseconds(), 0.0);
    h.log();
    EXPECT_EQ(h.sample(1), 0.0);
    EXPECT_EQ(h.index(), 2u);
}

TEST(IlvoTimingHistory, LogFrameRecordsTheTimeSinceThePreviousFrame) {
    TimingHistory h(4);
    h.logFrame();
    EXPECT_GE(h.sample(0), 0.0);
    EXPECT_LT(h.sample(0), 1000.0);
    EXPECT_TRUE(h.isMeasuring());
    EXPECT_EQ(h.accumulatedMilliseconds(), 0.0);
    h.logFrame();
    EXPECT_GE(h.sample(1), 0.0);
    EXPECT_EQ(h.index(), 2u);
}

TEST(IlvoTimingHistory, AResetHistoryIsANewOne) {
    TimingHistory h(4);
    h.logValue(3.0);
    h.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    h.end(); // 2 ms or more accumulated
    h.start(); // and measuring
    ASSERT_GT(h.accumulatedMilliseconds(), 0.0);
    h.reset();
    const TimingHistory fresh(4);
    EXPECT_EQ(h.snapshot(), fresh.snapshot());
    EXPECT_EQ(h.index(), fresh.index());
    EXPECT_EQ(h.accumulatedMilliseconds(), fresh.accumulatedMilliseconds());
    // Not measuring: the next frame is a first one again, about 0.
    EXPECT_EQ(h.isMeasuring(), fresh.isMeasuring());
}

TEST(IlvoTiming, ElapsedMicrosecondsTruncatesTowardZero) {
    EXPECT_EQ(elapsedMicroseconds(0, 1999), 1);
    EXPECT_EQ(elapsedMicroseconds(1999, 0), -1);
    EXPECT_EQ(elapsedMicroseconds(100, 100), 0);
}

// A clock that only moves when slept on or spun.
class FakeClock final : public SleepClock {
public:
    explicit FakeClock(std::vector<int64_t> sleepLengths) : lengths(std::move(sleepLengths)) {}
    int64_t now() override { return time; }
    void sleepFor(int64_t nanoseconds) override {
        EXPECT_EQ(nanoseconds, 100000);
        time += sleeps < lengths.size() ? lengths[sleeps] : lengths.back();
        sleeps++;
    }
    void spin() override {
        time += 1000;
        spins++;
    }

    int64_t time = 1'000'000'000;
    std::vector<int64_t> lengths;
    size_t sleeps = 0;
    size_t spins = 0;
};

TEST(IlvoPreciseSleep, TargetInThePastReturnsAtOnce) {
    FakeClock clock({100000});
    SleepStatistics stats;
    preciseSleepUntil(clock.time - 1, stats, clock);
    EXPECT_EQ(clock.sleeps, 0u);
    EXPECT_EQ(clock.spins, 0u);
    EXPECT_EQ(stats.count, 1);
    EXPECT_EQ(stats.estimate, 0.0001);
}

TEST(IlvoPreciseSleep, SleepsWhileAboveTheEstimateThenSpins) {
    FakeClock clock({150000}); // every sleep takes 0.15 ms
    SleepStatistics stats;
    const int64_t target = clock.time + 1'000'000;
    preciseSleepUntil(target, stats, clock);
    EXPECT_GE(clock.sleeps, 1u);
    EXPECT_GE(clock.time, target);
    EXPECT_LT(clock.time, target + 1000 + 150000);
    EXPECT_EQ(stats.count, 1 + static_cast<int64_t>(clock.sleeps));
    EXPECT_NEAR(stats.mean, (0.0001 + 0.00015 * clock.sleeps) / (1 + clock.sleeps), 1e-12);
    // Identical observations after the initial mean: the estimate grew above it.
    EXPECT_GT(stats.estimate, 0.00015);
    // It stopped sleeping as soon as the time left was within the estimate.
    const double leftAfterSleeps = (1'000'000 - 150000.0 * clock.sleeps) / 1e9;
    EXPECT_LE(leftAfterSleeps, stats.estimate);
}

TEST(IlvoPreciseSleep, LongSleepsCountAgainstTheTimeButNotTheStatistics) {
    FakeClock clock({5'000'000}); // 5 ms, a scheduler hiccup
    SleepStatistics stats;
    const int64_t target = clock.time + 3'000'000;
    preciseSleepUntil(target, stats, clock);
    EXPECT_EQ(clock.sleeps, 1u);
    EXPECT_EQ(clock.spins, 0u); // already past the target
    EXPECT_EQ(stats.count, 1);
    EXPECT_EQ(stats.mean, 0.0001);
    EXPECT_EQ(stats.estimate, 0.0001);
}

TEST(IlvoPreciseSleep, RealClockReturnsAtOrAfterTheTarget) {
    const int64_t target = steadyClockNanoseconds() + 2'000'000;
    preciseSleepUntil(target);
    EXPECT_GE(steadyClockNanoseconds(), target);
    EXPECT_GE(threadSleepStatistics().count, 1);
}

TEST(IlvoEnhancementConfiguration, Defaults) {
    const EmulatorConfiguration emulator;
    EXPECT_TRUE(emulator.dither.postBlendNoise);
    EXPECT_FALSE(emulator.dither.postBlendNoiseNegative);
    EXPECT_TRUE(emulator.framebuffer.renderToRAM);
    EXPECT_TRUE(emulator.framebuffer.copyWithGPU);

    const EnhancementConfiguration e;
    EXPECT_TRUE(e.framebuffer.reinterpretationFixULS);
    EXPECT_EQ(e.presentation.mode, EnhancementConfiguration::PresentationMode::SkipBuffering);
    EXPECT_TRUE(e.presentation.removeBlackBorders);
    EXPECT_TRUE(e.rect.fixRectLR);
    EXPECT_FALSE(e.f3dex.forceBranch);
    EXPECT_TRUE(e.s2dex.fixBilerpMismatch);
    EXPECT_TRUE(e.s2dex.framebufferFastPath);
    EXPECT_FALSE(e.textures.scaleLOD);
    EXPECT_STREQ(EnhancementConfiguration::PresentationModeLabels[2], "Present Early");
    EXPECT_EQ(static_cast<int32_t>(EnhancementConfiguration::PresentationMode::PresentEarly), 2);
}

} // namespace
