// Task steering: the core that turns a desired velocity and facing into the
// unit's controls, and the methods built on it (hold and face, close to the
// stand-off, steer at an angle, orbit, flee, brake), and formation keeping.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using C = CraftBody;

namespace {

// The float at base + 4 * k.
float t(uint8_t* rdram, uint32_t base, uint32_t k) { return f(rdram, base + 4 * k); }

float len3(uint8_t* rdram, CpuContext* ctx, Vec3 v) {
    return gmath::sqrt_of(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
}

// The aim direction in world axes.
Vec3 aim_in_world(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t out) {
    call(rdram, ctx, func_80031658, {out, self + T::aim_dir, matrix_of(rdram, unit)});
    return ld_vec3(rdram, out);
}

// Avoidance and the probe around the point g, then the core with v and w.
void steer_to(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, Vec3 g, float radius, uint32_t v,
              uint32_t w) {
    call(rdram, ctx, ovl1_func_80136084, {unit, ld_u32(rdram, self + T::ignore), radius, g.x, g.y, g.z, v, 0u});
    call(rdram, ctx, ovl1_func_8013782C, {unit, g.x, g.y, g.z, radius, v});
    call(rdram, ctx, ovl1_func_801572E4, {self, v, w});
}

// The pitch accumulator moved by the vertical aim error, into the controls.
void integrate_pitch(uint8_t* rdram, uint32_t self, uint32_t c, float gain_times_error, float lo, float hi) {
    const float p = clamp(f(rdram, self + T::pitch) + gain_times_error, lo, hi);
    st_f32(rdram, self + T::pitch, p);
    st_f32(rdram, c + C::pitch, p);
}

void stop_if_slow(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t c, float below) {
    if (len3(rdram, ctx, ld_vec3(rdram, self + T::velocity)) < below) {
        st_f32(rdram, c + C::forward, 0.0f);
        st_f32(rdram, c + C::lateral, 0.0f);
    }
}

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

} // namespace

// Steering core: a1 = desired velocity, a2 = desired direction.
VESK_FUNC(ovl1_func_801572E4) {
    constexpr uint32_t k = 0x801179B4; // 0x801179B4..0x801179E0
    const uint32_t self = reg_u32(ctx, a0);
    const Vec3 v = ld_vec3(rdram, reg_u32(ctx, a1)), w = ld_vec3(rdram, reg_u32(ctx, a2));
    st_vec3(rdram, self + T::velocity, v);
    st_vec3(rdram, self + T::facing, w);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    const float dl = gmath::sqrt_of(rdram, ctx, w.x * w.x + w.z * w.z);
    const float dk = dl != 0.0f ? t(rdram, k, 0) / dl : t(rdram, k, 1);
    const float dx = w.x * dk, dz = w.z * dk;
    const Vec3 x = row_x(rdram, unit), z = row_z(rdram, unit);
    const float al = gmath::sqrt_of(rdram, ctx, x.x * x.x + x.z * x.z);
    const float ak = al != 0.0f ? t(rdram, k, 2) / al : t(rdram, k, 3);
    const float s = (x.x * ak) * dx + (x.z * ak) * dz;
    const float cz = z.x * dx + z.z * dz;
    float turn;
    if (cz > 0.0f)
        turn = clamp(f(rdram, self + T::turn_gain) * gmath::neg(s), t(rdram, k, 4), t(rdram, k, 5));
    else
        turn = s > 0.0f ? t(rdram, k, 6) : t(rdram, k, 7);
    st_f32(rdram, c + C::steering, turn);
    const float limit = turn > t(rdram, k, 8) || turn < t(rdram, k, 9) ? t(rdram, k, 10) : t(rdram, k, 11);
    StackFrame frame(ctx, 0x28);
    const uint32_t local = frame.at(0x18);
    call(rdram, ctx, func_800316D4, {local, self + T::velocity, matrix_of(rdram, unit)});
    const Vec3 l = ld_vec3(rdram, local);
    st_f32(rdram, c + C::forward, clamp(f(rdram, self + T::forward_gain) * l.z, gmath::neg(limit), limit));
    st_f32(rdram, c + C::lateral, clamp(f(rdram, self + T::lateral_gain) * l.x, gmath::neg(limit), limit));
    st_s32(rdram, c + C::control_flag, 0);
}

// Hold position and face the aim direction.
VESK_FUNC(ovl1_func_80156D40) {
    constexpr uint32_t k = 0x80117980; // 0x80117980..0x80117998
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    if (ld_u32(rdram, unit + Craft::mode) != 0) {
        st_f32(rdram, c + C::forward, 0.0f);
        st_s32(rdram, c + C::control_flag, 0);
        st_f32(rdram, c + C::lateral, 0.0f);
        st_f32(rdram, c + C::steering, clamp(f(rdram, self + T::turn_gain) * gmath::neg(f(rdram, self + T::aim_dir)),
                                             t(rdram, k, 0), t(rdram, k, 1)));
    } else {
        StackFrame frame(ctx, 0x30);
        const uint32_t w = frame.at(0x18), v = frame.at(0x24);
        aim_in_world(rdram, ctx, self, unit, w);
        st_vec3(rdram, v, {0.0f, 0.0f, 0.0f});
        steer_to(rdram, ctx, self, unit, position_of(rdram, unit), t(rdram, k, 2), v, w);
        stop_if_slow(rdram, ctx, self, c, t(rdram, k, 3));
    }
    integrate_pitch(rdram, self, c, t(rdram, k, 4) * f(rdram, self + T::aim_dir + 4), t(rdram, k, 5), t(rdram, k, 6));
}

// Close to the stand-off distance along the aim line.
VESK_FUNC(ovl1_func_80156F3C) {
    constexpr uint32_t k = 0x8011799C; // 0x8011799C..0x801179AC
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    StackFrame frame(ctx, 0x30);
    const uint32_t w = frame.at(0x18), v = frame.at(0x24);
    const Vec3 dir = aim_in_world(rdram, ctx, self, unit, w);
    const float d = f(rdram, self + T::aim_point + 8) - f(rdram, self + T::standoff);
    const Vec3 vv = scale(dir, d);
    st_vec3(rdram, v, vv);
    steer_to(rdram, ctx, self, unit, add(position_of(rdram, unit), vv), t(rdram, k, 0), v, w);
    stop_if_slow(rdram, ctx, self, c, t(rdram, k, 1));
    integrate_pitch(rdram, self, c, t(rdram, k, 2) * f(rdram, self + T::aim_dir + 4), t(rdram, k, 3), t(rdram, k, 4));
}

// Steer toward a point at an angle off the nose: a1 = the angle (float bits).
VESK_FUNC(ovl1_func_80157108) {
    constexpr uint32_t reach = 0x801179B0;
    const uint32_t self = reg_u32(ctx, a0), angle = reg_u32(ctx, a1);
    const uint32_t unit = unit_of(rdram, self);
    StackFrame frame(ctx, 0x38);
    const uint32_t sc = frame.at(0x18), w = frame.at(0x20), v = frame.at(0x2C);
    call(rdram, ctx, func_80032720, {sc, angle});
    const float sn = f(rdram, sc), cs = f(rdram, sc + 4);
    const Vec3 x = row_x(rdram, unit), z = row_z(rdram, unit);
    const Vec3 ww{x.x * sn + z.x * cs, x.y * sn + z.y * cs, x.z * sn + z.z * cs};
    st_vec3(rdram, w, ww);
    const Vec3 vv = scale(ww, f(rdram, reach));
    st_vec3(rdram, v, vv);
    steer_to(rdram, ctx, self, unit, add(position_of(rdram, unit), vv), f(rdram, reach), v, w);
}

// Orbit the target at the angle the geometry between the two picks.
VESK_FUNC(ovl1_func_80158378) {
    constexpr uint32_t angles = 0x801BE820; // f32[5][8][8]
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    const uint32_t target = ld_u32(rdram, self + T::target_obj);
    StackFrame frame(ctx, 0x40);
    const uint32_t rec = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801ADB60, {rec, node_of(rdram, unit), node_of(rdram, target)});
    const uint32_t band = ld_u32(rdram, rec + 0x00), a = ld_u32(rdram, rec + 0x10), b = ld_u32(rdram, rec + 0x20);
    const uint32_t at = angles + 256 * band + 32 * a + 4 * b;
    st_u32(rdram, self + T::ignore, target);
    call(rdram, ctx, ovl1_func_80157108, {self, ld_u32(rdram, at)});
    if (f(rdram, c + C::forward) > f(rdram, 0x80117BE0)) st_f32(rdram, c + C::forward, f(rdram, 0x80117BE4));
    integrate_pitch(rdram, self, c, f(rdram, self + T::aim_dir + 4), f(rdram, 0x80117BE8), f(rdram, 0x80117BEC));
}

