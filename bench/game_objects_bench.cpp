#include <benchmark/benchmark.h>

#include "records/objects.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/function_patch.h"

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

namespace {

// A 16 x 16 spatial grid over 0..512 in x and z, standing in for the grid of
// the level set-up: entries {handle, next}, a head per cell, and the query
// cursor its callers step.
constexpr uint32_t grid = 0x80440000, grid_entries = 0x80441000, grid_cells = 0x80442000, grid_count = 0x80443000;
constexpr int32_t cells_per_row = 16;
constexpr float cell = 32.0f;

int32_t cell_of(float v) {
    const int32_t c = static_cast<int32_t>(v / cell);
    return c < 0 ? 0 : c >= cells_per_row ? cells_per_row - 1 : c;
}
void grid_clear(uint8_t* rdram, CpuContext*) {
    for (int32_t i = 0; i < cells_per_row * cells_per_row; ++i) st_s32(rdram, grid_cells + 4 * i, -1);
    st_u32(rdram, grid_count, 0);
}
void grid_insert(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = ld_u32(rdram, grid_count);
    const int32_t c = cell_of(bits_to_f32(static_cast<uint32_t>(ctx->r[a3]))) * cells_per_row +
                      cell_of(bits_to_f32(static_cast<uint32_t>(ctx->r[a2])));
    st_u32(rdram, grid_entries + 8 * n, static_cast<uint32_t>(ctx->r[a1]));
    st_s32(rdram, grid_entries + 8 * n + 4, ld_s32(rdram, grid_cells + 4 * c));
    st_s32(rdram, grid_cells + 4 * c, static_cast<int32_t>(n));
    st_u32(rdram, grid_count, n + 1);
}
void grid_done(uint8_t*, CpuContext*) {}
void grid_query(uint8_t* rdram, CpuContext* ctx) {
    const float x = bits_to_f32(static_cast<uint32_t>(ctx->r[a1])), z = bits_to_f32(static_cast<uint32_t>(ctx->r[a2]));
    const float r = bits_to_f32(static_cast<uint32_t>(ctx->r[a3]));
    const uint32_t q = ld_u32(rdram, static_cast<uint32_t>(ctx->r[sp]) + 0x10);
    const int32_t c0 = cell_of(x - r), c1 = cell_of(x + r), r0 = cell_of(z - r), r1 = cell_of(z + r);
    const int32_t f[11] = {0, c0, c1, c0, r0, r1, r0, cells_per_row, static_cast<int32_t>(grid_entries),
                           static_cast<int32_t>(grid_cells), ld_s32(rdram, grid_cells + 4 * (r0 * cells_per_row + c0))};
    for (uint32_t i = 0; i < 11; ++i) st_s32(rdram, q + 4 * i, f[i]);
}

struct Patch {
    Patch(TranslatedFunction f, TranslatedFunction to) : fn(reinterpret_cast<void*>(f)) { patch_function_jump(fn, reinterpret_cast<void*>(to), &saved); }
    ~Patch() { write_code_bytes(fn, saved, nullptr); }
    void* fn;
    PatchBytes saved{};
};

// 128 objects of four teams on the map, 60 of them with a sensor.
struct Battlefield {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    Patch clear{ovl1_func_801B1D00, grid_clear}, insert{ovl1_func_801B1C38, grid_insert}, done{ovl1_func_801B1C30, grid_done},
        query{ovl1_func_801B1ECC, grid_query};
    Battlefield() {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        call(rdram, &ctx, func_8002C594, {0x80600000u, 0x40000u});
        call(rdram, &ctx, ovl1_func_801703CC, {});
        call(rdram, &ctx, ovl1_func_80174B20, {});
        st_u32(rdram, 0x801CABE4, grid);
        st_f32(rdram, 0x802D50CC, 1.0f / 30.0f);
        st_f32(rdram, 0x80118D18, 2.0f);
        st_u32(rdram, 0x801CABF0, 1);
        const uint32_t cls = 0x80450000;
        st_u32(rdram, cls + ObjClassInfo::group, 1);
        const uint32_t list = 0x80451000, store = 0x80452000;
        for (uint32_t i = 0; i < GameObj::count; ++i) {
            const uint32_t o = GameObj::of(i), node = 0x80400000 + SceneNode::size * i;
            st_u32(rdram, o + GameObj::serial, 1 + i);
            st_u32(rdram, o + GameObj::node, node);
            st_u32(rdram, o + GameObj::class_info, cls);
            st_u32(rdram, o + GameObj::team, i % 4);
            st_u32(rdram, node + SceneNode::flags, (i % 4) << 16);
            st_vec3(rdram, o + GameObj::position, {static_cast<float>((i * 37) % 512), 0.0f, static_cast<float>((i * 91) % 512)});
            st_u32(rdram, ObjPool::in_use_of(i), 1);
            st_u32(rdram, store + 4 * i, o);
            if (i % 2 == 0 && i < 120) {
                const uint32_t s = call_u32(rdram, &ctx, func_8003C2A0, {0x14u});
                call(rdram, &ctx, ovl1_func_80174560, {s, o});
                st_f32(rdram, s, 60.0f);
                st_f32(rdram, s + 4, 0.0f);
            }
        }
        st_u32(rdram, list + PtrVector::begin, store);
        st_u32(rdram, list + PtrVector::end, store + 4 * GameObj::count);
        st_u32(rdram, ObjPool::active_list, list);
    }
    ~Battlefield() { release_rdram(rdram); }
};

} // namespace

static void BM_VisibilityPass(benchmark::State& state) {
    Battlefield b;
    for (auto _ : state) {
        call(b.rdram, &b.ctx, ovl1_func_8016F278, {});
        call(b.rdram, &b.ctx, ovl1_func_8016EDF8, {});
    }
}
BENCHMARK(BM_VisibilityPass);
