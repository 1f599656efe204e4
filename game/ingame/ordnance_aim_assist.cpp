// Aim assist: bends a human shooter's firing direction toward a locked hostile.
#include "translated_functions.h"

#include <bit>

#include "main/math_common.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/ordnance.h"
#include "records/scene.h"

namespace {

struct V3 {
    float x, y, z;
};

V3 load(uint8_t* rdram, uint32_t at) { return {ld_f32(rdram, at), ld_f32(rdram, at + 4), ld_f32(rdram, at + 8)}; }
float dot(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// Whether o is still an object of the world (a lock may outlive its object or its level).
bool in_world(uint8_t* rdram, uint32_t o) {
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l == 0) return false;
    for (uint32_t e = ld_u32(rdram, l + PtrVector::begin); e != ld_u32(rdram, l + PtrVector::end); e += 4)
        if (ld_u32(rdram, e) == o) return true;
    return false;
}

} // namespace

// Aim assist (a0 direction in/out, a1 shooter or 0, a2.. launch transform by value).
VESK_FUNC(ovl1_func_8019D9EC) {
    const uint32_t dir = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    if (s == 0) return;
    uint32_t index = 0;
    if (s != ld_u32(rdram, ObjPool::player)) {
        const uint32_t p = ld_u8(rdram, s + GameObj::player_number);
        if (p == 0 || p >= 5) return;
        index = p - 1;
    }
    const uint32_t node = ld_u32(rdram, s + GameObj::node);
    if (node == 0) return;
    const V3 f = load(rdram, node + SceneNode::local + 0x18);
    // the transform's words 9..11 sit in the stack words after a2, a3
    const V3 q = {std::bit_cast<float>(arg_u32(rdram, ctx, 11)), std::bit_cast<float>(arg_u32(rdram, ctx, 12)),
                  std::bit_cast<float>(arg_u32(rdram, ctx, 13))};
    const float m = ld_f32(rdram, AimAssist::max_dist_sq);
    const float c0 = gmath::cos_of(rdram, ctx, ld_f32(rdram, AimAssist::cone));

    const uint32_t lock = AimAssist::locks + 4 * index;
    uint32_t x = ld_u32(rdram, lock);
    V3 u{};
    if (x != 0) {
        if (!in_world(rdram, x)) {
            st_u32(rdram, lock, 0);
            x = 0;
        } else {
            const V3 p = load(rdram, x + GameObj::position);
            const V3 d = {p.x - q.x, p.y - q.y, p.z - q.z};
            const float dd = dot(d, d);
            if (dd >= m) {
                x = 0;
            } else {
                const float len = gmath::sqrt_of(rdram, ctx, dd);
                u = {d.x / len, d.y / len, d.z / len};
                const float c = dot(u, f);
                if (!(c >= 0.0f && c >= c0)) x = 0;
            }
            st_u32(rdram, lock, x);
            if (x != 0) st_vec3(rdram, dir, {u.x, u.y, u.z});
            return;
        }
    }
    float best = m;
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l != 0) {
        for (uint32_t e = ld_u32(rdram, l + PtrVector::begin); e != ld_u32(rdram, l + PtrVector::end); e += 4) {
            const uint32_t y = ld_u32(rdram, e);
            if (call_u32(rdram, ctx, ovl1_func_801701E0, {y, s}) != 1 || y == s) continue;
            const uint32_t cls = ld_u32(rdram, y + GameObj::class_info);
            if (ld_u8(rdram, cls + ObjClassInfo::category) == AimAssist::skipped_category) continue;
            const V3 p = load(rdram, y + GameObj::position);
            const V3 d = {p.x - q.x, p.y - q.y, p.z - q.z};
            const float dd = dot(d, d);
            if (!(dd < best)) continue;
            const float len = gmath::sqrt_of(rdram, ctx, dd);
            const V3 uy = {d.x / len, d.y / len, d.z / len};
            const float c = dot(uy, f);
            if (c > 0.0f && c > c0) {
                best = dd;
                x = y;
                u = uy;
            }
        }
    }
    st_u32(rdram, lock, x);
    if (x != 0) st_vec3(rdram, dir, {u.x, u.y, u.z});
}
