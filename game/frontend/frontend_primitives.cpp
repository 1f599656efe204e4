// Small routines of every front-end screen: waits, the pads (new buttons
// cached per frame, stick repeats), a seven-word copy, and the arrow sprite,
// the translucent panel and the rectangle outline.
#include "frontend/display_lists.h"
#include "translated_functions.h"
#include "records/engine.h"

namespace {

constexpr uint32_t retraces = 0x8007A594;
constexpr uint32_t repeat_left = 0x80131C80, repeat_right = 0x80131C90, repeat_up = 0x80131CA0,
                   repeat_down = 0x80131CB0;
constexpr uint32_t sprite_st = 0x80131CC0, sprite_size = 0x80131CE0, sprite_sheet = 0x80131D00;
constexpr uint32_t new_buttons = 0x80131F00, computed = 0x80131F10, last_buttons = 0x80131F14;
constexpr uint32_t cache_retrace = 0x80131F24;
constexpr uint32_t panel_colour = 0x80131F38; // alpha, red, green, blue words
constexpr uint32_t panel_divisor = 0x80131F4C;
constexpr uint32_t requests = 0x80223500;

uint32_t pad(uint32_t i) { return engine::pad_data + 6 * (i & 3); }

// A coordinate below 0 becomes 0; fields keep ten bits.
uint32_t clamp(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) & 0x3FF : 0; }

uint32_t fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t& w1) {
    w1 = clamp(x0) << 14 | clamp(y0) << 2;
    return 0xF6000000 | clamp(x1) << 14 | clamp(y1) << 2;
}

// Stick repeat: fires when held and the last fire is more than 15 ticks old.
uint32_t stick_repeat(uint8_t* rdram, uint32_t slot, bool held) {
    if (!held) return 0;
    const uint32_t now = ld_u32(rdram, FrameState::at);
    if (add32(ld_u32(rdram, slot), 15) < now) {
        st_u32(rdram, slot, now);
        return 1;
    }
    return 0;
}

int32_t stick_x(uint8_t* rdram, uint32_t i) { return ld_s8(rdram, pad(i) + 2); }
int32_t stick_y(uint8_t* rdram, uint32_t i) { return ld_s8(rdram, pad(i) + 3); }

} // namespace

// Waits until the tick count has advanced by a0.
VESK_FUNC(ovl0_func_801264FC) {
    const uint32_t target = add32(ld_u32(rdram, FrameState::at), reg_u32(ctx, a0));
    while (ld_u32(rdram, FrameState::at) < target) vd::yield_busy_loop(rdram);
    ret_u32(ctx, 0);
}

// New buttons of pad a0, computed once per frame.
VESK_FUNC(ovl0_func_80126188) {
    const uint32_t p = reg_u32(ctx, a0) & 3;
    const uint32_t frame = ld_u32(rdram, retraces);
    if (ld_u32(rdram, cache_retrace) == frame && ld_u8(rdram, computed + p) == 1) {
        st_u32(rdram, requests, ld_u32(rdram, requests) + 1);
        ret_u32(ctx, ld_u32(rdram, new_buttons + 4 * p));
        return;
    }
    if (ld_u32(rdram, cache_retrace) != frame) {
        for (uint32_t i = 0; i < 4; ++i) st_u8(rdram, computed + i, 0);
        st_u32(rdram, requests, 1);
        st_u32(rdram, cache_retrace, frame);
    }
    st_u8(rdram, computed + p, 1);
    const uint32_t buttons = ld_u16(rdram, pad(p));
    const uint32_t fresh = buttons & ~ld_u32(rdram, last_buttons + 4 * p);
    st_u32(rdram, last_buttons + 4 * p, buttons);
    st_u32(rdram, new_buttons + 4 * p, fresh);
    ret_u32(ctx, fresh);
}

// Forgets pad a0's edge state.
VESK_FUNC(ovl0_func_801264D4) {
    const uint32_t p = reg_u32(ctx, a0) & 3;
    st_u8(rdram, computed + p, 0);
    st_u32(rdram, last_buttons + 4 * p, 0);
}

// Held buttons of pad a0.
VESK_FUNC(ovl0_func_801264B0) { ret_u32(ctx, ld_u16(rdram, pad(reg_u32(ctx, a0)))); }

// Bit i for each pad i holding any of the buttons a0.
VESK_FUNC(ovl0_func_80126434) {
    const uint32_t mask = reg_u32(ctx, a0);
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (ld_u16(rdram, pad(i)) & mask) out |= 1u << i;
    ret_u32(ctx, out);
}

VESK_FUNC(ovl0_func_80126274) {
    const uint32_t p = reg_u32(ctx, a0) & 3;
    ret_u32(ctx, stick_repeat(rdram, repeat_left + 4 * p, stick_x(rdram, p) < -40));
}

VESK_FUNC(ovl0_func_801262E4) {
    const uint32_t p = reg_u32(ctx, a0) & 3;
    ret_u32(ctx, stick_repeat(rdram, repeat_right + 4 * p, stick_x(rdram, p) >= 41));
}

VESK_FUNC(ovl0_func_80126354) {
    const uint32_t p = reg_u32(ctx, a0) & 3;
    ret_u32(ctx, stick_repeat(rdram, repeat_up + 4 * p, stick_y(rdram, p) >= 41));
}

VESK_FUNC(ovl0_func_801263C4) {
    const uint32_t p = reg_u32(ctx, a0) & 3;
    ret_u32(ctx, stick_repeat(rdram, repeat_down + 4 * p, stick_y(rdram, p) < -40));
}

