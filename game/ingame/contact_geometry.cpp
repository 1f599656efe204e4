// Contact geometry: the sphere sweep, the slab and ray-against-box tests, the
// box and sphere contacts between two bodies and the walk that applies them
// over a node tree by each node's collision class.
#include <cmath>

#include "records/graphics.h"
#include "records/ingame.h"
#include "records/scene.h"
#include "translated_functions.h"

namespace {

using vesk::Vec3;

constexpr uint32_t half = 0x80110070;           // f32 box centre factor
constexpr uint32_t best_start = 0x80110074;     // f32
constexpr uint32_t best_limit = 0x80110078;     // f32 a contact needs a time below it
constexpr uint32_t still_a = 0x801100A0;        // f32 squared speed component of a still A
constexpr uint32_t still_b = 0x801100A4;        // f32 same for B
constexpr uint32_t slow_limit = 0x801100A8;     // f32 relative speed squared below it: no approach time
constexpr uint32_t face_normals = 0x80110180;   // 3 x {f32 positive, f32 otherwise} by axis x, z, y
constexpr uint32_t parallel_limit = 0x80110198; // f32
constexpr uint32_t parallel_entry = 0x8011019C; // f32
constexpr uint32_t parallel_exit = 0x801101A0;  // f32
constexpr uint32_t slab_numerator = 0x801101A4; // f32
constexpr uint32_t origin_point = 0x80058720;   // vec3 of the main segment

constexpr uint32_t axis_offset[3] = {0, 8, 4}; // axis numbers 0, 1, 2 are x, z, y

float sq3(const Vec3& v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
Vec3 neg(const Vec3& v) { return {-v.x, -v.y, -v.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void fill(uint8_t* rdram, CpuContext* ctx, uint32_t rec, uint32_t other, float t) {
    st_u32(rdram, rec + ContactRecord::filled, 1);
    st_u32(rdram, rec + ContactRecord::other, other);
    call(rdram, ctx, ovl1_func_80126C94, {rec + ContactRecord::props, other});
    st_f32(rdram, rec + ContactRecord::time, t);
}

} // namespace

// Sphere sweep: do A and B come within R during [0, T]?
VESK_FUNC(ovl1_func_80121538) {
    const uint32_t a = reg_u32(ctx, a0), b = reg_u32(ctx, a1);
    const float r = reg_f32_bits(ctx, a2), step = reg_f32_bits(ctx, a3);
    const uint32_t out_t = arg_u32(rdram, ctx, 4), out_d = arg_u32(rdram, ctx, 5);
    const Vec3 va = ld_vec3(rdram, a + 12), vb = ld_vec3(rdram, b + 12);
    const float la = ld_f32(rdram, still_a), lb = ld_f32(rdram, still_b);
    const bool a_still = va.x * va.x < la && va.y * va.y < la && va.z * va.z < la;
    const bool b_still = vb.x * vb.x < lb && vb.y * vb.y < lb && vb.z * vb.z < lb;
    if (a_still && b_still) {
        ret_u32(ctx, 0);
        return;
    }
    Vec3 d = sub(ld_vec3(rdram, b), ld_vec3(rdram, a));
    const Vec3 v = sub(va, vb);
    const float e = sq3(v);
    float t;
    if (ld_f32(rdram, slow_limit) > e) {
        t = step;
    } else {
        t = ((d.x * v.x + d.y * v.y) + d.z * v.z) / e;
        if (t > step) t = step;
    }
    if (t <= 0.0f) {
        t = 0.0f;
    } else {
        d = {d.x - t * v.x, d.y - t * v.y, d.z - t * v.z};
    }
    st_f32(rdram, out_t, t);
    if (sq3(d) > r * r) {
        ret_u32(ctx, 0);
        return;
    }
    st_vec3(rdram, out_d, d);
    ret_u32(ctx, 1);
}

// One axis of a ray against a slab: entry and exit times.
VESK_FUNC(ovl1_func_80122B38) {
    const float o = get_f32(ctx, 12), dir = get_f32(ctx, 14);
    const float low = reg_f32_bits(ctx, a2), high = reg_f32_bits(ctx, a3);
    const uint32_t out_entry = arg_u32(rdram, ctx, 4), out_exit = arg_u32(rdram, ctx, 5);
    float t1, t2;
    if (std::fabs(dir) < ld_f32(rdram, parallel_limit)) {
        if (low > o || high < o) {
            ret_u32(ctx, 0);
            return;
        }
        t1 = ld_f32(rdram, parallel_entry);
        t2 = ld_f32(rdram, parallel_exit);
    } else {
        const float k = ld_f32(rdram, slab_numerator) / dir;
        t1 = (low - o) * k;
        t2 = (high - o) * k;
    }
    const float entry = t1 > t2 ? t2 : t1, exit = t1 > t2 ? t1 : t2;
    st_f32(rdram, out_entry, entry);
    st_f32(rdram, out_exit, exit);
    ret_u32(ctx, exit >= 0.0f ? 1 : 0);
}

// A ray against a box grown by a margin: the first entry within the time step and its face.
VESK_FUNC(ovl1_func_801227A0) {
    const uint32_t ray = reg_u32(ctx, a0), box = reg_u32(ctx, a1);
    const uint32_t out_t = reg_u32(ctx, a2), out_n = reg_u32(ctx, a3);
    const float m = arg_f32_bits(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const uint32_t entry_at = frame.at(0x18), exit_at = frame.at(0x1C);
    float tmin = 0.0f, tmax = 0.0f;
    uint32_t axis = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t off = axis_offset[k];
        const float low = ld_f32(rdram, box + off) - m, high = ld_f32(rdram, box + 12 + off) + m;
        if (call_u32(rdram, ctx, ovl1_func_80122B38,
                     {ld_f32(rdram, ray + off), ld_f32(rdram, ray + 12 + off), low, high, entry_at, exit_at}) == 0) {
            ret_u32(ctx, 0);
            return;
        }
        const float entry = ld_f32(rdram, entry_at), exit = ld_f32(rdram, exit_at);
        if (k == 0) {
            tmin = entry;
            tmax = exit;
        } else {
            if (entry > tmin) {
                tmin = entry;
                axis = k;
            }
            if (exit < tmax) tmax = exit;
        }
    }
    if (tmin > tmax || tmax < 0.0f || tmin > ld_f32(rdram, LevelTimer::step) || tmin < 0.0f) {
        ret_u32(ctx, 0);
        return;
    }
    st_f32(rdram, out_t, tmin);
    const bool positive = static_cast<int32_t>(ld_u32(rdram, ray + 12 + axis_offset[axis])) > 0;
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, out_n + 4 * i, 0);
    st_u32(rdram, out_n + axis_offset[axis], ld_u32(rdram, face_normals + 8 * axis + (positive ? 0 : 4)));
    ret_u32(ctx, 1);
}

// P's box points swept as rays against Q's box; the earliest hit fills both records.
VESK_FUNC(ovl1_func_8011FD10) {
    const uint32_t p = reg_u32(ctx, a0), q = reg_u32(ctx, a1), rec_p = reg_u32(ctx, a2), rec_q = reg_u32(ctx, a3);
    StackFrame frame(ctx, 0x1C0);
    const uint32_t pts = frame.at(0x18), qpts = frame.at(0x78), m = frame.at(0xD8), inv = frame.at(0x108);
    const uint32_t ray = frame.at(0x138), n = frame.at(0x150), t_at = frame.at(0x15C), vk_at = frame.at(0x160);
    const uint32_t saved_ray = frame.at(0x170), saved_n = frame.at(0x188), nw = frame.at(0x194);
    const Vec3 lo = ld_vec3(rdram, p + CollisionProbe::box_min), hi = ld_vec3(rdram, p + CollisionProbe::box_max);
    const float h = ld_f32(rdram, half);
    const Vec3 c = {(lo.x + hi.x) * h, (lo.y + hi.y) * h, (lo.z + hi.z) * h};
    const float xz[8][2] = {{lo.x, lo.z}, {c.x, lo.z}, {hi.x, lo.z}, {hi.x, c.z},
                            {hi.x, hi.z}, {c.x, hi.z}, {lo.x, hi.z}, {lo.x, c.z}};
    for (uint32_t k = 0; k < 8; ++k) st_vec3(rdram, pts + 12 * k, {xz[k][0], c.y, xz[k][1]});
    call(rdram, ctx, func_80031860, {inv, q + CollisionProbe::transform});
    call(rdram, ctx, func_8003137C, {m, p + CollisionProbe::transform, inv});
    call(rdram, ctx, func_80031D5C, {qpts, pts, 8u, m});
    float best = ld_f32(rdram, best_start);
    uint32_t best_k = 0;
    Vec3 best_w{};
    const uint32_t p_node = ld_u32(rdram, p + CollisionProbe::node), q_node = ld_u32(rdram, q + CollisionProbe::node);
    const Vec3 qv = ld_vec3(rdram, q + CollisionProbe::velocity);
    for (uint32_t k = 0; k < 8; ++k) {
        call(rdram, ctx, ovl1_func_80122574, {vk_at, pts + 12 * k, p_node});
        const Vec3 w = sub(ld_vec3(rdram, vk_at), qv);
        st_vec3(rdram, vk_at, w);
        st_vec3(rdram, ray, ld_vec3(rdram, qpts + 12 * k));
        call(rdram, ctx, func_800316D4, {ray + 12, vk_at, q + CollisionProbe::transform});
        if (call_u32(rdram, ctx, ovl1_func_801227A0, {ray, q + CollisionProbe::box_min, t_at, n, 0u}) == 0) continue;
        const float t = ld_f32(rdram, t_at);
        if (!(t < best)) continue;
        best = t;
        best_k = k;
        best_w = w;
        for (uint32_t i = 0; i < 6; ++i) st_u32(rdram, saved_ray + 4 * i, ld_u32(rdram, ray + 4 * i));
        for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, saved_n + 4 * i, ld_u32(rdram, n + 4 * i));
    }
    if (!(best < ld_f32(rdram, best_limit))) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, func_80031658, {nw, saved_n, q + CollisionProbe::transform});
    const Vec3 nwv = ld_vec3(rdram, nw);
    fill(rdram, ctx, rec_p, q_node, best);
    st_vec3(rdram, rec_p + ContactRecord::vector, ld_vec3(rdram, pts + 12 * best_k));
    st_vec3(rdram, rec_p + ContactRecord::relative, neg(best_w));
    st_vec3(rdram, rec_p + ContactRecord::normal, nwv);
    fill(rdram, ctx, rec_q, p_node, best);
    const Vec3 o = ld_vec3(rdram, saved_ray), d = ld_vec3(rdram, saved_ray + 12);
    st_vec3(rdram, rec_q + ContactRecord::vector, {o.x + best * d.x, o.y + best * d.y, o.z + best * d.z});
    st_vec3(rdram, rec_q + ContactRecord::relative, best_w);
    st_vec3(rdram, rec_q + ContactRecord::normal, neg(nwv));
    ret_u32(ctx, 1);
}

