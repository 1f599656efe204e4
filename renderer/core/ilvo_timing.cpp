#include "core/ilvo_timing.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <thread>

namespace Ilvo {

int64_t steadyClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t elapsedMicroseconds(int64_t start, int64_t end) { return (end - start) / 1000; }

TimingHistory::TimingHistory(uint32_t entryCount_)
    : entryCount(entryCount_ == 0 ? 1 : entryCount_), samples(entryCount, 0.0) {}

void TimingHistory::start() { startTime = steadyClockNanoseconds(); }

int64_t TimingHistory::end() {
    // Without an open measurement the elapsed time would be the clock's whole reading.
    if (startTime == 0) {
        return 0;
    }
    const int64_t elapsed = elapsedMicroseconds(startTime, steadyClockNanoseconds());
    accumulated += static_cast<double>(elapsed) / 1000.0;
    startTime = 0;
    return elapsed;
}

void TimingHistory::write(double value) {
    std::lock_guard lock(samplesMutex);
    samples[writeIndex] = value;
    writeIndex = (writeIndex + 1) % static_cast<uint32_t>(samples.size());
}

void TimingHistory::log() { write(accumulated); }

void TimingHistory::logValue(double value) { write(value); }

void TimingHistory::logFrame() {
    if (startTime == 0) {
        accumulated = 0.0;
        startTime = steadyClockNanoseconds();
    }
    const int64_t now = steadyClockNanoseconds();
    write(static_cast<double>(elapsedMicroseconds(startTime, now)) / 1000.0 + accumulated);
    accumulated = 0.0;
    startTime = now;
}

void TimingHistory::reset() {
    {
        std::lock_guard lock(samplesMutex);
        std::fill(samples.begin(), samples.end(), 0.0);
        writeIndex = 0;
    }
    accumulated = 0.0;
    startTime = 0;
}

uint32_t TimingHistory::index() const {
    std::lock_guard lock(samplesMutex);
    return writeIndex;
}

double TimingHistory::sample(uint32_t slot) const {
    std::lock_guard lock(samplesMutex);
    return samples[slot % entryCount];
}

std::vector<double> TimingHistory::snapshot() const {
    std::vector<double> ordered(entryCount);
    std::lock_guard lock(samplesMutex);
    for (uint32_t k = 0; k < entryCount; ++k) {
        ordered[k] = samples[(writeIndex + k) % entryCount];
    }
    return ordered;
}

double TimingHistory::average() const {
    std::lock_guard lock(samplesMutex);
    double sum = 0.0;
    for (double v : samples) {
        sum += v;
    }
    return sum / static_cast<double>(samples.size());
}

namespace {

class SteadySleepClock final : public SleepClock {
public:
    int64_t now() override { return steadyClockNanoseconds(); }
    void sleepFor(int64_t nanoseconds) override { std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds)); }
};

} // namespace

SleepStatistics& threadSleepStatistics() {
    thread_local SleepStatistics statistics;
    return statistics;
}

void preciseSleepUntil(int64_t targetTime) {
    SteadySleepClock clock;
    preciseSleepUntil(targetTime, threadSleepStatistics(), clock);
}

void preciseSleepUntil(int64_t targetTime, SleepStatistics& s, SleepClock& clock) {
    const int64_t remaining = targetTime - clock.now();
    if (remaining < 0) {
        return;
    }
    double seconds = static_cast<double>(remaining) / 1e9;
    int64_t t0 = clock.now();
    while (seconds > s.estimate) {
        clock.sleepFor(100000);
        const int64_t t1 = clock.now();
        const double observed = static_cast<double>(t1 - t0) / 1e9;
        // Long sleeps are the scheduler's doing, not the sleep's cost.
        if (observed < 0.002) {
            s.count += 1;
            const double delta = observed - s.mean;
            s.mean += delta / static_cast<double>(s.count);
            s.m2 += delta * (observed - s.mean);
            s.estimate = s.mean + 2.0 * std::sqrt(s.m2 / static_cast<double>(s.count - 1));
        }
        seconds -= observed;
        t0 = t1;
    }
    while (clock.now() < targetTime) {
        clock.spin();
    }
}

} // namespace Ilvo
