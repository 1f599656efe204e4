// Deployer ordnance and the firing object it leaves: a shell that bounces and,
// at rest on the ground, becomes a hovering, spinning object that fires one
// ordnance class at an interval from its own ammunition.
#include "ingame/ordnance_common.h"

namespace {

using namespace ordnance;

constexpr uint32_t deployer_vtable = 0x8011DDD0, deployer_class_vtable = 0x8011DE10, deployer_prototype = 0x801FADA8;
constexpr uint32_t deployer_class_size = 0x6C, deploy_class = 0x64; // ObjClassInfo of the object to deploy
constexpr uint32_t ground_keep = 0x8011DDB8, ground_push = 0x8011DDBC, ground_spin = 0x8011DDC0,
                   ground_rest = 0x8011DDC4, object_keep = 0x8011DDC8, object_spin = 0x8011DDCC;

struct Firing {
    static constexpr uint32_t sound_slot = 0x1B0; // s32 -1 = none
    static constexpr uint32_t owner = 0x1B4;      // u32 SceneNode of the launcher
    static constexpr uint32_t timer = 0x1B8;      // f32 a shot is due at >= 0
    static constexpr uint32_t size = 0x1BC;
    static constexpr uint32_t vtable_id = 0x8011DE28;
};
struct FiringClass {
    static constexpr uint32_t ordnance = 0xBC; // u32 OrdnanceClass
    static constexpr uint32_t sound = 0xC0;    // u16
    static constexpr uint32_t delay = 0xC4;    // f32
    static constexpr uint32_t interval = 0xC8; // f32
    static constexpr uint32_t hover = 0xCC;    // f32
    static constexpr uint32_t spin = 0xD0;     // f32
    static constexpr uint32_t spread = 0xD4;   // f32
    static constexpr uint32_t size = 0xD8;
    static constexpr uint32_t vtable_id = 0x8011DF10;
    static constexpr uint32_t prototype = 0x801FACD0;
};
constexpr uint32_t firing_sound_param = 0x8011DDB4, spread_divisor = 0x8011DDB0;

void bounce_sound(uint8_t* rdram, CpuContext* ctx, uint32_t node, float q) {
    call(rdram, ctx, func_80036DC0, {node + SceneNode::local, 0x4Du, 0u, 0x50u, 0u, bits(q), 200u});
}

// velocity = k v + c n, twice with the same c; speed and the spin factor after it.
float bounce(uint8_t* rdram, CpuContext* ctx, uint32_t o, V3 n, float c, float k, float numerator) {
    V3 v = load(rdram, o + Ordnance::velocity);
    for (int i = 0; i < 2; ++i) v = add(scale(v, k), scale(n, c));
    store(rdram, o + Ordnance::velocity, v);
    const float speed = length(rdram, ctx, v);
    st_f32(rdram, o + Ordnance::speed, speed);
    st_f32(rdram, o + Projectile::time_factor, numerator / speed);
    return speed;
}

void firing_class_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t first) {
    call(rdram, ctx, ovl1_func_8017A5F4, {p});
    st_u32(rdram, p + ObjClassInfo::vtable, FiringClass::vtable_id);
    st_u8(rdram, p + ObjClassInfo::category, 0x40);
    st_u16(rdram, p + ObjClassInfo::key, 0x44);
    st_s32(rdram, p + ObjClassInfo::group, 5);
    st_u32(rdram, p + FiringClass::ordnance, 0);
    st_u16(rdram, p + FiringClass::sound, 0);
    for (uint32_t i = 0; i < 4; ++i) copy_word(rdram, p + FiringClass::interval + 4 * i, first + 4 * i);
}

} // namespace

// Deployer impact (a1 struck GameObj or 0): bounce, go off, or deploy at rest on the ground.
VESK_FUNC(ovl1_func_801A2DBC) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o);
    StackFrame frame(ctx, 0x60);
    const uint32_t n_at = frame.at(0x18), up = frame.at(0x24), xf = frame.at(0x30);
    if (g != 0) {
        const int32_t kind = ld_s32(rdram, ld_u32(rdram, g + GameObj::node) + SceneNode::kind);
        if (kind != 2 && kind != 5 && kind != 7) {
            call(rdram, ctx, ovl1_func_8019E470, {o, g});
            return;
        }
        store(rdram, n_at, sub(load(rdram, g + GameObj::position), position(rdram, node)));
        normalise(rdram, ctx, n_at);
        const V3 n = load(rdram, n_at);
        const float c = gmath::neg(dot(load(rdram, o + Ordnance::velocity), n));
        const float k = ld_f32(rdram, object_spin);
        if (bounce(rdram, ctx, o, n, c, ld_f32(rdram, object_keep), k) < k)
            call(rdram, ctx, ovl1_func_8019E470, {o, g});
        else
            bounce_sound(rdram, ctx, node, k);
        return;
    }
    const V3 p = position(rdram, node);
    call(rdram, ctx, ovl1_func_8012E1BC, {n_at, bits(p.x), bits(p.z)});
    const V3 n = load(rdram, n_at);
    const float c = gmath::neg(dot(load(rdram, o + Ordnance::velocity), n)) * ld_f32(rdram, ground_push);
    const float q = ld_f32(rdram, ground_spin);
    if (bounce(rdram, ctx, o, n, c, ld_f32(rdram, ground_keep), q) >= ld_f32(rdram, ground_rest)) {
        bounce_sound(rdram, ctx, node, q);
        return;
    }
    store(rdram, up, {0.0f, q, 0.0f});
    call(rdram, ctx, func_800319A0, {xf, up, node + SceneNode::local + 0x18});
    store(rdram, xf + 0x24, p);
    const uint32_t info = ld_u32(rdram, record_of(rdram, o) + deploy_class);
    if (info != 0) { // a class without its object deploys nothing
        const uint32_t team = (ld_u32(rdram, node + SceneNode::flags) >> 16) & 7;
        const uint32_t made = call_u32(rdram, ctx, ovl1_func_8017BAD4, {info, xf, team, 0u, 0xFFFFFFFFu, 0u});
        if (made != 0) copy_word(rdram, made + Firing::owner, o + Ordnance::owner);
    }
    set_flags(rdram, node, SceneNode::flag_destroyed);
}

