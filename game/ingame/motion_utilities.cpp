// Motion helpers of objects, craft and ordnance: the velocity of a point of a
// node chain, explicit integration steps, a rotation step and the terrain
// height under a point.
#include "records/scene.h"
#include "translated_functions.h"

namespace {

using vesk::Vec3;

constexpr uint32_t factor_a = 0x80110170;         // f32
constexpr uint32_t factor_b = 0x80110174;         // f32
constexpr uint32_t factor_ballistic = 0x80110178; // f32
constexpr uint32_t factor_displace = 0x8011017C;  // f32

float comp(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// position += (velocity + dv d) t, velocity += dv, dv = acceleration t.
void integrate(uint8_t* rdram, uint32_t pos, uint32_t vel, const Vec3& acc, float t, float d, bool add) {
    for (int i = 0; i < 3; ++i) {
        const uint32_t pa = pos + 4 * i, va = vel + 4 * i;
        const float dv = comp(acc, i) * t;
        const float v = ld_f32(rdram, va);
        const float step = (v + dv * d) * t;
        st_f32(rdram, pa, add ? ld_f32(rdram, pa) + step : step);
        st_f32(rdram, va, v + dv);
    }
}

} // namespace

// Velocity of a point given in node a2's frame, summed up the chain of parents.
VESK_FUNC(ovl1_func_80122574) {
    const uint32_t out = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x80);
    const uint32_t p = frame.at(0x18), props = frame.at(0x28), sum = frame.at(0x70);
    st_vec3(rdram, p, ld_vec3(rdram, reg_u32(ctx, a1)));
    st_vec3(rdram, out, {0.0f, 0.0f, 0.0f});
    for (uint32_t n = reg_u32(ctx, a2); n != 0; n = call_u32(rdram, ctx, ovl1_func_8012932C, {n})) {
        call(rdram, ctx, ovl1_func_80126C94, {props, n});
        const Vec3 w = ld_vec3(rdram, props + BodyProps::spin), q = ld_vec3(rdram, p), o = ld_vec3(rdram, out);
        const Vec3 c = {q.y * w.z - q.z * w.y, q.z * w.x - q.x * w.z, q.x * w.y - q.y * w.x};
        st_vec3(rdram, sum, {o.x + c.x, o.y + c.y, o.z + c.z});
        call(rdram, ctx, func_80031658, {out, sum, n + SceneNode::local});
        const Vec3 r = ld_vec3(rdram, out), v = ld_vec3(rdram, props + BodyProps::velocity);
        st_vec3(rdram, out, {r.x + v.x, r.y + v.y, r.z + v.z});
        call(rdram, ctx, func_80031D5C, {p, p, 1u, n + SceneNode::local});
    }
}

VESK_FUNC(ovl1_func_80122238) {
    integrate(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), ld_vec3(rdram, reg_u32(ctx, a2)), reg_f32_bits(ctx, a3),
              ld_f32(rdram, factor_a), true);
}

VESK_FUNC(ovl1_func_80122308) {
    integrate(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), ld_vec3(rdram, reg_u32(ctx, a2)), reg_f32_bits(ctx, a3),
              ld_f32(rdram, factor_b), true);
}

// Ballistic step: only the vertical velocity changes.
VESK_FUNC(ovl1_func_801223EC) {
    const uint32_t pos = reg_u32(ctx, a0), vel = reg_u32(ctx, a1);
    const float g = reg_f32_bits(ctx, a2), t = reg_f32_bits(ctx, a3);
    const Vec3 p = ld_vec3(rdram, pos), v = ld_vec3(rdram, vel);
    const float gt = g * t;
    st_vec3(rdram, pos, {p.x + v.x * t, p.y + (v.y + gt * ld_f32(rdram, factor_ballistic)) * t, p.z + v.z * t});
    st_f32(rdram, vel + 4, v.y + gt);
}

// Displacement over t written to a0; the velocity advanced.
VESK_FUNC(ovl1_func_80122454) {
    const Vec3 acc = {reg_f32_bits(ctx, a2), reg_f32_bits(ctx, a3), arg_f32_bits(rdram, ctx, 4)};
    integrate(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), acc, arg_f32_bits(rdram, ctx, 5), ld_f32(rdram, factor_displace),
              false);
}

// The rotation by the angles -s A, then T.
VESK_FUNC(ovl1_func_801226D4) {
    const uint32_t out = reg_u32(ctx, a0), t = reg_u32(ctx, a1), a = reg_u32(ctx, a2);
    const float s = reg_f32_bits(ctx, a3);
    StackFrame frame(ctx, 0x50);
    const uint32_t r = frame.at(0x18);
    const Vec3 ang = ld_vec3(rdram, a);
    const float ns = -s;
    st_vec3(rdram, r + 0x24, {0.0f, 0.0f, 0.0f});
    call(rdram, ctx, func_800320D0, {r, f32_to_bits(ns * ang.x), f32_to_bits(ns * ang.y), f32_to_bits(ns * ang.z)});
    call(rdram, ctx, func_8003137C, {out, r, t});
}

// Terrain height under (x, z); y is not used.
VESK_FUNC(ovl1_func_80122760) {
    const float x = reg_f32_bits(ctx, a0), z = reg_f32_bits(ctx, a2);
    ret_f32(ctx, call_f32(rdram, ctx, ovl1_func_8012E2DC, {x, z, reg_u32(ctx, a3), arg_u32(rdram, ctx, 4)}));
}

// A new player craft asks for the view set-up with a camera reset.
VESK_FUNC(ovl1_func_8012A288) {
    const uint32_t n = reg_u32(ctx, a0);
    if (n != 0 && (ld_u32(rdram, n + SceneNode::flags) & SceneNode::flag_player) != 0)
        call(rdram, ctx, ovl1_func_80124230, {1u});
}
