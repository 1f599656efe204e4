// Follow-object tasks: a move task to an object that stops following its
// course while the unit is within reach, notes when it first got there, and
// lets the class decide what happens then. The approach task turns toward the
// object and ends a fixed time after the first arrival.
#include "translated_functions.h"

#include "ingame/ai_move.h"

using namespace ai_task;
using namespace ai_move;
using T = UnitTask;
using M = MoveTask;
using F = FollowTask;
using FO = FollowObjectTask;

namespace {

constexpr uint32_t approach_reach2 = 0x801171D4, approach_point_reach = 0x801171D8, approach_turn = 0x801171DC;
constexpr uint32_t approach_hold = 0x801173A0;

// The constructor's steps up to the class vtable; the reach field is the caller's.
void construct(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t object, uint32_t vtable) {
    call(rdram, ctx, ovl1_func_80158820, {self, unit, 0u});
    st_u32(rdram, self + T::vtable, M::class_vtable);
    st_s32(rdram, self + T::status, M::start);
    st_s32(rdram, self + T::request, M::start);
    const uint32_t course = two_point_course(rdram, ctx, unit + GameObj::position,
                                             (object != 0 ? object : unit) + GameObj::position);
    st_u32(rdram, self + M::course, course);
    st_u32(rdram, self + M::own_course, 1);
    st_s32(rdram, self + M::index, 0);
    const uint32_t last = ld_u32(rdram, course + PathRec::points) +
                          PathRec::point_size * static_cast<uint32_t>(ld_s32(rdram, course + PathRec::count) - 1);
    st_f32(rdram, self + M::destination, ld_f32(rdram, last + PathRec::x));
    st_f32(rdram, self + M::destination + 4, 0.0f);
    st_f32(rdram, self + M::destination + 8, ld_f32(rdram, last + PathRec::z));
    st_u32(rdram, self + M::widen, 0);
    st_u32(rdram, self + M::object, 0);
    st_u32(rdram, self + M::near_pair, 0);
    st_u32(rdram, self + T::vtable, vtable);
    if (object != 0) {
        st_u32(rdram, self + T::target, handle_of(rdram, object));
        st_u32(rdram, self + F::inside, 0);
        st_f32(rdram, self + F::inside_since, 0.0f);
    } else {
        request(rdram, self, T::finished);
    }
}

} // namespace

// Follow-object constructor: a1 = unit, a2 = object or 0, a3 = reach (f32 bits).
VESK_FUNC(ovl1_func_80151B28) {
    const uint32_t self = reg_u32(ctx, a0), object = reg_u32(ctx, a2);
    const float reach = reg_f32_bits(ctx, a3);
    construct(rdram, ctx, self, reg_u32(ctx, a1), object, FO::follow_vtable);
    if (object != 0) st_f32(rdram, self + F::radius2, reach * reach);
    ret_u32(ctx, self);
}

// Approach-object constructor: a1 = unit, a2 = object or 0; the reach is used as stored.
VESK_FUNC(ovl1_func_801516A8) {
    const uint32_t self = reg_u32(ctx, a0), object = reg_u32(ctx, a2);
    construct(rdram, ctx, self, reg_u32(ctx, a1), object, FO::follow_vtable);
    if (object != 0) st_f32(rdram, self + F::radius2, f(rdram, approach_reach2));
    st_u32(rdram, self + T::vtable, FO::approach_vtable);
    st_f32(rdram, self + T::reach, f(rdram, approach_point_reach));
    st_f32(rdram, self + T::turn_gain, f(rdram, approach_turn));
    ret_u32(ctx, self);
}

// After-load step.
VESK_FUNC(ovl1_func_80151B08) {
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_801586A8, {reg_u32(ctx, a0)}) != 0 ? 1 : 0);
}

// Reader: the reach fields, then the move fields; 0 at the first failure.
VESK_FUNC(ovl1_func_80151204) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool ok = call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + F::radius2, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198238, {stream, self + F::inside, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + F::inside_since, 4u}) != 0 &&
                    read_move_fields(rdram, ctx, self, stream);
    ret_s32(ctx, ok ? 1 : 0);
}

// Pre-update check: within reach the arrival hook decides; the first arrival is kept.
VESK_FUNC(ovl1_func_80151354) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
    st_u32(rdram, self + T::target_obj, t);
    if (t == 0) {
        request(rdram, self, T::finished);
        return ret_s32(ctx, 0);
    }
    const uint32_t unit = unit_of(rdram, self);
    const float d = xz2_of(rdram, unit, t);
    st_f32(rdram, self + FO::distance2, d);
    if (d < f(rdram, self + F::radius2)) {
        if (ld_u32(rdram, self + F::inside) == 0) {
            st_u32(rdram, self + F::inside, 1);
            st_f32(rdram, self + F::inside_since, now(rdram));
        }
        st_u32(rdram, self + T::nearest, 0);
        if (slot(rdram, ctx, self, F::slot_at_target) == 0) return ret_s32(ctx, 0);
    }
    const uint32_t o = ld_u32(rdram, self + T::target_obj);
    st_u32(rdram, self + T::ignore, o);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80135374, {unit, o}));
    ret_s32(ctx, 1);
}

// Approach arrival: done after the hold time, else turn toward the object.
VESK_FUNC(ovl1_func_80151878) {
    const uint32_t self = reg_u32(ctx, a0);
    if (now(rdram) > f(rdram, self + F::inside_since) + f(rdram, approach_hold)) {
        request(rdram, self, T::finished);
        return ret_s32(ctx, 0);
    }
    const uint32_t unit = unit_of(rdram, self), o = ld_u32(rdram, self + T::target_obj);
    const uint32_t n = node_of(rdram, unit);
    StackFrame frame(ctx, 0x38);
    const uint32_t v = frame.at(0x18), dir = frame.at(0x28);
    st_f32(rdram, v, f(rdram, o + GameObj::x) - f(rdram, n + 0x3C));
    st_f32(rdram, v + 4, f(rdram, o + GameObj::y) - f(rdram, n + 0x40));
    st_f32(rdram, v + 8, f(rdram, o + GameObj::z) - f(rdram, n + 0x44));
    call(rdram, ctx, func_80031750, {dir, v});
    call(rdram, ctx, ovl1_func_801572E4, {self, v, dir});
    ret_s32(ctx, 0);
}
