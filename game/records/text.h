#pragma once
// The 2D text draw state that the queueing routines copy into each
// TextDrawRecord, the character map, and the glyph line layout buffer.

#include <cstdint>

struct TextDrawState {
    static constexpr uint32_t colour = 0x8006B134;   // 4 x u8 R, G, B, A
    static constexpr uint32_t x = 0x8006B138;        // s32 pixels
    static constexpr uint32_t y = 0x8006B13C;        // s32
    static constexpr uint32_t clip = 0x8006B140;     // 4 x s32 x0, y0, x1, y1
    static constexpr uint32_t text_box = 0x800B9458; // 4 x s32 for the word-wrapping queue routine
    static constexpr uint32_t char_map = 0x800C0400; // 256 bytes: glyph index of each code
    static constexpr uint32_t char_map_rom = 0xB0998086;
    static constexpr uint32_t char_map_size = 256;
    // Glyph tables, 10 bytes per glyph, of fonts 0, 1, 2.
    static constexpr uint32_t font_0 = 0x8006AA64;
    static constexpr uint32_t font_1 = 0x8006A210;
    static constexpr uint32_t font_2 = 0x8006A640;
    static constexpr uint32_t glyph_size = 10;
};

// GlyphLineLayout: one line of text laid out for drawing.
struct GlyphLineLayout {
    static constexpr uint32_t entries = 0x000; // 256 x u32 glyph entry addresses
    static constexpr uint32_t count = 0x402;   // u16
    static constexpr uint32_t font = 0x430;    // u8 0 to 2
    static constexpr uint32_t max_glyphs = 256;
};

// Glyph strings: one byte per glyph index.
constexpr uint8_t glyph_string_end = 255;
constexpr uint8_t glyph_line_break = 254;
