// The small methods of GameObj: field getters and setters, per-team masks,
// links by handle, velocity and position, the highlighted-objective flag and
// the eleven-entry slot table of the command panel.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t add_velocity_data = 0x80118E3C; // f32 threshold, numerator, value at or below
constexpr uint32_t set_velocity_data = 0x80118E48;
constexpr uint32_t slot_flag_raised = 11, slot_flag_cleared = 12;
constexpr uint32_t table_words = 11, table_marks = 0x2C, table_selected = 0x30;

void get_word(uint8_t* rdram, CpuContext* ctx, uint32_t off) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + off)); }
void get_half(uint8_t* rdram, CpuContext* ctx, uint32_t off) { ret_u32(ctx, ld_u16(rdram, reg_u32(ctx, a0) + off)); }
void get_float(uint8_t* rdram, CpuContext* ctx, uint32_t off) { ret_f32(ctx, ld_f32(rdram, reg_u32(ctx, a0) + off)); }

uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    if (o == 0) return 0;
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    return serial == 0 ? 0 : sll32(serial, 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
}

uint32_t team_bit(CpuContext* ctx) { return 1u << (reg_u32(ctx, a1) & 31); }

// Speed and the value derived from it, with the method's own three constants.
void settle_speed(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t data) {
    const Vec3 v = ld_vec3(rdram, o + GameObj::velocity);
    const float speed = gmath::sqrt_of(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
    st_f32(rdram, o + GameObj::speed, speed);
    const float threshold = ld_f32(rdram, data);
    st_f32(rdram, o + GameObj::speed_derived, speed > threshold ? ld_f32(rdram, data + 4) / speed : ld_f32(rdram, data + 8));
}

} // namespace

