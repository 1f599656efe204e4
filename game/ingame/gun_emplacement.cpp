// The gun emplacement: a craft that never travels. It sits on the terrain,
// rights itself to the slope, turns a turret part with the steering input,
// pitches its barrel parts with the second input and refills its ammunition
// while an allied supply site is in reach.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/depots.h"
#include "records/graphics.h"

using namespace craft;

namespace {

using G = GunEmplacement;

namespace k {
constexpr uint32_t mount_pitch = 0x8011C530, inv_dt = 0x8011C534, up_bias = 0x8011C538, half_step = 0x8011C53C;
constexpr uint32_t barrel_aim = 0x8011C540, barrel_rate = 0x8011C544;
} // namespace k

constexpr uint32_t torque = 0xC8; // vec3 in the GameObj's BodyProps
constexpr uint32_t force = 0xBC;  // vec3

bool in_reach(uint8_t* rdram, uint32_t self, uint32_t site) {
    const Vec3 d = sub(v3(rdram, self + GameObj::position), v3(rdram, site + GameObj::position));
    const float r = f(rdram, ld_u32(rdram, site + GameObj::class_info) + depot_obj::provider_radius);
    return dot(d, d) < r * r;
}

void copy_rotation_keep_position(uint8_t* rdram, uint32_t node, uint32_t from) {
    for (uint32_t j = 0; j < 9; ++j) st_u32(rdram, node + SceneNode::local + 4 * j, ld_u32(rdram, from + 4 * j));
}

} // namespace

// Constructor (object, scene node, class record).
VESK_FUNC(ovl1_func_8018FC20) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80184120, {o, node, cls});
    st_u32(rdram, o + GameObj::vtable, G::vtable_address);
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, o + G::turn_rate + 4 * i, ld_u32(rdram, cls + G::class_values + 4 * i));
    // settle on the ground, up along the surface normal
    const uint32_t root = node_of(rdram, o);
    const uint32_t M = root + SceneNode::local;
    const float x = f(rdram, root + SceneNode::position), z = f(rdram, root + SceneNode::position + 8);
    StackFrame frame(ctx, 0x30);
    const uint32_t g_at = frame.at(0x18), n_at = frame.at(0x1C), ref_at = frame.at(0x28);
    call(rdram, ctx, ovl1_func_8012E2DC, {x, z, g_at, n_at});
    put(rdram, ref_at, v3(rdram, M + 0x18));
    call(rdram, ctx, func_800319A0, {M, n_at, ref_at});
    put(rdram, root + SceneNode::position, {x, f(rdram, g_at), z});
    st_u32(rdram, o + G::turret, 0);
    st_s32(rdram, o + G::barrel_count, 0);
    call(rdram, ctx, ovl1_func_801908D4, {o, root});
    const uint32_t order = o + GameObj::order;
    st_s32(rdram, order + OrderRec::priority, 1);
    st_s32(rdram, order + OrderRec::command, 0xF);
    st_u32(rdram, order + OrderRec::target, 0);
    st_u32(rdram, order + OrderRec::path, 0);
    st_s32(rdram, order + OrderRec::argument, 0);
    st_u32(rdram, o + G::site, 0);
    st_f32(rdram, o + G::last_turn, 0.0f);
    ret_u32(ctx, o);
}

// Part search over a sibling chain and, depth first, each node's children.
// A fifth barrel part finds no room and is ignored.
VESK_FUNC(ovl1_func_801908D4) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t n = reg_u32(ctx, a1); n != 0; n = ld_u32(rdram, n + SceneNode::next_sibling)) {
        if (ld_s32(rdram, n + SceneNode::kind) == static_cast<int32_t>(G::part_kind)) {
            const uint8_t letter = ld_u8(rdram, n + G::part_letter);
            if (letter == 'Y' || letter == 'y') {
                st_u32(rdram, o + G::turret, n);
            } else if (letter == 'X' || letter == 'x') {
                const int32_t count = ld_s32(rdram, o + G::barrel_count);
                if (count >= 0 && count < static_cast<int32_t>(G::barrel_room)) {
                    st_u32(rdram, o + G::barrels + 4 * static_cast<uint32_t>(count), n);
                    st_s32(rdram, o + G::barrel_count, count + 1);
                }
            }
        }
        const uint32_t child = ld_u32(rdram, n + SceneNode::first_child);
        if (child != 0) call(rdram, ctx, ovl1_func_801908D4, {o, child});
    }
}

