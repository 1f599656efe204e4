// Production controllers 12 and 13 and their tasks: state 17 takes the unit
// to an object and recycles it into scrap for the unit's team; state 16 takes
// it along the order's route to a site, sets it up there and waits until the
// production the task started has finished.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "records/ingame.h"

using namespace ai_task;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t site_vtable = 0x80111A68, recycle_vtable = 0x801119F8, controller_vtable = 0x80111E50;
// Margins added to a class's radius: the controller's tasks use the first of each pair.
constexpr uint32_t recycle_margin_controller = 0x80112010, recycle_margin = 0x80112014; // f32
constexpr uint32_t site_margin_controller = 0x80112018, site_margin = 0x8011201C;       // f32

// SiteProductionTask, past the follow-path task.
constexpr uint32_t substate = 0x118;   // s32 0 wait, 1 travel, 2 set up, 3 produce
constexpr uint32_t site_class = 0x11C; // ObjClassInfo or 0
constexpr uint32_t arrive2 = 0x120;    // f32 squared arrival distance
// RecycleTask, past the follow-object task.
constexpr uint32_t reach2 = 0x118;    // f32 the follow-object task's squared reach
constexpr uint32_t scrap_value = 0x128; // s32
constexpr uint32_t remaining = 0x12C;   // f32 recycle time left

constexpr uint32_t producing = 0x234, production_word = 0x23C; // of the unit
constexpr uint32_t slot_set_up = 26, slot_pack_up = 27, slot_object_remove = 4;

uint32_t unit_slot(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t k) {
    return ai_virtual::unit_slot(rdram, ctx, unit, k);
}

float squared_reach(uint8_t* rdram, uint32_t cls, uint32_t margin) {
    const float r = f(rdram, cls + ObjClassInfo::model_radius) + f(rdram, margin);
    return r * r;
}

// Production has ended: nothing in production, or a production word whose
// unit test no longer answers exactly 1.
bool production_ended(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    if (ld_u32(rdram, unit + producing) == 0) return true;
    return ld_s32(rdram, unit + production_word) != 0 &&
           unit_slot(rdram, ctx, unit, GameObj::slot_check_a) != 1;
}

uint32_t build_recycle(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t object,
                       uint32_t margin) {
    call(rdram, ctx, ovl1_func_80151B28, {self, unit, object, 0x42C80000u});
    st_u32(rdram, self + T::vtable, recycle_vtable);
    if (object != 0) {
        const uint32_t cls = ld_u32(rdram, object + GameObj::class_info);
        st_f32(rdram, self + reach2, squared_reach(rdram, cls, margin));
        st_s32(rdram, self + scrap_value, ld_u8(rdram, cls + ObjClassInfo::debris));
        st_f32(rdram, self + remaining, f(rdram, cls + ObjClassInfo::param4));
    }
    return self;
}

// Without a class there is no radius to arrive by and nothing to produce: the
// task finishes at once.
uint32_t build_site(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t route, uint32_t cls,
                    uint32_t margin) {
    call(rdram, ctx, ovl1_func_80152050, {self, unit, route, 1u});
    st_u32(rdram, self + T::vtable, site_vtable);
    st_u32(rdram, self + site_class, cls);
    st_s32(rdram, self + substate, 0);
    if (cls == 0) {
        st_f32(rdram, self + arrive2, 0.0f);
        st_s32(rdram, self + T::request, T::finished);
        return self;
    }
    st_f32(rdram, self + arrive2, squared_reach(rdram, cls, margin));
    call(rdram, ctx, ovl1_func_8018D108, {unit, cls});
    return self;
}

void delete_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    ai_virtual::destroy_owned_task(rdram, ctx, self + SC::task);
}

// The task's finished test, then idle; otherwise a step.
void run_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t t = ld_u32(rdram, self + SC::task);
    if (ai_virtual::object_slot(rdram, ctx, t, T::slot_done) != 0) st_s32(rdram, self + SC::requested, SC::idle);
    else ai_virtual::object_slot(rdram, ctx, t, T::slot_update);
}

} // namespace

// Registration of classes 1001, 1002, 12 and 13.
VESK_FUNC(ovl1_func_8013CA3C) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE290u, 1001u, 0x8013D180u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE29Cu, 1002u, 0x8013CD48u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE2A8u, 12u, 0x8013CB54u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE2B4u, 13u, 0x8013CAF0u});
}

