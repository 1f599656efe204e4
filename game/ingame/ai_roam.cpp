// The roam task: a move task that asks its class for the next destination
// whenever it has none, is near its goal, or the class refuses a route.
#include "translated_functions.h"

#include "ingame/ai_move.h"

using namespace ai_task;
using namespace ai_move;
using T = UnitTask;
using M = MoveTask;
using R = RoamTask;

namespace {
constexpr uint32_t goal_near2 = 0x801171D0;
} // namespace

// Constructor: a1 = unit.
VESK_FUNC(ovl1_func_80151A14) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, 0u});
    st_u32(rdram, self + T::vtable, M::class_vtable);
    st_u32(rdram, self + M::course, 0);
    st_u32(rdram, self + M::near_pair, 1);
    st_s32(rdram, self + T::status, M::start);
    st_s32(rdram, self + T::request, M::start);
    st_u32(rdram, self + M::own_course, 0);
    st_s32(rdram, self + M::index, 0);
    if (ld_u32(rdram, unit + GameObj::order + OrderRec::path) == 0)
        st_u32(rdram, self + T::handle3, ld_u32(rdram, unit + GameObj::order + OrderRec::target));
    st_u32(rdram, self + T::vtable, R::class_vtable);
    st_u32(rdram, self + M::widen, 0);
    st_u32(rdram, self + M::object, 0);
    st_s32(rdram, self + T::status, R::choose);
    st_s32(rdram, self + T::request, R::choose);
    st_u32(rdram, self + R::seen_route, 0);
    ret_u32(ctx, self);
}

// After-load step, the base step of the derived classes too.
VESK_FUNC(ovl1_func_801519F4) {
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_801586A8, {reg_u32(ctx, a0)}) != 0 ? 1 : 0);
}

// Reader: the route seen, then the move fields; 0 at the first failure.
VESK_FUNC(ovl1_func_8015142C) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool ok =
        call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + R::seen_route, 4u, R::seen_reference, self}) != 0 &&
        read_move_fields(rdram, ctx, self, stream);
    ret_s32(ctx, ok ? 1 : 0);
}

// No destination of its own: finished.
VESK_FUNC(ovl1_func_80151AF8) {
    request(rdram, reg_u32(ctx, a0), T::finished);
    ret_s32(ctx, 0);
}

// Pre-update check: a new course in status 6; otherwise the route test and
// the goal's neighbourhood send it back to 6.
VESK_FUNC(ovl1_func_80151548) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    if (ld_s32(rdram, self + T::status) == R::choose) {
        if (ld_u32(rdram, self + M::own_course) != 0 && ld_u32(rdram, self + M::course) != 0)
            call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + M::course)});
        st_u32(rdram, self + M::course, 0);
        StackFrame frame(ctx, 0x28);
        const uint32_t point = frame.at(0x18);
        if (ai_virtual::object_slot(rdram, ctx, self, R::slot_next, {point}) != 1) {
            request(rdram, self, T::finished);
            return ret_s32(ctx, 0);
        }
        // The index and the destination stay: the start step searches on from the old index.
        st_u32(rdram, self + M::course, two_point_course(rdram, ctx, unit + GameObj::position, point));
        st_u32(rdram, self + M::own_course, 1);
        request(rdram, self, M::start);
        return ret_s32(ctx, 0);
    }
    const uint32_t route = ld_u32(rdram, self + T::route);
    if (route != 0 && route != ld_u32(rdram, self + R::seen_route) && slot(rdram, ctx, self, R::slot_accept) != 1)
        request(rdram, self, R::choose);
    st_u32(rdram, self + R::seen_route, route);
    const float d = xz2(f(rdram, unit + GameObj::x), f(rdram, unit + GameObj::z), f(rdram, self + T::goal),
                        f(rdram, self + T::goal + 8));
    if (d < f(rdram, goal_near2)) {
        request(rdram, self, R::choose);
        st_u32(rdram, self + T::nearest, 0);
        return ret_s32(ctx, 0);
    }
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80135374, {unit, 0u}));
    ret_s32(ctx, 1);
}
