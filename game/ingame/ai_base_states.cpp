// The state-machine controller's own state behaviours: most states build one
// task on entry, step it every frame, and when it is finished go back to idle,
// clearing the unit's order when it is still the one that led there.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using S = StateController;

namespace {

constexpr uint32_t busy_idle = 0x801158A8;     // f32: above it the unit idles with the second idle task
constexpr uint32_t candidate_reach2 = 0x801158A4; // f32
constexpr uint32_t order_argument = 0x3C;      // of the unit: the current order's argument word
constexpr uint32_t served = 0x1B0;             // u32 of the unit
constexpr uint32_t usable_flag = 0x148;        // u32 of the slot-3 unit, bit 1
constexpr uint32_t far_search = 0x4CBEBC20;    // 1.0e8

uint32_t unit_of_c(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + S::unit); }
uint32_t task_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + S::task); }
int32_t command_of(uint8_t* rdram, uint32_t unit) { return ld_s32(rdram, unit + GameObj::current_command); }
uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t n) { return call_u32(rdram, ctx, func_8003C2A0, {n}); }
uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }
uint32_t target_of(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return resolve(rdram, ctx, ld_u32(rdram, self + S::target));
}

bool finished(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    return ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_done) != 0;
}
void step(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_update);
}
void delete_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    ai_virtual::destroy_owned_task(rdram, ctx, self + S::task);
}
void clear_order_on(uint8_t* rdram, CpuContext* ctx, uint32_t unit, int32_t c) {
    if (command_of(rdram, unit) == c) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
}
void release_path(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    if (ld_s32(rdram, self + S::path_release) != 0) call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + S::path)});
}
void clear_controls(uint8_t* rdram, uint32_t unit) {
    const uint32_t c = controls_of(rdram, unit);
    st_f32(rdram, c + CraftBody::steering, 0.0f);
    st_f32(rdram, c + CraftBody::pitch, 0.0f);
}
void end_state(uint8_t* rdram, uint32_t self) { st_s32(rdram, self + S::requested, StateController::idle); }

// The standard update: the finished task ends the state (the course state
// releasing its path first) and clears the order of command c or d.
void standard(uint8_t* rdram, CpuContext* ctx, uint32_t self, int32_t c, int32_t d, bool path) {
    const uint32_t task = task_of(rdram, self);
    if (!finished(rdram, ctx, task)) return step(rdram, ctx, task);
    const uint32_t unit = unit_of_c(rdram, self);
    if (path) release_path(rdram, ctx, self);
    const int32_t cmd = command_of(rdram, unit);
    if (cmd == c || cmd == d) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
    end_state(rdram, self);
}

uint32_t new_idle(uint8_t* rdram, CpuContext* ctx, TranslatedFunction ctor, uint32_t unit) {
    const uint32_t t = alloc(rdram, ctx, UnitTask::size);
    call(rdram, ctx, ctor, {t, unit});
    return t;
}

uint32_t new_course_task(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t path, uint32_t flag) {
    const uint32_t t = alloc(rdram, ctx, MoveTask::size);
    call(rdram, ctx, ovl1_func_80152050, {t, unit, path, flag});
    return t;
}

struct Service {
    uint32_t first_slot, with_helper, without_helper;
    uint32_t command;
    uint32_t category;
};
constexpr Service service_a{60, 0x801156D4, 0x801156D8, 10, 23}, service_b{65, 0x801156DC, 0x801156E0, 11, 9};

