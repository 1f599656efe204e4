// Sorties: controllers 8 and 9 send their unit on a task that drives it to
// the order's target, acts there until the load is spent, and then drives it
// to a reload point where the load is refilled.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t class_vtable = 0x80110C4C;
constexpr uint32_t controller_vtable = 0x8011102C;
constexpr uint32_t no_reload = 0x80110C38;     // f32 best distance without the slot-1 unit
constexpr uint32_t act_reach2 = 0x80110C3C;    // f32
constexpr uint32_t goal_moved2 = 0x80110C40;   // f32
constexpr uint32_t goal_near2 = 0x80110C44;    // f32
constexpr uint32_t reload_reach2 = 0x80110C48; // f32
constexpr uint32_t load = 0x220;               // s32 of the unit
constexpr uint32_t trips = 0x2C;               // s32 of the unit, one more per reload trip
constexpr uint32_t reload_category = 13;
constexpr uint32_t slot_act = 26, slot_end = 27;

enum : int32_t { resume = 1, approach = 2, unstick = 3, act = 5, reload = 14 };

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }
int32_t status_of(uint8_t* rdram, uint32_t self) { return ld_s32(rdram, self + T::status); }

float xz2(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

uint32_t resolve_target(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
}

void zero_inputs(uint8_t* rdram, uint32_t unit) {
    const uint32_t c = controls_of(rdram, unit);
    for (uint32_t o : {CraftBody::steering, CraftBody::pitch, CraftBody::forward, CraftBody::control_flag})
        st_u32(rdram, c + o, 0);
}

void goal_at(uint8_t* rdram, uint32_t self, uint32_t o) { st_vec3(rdram, self + T::goal, position_of(rdram, o)); }

// The reload point: the team's slot-1 unit, else the nearest non-hostile
// object of the reload category; of equal distances the one found first.
void choose_reload(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t unit = unit_of(rdram, self);
    const Vec3 up = position_of(rdram, unit);
    const uint32_t team = ld_u32(rdram, unit + GameObj::team_rec);
    // A unit without a team record has no slot-1 unit; the list is still walked.
    uint32_t best = team != 0 ? call_u32(rdram, ctx, ovl1_func_801B4A14, {team, 1u}) : 0u;
    float best_d = best != 0 ? xz2(position_of(rdram, best), up) : f(rdram, no_reload);
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    const uint32_t end = ld_u32(rdram, list + 8);
    for (uint32_t p = ld_u32(rdram, list + 4); p != end; p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        if (call_u32(rdram, ctx, ovl1_func_801701E0, {o, unit}) != 0) continue;
        if (ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category) != reload_category) continue;
        const float d = xz2(position_of(rdram, o), up);
        if (d < best_d) {
            best = o;
            best_d = d;
        }
    }
    if (best == 0) {
        st_s32(rdram, controls_of(rdram, unit) + CraftBody::event_request, 1);
        request(rdram, self, T::finished);
        return;
    }
    st_s32(rdram, unit + trips, add32(ld_u32(rdram, unit + trips), 1));
    st_u32(rdram, self + T::target, handle_of(rdram, best));
    goal_at(rdram, self, best);
    call(rdram, ctx, ovl1_func_80158608, {self});
}

} // namespace

// Registration of classes 8, 9 and 1000.
VESK_FUNC(ovl1_func_8013A814) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE220u, 8u, 0x8013AA94u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE22Cu, 9u, 0x8013AA30u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE238u, 1000u, 0x8013A9B0u});
}

// Sortie task constructor: a1 = unit, a2 = target object or 0. It always
// approaches first, whatever the load.
VESK_FUNC(ovl1_func_8013A930) {
    const uint32_t self = reg_u32(ctx, a0), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), target});
    st_u32(rdram, self + T::vtable, class_vtable);
    st_s32(rdram, self + T::status, resume);
    if (target != 0) {
        goal_at(rdram, self, target);
        request(rdram, self, approach);
    } else {
        request(rdram, self, T::finished);
    }
    ret_u32(ctx, self);
}

// Destructor: the current status is left first.
VESK_FUNC(ovl1_func_8013A8E0) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, class_vtable);
    call(rdram, ctx, ovl1_func_8013A870, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Enter status.
VESK_FUNC(ovl1_func_8013A330) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    zero_inputs(rdram, unit);
    switch (status_of(rdram, self)) {
    case resume: {
        const uint32_t t = resolve_target(rdram, ctx, self);
        if (t == 0) {
            st_u32(rdram, self + T::target_obj, 0);
            st_s32(rdram, self + T::status, T::finished);
            break;
        }
        st_u32(rdram, self + T::target_obj, t);
        st_s32(rdram, self + T::status, ld_s32(rdram, unit + load) == 0 ? reload : approach);
        goal_at(rdram, self, t);
        call(rdram, ctx, ovl1_func_80158608, {self});
        break;
    }
    case approach: call(rdram, ctx, ovl1_func_80158608, {self}); break;
    case unstick: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case reload: choose_reload(rdram, ctx, self); break;
    default: break;
    }
}

