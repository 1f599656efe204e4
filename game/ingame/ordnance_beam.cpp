// Beam ordnance: the continuous beam (damage by the step's time) and the shot
// beam (the record's damage per shot). A beam searches its range once, moves
// its node to the first contact, delivers the impact and is drawn that frame.
#include "ingame/ordnance_common.h"

#include "records/mission.h"
#include "records/mission_interface.h"

namespace {

using namespace ordnance;
using BC = BeamClass;

struct BeamKind {
    uint32_t object_vtable, record_vtable, prototype;
    uint8_t category;
    uint16_t key;
    uint32_t static_defaults[4]; // lifetime, speed, width, segment and jitter
    uint32_t base_defaults[4];
    uint32_t offset_8, offset_2c, offset_2e; // vertical aim offsets by the shooter's category
    uint32_t random_bias;                    // 0: no random term
    uint32_t radius_factor, ground_lift;
    uint16_t straight_id;
    bool continuous;
};

constexpr BeamKind continuous{0x8011D6B4, 0x8011D6F4, 0x801F9FD0, 0x34, 0x24,
                              {0x8011D70C, 0x8011D710, 0x8011D714, 0x8011D718},
                              {0x8011D71C, 0x8011D720, 0x8011D724, 0x8011D728},
                              0x8011D658, 0x8011D650, 0x8011D654, 0x8011D65C, 0x8011D660, 0x8011D6A0, 0xC0, true};
constexpr BeamKind shot{0x8011D77C, 0x8011D7BC, 0x801FA200, 0x35, 0x1C,
                        {0x8011D7D4, 0x8011D7D8, 0x8011D7DC, 0x8011D7E0},
                        {0x8011D7E4, 0x8011D7E8, 0x8011D7EC, 0x8011D7F0},
                        0x8011D738, 0x8011D730, 0x8011D734, 0, 0x8011D73C, 0x8011D778, 0x98, false};

void prototype(uint8_t* rdram, CpuContext* ctx, const BeamKind& k, uint32_t p, const uint32_t (&defaults)[4]) {
    call(rdram, ctx, ovl1_func_8019FF10, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, k.record_vtable);
    st_u8(rdram, p + OrdnanceClass::category, k.category);
    st_u16(rdram, p + OrdnanceClass::key, k.key);
    st_s32(rdram, p + OrdnanceClass::ammo, 10);
    st_s32(rdram, p + OrdnanceClass::damage, 100);
    copy_word(rdram, p + OrdnanceClass::lifetime, defaults[0]);
    copy_word(rdram, p + OrdnanceClass::speed, defaults[1]);
    copy_word(rdram, p + BC::width, defaults[2]);
    copy_word(rdram, p + BC::segment, defaults[3]);
    copy_word(rdram, p + BC::jitter, defaults[3]);
}

uint32_t construct_record(uint8_t* rdram, CpuContext* ctx, const BeamKind& k, uint32_t r, uint32_t p, uint32_t id) {
    id &= 0xFFFF;
    call(rdram, ctx, ovl1_func_801A0194, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, k.record_vtable);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    const uint32_t tags[3][2] = {{0xCB, BC::width}, {0xCC, BC::segment}, {0xCD, BC::jitter}};
    for (const auto& t : tags) call(rdram, ctx, ovl1_func_80174398, {cursor, t[0], r + t[1], ld_u32(rdram, p + t[1])});
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    return r;
}

uint32_t construct_object(uint8_t* rdram, CpuContext* ctx, const BeamKind& k, uint32_t o, uint32_t node, uint32_t r) {
    call(rdram, ctx, ovl1_func_8019FD30, {o, node, r});
    st_u32(rdram, o + Ordnance::vtable, k.object_vtable);
    copy_word(rdram, node + SceneNode::radius, r + BC::width);
    return o;
}

// A computer shooter's direction toward its target, when its category aims.
void computer_aim(uint8_t* rdram, CpuContext* ctx, const BeamKind& k, uint32_t owner, uint32_t d) {
    uint32_t at;
    switch (ld_u8(rdram, ld_u32(rdram, owner + GameObj::class_info) + ObjClassInfo::category)) {
    case 8: at = k.offset_8; break;
    case 0x2C:
    case 0x2D: at = k.offset_2c; break;
    case 0x2E: at = k.offset_2e; break;
    default: return;
    }
    const float h = ld_f32(rdram, at);
    if (h == 0.0f) return;
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, owner + GameObj::target)});
    if (t == 0) return;
    V3 v = sub(load(rdram, t + GameObj::position), load(rdram, owner + GameObj::position));
    v.y = v.y + h;
    if (k.random_bias != 0) {
        const int32_t rnd = call_s32(rdram, ctx, func_800572CC, {});
        v.y = v.y + (static_cast<float>((rnd % 50) / 10) - ld_f32(rdram, k.random_bias));
    }
    store(rdram, d, v);
    // the search takes the direction as a unit vector, for every category
    normalise(rdram, ctx, d);
}