// A service request: the nearest service unit of the team goes to the loiter
// state; without one, a usable slot-3 unit is ordered here and the unit waits.
void service_enter(uint8_t* rdram, CpuContext* ctx, uint32_t self, const Service& k) {
    const uint32_t unit = unit_of_c(rdram, self);
    const uint32_t rec = ld_u32(rdram, unit + GameObj::team_rec);
    // A unit without a team record has no unit slots.
    const uint32_t s3 = rec != 0 ? call_u32(rdram, ctx, ovl1_func_801B4A14, {rec, 3u}) : 0;
    const bool helper = s3 != 0 && (ld_u32(rdram, s3 + usable_flag) & 2) != 0;
    float limit = f(rdram, helper ? k.with_helper : k.without_helper);
    uint32_t best = 0;
    for (uint32_t i = k.first_slot; rec != 0 && i < k.first_slot + 5; ++i) {
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_801B4A14, {rec, i});
        if (o == 0) continue;
        const float dx = f(rdram, unit + GameObj::x) - f(rdram, o + GameObj::x);
        const float dz = f(rdram, unit + GameObj::z) - f(rdram, o + GameObj::z);
        const float d = dx * dx + dz * dz;
        if (d < limit) {
            limit = d;
            best = o;
        }
    }
    if (best != 0) {
        st_u32(rdram, self + S::target, handle_of(rdram, best));
        st_s32(rdram, self + S::requested, 9);
        return;
    }
    if (!helper) return st_s32(rdram, self + S::requested, StateController::idle);
    call(rdram, ctx, ovl1_func_8016FC40, {s3, k.command, unit + GameObj::position, 0u});
    st_u32(rdram, self + S::task, new_idle(rdram, ctx, ovl1_func_80158088, unit));
    st_u32(rdram, self + S::target, 0);
}

// Waits for the service unit, or looks for an object of the category to go to.
// Entered through a request the update runs at once: without a task it steps nothing.
void service_update(uint8_t* rdram, CpuContext* ctx, uint32_t self, const Service& k) {
    const uint32_t unit = unit_of_c(rdram, self);
    if (ld_u32(rdram, self + S::target) != 0) {
        const uint32_t task = task_of(rdram, self);
        if (task == 0) return;
        if (finished(rdram, ctx, task)) end_state(rdram, self);
        else step(rdram, ctx, task);
        return;
    }
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80133E68, {unit, k.category, 0xFFFFFFFFu, far_search});
    if (o != 0) {
        st_u32(rdram, self + S::target, handle_of(rdram, o));
        const uint32_t old = task_of(rdram, self);
        if (old != 0) ai_virtual::object_slot(rdram, ctx, old, UnitTask::slot_destroy, {3u});
        const uint32_t t = alloc(rdram, ctx, FollowTask::size);
        call(rdram, ctx, ovl1_func_801516A8, {t, unit, o});
        st_u32(rdram, self + S::task, t);
    }
    const uint32_t task = task_of(rdram, self);
    if (task != 0) step(rdram, ctx, task);
}

} // namespace

// State 10 enter.
VESK_FUNC(ovl1_func_80149448) { service_enter(rdram, ctx, reg_u32(ctx, a0), service_a); }
// State 10 update.
VESK_FUNC(ovl1_func_801495C4) { service_update(rdram, ctx, reg_u32(ctx, a0), service_a); }
// State 11 enter.
VESK_FUNC(ovl1_func_801496C0) { service_enter(rdram, ctx, reg_u32(ctx, a0), service_b); }
// State 11 update.
VESK_FUNC(ovl1_func_8014983C) { service_update(rdram, ctx, reg_u32(ctx, a0), service_b); }

// States 15 to 17 belong to the subclasses.
VESK_FUNC(ovl1_func_80149938) {}
VESK_FUNC(ovl1_func_80149940) {}
VESK_FUNC(ovl1_func_80149948) {}
VESK_FUNC(ovl1_func_80149950) {}
VESK_FUNC(ovl1_func_80149958) {}
VESK_FUNC(ovl1_func_80149960) {}

// State 14 update, stop: held facing along the unit's own heading.
VESK_FUNC(ovl1_func_80149968) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    if (ai_virtual::unit_slot(rdram, ctx, unit, 29) != 0) clear_order_on(rdram, ctx, unit, 7);
    const Vec3 z = row_z(rdram, unit);
    ai_virtual::unit_slot(rdram, ctx, unit, 38, {f32_to_bits(z.x), f32_to_bits(z.z)});
    ai_virtual::unit_slot(rdram, ctx, unit, 37, {0u});
}

// State 14 exit.
VESK_FUNC(ovl1_func_80149A3C) {}

// State 14 enter: the unit's action ends.
VESK_FUNC(ovl1_func_80149A44) { ai_virtual::unit_slot(rdram, ctx, unit_of_c(rdram, reg_u32(ctx, a0)), 27); }

// States 15 to 17 (continued).
VESK_FUNC(ovl1_func_80149A70) {}
VESK_FUNC(ovl1_func_80149A78) {}
VESK_FUNC(ovl1_func_80149A80) {}

