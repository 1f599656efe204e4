// Unit tasks on a route: following it point by point, the velocity toward the
// current point, the route-point steering, the stuck check and its snapshot,
// planning and deleting the route.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;

namespace {

constexpr uint32_t far_goal2 = 0x801178D4, far_goal = 0x801178D8;
constexpr uint32_t zero_leg = 0x801178DC, unit_scale = 0x801178E0;
constexpr uint32_t pitch_low = 0x801178A4, pitch_high = 0x801178A8;
constexpr uint32_t leg_scale = 0x801178AC, leg_zero_scale = 0x801178B0;
constexpr uint32_t side_scale = 0x801178B4, side_zero_scale = 0x801178B8;
constexpr uint32_t turn_low = 0x801178BC, turn_high = 0x801178C0;
constexpr uint32_t sharp_above = 0x801178C4, sharp_below = 0x801178C8;
constexpr uint32_t sharp_limit = 0x801178CC, limit_otherwise = 0x801178D0;
constexpr uint32_t stuck_interval = 0x80117BF0, stuck_distance2 = 0x80117BF4, replan_grace = 0x80117BFC;

struct Route {
    uint32_t rec, points;
    int32_t count;
};
// An absent route reads as one without points.
Route route_of(uint8_t* rdram, uint32_t task) {
    const uint32_t r = ld_u32(rdram, task + T::route);
    if (r == 0) return {0, 0, 0};
    return {r, ld_u32(rdram, r + PathRec::points), ld_s32(rdram, r + PathRec::count)};
}
uint32_t point_at(const Route& r, int32_t i) { return r.points + PathRec::point_size * static_cast<uint32_t>(i); }

float length2(float x, float z) { return x * x + z * z; }

void take_snapshot(uint8_t* rdram, uint32_t task, float delay) {
    st_f32(rdram, task + T::deadline, now(rdram) + delay);
    st_vec3(rdram, task + T::snapshot, position_of(rdram, unit_of(rdram, task)));
}

} // namespace

// Route following: at most one point further per call, then the route hook.
VESK_FUNC(ovl1_func_80155A9C) {
    const uint32_t self = reg_u32(ctx, a0);
    const Route r = route_of(rdram, self);
    const int32_t i = ld_s32(rdram, self + T::point);
    bool advance = false;
    if (i < r.count - 1) {
        const uint32_t unit = unit_of(rdram, self);
        const float px = f(rdram, unit + GameObj::x), pz = f(rdram, unit + GameObj::z);
        const uint32_t c = point_at(r, i);
        const float cx = f(rdram, c + PathRec::x), cz = f(rdram, c + PathRec::z);
        const float reach = f(rdram, self + T::reach);
        if (reach * reach > length2(px - cx, pz - cz)) {
            advance = true;
        } else if (i > 0 && [&] {
                       const uint32_t b = point_at(r, i - 1);
                       return (cx - f(rdram, b + PathRec::x)) * (px - cx) + (cz - f(rdram, b + PathRec::z)) * (pz - cz) >=
                              0.0f;
                   }()) {
            advance = true;
        } else {
            const uint32_t o = ld_u32(rdram, self + T::nearest);
            const float radius = o != 0 ? f(rdram, o + GameObj::radius) : 0.0f;
            if (o != 0 && radius * radius > length2(f(rdram, o + GameObj::x) - cx, f(rdram, o + GameObj::z) - cz)) {
                advance = true;
            } else {
                StackFrame frame(ctx, 0x28);
                const uint32_t cp = frame.at(0x18);
                st_vec3(rdram, cp, {cx, 0.0f, cz});
                if (call_u32(rdram, ctx, ovl1_func_80138ABC, {cp}) != 0) {
                    advance = true;
                } else {
                    const uint32_t n = point_at(r, i + 1);
                    if (call_u32(rdram, ctx, ovl1_func_80138C74,
                                 {px, pz, f(rdram, n + PathRec::x), f(rdram, n + PathRec::z)}) != 0) {
                        st_f32(rdram, c + PathRec::x, px);
                        st_f32(rdram, c + PathRec::z, pz);
                        advance = true;
                    }
                }
            }
        }
    }
    if (advance) {
        st_s32(rdram, self + T::point, i + 1);
        st_s32(rdram, self + T::point_mark, i + 1);
    }
    if (ld_s32(rdram, self + T::point_mark) == ld_s32(rdram, self + T::point))
        call(rdram, ctx, ovl1_func_801585C0, {self});
    slot(rdram, ctx, self, T::slot_route);
}

