// The builder's controller (classes 32 and 33): a state machine of its own
// over the unit controller that sets the unit up where it stands, packs it up
// before it moves, and places objects of a chosen class at a point of the
// order's route, paid from the team's scrap.
#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/ai.h"
#include "records/objects.h"

namespace {

using B = BuilderController;

constexpr uint32_t service_reach2 = 0x80111270;                             // f32
constexpr uint32_t idle_threshold_a = 0x801113E0, idle_threshold_b = 0x801113E4; // f32
constexpr uint32_t unit_reference = 0x801111F0, path_reference = 0x801111F8, task_reference = 0x80111200;

constexpr uint32_t at_service = 0x1B0;      // s32 of the unit
constexpr uint32_t producing = 0x234;       // ObjClassInfo in production
constexpr uint32_t production_word = 0x23C; // s32
constexpr uint32_t default_class_11 = 0x280, default_class_10 = 0x284; // ObjClassInfo
constexpr uint32_t slot_set_up = 26, slot_pack_up = 27;

uint32_t unit_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + B::unit); }
uint32_t unit_slot(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t k) {
    return ai_virtual::unit_slot(rdram, ctx, unit, k);
}
void voice(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t code) {
    call(rdram, ctx, ovl1_func_801B4A70, {unit, code, 0u});
}
void next_state(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + B::requested, s); }
uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}
void set_task(uint8_t* rdram, uint32_t self, uint32_t t) { st_u32(rdram, self + B::task, t); }
uint32_t plain_idle_task(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    return call_u32(rdram, ctx, ovl1_func_80158248, {new_block(rdram, ctx, UnitTask::size), unit});
}
void delete_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    ai_virtual::destroy_owned_task(rdram, ctx, self + B::task);
}
void leave(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_8013B128, {self}); }
void enter(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_8013AF08, {self}); }
void take_request(uint8_t* rdram, uint32_t self) {
    st_s32(rdram, self + B::state, ld_s32(rdram, self + B::requested));
}

// The craft target upkeep: with a target the unit sets up and the next state is 2.
bool target_check(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t unit = unit_of(rdram, self);
    if (call_u32(rdram, ctx, ovl1_func_8018CA18, {unit}) != 0) {
        unit_slot(rdram, ctx, unit, slot_set_up);
        next_state(rdram, self, 2);
        return true;
    }
    next_state(rdram, self, 3);
    return false;
}

// The classes' idle enter: the target check, then the idle task by the threshold.
void class_idle_enter(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t threshold, bool seek) {
    if (!target_check(rdram, ctx, self) && seek) next_state(rdram, self, 8);
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t block = new_block(rdram, ctx, UnitTask::size);
    set_task(rdram, self, ld_f32(rdram, unit + GameObj::vy) > ld_f32(rdram, threshold)
                              ? call_u32(rdram, ctx, ovl1_func_80157EBC, {block, unit})
                              : call_u32(rdram, ctx, ovl1_func_80158248, {block, unit}));
}

// State 6: the class at point 1 of the order's route. Without a route of two
// points or without a class nothing is placed; either way the class is spent.
void place(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t unit = unit_of(rdram, self), route = ld_u32(rdram, self + B::path);
    const uint32_t cls = ld_u32(rdram, self + B::class_info);
    if (route != 0 && cls != 0 && ld_s32(rdram, route + PathRec::count) >= 2) {
        const uint32_t points = ld_u32(rdram, route + PathRec::points);
        const float x = ld_f32(rdram, points + 8), z = ld_f32(rdram, points + 12);
        st_f32(rdram, self + B::point, x);
        st_f32(rdram, self + B::point + 8, z);
        st_f32(rdram, self + B::point + 4, call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z}));
        call(rdram, ctx, ovl1_func_8018328C, {unit, cls, self + B::point});
    }
    st_u32(rdram, self + B::class_info, 0);
    next_state(rdram, self, 2);
}

} // namespace

