// The factory craft: a production craft with a paged build menu, and the
// AI's entry that pays for a class and hands it to the first weapon slot.
#include "translated_functions.h"
#include "ingame/dispenser_craft.h"
#include "ingame/factory_craft.h"
#include "ingame/object_support.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using dispenser_panel::is_command;
using dispenser_panel::selected_word;
using dispenser_panel::set_entry;
using factory_panel::set_class_entry;

constexpr uint32_t vtable = 0x8011AFB4;
constexpr uint32_t phase = 0x1A0;        // s32 production phase 0..3
constexpr uint32_t production = 0x230;   // u32 nine class words
constexpr uint32_t busy_word = 0x234;    // s32 nonzero while producing
constexpr uint32_t busy_mode = 0x23C;    // s32 0 = the busy word always counts
constexpr uint32_t class_9 = 0x280;      // u32 ObjClassInfo or 0
constexpr uint32_t class_23 = 0x284;     // u32 ObjClassInfo or 0
constexpr uint32_t page = 0x288;         // s32 0 main page, 1..4 class pages
constexpr uint32_t class_lists = 0x28C;  // u32 four lists of nine class words
constexpr uint32_t record_lists = 0x194; // u32 of the class record
constexpr uint32_t served_busy = 0x1B4;  // u32 of a category-0x16 unit

uint32_t list_word(uint8_t* rdram, uint32_t o, uint32_t i) { return ld_u32(rdram, ld_u32(rdram, o + production) + 4 * i); }

uint32_t category_of(uint8_t* rdram, uint32_t c) { return ld_u8(rdram, c + ObjClassInfo::category); }

// What pointing with a selected class means, by its category.
int32_t class_action(uint8_t* rdram, uint32_t c) {
    switch (category_of(rdram, c)) {
    case 9: return 11;
    case 0x0F: return 13;
    case 0x13: return 14;
    case 0x17: return 10;
    case 0x31: return 12;
    default: return 0;
    }
}

} // namespace

namespace factory_panel {

bool class_available(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t c) {
    const uint32_t team = ld_u32(rdram, o + GameObj::team);
    const int32_t cost = call_s32(rdram, ctx, ovl1_func_8017BF80, {team, c});
    const int32_t pilots = call_s32(rdram, ctx, ovl1_func_8017BF18, {team, c});
    const int32_t first = ld_s32(rdram, c + ObjClassInfo::slot_first), last = ld_s32(rdram, c + ObjClassInfo::slot_last);
    bool busy = false;
    if (ld_s32(rdram, o + busy_mode) == 0 || objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_check_a) == 1)
        busy = ld_s32(rdram, o + busy_word) != 0;
    if (busy) return false;
    const uint32_t rec = ld_u32(rdram, o + GameObj::team_rec);
    if (rec == 0) return false;
    if (ld_s32(rdram, rec + TeamRec::scrap) < cost || ld_s32(rdram, rec + TeamRec::pilots) < pilots) return false;
    if (first == -1 || last == -1) return true;
    return call_s32(rdram, ctx, ovl1_func_801B49DC, {rec, static_cast<uint32_t>(first), static_cast<uint32_t>(last)}) != -1;
}

void set_class_entry(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t i, uint32_t c) {
    set_entry(rdram, o, i, c, c != 0 && class_available(rdram, ctx, o, c));
}

int32_t entry_holding(uint8_t* rdram, uint32_t o, uint32_t w) {
    for (uint32_t i = 0; i <= 10; ++i)
        if (ld_u32(rdram, o + GameObj::commands + 4 * i) == w) return static_cast<int32_t>(i);
    return -1;
}

} // namespace factory_panel

// The panel by production phase and menu page.
VESK_FUNC(ovl1_func_80181F70) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t ph = ld_s32(rdram, o + phase);
    switch (ph) {
    case 0:
        set_entry(rdram, o, 0, 1, true);
        set_entry(rdram, o, 1, 2, true);
        set_entry(rdram, o, 2, 10, true);
        set_entry(rdram, o, 3, 11, true);
        for (uint32_t i = 4; i <= 9; ++i) set_entry(rdram, o, i, 0, false);
        set_entry(rdram, o, 10, 8, dispenser_panel::entry_10_enabled(rdram, ctx, o));
        break;
    case 1:
    case 3: {
        set_entry(rdram, o, 0, 0, false);
        const uint32_t shown = ph == 1 ? 6 : 9;
        for (uint32_t i = 0; i < shown; ++i) set_entry(rdram, o, i + 1, list_word(rdram, o, i), false);
        const uint32_t tail[5] = {0x12, 0x13, 0x14, 0x15, 3};
        for (uint32_t i = 0; i < 5; ++i) set_entry(rdram, o, 6 + i, tail[i], false);
        break;
    }
    case 2: {
        const int32_t pg = ld_s32(rdram, o + page);
        set_entry(rdram, o, 0, 0, false);
        if (pg == 0) {
            for (uint32_t i = 0; i < 6; ++i) set_class_entry(rdram, ctx, o, i + 1, list_word(rdram, o, i));
            for (uint32_t i = 0; i < 4; ++i) set_entry(rdram, o, 6 + i, 0x12 + i, true);
            set_entry(rdram, o, 10, 3, true);
        } else if (pg >= 1 && pg <= 4) {
            // a class record without its lists (the arena was spent) offers no class
            const uint32_t lists = ld_u32(rdram, o + class_lists);
            const uint32_t list = lists + 0x24 * static_cast<uint32_t>(pg - 1);
            for (uint32_t i = 0; i < 9; ++i)
                set_class_entry(rdram, ctx, o, i + 1, lists != 0 ? ld_u32(rdram, list + 4 * i) : 0);
            set_entry(rdram, o, 10, 0x16, true);
        }
        break;
    }
    default:
        break;
    }
}

