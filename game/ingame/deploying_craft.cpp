// The deploying vehicle: a driven craft that must land and deploy before its
// weapons work. Construction finds the turret and barrel parts of its model;
// the load, command list, pointed-object command, request, mount pose, tuning
// and occupancy operations of the class.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/deploying_craft.h"
#include "records/graphics.h"

using namespace craft;

namespace {

using D = DeployingCraft;


// Categories a pointed command never applies to.
bool never_a_target(uint32_t category) { return category == 0x16 || category == 0x26; }

} // namespace

// Constructor (slot, scene node, class record).
VESK_FUNC(ovl1_func_80192550) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80187630, {o, node, cls});
    st_u32(rdram, o + GameObj::vtable, D::vtable_address);
    st_s32(rdram, o + Craft::mode, D::mobile);
    st_s32(rdram, o + D::toggle, 0);
    st_u32(rdram, o + D::timer, ld_u32(rdram, D::timer_start));
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, o + D::turn_rate + 4 * i, ld_u32(rdram, cls + D::class_turn_rate + 4 * i));
    st_u32(rdram, o + D::turret, 0);
    st_s32(rdram, o + D::barrel_count, 0);
    call(rdram, ctx, ovl1_func_8019269C, {o, node_of(rdram, o)});
    st_s32(rdram, o + D::at_rest, 1);
    st_f32(rdram, o + D::last_turn, 0.0f);
    ret_u32(ctx, o);
}

// Part search over a sibling chain and, depth first, each node's children.
// Barrels past the fourth find no room and are ignored.
VESK_FUNC(ovl1_func_8019269C) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t n = reg_u32(ctx, a1); n != 0; n = ld_u32(rdram, n + SceneNode::next_sibling)) {
        if (ld_s32(rdram, n + SceneNode::kind) == D::part_kind) {
            const uint8_t letter = ld_u8(rdram, n + D::part_letter);
            if (letter == 'Y' || letter == 'y') {
                st_u32(rdram, o + D::turret, n);
            } else if (letter == 'X' || letter == 'x') {
                const int32_t count = ld_s32(rdram, o + D::barrel_count);
                if (count >= 0 && count < static_cast<int32_t>(D::barrel_room)) {
                    st_u32(rdram, o + D::barrels + 4 * static_cast<uint32_t>(count), n);
                    st_s32(rdram, o + D::barrel_count, count + 1);
                }
            }
        }
        const uint32_t child = ld_u32(rdram, n + SceneNode::first_child);
        if (child != 0) call(rdram, ctx, ovl1_func_8019269C, {o, child});
    }
}

VESK_FUNC(ovl1_func_801924FC) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, D::vtable_address);
    call(rdram, ctx, ovl1_func_80189BA4, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Load state: seven fields of which only the timer survives; the rates come
// back from the class and a loaded craft always starts mobile.
VESK_FUNC(ovl1_func_80190A30) {
    const uint32_t o = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t spare = frame.at(0x18);
    const auto f32f = [&](uint32_t to) { return call_u32(rdram, ctx, ovl1_func_80198120, {s, to, 4u}) != 0; };
    const bool ok = f32f(o + D::turn_rate) && f32f(spare) && f32f(o + D::deploy_time) && f32f(o + D::undeploy_time) &&
                    call_u32(rdram, ctx, ovl1_func_80198260, {s, o + Craft::mode, 4u}) != 0 && f32f(o + D::timer) &&
                    call_u32(rdram, ctx, ovl1_func_80198238, {s, spare, 4u}) != 0;
    uint32_t result = 0;
    if (ok) {
        const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
        for (uint32_t i = 0; i < 3; ++i)
            st_u32(rdram, o + D::turn_rate + 4 * i, ld_u32(rdram, cls + D::class_turn_rate + 4 * i));
        result = call_u32(rdram, ctx, ovl1_func_80189B88, {o, s});
    }
    st_s32(rdram, o + Craft::mode, D::mobile);
    ret_u32(ctx, result);
}

// Command list: the deploy command 4 at entry 7 while mobile; the refit entries
// ask only the slot 3 unit.
VESK_FUNC(ovl1_func_80191EEC) {
    const uint32_t o = reg_u32(ctx, a0);
    fill_craft_panel(rdram, ctx, o, {0, false, 4, ld_s32(rdram, o + Craft::mode) == D::mobile, false});
}

// Command for the object under the pointer while command 1 is selected.
VESK_FUNC(ovl1_func_801922B0) {
    const uint32_t o = reg_u32(ctx, a0), other = reg_u32(ctx, a1);
    if (other == 0) return ret_u32(ctx, 0);
    const uint32_t sel = ld_u32(rdram, o + GameObj::command_selected);
    if (sel >= 11 || ld_u32(rdram, o + GameObj::commands + 4 * sel) != 1 || other == o) return ret_u32(ctx, 0);
    const uint32_t cls = ld_u32(rdram, other + GameObj::class_info);
    if (never_a_target(ld_u8(rdram, cls + ObjClassInfo::category))) return ret_u32(ctx, 0);
    const int32_t type = ld_s32(rdram, cls + ObjClassInfo::group);
    if (type == 3) return ret_u32(ctx, 3);
    if (call_u32(rdram, ctx, ovl1_func_80170240, {o, other}) == 0) return ret_u32(ctx, 0);
    ret_u32(ctx, (type == 1 || type == 6) ? 5 : 0xF);
}

// Request handler: 4 is the bare order 8 on this craft.
VESK_FUNC(ovl1_func_80192380) {
    const uint32_t o = reg_u32(ctx, a0), req = reg_u32(ctx, a1);
    if (req == 4) {
        call(rdram, ctx, ovl1_func_8016FD64, {o, 8u});
        return ret_u32(ctx, 1);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801871D0, {o, req}));
}

// Mount pose: with barrel parts the mounts hang under the barrels and keep the
// identity rotation; otherwise the driven craft's pitch.
VESK_FUNC(ovl1_func_801923B8) {
    const uint32_t o = reg_u32(ctx, a0);
    if (ld_s32(rdram, o + D::barrel_count) <= 0) {
        call(rdram, ctx, ovl1_func_80189974, {o, reg_u32(ctx, a1)});
        return;
    }
    const uint32_t set = ld_u32(rdram, o + GameObj::weapons);
    if (set == 0) return;
    const uint32_t used = ld_u32(rdram, set + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t w = ld_u32(rdram, set + WeaponSlotSet::weapons + 4 * i);
        if (!(used & (1u << i)) || w == 0) continue;
        const uint32_t local = ld_u32(rdram, w + 8) + SceneNode::local;
        for (uint32_t k = 0; k < 36; k += 4) st_u32(rdram, local + k, ld_u32(rdram, ModelDraw::identity_xf + k));
    }
}

// Tuning scale: the driven craft's, then the turret rate; the times stay.
VESK_FUNC(ovl1_func_801924BC) {
    const uint32_t o = reg_u32(ctx, a0), kb = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80189A98, {o, kb});
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    st_f32(rdram, o + D::turn_rate, bits_to_f32(kb) * ld_f32(rdram, cls + D::class_turn_rate));
}

// Occupied: never while deployed, else while it has a crew code.
VESK_FUNC(ovl1_func_80192790) {
    const uint32_t o = reg_u32(ctx, a0);
    if (ld_s32(rdram, o + Craft::mode) == D::deployed) return ret_u32(ctx, 0);
    ret_u32(ctx, ld_s16(rdram, o + GameObj::crew) != 0 ? 1 : 0);
}