// Node N as a sphere of its scaled radius against P's box, grown by that radius in place.
VESK_FUNC(ovl1_func_8012018C) {
    const uint32_t p = reg_u32(ctx, a0), node = reg_u32(ctx, a1), xf = reg_u32(ctx, a3);
    const float scale = reg_f32_bits(ctx, a2);
    const uint32_t rec_p = arg_u32(rdram, ctx, 4), rec_n = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0xC0);
    const uint32_t inv = frame.at(0x18), m = frame.at(0x48), ray = frame.at(0x78), v = frame.at(0x90);
    const uint32_t t_at = frame.at(0x9C), n = frame.at(0xA0), nw = frame.at(0xAC);
    call(rdram, ctx, func_80031860, {inv, p + CollisionProbe::transform});
    call(rdram, ctx, func_8003137C, {m, xf, inv});
    call(rdram, ctx, func_80031D5C, {ray, node + SceneNode::centre, 1u, m});
    call(rdram, ctx, ovl1_func_80122574, {v, origin_point, node});
    st_vec3(rdram, v, sub(ld_vec3(rdram, v), ld_vec3(rdram, p + CollisionProbe::velocity)));
    call(rdram, ctx, func_800316D4, {ray + 12, v, p + CollisionProbe::transform});
    const float r = ld_f32(rdram, node + SceneNode::radius) * scale;
    for (uint32_t i = 0; i < 3; ++i) {
        st_f32(rdram, p + CollisionProbe::box_min + 4 * i, ld_f32(rdram, p + CollisionProbe::box_min + 4 * i) - r);
        st_f32(rdram, p + CollisionProbe::box_max + 4 * i, ld_f32(rdram, p + CollisionProbe::box_max + 4 * i) + r);
    }
    if (call_u32(rdram, ctx, ovl1_func_801227A0, {ray, p + CollisionProbe::box_min, t_at, n, 0u}) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const float t = ld_f32(rdram, t_at);
    call(rdram, ctx, func_80031658, {nw, n, p + CollisionProbe::transform});
    const Vec3 nv = ld_vec3(rdram, n), nwv = ld_vec3(rdram, nw);
    fill(rdram, ctx, rec_p, node, t);
    st_vec3(rdram, rec_p + ContactRecord::vector, nv);
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, rec_p + ContactRecord::relative + 4 * i, 0x80000000u);
    st_vec3(rdram, rec_p + ContactRecord::normal, neg(nwv));
    fill(rdram, ctx, rec_n, ld_u32(rdram, p + CollisionProbe::node), t);
    st_vec3(rdram, rec_n + ContactRecord::vector, neg(nv));
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, rec_n + ContactRecord::relative + 4 * i, 0);
    st_vec3(rdram, rec_n + ContactRecord::normal, nwv);
    ret_u32(ctx, 1);
}

