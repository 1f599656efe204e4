// Direct questions to the collision lists: blast spheres, projectile sweeps,
// moves that stop at the first touch, a cone ahead, ground circles and boxes.
#include <cmath>

#include "records/ingame.h"
#include "records/scene.h"
#include "translated_functions.h"

namespace {

using vesk::Vec3;

constexpr uint32_t blast_still = 0x80110080;  // f32 squared component below it: d counts as zero
constexpr uint32_t blast_push = 0x80110084;   // f32
constexpr uint32_t blast_zero = 0x80110088;   // f32
constexpr uint32_t blast_reach = 0x8011008C;  // f32 factor of the entry's squared radius
constexpr uint32_t move_reach = 0x80110090;   // f32 factor of the entry's radius
constexpr uint32_t cone_range = 0x80110094;   // f32 squared distance limit
constexpr uint32_t cone_facing = 0x80110098;  // f32
constexpr uint32_t cone_width = 0x8011009C;   // f32

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(const Vec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
float sq3(const Vec3& a) { return dot(a, a); }
uint32_t root_of(uint8_t* rdram, uint32_t e) { return ld_u32(rdram, e + WorldEntry::node); }

// Box {lo, hi} against the entry's box, x, y, z; touching counts.
bool overlaps(uint8_t* rdram, const Vec3& lo, const Vec3& hi, uint32_t e) {
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (uint32_t i = 0; i < 3; ++i) {
        if (h[i] < ld_f32(rdram, e + WorldEntry::box_min + 4 * i)) return false;
        if (l[i] > ld_f32(rdram, e + WorldEntry::box_max + 4 * i)) return false;
    }
    return true;
}

// World point carried into node n's frame by the inverse of transform xf (a zero vector without a node).
void into_frame(uint8_t* rdram, CpuContext* ctx, uint32_t out, const Vec3& p, uint32_t n, uint32_t xf, uint32_t inv) {
    if (n == 0) {
        st_vec3(rdram, out, {0.0f, 0.0f, 0.0f});
        return;
    }
    call(rdram, ctx, func_80031860, {inv, xf});
    st_vec3(rdram, out, p);
    call(rdram, ctx, func_80031D5C, {out, out, 1u, inv});
}

} // namespace

// Blast sphere of radius f12 about S: every listed entry within it gets a contact event from S.
VESK_FUNC(ovl1_func_801209C0) {
    const uint32_t s = reg_u32(ctx, a1), skip = reg_u32(ctx, a2);
    const float r = get_f32(ctx, 12);
    StackFrame frame(ctx, 0x60);
    const uint32_t sphere = frame.at(0x18), zero = frame.at(0x28), u_at = frame.at(0x34), p_at = frame.at(0x40);
    const Vec3 c = ld_vec3(rdram, s + SceneNode::position);
    const Vec3 lo = {c.x - r, c.y - r, c.z - r}, hi = {c.x + r, c.y + r, c.z + r};
    uint32_t last = 0;
    for (uint32_t e = call_u32(rdram, ctx, ovl1_func_80121BBC, {}); e != 0; e = call_u32(rdram, ctx, ovl1_func_80121C10, {})) {
        const uint32_t root = root_of(rdram, e);
        if (root == skip || !overlaps(rdram, lo, hi, e)) continue;
        call(rdram, ctx, ovl1_func_80127EDC, {sphere, e});
        const float re = ld_f32(rdram, sphere + 12);
        const float k = ld_f32(rdram, blast_reach) * re * re;
        const Vec3 d = sub(ld_vec3(rdram, sphere), c);
        const float dd = sq3(d);
        if (!(k + r * r > dd)) continue;
        const float still = ld_f32(rdram, blast_still), f = ld_f32(rdram, blast_push);
        Vec3 u;
        if (d.x * d.x < still && d.y * d.y < still && d.z * d.z < still)
            u = {0.0f, 0.0f, f};
        else if (dd != 0.0f)
            u = scale(d, -f / std::sqrt(dd));
        else
            u = scale(d, ld_f32(rdram, blast_zero));
        st_vec3(rdram, zero, {0.0f, 0.0f, 0.0f});
        st_vec3(rdram, u_at, u);
        st_vec3(rdram, p_at, scale(u, -k));
        call(rdram, ctx, ovl1_func_80131BC4, {root, s, zero, u_at, p_at});
        last = root;
    }
    ret_u32(ctx, last);
}

// A projectile from P0 to P1 of radius r: every listed entry it enters within the step gets the event.
VESK_FUNC(ovl1_func_80120CF8) {
    const Vec3 p1 = {reg_f32_bits(ctx, a0), reg_f32_bits(ctx, a1), reg_f32_bits(ctx, a2)};
    const float r = reg_f32_bits(ctx, a3);
    const Vec3 p0 = {arg_f32_bits(rdram, ctx, 4), arg_f32_bits(rdram, ctx, 5), arg_f32_bits(rdram, ctx, 6)};
    uint32_t ev[7];
    for (int i = 0; i < 7; ++i) ev[i] = arg_u32(rdram, ctx, 8 + i);
    const uint32_t out_node = arg_u32(rdram, ctx, 15);
    StackFrame frame(ctx, 0xD8);
    const uint32_t ray = frame.at(0x28), sphere = frame.at(0x40), t_at = frame.at(0x50), n_at = frame.at(0x54);
    const uint32_t world = frame.at(0x60), inv = frame.at(0x90), local = frame.at(0xC0);
    const Vec3 v = scale(sub(p1, p0), ld_f32(rdram, LevelTimer::rate));
    uint32_t result = 0;
    for (uint32_t e = call_u32(rdram, ctx, ovl1_func_80121BBC, {}); e != 0; e = call_u32(rdram, ctx, ovl1_func_80121C10, {})) {
        if (root_of(rdram, e) == ev[0]) continue;
        call(rdram, ctx, ovl1_func_80127EDC, {sphere, e});
        const float reach = ld_f32(rdram, sphere + 12) + r;
        if (!(reach * reach > sq3(sub(p1, ld_vec3(rdram, sphere))))) continue;
        st_vec3(rdram, ray, p1);
        st_vec3(rdram, ray + 12, v);
        if (call_u32(rdram, ctx, ovl1_func_80122A4C, {ray, e, out_node, t_at, n_at}) == 0) continue;
        const float t = ld_f32(rdram, t_at);
        const Vec3 h = {p1.x + v.x * t, p1.y + v.y * t, p1.z + v.z * t};
        const uint32_t node = ld_u32(rdram, out_node);
        if (node != 0) call(rdram, ctx, ovl1_func_8012948C, {world, node, 0u});
        into_frame(rdram, ctx, local, h, node, world, inv);
        call(rdram, ctx, ovl1_func_80131CC4, {node, ev[0], ev[1], ev[2], ev[3], ev[4], ev[5], ev[6], local});
        result = 1;
    }
    ret_u32(ctx, result);
}

// Ray against one entry's root-node box in that node's frame.
VESK_FUNC(ovl1_func_80122A4C) {
    const uint32_t ray = reg_u32(ctx, a0), e = reg_u32(ctx, a1), out_node = reg_u32(ctx, a2), out_t = reg_u32(ctx, a3);
    const uint32_t out_n = arg_u32(rdram, ctx, 4);
    if (ld_u8(rdram, e + WorldEntry::collides) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x90);
    const uint32_t box = frame.at(0x18), inv = frame.at(0x30), lray = frame.at(0x60), n = frame.at(0x78);
    const uint32_t root = root_of(rdram, e);
    call(rdram, ctx, ovl1_func_80120450, {box, e});
    call(rdram, ctx, func_80031860, {inv, root + SceneNode::local});
    call(rdram, ctx, func_80031D5C, {lray, ray, 1u, inv});
    call(rdram, ctx, func_800316D4, {lray + 12, ray + 12, root + SceneNode::local});
    if (call_u32(rdram, ctx, ovl1_func_801227A0, {lray, box, out_t, n, 0u}) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, func_80031658, {out_n, n, root + SceneNode::local});
    st_u32(rdram, out_node, root);
    ret_u32(ctx, 1);
}

// S moving to the target: the first entry it would touch shortens the move and gets the event.
VESK_FUNC(ovl1_func_80120F78) {
    const uint32_t s = reg_u32(ctx, a0), skip = reg_u32(ctx, a1), target = reg_u32(ctx, a2), out_node = reg_u32(ctx, a3);
    StackFrame frame(ctx, 0xB0);
    const uint32_t mine = frame.at(0x18), theirs = frame.at(0x30), t_at = frame.at(0x48), d_at = frame.at(0x4C);
    const uint32_t w_at = frame.at(0x58), local = frame.at(0x64), inv = frame.at(0x70);
    const Vec3 p0 = ld_vec3(rdram, s + SceneNode::position), tg = ld_vec3(rdram, target);
    const Vec3 v = scale(sub(tg, p0), ld_f32(rdram, LevelTimer::rate));
    const Vec3 lo = {p0.x < tg.x ? p0.x : tg.x, p0.y < tg.y ? p0.y : tg.y, p0.z < tg.z ? p0.z : tg.z};
    const Vec3 hi = {p0.x < tg.x ? tg.x : p0.x, p0.y < tg.y ? tg.y : p0.y, p0.z < tg.z ? tg.z : p0.z};
    for (uint32_t e = call_u32(rdram, ctx, ovl1_func_80121BBC, {}); e != 0; e = call_u32(rdram, ctx, ovl1_func_80121C10, {})) {
        const uint32_t root = root_of(rdram, e);
        if (root == skip || !overlaps(rdram, lo, hi, e)) continue;
        st_vec3(rdram, mine, p0);
        st_vec3(rdram, mine + 12, v);
        call(rdram, ctx, ovl1_func_80122514, {theirs, e});
        const float reach = ld_f32(rdram, e + WorldEntry::radius) * ld_f32(rdram, move_reach);
        if (call_u32(rdram, ctx, ovl1_func_80121538, {mine, theirs, reach, ld_f32(rdram, LevelTimer::step), t_at, d_at}) == 0)
            continue;
        const float t = ld_f32(rdram, t_at);
        st_u32(rdram, out_node, root);
        const Vec3 stop = {p0.x + v.x * t, p0.y + v.y * t, p0.z + v.z * t};
        st_vec3(rdram, target, stop);
        st_vec3(rdram, w_at, sub(v, ld_vec3(rdram, theirs + 12)));
        into_frame(rdram, ctx, local, stop, root, root + SceneNode::local, inv);
        call(rdram, ctx, ovl1_func_80131BC4, {root, s, w_at, d_at, local});
        ret_u32(ctx, 1);
        return;
    }
    ret_u32(ctx, 0);
}

// Nearest moving entry ahead of P along D whose facing matches node Nr's.
VESK_FUNC(ovl1_func_801212C0) {
    const Vec3 p = {reg_f32_bits(ctx, a0), reg_f32_bits(ctx, a1), reg_f32_bits(ctx, a2)};
    const Vec3 dir = {reg_f32_bits(ctx, a3), arg_f32_bits(rdram, ctx, 4), arg_f32_bits(rdram, ctx, 5)};
    const uint32_t ref = arg_u32(rdram, ctx, 6), skip = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0xA8);
    const uint32_t state = frame.at(0x18), ma = frame.at(0x30), mb = frame.at(0x60), sphere = frame.at(0x90);
    const float range = ld_f32(rdram, cone_range);
    float best = range;
    uint32_t candidate = 0;
    for (uint32_t l = ld_u32(rdram, CollisionLists::moving_head); l != 0; l = ld_u32(rdram, l + ListLink::next)) {
        const uint32_t e = ld_u32(rdram, l + ListLink::value), root = root_of(rdram, e);
        if (root == skip) continue;
        call(rdram, ctx, ovl1_func_80122514, {state, e});
        if (!(sq3(sub(p, ld_vec3(rdram, state))) <= range)) continue;
        call(rdram, ctx, ovl1_func_8012948C, {ma, ref, 0u});
        call(rdram, ctx, ovl1_func_8012948C, {mb, root, 0u});
        const float facing = dot(ld_vec3(rdram, ma + 0x18), ld_vec3(rdram, mb + 0x18));
        if (!(std::fabs(facing) > ld_f32(rdram, cone_facing))) continue;
        call(rdram, ctx, ovl1_func_80127EDC, {sphere, e});
        const Vec3 g = sub(ld_vec3(rdram, sphere), p);
        const float w = dot(dir, g), gg = sq3(g);
        if (w >= 0.0f && w * w > ld_f32(rdram, cone_width) * gg && gg < best) {
            best = gg;
            candidate = root;
        }
    }
    ret_u32(ctx, candidate);
}

