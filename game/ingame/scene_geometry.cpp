// Geometry of scene nodes: transforms composed up the tree, positions,
// headings, distances and bearings between objects, sectors and the heading
// rotation of a node.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/graphics.h"
#include "records/scene.h"

namespace {

constexpr uint32_t sector_offset = 0x80110360; // f32
constexpr uint32_t sector_width = 0x80110364;  // f32
constexpr uint32_t heading_y = 0x80110368;     // f32 middle of the Y row

void copy_words(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) st_u32(rdram, to + 4 * i, ld_u32(rdram, from + 4 * i));
}

// out = transform of n relative to ancestor a (0: the world), true ancestors only.
void relative_transform(uint8_t* rdram, CpuContext* ctx, uint32_t out, uint32_t n, uint32_t a) {
    if (n == a) {
        copy_words(rdram, out, ModelDraw::identity_xf, 12);
        return;
    }
    copy_words(rdram, out, n + SceneNode::local, 12);
    for (uint32_t x = n;;) {
        const uint32_t l = ld_u32(rdram, x + SceneNode::back);
        if (l == 0 || l == a) return;
        if (ld_u32(rdram, l + SceneNode::first_child) == x)
            call(rdram, ctx, func_8003137C, {out, out, l + SceneNode::local});
        x = l;
    }
}

// Translation of n's transform relative to a, through a transform of this frame.
void relative_position(uint8_t* rdram, CpuContext* ctx, uint32_t out, uint32_t n, uint32_t a) {
    StackFrame frame(ctx, 0x48);
    const uint32_t m = frame.at(0x10);
    relative_transform(rdram, ctx, m, n, a);
    copy_words(rdram, out, m + 0x24, 3);
}

// World positions (with radius) of the objects holding nodes a and b.
struct TwoSpheres {
    Vec3 a, b;
};
TwoSpheres spheres(uint8_t* rdram, CpuContext* ctx, uint32_t na, uint32_t nb) {
    StackFrame frame(ctx, 0x38);
    const uint32_t sa = frame.at(0x10), sb = frame.at(0x20);
    call(rdram, ctx, ovl1_func_80127F30, {sa, na});
    call(rdram, ctx, ovl1_func_80127F30, {sb, nb});
    return {ld_vec3(rdram, sa), ld_vec3(rdram, sb)};
}

// atan2(x, z), 0 without a call when both are 0.
float bearing(uint8_t* rdram, CpuContext* ctx, float x, float z) {
    if (x != 0.0f || x != x) return call_f32(rdram, ctx, func_80057710, {x, z});
    if (z != 0.0f) return call_f32(rdram, ctx, func_80057710, {0.0f, z});
    return 0.0f;
}

} // namespace

VESK_FUNC(ovl1_func_8012948C) { relative_transform(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)); }

// World position of a1 (0: the identity's translation).
VESK_FUNC(ovl1_func_80129384) { relative_position(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), 0); }

VESK_FUNC(ovl1_func_80129580) { relative_position(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)); }

// x and z of the world position.
VESK_FUNC(ovl1_func_8012969C) {
    const uint32_t out = reg_u32(ctx, a0), n = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t p = frame.at(0x18);
    call(rdram, ctx, ovl1_func_80129384, {p, n});
    st_u32(rdram, out, ld_u32(rdram, p));
    st_u32(rdram, out + 4, ld_u32(rdram, p + 8));
}

// Local translation; f0 = its z.
VESK_FUNC(ovl1_func_801299E8) {
    const uint32_t out = reg_u32(ctx, a0), n = reg_u32(ctx, a1);
    copy_words(rdram, out, n + SceneNode::position, 3);
    ret_f32(ctx, ld_f32(rdram, out + 8));
}

// Heading of the local Z axis row.
VESK_FUNC(ovl1_func_80129908) {
    const uint32_t n = reg_u32(ctx, a0);
    ret_f32(ctx, bearing(rdram, ctx, ld_f32(rdram, n + 0x30), ld_f32(rdram, n + 0x38)));
}
VESK_FUNC(ovl1_func_80129978) {
    const uint32_t n = reg_u32(ctx, a0);
    ret_f32(ctx, bearing(rdram, ctx, ld_f32(rdram, n + 0x30), ld_f32(rdram, n + 0x38)));
}

// Radius of the object holding the node.
VESK_FUNC(ovl1_func_80129A04) {
    const uint32_t n = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t s = frame.at(0x18);
    call(rdram, ctx, ovl1_func_80127F30, {s, n});
    ret_f32(ctx, ld_f32(rdram, s + 12));
}

// Horizontal distance between the objects of two nodes.
VESK_FUNC(ovl1_func_80129A28) {
    const TwoSpheres s = spheres(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1));
    const float dx = s.a.x - s.b.x, dz = s.a.z - s.b.z;
    ret_f32(ctx, gmath::sqrt_of(rdram, ctx, dx * dx + dz * dz));
}

// Distance between the objects of two nodes.
VESK_FUNC(ovl1_func_80129ABC) {
    const TwoSpheres s = spheres(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1));
    const float dx = s.a.x - s.b.x, dy = s.a.y - s.b.y, dz = s.a.z - s.b.z;
    ret_f32(ctx, gmath::sqrt_of(rdram, ctx, (dx * dx + dy * dy) + dz * dz));
}

// Bearing from a0's object to a1's.
VESK_FUNC(ovl1_func_80129B64) {
    const TwoSpheres s = spheres(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1));
    const float dx = s.b.x - s.a.x, dz = s.b.z - s.a.z;
    ret_f32(ctx, dx != 0.0f || dz != 0.0f || dx != dx || dz != dz ? call_f32(rdram, ctx, func_80057710, {dx, dz})
                                                                  : 0.0f);
}

// A - B between the objects of two nodes, negated when s2 (as the caller left it) is non-zero.
VESK_FUNC(ovl1_func_80129C10) {
    const uint32_t out = reg_u32(ctx, a0);
    const bool negate = reg_u32(ctx, s2) != 0;
    const TwoSpheres s = spheres(rdram, ctx, reg_u32(ctx, a1), reg_u32(ctx, a2));
    Vec3 d{s.a.x - s.b.x, s.a.y - s.b.y, s.a.z - s.b.z};
    if (negate) d = {gmath::neg(d.x), gmath::neg(d.y), gmath::neg(d.z)};
    st_vec3(rdram, out, d);
}

// Eight-way sector of the angle f14 - f12.
VESK_FUNC(ovl1_func_80129270) {
    const float d = (get_f32(ctx, 14) - get_f32(ctx, 12)) + ld_f32(rdram, sector_offset);
    const float q = d / ld_f32(rdram, sector_width);
    const float fl = call_f32(rdram, ctx, func_80057A20, {q});
    ret_u32(ctx, static_cast<uint32_t>(trunc_to_s32(fl)) & 7u);
}

// Rotation rows of a heading about the vertical axis; the translation stays.
VESK_FUNC(ovl1_func_801292B0) {
    const uint32_t n = reg_u32(ctx, a0);
    const float t = reg_f32_bits(ctx, a1);
    const float s = gmath::sin_of(rdram, ctx, t), c = gmath::cos_of(rdram, ctx, t);
    const float rows[9] = {c, 0.0f, gmath::neg(s), 0.0f, ld_f32(rdram, heading_y), 0.0f, s, 0.0f, c};
    for (uint32_t i = 0; i < 9; ++i) st_f32(rdram, n + SceneNode::local + 4 * i, rows[i]);
}