// P against a chain of nodes and everything below it, by each node's class; the first contact ends it.
VESK_FUNC(ovl1_func_8011FA80) {
    const uint32_t p = reg_u32(ctx, a0), parent = reg_u32(ctx, a2), rec_p = reg_u32(ctx, a3);
    const uint32_t rec_n = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0xE0);
    const uint32_t w = frame.at(0x18), probe = frame.at(0x48), t_at = frame.at(0xB0), d_at = frame.at(0xB4);
    for (uint32_t node = reg_u32(ctx, a1); node != 0; node = ld_u32(rdram, node + SceneNode::next_sibling)) {
        call(rdram, ctx, func_8003137C, {w, node + SceneNode::local, parent});
        const uint32_t cls = ld_u32(rdram, node + SceneNode::flags) & CollisionClass::mask;
        if (cls != CollisionClass::none) {
            for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, probe + CollisionProbe::position + 4 * i, ld_u32(rdram, w + 0x24 + 4 * i));
            call(rdram, ctx, ovl1_func_80122574, {probe + CollisionProbe::velocity, origin_point, node});
            const float reach = ld_f32(rdram, p + CollisionProbe::radius) + ld_f32(rdram, node + SceneNode::radius);
            if (call_u32(rdram, ctx, ovl1_func_80121538,
                         {p, probe, reach, ld_f32(rdram, LevelTimer::step), t_at, d_at}) != 0) {
                uint32_t hit = 0;
                if (cls == CollisionClass::sphere || cls == CollisionClass::small_sphere) {
                    const float scale = cls == CollisionClass::sphere ? 1.0f : 0.75f;
                    hit = call_u32(rdram, ctx, ovl1_func_8012018C, {p, node, scale, w, rec_p, rec_n});
                } else if (cls == CollisionClass::box) {
                    const uint32_t g = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
                    st_u32(rdram, probe + CollisionProbe::radius, ld_u32(rdram, node + SceneNode::radius));
                    st_u32(rdram, probe + CollisionProbe::node, node);
                    for (uint32_t i = 0; i < 3; ++i) {
                        st_u32(rdram, probe + CollisionProbe::box_min + 4 * i, ld_u32(rdram, g + GraphicsBounds::corner_1 + 4 * i));
                        st_u32(rdram, probe + CollisionProbe::box_max + 4 * i, ld_u32(rdram, g + GraphicsBounds::corner_2 + 4 * i));
                    }
                    for (uint32_t i = 0; i < 12; ++i) st_u32(rdram, probe + CollisionProbe::transform + 4 * i, ld_u32(rdram, w + 4 * i));
                    hit = call_u32(rdram, ctx, ovl1_func_8011FD10, {p, probe, rec_p, rec_n});
                    if (hit == 0) hit = call_u32(rdram, ctx, ovl1_func_8011FD10, {probe, p, rec_n, rec_p});
                }
                if (hit != 0) {
                    ret_u32(ctx, 1);
                    return;
                }
            }
        }
        const uint32_t first = ld_u32(rdram, node + SceneNode::first_child);
        if (first != 0 && call_u32(rdram, ctx, ovl1_func_8011FA80, {p, first, w, rec_p, rec_n}) != 0) {
            ret_u32(ctx, 1);
            return;
        }
    }
    ret_u32(ctx, 0);
}
