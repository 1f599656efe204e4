// The deployable controller: a state machine of its own over the unit
// controller, for units that set themselves up where they stand and pack up
// before they move, and that can be told to produce an object. States 1, 2
// and 3 are idle states worked by three hooks the classes supply; the others
// run tasks. Classes 36 and 37 add a few stored fields and their idle enters.
#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/ai.h"
#include "records/objects.h"

namespace {

using D = DeployableController;

constexpr uint32_t service_reach2 = 0x80113C58; // f32 squared x/z distance to the service candidate
constexpr uint32_t idle_threshold_37 = 0x80113E00, idle_threshold_36 = 0x80113E04; // f32
constexpr uint32_t unit_reference = 0x80113BE0, path_reference = 0x80113BE8, task_reference = 0x80113BF0;
constexpr uint32_t reference_36 = 0x80113CD8, reference_37 = 0x80113CE8;

// Unit words of production and service.
constexpr uint32_t at_service = 0x1B0;     // s32
constexpr uint32_t producing = 0x234;      // ObjClassInfo in production, 0 = none
constexpr uint32_t production_word = 0x23C; // s32
constexpr uint32_t slot_set_up = 26, slot_pack_up = 27;

uint32_t unit_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + D::unit); }
uint32_t unit_slot(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t k) {
    return ai_virtual::unit_slot(rdram, ctx, unit, k);
}
void voice(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t code) {
    call(rdram, ctx, ovl1_func_801B4A70, {unit, code, 0u});
}
void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + D::requested, s); }

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}
void set_task(uint8_t* rdram, uint32_t self, uint32_t task) { st_u32(rdram, self + D::task, task); }

// An idle task: the circling one above the threshold, the plain one otherwise
// (an equal or unordered value takes the plain one).
uint32_t idle_task(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t threshold) {
    const uint32_t t = new_block(rdram, ctx, UnitTask::size);
    if (ld_f32(rdram, unit + GameObj::vy) > ld_f32(rdram, threshold))
        return call_u32(rdram, ctx, ovl1_func_80157EBC, {t, unit});
    return call_u32(rdram, ctx, ovl1_func_80158248, {t, unit});
}
uint32_t plain_idle_task(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    return call_u32(rdram, ctx, ovl1_func_80158248, {new_block(rdram, ctx, UnitTask::size), unit});
}

void delete_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    ai_virtual::destroy_owned_task(rdram, ctx, self + D::task);
}

// The craft target upkeep: with a target the unit sets up and the state is 2.
bool target_check(uint8_t* rdram, CpuContext* ctx, uint32_t self, int32_t without) {
    const uint32_t unit = unit_of(rdram, self);
    if (call_u32(rdram, ctx, ovl1_func_8018CA18, {unit}) != 0) {
        unit_slot(rdram, ctx, unit, slot_set_up);
        request(rdram, self, 2);
        return true;
    }
    request(rdram, self, without);
    return false;
}

bool within_service_reach(uint8_t* rdram, uint32_t unit, uint32_t c) {
    const float dx = ld_f32(rdram, c + GameObj::x) - ld_f32(rdram, unit + GameObj::x);
    const float dz = ld_f32(rdram, c + GameObj::z) - ld_f32(rdram, unit + GameObj::z);
    return dx * dx + dz * dz < ld_f32(rdram, service_reach2);
}

void enter(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_80140C18, {self}); }
void leave(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_80140E14, {self}); }
void take_request(uint8_t* rdram, uint32_t self) {
    st_s32(rdram, self + D::state, ld_s32(rdram, self + D::requested));
}

// The reads of the stored fields of classes 36 and 37, then the base's.
void read_class_fields(uint8_t* rdram, CpuContext* ctx, uint32_t reference) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool all =
        call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + 0x44, 4u, reference, self}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80198260, {stream, self + 0x48, 4u}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + 0x4C, 4u}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + 0x50, 4u}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + 0x54, 4u}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80140A70, {self, stream}) != 0;
    ret_s32(ctx, all ? 1 : 0);
}

} // namespace

// Registration of classes 36 and 37.
VESK_FUNC(ovl1_func_80141424) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE3B0u, 36u, 0x80141810u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE3BCu, 37u, 0x801415BCu});
}