// First listed entry whose ground circle overlaps (x, z, r).
VESK_FUNC(ovl1_func_80121AA8) {
    const uint32_t x = reg_u32(ctx, a0), z = reg_u32(ctx, a1), r = reg_u32(ctx, a2), skip = reg_u32(ctx, a3);
    StackFrame frame(ctx, 0x38);
    const uint32_t circle = frame.at(0x20);
    for (uint32_t e = call_u32(rdram, ctx, ovl1_func_80121BBC, {}); e != 0; e = call_u32(rdram, ctx, ovl1_func_80121C10, {})) {
        const uint32_t root = root_of(rdram, e);
        if (root == skip) continue;
        call(rdram, ctx, ovl1_func_80128014, {circle, e});
        if (call_u32(rdram, ctx, ovl1_func_80121B50,
                     {x, z, r, ld_u32(rdram, circle), ld_u32(rdram, circle + 4), ld_u32(rdram, circle + 8)}) != 0) {
            ret_u32(ctx, root);
            return;
        }
    }
    ret_u32(ctx, 0);
}

// Two ground circles overlap (touching counts).
VESK_FUNC(ovl1_func_80121B50) {
    const float x1 = reg_f32_bits(ctx, a0), z1 = reg_f32_bits(ctx, a1), r1 = reg_f32_bits(ctx, a2);
    const float x2 = reg_f32_bits(ctx, a3), z2 = arg_f32_bits(rdram, ctx, 4), r2 = arg_f32_bits(rdram, ctx, 5);
    const float dx = x2 - x1, dz = z2 - z1, rr = r1 + r2;
    ret_u32(ctx, dx * dx + dz * dz <= rr * rr ? 1 : 0);
}

// A box against an entry's box, x, y, z; touching counts.
VESK_FUNC(ovl1_func_80121C74) {
    const uint32_t box = reg_u32(ctx, a0);
    ret_u32(ctx, overlaps(rdram, ld_vec3(rdram, box), ld_vec3(rdram, box + 12), reg_u32(ctx, a1)) ? 1 : 0);
}
