#include <benchmark/benchmark.h>

#include "records/craft.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/terrain.h"
#include "translated_functions.h"
#include "vesk/sections.h"

namespace {

constexpr uint32_t vtable = 0x80511000;
constexpr uint32_t noop_fn = 0x80512000; // host stand-ins outside every section
constexpr uint32_t response_fn = 0x80512010;
constexpr uint32_t bodies = 0x80430000, nodes = 0x80400000, classes = 0x80440000;
constexpr uint32_t count = 128;

void noop(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; }

// 128 driven craft over flat ground, half piloted and half settling, their
// engine sounds off (body flag 0x200), run through the movement update with
// the per-frame tail.
struct Fleet {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    Fleet() {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        vesk::add_function_address(noop_fn, noop);
        vesk::add_function_address(response_fn, noop);
        for (uint32_t k = 0; k < 48; ++k) {
            st_u32(rdram, vtable + 8 * k, 0);
            st_u32(rdram, vtable + 8 * k + 4, noop_fn);
        }
        st_u32(rdram, vtable + 8 * Craft::slot_collision + 4, response_fn);
        for (uint32_t i = 0; i < 12; ++i) st_f32(rdram, 0x80058738 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        // flat terrain: a zeroed 512 x 512 grid
        st_u32(rdram, TerrainGrid::at + TerrainGrid::cells, TerrainGrid::grid_512);
        st_u32(rdram, TerrainGrid::at + TerrainGrid::row_shift, 9);
        st_f32(rdram, TerrainGrid::at + TerrainGrid::scale, 0.125f);
        st_vec3(rdram, 0x80110150, {0.0f, -9.8f, 0.0f});
        const float k[] = {0.75f, 1.0f, 0.0f, 0.5f, 0.25f, 0.125f, 4.0f, 0.5f, 0.25f, 8.0f, 1.0f, -2.0f, 9.5f, 0.5f,
                           1.5f, 1.25f, 0.5f, -0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f, 0.0f, 1.0f, 0.75f,
                           0.5f, 0.25f, -0.75f, 1.0f, -0.01f, 0.25f, 2.0f, 1.0f, 0.5f, 0.125f, 0.875f, 6.0f, -1.5f,
                           9.0f, 0.5f, 0.75f, 2.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.125f, 10000.0f};
        for (uint32_t i = 0; i < sizeof k / sizeof k[0]; ++i) st_f32(rdram, 0x8011B690 + 4 * i, k[i]);
        st_f32(rdram, 0x80028788, 1.0f);
        st_vec3(rdram, GraphicsBounds::of(5) + GraphicsBounds::corner_1, {-2.0f, -1.0f, -4.0f});
        st_vec3(rdram, GraphicsBounds::of(5) + GraphicsBounds::corner_2, {2.0f, 1.0f, 4.0f});
        st_u32(rdram, ObjPool::player_team, 7);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t o = GameObj::of(i), n = nodes + SceneNode::size * i, b = bodies + CraftBody::size * i;
            const uint32_t cls = classes + 0x200 * (i % 2);
            st_u32(rdram, o + GameObj::vtable, vtable);
            st_u32(rdram, o + GameObj::node, n);
            st_u32(rdram, o + GameObj::class_info, cls);
            st_u32(rdram, o + GameObj::controller, i % 2 ? 0x80479000 : 0);
            st_u32(rdram, o + Craft::body, b);
            st_u32(rdram, o + GameObj::team, 1);
            st_u32(rdram, o + GameObj::command_selected, 0);
            st_u32(rdram, b + CraftBody::flags, 0x200);
            st_f32(rdram, b + DriveInputs::throttle, 0.5f);
            st_f32(rdram, b + DriveInputs::turn, 0.25f);
            st_u8(rdram, n + SceneNode::graphics_id, 5);
            st_s32(rdram, n + SceneNode::kind, 1);
            st_u32(rdram, n + SceneNode::object, o);
            for (uint32_t r = 0; r < 3; ++r) st_f32(rdram, n + SceneNode::local + 16 * r, 1.0f);
            st_vec3(rdram, n + SceneNode::position, {100.0f + 8.0f * (i % 16), 2.0f, 100.0f + 8.0f * (i / 16)});
            const float tv[] = {2.0f, 3.0f, 1.5f, 4.0f, 1.25f, 0.5f, 0.3f, 0.7f, 0.0f, 20.0f, 8.0f, 10.0f, 12.0f, 2.0f,
                                1.5f, 2.5f, 3.0f, 5.0f};
            for (uint32_t t = 0; t < 18; ++t) st_f32(rdram, o + DrivenCraft::hover + 4 * t, tv[t]);
        }
    }
    ~Fleet() { release_rdram(rdram); }
};

} // namespace

static void BM_DrivenCraftFrame(benchmark::State& state) {
    Fleet fleet;
    const uint32_t dt = f32_to_bits(1.0f / 30.0f);
    for (auto _ : state)
        for (uint32_t i = 0; i < count; ++i) call(fleet.rdram, &fleet.ctx, ovl1_func_80187BE0, {GameObj::of(i), dt});
    benchmark::DoNotOptimize(ld_f32(fleet.rdram, GameObj::of(0) + GameObj::speed));
}
BENCHMARK(BM_DrivenCraftFrame);

