// The multiplayer setting pages: numeric settings of a multiplayer game,
// each with arrows, a slider and its value, changed by the held D-pad
// (every third retrace) or the stick.
#include "frontend/option_widgets.h"
#include "records/frontend.h"
#include "records/session.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t camera_target = 0x802229F8, menu_preset = 0x8012E1BC;
constexpr uint32_t slider_x = 0x8012D518, slider_y = 0x8012D51C;
constexpr uint32_t d_up = 0x0800, d_down = 0x0400;

void take_menu_preset(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, ovl0_func_80126474, {camera_target, menu_preset});
}

// ticks = (int)(b * (value / a)).
int32_t scaled(uint8_t* rdram, uint32_t value, uint32_t a, uint32_t b) {
    return trunc_to_s32(ld_f32(rdram, b) * (static_cast<float>(value) / ld_f32(rdram, a)));
}

uint32_t slider_and_value(uint8_t* rdram, CpuContext* ctx, uint32_t dl, int32_t ticks, uint32_t value) {
    dl = call_u32(rdram, ctx, ovl0_func_80119698,
                  {dl, ticks, ld_s32(rdram, slider_x), ld_s32(rdram, slider_y)});
    frontend::queue_value(rdram, ctx, value);
    return dl;
}

bool up(uint8_t* rdram, CpuContext* ctx, uint32_t held) {
    return (held & d_up) || call_u32(rdram, ctx, ovl0_func_80126354, {0u}) != 0;
}
bool down(uint8_t* rdram, CpuContext* ctx, uint32_t held) {
    return (held & d_down) || call_u32(rdram, ctx, ovl0_func_801263C4, {0u}) != 0;
}

// A byte setting: up below the top, down while at least the bottom + 1.
void step_byte(uint8_t* rdram, CpuContext* ctx, uint32_t at, uint32_t held, uint32_t top, uint32_t lowest) {
    if (up(rdram, ctx, held) && ld_u8(rdram, at) < top) st_u8(rdram, at, static_cast<uint8_t>(ld_u8(rdram, at) + 1));
    if (down(rdram, ctx, held) && ld_u8(rdram, at) > lowest)
        st_u8(rdram, at, static_cast<uint8_t>(ld_u8(rdram, at) - 1));
}

int32_t cursor(uint8_t* rdram) { return ld_s8(rdram, MenuState::cursor); }

} // namespace

// Settings page of the first multiplayer menu: three of its lines.
VESK_FUNC(ovl0_func_80116714) {
    uint32_t dl = reg_u32(ctx, a0);
    take_menu_preset(rdram, ctx);
    const uint32_t held = frontend::held_sample(rdram);
    call(rdram, ctx, ovl0_func_8012B474, {0x400u, 0x400u});
    dl = frontend::value_arrows(rdram, ctx, dl);
    switch (cursor(rdram)) {
    case 0: {
        const uint32_t v = ld_u8(rdram, Session::kill_limit);
        dl = slider_and_value(rdram, ctx, dl, scaled(rdram, v, 0x80110848, 0x8011084C), v);
        step_byte(rdram, ctx, Session::kill_limit, held, 60, 1);
        break;
    }
    case 1: {
        const uint32_t v = ld_u8(rdram, Session::unit_count);
        const int32_t ticks = trunc_to_s32(static_cast<float>(static_cast<int32_t>(v * 100)) / ld_f32(rdram, 0x80110850));
        dl = slider_and_value(rdram, ctx, dl, ticks, v);
        step_byte(rdram, ctx, Session::unit_count, held, 10, 0);
        break;
    }
    case 5: {
        frontend::queue_value(rdram, ctx, ld_u32(rdram, Session::time_setting));
        if (up(rdram, ctx, held) && ld_u32(rdram, Session::time_setting) < 60) st_u32(rdram, Session::time_setting, ld_u32(rdram, Session::time_setting) + 1);
        if (down(rdram, ctx, held) && ld_u32(rdram, Session::time_setting) != 0)
            st_u32(rdram, Session::time_setting, ld_u32(rdram, Session::time_setting) - 1);
        break;
    }
    default: break;
    }
    ret_u32(ctx, dl);
}

