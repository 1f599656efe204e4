// The screen flash: an intensity that decays at a rate, turned once per
// drawn frame into the frame end's fade level and colour.
#include "translated_functions.h"

#include "records/display.h"
#include "records/hud.h"
#include "records/ingame.h"

namespace {

using F = FlashRec;

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + HudElement::vtable, F::vtable_address);
    call(rdram, ctx, ovl1_func_8016446C, {e, 0u, 5u});
}

void clear(uint8_t* rdram, uint32_t e) {
    st_f32(rdram, e + F::intensity, 0.0f);
    st_f32(rdram, e + F::rate, 0.0f);
    st_u8(rdram, e + F::red, 0);
    st_u8(rdram, e + F::green, 0);
    st_u8(rdram, e + F::blue, 0);
}

void add(uint8_t* rdram, uint32_t e, float amount, uint32_t rate_bits, uint32_t r, uint32_t g, uint32_t b) {
    st_f32(rdram, e + F::intensity, ld_f32(rdram, e + F::intensity) + amount);
    st_u32(rdram, e + F::rate, rate_bits);
    st_u8(rdram, e + F::red, static_cast<uint8_t>(r));
    st_u8(rdram, e + F::green, static_cast<uint8_t>(g));
    st_u8(rdram, e + F::blue, static_cast<uint8_t>(b));
}

// One frame of the flash; thr, scale and idle are the addresses of its tuning floats.
void step(uint8_t* rdram, uint32_t e, uint32_t thr, uint32_t scale, uint32_t idle) {
    const float a = ld_f32(rdram, e + F::intensity);
    if (!(a > 0.0f)) {
        st_u32(rdram, DisplayState::at + DisplayState::fade, ld_u32(rdram, idle));
        return;
    }
    const int32_t k = a > ld_f32(rdram, thr) ? 192 : trunc_to_s32(a * ld_f32(rdram, scale));
    float left = a - ld_f32(rdram, LevelTimer::step) * ld_f32(rdram, e + F::rate);
    if (left < 0.0f) left = 0.0f;
    st_f32(rdram, e + F::intensity, left);
    st_f32(rdram, DisplayState::at + DisplayState::fade, static_cast<float>(255 - k));
    st_u8(rdram, DisplayState::at + DisplayState::fade_rgb + 0, ld_u8(rdram, e + F::red));
    st_u8(rdram, DisplayState::at + DisplayState::fade_rgb + 1, ld_u8(rdram, e + F::green));
    st_u8(rdram, DisplayState::at + DisplayState::fade_rgb + 2, ld_u8(rdram, e + F::blue));
}

} // namespace

VESK_FUNC(ovl1_func_8015B630) { construct(rdram, ctx, F::at); }
VESK_FUNC(ovl1_func_8015B678) { call(rdram, ctx, ovl1_func_80163210, {F::at, 2u}); }
VESK_FUNC(ovl1_func_8015B69C) { clear(rdram, F::at); }

// Per-frame step of the main flash (the view drawing calls it while the HUD is off).
VESK_FUNC(ovl1_func_8015B6BC) { step(rdram, F::at, 0x80117DB8, 0x80117DBC, 0x80117DC0); }

// Add to the main flash: f12 amount, f14 rate, a2..a3 and the first stack word the colour.
VESK_FUNC(ovl1_func_8015B780) {
    add(rdram, F::at, get_f32(ctx, 12), get_f32_bits(ctx, 14), reg_u32(ctx, a2), reg_u32(ctx, a3),
        arg_u32(rdram, ctx, 4));
}

VESK_FUNC(ovl1_func_8015B7AC) { step(rdram, reg_u32(ctx, a0), 0x80117DC4, 0x80117DC8, 0x80117DCC); }
VESK_FUNC(ovl1_func_8015B868) {}
VESK_FUNC(ovl1_func_8015B870) {}
VESK_FUNC(ovl1_func_8015B878) { clear(rdram, reg_u32(ctx, a0)); }

// Add: a1 amount, a2 rate (float bits), a3 red, stack words green and blue.
VESK_FUNC(ovl1_func_8015B890) {
    add(rdram, reg_u32(ctx, a0), reg_f32_bits(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3), arg_u32(rdram, ctx, 4),
        arg_u32(rdram, ctx, 5));
}

VESK_FUNC(ovl1_func_8015B8BC) {
    const uint32_t e = reg_u32(ctx, a0);
    construct(rdram, ctx, e);
    ret_u32(ctx, e);
}
VESK_FUNC(ovl1_func_8015B900) { call(rdram, ctx, ovl1_func_80163210, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }
