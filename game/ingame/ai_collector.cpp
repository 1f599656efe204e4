// The scrap collector: a unit's cycle of search, collect, deliver, repair,
// wait, idle and unstick, one state at a time with enter, update and exit
// handlers, its movement handed to the collector tasks.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using S = ScrapCollector;

namespace {

constexpr uint32_t progress_interval = 0x801176E0, progress_distance2 = 0x801176E4;
constexpr uint32_t wait_time = 0x801176E8, healthy = 0x801176EC;
constexpr uint32_t repair_category = 0x23, repair_reach2 = 0x46AFC800; // 22500.0

uint32_t unit_of_c(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + S::unit); }
void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + S::request, s); }
bool full(uint8_t* rdram, uint32_t unit) {
    return ld_u16(rdram, unit + S::cargo) >= ld_u16(rdram, unit + S::capacity);
}
uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t handle) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {handle});
}
uint32_t new_task(uint8_t* rdram, CpuContext* ctx) { return call_u32(rdram, ctx, func_8003C2A0, {FollowTask::size}); }

// Deletes the current task, if any.
void drop_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t t = ld_u32(rdram, self + S::task);
    if (t == 0) return;
    ai_virtual::object_slot(rdram, ctx, t, UnitTask::slot_destroy, {3u});
    st_u32(rdram, self + S::task, 0);
}
uint32_t task_done(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return ai_virtual::object_slot(rdram, ctx, ld_u32(rdram, self + S::task), UnitTask::slot_done);
}
void task_update(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    ai_virtual::object_slot(rdram, ctx, ld_u32(rdram, self + S::task), UnitTask::slot_update);
}

} // namespace

// Create a collector for the unit a0.
VESK_FUNC(ovl1_func_80154B68) {
    const uint32_t unit = reg_u32(ctx, a0);
    const uint32_t self = call_u32(rdram, ctx, func_8003C2A0, {S::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80154A58, {self, unit}));
}

// Constructor: a1 = unit; the first step enters the search.
VESK_FUNC(ovl1_func_80154A58) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_8014CF70, {self});
    st_u32(rdram, self + S::vtable, S::class_vtable);
    st_u32(rdram, self + S::unit, unit);
    st_s32(rdram, self + S::state, S::start);
    st_s32(rdram, self + S::request, S::search);
    st_u32(rdram, self + S::task, 0);
    st_u32(rdram, self + S::scrap, 0);
    st_u32(rdram, self + S::dropoff, 0);
    call(rdram, ctx, ovl1_func_80154A50, {self});
    ret_u32(ctx, self);
}

// Destructor: the current state is left first (its task deleted, a claim released).
VESK_FUNC(ovl1_func_801549A8) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + S::vtable, S::class_vtable);
    call(rdram, ctx, ovl1_func_801547E8, {self});
    call(rdram, ctx, ovl1_func_8014D064, {self, flags});
}

// Finished: only when idle.
VESK_FUNC(ovl1_func_80154930) { ret_s32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + S::state) == S::idle ? 1 : 0); }

// Step: a pending state change (exit, switch, enter), then the update unless
// the enter asked for yet another state.
VESK_FUNC(ovl1_func_80154940) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + S::request) == S::no_request) {
        call(rdram, ctx, ovl1_func_80154750, {self});
        return;
    }
    call(rdram, ctx, ovl1_func_801547E8, {self});
    st_s32(rdram, self + S::state, ld_s32(rdram, self + S::request));
    st_s32(rdram, self + S::request, S::no_request);
    call(rdram, ctx, ovl1_func_80154880, {self});
    if (ld_s32(rdram, self + S::request) == S::no_request) call(rdram, ctx, ovl1_func_80154750, {self});
}

// Update of the current state.
VESK_FUNC(ovl1_func_80154750) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + S::state)) {
    case S::search: call(rdram, ctx, ovl1_func_80154738, {self}); break;
    case S::collect: call(rdram, ctx, ovl1_func_801545B4, {self}); break;
    case S::deliver: call(rdram, ctx, ovl1_func_801544F4, {self}); break;
    case S::repair: call(rdram, ctx, ovl1_func_80154398, {self}); break;
    case S::wait: call(rdram, ctx, ovl1_func_801542D8, {self}); break;
    case S::unstick: call(rdram, ctx, ovl1_func_801537A4, {self}); break;
    default: break;
    }
}

