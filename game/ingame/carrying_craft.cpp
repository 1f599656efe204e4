// The carrying vehicle: picks up one nearby object, carries it hanging at its
// root node while it drives, and sets it down on the terrain again; the two
// halves of the craft's deploy toggle.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/mission_interface.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t reference_table = 0x8011C3A0;
constexpr uint32_t pick_range2 = 0x8011C3A4, pick_f = 0x8011C3A8, empty_wait = 0x8011C3AC, drop_f = 0x8011C3B0;
constexpr uint32_t phase_time = 0x8011C524;
} // namespace k

constexpr uint32_t sound_range = 0x96;
constexpr uint32_t slot_carry_object = 13;
constexpr int32_t attach_kind = 0x4A;

enum : int32_t { empty = 0, picking = 1, carrying = 2, dropping = 3 };

using K = CarryingCraft;

// The attach node of an object that can be carried (its slot 13's node), or 0.
uint32_t attach_of(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t a = vcall(rdram, ctx, o, slot_carry_object);
    return a != 0 ? node_of(rdram, a) : 0;
}

// The object's position from its root node.
void refresh_position(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t node = node_of(rdram, o), entry = ld_u32(rdram, o + GameObj::entry);
    if (entry != 0) {
        call(rdram, ctx, func_8003190C, {o + GameObj::position, entry + WorldEntry::centre, node + SceneNode::local});
        return;
    }
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x18);
    call(rdram, ctx, ovl1_func_8012948C, {xf, node, 0u});
    call(rdram, ctx, func_8003190C, {o + GameObj::position, node + SceneNode::centre, xf});
}

void phase_sound(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t id_at, uint32_t float_at) {
    const uint32_t id = ld_u16(rdram, ld_u32(rdram, c + GameObj::class_info) + id_at);
    call(rdram, ctx, ovl1_func_801AF48C,
         {ld_u32(rdram, node_of(rdram, c) + SceneNode::object), id, 0u, 0x50u, 0u, ld_u32(rdram, float_at), sound_range});
}

} // namespace

// First node of kind 0x4A in the depth-first walk of the node, its children, then its later siblings.
VESK_FUNC(ovl1_func_8018FBA0) {
    for (uint32_t n = reg_u32(ctx, a0); n != 0; n = ld_u32(rdram, n + SceneNode::next_sibling)) {
        if (ld_s32(rdram, n + SceneNode::kind) == attach_kind) return ret_u32(ctx, n);
        const uint32_t child = ld_u32(rdram, n + SceneNode::first_child);
        if (child != 0) {
            const uint32_t hit = call_u32(rdram, ctx, ovl1_func_8018FBA0, {child});
            if (hit != 0) return ret_u32(ctx, hit);
        }
    }
    ret_u32(ctx, 0);
}

// Constructor (this, node, class).
VESK_FUNC(ovl1_func_8018FAC0) {
    const uint32_t o = reg_u32(ctx, a0), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80187630, {o, reg_u32(ctx, a1), cls});
    st_u32(rdram, o + GameObj::vtable, K::vtable_address);
    st_u32(rdram, o + K::carried, 0);
    st_u32(rdram, o + K::carried_attach, 0);
    st_u32(rdram, o + GameObj::family_self, o);
    st_s32(rdram, o + Craft::mode, empty);
    // the kind-0x4A node found here gives way to the root node
    st_u32(rdram, o + K::attach, call_u32(rdram, ctx, ovl1_func_8018FBA0, {node_of(rdram, o)}));
    st_u32(rdram, o + K::attach, node_of(rdram, o));
    st_u32(rdram, o + K::pick_time, ld_u32(rdram, k::phase_time));
    st_u32(rdram, o + K::drop_time, ld_u32(rdram, k::phase_time));
    st_u32(rdram, o + K::class_value, ld_u32(rdram, cls + K::class_value_at));
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_8018FA60) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, K::vtable_address);
    call(rdram, ctx, ovl1_func_8018F7C0, {o, 0u});
    call(rdram, ctx, ovl1_func_80189BA4, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_8018FA08) {
    const uint32_t o = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    if (call_u32(rdram, ctx, ovl1_func_80198010, {s, o + K::carried, 4u, k::reference_table, o}) == 0) return ret_u32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80189B88, {o, s}));
}

