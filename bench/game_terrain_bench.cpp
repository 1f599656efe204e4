#include <benchmark/benchmark.h>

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