// Attach (slot 5): a1 = owner, a2 = unit; state 0 with 3 requested.
VESK_FUNC(ovl1_func_80141B2C) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8013A08C, {self, reg_u32(ctx, a1), unit});
    st_s32(rdram, self + D::state, 0);
    st_s32(rdram, self + D::requested, 3);
    st_u32(rdram, self + D::unit, unit);
    for (uint32_t o : {D::path_release, D::path, D::target, D::word2c, D::task, D::class_info, D::word38})
        st_u32(rdram, self + o, 0);
    ai_virtual::object_slot(rdram, ctx, self, D::slot_start);
}

// Destructor: the current state is left first.
VESK_FUNC(ovl1_func_80141B9C) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, D::base_vtable);
    leave(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_8013A17C, {self, flags});
}

// Read (slot 2), stopping at the first failure; the class to produce and +0x38
// are set whatever happened.
VESK_FUNC(ovl1_func_80140A70) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t class_id = frame.at(0x18);
    st_u16(rdram, class_id, 0);
    auto word = [&](TranslatedFunction reader, uint32_t field) {
        return call_u32(rdram, ctx, reader, {stream, self + field, 4u}) != 0;
    };
    auto reference = [&](uint32_t field, uint32_t record) {
        return call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + field, 4u, record, self}) != 0;
    };
    const bool all = word(ovl1_func_80198260, D::state) && word(ovl1_func_80198260, D::requested) &&
                     reference(D::unit, unit_reference) && word(ovl1_func_80198238, D::path_release) &&
                     reference(D::path, path_reference) && word(ovl1_func_80198198, D::target) &&
                     word(ovl1_func_80198120, D::word2c) && reference(D::task, task_reference) &&
                     call_u32(rdram, ctx, ovl1_func_801981C0, {stream, class_id, 2u}) != 0;
    const uint16_t id = ld_u16(rdram, class_id);
    st_u32(rdram, self + D::class_info,
           id != 0 ? call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(id)}) : 0u);
    st_u32(rdram, self + D::word38, 0);
    if (!all) return ret_s32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8013A0E0, {self, stream}));
}

// Readers of classes 36 and 37.
VESK_FUNC(ovl1_func_801416D0) { read_class_fields(rdram, ctx, reference_36); }
VESK_FUNC(ovl1_func_80141468) { read_class_fields(rdram, ctx, reference_37); }

// After-load fix-up: the stored target handle becomes a current one.
VESK_FUNC(ovl1_func_80141AE8) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + D::target, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + D::target)}));
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_801B4600, {self}) != 0 ? 1 : 0);
}

// Per-frame update (slot 6): a requested change, the pending order, the state's work.
VESK_FUNC(ovl1_func_80141A50) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + D::requested) != ld_s32(rdram, self + D::state)) {
        leave(rdram, ctx, self);
        take_request(rdram, self);
        enter(rdram, ctx, self);
    }
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t command = ld_u32(rdram, unit + GameObj::pending + OrderRec::command);
    if (call_u32(rdram, ctx, ovl1_func_8014114C, {self, command}) != 0) {
        leave(rdram, ctx, self);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        call(rdram, ctx, ovl1_func_80141314, {self});
        take_request(rdram, self);
        enter(rdram, ctx, self);
    }
    call(rdram, ctx, ovl1_func_80140EF0, {self});
}