// Post-load: the carried object's attach node (0 for an object that gives none).
VESK_FUNC(ovl1_func_8018F9B8) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t carried = ld_u32(rdram, o + K::carried);
    if (carried != 0) st_u32(rdram, o + K::carried_attach, attach_of(rdram, ctx, carried));
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80187300, {o}));
}

// Sets the carried object down on the terrain, then carries obj (or nothing).
VESK_FUNC(ovl1_func_8018F7C0) {
    const uint32_t o = reg_u32(ctx, a0), obj = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::dying, 0);
    const uint32_t carried = ld_u32(rdram, o + K::carried);
    if (carried != 0) {
        st_u32(rdram, carried + GameObj::dying, 0);
        st_u32(rdram, carried + GameObj::linked, 0);
        st_u32(rdram, o + K::carried_attach, 0);
        const uint32_t pos = node_of(rdram, carried) + SceneNode::position;
        StackFrame frame(ctx, 0x30);
        const uint32_t h = frame.at(0x18), n = frame.at(0x20);
        const float H = call_f32(rdram, ctx, ovl1_func_8012E2DC, {ld_f32(rdram, pos), ld_f32(rdram, pos + 8), h, n});
        st_f32(rdram, pos + 4, H);
        refresh_position(rdram, ctx, carried);
    }
    if (obj != 0) {
        st_u32(rdram, obj + GameObj::dying, 1);
        st_u32(rdram, obj + GameObj::linked, o);
        st_u32(rdram, o + K::carried_attach, attach_of(rdram, ctx, obj));
    }
    st_u32(rdram, o + K::carried, obj);
}

// Pick-up search: the nearest (x and z) free object that can be carried; the later of equals.
VESK_FUNC(ovl1_func_8018EDD0) {
    const uint32_t o = reg_u32(ctx, a0);
    const float x = f(rdram, o + GameObj::x), z = f(rdram, o + GameObj::z);
    StackFrame frame(ctx, 0x48);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801B1ECC, {ld_u32(rdram, ObjPool::grid), x, z, 30.0f, cursor});
    float best = f(rdram, k::pick_range2);
    uint32_t found = 0, handle = 0;
    while (grid_cursor_next(rdram, cursor, handle)) {
        const uint32_t c = call_u32(rdram, ctx, ovl1_func_80170358, {handle});
        if (c == 0 || c == o) continue;
        if (vcall(rdram, ctx, c, slot_carry_object) == 0) continue;
        if (ld_s32(rdram, c + GameObj::dying) != 0 || ld_u32(rdram, c + GameObj::controller) != 0) continue;
        const float dx = f(rdram, c + GameObj::x) - x, dz = f(rdram, c + GameObj::z) - z;
        const float d = dx * dx + dz * dz;
        if (d <= best) {
            best = d;
            found = c;
        }
    }
    if (found != 0) call(rdram, ctx, ovl1_func_8018F7C0, {o, found});
}