// Flee from the target.
VESK_FUNC(ovl1_func_801575FC) {
    constexpr uint32_t k = 0x801179E4; // 0x801179E4..0x801179EC
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    const Vec3 p = position_of(rdram, unit), q = position_of(rdram, ld_u32(rdram, self + T::target_obj));
    const Vec3 d{p.x - q.x, p.y - q.y, p.z - q.z};
    const float dl = len3(rdram, ctx, d);
    // On the target's own position there is no way away: flee straight ahead.
    const Vec3 ww = dl != 0.0f ? scale(d, t(rdram, k, 0) / dl) : row_z(rdram, unit);
    StackFrame frame(ctx, 0x30);
    const uint32_t w = frame.at(0x18), v = frame.at(0x24);
    st_vec3(rdram, w, ww);
    const Vec3 vv = scale(ww, t(rdram, k, 1));
    st_vec3(rdram, v, vv);
    steer_to(rdram, ctx, self, unit, add(p, vv), t(rdram, k, 1), v, w);
    if (f(rdram, c + C::forward) == t(rdram, k, 2)) st_s32(rdram, c + C::control_flag, 1);
}

// Brake: thrust against the velocity, turn against the turn rate.
VESK_FUNC(ovl1_func_801562F4) {
    constexpr uint32_t k = 0x801178E4; // 0x801178E4..0x80117904
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    if (f(rdram, unit + GameObj::speed) < t(rdram, k, 0)) {
        st_f32(rdram, c + C::forward, 0.0f);
        st_f32(rdram, c + C::lateral, 0.0f);
    } else {
        const Vec3 v = ld_vec3(rdram, unit + GameObj::velocity), x = row_x(rdram, unit), z = row_z(rdram, unit);
        const float vz = (v.x * z.x + v.y * z.y) + v.z * z.z, vx = (v.x * x.x + v.y * x.y) + v.z * x.z;
        st_f32(rdram, c + C::forward, clamp(t(rdram, k, 1) * gmath::neg(vz), t(rdram, k, 2), t(rdram, k, 3)));
        st_f32(rdram, c + C::lateral, clamp(t(rdram, k, 4) * gmath::neg(vx), t(rdram, k, 5), t(rdram, k, 6)));
    }
    st_f32(rdram, c + C::steering, clamp(gmath::neg(f(rdram, unit + 0xB4)), t(rdram, k, 7), t(rdram, k, 8)));
    st_s32(rdram, c + C::control_flag, 0);
}

