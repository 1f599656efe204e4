// The aim pointer: every frame it rebuilds the aim from the player's node and
// pitch input, finds the object aimed at (or the ground the aim ray meets),
// hands both to the command HUD and the player's weapons, and draws the
// reticle of the weapon that has one.
#include <cstdint>

#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/graphics.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using A = AimPointer;
constexpr uint32_t class_code_hud = 0x801C0D20; // a0 of the class-code routines
constexpr uint32_t cockpit_word = 0x801BD13C, camera_transform = 0x801BD184;
constexpr uint32_t view_mode = 0x800B93AB;
constexpr uint32_t visibility_countdown = 0x801C08C8;
constexpr uint32_t c_pitch = 0x80118A80, c_reticle = 0x80118A94, c_probe_a = 0x80118A98, c_probe_b = 0x80118A9C;
constexpr uint32_t c_depth = 0x80118AA0, c_radius = 0x80118AA4, c_cone = 0x80118AA8, c_base = 0x80118AAC;
constexpr uint32_t c_obj_radius = 0x80118AB0, c_obj_cone = 0x80118AB4, c_obj_base = 0x80118AB8;
constexpr uint32_t c_ray = 0x80118B34, sprites = 0x80118B38;
constexpr uint32_t name_a = 0x80118A70, name_b = 0x80118A74;
constexpr uint32_t query_radius = 0x42C80000; // 100.0
constexpr uint32_t slot_filter = 0x78 / 8;
constexpr uint32_t ws_slots = 0x18, ws_fitted = 0x2C, ws_active = 0x30;
constexpr uint32_t destroyed = 0x200;

bool aiming_mode(uint8_t* rdram) {
    const int32_t m = ld_s32(rdram, ingame::camera_mode);
    return m == 0 || m == 1 || m == 2 || m == 7;
}

float pow32(float x) {
    for (int i = 0; i < 5; ++i) x = x * x;
    return x;
}

float radius_of(uint8_t* rdram, uint32_t o) {
    const uint32_t e = ld_u32(rdram, o + GameObj::entry);
    return e != 0 ? ld_f32(rdram, e + WorldEntry::radius) : ld_f32(rdram, ld_u32(rdram, o + GameObj::node) + 0x70);
}

// Steps 2 to 4 of the update: the aim from the node, with the level aim.
void aim_from_node(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t node) {
    StackFrame frame(ctx, 0x50);
    const uint32_t w = frame.at(0x18);
    call(rdram, ctx, ovl1_func_8012948C, {w, node, 0u});
    call(rdram, ctx, ovl1_func_80126350, {w, node});
    for (uint32_t o = 0; o < 48; o += 4) st_u32(rdram, s + A::aim + o, ld_u32(rdram, node + 0x18 + o));
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, s + A::aim_position + o, ld_u32(rdram, w + 0x24 + o));
    call(rdram, ctx, func_80032358, {s + A::level_aim, ld_u32(rdram, s + A::aim_forward + 4)});
    call(rdram, ctx, func_8003137C, {s + A::level_aim, s + A::level_aim, s + A::aim});
}

// The reticle of the first weapon fitted, active and with a reticle kind.
void choose_reticle(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t o) {
    st_u32(rdram, s + A::weapon_word, 0);
    st_u32(rdram, s + A::reticle, ld_u32(rdram, s + A::default_reticle));
    const uint32_t m = ld_u32(rdram, o + GameObj::weapons);
    if (m == 0) return;
    const uint32_t both = ld_u32(rdram, m + ws_active) & ld_u32(rdram, m + ws_fitted);
    for (uint32_t k = 0; k < 5; ++k) {
        if ((both & (1u << k)) == 0) continue;
        const uint32_t w = ld_u32(rdram, m + ws_slots + 4 * k);
        const uint32_t kind = ld_u32(rdram, w + 0x78);
        if (kind == 0) continue;
        const uint32_t cls = ld_u32(rdram, w);
        st_u32(rdram, s + A::reticle, kind);
        st_u32(rdram, s + A::weapon_word, ld_u32(rdram, cls + 0x18));
        call(rdram, ctx, ovl1_func_80162894, {static_cast<uint32_t>(ld_u16(rdram, cls + 0x10))});
        return;
    }
}

} // namespace

