// The mission timer: whole seconds counted up or down, shown as mm:ss on a
// dark box in the top right corner, coloured by two thresholds.
#include "translated_functions.h"

#include "records/hud.h"

namespace {

using T = MissionTimer;
constexpr uint32_t shown_modes[] = {0, 2, 1, 7, 3};
constexpr uint32_t caption = 328;

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + HudElement::vtable, T::vtable_address);
    for (uint32_t m = 0; m <= 8; ++m) call(rdram, ctx, ovl1_func_80163954, {e, m, 0u});
}

void show(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    if (ld_s32(rdram, e + T::shown) != 0) return;
    st_s32(rdram, e + T::shown, 1);
    for (uint32_t m : shown_modes) call(rdram, ctx, ovl1_func_80163B0C, {e, m, 0u});
}

void hide(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    if (ld_s32(rdram, e + T::shown) == 0) return;
    st_s32(rdram, e + T::shown, 0);
    for (uint32_t m : shown_modes) call(rdram, ctx, ovl1_func_80163DE4, {e, m});
}

void start(uint8_t* rdram, CpuContext* ctx, uint32_t down, uint32_t first) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + T::value, reg_u32(ctx, a1));
    st_u32(rdram, e + T::threshold1, reg_u32(ctx, a2));
    st_u32(rdram, e + T::threshold2, reg_u32(ctx, a3));
    st_u32(rdram, e + T::down, down);
    st_u32(rdram, e + T::running, 1);
    st_u32(rdram, e + T::left, ld_u32(rdram, first));
}

uint32_t colour_for(uint8_t* rdram, uint32_t e, int32_t v) {
    const int32_t t1 = ld_s32(rdram, e + T::threshold1), t2 = ld_s32(rdram, e + T::threshold2);
    const bool down = ld_s32(rdram, e + T::down) != 0;
    if (down ? v > t1 : v < t1) return ld_u32(rdram, e + T::colour_a);
    if (down ? v > t2 : v < t2) return ld_u32(rdram, e + T::colour_b);
    return ld_u32(rdram, e + T::colour_c);
}

} // namespace

// Draw: box, caption, then the digits at a larger scale.
VESK_FUNC(ovl1_func_8015AE60) {
    const uint32_t e = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x40);
    const uint32_t rect = frame.at(0x20), text = frame.at(0x30);
    call(rdram, ctx, ovl1_func_801BBF10, {rect});
    call(rdram, ctx, ovl1_func_801BBF94, {rect});
    const int32_t x = ld_s32(rdram, rect + 8) - 86;
    const int32_t y = ld_s32(rdram, rect + 4);
    const int32_t v = ld_s32(rdram, e + T::value);
    int32_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    if (v > 0) {
        d3 = v % 10;
        const int32_t q = v / 10;
        if (q > 0) {
            d2 = q % 6;
            const int32_t q2 = q / 6;
            if (q2 > 0) {
                d1 = q2 % 10;
                const int32_t q3 = q2 / 10;
                if (q3 > 0) d0 = q3 % 6;
            }
        }
    }
    const uint32_t colour = colour_for(rdram, e, v);
    call(rdram, ctx, ovl1_func_8012AF20, {x - 2, y - 2, x + 66, y + 17, 0u, 210u});
    call(rdram, ctx, ovl1_func_801BBCD0, {0xFFFFFFu});
    call(rdram, ctx, func_80033EA0, {caption, x, y, 0u});
    call(rdram, ctx, ovl1_func_801BBCD0, {colour});
    call(rdram, ctx, func_800341A0, {1400u, 1400u});
    st_u8(rdram, text + 0, static_cast<uint8_t>('0' + d0));
    st_u8(rdram, text + 1, static_cast<uint8_t>('0' + d1));
    st_u8(rdram, text + 2, ':');
    st_u8(rdram, text + 3, static_cast<uint8_t>('0' + d2));
    st_u8(rdram, text + 4, static_cast<uint8_t>('0' + d3));
    st_u8(rdram, text + 5, 0);
    call(rdram, ctx, func_80032DE4, {text, x + 12, y + 7, 0u});
    call(rdram, ctx, func_800341A0, {1024u, 1024u});
}

