// The charge controllers (AI types 1 and 2) and their task: the unit starts
// its action, then drives at the order's target and fires whenever the line
// of fire is clear of allies, until the target is gone, allied or the unit
// has no weapons left.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t task_vtable = 0x80112750;
constexpr uint32_t controller_vtable = 0x80112B30;
constexpr uint32_t cone = 0x3E99999A; // 0.3

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

void finish(uint8_t* rdram, uint32_t self) { st_s32(rdram, self + T::request, T::finished); }

} // namespace

// Registration of the classes 1, 2 and 1003.
VESK_FUNC(ovl1_func_8013E0FC) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE310u, 1u, 0x8013E40Cu});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE31Cu, 2u, 0x8013E398u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE328u, 1003u, 0x8013E308u});
}

// Task update: steer while charging, fire only with the way clear of allies.
VESK_FUNC(ovl1_func_8013E158) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return;
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        return finish(rdram, self);
    }
    st_u32(rdram, self + T::target_obj, t);
    // Nothing more once the task has asked to end: no weapons means no trigger to work.
    if (call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0 || ld_u32(rdram, unit + GameObj::weapons) == 0)
        return finish(rdram, self);
    const uint32_t clear = call_u32(rdram, ctx, ovl1_func_80156908, {self});
    if (ld_s32(rdram, self + T::status) == 5) call(rdram, ctx, ovl1_func_80156D40, {self});
    if (clear != 0 && call_u32(rdram, ctx, ovl1_func_801339E0, {unit, ld_u32(rdram, self + T::aim_dist2), cone}) != 1)
        call(rdram, ctx, ovl1_func_80156B74, {self});
}

// Task destructor.
VESK_FUNC(ovl1_func_8013E244) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, task_vtable);
    call(rdram, ctx, ovl1_func_8013E234, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Task constructor (a1 = unit, a2 = target or 0): charging from the start, with
// the squared reach of the unit's longest-reaching weapon.
VESK_FUNC(ovl1_func_8013E294) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, target});
    st_u32(rdram, self + T::vtable, task_vtable);
    st_s32(rdram, self + T::status, 5);
    StackFrame frame(ctx, 0x28);
    const uint32_t reach = frame.at(0x18), second = frame.at(0x1C);
    call(rdram, ctx, ovl1_func_801370D8, {unit, reach, second, self + T::weapon});
    const float r = ld_f32(rdram, reach);
    st_f32(rdram, self + T::range2, r * r);
    ret_u32(ctx, self);
}

// Controller: the unit's slot 37 with 0.
VESK_FUNC(ovl1_func_8013E440) {
    const uint32_t unit = ld_u32(rdram, reg_u32(ctx, a0) + SC::unit);
    ret_u32(ctx, ai_virtual::unit_slot(rdram, ctx, unit, 37, {0u}));
}

// Controller: leaving the charge state deletes its task.
VESK_FUNC(ovl1_func_8013E480) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = ld_u32(rdram, self + SC::task);
    if (task != 0) ai_virtual::object_slot(rdram, ctx, task, T::slot_destroy, {3u});
    st_u32(rdram, self + SC::task, 0);
}

// Controller: entering the charge state starts the unit's action and the charge at the target.
VESK_FUNC(ovl1_func_8013E4C4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + SC::unit);
    ai_virtual::unit_slot(rdram, ctx, unit, 26);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + SC::target));
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {T::size});
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_8013E294, {task, unit, t}));
}

// Controller destructor.
VESK_FUNC(ovl1_func_8013E530) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, controller_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8014A928, {self, flags});
}
