// Small queries the controllers and tasks share: where a moving unit will be,
// whether two units will come too close, the weapon that reaches farthest, the
// object a unit goes to for service, the forward cone, objects by label, and
// spawning an object for a team.
#include "translated_functions.h"

#include <cmath>

#include "ingame/ai_object_reads.h"
#include "ingame/ai_virtual.h"
#include "main/math_common.h"
#include "records/ai.h"
#include "records/graphics.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using namespace ai_obj;

constexpr uint32_t transform_size = 48, transform_position = 0x24;

float f(uint8_t* rdram, uint32_t at) { return ld_f32(rdram, at); }

void copy_words(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; k += 4) st_u32(rdram, to + k, ld_u32(rdram, from + k));
}

float distance2(uint8_t* rdram, uint32_t p, uint32_t q) {
    const float dx = f(rdram, q) - f(rdram, p), dy = f(rdram, q + 4) - f(rdram, p + 4), dz = f(rdram, q + 8) - f(rdram, p + 8);
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

// The position of object a1 in t (a2, bits) seconds, into a0; v0 = a0.
VESK_FUNC(ovl1_func_80136A6C) {
    const uint32_t out = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    const float t = reg_f32_bits(ctx, a2);
    const uint32_t node = node_of(rdram, o);
    if (call_u32(rdram, ctx, ovl1_func_80129718, {node}) == 0) {
        copy_words(rdram, out, o + GameObj::x, 12);
        return ret_u32(ctx, out);
    }
    const float w = f(rdram, ld_u32(rdram, node + SceneNode::kind_data) + 0x2C);
    StackFrame frame(ctx, 0x60);
    const uint32_t tr = frame.at(0x20), point = frame.at(0x50);
    copy_words(rdram, tr, node + SceneNode::local, transform_size);
    const uint32_t p = tr + transform_position;
    const float s = f(rdram, o + GameObj::speed);
    if (std::fabs(w) >= f(rdram, 0x80110A08)) {
        // Turning: a point on the circle about the turning centre.
        const float g = w > 0.0f ? f(rdram, 0x80110A10) : f(rdram, 0x80110A0C);
        const float theta = w * g * t - f(rdram, 0x80110A18) * (g * f(rdram, 0x80110A14));
        const float radius = s / std::fabs(w);
        const float gr = g * radius;
        st_f32(rdram, p, f(rdram, p) + gr * f(rdram, tr));
        st_f32(rdram, p + 4, f(rdram, p + 4) + gr * 0.0f);
        st_f32(rdram, p + 8, f(rdram, p + 8) + gr * f(rdram, tr + 8));
        const float sn = gmath::sin_of(rdram, ctx, theta), cs = gmath::cos_of(rdram, ctx, theta);
        st_f32(rdram, point, radius * sn);
        st_f32(rdram, point + 4, 0.0f);
        st_f32(rdram, point + 8, radius * cs);
        call(rdram, ctx, func_80031D5C, {out, point, 1u, tr});
    } else {
        st_f32(rdram, out, f(rdram, p) + f(rdram, o + GameObj::vx) * t);
        st_f32(rdram, out + 4, f(rdram, p + 4) + f(rdram, o + GameObj::vy) * t);
        st_f32(rdram, out + 8, f(rdram, p + 8) + f(rdram, o + GameObj::vz) * t);
    }
    ret_u32(ctx, out);
}

// Time of closest approach of a0 and a1 (f0).
VESK_FUNC(ovl1_func_8013693C) {
    const uint32_t a = reg_u32(ctx, a0), b = reg_u32(ctx, a1);
    float t = f(rdram, 0x80110A04);
    if (a != 0 && b != 0) {
        const float dvx = f(rdram, b + GameObj::vx) - f(rdram, a + GameObj::vx);
        const float dvy = f(rdram, b + GameObj::vy) - f(rdram, a + GameObj::vy);
        const float dvz = f(rdram, b + GameObj::vz) - f(rdram, a + GameObj::vz);
        const float dpx = f(rdram, a + GameObj::x) - f(rdram, b + GameObj::x);
        const float dpy = f(rdram, a + GameObj::y) - f(rdram, b + GameObj::y);
        const float dpz = f(rdram, a + GameObj::z) - f(rdram, b + GameObj::z);
        const float n2 = dvx * dvx + dvy * dvy + dvz * dvz;
        if (n2 >= f(rdram, 0x80110A00)) t = (dvx * dpx + dvy * dpy + dvz * dpz) / n2;
    }
    ret_f32(ctx, t);
}

// Whether a0 and a1 are, or will come, within their summed radii plus a margin.
VESK_FUNC(ovl1_func_80136730) {
    const uint32_t a = reg_u32(ctx, a0), b = reg_u32(ctx, a1);
    if (a == 0 || b == 0) return ret_s32(ctx, 0);
    const float reach = radius_of(rdram, a) + radius_of(rdram, b) + f(rdram, 0x801109F8);
    const float d = reach * reach;
    if (distance2(rdram, a + GameObj::x, b + GameObj::x) < d) return ret_s32(ctx, 1);
    const float t = call_f32(rdram, ctx, ovl1_func_8013693C, {a, b});
    if (t < 0.0f || t >= f(rdram, 0x801109FC)) return ret_s32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    const uint32_t pb = frame.at(0x18), pa = frame.at(0x28);
    call(rdram, ctx, ovl1_func_80136A6C, {pb, b, t});
    call(rdram, ctx, ovl1_func_80136A6C, {pa, a, t});
    ret_s32(ctx, distance2(rdram, pa, pb) < d ? 1 : 0);
}

// The weapon of a0 that reaches farthest: a1 = reach, a2 = its first factor, a3 = the weapon.
VESK_FUNC(ovl1_func_801370D8) {
    const uint32_t o = reg_u32(ctx, a0), out_reach = reg_u32(ctx, a1), out_factor = reg_u32(ctx, a2);
    const uint32_t out_weapon = reg_u32(ctx, a3);
    float reach = f(rdram, 0x80110A34), factor = f(rdram, 0x80110A38);
    uint32_t weapon = 0;
    st_f32(rdram, out_reach, reach);
    st_f32(rdram, out_factor, factor);
    st_u32(rdram, out_weapon, 0);
    const uint32_t rack = o == 0 ? 0 : ld_u32(rdram, o + GameObj::weapons);
    if (rack == 0) return;
    const uint32_t usable = ld_u32(rdram, o + GameObj::mount_mask) & ld_u32(rdram, rack + 0x2C);
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t w = ld_u32(rdram, rack + 0x18 + 4 * i);
        if (!((usable >> i) & 1) || w == 0) continue;
        const uint32_t cls = ld_u32(rdram, w + 4);
        if (cls == 0) {
            if (weapon == 0) weapon = w;
            continue;
        }
        const uint8_t kind = ld_u8(rdram, ld_u32(rdram, w) + 4);
        if (kind == 70 && weapon == 0) {
            reach = f(rdram, 0x80110A3C);
            weapon = w;
        } else if (kind == 78 && weapon == 0) {
            reach = f(rdram, 0x80110A40);
            weapon = w;
        } else {
            const float first = f(rdram, cls + 0x28);
            const float p = first * f(rdram, cls + 0x2C);
            if (p > reach) {
                reach = p;
                factor = first;
                weapon = w;
            }
        }
    }
    st_f32(rdram, out_reach, reach - f(rdram, 0x80110A44));
    st_f32(rdram, out_factor, factor);
    st_u32(rdram, out_weapon, weapon);
}

