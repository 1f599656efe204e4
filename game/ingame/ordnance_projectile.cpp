// Projectile: the straight-flying shot. Launch aiming (aim assist for human
// shooters, offsets toward the target for computer ones), the flight step with
// the terrain and object sweeps, and the detonation every kind built on it uses.
#include "ingame/ordnance_common.h"

#include "records/mission.h"
#include "records/weapons.h"

namespace {

using namespace ordnance;

constexpr uint32_t aim_cat_2c = 0x8011D870, aim_cat_2c_team1 = 0x8011D874, aim_cat_2e = 0x8011D878,
                   aim_cat_8 = 0x8011D87C, aim_bias = 0x8011D880, time_numerator = 0x8011D884,
                   ground_lift = 0x8011D8C0;
constexpr uint8_t no_assist_category = 0x3F, gunner_category = 0x19, aiming_weapon_category = 0x4A;

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

// A computer gunner's direction from its first mounted aiming weapon toward its controller's target.
void gunner_aim(uint8_t* rdram, CpuContext* ctx, uint32_t owner, uint32_t d) {
    const uint32_t ctrl = ld_u32(rdram, owner + GameObj::controller);
    if (ctrl == 0) return;
    const uint32_t target = resolve(rdram, ctx, ld_u32(rdram, ctrl + 0x20));
    const uint32_t mounts = ld_u32(rdram, owner + GameObj::weapons);
    if (target == 0 || mounts == 0) return;
    const uint32_t fitted = ld_u32(rdram, mounts + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        if (!(fitted & (1u << i))) continue;
        const uint32_t inst = ld_u32(rdram, mounts + WeaponSlotSet::weapons + 4 * i);
        if (inst == 0) continue; // a mount bit without an instance
        const uint32_t wc = ld_u32(rdram, inst + WeaponInstance::klass);
        if (ld_u8(rdram, wc + WeaponClass::category) != aiming_weapon_category) continue;
        call(rdram, ctx, ovl1_func_801AC68C, {inst, d, target});
        normalise(rdram, ctx, d);
        return;
    }
}

// The vertical offset of a computer shooter's category; 0 for none.
float category_offset(uint8_t* rdram, uint32_t owner, uint8_t c) {
    switch (c) {
    case 8: return ld_f32(rdram, aim_cat_8);
    case 0x2E: return ld_f32(rdram, aim_cat_2e);
    case 0x2C:
    case 0x2D: return ld_f32(rdram, ld_s32(rdram, owner + GameObj::team) == 1 ? aim_cat_2c_team1 : aim_cat_2c);
    default: return 0.0f;
    }
}

// q = (r mod 50) / 10 of the next random number: 0..4.
float random_step(uint8_t* rdram, CpuContext* ctx) {
    const int32_t r = call_s32(rdram, ctx, func_800572CC, {});
    return static_cast<float>((r % 50) / 10);
}

} // namespace

