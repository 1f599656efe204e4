// The simple objects' motion step: hovering over the terrain, falling and
// tumbling, or steering down like a small vehicle, by the body's flags.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/simple_objects.h"

namespace {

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
V3 plus_scaled(V3 a, V3 b, float k) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }
float c(uint8_t* rdram, uint32_t at) { return ld_f32(rdram, at); }

// a += k * b for vectors in console memory
void add_scaled(uint8_t* rdram, uint32_t a, V3 b, float k) { st3(rdram, a, plus_scaled(ld3(rdram, a), b, k)); }

} // namespace

VESK_FUNC(ovl1_func_80194860) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t dt_bits = reg_u32(ctx, a1);
    const float dt = bits_to_f32(dt_bits);
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    if ((ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0) {
        objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_remove);
        return;
    }
    const uint32_t body = ld_u32(rdram, o + SimpleObj::body);
    if (body == 0) return; // a node kind without a body record has nothing to move
    const uint32_t force = o + SimpleObj::force, spin = o + SimpleObj::spin, vel = o + GameObj::velocity;
    const uint32_t pos = node + SceneNode::position, local = node + SceneNode::local;
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    const uint32_t centre_at = entry != 0 ? entry + WorldEntry::centre : node + SceneNode::centre;
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, force + 4 * i, ld_u32(rdram, SimpleObj::gravity + 4 * i));
    V3 torque{0.0f, 0.0f, 0.0f};

    StackFrame frame(ctx, 0x98);
    const uint32_t h_at = frame.at(0x18), n_at = frame.at(0x1C), m_at = frame.at(0x28), t_at = frame.at(0x34);
    const uint32_t pts = frame.at(0x38), wp = frame.at(0x80), pv = frame.at(0x8C);
    call(rdram, ctx, ovl1_func_8012E2DC, {ld_f32(rdram, pos), ld_f32(rdram, pos + 8), h_at, n_at});
    const float h = ld_f32(rdram, h_at);
    const V3 n = ld3(rdram, n_at);
    const V3 X = ld3(rdram, node + 0x18), Z = ld3(rdram, node + 0x30);
    uint32_t flags = ld_u32(rdram, body + SimpleBody::flags);

    if ((flags & SimpleBody::flag_airborne) == 0) {
        const float s = ld_f32(rdram, body + SimpleBody::turn);
        st3(rdram, m_at, {n.x, n.y + c(rdram, 0x8011D020), n.z});
        call(rdram, ctx, func_80031750, {m_at, m_at});
        const V3 m = ld3(rdram, m_at);
        const V3 w = ld3(rdram, spin);
        const float kd = gmath::neg(c(rdram, 0x8011D024));
        torque = {kd * w.x, kd * w.y, kd * w.z};
        torque.x = torque.x - c(rdram, 0x8011D028) * dot(Z, m);
        torque.z = torque.z + c(rdram, 0x8011D028) * dot(X, m);
        const float y = ld_f32(rdram, pos + 4);
        const float lift = c(rdram, 0x8011D034) - c(rdram, 0x8011D030) * ((y - c(rdram, 0x8011D02C)) - h) * n.y;
        if (lift > 0.0f) add_scaled(rdram, force, n, lift);
        add_scaled(rdram, force, ld3(rdram, vel), gmath::neg(c(rdram, 0x8011D038)));
        torque.y = torque.y + s * c(rdram, 0x8011D03C);
        const float k = dt * c(rdram, 0x8011D040);
        add_scaled(rdram, spin, torque, k);
        call(rdram, ctx, ovl1_func_801226D4, {local, local, spin, dt_bits});
        add_scaled(rdram, spin, torque, k);
        add_scaled(rdram, vel, ld3(rdram, force), k);
        // only the height moves: the horizontal velocity is damped but kept
        st_f32(rdram, pos + 4, ld_f32(rdram, pos + 4) + dt * ld_f32(rdram, vel + 4));
        add_scaled(rdram, vel, ld3(rdram, force), k);
        const V3 v = ld3(rdram, vel);
        const float speed = gmath::sqrt_of(rdram, ctx, dot(v, v));
        st_f32(rdram, o + GameObj::speed, speed);
        st_f32(rdram, o + GameObj::speed_derived,
               speed > c(rdram, 0x8011D048) ? c(rdram, 0x8011D02C) / speed : c(rdram, 0x8011D044));
    } else {
        const V3 v = ld3(rdram, vel);
        if ((flags & SimpleBody::flag_steered) != 0) {
            const float fwd = ld_u32(rdram, body + SimpleBody::full_forward) != 0 ? c(rdram, 0x8011CFD4)
                                                                                    : ld_f32(rdram, body + SimpleBody::forward);
            const float lat = ld_f32(rdram, body + SimpleBody::lateral), turn = ld_f32(rdram, body + SimpleBody::turn);
            const float cap = c(rdram, 0x8011CFD8);
            const float qq = fwd * fwd + lat * lat;
            const float q = qq < cap ? qq : cap;
            const V3 w = ld3(rdram, spin);
            torque.x = (gmath::neg(w.x) - c(rdram, 0x8011CFDC) * Z.y) - fwd;
            torque.z = (gmath::neg(w.z) + c(rdram, 0x8011CFDC) * X.y) + lat;
            float yaw = turn - w.y / (c(rdram, 0x8011CFE4) + c(rdram, 0x8011CFE0) * q);
            if (yaw < c(rdram, 0x8011CFE8)) yaw = c(rdram, 0x8011CFE8);
            if (yaw > cap) yaw = cap;
            torque.y = 2.0f * yaw;
            const float gain = fwd > 0.0f ? c(rdram, 0x8011CFF0) : c(rdram, 0x8011CFEC);
            const float fz = fwd * gain, fx = lat * c(rdram, 0x8011CFF4);
            const V3 tv{Z.x * fz + X.x * fx, Z.y * fz + X.y * fx, Z.z * fz + X.z * fx};
            // a zero time step gives no steering (the division is open)
            if (dt != 0.0f) {
                const float r = c(rdram, 0x8011CFF8) / dt;
                V3 a{(tv.x - v.x) * r, 0.0f * r, (tv.z - v.z) * r};
                const float a2 = dot(a, a);
                if (a2 > c(rdram, 0x8011CFFC)) {
                    const float len = gmath::sqrt_of(rdram, ctx, a2);
                    const float sc = c(rdram, 0x8011CFF8) / len;
                    const float k0 = c(rdram, 0x8011D000);
                    a = {a.x * sc * k0, a.y * sc * k0, a.z * sc * k0};
                }
                add_scaled(rdram, force, a, 1.0f);
            }
            if (v.y < 0.0f) st_f32(rdram, force + 4, ld_f32(rdram, force + 4) + c(rdram, 0x8011D008) * v.y * v.y);
        } else if ((flags & SimpleBody::flag_armed) != 0) {
            if (v.y < c(rdram, 0x8011CFD0)) {
                flags = (flags & ~0x9u) | SimpleBody::flag_steered;
                st_u32(rdram, body + SimpleBody::flags, flags);
            }
        }

        // The six box-face probes, all before any motion; t ends at the earliest hit.
        const uint32_t shape = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
        const V3 lo = ld3(rdram, shape + GraphicsBounds::corner_1), hi = ld3(rdram, shape + GraphicsBounds::corner_2);
        const float half = c(rdram, 0x8011D00C);
        const V3 cc{(lo.x + hi.x) * half, (lo.y + hi.y) * half, (lo.z + hi.z) * half};
        const V3 probe[6] = {{cc.x, cc.y, hi.z}, {lo.x, cc.y, cc.z}, {hi.x, cc.y, cc.z},
                             {cc.x, cc.y, lo.z}, {cc.x, lo.y, cc.z}, {cc.x, hi.y, cc.z}};
        st_f32(rdram, t_at, dt);
        bool hit = false;
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t p = pts + 12 * i;
            st3(rdram, p, probe[i]);
            call(rdram, ctx, func_8003190C, {wp, p, local});
            call(rdram, ctx, ovl1_func_80122574, {pv, p, node});
            if (call_u32(rdram, ctx, ovl1_func_8012D140, {wp, pv, t_at, 0u}) != 0) hit = true;
        }
        if (hit) {
            flags = ld_u32(rdram, body + SimpleBody::flags);
            if ((flags & SimpleBody::flag_steered) != 0) flags &= ~(SimpleBody::flag_steered | SimpleBody::flag_armed);
            st_u32(rdram, body + SimpleBody::flags, flags & ~SimpleBody::flag_airborne);
        }
        const uint32_t t_bits = ld_u32(rdram, t_at);
        const float t = bits_to_f32(t_bits);

        // Turn about the bounding centre.
        call(rdram, ctx, func_80031658, {m_at, centre_at, local});
        add_scaled(rdram, pos, ld3(rdram, m_at), 1.0f);
        const float k = t * c(rdram, 0x8011D010);
        add_scaled(rdram, spin, torque, k);
        call(rdram, ctx, ovl1_func_801226D4, {local, local, spin, t_bits});
        add_scaled(rdram, spin, torque, k);
        call(rdram, ctx, func_80031658, {m_at, centre_at, local});
        const V3 w2 = ld3(rdram, m_at), p0 = ld3(rdram, pos);
        st3(rdram, pos, {p0.x - w2.x, p0.y - w2.y, p0.z - w2.z});

        add_scaled(rdram, vel, ld3(rdram, force), k);
        add_scaled(rdram, pos, ld3(rdram, vel), t);
        add_scaled(rdram, vel, ld3(rdram, force), k);
        const V3 v2 = ld3(rdram, vel);
        const float speed = gmath::sqrt_of(rdram, ctx, dot(v2, v2));
        st_f32(rdram, o + GameObj::speed, speed);
        st_f32(rdram, o + GameObj::speed_derived,
               speed > c(rdram, 0x8011D014) ? c(rdram, 0x8011D018) / speed : c(rdram, 0x8011D01C));
    }

    st_u8(rdram, node + SceneNode::mode, (ld_u32(rdram, body + SimpleBody::flags) & SimpleBody::flag_steered) != 0 ? 6 : 0);
    if (entry != 0) {
        call(rdram, ctx, func_8003190C, {o + GameObj::position, entry + WorldEntry::centre, local});
    } else {
        StackFrame wf(ctx, 0x48);
        const uint32_t mtx = wf.at(0x18);
        call(rdram, ctx, ovl1_func_8012948C, {mtx, node, 0u});
        call(rdram, ctx, func_8003190C, {o + GameObj::position, node + SceneNode::centre, mtx});
    }
}

// The table's entry one word before the step: s4 comes back holding the byte at v0 + 0x4E13.
VESK_FUNC(ovl1_func_8019485C) {
    const uint32_t byte_at = add32(reg_u32(ctx, v0), 0x4E13);
    const int32_t b = ld_s8(rdram, byte_at);
    ovl1_func_80194860(rdram, ctx);
    set_reg(ctx, s4, static_cast<uint32_t>(b));
}
