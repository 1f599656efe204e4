// The approach-and-act task: up to a target object (by route when it is far),
// unstuck by the shared evasion, closed in by formation keeping, and once it
// has waited near the target the unit's action request is raised.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;

namespace {

constexpr uint32_t vtable = 0x80117800;
constexpr uint32_t arrived2 = 0x801177E8, wait_time = 0x801177EC, replan_far2 = 0x801177F0;
constexpr uint32_t approach_near2 = 0x801177F4, target_moved2 = 0x801177F8, goal_near2 = 0x801177FC;
constexpr uint32_t flag_forward = 0x80117860;
enum : int32_t { start = 1, route = 2, unstick = 3, approach = 4, idle = 5, wait = 6 };

float xz2(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return dx * dx + dz * dz;
}

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

} // namespace

// Static initialiser: the class in the registry.
VESK_FUNC(ovl1_func_80155020) { call(rdram, ctx, ovl1_func_801B4210, {0x801BE810u, 0x407u, 0x80155208u}); }

// Constructor: a1 = unit, a2 = target object.
VESK_FUNC(ovl1_func_801551B4) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, vtable);
    st_f32(rdram, self + T::offset_x, 0.0f);
    st_f32(rdram, self + T::offset_z, 0.0f);
    st_s32(rdram, self + T::status, start);
    st_s32(rdram, self + T::request, start);
    ret_u32(ctx, self);
}

// Destructor: the current status is left first.
VESK_FUNC(ovl1_func_80155164) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, vtable);
    call(rdram, ctx, ovl1_func_801550A8, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Leave status: the snapshot after unsticking, the route after following it.
VESK_FUNC(ovl1_func_801550A8) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case unstick: call(rdram, ctx, ovl1_func_8015847C, {self}); break;
    case route: call(rdram, ctx, ovl1_func_801585D0, {self}); break;
    default: break;
    }
}

// Enter status: plan the route, clear the evasion, or go straight to the approach.
VESK_FUNC(ovl1_func_801550F4) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case route: call(rdram, ctx, ovl1_func_80158608, {self}); break;
    case unstick: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case start: request(rdram, self, approach); break;
    default: break;
    }
}

// Per-status update.
VESK_FUNC(ovl1_func_80154D40) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t status = ld_s32(rdram, self + T::status);
    if (status == T::finished) return;
    const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
    st_u32(rdram, self + T::target_obj, target);
    if (target == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        request(rdram, self, T::finished);
        return;
    }
    const uint32_t unit = unit_of(rdram, self);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80135374, {unit, target}));
    const float ux = f(rdram, unit + GameObj::x), uz = f(rdram, unit + GameObj::z);
    const float tx = f(rdram, target + GameObj::x), tz = f(rdram, target + GameObj::z);
    const float d2 = xz2(ux, uz, tx, tz);
    auto goal_to_target = [&] { st_vec3(rdram, self + T::goal, position_of(rdram, target)); };
    const float gx = f(rdram, self + T::goal), gz = f(rdram, self + T::goal + 8);
    switch (status) {
    case start: call(rdram, ctx, ovl1_func_801562F4, {self}); break;
    case route:
        if (d2 < f(rdram, approach_near2)) {
            request(rdram, self, approach);
        } else if (xz2(tx, tz, gx, gz) > f(rdram, target_moved2)) {
            goal_to_target();
            request(rdram, self, route);
        } else if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) {
            request(rdram, self, unstick);
        } else if (xz2(ux, uz, gx, gz) < f(rdram, goal_near2)) {
            goal_to_target();
            request(rdram, self, route);
        } else {
            call(rdram, ctx, ovl1_func_80155A9C, {self});
        }
        break;
    case unstick: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case approach:
        if (d2 < f(rdram, arrived2)) {
            st_f32(rdram, self + T::valueF0, now(rdram) + f(rdram, wait_time));
            request(rdram, self, wait);
        } else if (d2 > f(rdram, replan_far2)) {
            goal_to_target();
            request(rdram, self, route);
        } else if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) {
            request(rdram, self, unstick);
        } else {
            call(rdram, ctx, ovl1_func_801577A8, {self});
        }
        break;
    case idle: break;
    case wait:
        if (now(rdram) > f(rdram, self + T::valueF0)) {
            st_s32(rdram, controls_of(rdram, unit) + CraftBody::event_request, 1);
            request(rdram, self, T::finished);
        } else {
            call(rdram, ctx, ovl1_func_801562F4, {self});
        }
        break;
    default: break;
    }
}

// Steering step after each route-following call.
VESK_FUNC(ovl1_func_8015504C) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80155D2C, {self});
    const uint32_t c = controls_of(rdram, unit_of(rdram, self));
    st_s32(rdram, c + CraftBody::control_flag, f(rdram, c + CraftBody::forward) == f(rdram, flag_forward) ? 1 : 0);
}
