// The animated craft's per-frame update: the dead path of a destroyed or
// uncontrolled pilot, the weapons' camera pass, the four-phase mode cycle with
// the model animation and the step sound, one of three handling regimes, the
// half-step integration and the ground contact.
#include "translated_functions.h"

#include <cmath>

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/session.h"
#include "records/simple_objects.h"

namespace {

constexpr uint32_t cam_word = 0x801BD108, cam_a = 0x801BD128, cam_b = 0x8027D0C0;
constexpr uint32_t cam_p0 = 0x801DFA14, cam_p1 = 0x801DFA18, cam_p2 = 0x801DFA1C;
constexpr uint32_t phase_word = 0x1A0, body_word = 0x1A8, step_half = 0x1B8;
constexpr uint32_t block1 = 0x1C0, block2 = 0x1F4, block3 = 0x228;
constexpr uint32_t anim_scale = 0x1BC; // f32 of the class record

// Module constants by address.
constexpr uint32_t k_fall = 0x80118EF0, k_rate = 0x80118EF4, k_rate0 = 0x80118EF8, k_fwd = 0x80118EFC;
constexpr uint32_t k_cam = 0x80118F00, k_mag = 0x80118F04, k_moving = 0x80118F08, k_anim_base = 0x80118F0C,
                   k_anim_scale = 0x80118F10, k_step = 0x80118F14;
constexpr uint32_t k_g3 = 0x80118F18, k_g2 = 0x80118F1C, k_g1 = 0x80118F20, k_up = 0x80118F24;
constexpr uint32_t k_yaw_g_lo = 0x80118F28, k_yaw_g_hi = 0x80118F2C, k_lim_g = 0x80118F30, k_lim_g0 = 0x80118F34;
constexpr uint32_t k_jump = 0x80118F38, k_yaw_f_lo = 0x80118F3C, k_yaw_f_hi = 0x80118F40, k_lim_f = 0x80118F44,
                   k_lim_f0 = 0x80118F48, k_drag = 0x80118F4C, k_yaw_x_lo = 0x80118F50, k_yaw_x_hi = 0x80118F54;
constexpr uint32_t k_half = 0x80118F58, k_impact = 0x80118F5C, k_speed = 0x80118F60, k_move_a = 0x80118F64,
                   k_move_b = 0x80118F68;

struct V3 {
    float x, y, z;
};
float dot(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
V3 ld3(uint8_t* rdram, uint32_t at) { return {ld_f32(rdram, at), ld_f32(rdram, at + 4), ld_f32(rdram, at + 8)}; }
void st3(uint8_t* rdram, uint32_t at, V3 v) {
    st_f32(rdram, at, v.x);
    st_f32(rdram, at + 4, v.y);
    st_f32(rdram, at + 8, v.z);
}

float clamp(uint8_t* rdram, float v, uint32_t lo, uint32_t hi) {
    if (v < ld_f32(rdram, lo)) return ld_f32(rdram, lo);
    if (v > ld_f32(rdram, hi)) return ld_f32(rdram, hi);
    return v;
}

void sound(uint8_t* rdram, CpuContext* ctx, uint32_t at, uint32_t id, uint32_t a3, uint32_t float_at) {
    call(rdram, ctx, ovl1_func_801AF48C, {at, id, 0u, a3, 0u, ld_u32(rdram, float_at), 200u});
}

void dead_path(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    if (const uint32_t set = ld_u32(rdram, o + GameObj::weapons); set != 0) {
        for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
            const uint32_t slot = set + WeaponSlotSet::weapons + 4 * i;
            const uint32_t w = ld_u32(rdram, slot);
            if ((ld_u32(rdram, set + WeaponSlotSet::fitted) & (1u << i)) == 0 || w == 0) continue;
            st_u32(rdram, slot, 0);
            st_u32(rdram, set + WeaponSlotSet::fitted, ld_u32(rdram, set + WeaponSlotSet::fitted) & ~(1u << i));
            call(rdram, ctx, ovl1_func_801AB65C, {w});
        }
        call(rdram, ctx, func_8003C380, {set});
        st_u32(rdram, o + GameObj::weapons, 0);
    }
    if (o == ld_u32(rdram, ObjPool::player)) {
        st_u32(rdram, cinematic::player_control, 0);
        call(rdram, ctx, ovl1_func_801262A0, {ld_u32(rdram, o + GameObj::entry), 4u});
    }
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, ld_s32(rdram, o + GameObj::hp) >= 0 ? 4 : 32);
}

// The weapons' camera pass; true when an announced weapon of category 63 is fitted.
bool camera_pass(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t set = ld_u32(rdram, o + GameObj::weapons);
    bool k63 = false, switched = false;
    if (set == 0) return false;
    const bool player = o == ld_u32(rdram, ObjPool::player);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        if ((ld_u32(rdram, set + WeaponSlotSet::announced) & (1u << i)) == 0) continue;
        const uint32_t w = (ld_u32(rdram, set + WeaponSlotSet::fitted) & (1u << i)) != 0
                               ? ld_u32(rdram, set + WeaponSlotSet::weapons + 4 * i)
                               : 0;
        if (w == 0) continue;
        const uint32_t focus = call_u32(rdram, ctx, ovl1_func_80127B4C, {});
        if (ld_s32(rdram, ingame::camera_mode) == 3) continue;
        const int32_t phase = ld_s32(rdram, o + phase_word);
        const bool mode4 = ld_u8(rdram, Session::game_mode) == 4;
        if (ld_u8(rdram, ld_u32(rdram, w) + 4) == 63) {
            k63 = true;
            if (mode4) continue;
            if (phase == 0) {
                st_u32(rdram, cam_a, ld_u32(rdram, cam_p0));
                st_f32(rdram, cam_b, gmath::neg(ld_f32(rdram, cam_p2)));
            }
            if (player && !switched) {
                switched = true;
                call(rdram, ctx, ovl1_func_801262A0, {focus, 0u});
                call(rdram, ctx, ovl1_func_8015B878, {FlashRec::at});
            }
        } else {
            if (mode4) {
                st_u32(rdram, cam_word, ld_u32(rdram, k_cam));
                st_u32(rdram, ingame::zoom_input, 0);
                continue;
            }
            if (phase == 2 && !k63) {
                st_u32(rdram, cam_a, ld_u32(rdram, cam_p1));
                st_u32(rdram, cam_b, ld_u32(rdram, cam_p2));
            }
            if (player && !switched) {
                st_u32(rdram, cam_word, ld_u32(rdram, k_cam));
                st_u32(rdram, ingame::zoom_input, 0);
                switched = true;
                call(rdram, ctx, ovl1_func_801262A0, {focus, 1u});
                call(rdram, ctx, ovl1_func_8015B878, {FlashRec::at});
            }
        }
    }
    return k63;
}

// The drive acceleration (T - V) * r, limited to length w8.
V3 limited(uint8_t* rdram, CpuContext* ctx, V3 d, float r, float w8, uint32_t num, uint32_t num0) {
    V3 a{d.x * r, d.y * r, d.z * r};
    const float aa = dot(a, a);
    if (aa > w8 * w8) {
        const float len = gmath::sqrt_of(rdram, ctx, aa);
        const float q = len != 0.0f ? ld_f32(rdram, num) / len : ld_f32(rdram, num0);
        const float s = w8 * q;
        a = {a.x * s, a.y * s, a.z * s};
    }
    return a;
}

} // namespace

