// Missiles and homing missiles: trail-emitting ordnance that turns by its
// angular velocity, pulls its velocity toward its nose, and steers toward
// the target its target query names, within a turn-rate limit.
#include "ingame/ordnance_common.h"

namespace {

using namespace ordnance;
using MC = MissileClass;

constexpr uint32_t speed_numerator = 0x8011DB10, steer_gain = 0x8011DAC0, steer_zero = 0x8011DAC4;

void missile_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t limit_at, uint32_t rate_at) {
    call(rdram, ctx, ovl1_func_801A1358, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, MC::vtable_id);
    st_u8(rdram, p + OrdnanceClass::category, 0x3B);
    st_u16(rdram, p + OrdnanceClass::key, 0x45);
    st_s32(rdram, p + OrdnanceClass::ammo, 10);
    copy_word(rdram, p + MC::turn_limit, limit_at);
    copy_word(rdram, p + MC::align_rate, rate_at);
}

void homing_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t limit_at, uint32_t rate_at) {
    call(rdram, ctx, ovl1_func_8019F1D4, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, MC::homing_vtable);
    st_u8(rdram, p + OrdnanceClass::category, 0x3A);
    st_u16(rdram, p + OrdnanceClass::key, 0x39);
    st_s32(rdram, p + OrdnanceClass::ammo, 10);
    copy_word(rdram, p + MC::turn_limit, limit_at);
    copy_word(rdram, p + MC::align_rate, rate_at);
}

} // namespace

// HomingMissile prototype: static initialiser and finaliser.
VESK_FUNC(ovl1_func_8019E8F0) { homing_prototype(rdram, ctx, MC::homing_prototype, 0x8011DAB0, 0x8011DAB4); }
VESK_FUNC(ovl1_func_8019E958) {
    st_u32(rdram, MC::homing_prototype + OrdnanceClass::vtable, MC::homing_vtable);
    call(rdram, ctx, ovl1_func_8019F110, {MC::homing_prototype, 2u});
}

// Homing target query: also drops a target whose node is not to be targeted (0x400).
VESK_FUNC(ovl1_func_8019E988) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + Missile::target)});
    if (t == 0 || (ld_u32(rdram, ld_u32(rdram, t + GameObj::node) + SceneNode::flags) & 0x400) != 0) {
        st_u32(rdram, o + Missile::target, 0);
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, t);
}

// HomingMissile destructor, constructor and record slot 2.
VESK_FUNC(ovl1_func_8019E9E0) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, Missile::homing_vtable);
    call(rdram, ctx, ovl1_func_8019EEB4, {o, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_8019EA04) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019EF48, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, Missile::homing_vtable);
    ret_u32(ctx, o);
}
VESK_FUNC(ovl1_func_8019EA38) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {Missile::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019EA04, {o, node, r}));
}

// HomingMissileClass: slot 1, destructor, constructor from parameters, prototype constructor.
VESK_FUNC(ovl1_func_8019EA7C) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {MC::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019EB00, {r, p, id}));
}
VESK_FUNC(ovl1_func_8019EADC) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, MC::homing_vtable);
    call(rdram, ctx, ovl1_func_8019F110, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_8019EB00) {
    const uint32_t r = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019F134, {r, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, r + OrdnanceClass::vtable, MC::homing_vtable);
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_8019EB38) {
    const uint32_t p = reg_u32(ctx, a0);
    homing_prototype(rdram, ctx, p, 0x8011DAB8, 0x8011DABC);
    ret_u32(ctx, p);
}

// Steering (a1 frame time as bits): angular velocity toward the target, within the turn limit.
VESK_FUNC(ovl1_func_8019EBA0) {
    const uint32_t o = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    if (!in_flight(rdram, o)) return;
    const uint32_t t = object_call(rdram, ctx, o, Projectile::slot_target);
    const uint32_t spin = o + Projectile::spin;
    if (t == 0) {
        store(rdram, spin, {0.0f, 0.0f, 0.0f});
        return;
    }
    const uint32_t node = node_of(rdram, o);
    StackFrame frame(ctx, 0x28);
    const uint32_t d_at = frame.at(0x18);
    store(rdram, d_at, sub(load(rdram, t + GameObj::position), position(rdram, node)));
    normalise(rdram, ctx, d_at);
    const V3 d = load(rdram, d_at);
    const float gain = ld_f32(rdram, steer_gain);
    float x = dot(row(rdram, node, 0), d) * (gain / dt);
    float y = dot(row(rdram, node, 1), d) * (gain / dt);
    const float limit = ld_f32(rdram, record_of(rdram, o) + MC::turn_limit);
    const float m2 = x * x + y * y;
    if (m2 > limit * limit) {
        const float f = m2 == 0.0f ? ld_f32(rdram, steer_zero) * limit : (gain / gmath::sqrt_of(rdram, ctx, m2)) * limit;
        x = x * f;
        y = y * f;
    }
    store(rdram, spin, {y, gmath::neg(x), 0.0f});
}

