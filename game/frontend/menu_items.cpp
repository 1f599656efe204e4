// Menu item handlers: confirming a line, turning the cursor into the game's
// state bytes, the high-score check of a finished run, loading and storing an
// edited value, and two lookups beside them.
#include "frontend/text_box.h"
#include "records/frontend.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t camera_target = 0x802229F8, menu_preset = 0x8012E1BC;
constexpr uint32_t button_a = 0x8000;
constexpr uint32_t load_flag = 0x80, store_flag = 0x40;
constexpr uint32_t edited = 0x8012D50C, edited_copy = 0x8012D510;

int32_t cursor(uint8_t* rdram) { return ld_s8(rdram, MenuState::cursor); }

// A cursor the mapping does not list leaves the campaign as it is.
void campaign_from_cursor(uint8_t* rdram, std::initializer_list<uint8_t> map) {
    const int32_t c = cursor(rdram);
    if (c >= 0 && static_cast<size_t>(c) < map.size()) st_u8(rdram, Session::campaign, map.begin()[c]);
}

void take_menu_preset(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, ovl0_func_80126474, {camera_target, menu_preset});
}

// Clears one flag of the edit halfword; true when it was set. The halfword
// starts at the cursor byte: the flags are its low byte, MenuState::flags.
bool take_flag(uint8_t* rdram, uint32_t flag) {
    const uint32_t h = ld_u16(rdram, MenuState::cursor);
    if (!(h & flag)) return false;
    st_u16(rdram, MenuState::cursor, static_cast<uint16_t>(h & ~flag));
    return true;
}

} // namespace

// Confirm the line with A (held); line 1 needs two controllers.
VESK_FUNC(ovl0_func_8011F228) {
    const uint32_t dl = reg_u32(ctx, a0);
    uint32_t answering = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (ld_u8(rdram, 0x8007A5CB + 4 * i) == 0) ++answering;
    const uint32_t held = call_u32(rdram, ctx, ovl0_func_801264B0, {0u});
    if ((held & button_a) && !(cursor(rdram) == 1 && answering < 2)) {
        const uint32_t page = MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
        const uint32_t target = add32(page + MenuPage::targets, mul32(2, static_cast<uint32_t>(cursor(rdram))));
        st_s16(rdram, MenuState::next_page, ld_s16(rdram, target));
        call(rdram, ctx, func_80036CB4, {97u, 0u});
    }
    ret_u32(ctx, dl);
}

VESK_FUNC(ovl0_func_8011F2EC) { ret_u32(ctx, reg_u32(ctx, a0)); }

VESK_FUNC(ovl0_func_8011F3F4) {
    st_u32(rdram, 0x8012D52C, 1);
    ret_u32(ctx, reg_u32(ctx, a0));
}

// Mode-1 campaign line.
VESK_FUNC(ovl0_func_8011F408) {
    const uint32_t dl = reg_u32(ctx, a0);
    campaign_from_cursor(rdram, {0, 1, 3});
    take_menu_preset(rdram, ctx);
    st_u8(rdram, Session::game_mode, 1);
    st_u8(rdram, 0x800B93D5, 0);
    st_u8(rdram, Session::mode_missions, 0);
    ret_u32(ctx, dl);
}

VESK_FUNC(ovl0_func_8011F4BC) { ret_u32(ctx, reg_u32(ctx, a0)); }

// Mode-3 campaign line: the mission cursor starts at the campaign's progress.
VESK_FUNC(ovl0_func_8011F4C4) {
    const uint32_t dl = reg_u32(ctx, a0);
    campaign_from_cursor(rdram, {0, 1, 3, 2});
    st_u8(rdram, Session::camera_flag, 3);
    st_u8(rdram, Session::mode_missions + 2, ld_u8(rdram, 0x8006A1EC + ld_u8(rdram, Session::campaign)));
    take_menu_preset(rdram, ctx);
    ret_u32(ctx, dl);
}