void step(uint8_t* rdram, CpuContext* ctx, const BeamKind& k) {
    const uint32_t o = reg_u32(ctx, a0);
    const float t = reg_f32_bits(ctx, a1);
    const uint32_t node = node_of(rdram, o), r = record_of(rdram, o);
    set_flags(rdram, node, SceneNode::flag_destroyed);
    if (k.continuous)
        for (uint32_t i = 0; i < 4; ++i)
            st_s32(rdram, o + Ordnance::contact + ContactEvent::amounts + 4 * i,
                   trunc_to_s32(static_cast<float>(ld_s32(rdram, r + OrdnanceClass::damage + 4 * i)) * t));
    StackFrame frame(ctx, 0x80);
    const uint32_t l_at = frame.at(0x18), p0_at = frame.at(0x1C), d_at = frame.at(0x28), cursor = frame.at(0x38);
    st_f32(rdram, l_at, ld_f32(rdram, r + OrdnanceClass::lifetime) * ld_f32(rdram, r + OrdnanceClass::speed));
    const V3 p0 = position(rdram, node);
    store(rdram, p0_at, p0);
    store(rdram, d_at, row(rdram, node, 2));
    const uint32_t owner_node = ld_u32(rdram, o + Ordnance::owner);
    const uint32_t owner = owner_node != 0 ? ld_u32(rdram, owner_node + SceneNode::object) : 0;
    if (owner != 0) {
        if (owner == ld_u32(rdram, ObjPool::player) || ld_u8(rdram, owner + GameObj::player_number) != 0) {
            const uint32_t l = node + SceneNode::local;
            call(rdram, ctx, ovl1_func_8019D9EC,
                 {d_at, owner, ld_u32(rdram, l), ld_u32(rdram, l + 4), ld_u32(rdram, l + 8), ld_u32(rdram, l + 12),
                  ld_u32(rdram, l + 16), ld_u32(rdram, l + 20), ld_u32(rdram, l + 24), ld_u32(rdram, l + 28),
                  ld_u32(rdram, l + 32), ld_u32(rdram, l + 36), ld_u32(rdram, l + 40), ld_u32(rdram, l + 44)});
        } else {
            computer_aim(rdram, ctx, k, owner, d_at);
        }
    }
    const uint32_t ground = call_u32(rdram, ctx, ovl1_func_8012D140, {p0_at, d_at, l_at, 0u});
    float range = ld_f32(rdram, l_at);
    const V3 d = load(rdram, d_at);
    uint32_t hit = 0;
    const uint32_t grid = ld_u32(rdram, ObjPool::grid);
    if (grid != 0) {
        call(rdram, ctx, ovl1_func_801B1ECC, {grid, bits(p0.x), bits(p0.z), bits(range), cursor});
        const float kr = ld_f32(rdram, k.radius_factor), width = ld_f32(rdram, node + SceneNode::radius);
        uint32_t h = 0;
        while (grid_cursor_next(rdram, cursor, h)) {
            const uint32_t g = call_u32(rdram, ctx, ovl1_func_80170358, {h});
            if (g == 0 || ld_u32(rdram, g + GameObj::node) == owner_node) continue;
            const V3 dd = sub(load(rdram, g + GameObj::position), p0);
            const float b = dot(d, dd);
            if (b <= 0.0f) continue;
            const uint32_t e = ld_u32(rdram, g + GameObj::entry);
            const float rad = e != 0 ? ld_f32(rdram, e + WorldEntry::radius)
                                     : ld_f32(rdram, ld_u32(rdram, g + GameObj::node) + SceneNode::radius);
            const float big = kr * rad + width;
            const float disc = b * b - (dot(dd, dd) - big * big);
            if (disc < 0.0f) continue;
            const float s = b - gmath::sqrt_of(rdram, ctx, disc);
            if (s < range) {
                range = s;
                hit = g;
            }
        }
    }
    store(rdram, node + SceneNode::position, add(p0, scale(d, range)));
    if (hit != 0)
        object_call(rdram, ctx, o, Projectile::slot_impact, {hit});
    else if (ground != 0)
        object_call(rdram, ctx, o, Projectile::slot_impact, {0u});
}

