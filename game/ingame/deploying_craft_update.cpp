// The deploying vehicle's per-frame update: the deploy state machine and,
// outside the mobile state, its own motion. It lands on a spring, stays fixed
// while deployed turning its turret and servoing its barrels, and lifts back
// to hover height once turret and barrels are stowed again.
#include <cmath>

#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/camera.h"
#include "records/deploying_craft.h"
#include "records/ingame.h"
#include "records/simple_objects.h"

using namespace craft;

namespace {

using D = DeployingCraft;

namespace k {
constexpr uint32_t near_ground = 0x8011C6C0, deploy_sound = 0x8011C6C4, undeploy_sound = 0x8011C6C8;
// landing
constexpr uint32_t l_spring = 0x8011C6CC, l_damp = 0x8011C6D0, l_base = 0x8011C6D4, l_vert = 0x8011C6D8;
constexpr uint32_t l_invdt = 0x8011C6DC, l_invdt0 = 0x8011C6E0, l_norm = 0x8011C6E4, l_norm0 = 0x8011C6E8;
constexpr uint32_t l_up = 0x8011C6EC, l_engine = 0x8011C6F0;
// deployed
constexpr uint32_t d_rate = 0x8011C6F4, d_up = 0x8011C6F8, d_aim = 0x8011C6FC, d_barrel = 0x8011C700,
                   d_engine = 0x8011C704;
// undeploying
constexpr uint32_t u_rate = 0x8011C708, u_spring = 0x8011C70C, u_damp = 0x8011C710, u_base = 0x8011C714;
constexpr uint32_t u_vert = 0x8011C718, u_invdt0 = 0x8011C71C, u_norm0 = 0x8011C720, u_up = 0x8011C724;
constexpr uint32_t u_barrel = 0x8011C728, u_rest = 0x8011C72C;
constexpr uint32_t hearing2 = 0x8011C730;
} // namespace k

constexpr uint32_t force_at = GameObj::motion + BodyProps::vec_30;  // +0xBC
constexpr uint32_t torque_at = GameObj::motion + BodyProps::vec_3c; // +0xC8

bool animation_done(uint8_t* rdram, uint32_t node) { return (ld_u8(rdram, node + SceneNode::anim_code) & 0xE) >= 0xA; }

// Starts the deploy (number 3, mode 8) or undeploy (number 4, mode 6)
// animation over twice the transition time, running the phase back from where it is.
void start_animation(uint8_t* rdram, uint32_t node, float time, uint32_t mode, uint32_t number) {
    const uint32_t code = (static_cast<uint32_t>(trunc_to_s32(2.0f * time)) << 4) | mode;
    st_u8(rdram, node + SceneNode::anim_code, static_cast<uint8_t>(code));
    st_u8(rdram, node + SceneNode::anim_state, static_cast<uint8_t>(number));
    st_u16(rdram, node + SceneNode::anim_phase, static_cast<uint16_t>(0x400 - ld_u16(rdram, node + SceneNode::anim_phase)));
}

void play(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t id_at, uint32_t float_at) {
    const uint32_t owner = ld_u32(rdram, node_of(rdram, o) + SceneNode::object);
    const uint32_t id = ld_u16(rdram, ld_u32(rdram, o + GameObj::class_info) + id_at);
    call(rdram, ctx, ovl1_func_801AF48C, {owner, id, 0u, 0x50u, 0u, ld_u32(rdram, float_at), 0x96u});
}

void clear_inputs(uint8_t* rdram, uint32_t body) {
    if (body == 0) return;
    for (uint32_t off : {CraftBody::forward, CraftBody::steering, CraftBody::lateral, CraftBody::pitch})
        st_f32(rdram, body + off, 0.0f);
}

Vec3 normalised(uint8_t* rdram, CpuContext* ctx, uint32_t scratch, Vec3 v) {
    put(rdram, scratch, v);
    call(rdram, ctx, func_80031750, {scratch, scratch});
    return v3(rdram, scratch);
}

float length(uint8_t* rdram, CpuContext* ctx, Vec3 v) { return gmath::sqrt_of(rdram, ctx, dot(v, v)); }

// One frame's motion context.
struct Frame {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t o, node, M;
    float dt, hdt;
    uint32_t g_at, n_at, scratch, R, Y, Yi, sc;