// Formation keeping: toward the point offset in the target's frame, away from
// the nearest neighbour, facing as the target does, resting once settled.
VESK_FUNC(ovl1_func_801577A8) {
    constexpr uint32_t k = 0x801179F0; // 0x801179F0..0x80117A28
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    const float time = now(rdram);
    const Vec3 p = position_of(rdram, unit);
    if (time < f(rdram, self + T::settled) + t(rdram, k, 0)) {
        const float small = t(rdram, k, 1);
        if (absf(f(rdram, c + C::forward)) < small && absf(f(rdram, c + C::steering)) < small &&
            absf(f(rdram, c + C::lateral)) < small && absf(f(rdram, c + C::pitch)) < small) {
            st_f32(rdram, self + T::deadline, time + t(rdram, k, 2));
            st_vec3(rdram, self + T::snapshot, p);
            for (uint32_t o : {C::forward, C::steering, C::lateral, C::pitch}) st_f32(rdram, c + o, 0.0f);
            return;
        }
    }
    StackFrame frame(ctx, 0x48);
    const uint32_t height = frame.at(0x20), normal = frame.at(0x24), local = frame.at(0x30);
    call(rdram, ctx, ovl1_func_80122760, {arg_bits(p.x), arg_bits(p.y), arg_bits(p.z), height, normal});
    const Vec3 n = ld_vec3(rdram, normal), uz = row_z(rdram, unit);
    st_f32(rdram, c + C::pitch,
           clamp(gmath::neg((n.x * uz.x + n.y * uz.y) + n.z * uz.z), t(rdram, k, 3), t(rdram, k, 4)));

    const uint32_t target = ld_u32(rdram, self + T::target_obj);
    const Vec3 tp = position_of(rdram, target), tx = row_x(rdram, target), tz = row_z(rdram, target);
    const float ox = f(rdram, self + T::offset_x), oz = f(rdram, self + T::offset_z);
    const Vec3 g{(tp.x + tx.x * ox) + tz.x * oz, (tp.y + tx.y * ox) + tz.y * oz, (tp.z + tx.z * ox) + tz.z * oz};
    const Vec3 dv{g.x - p.x, g.y - p.y, g.z - p.z};
    const float d = len3(rdram, ctx, dv);
    // On the point itself there is no direction: no velocity.
    Vec3 vel{0.0f, 0.0f, 0.0f};
    if (d != 0.0f) vel = scale(scale(dv, t(rdram, k, 5) / d), d);
    const uint32_t o = ld_u32(rdram, self + T::nearest);
    if (o != 0) {
        const Vec3 q = position_of(rdram, o);
        const Vec3 e{p.x - q.x, p.y - q.y, p.z - q.z};
        const float e2 = (e.x * e.x + e.y * e.y) + e.z * e.z;
        if (e2 < t(rdram, k, 6) && e2 != 0.0f) {
            const Vec3 u = scale(e, t(rdram, k, 5) / gmath::sqrt_of(rdram, ctx, e2));
            vel = add(vel, scale(u, t(rdram, k, 5) / (e2 * t(rdram, k, 7))));
        }
    }
    st_vec3(rdram, self + T::velocity, vel);
    call(rdram, ctx, ovl1_func_8013782C, {unit, g.x, g.y, g.z, d, self + T::velocity});
    call(rdram, ctx, func_800316D4, {local, self + T::velocity, matrix_of(rdram, unit)});
    const Vec3 l = ld_vec3(rdram, local);
    if (f(rdram, target + GameObj::speed) < t(rdram, k, 8)) {
        ai_virtual::unit_slot(rdram, ctx, unit, 38, {f32_to_bits(tz.x), f32_to_bits(tz.z)});
        if ((l.x * l.x + l.y * l.y) + l.z * l.z < t(rdram, k, 9)) {
            const float when = now(rdram);
            st_f32(rdram, self + T::deadline, when + t(rdram, k, 8));
            st_vec3(rdram, self + T::snapshot, position_of(rdram, unit));
            st_f32(rdram, self + T::settled, when);
        }
    } else {
        ai_virtual::unit_slot(rdram, ctx, unit, 38,
                              {ld_u32(rdram, target + GameObj::vx), ld_u32(rdram, target + GameObj::vz)});
    }
    const float fwd = clamp(f(rdram, self + T::forward_gain) * l.z, t(rdram, k, 10), t(rdram, k, 11));
    st_f32(rdram, c + C::forward, fwd);
    st_f32(rdram, c + C::lateral, clamp(f(rdram, self + T::lateral_gain) * l.x, t(rdram, k, 12), t(rdram, k, 13)));
    st_s32(rdram, c + C::control_flag, fwd == t(rdram, k, 14) ? 1 : 0);
}