// A request from the panel: page buttons, commands for the production craft, or a class to build.
VESK_FUNC(ovl1_func_80183074) {
    const uint32_t o = reg_u32(ctx, a0), r = reg_u32(ctx, a1);
    if (r == 0x16) {
        st_s32(rdram, o + page, 0);
        return ret_s32(ctx, 0);
    }
    if (r >= 0x12 && r <= 0x15) {
        st_s32(rdram, o + page, static_cast<int32_t>(r - 0x11));
        return ret_s32(ctx, 0);
    }
    if (is_command(r)) return ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8018D1DC, {o, r}));
    call(rdram, ctx, ovl1_func_8016FB2C, {o, 0x15u, r});
    st_s32(rdram, o + GameObj::command_selected, factory_panel::entry_holding(rdram, o, r));
    ret_s32(ctx, 0);
}

// Action code for pointing at an object with the selected button.
VESK_FUNC(ovl1_func_80183158) {
    const uint32_t o = reg_u32(ctx, a0), t = reg_u32(ctx, a1);
    const int32_t sel = ld_s32(rdram, o + GameObj::command_selected);
    if (t == 0 || sel < 0 || sel > 10) return ret_s32(ctx, 0);
    const uint32_t w = selected_word(rdram, o);
    if (w == 0 || w == 9) return ret_s32(ctx, 0);
    if (w != 1) return ret_s32(ctx, is_command(w) ? 0 : class_action(rdram, w));
    if (t == o) return ret_s32(ctx, 0);
    const uint32_t cls = ld_u32(rdram, t + GameObj::class_info);
    const uint32_t category = category_of(rdram, cls);
    if (category == 0x16) return ret_s32(ctx, ld_u32(rdram, t + served_busy) == 0 ? 3 : 0);
    if (category == 0x26) return ret_s32(ctx, 0);
    const int32_t group = ld_s32(rdram, cls + ObjClassInfo::group);
    if (group == 3) return ret_s32(ctx, 3);
    if (group == 2) return ret_s32(ctx, 0);
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_80170240, {o, t}) != 0 ? 5 : 0);
}

// Pay for class C and hand it with the point to the first weapon slot. Without a
// TeamRec nothing is paid for and nothing launched.
VESK_FUNC(ovl1_func_8018328C) {
    const uint32_t o = reg_u32(ctx, a0), c = reg_u32(ctx, a1), p = reg_u32(ctx, a2);
    const uint32_t set = ld_u32(rdram, o + GameObj::weapons);
    if (p == 0 || c == 0 || set == 0 || ld_u32(rdram, set + WeaponSlotSet::snapshot) == 0 ||
        (ld_u32(rdram, set + WeaponSlotSet::fitted) & 1) == 0)
        return ret_s32(ctx, 0);
    const int32_t cost = call_s32(rdram, ctx, ovl1_func_8017BF80, {ld_u32(rdram, o + GameObj::team), c});
    const uint32_t rec = ld_u32(rdram, o + GameObj::team_rec);
    if (rec == 0 || ld_s32(rdram, rec + TeamRec::scrap) < cost) return ret_s32(ctx, 0);
    const uint32_t weapon = ld_u32(rdram, set + WeaponSlotSet::weapons);
    call(rdram, ctx, ovl1_func_801A7734, {weapon, p});
    call(rdram, ctx, ovl1_func_801A772C, {weapon, c});
    objects::virtual_call(rdram, ctx, weapon, WeaponSlotSet::weapon_vtable, 2);
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    st_u8(rdram, node + SceneNode::anim_code, 0x48);
    st_u8(rdram, node + SceneNode::anim_state, 5);
    st_u16(rdram, node + SceneNode::anim_phase, 0);
    call(rdram, ctx, ovl1_func_801B4904, {rec, 0u - static_cast<uint32_t>(cost)});
    st_s32(rdram, o + GameObj::command_selected, 0);
    ret_s32(ctx, 1);
}

// Action code for pointing at the ground.
VESK_FUNC(ovl1_func_80183394) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t sel = ld_s32(rdram, o + GameObj::command_selected);
    if (sel < 0 || sel > 10) return ret_s32(ctx, 0);
    const uint32_t w = selected_word(rdram, o);
    if (w == 0) return ret_s32(ctx, 0);
    if (w == 1) return ret_s32(ctx, 3);
    ret_s32(ctx, is_command(w) ? 0 : class_action(rdram, w));
}

VESK_FUNC(ovl1_func_8018345C) {
    const uint32_t o = reg_u32(ctx, a0);
    st_s32(rdram, o + GameObj::command_selected, 0);
    st_s32(rdram, o + page, 0);
}

VESK_FUNC(ovl1_func_80183468) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, vtable);
    call(rdram, ctx, ovl1_func_8018D4D8, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_801834BC) {
    const uint32_t cls = reg_u32(ctx, a2);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8018D538, {reg_u32(ctx, a0), reg_u32(ctx, a1), cls});
    st_u32(rdram, o + GameObj::vtable, vtable);
    st_u32(rdram, o + class_9, 0);
    st_u32(rdram, o + class_23, 0);
    for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t w = list_word(rdram, o, i);
        if (w == 0) continue;
        const uint32_t category = category_of(rdram, w);
        if (category == 9) st_u32(rdram, o + class_9, w);
        if (category == 23) st_u32(rdram, o + class_23, w);
    }
    st_s32(rdram, o + page, 0);
    st_u32(rdram, o + class_lists, ld_u32(rdram, cls + record_lists));
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80183550) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + class_23)); }
VESK_FUNC(ovl1_func_8018355C) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + class_9)); }
