#include <benchmark/benchmark.h>

#include "records/objects.h"
#include "records/scene.h"
#include "translated_functions.h"

namespace {

// A full pool: every slot in use with its own serial and node; a third of the
// handles are stale (older serial), as the AI and the HUD see them mid-mission.
struct Pool {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    uint32_t handles[384];
    Pool() {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        call(rdram, &ctx, ovl1_func_801703CC, {});
        for (uint32_t i = 0; i < GameObj::count; ++i) {
            const uint32_t o = GameObj::of(i), node = 0x80400000 + SceneNode::size * i;
            st_u32(rdram, o + GameObj::serial, 1000 + i);
            st_u32(rdram, o + GameObj::node, node);
            st_u32(rdram, ObjPool::in_use_of(i), 1);
        }
        for (uint32_t k = 0; k < 384; ++k) {
            const uint32_t slot = (k * 37) % GameObj::count;
            handles[k] = ((1000 + slot - (k % 3 == 0 ? 1 : 0)) << 9) | slot;
        }
    }
    ~Pool() { release_rdram(rdram); }
};

} // namespace

static void BM_ResolveHandle(benchmark::State& state) {
    Pool pool;
    uint32_t k = 0, found = 0;
    for (auto _ : state) {
        found += call_u32(pool.rdram, &pool.ctx, ovl1_func_80170358, {pool.handles[k]}) != 0;
        k = (k + 1) % 384;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_ResolveHandle);