    float ground(Vec3& n) const {
        call(rdram, ctx, ovl1_func_8012E2DC, {f(rdram, M + 0x24), f(rdram, M + 0x2C), g_at, n_at});
        n = v3(rdram, n_at);
        return f(rdram, g_at);
    }
    // Damping and righting toward the normal lifted by the constant at up_at.
    Vec3 attitude(Vec3 n, uint32_t up_at) const {
        const Vec3 w = v3(rdram, o + Craft::spin);
        const float damp = f(rdram, o + DrivenCraft::damping);
        Vec3 T = {gmath::neg(w.x) * damp, gmath::neg(w.y) * damp, gmath::neg(w.z) * damp};
        const Vec3 np = normalised(rdram, ctx, scratch, {n.x, n.y + f(rdram, up_at), n.z});
        const float s = f(rdram, o + DrivenCraft::stiffness);
        T.x = T.x - dot(v3(rdram, M + 0x18), np) * s;
        T.z = T.z + dot(v3(rdram, M), np) * s;
        return T;
    }
    // Spring along the normal, then friction against the predicted velocity.
    Vec3 spring_and_friction(Vec3 n, float d, uint32_t base, uint32_t spring, uint32_t damping, uint32_t vert,
                             float k1, uint32_t norm, uint32_t norm0) const {
        Vec3 F = v3(rdram, SimpleObj::gravity);
        const Vec3 v = v3(rdram, o + GameObj::velocity);
        const float s = (f(rdram, base) - f(rdram, spring) * n.y * d) + f(rdram, damping) * dot(n, v);
        if (s > 0.0f) F = add(F, scale(n, s));
        Vec3 u = add(v, scale(F, dt));
        u.y = u.y * f(rdram, vert);
        const float mu = f(rdram, o + DrivenCraft::skid_brake);
        const float ul = length(rdram, ctx, u);
        const float k2 = ul == 0.0f ? mu * f(rdram, norm0) : mu * f(rdram, norm) / ul;
        const float kk = k1 < k2 ? k1 : k2;
        return add(F, scale(u, gmath::neg(kk)));
    }
    // Half steps around the move and around the rotation.
    void integrate(Vec3 F, Vec3 T) const {
        Vec3 v = v3(rdram, o + GameObj::velocity);
        v = add(v, scale(F, hdt));
        put(rdram, M + 0x24, add(v3(rdram, M + 0x24), scale(v, dt)));
        v = add(v, scale(F, hdt));
        put(rdram, o + GameObj::velocity, v);
        put(rdram, o + force_at, F);
        put(rdram, o + torque_at, T);
        put(rdram, o + Craft::spin, add(v3(rdram, o + Craft::spin), scale(T, hdt)));
        call(rdram, ctx, ovl1_func_801226D4, {M, M, o + Craft::spin, fbits(dt)});
        put(rdram, o + Craft::spin, add(v3(rdram, o + Craft::spin), scale(T, hdt)));
    }
    // The children of the root turn back by Yi, the turret part turns by Y.
    void turn_turret(uint32_t turret) const {
        for (uint32_t c = ld_u32(rdram, node + SceneNode::first_child); c != 0; c = ld_u32(rdram, c + SceneNode::next_sibling))
            call(rdram, ctx, func_8003137C, {c + SceneNode::local, c + SceneNode::local, Yi});
        call(rdram, ctx, func_8003137C, {turret + SceneNode::local, Y, turret + SceneNode::local});
    }
    uint32_t barrel(int32_t i) const { return ld_u32(rdram, o + D::barrels + 4 * static_cast<uint32_t>(i)) + SceneNode::local; }
    int32_t barrels() const {
        const int32_t n = ld_s32(rdram, o + D::barrel_count);
        return n < static_cast<int32_t>(D::barrel_room) ? n : static_cast<int32_t>(D::barrel_room);
    }
};

void landing(const Frame& fr) {
    uint8_t* rdram = fr.rdram;
    Vec3 n;
    const float g = fr.ground(n);
    const float d = f(rdram, fr.M + 0x28) - g;
    const float k1 = fr.dt == 0.0f ? f(rdram, k::l_invdt0) : f(rdram, k::l_invdt) / fr.dt;
    const Vec3 F = fr.spring_and_friction(n, d, k::l_base, k::l_spring, k::l_damp, k::l_vert, k1, k::l_norm, k::l_norm0);
    fr.integrate(F, fr.attitude(n, k::l_up));
    st_u32(rdram, fr.o + DrivenCraft::engine, ld_u32(rdram, k::l_engine));
    st_f32(rdram, fr.o + DrivenCraft::airborne, 0.0f);
}

// Fixed on the terrain. With no time step there is no turn rate to react to.
void deployed(const Frame& fr, uint32_t body) {
    uint8_t* rdram = fr.rdram;
    CpuContext* ctx = fr.ctx;
    const uint32_t o = fr.o;
    const float dt = fr.dt;
    const float rate = dt == 0.0f ? 0.0f : f(rdram, k::d_rate) / dt;
    Vec3 n;
    const float g = fr.ground(n);
    st_f32(rdram, fr.M + 0x28, g);
    Vec3 T = fr.attitude(n, k::d_up);
    Vec3 w = add(v3(rdram, o + Craft::spin), scale(T, fr.hdt));
    put(rdram, fr.R + 0x24, {0.0f, 0.0f, 0.0f});
    call(rdram, ctx, func_800320D0, {fr.R, gmath::neg(w.x) * dt, gmath::neg(w.y) * dt, gmath::neg(w.z) * dt});
    w = add(w, scale(T, fr.hdt));
    put(rdram, o + Craft::spin, w);
    call(rdram, ctx, func_8003137C, {fr.M, fr.R, fr.M});
    // turret
    const float steer = body != 0 ? f(rdram, body + CraftBody::steering) : 0.0f;
    const float r = f(rdram, o + D::turn_rate) * gmath::neg(steer);
    T.y = T.y + (r - f(rdram, o + D::last_turn)) * rate;
    put(rdram, o + torque_at, T);
    st_f32(rdram, o + D::last_turn, r);
    call(rdram, ctx, func_800322C8, {fr.Y, r * dt});
    call(rdram, ctx, func_80031860, {fr.Yi, fr.Y});
    call(rdram, ctx, func_8003137C, {fr.M, fr.Y, fr.M});
    if (const uint32_t turret = ld_u32(rdram, o + D::turret); turret != 0) {
        st_s32(rdram, o + D::at_rest, 0);
        fr.turn_turret(turret);
    }
    // barrels servo toward the asked elevation
    if (ld_s32(rdram, o + D::barrel_count) > 0) {
        const float pitch = body != 0 ? f(rdram, body + CraftBody::pitch) : 0.0f;
        st_s32(rdram, o + D::at_rest, 0);
        call(rdram, ctx, func_80032720, {fr.sc, f(rdram, k::d_aim) * pitch});
        const float sn = f(rdram, fr.sc), cs = f(rdram, fr.sc + 4);
        for (int32_t i = 0; i < fr.barrels(); ++i) {
            const uint32_t B = fr.barrel(i);
            const float e = gmath::neg(sn) * f(rdram, B + 0x10) + cs * f(rdram, B + 0x14);
            call(rdram, ctx, func_80032358, {fr.R, (e * dt) * f(rdram, k::d_barrel)});
            call(rdram, ctx, func_8003137C, {B, fr.R, B});
        }
    }
    put(rdram, o + GameObj::velocity, {0.0f, 0.0f, 0.0f});
    st_f32(rdram, o + GameObj::speed, 0.0f);
    put(rdram, o + force_at, {0.0f, 0.0f, 0.0f});
    st_u32(rdram, o + DrivenCraft::engine, ld_u32(rdram, k::d_engine));
}

// Lifting to hover height while turret and barrels return to rest. A frame
// without time moves no part and decides no rest.
void undeploying(const Frame& fr) {
    uint8_t* rdram = fr.rdram;
    CpuContext* ctx = fr.ctx;
    const uint32_t o = fr.o;
    const float dt = fr.dt;
    const float rate = dt == 0.0f ? 0.0f : f(rdram, k::u_rate) / dt;
    Vec3 n;
    const float g = fr.ground(n);
    const float d = (f(rdram, fr.M + 0x28) - g) - f(rdram, o + DrivenCraft::hover);
    const float k1 = dt == 0.0f ? f(rdram, k::u_invdt0) : rate;
    const Vec3 F = fr.spring_and_friction(n, d, k::u_base, k::u_spring, k::u_damp, k::u_vert, k1, k::u_rate, k::u_norm0);
    fr.integrate(F, fr.attitude(n, k::u_up));
    if (ld_s32(rdram, o + D::at_rest) != 1 && dt != 0.0f) {
        float t = 0.0f;
        if (const uint32_t turret = ld_u32(rdram, o + D::turret); turret != 0) {
            const uint32_t Tm = turret + SceneNode::local;
            const float lim = f(rdram, o + D::turn_rate);
            if (f(rdram, Tm + 0x20) > 0.0f) {
                t = f(rdram, Tm + 0x18) * rate;
                if (t < gmath::neg(lim)) t = gmath::neg(lim);
                else if (t > lim) t = lim;
            } else {
                t = f(rdram, Tm + 0x18) > 0.0f ? lim : gmath::neg(lim);
            }
            const float ty = f(rdram, o + torque_at + 4) + (t - f(rdram, o + D::last_turn)) * rate;
            st_f32(rdram, o + torque_at + 4, ty);
            st_f32(rdram, o + D::last_turn, t);
            call(rdram, ctx, func_800322C8, {fr.Y, gmath::neg(t) * dt});
            call(rdram, ctx, func_80031860, {fr.Yi, fr.Y});
            fr.turn_turret(turret);
        }
        float p = 0.0f;
        for (int32_t i = 0; i < fr.barrels(); ++i) {
            const uint32_t B = fr.barrel(i);
            p = (f(rdram, B + 0x14) * dt) * f(rdram, k::u_barrel);
            call(rdram, ctx, func_80032358, {fr.R, p});
            call(rdram, ctx, func_8003137C, {B, fr.R, B});
        }
        const float rest = f(rdram, k::u_rest);
        if (std::fabs(t) < rest && std::fabs(p) < rest) {
            st_s32(rdram, o + D::at_rest, 1);
            start_animation(rdram, fr.node, f(rdram, o + D::undeploy_time), 6, 4);
        }
    }
    st_f32(rdram, o + DrivenCraft::engine, 0.0f);
}

} // namespace

