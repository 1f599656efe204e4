// The launcher part: a one-shot weapon part that leads the nearest craft of a
// team not allied with it, launches one ordnance, shows its muzzle effect and
// hides its own node.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/family_a.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t part_vtable = 0x80119130;
constexpr uint32_t class_rec = 0x08;  // u32 launcher-part class record
constexpr uint32_t node_word = 0x10;  // u32 SceneNode
constexpr uint32_t ready = 0x30;      // f32 fires only below 0
constexpr uint32_t launch_word = 0x80; // u32
constexpr uint32_t vtable_word = 0x88; // u32
constexpr uint32_t range = 0x64, muzzle = 0x68, ordnance = 0x6C; // of the class record
constexpr uint32_t ordnance_speed = 0x2C; // f32 of the ordnance-class record

float dot(const float a[3], const float b[3]) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

} // namespace

// Fire. A part whose class has no ordnance launches nothing; one without a
// muzzle effect shows none.
VESK_FUNC(ovl1_func_801734A0) {
    const uint32_t w = reg_u32(ctx, a0);
    if (!(ld_f32(rdram, w + ready) < 0.0f)) return;
    const uint32_t node = ld_u32(rdram, w + node_word), cls = ld_u32(rdram, w + class_rec);
    const float l[3] = {ld_f32(rdram, node + SceneNode::position), ld_f32(rdram, node + SceneNode::position + 4),
                        ld_f32(rdram, node + SceneNode::position + 8)};
    const float r = ld_f32(rdram, cls + range);
    float best = r * r;
    const uint32_t team = ld_u16(rdram, node + SceneNode::flags) & 7;
    uint32_t target = 0;
    for (uint32_t p = ld_u32(rdram, Craft::list + PtrVector::begin); p != ld_u32(rdram, Craft::list + PtrVector::end); p += 4) {
        const uint32_t c = ld_u32(rdram, p);
        if (call_u32(rdram, ctx, ovl1_func_8017020C, {c, team}) != 0) continue;
        float d[3];
        for (uint32_t i = 0; i < 3; ++i) d[i] = ld_f32(rdram, c + GameObj::position + 4 * i) - l[i];
        const float d2 = dot(d, d);
        if (d2 < best) {
            best = d2;
            target = c;
        }
    }
    if (target == 0) return;
    const uint32_t ord = ld_u32(rdram, cls + ordnance);
    if (ord == 0) return;
    float dd[3], v[3];
    for (uint32_t i = 0; i < 3; ++i) {
        dd[i] = ld_f32(rdram, target + GameObj::position + 4 * i) - l[i];
        v[i] = ld_f32(rdram, target + GameObj::velocity + 4 * i);
    }
    const float c = ld_f32(rdram, ord + ordnance_speed);
    const float a = dot(v, v) - c * c;
    const float b = dot(v, dd);
    const float disc = b * b - dot(dd, dd) * a;
    StackFrame frame(ctx, 0x60);
    const uint32_t t = frame.at(0x18), pos = frame.at(0x48), dir = frame.at(0x54);
    float aim[3] = {dd[0], dd[1], dd[2]};
    // a target as fast as the ordnance has no lead: straight at it
    if (a != 0.0f) {
        const float k = disc > 0.0f ? (gmath::neg(b) - gmath::sqrt_of(rdram, ctx, disc)) / a : gmath::neg(b) / a;
        for (uint32_t i = 0; i < 3; ++i) aim[i] = dd[i] + v[i] * k;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        st_f32(rdram, pos + 4 * i, l[i]);
        st_f32(rdram, dir + 4 * i, aim[i]);
    }
    call(rdram, ctx, func_80030EFC, {t, pos, dir});
    call(rdram, ctx, ovl1_func_801A088C, {ord, t, ld_u32(rdram, w + launch_word)});
    if (const uint32_t m = ld_u32(rdram, cls + muzzle); m != 0)
        call(rdram, ctx, ovl1_func_80165EC8, {m, node + SceneNode::local, ld_u32(rdram, w + launch_word)});
    st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | SceneNode::flag_destroyed);
}

VESK_FUNC(ovl1_func_801737A0) { ovl1_func_8019CF74(rdram, ctx); }

VESK_FUNC(ovl1_func_801737BC) {
    st_u32(rdram, reg_u32(ctx, a0) + vtable_word, part_vtable);
    call(rdram, ctx, ovl1_func_8019E684, {reg_u32(ctx, a0), reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_801737E0) { ovl1_func_8019E64C(rdram, ctx); }

VESK_FUNC(ovl1_func_801737FC) { ovl1_func_8019E668(rdram, ctx); }

VESK_FUNC(ovl1_func_80173818) {
    const uint32_t w = call_u32(rdram, ctx, ovl1_func_8019E6A8, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, w + vtable_word, part_vtable);
    ret_u32(ctx, w);
}
