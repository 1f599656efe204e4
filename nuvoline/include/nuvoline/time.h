#pragma once
// Console time. Everything counts from one steady-clock origin taken before
// main runs: the console count (46.875 MHz), the system time, the timers and
// the video pacing all agree.

#include <chrono>
#include <cstdint>

namespace nuvoline {

using Clock = std::chrono::steady_clock;

constexpr uint64_t count_rate_hz = 46'875'000;

Clock::time_point clock_origin();

// Steady-clock nanoseconds since the origin.
int64_t nanos_since_start();

// Conversions between host nanoseconds and console counts: microseconds
// first, truncated, then scaled. Whole seconds and the rest apart, so that no
// count the console can hold wraps on the way.
constexpr uint64_t count_from_nanos(int64_t ns) {
    const uint64_t us = static_cast<uint64_t>(ns / 1000);
    return us / 1000u * 46'875u + us % 1000u * 46'875u / 1000u;
}
constexpr uint64_t micros_from_count(uint64_t count) {
    return count / 46'875u * 1000u + count % 46'875u * 1000u / 46'875u;
}
// The first whole microsecond whose count has reached count: a wait until
// then never ends before the count.
constexpr uint64_t micros_reaching_count(uint64_t count) {
    return count / 46'875u * 1000u + (count % 46'875u * 1000u + 46'874u) / 46'875u;
}
// Host nanoseconds since the origin at which the count is reached; INT64_MAX
// where the host clock cannot reach it (such a wait never ends).
constexpr int64_t nanos_reaching_count(uint64_t count) {
    const uint64_t us = micros_reaching_count(count);
    return us > static_cast<uint64_t>(INT64_MAX) / 1000u ? INT64_MAX : static_cast<int64_t>(us * 1000u);
}

// The console count now; the count register is its low 32 bits.
int64_t count_register();
// The console system time: equal to the count now.
int64_t os_time();

// Replaces the clock behind nanos_since_start (tests); null restores the
// steady clock.
void set_time_source(int64_t (*nanos_since_origin)());

// One sleep of the remaining time rounded up to whole milliseconds; returns
// at once when the time has passed.
void sleep_until(Clock::time_point time);
void sleep_milliseconds(uint32_t ms);

} // namespace nuvoline