// Registration of classes 32 and 33.
VESK_FUNC(ovl1_func_8013B74C) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE250u, 32u, 0x8013BA20u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE25Cu, 33u, 0x8013B8D8u});
}

// Attach (slot 5): a1 = owner, a2 = unit.
VESK_FUNC(ovl1_func_8013BC1C) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8013A08C, {self, reg_u32(ctx, a1), unit});
    st_s32(rdram, self + B::state, 0);
    st_s32(rdram, self + B::requested, 3);
    st_u32(rdram, self + B::unit, unit);
    for (uint32_t o : {B::path_release, B::path, B::target, B::task, B::class_info, B::word34})
        st_u32(rdram, self + o, 0);
}

// Read (slot 2), stopping at the first failure; the class and +0x34 are set whatever happened.
VESK_FUNC(ovl1_func_8013AD20) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t class_id = frame.at(0x18);
    st_u16(rdram, class_id, 0);
    auto word = [&](TranslatedFunction reader, uint32_t field, uint32_t size) {
        return call_u32(rdram, ctx, reader, {stream, self + field, size}) != 0;
    };
    auto reference = [&](uint32_t field, uint32_t record) {
        return call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + field, 4u, record, self}) != 0;
    };
    const bool all = word(ovl1_func_80198198, B::state, 4) && word(ovl1_func_80198198, B::requested, 4) &&
                     reference(B::unit, unit_reference) && word(ovl1_func_80198238, B::path_release, 4) &&
                     reference(B::path, path_reference) && word(ovl1_func_80198198, B::target, 4) &&
                     reference(B::task, task_reference) &&
                     call_u32(rdram, ctx, ovl1_func_801981C0, {stream, class_id, 2u}) != 0 &&
                     word(ovl1_func_801980D0, B::point, 12) && word(ovl1_func_80198238, B::check, 4) &&
                     word(ovl1_func_80198238, B::check_before, 4);
    const uint16_t id = ld_u16(rdram, class_id);
    st_u32(rdram, self + B::class_info,
           id != 0 ? call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(id)}) : 0u);
    st_u32(rdram, self + B::word34, 0);
    if (!all) return ret_s32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8013A0E0, {self, stream}));
}

// After-load fix-up: the stored target handle becomes a current one.
VESK_FUNC(ovl1_func_8013BBE0) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + B::target, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + B::target)}));
    ret_s32(ctx, 1);
}

// Destructor body: the current state is left first.
VESK_FUNC(ovl1_func_8013BC74) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, B::base_vtable);
    leave(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_8013A17C, {self, flags});
}

// Per-frame update (slot 6).
VESK_FUNC(ovl1_func_8013BB48) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + B::requested) != ld_s32(rdram, self + B::state)) {
        leave(rdram, ctx, self);
        take_request(rdram, self);
        enter(rdram, ctx, self);
    }
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t command = ld_u32(rdram, unit + GameObj::pending + OrderRec::command);
    if (call_u32(rdram, ctx, ovl1_func_8013B3F0, {self, command}) != 0) {
        leave(rdram, ctx, self);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        call(rdram, ctx, ovl1_func_8013B66C, {self});
        take_request(rdram, self);
        enter(rdram, ctx, self);
    }
    call(rdram, ctx, ovl1_func_8013B204, {self});
}

