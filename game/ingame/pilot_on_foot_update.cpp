// The pilot on foot's per-frame update: the body animation by pose state,
// footsteps and the jump sound, ground, canopy and free-fall control from one
// of its three motion blocks, the half-step integration and the ground
// contact; and its command list.
#include <cmath>

#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/pilot_on_foot.h"
#include "records/simple_objects.h"

using namespace craft;

namespace {

using P = PilotOnFoot;

namespace k {
constexpr uint32_t fall = 0x8011C8B0, rate = 0x8011C8B4, rate0 = 0x8011C8B8, run = 0x8011C8BC, cap = 0x8011C8C0;
constexpr uint32_t moving = 0x8011C8C4, anim_base = 0x8011C8C8, anim_scale = 0x8011C8CC, step = 0x8011C8D0;
constexpr uint32_t up = 0x8011C8D4, yaw_g_lo = 0x8011C8D8, yaw_g_hi = 0x8011C8DC, lim_g = 0x8011C8E0,
                   lim_g0 = 0x8011C8E4, jump = 0x8011C8E8;
constexpr uint32_t yaw_a_lo = 0x8011C8EC, yaw_a_hi = 0x8011C8F0, lim_a = 0x8011C8F4, lim_a0 = 0x8011C8F8,
                   drag = 0x8011C8FC;
constexpr uint32_t yaw_f_lo = 0x8011C900, yaw_f_hi = 0x8011C904, half = 0x8011C908, impact = 0x8011C90C;
} // namespace k

constexpr uint32_t force_at = GameObj::motion + BodyProps::vec_30;  // +0xBC
constexpr uint32_t torque_at = GameObj::motion + BodyProps::vec_3c; // +0xC8

float clamp(uint8_t* rdram, float v, uint32_t lo, uint32_t hi) {
    if (v < f(rdram, lo)) return f(rdram, lo);
    if (v > f(rdram, hi)) return f(rdram, hi);
    return v;
}

// The drive toward w, limited to length b8.
Vec3 limited(uint8_t* rdram, CpuContext* ctx, Vec3 D, float b8, uint32_t num, uint32_t num0) {
    const float dd = dot(D, D);
    if (!(dd > b8 * b8)) return D;
    const float len = gmath::sqrt_of(rdram, ctx, dd);
    const float q = len != 0.0f ? f(rdram, num) / len : f(rdram, num0);
    return scale(D, b8 * q);
}

} // namespace