// Desired velocity toward the current point: a0 = out f32[3], a1 = task.
VESK_FUNC(ovl1_func_801560B8) {
    const uint32_t out = reg_u32(ctx, a0), self = reg_u32(ctx, a1);
    const uint32_t unit = unit_of(rdram, self);
    const Route r = route_of(rdram, self);
    const int32_t i = ld_s32(rdram, self + T::point);
    const float px = f(rdram, unit + GameObj::x), pz = f(rdram, unit + GameObj::z);
    const float gx = f(rdram, self + T::goal), gz = f(rdram, self + T::goal + 8);
    // A route without points steers at the goal as its last leg.
    float cx = gx, cz = gz;
    if (r.count > 0) {
        const uint32_t c = point_at(r, i);
        cx = f(rdram, c + PathRec::x);
        cz = f(rdram, c + PathRec::z);
    }
    const float g2 = length2(px - gx, pz - gz);
    const float g = g2 > f(rdram, far_goal2) ? f(rdram, far_goal) : gmath::sqrt_of(rdram, ctx, g2);
    const float dx = cx - px, dz = cz - pz;
    float l = gmath::sqrt_of(rdram, ctx, (dx * dx + 0.0f * 0.0f) + dz * dz);
    if (l == 0.0f) l = f(rdram, zero_leg);
    const float k = f(rdram, unit_scale) / l;
    const float ux = dx * k, uy = 0.0f * k, uz = dz * k;
    float speed = f(rdram, ai_tuning::route_speed) * g;
    if (i >= r.count - 1) speed = speed * f(rdram, ai_tuning::route_last_factor);
    StackFrame frame(ctx, 0x30);
    const uint32_t v = frame.at(0x20);
    st_vec3(rdram, v, {ux * speed, uy * speed, uz * speed});
    const float cap = f(rdram, ai_tuning::avoid_radius);
    const float radius = cap < l ? cap : l;
    call(rdram, ctx, ovl1_func_80136084,
         {unit, ld_u32(rdram, self + T::ignore), radius, cx, 0.0f, cz, v, 0u});
    call(rdram, ctx, ovl1_func_8013782C, {unit, cx, 0.0f, cz, l, v});
    st_vec3(rdram, out, ld_vec3(rdram, v));
}