VESK_FUNC(ovl1_func_801909DC) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80184460, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Supply-site search: the serving site while still in its reach, else the first
// allied site in reach (a handle, 0 for a site of serial 0), else 0.
VESK_FUNC(ovl1_func_801906D8) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t kept = ld_u32(rdram, o + G::site);
    const uint32_t cur = call_u32(rdram, ctx, ovl1_func_80170358, {kept});
    if (cur != 0 && in_reach(rdram, o, cur)) {
        ret_u32(ctx, kept);
        return;
    }
    const uint32_t end = ld_u32(rdram, depot_obj::provider_list + PtrVector::end);
    for (uint32_t it = ld_u32(rdram, depot_obj::provider_list + PtrVector::begin); it != end; it += 4) {
        const uint32_t p = ld_u32(rdram, it);
        if (call_u32(rdram, ctx, ovl1_func_8017020C, {p, ld_u32(rdram, o + GameObj::team)}) == 0) continue;
        if (!in_reach(rdram, o, p)) continue;
        ret_u32(ctx, handle_of(rdram, p));
        return;
    }
    ret_u32(ctx, 0);
}

// Weapons step: mounts keep the identity rotation on a model with barrel parts,
// otherwise they pitch with the second input.
VESK_FUNC(ovl1_func_8018FDF8) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t set = ld_u32(rdram, o + GameObj::weapons);
    if (set == 0) return;
    StackFrame frame(ctx, 0x48);
    uint32_t rot = ModelDraw::identity_xf;
    if (ld_s32(rdram, o + G::barrel_count) <= 0) {
        const uint32_t root = node_of(rdram, o);
        float a = f(rdram, k::mount_pitch) * f(rdram, body_of(rdram, o) + CraftBody::pitch);
        if (ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_player) a = a - f(rdram, root + 0x34);
        rot = frame.at(0x18);
        call(rdram, ctx, func_80032358, {rot, gmath::neg(a)});
    }
    const uint32_t used = ld_u32(rdram, set + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t w = ld_u32(rdram, set + WeaponSlotSet::weapons + 4 * i);
        if (!(used & (1u << i)) || w == 0) continue;
        copy_rotation_keep_position(rdram, ld_u32(rdram, w + 8), rot);
    }
}

