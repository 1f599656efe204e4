// Small 4-bit HUD textures drawn as screen rectangles: tinted and untinted
// sprites, layered images with an optional ladder of marks, the two-bar gauge
// and the blinking indicator.
#include "translated_functions.h"

#include "aspect_hooks.h"
#include "records/display.h"
#include "records/engine.h"

namespace {

// SpriteImage (20 bytes).
constexpr uint32_t img_format = 0x0, img_width = 0x4, img_height = 0x8, img_texels = 0xC, img_palette = 0x10;
constexpr uint32_t table_4 = 0x8011F550, table_5 = 0x8011F560, descriptors = 0x801FCF10;
constexpr uint32_t gauge_frame = 0x801FC82C, gauge_bar_1 = 0x801FC840, gauge_bar_2 = 0x801FC854;
constexpr uint32_t marker_green = 0x801FC868, marker_blue = 0x801FC87C, indicator = 0x801FC890;
constexpr uint32_t blink_shown = 0x801FCFD4, blink_tick = 0x801FCFD8;

uint32_t sx(uint8_t* rdram) { return ld_u8(rdram, DisplayState::at + DisplayState::shift_x) + 2u; }
uint32_t sy(uint8_t* rdram) { return ld_u8(rdram, DisplayState::at + DisplayState::shift_y) + 2u; }

void put(uint8_t* rdram, uint32_t& p, uint32_t w0, uint32_t w1) {
    st_u32(rdram, p, w0);
    st_u32(rdram, p + 4, w1);
    p += 8;
}

struct Steps {
    int32_t dsdx, dtdy;
};
Steps steps(uint8_t* rdram) {
    const uint32_t step = ld_u16(rdram, DisplayState::at + DisplayState::size_14);
    const float div = ld_f32(rdram, DisplayState::at + DisplayState::aspect_reciprocal);
    return {trunc_to_s32(static_cast<float>(step) / div), static_cast<int32_t>(step)};
}

// A rectangle field: 12 bits, 0 where the value (as s16) is not positive.
uint32_t fld(int32_t v) { return static_cast<int16_t>(v) > 0 ? static_cast<uint32_t>(v) & 0xFFF : 0; }

// The texture advance for a corner left of or above the screen.
int32_t clip(int32_t v, int32_t step) {
    const int32_t s = static_cast<int16_t>(v);
    return s < 0 ? -((s * step) >> 7) : 0;
}

// E4 / E1 / F1 for (x0, y0) - (x1, y1) with the texture start (s0, t0).
void rect(uint8_t* rdram, uint32_t& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t s0, int32_t t0, Steps st) {
    put(rdram, p, 0xE4000000u | fld(x1) << 12 | fld(y1), fld(x0) << 12 | fld(y0));
    const uint32_t s = static_cast<uint32_t>(s0 + clip(x0, st.dsdx)) & 0xFFFF;
    const uint32_t t = static_cast<uint32_t>(t0 + clip(y0, st.dtdy)) & 0xFFFF;
    put(rdram, p, 0xE1000000, s << 16 | t);
    put(rdram, p, 0xF1000000, (static_cast<uint32_t>(st.dsdx) & 0xFFFF) << 16 | (static_cast<uint32_t>(st.dtdy) & 0xFFFF));
}

// The load word of a 4-bit texture: texel count and dxt.
uint32_t load_word(int32_t width, int32_t height) {
    int32_t n = (width * height + 3) >> 2;
    if (n > 2048) n = 2048;
    const int32_t q = width / 16;
    const int32_t dxt = q <= 0 ? 0x800 : (2047 + q) / q;
    return 0x07000000u | (static_cast<uint32_t>(n - 1) & 0xFFF) << 12 | (static_cast<uint32_t>(dxt) & 0xFFF);
}

uint32_t size_word(int32_t width, int32_t height) {
    return ((static_cast<uint32_t>(width - 1) << 2) & 0xFFF) << 12 | ((static_cast<uint32_t>(height - 1) << 2) & 0xFFF);
}

uint32_t line_of(int32_t width) { return static_cast<uint32_t>((width / 2 + 7) / 8); }

// Palette, image block and render tile of a sprite.
void texture(uint8_t* rdram, uint32_t& p, uint32_t img) {
    const uint32_t fmt = ld_u32(rdram, img + img_format);
    const int32_t w = ld_s32(rdram, img + img_width), h = ld_s32(rdram, img + img_height);
    if (fmt == 2) {
        put(rdram, p, 0xFD100000, ld_u32(rdram, img + img_palette));
        put(rdram, p, 0xE8000000, 0);
        put(rdram, p, 0xF5000100, 0x07000000);
        put(rdram, p, 0xE6000000, 0);
        put(rdram, p, 0xF0000000, 0x0703C000);
        put(rdram, p, 0xE7000000, 0);
        put(rdram, p, 0xE3001001, 0x00008000);
    } else {
        put(rdram, p, 0xE3001001, 0);
    }
    put(rdram, p, 0xFD000000u | fmt << 21 | 0x100000, ld_u32(rdram, img + img_texels));
    put(rdram, p, 0xF5000000u | fmt << 21 | 0x100000, 0x07080200);
    put(rdram, p, 0xE6000000, 0);
    put(rdram, p, 0xF3000000, load_word(w, h));
    put(rdram, p, 0xE7000000, 0);
    put(rdram, p, 0xF5000000u | fmt << 21 | line_of(w) << 9, 0x00080200);
    put(rdram, p, 0xF2000000, size_word(w, h));
}

uint32_t list_at(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame) + FrameRecord::list_c_ptr; }

