#pragma once
// The test run starts every benchmark once, only to see that it still runs
// (VESK_BENCH_ONE_PASS=1): a benchmark that fixes its iteration count, or
// warms up over frames, then takes one of each, and one that measures over a
// fixed time a short one.

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vesk_bench {

inline bool onePass() {
    const char* pass = std::getenv("VESK_BENCH_ONE_PASS");
    return pass != nullptr && std::strcmp(pass, "1") == 0;
}

// The count, or one in the test run.
inline int64_t iterations(int64_t count) { return onePass() ? 1 : count; }

} // namespace vesk_bench