// Per-frame update (object, dt).
VESK_FUNC(ovl1_func_80190264) {
    const uint32_t o = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    // 1. resupply
    const uint32_t h = call_u32(rdram, ctx, ovl1_func_801906D8, {o});
    st_u32(rdram, o + G::site, h);
    if (h != 0) st_u32(rdram, o + GameObj::ammo, ld_u32(rdram, o + GameObj::ammo_max));
    const float fr = f(rdram, k::inv_dt) / dt;
    const uint32_t root = node_of(rdram, o);
    const uint32_t M = root + SceneNode::local;
    const uint32_t body = body_of(rdram, o);
    StackFrame frame(ctx, 0xD8);
    const uint32_t g_at = frame.at(0x18), n_at = frame.at(0x1C), np_at = frame.at(0x28);
    const uint32_t R = frame.at(0x38), Y = frame.at(0x68), Yi = frame.at(0x98);
    // 3. stay on the ground
    call(rdram, ctx, ovl1_func_8012E2DC, {f(rdram, root + SceneNode::position), f(rdram, root + SceneNode::position + 8), g_at, n_at});
    st_f32(rdram, root + SceneNode::position + 4, f(rdram, g_at));
    // 4. damping
    Vec3 w = v3(rdram, o + Craft::spin);
    const float d = f(rdram, o + G::damping);
    Vec3 T = {gmath::neg(w.x) * d, gmath::neg(w.y) * d, gmath::neg(w.z) * d};
    // 5. righting toward the slightly lifted surface normal
    Vec3 n = v3(rdram, n_at);
    n.y = n.y + f(rdram, k::up_bias);
    put(rdram, np_at, n);
    call(rdram, ctx, func_80031750, {np_at, np_at});
    const Vec3 np = v3(rdram, np_at);
    const float s = f(rdram, o + G::stiffness);
    T.x = T.x - dot(v3(rdram, M + 0x18), np) * s;
    T.z = T.z + dot(v3(rdram, M), np) * s;
    // 6. half-step integration around the rotation
    const float h2 = f(rdram, k::half_step) * dt;
    w = add(w, scale(T, h2));
    put(rdram, R + 0x24, {0.0f, 0.0f, 0.0f});
    call(rdram, ctx, func_800320D0, {R, gmath::neg(w.x) * dt, gmath::neg(w.y) * dt, gmath::neg(w.z) * dt});
    w = add(w, scale(T, h2));
    put(rdram, o + Craft::spin, w);
    call(rdram, ctx, func_8003137C, {M, R, M});
    // 7. turret: the root turns, the children turn back, the turret part keeps the turn
    const float r = f(rdram, o + G::turn_rate) * gmath::neg(f(rdram, body + CraftBody::steering));
    T.y = T.y + (r - f(rdram, o + G::last_turn)) * fr;
    st_f32(rdram, o + G::last_turn, r);
    put(rdram, o + torque, T);
    call(rdram, ctx, func_800322C8, {Y, r * dt});
    call(rdram, ctx, func_80031860, {Yi, Y});
    call(rdram, ctx, func_8003137C, {M, Y, M});
    if (const uint32_t turret = ld_u32(rdram, o + G::turret); turret != 0) {
        for (uint32_t c = ld_u32(rdram, root + SceneNode::first_child); c != 0; c = ld_u32(rdram, c + SceneNode::next_sibling))
            call(rdram, ctx, func_8003137C, {c + SceneNode::local, c + SceneNode::local, Yi});
        call(rdram, ctx, func_8003137C, {turret + SceneNode::local, Y, turret + SceneNode::local});
    }
    // 8. barrels servo toward the asked elevation
    const int32_t count = ld_s32(rdram, o + G::barrel_count);
    if (count > 0) {
        const uint32_t sc = frame.at(0xC8);
        call(rdram, ctx, func_80032720, {sc, f(rdram, k::barrel_aim) * f(rdram, body + CraftBody::pitch)});
        const float sn = f(rdram, sc), cs = f(rdram, sc + 4);
        for (int32_t i = 0; i < count && i < static_cast<int32_t>(G::barrel_room); ++i) {
            const uint32_t B = ld_u32(rdram, o + G::barrels + 4 * static_cast<uint32_t>(i)) + SceneNode::local;
            const float e = gmath::neg(sn) * f(rdram, B + 0x10) + cs * f(rdram, B + 0x14);
            call(rdram, ctx, func_80032358, {R, (e * dt) * f(rdram, k::barrel_rate)});
            call(rdram, ctx, func_8003137C, {B, R, B});
        }
    }
    // 9. it never travels
    put(rdram, o + GameObj::velocity, {0.0f, 0.0f, 0.0f});
    st_f32(rdram, o + GameObj::speed, 0.0f);
    put(rdram, o + force, {0.0f, 0.0f, 0.0f});
    // 10.
    call(rdram, ctx, ovl1_func_801859BC, {o, dt});
}

// Command list: entry 0 only.
VESK_FUNC(ovl1_func_80190000) {
    const uint32_t o = reg_u32(ctx, a0);
    set_entry(rdram, o, 0, 1, true);
    for (uint32_t i = 1; i <= 10; ++i) set_entry(rdram, o, i, 0, false);
}

// Tuning scale: turn rate, stiffness and damping times k.
VESK_FUNC(ovl1_func_801908A4) {
    const uint32_t o = reg_u32(ctx, a0);
    const float kk = reg_f32_bits(ctx, a1);
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    for (uint32_t i = 0; i < 3; ++i)
        st_f32(rdram, o + G::turn_rate + 4 * i, kk * f(rdram, cls + G::class_values + 4 * i));
}

VESK_FUNC(ovl1_func_801909C8) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + G::site) != 0 ? 1 : 0); }

VESK_FUNC(ovl1_func_80190878) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80190880) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80190888) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80190890) { ret_f32(ctx, 0.0f); }
VESK_FUNC(ovl1_func_8019089C) {}
VESK_FUNC(ovl1_func_801909D4) { ret_u32(ctx, 0); }
