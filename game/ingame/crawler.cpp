// The crawler charge: drives itself along the ground on a ground-effect
// spring towards its target and goes off on touching it, when its time runs
// out, or when destroyed; it purrs while near the camera.
#include "translated_functions.h"

#include "ingame/object_class_unit.h"
#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/simple_objects.h"

namespace {

using namespace class_units;

constexpr ProtoValue crawler_values[] = {
    {0x2A, 1, 0},
    {Crawler::class_effect, 4, 0},
    {0xBC, 4, 0, 0x8011D3D4, 0x8011D3F0},
    {0xC0, 4, 0, 0x8011D3D8, 0x8011D3F4},
    {0xC4, 4, 0, 0x8011D3DC, 0x8011D3F8},
    {0xC8, 4, 0, 0x8011D3E0, 0x8011D3FC},
    {0xCC, 4, 0, 0x8011D3E4, 0x8011D400},
    {0xD0, 4, 0, 0x8011D3D4, 0x8011D3F0},
    {0xD4, 4, 0, 0x8011D3DC, 0x8011D3F8},
    {0xD8, 4, 0, 0x8011D3E8, 0x8011D404},
};
constexpr Field crawler_fields[] = {
    {0xBC, Read::f32, 0x58}, {0xC0, Read::f32, 0x5C}, {0xC4, Read::f32, 0x5B}, {0xC8, Read::f32, 0x61},
    {0xCC, Read::f32, 0x64}, {0xD0, Read::f32, 0x66}, {0xD4, Read::f32, 0x67}, {0xD8, Read::f32, 0x78},
    {Crawler::class_effect, Read::u16_ref, 0x23, ovl1_func_80165C84},
    {Crawler::class_sound, Read::u16, 0x118},
};
constexpr Unit crawler_unit{.vtable = Crawler::class_vtable, .prototype = Crawler::class_prototype,
                            .parent_proto = ovl1_func_8017E22C, .parent_ctor = ovl1_func_8017E19C,
                            .parent_dtor = ovl1_func_8017E178, .category = 0x30, .key = 0x41,
                            .values = crawler_values, .fields = crawler_fields, .record_size = Crawler::class_size,
                            .object_size = Crawler::size, .object_ctor = ovl1_func_80197548};

constexpr uint32_t main_view_eye = 0x801BD144 + 0x140;

struct V3 {
    float x, y, z;
};
V3 ld3(uint8_t* rdram, uint32_t a) { return {ld_f32(rdram, a), ld_f32(rdram, a + 4), ld_f32(rdram, a + 8)}; }
void st3(uint8_t* rdram, uint32_t a, V3 v) {
    st_f32(rdram, a, v.x);
    st_f32(rdram, a + 4, v.y);
    st_f32(rdram, a + 8, v.z);
}
float dot(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
void add_scaled(uint8_t* rdram, uint32_t a, V3 b, float k) {
    const V3 x = ld3(rdram, a);
    st3(rdram, a, {x.x + k * b.x, x.y + k * b.y, x.z + k * b.z});
}
float c(uint8_t* rdram, uint32_t at) { return ld_f32(rdram, at); }
uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }
uint32_t body_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + SimpleObj::body); }

// The node of the object behind a handle, or 0.
uint32_t handle_node(uint8_t* rdram, CpuContext* ctx, uint32_t h) {
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {h});
    return t != 0 ? node_of(rdram, t) : 0;
}

// The blast: the node's transform kept, the object removed, the template
// started with the source's node, the ground scorched when the blast is low.
// A class without a template makes no blast.
void detonate(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t low_k) {
    const uint32_t node = node_of(rdram, o), cls = ld_u32(rdram, o + GameObj::class_info);
    const uint32_t source = handle_node(rdram, ctx, ld_u32(rdram, o + Crawler::source));
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x18);
    for (uint32_t i = 0; i < 12; ++i) st_u32(rdram, xf + 4 * i, ld_u32(rdram, node + SceneNode::local + 4 * i));
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_remove);
    const uint32_t effect = ld_u32(rdram, cls + Crawler::class_effect);
    if (effect != 0) call(rdram, ctx, ovl1_func_80165EC8, {effect, xf, source});
    const float x = ld_f32(rdram, xf + 0x24), y = ld_f32(rdram, xf + 0x28), z = ld_f32(rdram, xf + 0x2C);
    if (call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z}) + c(rdram, low_k) > y) call(rdram, ctx, ovl1_func_80130DE4, {x, z});
}

} // namespace

