// The driven craft's movement update: terrain sensing, lift and attitude,
// drive within the traction limit, skid braking and steering for a piloted
// craft; settling for an unpiloted one; then the half-step integration, the
// engine-sound gate and the craft tail.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/audio.h"
#include "records/camera.h"
#include "records/ingame.h"
#include "records/simple_objects.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t fixed_throttle = 0x8011B690, invdt_num = 0x8011B694, invdt_zero = 0x8011B698, half = 0x8011B69C;
constexpr uint32_t ratio_no_hover = 0x8011B6A0;
constexpr uint32_t g1 = 0x8011B6A4, g2 = 0x8011B6A8, g3 = 0x8011B6AC, g4 = 0x8011B6B0;
constexpr uint32_t lift_k = 0x8011B6B4, ref_ratio = 0x8011B6B8, lift_d = 0x8011B6BC, lift_b = 0x8011B6C0;
constexpr uint32_t right_up = 0x8011B6C4;
constexpr uint32_t engine_lift = 0x8011B6C8, engine_fixed = 0x8011B6CC, engine_turn = 0x8011B6D0;
constexpr uint32_t assist_min = 0x8011B6D4, assist_max = 0x8011B6D8, sf_cap = 0x8011B6DC;
constexpr uint32_t full = 0x8011B6E0, drive_zero = 0x8011B6E4, skid_m = 0x8011B6E8, skid_q = 0x8011B6EC,
                   skid_zero = 0x8011B6F0;
constexpr uint32_t brake_zero = 0x8011B6F4, brake_num = 0x8011B6F8;
constexpr uint32_t throttle_knee = 0x8011B6FC, throttle_slope = 0x8011B700, throttle_pitch = 0x8011B704;
constexpr uint32_t yaw_min = 0x8011B708, air_ref = 0x8011B70C, drag = 0x8011B710;
constexpr uint32_t margin = 0x8011B714;
constexpr uint32_t e1 = 0x8011B718, e2 = 0x8011B71C, e3 = 0x8011B720, e4 = 0x8011B724, e5 = 0x8011B728;
constexpr uint32_t f1 = 0x8011B72C, f2 = 0x8011B730, f3 = 0x8011B734;
constexpr uint32_t vweight = 0x8011B738, fr_base = 0x8011B73C, fr_slope = 0x8011B740;
constexpr uint32_t u_invdt_num = 0x8011B744, u_invdt_zero = 0x8011B748, norm_num = 0x8011B74C, norm_zero = 0x8011B750;
constexpr uint32_t engine_idle = 0x8011B754, hearing2 = 0x8011B758;
} // namespace k

constexpr uint32_t body_flag_quiet = 0x200;

// Terrain height and normal below (x, y, z) through the point reader.
float sample(uint8_t* rdram, CpuContext* ctx, Vec3 p, uint32_t h_at, uint32_t n_at, Vec3& normal) {
    call(rdram, ctx, ovl1_func_80122760, {fbits(p.x), fbits(p.y), fbits(p.z), h_at, n_at});
    normal = v3(rdram, n_at);
    return ld_f32(rdram, h_at);
}

Vec3 normalised(uint8_t* rdram, CpuContext* ctx, uint32_t scratch, Vec3 v) {
    put(rdram, scratch, v);
    call(rdram, ctx, func_80031750, {scratch, scratch});
    return v3(rdram, scratch);
}

} // namespace

