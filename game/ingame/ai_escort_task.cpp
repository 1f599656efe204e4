// The escort task: drives a unit to the escorted object and then holds a
// slot beside it, the slot following from the number of escorts and the
// unit's place among them.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using E = EscortTask;

namespace {

constexpr uint32_t leave_slot2 = 0x80117080, reach2 = 0x80117084, moved2 = 0x80117088, goal_reached2 = 0x8011708C;
constexpr uint32_t flag_forward = 0x801170F0, column_enter = 0x801170F4, column_reload = 0x801170F8;
constexpr uint32_t first_forward = 0x801170FC;

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

float xz2(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The slot of the unit from the escort count and its place; five or more
// line up on the forward axis, spaced by the caller's factor.
void slot_offset(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t column) {
    const uint32_t rec = ld_u32(rdram, self + E::record);
    const uint32_t n = call_u32(rdram, ctx, ovl1_func_8014FBBC, {rec});
    const uint32_t i = call_u32(rdram, ctx, ovl1_func_8014F914, {rec, unit_of(rdram, self)});
    if (n < 5) {
        const uint32_t p = ld_u32(rdram, E::slot_table + 4 * (n - 1));
        st_f32(rdram, self + E::side, f(rdram, p + 8 * i));
        st_f32(rdram, self + E::forward, f(rdram, p + 8 * i + 4));
        return;
    }
    st_f32(rdram, self + E::side, 0.0f);
    st_f32(rdram, self + E::forward, f(rdram, column) * static_cast<float>(static_cast<int32_t>(i + 1)));
}

// Head for where the object is now.
void regoal(uint8_t* rdram, uint32_t self, uint32_t t) {
    request(rdram, self, E::travel);
    st_vec3(rdram, self + T::goal, position_of(rdram, t));
}

} // namespace

// EscortList tear-down (static destructor): the nodes go, the records stay.
VESK_FUNC(ovl1_func_8014FA78) {
    const uint32_t s = ld_u32(rdram, EscortList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + RingNode::next);
        call(rdram, ctx, func_8003C380, {n});
        st_u32(rdram, EscortList::count, ld_u32(rdram, EscortList::count) - 1);
        n = next;
    }
    call(rdram, ctx, func_8003C380, {s});
    st_u32(rdram, EscortList::sentinel, 0);
    st_u32(rdram, EscortList::count, 0);
}

// EscortList set-up (static constructor): an empty ring.
VESK_FUNC(ovl1_func_8014FB78) {
    st_u8(rdram, EscortList::at, 0);
    const uint32_t s = call_u32(rdram, ctx, func_8003C2A0, {RingNode::size});
    st_u32(rdram, s + RingNode::next, s);
    st_u32(rdram, s + RingNode::prev, s);
    st_u32(rdram, EscortList::sentinel, s);
    st_u32(rdram, EscortList::count, 0);
}

// Per-status update.
VESK_FUNC(ovl1_func_8014FD20) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t status = ld_s32(rdram, self + T::status);
    if (status == T::finished) return;
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        request(rdram, self, T::finished);
        return;
    }
    st_u32(rdram, self + T::target_obj, t);
    const uint32_t unit = unit_of(rdram, self);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80135374, {unit, 0u}));
    switch (status) {
    case E::travel: {
        if (xz2(position_of(rdram, unit), position_of(rdram, t)) < f(rdram, reach2)) {
            request(rdram, self, E::hold);
        } else if (xz2(position_of(rdram, t), ld_vec3(rdram, self + T::goal)) > f(rdram, moved2)) {
            regoal(rdram, self, t);
        } else if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) {
            request(rdram, self, E::unstick);
        } else if (xz2(position_of(rdram, unit), ld_vec3(rdram, self + T::goal)) < f(rdram, goal_reached2)) {
            regoal(rdram, self, t);
        } else {
            call(rdram, ctx, ovl1_func_80155A9C, {self});
        }
        break;
    }
    case E::hold:
        if (xz2(position_of(rdram, unit), position_of(rdram, t)) > f(rdram, leave_slot2)) regoal(rdram, self, t);
        else if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) request(rdram, self, E::unstick);
        else call(rdram, ctx, ovl1_func_801577A8, {self});
        break;
    case E::unstick: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case E::start: call(rdram, ctx, ovl1_func_801562F4, {self}); break;
    default: break;
    }
}