// Per-frame update (this, dt).
VESK_FUNC(ovl1_func_801927B0) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t dt_bits = reg_u32(ctx, a1);
    const float dt = bits_to_f32(dt_bits);
    const uint32_t node = node_of(rdram, o);
    const uint32_t body = body_of(rdram, o);
    // without a body there is nothing to steer
    if (body == 0) {
        call(rdram, ctx, ovl1_func_801859BC, {o, dt_bits});
        return;
    }
    const uint32_t M = node + SceneNode::local;
    // 1., 2.
    const float kr = dt != 0.0f ? f(rdram, k::rate) / dt : f(rdram, k::rate0);
    StackFrame frame(ctx, 0x60);
    const uint32_t g_at = frame.at(0x18), n_at = frame.at(0x1C), np_at = frame.at(0x28), u_at = frame.at(0x34);
    call(rdram, ctx, ovl1_func_8012E2DC, {f(rdram, M + 0x24), f(rdram, M + 0x2C), g_at, n_at});
    const float g = f(rdram, g_at);
    const Vec3 n = v3(rdram, n_at);
    // 3.
    const float turn = f(rdram, body + CraftBody::steering), lean = f(rdram, body + CraftBody::pitch);
    const float strafe = f(rdram, body + CraftBody::lateral);
    const float forward = ld_s32(rdram, body + P::run) > 0 ? f(rdram, k::run) : f(rdram, body + CraftBody::forward);
    const bool jump = ld_s32(rdram, body + P::jump) > 0;
    const float mag = forward * forward + strafe * strafe;
    const float m = mag < f(rdram, k::cap) ? mag : f(rdram, k::cap);
    // 4.
    Vec3 v = v3(rdram, o + GameObj::velocity);
    const Vec3 R0 = v3(rdram, M), R2 = v3(rdram, M + 0x18);
    const float fwd = dot(v, R2), side = dot(v, R0);
    // 5. animation by pose state
    const uint8_t code = ld_u8(rdram, node + SceneNode::anim_code);
    const bool running = (code & 0xE) < 0xA && (code & 0xE) != 0;
    const bool no_ctl = ld_u32(rdram, o + GameObj::controller) == 0;
    const bool on_ground = (ld_u32(rdram, body + CraftBody::flags) & P::flag_ground) != 0;
    const uint32_t pose_at = o + P::pose, phase_at = node + SceneNode::anim_phase;
    uint32_t a = ld_u8(rdram, node + SceneNode::anim_state), md = 0;
    float e = 0.0f;
    switch (ld_s32(rdram, pose_at)) {
    case 0:
        if (!on_ground) {
            md = 0;
        } else if (no_ctl) {
            a = 0, md = 0x26;
            st_s16(rdram, phase_at, 0);
            st_s32(rdram, pose_at, 1);
        } else if (!(f(rdram, o + GameObj::speed) > f(rdram, k::moving))) {
            a = 2, md = 0;
            st_s16(rdram, phase_at, 0);
        } else {
            const float r = f(rdram, ld_u32(rdram, o + GameObj::class_info) + P::class_walk_rate);
            if (std::fabs(fwd) > std::fabs(side)) {
                a = 4, e = r * std::fabs(fwd), md = fwd > 0.0f ? 4 : 5;
            } else {
                a = 7, e = r * std::fabs(side), md = side > 0.0f ? 4 : 5;
            }
        }
        break;
    case 1:
        if (running) {
            a = 0, md = 0x26;
        } else {
            a = 3, md = 0;
            st_s32(rdram, pose_at, 2);
        }
        break;
    case 2:
        if (no_ctl) {
            a = 3, md = 0;
        } else {
            a = 1, md = 0x26;
            st_s16(rdram, phase_at, 0);
            st_s32(rdram, pose_at, 3);
        }
        break;
    case 3:
        if (running) {
            a = 1, md = 0x26;
            st_s16(rdram, phase_at, 0);
        } else {
            a = 2, md = 0;
            st_s32(rdram, pose_at, 0);
        }
        break;
    default: break;
    }
    uint32_t packed = add32(static_cast<uint32_t>(trunc_to_s32((f(rdram, k::anim_base) + e) * f(rdram, k::anim_scale))) << 4, md);
    if (static_cast<int32_t>(packed) >= 0x100) packed |= 0xFF0;
    st_u8(rdram, node + SceneNode::anim_code, static_cast<uint8_t>(packed));
    st_u8(rdram, node + SceneNode::anim_state, static_cast<uint8_t>(a));
    // 6. a footstep at each half of the phase while moving sideways
    if (side != 0.0f) {
        const int32_t half = ld_s16(rdram, phase_at) >= 0x200 ? 1 : 0;
        if (half != ld_s32(rdram, o + P::step_half)) {
            st_s32(rdram, o + P::step_half, half);
            const bool player = (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_player) != 0;
            call(rdram, ctx, ovl1_func_801AF48C,
                 {ld_u32(rdram, node + SceneNode::object), 0x26u, 0u, player ? 0xFFFFFFF1u : 0x55u, 0u, ld_u32(rdram, k::step), 0xC8u});
        }
    }
    // 7. motion block
    uint32_t blk = P::block_c;
    if (on_ground) blk = ld_s32(rdram, pose_at) == 0 ? P::block_b : P::block_a;
    float b[13];
    for (uint32_t i = 0; i < 13; ++i) b[i] = f(rdram, o + blk + 4 * i);
    Vec3 F = v3(rdram, SimpleObj::gravity);
    // 8. control
    const Vec3 w = v3(rdram, o + Craft::spin);
    Vec3 T = v3(rdram, o + torque_at);
    const float tr = b[9] + (b[10] - b[9]) * m;
    const auto yaw = [&](uint32_t lo, uint32_t hi) {
        if (tr > 0.0f) T.y = clamp(rdram, turn - w.y / tr, lo, hi) * b[11];
    };
    const auto target = [&]() { return add(scale(R2, (forward > 0.0f ? b[5] : b[6]) * forward), scale(R0, b[7] * strafe)); };
    uint32_t fl = ld_u32(rdram, body + CraftBody::flags);
    if (fl & P::flag_ground) {
        T.x = gmath::neg(b[0]) * w.x;
        T.z = gmath::neg(b[0]) * w.z;
        put(rdram, np_at, {n.x, n.y + f(rdram, k::up), n.z});
        call(rdram, ctx, func_80031750, {np_at, np_at});
        const Vec3 np = v3(rdram, np_at);
        T.x = T.x - dot(R2, np) * b[1];
        T.z = T.z + dot(R0, np) * b[1];
        T.x = T.x + (2.0f * lean * b[1] * b[2] - b[1] * b[3] * forward);
        T.z = T.z + b[1] * b[4] * strafe;
        yaw(k::yaw_g_lo, k::yaw_g_hi);
        Vec3 tw = target();
        tw = sub(tw, scale(n, dot(tw, n)));
        F = add(F, limited(rdram, ctx, scale(sub(tw, v), kr), b[8], k::lim_g, k::lim_g0));
        if (jump && b[12] > 0.0f) {
            call(rdram, ctx, func_80036DC0, {M, 0x51u, 0u, 0x50u, 0u, ld_u32(rdram, k::jump), 0x96u});
            F = add(F, scale(scale(np, b[12]), kr));
        }
    } else if (fl & P::flag_canopy) {
        T.x = gmath::neg(b[0]) * w.x;
        T.z = gmath::neg(b[0]) * w.z;
        T.x = T.x - R2.y * b[1];
        T.z = T.z + R0.y * b[1];
        T.x = T.x + (lean * b[1] * b[2] - b[1] * b[3] * forward);
        T.z = T.z + b[1] * b[4] * strafe;
        yaw(k::yaw_a_lo, k::yaw_a_hi);
        Vec3 D = scale(sub(target(), v), kr);
        D.y = 0.0f;
        F = add(F, limited(rdram, ctx, D, b[8], k::lim_a, k::lim_a0));
        const Vec3 R1 = v3(rdram, M + 0x0C);
        const float q = dot(v, R1) * f(rdram, k::drag) * f(rdram, o + GameObj::speed);
        if (q > 0.0f) F = add(F, scale(R1, q));
    } else {
        if (ld_u32(rdram, body + P::canopy) != 0) {
            st_u32(rdram, body + P::canopy, 0);
            fl |= P::flag_rising;
        }
        if ((fl & P::flag_rising) && v.y < f(rdram, k::fall)) fl = (fl & ~P::flag_rising) | P::flag_canopy;
        st_u32(rdram, body + CraftBody::flags, fl);
        T.x = 0.0f;
        T.z = 0.0f;
        yaw(k::yaw_f_lo, k::yaw_f_hi);
    }
    put(rdram, o + force_at, F);
    put(rdram, o + torque_at, T);
    // 9. half steps around the rotation and the move
    const float h = f(rdram, k::half) * dt;
    put(rdram, o + Craft::spin, add(w, scale(T, h)));
    call(rdram, ctx, ovl1_func_801226D4, {M, M, o + Craft::spin, dt_bits});
    put(rdram, o + Craft::spin, add(v3(rdram, o + Craft::spin), scale(T, h)));
    v = add(v, scale(F, h));
    put(rdram, M + 0x24, add(v3(rdram, M + 0x24), scale(v, dt)));
    v = add(v, scale(F, h));
    put(rdram, o + GameObj::velocity, v);
    // 10. ground contact
    if (g >= f(rdram, M + 0x28)) {
        const Vec3 u = add(v, scale(v3(rdram, M + 0x0C), f(rdram, k::impact)));
        if (dot(n, u) < 0.0f) {
            put(rdram, u_at, u);
            call(rdram, ctx, ovl1_func_80131BC4, {node, 0u, u_at, n_at, 0u});
        }
        const uint32_t now = ld_u32(rdram, body + CraftBody::flags);
        if (!(now & P::flag_ground)) st_u32(rdram, body + CraftBody::flags, (now & ~0x8Cu) | P::flag_ground);
        v = v3(rdram, o + GameObj::velocity);
        v = sub(v, scale(n, dot(v, n)));
        put(rdram, o + GameObj::velocity, v);
        st_f32(rdram, M + 0x28, g);
    } else {
        st_u32(rdram, body + CraftBody::flags, ld_u32(rdram, body + CraftBody::flags) & ~P::flag_ground);
    }
    // 11.
    st_f32(rdram, o + GameObj::speed, gmath::sqrt_of(rdram, ctx, dot(v, v)));
    call(rdram, ctx, ovl1_func_801859BC, {o, dt_bits});
}

// Command list: the driven craft's entries.
VESK_FUNC(ovl1_func_80193784) {
    const uint32_t o = reg_u32(ctx, a0);
    fill_craft_panel(rdram, ctx, o, {0xE, ld_u32(rdram, o + GameObj::weapons) != 0, 0, false, true});
}