// Per-frame update (this, dt).
VESK_FUNC(ovl1_func_8018EFC8) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t dt_bits = reg_u32(ctx, a1);
    const float dt = bits_to_f32(dt_bits);
    const uint32_t req = body_of(rdram, o) + CraftBody::hold;
    const uint32_t timer = o + K::timer;
    switch (ld_s32(rdram, o + Craft::mode)) {
    case picking:
        st_f32(rdram, timer, f(rdram, timer) - dt);
        if (f(rdram, timer) <= 0.0f) {
            if (ld_u32(rdram, o + K::carried) == 0) call(rdram, ctx, ovl1_func_8018EDD0, {o});
            st_s32(rdram, o + Craft::mode, carrying);
            if (ld_u32(rdram, o + K::carried) == 0) st_u32(rdram, timer, ld_u32(rdram, k::empty_wait));
        }
        break;
    case empty:
        if (ld_u32(rdram, req) != 0) {
            st_u32(rdram, req, 0);
            st_s32(rdram, o + Craft::mode, picking);
            phase_sound(rdram, ctx, o, K::class_pick_sound, k::pick_f);
            st_u32(rdram, timer, ld_u32(rdram, o + K::pick_time));
        }
        break;
    case carrying:
        if (ld_u32(rdram, o + K::carried) == 0) {
            st_f32(rdram, timer, f(rdram, timer) - dt);
            if (f(rdram, timer) <= 0.0f) st_u32(rdram, req, 1);
        }
        if (ld_u32(rdram, req) != 0) {
            st_u32(rdram, req, 0);
            st_s32(rdram, o + Craft::mode, dropping);
            phase_sound(rdram, ctx, o, K::class_drop_sound, k::drop_f);
            st_u32(rdram, timer, ld_u32(rdram, o + K::drop_time));
        }
        break;
    case dropping:
        st_f32(rdram, timer, f(rdram, timer) - dt);
        if (f(rdram, timer) <= 0.0f) {
            if (ld_u32(rdram, o + K::carried) != 0) call(rdram, ctx, ovl1_func_8018F7C0, {o, 0u});
            st_s32(rdram, o + Craft::mode, empty);
        }
        break;
    default: break;
    }
    const uint32_t root = node_of(rdram, o);
    const bool alive = (ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_destroyed) == 0;
    call(rdram, ctx, ovl1_func_80187BE0, {o, dt_bits});
    const uint32_t carried = ld_u32(rdram, o + K::carried);
    if (!alive || carried == 0) return;
    if (ld_u32(rdram, o + K::attach) == 0) st_u32(rdram, o + K::attach, root);
    StackFrame frame(ctx, 0xA8);
    const uint32_t T = frame.at(0x18), A = frame.at(0x48), P = frame.at(0x78);
    call(rdram, ctx, ovl1_func_8012948C, {T, ld_u32(rdram, o + K::attach), 0u});
    const uint32_t croot = node_of(rdram, carried);
    uint32_t placed = T;
    if (const uint32_t ca = ld_u32(rdram, o + K::carried_attach); ca != 0) {
        call(rdram, ctx, ovl1_func_8012948C, {A, ca, croot});
        call(rdram, ctx, func_80031860, {A, A});
        call(rdram, ctx, func_8003137C, {P, A, T});
        placed = P;
    }
    for (uint32_t i = 0; i < 48; i += 4) st_u32(rdram, croot + SceneNode::local + i, ld_u32(rdram, placed + i));
    refresh_position(rdram, ctx, carried);
}

// Command list.
VESK_FUNC(ovl1_func_8018F3FC) {
    const uint32_t o = reg_u32(ctx, a0);
    fill_craft_panel(rdram, ctx, o, {4, ld_u32(rdram, o + CarryingCraft::carried) != 0});
}

// Command for the object under the pointer.
VESK_FUNC(ovl1_func_8018F2F0) {
    const uint32_t o = reg_u32(ctx, a0), other = reg_u32(ctx, a1);
    const int32_t sel = ld_s32(rdram, o + GameObj::command_selected);
    uint32_t code = 0;
    if (other != 0 && sel >= 0 && sel <= 10 && ld_u32(rdram, o + GameObj::commands + 4 * static_cast<uint32_t>(sel)) == 1 &&
        other != o) {
        const uint32_t cls = ld_u32(rdram, other + GameObj::class_info);
        const uint32_t cat = ld_u8(rdram, cls + ObjClassInfo::category);
        const int32_t kk = ld_s32(rdram, cls + ObjClassInfo::group);
        const bool holding = ld_u32(rdram, o + K::carried) != 0;
        if (cat == 0x16 || cat == 0x26) code = 0;
        else if (kk == 3) code = 3;
        else if (kk == 2 || kk == 5) code = !holding && vcall(rdram, ctx, other, slot_carry_object) != 0 ? 7 : 0;
        else if (!holding && (kk == 1 || kk == 6) && ld_u32(rdram, other + GameObj::controller) == 0) code = 7;
        else code = call_u32(rdram, ctx, ovl1_func_80170240, {o, other}) != 0 ? 5 : 0;
    }
    ret_u32(ctx, code);
}

VESK_FUNC(ovl1_func_8018F948) {
    const uint32_t o = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    if (v == 4) {
        call(rdram, ctx, ovl1_func_8016FC40, {o, 8u, o + GameObj::position, 0u});
        return ret_u32(ctx, 1);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801871D0, {o, v}));
}

VESK_FUNC(ovl1_func_8018F988) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8018F7C0, {o, 0u});
    call(rdram, ctx, ovl1_func_80185FB0, {o});
}

VESK_FUNC(ovl1_func_8018F93C) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + K::carried)); }
