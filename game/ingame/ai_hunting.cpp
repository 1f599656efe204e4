// The hunting controllers: threat-response controllers that hunt enemies
// along an order's route (state 16) and engage with a direct attack when the
// engagement interrupted a target task; a second set of operations engages
// with the gated attack instead. The file also registers the two attack tasks.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using S = StateController;
using R = ThreatResponseController;

namespace {

constexpr uint32_t hunting_vtable = 0x80116C6C;
constexpr uint32_t waiting_hit_recent = 0x80115960, recent_hit = 0x80116E50;
constexpr uint32_t in_place_limits = 0x80116E48;
constexpr uint32_t enemy_hit_time = GameObj::hit_times + 0x10; // f32 of the unit
constexpr int32_t hunt = 16;

uint32_t unit_of_c(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + S::unit); }
uint32_t target_of(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + S::target)});
}
uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t n) { return call_u32(rdram, ctx, func_8003C2A0, {n}); }

void drop_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t t = ld_u32(rdram, self + S::task);
    if (t != 0) ai_virtual::object_slot(rdram, ctx, t, UnitTask::slot_destroy, {3u});
    st_u32(rdram, self + S::task, 0);
}

// The threat in the engage radius and the unit hit within the window.
bool near_and_recent(uint8_t* rdram, uint32_t self, uint32_t window) {
    const uint32_t unit = unit_of_c(rdram, self), t = ld_u32(rdram, self + R::threat);
    const float dx = f(rdram, unit + GameObj::x) - f(rdram, t + GameObj::x);
    const float dz = f(rdram, unit + GameObj::z) - f(rdram, t + GameObj::z);
    return dx * dx + dz * dz < f(rdram, self + R::engage2) &&
           now(rdram) - f(rdram, unit + enemy_hit_time) < f(rdram, window);
}

uint32_t new_formation(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t t = alloc(rdram, ctx, FormationAttackTask::size);
    call(rdram, ctx, ovl1_func_8014EC28, {t, unit_of_c(rdram, self), target_of(rdram, ctx, self)});
    return t;
}
uint32_t new_gated(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t t = alloc(rdram, ctx, AttackTask::gated_size);
    call(rdram, ctx, ovl1_func_8014C0EC, {t, unit_of_c(rdram, self), target_of(rdram, ctx, self)});
    return t;
}

// The family's destructor body (eleven copies).
void destroy(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + UnitController::vtable, hunting_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + S::state, 0);
    call(rdram, ctx, ovl1_func_8013F9A0, {self, flags});
}

// A class whose factory runs the constructor's steps itself.
uint32_t build(uint8_t* rdram, CpuContext* ctx, uint32_t vtable) {
    const uint32_t self = alloc(rdram, ctx, R::size);
    call(rdram, ctx, ovl1_func_8013F9EC, {self});
    st_u32(rdram, self + UnitController::vtable, vtable);
    return self;
}

} // namespace

// Per-state interrupt test (slot 57): a1 = state.
VESK_FUNC(ovl1_func_8014B760) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t s = reg_s32(ctx, a1);
    const uint32_t task = ld_u32(rdram, self + S::task);
    const int32_t status = task != 0 ? ld_s32(rdram, task + UnitTask::status) : -1;
    switch (s) {
    case 8:
        if (ld_s32(rdram, self + R::saved_state) != 0 || status == 4)
            return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F718, {self, 8u}));
        return ret_s32(ctx, 0);
    case 7:
        // A leader waiting for its followers breaks off only for a fresh hit.
        if (status == FormationAttackTask::wait)
            return ret_s32(ctx, near_and_recent(rdram, self, waiting_hit_recent) ? 1 : 0);
        return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F718, {self, 7u}));
    case hunt: return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F6AC, {self}));
    default: return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F718, {self, static_cast<uint32_t>(s)}));
    }
}

// Registration of the eight controller classes and the two attack tasks.
VESK_FUNC(ovl1_func_8014BEB0) {
    struct Entry {
        uint32_t descriptor, id, factory;
    };
    static constexpr Entry entries[] = {
        {0x801BE530, 16, 0x8014C798},   {0x801BE53C, 17, 0x8014C718},   {0x801BE548, 14, 0x8014C6C8},
        {0x801BE554, 15, 0x8014C664},   {0x801BE560, 40, 0x8014C600},   {0x801BE56C, 41, 0x8014C580},
        {0x801BE578, 1015, 0x8014C534}, {0x801BE584, 20, 0x8014C250},   {0x801BE590, 21, 0x8014C1EC},
        {0x801BE59C, 1016, 0x8014C16C},
    };
    for (const Entry& e : entries) call(rdram, ctx, ovl1_func_801B4210, {e.descriptor, e.id, e.factory});
}