void impact(uint8_t* rdram, CpuContext* ctx, const BeamKind& k) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o), r = record_of(rdram, o);
    const uint32_t owner = ld_u32(rdram, o + Ordnance::owner);
    StackFrame frame(ctx, 0x70);
    const uint32_t xf = frame.at(0x18), local = frame.at(0x48), h_at = frame.at(0x54), n_at = frame.at(0x58);
    if (g != 0) {
        const uint32_t m = ld_u32(rdram, g + GameObj::node);
        call(rdram, ctx, func_80031860, {xf, m + SceneNode::local});
        call(rdram, ctx, func_80031D5C, {local, node + SceneNode::position, 1u, xf});
        game_object_call(rdram, ctx, g, 22, {o + Ordnance::contact, local});
        const int32_t kind = ld_s32(rdram, m + SceneNode::kind);
        if (k.continuous && craft_kind(kind) && g == ld_u32(rdram, ObjPool::player)) return;
        start_effect(rdram, ctx, effect_for_kind(rdram, r, kind), node + SceneNode::local, owner);
    } else {
        const V3 p = position(rdram, node);
        const float height = call_f32(rdram, ctx, ovl1_func_8012E2DC, {p.x, p.z, h_at, n_at});
        call(rdram, ctx, func_800319A0, {xf, n_at, node + SceneNode::local + 0x18});
        store(rdram, xf + 0x24, {p.x, height + ld_f32(rdram, k.ground_lift), p.z});
        start_effect(rdram, ctx, ld_u32(rdram, r + OrdnanceClass::effect), xf, owner);
    }
    set_flags(rdram, node, SceneNode::flag_destroyed);
}

void draw(uint8_t* rdram, CpuContext* ctx, const BeamKind& k) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t node = node_of(rdram, o), r = record_of(rdram, o);
    const uint32_t width = ld_u32(rdram, r + BC::width);
    if (ld_u16(rdram, node + SceneNode::class_id) == k.straight_id)
        call(rdram, ctx, ovl1_func_8019B078, {node, o + Beam::muzzle, width});
    else
        call(rdram, ctx, ovl1_func_8019ABE8,
             {node, o + Beam::muzzle, width, ld_u32(rdram, r + BC::segment), ld_u32(rdram, r + BC::jitter)});
}

void launch(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019F7F4, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    store(rdram, o + Beam::muzzle, position(rdram, node_of(rdram, o)));
}

void destroy(uint8_t* rdram, CpuContext* ctx, const BeamKind& k) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, k.object_vtable);
    call(rdram, ctx, ovl1_func_8019FCDC, {o, reg_u32(ctx, a1)});
}

void destroy_record(uint8_t* rdram, CpuContext* ctx, const BeamKind& k, uint32_t r, uint32_t flags) {
    st_u32(rdram, r + OrdnanceClass::vtable, k.record_vtable);
    call(rdram, ctx, ovl1_func_801A09E0, {r, flags});
}

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) { return call_u32(rdram, ctx, func_8003C2A0, {size}); }

} // namespace

// ContinuousBeam.
VESK_FUNC(ovl1_func_8019A400) { step(rdram, ctx, continuous); }
VESK_FUNC(ovl1_func_8019AA20) { impact(rdram, ctx, continuous); }
VESK_FUNC(ovl1_func_8019B2BC) { prototype(rdram, ctx, continuous, continuous.prototype, continuous.static_defaults); }
VESK_FUNC(ovl1_func_8019B348) { destroy_record(rdram, ctx, continuous, continuous.prototype, 2u); }
VESK_FUNC(ovl1_func_8019B378) { draw(rdram, ctx, continuous); }
VESK_FUNC(ovl1_func_8019B3DC) { call(rdram, ctx, ovl1_func_8019FA74, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_8019B3F8) { launch(rdram, ctx); }
VESK_FUNC(ovl1_func_8019B438) { destroy(rdram, ctx, continuous); }
VESK_FUNC(ovl1_func_8019B45C) {
    ret_u32(ctx, construct_object(rdram, ctx, continuous, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_8019B4B0) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = new_block(rdram, ctx, Beam::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019B45C, {o, node, r}));
}
VESK_FUNC(ovl1_func_8019B4F4) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = new_block(rdram, ctx, BC::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019B5D0, {r, p, id}));
}
VESK_FUNC(ovl1_func_8019B5AC) { destroy_record(rdram, ctx, continuous, reg_u32(ctx, a0), reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_8019B5D0) {
    ret_u32(ctx, construct_record(rdram, ctx, continuous, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_8019B674) {
    const uint32_t p = reg_u32(ctx, a0);
    prototype(rdram, ctx, continuous, p, continuous.base_defaults);
    ret_u32(ctx, p);
}

// ShotBeam.
VESK_FUNC(ovl1_func_8019B700) { step(rdram, ctx, shot); }
VESK_FUNC(ovl1_func_8019BC4C) { impact(rdram, ctx, shot); }
VESK_FUNC(ovl1_func_8019BE04) { prototype(rdram, ctx, shot, shot.prototype, shot.static_defaults); }
VESK_FUNC(ovl1_func_8019BE90) { destroy_record(rdram, ctx, shot, shot.prototype, 2u); }
VESK_FUNC(ovl1_func_8019BEC0) { draw(rdram, ctx, shot); }
VESK_FUNC(ovl1_func_8019BF24) { call(rdram, ctx, ovl1_func_8019FA74, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_8019BF40) { launch(rdram, ctx); }
VESK_FUNC(ovl1_func_8019BF80) { destroy(rdram, ctx, shot); }
VESK_FUNC(ovl1_func_8019BFA4) {
    ret_u32(ctx, construct_object(rdram, ctx, shot, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_8019BFF8) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = new_block(rdram, ctx, Beam::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019BFA4, {o, node, r}));
}
VESK_FUNC(ovl1_func_8019C03C) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = new_block(rdram, ctx, BC::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019C118, {r, p, id}));
}
VESK_FUNC(ovl1_func_8019C0F4) { destroy_record(rdram, ctx, shot, reg_u32(ctx, a0), reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_8019C118) {
    ret_u32(ctx, construct_record(rdram, ctx, shot, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_8019C1BC) {
    const uint32_t p = reg_u32(ctx, a0);
    prototype(rdram, ctx, shot, p, shot.base_defaults);
    ret_u32(ctx, p);
}