VESK_FUNC(ovl1_func_80197548) {
    const uint32_t cls = reg_u32(ctx, a2);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80195A98, {reg_u32(ctx, a0), reg_u32(ctx, a1), cls});
    st_u32(rdram, o + GameObj::vtable, Crawler::vtable_value);
    for (uint32_t i = 0; i < 8; ++i) st_u32(rdram, o + Crawler::hover + 4 * i, ld_u32(rdram, cls + Crawler::class_tuning + 4 * i));
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80197738) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, Crawler::vtable_value);
    call(rdram, ctx, ovl1_func_80195A44, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_80197394) {
    const uint32_t o = reg_u32(ctx, a0);
    const float k = reg_f32_bits(ctx, a1);
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    for (uint32_t i = 1; i < 7; ++i)
        st_f32(rdram, o + Crawler::hover + 4 * i, k * ld_f32(rdram, cls + Crawler::class_tuning + 4 * i));
}

VESK_FUNC(ovl1_func_801972B8) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t id = ld_u16(rdram, ld_u32(rdram, o + GameObj::class_info) + Crawler::class_sound);
    if (id == 0) return;
    const uint32_t node = node_of(rdram, o);
    if (ld_s32(rdram, o + Crawler::sound) == -1) {
        const uint32_t vol = (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_player) != 0 ? 0x41u : 0x55u;
        const int32_t slot = call_s32(rdram, ctx, func_800354CC, {id, 0u, vol, o + Crawler::sound, 0u});
        st_s32(rdram, o + Crawler::sound, slot);
        if (slot == -1) return;
    }
    call(rdram, ctx, ovl1_func_801AF5D8, {ld_u32(rdram, node + SceneNode::object), ld_u32(rdram, o + Crawler::sound), 1.0f, 0x96u});
}

VESK_FUNC(ovl1_func_80197348) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t slot = ld_s32(rdram, o + Crawler::sound);
    if (slot == -1) return;
    call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(slot)});
    st_s32(rdram, o + Crawler::sound, -1);
}

VESK_FUNC(ovl1_func_8019738C) { st_s32(rdram, reg_u32(ctx, a0) + Crawler::sound, -1); }

VESK_FUNC(ovl1_func_801974F0) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80197348, {o});
    call(rdram, ctx, ovl1_func_80195A0C, {o});
}

VESK_FUNC(ovl1_func_8019751C) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80195A28, {o, reg_u32(ctx, a1)});
    call(rdram, ctx, ovl1_func_8019738C, {o});
}

// Destroyed: the node marked and the burn ended, then the blast.
VESK_FUNC(ovl1_func_801973E8) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t node = node_of(rdram, o);
    st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | SceneNode::flag_destroyed);
    if (const uint32_t body = body_of(rdram, o); body != 0) st_f32(rdram, body + SimpleBody::burn_timer, 0.0f);
    detonate(rdram, ctx, o, 0x8011D3EC);
}

