// Pulse projectile: a projectile with a collision radius and a counter of
// whole intervals flown, up to its class's count.
#include "ingame/ordnance_common.h"

namespace {

using namespace ordnance;
using PC = PulseProjectileClass;

void pulse_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t radius_at, uint32_t interval_at) {
    call(rdram, ctx, ovl1_func_8019DFB0, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, PC::vtable_id);
    st_u8(rdram, p + OrdnanceClass::category, 0x38);
    st_u16(rdram, p + OrdnanceClass::key, 0x20);
    copy_word(rdram, p + PC::radius, radius_at);
    copy_word(rdram, p + PC::interval, interval_at);
    st_s32(rdram, p + PC::first, 0);
    st_s32(rdram, p + PC::last, 0);
}

} // namespace

// Static initialiser of the prototype.
VESK_FUNC(ovl1_func_8019E020) { pulse_prototype(rdram, ctx, PC::prototype, 0x8011D9A8, 0x8011D9AC); }

// Static finaliser of the prototype.
VESK_FUNC(ovl1_func_8019E088) {
    st_u32(rdram, PC::prototype + OrdnanceClass::vtable, PC::vtable_id);
    call(rdram, ctx, ovl1_func_8019DF54, {PC::prototype, 2u});
}

VESK_FUNC(ovl1_func_8019E0B8) {}

// Step (a1 time as bits): the projectile's flight, then the interval counter.
VESK_FUNC(ovl1_func_8019E0C0) {
    const uint32_t o = reg_u32(ctx, a0), dt_bits = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_8019CE14, {o, dt_bits});
    const uint32_t r = record_of(rdram, o);
    float acc = ld_f32(rdram, o + PulseProjectile::elapsed) + std::bit_cast<float>(dt_bits);
    int32_t n = ld_s32(rdram, o + PulseProjectile::counter);
    const int32_t last = ld_s32(rdram, r + PC::last);
    const float interval = ld_f32(rdram, r + PC::interval);
    while (n < last && acc >= interval) {
        ++n;
        acc = acc - interval;
    }
    st_s32(rdram, o + PulseProjectile::counter, n);
    st_f32(rdram, o + PulseProjectile::elapsed, acc);
}

// Retire: the projectile's.
VESK_FUNC(ovl1_func_8019E14C) { call(rdram, ctx, ovl1_func_8019DD90, {reg_u32(ctx, a0)}); }

// Launch: the projectile's, then the counter from the record's first value.
VESK_FUNC(ovl1_func_8019E168) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019C990, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_f32(rdram, o + PulseProjectile::elapsed, 0.0f);
    st_s32(rdram, o + PulseProjectile::counter, ld_s32(rdram, record_of(rdram, o) + PC::first));
}

// Destructor (a1 flags).
VESK_FUNC(ovl1_func_8019E19C) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, PulseProjectile::vtable_id);
    call(rdram, ctx, ovl1_func_8019DDAC, {o, reg_u32(ctx, a1)});
}

// Constructor (a0 object, a1 node, a2 record): the node takes the record's radius.
VESK_FUNC(ovl1_func_8019E1C0) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), r = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8019DDD0, {o, node, r});
    st_u32(rdram, o + Ordnance::vtable, PulseProjectile::vtable_id);
    copy_word(rdram, node + SceneNode::radius, r + PC::radius);
    ret_u32(ctx, o);
}

// Record slot 2 (a0 record, a1 node).
VESK_FUNC(ovl1_func_8019E214) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {PulseProjectile::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019E1C0, {o, node, r}));
}

// Record slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_8019E258) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {PC::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019E34C, {r, p, id}));
}

// Record destructor (a1 flags).
VESK_FUNC(ovl1_func_8019E328) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, PC::vtable_id);
    call(rdram, ctx, ovl1_func_8019DF54, {r, reg_u32(ctx, a1)});
}

// Record constructor from parameters: radius, interval and the count.
VESK_FUNC(ovl1_func_8019E34C) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8019DF78, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, PC::vtable_id);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), count = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id & 0xFFFFu});
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0xD0u, r + PC::radius, ld_u32(rdram, p + PC::radius)});
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0x12u, r + PC::interval, ld_u32(rdram, p + PC::interval)});
    call(rdram, ctx, ovl1_func_80174424, {cursor, 0xD2u, count, 0u});
    st_s32(rdram, r + PC::first, 0);
    st_u32(rdram, r + PC::last, add32(add32(ld_u32(rdram, r + PC::first), ld_u32(rdram, count)), 0xFFFFFFFFu));
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}

// Prototype constructor.
VESK_FUNC(ovl1_func_8019E408) {
    const uint32_t p = reg_u32(ctx, a0);
    pulse_prototype(rdram, ctx, p, 0x8011D9B0, 0x8011D9B4);
    ret_u32(ctx, p);
}
