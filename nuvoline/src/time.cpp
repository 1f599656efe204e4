#include "nuvoline/time.h"

#include <atomic>
#include <thread>

namespace nuvoline {

namespace {
// Taken by static initialisation, before main.
const Clock::time_point g_origin = Clock::now();
std::atomic<int64_t (*)()> g_time_source{nullptr};
} // namespace

Clock::time_point clock_origin() { return g_origin; }

int64_t nanos_since_start() {
    if (auto source = g_time_source.load(std::memory_order_relaxed)) return source();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - g_origin).count();
}

int64_t count_register() { return static_cast<int64_t>(count_from_nanos(nanos_since_start())); }

int64_t os_time() { return count_register(); }

void set_time_source(int64_t (*nanos_since_origin)()) { g_time_source.store(nanos_since_origin); }

void sleep_until(Clock::time_point time) {
    auto now = Clock::now();
    if (time <= now) return;
    auto remaining = std::chrono::ceil<std::chrono::milliseconds>(time - now);
    std::this_thread::sleep_for(remaining);
}

void sleep_milliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace nuvoline
