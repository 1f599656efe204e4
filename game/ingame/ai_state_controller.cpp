// The base of the controllers that drive a unit through numbered states: the
// unit's orders become requested states, and each state has an enter, an exit
// and an update of its own in the vtable.
#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/ai.h"
#include "records/objects.h"

namespace {

using SC = StateController;

uint32_t unit_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + SC::unit); }

void voice(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t code) {
    call(rdram, ctx, ovl1_func_801B4A70, {unit, code, 0u});
}

// Runs slot first + 3(s - 3) of the current state s, for states 3..17 only.
void dispatch(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t offset) {
    const int32_t s = ld_s32(rdram, self + SC::state);
    if (static_cast<uint32_t>(s - SC::first_state) >= static_cast<uint32_t>(SC::state_count)) return;
    ai_virtual::object_slot(rdram, ctx, self, SC::slot_enter(s) + offset);
}

void enter(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_80148D18, {self}); }
void leave(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_80148E88, {self}); }

// The requested state becomes the current one.
void take_request(uint8_t* rdram, uint32_t self) {
    st_s32(rdram, self + SC::state, ld_s32(rdram, self + SC::requested));
    st_s32(rdram, self + SC::requested, 0);
}

// The unit check: 1 while both of the unit's tests answer 0.
uint32_t unit_check(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    if (ai_virtual::unit_slot(rdram, ctx, unit, GameObj::slot_check_a) != 0) return 0;
    return ai_virtual::unit_slot(rdram, ctx, unit, GameObj::slot_check_b) == 0 ? 1 : 0;
}

} // namespace

// Read (slot 2) from the level object stream; the unit-controller part last.
VESK_FUNC(ovl1_func_80148A30) {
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
    const bool all = word(ovl1_func_80198198, SC::threat_switch, 4) && word(ovl1_func_80198198, SC::state, 4) &&
                     word(ovl1_func_80198198, SC::requested, 4) && word(ovl1_func_80198198, SC::word24, 4) &&
                     word(ovl1_func_80198148, SC::handle2, 4) && word(ovl1_func_80198120, SC::value2c, 4) &&
                     reference(SC::unit, SC::unit_reference) && reference(SC::task, SC::task_reference) &&
                     word(ovl1_func_80198148, SC::target, 4) && reference(SC::path, SC::path_reference) &&
                     word(ovl1_func_80198238, SC::path_release, 4) && word(ovl1_func_80198238, SC::course_flag, 4) &&
                     call_u32(rdram, ctx, ovl1_func_801981C0, {stream, class_id, 2u}) != 0 &&
                     word(ovl1_func_80198238, SC::check, 4) && word(ovl1_func_80198238, SC::check_before, 4) &&
                     word(ovl1_func_80198120, SC::idle_time, 4) && word(ovl1_func_80198238, SC::flag54, 4) &&
                     word(ovl1_func_80198120, SC::value58, 4) && word(ovl1_func_80198120, SC::value5c, 4);
    st_s32(rdram, self + SC::course_flag, 0);
    const uint16_t id = ld_u16(rdram, class_id);
    st_u32(rdram, self + SC::class_info,
           id != 0 ? call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(id)}) : 0u);
    if (!all) return ret_s32(ctx, 0);
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_8013A0E0, {self, stream}) != 0 ? 1 : 0);
}

// Enter, exit and update of the current state.
VESK_FUNC(ovl1_func_80148D18) { dispatch(rdram, ctx, reg_u32(ctx, a0), 0); }
VESK_FUNC(ovl1_func_80148E88) { dispatch(rdram, ctx, reg_u32(ctx, a0), 1); }

// The state's update, with the unit check before it: the unit answers with a
// voice when the check falls.
VESK_FUNC(ovl1_func_80148FF8) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const uint32_t check = unit_check(rdram, ctx, unit);
    st_s32(rdram, self + SC::check, static_cast<int32_t>(check));
    if (ld_s32(rdram, self + SC::check_before) != 0 && check == 0)
        voice(rdram, ctx, unit, ai_virtual::unit_slot(rdram, ctx, unit, GameObj::slot_check_a) != 0 ? 22u : 23u);
    dispatch(rdram, ctx, self, 2);
    st_s32(rdram, self + SC::check_before, ld_s32(rdram, self + SC::check));
}

