#include <benchmark/benchmark.h>

#include "records/display.h"
#include "records/terrain.h"
#include "translated_functions.h"

namespace {

struct Terrain {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    Terrain() {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        const uint32_t g = TerrainGrid::at;
        st_u32(rdram, g + TerrainGrid::cells, TerrainGrid::grid_512);
        st_u32(rdram, g + TerrainGrid::shift, 0);
        st_f32(rdram, g + TerrainGrid::scale, 0.1f);
        st_u32(rdram, g + TerrainGrid::row_length, 512);
        st_u32(rdram, g + TerrainGrid::row_shift, 9);
        st_f32(rdram, 0x801105F8, 2.0f);
        st_f32(rdram, 0x801105F4, 2.0f);
        for (uint32_t i = 0; i < 512 * 512; ++i) st_u16(rdram, TerrainGrid::grid_512 + 2 * i, static_cast<uint16_t>((i * 37) & 0xFFF));
    }
    ~Terrain() { release_rdram(rdram); }
};

} // namespace

// One ground-height query at points spread over the grid.
static void BM_TerrainHeight(benchmark::State& state) {
    Terrain t;
    float x = 3.3f, z = 7.7f;
    for (auto _ : state) {
        const float h = call_f32(t.rdram, &t.ctx, ovl1_func_8012E09C, {x, z});
        benchmark::DoNotOptimize(h);
        x = x > 5000.0f ? 3.3f : x + 17.31f;
        z = z > 5000.0f ? 7.7f : z + 11.13f;
    }
}
BENCHMARK(BM_TerrainHeight);

// One 512-mode terrain view: the tile renderer over a view that reaches the
// whole fine grid, lists and vertex buffers rewound each time.
static void BM_Terrain512View(benchmark::State& state) {
    Terrain t;
    uint8_t* rdram = t.rdram;
    constexpr uint32_t fr = 0x80600000, view = 0x80601000;
    constexpr uint32_t main_list = 0x80740000, tile_verts = 0x80900000, scratch = 0x80B00000;
    st_u32(rdram, DisplayState::at + DisplayState::frame, fr);
    st_u32(rdram, DisplayState::at + DisplayState::view, view);
    st_f32(rdram, view + 0, 200.0f);
    st_f32(rdram, view + 8, 200.0f);
    st_f32(rdram, view + 0x2C, -1000.0f);
    st_f32(rdram, view + 0x30, 1000.0f);
    st_f32(rdram, view + 0x38, 1.0f);
    st_f32(rdram, view + 0x48, 1.0f);
    st_f32(rdram, view + 0x50, 100.0f);
    st_f32(rdram, 0x80110688, 20.0f);
    st_f32(rdram, 0x80110698, 10.0f);
    st_f32(rdram, 0x801106A4, 2147483648.0f);
    st_f32(rdram, 0x801106A8, 100.0f);
    st_f64(rdram, 0x80110690, 0.1);
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, terrain::tex_coords + 4 * i, 0x100 + i);
    uint64_t tiles = 0;
    for (auto _ : state) {
        st_u32(rdram, fr + FrameRecord::list_a_ptr, main_list);
        st_u32(rdram, fr + FrameRecord::vertex_ptr, tile_verts);
        st_u32(rdram, fr + FrameRecord::scratch_top, scratch);
        t.ctx.r[sp] = sext32(0x80700000);
        call(rdram, &t.ctx, ovl1_func_8012F864, {1u});
        tiles += (ld_u32(rdram, fr + FrameRecord::vertex_ptr) - tile_verts) / 144;
    }
    state.counters["tiles"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Terrain512View);
