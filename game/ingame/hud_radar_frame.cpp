// The radar's frame graphic in the lower left of the view, the four rim
// markers that camera mode 3 draws in place of the radar, and the colours of
// the command HUD's link lines.
#include <cstdint>

#include "translated_functions.h"

#include "ingame/effect_texrect.h"
#include "records/display.h"
#include "records/ingame.h"

namespace {

constexpr uint32_t frame_setup = 0x801BEE50, marker_setup = 0x801BF9A0, markers = 0x801BFA00;
constexpr uint32_t viewport_low = 0x801BEED0, viewport_high = 0x801BEEE0;
constexpr uint32_t main_heading = ViewRecord::first + 0x10;
constexpr uint32_t radar_projection = 0x800A4558 + ViewRecord::matrix_1;
constexpr uint32_t c_half = 0x80117C58, c_ortho = 0x80117C5C, c_scale = 0x80117C60, c_marker = 0x80117C64;
constexpr uint32_t c_depth = 0x80117C68, c_scissor = 0x80117C6C;
constexpr uint32_t link_colours = 0x802D5690;

using effect_draw::put;

uint32_t fbits(float f) { return f32_to_bits(f); }

uint32_t scissor_word(uint8_t* rdram, uint32_t vp, uint32_t off_x, uint32_t off_y, float f) {
    const uint32_t x = static_cast<uint32_t>(trunc_to_s32(static_cast<float>(ld_s16(rdram, vp + off_x)) * f));
    const uint32_t y = static_cast<uint32_t>(trunc_to_s32(static_cast<float>(ld_s16(rdram, vp + off_y)) * f));
    return ((x << 12) & 0xFFF000) | (y & 0xFFF);
}

} // namespace

// Frame graphic: a 64 x 32 texel image stretched over a fixed rectangle.
VESK_FUNC(ovl1_func_80158A10) {
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t dl = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    put(rdram, dl, 0xDE000000u, frame_setup);
    const bool overhead = ld_s32(rdram, ingame::camera_mode) == 3;
    const uint32_t sx = ld_u8(rdram, DisplayState::at + DisplayState::shift_x);
    const uint32_t sy = ld_u8(rdram, DisplayState::at + DisplayState::shift_y);
    const int32_t x = static_cast<int32_t>(sll32(overhead ? 216 : 108, sx)), w = static_cast<int32_t>(sll32(overhead ? 216 : 432, sx));
    const int32_t y = static_cast<int32_t>(sll32(overhead ? 728 : 668, sy)), h = static_cast<int32_t>(sll32(overhead ? 116 : 232, sy));
    effect_draw::clipped_texrect(rdram, dl, x, y, x + w - 4, y + h - 4, 0, 0, 0x40000 / w, 0x20000 / h);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, dl);
}

// Camera mode 3: a radar projection of fixed size, and only its rim markers.
VESK_FUNC(ovl1_func_80159D48) {
    StackFrame frame(ctx, 0x140);
    const uint32_t O = frame.at(0x20), A = frame.at(0x60), B = frame.at(0xA0), P = frame.at(0xE0), out = frame.at(0x120);
    const float k = ld_f32(rdram, c_half);
    call(rdram, ctx, func_800494C0,
         {O, fbits(-k), fbits(k), fbits(-k), fbits(k), fbits(-k), fbits(k), ld_u32(rdram, c_ortho)});
    call(rdram, ctx, func_8002D1F4, {A, fbits(0.0f), ld_u32(rdram, main_heading), fbits(0.0f)});
    call(rdram, ctx, func_8002D1F4, {B, fbits(-50.0f), fbits(0.0f), fbits(0.0f)});
    call(rdram, ctx, func_8002D424, {B, O, B});
    call(rdram, ctx, func_8002D424, {A, B, radar_projection});
    const uint32_t vp = ld_u8(rdram, DisplayState::at + DisplayState::hires) != 0 ? viewport_high : viewport_low;
    const float c = ld_f32(rdram, c_scale);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t col = 0; col < 3; ++col) st_f32(rdram, A + 16 * r + 4 * col, 0.0f);
    st_f32(rdram, A, static_cast<float>(10 * ld_s16(rdram, vp)) * c);
    st_f32(rdram, A + 20, static_cast<float>(-10 * ld_s16(rdram, vp + 2)) * c);
    st_f32(rdram, A + 40, ld_f32(rdram, c_depth));
    call(rdram, ctx, func_8002D424, {radar_projection, A, P});
    st_f32(rdram, P + 0x30, ld_f32(rdram, P + 0x30) + static_cast<float>(ld_s16(rdram, vp + 8)) * c);
    st_f32(rdram, P + 0x34, ld_f32(rdram, P + 0x34) + static_cast<float>(ld_s16(rdram, vp + 10)) * c);

    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t dl = ld_u32(rdram, fr + FrameRecord::list_c_ptr);
    put(rdram, dl, 0xE7000000u, 0);
    const uint32_t rect = ld_u32(rdram, ViewRecord::first + ViewRecord::viewport);
    const float f = ld_f32(rdram, c_scissor);
    put(rdram, dl, 0xED000000u | scissor_word(rdram, rect, 0x10, 0x12, f), scissor_word(rdram, rect, 0x14, 0x16, f));
    put(rdram, dl, 0xDE000000u, marker_setup);
    const uint32_t hs = sll32(14, ld_u8(rdram, DisplayState::at + DisplayState::shift_x));
    const uint32_t vs = sll32(14, ld_u8(rdram, DisplayState::at + DisplayState::shift_y));
    const float k2 = c * ld_f32(rdram, c_marker);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t m = markers + 4 * i;
        call(rdram, ctx, func_8002D504,
             {P, fbits(static_cast<float>(ld_s8(rdram, m)) * k2), fbits(0.0f), fbits(static_cast<float>(ld_s8(rdram, m + 1)) * k2),
              out, out + 4, out + 8});
        const uint32_t X = add32(mul32(4, static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, out)))), hs & 3);
        const uint32_t Y = add32(mul32(4, static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, out + 4)))), vs & 3);
        put(rdram, dl, 0xE4000000u | ((add32(X, hs) << 12) & 0xFFF000) | (add32(Y, vs) & 0xFFF),
            ((sub32(X, hs) << 12) & 0xFFF000) | (sub32(Y, vs) & 0xFFF));
        put(rdram, dl, 0xE1000000u, static_cast<uint32_t>(ld_u16(rdram, m + 2)) << 16);
        put(rdram, dl, 0xF1000000u,
            static_cast<uint32_t>(ld_u16(rdram, DisplayState::at + DisplayState::size_12)) << 16 |
                ld_u16(rdram, DisplayState::at + DisplayState::size_14));
    }
    st_u32(rdram, fr + FrameRecord::list_c_ptr, dl);
}

// The six link colours, by colour number.
VESK_FUNC(ovl1_func_8015AE14) {
    st_u32(rdram, link_colours + 0x00, 0xFF0000);
    st_u32(rdram, link_colours + 0x08, 0xFFFF00);
    st_u32(rdram, link_colours + 0x04, 0xFFFFFF);
    st_u32(rdram, link_colours + 0x0C, 0x00FF00);
    st_u32(rdram, link_colours + 0x10, 0xFF0000);
    st_u32(rdram, link_colours + 0x14, 0x666666);
}
