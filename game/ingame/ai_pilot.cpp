// The pilot controllers (AI types 4 and 5) and their tasks: an idle pilot
// walks home to its team's base unit, where it leaves the world and gives
// the team a pilot back, or takes over a free craft it finds near it on the
// way; it fights only with no base to go to. Its attacks run with the
// target's group.
#include "translated_functions.h"

#include "ingame/ai_move.h"

using namespace ai_task;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t controller_vtable = 0x80113988;
constexpr uint32_t return_vtable = 0x80113580;
constexpr uint32_t pack_vtable = 0x80113520;
constexpr uint32_t move_size = 0x118;
constexpr uint32_t cone = 0x3E99999A; // 0.3

// The pilot controller's own words.
constexpr uint32_t redirected = 0x80; // s32 1 once a craft was taken instead
constexpr uint32_t base_unit = 0x84;  // GameObj the team's base unit found last
[[maybe_unused]] constexpr uint32_t threat = 0x68;     // GameObj the threat response's current threat

constexpr uint32_t idle_redirect = 0x801134E0, return_redirect = 0x801134E4;
constexpr uint32_t arrive2 = 0x80113B5C, pack_standoff = 0x80113B58;
constexpr uint32_t no_member2 = 0x801134FC, follow_far2 = 0x80113500, follow_offset = 0x80113504;
constexpr uint32_t fire_no_member2 = 0x80113508, close2 = 0x8011350C, close_speed = 0x80113510;
constexpr uint32_t blocked_speed = 0x80113514, target_moved2 = 0x80113518, goal_near2 = 0x8011351C;
constexpr uint32_t avoid_handle = 0x1A4; // the unit's handle of the object its searches leave out

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }
void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }
uint32_t unit_of_controller(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + SC::unit); }

// The first unit of the team's base slots 1 to 3; none without a team record.
uint32_t team_base(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    const uint32_t rec = ld_u32(rdram, unit + GameObj::team_rec);
    if (rec == 0) return 0;
    for (uint32_t i = 1; i <= 3; ++i) {
        const uint32_t b = call_u32(rdram, ctx, ovl1_func_801B4A14, {rec, i});
        if (b != 0) return b;
    }
    return 0;
}

void delete_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    ai_virtual::destroy_owned_task(rdram, ctx, self + SC::task);
}

void step_task(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t task = ld_u32(rdram, self + SC::task);
    if (task == 0) return;
    if (slot(rdram, ctx, task, T::slot_done) != 0) st_s32(rdram, self + SC::requested, 3);
    else slot(rdram, ctx, task, T::slot_update);
}

// Once per entry of the state: a craft without a controller within the radius
// is taken instead of the current task.
void redirect(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t radius_at) {
    if (ld_s32(rdram, self + redirected) != 0) return;
    const uint32_t unit = unit_of_controller(rdram, self);
    StackFrame frame(ctx, 0x20);
    const uint32_t r = frame.at(0x18);
    st_f32(rdram, r, f(rdram, radius_at));
    const uint32_t left_out = resolve(rdram, ctx, ld_u32(rdram, unit + avoid_handle));
    const uint32_t craft = call_u32(rdram, ctx, ovl1_func_80134E94, {unit, r, left_out});
    if (craft == 0) return;
    st_s32(rdram, self + redirected, 1);
    const uint32_t task = ld_u32(rdram, self + SC::task);
    if (task != 0) ai_virtual::object_slot(rdram, ctx, task, T::slot_destroy, {3u});
    const uint32_t move = call_u32(rdram, ctx, func_8003C2A0, {move_size});
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_80150B00, {move, unit, craft}));
}

// The base unit noted, and state 16 asked for when there is one.
void base_check(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t b = team_base(rdram, ctx, unit_of_controller(rdram, self));
    st_u32(rdram, self + base_unit, b);
    if (b != 0) st_s32(rdram, self + SC::requested, 16);
}

uint32_t member_ahead(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_8014D8E8, {ld_u32(rdram, self + T::group), unit_of(rdram, self)});
}

} // namespace

// Idle update: a craft to take within the idle radius, then home when the team has a base.
VESK_FUNC(ovl1_func_8013FA60) {
    const uint32_t self = reg_u32(ctx, a0);
    redirect(rdram, ctx, self, idle_redirect);
    base_check(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_8014A5C8, {self});
}

// Homeward update: a craft to take within the homeward radius, then the task.
VESK_FUNC(ovl1_func_8013FB60) {
    const uint32_t self = reg_u32(ctx, a0);
    redirect(rdram, ctx, self, return_redirect);
    step_task(rdram, ctx, self);
}

