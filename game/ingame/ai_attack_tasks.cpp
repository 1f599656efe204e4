// The direct and gated attack tasks: route to the target until the weapons
// bear, hold it and fire while no ally is in the way. The gated one also has
// a firing permission a timer can withhold and a steering value that runs
// down while its weapons do not bear.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "records/ingame.h"

using namespace ai_task;
using T = UnitTask;
using A = AttackTask;

namespace {

constexpr uint32_t cone_factor = 0x3E99999A; // 0.3

// Per-class tuning words.
struct Tuning {
    uint32_t moved2, reached2;
};
constexpr Tuning direct_k{0x80115968, 0x8011596C}, gated_k{0x80115980, 0x80115984};
constexpr uint32_t direct_leave2 = 0x80115964;
constexpr uint32_t gated_leave2 = 0x80115970, gated_reverse = 0x80115974, gated_rate = 0x80115978,
                   gated_floor = 0x8011597C;
constexpr uint32_t gated_limits = 0x80116E40, gated_steer = 0x80116E44, gated_attack_steer = 0x80116E3C;

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

float xz2(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

uint32_t aim(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_80156908, {self});
}
bool stuck(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0;
}
void hold(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_80156F3C, {self}); }

void retarget(uint8_t* rdram, uint32_t self, uint32_t t) {
    st_vec3(rdram, self + T::goal, position_of(rdram, t));
    request(rdram, self, A::approach);
}

// The common head of both updates: false when the task ends or is finished.
// Leaves the target in +0x1C, the nearest object refreshed, no aim yet.
bool refresh(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    if (ld_s32(rdram, self + T::status) == T::finished) return false;
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
    st_u32(rdram, self + T::target_obj, t);
    if (t == 0 || call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0 ||
        ld_u32(rdram, unit + GameObj::weapons) == 0) {
        request(rdram, self, T::finished);
        return false;
    }
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position}));
    st_s32(rdram, self + A::aimed, 0);
    return true;
}

// Approach without the weapons bearing: re-route after a moving target or at
// the goal, otherwise follow the route.
void approach(uint8_t* rdram, CpuContext* ctx, uint32_t self, const Tuning& k) {
    const uint32_t unit = unit_of(rdram, self), t = ld_u32(rdram, self + T::target_obj);
    const Vec3 goal = ld_vec3(rdram, self + T::goal);
    if (stuck(rdram, ctx, self)) request(rdram, self, A::unstick);
    else if (xz2(position_of(rdram, t), goal) > f(rdram, k.moved2)) retarget(rdram, self, t);
    else if (xz2(position_of(rdram, unit), goal) < f(rdram, k.reached2)) request(rdram, self, A::approach);
    else call(rdram, ctx, ovl1_func_80155A9C, {self});
}

void fire(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    if (ld_s32(rdram, self + A::aimed) == 0) return;
    const uint32_t unit = unit_of(rdram, self);
    if (call_u32(rdram, ctx, ovl1_func_801339E0, {unit, ld_u32(rdram, self + T::aim_dist2), cone_factor}) == 0)
        call(rdram, ctx, ovl1_func_80156B74, {self});
}

void leave(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    switch (ld_s32(rdram, self + T::status)) {
    case A::unstick: call(rdram, ctx, ovl1_func_8015847C, {self}); break;
    case A::approach: call(rdram, ctx, ovl1_func_801585D0, {self}); break;
    default: break;
    }
}

void gated_attack_entry(uint8_t* rdram, uint32_t self) {
    st_s32(rdram, self + A::permitted, 1);
    st_f32(rdram, self + A::permit_after, 0.0f);
    st_f32(rdram, self + A::attack_since, now(rdram));
    st_f32(rdram, self + T::standoff, f(rdram, gated_attack_steer));
}

} // namespace

// DirectAttackTask: per-status update.
VESK_FUNC(ovl1_func_8014B860) {
    const uint32_t self = reg_u32(ctx, a0);
    if (!refresh(rdram, ctx, self)) return;
    const uint32_t unit = unit_of(rdram, self), t = ld_u32(rdram, self + T::target_obj);
    switch (ld_s32(rdram, self + T::status)) {
    case A::unstick: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case A::approach: {
        const uint32_t r = aim(rdram, ctx, self);
        if (r != 0) {
            st_s32(rdram, self + A::aimed, static_cast<int32_t>(r));
            request(rdram, self, A::attack);
        } else {
            approach(rdram, ctx, self, direct_k);
        }
        break;
    }
    case A::attack: {
        const uint32_t r = aim(rdram, ctx, self);
        if (r != 0) {
            st_s32(rdram, self + A::aimed, static_cast<int32_t>(r));
            hold(rdram, ctx, self);
        } else {
            st_s32(rdram, self + A::aimed, 0);
            if (xz2(position_of(rdram, unit), position_of(rdram, t)) > f(rdram, direct_leave2)) retarget(rdram, self, t);
            else hold(rdram, ctx, self);
        }
        break;
    }
    default: break;
    }
    fire(rdram, ctx, self);
}

