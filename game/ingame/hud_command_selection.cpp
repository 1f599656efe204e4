// The command HUD's selection of units and its four groups: replace, add,
// empty, recall, select a whole entry or a screen rectangle, drop one unit,
// ask the selection and order it.
#include "translated_functions.h"

#include "records/craft.h"
#include "records/hud.h"
#include "records/objects.h"

namespace {

using C = CommandHud;
constexpr uint32_t obj_vtable = 0x14;
constexpr uint32_t obj_position = 0x80;
constexpr uint32_t obj_serial = 0xD4;
constexpr uint32_t obj_slot = 0xD8;
constexpr uint32_t obj_team = 0xE8;
constexpr uint32_t obj_selected = 0x100;
constexpr uint32_t entry_selected = 0x58, entry_deselected = 0x60, entry_accepts = 0x70, entry_selectable = 0x88;

uint32_t vcall(uint8_t* rdram, CpuContext* ctx, uint32_t obj, uint32_t entry, bool with_arg = false, uint32_t arg = 0) {
    const BoundEntry b = bind_entry(rdram, obj, obj_vtable, entry);
    return with_arg ? call_u32(rdram, ctx, b.function, {b.self, arg}) : call_u32(rdram, ctx, b.function, {b.self});
}

uint32_t handle_of(uint8_t* rdram, uint32_t obj) {
    const uint32_t serial = ld_u32(rdram, obj + obj_serial);
    return serial == 0 ? 0 : (sll32(serial, 9) | (ld_u32(rdram, obj + obj_slot) & 0x1FF));
}
uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t handle) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {handle});
}

void select(uint8_t* rdram, CpuContext* ctx, uint32_t obj) {
    if (ld_s32(rdram, obj + obj_selected) == 0) vcall(rdram, ctx, obj, entry_selected);
    st_s32(rdram, obj + obj_selected, 1);
}
void deselect(uint8_t* rdram, CpuContext* ctx, uint32_t obj) {
    if (ld_s32(rdram, obj + obj_selected) == 0) return;
    vcall(rdram, ctx, obj, entry_deselected);
    st_s32(rdram, obj + obj_selected, 0);
}

int32_t count_of(uint8_t* rdram, uint32_t hud) { return ld_s32(rdram, hud + C::count); }

// The selection holds 90 handles.
bool full(uint8_t* rdram, uint32_t hud) {
    const int32_t n = count_of(rdram, hud);
    return n < 0 || static_cast<uint32_t>(n) >= C::capacity;
}
void append(uint8_t* rdram, uint32_t hud, uint32_t handle) {
    if (full(rdram, hud)) return;
    const int32_t n = count_of(rdram, hud);
    st_u32(rdram, hud + C::selection + 4 * static_cast<uint32_t>(n), handle);
    st_s32(rdram, hud + C::count, n + 1);
}
// Select and list a unit. An add to a full list is dropped whole: a unit
// marked selected but not listed would never be deselected.
void add_unit(uint8_t* rdram, CpuContext* ctx, uint32_t hud, uint32_t obj) {
    if (full(rdram, hud)) return;
    select(rdram, ctx, obj);
    append(rdram, hud, handle_of(rdram, obj));
}

// Each selected unit that still resolves, in list order (the count is read again each step).
template <class Visit>
void each_selected(uint8_t* rdram, CpuContext* ctx, uint32_t hud, Visit visit) {
    for (int32_t i = 0; i < count_of(rdram, hud) && i < static_cast<int32_t>(C::capacity); ++i) {
        const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, hud + C::selection + 4 * static_cast<uint32_t>(i)));
        if (o != 0) visit(o);
    }
}

void empty_selection(uint8_t* rdram, CpuContext* ctx, uint32_t hud) {
    each_selected(rdram, ctx, hud, [&](uint32_t o) { deselect(rdram, ctx, o); });
    st_s32(rdram, hud + C::count, 0);
}

void top_page(uint8_t* rdram, uint32_t hud, bool reset) {
    st_s32(rdram, hud + C::page, -1);
    if (reset) st_s32(rdram, hud + C::reset_flag, 1);
    st_u32(rdram, hud + C::selected_mask, 0);
}

int32_t bounded(int32_t n) { return n < 0 ? 0 : n > static_cast<int32_t>(C::capacity) ? C::capacity : n; }

} // namespace

// Select a whole entry of the team (without asking the units); no TeamRec: no units.
VESK_FUNC(ovl1_func_8015F400) {
    const uint32_t hud = reg_u32(ctx, a0), entry = reg_u32(ctx, a1);
    empty_selection(rdram, ctx, hud);
    const uint32_t team = ld_u32(rdram, ObjPool::player_team_rec);
    if (team == 0) return;
    for (int32_t s = ld_s32(rdram, ld_u32(rdram, command_hud::entry_table) + 16 * entry);
         s <= ld_s32(rdram, ld_u32(rdram, command_hud::entry_table) + 16 * entry + 4); ++s) {
        const uint32_t unit = call_u32(rdram, ctx, ovl1_func_801B4A14, {team, s});
        if (unit == 0) continue;
        add_unit(rdram, ctx, hud, unit);
    }
}