// Pack attack: entering a status (the unit's controls cleared first).
VESK_FUNC(ovl1_func_8013FC50) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    for (uint32_t o : {0xC4u, 0xC8u, 0xD0u, 0xD4u}) st_u32(rdram, c + o, 0);
    switch (ld_s32(rdram, self + T::status)) {
    case 1: request(rdram, self, 4); break;
    case 2: {
        const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
        if (t == 0) return request(rdram, self, T::finished);
        st_vec3(rdram, self + T::goal, position_of(rdram, t));
        call(rdram, ctx, ovl1_func_80158608, {self});
        break;
    }
    case 3: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case 4: {
        const uint32_t m = member_ahead(rdram, ctx, self);
        const float d = m != 0 ? ai_move::xz2_of(rdram, unit, ld_u32(rdram, m + 0)) : f(rdram, no_member2);
        if (d > f(rdram, follow_far2)) return request(rdram, self, 2);
        st_u32(rdram, self + T::offset_x, 0);
        st_f32(rdram, self + T::offset_z, f(rdram, follow_offset));
        break;
    }
    default: break;
    }
}

// Pack attack: the per-status update.
VESK_FUNC(ovl1_func_8013FD98) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return;
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        request(rdram, self, T::finished);
    } else {
        st_u32(rdram, self + T::target_obj, t);
        if (call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0 || ld_u32(rdram, unit + GameObj::weapons) == 0)
            request(rdram, self, T::finished);
    }
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position}));
    st_u32(rdram, self + T::wordA4, 0);
    switch (ld_s32(rdram, self + T::status)) {
    case 3: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case 2: {
        if (call_u32(rdram, ctx, ovl1_func_80156908, {self}) != 0) return request(rdram, self, 5);
        if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) return request(rdram, self, 3);
        const float gx = f(rdram, self + T::goal), gz = f(rdram, self + T::goal + 8);
        // t is gone only when 13 was just asked for; the goal test reads it regardless.
        const float moved = t != 0 ? ai_move::xz2(f(rdram, t + GameObj::x), f(rdram, t + GameObj::z), gx, gz) : 0.0f;
        const float near = ai_move::xz2(f(rdram, unit + GameObj::x), f(rdram, unit + GameObj::z), gx, gz);
        if (moved > f(rdram, target_moved2) || near < f(rdram, goal_near2)) return request(rdram, self, 2);
        call(rdram, ctx, ovl1_func_80155A9C, {self});
        break;
    }
    case 4: {
        const uint32_t m = member_ahead(rdram, ctx, self);
        if (m == 0) return request(rdram, self, 2);
        const uint32_t mt = ld_u32(rdram, m + 4);
        if (ld_s32(rdram, mt + T::status) != 2) return request(rdram, self, 2);
        st_u32(rdram, self + T::target_obj, ld_u32(rdram, m + 0));
        call(rdram, ctx, ovl1_func_801577A8, {self});
        break;
    }
    case 5: {
        if (call_u32(rdram, ctx, ovl1_func_80156908, {self}) != 1) return request(rdram, self, 2);
        call(rdram, ctx, ovl1_func_80156F3C, {self});
        const uint32_t a = call_u32(rdram, ctx, ovl1_func_801339E0, {unit, ld_u32(rdram, self + T::aim_dist2), cone});
        const uint32_t m = member_ahead(rdram, ctx, self);
        const float d = m != 0 ? ai_move::xz2_of(rdram, unit, ld_u32(rdram, m + 0)) : f(rdram, fire_no_member2);
        const uint32_t c = controls_of(rdram, unit);
        if (d < f(rdram, close2)) st_f32(rdram, c + 0xCC, f(rdram, close_speed));
        else if (a == 0) st_u32(rdram, c + 0xCC, 0);
        else st_f32(rdram, c + 0xCC, f(rdram, blocked_speed));
        if (a == 0) call(rdram, ctx, ovl1_func_80156B74, {self});
        break;
    }
    default: break;
    }
}

// Registration of the classes 4, 5, 1005 and 1006.
VESK_FUNC(ovl1_func_8014006C) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE370u, 4u, 0x80140464u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE37Cu, 5u, 0x801403ACu});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE388u, 1005u, 0x80140360u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE394u, 1006u, 0x8014021Cu});
}

// Pack attack: leaving a status.
VESK_FUNC(ovl1_func_801400E0) {
    leave_attack_status(rdram, ctx, reg_u32(ctx, a0));
}