// The setting page of the second multiplayer menu.
VESK_FUNC(ovl0_func_80116AA0) {
    uint32_t dl = reg_u32(ctx, a0);
    const uint32_t held = frontend::held_sample(rdram);
    take_menu_preset(rdram, ctx);
    dl = frontend::value_arrows(rdram, ctx, dl);
    if (cursor(rdram) == 0) {
        const uint32_t v = ld_u8(rdram, Session::laps);
        dl = slider_and_value(rdram, ctx, dl, scaled(rdram, v, 0x80110854, 0x80110858), v);
        step_byte(rdram, ctx, Session::laps, held, 20, 1);
    }
    ret_u32(ctx, dl);
}

// The setting page of the third multiplayer menu; showing it picks the mode.
VESK_FUNC(ovl0_func_80116C98) {
    uint32_t dl = reg_u32(ctx, a0);
    take_menu_preset(rdram, ctx);
    const uint32_t held = frontend::held_sample(rdram);
    call(rdram, ctx, ovl0_func_8012B474, {0x400u, 0x400u});
    st_u8(rdram, Session::game_mode, 4);
    st_u8(rdram, Session::sub_mode, 3);
    dl = frontend::value_arrows(rdram, ctx, dl);
    if (cursor(rdram) == 0) {
        const uint32_t v = ld_u8(rdram, Session::kill_limit);
        dl = slider_and_value(rdram, ctx, dl, scaled(rdram, v, 0x8011085C, 0x80110860), v);
        step_byte(rdram, ctx, Session::kill_limit, held, 60, 1);
    }
    ret_u32(ctx, dl);
}

// Slider of value a1 at (a2, a3): one tick every 3 pixels, red rising and
// blue falling along the bar.
VESK_FUNC(ovl0_func_80119698) {
    const int32_t v = reg_s32(ctx, a1), x = reg_s32(ctx, a2), y = reg_s32(ctx, a3);
    uint32_t p = reg_u32(ctx, a0);
    auto cmd = [&](uint32_t w0, uint32_t w1) {
        st_u32(rdram, p, w0);
        st_u32(rdram, p + 4, w1);
        p += 8;
    };
    static constexpr uint32_t setup[16][2] = {
        {0xE7000000, 0x00000000}, {0xD950FFFA, 0x00000000}, {0xE3000A01, 0x00000000}, {0xE3001801, 0x000000C0},
        {0xE3001A01, 0x000000C0}, {0xE3000C00, 0x00000000}, {0xE200001C, 0x00404240}, {0xFC119623, 0xFF2FFFFF},
        {0xE3001001, 0x00000000}, {0xFD900000, 0x0012D710}, {0xF5900000, 0x07080200}, {0xE6000000, 0x00000000},
        {0xF3000000, 0x0703F800}, {0xE7000000, 0x00000000}, {0xF5800200, 0x00080200}, {0xF2000000, 0x0003C03C}};
    for (const auto& c : setup) cmd(c[0], c[1]);
    const int32_t n = trunc_to_s32(static_cast<float>(v) * ld_f32(rdram, 0x801108E4) / ld_f32(rdram, 0x801108E8));
    int32_t b = 240;
    for (int32_t t = 0; t < n; t += 3) {
        cmd(0xFA000000, (static_cast<uint32_t>(t) & 0xFF) << 24 | (static_cast<uint32_t>(t / 3) & 0xFF) << 16 |
                            (static_cast<uint32_t>(b) & 0xFF) << 8 | 200);
        const uint32_t ulx = static_cast<uint32_t>(x + t) * 4 & 0xFFF, uly = static_cast<uint32_t>(y - 20) * 4 & 0xFFF;
        const uint32_t lrx = static_cast<uint32_t>(x + t + 16) * 4 & 0xFFF, lry = static_cast<uint32_t>(y) * 4 & 0xFFF;
        cmd(0xE4000000 | lrx << 12 | lry, ulx << 12 | uly);
        cmd(0xE1000000, 0x00000000);
        cmd(0xF1000000, 0x04000080);
        b -= 6;
    }
    cmd(0xE7000000, 0x00000000);
    cmd(0xE3000A01, 0x00100000);
    ret_u32(ctx, p);
}
