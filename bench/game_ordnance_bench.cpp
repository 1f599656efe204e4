#include <benchmark/benchmark.h>

#include "records/objects.h"
#include "records/ordnance.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/function_patch.h"
#include "vesk/sections.h"

namespace {

// A 16 x 16 object grid over 0..512 in x and z: entries {handle, next}, a head per cell.
constexpr uint32_t grid = 0x80440000, grid_entries = 0x80441000, grid_cells = 0x80442000;
constexpr int32_t cells_per_row = 16;
constexpr float cell = 32.0f;

int32_t cell_of(float v) {
    const int32_t c = static_cast<int32_t>(v / cell);
    return c < 0 ? 0 : c >= cells_per_row ? cells_per_row - 1 : c;
}
void rect_query(uint8_t* rdram, CpuContext* ctx) {
    const float x0 = bits_to_f32(static_cast<uint32_t>(ctx->r[a1])), z0 = bits_to_f32(static_cast<uint32_t>(ctx->r[a2]));
    const float x1 = bits_to_f32(static_cast<uint32_t>(ctx->r[a3]));
    const uint32_t sp_ = static_cast<uint32_t>(ctx->r[sp]);
    const float z1 = bits_to_f32(ld_u32(rdram, sp_ + 0x10));
    const uint32_t q = ld_u32(rdram, sp_ + 0x14);
    const int32_t c0 = cell_of(x0), c1 = cell_of(x1), r0 = cell_of(z0), r1 = cell_of(z1);
    const int32_t f[11] = {0, c0, c1, c0, r0, r1, r0, cells_per_row, static_cast<int32_t>(grid_entries),
                           static_cast<int32_t>(grid_cells), ld_s32(rdram, grid_cells + 4 * (r0 * cells_per_row + c0))};
    for (uint32_t i = 0; i < 11; ++i) st_s32(rdram, q + 4 * i, f[i]);
}
void no_ground(uint8_t*, CpuContext* ctx) { ctx->r[v0] = 0; }

struct Patch {
    Patch(TranslatedFunction f, TranslatedFunction to) : fn(reinterpret_cast<void*>(f)) {
        patch_function_jump(fn, reinterpret_cast<void*>(to), &saved);
    }
    ~Patch() { write_code_bytes(fn, saved, nullptr); }
    void* fn;
    PatchBytes saved{};
};

constexpr uint32_t shots = 256;
constexpr uint32_t nodes = 0x80400000, shot_nodes = 0x80480000, shot_objects = 0x804A0000, record = 0x8045F000;

// 128 objects on the map in the grid, 256 projectiles flying over and between them.
struct Salvo {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    Patch query{ovl1_func_801B1D48, rect_query}, ground{ovl1_func_8012D140, no_ground};
    Salvo() {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        call(rdram, &ctx, func_8002C594, {0x80600000u, 0x80000u});
        call(rdram, &ctx, ovl1_func_801703CC, {});
        call(rdram, &ctx, ovl1_func_8019FC70, {});
        st_f32(rdram, 0x80028788, 1.0f);
        st_f32(rdram, 0x8011D8C4, 0.0001f);
        st_f32(rdram, 0x8011D8C8, 1.0f);
        st_f32(rdram, 0x8011D8CC, 1.0f);
        st_f32(rdram, 0x8011D8D0, 1.0f);
        st_u32(rdram, ObjPool::grid, grid);
        for (int32_t i = 0; i < cells_per_row * cells_per_row; ++i) st_s32(rdram, grid_cells + 4 * i, -1);
        for (uint32_t i = 0; i < GameObj::count; ++i) {
            const uint32_t o = GameObj::of(i), node = nodes + SceneNode::size * i, e = WorldEntry::of(i);
            const float x = static_cast<float>((i * 37) % 512), z = static_cast<float>((i * 91) % 512);
            st_u32(rdram, o + GameObj::serial, 1 + i);
            st_u32(rdram, o + GameObj::slot, i);
            st_u32(rdram, o + GameObj::node, node);
            st_u32(rdram, o + GameObj::entry, e);
            st_vec3(rdram, o + GameObj::position, {x, 0.0f, z});
            st_u32(rdram, ObjPool::in_use_of(i), 1);
            st_u32(rdram, e + WorldEntry::node, node);
            st_f32(rdram, e + WorldEntry::radius, 3.0f);
            st_vec3(rdram, e + WorldEntry::box_min, {x - 3.0f, -3.0f, z - 3.0f});
            st_vec3(rdram, e + WorldEntry::box_max, {x + 3.0f, 3.0f, z + 3.0f});
            const int32_t c = cell_of(z) * cells_per_row + cell_of(x);
            st_u32(rdram, grid_entries + 8 * i, ((1 + i) << 9) | i);
            st_s32(rdram, grid_entries + 8 * i + 4, ld_s32(rdram, grid_cells + 4 * c));
            st_s32(rdram, grid_cells + 4 * c, static_cast<int32_t>(i));
        }
        // the record by hand: its world entry root and pool node
        for (uint32_t off = 0; off < 0x48; off += 4) st_u32(rdram, record + off, 0);
        st_u32(rdram, record + OrdnanceClass::vtable, Projectile::class_vtable);
        st_u32(rdram, record + OrdnanceClass::entry, WorldEntry::of(150));
        st_u32(rdram, WorldEntry::of(150) + WorldEntry::node, 0x8045E000);
        st_u32(rdram, record + OrdnanceClass::pool, 0x8045E100);
        st_f32(rdram, record + OrdnanceClass::lifetime, 1.0e9f);
        st_f32(rdram, record + OrdnanceClass::speed, 60.0f);
        for (uint32_t k = 0; k < shots; ++k) {
            const uint32_t o = shot_objects + 0x100 * k, n = shot_nodes + 0x80 * k;
            st_s32(rdram, n + SceneNode::kind, Ordnance::node_kind);
            st_u32(rdram, n + SceneNode::kind_data, o);
            call(rdram, &ctx, ovl1_func_8019DDD0, {o, n, record});
            st_u32(rdram, o + Ordnance::vtable, 0x80470000);
        }
        // a projectile vtable of the step and retire at made-up addresses
        vesk::add_function_address(0x80471000, ovl1_func_8019CE14);
        vesk::add_function_address(0x80471010, ovl1_func_8019DD90);
        vesk::add_function_address(0x80471020, ovl1_func_8019FED8);
        vesk::add_function_address(0x80471030, ovl1_func_8019CF74);
        vesk::add_function_address(0x80471040, ovl1_func_8019C990);
        st_u32(rdram, 0x80470000 + 8 * 2 + 4, 0x80471040);
        st_u32(rdram, 0x80470000 + 8 * 3 + 4, 0x80471010);
        st_u32(rdram, 0x80470000 + 8 * 4 + 4, 0x80471020);
        st_u32(rdram, 0x80470000 + 8 * 5 + 4, 0x80471000);
        st_u32(rdram, 0x80470000 + 8 * 6 + 4, 0x80471030);
        for (uint32_t k = 0; k < shots; ++k) launch(k);
    }
    void launch(uint32_t k) {
        const uint32_t xf = 0x806F0000;
        const float x = static_cast<float>((k * 53) % 512), z = static_cast<float>((k * 29) % 512);
        const float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 6.0f, z}; // above the objects' boxes
        for (uint32_t w = 0; w < 12; ++w) st_f32(rdram, xf + 4 * w, t[w]);
        call(rdram, &ctx, ovl1_func_8019C990, {shot_objects + 0x100 * k, xf, 0u});
    }
    // The flight starts again from the launch points once every projectile has crossed a few cells.
    void rewind() {
        for (uint32_t k = 0; k < shots; ++k) {
            const uint32_t n = shot_nodes + 0x80 * k;
            st_f32(rdram, n + SceneNode::position + 8, static_cast<float>((k * 29) % 512));
        }
    }
    ~Salvo() { release_rdram(rdram); }
};

} // namespace

static void BM_OrdnancePassesWithHitSearch(benchmark::State& state) {
    Salvo s;
    uint32_t frame = 0;
    for (auto _ : state) {
        call(s.rdram, &s.ctx, ovl1_func_8019F240, {1.0f / 30.0f});
        call(s.rdram, &s.ctx, ovl1_func_8019F414, {1.0f / 30.0f});
        if (++frame % 120 == 0) s.rewind();
    }
    state.counters["live"] = static_cast<double>(ld_u32(s.rdram, OrdnanceList::at + OrdnanceList::count));
}
BENCHMARK(BM_OrdnancePassesWithHitSearch);
