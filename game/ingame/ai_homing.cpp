// The controller of AI type 39: a homing unit steers sideways onto its target
// and, without one, takes the nearest foe in the craft grid. Near the world's
// edge or too fast it takes itself out of the world.
#include "translated_functions.h"

#include "ingame/ai_grid_walk.h"
#include "ingame/ai_object_reads.h"
#include "main/math_common.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/terrain.h"

namespace {
constexpr uint32_t descriptor = 0x801BE450;
constexpr uint32_t class_id = 39;
constexpr uint32_t factory = 0x80145A68;
constexpr uint32_t search_radius = 0x801BE45C; // f32 module data, written by no code

constexpr uint32_t speed_limit = 0x80114BD0, edge_margin = 0x80114BD4;
constexpr uint32_t gain_num = 0x80114BD8, gain_overhead = 0x80114BDC, gain = 0x80114BE0;
constexpr uint32_t steer_low = 0x80114BE4, steer_high = 0x80114BE8;
constexpr uint32_t area_high_x = 0x80294D84;
constexpr uint32_t area_low_z = 0x80294D88, area_high_z = 0x80294D8C;
constexpr uint32_t steer_record = 0x1A0; // u32 record whose f32 +0xC4 is the steering input
constexpr uint32_t steer_value = 0xC4;
constexpr uint32_t steer_bias = 0xB4;    // f32 of the unit
constexpr uint32_t node_excluded = 1;    // scene-node flag: not a homing target

inline float fl(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }

void steer(uint8_t* rdram, uint32_t unit, float v) {
    // Units without a steering record take no steering.
    const uint32_t s = ld_u32(rdram, unit + steer_record);
    if (s != 0) st_f32(rdram, s + steer_value, v);
}

} // namespace

// Registration.
VESK_FUNC(ovl1_func_801459AC) { call(rdram, ctx, ovl1_func_801B4210, {descriptor, class_id, factory}); }

// Attach (slot 5): the base attach, then the pending order promoted.
VESK_FUNC(ovl1_func_801459D8) {
    const uint32_t unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8013A08C, {reg_u32(ctx, a0), reg_u32(ctx, a1), unit});
    call(rdram, ctx, ovl1_func_8016FE28, {unit});
}

// An earlier entry over one data word, which runs as s4 = t3 + 0x685A; the
// update keeps s4 for its caller, so the caller sees that value.
VESK_FUNC(ovl1_func_8014555C) {
    const uint32_t s4_value = add32(static_cast<uint32_t>(ctx->r[vesk::reg::t3]), 0x685Au);
    set_reg(ctx, vesk::reg::s4, s4_value);
    ovl1_func_80145560(rdram, ctx);
    set_reg(ctx, vesk::reg::s4, s4_value);
}

// Per-frame update (slot 6).
VESK_FUNC(ovl1_func_80145560) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + UnitController::unit);
    const float px = ld_f32(rdram, unit + GameObj::x), py = ld_f32(rdram, unit + GameObj::y);
    const float pz = ld_f32(rdram, unit + GameObj::z);
    const uint32_t node = ld_u32(rdram, unit + GameObj::node);
    const float m = fl(rdram, edge_margin);
    if (ld_f32(rdram, unit + GameObj::speed) > fl(rdram, speed_limit) || px - fl(rdram, terrain::bounds_f) < m ||
        fl(rdram, area_high_x) - px < m || pz - fl(rdram, area_low_z) < m || fl(rdram, area_high_z) - pz < m) {
        st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | SceneNode::flag_destroyed);
        return;
    }
    const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, unit + GameObj::target)});
    if (target != 0) {
        const float dx = ld_f32(rdram, target + GameObj::x) - px;
        const float dz = ld_f32(rdram, target + GameObj::z) - pz;
        const float lateral = ld_f32(rdram, node + 0x18) * dx + ld_f32(rdram, node + 0x20) * dz;
        const float h = dx * dx + dz * dz;
        const float k = h != 0.0f ? fl(rdram, gain_num) / gmath::sqrt_of(rdram, ctx, h) : fl(rdram, gain_overhead);
        float v = lateral * fl(rdram, gain) * k - ld_f32(rdram, unit + steer_bias);
        if (v < fl(rdram, steer_low)) v = fl(rdram, steer_low);
        else if (v > fl(rdram, steer_high)) v = fl(rdram, steer_high);
        steer(rdram, unit, v);
        return;
    }
    steer(rdram, unit, 0.0f);
    const float r = fl(rdram, search_radius);
    StackFrame frame(ctx, 0x58);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801B1ECC, {ld_u32(rdram, level_settings::object_grid), px, pz, r, cursor});
    uint32_t best = 0;
    float best_d = r * r;
    for (uint32_t n = ai_grid::next(rdram, cursor); n != 0; n = ai_grid::next(rdram, cursor)) {
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, n)});
        if (o == 0) continue;
        if (ld_u32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::flags) & node_excluded) continue;
        const uint32_t team = ld_u32(rdram, o + GameObj::team);
        if (team == 0) continue;
        if (call_u32(rdram, ctx, ovl1_func_8017020C, {unit, team}) != 0) continue;
        if (call_u32(rdram, ctx, ovl1_func_8017020C, {unit, ld_u32(rdram, o + GameObj::apparent_team)}) != 0) continue;
        const float d = ai_obj::xyz(rdram, o, px, py, pz);
        if (d < best_d) {
            best = o;
            best_d = d;
        }
    }
    uint32_t h = 0;
    if (best != 0) {
        const uint32_t serial = ld_u32(rdram, best + GameObj::serial);
        if (serial != 0) h = (serial << GameObj::serial_shift) | (ld_u32(rdram, best + GameObj::slot) & GameObj::slot_mask);
    }
    st_u32(rdram, unit + GameObj::target, h);
}