void sprite(uint8_t* rdram, CpuContext* ctx, uint32_t img, int32_t x, int32_t y, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    call(rdram, ctx, ovl1_func_801BA01C, {img, x, y, r, g, b, a});
}


} // namespace

// Tinted sprite: a0 = SpriteImage, a1 / a2 = upper-left corner, a3 and the stack words red, green, blue, alpha.
VESK_FUNC(ovl1_func_801BA01C) {
    const uint32_t img = reg_u32(ctx, a0);
    const int32_t x = reg_s32(ctx, a1), y = reg_s32(ctx, a2);
    const uint32_t r = reg_u32(ctx, a3) & 0xFF, g = arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t b = arg_u32(rdram, ctx, 5) & 0xFF, al = arg_u32(rdram, ctx, 6) & 0xFF;
    const int32_t x0 = static_cast<int32_t>(sll32(static_cast<uint32_t>(x), sx(rdram)));
    const int32_t y0 = static_cast<int32_t>(sll32(static_cast<uint32_t>(y), sy(rdram)));
    const int32_t w = static_cast<int32_t>(sll32(ld_u32(rdram, img + img_width), sx(rdram)));
    const int32_t h = static_cast<int32_t>(sll32(ld_u32(rdram, img + img_height), sy(rdram)));
    const Steps st = steps(rdram);
    const uint32_t cell = list_at(rdram);
    uint32_t p = ld_u32(rdram, cell);
    put(rdram, p, 0xE200001C, 0x00404240);
    put(rdram, p, 0xFC119623, 0xFF2FFFFF);
    texture(rdram, p, img);
    put(rdram, p, 0xFA000000, r << 24 | g << 16 | b << 8 | al);
    rect(rdram, p, x0, y0, x0 + w, y0 + h, 0, 0, st);
    vd::widen_hud_texrect(rdram, p, x0, y0, w, h, st.dsdx, st.dtdy);
    st_u32(rdram, cell, p);
}

