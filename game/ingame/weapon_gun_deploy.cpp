// The object-deploying weapon: a pull creates a world object of its class in
// front of the mount, paid from the carrier's ammunition, at most once an interval.
#include "ingame/weapon_common.h"
#include "ingame/weapon_gun_instance.h"

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t class_vtable = 0x8011E2B4, inst_vtable = 0x8011E254, prototype_at = 0x801FB040;
constexpr uint32_t sound_float = 0x8011E244, slow_speed = 0x8011E248, speed_numerator = 0x8011E24C,
                   slow_factor = 0x8011E250;
constexpr uint32_t price = 0x32; // u16 ObjClassInfo ammunition capacity

uint32_t deploy_sound(uint16_t selector) {
    switch (selector) {
    case 0x204: return 0x38;
    case 0x212: return 0x69;
    case 0x216: return 0x41;
    case 0x217: return 0x46;
    case 0x224: return 0x50;
    default: return 0x34;
    }
}

uint32_t handle_of(uint8_t* rdram, uint32_t g) {
    if (g == 0) return 0;
    const uint32_t serial = ld_u32(rdram, g + GameObj::serial);
    return serial == 0 ? 0 : (serial << GameObj::serial_shift) | (ld_u32(rdram, g + GameObj::slot) & GameObj::slot_mask);
}

bool ground_fixed(int32_t group) { return group == 2 || group == 5 || group == 7; }

void deploy_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t interval_at) {
    call(rdram, ctx, ovl1_func_801ABAD0, {p});
    st_u32(rdram, p + WeaponClass::vtable, class_vtable);
    st_u8(rdram, p + WeaponClass::category, 0x46);
    st_u16(rdram, p + WeaponClass::factory_key, 0x26);
    st_u32(rdram, p + GunClassRec::interval, ld_u32(rdram, interval_at));
}

// Creates the object when everything allows it; false for a refusal.
bool deploy(uint8_t* rdram, CpuContext* ctx, uint32_t inst) {
    const uint32_t c = ld_u32(rdram, inst + WeaponInstance::ordnance);
    const uint32_t o = ld_u32(rdram, inst + GunInstanceRec::owner), root = ld_u32(rdram, inst + WeaponInstance::root);
    if (c == 0 || o == 0 || root == 0) return false; // nothing to create, or no one to pay
    const int32_t first = ld_s32(rdram, c + ObjClassInfo::slot_first), last = ld_s32(rdram, c + ObjClassInfo::slot_last);
    if (first != -1 && last != -1) {
        const uint32_t team = ld_u32(rdram, o + GameObj::team_rec);
        if (team == 0 || call_s32(rdram, ctx, ovl1_func_801B49DC, {team, static_cast<uint32_t>(first), static_cast<uint32_t>(last)}) == -1)
            return false;
    }
    const int32_t cost = ld_u16(rdram, c + price);
    if (cost > ld_s32(rdram, o + GameObj::ammo)) return false;
    const uint16_t selector = ld_u16(rdram, ld_u32(rdram, inst + WeaponInstance::klass) + WeaponClass::sound);
    if (selector != 0) {
        const uint32_t volume = (ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_player) ? 0x41u : 0x50u;
        call(rdram, ctx, func_80036DC0,
             {root + SceneNode::local, deploy_sound(selector), 0u, volume, 0u, ld_u32(rdram, sound_float), 150u});
    }
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, 10, {static_cast<uint32_t>(-cost)});
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x18);
    for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, xf + i, ld_u32(rdram, inst + WeaponInstance::owner_xf + i));
    const bool mobile = !ground_fixed(ld_s32(rdram, c + ObjClassInfo::group));
    if (mobile)
        for (uint32_t i = 0; i < 12; i += 4) st_f32(rdram, xf + 0x24 + i, ld_f32(rdram, xf + 0x24 + i) + ld_f32(rdram, xf + 0x18 + i));
    const uint32_t team = (ld_u32(rdram, root + SceneNode::flags) >> 16) & 7;
    const uint32_t made = call_u32(rdram, ctx, ovl1_func_8017BAD4, {c, xf, team, 0u, 0xFFFFFFFFu, 0u});
    if (made == 0) return true;
    if (mobile) {
        const Vec3 v = ld_vec3(rdram, o + GameObj::velocity);
        st_vec3(rdram, made + GameObj::velocity, v);
        const float speed = gmath::sqrt_of(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
        st_f32(rdram, made + GameObj::speed, speed);
        st_f32(rdram, made + GameObj::speed_derived,
               speed > ld_f32(rdram, slow_speed) ? ld_f32(rdram, speed_numerator) / speed : ld_f32(rdram, slow_factor));
    }
    const uint32_t script = call_u32(rdram, ctx, ovl1_func_80132E30, {});
    if (script != 0) objects::virtual_call(rdram, ctx, script, MissionScript::vtable, 5, {made});
    const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + GameObj::target)});
    st_u32(rdram, made + GameObj::target, handle_of(rdram, target));
    st_u32(rdram, made + GameObj::second_link, handle_of(rdram, o));
    return true;
}

} // namespace

