// Swept hit search of flying ordnance: the objects of the grid under the swept
// box, a moving sphere against each one's sphere (and, for box-shaped
// entries, its shape box), the earliest hit cutting the step back.
#include "ingame/ordnance_common.h"

#include "records/mission_interface.h"

namespace {

using namespace ordnance;

constexpr uint32_t min_time = 0x8011D8C4, rate_numerator = 0x8011D8C8, slab_numerator = 0x8011D8CC,
                   sphere_factor = 0x8011D8D0;

// Entry time of the moving sphere into the grown shape box of n, or false for a miss.
bool box_entry(uint8_t* rdram, CpuContext* ctx, uint32_t n, V3 p0, uint32_t w_at, float r, float t, float& entry) {
    StackFrame frame(ctx, 0x28);
    const uint32_t wl = frame.at(0x18);
    const V3 np = position(rdram, n);
    const V3 rel = sub(p0, np);
    const float q[3] = {dot(row(rdram, n, 0), rel), dot(row(rdram, n, 1), rel), dot(row(rdram, n, 2), rel)};
    call(rdram, ctx, func_800316D4, {wl, w_at, n + SceneNode::local});
    const float w[3] = {ld_f32(rdram, wl), ld_f32(rdram, wl + 4), ld_f32(rdram, wl + 8)};
    const uint32_t shape = GraphicsBounds::of(ld_u8(rdram, n + SceneNode::graphics_id));
    const float k0 = ld_f32(rdram, slab_numerator);
    float first = 0.0f, last = 0.0f;
    const int axes[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const int ax = axes[i];
        const float k = k0 / w[ax];
        const float lo = ld_f32(rdram, shape + GraphicsBounds::corner_1 + 4 * ax);
        const float hi = ld_f32(rdram, shape + GraphicsBounds::corner_2 + 4 * ax);
        const float t1 = ((lo - r) - q[ax]) * k;
        const float t2 = ((hi + r) - q[ax]) * k;
        const float in = t1 < t2 ? t1 : t2;
        const float out = t1 < t2 ? t2 : t1;
        if (out <= 0.0f) return false;
        if (i == 0) {
            first = in;
            last = out;
        } else {
            if (in > first) first = in;
            if (out < last) last = out;
        }
    }
    if (!(first <= last && last >= 0.0f && first >= 0.0f && first <= t)) return false;
    entry = first;
    return true;
}

} // namespace

// Swept hit search (a0 projectile, a1 f32* time, a2 vec3* end): the root node
// of the first object hit, the time and end point cut back to it; 0 for none.
VESK_FUNC(ovl1_func_8019D134) {
    const uint32_t p = reg_u32(ctx, a0), t_at = reg_u32(ctx, a1), end_at = reg_u32(ctx, a2);
    float t = ld_f32(rdram, t_at);
    const uint32_t node = node_of(rdram, p);
    if (t < ld_f32(rdram, min_time) || node == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const V3 p0 = position(rdram, node);
    V3 end = load(rdram, end_at);
    const V3 v = scale(sub(end, p0), ld_f32(rdram, rate_numerator) / t);
    StackFrame frame(ctx, 0x90);
    const uint32_t box = frame.at(0x18), cursor = frame.at(0x30), w_at = frame.at(0x60);
    store(rdram, box, {p0.x < end.x ? p0.x : end.x, p0.y < end.y ? p0.y : end.y, p0.z < end.z ? p0.z : end.z});
    store(rdram, box + 12, {p0.x < end.x ? end.x : p0.x, p0.y < end.y ? end.y : p0.y, p0.z < end.z ? end.z : p0.z});
    const uint32_t grid = ld_u32(rdram, ObjPool::grid);
    uint32_t result = 0;
    if (grid != 0) {
        call(rdram, ctx, ovl1_func_801B1D48,
             {grid, ld_u32(rdram, box), ld_u32(rdram, box + 8), ld_u32(rdram, box + 12), ld_u32(rdram, box + 20), cursor});
        const float r = ld_f32(rdram, node + SceneNode::radius);
        const uint32_t owner = ld_u32(rdram, p + Ordnance::owner);
        uint32_t h = 0;
        while (grid_cursor_next(rdram, cursor, h)) {
            const uint32_t g = call_u32(rdram, ctx, ovl1_func_80170358, {h});
            if (g == 0) continue;
            const uint32_t e = ld_u32(rdram, g + GameObj::entry);
            if (e == 0) continue;
            const uint32_t n = ld_u32(rdram, e + WorldEntry::node);
            const bool overlaps = call_u32(rdram, ctx, ovl1_func_80121C74, {box, e}) != 0;
            if (ld_u32(rdram, p + Projectile::ignore_owner) != 0 && n == owner) {
                if (!overlaps) st_u32(rdram, p + Projectile::ignore_owner, 0);
                continue;
            }
            if (!overlaps) continue;
            const V3 d = sub(p0, load(rdram, g + GameObj::position));
            const V3 w = sub(v, load(rdram, g + GameObj::velocity));
            const float s = ld_f32(rdram, e + WorldEntry::radius);
            const float b = dot(d, w);
            float hit;
            if (ld_u8(rdram, e + WorldEntry::collides) != 0) {
                const float big = r + s;
                const float a = dot(w, w);
                const float c = dot(d, d) - big * big;
                const float disc = b * b - a * c;
                if (disc < 0.0f) continue;
                const float t0 = gmath::neg(gmath::sqrt_of(rdram, ctx, disc) + b) / a;
                if (t0 >= t) continue;
                store(rdram, w_at, w);
                if (!box_entry(rdram, ctx, n, p0, w_at, r, t, hit)) continue;
            } else {
                if (b >= 0.0f) continue;
                const float big = r + ld_f32(rdram, sphere_factor) * s;
                const float a = dot(w, w);
                const float c = dot(d, d) - big * big;
                const float disc = b * b - a * c;
                if (disc < 0.0f) continue;
                hit = gmath::neg(gmath::sqrt_of(rdram, ctx, disc) + b) / a;
                if (!(hit < t)) continue;
            }
            t = hit;
            end = add(p0, scale(v, t));
            result = n;
        }
    }
    st_f32(rdram, t_at, t);
    store(rdram, end_at, end);
    ret_u32(ctx, result);
}
