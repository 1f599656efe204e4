// The command menu's slots and rows, the pointer targets, and the searches
// for the previous and next usable row.
#include "translated_functions.h"

#include "records/hud.h"

namespace {

using C = CommandHud;
using T = PointerTarget;
constexpr uint32_t obj_node = 0x6C;
constexpr uint32_t obj_position = 0x80;
constexpr uint32_t obj_relation = 0xE0;
constexpr uint32_t obj_relation_gone = 0xE4;
constexpr uint32_t obj_name = 0xF8; // s16
constexpr uint32_t node_flags = 0x14;
constexpr uint32_t class_name = 0x34; // u16

bool row_usable(uint8_t* rdram, int32_t k) { return ld_u8(rdram, command_hud::row_flags + static_cast<uint32_t>(((k % 11) + 11) % 11)) != 0; }

void fill(uint8_t* rdram, CpuContext* ctx, uint32_t hud, uint32_t target, uint32_t code, uint32_t obj) {
    call(rdram, ctx, ovl1_func_80160090, {hud, target, code, obj});
}

uint32_t position_of(uint32_t obj) { return obj != 0 ? obj + obj_position : 0; }

} // namespace

// Rows 0-9 from menu slots 1-10.
VESK_FUNC(ovl1_func_8015F9F4) {
    const uint32_t hud = reg_u32(ctx, a0), menu = hud + C::menu;
    const uint32_t enabled = ld_u32(rdram, menu + CommandMenu::enabled);
    const int32_t current = ld_s32(rdram, menu + CommandMenu::current);
    for (uint32_t i = 1; i <= 10; ++i) {
        const uint32_t line = hud + C::lines + HudLine::size * (i - 1);
        const uint32_t value = ld_u32(rdram, menu + 4 * i);
        st_u32(rdram, line + HudLine::value, value);
        const int32_t magnitude = call_s32(rdram, ctx, func_80057150, {value});
        const uint32_t text = magnitude > 22 ? ld_u16(rdram, value + class_name)
                                             : ld_u32(rdram, command_hud::menu_texts + mul32(4, value));
        st_u32(rdram, line + HudLine::text, text);
        const bool is_current = static_cast<int32_t>(i) == current;
        uint32_t colour;
        if (enabled & (1u << i))
            colour = is_current ? 0xFFFF00 : 0x00FF00;
        else
            colour = is_current ? 0xFFFFFF : 0x666666;
        st_u32(rdram, line + HudLine::colour, colour);
    }
}

// Fill a pointer target (a1) with code a2 and object a3 (or 0); its position is the caller's.
VESK_FUNC(ovl1_func_80160090) {
    const uint32_t target = reg_u32(ctx, a1), code = reg_u32(ctx, a2), obj = reg_u32(ctx, a3);
    st_u32(rdram, target + T::code, code);
    st_u32(rdram, target + T::object, obj);
    st_u32(rdram, target + T::text, ld_u32(rdram, command_hud::code_texts + mul32(4, code)));
    st_s32(rdram, target + T::name, obj != 0 ? ld_s16(rdram, obj + obj_name) : 0);
    uint32_t colour;
    if (code == 0) {
        colour = 0x666666;
    } else if (obj != 0) {
        const bool gone = (ld_u32(rdram, ld_u32(rdram, obj + obj_node) + node_flags) & 0x200) != 0;
        const int32_t relation = ld_s32(rdram, obj + (gone ? obj_relation_gone : obj_relation));
        colour = relation == 4 ? 0x00FF00 : relation == 2 ? 0xFFFFFF : 0xFF0000;
    } else {
        colour = code == 3 ? 0x00FF00 : 0xFFFFFF;
    }
    st_u32(rdram, target + T::colour, colour);
}

// Target B from an object.
VESK_FUNC(ovl1_func_80160160) {
    const uint32_t hud = reg_u32(ctx, a0), code = reg_u32(ctx, a1), obj = reg_u32(ctx, a2);
    fill(rdram, ctx, hud, hud + C::target_b, code, obj);
    st_u32(rdram, hud + C::target_b + T::position, position_of(obj));
}

// Target A from an object (code 1 under the mode bit).
VESK_FUNC(ovl1_func_801601B4) {
    const uint32_t hud = reg_u32(ctx, a0), obj = reg_u32(ctx, a2);
    uint32_t code = reg_u32(ctx, a1);
    if (ld_u32(rdram, ingame::freeze) & 1) code = 1;
    fill(rdram, ctx, hud, hud + C::target_a, code, obj);
    st_u32(rdram, hud + C::target_a + T::position, position_of(obj));
}

// Target A from a ground point (code 0 under the mode bit).
VESK_FUNC(ovl1_func_80160220) {
    const uint32_t hud = reg_u32(ctx, a0), point = reg_u32(ctx, a2);
    uint32_t code = reg_u32(ctx, a1);
    if (ld_u32(rdram, ingame::freeze) & 1) code = 0;
    fill(rdram, ctx, hud, hud + C::target_a, code, 0);
    st_u32(rdram, hud + C::target_a + T::position, point);
}

// Distance back to the previous usable row (wrapping below 0 to 10), 0 when none.
VESK_FUNC(ovl1_func_801606D8) {
    const int32_t r = reg_s32(ctx, a1);
    int32_t k = r;
    for (int n = 0; n < 22; ++n) {
        k = k - 1;
        if (k < 0) k = 10;
        if (row_usable(rdram, k)) return ret_s32(ctx, r - k);
    }
    ret_s32(ctx, 0);
}

// Distance forward to the next usable row (k up to 21, taken modulo 11), 0 when none.
VESK_FUNC(ovl1_func_80160750) {
    const int32_t r = reg_s32(ctx, a1);
    for (int32_t k = r + 1; k <= 21; ++k)
        if (row_usable(rdram, k)) return ret_s32(ctx, k - r);
    ret_s32(ctx, 0);
}

// Set slot a1 of menu a0 to a2, usable when a3 is non-zero; a changed current slot is no longer current.
VESK_FUNC(ovl1_func_80160B08) {
    const uint32_t menu = reg_u32(ctx, a0), slot = reg_u32(ctx, a1), value = reg_u32(ctx, a2);
    if (slot > 10) return;
    if (ld_s32(rdram, menu + CommandMenu::current) == static_cast<int32_t>(slot) &&
        ld_u32(rdram, menu + 4 * slot) != value)
        st_s32(rdram, menu + CommandMenu::current, -1);
    st_u32(rdram, menu + 4 * slot, value);
    uint32_t mask = ld_u32(rdram, menu + CommandMenu::enabled);
    if (reg_u32(ctx, a3) != 0)
        mask |= 1u << slot;
    else
        mask &= ~(1u << slot);
    st_u32(rdram, menu + CommandMenu::enabled, mask);
}