// Enter the current state.
VESK_FUNC(ovl1_func_8013AF08) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    switch (ld_s32(rdram, self + B::state)) {
    case 0:
        next_state(rdram, self, unit_slot(rdram, ctx, unit, GameObj::slot_check_b) != 0 ? 1 : 3);
        ai_virtual::object_slot(rdram, ctx, self, B::slot_idle_enter);
        break;
    case 3: ai_virtual::object_slot(rdram, ctx, self, B::slot_idle_enter); break;
    case 1:
    case 2: set_task(rdram, self, plain_idle_task(rdram, ctx, unit)); break;
    case 4: {
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + B::target)});
        uint32_t task;
        if (t != 0 && ld_u8(rdram, ld_u32(rdram, t + GameObj::class_info) + ObjClassInfo::category) == 22)
            task = call_u32(rdram, ctx, ovl1_func_801509EC, {new_block(rdram, ctx, 0x120), unit, t});
        else if (t != 0)
            task = call_u32(rdram, ctx, ovl1_func_80150B00, {new_block(rdram, ctx, 0x118), unit, t});
        else
            task = call_u32(rdram, ctx, ovl1_func_80152050,
                            {new_block(rdram, ctx, 0x118), unit, ld_u32(rdram, self + B::path), 1u});
        set_task(rdram, self, task);
        break;
    }
    case 5: {
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + B::target)});
        set_task(rdram, self, call_u32(rdram, ctx, ovl1_func_801502A4, {new_block(rdram, ctx, UnitTask::size), unit, t}));
        break;
    }
    case 6: place(rdram, ctx, self); break;
    case 7: {
        const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
        set_task(rdram, self, c != 0 ? call_u32(rdram, ctx, ovl1_func_80151F80,
                                                {new_block(rdram, ctx, 0x118), unit, c + GameObj::position, 0u})
                                     : 0u);
        break;
    }
    case 8: set_task(rdram, self, call_u32(rdram, ctx, ovl1_func_80150420, {new_block(rdram, ctx, 0x120), unit}));
        break;
    default: break;
    }
}

// Leave the current state; leaving any state clears the unit's current order.
VESK_FUNC(ovl1_func_8013B128) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + B::state)) {
    case 1:
    case 2:
    case 3: ai_virtual::object_slot(rdram, ctx, self, B::slot_idle_exit); break;
    case 4:
        if (ld_s32(rdram, self + B::path_release) != 0)
            call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + B::path)});
        delete_task(rdram, ctx, self);
        break;
    case 5:
    case 7:
    case 8: delete_task(rdram, ctx, self); break;
    default: break;
    }
    call(rdram, ctx, ovl1_func_8016FDE0, {unit_of(rdram, self)});
}

// The state's per-frame work, after the unit check.
VESK_FUNC(ovl1_func_8013B204) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const int32_t check = unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 0 &&
                                  unit_slot(rdram, ctx, unit, GameObj::slot_check_b) == 0
                              ? 1
                              : 0;
    st_s32(rdram, self + B::check, check);
    if (ld_s32(rdram, self + B::check_before) != 0 && check == 0)
        voice(rdram, ctx, unit, unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 0 ? 23u : 22u);
    const uint32_t task = ld_u32(rdram, self + B::task);
    switch (ld_s32(rdram, self + B::state)) {
    case 1:
    case 2:
    case 3: ai_virtual::object_slot(rdram, ctx, self, B::slot_idle_update); break;
    case 4:
    case 5:
    case 8:
        if (ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_done) != 0) next_state(rdram, self, 3);
        else ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_update);
        break;
    case 7:
        if (task != 0 && ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_done) == 0) {
            ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_update);
        } else {
            const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
            if (c != 0) {
                const float dx = ld_f32(rdram, c + GameObj::x) - ld_f32(rdram, unit + GameObj::x);
                const float dz = ld_f32(rdram, c + GameObj::z) - ld_f32(rdram, unit + GameObj::z);
                if (dx * dx + dz * dz < ld_f32(rdram, service_reach2)) st_s32(rdram, unit + at_service, 1);
            }
            if (ld_s32(rdram, unit + GameObj::current_command) == 18) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
            next_state(rdram, self, 3);
            return;
        }
        break;
    default: break;
    }
    st_s32(rdram, self + B::check_before, ld_s32(rdram, self + B::check));
}

