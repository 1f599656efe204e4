// The lift vehicle: hovers at its ordinary height or at a raised one it
// climbs to on request, with its own drive, self-levelling and height hold,
// and an engine loop that plays only near the viewer.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/camera.h"
#include "records/ingame.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t fixed_throttle = 0x8011C030, q_cap = 0x8011C034, turn_min = 0x8011C038;
constexpr uint32_t strafe_min = 0x8011C03C, strafe_max = 0x8011C040, drive_min = 0x8011C044, drive_max = 0x8011C048;
constexpr uint32_t height_gain = 0x8011C04C, vmin = 0x8011C050, vmax = 0x8011C054;
constexpr uint32_t low_lo = 0x8011C058, low_hi = 0x8011C05C, lowered_f = 0x8011C060, climb_f = 0x8011C064;
constexpr uint32_t high_lo = 0x8011C068, high_hi = 0x8011C06C, hearing2 = 0x8011C070;
} // namespace k

constexpr uint32_t sound_range = 0x96;
constexpr uint32_t node_flag_raised = 0x1;

enum : int32_t { lowered = 0, climbing = 1, raised = 2, lowering = 3 };

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void cycle_sound(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t id_at, uint32_t float_at) {
    const uint32_t id = ld_u16(rdram, ld_u32(rdram, c + GameObj::class_info) + id_at);
    call(rdram, ctx, ovl1_func_801AF48C, {c, id, 0u, 0x50u, 0u, ld_u32(rdram, float_at), sound_range});
}

} // namespace

// Constructor (object, scene node, class record): settles at the ordinary height first.
VESK_FUNC(ovl1_func_8018E038) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80187630, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, LiftCraft::vtable_address);
    st_s32(rdram, o + Craft::mode, lowering);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_8018E07C) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80189BA4, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_8018E074) { ret_u32(ctx, 0); }