// Copies seven words from a1 to a0.
VESK_FUNC(ovl0_func_80126474) {
    const uint32_t d = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    for (uint32_t i = 0; i < 7; ++i) st_u32(rdram, d + 4 * i, ld_u32(rdram, s + 4 * i));
}

// Arrow sprite i (arrow bit 1 << i) at (a1, a2) at grey level a3; the part
// left of or above the screen is cut off.
VESK_FUNC(ovl0_func_80125D10) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const int32_t x = reg_s32(ctx, a1), y = reg_s32(ctx, a2);
    const uint32_t level = reg_u32(ctx, a3) & 0xFF;
    const uint32_t bit = arg_u32(rdram, ctx, 4) & 0xFF;
    uint32_t i = 0;
    while (i < 3 && (1u << i) != bit) ++i;
    w.cmd(0xE7000000, 0);
    w.cmd(0xE200001C, 0x00404240);
    w.cmd(0xD9FFFFFE, 0);
    w.cmd(0xE3000A01, 0);
    w.cmd(0xFC119623, 0xFF2FFFFF);
    w.cmd(0xE3001801, 0x000000C0);
    w.cmd(0xE3001A01, 0x000000C0);
    w.cmd(0xE3000C00, 0);
    w.cmd(0xFA000000, level << 24 | level << 16 | level << 8 | level);
    w.cmd(0xD7000002, 0x80008000);
    w.cmd(0xFD700000, sprite_sheet);
    w.cmd(0xF5700000, 0x07080200);
    w.cmd(0xE6000000, 0);
    w.cmd(0xF3000000, 0x070FF400);
    w.cmd(0xE7000000, 0);
    w.cmd(0xF5600400, 0x00080200);
    w.cmd(0xF2000000, 0x0007C07C);
    w.cmd(0xE3001001, 0);
    const int32_t s = ld_s32(rdram, sprite_st + 8 * i), t = ld_s32(rdram, sprite_st + 8 * i + 4);
    const int32_t width = ld_s16(rdram, sprite_size + 8 * i + 2), height = ld_s16(rdram, sprite_size + 8 * i + 6);
    w.cmd(0xE4000000 | clamp(x + width) << 14 | clamp(y + height) << 2, clamp(x) << 14 | clamp(y) << 2);
    const uint32_t s2 = static_cast<uint32_t>((x < 0 ? s - x : s) * 32);
    const uint32_t t2 = static_cast<uint32_t>((y < 0 ? t - y : t) * 32);
    w.cmd(0xE1000000, s2 << 16 | (t2 & 0xFFFF));
    w.cmd(0xF1000000, 0x04000400);
    w.cmd(0xE7000000, 0);
    ret_u32(ctx, w.p);
}

// Translucent panel from (a1, a2) to (318, fifth argument); the sixth
// argument puts it at the panel depth.
VESK_FUNC(ovl0_func_80126530) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const int32_t x0 = reg_s32(ctx, a1), y0 = reg_s32(ctx, a2);
    const int32_t y1 = arg_s32(rdram, ctx, 4);
    const uint32_t depth = arg_u32(rdram, ctx, 5) & 0xFF;
    w.cmd(0xE7000000, 0);
    if (depth == 0) {
        w.cmd(0xE200001C, 0x00404240);
    } else {
        w.cmd(0xE200001C, 0x00404A50);
        w.cmd(0xE2001D00, 0x00000004);
        const float q = ld_f32(rdram, 0x800A4170) / static_cast<float>(ld_s32(rdram, panel_divisor));
        const uint32_t z = add32(static_cast<uint32_t>(trunc_to_s32(q)), ld_u32(rdram, 0x800A416C));
        w.cmd(0xEE000000, z << 16);
    }
    const uint32_t c = (ld_u32(rdram, panel_colour + 4) & 0xFF) << 24 | (ld_u32(rdram, panel_colour + 8) & 0xFF) << 16 |
                       (ld_u32(rdram, panel_colour + 12) & 0xFF) << 8 | (ld_u32(rdram, panel_colour) & 0xFF);
    w.cmd(0xFCFFFFFF, 0xFFFDF6FB);
    w.cmd(0xE3001801, 0x000000C0);
    w.cmd(0xFA000000, c);
    w.cmd(0xFA000000, 0x000000FF);
    w.cmd(0xF64FC3C0, 0x004F0000);
    w.cmd(0xFA000000, c);
    uint32_t w1 = 0;
    const uint32_t w0 = fill_rect(x0, y0, 318, y1, w1);
    w.cmd(w0, w1);
    ret_u32(ctx, w.p);
}

// One-pixel outline of (a1, a2)-(a3, fifth argument).
VESK_FUNC(ovl0_func_8012672C) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const int32_t x0 = reg_s32(ctx, a1), y0 = reg_s32(ctx, a2), x1 = reg_s32(ctx, a3);
    const int32_t y1 = arg_s32(rdram, ctx, 4);
    w.cmd(0xE200001C, 0x00404240);
    w.cmd(0xFCFFFFFF, 0xFFFDF6FB);
    w.cmd(0xE3001801, 0x000000C0);
    w.cmd(0xFA000000, 0x460505B4);
    const int32_t rects[4][4] = {
        {x0, y0, x1, y0 + 1}, {x0, y1 - 1, x1, y1}, {x0, y0, x0 + 1, y1}, {x1 - 1, y0, x1, y1}};
    for (const auto& r : rects) {
        uint32_t w1 = 0;
        const uint32_t w0 = fill_rect(r[0], r[1], r[2], r[3], w1);
        w.cmd(w0, w1);
    }
    w.cmd(0xE7000000, 0);
    ret_u32(ctx, w.p);
}