// Launch (a0 projectile, a1 launch transform, a2 owner node or 0).
VESK_FUNC(ovl1_func_8019C990) {
    const uint32_t o = reg_u32(ctx, a0), xf = reg_u32(ctx, a1), owner_node = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8019F7F4, {o, xf, owner_node});
    const uint32_t node = node_of(rdram, o), r = record_of(rdram, o);
    const uint32_t owner = owner_node != 0 ? ld_u32(rdram, owner_node + SceneNode::object) : 0;
    StackFrame frame(ctx, 0x30);
    const uint32_t d = frame.at(0x18), up = frame.at(0x24);
    store(rdram, d, row(rdram, node, 2));
    if (owner == 0 || owner == ld_u32(rdram, ObjPool::player) || ld_u8(rdram, owner + GameObj::player_number) != 0) {
        if (ld_u8(rdram, r + OrdnanceClass::category) != no_assist_category) {
            const uint32_t l = node + SceneNode::local;
            call(rdram, ctx, ovl1_func_8019D9EC,
                 {d, owner, ld_u32(rdram, l), ld_u32(rdram, l + 4), ld_u32(rdram, l + 8), ld_u32(rdram, l + 12),
                  ld_u32(rdram, l + 16), ld_u32(rdram, l + 20), ld_u32(rdram, l + 24), ld_u32(rdram, l + 28),
                  ld_u32(rdram, l + 32), ld_u32(rdram, l + 36), ld_u32(rdram, l + 40), ld_u32(rdram, l + 44)});
        }
    } else {
        const uint8_t c = ld_u8(rdram, ld_u32(rdram, owner + GameObj::class_info) + ObjClassInfo::category);
        if (c == gunner_category) gunner_aim(rdram, ctx, owner, d);
        const float h = category_offset(rdram, owner, c);
        if (h != 0.0f) {
            const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, owner + GameObj::target));
            if (t != 0) {
                V3 v = sub(load(rdram, t + GameObj::position), load(rdram, owner + GameObj::position));
                const float q = random_step(rdram, ctx);
                v.y = v.y + ((h + q) - ld_f32(rdram, aim_bias));
                store(rdram, d, v);
                if (c == 0x2E) normalise(rdram, ctx, d);
            }
        }
    }
    const float speed = ld_f32(rdram, r + OrdnanceClass::speed);
    store(rdram, o + Ordnance::velocity, scale(load(rdram, d), speed));
    st_f32(rdram, o + Ordnance::speed, speed);
    st_f32(rdram, o + Projectile::time_factor, ld_f32(rdram, time_numerator) / speed);
    // the rotation is rebuilt round the up row; the position stays
    const V3 pos = position(rdram, node);
    store(rdram, up, row(rdram, node, 1));
    call(rdram, ctx, func_800319A0, {node + SceneNode::local, up, o + Ordnance::velocity});
    store(rdram, node + SceneNode::position, pos);
    st_u32(rdram, o + Projectile::ignore_owner, 1);
}

// Step (a0 projectile, a1 time as bits): lifetime, terrain, objects, impact.
VESK_FUNC(ovl1_func_8019CE14) {
    const uint32_t o = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t node = node_of(rdram, o);
    const float life = ld_f32(rdram, o + Ordnance::life);
    StackFrame frame(ctx, 0x38);
    const uint32_t t = frame.at(0x18), start = frame.at(0x1C), end = frame.at(0x28);
    const float step = dt < life ? dt : life;
    const float left = life - step;
    st_f32(rdram, o + Ordnance::life, left);
    if (left <= 0.0f) set_flags(rdram, node, SceneNode::flag_destroyed);
    st_f32(rdram, t, step);
    store(rdram, start, position(rdram, node));
    const uint32_t ground = call_u32(rdram, ctx, ovl1_func_8012D140, {start, o + Ordnance::velocity, t, 0u});
    store(rdram, end, add(load(rdram, start), scale(load(rdram, o + Ordnance::velocity), ld_f32(rdram, t))));
    const uint32_t hit = call_u32(rdram, ctx, ovl1_func_8019D134, {o, t, end});
    store(rdram, node + SceneNode::position, load(rdram, end));
    if (hit != 0)
        object_call(rdram, ctx, o, Projectile::slot_impact, {ld_u32(rdram, hit + SceneNode::object)});
    else if (ground != 0)
        object_call(rdram, ctx, o, Projectile::slot_impact, {0u});
}