// Select the player's craft whose screen point lies in (a1, a2)-(a3, stack word), edges included.
VESK_FUNC(ovl1_func_8015F578) {
    const uint32_t hud = reg_u32(ctx, a0);
    const int32_t x0 = reg_s32(ctx, a1), y0 = reg_s32(ctx, a2), x1 = reg_s32(ctx, a3), y1 = arg_s32(rdram, ctx, 4);
    empty_selection(rdram, ctx, hud);
    StackFrame frame(ctx, 0x20);
    const uint32_t point = frame.at(0x18);
    for (uint32_t p = ld_u32(rdram, Craft::list + 4); p < ld_u32(rdram, Craft::list + 8); p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        if (ld_u32(rdram, o + obj_team) != ld_u32(rdram, ObjPool::player_team)) continue;
        if (vcall(rdram, ctx, o, entry_selectable) != 1) continue;
        // The screen point of the unit's position in the current view.
        call(rdram, ctx, ovl1_func_801B9780, {point, o + obj_position});
        const int32_t x = ld_s16(rdram, point), y = ld_s16(rdram, point + 2);
        if (x < x0 || x > x1 || y < y0 || y > y1) continue;
        add_unit(rdram, ctx, hud, o);
    }
    top_page(rdram, hud, false);
}

// Select only a1 (0: nobody).
VESK_FUNC(ovl1_func_8015F760) {
    const uint32_t hud = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    empty_selection(rdram, ctx, hud);
    if (o != 0 && vcall(rdram, ctx, o, entry_selectable) != 0) add_unit(rdram, ctx, hud, o);
    top_page(rdram, hud, true);
}

// Recall group a1: every handle is listed again, a unit that refuses without its flag.
VESK_FUNC(ovl1_func_8015F89C) {
    const uint32_t hud = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    empty_selection(rdram, ctx, hud);
    const uint32_t group = hud + C::groups + C::group_size * g;
    const int32_t n = bounded(ld_s32(rdram, hud + C::group_counts + 4 * g));
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t h = ld_u32(rdram, group + 4 * static_cast<uint32_t>(i));
        append(rdram, hud, h);
        const uint32_t o = resolve(rdram, ctx, h);
        if (o != 0 && vcall(rdram, ctx, o, entry_selectable) != 0) select(rdram, ctx, o);
    }
    top_page(rdram, hud, false);
}

// v0 = 1 when every selected unit accepts command a1 (every one is asked).
VESK_FUNC(ovl1_func_8016027C) {
    const uint32_t hud = reg_u32(ctx, a0), command = reg_u32(ctx, a1);
    uint32_t all = 1;
    each_selected(rdram, ctx, hud, [&](uint32_t o) {
        if (vcall(rdram, ctx, o, entry_accepts, true, command) == 0) all = 0;
    });
    ret_u32(ctx, all);
}

// Order every selected unit to the point a2 (with the selection count).
VESK_FUNC(ovl1_func_80160320) {
    const uint32_t hud = reg_u32(ctx, a0), command = reg_u32(ctx, a1), point = reg_u32(ctx, a2);
    each_selected(rdram, ctx, hud, [&](uint32_t o) {
        call(rdram, ctx, ovl1_func_8016FC40, {o, command, point, ld_u32(rdram, hud + C::count)});
    });
}

// Order every selected unit at the object a2.
VESK_FUNC(ovl1_func_801603AC) {
    const uint32_t hud = reg_u32(ctx, a0), command = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    each_selected(rdram, ctx, hud, [&](uint32_t o) { call(rdram, ctx, ovl1_func_8016FCC0, {o, command, target}); });
}

// Store the selection as group a1.
VESK_FUNC(ovl1_func_80160434) {
    const uint32_t hud = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    const int32_t n = bounded(count_of(rdram, hud));
    st_s32(rdram, hud + C::group_counts + 4 * g, count_of(rdram, hud));
    for (int32_t i = 0; i < n; ++i)
        st_u32(rdram, hud + C::groups + C::group_size * g + 4 * static_cast<uint32_t>(i),
               ld_u32(rdram, hud + C::selection + 4 * static_cast<uint32_t>(i)));
}

VESK_FUNC(ovl1_func_80160494) {
    const uint32_t hud = reg_u32(ctx, a0);
    empty_selection(rdram, ctx, hud);
    top_page(rdram, hud, true);
}

// Drop a1 from the selection (every copy); the others keep their order.
VESK_FUNC(ovl1_func_80160538) {
    const uint32_t hud = reg_u32(ctx, a0), target = reg_u32(ctx, a1);
    if (target == 0) return;
    const int32_t n = bounded(count_of(rdram, hud));
    uint32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t h = ld_u32(rdram, hud + C::selection + 4 * static_cast<uint32_t>(i));
        if (resolve(rdram, ctx, h) == target) {
            deselect(rdram, ctx, target);
            top_page(rdram, hud, true);
            continue;
        }
        st_u32(rdram, hud + C::selection + 4 * kept, h);
        ++kept;
    }
    st_u32(rdram, hud + C::count, kept);
}

// Add a1 to the selection when it may be selected (a second add lists it twice).
VESK_FUNC(ovl1_func_80160624) {
    const uint32_t hud = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    if (o == 0 || vcall(rdram, ctx, o, entry_selectable) == 0) return;
    add_unit(rdram, ctx, hud, o);
}