// Deployer object: destructor, constructor, record slot 2.
VESK_FUNC(ovl1_func_801A32C8) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, deployer_vtable);
    call(rdram, ctx, ovl1_func_8019E684, {o, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A32EC) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019E6A8, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, deployer_vtable);
    ret_u32(ctx, o);
}
VESK_FUNC(ovl1_func_801A3320) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {TrailOrdnance::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A32EC, {o, node, r}));
}

// Deployer record: slot 1, destructor, constructor from parameters, prototype constructor.
VESK_FUNC(ovl1_func_801A3364) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {deployer_class_size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A3410, {r, p, id}));
}
VESK_FUNC(ovl1_func_801A33EC) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, deployer_class_vtable);
    call(rdram, ctx, ovl1_func_8019E824, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A3410) {
    const uint32_t r = reg_u32(ctx, a0), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_8019E848, {r, reg_u32(ctx, a1), id});
    st_u32(rdram, r + OrdnanceClass::vtable, deployer_class_vtable);
    st_u32(rdram, r + deploy_class, call_u32(rdram, ctx, ovl1_func_8017BA04, {id}));
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_801A3478) {
    const uint32_t p = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019E880, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, deployer_class_vtable);
    st_u8(rdram, p + OrdnanceClass::category, 0x36);
    st_u16(rdram, p + OrdnanceClass::key, 0x44);
    st_u32(rdram, p + deploy_class, 0);
    ret_u32(ctx, p);
}

// Firing object update (a1 elapsed time as bits): spin, hover, then every due shot.
VESK_FUNC(ovl1_func_801A2B20) {
    const uint32_t o = reg_u32(ctx, a0), t_bits = reg_u32(ctx, a1);
    const float t = std::bit_cast<float>(t_bits);
    const uint32_t node = ld_u32(rdram, o + GameObj::node), info = ld_u32(rdram, o + GameObj::class_info);
    const uint32_t spin = o + GameObj::velocity + 12;
    const float w = ld_f32(rdram, spin + 4);
    st_f32(rdram, spin + 4, w + t * (ld_f32(rdram, info + FiringClass::spin) - w));
    call(rdram, ctx, ovl1_func_801226D4, {node + SceneNode::local, node + SceneNode::local, spin, t_bits});
    const V3 p = position(rdram, node);
    const float h = call_f32(rdram, ctx, ovl1_func_8012E09C, {p.x, p.z});
    st_f32(rdram, node + SceneNode::position + 4, p.y + ((h + ld_f32(rdram, info + FiringClass::hover)) - p.y) * (2.0f * t));
    float timer = ld_f32(rdram, o + Firing::timer) + t;
    st_f32(rdram, o + Firing::timer, timer);
    const uint32_t r = ld_u32(rdram, info + FiringClass::ordnance);
    if (r == 0) return; // no ordnance class: nothing to fire
    StackFrame frame(ctx, 0x80);
    const uint32_t xf = frame.at(0x18), rot = frame.at(0x48);
    while (timer >= 0.0f) {
        const int32_t cost = ld_s32(rdram, r + OrdnanceClass::ammo);
        if (ld_s32(rdram, o + GameObj::ammo) < cost) {
            set_flags(rdram, node, SceneNode::flag_destroyed);
            game_object_call(rdram, ctx, o, 26);
            return;
        }
        if (ld_u16(rdram, info + FiringClass::sound) != 0 && ld_s32(rdram, o + Firing::sound_slot) == -1)
            st_s32(rdram, o + Firing::sound_slot,
                   call_s32(rdram, ctx, func_80036DC0,
                            {node + SceneNode::local, 0x3Cu, 0u, 0x50u, 0u, ld_u32(rdram, firing_sound_param), 200u}));
        call(rdram, ctx, ovl1_func_801226D4, {xf, node + SceneNode::local, spin, bits(gmath::neg(timer))});
        store(rdram, xf + 0x24, sub(load(rdram, xf + 0x24), scale(load(rdram, o + GameObj::velocity), timer)));
        const float spread = ld_f32(rdram, info + FiringClass::spread), k = ld_f32(rdram, spread_divisor);
        const float r1 = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {}));
        const float r2 = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {}));
        const float a = (r1 * spread) / k - (r2 * spread) / k;
        call(rdram, ctx, func_80032358, {rot, bits(a)});
        call(rdram, ctx, func_8003137C, {xf, rot, xf});
        const uint32_t shot = call_u32(rdram, ctx, ovl1_func_801A088C, {r, xf, node});
        if (shot != 0) st_f32(rdram, shot + Ordnance::owed, timer - t);
        const float interval = ld_f32(rdram, info + FiringClass::interval);
        timer = timer - interval;
        st_f32(rdram, o + Firing::timer, timer);
        game_object_call(rdram, ctx, o, 10, {static_cast<uint32_t>(-cost)});
        if (!(interval > 0.0f)) break; // a zero interval would fire for ever: one shot per update
    }
}