// State 13 update: on to the candidate; served when it ends close to it.
VESK_FUNC(ovl1_func_80149A88) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = task_of(rdram, self);
    if (task != 0 && !finished(rdram, ctx, task)) return step(rdram, ctx, task);
    const uint32_t unit = unit_of_c(rdram, self);
    const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
    if (c != 0) {
        const float dx = f(rdram, c + GameObj::x) - f(rdram, unit + GameObj::x);
        const float dz = f(rdram, c + GameObj::z) - f(rdram, unit + GameObj::z);
        if (dx * dx + dz * dz < f(rdram, candidate_reach2)) st_u32(rdram, unit + served, 1);
    }
    clear_order_on(rdram, ctx, unit, 18);
    end_state(rdram, self);
}

// State 13 exit: the task goes; the course stays registered.
VESK_FUNC(ovl1_func_80149B68) {
    const uint32_t self = reg_u32(ctx, a0);
    if (task_of(rdram, self) == 0) return;
    delete_task(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + S::path)});
}

// State 13 enter: a two-point course to the service candidate.
VESK_FUNC(ovl1_func_80149BB4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
    if (c == 0) return st_u32(rdram, self + S::task, 0);
    const uint32_t path = alloc(rdram, ctx, PathRec::size);
    call(rdram, ctx, ovl1_func_8013310C, {path, unit + GameObj::position, c + GameObj::position});
    st_u32(rdram, self + S::path, path);
    st_u32(rdram, self + S::task, new_course_task(rdram, ctx, unit, path, 0));
}

// State 12 update.
VESK_FUNC(ovl1_func_80149C3C) { standard(rdram, ctx, reg_u32(ctx, a0), 17, 17, false); }
// State 12 exit.
VESK_FUNC(ovl1_func_80149CB8) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
// State 12 enter.
VESK_FUNC(ovl1_func_80149CFC) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = alloc(rdram, ctx, UnitTask::size);
    call(rdram, ctx, ovl1_func_801551B4, {t, unit_of_c(rdram, self), target_of(rdram, ctx, self)});
    st_u32(rdram, self + S::task, t);
}

// States 10 and 11 exit (one copy each).
VESK_FUNC(ovl1_func_80149D50) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_80149D94) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }

// State 9 update.
VESK_FUNC(ovl1_func_80149DD8) { standard(rdram, ctx, reg_u32(ctx, a0), 15, 15, false); }
// State 9 exit.
VESK_FUNC(ovl1_func_80149E54) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
// State 9 enter: loiter about the target, or idle without one.
VESK_FUNC(ovl1_func_80149E98) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    if (ld_u32(rdram, self + S::target) == 0)
        return st_u32(rdram, self + S::task, new_idle(rdram, ctx, ovl1_func_80158248, unit));
    const uint32_t t = alloc(rdram, ctx, LoiterTask::size);
    call(rdram, ctx, ovl1_func_8014F330, {t, unit, target_of(rdram, ctx, self)});
    st_u32(rdram, self + S::task, t);
}

// State 8 update.
VESK_FUNC(ovl1_func_80149F10) { standard(rdram, ctx, reg_u32(ctx, a0), 5, 6, false); }
// State 8 exit.
VESK_FUNC(ovl1_func_80149F94) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
// State 8 enter: escort the target.
VESK_FUNC(ovl1_func_80149FD8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    clear_controls(rdram, unit);
    const uint32_t t = alloc(rdram, ctx, EscortTask::size);
    call(rdram, ctx, ovl1_func_801502A4, {t, unit, target_of(rdram, ctx, self)});
    st_u32(rdram, self + S::task, t);
}

// State 7 update: the end of the attack is reported.
VESK_FUNC(ovl1_func_8014A03C) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = task_of(rdram, self);
    if (!finished(rdram, ctx, task)) return step(rdram, ctx, task);
    const uint32_t unit = unit_of_c(rdram, self);
    call(rdram, ctx, ovl1_func_801B4A70, {unit, 24u, ld_u32(rdram, self + S::target)});
    clear_order_on(rdram, ctx, unit, 4);
    end_state(rdram, self);
}
// State 7 exit.
VESK_FUNC(ovl1_func_8014A0CC) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
// State 7 enter: attack the target with its group.
VESK_FUNC(ovl1_func_8014A110) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = alloc(rdram, ctx, FormationAttackTask::size);
    call(rdram, ctx, ovl1_func_8014EC28, {t, unit_of_c(rdram, self), target_of(rdram, ctx, self)});
    st_u32(rdram, self + S::task, t);
}

// State 6 update: the course until the order's time, then on to attack the target.
VESK_FUNC(ovl1_func_8014A164) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    if (now(rdram) < f(rdram, unit + order_argument)) return step(rdram, ctx, task_of(rdram, self));
    release_path(rdram, ctx, self);
    clear_order_on(rdram, ctx, unit, 3);
    end_state(rdram, self);
    const uint32_t o = target_of(rdram, ctx, self);
    if (o != 0) call(rdram, ctx, ovl1_func_8016FCC0, {unit, 4u, o});
}
// State 6 exit.
VESK_FUNC(ovl1_func_8014A220) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
// State 6 enter.
VESK_FUNC(ovl1_func_8014A264) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    clear_controls(rdram, unit);
    st_u32(rdram, self + S::task, new_course_task(rdram, ctx, unit, ld_u32(rdram, self + S::path), 1));
}

// State 5 update: a finished scatter ends only when it finds no new direction.
VESK_FUNC(ovl1_func_8014A2B4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = task_of(rdram, self);
    if (finished(rdram, ctx, task) && call_u32(rdram, ctx, ovl1_func_80152DDC, {task}) == 0) {
        release_path(rdram, ctx, self);
        clear_order_on(rdram, ctx, unit_of_c(rdram, self), 3);
        end_state(rdram, self);
        return;
    }
    step(rdram, ctx, task);
}
// State 5 exit.
VESK_FUNC(ovl1_func_8014A36C) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
// State 5 enter.
VESK_FUNC(ovl1_func_8014A3B0) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    clear_controls(rdram, unit);
    st_u32(rdram, self + S::task, call_u32(rdram, ctx, ovl1_func_8015316C, {unit, ld_u32(rdram, self + S::path), 6u}));
}

// State 4 update.
VESK_FUNC(ovl1_func_8014A3F4) { standard(rdram, ctx, reg_u32(ctx, a0), 3, 3, true); }
// State 4 exit.
VESK_FUNC(ovl1_func_8014A490) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
// State 4 enter: to the target object, or along the order's course.
VESK_FUNC(ovl1_func_8014A4D4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    clear_controls(rdram, unit);
    const uint32_t handle = ld_u32(rdram, self + S::target);
    const uint32_t path = ld_u32(rdram, self + S::path);
    uint32_t t;
    if (handle == 0) {
        t = new_course_task(rdram, ctx, unit, path, ld_u32(rdram, self + S::course_flag));
    } else if (const uint32_t o = resolve(rdram, ctx, handle); o == 0) {
        t = new_course_task(rdram, ctx, unit, path, 0);
    } else {
        const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
        if (ld_s32(rdram, info + ObjClassInfo::group) == 3 && ld_u8(rdram, info + ObjClassInfo::category) != 0x58) {
            t = alloc(rdram, ctx, FollowTask::size);
            call(rdram, ctx, ovl1_func_801516A8, {t, unit, o});
        } else {
            t = alloc(rdram, ctx, MoveTask::size);
            call(rdram, ctx, ovl1_func_80150B00, {t, unit, o});
        }
    }
    st_u32(rdram, self + S::task, t);
}

// State 3 update: idle, with a new idle task when it has none.
VESK_FUNC(ovl1_func_8014A5C8) {
    const uint32_t self = reg_u32(ctx, a0);
    if (task_of(rdram, self) == 0)
        st_u32(rdram, self + S::task, new_idle(rdram, ctx, ovl1_func_80158248, unit_of_c(rdram, self)));
    step(rdram, ctx, task_of(rdram, self));
}
// State 3 exit.
VESK_FUNC(ovl1_func_8014A624) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
// State 3 enter.
VESK_FUNC(ovl1_func_8014A668) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    clear_order_on(rdram, ctx, unit, 2);
    st_f32(rdram, self + S::idle_time, now(rdram));
    const uint32_t t = alloc(rdram, ctx, UnitTask::size);
    if (f(rdram, unit + 0xA8) > f(rdram, busy_idle)) call(rdram, ctx, ovl1_func_80157EBC, {t, unit});
    else call(rdram, ctx, ovl1_func_80158248, {t, unit});
    st_u32(rdram, self + S::task, t);
}
