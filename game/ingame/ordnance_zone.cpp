// Zone-hit ordnance: a projectile whose impact first tests whether the struck
// object's attachment point lies in an ellipsoid ahead of it and, when it does,
// tells the object (its slot 33) before the ordinary detonation.
#include "ingame/ordnance_common.h"

namespace {

using namespace ordnance;
using ZC = ZoneOrdnanceClass;

constexpr uint32_t zone_limit = 0x8011DD40;
constexpr uint32_t slot_admits_zone = 7, slot_zone_hit = 33;

void zone_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t depth_at, uint32_t width_at) {
    call(rdram, ctx, ovl1_func_8019DFB0, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, ZC::vtable_id);
    st_u8(rdram, p + OrdnanceClass::category, 0x3F);
    st_u16(rdram, p + OrdnanceClass::key, 0x43);
    copy_word(rdram, p + ZC::depth, depth_at);
    copy_word(rdram, p + ZC::half_width, width_at);
}

// Whether the struck object's attachment point lies in the zone ahead of the projectile.
bool in_zone(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t g) {
    const uint32_t e = ld_u32(rdram, g + GameObj::entry);
    if (e == 0) return false; // nothing to place the point by
    const uint32_t node = node_of(rdram, o), r = record_of(rdram, o);
    StackFrame frame(ctx, 0x90);
    const uint32_t inv = frame.at(0x18), world = frame.at(0x48), local = frame.at(0x78);
    call(rdram, ctx, func_80031860, {inv, node + SceneNode::local});
    const uint32_t m = ld_u32(rdram, e + WorldEntry::node);
    call(rdram, ctx, ovl1_func_8012948C, {world, m, 0u});
    call(rdram, ctx, ovl1_func_80126350, {world, m});
    call(rdram, ctx, func_8003190C, {local, world + 0x24, inv});
    const V3 q = load(rdram, local);
    if (q.z <= 0.0f) return false;
    const float w = ld_f32(rdram, r + ZC::half_width), d = ld_f32(rdram, r + ZC::depth);
    const float a = q.x / w, b = q.y / w, c = q.z / d;
    return (a * a + b * b) + c * c < ld_f32(rdram, zone_limit);
}

} // namespace

// Impact (a1 struck GameObj, 0 for the terrain).
VESK_FUNC(ovl1_func_801A26B0) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g != 0 && game_object_call(rdram, ctx, g, slot_admits_zone) != 0 && in_zone(rdram, ctx, o, g))
        game_object_call(rdram, ctx, g, slot_zone_hit);
    call(rdram, ctx, ovl1_func_8019CF74, {o, g});
}

// Static initialiser and finaliser of the prototype.
VESK_FUNC(ovl1_func_801A2804) { zone_prototype(rdram, ctx, ZC::prototype, 0x8011DD9C, 0x8011DDA0); }
VESK_FUNC(ovl1_func_801A2864) {
    st_u32(rdram, ZC::prototype + OrdnanceClass::vtable, ZC::vtable_id);
    call(rdram, ctx, ovl1_func_8019DF54, {ZC::prototype, 2u});
}

// Retire and launch: the projectile's.
VESK_FUNC(ovl1_func_801A2894) { call(rdram, ctx, ovl1_func_8019DD90, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_801A28B0) {
    call(rdram, ctx, ovl1_func_8019C990, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
}

// Destructor and constructor.
VESK_FUNC(ovl1_func_801A28CC) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, ZC::object_vtable);
    call(rdram, ctx, ovl1_func_8019DDAC, {o, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A28F0) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019DDD0, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, ZC::object_vtable);
    ret_u32(ctx, o);
}

// Record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A2924) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {Projectile::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A28F0, {o, node, r}));
}
VESK_FUNC(ovl1_func_801A2968) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {ZC::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A2A30, {r, p, id}));
}

// Record destructor, constructor from parameters (tags 0xE5, 0xE6) and prototype constructor.
VESK_FUNC(ovl1_func_801A2A0C) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, ZC::vtable_id);
    call(rdram, ctx, ovl1_func_8019DF54, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A2A30) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_8019DF78, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, ZC::vtable_id);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0xE5u, r + ZC::depth, ld_u32(rdram, p + ZC::depth)});
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0xE6u, r + ZC::half_width, ld_u32(rdram, p + ZC::half_width)});
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_801A2AC0) {
    const uint32_t p = reg_u32(ctx, a0);
    zone_prototype(rdram, ctx, p, 0x8011DDA4, 0x8011DDA8);
    ret_u32(ctx, p);
}