// Aim reset: on the (local) player's node, or the identity without one.
VESK_FUNC(ovl1_func_80169CB0) {
    const uint32_t s = reg_u32(ctx, a0);
    uint32_t o = 0;
    if (ld_u8(rdram, view_mode) == 4) {
        const uint32_t want = ld_u32(rdram, ingame::drawn_player) + 1;
        const uint32_t list = ld_u32(rdram, ObjPool::active_list); // the list record's address, 0 before any object
        for (uint32_t it = list != 0 ? ld_u32(rdram, list + PtrVector::begin) : 0;
             list != 0 && it != ld_u32(rdram, list + PtrVector::end); it += 4) {
            const uint32_t c = ld_u32(rdram, it);
            if (ld_u8(rdram, c + GameObj::player_number) == (want & 0xFF)) o = c;
        }
    } else {
        o = ld_u32(rdram, ObjPool::player);
    }
    st_u32(rdram, s + A::target, 0);
    st_u32(rdram, s + A::ground_ptr, 0);
    if (o != 0) {
        aim_from_node(rdram, ctx, s, ld_u32(rdram, o + GameObj::node));
        return;
    }
    for (uint32_t i = 0; i < 48; i += 4) {
        st_u32(rdram, s + A::aim + i, ld_u32(rdram, ModelDraw::identity_xf + i));
        st_u32(rdram, s + A::level_aim + i, ld_u32(rdram, ModelDraw::identity_xf + i));
    }
}

// Aim update (a1 time step, not used).
VESK_FUNC(ovl1_func_80169E5C) {
    const uint32_t s = reg_u32(ctx, a0);
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    if (p == 0) return;
    const uint32_t node = ld_u32(rdram, p + GameObj::node);
    if (ld_u32(rdram, node + SceneNode::flags) & destroyed) return;
    aim_from_node(rdram, ctx, s, node);
    if (aiming_mode(rdram)) {
        const float pitch = ld_f32(rdram, c_pitch) * ld_f32(rdram, ld_u32(rdram, p + GameObj::controls) + 0xC8);
        call(rdram, ctx, func_80032358, {s + A::aim, f32_to_bits(pitch)});
        call(rdram, ctx, func_8003137C, {s + A::aim, s + A::aim, s + A::level_aim});
        st_u32(rdram, s + A::code, 0);
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_8016A710, {s, 0u});
        if (t != 0) {
            st_u32(rdram, s + A::target, t);
            st_u32(rdram, s + A::ground_ptr, 0);
            st_u32(rdram, s + A::code, call_u32(rdram, ctx, ovl1_func_80164510, {class_code_hud, t}));
        } else {
            st_u32(rdram, s + A::target, 0);
            const uint32_t g = call_u32(rdram, ctx, ovl1_func_8016ABC0, {s});
            st_u32(rdram, s + A::ground_ptr, g);
            if (g != 0) st_u32(rdram, s + A::code, call_u32(rdram, ctx, ovl1_func_8016465C, {class_code_hud, g}));
        }
        if (ld_u32(rdram, s + A::target) != 0)
            call(rdram, ctx, ovl1_func_801601B4, {CommandHud::at, ld_u32(rdram, s + A::code), ld_u32(rdram, s + A::target)});
        else
            call(rdram, ctx, ovl1_func_80160220, {CommandHud::at, ld_u32(rdram, s + A::code), ld_u32(rdram, s + A::ground_ptr)});
    } else {
        st_u32(rdram, s + A::target, 0);
        st_u32(rdram, s + A::ground_ptr, 0);
    }
    choose_reticle(rdram, ctx, s, p);
}