// Deployment pass (slot 6, a1 frame time as bits).
VESK_FUNC(ovl1_func_801A5A70) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float t = reg_f32_bits(ctx, a1);
    const uint32_t timer_at = inst + GunInstanceRec::accumulator, trigger = inst + GunInstanceRec::request;
    const float timer = ld_f32(rdram, timer_at) + t;
    st_f32(rdram, timer_at, timer);
    if (ld_s32(rdram, trigger) == 0) {
        if (timer > 0.0f) st_f32(rdram, timer_at, 0.0f);
        return;
    }
    if (!(timer > 0.0f)) {
        st_s32(rdram, trigger, 0);
        return;
    }
    deploy(rdram, ctx, inst);
    const uint32_t rec = ld_u32(rdram, inst + WeaponInstance::klass);
    st_f32(rdram, timer_at, ld_f32(rdram, timer_at) - ld_f32(rdram, rec + GunClassRec::interval));
    st_s32(rdram, trigger, 0);
}

// Static initialiser and finaliser of the prototype.
VESK_FUNC(ovl1_func_801A5DF4) { deploy_prototype(rdram, ctx, prototype_at, 0x8011E2CC); }
VESK_FUNC(ovl1_func_801A5E48) {
    st_u32(rdram, prototype_at + WeaponClass::vtable, class_vtable);
    call(rdram, ctx, ovl1_func_801AC408, {prototype_at, 2u});
}

// Mount refresh (slot 5), then the carrier from the root node while none is known.
VESK_FUNC(ovl1_func_801A5E78) { gun_instance::refresh(rdram, ctx, reg_u32(ctx, a0)); }

// Trigger query, release and pull.
VESK_FUNC(ovl1_func_801A5EBC) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + GunInstanceRec::request)); }
VESK_FUNC(ovl1_func_801A5EC8) { st_s32(rdram, reg_u32(ctx, a0) + GunInstanceRec::request, 0); }
VESK_FUNC(ovl1_func_801A5ED0) { gun_instance::pull(rdram, reg_u32(ctx, a0)); }

// Instance destructor and constructor.
VESK_FUNC(ovl1_func_801A5EE8) { gun_instance::destroy(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), inst_vtable); }
VESK_FUNC(ovl1_func_801A5F0C) {
    ret_u32(ctx, gun_instance::construct(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), inst_vtable));
}

// Record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A5F4C) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t inst = call_u32(rdram, ctx, func_8003C2A0, {GunInstanceRec::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A5F0C, {inst, node, r}));
}
VESK_FUNC(ovl1_func_801A5F90) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {GunClassRec::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A6070, {r, p, id}));
}

// Record destructor, constructor from parameters (the class to create, the interval) and prototype.
VESK_FUNC(ovl1_func_801A604C) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + WeaponClass::vtable, class_vtable);
    call(rdram, ctx, ovl1_func_801AC408, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A6070) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_801ABD28, {r, p, id});
    st_u32(rdram, r + WeaponClass::vtable, class_vtable);
    weapons::Params params(rdram, ctx, id);
    const uint16_t made = params.u16(0xF2, 0);
    if (made != 0) st_u32(rdram, r + WeaponClass::ordnance, call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(made)}));
    st_u32(rdram, r + GunClassRec::interval, params.f32_bits(0x20, ld_u32(rdram, p + GunClassRec::interval)));
    params.close();
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_801A6118) {
    const uint32_t p = reg_u32(ctx, a0);
    deploy_prototype(rdram, ctx, p, 0x8011E2D0);
    ret_u32(ctx, p);
}
