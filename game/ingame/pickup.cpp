// Pickups: simple objects that resupply, repair or arm the craft that drives
// into them, then vanish; a refused one stays and says so.
#include "translated_functions.h"

#include "ingame/object_class_unit.h"
#include "ingame/object_support.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/simple_objects.h"

namespace {

using namespace class_units;

constexpr ProtoValue weapon_values[] = {{Pickup::weapon_class, 4, 0}};
constexpr Unit weapon_unit{.vtable = Pickup::class_vtable, .prototype = Pickup::class_prototype,
                           .parent_proto = ovl1_func_8017E22C, .parent_ctor = ovl1_func_8017E19C,
                           .parent_dtor = ovl1_func_8017E178, .category = 0x31, .key = 0x0A, .values = weapon_values,
                           .record_size = Pickup::class_size, .object_size = SimpleObj::size,
                           .object_ctor = ovl1_func_80195DCC};

constexpr uint8_t category_no_weapons = 0x0B;
constexpr uint32_t kind_any = 0x46;
constexpr uint32_t weapon_rank = 0x1C;  // s32 of a weapon class record
constexpr uint32_t weapon_kind = 0x20;  // u32
constexpr uint32_t weapon_field = 0x10; // u16 copied to the pickup class +0x34
constexpr uint32_t pickup_field = 0x34; // u16

uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }

void mark_taken(uint8_t* rdram, CpuContext* ctx, uint32_t pickup) {
    call(rdram, ctx, ovl1_func_8012917C, {node_of(rdram, pickup), SceneNode::flag_destroyed});
}

void sound_at(uint8_t* rdram, CpuContext* ctx, uint32_t toucher, uint32_t id, uint32_t k) {
    call(rdram, ctx, func_8003707C, {toucher + GameObj::position, id, 0u, 0x50u, 0u, ld_u32(rdram, k), 0xC8u});
}

void refuse_on_owner(uint8_t* rdram, CpuContext* ctx, uint32_t pickup, uint32_t k) {
    const uint32_t owner = ld_u32(rdram, node_of(rdram, pickup) + SceneNode::object);
    if (owner != 0) call(rdram, ctx, ovl1_func_801AF48C, {owner, 0x5Eu, 0u, 0x50u, 0u, ld_u32(rdram, k), 0xC8u});
}

void pickup_ctor(uint8_t* rdram, CpuContext* ctx, uint32_t vtable) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80195A98, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, vtable);
    ret_u32(ctx, o);
}

void pickup_dtor(uint8_t* rdram, CpuContext* ctx, uint32_t vtable) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, vtable);
    call(rdram, ctx, ovl1_func_80195A44, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// The record's own steps: the weapon class named by tag 0x25, and its +0x10 over ours.
uint32_t weapon_class_ctor(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t p, uint32_t id) {
    call(rdram, ctx, ovl1_func_8017E19C, {r, p, id});
    st_u32(rdram, r + ObjClassInfo::vtable, Pickup::class_vtable);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), local = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    st_u16(rdram, local, 0);
    call(rdram, ctx, ovl1_func_80174230, {cursor, 0x25u, local, 0u});
    const uint32_t wid = ld_u16(rdram, local);
    if (wid != 0) {
        const uint32_t w = call_u32(rdram, ctx, ovl1_func_801AC098, {wid});
        st_u32(rdram, r + Pickup::weapon_class, w);
        if (w != 0) {
            const uint16_t f = ld_u16(rdram, w + weapon_field);
            if (f != 0) st_u16(rdram, r + pickup_field, f);
        }
    } else {
        st_u32(rdram, r + Pickup::weapon_class, ld_u32(rdram, p + Pickup::weapon_class));
    }
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    return r;
}

} // namespace

// Ammunition: only a craft with weapon mounts and room for more takes it.
VESK_FUNC(ovl1_func_801940D0) {
    const uint32_t p = reg_u32(ctx, a0), t = reg_u32(ctx, a1);
    if (ld_u32(rdram, t + GameObj::weapons) != 0 && ld_s32(rdram, t + GameObj::ammo) < ld_s32(rdram, t + GameObj::ammo_max)) {
        const uint32_t amount = ld_u32(rdram, ld_u32(rdram, p + GameObj::class_info) + Pickup::amount);
        objects::virtual_call(rdram, ctx, t, GameObj::vtable, SimpleObj::slot_change_ammo, {amount});
        sound_at(rdram, ctx, t, 0x66, 0x8011CCE8);
        mark_taken(rdram, ctx, p);
        return;
    }
    refuse_on_owner(rdram, ctx, p, 0x8011CCEC);
}

// Repair: refused at full hit points, with the refusal heard at the craft.
VESK_FUNC(ovl1_func_80194700) {
    const uint32_t p = reg_u32(ctx, a0), t = reg_u32(ctx, a1);
    if (ld_s32(rdram, t + GameObj::hp) < ld_s32(rdram, t + GameObj::hp_max)) {
        const uint32_t amount = ld_u32(rdram, ld_u32(rdram, p + GameObj::class_info) + Pickup::amount);
        objects::virtual_call(rdram, ctx, t, GameObj::vtable, SimpleObj::slot_change_hp, {amount});
        sound_at(rdram, ctx, t, 0x66, 0x8011CFC8);
        mark_taken(rdram, ctx, p);
        return;
    }
    sound_at(rdram, ctx, t, 0x5E, 0x8011CFCC);
}

