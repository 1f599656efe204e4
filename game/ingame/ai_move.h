#pragma once
// Steps the move task's derived classes share with it: the readers of the
// move fields and the small setters their checks repeat.

#include "ingame/ai_task_common.h"

namespace ai_move {

inline void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + UnitTask::request, s); }

inline float xz2(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return dx * dx + dz * dz;
}

// The squared x/z distance between two objects.
inline float xz2_of(uint8_t* rdram, uint32_t a, uint32_t b) {
    return xz2(ld_f32(rdram, a + GameObj::x), ld_f32(rdram, a + GameObj::z), ld_f32(rdram, b + GameObj::x),
               ld_f32(rdram, b + GameObj::z));
}

// A new two-point course between two vec3s (y dropped).
inline uint32_t two_point_course(uint8_t* rdram, CpuContext* ctx, uint32_t from, uint32_t to) {
    const uint32_t c = call_u32(rdram, ctx, func_8003C2A0, {PathRec::size});
    return call_u32(rdram, ctx, ovl1_func_8013310C, {c, from, to});
}

// The move fields of the level object stream, then the unit-task part.
inline bool read_move_fields(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t stream) {
    using M = MoveTask;
    return call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + M::course, 4u, M::course_reference, self}) != 0 &&
           call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + M::index, 4u}) != 0 &&
           call_u32(rdram, ctx, ovl1_func_80198238, {stream, self + M::own_course, 4u}) != 0 &&
           call_u32(rdram, ctx, ovl1_func_80198238, {stream, self + M::near_pair, 4u}) != 0 &&
           call_u32(rdram, ctx, ovl1_func_801980D0, {stream, self + M::destination, 12u}) != 0 &&
           call_u32(rdram, ctx, ovl1_func_801554A8, {self, stream}) != 0;
}

} // namespace ai_move