// Contact: its target's node sets the reached flag; everything bounces it.
VESK_FUNC(ovl1_func_80196FB4) {
    const uint32_t o = reg_u32(ctx, a0), other = reg_u32(ctx, a1), rec = reg_u32(ctx, a2);
    const uint32_t node = node_of(rdram, o), body = body_of(rdram, o);
    const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + GameObj::target)});
    if (target != 0 && other == node_of(rdram, target) && body != 0) st_u32(rdram, body + SimpleBody::reached, 1);
    const float cc = c(rdram, 0x8011D2C4), k = c(rdram, 0x8011D2C8);
    const V3 n = ld3(rdram, rec + SimpleContact::normal);
    V3 v = ld3(rdram, o + GameObj::velocity);
    const float d = gmath::neg(dot(v, n));
    for (int i = 0; i < 2; ++i) v = {cc * v.x + d * n.x, cc * v.y + d * n.y, cc * v.z + d * n.z};
    st3(rdram, o + GameObj::velocity, v);
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    const V3 centre = ld3(rdram, entry != 0 ? entry + WorldEntry::centre : node + SceneNode::centre);
    const V3 p = ld3(rdram, rec + SimpleContact::point);
    const V3 r{p.x - centre.x, p.y - centre.y, p.z - centre.z};
    StackFrame frame(ctx, 0x28);
    const uint32_t u_at = frame.at(0x18);
    call(rdram, ctx, func_800316D4, {u_at, rec + SimpleContact::relative, node + SceneNode::local});
    const V3 u = ld3(rdram, u_at);
    const float r2 = dot(r, r);
    if (r2 == 0.0f) return; // no lever arm at the centre
    const V3 x{u.y * r.z - u.z * r.y, u.z * r.x - u.x * r.z, u.x * r.y - u.y * r.x};
    const V3 w = ld3(rdram, o + SimpleObj::spin);
    st3(rdram, o + SimpleObj::spin, {w.x + x.x * k / r2, w.y + x.y * k / r2, w.z + x.z * k / r2});
}

