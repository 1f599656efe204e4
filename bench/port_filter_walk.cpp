// The texture-filter rewrite walks every graphics task's display list before
// it starts: 10,000 commands (other-mode changes, triangles, rectangles and a
// nested call) with sharp filtering on. Goal: a small fraction of a 16.7 ms
// frame; the reference in the same run is a plain read of the same words.

#include <benchmark/benchmark.h>

#include "dl_hooks.h"
#include "port_display_flags.h"
#include "vesk/memory.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t task = 0x80100000;
constexpr uint32_t list = 0x80200000;
constexpr int commands = 10000;

uint8_t* memory() {
    static uint8_t* rdram = [] {
        static vesk::test::ConsoleMemory console;
        uint8_t* r = console.get();
        vesk::st_u32(r, task, 1);
        vesk::st_u32(r, task + 0x30, list & 0x1FFFFFFF);
        for (int i = 0; i < commands - 1; i++) {
            const uint32_t at = list + i * 8;
            uint32_t w0 = 0x05000000, w1 = 0;
            if (i % 16 == 0) {
                w0 = 0xE3001201;
                w1 = 0x2000;
            } else if (i % 16 == 8) {
                w0 = 0xE4000000;
            }
            vesk::st_u32(r, at, w0);
            vesk::st_u32(r, at + 4, w1);
        }
        vesk::st_u32(r, list + (commands - 1) * 8, 0xDF000000);
        return r;
    }();
    return rdram;
}

void BM_FilterWalk(benchmark::State& state) {
    uint8_t* rdram = memory();
    vd::set_filter_flags(true, true);
    for (auto _ : state) {
        vd::patch_display_list_filters(rdram, task);
    }
    state.SetItemsProcessed(state.iterations() * commands);
}
BENCHMARK(BM_FilterWalk);

void BM_PlainRead(benchmark::State& state) {
    uint8_t* rdram = memory();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < commands; i++) {
            sum += vesk::ld_u32(rdram, list + i * 8) >> 24;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * commands);
}
BENCHMARK(BM_PlainRead);

} // namespace