// Untinted sprite: opaque white, the combiner of the previous draw, no hook.
VESK_FUNC(ovl1_func_801B9B4C) {
    const uint32_t img = reg_u32(ctx, a0);
    const int32_t x0 = static_cast<int32_t>(sll32(reg_u32(ctx, a1), sx(rdram)));
    const int32_t y0 = static_cast<int32_t>(sll32(reg_u32(ctx, a2), sy(rdram)));
    const int32_t w = static_cast<int32_t>(sll32(ld_u32(rdram, img + img_width), sx(rdram)));
    const int32_t h = static_cast<int32_t>(sll32(ld_u32(rdram, img + img_height), sy(rdram)));
    const Steps st = steps(rdram);
    const uint32_t cell = list_at(rdram);
    uint32_t p = ld_u32(rdram, cell);
    put(rdram, p, 0xE7000000, 0);
    put(rdram, p, 0xE200001C, 0x00404240);
    put(rdram, p, 0xFA000000, 0xFFFFFFFF);
    texture(rdram, p, img);
    rect(rdram, p, x0, y0, x0 + w, y0 + h, 0, 0, st);
    st_u32(rdram, cell, p);
}

// Layered HUD image a0 centred on (a1, a2), a3 = height for the vertical centre,
// stack word = centre y of the mark ladder.
VESK_FUNC(ovl1_func_801BA52C) {
    const uint32_t d = ld_u32(rdram, descriptors + 4 * reg_u32(ctx, a0));
    const int32_t cx = reg_s32(ctx, a1), cy = reg_s32(ctx, a2), hc = reg_s32(ctx, a3);
    const int32_t ladder_y = arg_s32(rdram, ctx, 4);
    const int32_t tw = ld_u8(rdram, d), th = ld_u8(rdram, d + 1);
    const uint32_t mask = ld_u8(rdram, d + 8);
    const int32_t dw = mask != 0 ? tw * 2 : tw;
    const uint32_t hs = sx(rdram), vs = sy(rdram);
    auto shx = [&](int32_t v) { return static_cast<int32_t>(sll32(static_cast<uint32_t>(v), hs)); };
    auto shy = [&](int32_t v) { return static_cast<int32_t>(sll32(static_cast<uint32_t>(v), vs)); };
    const int32_t x0 = shx(cx - dw / 2), y0 = shy(cy - (hc >> 1)), wd = shx(dw);
    const Steps st = steps(rdram);
    const uint32_t cell = list_at(rdram);
    uint32_t p = ld_u32(rdram, cell);
    put(rdram, p, 0xE7000000, 0);
    put(rdram, p, 0xE200001C, 0x004041C8);
    put(rdram, p, 0xFC119623, 0xFF2FFFFF);
    put(rdram, p, 0xE3001001, 0);
    const uint32_t m4 = (mask << 4) & 0xFF;
    put(rdram, p, 0xFD900000, ld_u32(rdram, d + 4));
    put(rdram, p, 0xF5900000, 0x07080100 | m4);
    put(rdram, p, 0xE6000000, 0);
    put(rdram, p, 0xF3000000, load_word(tw, th));
    put(rdram, p, 0xE7000000, 0);
    put(rdram, p, 0xF5800000 | line_of(tw) << 9, 0x00080100 | m4);
    put(rdram, p, 0xF2000000, size_word(tw, th));
    auto colour = [&](uint32_t at) {
        put(rdram, p, 0xFA000000,
            static_cast<uint32_t>(ld_u8(rdram, at)) << 24 | static_cast<uint32_t>(ld_u8(rdram, at + 1)) << 16 |
                static_cast<uint32_t>(ld_u8(rdram, at + 2)) << 8 | 0xFF);
    };
    colour(d + 9);
    rect(rdram, p, x0, y0, x0 + wd, y0 + shy(ld_u8(rdram, d + 0xC)), 0, 0, st);
    const uint8_t layout = ld_u8(rdram, d + 0xD);
    const bool ladder = (layout >> 6) != 0;
    const int32_t layers = ladder ? layout >> 6 : layout & 0x3F;
    auto entry = [&](int32_t i) { return d + 0xE + 5 * static_cast<uint32_t>(i); };
    for (int32_t i = 0; i + 2 <= layers; ++i) {
        const uint32_t e = entry(i);
        colour(e + 2);
        rect(rdram, p, x0, y0, x0 + wd, y0 + shy(ld_u8(rdram, e + 1)), 0, ld_u8(rdram, e) << 5, st);
    }
    if (ladder) {
        const int32_t m = (layout & 0x3F) - 3, c = (layout & 0x3F) - 2;
        const int32_t step = shy(18);
        const int32_t mark_h = shy(ld_u8(rdram, entry(m) + 1));
        colour(entry(m) + 2);
        for (int32_t k = -6; k <= 6; ++k) {
            const int32_t y = shy(ladder_y) - 6 * step + (k + 6) * step;
            const int32_t row = ld_u8(rdram, entry(k == 0 ? c : m));
            rect(rdram, p, x0, y, x0 + wd, y + mark_h, 0, row << 5, st);
        }
    }
    st_u32(rdram, cell, p);
}

