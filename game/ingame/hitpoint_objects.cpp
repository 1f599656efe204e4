// Objects that live on their own hit points, which damage and the passing of
// time both take: the timed launcher, the proximity mine and the auto-turret,
// with their class units.
#include "translated_functions.h"

#include "ingame/object_class_unit.h"
#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/family_a.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using namespace class_units;

constexpr ProtoValue launcher_values[] = {{0xB8, 2, 0xFFFF}, {0xBC, 4, 0, 0x8011A1A4, 0x8011A1B0}, {0xC0, 4, 0},
                                          {0xCC, 4, 0, 0x8011A1A8, 0x8011A1B4}, {0xD0, 4, 0, 0x8011A1AC, 0x8011A1B8}};
constexpr Field launcher_fields[] = {{0xC0, Read::u16_ref, 0x1D, ovl1_func_801A0644},
                                     {0xC4, Read::u16, 0x1E, nullptr, true},
                                     {0xC8, Read::f32, 0x1F},
                                     {0xCC, Read::f32, 0x20},
                                     {0xD0, Read::f32, 0x21}};
constexpr Unit launcher{.vtable = 0x8011A184, .prototype = 0x801F70A0, .parent_proto = ovl1_func_80181048,
                        .parent_ctor = ovl1_func_80180FCC, .parent_dtor = ovl1_func_80180FA8, .category = 0x52,
                        .key = 0x23, .values = launcher_values, .fields = launcher_fields, .record_size = 0xD4,
                        .object_size = TimedLauncherObj::size, .object_ctor = ovl1_func_801786C8};

constexpr ProtoValue mine_values[] = {{0x30, 2, 150}, {0xC4, 4, 0}, {0xBC, 4, 0, 0x8011A3B8, 0x8011A3C0},
                                      {0xC0, 4, 0, 0x8011A3BC, 0x8011A3C4}};
constexpr Field mine_fields[] = {{0xC0, Read::f32_squared, 0x22}, {0xC4, Read::u16_ref, 0x23, ovl1_func_80165C84}};
constexpr Unit mine{.vtable = 0x8011A398, .prototype = 0x801F7180, .parent_proto = ovl1_func_80181048,
                    .parent_ctor = ovl1_func_80180FCC, .parent_dtor = ovl1_func_80180FA8, .category = 0x07,
                    .key = 0x3F, .values = mine_values, .fields = mine_fields, .record_size = 0xC8,
                    .object_size = ProximityMineObj::size, .object_ctor = ovl1_func_80178E88};

constexpr ProtoValue turret_values[] = {{0x30, 2, 1000}, {0xC8, 4, 0}, {0xBC, 4, 0, 0x8011A4D8, 0x8011A4E4},
                                        {0xC0, 4, 0, 0x8011A4DC, 0x8011A4E8}, {0xC4, 4, 0, 0x8011A4E0, 0x8011A4EC}};
constexpr Field turret_fields[] = {{0xC0, Read::f32_squared, 0x22}, {0xC4, Read::f32, 0x24},
                                   {0xC8, Read::u16_ref, 0x25, ovl1_func_801AC098}};
constexpr Unit turret{.vtable = 0x8011A4B8, .prototype = 0x801F7250, .parent_proto = ovl1_func_80181048,
                      .parent_ctor = ovl1_func_80180FCC, .parent_dtor = ovl1_func_80180FA8, .category = 0x08,
                      .key = 0x1D, .values = turret_values, .fields = turret_fields, .record_size = 0xCC,
                      .object_size = AutoTurretObj::size, .object_ctor = ovl1_func_80179424};

uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }
uint32_t class_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::class_info); }