VESK_FUNC(ovl1_func_80196244) {
    const uint32_t o = reg_u32(ctx, a0);
    float dt = reg_f32_bits(ctx, a1);
    const uint32_t node = node_of(rdram, o), body = body_of(rdram, o);
    if (body == 0) return; // nothing to drive without a body record
    if (dt > ld_f32(rdram, o + Crawler::life)) {
        st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | SceneNode::flag_destroyed);
        st_f32(rdram, body + SimpleBody::burn_timer, 0.0f);
    }
    const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + GameObj::target)});
    if (target != 0 && (ld_u32(rdram, node_of(rdram, target) + SceneNode::flags) & SceneNode::flag_no_marking) != 0)
        st_u32(rdram, o + GameObj::target, 0);
    st_f32(rdram, o + Crawler::life, ld_f32(rdram, o + Crawler::life) - dt);
    const uint32_t force = o + SimpleObj::force, torque_at = o + Crawler::torque, spin = o + SimpleObj::spin;
    const uint32_t vel = o + GameObj::velocity, pos = node + SceneNode::position, local = node + SceneNode::local;
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, force + 4 * i, ld_u32(rdram, SimpleObj::gravity + 4 * i));
    st3(rdram, torque_at, {0.0f, 0.0f, 0.0f});

    StackFrame frame(ctx, 0xA8);
    const uint32_t ha = frame.at(0x18), na = frame.at(0x1C), hb = frame.at(0x28), nb = frame.at(0x2C);
    const uint32_t m_at = frame.at(0x38), t_at = frame.at(0x44), pts = frame.at(0x48), wp = frame.at(0x90), pv = frame.at(0x9C);
    V3 v = ld3(rdram, vel);
    const V3 P = ld3(rdram, pos);
    call(rdram, ctx, ovl1_func_8012E2DC, {P.x, P.z, ha, na});
    const float ahead = c(rdram, 0x8011D260);
    call(rdram, ctx, ovl1_func_8012E2DC, {P.x + v.x * ahead, P.z + v.z * ahead, hb, nb});
    const float ca = P.y - ld_f32(rdram, ha), cb = P.y - ld_f32(rdram, hb);
    const float clearance = ca < cb ? ca : cb;
    const V3 nA = ld3(rdram, na), nB = ld3(rdram, nb);
    st3(rdram, m_at, {nA.x + nB.x, nA.y + nB.y, nA.z + nB.z});
    call(rdram, ctx, func_80031750, {m_at, m_at});
    const V3 n = ld3(rdram, m_at);
    const float hover = ld_f32(rdram, o + Crawler::hover);
    float r = 0.0f;
    if (clearance > 0.0f) r = hover > 0.0f ? clearance * n.y / hover : c(rdram, 0x8011D264);
    const float one = c(rdram, 0x8011D268);
    float g = one;
    if (!(r <= one)) {
        const float e = r - one;
        g = c(rdram, 0x8011D274) + c(rdram, 0x8011D270) / (c(rdram, 0x8011D26C) * (e * e) + one);
    }
    const float lift = (c(rdram, 0x8011D284) - c(rdram, 0x8011D278) * n.y * (r - c(rdram, 0x8011D280))) +
                       c(rdram, 0x8011D27C) * dot(v, n) * g;
    if (lift > 0.0f) add_scaled(rdram, force, n, lift);

    const V3 w = ld3(rdram, spin);
    const float damp = ld_f32(rdram, o + Crawler::damping);
    V3 torque{gmath::neg(w.x) * damp, 0.0f, gmath::neg(w.z) * damp};
    st3(rdram, m_at, {n.x, n.y + c(rdram, 0x8011D288), n.z});
    call(rdram, ctx, func_80031750, {m_at, m_at});
    const V3 m = ld3(rdram, m_at);
    const V3 X = ld3(rdram, node + 0x18), Z = ld3(rdram, node + 0x30);
    const float wr = g * ld_f32(rdram, o + Crawler::righting);
    torque.x = torque.x - dot(Z, m) * wr;
    torque.z = torque.z + dot(X, m) * wr;
    const float div = ld_f32(rdram, o + Crawler::yaw_div);
    if (div > 0.0f) {
        float y = ld_f32(rdram, body + SimpleBody::turn) - w.y / div;
        if (y < c(rdram, 0x8011D28C)) y = c(rdram, 0x8011D28C);
        if (y > c(rdram, 0x8011D280)) y = c(rdram, 0x8011D280);
        torque.y = y * ld_f32(rdram, o + Crawler::yaw_gain);
    }
    st3(rdram, torque_at, torque);

    // Drive along Z, never into the ground.
    const float sp = ld_f32(rdram, o + Crawler::speed);
    const V3 d{Z.x * sp - v.x, Z.y * sp - v.y, Z.z * sp - v.z};
    const float f = dt != 0.0f ? c(rdram, 0x8011D290) / dt : c(rdram, 0x8011D294);
    V3 a{d.x * f, d.y * f, d.z * f};
    const float an = dot(a, n);
    if (an < 0.0f) a = {a.x - n.x * an, a.y - n.y * an, a.z - n.z * an};
    const float acc = ld_f32(rdram, o + Crawler::accel);
    const float lim = g * acc;
    const float a2 = dot(a, a);
    if (a2 > lim * lim) {
        const float s = c(rdram, 0x8011D298) / gmath::sqrt_of(rdram, ctx, a2);
        a = {a.x * s * g * acc, a.y * s * g * acc, a.z * s * g * acc};
    }
    add_scaled(rdram, force, a, 1.0f);

    const float k = dt * c(rdram, 0x8011D2A0);
    add_scaled(rdram, vel, ld3(rdram, force), k);
    add_scaled(rdram, pos, ld3(rdram, vel), dt);
    add_scaled(rdram, vel, ld3(rdram, force), k);
    v = ld3(rdram, vel);
    const float speed = gmath::sqrt_of(rdram, ctx, dot(v, v));
    st_f32(rdram, o + GameObj::speed, speed);
    st_f32(rdram, o + GameObj::speed_derived, speed > c(rdram, 0x8011D2A4) ? c(rdram, 0x8011D2A8) / speed : c(rdram, 0x8011D2AC));
    const float kr = dt * c(rdram, 0x8011D2B0);
    add_scaled(rdram, spin, torque, kr);
    call(rdram, ctx, ovl1_func_801226D4, {local, local, spin, dt});
    add_scaled(rdram, spin, torque, kr);

    // The six box-face probes into the body's contact record.
    const uint32_t R = body + SimpleBody::contact;
    const uint32_t shape = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
    const V3 lo = ld3(rdram, shape + GraphicsBounds::corner_1), hi = ld3(rdram, shape + GraphicsBounds::corner_2);
    const float half = c(rdram, 0x8011D2B0);
    const V3 cc{(lo.x + hi.x) * half, (lo.y + hi.y) * half, (lo.z + hi.z) * half};
    const V3 probe[6] = {{cc.x, cc.y, hi.z}, {lo.x, cc.y, cc.z}, {hi.x, cc.y, cc.z},
                         {cc.x, cc.y, lo.z}, {cc.x, lo.y, cc.z}, {cc.x, hi.y, cc.z}};
    st_f32(rdram, t_at, dt);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t p = pts + 12 * i;
        st3(rdram, p, probe[i]);
        call(rdram, ctx, func_8003190C, {wp, p, local});
        call(rdram, ctx, ovl1_func_80122574, {pv, p, node});
        if (call_u32(rdram, ctx, ovl1_func_8012D140, {wp, pv, t_at, R + SimpleContact::normal}) != 0) {
            st_u32(rdram, R + 0x00, 1);
            st_u32(rdram, R + 0x04, 0);
            call(rdram, ctx, ovl1_func_80122170, {R + 0x08});
            st_u32(rdram, R + 0x50, ld_u32(rdram, t_at));
            const V3 q = ld3(rdram, pv);
            st3(rdram, R + SimpleContact::relative, {gmath::neg(q.x), gmath::neg(q.y), gmath::neg(q.z)});
            st3(rdram, R + SimpleContact::point, probe[i]);
        }
    }
    dt = ld_f32(rdram, t_at);
    if (ld_u32(rdram, R) != 0) {
        objects::virtual_call(rdram, ctx, o, GameObj::vtable, SimpleObj::slot_contact, {0u, R, 0u});
        call(rdram, ctx, ovl1_func_80121A74, {R});
    }
    for (uint32_t i = 0; i < 0x48; i += 4) st_u32(rdram, body + 4 + i, ld_u32(rdram, o + GameObj::motion + i));
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    if (entry != 0) {
        call(rdram, ctx, func_8003190C, {o + GameObj::position, entry + WorldEntry::centre, local});
    } else {
        StackFrame wf(ctx, 0x48);
        const uint32_t mtx = wf.at(0x18);
        call(rdram, ctx, ovl1_func_8012948C, {mtx, node, 0u});
        call(rdram, ctx, func_8003190C, {o + GameObj::position, node + SceneNode::centre, mtx});
    }

    const bool destroyed = (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0;
    const float burn = ld_f32(rdram, body + SimpleBody::burn_timer);
    if (destroyed && burn > 0.0f) {
        st_f32(rdram, body + SimpleBody::burn_timer, burn - dt);
        const float radius = entry != 0 ? ld_f32(rdram, entry + WorldEntry::radius) : 0.0f;
        const float fr = c(rdram, 0x8011D2B4) * radius;
        float q[6];
        for (float& x : q) x = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {})) * fr / c(rdram, 0x8011D2B8);
        const V3 p = ld3(rdram, o + GameObj::position);
        call(rdram, ctx, ovl1_func_801654B0, {2u, 0u, (p.x + q[0]) - q[1], (p.y + q[2]) - q[3], (p.z + q[4]) - q[5]});
    } else if (destroyed) {
        objects::virtual_call(rdram, ctx, o, GameObj::vtable, SimpleObj::slot_destroyed);
    } else if (ld_u32(rdram, body + SimpleBody::reached) != 0) {
        detonate(rdram, ctx, o, 0x8011D2BC);
    } else {
        const V3 p = ld3(rdram, o + GameObj::position), eye = ld3(rdram, main_view_eye);
        const V3 e{p.x - eye.x, p.y - eye.y, p.z - eye.z};
        if (dot(e, e) < c(rdram, 0x8011D2C0))
            call(rdram, ctx, ovl1_func_801972B8, {o});
        else
            call(rdram, ctx, ovl1_func_80197348, {o});
    }
}

// The class record.
VESK_FUNC(ovl1_func_801971D4) { static_ctor(rdram, ctx, crawler_unit); }
VESK_FUNC(ovl1_func_80197274) { static_dtor(rdram, ctx, crawler_unit); }
VESK_FUNC(ovl1_func_8019769C) { proto_ctor(rdram, ctx, crawler_unit); }
VESK_FUNC(ovl1_func_8019760C) { create_class(rdram, ctx, crawler_unit); }
VESK_FUNC(ovl1_func_801960F0) { ctor(rdram, ctx, crawler_unit); }
// The record's sound id names no sound slot: nothing to detach here.
VESK_FUNC(ovl1_func_80197650) { dtor(rdram, ctx, crawler_unit); }
VESK_FUNC(ovl1_func_801975C8) { create_object(rdram, ctx, crawler_unit); }