// Gated set, enter of state 15: a direct attack built in place after a target
// task, else the gated attack.
VESK_FUNC(ovl1_func_8014C274) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + R::saved_state) != 8) return st_u32(rdram, self + S::task, new_gated(rdram, ctx, self));
    const uint32_t t = alloc(rdram, ctx, AttackTask::direct_size);
    call(rdram, ctx, ovl1_func_80158820, {t, unit_of_c(rdram, self), target_of(rdram, ctx, self)});
    st_u32(rdram, t + UnitTask::vtable, AttackTask::direct_vtable);
    st_s32(rdram, t + UnitTask::status, AttackTask::start);
    st_s32(rdram, t + UnitTask::request, AttackTask::attack);
    st_f32(rdram, t + UnitTask::tolerance_h, f(rdram, in_place_limits));
    st_f32(rdram, t + UnitTask::tolerance_v, f(rdram, in_place_limits));
    st_u32(rdram, self + S::task, t);
}

// Gated set: exit of its attack state.
VESK_FUNC(ovl1_func_8014C330) { drop_task(rdram, ctx, reg_u32(ctx, a0)); }

// Gated set: enter of its attack state.
VESK_FUNC(ovl1_func_8014C374) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + S::task, new_gated(rdram, ctx, self));
}

// Class 41: factory.
VESK_FUNC(ovl1_func_8014C580) { ret_u32(ctx, build(rdram, ctx, 0x80115FBC)); }

// The target search over the object grid (slot 56): a1 = f32* squared radius.
VESK_FUNC(ovl1_func_8014C6EC) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801345FC, {unit_of_c(rdram, reg_u32(ctx, a0)), reg_u32(ctx, a1)}));
}

// Class 17: factory.
VESK_FUNC(ovl1_func_8014C718) { ret_u32(ctx, build(rdram, ctx, 0x801168CC)); }

// Update of state 16: hunt until the task has nothing more to choose.
VESK_FUNC(ovl1_func_8014C7BC) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = ld_u32(rdram, self + S::task);
    if (ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_done) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80152848, {task}) == 0) {
        if (ld_s32(rdram, self + S::path_release) != 0)
            call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + S::path)});
        const uint32_t unit = unit_of_c(rdram, self);
        if (ld_s32(rdram, unit + GameObj::current_command) == 3) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
        st_s32(rdram, self + S::requested, S::idle);
        return;
    }
    ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_update);
}

// Exit of state 16 (and its two copies).
VESK_FUNC(ovl1_func_8014C874) { drop_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8014C95C) { drop_task(rdram, ctx, reg_u32(ctx, a0)); }

// Enter of state 16: a hunt along the order's route.
VESK_FUNC(ovl1_func_8014C8B8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self);
    const uint32_t c = controls_of(rdram, unit);
    st_f32(rdram, c + CraftBody::steering, 0.0f);
    st_f32(rdram, c + CraftBody::pitch, 0.0f);
    st_u32(rdram, self + S::task, call_u32(rdram, ctx, ovl1_func_80152BD0, {unit, ld_u32(rdram, self + S::path)}));
}

// Update of state 15.
VESK_FUNC(ovl1_func_8014C8FC) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = ld_u32(rdram, self + S::task);
    if (ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_done) != 0)
        st_s32(rdram, self + S::requested, S::idle);
    else
        ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_update);
}

// Enter of state 15: a direct attack after a target task, else the formation attack.
VESK_FUNC(ovl1_func_8014C9A0) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + R::saved_state) != 8)
        return st_u32(rdram, self + S::task, new_formation(rdram, ctx, self));
    const uint32_t t = alloc(rdram, ctx, AttackTask::direct_size);
    call(rdram, ctx, ovl1_func_8014C4D4, {t, unit_of_c(rdram, self), target_of(rdram, ctx, self)});
    st_u32(rdram, self + S::task, t);
}

// The attack-state enter: the formation attack on the target.
VESK_FUNC(ovl1_func_8014CA2C) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + S::task, new_formation(rdram, ctx, self));
}

// Recent-threat test.
VESK_FUNC(ovl1_func_8014CA80) { ret_s32(ctx, near_and_recent(rdram, reg_u32(ctx, a0), recent_hit) ? 1 : 0); }

// Apply order (slot 9): the hunt takes the order's route and keeps a saved engagement.
VESK_FUNC(ovl1_func_8014CAF0) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + S::requested) != hunt) return call(rdram, ctx, ovl1_func_8014A70C, {self});
    const uint32_t unit = unit_of_c(rdram, self);
    st_u32(rdram, self + S::path, ld_u32(rdram, unit + GameObj::order + OrderRec::path));
    st_s32(rdram, self + S::path_release, 0);
}

// Order handler (slot 8): command 20 sends the unit hunting.
VESK_FUNC(ovl1_func_8014CB30) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1);
    if (command == 0) return ret_s32(ctx, 0);
    if (command != 20) return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F7E0, {self, command}));
    st_s32(rdram, self + S::requested, hunt);
    call(rdram, ctx, ovl1_func_801B4A70, {unit_of_c(rdram, self), 19u, 0u});
    ret_s32(ctx, 1);
}

// Destructors of the family (one body, eleven entries).
VESK_FUNC(ovl1_func_8014CB8C) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CC40) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CC8C) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CCD8) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CD58) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CDA4) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CDF0) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CE3C) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CE88) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CED4) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_8014CF20) { destroy(rdram, ctx); }
