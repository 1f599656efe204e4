#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vesk/sections.h"

namespace {
void target(uint8_t*, CpuContext*) {}

// About as many functions as the game has, spread like real code.
std::vector<uint32_t> fill_functions() {
    vesk::reset_overlays();
    std::vector<uint32_t> addrs;
    uint32_t a = 0x80028400;
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
        vesk::add_function_address(a, target);
        addrs.push_back(a);
        a += 4 * (8 + rng() % 120);
    }
    std::shuffle(addrs.begin(), addrs.end(), rng);
    return addrs;
}
} // namespace

static void BM_GetFunctionHit(benchmark::State& state) {
    std::vector<uint32_t> addrs = fill_functions();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_function(addrs[i]));
        if (++i == addrs.size()) i = 0;
    }
}
BENCHMARK(BM_GetFunctionHit);
