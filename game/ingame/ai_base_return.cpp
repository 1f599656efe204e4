// The base-return controllers (AI types 6 and 7): an idle unit goes home to
// its team's base unit after a while and leaves the world there; order 25
// takes the order's target and route; only an idle unit turns to fight.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t family_vtable = 0x801149C0;
constexpr uint32_t idle_time = 0x80114B98;
constexpr uint32_t idle_until = SC::value5c; // f32 game time the idle state ends

uint32_t unit_of_controller(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + SC::unit); }
uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

void step_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t task = ld_u32(rdram, self + SC::task);
    if (slot(rdram, ctx, task, T::slot_done) != 0) st_s32(rdram, self + SC::requested, 3);
    else slot(rdram, ctx, task, T::slot_update);
}

void delete_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    ai_virtual::destroy_owned_task(rdram, ctx, self + SC::task);
}

void follow_enter(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + SC::target));
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {T::size});
    st_u32(rdram, self + SC::task,
           call_u32(rdram, ctx, ovl1_func_80144DC8, {task, unit_of_controller(rdram, self), t}));
}

} // namespace

// Task-stepping updates (three copies).
VESK_FUNC(ovl1_func_80144F5C) { step_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_80145054) { step_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_80145184) { step_task(rdram, ctx, reg_u32(ctx, a0)); }

// Task-deleting exits (four copies).
VESK_FUNC(ovl1_func_80144FBC) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_801450B4) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_801451E4) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8014527C) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }

// Enter: a move to the target object.
VESK_FUNC(ovl1_func_80145000) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + SC::target));
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {MoveTask::size});
    st_u32(rdram, self + SC::task,
           call_u32(rdram, ctx, ovl1_func_80150B00, {task, unit_of_controller(rdram, self), t}));
}

// Enter: home to the first base unit of the team's slots 1 to 3; a unit
// without a team record has none.
VESK_FUNC(ovl1_func_801450F8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_controller(rdram, self);
    const uint32_t rec = ld_u32(rdram, unit + GameObj::team_rec);
    uint32_t b = 0;
    for (uint32_t i = 1; rec != 0 && i <= 3 && b == 0; ++i) b = call_u32(rdram, ctx, ovl1_func_801B4A14, {rec, i});
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {MoveTask::size});
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_80144C98, {task, unit, b}));
}

// Enters (two copies): a follow attack on the target.
VESK_FUNC(ovl1_func_80145228) { follow_enter(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_801452C0) { follow_enter(rdram, ctx, reg_u32(ctx, a0)); }

// Idle update: once game time is past the time-out, home.
VESK_FUNC(ovl1_func_80145314) {
    const uint32_t self = reg_u32(ctx, a0);
    if (now(rdram) > f(rdram, self + idle_until)) {
        st_s32(rdram, self + SC::requested, 16);
        return;
    }
    call(rdram, ctx, ovl1_func_8014A5C8, {self});
}

// Idle enter: the time-out set, then the threat response's idle enter.
VESK_FUNC(ovl1_func_80145354) {
    const uint32_t self = reg_u32(ctx, a0);
    st_f32(rdram, self + idle_until, now(rdram) + f(rdram, idle_time));
    call(rdram, ctx, ovl1_func_8013F488, {self});
}

// Interrupt test: only the idle state gives way to a threat.
VESK_FUNC(ovl1_func_80145384) {
    if (reg_s32(ctx, a1) != 3) return ret_s32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8013F6AC, {reg_u32(ctx, a0)}));
}

// Apply order: state 17 takes the current order's target and route.
VESK_FUNC(ovl1_func_801453D4) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + SC::requested) != 17) return call(rdram, ctx, ovl1_func_8014A70C, {self});
    const uint32_t unit = unit_of_controller(rdram, self);
    st_u32(rdram, self + SC::target, ld_u32(rdram, unit + GameObj::order + OrderRec::target));
    st_u32(rdram, self + SC::path, ld_u32(rdram, unit + GameObj::order + OrderRec::path));
}

// Order handler: 25 asks for state 17.
VESK_FUNC(ovl1_func_8014541C) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1);
    if (command == 25) {
        st_s32(rdram, self + SC::requested, 17);
        return ret_s32(ctx, 1);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8013F7E0, {self, command}));
}

// Destructor body of both classes.
VESK_FUNC(ovl1_func_80145454) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, family_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8013F9A0, {self, flags});
}
