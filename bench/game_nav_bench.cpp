#include <benchmark/benchmark.h>

#include "records/display.h"
#include "records/navigation.h"
#include "translated_functions.h"
#include "vesk/function_patch.h"

namespace {

// 512 x 512 map cells in 8 x 8 blocks of alternating passable and special
// surface: about as many cells and links as the grid's 16-bit indexes allow.
constexpr int32_t side = 512;
constexpr uint32_t special_type = 5;

void open_map(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; }
void block_surface(uint8_t*, CpuContext* ctx) {
    const int32_t x = static_cast<int32_t>(ctx->r[vesk::reg::a0]), z = static_cast<int32_t>(ctx->r[vesk::reg::a1]);
    ctx->r[vesk::reg::v0] = (((x >> 3) + (z >> 3)) & 1) ? special_type : 1;
}

struct Map {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    vesk::PatchBytes saved_blocked{}, saved_surface{};
    Map() {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        vesk::patch_function_jump(reinterpret_cast<void*>(ovl1_func_80138838), reinterpret_cast<const void*>(open_map), &saved_blocked);
        vesk::patch_function_jump(reinterpret_cast<void*>(ovl1_func_80130D80), reinterpret_cast<const void*>(block_surface), &saved_surface);
        call(rdram, &ctx, func_8002C594, {0x80400000u, 0x200000u});
        st_u32(rdram, terrain::water_type, special_type);
        st_f32(rdram, NavGlobals::border_margin, 0.5f);
        st_f32(rdram, NavGlobals::failed_factor, 1.0f);
        st_f32(rdram, NavGlobals::one_cell_factor, 1.0f);
        st_f32(rdram, NavGlobals::factor, 2.0f);
        st_u32(rdram, DisplayState::at + DisplayState::frame, 0x80680000);
        st_u32(rdram, 0x80680000 + FrameRecord::vertex_ptr, 0x80620000);
    }
    ~Map() {
        vesk::write_code_bytes(reinterpret_cast<void*>(ovl1_func_80138838), saved_blocked, nullptr);
        vesk::write_code_bytes(reinterpret_cast<void*>(ovl1_func_80130D80), saved_surface, nullptr);
    }
    void full_build() {
        call(rdram, &ctx, ovl1_func_801B0808, {});
        call(rdram, &ctx, ovl1_func_801B0F10, {0, side, 0, side});
    }
};

void BM_NavFullBuild(benchmark::State& state) {
    Map m;
    for (auto _ : state) m.full_build();
    state.counters["cells"] = ld_s32(m.rdram, NavGlobals::cells + NavGlobals::count);
    state.counters["links"] = ld_s32(m.rdram, NavGlobals::links + NavGlobals::count);
}
BENCHMARK(BM_NavFullBuild)->Unit(benchmark::kMillisecond);

void BM_NavSearchAcross(benchmark::State& state) {
    Map m;
    m.full_build();
    int32_t found = 0;
    for (auto _ : state) {
        found = call_s32(m.rdram, &m.ctx, ovl1_func_801B01A0, {1.5f, 1.5f, arg_bits(509.5f), arg_bits(510.5f)});
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found >= 0;
}
BENCHMARK(BM_NavSearchAcross)->Unit(benchmark::kMillisecond);

// The rebuild at a per-frame budget of runs, until the new grid is installed.
void BM_NavSlicedRebuild(benchmark::State& state) {
    Map m;
    m.full_build();
    const int32_t budget = static_cast<int32_t>(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        do {
            call(m.rdram, &m.ctx, ovl1_func_801B1284, {budget});
            ++frames;
        } while (ld_u32(m.rdram, NavGlobals::row_list) != 0);
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NavSlicedRebuild)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
