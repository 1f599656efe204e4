// Controller button glyphs: one glyph of the glyph font per button mask, in
// the button's colour, leaving the text colour as it was.
#include "translated_functions.h"

namespace {

constexpr uint32_t glyph_string = 0x8012D5D4;

struct Glyph {
    uint8_t r, g, b, code;
    int32_t dx;
};

Glyph glyph_of(uint32_t mask) {
    switch (mask) {
    case 0x8000: return {10, 10, 255, 0x61, 0};
    case 0x4000: return {10, 255, 10, 0x62, 0};
    case 0x2000: return {60, 60, 60, 0x64, 0};
    case 0x1000: return {255, 10, 10, 0x63, 0};
    case 0x0800: case 0x0400: case 0x0200: case 0x0100: return {50, 50, 50, 0x98, 0};
    case 0x0080: case 0x0040: return {160, 160, 160, 0x6B, 0};
    case 0x0020: return {50, 50, 50, 0x69, -4};
    case 0x0010: return {50, 50, 50, 0x6A, 0};
    case 0x0008: return {250, 236, 6, 0x67, 0};
    case 0x0004: return {250, 236, 6, 0x68, 0};
    case 0x0002: return {250, 236, 6, 0x65, 0};
    case 0x0001: return {250, 236, 6, 0x66, 0};
    default: return {255, 255, 255, 0x51, 0};
    }
}

} // namespace

// Draw the glyph of the buttons a0 at (a1, a2).
VESK_FUNC(ovl0_func_801175D0) {
    uint32_t mask = reg_u32(ctx, a0);
    int32_t x = reg_s32(ctx, a1), y = static_cast<int16_t>(reg_u32(ctx, a2));
    StackFrame frame(ctx, 0x28);
    uint32_t saved = frame.at(0x18);
    call(rdram, ctx, ovl0_func_8012B4C8, {saved, saved + 1, saved + 2, saved + 3});
    Glyph g = glyph_of(mask);
    call(rdram, ctx, ovl0_func_8012B4A4, {uint32_t{g.r}, uint32_t{g.g}, uint32_t{g.b}, 255u});
    st_u8(rdram, glyph_string, g.code);
    int32_t gx = static_cast<int16_t>(add32(static_cast<uint32_t>(x), static_cast<uint32_t>(g.dx)));
    call(rdram, ctx, ovl0_func_8012A300, {glyph_string, gx, y, 2u});
    call(rdram, ctx, ovl0_func_8012B4A4,
         {uint32_t{ld_u8(rdram, saved)}, uint32_t{ld_u8(rdram, saved + 1)}, uint32_t{ld_u8(rdram, saved + 2)},
          uint32_t{ld_u8(rdram, saved + 3)}});
}
