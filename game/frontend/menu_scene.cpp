// Menu scene drawing: the scrolling background picture, the page texts with
// their button hints, and the spin of the page's item panels.
#include "records/engine.h"
#include "records/frontend.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t picture_phys = 0x001AA850; // tile k at + 4096 k, ten a row
constexpr int32_t picture_w = 640, picture_h = 384;

uint32_t put(uint8_t* rdram, uint32_t dl, uint32_t w0, uint32_t w1) {
    st_u32(rdram, dl, w0);
    st_u32(rdram, dl + 4, w1);
    return dl + 8;
}

uint32_t current_page_record(uint8_t* rdram) {
    return MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
}

} // namespace

// Background: a0 list, a1/a2 scroll (a3 = 0: the menu's scroll words); v0 = list.
VESK_FUNC(ovl0_func_801135F4) {
    uint32_t dl = reg_u32(ctx, a0);
    int32_t x = reg_s32(ctx, a1), y = reg_s32(ctx, a2);
    if ((reg_u32(ctx, a3) & 0xFF) == 0) {
        x = ld_s32(rdram, MenuState::scroll_x);
        y = ld_s32(rdram, MenuState::scroll_y);
    }
    static constexpr uint32_t setup[9][2] = {{0xE7000000, 0x00000000}, {0xE200001C, 0x0C084000},
                                             {0xD9FFFFFE, 0x00000000}, {0xE3000A01, 0x00000000},
                                             {0xFCFFFFFF, 0xFFFCF279}, {0xE3001801, 0x000000C0},
                                             {0xE3001A01, 0x000000C0}, {0xE3001001, 0x00000000},
                                             {0xE3000C00, 0x00000000}};
    for (const auto& c : setup) dl = put(rdram, dl, c[0], c[1]);
    while (x < 0) x += picture_w;
    while (y < 0) y += picture_h;
    int32_t row = (y / 32) % 12, top = -(y % 32);
    for (int32_t r = 0; r < 10 && top < 240; ++r, top += 32, row = row == 11 ? 0 : row + 1) {
        int32_t col = (x / 64) % 10, left = -(x % 64);
        for (int32_t c = 0; c < 12 && left < 320; ++c, left += 64, col = col == 9 ? 0 : col + 1) {
            uint32_t tile = static_cast<uint32_t>(row * 10 + col);
            dl = put(rdram, dl, 0xFD100000, picture_phys + 4096 * tile);
            dl = put(rdram, dl, 0xF5100000, 0x07080200);
            dl = put(rdram, dl, 0xE6000000, 0x00000000);
            dl = put(rdram, dl, 0xF3000000, 0x077FF080);
            dl = put(rdram, dl, 0xE7000000, 0x00000000);
            dl = put(rdram, dl, 0xF5102000, 0x00080200);
            dl = put(rdram, dl, 0xF2000000, 0x000FC07C);
            uint32_t ulx = static_cast<uint32_t>(left < 0 ? 0 : left), uly = static_cast<uint32_t>(top < 0 ? 0 : top);
            uint32_t lrx = static_cast<uint32_t>(left + 64), lry = static_cast<uint32_t>(top + 32);
            uint32_t s = left < 0 ? static_cast<uint32_t>(-left * 32) : 0, t = top < 0 ? static_cast<uint32_t>(-top * 32) : 0;
            dl = put(rdram, dl, 0xE4000000 | ((lrx * 4) & 0xFFF) << 12 | ((lry * 4) & 0xFFF),
                     ((ulx * 4) & 0xFFF) << 12 | ((uly * 4) & 0xFFF));
            dl = put(rdram, dl, 0xE1000000, (s & 0xFFFF) << 16 | (t & 0xFFFF));
            dl = put(rdram, dl, 0xF1000000, 0x04000400);
        }
    }
    dl = put(rdram, dl, 0xE7000000, 0x00000000);
    dl = put(rdram, dl, 0xE3000A01, 0x00100000);
    ret_u32(ctx, dl);
}