// The subclasses' destructors: own vtable, the hit-point destructor, the slot release.
void sub_dtor(uint8_t* rdram, CpuContext* ctx, uint32_t vtable) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, vtable);
    call(rdram, ctx, ovl1_func_80178A70, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

uint32_t hit_point_ctor(uint8_t* rdram, CpuContext* ctx) {
    return call_u32(rdram, ctx, ovl1_func_80178AC4, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
}

float rand_f(uint8_t* rdram, CpuContext* ctx) { return static_cast<float>(call_s32(rdram, ctx, func_800572CC, {})); }

float dist2(uint8_t* rdram, uint32_t a, uint32_t b, float d[3]) {
    for (uint32_t i = 0; i < 3; ++i) d[i] = ld_f32(rdram, a + GameObj::position + 4 * i) - ld_f32(rdram, b + GameObj::position + 4 * i);
    return (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
}

} // namespace

// Launch: along the object's up axis with a random spread, one ordnance per
// interval the timer passes. An interval of 0 or less launches once per
// update; without an ordnance record, or when the spawn gives nothing, nothing flies.
VESK_FUNC(ovl1_func_80178310) {
    const uint32_t o = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t cls = class_of(rdram, o), node = node_of(rdram, o);
    st_f32(rdram, o + TimedLauncherObj::timer, ld_f32(rdram, o + TimedLauncherObj::timer) + dt);
    StackFrame frame(ctx, 0x50);
    const uint32_t l = frame.at(0x18);
    while (ld_f32(rdram, o + TimedLauncherObj::timer) >= 0.0f) {
        const float t = ld_f32(rdram, o + TimedLauncherObj::timer);
        if (ld_s32(rdram, o + FamilyAObj::sound) == -1 && ld_u16(rdram, cls + TimedLauncherObj::sound_on) != 0) {
            st_u32(rdram, o + FamilyAObj::sound,
                   call_u32(rdram, ctx, ovl1_func_801AF48C,
                            {ld_u32(rdram, node + SceneNode::object), 0x38u, 0u, 100u, 0.0f,
                             ld_f32(rdram, TimedLauncherObj::sound_float), 80u}));
        }
        float m[12];
        for (uint32_t i = 0; i < 12; ++i) m[i] = ld_f32(rdram, node + SceneNode::local + 4 * i);
        const float r0[3] = {m[0], m[1], m[2]};
        const float r1[3] = {gmath::neg(m[6]), gmath::neg(m[7]), gmath::neg(m[8])};
        const float r2[3] = {m[3], m[4], m[5]};
        const float s = ld_f32(rdram, cls + TimedLauncherObj::spread);
        const float d = ld_f32(rdram, TimedLauncherObj::rand_divisor);
        const float a1v = rand_f(rdram, ctx) * s / d;
        const float a = a1v - rand_f(rdram, ctx) * s / d;
        const float b1v = rand_f(rdram, ctx) * s / d;
        const float b = b1v - rand_f(rdram, ctx) * s / d;
        const float k = ld_f32(rdram, TimedLauncherObj::launch_distance);
        for (uint32_t i = 0; i < 3; ++i) {
            st_f32(rdram, l + 4 * i, r0[i]);
            st_f32(rdram, l + 0xC + 4 * i, r1[i]);
            st_f32(rdram, l + 0x18 + 4 * i, r2[i]);
            st_f32(rdram, l + 0x24 + 4 * i, m[9 + i] + ((b * r1[i] + a * r0[i]) + k * r2[i]));
        }
        const uint32_t rec = ld_u32(rdram, cls + TimedLauncherObj::ordnance);
        const uint32_t ord = rec != 0 ? call_u32(rdram, ctx, ovl1_func_801A088C, {rec, l, node}) : 0;
        if (ord != 0) st_f32(rdram, ord + TimedLauncherObj::ordnance_time, t - dt);
        const float interval = ld_f32(rdram, cls + TimedLauncherObj::interval);
        st_f32(rdram, o + TimedLauncherObj::timer, ld_f32(rdram, o + TimedLauncherObj::timer) - interval);
        if (!(interval > 0.0f)) break;
    }
    call(rdram, ctx, ovl1_func_801789F0, {o, dt});
}

VESK_FUNC(ovl1_func_801785CC) { static_ctor(rdram, ctx, launcher); }
VESK_FUNC(ovl1_func_80178644) { static_dtor(rdram, ctx, launcher); }
VESK_FUNC(ovl1_func_80178674) { sub_dtor(rdram, ctx, TimedLauncherObj::vtable_value); }

VESK_FUNC(ovl1_func_801786C8) {
    const uint32_t o = hit_point_ctor(rdram, ctx);
    st_u32(rdram, o + GameObj::vtable, TimedLauncherObj::vtable_value);
    st_u32(rdram, o + TimedLauncherObj::word_1b4, 0);
    st_f32(rdram, o + TimedLauncherObj::timer, gmath::neg(ld_f32(rdram, class_of(rdram, o) + TimedLauncherObj::delay)));
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80178718) { create_object(rdram, ctx, launcher); }
VESK_FUNC(ovl1_func_8017875C) { create_class(rdram, ctx, launcher); }
VESK_FUNC(ovl1_func_80178864) { dtor(rdram, ctx, launcher); }
VESK_FUNC(ovl1_func_80178888) { ctor(rdram, ctx, launcher); }
VESK_FUNC(ovl1_func_8017897C) { proto_ctor(rdram, ctx, launcher); }

// Hit-point loss: the points stop at 0.0 for a loss; at 0.0 or below the node is
// destroyed without debris, and while it is destroyed the handler runs.
VESK_FUNC(ovl1_func_801789F0) {
    const uint32_t o = reg_u32(ctx, a0);
    const float a = reg_f32_bits(ctx, a1);
    float hp = ld_f32(rdram, o + HitPointObj::hit_points);
    hp = hp - (hp < a ? hp : a);
    st_f32(rdram, o + HitPointObj::hit_points, hp);
    const uint32_t node = node_of(rdram, o);
    if (hp <= 0.0f) st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | 0x280);
    if ((ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0)
        objects::virtual_call(rdram, ctx, o, GameObj::vtable, FamilyAObj::slot_destroyed);
}

VESK_FUNC(ovl1_func_80178A70) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, HitPointObj::vtable_value);
    call(rdram, ctx, ovl1_func_8017621C, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// HitPointObj constructor: the class's hit points, and the node turned to lie
// along the terrain's slope at its own height.
VESK_FUNC(ovl1_func_80178AC4) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, HitPointObj::vtable_value);
    // an object hung under another node has no entry to take out
    if (const uint32_t entry = ld_u32(rdram, o + GameObj::entry); entry != 0) call(rdram, ctx, ovl1_func_801219B4, {entry});
    st_u32(rdram, o + HitPointObj::hit_points, ld_u32(rdram, class_of(rdram, o) + HitPointObj::class_hit_points));
    const uint32_t node = node_of(rdram, o);
    StackFrame frame(ctx, 0x48);
    const uint32_t h = frame.at(0x18), normal = frame.at(0x1C), row = frame.at(0x28);
    const uint32_t pos = node + SceneNode::position;
    call(rdram, ctx, ovl1_func_8012E2DC, {ld_f32(rdram, pos), ld_f32(rdram, pos + 8), h, normal});
    uint32_t keep[3];
    for (uint32_t i = 0; i < 3; ++i) {
        keep[i] = ld_u32(rdram, pos + 4 * i);
        st_u32(rdram, row + 4 * i, ld_u32(rdram, node + SceneNode::local + 0x18 + 4 * i));
    }
    call(rdram, ctx, func_800319A0, {node + SceneNode::local, normal, row});
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, pos + 4 * i, keep[i]);
    ret_u32(ctx, o);
}

