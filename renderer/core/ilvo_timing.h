#pragma once
// Time samples for the inspector's plots and the sleep that paces presentation.
// All times are steady-clock readings in nanoseconds.

#include <cstdint>
#include <mutex>
#include <vector>

namespace Ilvo {

int64_t steadyClockNanoseconds();
int64_t elapsedMicroseconds(int64_t start, int64_t end);

// A fixed ring of samples in milliseconds; never allocates after construction.
// At least one entry. The owner's thread measures and writes; the ring itself
// may be read from any thread (the inspector plots it while the owner runs).
class TimingHistory {
public:
    explicit TimingHistory(uint32_t entryCount);

    void start();
    // Adds the open measurement to the accumulated time; returns it in
    // microseconds (0, adding nothing, when none is open).
    int64_t end();
    void clear() { accumulated = 0.0; }
    // Back to a new history: every entry 0, nothing measured or accumulated.
    void reset();
    void log();
    void logValue(double value);
    // The time since the previous call (about 0 on the first).
    void logFrame();

    uint32_t index() const;
    uint32_t size() const { return entryCount; }
    double sample(uint32_t slot) const;
    // Every entry at one moment, oldest first.
    std::vector<double> snapshot() const;
    double average() const;

    // The owner's thread only.
    double accumulatedMilliseconds() const { return accumulated; }
    bool isMeasuring() const { return startTime != 0; }

private:
    void write(double value);

    const uint32_t entryCount;
    mutable std::mutex samplesMutex;
    std::vector<double> samples;
    uint32_t writeIndex = 0;
    double accumulated = 0.0;
    int64_t startTime = 0;
};

// How long one short sleep really takes on this thread: mean plus two standard
// deviations of the observed sleeps shorter than 2 ms.
struct SleepStatistics {
    double estimate = 0.0001;
    double mean = 0.0001;
    double m2 = 0.0;
    int64_t count = 1;
};

// What preciseSleepUntil waits with; replaced in tests.
class SleepClock {
public:
    virtual ~SleepClock() = default;
    virtual int64_t now() = 0;
    virtual void sleepFor(int64_t nanoseconds) = 0;
    // Called while spinning out the rest.
    virtual void spin() {}
};

// Returns at or just after the target: sleeps in 0.1 ms steps while the time
// left exceeds the estimate of one sleep, then spins.
void preciseSleepUntil(int64_t targetTime);
void preciseSleepUntil(int64_t targetTime, SleepStatistics& statistics, SleepClock& clock);
// The calling thread's statistics.
SleepStatistics& threadSleepStatistics();

} // namespace Ilvo