VESK_FUNC(ovl1_func_8017046C) {}
VESK_FUNC(ovl1_func_80170524) { get_word(rdram, ctx, GameObj::weapons); }
VESK_FUNC(ovl1_func_80170530) { get_word(rdram, ctx, GameObj::concealment); }
VESK_FUNC(ovl1_func_8017053C) { get_word(rdram, ctx, GameObj::sensor); }
VESK_FUNC(ovl1_func_80170548) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80170550) {}
VESK_FUNC(ovl1_func_80170558) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80170560) {}
VESK_FUNC(ovl1_func_80170568) { get_word(rdram, ctx, GameObj::pending + OrderRec::command); }
VESK_FUNC(ovl1_func_80170574) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8017057C) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80170584) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_801705B8) { ret_u32(ctx, reg_u32(ctx, a0) + GameObj::commands); }
VESK_FUNC(ovl1_func_801705C0) { get_word(rdram, ctx, GameObj::family_self); }
VESK_FUNC(ovl1_func_801705CC) { get_word(rdram, ctx, GameObj::dying); }
VESK_FUNC(ovl1_func_80170674) {}
VESK_FUNC(ovl1_func_8017067C) {}
VESK_FUNC(ovl1_func_801706F8) { get_word(rdram, ctx, GameObj::hooked_flag); }
VESK_FUNC(ovl1_func_801707AC) { get_word(rdram, ctx, GameObj::objective); }
VESK_FUNC(ovl1_func_801707B8) { st_u16(rdram, reg_u32(ctx, a0) + GameObj::objective_value, static_cast<uint16_t>(reg_u32(ctx, a1))); }
VESK_FUNC(ovl1_func_801707C0) { get_half(rdram, ctx, GameObj::objective_value); }
VESK_FUNC(ovl1_func_801707CC) { get_word(rdram, ctx, GameObj::apparent_team); }
VESK_FUNC(ovl1_func_801707D8) { get_word(rdram, ctx, GameObj::team_rec); }
VESK_FUNC(ovl1_func_801707E4) { get_word(rdram, ctx, GameObj::team_slot); }
VESK_FUNC(ovl1_func_801707F0) { get_word(rdram, ctx, GameObj::team); }
VESK_FUNC(ovl1_func_801707FC) { st_u32(rdram, reg_u32(ctx, a0) + GameObj::class_info, reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_80170804) { get_word(rdram, ctx, GameObj::class_info); }
VESK_FUNC(ovl1_func_80170810) { get_float(rdram, ctx, GameObj::attack_time); }
VESK_FUNC(ovl1_func_8017081C) { get_word(rdram, ctx, GameObj::attacked); }
VESK_FUNC(ovl1_func_80170828) { get_word(rdram, ctx, GameObj::attacker); }
VESK_FUNC(ovl1_func_80170834) { get_float(rdram, ctx, GameObj::hit_unsourced); }
VESK_FUNC(ovl1_func_80170840) { get_float(rdram, ctx, GameObj::hit_times + 0x14); }
VESK_FUNC(ovl1_func_8017084C) { get_float(rdram, ctx, GameObj::hit_times + 0x10); }
VESK_FUNC(ovl1_func_80170858) { get_float(rdram, ctx, GameObj::hit_times + 0x0C); }
VESK_FUNC(ovl1_func_80170864) { get_float(rdram, ctx, GameObj::hit_times + 0x08); }
VESK_FUNC(ovl1_func_80170870) { get_float(rdram, ctx, GameObj::hit_times + 0x04); }
VESK_FUNC(ovl1_func_8017087C) { get_float(rdram, ctx, GameObj::hit_times); }
VESK_FUNC(ovl1_func_80170888) { st_u32(rdram, reg_u32(ctx, a0) + GameObj::mount_mask, reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_80170890) { get_word(rdram, ctx, GameObj::mount_mask); }
VESK_FUNC(ovl1_func_8017089C) { get_word(rdram, ctx, GameObj::ammo_max); }
VESK_FUNC(ovl1_func_801708A8) { get_word(rdram, ctx, GameObj::ammo); }
VESK_FUNC(ovl1_func_801708B4) { get_float(rdram, ctx, GameObj::ammo_ratio); }
VESK_FUNC(ovl1_func_801708C0) { get_word(rdram, ctx, GameObj::hp_max); }
VESK_FUNC(ovl1_func_801708CC) { get_word(rdram, ctx, GameObj::hp); }
VESK_FUNC(ovl1_func_801708D8) { get_float(rdram, ctx, GameObj::hp_ratio); }
VESK_FUNC(ovl1_func_801709EC) { get_float(rdram, ctx, GameObj::speed); }
VESK_FUNC(ovl1_func_801709F8) { ret_u32(ctx, reg_u32(ctx, a0) + GameObj::velocity); }
VESK_FUNC(ovl1_func_80170D00) { ret_u32(ctx, reg_u32(ctx, a0) + GameObj::position); }
VESK_FUNC(ovl1_func_80170D6C) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80170D74) { get_float(rdram, ctx, GameObj::radius); }
VESK_FUNC(ovl1_func_80170D80) { get_word(rdram, ctx, GameObj::slot); }
VESK_FUNC(ovl1_func_80170D8C) { get_word(rdram, ctx, GameObj::serial); }
VESK_FUNC(ovl1_func_80170DD4) { ret_u32(ctx, reg_u32(ctx, a0) + GameObj::motion); }
VESK_FUNC(ovl1_func_80170DFC) { get_word(rdram, ctx, GameObj::entry); }
VESK_FUNC(ovl1_func_80170E08) { get_word(rdram, ctx, GameObj::node); }
VESK_FUNC(ovl1_func_80170E14) { get_word(rdram, ctx, GameObj::state_word); }
VESK_FUNC(ovl1_func_80170E20) { st_u32(rdram, reg_u32(ctx, a0) + GameObj::state_word, reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_80170E28) { st_u16(rdram, reg_u32(ctx, a0) + GameObj::label, static_cast<uint16_t>(reg_u32(ctx, a1))); }
VESK_FUNC(ovl1_func_80170E30) { get_half(rdram, ctx, GameObj::label); }
VESK_FUNC(ovl1_func_80170E3C) { get_word(rdram, ctx, GameObj::controller); }

// Linked objects by handle.
VESK_FUNC(ovl1_func_80170474) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, reg_u32(ctx, a0) + GameObj::second_link)}));
}
VESK_FUNC(ovl1_func_80170494) {
    st_u32(rdram, reg_u32(ctx, a0) + GameObj::second_link, handle_of(rdram, reg_u32(ctx, a1)));
}
VESK_FUNC(ovl1_func_801704CC) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, reg_u32(ctx, a0) + GameObj::target)}));
}
VESK_FUNC(ovl1_func_801704EC) {
    st_u32(rdram, reg_u32(ctx, a0) + GameObj::target, handle_of(rdram, reg_u32(ctx, a1)));
}

// The selected slot-table word, 0 without a selection.
VESK_FUNC(ovl1_func_8017058C) {
    const uint32_t t = reg_u32(ctx, a0) + GameObj::commands;
    const uint32_t i = ld_u32(rdram, t + table_selected);
    ret_u32(ctx, i < table_words ? ld_u32(rdram, t + 4 * i) : 0);
}