// Ground indicator (a1 view record, not used): on while the aim rests on the ground.
VESK_FUNC(ovl1_func_8016A0B8) {
    const uint32_t s = reg_u32(ctx, a0);
    call(rdram, ctx, func_80030954, {0u});
    if (aiming_mode(rdram) && ld_u32(rdram, s + A::ground_ptr) != 0 && ld_u32(rdram, s + A::code) != 0) {
        call(rdram, ctx, func_80030954, {1u});
        st_u32(rdram, visibility_countdown, 300);
    }
}

// Reticle drawing, in the aiming modes from the cockpit.
VESK_FUNC(ovl1_func_8016A410) {
    const uint32_t s = reg_u32(ctx, a0);
    if (!aiming_mode(rdram) || ld_u32(rdram, cockpit_word) == 0) return;
    StackFrame frame(ctx, 0x60);
    const uint32_t c = frame.at(0x18), r = frame.at(0x48);
    call(rdram, ctx, func_8003137C, {c, s + A::level_aim, camera_transform});
    const float k = ld_f32(rdram, c_reticle);
    const float qy = ld_f32(rdram, c + 0x28) + ld_f32(rdram, c + 0x1C) * k;
    const float qz = ld_f32(rdram, c + 0x2C) + ld_f32(rdram, c + 0x20) * k;
    const float h = ld_f32(rdram, ingame::main_view + 0x04) + qy * ld_f32(rdram, ingame::main_view + 0x0C) / qz;
    if (ld_u8(rdram, view_mode) == 4) {
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_8016F748, {});
        if (o != 0) choose_reticle(rdram, ctx, s, o);
    }
    const int32_t kind = ld_s32(rdram, s + A::reticle);
    int32_t n = ld_s8(rdram, sprites + static_cast<uint32_t>(kind));
    if (n == -1) n = 0;
    if (kind == 0) call(rdram, ctx, ovl1_func_80162894, {static_cast<uint32_t>(-1)});
    if (kind == 101) n = 47;
    call(rdram, ctx, ovl1_func_801BBC54, {});
    call(rdram, ctx, ovl1_func_801BBF10, {r});
    const int32_t x0 = ld_s32(rdram, r), y0 = ld_s32(rdram, r + 4), x1 = ld_s32(rdram, r + 8), y1 = ld_s32(rdram, r + 12);
    call(rdram, ctx, ovl1_func_801BA52C,
         {static_cast<uint32_t>(n), static_cast<uint32_t>(x0 + (x1 - x0) / 2), static_cast<uint32_t>(y0 + (y1 - y0) / 2), 16u,
          static_cast<uint32_t>(trunc_to_s32(h))});
}

// Target search (a1 filter object or 0): grid candidates near the aim, then the
// highlighted objectives at any distance; the first of equal scores stays.
VESK_FUNC(ovl1_func_8016A710) {
    const uint32_t s = reg_u32(ctx, a0), filter = reg_u32(ctx, a1);
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    if (p == 0) {
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x90);
    const uint32_t inv = frame.at(0x18), cursor = frame.at(0x48), l = frame.at(0x78);
    call(rdram, ctx, func_80031860, {inv, s + A::aim});
    const float kk = ld_f32(rdram, c_probe_a);
    const float k2 = ld_f32(rdram, c_probe_b);
    const float x = ld_f32(rdram, s + A::aim_position) + ld_f32(rdram, s + A::aim_forward) * kk * k2;
    const float z = ld_f32(rdram, s + A::aim_position + 8) + ld_f32(rdram, s + A::aim_forward + 8) * kk * k2;
    call(rdram, ctx, ovl1_func_801B1ECC, {ld_u32(rdram, ObjPool::grid), f32_to_bits(x), f32_to_bits(z), query_radius, cursor});
    float best = 0.0f;
    uint32_t chosen = 0;
    auto consider = [&](uint32_t o, bool far_limit, uint32_t c_r, uint32_t c_c, uint32_t c_b) {
        if (filter != 0 && ai_virtual::unit_slot(rdram, ctx, filter, slot_filter, {o}) == 0) return;
        if (ld_u32(rdram, o + GameObj::dying) != 0) return;
        call(rdram, ctx, func_80031D5C, {l, o + GameObj::position, 1u, inv});
        const float lx = ld_f32(rdram, l), ly = ld_f32(rdram, l + 4), lz = ld_f32(rdram, l + 8);
        if (lz < 0.0f || (far_limit && lz > ld_f32(rdram, c_depth))) return;
        const float r = radius_of(rdram, o);
        const float R = ly * ly + lx * lx, Q = lz * lz + R;
        const float rr = ld_f32(rdram, c_r) * r;
        if (R > rr * rr && R > ld_f32(rdram, c_c) * Q) return;
        const float score = pow32(ld_f32(rdram, c_b) - R / Q);
        if (score > best) best = score, chosen = o;
    };
    uint32_t handle = 0;
    while (grid_cursor_next(rdram, cursor, handle)) {
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {handle});
        if (o == 0 || o == p) continue;
        consider(o, true, c_radius, c_cone, c_base);
    }
    for (int32_t i = 0; i < ld_s32(rdram, ObjPool::objective_count); ++i) {
        const uint32_t o = ld_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(i));
        if (o == p) continue;
        consider(o, false, c_obj_radius, c_obj_cone, c_obj_base);
    }
    ret_u32(ctx, chosen);
}