// Mine: goes off when a non-allied craft inside its radius moves away from it,
// unless an allied craft is inside too.
VESK_FUNC(ovl1_func_80178B90) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t dt = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o), cls = class_of(rdram, o);
    if ((ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) == 0) {
        bool triggered = false, reached_end = true;
        for (uint32_t p = ld_u32(rdram, Craft::list + PtrVector::begin);
             p != ld_u32(rdram, Craft::list + PtrVector::end); p += 4) {
            const uint32_t c = ld_u32(rdram, p);
            float d[3];
            if (dist2(rdram, c, o, d) > ld_f32(rdram, cls + ProximityMineObj::radius2)) continue;
            if (call_u32(rdram, ctx, ovl1_func_80170240, {o, c}) != 0) {
                triggered = false;
                reached_end = false;
                break;
            }
            const float dot = (ld_f32(rdram, c + GameObj::vx) * d[0] + ld_f32(rdram, c + GameObj::vy) * d[1]) +
                              ld_f32(rdram, c + GameObj::vz) * d[2];
            if (dot > 0.0f) triggered = true;
        }
        if (triggered && reached_end) {
            const uint32_t pos = node + SceneNode::position;
            call(rdram, ctx, ovl1_func_80130DE4, {ld_f32(rdram, pos), ld_f32(rdram, pos + 8), 3.0f});
            st_f32(rdram, pos + 4, call_f32(rdram, ctx, ovl1_func_8012E09C, {ld_f32(rdram, pos), ld_f32(rdram, pos + 8)}));
            const uint32_t credited = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + GameObj::second_link)});
            const uint32_t s = credited != 0 ? node_of(rdram, credited) : node;
            const uint32_t tmpl = ld_u32(rdram, cls + ProximityMineObj::explosion);
            if (tmpl != 0) call(rdram, ctx, ovl1_func_80165EC8, {tmpl, node + SceneNode::local, s});
            st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | 0x280);
        }
    }
    call(rdram, ctx, ovl1_func_801789F0, {o, dt});
}

VESK_FUNC(ovl1_func_80178D98) { static_ctor(rdram, ctx, mine); }
VESK_FUNC(ovl1_func_80178E04) { static_dtor(rdram, ctx, mine); }
VESK_FUNC(ovl1_func_80178E34) { sub_dtor(rdram, ctx, ProximityMineObj::vtable_value); }