// Page texts: the scene objects, title, help line and the two button hints.
VESK_FUNC(ovl0_func_80112858) {
    uint32_t dl = reg_u32(ctx, a0);
    uint32_t p = current_page_record(rdram);
    int32_t connected = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (ld_u8(rdram, engine::pad_status + 4 * i + 3) == 0) ++connected;
    dl = put(rdram, dl, 0xD9FFF9FF, 0x00000000);
    call(rdram, ctx, ovl0_func_80124B3C, {0u, 1u});
    st_u32(rdram, 0x8012DDD0, 3);
    dl = call_u32(rdram, ctx, ovl0_func_80125228, {dl, 1u, 0u});

    call(rdram, ctx, ovl0_func_8012B474, {1224u, 1224u});
    call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
    int32_t title = ld_s16(rdram, p + MenuPage::title);
    if (title != -1) {
        uint32_t x = call_u32(rdram, ctx, ovl0_func_8012B544, {static_cast<uint32_t>(title), 2u});
        call(rdram, ctx, ovl0_func_8012B960, {static_cast<uint32_t>(title), x, 16u, 2u});
    }

    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    int32_t c = ld_s8(rdram, MenuState::cursor);
    uint32_t grey = ld_s16(rdram, MenuState::page) == 0 && c == 1 && connected < 2 ? 40 : 200;
    call(rdram, ctx, ovl0_func_8012B4A4, {grey, grey, grey, 255u});
    int32_t help = ld_s16(rdram, add32(p + MenuPage::help, static_cast<uint32_t>(2 * c)));
    if (help != -1) {
        uint32_t x = call_u32(rdram, ctx, ovl0_func_8012B544, {static_cast<uint32_t>(help), 2u});
        call(rdram, ctx, ovl0_func_8012B960, {static_cast<uint32_t>(help), x, 190u, 2u});
    }

    call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
    int32_t left = ld_s16(rdram, p + MenuPage::left_text);
    if (left > 0) {
        call(rdram, ctx, ovl0_func_801175D0, {ld_u32(rdram, p + MenuPage::left_mask), 32u, 210u});
        call(rdram, ctx, ovl0_func_8012B960, {static_cast<uint32_t>(left), 52u, 215u, 1u});
    }
    int32_t right = ld_s16(rdram, p + MenuPage::right_text);
    if (right > 0) {
        call(rdram, ctx, ovl0_func_801175D0, {ld_u32(rdram, p + MenuPage::right_mask), 278u, 210u});
        uint32_t x = call_u32(rdram, ctx, ovl0_func_8012BA1C, {static_cast<uint32_t>(right), 268u, 1u});
        call(rdram, ctx, ovl0_func_8012B960, {static_cast<uint32_t>(right), x, 215u, 1u});
    }
    ret_u32(ctx, dl);
}

// Spin update: the selected item speeds up, the others slow down.
VESK_FUNC(ovl0_func_80112B34) {
    int32_t c = ld_s8(rdram, MenuState::cursor);
    uint32_t sel = add32(MenuModelEntry::table, static_cast<uint32_t>(8 * c)) + MenuModelEntry::speed;
    int32_t sp = ld_s16(rdram, sel) + 4;
    st_s16(rdram, sel, static_cast<int16_t>(sp >= 9 ? 8 : sp));
    uint32_t n = ld_u16(rdram, current_page_record(rdram) + MenuPage::item_count);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t e = MenuModelEntry::of(k);
        int32_t speed = ld_s16(rdram, e + MenuModelEntry::speed);
        if (speed > 0) speed -= 2;
        if (speed < 0) speed = 0;
        st_s16(rdram, e + MenuModelEntry::speed, static_cast<int16_t>(speed));
        int32_t angle = ld_s16(rdram, e + MenuModelEntry::angle) + speed;
        if (angle >= 361) angle -= 360;
        st_s16(rdram, e + MenuModelEntry::angle, static_cast<int16_t>(angle));
    }
}

// Placement record a0: seven floats.
VESK_FUNC(ovl0_func_80113BA8) {
    uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + 0, 0);
    st_u32(rdram, r + 4, 0);
    st_u32(rdram, r + 20, 0);
    st_u32(rdram, r + 8, ld_u32(rdram, 0x801106C4));
    st_u32(rdram, r + 12, ld_u32(rdram, 0x801106C8));
    st_u32(rdram, r + 16, ld_u32(rdram, 0x801106CC));
    st_u32(rdram, r + 24, ld_u32(rdram, 0x801106D0));
}