// Per-status update.
VESK_FUNC(ovl1_func_8013A594) {
    const uint32_t self = reg_u32(ctx, a0);
    if (status_of(rdram, self) == T::finished) return;
    const uint32_t t = resolve_target(rdram, ctx, self);
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        request(rdram, self, T::finished);
        return;
    }
    st_u32(rdram, self + T::target_obj, t);
    const uint32_t unit = unit_of(rdram, self);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position}));
    const Vec3 up = position_of(rdram, unit);
    switch (status_of(rdram, self)) {
    case unstick: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case approach: {
        const Vec3 tp = position_of(rdram, t), goal = ld_vec3(rdram, self + T::goal);
        if (xz2(up, tp) < f(rdram, act_reach2)) {
            ai_virtual::unit_slot(rdram, ctx, unit, slot_act);
            request(rdram, self, act);
        } else if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) {
            request(rdram, self, unstick);
        } else if (xz2(tp, goal) > f(rdram, goal_moved2) || xz2(up, goal) < f(rdram, goal_near2)) {
            goal_at(rdram, self, t);
            request(rdram, self, approach);
        } else {
            call(rdram, ctx, ovl1_func_80155A9C, {self});
        }
        break;
    }
    case act:
        if (ld_s32(rdram, unit + load) <= 0) {
            ai_virtual::unit_slot(rdram, ctx, unit, slot_end);
            request(rdram, self, reload);
        }
        zero_inputs(rdram, unit);
        break;
    case reload:
        if (xz2(up, ld_vec3(rdram, self + T::goal)) < f(rdram, reload_reach2)) {
            call(rdram, ctx, ovl1_func_80181DEC, {unit});
            request(rdram, self, T::finished);
        } else {
            call(rdram, ctx, ovl1_func_80155A9C, {self});
        }
        break;
    default: break;
    }
}

// Leave status.
VESK_FUNC(ovl1_func_8013A870) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (status_of(rdram, self)) {
    case unstick: call(rdram, ctx, ovl1_func_8015847C, {self}); break;
    case approach:
    case reload: call(rdram, ctx, ovl1_func_801585D0, {self}); break;
    default: break;
    }
}

// Controller state 7, enter: a sortie against the order's target.
VESK_FUNC(ovl1_func_8013AB78) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + SC::target)});
    const uint32_t block = call_u32(rdram, ctx, func_8003C2A0, {T::size});
    st_u32(rdram, self + SC::task,
           call_u32(rdram, ctx, ovl1_func_8013A930, {block, ld_u32(rdram, self + SC::unit), t}));
}

// Controller state 7, update: the task until it has finished, then idle.
VESK_FUNC(ovl1_func_8013AAFC) {
    const uint32_t self = reg_u32(ctx, a0), task = ld_u32(rdram, self + SC::task);
    if (ai_virtual::object_slot(rdram, ctx, task, T::slot_done) != 0) {
        const uint32_t unit = ld_u32(rdram, self + SC::unit);
        if (ld_s32(rdram, unit + GameObj::current_command) == 4) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
        st_s32(rdram, self + SC::requested, SC::idle);
    } else {
        ai_virtual::object_slot(rdram, ctx, task, T::slot_update);
    }
}

// Controller state 7, exit.
VESK_FUNC(ovl1_func_8013AAB8) {
    const uint32_t self = reg_u32(ctx, a0), task = ld_u32(rdram, self + SC::task);
    if (task != 0) ai_virtual::object_slot(rdram, ctx, task, T::slot_destroy, {3u});
    st_u32(rdram, self + SC::task, 0);
}

// Order handler: command 1 in state 7 answers with the sortie's progress.
VESK_FUNC(ovl1_func_8013ABCC) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1);
    if (command == 0) return ret_s32(ctx, 0);
    if (command == 1 && ld_s32(rdram, self + SC::state) == 7) {
        const uint32_t unit = ld_u32(rdram, self + SC::unit), task = ld_u32(rdram, self + SC::task);
        const uint32_t code = task != 0 && ld_s32(rdram, task + T::status) == act ? 5u : 9u;
        call(rdram, ctx, ovl1_func_801B4A70, {unit, code, 0u});
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        return ret_s32(ctx, 0);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80149210, {self, command}));
}

// Controller destructor body: the current state is left first.
VESK_FUNC(ovl1_func_8013AC5C) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, controller_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8014A928, {self, flags});
}