VESK_FUNC(ovl1_func_8016AB88) { call(rdram, ctx, ovl1_func_8016AD04, {A::at}); }

// Ground ray: where the aim meets the terrain, or 0.
VESK_FUNC(ovl1_func_8016ABC0) {
    const uint32_t s = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x40);
    const uint32_t start = frame.at(0x18), dir = frame.at(0x24), t = frame.at(0x30);
    for (uint32_t o = 0; o < 12; o += 4) {
        st_u32(rdram, start + o, ld_u32(rdram, s + A::aim_position + o));
        st_u32(rdram, dir + o, ld_u32(rdram, s + A::aim_forward + o));
    }
    st_u32(rdram, t, ld_u32(rdram, c_ray));
    if (call_u32(rdram, ctx, ovl1_func_8012D140, {start, dir, t, 0u}) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const float tt = ld_f32(rdram, t);
    const float sx = ld_f32(rdram, s + A::aim_position), sy = ld_f32(rdram, s + A::aim_position + 4),
                sz = ld_f32(rdram, s + A::aim_position + 8);
    const float dx = ld_f32(rdram, s + A::aim_forward), dy = ld_f32(rdram, s + A::aim_forward + 4),
                dz = ld_f32(rdram, s + A::aim_forward + 8);
    st_f32(rdram, s + A::ground, tt * dx + sx);
    st_f32(rdram, s + A::ground + 4, tt * dy + sy);
    st_f32(rdram, s + A::ground + 8, dz * tt + sz);
    ret_u32(ctx, s + A::ground);
}

// Forget the target whose world entry is removed (a1 WorldEntry).
VESK_FUNC(ovl1_func_8016AC84) {
    const uint32_t s = reg_u32(ctx, a0), t = ld_u32(rdram, s + A::target);
    if (t != 0 && ld_u32(rdram, t + GameObj::entry) == reg_u32(ctx, a1)) st_u32(rdram, s + A::target, 0);
}

VESK_FUNC(ovl1_func_8016ACA4) {}

VESK_FUNC(ovl1_func_8016ACAC) {
    const uint32_t s = reg_u32(ctx, a0);
    st_u32(rdram, s + A::default_reticle, call_u32(rdram, ctx, ovl1_func_8012AFB0, {name_a}));
    st_u32(rdram, s + A::setup_b, call_u32(rdram, ctx, ovl1_func_8012AFB0, {name_b}));
    st_u32(rdram, s + A::setup_c, call_u32(rdram, ctx, ovl1_func_8012AFB0, {name_a}));
}

VESK_FUNC(ovl1_func_8016AD04) {
    const uint32_t s = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8016C4C0, {s});
    st_u32(rdram, s + UpdateItem::vtable, A::vtable_address);
    ret_u32(ctx, s);
}

VESK_FUNC(ovl1_func_8016AD38) { call(rdram, ctx, ovl1_func_80169E5C, {A::at, f32_to_bits(get_f32(ctx, 12))}); }