// Per-frame update (this, dt).
VESK_FUNC(ovl1_func_80190B2C) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t dt_bits = reg_u32(ctx, a1);
    const float dt = bits_to_f32(dt_bits);
    const uint32_t node = node_of(rdram, o);
    const uint32_t M = node + SceneNode::local;
    const uint32_t body = body_of(rdram, o);
    // 1. a deploy/undeploy request waits in the toggle
    if (body != 0 && ld_u32(rdram, body + CraftBody::hold) != 0) {
        st_u32(rdram, body + CraftBody::hold, 0);
        st_s32(rdram, o + D::toggle, 1);
    }
    // 2. a waiting toggle completes a finished transition at once
    const uint32_t mode_at = o + Craft::mode;
    if (ld_s32(rdram, o + D::toggle) == 1 && animation_done(rdram, node)) {
        if (ld_s32(rdram, mode_at) == D::deploying) st_s32(rdram, mode_at, D::deployed);
        else if (ld_s32(rdram, mode_at) == D::undeploying) st_s32(rdram, mode_at, D::mobile);
    }
    // 3. transitions
    const bool toggle = ld_s32(rdram, o + D::toggle) == 1;
    switch (ld_s32(rdram, mode_at)) {
    case D::deploying: {
        const float g = call_f32(rdram, ctx, ovl1_func_8012E09C, {f(rdram, M + 0x24), f(rdram, M + 0x2C)});
        if (g + f(rdram, k::near_ground) > f(rdram, M + 0x28)) {
            const float left = f(rdram, o + D::timer) - dt;
            st_f32(rdram, o + D::timer, left);
            if (left <= 0.0f) {
                st_s32(rdram, mode_at, D::deployed);
                st_s32(rdram, o + GameObj::command_selected, 0);
            }
        }
        break;
    }
    case D::mobile:
        if (!toggle) break;
        st_s32(rdram, o + D::toggle, 0);
        st_s32(rdram, mode_at, D::deploying);
        play(rdram, ctx, o, D::class_deploy_sound, k::deploy_sound);
        start_animation(rdram, node, f(rdram, o + D::deploy_time), 8, 3);
        st_u32(rdram, o + D::timer, ld_u32(rdram, o + D::deploy_time));
        clear_inputs(rdram, body);
        st_u32(rdram, o + D::last_turn, ld_u32(rdram, o + Craft::spin + 4));
        break;
    case D::deployed:
        if (!toggle) break;
        st_s32(rdram, mode_at, D::undeploying);
        st_s32(rdram, o + D::toggle, 0);
        play(rdram, ctx, o, D::class_undeploy_sound, k::undeploy_sound);
        st_u32(rdram, o + D::timer, ld_u32(rdram, o + D::undeploy_time));
        clear_inputs(rdram, body);
        if (ld_s32(rdram, o + D::at_rest) == 1) start_animation(rdram, node, f(rdram, o + D::undeploy_time), 6, 4);
        break;
    case D::undeploying:
        if (ld_s32(rdram, o + D::at_rest) == 1) {
            const float left = f(rdram, o + D::timer) - dt;
            st_f32(rdram, o + D::timer, left);
            if (left <= 0.0f) {
                st_s32(rdram, mode_at, D::mobile);
                st_s32(rdram, o + GameObj::command_selected, 0);
            }
        }
        break;
    default: break;
    }
    // 4. the weapons work only while deployed
    const int32_t state = ld_s32(rdram, mode_at);
    if (const uint32_t set = ld_u32(rdram, o + GameObj::weapons); set != 0)
        st_u32(rdram, set + WeaponSlotSet::snapshot, state == D::deployed ? ld_u32(rdram, set + WeaponSlotSet::fitted) : 0u);
    // 5. motion
    if (state == D::mobile) {
        call(rdram, ctx, ovl1_func_80187BE0, {o, dt_bits});
        return;
    }
    StackFrame frame(ctx, 0xE0);
    const Frame fr{rdram, ctx, o, node, M, dt, f(rdram, k::near_ground) * dt,
                   frame.at(0x18), frame.at(0x1C), frame.at(0x28), frame.at(0x38), frame.at(0x68), frame.at(0x98), frame.at(0xC8)};
    if (state == D::deploying) landing(fr);
    else if (state == D::deployed) deployed(fr, body);
    else if (state == D::undeploying) undeploying(fr);
    // 6. engine sounds within hearing, then the craft tail
    if (!(ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed)) {
        const Vec3 d = sub(v3(rdram, o + GameObj::position), v3(rdram, ingame::main_view + ViewRec::eye));
        if (dot(d, d) < f(rdram, k::hearing2)) call(rdram, ctx, ovl1_func_80189374, {o, dt_bits});
        else call(rdram, ctx, ovl1_func_801898DC, {o});
    }
    call(rdram, ctx, ovl1_func_801859BC, {o, dt_bits});
}