// Order handler (slot 8): a1 = the pending command; v0 = 1 when it requests a state.
VESK_FUNC(ovl1_func_80149210) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1), unit = unit_of(rdram, self);
    const uint32_t pending_target = ld_u32(rdram, unit + GameObj::pending + OrderRec::target);
    int32_t state = SC::idle;
    uint32_t code = 0xFFFFFFFFu; // none
    switch (command) {
    case 0: return ret_s32(ctx, 0);
    case 1: {
        if (ld_u32(rdram, unit + GameObj::quiet_feedback) == 1) {
            code = 6;
        } else {
            switch (ld_s32(rdram, self + SC::state)) {
            case 3: code = 0; break;
            case 4: code = 1; break;
            case 7: code = 3; break;
            case 8: code = 2; break;
            case 15: code = 3; break;
            default: code = 9; break;
            }
        }
        voice(rdram, ctx, unit, code);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        return ret_s32(ctx, 0);
    }
    case 2: state = 3, code = 21; break;
    case 3: state = 4, code = pending_target != 0 ? 11 : 10; break;
    case 4: state = 7, code = 14; break;
    case 5: {
        state = 8;
        // With the player's object gone the player word is 0, and so is an
        // order without a target or with one that no longer resolves: only a
        // target that is the player's object takes 13.
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {pending_target});
        code = o != 0 && o == ld_u32(rdram, ObjPool::player) ? 13 : 12;
        break;
    }
    case 7: state = 14, code = 21; break;
    case 10: state = 10, code = 15; break;
    case 11: state = 11, code = 16; break;
    case 15: state = 9, code = 12; break;
    case 17: state = 12, code = 17; break;
    case 18: state = 13, code = 18; break;
    case 22: state = 5, code = 10; break;
    case 23: state = 6, code = 10; break;
    default: break; // every other command idles without a word
    }
    st_s32(rdram, self + SC::requested, state);
    if (code != 0xFFFFFFFFu) voice(rdram, ctx, unit, code);
    ret_s32(ctx, 1);
}

// Apply order (slot 9): the promoted order's parameters for the requested state.
VESK_FUNC(ovl1_func_8014A70C) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const uint32_t order = unit + GameObj::order;
    switch (ld_s32(rdram, self + SC::requested)) {
    case 4:
        st_u32(rdram, self + SC::path, ld_u32(rdram, order + OrderRec::path));
        st_u32(rdram, self + SC::target, ld_u32(rdram, order + OrderRec::target));
        st_s32(rdram, self + SC::path_release, 0);
        st_s32(rdram, self + SC::course_flag, ld_s32(rdram, order + OrderRec::argument) < 2 ? 1 : 0);
        break;
    case 5:
        st_u32(rdram, self + SC::path, ld_u32(rdram, order + OrderRec::path));
        st_s32(rdram, self + SC::path_release, 0);
        break;
    case 6:
        st_u32(rdram, self + SC::path, ld_u32(rdram, order + OrderRec::path));
        st_s32(rdram, self + SC::path_release, 0);
        st_u32(rdram, self + SC::target, ld_u32(rdram, order + OrderRec::target));
        break;
    case 7:
    case 8:
    case 9:
    case 12: st_u32(rdram, self + SC::target, ld_u32(rdram, order + OrderRec::target)); break;
    default: break;
    }
    st_s32(rdram, self + SC::word24, 0);
    st_u32(rdram, self + SC::handle2, 0);
}

// Per-frame update (slot 6): the requested state, then the pending order, then
// the state's own update unless vetoed.
VESK_FUNC(ovl1_func_8014A7AC) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + SC::requested) != 0) {
        leave(rdram, ctx, self);
        take_request(rdram, self);
        enter(rdram, ctx, self);
    }
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t command = ld_u32(rdram, unit + GameObj::pending + OrderRec::command);
    if (ai_virtual::object_slot(rdram, ctx, self, SC::slot_order, {command}) != 0) {
        leave(rdram, ctx, self);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        ai_virtual::object_slot(rdram, ctx, self, SC::slot_apply);
        take_request(rdram, self);
        enter(rdram, ctx, self);
        if (ld_s32(rdram, self + SC::requested) != 0) return;
    }
    if (ai_virtual::object_slot(rdram, ctx, self, SC::slot_veto) == 0) call(rdram, ctx, ovl1_func_80148FF8, {self});
}

// Attach (slot 5): the base attach, the unit kept at +0x30, then the start hook.
VESK_FUNC(ovl1_func_8014A88C) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8013A08C, {self, reg_u32(ctx, a1), unit});
    st_u32(rdram, self + SC::unit, unit);
    ai_virtual::object_slot(rdram, ctx, self, SC::slot_start);
}

// After-load fix-up (slot 4): stored handles become current ones.
VESK_FUNC(ovl1_func_8014A8D4) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + SC::handle2, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + SC::handle2)}));
    st_u32(rdram, self + SC::target, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + SC::target)}));
    const uint32_t unit = unit_of(rdram, self);
    // A controller saved without its unit has nobody to pass the switch to.
    if (unit != 0) st_s32(rdram, unit + GameObj::state_word, ld_s32(rdram, self + SC::threat_switch));
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_801B4600, {self}) != 0 ? 1 : 0);
}

// Destructor (slot 1): the current state is left first.
VESK_FUNC(ovl1_func_8014A928) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + UnitController::vtable, SC::base_vtable);
    leave(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_8013A17C, {self, flags});
}