// Exit of the current state.
VESK_FUNC(ovl1_func_801547E8) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + S::state)) {
    case S::search: call(rdram, ctx, ovl1_func_80154740, {self}); break;
    case S::collect: call(rdram, ctx, ovl1_func_80154658, {self}); break;
    case S::deliver: call(rdram, ctx, ovl1_func_80154570, {self}); break;
    case S::repair: call(rdram, ctx, ovl1_func_801543F8, {self}); break;
    case S::wait: call(rdram, ctx, ovl1_func_80154374, {self}); break;
    case S::unstick: call(rdram, ctx, ovl1_func_801541DC, {self}); break;
    default: break;
    }
}

// Enter of the current state; the start is the search.
VESK_FUNC(ovl1_func_80154880) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + S::state)) {
    case S::start:
        st_s32(rdram, self + S::state, S::search);
        [[fallthrough]];
    case S::search:
        call(rdram, ctx, ovl1_func_801541DC, {self});
        call(rdram, ctx, ovl1_func_801533F0, {self});
        break;
    case S::collect: call(rdram, ctx, ovl1_func_801546D4, {self}); break;
    case S::deliver: call(rdram, ctx, ovl1_func_801536D4, {self}); break;
    case S::repair: call(rdram, ctx, ovl1_func_8015443C, {self}); break;
    case S::wait: call(rdram, ctx, ovl1_func_8015437C, {self}); break;
    case S::unstick: call(rdram, ctx, ovl1_func_80154218, {self}); break;
    default: break;
    }
}

// Phase for the owner: 0 collecting, 1 delivering, 2 anything else.
VESK_FUNC(ovl1_func_80154B0C) {
    const int32_t s = ld_s32(rdram, reg_u32(ctx, a0) + S::state);
    ret_s32(ctx, s == S::collect ? 0 : s == S::deliver ? 1 : 2);
}

// a0 = out f32[3]: the position of the scrap chosen last; v0 = a0.
VESK_FUNC(ovl1_func_80154B44) {
    const uint32_t out = reg_u32(ctx, a0), self = reg_u32(ctx, a1);
    st_vec3(rdram, out, ld_vec3(rdram, self + S::scrap_pos));
    ret_u32(ctx, out);
}

// Post-load link: both handles re-mapped, then the class's own entry.
VESK_FUNC(ovl1_func_801549F0) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + S::scrap, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + S::scrap)}));
    st_u32(rdram, self + S::dropoff, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + S::dropoff)}));
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_801B4600, {self});
    ai_virtual::object_slot(rdram, ctx, self, S::slot_link_hook);
    ret_s32(ctx, r != 0 ? 1 : 0);
}

// Progress snapshot.
VESK_FUNC(ovl1_func_801541DC) {
    const uint32_t self = reg_u32(ctx, a0);
    st_f32(rdram, self + S::deadline, now(rdram) + f(rdram, progress_interval));
    st_vec3(rdram, self + S::snapshot, position_of(rdram, unit_of_c(rdram, self)));
}

// Progress test: 1 when stuck.
VESK_FUNC(ovl1_func_80154220) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    if (call_u32(rdram, ctx, ovl1_func_80138ABC, {unit + GameObj::position}) != 0) return ret_s32(ctx, 1);
    if (f(rdram, self + S::deadline) + f(rdram, ai_tuning::stuck_allowance) > now(rdram)) return ret_s32(ctx, 0);
    const float dx = f(rdram, unit + GameObj::x) - f(rdram, self + S::snapshot);
    const float dz = f(rdram, unit + GameObj::z) - f(rdram, self + S::snapshot + 8);
    const int32_t stuck = dx * dx + dz * dz < f(rdram, progress_distance2) ? 1 : 0;
    call(rdram, ctx, ovl1_func_801541DC, {self});
    ret_s32(ctx, stuck);
}

// Enter of the unstick state.
VESK_FUNC(ovl1_func_80154218) { st_s32(rdram, reg_u32(ctx, a0) + S::substate, 0); }