// Route-point steering: pitch from the ground, turn along the leg, thrust from
// the desired velocity in the unit's frame.
VESK_FUNC(ovl1_func_80155D2C) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit), m = matrix_of(rdram, unit);
    StackFrame frame(ctx, 0x50);
    const uint32_t height = frame.at(0x20), normal = frame.at(0x24), local = frame.at(0x30);
    const Vec3 p = position_of(rdram, unit);
    call(rdram, ctx, ovl1_func_80122760, {arg_bits(p.x), arg_bits(p.y), arg_bits(p.z), height, normal});
    const Vec3 n = ld_vec3(rdram, normal), z = row_z(rdram, unit);
    st_f32(rdram, c + CraftBody::pitch,
           clamp(gmath::neg((n.x * z.x + n.y * z.y) + n.z * z.z), f(rdram, pitch_low), f(rdram, pitch_high)));

    call(rdram, ctx, ovl1_func_801560B8, {self + T::velocity, self});
    call(rdram, ctx, func_800316D4, {local, self + T::velocity, m});
    const Vec3 l = ld_vec3(rdram, local);

    const Route r = route_of(rdram, self);
    const int32_t i = ld_s32(rdram, self + T::point);
    float dx, dz;
    if (r.count <= 0) {
        dx = f(rdram, self + T::goal) - p.x;
        dz = f(rdram, self + T::goal + 8) - p.z;
    } else if (i != 0) {
        const uint32_t a = point_at(r, i), b = point_at(r, i - 1);
        dx = f(rdram, a + PathRec::x) - f(rdram, b + PathRec::x);
        dz = f(rdram, a + PathRec::z) - f(rdram, b + PathRec::z);
    } else {
        const uint32_t a = point_at(r, 0);
        dx = f(rdram, a + PathRec::x) - p.x;
        dz = f(rdram, a + PathRec::z) - p.z;
    }
    const float dl = gmath::sqrt_of(rdram, ctx, length2(dx, dz));
    const float dk = dl != 0.0f ? f(rdram, leg_scale) / dl : f(rdram, leg_zero_scale);
    dx = dx * dk;
    dz = dz * dk;
    const Vec3 x = row_x(rdram, unit);
    const float sl = gmath::sqrt_of(rdram, ctx, length2(x.x, x.z));
    const float sk = sl != 0.0f ? f(rdram, side_scale) / sl : f(rdram, side_zero_scale);
    const float sx = x.x * sk, sz = x.z * sk;

    const float turn = clamp(f(rdram, self + T::turn_gain) * gmath::neg(dx * sx + dz * sz), f(rdram, turn_low),
                             f(rdram, turn_high));
    st_f32(rdram, c + CraftBody::steering, turn);
    const float limit =
        turn > f(rdram, sharp_above) || turn < f(rdram, sharp_below) ? f(rdram, sharp_limit) : f(rdram, limit_otherwise);
    st_f32(rdram, c + CraftBody::forward, clamp(l.z * f(rdram, self + T::forward_gain), gmath::neg(limit), limit));
    st_f32(rdram, c + CraftBody::lateral, clamp(l.x * f(rdram, self + T::lateral_gain), gmath::neg(limit), limit));
    st_s32(rdram, c + CraftBody::control_flag, 0);
}

// Stuck-check snapshot: the deadline and the unit's position.
VESK_FUNC(ovl1_func_8015847C) {
    const uint32_t self = reg_u32(ctx, a0);
    take_snapshot(rdram, self, f(rdram, stuck_interval));
}

// Stuck check: 1 at once in a blocked cell, else one verdict per window.
VESK_FUNC(ovl1_func_801584C0) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    if (call_u32(rdram, ctx, ovl1_func_80138ABC, {unit + GameObj::position}) != 0) return ret_s32(ctx, 1);
    if (f(rdram, self + T::deadline) + f(rdram, ai_tuning::stuck_allowance) > now(rdram)) return ret_s32(ctx, 0);
    const float m2 = length2(f(rdram, unit + GameObj::x) - f(rdram, self + T::snapshot),
                             f(rdram, unit + GameObj::z) - f(rdram, self + T::snapshot + 8));
    const int32_t stuck = m2 < f(rdram, stuck_distance2) ? 1 : 0;
    call(rdram, ctx, ovl1_func_8015847C, {self});
    ret_s32(ctx, stuck);
}

// Re-plan: a new route to the goal, whose last point becomes the goal.
VESK_FUNC(ovl1_func_80158608) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    take_snapshot(rdram, self, f(rdram, replan_grace));
    st_u32(rdram, self + T::route,
           call_u32(rdram, ctx, ovl1_func_80138BE8, {unit, f(rdram, self + T::goal), f(rdram, self + T::goal + 8)}));
    st_s32(rdram, self + T::point, 0);
    st_s32(rdram, self + T::point_mark, 0);
    const Route r = route_of(rdram, self);
    // A route without points keeps the goal.
    if (r.count <= 0) return;
    const uint32_t last = point_at(r, r.count - 1);
    st_f32(rdram, self + T::goal, f(rdram, last + PathRec::x));
    st_f32(rdram, self + T::goal + 4, 0.0f);
    st_f32(rdram, self + T::goal + 8, f(rdram, last + PathRec::z));
}

// Delete the route.
VESK_FUNC(ovl1_func_801585D0) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t r = ld_u32(rdram, self + T::route);
    if (r != 0) call(rdram, ctx, ovl1_func_80133218, {r, 3u});
    st_u32(rdram, self + T::route, 0);
}