VESK_FUNC(ovl1_func_801712E0) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t dt_bits = reg_u32(ctx, a1);
    const float dt = bits_to_f32(dt_bits);
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    if ((ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0 || ld_u32(rdram, o + GameObj::controller) == 0) {
        dead_path(rdram, ctx, o);
        return;
    }
    // without a body there is nothing to move
    const uint32_t body = ld_u32(rdram, o + body_word);
    if (body == 0) return;
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    const float r = dt != 0.0f ? ld_f32(rdram, k_rate) / dt : ld_f32(rdram, k_rate0);
    StackFrame frame(ctx, 0x60);
    const uint32_t g_at = frame.at(0x18), n_at = frame.at(0x1C), np_at = frame.at(0x28), i_at = frame.at(0x34);
    const uint32_t pos = node + SceneNode::position;
    call(rdram, ctx, ovl1_func_8012E2DC, {ld_f32(rdram, pos), ld_f32(rdram, pos + 8), g_at, n_at});
    const float g = ld_f32(rdram, g_at);
    const V3 n = ld3(rdram, n_at);
    const float t = ld_f32(rdram, body + 0xC4), a = ld_f32(rdram, body + 0xC8), s = ld_f32(rdram, body + 0xCC);
    const float f = ld_s32(rdram, body + 0xD4) != 0 ? ld_f32(rdram, k_fwd) : ld_f32(rdram, body + 0xD0);
    const bool jump = ld_s32(rdram, body + 0xD8) > 0;
    const bool k63 = camera_pass(rdram, ctx, o);
    const float mag = s * s + f * f;
    const float m = mag < ld_f32(rdram, k_mag) ? mag : ld_f32(rdram, k_mag);
    const uint32_t vel = o + GameObj::velocity, omega = o + 0xB0, force = o + 0xBC, torque = o + 0xC8;
    V3 v = ld3(rdram, vel);
    const V3 r0 = ld3(rdram, node + 0x18), r2 = ld3(rdram, node + 0x30);
    const float vf = dot(v, r2), vl = dot(v, r0);

    // Animation end, then the mode cycle.
    const uint8_t shown = ld_u8(rdram, node + SceneNode::anim_code);
    if (shown == 10 && ld_u8(rdram, node + SceneNode::anim_state) == 8) {
        st_u8(rdram, node + SceneNode::anim_code, 0);
        st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | SceneNode::flag_destroyed);
    }
    // The rate sits in the high nibble: only the code's bits tell a shown animation.
    const uint32_t q = (shown & 0xEu) >= 10 ? 0u : (shown & 0xEu);
    uint32_t code = ld_u8(rdram, node + SceneNode::anim_code), variant = ld_u8(rdram, node + SceneNode::anim_state);
    float k = 0.0f;
    const uint32_t clock = node + SceneNode::anim_phase;
    const uint32_t phase_at = o + phase_word;
    const bool contact = (ld_u32(rdram, body + 0x104) & 0x80) != 0;
    switch (ld_s32(rdram, phase_at)) {
    case 0:
        if (!contact) {
            code = 0;
        } else if (k63) {
            code = 0x26, variant = 0;
            st_s16(rdram, clock, 0);
            st_s32(rdram, phase_at, 1);
        } else if (!(ld_f32(rdram, o + GameObj::speed) > ld_f32(rdram, k_moving))) {
            code = 0, variant = 2;
            st_s16(rdram, clock, 0);
        } else if (std::fabs(vf) > std::fabs(vl)) {
            code = vf > 0.0f ? 4 : 5, variant = 4;
            k = ld_f32(rdram, cls + anim_scale) * std::fabs(vf);
        } else {
            code = vl > 0.0f ? 4 : 5, variant = 7;
            k = ld_f32(rdram, cls + anim_scale) * std::fabs(vl);
        }
        break;
    case 1:
        if (q != 0) {
            code = 0x26, variant = 0;
        } else {
            code = 0, variant = 3;
            st_s32(rdram, phase_at, 2);
        }
        break;
    case 2:
        if (k63) {
            code = 0, variant = 3;
        } else {
            code = 0x26, variant = 1;
            st_s16(rdram, clock, 0);
            st_s32(rdram, phase_at, 3);
        }
        break;
    case 3:
        if (q != 0) {
            code = 0x26, variant = 1;
        } else {
            code = 0, variant = 2;
            st_s32(rdram, phase_at, 0);
        }
        break;
    default: break;
    }
    uint32_t packed = add32(code, mul32(16, static_cast<uint32_t>(trunc_to_s32((ld_f32(rdram, k_anim_base) + k) * ld_f32(rdram, k_anim_scale)))));
    if (static_cast<int32_t>(packed) >= 256) packed |= 0xFF0;
    st_u8(rdram, node + SceneNode::anim_code, static_cast<uint8_t>(packed));
    st_u8(rdram, node + SceneNode::anim_state, static_cast<uint8_t>(variant));

    // Step sound at each half of the animation clock while moving sideways.
    if (vl != 0.0f) {
        const int32_t half = ld_s16(rdram, clock) >= 0x200 ? 1 : 0;
        if (half != ld_s32(rdram, o + step_half)) {
            st_s32(rdram, o + step_half, half);
            const bool player_node = (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_player) != 0;
            sound(rdram, ctx, ld_u32(rdram, node + SceneNode::object), 0x67, player_node ? static_cast<uint32_t>(-15) : 85u, k_step);
        }
    }

    // Regime.
    uint32_t blk = block3, gain = k_g3;
    if (contact) {
        if (ld_s32(rdram, phase_at) != 0)
            blk = block1, gain = k_g1;
        else
            blk = block2, gain = k_g2;
    }
    float w[13];
    for (uint32_t i = 0; i < 13; ++i) w[i] = ld_f32(rdram, o + blk + 4 * i);
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, force + 4 * i, ld_u32(rdram, SimpleObj::gravity + 4 * i));
    const V3 om = ld3(rdram, omega);
    const uint32_t bflags = ld_u32(rdram, body + 0x104);
    const auto yaw = [&](uint32_t lo, uint32_t hi) {
        const float tau = m * (w[10] - w[9]) + w[9];
        if (tau > 0.0f) st_f32(rdram, torque + 4, clamp(rdram, t - om.y / tau, lo, hi) * w[11]);
    };
    const auto target = [&]() {
        const float fs = f * (f > 0.0f ? w[5] : w[6]), ss = s * w[7];
        return V3{r2.x * fs + r0.x * ss, r2.y * fs + r0.y * ss, r2.z * fs + r0.z * ss};
    };
    const auto add_force = [&](V3 add) {
        const V3 cur = ld3(rdram, force);
        st3(rdram, force, {cur.x + add.x, cur.y + add.y, cur.z + add.z});
    };
    if ((bflags & 0x80) != 0) {
        float tx = gmath::neg(w[0]) * om.x, tz = gmath::neg(w[0]) * om.z;
        st3(rdram, np_at, {n.x, n.y + ld_f32(rdram, k_up), n.z});
        call(rdram, ctx, func_80031750, {np_at, np_at});
        const V3 np = ld3(rdram, np_at);
        tx = tx - w[1] * dot(np, r2);
        tz = tz + w[1] * dot(np, r0);
        tx = tx + (a * w[2] * w[1] * ld_f32(rdram, gain) - w[1] * w[3] * f);
        tz = tz + w[1] * w[4] * s;
        st_f32(rdram, torque, tx);
        st_f32(rdram, torque + 8, tz);
        yaw(k_yaw_g_lo, k_yaw_g_hi);
        V3 tt = target();
        const float tn = dot(tt, n);
        tt = {tt.x - n.x * tn, tt.y - n.y * tn, tt.z - n.z * tn};
        add_force(limited(rdram, ctx, {tt.x - v.x, tt.y - v.y, tt.z - v.z}, r, w[8], k_lim_g, k_lim_g0));
        if (jump && w[12] > 0.0f) {
            if (const uint32_t at = ld_u32(rdram, node + SceneNode::object); at != 0) sound(rdram, ctx, at, 0x51, 0x50, k_jump);
            const float js = r * w[12];
            add_force({np.x * js, np.y * js, np.z * js});
        }
    } else if ((bflags & 0x4) != 0) {
        float tx = gmath::neg(w[0]) * om.x, tz = gmath::neg(w[0]) * om.z;
        tx = tx - w[1] * r2.y;
        tz = tz + w[1] * r0.y;
        tx = tx + (a * w[2] * w[1] - w[1] * w[3] * f);
        tz = tz + w[1] * w[4] * s;
        st_f32(rdram, torque, tx);
        st_f32(rdram, torque + 8, tz);
        yaw(k_yaw_f_lo, k_yaw_f_hi);
        const V3 tt = target();
        add_force(limited(rdram, ctx, {tt.x - v.x, 0.0f, tt.z - v.z}, r, w[8], k_lim_f, k_lim_f0));
        if (v.y < 0.0f) st_f32(rdram, force + 4, ld_f32(rdram, force + 4) + ld_f32(rdram, k_drag) * v.y * v.y);
    } else {
        if (v.y < ld_f32(rdram, k_fall)) st_u32(rdram, body + 0x104, bflags | 0x4);
        st_f32(rdram, torque, 0.0f);
        st_f32(rdram, torque + 8, 0.0f);
        yaw(k_yaw_x_lo, k_yaw_x_hi);
    }

    // Half-step integration.
    const float h = ld_f32(rdram, k_half) * dt;
    const auto step = [&](uint32_t to, uint32_t by, float scale) {
        const V3 x = ld3(rdram, to), y = ld3(rdram, by);
        st3(rdram, to, {x.x + y.x * scale, x.y + y.y * scale, x.z + y.z * scale});
    };
    step(omega, torque, h);
    call(rdram, ctx, ovl1_func_801226D4, {node + SceneNode::local, node + SceneNode::local, omega, dt_bits});
    step(omega, torque, h);
    step(vel, force, h);
    step(pos, vel, dt);
    step(vel, force, h);

    // Ground contact.
    if (g < ld_f32(rdram, pos + 4)) {
        st_u32(rdram, body + 0x104, ld_u32(rdram, body + 0x104) & ~0x80u);
    } else {
        v = ld3(rdram, vel);
        const V3 r1 = ld3(rdram, node + 0x24);
        const float ki = ld_f32(rdram, k_impact);
        const V3 imp{v.x + r1.x * ki, v.y + r1.y * ki, v.z + r1.z * ki};
        if (dot(imp, n) < 0.0f) {
            st3(rdram, i_at, imp);
            call(rdram, ctx, ovl1_func_80131BC4, {node, 0u, i_at, n_at, 0u});
        }
        const uint32_t fl = ld_u32(rdram, body + 0x104);
        if ((fl & 0x80) == 0) st_u32(rdram, body + 0x104, (fl & ~0x4u) | 0x80);
        v = ld3(rdram, vel);
        const float vn = dot(v, n);
        st3(rdram, vel, {v.x - n.x * vn, v.y - n.y * vn, v.z - n.z * vn});
        st_f32(rdram, pos + 4, g);
    }

    // Speed, terrain cells, world centre, the class's own step.
    v = ld3(rdram, vel);
    const float speed = gmath::sqrt_of(rdram, ctx, dot(v, v));
    st_f32(rdram, o + GameObj::speed, speed);
    st_f32(rdram, o + GameObj::speed_derived, speed > ld_f32(rdram, k_speed) ? ld_f32(rdram, k_move_a) : ld_f32(rdram, k_move_b));
    call(rdram, ctx, ovl1_func_801857EC, {o, dt_bits});
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    if (entry != 0) {
        call(rdram, ctx, func_8003190C, {o + GameObj::position, entry + 8, node + SceneNode::local});
    } else {
        StackFrame wf(ctx, 0x48);
        const uint32_t mtx = wf.at(0x18);
        call(rdram, ctx, ovl1_func_8012948C, {mtx, node, 0u});
        call(rdram, ctx, func_8003190C, {o + GameObj::position, node + SceneNode::centre, mtx});
    }
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, 41, {dt_bits});
}