// GatedAttackTask: per-status update.
VESK_FUNC(ovl1_func_8014BAD8) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + A::permitted) == 0 && now(rdram) > f(rdram, self + A::permit_after)) {
        st_s32(rdram, self + A::permitted, 1);
        st_f32(rdram, self + A::permit_after, 0.0f);
    }
    if (!refresh(rdram, ctx, self)) return;
    const uint32_t unit = unit_of(rdram, self), t = ld_u32(rdram, self + T::target_obj);
    switch (ld_s32(rdram, self + T::status)) {
    case A::unstick: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case A::approach:
        // The shot waits for the next frame.
        if (aim(rdram, ctx, self) != 0) request(rdram, self, A::attack);
        else approach(rdram, ctx, self, gated_k);
        break;
    case A::attack: {
        const uint32_t r = aim(rdram, ctx, self);
        if (r != 0) {
            st_s32(rdram, self + A::aimed, static_cast<int32_t>(r));
        } else {
            st_s32(rdram, self + A::aimed, 0);
            if (xz2(position_of(rdram, unit), position_of(rdram, t)) > f(rdram, gated_leave2)) {
                retarget(rdram, self, t);
                break;
            }
        }
        if (stuck(rdram, ctx, self)) request(rdram, self, A::unstick);
        else hold(rdram, ctx, self);
        const uint32_t c = controls_of(rdram, unit);
        if (f(rdram, c + CraftBody::forward) < 0.0f) st_f32(rdram, c + CraftBody::forward, f(rdram, gated_reverse));
        if (ld_s32(rdram, self + A::aimed) == 0) {
            const float v = f(rdram, self + T::standoff) - f(rdram, gated_rate) * f(rdram, LevelTimer::step);
            const float lo = f(rdram, gated_floor);
            st_f32(rdram, self + T::standoff, v < lo ? lo : v);
        }
        break;
    }
    default: break;
    }
    if (ld_s32(rdram, self + A::permitted) == 0) return;
    fire(rdram, ctx, self);
}

// GatedAttackTask: leave status.
VESK_FUNC(ovl1_func_8014BFB4) { leave(rdram, ctx, reg_u32(ctx, a0)); }

// GatedAttackTask: enter status; the start is the attack where the unit stands.
VESK_FUNC(ovl1_func_8014C000) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case A::start:
        st_s32(rdram, self + T::status, A::attack);
        gated_attack_entry(rdram, self);
        break;
    case A::approach: call(rdram, ctx, ovl1_func_80158608, {self}); break;
    case A::unstick: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case A::attack: gated_attack_entry(rdram, self); break;
    default: break;
    }
}

// GatedAttackTask: destructor.
VESK_FUNC(ovl1_func_8014C09C) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, A::gated_vtable);
    call(rdram, ctx, ovl1_func_8014BFB4, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// GatedAttackTask: constructor (a1 = unit, a2 = target or 0), permitted from the start.
VESK_FUNC(ovl1_func_8014C0EC) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, A::gated_vtable);
    st_s32(rdram, self + A::permitted, 1);
    st_s32(rdram, self + T::status, A::start);
    st_f32(rdram, self + A::permit_after, 0.0f);
    st_s32(rdram, self + T::request, A::attack);
    st_f32(rdram, self + A::attack_since, now(rdram));
    st_f32(rdram, self + T::tolerance_h, f(rdram, gated_limits));
    st_f32(rdram, self + T::tolerance_v, f(rdram, gated_limits));
    st_f32(rdram, self + T::standoff, f(rdram, gated_steer));
    ret_u32(ctx, self);
}

// DirectAttackTask: leave status.
VESK_FUNC(ovl1_func_8014C3C8) { leave(rdram, ctx, reg_u32(ctx, a0)); }

// DirectAttackTask: enter status.
VESK_FUNC(ovl1_func_8014C414) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case A::start: st_s32(rdram, self + T::status, A::attack); break;
    case A::approach: call(rdram, ctx, ovl1_func_80158608, {self}); break;
    case A::unstick: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    default: break;
    }
}

// DirectAttackTask: destructor.
VESK_FUNC(ovl1_func_8014C484) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, A::direct_vtable);
    call(rdram, ctx, ovl1_func_8014C3C8, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// DirectAttackTask: constructor (a1 = unit, a2 = target or 0).
VESK_FUNC(ovl1_func_8014C4D4) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, A::direct_vtable);
    st_s32(rdram, self + T::status, A::start);
    st_s32(rdram, self + T::request, A::attack);
    st_f32(rdram, self + T::tolerance_h, f(rdram, A::direct_limits));
    st_f32(rdram, self + T::tolerance_v, f(rdram, A::direct_limits));
    ret_u32(ctx, self);
}
