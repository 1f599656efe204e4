#include <benchmark/benchmark.h>

#include <cmath>

#include "records/ingame.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/sections.h"

namespace {

constexpr uint32_t entries = 0x80720000;
constexpr uint32_t motion_fn = 0x80510000; // host callback outside every section

// Moving bodies drift along a direction their node's position picks.
void drift(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    const float x = ld_f32(rdram, n + SceneNode::position);
    st_vec3(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a1]), {std::sin(x) * 3.0f, 0.5f, std::cos(x) * 3.0f});
    st_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a2]), 0);
}

struct Level {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    Level(uint32_t moving, uint32_t fixed) {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        for (uint32_t i = 0; i < 12; ++i) st_f32(rdram, 0x80058738 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        st_vec3(rdram, 0x80058720, {0, 0, 0});
        st_u32(rdram, session::arena, 0x80300000);
        st_u32(rdram, SceneTree::serial_counter, 1);
        for (uint32_t i = 0; i < NodeKindEntry::count; ++i) st_u32(rdram, NodeKindEntry::of(i), 1000 + i);
        st_u32(rdram, NodeKindEntry::of(1), 1);
        vesk::add_function_address(motion_fn, drift);
        st_u32(rdram, NodeKindEntry::of(1) + NodeKindEntry::motion, motion_fn);
        // module constants the pass reads
        st_f32(rdram, LevelTimer::step, 1.0f / 30.0f);
        st_f32(rdram, 0x80110070, 0.5f);
        st_f32(rdram, 0x80110074, 1.0e30f);
        st_f32(rdram, 0x80110078, 1.0e30f);
        for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, 0x801100A0 + 4 * i, 1.0e-6f);
        const float normals[6] = {-1, 1, -1, 1, -1, 1};
        for (uint32_t i = 0; i < 6; ++i) st_f32(rdram, 0x80110180 + 4 * i, normals[i]);
        st_f32(rdram, 0x80110198, 1.0e-6f);
        st_f32(rdram, 0x8011019C, -1.0e30f);
        st_f32(rdram, 0x801101A0, 1.0e30f);
        st_f32(rdram, 0x801101A4, 1.0f);
        st_f32(rdram, 0x8011015C, 1.0f);
        st_f32(rdram, 0x80110160, 1.0f);
        st_vec3(rdram, GraphicsBounds::of(0) + GraphicsBounds::corner_1, {-1.5f, -1.5f, -1.5f});
        st_vec3(rdram, GraphicsBounds::of(0) + GraphicsBounds::corner_2, {1.5f, 1.5f, 1.5f});
        call(rdram, &ctx, func_8002C594, {0x80600000u, 0x20000u});
        call(rdram, &ctx, ovl1_func_80121968, {});
        // bodies on a 16 x 10 field, spaced so that neighbours' spheres overlap now and then
        for (uint32_t i = 0; i < moving + fixed; ++i) {
            const uint32_t n = call_u32(rdram, &ctx, ovl1_func_80128864, {0u});
            st_u32(rdram, n + SceneNode::kind, i < moving ? 1u : 2u);
            st_u32(rdram, n + SceneNode::radius, f32_to_bits(1.5f));
            const float x = static_cast<float>(i % 16) * 3.5f, z = static_cast<float>(i / 16) * 3.5f;
            st_vec3(rdram, n + SceneNode::position, {x, static_cast<float>(i % 3), z});
            const uint32_t e = entries + WorldEntry::size * i;
            st_u32(rdram, e + WorldEntry::node, n);
            st_u8(rdram, e + WorldEntry::collides, 1);
            st_f32(rdram, e + WorldEntry::radius, 2.0f);
            call(rdram, &ctx, ovl1_func_80121D1C, {e});
        }
    }
    ~Level() { release_rdram(rdram); }
};

} // namespace

static void BM_CollisionPass(benchmark::State& state) {
    Level level(100, 60);
    for (auto _ : state) call(level.rdram, &level.ctx, ovl1_func_801205F0, {});
}
BENCHMARK(BM_CollisionPass);