// Order handler: a1 = the pending command; v0 = 1 when taken with a next state.
VESK_FUNC(ovl1_func_8013B3F0) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1), unit = unit_of(rdram, self);
    int32_t state = -1, code = -1;
    switch (command) {
    case 0: return ret_s32(ctx, 0);
    case 1: {
        const bool idle_word = ld_s32(rdram, unit + production_word) == 0;
        if (ld_u32(rdram, unit + producing) != 0 &&
            (idle_word || unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 1))
            code = 7;
        else if (ld_s32(rdram, self + B::state) == 4)
            code = 1;
        else if (!idle_word && unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 0)
            code = 8;
        else
            code = 0;
        voice(rdram, ctx, unit, static_cast<uint32_t>(code));
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        return ret_s32(ctx, 0);
    }
    case 2: state = 3, code = 21; break;
    case 3: state = 4, code = 10; break;
    case 5: state = 5, code = 12; break;
    case 7: state = 1, code = 10; break;
    case 10:
    case 11:
        if (ld_u32(rdram, self + B::class_info) == 0)
            st_u32(rdram, self + B::class_info, ld_u32(rdram, unit + (command == 10 ? default_class_10 : default_class_11)));
        state = 6, code = command == 10 ? 24 : 16;
        break;
    case 12: state = 6, code = 17; break;
    case 13: state = 6, code = 19; break;
    case 14: state = 6, code = 20; break;
    case 16: state = 8; break;
    case 18: state = 7, code = 18; break;
    case 21:
        voice(rdram, ctx, unit, 3);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        st_u32(rdram, self + B::class_info, ld_u32(rdram, unit + GameObj::order + OrderRec::argument));
        return ret_s32(ctx, 0);
    default: break;
    }
    if (code >= 0) voice(rdram, ctx, unit, static_cast<uint32_t>(code));
    if (state >= 0) next_state(rdram, self, state);
    ret_s32(ctx, 1);
}

// Apply the order just made current, by the next state.
VESK_FUNC(ovl1_func_8013B66C) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const bool set_up = ld_s32(rdram, self + B::state) == 2;
    const uint32_t order = unit + GameObj::order;
    switch (ld_s32(rdram, self + B::requested)) {
    case 1:
    case 8:
        if (set_up) unit_slot(rdram, ctx, unit, slot_pack_up);
        break;
    case 4:
        st_s32(rdram, self + B::path_release, 0);
        st_u32(rdram, self + B::path, ld_u32(rdram, order + OrderRec::path));
        st_u32(rdram, self + B::target, ld_u32(rdram, order + OrderRec::target));
        if (set_up) unit_slot(rdram, ctx, unit, slot_pack_up);
        break;
    case 5:
        if (set_up) unit_slot(rdram, ctx, unit, slot_pack_up);
        st_u32(rdram, self + B::target, ld_u32(rdram, order + OrderRec::target));
        break;
    case 6: st_u32(rdram, self + B::path, ld_u32(rdram, order + OrderRec::path)); break;
    default: break;
    }
}

// Idle enter, the base's own (slot 7): v0 = 1 with a target.
VESK_FUNC(ovl1_func_8013BAE4) { ret_s32(ctx, target_check(rdram, ctx, reg_u32(ctx, a0)) ? 1 : 0); }

// Idle enters of the two classes; the first seeks (8) without a target.
VESK_FUNC(ovl1_func_8013B790) { class_idle_enter(rdram, ctx, reg_u32(ctx, a0), idle_threshold_a, true); }
VESK_FUNC(ovl1_func_8013B8FC) { class_idle_enter(rdram, ctx, reg_u32(ctx, a0), idle_threshold_b, false); }

// Idle update (slot 9): an idle task when there is none, stepped.
VESK_FUNC(ovl1_func_8013BA44) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_u32(rdram, self + B::task) == 0) set_task(rdram, self, plain_idle_task(rdram, ctx, unit_of(rdram, self)));
    ai_virtual::object_slot(rdram, ctx, ld_u32(rdram, self + B::task), UnitTask::slot_update);
}

// Idle exit (slot 8).
VESK_FUNC(ovl1_func_8013BAA0) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