// The two-bar gauge at (a0, a1); a2 / a3 shorten the bars from the right.
VESK_FUNC(ovl1_func_801BC1E4) {
    const int32_t x = reg_s32(ctx, a0), y = reg_s32(ctx, a1), d1 = reg_s32(ctx, a2), d2 = reg_s32(ctx, a3);
    StackFrame frame(ctx, 0x20);
    const uint32_t vp = frame.at(0x10);
    call(rdram, ctx, ovl1_func_801BBF10, {vp});
    call(rdram, ctx, ovl1_func_801BBC54, {});
    sprite(rdram, ctx, gauge_frame, x, y, 0, 255, 0, 255);
    call(rdram, ctx, ovl1_func_801BBB94, {x + 2, y + 3, x + 50 - d1, y + 28});
    call(rdram, ctx, ovl1_func_801B9B4C, {gauge_bar_1, x + 2, y + 3});
    call(rdram, ctx, ovl1_func_801BBB94, {x + 6, y + 12, x + 54 - d2, y + 28});
    call(rdram, ctx, ovl1_func_801B9B4C, {gauge_bar_2, x + 6, y + 12});
    call(rdram, ctx, ovl1_func_801BBB94, {0, 0, ld_s32(rdram, vp + 8) - 1, ld_s32(rdram, vp + 12) - 1});
    call(rdram, ctx, ovl1_func_801BBC54, {});
}

// Sprite a0 of the four- and five-entry tables in colour a1 at (a2, a3).
VESK_FUNC(ovl1_func_801BC310) {
    const uint32_t c = reg_u32(ctx, a1);
    sprite(rdram, ctx, ld_u32(rdram, table_4 + 4 * reg_u32(ctx, a0)), reg_s32(ctx, a2), reg_s32(ctx, a3), (c >> 16) & 0xFF,
           (c >> 8) & 0xFF, c & 0xFF, 255);
}
VESK_FUNC(ovl1_func_801BC38C) {
    const uint32_t c = reg_u32(ctx, a1);
    sprite(rdram, ctx, ld_u32(rdram, table_5 + 4 * reg_u32(ctx, a0)), reg_s32(ctx, a2), reg_s32(ctx, a3), (c >> 16) & 0xFF,
           (c >> 8) & 0xFF, c & 0xFF, 255);
}

VESK_FUNC(ovl1_func_801BC410) { sprite(rdram, ctx, marker_green, reg_s32(ctx, a0), reg_s32(ctx, a1), 0, 255, 0, 255); }
VESK_FUNC(ovl1_func_801BC450) { sprite(rdram, ctx, marker_blue, reg_s32(ctx, a0), reg_s32(ctx, a1), 0, 128, 255, 255); }

// The blinking indicator: toggles after more than 25 ticks, drawn while shown.
VESK_FUNC(ovl1_func_801BC494) {
    const int32_t x = reg_s32(ctx, a0), y = reg_s32(ctx, a1);
    const uint32_t now = ld_u32(rdram, FrameState::at);
    if (ld_u32(rdram, blink_tick) + 25 < now) {
        st_u8(rdram, blink_shown, ld_u8(rdram, blink_shown) ^ 1);
        st_u32(rdram, blink_tick, now);
    }
    if (ld_u8(rdram, blink_shown) == 1) sprite(rdram, ctx, indicator, x, y, 0, 20, 84, 255);
}