VESK_FUNC(ovl1_func_80178E88) {
    const uint32_t o = hit_point_ctor(rdram, ctx);
    st_u32(rdram, o + GameObj::vtable, ProximityMineObj::vtable_value);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80178EBC) { create_object(rdram, ctx, mine); }
VESK_FUNC(ovl1_func_80178F00) { create_class(rdram, ctx, mine); }
VESK_FUNC(ovl1_func_80178FD4) { dtor(rdram, ctx, mine); }
VESK_FUNC(ovl1_func_80178FF8) { ctor(rdram, ctx, mine); }
VESK_FUNC(ovl1_func_801790B8) { proto_ctor(rdram, ctx, mine); }

// Turret: the nearest non-allied craft in range (z offsets weighted), the weapon
// turned toward the point it computes for it, then its firing step. A turret
// without a weapon instance still chooses its target.
VESK_FUNC(ovl1_func_80179120) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t dt = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o), cls = class_of(rdram, o);
    uint32_t best = 0;
    float m = ld_f32(rdram, cls + AutoTurretObj::range2);
    const float w = ld_f32(rdram, cls + AutoTurretObj::z_weight);
    for (uint32_t p = ld_u32(rdram, Craft::list + PtrVector::begin);
         p != ld_u32(rdram, Craft::list + PtrVector::end); p += 4) {
        const uint32_t c = ld_u32(rdram, p);
        if (call_u32(rdram, ctx, ovl1_func_80170240, {o, c}) != 0) continue;
        float d[3];
        dist2(rdram, c, o, d);
        const float e = (d[1] * d[1] + d[0] * d[0]) + w * (d[2] * d[2]);
        if (e < m) {
            m = e;
            best = c;
        }
    }
    uint32_t h = 0;
    if (best != 0 && ld_u32(rdram, best + GameObj::serial) != 0)
        h = (ld_u32(rdram, best + GameObj::serial) << GameObj::serial_shift) | (ld_u32(rdram, best + GameObj::slot) & GameObj::slot_mask);
    st_u32(rdram, o + GameObj::target, h);
    const uint32_t weapon = ld_u32(rdram, o + AutoTurretObj::weapon);
    if (best != 0 && weapon != 0) {
        StackFrame frame(ctx, 0x90);
        const uint32_t point = frame.at(0x18), dir = frame.at(0x28), aim = frame.at(0x38), inv = frame.at(0x68);
        objects::virtual_call(rdram, ctx, weapon, AutoTurretObj::weapon_vtable, AutoTurretObj::slot_aim, {point, best});
        for (uint32_t i = 0; i < 3; ++i)
            st_f32(rdram, dir + 4 * i, ld_f32(rdram, point + 4 * i) - ld_f32(rdram, o + GameObj::position + 4 * i));
        call(rdram, ctx, func_80030EFC, {aim, o + GameObj::position, dir});
        call(rdram, ctx, func_80031860, {inv, node + SceneNode::local});
        const uint32_t wnode = ld_u32(rdram, weapon + AutoTurretObj::weapon_node);
        call(rdram, ctx, func_8003137C, {wnode + SceneNode::local, aim, inv});
        objects::virtual_call(rdram, ctx, weapon, AutoTurretObj::weapon_vtable, AutoTurretObj::slot_fire);
    }
    call(rdram, ctx, ovl1_func_801789F0, {o, dt});
}

VESK_FUNC(ovl1_func_80179328) { static_ctor(rdram, ctx, turret); }
VESK_FUNC(ovl1_func_801793A0) { static_dtor(rdram, ctx, turret); }
VESK_FUNC(ovl1_func_801793D0) { sub_dtor(rdram, ctx, AutoTurretObj::vtable_value); }

// A class without a weapon-class record builds no weapon instance.
VESK_FUNC(ovl1_func_80179424) {
    const uint32_t o = hit_point_ctor(rdram, ctx);
    st_u32(rdram, o + GameObj::vtable, AutoTurretObj::vtable_value);
    const uint32_t node = node_of(rdram, o);
    const uint32_t rec = ld_u32(rdram, class_of(rdram, o) + AutoTurretObj::weapon_class);
    st_u32(rdram, o + AutoTurretObj::weapon, rec != 0 ? call_u32(rdram, ctx, ovl1_func_801AC2E0, {rec, node, node}) : 0);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80179484) { create_object(rdram, ctx, turret); }
VESK_FUNC(ovl1_func_801794C8) { create_class(rdram, ctx, turret); }
VESK_FUNC(ovl1_func_801795B0) { dtor(rdram, ctx, turret); }
VESK_FUNC(ovl1_func_801795D4) { ctor(rdram, ctx, turret); }
VESK_FUNC(ovl1_func_801796A8) { proto_ctor(rdram, ctx, turret); }