// Step (a1 time as bits): velocity pulled toward the nose, the node turned, then the trail step.
VESK_FUNC(ovl1_func_8019ED44) {
    const uint32_t o = reg_u32(ctx, a0), dt_bits = reg_u32(ctx, a1);
    const float dt = std::bit_cast<float>(dt_bits);
    if (in_flight(rdram, o)) {
        const uint32_t r = record_of(rdram, o), node = node_of(rdram, o);
        const float k = dt * ld_f32(rdram, r + MC::align_rate);
        const float speed = ld_f32(rdram, r + OrdnanceClass::speed);
        const V3 fwd = row(rdram, node, 2);
        V3 v = load(rdram, o + Ordnance::velocity);
        v.x = v.x + (fwd.x * speed - v.x) * k;
        v.y = v.y + (fwd.y * speed - v.y) * k;
        v.z = v.z + (fwd.z * speed - v.z) * k;
        store(rdram, o + Ordnance::velocity, v);
        const float s = length(rdram, ctx, v);
        st_f32(rdram, o + Ordnance::speed, s);
        st_f32(rdram, o + Projectile::time_factor, ld_f32(rdram, speed_numerator) / s);
        call(rdram, ctx, ovl1_func_801226D4, {node + SceneNode::local, node + SceneNode::local, o + Projectile::spin, dt_bits});
    }
    call(rdram, ctx, ovl1_func_801A0A10, {o, dt_bits});
}

// Target query: the held handle's object; a stale handle is dropped.
VESK_FUNC(ovl1_func_8019EE48) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + Missile::target)});
    if (t == 0) st_u32(rdram, o + Missile::target, 0);
    ret_u32(ctx, t);
}

// Set target (a0 missile, a1 GameObj or 0): its handle, 0 for none or a serial of 0.
VESK_FUNC(ovl1_func_8019EE7C) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    uint32_t h = 0;
    if (g != 0) {
        const uint32_t serial = ld_u32(rdram, g + GameObj::serial);
        if (serial != 0) h = (serial << GameObj::serial_shift) | (ld_u32(rdram, g + GameObj::slot) & GameObj::slot_mask);
    }
    st_u32(rdram, o + Missile::target, h);
}

// Missile destructor, retire, launch and constructor.
VESK_FUNC(ovl1_func_8019EEB4) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, Missile::vtable_id);
    call(rdram, ctx, ovl1_func_801A0F98, {o, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_8019EED8) { call(rdram, ctx, ovl1_func_801A0FBC, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_8019EF08) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A0FE8, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Missile::target, 0);
}
VESK_FUNC(ovl1_func_8019EF48) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A1020, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, Missile::vtable_id);
    st_u32(rdram, o + Missile::target, 0);
    ret_u32(ctx, o);
}

// Missile prototype: static initialiser and finaliser.
VESK_FUNC(ovl1_func_8019EF80) { missile_prototype(rdram, ctx, MC::prototype, 0x8011DB38, 0x8011DB3C); }
VESK_FUNC(ovl1_func_8019EFE8) {
    st_u32(rdram, MC::prototype + OrdnanceClass::vtable, MC::vtable_id);
    call(rdram, ctx, ovl1_func_801A1334, {MC::prototype, 2u});
}

// Missile record slot 2 and slot 1.
VESK_FUNC(ovl1_func_8019F018) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {Missile::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019EF48, {o, node, r}));
}
VESK_FUNC(ovl1_func_8019F05C) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {MC::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019F134, {r, p, id}));
}

// MissileClass destructor, constructor from parameters (tags 0x66, 0xD3) and prototype constructor.
VESK_FUNC(ovl1_func_8019F110) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, MC::vtable_id);
    call(rdram, ctx, ovl1_func_801A1334, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_8019F134) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_801A1090, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, MC::vtable_id);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0x66u, r + MC::turn_limit, ld_u32(rdram, p + MC::turn_limit)});
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0xD3u, r + MC::align_rate, ld_u32(rdram, p + MC::align_rate)});
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    st_f32(rdram, r + MC::align_rate, ld_f32(rdram, r + MC::align_rate) / ld_f32(rdram, r + OrdnanceClass::speed));
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_8019F1D4) {
    const uint32_t p = reg_u32(ctx, a0);
    missile_prototype(rdram, ctx, p, 0x8011DB40, 0x8011DB44);
    ret_u32(ctx, p);
}