// Detonation (a0 ordnance, a1 hit GameObj or 0 for the terrain).
VESK_FUNC(ovl1_func_8019CF74) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o), r = record_of(rdram, o);
    const uint32_t owner = ld_u32(rdram, o + Ordnance::owner);
    StackFrame frame(ctx, 0x68);
    const uint32_t xf = frame.at(0x18), local = frame.at(0x48), h = frame.at(0x54), n = frame.at(0x58);
    if (g != 0) {
        const uint32_t m = ld_u32(rdram, g + GameObj::node);
        call(rdram, ctx, func_80031860, {xf, m + SceneNode::local});
        call(rdram, ctx, func_80031D5C, {local, node + SceneNode::position, 1u, xf});
        game_object_call(rdram, ctx, g, 22, {o + Ordnance::contact, local});
        st_u32(rdram, g + GameObj::hit_clear, r);
        start_effect(rdram, ctx, effect_for_kind(rdram, r, ld_s32(rdram, m + SceneNode::kind)), node + SceneNode::local,
                     owner);
    } else {
        const V3 p = position(rdram, node);
        const float height = call_f32(rdram, ctx, ovl1_func_8012E2DC, {p.x, p.z, h, n});
        call(rdram, ctx, func_800319A0, {xf, n, node + SceneNode::local + 0x18});
        store(rdram, xf + 0x24, {p.x, height + ld_f32(rdram, ground_lift), p.z});
        start_effect(rdram, ctx, ld_u32(rdram, r + OrdnanceClass::effect), xf, owner);
    }
    set_flags(rdram, node, SceneNode::flag_destroyed);
}

// Retire: the base retire.
VESK_FUNC(ovl1_func_8019DD90) { call(rdram, ctx, ovl1_func_8019FA74, {reg_u32(ctx, a0)}); }

// Destructor (a1 flags).
VESK_FUNC(ovl1_func_8019DDAC) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, Projectile::vtable_id);
    call(rdram, ctx, ovl1_func_8019FCDC, {o, reg_u32(ctx, a1)});
}

// Constructor (a0 object, a1 node, a2 record).
VESK_FUNC(ovl1_func_8019DDD0) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019FD30, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, Projectile::vtable_id);
    ret_u32(ctx, o);
}

namespace {
void projectile_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t life_at, uint32_t speed_at) {
    call(rdram, ctx, ovl1_func_8019FF10, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, Projectile::class_vtable);
    st_u8(rdram, p + OrdnanceClass::category, 0x37);
    st_u16(rdram, p + OrdnanceClass::key, 0x54);
    st_s32(rdram, p + OrdnanceClass::ammo, 1);
    st_s32(rdram, p + OrdnanceClass::damage, 10);
    copy_word(rdram, p + OrdnanceClass::lifetime, life_at);
    copy_word(rdram, p + OrdnanceClass::speed, speed_at);
}
} // namespace

// Static initialiser of the prototype.
VESK_FUNC(ovl1_func_8019DE10) { projectile_prototype(rdram, ctx, Projectile::prototype, 0x8011D938, 0x8011D93C); }

// Static finaliser of the prototype.
VESK_FUNC(ovl1_func_8019DE80) {
    st_u32(rdram, Projectile::prototype + OrdnanceClass::vtable, Projectile::class_vtable);
    call(rdram, ctx, ovl1_func_801A09E0, {Projectile::prototype, 2u});
}

// Record slot 2 (a0 record, a1 node): a new projectile.
VESK_FUNC(ovl1_func_8019DEB0) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {Projectile::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019DDD0, {o, node, r}));
}

// Record slot 1 (a0 prototype, a1 class id): a new record.
VESK_FUNC(ovl1_func_8019DEF4) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {OrdnanceClass::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019DF78, {r, p, id}));
}

// Record destructor (a1 flags).
VESK_FUNC(ovl1_func_8019DF54) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, Projectile::class_vtable);
    call(rdram, ctx, ovl1_func_801A09E0, {r, reg_u32(ctx, a1)});
}

// Record constructor from parameters (a0 record, a1 prototype, a2 class id).
VESK_FUNC(ovl1_func_8019DF78) {
    const uint32_t r = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A0194, {r, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, r + OrdnanceClass::vtable, Projectile::class_vtable);
    ret_u32(ctx, r);
}

// Prototype constructor.
VESK_FUNC(ovl1_func_8019DFB0) {
    const uint32_t p = reg_u32(ctx, a0);
    projectile_prototype(rdram, ctx, p, 0x8011D940, 0x8011D944);
    ret_u32(ctx, p);
}