// The object unit a0 should go to for service, or 0. A unit without a team
// record has no team candidate.
VESK_FUNC(ovl1_func_80138D88) {
    const uint32_t u = reg_u32(ctx, a0);
    if (u == 0) return ret_u32(ctx, 0);
    const uint32_t team = ld_u32(rdram, u + GameObj::team_rec);
    uint32_t c = team == 0 ? 0 : call_u32(rdram, ctx, ovl1_func_801B4A14, {team, 1u});
    if (c != 0 && ai_virtual::unit_slot(rdram, ctx, c, 28) != 1) c = 0;
    const float limit = c != 0 ? xz(rdram, c, f(rdram, u + GameObj::x), f(rdram, u + GameObj::z)) : f(rdram, 0x80110B70);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80134014, {u, limit});
    ret_u32(ctx, o != 0 ? o : c);
}

// Whether a1 lies ahead of a0 within range a2, inside the cone of sine a3 or
// close to a0's forward axis.
VESK_FUNC(ovl1_func_80138E44) {
    const uint32_t a = reg_u32(ctx, a0), b = reg_u32(ctx, a1);
    const float range = reg_f32_bits(ctx, a2), c = reg_f32_bits(ctx, a3);
    if (a == 0 || b == 0) return ret_s32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const uint32_t l = frame.at(0x18);
    for (uint32_t k = 0; k < 12; k += 4) st_f32(rdram, l + k, f(rdram, b + GameObj::x + k) - f(rdram, a + GameObj::x + k));
    call(rdram, ctx, func_800316D4, {l, l, node_of(rdram, a) + SceneNode::local});
    const float lx = f(rdram, l), ly = f(rdram, l + 4), lz = f(rdram, l + 8);
    if (lz < 0.0f || lz > range) return ret_s32(ctx, 0);
    const float q = lx * lx + ly * ly;
    const float k = radius_of(rdram, b) * f(rdram, 0x80110B74);
    ret_s32(ctx, q < k * k || q < (lz * lz + q) * (c * c) ? 1 : 0);
}

// The scene node of the first object carrying label a0.
VESK_FUNC(ovl1_func_80138FA4) {
    const uint16_t label = static_cast<uint16_t>(reg_u32(ctx, a0));
    uint32_t found = 0;
    each_active(rdram, [&](uint32_t o) {
        if (found == 0 && ld_u16(rdram, o + GameObj::label) == label) found = node_of(rdram, o);
    });
    ret_u32(ctx, found);
}

// The first object carrying label a0.
VESK_FUNC(ovl1_func_80138FE4) {
    const uint16_t label = static_cast<uint16_t>(reg_u32(ctx, a0));
    uint32_t found = 0;
    each_active(rdram, [&](uint32_t o) {
        if (found == 0 && ld_u16(rdram, o + GameObj::label) == label) found = o;
    });
    ret_u32(ctx, found);
}

// Spawns an object of class a0 for team a1 at the point a2 and tells the
// mission script; v0 = the object or 0.
VESK_FUNC(ovl1_func_80138B04) {
    const uint32_t id = reg_u32(ctx, a0) & 0xFFFF, team = reg_u32(ctx, a1), pos = reg_u32(ctx, a2);
    const uint32_t info = call_u32(rdram, ctx, ovl1_func_8017BA04, {id});
    if (info == 0) return ret_u32(ctx, 0);
    StackFrame frame(ctx, 0x50);
    const uint32_t tr = frame.at(0x20);
    copy_words(rdram, tr, ModelDraw::identity_xf, transform_size);
    copy_words(rdram, tr + transform_position, pos, 12);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017BAD4, {info, tr, team, 0u, 0xFFFFFFFFu, 0u});
    if (o == 0) return ret_u32(ctx, 0);
    ai_virtual::object_slot(rdram, ctx, call_u32(rdram, ctx, ovl1_func_80132E30), 5, {o});
    ret_u32(ctx, o);
}
