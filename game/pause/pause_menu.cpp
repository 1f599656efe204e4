// The pause menu page: the entry list, the right panel of the selected entry,
// cursor moves, the on/off option, the two volumes, and the first half of the
// restart and quit confirmation.
#include "records/audio.h"
#include "records/engine.h"
#include "records/hud.h"
#include "records/pause.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t ring_write = 0x800B91E8;      // u32 message ring write pointer
constexpr uint32_t ring_start = 0x800B92B8;
constexpr uint32_t option = 0x800B9103;          // u8 on/off option
constexpr uint32_t effect_volume = 0x8006B184;   // f32 master effect volume
using audio::music_volume;
// Module image data.
constexpr uint32_t meter_scale = 0x80110E9C;
constexpr uint32_t effect_limits = 0x80110EB4; // maximum, step up, step down
constexpr uint32_t music_limits = 0x80110EC0;
constexpr uint32_t blue_mark = 0x80110DF0;

constexpr uint32_t d_up = 0x0800, d_down = 0x0400, d_sides = 0x0300, d_left = 0x0200, d_right = 0x0100;

struct Menu {
    int32_t count;
    uint32_t ids, codes;
    bool header;
};

Menu menu_of(uint8_t mode) {
    if (mode == 4) return {3, 0x80110E44, 0x80110E7C, true};
    if (mode == 1) return {4, 0x80110E34, 0x80110E6C, true};
    return {7, 0x80110E18, 0x80110E50, false};
}

void click(uint8_t* rdram, CpuContext* ctx) { call(rdram, ctx, func_80036CB4, {0x5Du, 0u}); }

void grey(uint8_t* rdram, CpuContext* ctx, uint32_t g) { call(rdram, ctx, func_800341B4, {g, g, g, 255u}); }

void scale(uint8_t* rdram, CpuContext* ctx, uint32_t s) { call(rdram, ctx, func_800341A0, {s, s}); }

// Raise with D-right or the stick right, then lower with D-left or the stick left.
void adjust_volume(uint8_t* rdram, CpuContext* ctx, uint32_t volume, uint32_t limits, uint32_t held,
                   int32_t stick_x) {
    const float max = ld_f32(rdram, limits);
    float v = ld_f32(rdram, volume);
    if ((held & d_right) || stick_x >= 16) {
        if (v < max) {
            v = v + ld_f32(rdram, limits + 4);
            if (v > max) v = max;
            st_f32(rdram, volume, v);
            click(rdram, ctx);
        }
    }
    v = ld_f32(rdram, volume);
    if ((held & d_left) || stick_x < -15) {
        if (v > 0.0f) {
            v = v - ld_f32(rdram, limits + 8);
            if (v < 0.0f) v = 0.0f;
            st_f32(rdram, volume, v);
            click(rdram, ctx);
        }
    }
}

} // namespace