// Enter of the wait state.
VESK_FUNC(ovl1_func_8015437C) {
    const uint32_t self = reg_u32(ctx, a0);
    st_f32(rdram, self + S::wait_until, now(rdram) + f(rdram, wait_time));
}

// Wait: deliver once full with a drop-off about, else idle until the time is up.
VESK_FUNC(ovl1_func_801542D8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    if (call_u32(rdram, ctx, ovl1_func_80138D88, {unit}) != 0 && full(rdram, unit)) return request(rdram, self, S::deliver);
    if (now(rdram) > f(rdram, self + S::wait_until)) request(rdram, self, S::search);
    const uint32_t c = controls_of(rdram, unit);
    st_f32(rdram, c + CraftBody::steering, 0.0f);
    st_s32(rdram, c + CraftBody::control_flag, 0);
    st_f32(rdram, c + CraftBody::forward, 0.0f);
}

// Collect, enter: a pickup task for the chosen scrap.
VESK_FUNC(ovl1_func_801546D4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t scrap = resolve(rdram, ctx, ld_u32(rdram, self + S::scrap));
    if (scrap == 0) return request(rdram, self, S::search);
    const uint32_t t = new_task(rdram, ctx);
    st_u32(rdram, self + S::task, call_u32(rdram, ctx, ovl1_func_80154014, {t, unit_of_c(rdram, self), scrap}));
}

// Collect, update.
VESK_FUNC(ovl1_func_801545B4) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_u32(rdram, self + S::task) == 0) return;
    const uint32_t unit = unit_of_c(rdram, self);
    if (task_done(rdram, ctx, self) != 0) return request(rdram, self, full(rdram, unit) ? S::deliver : S::search);
    task_update(rdram, ctx, self);
    if (full(rdram, unit)) request(rdram, self, S::deliver);
}

// Collect, exit: the claim released, the task deleted.
VESK_FUNC(ovl1_func_80154658) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t scrap = resolve(rdram, ctx, ld_u32(rdram, self + S::scrap));
    if (scrap != 0) {
        const uint32_t team = ld_u32(rdram, unit_of_c(rdram, self) + GameObj::team);
        st_u32(rdram, scrap + GameObj::team_bits, ld_u32(rdram, scrap + GameObj::team_bits) & ~(1u << (team & 31)));
    }
    drop_task(rdram, ctx, self);
}

// Deliver, update: search anew when the drop-off went, repair once delivered.
VESK_FUNC(ovl1_func_801544F4) {
    const uint32_t self = reg_u32(ctx, a0);
    // An enter that made no task asked for another state; nothing runs here then.
    if (ld_u32(rdram, self + S::task) == 0) return;
    if (resolve(rdram, ctx, ld_u32(rdram, self + S::dropoff)) == 0) return request(rdram, self, S::deliver);
    if (task_done(rdram, ctx, self) != 0) return request(rdram, self, S::repair);
    task_update(rdram, ctx, self);
}

// Deliver, exit.
VESK_FUNC(ovl1_func_80154570) { drop_task(rdram, ctx, reg_u32(ctx, a0)); }

// Repair, enter: a visit to the nearest facility within reach that is not hostile.
VESK_FUNC(ovl1_func_8015443C) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    if (f(rdram, unit + GameObj::hp_ratio) > f(rdram, healthy)) return request(rdram, self, S::search);
    const uint32_t fac =
        call_u32(rdram, ctx, ovl1_func_80133E68, {unit, repair_category, 0xFFFFFFFFu, repair_reach2});
    if (fac == 0 || call_u32(rdram, ctx, ovl1_func_801701E0, {fac, unit}) != 0) return request(rdram, self, S::search);
    st_vec3(rdram, self + S::repair_pos, position_of(rdram, fac));
    const uint32_t t = new_task(rdram, ctx);
    st_u32(rdram, self + S::task, call_u32(rdram, ctx, ovl1_func_80153F84, {t, unit, fac}));
}

// Repair, update.
VESK_FUNC(ovl1_func_80154398) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_u32(rdram, self + S::task) == 0) return;
    if (task_done(rdram, ctx, self) != 0) return request(rdram, self, S::search);
    task_update(rdram, ctx, self);
}

// Repair, exit.
VESK_FUNC(ovl1_func_801543F8) { drop_task(rdram, ctx, reg_u32(ctx, a0)); }