// Update (object, dt).
VESK_FUNC(ovl1_func_8018D960) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t body = body_of(rdram, c);
    const uint32_t node = node_of(rdram, c);
    const uint32_t M = node + SceneNode::local;
    const uint32_t info = ld_u32(rdram, c + GameObj::class_info);
    // 1.
    const float u = ld_s32(rdram, body + DriveInputs::fixed) != 0 ? f(rdram, k::fixed_throttle)
                                                                   : f(rdram, body + DriveInputs::throttle);
    float q = u * u;
    if (q > f(rdram, k::q_cap)) q = f(rdram, k::q_cap);
    // 2.
    Vec3 w = v3(rdram, c + Craft::spin);
    const float l0 = f(rdram, c + DrivenCraft::turn_idle);
    const float L = l0 + (f(rdram, c + DrivenCraft::turn_full) - l0) * q;
    if (L > 0.0f) {
        const float e = clampf(f(rdram, body + DriveInputs::turn) - w.y / L, f(rdram, k::turn_min), f(rdram, k::q_cap));
        w.y = w.y + dt * f(rdram, c + DrivenCraft::turn_response) * e;
    }
    // 3.
    const float kd = f(rdram, c + DrivenCraft::damping) * dt;
    w.x = w.x - kd * w.x;
    w.z = w.z - kd * w.z;
    const float s = dt * f(rdram, c + DrivenCraft::stiffness);
    w.x = w.x - s * f(rdram, M + 0x1C);
    w.z = w.z + s * f(rdram, M + 0x04);
    put(rdram, c + Craft::spin, w);
    // 4.
    StackFrame frame(ctx, 0x30);
    const uint32_t loc = frame.at(0x18);
    call(rdram, ctx, func_800316D4, {loc, c + GameObj::velocity, M});
    Vec3 lv = v3(rdram, loc);
    const float V = u > 0.0f ? f(rdram, c + DrivenCraft::top_forward) : f(rdram, c + DrivenCraft::top_reverse);
    const float a = f(rdram, c + DrivenCraft::traction) * dt;
    const float ts = f(rdram, c + DrivenCraft::top_strafe);
    if (ts > 0.0f) {
        const float e = clampf(f(rdram, body + DriveInputs::strafe) - lv.x / ts, f(rdram, k::strafe_min), f(rdram, k::strafe_max));
        lv.x = lv.x + a * e;
    }
    if (V > 0.0f) {
        const float e = clampf(u - lv.z / V, f(rdram, k::drive_min), f(rdram, k::drive_max));
        lv.z = lv.z + a * e;
    }
    lv.y = lv.y - dt * lv.y;
    put(rdram, loc, lv);
    call(rdram, ctx, func_80031658, {c + GameObj::velocity, loc, M});
    // 5.
    const Vec3 P = v3(rdram, node + SceneNode::position);
    const float h = call_f32(rdram, ctx, ovl1_func_8012E09C, {P.x, P.z});
    const float E = (P.y - f(rdram, c + DrivenCraft::hover)) - h;
    const float vy = clampf(E * f(rdram, k::height_gain), f(rdram, k::vmin), f(rdram, k::vmax)) *
                     f(rdram, c + DrivenCraft::lift_thrust) * dt;
    st_f32(rdram, c + GameObj::vy, vy);
    // 6.
    call(rdram, ctx, ovl1_func_801226D4, {M, M, c + Craft::spin, dt});
    const Vec3 v = v3(rdram, c + GameObj::velocity);
    put(rdram, node + SceneNode::position, add(v3(rdram, node + SceneNode::position), scale(v, dt)));
    st_f32(rdram, c + GameObj::speed, gmath::sqrt_of(rdram, ctx, dot(v, v)));
    // 7.
    const uint32_t req = body + CraftBody::hold;
    auto take = [&]() {
        if (ld_u32(rdram, req) == 0) return false;
        st_u32(rdram, req, 0);
        return true;
    };
    int32_t st = ld_s32(rdram, c + Craft::mode);
    const uint32_t flags_at = node + SceneNode::flags;
    if (st == climbing || st == raised) {
        if (st == climbing && f(rdram, k::high_lo) < E && E < f(rdram, k::high_hi)) {
            st = raised;
            st_u32(rdram, flags_at, ld_u32(rdram, flags_at) | node_flag_raised);
        }
        // a request reverses a climb at once
        if (take()) {
            st = lowering;
            st_u32(rdram, c + DrivenCraft::hover, ld_u32(rdram, info + DrivenClass::hover));
            st_u32(rdram, flags_at, ld_u32(rdram, flags_at) & ~node_flag_raised);
        }
    } else if (st == lowering || st == lowered) {
        if (st == lowering && f(rdram, k::low_lo) < E && E < f(rdram, k::low_hi)) {
            st = lowered;
            cycle_sound(rdram, ctx, c, LiftCraft::class_lowered_sound, k::lowered_f);
        }
        if (take()) {
            st = climbing;
            cycle_sound(rdram, ctx, c, LiftCraft::class_climb_sound, k::climb_f);
            st_u32(rdram, c + DrivenCraft::hover, ld_u32(rdram, info + LiftCraft::class_raised_hover));
        }
    }
    st_s32(rdram, c + Craft::mode, st);
    // 8.
    if (!(ld_u32(rdram, flags_at) & SceneNode::flag_destroyed)) {
        const Vec3 d = sub(v3(rdram, c + GameObj::position), v3(rdram, ingame::main_view + ViewRec::eye));
        if (dot(d, d) < f(rdram, k::hearing2)) call(rdram, ctx, ovl1_func_8018DF58, {c});
        else call(rdram, ctx, ovl1_func_8018DFE8, {c});
    }
    // 9.
    call(rdram, ctx, ovl1_func_801859BC, {c, dt});
}

// Engine sound on: a slot for the class's loop, placed at the craft.
VESK_FUNC(ovl1_func_8018DF58) {
    const uint32_t c = reg_u32(ctx, a0);
    const uint32_t id = ld_u16(rdram, ld_u32(rdram, c + GameObj::class_info) + DrivenClass::hum);
    if (id == 0) return;
    const uint32_t slot_at = c + DrivenCraft::hum_slot;
    if (ld_s32(rdram, slot_at) == -1) {
        const bool player = (ld_u32(rdram, node_of(rdram, c) + SceneNode::flags) & SceneNode::flag_player) != 0;
        const int32_t s = call_s32(rdram, ctx, func_800354CC, {id, 0u, player ? 0x41u : 0x55u, slot_at, 0u});
        st_s32(rdram, slot_at, s);
        if (s == -1) return;
    }
    call(rdram, ctx, ovl1_func_801AF5D8, {c, static_cast<uint32_t>(ld_s32(rdram, slot_at)), 1.0f, sound_range});
}

VESK_FUNC(ovl1_func_8018DFE8) {
    const uint32_t c = reg_u32(ctx, a0);
    const int32_t s = ld_s32(rdram, c + DrivenCraft::hum_slot);
    if (s == -1) return;
    call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(s)});
    st_s32(rdram, c + DrivenCraft::hum_slot, -1);
}

VESK_FUNC(ovl1_func_8018E02C) { st_s32(rdram, reg_u32(ctx, a0) + DrivenCraft::hum_slot, -1); }