// Movement update (this, dt).
VESK_FUNC(ovl1_func_80187BE0) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t body = body_of(rdram, c);
    const uint32_t node = node_of(rdram, c);
    const uint32_t local = node + SceneNode::local;
    // 1. inputs (a craft without a body has none)
    float turn = 0, pitch = 0, strafe = 0, throttle = 0;
    bool fixed = false, lift = false;
    if (body != 0) {
        turn = ld_f32(rdram, body + DriveInputs::turn);
        pitch = ld_f32(rdram, body + DriveInputs::pitch);
        strafe = ld_f32(rdram, body + DriveInputs::strafe);
        fixed = ld_s32(rdram, body + DriveInputs::fixed) != 0;
        throttle = fixed ? f(rdram, k::fixed_throttle) : ld_f32(rdram, body + DriveInputs::throttle);
        lift = ld_s32(rdram, body + DriveInputs::lift) != 0;
    }
    float ks = 0.0f;
    // 2., 3.
    const float invdt = dt == 0.0f ? f(rdram, k::invdt_zero) : f(rdram, k::invdt_num) / dt;
    const Vec3 X = v3(rdram, local + 0x00), Y = v3(rdram, local + 0x0C), Z = v3(rdram, local + 0x18);
    const Vec3 P = v3(rdram, local + 0x24);
    // 4. collision response
    vcall(rdram, ctx, c, Craft::slot_collision, {fbits(dt)});
    // 5.
    const float h = dt * f(rdram, k::half);
    Vec3 a = v3(rdram, SimpleObj::gravity);
    Vec3 al = v3(rdram, c + GameObj::motion + BodyProps::vec_3c);
    Vec3 v = v3(rdram, c + GameObj::velocity);
    Vec3 w = v3(rdram, c + Craft::spin);
    const bool piloted = ld_u32(rdram, c + GameObj::controller) != 0;
    StackFrame frame(ctx, 0x50);
    const uint32_t h_at = frame.at(0x18), n_at = frame.at(0x20), scratch = frame.at(0x30);
    if (piloted) {
        const float vf = dot(Z, v), vs = dot(X, v);
        Vec3 n1, n2;
        const float d1 = P.y - sample(rdram, ctx, P, h_at, n_at, n1);
        const float look = f(rdram, k::half);
        const Vec3 q = {P.x + look * v.x, P.y, P.z + look * v.z};
        const float d2 = P.y - sample(rdram, ctx, q, h_at, n_at, n2);
        const Vec3 N = normalised(rdram, ctx, scratch, add(n1, n2));
        const float d = d2 > d1 ? d1 : d2;
        const float hover = ld_f32(rdram, c + DrivenCraft::hover);
        float r;
        if (d <= 0.0f) r = 0.0f;
        else if (!(hover > 0.0f)) r = f(rdram, k::ratio_no_hover);
        else r = d * N.y / hover;
        const float c1 = f(rdram, k::g1);
        float g;
        if (r <= c1) {
            g = c1;
        } else {
            const float t = r - c1;
            g = f(rdram, k::g4) + f(rdram, k::g3) / (f(rdram, k::g2) * (t * t) + c1);
        }
        st_f32(rdram, c + DrivenCraft::ground, g);
        const float r0 = f(rdram, k::ref_ratio);
        const float L = (f(rdram, k::lift_b) - f(rdram, k::lift_k) * N.y * (r - r0)) + g * f(rdram, k::lift_d) * dot(v, N);
        if (L > 0.0f) a = add(a, scale(N, L));
        // attitude
        const float stiff = ld_f32(rdram, c + DrivenCraft::stiffness);
        const float damp = ld_f32(rdram, c + DrivenCraft::damping);
        al.x = -damp * w.x;
        al.z = -damp * w.z;
        const Vec3 W = normalised(rdram, ctx, scratch, {N.x, N.y + f(rdram, k::right_up), N.z});
        const float ka = stiff * g;
        al.x = al.x - ka * dot(Z, W);
        al.z = al.z + ka * dot(X, W);
        if (c == ld_u32(rdram, ObjPool::player)) {
            const float t = (r0 - g) * stiff;
            al.x = al.x - t * Z.y;
            al.z = al.z + t * X.y;
        }
        // drive and steering
        float m = throttle * throttle + strafe * strafe;
        if (m > r0) m = r0;
        float engine;
        if (lift) engine = f(rdram, k::engine_lift);
        else if (fixed) engine = f(rdram, k::engine_fixed);
        else engine = f(rdram, k::engine_turn) * (turn * turn) + m;
        st_f32(rdram, c + DrivenCraft::engine, engine);
        const float traction = ld_f32(rdram, c + DrivenCraft::traction);
        float s2 = strafe;
        if (traction > 0.0f) {
            float kk = -vf * w.y * m / traction;
            if (kk < f(rdram, k::assist_min)) kk = f(rdram, k::assist_min);
            else if (kk > f(rdram, k::assist_max)) kk = f(rdram, k::assist_max);
            s2 = (strafe + kk) - kk * std::fabs(strafe);
        }
        const float top = throttle > 0.0f ? ld_f32(rdram, c + DrivenCraft::top_forward) : ld_f32(rdram, c + DrivenCraft::top_reverse);
        const float ez = top * throttle - vf;
        const float ex = s2 * ld_f32(rdram, c + DrivenCraft::top_strafe) - vs;
        const Vec3 dv = add(scale(Z, ez), scale(X, ex));
        Vec3 A = scale(dv, invdt);
        const float an = dot(A, N);
        if (an < 0.0f) A = sub(A, scale(N, an));
        const float speed = ld_f32(rdram, c + GameObj::speed);
        const float topf = ld_f32(rdram, c + DrivenCraft::top_forward);
        float sf = 0.0f;
        if (topf > 0.0f) {
            sf = speed / topf;
            if (sf < 0.0f) sf = 0.0f;
            else if (sf > f(rdram, k::sf_cap)) sf = f(rdram, k::sf_cap);
        }
        const float grip_rest = ld_f32(rdram, c + DrivenCraft::grip_rest);
        const float grip = grip_rest + (ld_f32(rdram, c + DrivenCraft::grip_top) - grip_rest) * sf;
        const float E = f(rdram, k::full);
        const float amax = g * ((E - m) * grip + traction * N.y * m);
        const float a2 = dot(A, A);
        if (a2 <= amax * amax) {
            a = add(a, A);
        } else {
            const float fac = a2 == 0.0f ? amax * f(rdram, k::drive_zero) : amax * E / gmath::sqrt_of(rdram, ctx, a2);
            a = add(a, scale(A, fac));
            if (m > f(rdram, k::skid_m)) {
                const float q2 = dot(dv, dv) * (speed * speed);
                const float q0 = f(rdram, k::skid_q);
                const float dvv = dot(dv, v);
                if (q2 > q0 && dvv < 0.0f) {
                    const float x = dvv * -m;
                    const float cand = q2 == 0.0f ? f(rdram, k::skid_zero) * x : q0 / gmath::sqrt_of(rdram, ctx, q2) * x;
                    if (cand > ks) ks = cand;
                }
            }
        }
        const Vec3 pv = add(v, scale(a, dt));
        const float p2 = dot(pv, pv);
        const float fp = p2 == 0.0f ? f(rdram, k::brake_zero) : f(rdram, k::brake_num) / gmath::sqrt_of(rdram, ctx, p2);
        float b = ld_f32(rdram, c + DrivenCraft::skid_brake) * ks * g * fp;
        if (b > invdt) b = invdt;
        a = sub(a, scale(pv, b));
        if (lift) a = add(a, scale(Y, ld_f32(rdram, c + DrivenCraft::lift_thrust) * g));
        const float t0 = f(rdram, k::throttle_knee);
        float tp = throttle;
        if (tp > t0) tp = f(rdram, k::throttle_slope) * (tp - t0) + t0;
        al.x = al.x + (2.0f * pitch * (ld_f32(rdram, c + DrivenCraft::pitch_gain) * stiff) -
                       f(rdram, k::throttle_pitch) * tp * (ka * ld_f32(rdram, c + DrivenCraft::throttle_pitch)));
        al.z = al.z + ld_f32(rdram, c + DrivenCraft::strafe_roll) * ka * s2;
        const float lr0 = ld_f32(rdram, c + DrivenCraft::turn_idle);
        const float lr = lr0 + (ld_f32(rdram, c + DrivenCraft::turn_full) - lr0) * m;
        if (lr > 0.0f) {
            float e = turn - w.y / lr;
            if (e < f(rdram, k::yaw_min)) e = f(rdram, k::yaw_min);
            else if (e > t0) e = t0;
            al.y = e * ld_f32(rdram, c + DrivenCraft::turn_response);
        } else {
            al.y = 0.0f;
        }
        const float a0 = f(rdram, k::air_ref);
        float air = a0 - g;
        if (air < 0.0f) air = 0.0f;
        else if (air > a0) air = a0;
        st_f32(rdram, c + DrivenCraft::airborne, air);
        a = add(a, scale(v, f(rdram, k::drag) * speed));
    } else {
        if (body != 0)
            for (uint32_t off = DriveInputs::turn; off <= DriveInputs::lift; off += 4) st_u32(rdram, body + off, 0);
        const Vec3 p = v3(rdram, node + SceneNode::position);
        const float H = call_f32(rdram, ctx, ovl1_func_8012E2DC, {p.x, p.z, h_at, n_at});
        const Vec3 N = v3(rdram, n_at);
        const uint32_t shape = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
        const float cl = ((p.y + ld_f32(rdram, shape + GraphicsBounds::corner_1 + 4)) - f(rdram, k::margin)) - H;
        const float fs = cl > 0.0f ? f(rdram, k::e4) + f(rdram, k::e3) / (f(rdram, k::e1) * (cl * cl) + f(rdram, k::e2))
                                   : f(rdram, k::e5);
        const float L = (f(rdram, k::f3) - f(rdram, k::f1) * N.y * cl) + f(rdram, k::f2) * dot(v, N);
        if (L > 0.0f) a = add(a, scale(N, L));
        const Vec3 pv = add(v, scale(a, dt));
        const float vw = f(rdram, k::vweight);
        const Vec3 pw = {pv.x, vw * pv.y, pv.z};
        const float fr = cl < vw ? f(rdram, k::fr_base) + f(rdram, k::fr_slope) * (vw - cl) : f(rdram, k::fr_base);
        const float inv = dt == 0.0f ? f(rdram, k::u_invdt_zero) : f(rdram, k::u_invdt_num) / dt;
        const float pw2 = dot(pw, pw);
        const float sn = pw2 == 0.0f ? f(rdram, k::norm_zero) : f(rdram, k::norm_num) / gmath::sqrt_of(rdram, ctx, pw2);
        const float b = inv < sn * fr ? inv : sn * fr;
        a = sub(a, scale(pw, b));
        const float damp = ld_f32(rdram, c + DrivenCraft::damping);
        const float kd = -damp * fs;
        al = scale(w, kd);
        const float kb = ld_f32(rdram, c + DrivenCraft::stiffness) * fs;
        const Vec3 zc = v3(rdram, local + 0x18), xc = v3(rdram, local + 0x00);
        al.x = al.x - kb * dot(zc, N);
        al.z = al.z + kb * dot(xc, N);
    }
    // integration
    v = add(v, scale(a, h));
    put(rdram, node + SceneNode::position, add(v3(rdram, node + SceneNode::position), scale(v, dt)));
    v = add(v, scale(a, h));
    put(rdram, c + GameObj::velocity, v);
    st_f32(rdram, c + GameObj::speed, gmath::sqrt_of(rdram, ctx, dot(v, v)));
    put(rdram, c + GameObj::motion + BodyProps::vec_30, a);
    put(rdram, c + GameObj::motion + BodyProps::vec_3c, al);
    w = add(w, scale(al, h));
    put(rdram, c + Craft::spin, w);
    call(rdram, ctx, ovl1_func_801226D4, {local, local, c + Craft::spin, dt});
    w = add(w, scale(al, h));
    put(rdram, c + Craft::spin, w);
    if (piloted) {
        if (ld_u32(rdram, c + GameObj::weapons) != 0) vcall(rdram, ctx, c, Craft::slot_weapons_step, {fbits(dt)});
    } else {
        st_u32(rdram, c + DrivenCraft::engine, ld_u32(rdram, k::engine_idle));
        st_f32(rdram, c + DrivenCraft::airborne, 0.0f);
    }
    // tail
    if (body == 0 || !(ld_u32(rdram, body + CraftBody::flags) & body_flag_quiet)) {
        const Vec3 d = sub(v3(rdram, c + GameObj::position), v3(rdram, ingame::main_view + ViewRec::eye));
        const float dsq = dot(d, d);
        if (ld_u8(rdram, Session::game_mode) == audio::four_players || dsq < f(rdram, k::hearing2))
            call(rdram, ctx, ovl1_func_80189374, {c, dt});
        else
            call(rdram, ctx, ovl1_func_801898DC, {c});
    }
    call(rdram, ctx, ovl1_func_801859BC, {c, dt});
}