VESK_FUNC(ovl1_func_8015B0E0) { construct(rdram, ctx, T::at); }
VESK_FUNC(ovl1_func_8015B1A8) { call(rdram, ctx, ovl1_func_80163210, {T::at, 2u}); }
VESK_FUNC(ovl1_func_8015B1CC) { ret_u32(ctx, ld_u32(rdram, T::at + T::shown)); }
VESK_FUNC(ovl1_func_8015B1DC) { show(rdram, ctx, T::at); }
VESK_FUNC(ovl1_func_8015B260) { hide(rdram, ctx, T::at); }
VESK_FUNC(ovl1_func_8015B2CC) { ret_u32(ctx, 1); }

// Update: at most one count per call, whatever the step; a countdown stops at 0.
VESK_FUNC(ovl1_func_8015B2D4) {
    const uint32_t e = reg_u32(ctx, a0);
    const float step = reg_f32_bits(ctx, a1);
    if (ld_s32(rdram, e + T::running) == 0) return;
    const float left = ld_f32(rdram, e + T::left) - step;
    st_f32(rdram, e + T::left, left);
    if (!(left < 0.0f)) return;
    st_f32(rdram, e + T::left, left + ld_f32(rdram, T::period));
    const int32_t v = ld_s32(rdram, e + T::value);
    if (ld_s32(rdram, e + T::down) != 0) {
        const int32_t n = static_cast<int32_t>(sub32(static_cast<uint32_t>(v), 1));
        st_s32(rdram, e + T::value, n);
        if (n == 0) {
            st_s32(rdram, e + T::value, 0);
            st_s32(rdram, e + T::running, 0);
        }
    } else {
        st_s32(rdram, e + T::value, static_cast<int32_t>(add32(static_cast<uint32_t>(v), 1)));
    }
}

VESK_FUNC(ovl1_func_8015B344) {
    const uint32_t e = reg_u32(ctx, a0);
    if (ld_s32(rdram, e + T::running) != 0) st_s32(rdram, e + T::running, 0);
    hide(rdram, ctx, e);
}
VESK_FUNC(ovl1_func_8015B3B8) {}

// Reset: the colours and idle state; the draw lists stay as they are.
VESK_FUNC(ovl1_func_8015B3C4) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + T::colour_a, 0x00FF00);
    st_u32(rdram, e + T::colour_c, 0xFF0000);
    st_u32(rdram, e + T::threshold1, 0x80000000u);
    st_u32(rdram, e + T::threshold2, 0x80000000u);
    st_u32(rdram, e + T::colour_b, 0xFFFF00);
    st_u32(rdram, e + T::left, 0);
    st_u32(rdram, e + T::value, 0);
    st_u32(rdram, e + T::down, 1);
    st_u32(rdram, e + T::running, 0);
    st_u32(rdram, e + T::shown, 0);
}

VESK_FUNC(ovl1_func_8015B408) {
    const uint32_t e = reg_u32(ctx, a0);
    construct(rdram, ctx, e);
    ret_u32(ctx, e);
}
VESK_FUNC(ovl1_func_8015B4CC) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + T::value)); }
VESK_FUNC(ovl1_func_8015B4D8) { st_u32(rdram, reg_u32(ctx, a0) + T::running, 0); }
VESK_FUNC(ovl1_func_8015B4E0) { start(rdram, ctx, 0, T::first_up); }
VESK_FUNC(ovl1_func_8015B508) { start(rdram, ctx, 1, T::first_down); }
VESK_FUNC(ovl1_func_8015B530) { hide(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8015B598) { show(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8015B614) { call(rdram, ctx, ovl1_func_80163210, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }
