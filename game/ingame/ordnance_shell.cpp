// Shells and bouncing bombs: the shell is a trail-emitting class of its own
// defaults; the bomb falls, spins, bounces off the ground and some objects,
// comes to rest and lies on the slope until its time runs out.
#include "ingame/ordnance_common.h"

namespace {

using namespace ordnance;
using TC = TrailOrdnanceClass;

constexpr uint32_t gravity = 0x8011DA04, spin_min_speed = 0x8011DA08, spin_numerator = 0x8011DA0C,
                   spin_slow = 0x8011DA10, ground_slack = 0x8011DA00;
constexpr uint32_t ground_keep = 0x8011D800, ground_push = 0x8011D804, ground_spin = 0x8011D808,
                   ground_rest = 0x8011D80C, object_keep = 0x8011D810, object_spin_rest = 0x8011D814;

void shell_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t life_at, uint32_t speed_at) {
    call(rdram, ctx, ovl1_func_801A1358, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, Shell::class_vtable);
    st_u8(rdram, p + OrdnanceClass::category, 0x39);
    st_u16(rdram, p + OrdnanceClass::key, 0x32);
    st_s32(rdram, p + OrdnanceClass::ammo, 10);
    st_s32(rdram, p + OrdnanceClass::damage + 4, 500);
    copy_word(rdram, p + OrdnanceClass::lifetime, life_at);
    copy_word(rdram, p + OrdnanceClass::speed, speed_at);
}

bool bouncing_kind(int32_t k) { return k == 2 || k == 5 || k == 7; }

} // namespace

// Shell: launch and retire are the trail's.
VESK_FUNC(ovl1_func_8019E64C) { call(rdram, ctx, ovl1_func_801A0FBC, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_8019E668) {
    call(rdram, ctx, ovl1_func_801A0FE8, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
}

// Shell destructor (a1 flags).
VESK_FUNC(ovl1_func_8019E684) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, Shell::vtable_id);
    call(rdram, ctx, ovl1_func_801A0F98, {o, reg_u32(ctx, a1)});
}

// Shell constructor (a0 object, a1 node, a2 record).
VESK_FUNC(ovl1_func_8019E6A8) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A1020, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, Shell::vtable_id);
    ret_u32(ctx, o);
}

// Shell prototype: static initialiser and finaliser.
VESK_FUNC(ovl1_func_8019E6E0) { shell_prototype(rdram, ctx, Shell::prototype, 0x8011DA38, 0x8011DA3C); }
VESK_FUNC(ovl1_func_8019E750) {
    st_u32(rdram, Shell::prototype + OrdnanceClass::vtable, Shell::class_vtable);
    call(rdram, ctx, ovl1_func_801A1334, {Shell::prototype, 2u});
}

// Shell record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_8019E780) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {TrailOrdnance::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019E6A8, {o, node, r}));
}
VESK_FUNC(ovl1_func_8019E7C4) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {TC::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019E848, {r, p, id}));
}

// Shell record destructor, constructor from parameters and prototype constructor.
VESK_FUNC(ovl1_func_8019E824) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, Shell::class_vtable);
    call(rdram, ctx, ovl1_func_801A1334, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_8019E848) {
    const uint32_t r = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A1090, {r, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, r + OrdnanceClass::vtable, Shell::class_vtable);
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_8019E880) {
    const uint32_t p = reg_u32(ctx, a0);
    shell_prototype(rdram, ctx, p, 0x8011DA40, 0x8011DA44);
    ret_u32(ctx, p);
}

// Contact detonation (a0 ordnance, a1 hit GameObj): onto the ground when below it, then the detonation.
VESK_FUNC(ovl1_func_8019E470) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o);
    const V3 p = position(rdram, node);
    const float h = call_f32(rdram, ctx, ovl1_func_8012E09C, {p.x, p.z});
    if (h + ld_f32(rdram, ground_slack) > p.y) {
        st_f32(rdram, node + SceneNode::position + 4, h);
        call(rdram, ctx, ovl1_func_80130DE4, {p.x, p.z, 3.0f});
    }
    call(rdram, ctx, ovl1_func_8019CF74, {o, g});
}

// Airborne motion (a0 bomb, a1 time as bits): gravity either side of the trail step, then the spin.
VESK_FUNC(ovl1_func_8019E510) {
    const uint32_t o = reg_u32(ctx, a0), t_bits = reg_u32(ctx, a1);
    const float t = std::bit_cast<float>(t_bits);
    const uint32_t node = node_of(rdram, o);
    const uint32_t vy = o + Ordnance::velocity + 4;
    const float g = t * ld_f32(rdram, gravity);
    st_f32(rdram, vy, ld_f32(rdram, vy) - g);
    call(rdram, ctx, ovl1_func_801A0A10, {o, t_bits});
    st_f32(rdram, vy, ld_f32(rdram, vy) - g);
    const V3 vel = load(rdram, o + Ordnance::velocity);
    const float speed = length(rdram, ctx, vel);
    st_f32(rdram, o + Ordnance::speed, speed);
    st_f32(rdram, o + Projectile::time_factor,
           speed > ld_f32(rdram, spin_min_speed) ? ld_f32(rdram, spin_numerator) / speed : ld_f32(rdram, spin_slow));
    const float w = ld_f32(rdram, o + Projectile::time_factor);
    const float a = w * dot(row(rdram, node, 0), vel);
    const float b = gmath::neg(w) * dot(row(rdram, node, 1), vel);
    StackFrame frame(ctx, 0x48);
    const uint32_t rot = frame.at(0x18);
    for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, rot + i, 0);
    call(rdram, ctx, func_80032204, {rot, bits(b), bits(a)});
    call(rdram, ctx, func_8003137C, {node + SceneNode::local, rot, node + SceneNode::local});
}

// Bomb impact (a1 hit GameObj or 0): a bounce off the ground or objects of kinds 2, 5 and 7, else detonation.
VESK_FUNC(ovl1_func_8019C250) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o);
    if (g != 0 && !bouncing_kind(ld_s32(rdram, ld_u32(rdram, g + GameObj::node) + SceneNode::kind))) {
        call(rdram, ctx, ovl1_func_8019E470, {o, g});
        return;
    }
    StackFrame frame(ctx, 0x28);
    const uint32_t n_at = frame.at(0x18);
    const V3 p = position(rdram, node);
    V3 vel = load(rdram, o + Ordnance::velocity);
    float k, s, q, rest;
    if (g != 0) {
        store(rdram, n_at, sub(p, load(rdram, g + GameObj::position)));
        normalise(rdram, ctx, n_at);
        k = ld_f32(rdram, object_keep);
        s = gmath::neg(dot(vel, load(rdram, n_at)));
        q = rest = ld_f32(rdram, object_spin_rest);
    } else {
        call(rdram, ctx, ovl1_func_8012E1BC, {n_at, bits(p.x), bits(p.z)});
        k = ld_f32(rdram, ground_keep);
        s = gmath::neg(ld_f32(rdram, ground_push)) * dot(vel, load(rdram, n_at));
        q = ld_f32(rdram, ground_spin);
        rest = ld_f32(rdram, ground_rest);
    }
    const V3 n = load(rdram, n_at);
    for (int i = 0; i < 2; ++i) vel = add(scale(vel, k), scale(n, s));
    store(rdram, o + Ordnance::velocity, vel);
    const float speed = length(rdram, ctx, vel);
    st_f32(rdram, o + Ordnance::speed, speed);
    st_f32(rdram, o + Projectile::time_factor, q / speed);
    if (speed < rest)
        clear_flags(rdram, node, Projectile::flag_in_flight);
    else
        call(rdram, ctx, func_80036DC0, {node + SceneNode::local, 0x4Du, 0u, 0x50u, 0u, bits(q), 200u});
}

// Bomb step (a1 time as bits): flying or resting, then the end of its time.
VESK_FUNC(ovl1_func_8019C628) {
    const uint32_t o = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t node = node_of(rdram, o);
    const float life = ld_f32(rdram, o + Ordnance::life);
    const float t = dt < life ? dt : life;
    if (in_flight(rdram, o)) {
        call(rdram, ctx, ovl1_func_8019E510, {o, bits(t)});
    } else {
        StackFrame frame(ctx, 0x38);
        const uint32_t h_at = frame.at(0x18), n_at = frame.at(0x1C), fwd = frame.at(0x28);
        const V3 p = position(rdram, node);
        const float h = call_f32(rdram, ctx, ovl1_func_8012E2DC, {p.x, p.z, h_at, n_at});
        store(rdram, fwd, row(rdram, node, 2));
        call(rdram, ctx, func_800319A0, {node + SceneNode::local, n_at, fwd});
        store(rdram, node + SceneNode::position, {p.x, h, p.z});
    }
    if (ld_f32(rdram, o + Ordnance::life) <= 0.0f) {
        start_effect(rdram, ctx, ld_u32(rdram, record_of(rdram, o) + OrdnanceClass::effect), node + SceneNode::local,
                     ld_u32(rdram, o + Ordnance::owner));
        set_flags(rdram, node, SceneNode::flag_destroyed);
    }
}

// Bomb prototype: static initialiser and finaliser.
VESK_FUNC(ovl1_func_8019C5B0) { call(rdram, ctx, ovl1_func_8019C94C, {Shell::bomb_prototype}); }
VESK_FUNC(ovl1_func_8019C5F8) {
    st_u32(rdram, Shell::bomb_prototype + OrdnanceClass::vtable, Shell::bomb_class_vtable);
    call(rdram, ctx, ovl1_func_8019E824, {Shell::bomb_prototype, 2u});
}

// Bomb retire and launch: the shell's.
VESK_FUNC(ovl1_func_8019C748) { call(rdram, ctx, ovl1_func_8019E64C, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_8019C764) {
    call(rdram, ctx, ovl1_func_8019E668, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
}

// Bomb destructor and constructor.
VESK_FUNC(ovl1_func_8019C780) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, Shell::bomb_vtable);
    call(rdram, ctx, ovl1_func_8019E684, {o, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_8019C7A4) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019E6A8, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, Shell::bomb_vtable);
    ret_u32(ctx, o);
}

// Bomb record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_8019C7D8) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {TrailOrdnance::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019C7A4, {o, node, r}));
}
VESK_FUNC(ovl1_func_8019C81C) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {Shell::bomb_class_size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019C8D0, {r, p, id}));
}

// Bomb record destructor, constructor from parameters (tag 0xCF) and prototype constructor.
VESK_FUNC(ovl1_func_8019C8AC) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, Shell::bomb_class_vtable);
    call(rdram, ctx, ovl1_func_8019E824, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_8019C8D0) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_8019E848, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, Shell::bomb_class_vtable);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174230,
         {cursor, 0xCFu, r + Shell::bomb_param, static_cast<uint32_t>(ld_u16(rdram, p + Shell::bomb_param))});
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_8019C94C) {
    const uint32_t p = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019E880, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, Shell::bomb_class_vtable);
    st_u8(rdram, p + OrdnanceClass::category, 0x36);
    st_u16(rdram, p + OrdnanceClass::key, 0x1E);
    st_u16(rdram, p + Shell::bomb_param, 0);
    ret_u32(ctx, p);
}
