// The 2D text draw state: position, colour, clip rectangle and text box that
// the queueing routines copy into each record, the glyph line layout and the
// character map loader.
#include "console_strings.h"
#include "records/text.h"
#include "translated_functions.h"

// set the position
VESK_FUNC(func_800341A0) {
    st_u32(rdram, TextDrawState::x, reg_u32(ctx, a0));
    st_u32(rdram, TextDrawState::y, reg_u32(ctx, a1));
}

// set the colour, one byte each
VESK_FUNC(func_800341B4) {
    for (uint32_t i = 0; i < 4; ++i) st_u8(rdram, TextDrawState::colour + i, static_cast<uint8_t>(reg_u32(ctx, a0 + i)));
}

// read the position back
VESK_FUNC(func_800341D8) {
    st_u32(rdram, reg_u32(ctx, a0), ld_u32(rdram, TextDrawState::x));
    st_u32(rdram, reg_u32(ctx, a1), ld_u32(rdram, TextDrawState::y));
}

// read the colour back
VESK_FUNC(func_800341F4) {
    for (uint32_t i = 0; i < 4; ++i) st_u8(rdram, reg_u32(ctx, a0 + i), ld_u8(rdram, TextDrawState::colour + i));
}

// set the clip rectangle
VESK_FUNC(func_80034228) {
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, TextDrawState::clip + 4 * i, reg_u32(ctx, a0 + i));
}

// set the word-wrapping text box
VESK_FUNC(func_8003424C) {
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, TextDrawState::text_box + 4 * i, reg_u32(ctx, a0 + i));
}

// Lay out one line: the glyph entry address of every byte up to the end mark.
// The byte is taken signed, so codes 128-254 land below the table; only fonts
// 0-2 have a table, any other font byte is laid out against font 0's. A line
// longer than the entry array keeps its first max_glyphs: the count and the
// drawing fields follow the array.
VESK_FUNC(func_80034270) {
    uint32_t layout = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    uint8_t font = ld_u8(rdram, layout + GlyphLineLayout::font);
    uint32_t table = font == 1 ? TextDrawState::font_1 : font == 2 ? TextDrawState::font_2 : TextDrawState::font_0;
    uint32_t n = 0;
    for (uint8_t c; n < GlyphLineLayout::max_glyphs && (c = string_byte(rdram, s + n, glyph_string_end)) != glyph_string_end; ++n) {
        int32_t code = static_cast<int8_t>(c);
        st_u32(rdram, layout + GlyphLineLayout::entries + 4 * n,
               add32(table, static_cast<uint32_t>(code * static_cast<int32_t>(TextDrawState::glyph_size))));
    }
    st_u16(rdram, layout + GlyphLineLayout::count, static_cast<uint16_t>(n));
}

// load the character map and wait for it
VESK_FUNC(func_80034314) {
    call(rdram, ctx, func_8002A120, {TextDrawState::char_map, TextDrawState::char_map_rom, TextDrawState::char_map_size, 1u});
    call(rdram, ctx, func_8002A1B0);
}

// nothing to do; the level object loader calls it
VESK_FUNC(func_8003434C) {}