// Per-team bit masks (bit number modulo 32).
VESK_FUNC(ovl1_func_801705D8) {
    ret_u32(ctx, (ld_u32(rdram, reg_u32(ctx, a0) + GameObj::team_bits) & team_bit(ctx)) != 0 ? 1 : 0);
}
VESK_FUNC(ovl1_func_801705E8) {
    const uint32_t a = reg_u32(ctx, a0) + GameObj::team_bits;
    st_u32(rdram, a, ld_u32(rdram, a) & ~team_bit(ctx));
}
VESK_FUNC(ovl1_func_80170604) {
    const uint32_t a = reg_u32(ctx, a0) + GameObj::team_bits;
    st_u32(rdram, a, ld_u32(rdram, a) | team_bit(ctx));
}
VESK_FUNC(ovl1_func_8017061C) {
    ret_u32(ctx, (ld_u32(rdram, reg_u32(ctx, a0) + GameObj::seen_ever) & team_bit(ctx)) != 0 ? 1 : 0);
}
VESK_FUNC(ovl1_func_8017062C) {
    st_u32(rdram, reg_u32(ctx, a0) + GameObj::seen_now, 0xFFFFFFFFu);
}
VESK_FUNC(ovl1_func_80170638) {
    st_u32(rdram, reg_u32(ctx, a0) + GameObj::seen_now, 0);
}
VESK_FUNC(ovl1_func_80170640) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + GameObj::seen_now, ld_u32(rdram, o + GameObj::seen_now) | team_bit(ctx));
    st_u32(rdram, o + GameObj::seen_ever, ld_u32(rdram, o + GameObj::seen_ever) | team_bit(ctx));
}
VESK_FUNC(ovl1_func_80170664) {
    ret_u32(ctx, (ld_u32(rdram, reg_u32(ctx, a0) + GameObj::seen_now) & team_bit(ctx)) != 0 ? 1 : 0);
}

// Set the flag +0x100: raising it runs slot 11, clearing it slot 12.
VESK_FUNC(ovl1_func_80170684) {
    const uint32_t o = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    const uint32_t old = ld_u32(rdram, o + GameObj::hooked_flag);
    if (v != 0 && old == 0) objects::virtual_call(rdram, ctx, o, GameObj::vtable, slot_flag_raised);
    else if (v == 0 && old != 0) objects::virtual_call(rdram, ctx, o, GameObj::vtable, slot_flag_cleared);
    st_u32(rdram, o + GameObj::hooked_flag, v);
}

// Set the objective flag, keeping the highlighted-objective list. The list
// holds 12: a 13th is not stored (the flag still takes its value).
VESK_FUNC(ovl1_func_80170704) {
    const uint32_t o = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    const uint32_t old = ld_u32(rdram, o + GameObj::objective);
    const int32_t count = ld_s32(rdram, ObjPool::objective_count);
    if (v != 0 && old == 0) {
        if (count >= 0 && count < static_cast<int32_t>(ObjPool::objective_room)) {
            st_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(count), o);
            st_s32(rdram, ObjPool::objective_count, count + 1);
        }
    } else if (v == 0 && old != 0) {
        const int32_t kept = count < static_cast<int32_t>(ObjPool::objective_room) ? count : ObjPool::objective_room;
        for (int32_t i = 0; i < kept; ++i) {
            const uint32_t at = ObjPool::objectives + 4 * static_cast<uint32_t>(i);
            if (ld_u32(rdram, at) != o) continue;
            st_u32(rdram, at, ld_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(kept - 1)));
            st_s32(rdram, ObjPool::objective_count, count - 1);
            break;
        }
    }
    st_u32(rdram, o + GameObj::objective, v);
}

// Add to the velocity.
VESK_FUNC(ovl1_func_801708E4) {
    const uint32_t o = reg_u32(ctx, a0);
    const Vec3 v = ld_vec3(rdram, o + GameObj::velocity), d = ld_vec3(rdram, reg_u32(ctx, a1));
    st_vec3(rdram, o + GameObj::velocity, {v.x + d.x, v.y + d.y, v.z + d.z});
    settle_speed(rdram, ctx, o, add_velocity_data);
}

// Set the velocity.
VESK_FUNC(ovl1_func_80170974) {
    const uint32_t o = reg_u32(ctx, a0);
    st_vec3(rdram, o + GameObj::velocity, ld_vec3(rdram, reg_u32(ctx, a1)));
    settle_speed(rdram, ctx, o, set_velocity_data);
}

// Set the node's local matrix, then the position.
VESK_FUNC(ovl1_func_80170A00) {
    const uint32_t o = reg_u32(ctx, a0), m = reg_u32(ctx, a1);
    const uint32_t local = node_of(rdram, o) + SceneNode::local;
    for (uint32_t off = 0; off < 0x30; off += 4) st_u32(rdram, local + off, ld_u32(rdram, m + off));
    call(rdram, ctx, ovl1_func_80170D08, {o});
}

VESK_FUNC(ovl1_func_80170A9C) {
    ret_u32(ctx, node_of(rdram, reg_u32(ctx, a0)) + SceneNode::local);
}

