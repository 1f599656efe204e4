// The scatter task: a move task that, after its first course, asks the
// placement query for a destination around a reference object, trying the
// eight directions in a fan around a random start.
#include "translated_functions.h"

#include "ingame/ai_move.h"

using namespace ai_task;
using namespace ai_move;
using T = UnitTask;
using M = MoveTask;
using SC = ScatterTask;

namespace {

void finish_construct(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t param) {
    st_u32(rdram, self + T::vtable, SC::class_vtable);
    st_u32(rdram, self + SC::param, param);
    st_u32(rdram, self + SC::reference, unit);
    st_s32(rdram, self + SC::direction, call_s32(rdram, ctx, func_800572CC, {}) % 8);
}

// The placement query for the current direction.
uint32_t query(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t xo, uint32_t zo) {
    const uint32_t o = ld_u32(rdram, self + SC::reference);
    const uint32_t d = 4 * ld_u32(rdram, self + SC::direction);
    return call_u32(rdram, ctx, ovl1_func_801B7864,
                    {ld_u32(rdram, o + GameObj::x), ld_u32(rdram, o + GameObj::y), ld_u32(rdram, o + GameObj::z),
                     ld_u32(rdram, SC::table_a + d), ld_u32(rdram, SC::table_b + d), xo, zo,
                     ld_u32(rdram, o + GameObj::team), ld_u32(rdram, self + SC::param)});
}

} // namespace

// Registration of class 1026.
VESK_FUNC(ovl1_func_80152DB0) { call(rdram, ctx, ovl1_func_801B4210, {0x801BE7A0u, 1026u, 0x801530D8u}); }

// Toward a point: a1 = unit, a2 = vec3, a3 = query parameter.
VESK_FUNC(ovl1_func_80152FDC) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), param = reg_u32(ctx, a3);
    call(rdram, ctx, ovl1_func_80151F80, {self, unit, reg_u32(ctx, a2), 1u});
    finish_construct(rdram, ctx, self, unit, param);
    ret_u32(ctx, self);
}

// Along a course: a1 = unit, a2 = course, a3 = query parameter.
VESK_FUNC(ovl1_func_80153054) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), param = reg_u32(ctx, a3);
    call(rdram, ctx, ovl1_func_80152050, {self, unit, reg_u32(ctx, a2), 1u});
    finish_construct(rdram, ctx, self, unit, param);
    ret_u32(ctx, self);
}

// New task toward a point: a0 = unit, a1 = vec3, a2 = parameter.
VESK_FUNC(ovl1_func_80153118) {
    const uint32_t unit = reg_u32(ctx, a0), p = reg_u32(ctx, a1), param = reg_u32(ctx, a2);
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {SC::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80152FDC, {t, unit, p, param}));
}

// New task along a course: a0 = unit, a1 = course, a2 = parameter.
VESK_FUNC(ovl1_func_8015316C) {
    const uint32_t unit = reg_u32(ctx, a0), c = reg_u32(ctx, a1), param = reg_u32(ctx, a2);
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {SC::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80153054, {t, unit, c, param}));
}

// After-load step.
VESK_FUNC(ovl1_func_80152EF8) { ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_80151E2C, {reg_u32(ctx, a0)})); }

// Reader: parameter, reference object, direction, then the move task.
VESK_FUNC(ovl1_func_80152F14) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool ok =
        call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + SC::param, 4u}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + SC::reference, 4u, SC::reference_record, self}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + SC::direction, 4u}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80151E4C, {self, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// One query for the current direction: a1 = x out, a2 = z out.
VESK_FUNC(ovl1_func_80152E6C) {
    ret_u32(ctx, query(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}

// Scatter destination: a1 = vec3 out; d, d+1, d-1, ... d+4.
VESK_FUNC(ovl1_func_80152C50) {
    const uint32_t self = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x30);
    const uint32_t x = frame.at(0x28), z = frame.at(0x2C);
    int32_t sign = 1;
    for (int32_t tries = 0; tries < 8;) {
        const uint32_t answer = query(rdram, ctx, self, x, z);
        ++tries;
        if (answer != 0) {
            st_f32(rdram, out, ld_f32(rdram, x));
            st_f32(rdram, out + 4, 0.0f);
            st_f32(rdram, out + 8, ld_f32(rdram, z));
            return ret_u32(ctx, answer);
        }
        int32_t d = ld_s32(rdram, self + SC::direction) + tries * sign;
        if (d < 0) d += 8;
        else if (d > 7) d -= 8;
        st_s32(rdram, self + SC::direction, d);
        sign = -sign;
    }
    ret_u32(ctx, 0);
}

// Choose again: a course from the reference object to a new destination.
VESK_FUNC(ovl1_func_80152DDC) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_u32(rdram, self + M::own_course) != 0 && ld_u32(rdram, self + M::course) != 0) {
        call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + M::course)});
        st_u32(rdram, self + M::course, 0);
    }
    StackFrame frame(ctx, 0x28);
    const uint32_t p = frame.at(0x18);
    if (call_u32(rdram, ctx, ovl1_func_80152C50, {self, p}) == 0) return ret_s32(ctx, 0);
    const uint32_t from = ld_u32(rdram, self + SC::reference) + GameObj::position;
    st_u32(rdram, self + M::course, two_point_course(rdram, ctx, from, p));
    st_u32(rdram, self + M::own_course, 1);
    st_s32(rdram, self + T::status, M::start);
    st_s32(rdram, self + T::request, M::start);
    st_s32(rdram, self + M::index, 0);
    ret_s32(ctx, 1);
}
