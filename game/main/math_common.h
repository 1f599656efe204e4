#pragma once
// Helpers the game's maths files share: calls of the game's own sine, cosine
// and square root, and the transform record in console memory. Vectors are
// vesk::Vec3 (ld_vec3 / st_vec3).
#include <cmath>

#include "translated_functions.h"

namespace gmath {

inline float sin_of(uint8_t* rdram, CpuContext* ctx, float x) { return call_f32(rdram, ctx, func_8002C7E0, {x}); }

inline float cos_of(uint8_t* rdram, CpuContext* ctx, float x) { return call_f32(rdram, ctx, func_8002CDF4, {x}); }

// The console's square-root instruction; a NaN result is taken again by the
// game's own routine, as the compiled code does.
inline float sqrt_of(uint8_t* rdram, CpuContext* ctx, float v) {
    float r = std::sqrt(v);
    if (std::isnan(r)) r = call_f32(rdram, ctx, func_800494B0, {v});
    return r;
}

inline float f(uint8_t* rdram, uint32_t addr) { return ld_f32(rdram, addr); }
inline void setf(uint8_t* rdram, uint32_t addr, float v) { st_f32(rdram, addr, v); }
// Negation by the sign bit, as neg.s does (NaN keeps its payload).
inline float neg(float v) { return bits_to_f32(f32_to_bits(v) ^ 0x80000000u); }

// a x b with each component's two products subtracted in this order.
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A Transform: R row-major (3x3) then the position.
struct Xf {
    float r[3][3];
    float t[3];
};
inline Xf load_xf(uint8_t* rdram, uint32_t a) {
    Xf x;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) x.r[i][j] = f(rdram, a + 4 * (3 * i + j));
    for (int j = 0; j < 3; ++j) x.t[j] = f(rdram, a + 0x24 + 4 * j);
    return x;
}
inline void store_rot(uint8_t* rdram, uint32_t a, const float r[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) setf(rdram, a + 4 * (3 * i + j), r[i][j]);
}
inline void store_pos(uint8_t* rdram, uint32_t a, const float t[3]) {
    for (int j = 0; j < 3; ++j) setf(rdram, a + 0x24 + 4 * j, t[j]);
}

} // namespace gmath