// Re-orthonormalise the local rotation: R2 normalised, R0 = R1 x R2 normalised, R1 = R2 x R0.
VESK_FUNC(ovl1_func_80170AA8) {
    const uint32_t local = node_of(rdram, reg_u32(ctx, a0)) + SceneNode::local;
    const uint32_t r0 = local, r1 = local + 0x0C, r2 = local + 0x18;
    call(rdram, ctx, func_80031750, {r2, r2});
    st_vec3(rdram, r0, gmath::cross(ld_vec3(rdram, r1), ld_vec3(rdram, r2)));
    call(rdram, ctx, func_80031750, {r0, r0});
    st_vec3(rdram, r1, gmath::cross(ld_vec3(rdram, r2), ld_vec3(rdram, r0)));
}

VESK_FUNC(ovl1_func_80170BA0) {
    ret_u32(ctx, node_of(rdram, reg_u32(ctx, a0)) + SceneNode::local + 0x18);
}

// Set the node's local translation, then the position.
VESK_FUNC(ovl1_func_80170BAC) {
    const uint32_t o = reg_u32(ctx, a0);
    st_vec3(rdram, node_of(rdram, o) + SceneNode::position, ld_vec3(rdram, reg_u32(ctx, a1)));
    call(rdram, ctx, ovl1_func_80170D08, {o});
}

VESK_FUNC(ovl1_func_80170C30) {
    const uint32_t out = reg_u32(ctx, a0);
    st_vec3(rdram, out, ld_vec3(rdram, node_of(rdram, reg_u32(ctx, a1)) + SceneNode::position));
    ret_u32(ctx, out);
}

// Set the position from three words; the node is not touched.
VESK_FUNC(ovl1_func_80170CD4) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + GameObj::position, reg_u32(ctx, a1));
    st_u32(rdram, o + GameObj::position + 4, reg_u32(ctx, a2));
    st_u32(rdram, o + GameObj::position + 8, reg_u32(ctx, a3));
}

// Update the world position from the node (and the entry's centre when there is one).
VESK_FUNC(ovl1_func_80170D08) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t node = node_of(rdram, o), entry = ld_u32(rdram, o + GameObj::entry);
    if (entry != 0) {
        call(rdram, ctx, func_8003190C, {o + GameObj::position, entry + WorldEntry::centre, node + SceneNode::local});
        return;
    }
    StackFrame frame(ctx, 0x48);
    const uint32_t m = frame.at(0x10);
    call(rdram, ctx, ovl1_func_8012948C, {m, node, 0u});
    call(rdram, ctx, func_8003190C, {o + GameObj::position, node + SceneNode::centre, m});
}

// Relation code by the node's destroyed flag.
VESK_FUNC(ovl1_func_80170D98) {
    const uint32_t o = reg_u32(ctx, a0);
    const bool destroyed = (ld_u32(rdram, node_of(rdram, o) + SceneNode::flags) & SceneNode::flag_destroyed) != 0;
    ret_u32(ctx, ld_u32(rdram, o + (destroyed ? GameObj::relation_dead : GameObj::relation)));
}

VESK_FUNC(ovl1_func_80170DC4) {
    ret_u32(ctx, ld_u32(rdram, node_of(rdram, reg_u32(ctx, a0)) + SceneNode::flags));
}

// The position's reference point: the entry's centre, else the node's point.
VESK_FUNC(ovl1_func_80170DDC) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    ret_u32(ctx, entry != 0 ? entry + WorldEntry::centre : node_of(rdram, o) + SceneNode::centre);
}

VESK_FUNC(ovl1_func_80170E74) { ret_u32(ctx, ld_u32(rdram, ObjPool::player_team_rec)); }
VESK_FUNC(ovl1_func_80170E84) { ret_u32(ctx, ld_u32(rdram, ObjPool::player_team)); }
VESK_FUNC(ovl1_func_80170E94) { ret_u32(ctx, ld_u32(rdram, ObjPool::player)); }

// Clear the slot table: every entry 0 and disabled, in index order.
VESK_FUNC(ovl1_func_80170EA4) {
    const uint32_t t = reg_u32(ctx, a0);
    for (uint32_t i = 0; i < table_words; ++i) call(rdram, ctx, ovl1_func_80171084, {t, i, 0u, 0u});
}

// Set a slot-table entry; changing the selected one drops the selection.
VESK_FUNC(ovl1_func_80171084) {
    const uint32_t t = reg_u32(ctx, a0), i = reg_u32(ctx, a1), v = reg_u32(ctx, a2), enable = reg_u32(ctx, a3);
    if (i >= table_words) return;
    if (ld_u32(rdram, t + table_selected) == i && ld_u32(rdram, t + 4 * i) != v) st_s32(rdram, t + table_selected, -1);
    st_u32(rdram, t + 4 * i, v);
    const uint32_t marks = ld_u32(rdram, t + table_marks);
    st_u32(rdram, t + table_marks, enable != 0 ? marks | (1u << i) : marks & ~(1u << i));
}