// Weapon: replaces the lowest-ranked fitting weapon in a used mount. A pickup
// without a weapon class fits no mount.
VESK_FUNC(ovl1_func_80195B10) {
    const uint32_t p = reg_u32(ctx, a0), t = reg_u32(ctx, a1);
    const uint32_t cls = ld_u32(rdram, p + GameObj::class_info);
    const uint32_t w = ld_u32(rdram, cls + Pickup::weapon_class);
    const uint32_t m = ld_u32(rdram, t + GameObj::weapons);
    uint32_t best = MountSet::count;
    if (m != 0 && w != 0) {
        int32_t best_rank = 0x7FFFFFFF;
        const uint32_t used = ld_u32(rdram, m + MountSet::used);
        const bool barred = ld_u8(rdram, ld_u32(rdram, t + GameObj::class_info) + ObjClassInfo::category) == category_no_weapons;
        const uint32_t wkind = ld_u32(rdram, w + weapon_kind);
        for (uint32_t i = 0; i < MountSet::count; ++i) {
            if ((used & (1u << i)) == 0 || ld_u32(rdram, m + MountSet::points + 4 * i) == 0) continue;
            const uint32_t inst = ld_u32(rdram, m + MountSet::weapons + 4 * i);
            if (inst == 0) continue;
            const uint32_t have = ld_u32(rdram, inst);
            if (wkind != kind_any && wkind != ld_u32(rdram, have + weapon_kind)) continue;
            if (barred) continue;
            const int32_t rank = have == w ? 0x7FFFFFFF : ld_s32(rdram, have + weapon_rank);
            if (rank < best_rank) best = i, best_rank = rank;
        }
    }
    if (best == MountSet::count) {
        refuse_on_owner(rdram, ctx, p, 0x8011D154);
        return;
    }
    const uint32_t bit = 1u << best;
    const uint32_t slot = m + MountSet::weapons + 4 * best;
    const uint32_t old = ld_u32(rdram, slot);
    st_u32(rdram, slot, 0);
    st_u32(rdram, m + MountSet::used, ld_u32(rdram, m + MountSet::used) & ~bit);
    call(rdram, ctx, ovl1_func_801AB65C, {old});
    const uint32_t made = call_u32(rdram, ctx, ovl1_func_801AC2E0, {w, node_of(rdram, t), ld_u32(rdram, m + MountSet::points + 4 * best)});
    if (made != 0) {
        st_u32(rdram, slot, made);
        st_u32(rdram, m + MountSet::used, ld_u32(rdram, m + MountSet::used) | bit);
    }
    st_u32(rdram, m + MountSet::usable, (ld_u32(rdram, m + MountSet::usable) | bit) & ld_u32(rdram, m + MountSet::used));
    if (t == ld_u32(rdram, ObjPool::player)) call(rdram, ctx, ovl1_func_8014B0F8, {ld_u32(rdram, t + GameObj::controller)});
    st_u32(rdram, t + GameObj::mount_mask, ld_u32(rdram, t + GameObj::mount_mask) | bit);
    const uint32_t sel = sub32(ld_u16(rdram, cls + Pickup::sound_param), 0x1F3);
    const uint32_t id = static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, add32(Pickup::sound_table, mul32(2, sel)))));
    sound_at(rdram, ctx, t, id, 0x8011D150);
    mark_taken(rdram, ctx, p);
}

VESK_FUNC(ovl1_func_801941C8) { pickup_ctor(rdram, ctx, Pickup::ammo_vtable); }
VESK_FUNC(ovl1_func_801941FC) { pickup_dtor(rdram, ctx, Pickup::ammo_vtable); }
VESK_FUNC(ovl1_func_801947E0) { pickup_ctor(rdram, ctx, Pickup::repair_vtable); }
VESK_FUNC(ovl1_func_80194814) { pickup_dtor(rdram, ctx, Pickup::repair_vtable); }
VESK_FUNC(ovl1_func_80195DCC) { pickup_ctor(rdram, ctx, Pickup::weapon_vtable); }
VESK_FUNC(ovl1_func_80195E00) { pickup_dtor(rdram, ctx, Pickup::weapon_vtable); }

// The weapon pickup's class record.
VESK_FUNC(ovl1_func_80195E50) { static_ctor(rdram, ctx, weapon_unit); }
VESK_FUNC(ovl1_func_80195E9C) { static_dtor(rdram, ctx, weapon_unit); }
VESK_FUNC(ovl1_func_801960A8) { proto_ctor(rdram, ctx, weapon_unit); }
VESK_FUNC(ovl1_func_80195ECC) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {Pickup::class_size});
    ret_u32(ctx, weapon_class_ctor(rdram, ctx, r, p, id));
}
VESK_FUNC(ovl1_func_80195FF8) { ret_u32(ctx, weapon_class_ctor(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2))); }
VESK_FUNC(ovl1_func_80195FD4) { dtor(rdram, ctx, weapon_unit); }
VESK_FUNC(ovl1_func_80195F90) { create_object(rdram, ctx, weapon_unit); }
