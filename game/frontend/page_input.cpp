// Menu page input: A, B and the cursor on the current page, and the
// free-input mode's direction reports for the page's own handlers.
#include "records/frontend.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t btn_a = 0x8000, btn_b = 0x4000;
constexpr uint32_t d_up = 0x0800, d_down = 0x0400, d_left = 0x0200, d_right = 0x0100;

uint32_t page_record(uint8_t* rdram) {
    return MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
}

void play(uint8_t* rdram, CpuContext* ctx, uint32_t sound) { call(rdram, ctx, func_80036CB4, {sound, 0u}); }

} // namespace

// Once per frame: act on controller 1's presses on the current page.
VESK_FUNC(ovl0_func_80116280) {
    uint32_t e = ld_u16(rdram, engine::pad_data) & ~uint32_t{ld_u16(rdram, engine::pad_previous)};
    uint32_t n = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    if (n != 0) st_s16(rdram, MenuState::idle_seconds, 0);
    int32_t c = ld_s8(rdram, MenuState::cursor);
    uint32_t r = page_record(rdram);
    if (c >= 4) {
        if ((e & btn_a) && ld_u8(rdram, r + MenuPage::a_enabled))
            st_u8(rdram, MenuState::cursor, static_cast<uint8_t>(c & 0x0F));
        if ((e & btn_b) && ld_u8(rdram, r + MenuPage::b_enabled)) {
            st_u8(rdram, MenuState::cursor, ld_u8(rdram, MenuState::cursor) & 0x0F);
            st_u8(rdram, MenuState::flags, ld_u8(rdram, MenuState::flags) | 0x40);
        }
        if ((n & d_left) || call_u32(rdram, ctx, ovl0_func_80126274, {0u}))
            st_s16(rdram, MenuState::horizontal, -1);
        if ((n & d_right) || call_u32(rdram, ctx, ovl0_func_801262E4, {0u}))
            st_s16(rdram, MenuState::horizontal, 1);
        if ((n & d_up) || call_u32(rdram, ctx, ovl0_func_80126354, {0u}))
            st_s16(rdram, MenuState::vertical, 1);
        if ((n & d_down) || call_u32(rdram, ctx, ovl0_func_801263C4, {0u}))
            st_s16(rdram, MenuState::vertical, -1);
        return;
    }
    if ((e & btn_a) && ld_u8(rdram, r + MenuPage::a_enabled)) {
        play(rdram, ctx, 0x61);
        int16_t t = ld_s16(rdram, r + MenuPage::targets + static_cast<uint32_t>(2 * c));
        if (t == ld_s16(rdram, MenuState::page)) {
            st_u8(rdram, MenuState::cursor, ld_u8(rdram, MenuState::cursor) | 0xF0);
            st_u8(rdram, MenuState::flags, ld_u8(rdram, MenuState::flags) | 0x80);
        } else {
            st_s16(rdram, MenuState::next_page, t);
        }
    }
    if ((e & btn_b) && ld_u8(rdram, r + MenuPage::b_enabled)) {
        play(rdram, ctx, 0x5D);
        st_s16(rdram, MenuState::next_page, ld_s16(rdram, r + MenuPage::back));
    }
    if ((e & d_right) || call_u32(rdram, ctx, ovl0_func_801262E4, {0u})) call(rdram, ctx, ovl0_func_80116530, {1u});
    if ((e & d_left) || call_u32(rdram, ctx, ovl0_func_80126274, {0u}))
        call(rdram, ctx, ovl0_func_80116530, {0xFFFFFFFFu});
}

// Move the cursor by a0 (+1 or -1) with wrap-around.
VESK_FUNC(ovl0_func_80116530) {
    int32_t d = reg_s32(ctx, a0);
    uint32_t r = page_record(rdram);
    int32_t n = ld_u16(rdram, r + MenuPage::item_count);
    uint8_t cur = ld_u8(rdram, MenuState::cursor);
    int32_t i = cur & 0x0F;
    if (n >= 2) play(rdram, ctx, 0x5C);
    if (i + d >= 0 && i + d < n) {
        st_u8(rdram, MenuState::cursor, static_cast<uint8_t>(cur + d));
    } else if (i + d < 0) {
        int32_t last = static_cast<int32_t>(ld_u8(rdram, r + MenuPage::item_count + 1)) - 1;
        st_u8(rdram, MenuState::cursor, static_cast<uint8_t>(last < 0 ? 0 : last));
    } else {
        st_u8(rdram, MenuState::cursor, 0);
    }
}