// Enter the current state; every task made is the state's.
VESK_FUNC(ovl1_func_80140C18) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    switch (ld_s32(rdram, self + D::state)) {
    case 1:
    case 2: set_task(rdram, self, plain_idle_task(rdram, ctx, unit)); break;
    case 3: ai_virtual::object_slot(rdram, ctx, self, D::slot_idle_enter); break;
    case 4: {
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + D::target)});
        uint32_t task;
        if (t != 0 && ld_u8(rdram, ld_u32(rdram, t + GameObj::class_info) + ObjClassInfo::category) == 22)
            task = call_u32(rdram, ctx, ovl1_func_801509EC, {new_block(rdram, ctx, 0x120), unit, t});
        else if (t != 0)
            task = call_u32(rdram, ctx, ovl1_func_80150B00, {new_block(rdram, ctx, 0x118), unit, t});
        else
            task = call_u32(rdram, ctx, ovl1_func_80152050,
                            {new_block(rdram, ctx, 0x118), unit, ld_u32(rdram, self + D::path), 1u});
        set_task(rdram, self, task);
        break;
    }
    case 5: {
        const uint32_t block = new_block(rdram, ctx, UnitTask::size);
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + D::target)});
        set_task(rdram, self, call_u32(rdram, ctx, ovl1_func_801502A4, {block, unit, t}));
        break;
    }
    case 6: {
        set_task(rdram, self, plain_idle_task(rdram, ctx, unit));
        // Without a class (command 21 with a last word of 0) nothing is produced.
        const uint32_t cls = ld_u32(rdram, self + D::class_info);
        if (cls != 0 && call_u32(rdram, ctx, ovl1_func_8018D108, {unit, cls}) != 0) voice(rdram, ctx, unit, 16);
        else request(rdram, self, 2);
        break;
    }
    case 7: {
        const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
        if (c != 0)
            set_task(rdram, self, call_u32(rdram, ctx, ovl1_func_80151F80,
                                           {new_block(rdram, ctx, 0x118), unit, c + GameObj::position, 0u}));
        else
            set_task(rdram, self, 0);
        break;
    }
    case 8: set_task(rdram, self, call_u32(rdram, ctx, ovl1_func_80150420, {new_block(rdram, ctx, 0x120), unit}));
        break;
    default: break;
    }
}

// Exit the current state; every exit clears the unit's current order.
VESK_FUNC(ovl1_func_80140E14) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + D::state)) {
    case 1:
    case 2:
    case 3:
    case 6: ai_virtual::object_slot(rdram, ctx, self, D::slot_idle_exit); break;
    case 4:
        if (ld_s32(rdram, self + D::path_release) != 0)
            call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + D::path)});
        delete_task(rdram, ctx, self);
        break;
    case 5:
    case 7:
    case 8: delete_task(rdram, ctx, self); break;
    default: break;
    }
    call(rdram, ctx, ovl1_func_8016FDE0, {unit_of(rdram, self)});
}

// The state's per-frame work, after the unit check (a voice when it falls).
VESK_FUNC(ovl1_func_80140EF0) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const int32_t check = unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 0 &&
                                  unit_slot(rdram, ctx, unit, GameObj::slot_check_b) == 0
                              ? 1
                              : 0;
    st_s32(rdram, self + D::check, check);
    if (ld_s32(rdram, self + D::check_before) != 0 && check == 0)
        voice(rdram, ctx, unit, unit_slot(rdram, ctx, unit, GameObj::slot_check_a) != 0 ? 22u : 23u);
    const uint32_t task = ld_u32(rdram, self + D::task);
    switch (ld_s32(rdram, self + D::state)) {
    case 1:
    case 2:
    case 3: ai_virtual::object_slot(rdram, ctx, self, D::slot_idle_update); break;
    case 4:
    case 5:
    case 8:
        if (ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_done) != 0) request(rdram, self, 3);
        else ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_update);
        break;
    case 6:
        if ((ld_s32(rdram, unit + production_word) != 0 && unit_slot(rdram, ctx, unit, GameObj::slot_check_a) != 1) ||
            ld_u32(rdram, unit + producing) == 0) {
            voice(rdram, ctx, unit, 17);
            request(rdram, self, 2);
        } else {
            ai_virtual::object_slot(rdram, ctx, self, D::slot_idle_update);
        }
        break;
    case 7:
        if (task != 0 && ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_done) == 0) {
            ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_update);
            break;
        } else {
            const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
            if (c != 0 && within_service_reach(rdram, unit, c)) st_s32(rdram, unit + at_service, 1);
            if (ld_s32(rdram, unit + GameObj::current_command) == 18) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
            request(rdram, self, 3);
            return;
        }
    default: break;
    }
    st_s32(rdram, self + D::check_before, ld_s32(rdram, self + D::check));
}