// Menu page: a0 = second display list's write address, a1 = result word address.
VESK_FUNC(ovl2_func_801120C8) {
    StackFrame frame(ctx, 0x40);
    const uint32_t layout = frame.at(0x20);
    uint32_t p = reg_u32(ctx, a0);
    const uint32_t result = reg_u32(ctx, a1);
    const uint8_t mode = ld_u8(rdram, Session::game_mode);
    const Menu m = menu_of(mode);
    if (m.header) p = call_u32(rdram, ctx, ovl2_func_80111E04, {p});
    auto code_at = [&](int32_t i) { return ld_s32(rdram, m.codes + 4 * static_cast<uint32_t>(i)); };

    int32_t d = 22;
    bool hide0 = false, hide1 = false;
    int32_t cursor = ld_s32(rdram, PauseVars::cursor);
    if (mode == 2 || mode == 3) {
        if (ld_u32(rdram, objectives::list) < 10) {
            hide0 = true;
            d += 4;
            if (code_at(cursor) == 0) cursor = 1;
        }
        if (ld_u32(rdram, ring_write) == ring_start) {
            hide1 = true;
            d += 4;
            if (code_at(cursor) == 1) cursor = 2;
        }
        st_s32(rdram, PauseVars::cursor, cursor);
    }

    p = call_u32(rdram, ctx, ovl2_func_801131A4, {p, 20, 40, 156, 200});
    p = call_u32(rdram, ctx, ovl2_func_801131A4, {p, 160, 40, 300, 200});
    scale(rdram, ctx, 0x400);
    grey(rdram, ctx, 255);
    const uint32_t player = ld_u8(rdram, Session::pausing_player);
    const uint32_t pressed = call_u32(rdram, ctx, ovl2_func_801132A4, {player});

    int32_t y = 50;
    for (int32_t i = 0; i < m.count; ++i) {
        const int32_t code = code_at(i);
        if ((code == 0 && hide0) || (code == 1 && hide1)) continue;
        if (i == cursor) {
            scale(rdram, ctx, 0x514);
            grey(rdram, ctx, 255);
        } else {
            scale(rdram, ctx, 0x400);
            grey(rdram, ctx, 100);
        }
        const uint32_t rec[8] = {35, static_cast<uint32_t>(y), 0, 0, 240, 0, 0, 20};
        for (uint32_t k = 0; k < 8; ++k) st_u32(rdram, layout + 4 * k, rec[k]);
        call(rdram, ctx, func_8003336C, {ld_u32(rdram, m.ids + 4 * static_cast<uint32_t>(i)), layout});
        y += d;
    }

    switch (code_at(cursor)) {
    case 0:
        p = call_u32(rdram, ctx, ovl2_func_801119F8, {p});
        break;
    case 1:
        p = call_u32(rdram, ctx, ovl2_func_80111BD4, {p});
        break;
    case 2: {
        const bool on = ld_u8(rdram, option) != 0;
        scale(rdram, ctx, on ? 0x400 : 0x578);
        grey(rdram, ctx, on ? 160 : 220);
        call(rdram, ctx, func_80033EA0, {0x153u, 200, 120, 0});
        scale(rdram, ctx, on ? 0x640 : 0x400);
        grey(rdram, ctx, on ? 220 : 120);
        call(rdram, ctx, func_80033EA0, {0x154u, 250, 120, 0});
        break;
    }
    case 3:
    case 4: {
        const float v = ld_f32(rdram, code_at(cursor) == 3 ? effect_volume : music_volume);
        const int32_t value = trunc_to_s32(v * ld_f32(rdram, meter_scale));
        p = call_u32(rdram, ctx, ovl2_func_80112BB4, {p, 170, 198, value});
        break;
    }
    default:
        break;
    }

    // The confirmation box takes the input while it is up.
    if (ld_s32(rdram, PauseVars::box_state) != 0) {
        ret_u32(ctx, p);
        return;
    }

    if (call_s32(rdram, ctx, ovl2_func_8011347C, {player}) != 0 || (pressed & d_down)) {
        if (++cursor == m.count) cursor = 0;
        if (code_at(cursor) == 0 && hide0) cursor = 1;
        if (code_at(cursor) == 1 && hide1) cursor = 2;
        click(rdram, ctx);
    } else if (call_s32(rdram, ctx, ovl2_func_80113400, {player}) != 0 || (pressed & d_up)) {
        if (--cursor < 0) cursor = m.count - 1;
        if (code_at(cursor) == 1 && hide1) cursor = 0;
        if (code_at(cursor) == 0 && hide0) cursor = m.count - 1;
        click(rdram, ctx);
    }
    st_s32(rdram, PauseVars::cursor, cursor);

    const uint32_t pad = engine::pad_data + 6 * player;
    const uint32_t held = ld_u16(rdram, pad);
    const int32_t stick_x = ld_s8(rdram, pad + 2);
    const int32_t code = code_at(cursor);
    switch (code) {
    case 2:
        if ((pressed & d_sides) || call_s32(rdram, ctx, ovl2_func_80113338, {player}) != 0 ||
            call_s32(rdram, ctx, ovl2_func_8011339C, {player}) != 0) {
            st_u8(rdram, option, ld_u8(rdram, option) ^ 1);
            click(rdram, ctx);
        }
        break;
    case 3:
        adjust_volume(rdram, ctx, effect_volume, effect_limits, held, stick_x);
        break;
    case 4:
        adjust_volume(rdram, ctx, music_volume, music_limits, held, stick_x);
        break;
    case 5:
    case 6: {
        scale(rdram, ctx, 0x400);
        call(rdram, ctx, func_800341B4, {10u, 10u, 255u, 255u});
        call(rdram, ctx, func_80032DE4, {blue_mark, 260, 202, 2});
        grey(rdram, ctx, 200);
        const int32_t w = call_s32(rdram, ctx, func_80033FFC, {0x50u, 1u});
        call(rdram, ctx, func_80033EA0, {0x50u, 260 - w, 206, 1});
        if (pressed & pause_buttons::a) {
            click(rdram, ctx);
            st_u32(rdram, result, ld_u32(rdram, result) | (code == 5 ? 1u : 2u));
            st_s32(rdram, PauseVars::box_state, 1);
            st_u32(rdram, PauseVars::box_question, code == 5 ? 0x14Cu : 0x14Du);
        } else {
            st_u32(rdram, result, 0);
        }
        break;
    }
    default:
        break;
    }

    call(rdram, ctx, func_800371A8, {ld_f32(rdram, effect_volume)});
    ret_u32(ctx, p);
}