// Registration of class 1019.
VESK_FUNC(ovl1_func_8014FF88) { call(rdram, ctx, ovl1_func_801B4210, {E::descriptor, 1019u, 0x801503A8u}); }

// Route steering, with the flag raised at the flagged forward drive.
VESK_FUNC(ovl1_func_8014FFB4) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80155D2C, {self});
    const uint32_t c = controls_of(rdram, unit_of(rdram, self));
    st_s32(rdram, c + CraftBody::control_flag, f(rdram, c + CraftBody::forward) == f(rdram, flag_forward) ? 1 : 0);
}

// Leave status: the snapshot after unsticking, the route after travelling.
VESK_FUNC(ovl1_func_80150010) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case E::unstick: call(rdram, ctx, ovl1_func_8015847C, {self}); break;
    case E::travel: call(rdram, ctx, ovl1_func_801585D0, {self}); break;
    default: break;
    }
}

// Enter status; holding takes a new slot when the escorts changed.
VESK_FUNC(ovl1_func_8015005C) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case E::travel: call(rdram, ctx, ovl1_func_80158608, {self}); break;
    case E::start: request(rdram, self, E::hold); break;
    case E::unstick: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case E::hold: {
        const uint32_t rec = ld_u32(rdram, self + E::record);
        if (rec == 0) break;
        const uint32_t unit = unit_of(rdram, self);
        if (call_u32(rdram, ctx, ovl1_func_8014F988, {rec, unit}) == 0) break;
        slot_offset(rdram, ctx, self, column_enter);
        call(rdram, ctx, ovl1_func_8014FA04, {rec, unit});
        break;
    }
    default: break;
    }
}

// After a load: the slot again, changed or not.
VESK_FUNC(ovl1_func_8015019C) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_u32(rdram, self + E::record) != 0) slot_offset(rdram, ctx, self, column_reload);
}

// Destructor: the status left, then off the escorts.
VESK_FUNC(ovl1_func_80150240) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, E::class_vtable);
    call(rdram, ctx, ovl1_func_80150010, {self});
    st_s32(rdram, self + T::status, T::finished);
    const uint32_t rec = ld_u32(rdram, self + E::record);
    if (rec != 0) call(rdram, ctx, ovl1_func_8014F684, {rec, unit_of(rdram, self)});
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Constructor: a1 = unit, a2 = escorted object or 0; joins the object's escorts.
VESK_FUNC(ovl1_func_801502A4) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), object = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, object});
    st_u32(rdram, self + T::vtable, E::class_vtable);
    if (ld_u32(rdram, self + T::target) != 0) {
        const uint32_t rec = call_u32(rdram, ctx, ovl1_func_8014F3F0, {object});
        st_u32(rdram, self + E::record, rec);
        call(rdram, ctx, ovl1_func_8014F580, {rec, unit});
        st_f32(rdram, self + E::side, 0.0f);
        st_s32(rdram, self + T::status, E::start);
        st_s32(rdram, self + T::request, E::start);
        st_f32(rdram, self + E::forward, f(rdram, first_forward));
    } else {
        st_u32(rdram, self + E::record, 0);
        st_s32(rdram, self + T::status, T::finished);
    }
    ret_u32(ctx, self);
}

// Constructor with a fixed slot: a3 = side, sp+0x10 = forward (f32 bits); no escort record.
VESK_FUNC(ovl1_func_8015033C) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t side = arg_u32(rdram, ctx, 3), forward = arg_u32(rdram, ctx, 4);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, E::class_vtable);
    st_s32(rdram, self + T::status, E::start);
    st_s32(rdram, self + T::request, E::start);
    st_u32(rdram, self + E::side, side);
    st_u32(rdram, self + E::forward, forward);
    ret_u32(ctx, self);
}
