#include <benchmark/benchmark.h>

#include <vector>

#include "records/display.h"
#include "records/effects.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/function_patch.h"
#include "vesk/sections.h"

namespace {

using namespace vesk;

struct Patch {
    Patch(TranslatedFunction f, TranslatedFunction to) : fn(reinterpret_cast<void*>(f)) {
        patch_function_jump(fn, reinterpret_cast<void*>(to), &saved);
    }
    ~Patch() { write_code_bytes(fn, saved, nullptr); }
    void* fn;
    PatchBytes saved{};
};

void visible(uint8_t*, CpuContext* ctx) { ctx->r[reg::v0] = 0; }
void no_contact(uint8_t*, CpuContext* ctx) { ctx->r[reg::v0] = 0; }

constexpr uint32_t fr = 0x80500000, view = 0x80501000, dl0 = 0x80600000, mtx0 = 0x80680000;
constexpr uint32_t templ = 0x80502000, nodes = 0x80510000;

// One frame's effects: 250 playing effects, a full particle buffer (512) and
// 160 debris pieces, all in front of the camera.
struct Frame {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    Patch cull{func_800304F4, visible}, contact{ovl1_func_8012D140, no_contact};
    std::vector<uint32_t> particles, debris;

    Frame() {
        init_context(&ctx);
        ctx.r[reg::sp] = sext32(0x80700000);
        st_u32(rdram, DisplayState::at + DisplayState::frame, fr);
        st_u32(rdram, DisplayState::at + DisplayState::view, view);
        st_f32(rdram, DisplayState::at + DisplayState::aspect_quotient, 0.75f);
        st_f32(rdram, view + ViewRecord::near_dist, 1.0f);
        st_f32(rdram, view + ViewRecord::far_dist, 1000.0f);
        st_f32(rdram, view + ViewRecord::size_factor, 1.0f);
        st_f32(rdram, view + ViewRecord::frustum_x, 1000.0f);
        st_f32(rdram, view + ViewRecord::frustum_y, 1000.0f);
        st_f32(rdram, view + ViewRecord::fog_depth, 1000.0f);
        for (uint32_t i = 0; i < 16; ++i) st_f32(rdram, view + ViewRecord::view_matrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        for (uint32_t i = 0; i < 12; ++i) st_f32(rdram, 0x80058738 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        const float consts[] = {0.25f, 10.0f, 0.5f, 6.25f, 0.5f, 100.0f}; // particle draw
        for (uint32_t i = 0; i < 6; ++i) st_f32(rdram, 0x80118650 + 4 * i, consts[i]);
        st_f32(rdram, 0x801186E0, 0.01f), st_f32(rdram, 0x801186E4, 100.0f);
        st_f32(rdram, 0x801186F0, 16.0f), st_f32(rdram, 0x801186F4, 2.0f), st_f32(rdram, 0x801186F8, 0.0625f);
        st_f32(rdram, 0x801186FC, 0.5f), st_f32(rdram, 0x80118700, 100.0f), st_f32(rdram, 0x8011877C, 16.0f);
        for (uint32_t k = 8; k < 15; ++k) st_u32(rdram, 0x801C90B4 + 4 * k, 0x80503000);

        // Effects: the base class's update and draw through its vtable.
        add_function_address(0x801652F4, ovl1_func_801652F4);
        add_function_address(0x80164B80, ovl1_func_80164B80);
        const uint32_t vt = EffectInstance::base_vtable;
        st_u16(rdram, vt + EffectInstance::entry_update, 0), st_u32(rdram, vt + EffectInstance::entry_update + 4, 0x801652F4);
        st_u16(rdram, vt + EffectInstance::entry_draw, 0), st_u32(rdram, vt + EffectInstance::entry_draw + 4, 0x80164B80);
        st_f32(rdram, templ + EffectTemplate::rate, 30.0f);
        for (uint32_t i = 0; i < effect_pool::count; ++i) {
            const uint32_t m = effect_pool::slots + effect_pool::slot_size * i, n = nodes + SceneNode::size * i;
            const uint32_t e = effect_pool::active + effect_pool::entry_size * i;
            st_u8(rdram, e + effect_pool::entry_in_use, 1);
            st_u32(rdram, e + effect_pool::entry_instance, m);
            st_u32(rdram, m + EffectInstance::templ, templ);
            st_u32(rdram, m + EffectInstance::node, n);
            st_f32(rdram, m + EffectInstance::lifetime, 1.0e9f);
            st_u32(rdram, m + EffectInstance::vtable, vt);
            // Classes whose draw never ends the effect (the strip classes set the age to the lifetime).
            constexpr uint16_t classes[] = {420, 421, 422, 427, 431, 500, 501};
            st_u16(rdram, n + 0x0C, classes[i % 7]);
            st_f32(rdram, n + 0x3C, static_cast<float>(i % 17)), st_f32(rdram, n + 0x44, 20.0f + static_cast<float>(i % 13));
            st_f32(rdram, n + 0x70, 3.0f);
        }
        // Particles and debris.
        call(rdram, &ctx, ovl1_func_80167338, {ParticleBuffer::at});
        call(rdram, &ctx, ovl1_func_80167D24, {DebrisBuffer::at});
        constexpr uint32_t pos = 0x80504000, vel = 0x80504010;
        for (uint32_t i = 0; i < ParticleBuffer::capacity; ++i) {
            st_vec3(rdram, pos, {static_cast<float>(i % 23) - 11.0f, static_cast<float>(i % 7), 10.0f + static_cast<float>(i % 50)});
            st_vec3(rdram, vel, {1.0f, 2.0f, -0.5f});
            call(rdram, &ctx, ovl1_func_80167274, {ParticleBuffer::at, i % 15, 20u, pos, vel});
        }
        for (uint32_t i = 0; i < DebrisBuffer::capacity; ++i) {
            st_vec3(rdram, pos, {static_cast<float>(i % 19) - 9.0f, 5.0f, 15.0f + static_cast<float>(i % 40)});
            st_vec3(rdram, vel, {0.5f, 3.0f, 0.25f});
            call(rdram, &ctx, ovl1_func_80167ACC, {DebrisBuffer::at, pos, vel});
        }
        for (uint32_t o = 0; o < ParticleBuffer::size; o += 4) particles.push_back(ld_u32(rdram, ParticleBuffer::at + o));
        for (uint32_t o = 0; o < DebrisBuffer::size; o += 4) debris.push_back(ld_u32(rdram, DebrisBuffer::at + o));
    }
    ~Frame() { release_rdram(rdram); }

    // The buffers as they were, so every frame ages the same particles.
    void restore() {
        for (uint32_t i = 0; i < particles.size(); ++i) st_u32(rdram, ParticleBuffer::at + 4 * i, particles[i]);
        for (uint32_t i = 0; i < debris.size(); ++i) st_u32(rdram, DebrisBuffer::at + 4 * i, debris[i]);
    }
    void run() {
        st_u32(rdram, fr + FrameRecord::list_a_ptr, dl0);
        st_u32(rdram, fr + FrameRecord::matrix_ptr, mtx0);
        const uint32_t step = f32_to_bits(1.0f / 30.0f);
        set_f32(&ctx, 12, 1.0f / 30.0f);
        ovl1_func_80165248(rdram, &ctx);
        call(rdram, &ctx, ovl1_func_801651C8, {0u});
        call(rdram, &ctx, ovl1_func_80167158, {ParticleBuffer::at, step});
        call(rdram, &ctx, ovl1_func_80166BD0, {ParticleBuffer::at});
        call(rdram, &ctx, ovl1_func_80167380, {DebrisBuffer::at, step});
        call(rdram, &ctx, ovl1_func_8016765C, {DebrisBuffer::at});
    }
};

} // namespace

static void BM_EffectsFrame(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        f.restore();
        f.run();
    }
    benchmark::DoNotOptimize(ld_u32(f.rdram, fr + FrameRecord::list_a_ptr));
}
BENCHMARK(BM_EffectsFrame);