// Recycle task constructor: a1 = unit, a2 = object.
VESK_FUNC(ovl1_func_8013CCC8) {
    ret_u32(ctx, build_recycle(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), recycle_margin));
}

// Site production task constructor: a1 = unit, a2 = route, a3 = class; it starts the production.
VESK_FUNC(ovl1_func_8013D0F8) {
    ret_u32(ctx, build_site(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3),
                            site_margin));
}

// Site production task, read (slot 2).
VESK_FUNC(ovl1_func_8013CFA4) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t class_id = frame.at(0x18);
    st_u16(rdram, class_id, 0);
    const bool all = call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + substate, 4u}) != 0 &&
                     call_u32(rdram, ctx, ovl1_func_801981C0, {stream, class_id, 2u}) != 0 &&
                     call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + arrive2, 4u}) != 0;
    const uint16_t id = ld_u16(rdram, class_id);
    st_u32(rdram, self + site_class,
           id != 0 ? call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(id)}) : 0u);
    if (!all) return ret_s32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80151E4C, {self, stream}));
}

// Site production task, after-load step (slot 3): the production started again.
VESK_FUNC(ovl1_func_8013CF5C) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_80151E2C, {self});
    const uint32_t cls = ld_u32(rdram, self + site_class);
    if (cls != 0) call(rdram, ctx, ovl1_func_8018D108, {unit_of(rdram, self), cls});
    ret_s32(ctx, r != 0 ? 1 : 0);
}

// Site production task destructor: a production still running is refunded.
VESK_FUNC(ovl1_func_8013D064) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1), unit = unit_of(rdram, self);
    st_u32(rdram, self + T::vtable, site_vtable);
    if (ld_u32(rdram, unit + producing) != 0 &&
        (ld_s32(rdram, unit + production_word) == 0 || unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 1))
        call(rdram, ctx, ovl1_func_8018D094, {unit});
    call(rdram, ctx, ovl1_func_80151F30, {self, flags});
}

// Site production task, pre-update check (slot 12): v0 = 1 lets the route be
// followed in this step.
VESK_FUNC(ovl1_func_8013C764) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    if (ld_s32(rdram, self + T::status) == T::finished) return ret_s32(ctx, 0);
    st_u32(rdram, self + T::target_obj, 0);
    st_u32(rdram, self + T::nearest, 0);
    switch (ld_s32(rdram, self + substate)) {
    case 0:
        if (unit_slot(rdram, ctx, unit, GameObj::slot_check_b) != 0) st_s32(rdram, self + substate, 1);
        call(rdram, ctx, ovl1_func_801562F4, {self});
        return ret_s32(ctx, 0);
    case 1: {
        const uint32_t route = ld_u32(rdram, self + MoveTask::course);
        const uint32_t last = ld_u32(rdram, route + PathRec::points) +
                              PathRec::point_size * static_cast<uint32_t>(ld_s32(rdram, route + PathRec::count) - 1);
        const float dx = ld_f32(rdram, unit + GameObj::x) - ld_f32(rdram, last + PathRec::x);
        const float dz = ld_f32(rdram, unit + GameObj::z) - ld_f32(rdram, last + PathRec::z);
        if (dx * dx + dz * dz < f(rdram, self + arrive2)) {
            unit_slot(rdram, ctx, unit, slot_set_up);
            st_s32(rdram, self + substate, 2);
            return ret_s32(ctx, 0);
        }
        st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80135374, {unit, 0u}));
        return ret_s32(ctx, 1);
    }
    case 2:
        if (unit_slot(rdram, ctx, unit, GameObj::slot_check_a) != 0) st_s32(rdram, self + substate, 3);
        return ret_s32(ctx, 0);
    case 3:
        if (production_ended(rdram, ctx, unit)) {
            unit_slot(rdram, ctx, unit, slot_pack_up);
            st_s32(rdram, self + T::request, T::finished);
        }
        call(rdram, ctx, ovl1_func_801562F4, {self});
        return ret_s32(ctx, 0);
    default: return ret_s32(ctx, 1);
    }
}