// Order handler: a1 = the pending command; v0 = 1 when taken.
VESK_FUNC(ovl1_func_8014114C) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1), unit = unit_of(rdram, self);
    int32_t state = -1;
    int32_t code = -1;
    switch (command) {
    case 0: return ret_s32(ctx, 0);
    case 1: {
        const bool ready = ld_s32(rdram, unit + production_word) == 0;
        if (ld_u32(rdram, unit + producing) != 0 && (ready || unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 1))
            code = 7;
        else if (ld_s32(rdram, self + D::state) == 4)
            code = 1;
        else if (ready || unit_slot(rdram, ctx, unit, GameObj::slot_check_a) != 0)
            code = 0;
        else
            code = 8;
        voice(rdram, ctx, unit, static_cast<uint32_t>(code));
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        return ret_s32(ctx, 0);
    }
    case 2: state = 3, code = 21; break;
    case 3: state = 4, code = 10; break;
    case 5: state = 5, code = 12; break;
    case 7: state = 1, code = 10; break;
    case 16: state = 8; break;
    case 18: state = 7, code = 18; break;
    case 21:
        // The class survives the exit's clearing of the order: it is kept here first.
        state = 6;
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        st_u32(rdram, self + D::class_info, ld_u32(rdram, unit + GameObj::order + OrderRec::argument));
        break;
    default: break;
    }
    if (state >= 0) request(rdram, self, state);
    if (code >= 0) voice(rdram, ctx, unit, static_cast<uint32_t>(code));
    ret_s32(ctx, 1);
}

// Apply the order just made current, by the requested state.
VESK_FUNC(ovl1_func_80141314) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const bool set_up = ld_s32(rdram, self + D::state) == 2;
    switch (ld_s32(rdram, self + D::requested)) {
    case 4:
        if (ld_s32(rdram, unit + GameObj::current_command) == 3) {
            st_s32(rdram, self + D::path_release, 0);
            st_u32(rdram, self + D::path, ld_u32(rdram, unit + GameObj::order + OrderRec::path));
            st_u32(rdram, self + D::target, ld_u32(rdram, unit + GameObj::order + OrderRec::target));
        }
        [[fallthrough]];
    case 1:
    case 8:
        if (set_up) unit_slot(rdram, ctx, unit, slot_pack_up);
        break;
    case 5: {
        if (set_up) unit_slot(rdram, ctx, unit, slot_pack_up);
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_8016FA88, {unit});
        uint32_t h = 0;
        if (t != 0 && ld_u32(rdram, t + GameObj::serial) != 0)
            h = (ld_u32(rdram, t + GameObj::serial) << GameObj::serial_shift) |
                (ld_u32(rdram, t + GameObj::slot) & GameObj::slot_mask);
        st_u32(rdram, self + D::target, h);
        break;
    }
    default: break;
    }
}

// Base idle enter (slot 8): set up at a target (state 2), else idle (3); v0 = 1 with a target.
VESK_FUNC(ovl1_func_801419E4) {
    ret_s32(ctx, target_check(rdram, ctx, reg_u32(ctx, a0), 3) ? 1 : 0);
}

// Idle enter of class 37: the target check, then an idle task.
VESK_FUNC(ovl1_func_80141628) {
    const uint32_t self = reg_u32(ctx, a0);
    target_check(rdram, ctx, self, 3);
    set_task(rdram, self, idle_task(rdram, ctx, unit_of(rdram, self), idle_threshold_37));
}

// Idle enter of class 36: an idle task, then the target check; without a target it seeks (8).
VESK_FUNC(ovl1_func_8014191C) {
    const uint32_t self = reg_u32(ctx, a0);
    set_task(rdram, self, idle_task(rdram, ctx, unit_of(rdram, self), idle_threshold_36));
    target_check(rdram, ctx, self, 8);
}

// Idle exit (slot 9).
VESK_FUNC(ovl1_func_801418D8) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }

// Idle update (slot 10): an idle task when there is none, stepped.
VESK_FUNC(ovl1_func_8014187C) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_u32(rdram, self + D::task) == 0) set_task(rdram, self, plain_idle_task(rdram, ctx, unit_of(rdram, self)));
    ai_virtual::object_slot(rdram, ctx, ld_u32(rdram, self + D::task), UnitTask::slot_update);
}