// Owner setter.
VESK_FUNC(ovl1_func_801A34C0) { st_u32(rdram, reg_u32(ctx, a0) + Firing::owner, reg_u32(ctx, a1)); }

// Firing object destructor (a1 flags) and constructor.
VESK_FUNC(ovl1_func_801A34C8) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, Firing::vtable_id);
    call(rdram, ctx, ovl1_func_8017621C, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}
VESK_FUNC(ovl1_func_801A351C) {
    const uint32_t o = reg_u32(ctx, a0), info = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8017627C, {o, reg_u32(ctx, a1), info});
    st_u32(rdram, o + GameObj::vtable, Firing::vtable_id);
    st_s32(rdram, o + Firing::sound_slot, -1);
    st_u32(rdram, o + Firing::owner, 0);
    st_f32(rdram, o + Firing::timer, gmath::neg(ld_f32(rdram, info + FiringClass::delay)));
    ret_u32(ctx, o);
}

// Class info: create an object (a0 class info, a1 node; 0 when the pool is full), build a record.
VESK_FUNC(ovl1_func_801A3574) {
    const uint32_t info = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t slot = call_u32(rdram, ctx, ovl1_func_8016D700, {Firing::size});
    ret_u32(ctx, slot != 0 ? call_u32(rdram, ctx, ovl1_func_801A351C, {slot, node, info}) : 0u);
}
VESK_FUNC(ovl1_func_801A35B8) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {FiringClass::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A3708, {r, p, id}));
}

// Class info destructor, constructor from parameters and prototype constructor.
VESK_FUNC(ovl1_func_801A36E4) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + ObjClassInfo::vtable, FiringClass::vtable_id);
    call(rdram, ctx, ovl1_func_8017C01C, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A3708) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_8017A578, {r, p, id});
    st_u32(rdram, r + ObjClassInfo::vtable, FiringClass::vtable_id);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), tmp = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174230, {cursor, 0x1Du, tmp, 0u});
    const uint32_t ord = ld_u16(rdram, tmp);
    st_u32(rdram, r + FiringClass::ordnance, ord != 0 ? call_u32(rdram, ctx, ovl1_func_801A0644, {ord}) : 0u);
    call(rdram, ctx, ovl1_func_80174230,
         {cursor, 0x1Eu, r + FiringClass::sound, static_cast<uint32_t>(ld_u16(rdram, p + FiringClass::sound))});
    const uint32_t tags[5][2] = {{0x1F, FiringClass::delay}, {0x20, FiringClass::interval}, {0x58, FiringClass::hover},
                                 {0x51, FiringClass::spin}, {0xE7, FiringClass::spread}};
    for (const auto& tg : tags) call(rdram, ctx, ovl1_func_80174398, {cursor, tg[0], r + tg[1], ld_u32(rdram, p + tg[1])});
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_801A3820) {
    const uint32_t p = reg_u32(ctx, a0);
    firing_class_prototype(rdram, ctx, p, 0x8011DF40);
    ret_u32(ctx, p);
}

// Static initialiser and finaliser: the class-info prototype and the deployer record prototype.
VESK_FUNC(ovl1_func_801A31B8) {
    firing_class_prototype(rdram, ctx, FiringClass::prototype, 0x8011DF30);
    call(rdram, ctx, ovl1_func_801A3478, {deployer_prototype});
}
VESK_FUNC(ovl1_func_801A327C) {
    st_u32(rdram, deployer_prototype + OrdnanceClass::vtable, deployer_class_vtable);
    call(rdram, ctx, ovl1_func_8019E824, {deployer_prototype, 2u});
    st_u32(rdram, FiringClass::prototype + ObjClassInfo::vtable, FiringClass::vtable_id);
    call(rdram, ctx, ovl1_func_8017C01C, {FiringClass::prototype, 2u});
}