// Recycle task, arrival hook (slot 13): the unit holds still within reach,
// sets up, counts the recycle time down and then takes the object's scrap.
VESK_FUNC(ovl1_func_8013C944) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    if (unit_slot(rdram, ctx, unit, GameObj::slot_check_b) != 0) {
        unit_slot(rdram, ctx, unit, slot_set_up);
        return ret_s32(ctx, 0);
    }
    if (unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 0) return ret_s32(ctx, 0);
    if (f(rdram, self + remaining) > 0.0f) st_f32(rdram, self + remaining, f(rdram, self + remaining) - f(rdram, LevelTimer::step));
    if (!(f(rdram, self + remaining) > 0.0f)) {
        // a unit without a team record has nobody to credit
        if (const uint32_t team = ld_u32(rdram, unit + GameObj::team_rec); team != 0)
            call(rdram, ctx, ovl1_func_801B4904, {team, ld_u32(rdram, self + scrap_value)});
        ai_virtual::unit_slot(rdram, ctx, ld_u32(rdram, self + T::target_obj), slot_object_remove);
        unit_slot(rdram, ctx, unit, slot_pack_up);
        st_s32(rdram, self + T::request, T::finished);
    }
    ret_s32(ctx, 0);
}

// State 17 (recycle), enter.
VESK_FUNC(ovl1_func_8013CC1C) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t object = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + SC::target)});
    const uint32_t block = call_u32(rdram, ctx, func_8003C2A0, {0x130u});
    st_u32(rdram, self + SC::task,
           build_recycle(rdram, ctx, block, ld_u32(rdram, self + SC::unit), object, recycle_margin_controller));
}

// State 17, update.
VESK_FUNC(ovl1_func_8013CB78) { run_task(rdram, ctx, reg_u32(ctx, a0)); }

// State 17, exit.
VESK_FUNC(ovl1_func_8013CBD8) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }

// State 16 (site production), enter: the task starts the production.
VESK_FUNC(ovl1_func_8013CEB0) {
    const uint32_t self = reg_u32(ctx, a0), unit = ld_u32(rdram, self + SC::unit);
    call(rdram, ctx, ovl1_func_801B4A70, {unit, 19u, 0u});
    const uint32_t block = call_u32(rdram, ctx, func_8003C2A0, {0x124u});
    st_u32(rdram, self + SC::task, build_site(rdram, ctx, block, unit, ld_u32(rdram, self + SC::path),
                                              ld_u32(rdram, self + SC::class_info), site_margin_controller));
}

// State 16, update: voice 20 while the task waits in its last sub-state after the production.
VESK_FUNC(ovl1_func_8013CD88) {
    const uint32_t self = reg_u32(ctx, a0), unit = ld_u32(rdram, self + SC::unit);
    const uint32_t t = ld_u32(rdram, self + SC::task);
    if (ld_s32(rdram, t + substate) == 3 && production_ended(rdram, ctx, unit))
        call(rdram, ctx, ovl1_func_801B4A70, {unit, 20u, 0u});
    run_task(rdram, ctx, self);
}

// State 16, exit: the task (refunding a production still running), then pack up.
VESK_FUNC(ovl1_func_8013CE54) {
    const uint32_t self = reg_u32(ctx, a0);
    delete_task(rdram, ctx, self);
    unit_slot(rdram, ctx, ld_u32(rdram, self + SC::unit), slot_pack_up);
}

// Apply order (slot 9): states 16 and 17 take their own parameters.
VESK_FUNC(ovl1_func_8013D1C0) {
    const uint32_t self = reg_u32(ctx, a0), unit = ld_u32(rdram, self + SC::unit);
    switch (ld_s32(rdram, self + SC::requested)) {
    case 17: st_u32(rdram, self + SC::target, ld_u32(rdram, unit + GameObj::order + OrderRec::target)); break;
    case 16:
        st_s32(rdram, self + SC::path_release, 0);
        st_u32(rdram, self + SC::path, ld_u32(rdram, unit + GameObj::order + OrderRec::path));
        break;
    default: call(rdram, ctx, ovl1_func_8014A70C, {self}); break;
    }
}

// Controller destructor body: the current state is left first.
VESK_FUNC(ovl1_func_8013D220) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, controller_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8014A928, {self, flags});
}
