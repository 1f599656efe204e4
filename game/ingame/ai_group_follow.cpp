// The group follow-attack task, whose members queue up behind each other on
// their way to the group's target and fire once their own line is clear, and
// the return-to-base task, which takes its unit out of the world at its base.
#include "translated_functions.h"

#include "ingame/ai_move.h"

using namespace ai_task;
using T = UnitTask;

namespace {

constexpr uint32_t follow_vtable = 0x801145C0;
constexpr uint32_t return_vtable = 0x80114558;
constexpr uint32_t cone = 0x3E99999A; // 0.3

constexpr uint32_t no_member2 = 0x80114534, follow_far2 = 0x80114538, follow_offset = 0x8011453C;
constexpr uint32_t fire_no_member2 = 0x80114540, close2 = 0x80114544, close_speed = 0x80114548;
constexpr uint32_t blocked_speed = 0x8011454C, target_moved2 = 0x80114550, goal_near2 = 0x80114554;
constexpr uint32_t arrive2 = 0x80114B90, follow_standoff = 0x80114B94;

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
}
void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

uint32_t member_ahead(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_8014D8E8, {ld_u32(rdram, self + T::group), unit_of(rdram, self)});
}

} // namespace

// Follow attack: entering a status (the unit's controls cleared first).
VESK_FUNC(ovl1_func_80144740) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    for (uint32_t o : {0xD0u, 0xC4u, 0xC8u, 0xD4u}) st_u32(rdram, c + o, 0);
    switch (ld_s32(rdram, self + T::status)) {
    case 1: request(rdram, self, 4); break;
    case 2: {
        const uint32_t t = resolve(rdram, ctx, self);
        if (t == 0) return request(rdram, self, T::finished);
        st_vec3(rdram, self + T::goal, position_of(rdram, t));
        call(rdram, ctx, ovl1_func_80158608, {self});
        break;
    }
    case 3: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case 4: {
        const uint32_t m = member_ahead(rdram, ctx, self);
        const float d = m != 0 ? ai_move::xz2_of(rdram, unit, ld_u32(rdram, m + 0)) : f(rdram, no_member2);
        if (d > f(rdram, follow_far2)) return request(rdram, self, 2);
        st_u32(rdram, self + T::offset_x, 0);
        st_f32(rdram, self + T::offset_z, f(rdram, follow_offset));
        break;
    }
    default: break;
    }
}

// Follow attack: the per-status update.
VESK_FUNC(ovl1_func_80144888) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return;
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = resolve(rdram, ctx, self);
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        return request(rdram, self, T::finished);
    }
    st_u32(rdram, self + T::target_obj, t);
    if (call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0 || ld_u32(rdram, unit + GameObj::weapons) == 0)
        return request(rdram, self, T::finished);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position}));
    st_u32(rdram, self + T::wordA4, 0);
    switch (ld_s32(rdram, self + T::status)) {
    case 3: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case 2: {
        if (call_u32(rdram, ctx, ovl1_func_80156908, {self}) != 0) return request(rdram, self, 5);
        if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) return request(rdram, self, 3);
        const float gx = f(rdram, self + T::goal), gz = f(rdram, self + T::goal + 8);
        const float moved = ai_move::xz2(f(rdram, t + GameObj::x), f(rdram, t + GameObj::z), gx, gz);
        const float near = ai_move::xz2(f(rdram, unit + GameObj::x), f(rdram, unit + GameObj::z), gx, gz);
        if (moved > f(rdram, target_moved2) || near < f(rdram, goal_near2)) return request(rdram, self, 2);
        call(rdram, ctx, ovl1_func_80155A9C, {self});
        break;
    }
    case 4: {
        const uint32_t m = member_ahead(rdram, ctx, self);
        if (m == 0 || ld_s32(rdram, ld_u32(rdram, m + 4) + T::status) != 2) return request(rdram, self, 2);
        st_u32(rdram, self + T::target_obj, ld_u32(rdram, m + 0));
        call(rdram, ctx, ovl1_func_801577A8, {self});
        break;
    }
    case 5: {
        if (call_u32(rdram, ctx, ovl1_func_80156908, {self}) != 1) return request(rdram, self, 2);
        call(rdram, ctx, ovl1_func_80156F3C, {self});
        const uint32_t a = call_u32(rdram, ctx, ovl1_func_801339E0, {unit, ld_u32(rdram, self + T::aim_dist2), cone});
        const uint32_t m = member_ahead(rdram, ctx, self);
        const float d = m != 0 ? ai_move::xz2_of(rdram, unit, ld_u32(rdram, m + 0)) : f(rdram, fire_no_member2);
        const uint32_t c = controls_of(rdram, unit);
        if (d < f(rdram, close2)) st_f32(rdram, c + 0xCC, f(rdram, close_speed));
        else if (a != 0) st_f32(rdram, c + 0xCC, f(rdram, blocked_speed));
        else st_f32(rdram, c + 0xCC, 0.0f);
        if (a == 0) call(rdram, ctx, ovl1_func_80156B74, {self});
        break;
    }
    default: break;
    }
}

// Registration of the classes 6, 7, 1009 and 1010.
VESK_FUNC(ovl1_func_80144B5C) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE420u, 6u, 0x80144F38u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE42Cu, 7u, 0x80144ED4u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE438u, 1009u, 0x80144E54u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE444u, 1010u, 0x80144CD8u});
}

// Return to base: the pre-update check; within the arrival radius the unit is
// marked out of the world and the task stops stepping.
VESK_FUNC(ovl1_func_80144BD0) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return ret_s32(ctx, 0);
    const uint32_t t = resolve(rdram, ctx, self);
    if (t == 0) {
        request(rdram, self, T::finished);
        return ret_s32(ctx, 0);
    }
    const uint32_t unit = unit_of(rdram, self);
    if (ai_move::xz2_of(rdram, unit, t) < f(rdram, arrive2)) {
        const uint32_t n = node_of(rdram, unit);
        st_u32(rdram, n + SceneNode::flags, ld_u32(rdram, n + SceneNode::flags) | SceneNode::flag_destroyed);
        return ret_s32(ctx, 0);
    }
    st_u32(rdram, self + T::target_obj, 0);
    st_u32(rdram, self + T::ignore, t);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80135374, {unit, t}));
    ret_s32(ctx, 1);
}

// Return to base constructor (a1 = unit, a2 = base unit or 0).
VESK_FUNC(ovl1_func_80144C98) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80150B00, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, return_vtable);
    ret_u32(ctx, self);
}

// Follow attack: leaving a status.
VESK_FUNC(ovl1_func_80144D18) {
    leave_attack_status(rdram, ctx, reg_u32(ctx, a0));
}

// Follow attack destructor: the status left, the group left.
VESK_FUNC(ovl1_func_80144D64) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, follow_vtable);
    call(rdram, ctx, ovl1_func_80144D18, {self});
    st_s32(rdram, self + T::status, T::finished);
    leave_group(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Follow attack constructor (a1 = unit, a2 = target): a member of the target's group.
VESK_FUNC(ovl1_func_80144DC8) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, target});
    st_u32(rdram, self + T::vtable, follow_vtable);
    join_target_group(rdram, ctx, self, unit, target);
    st_s32(rdram, self + T::status, 1);
    st_s32(rdram, self + T::request, 1);
    st_f32(rdram, self + T::standoff, f(rdram, follow_standoff));
    ret_u32(ctx, self);
}