// Mode-2 campaign line.
VESK_FUNC(ovl0_func_8011F594) {
    const uint32_t dl = reg_u32(ctx, a0);
    campaign_from_cursor(rdram, {0, 1, 3});
    st_u8(rdram, Session::camera_flag, 3);
    take_menu_preset(rdram, ctx);
    st_u8(rdram, Session::mode_missions + 1, ld_u8(rdram, 0x8006A1F0 + ld_u8(rdram, Session::campaign)));
    ret_u32(ctx, dl);
}

// Multiplayer sub-mode line.
VESK_FUNC(ovl0_func_8011F658) {
    const uint32_t dl = reg_u32(ctx, a0);
    take_menu_preset(rdram, ctx);
    const int32_t c = cursor(rdram);
    if (c >= 0 && c <= 2) st_u8(rdram, Session::sub_mode, static_cast<uint8_t>(c + 1));
    ret_u32(ctx, dl);
}

// High-score check of a finished run: the name entry while the score earns a
// place. Mode 1 has no table for campaign 2; there the score earns none.
VESK_FUNC(ovl0_func_8011F800) {
    const uint32_t dl = reg_u32(ctx, a0);
    const uint32_t table = frontend::score_table(rdram);
    if (table != 0 && ld_u32(rdram, 0x800B933C) > ld_u32(rdram, table + 0x20)) {
        ret_u32(ctx, call_u32(rdram, ctx, ovl0_func_8011ACC0, {dl}));
        return;
    }
    if (call_u32(rdram, ctx, ovl0_func_80126188, {0u}) & button_a) st_s16(rdram, MenuState::next_page, 31);
    ret_u32(ctx, dl);
}

VESK_FUNC(ovl0_func_8011F8C4) {
    const uint32_t dl = reg_u32(ctx, a0);
    if (call_u32(rdram, ctx, ovl0_func_80126188, {0u}) & button_a)
        st_s16(rdram, MenuState::next_page, ld_u8(rdram, Session::game_mode) == 2 ? 28 : 29);
    ret_u32(ctx, dl);
}

// Load (a1 into a0) or store (a0 into a1) of an edited block of a2 bytes.
VESK_FUNC(ovl0_func_8011F91C) {
    const uint32_t value = reg_u32(ctx, a0), kept = reg_u32(ctx, a1), n = reg_u32(ctx, a2);
    if (take_flag(rdram, load_flag)) call(rdram, ctx, func_8004A0FC, {value, kept, n});
    if (take_flag(rdram, store_flag)) call(rdram, ctx, func_8004A0FC, {kept, value, n});
}

// The edited value: both flags take the stored copy; then the adjustment.
VESK_FUNC(ovl0_func_8011F9A0) {
    if (take_flag(rdram, load_flag)) st_u32(rdram, edited, ld_u32(rdram, edited_copy));
    if (take_flag(rdram, store_flag)) st_u32(rdram, edited, ld_u32(rdram, edited_copy));
    const uint32_t v = add32(ld_u32(rdram, edited), static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::vertical))));
    st_u32(rdram, edited, v);
    ret_u32(ctx, v);
}

// The table's halfwords that share a bit with a0, listed at a1 and ended by 0.
VESK_FUNC(ovl0_func_8011FA44) {
    const uint32_t mask = reg_u32(ctx, a0);
    uint32_t out = reg_u32(ctx, a1);
    for (uint32_t i = 0; i < 17; ++i) {
        const uint16_t v = ld_u16(rdram, 0x8012D5B0 + 2 * i);
        if (v & mask) {
            st_u16(rdram, out, v);
            out += 2;
        }
    }
    st_u16(rdram, out, 0);
    ret_u32(ctx, out);
}

// The value of key a0 in the current player's control layout; 7 when absent.
VESK_FUNC(ovl0_func_8011FA90) {
    const uint32_t key = reg_u32(ctx, a0);
    const int32_t k = ld_s8(rdram, 0x8012E710 + ld_u8(rdram, 0x80222BDC));
    const uint32_t layout = add32(0x8012E714, mul32(276, static_cast<uint32_t>(k)));
    for (uint32_t e = 0; e < 23; ++e) {
        if (ld_u32(rdram, layout + 12 * e) == key) {
            ret_u32(ctx, ld_u16(rdram, layout + 12 * e + 8));
            return;
        }
    }
    ret_u32(ctx, 7);
}