// Pack attack destructor: the status left, the group left.
VESK_FUNC(ovl1_func_8014012C) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, pack_vtable);
    call(rdram, ctx, ovl1_func_801400E0, {self});
    st_s32(rdram, self + T::status, T::finished);
    leave_group(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Pack attack constructor (a1 = unit, a2 = target): a member of the target's group.
VESK_FUNC(ovl1_func_80140190) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, target});
    st_u32(rdram, self + T::vtable, pack_vtable);
    join_target_group(rdram, ctx, self, unit, target);
    st_s32(rdram, self + T::status, 1);
    st_s32(rdram, self + T::request, 1);
    st_f32(rdram, self + T::standoff, f(rdram, pack_standoff));
    ret_u32(ctx, self);
}

// Homeward task: the pre-update check; arrival takes the unit out of the world
// and gives its team a pilot.
VESK_FUNC(ovl1_func_8014025C) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return ret_s32(ctx, 0);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    if (t == 0) {
        request(rdram, self, T::finished);
        return ret_s32(ctx, 0);
    }
    const uint32_t unit = unit_of(rdram, self);
    if (ai_move::xz2_of(rdram, unit, t) < f(rdram, arrive2)) {
        const uint32_t n = node_of(rdram, unit);
        st_u32(rdram, n + SceneNode::flags, ld_u32(rdram, n + SceneNode::flags) | SceneNode::flag_destroyed);
        call(rdram, ctx, ovl1_func_801B47F4, {ld_u32(rdram, unit + GameObj::team_rec), 1u});
        return ret_s32(ctx, 0);
    }
    st_u32(rdram, self + T::target_obj, 0);
    st_u32(rdram, self + T::nearest, 0);
    ret_s32(ctx, 1);
}

// Homeward task constructor (a1 = unit, a2 = base unit).
VESK_FUNC(ovl1_func_80140320) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80150B00, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, return_vtable);
    ret_u32(ctx, self);
}

// Factory of class 5: the pilot controller's steps written out.
VESK_FUNC(ovl1_func_801403AC) {
    const uint32_t self = call_u32(rdram, ctx, func_8003C2A0, {0x88u});
    call(rdram, ctx, ovl1_func_8013F9EC, {self});
    st_u32(rdram, self + RegistryObject::vtable, controller_vtable);
    st_s32(rdram, self + SC::requested, 3);
    st_s32(rdram, self + redirected, 0);
    st_u32(rdram, self + base_unit, 0);
    st_u32(rdram, self + RegistryObject::vtable, 0x801135E8u);
    ret_u32(ctx, self);
}

// The task-stepping state update.
VESK_FUNC(ovl1_func_80140488) { step_task(rdram, ctx, reg_u32(ctx, a0)); }

// Task-deleting exits (three copies).
VESK_FUNC(ovl1_func_801404F0) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_80140588) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_80140620) { delete_task(rdram, ctx, reg_u32(ctx, a0)); }

// Attack enters (two copies): a pack attack on the target.
static void pack_enter(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t unit = unit_of_controller(rdram, self);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + SC::target));
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {T::size});
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_80140190, {task, unit, t}));
}
VESK_FUNC(ovl1_func_80140534) { pack_enter(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_801405CC) { pack_enter(rdram, ctx, reg_u32(ctx, a0)); }

// Homeward enter: a homeward task to the team's base unit (or none).
VESK_FUNC(ovl1_func_80140664) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_controller(rdram, self);
    const uint32_t b = team_base(rdram, ctx, unit);
    st_u32(rdram, self + base_unit, b);
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {move_size});
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_80140320, {task, unit, b}));
    st_s32(rdram, self + redirected, 0);
}

// Idle enter: home at once when the team has a base unit.
VESK_FUNC(ovl1_func_801406F4) {
    const uint32_t self = reg_u32(ctx, a0);
    base_check(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_8013F488, {self});
    st_s32(rdram, self + redirected, 0);
}

// Interrupt test: only an idle pilot without a base to go to fights.
VESK_FUNC(ovl1_func_80140778) {
    const uint32_t self = reg_u32(ctx, a0);
    if (reg_s32(ctx, a1) != 3) return ret_s32(ctx, 0);
    const uint32_t b = team_base(rdram, ctx, unit_of_controller(rdram, self));
    st_u32(rdram, self + base_unit, b);
    if (b != 0) return ret_s32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8013F6AC, {self}));
}

// Pilot controller destructor.
VESK_FUNC(ovl1_func_80140828) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, controller_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8013F9A0, {self, flags});
}
