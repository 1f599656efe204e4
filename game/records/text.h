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

// TextDrawRecord (40 bytes): one queued piece of 2D text.
struct TextDrawRecord {
    static constexpr uint32_t index = 0x00;  // u16 string or glyph-string index
    static constexpr uint32_t kind = 0x02;   // u8 0 bank string, 1 glyph string
    static constexpr uint32_t x = 0x04;      // s16
    static constexpr uint32_t y = 0x06;      // s16
    static constexpr uint32_t scale_x = 0x08; // s32 1024 = 1.0
    static constexpr uint32_t scale_y = 0x0C; // s32
    static constexpr uint32_t clip = 0x10;   // 4 x s32 left, top, right, bottom
    static constexpr uint32_t colour = 0x20; // 4 x u8
    static constexpr uint32_t font = 0x24;   // u8
    static constexpr uint32_t size = 40;
};

// The 2D text queue and the text bank in memory.
struct TextQueue {
    static constexpr uint32_t records = 0x800BF460;     // 100 TextDrawRecords
    static constexpr uint32_t capacity = 100;
    static constexpr uint32_t count = 0x8006B150;       // u8
    static constexpr uint32_t glyph_count = 0x800B9C38; // u8 glyph strings queued
    static constexpr uint32_t scratch = 0x800B9468;     // 2,000 bytes of glyph strings
    static constexpr uint32_t scratch_ptr = 0x800BEA74; // u32 write pointer
    static constexpr uint32_t strings = 0x800BEA78;     // 592 u32 bank string addresses
    static constexpr uint32_t string_count = 0x800BEA70; // u32
    static constexpr uint32_t glyph_strings = 0x800BF3B8; // 42 u32
    static constexpr uint32_t font_images = 0x800BEA60; // 4 u32: fonts 0, 1, font 2 pages 2 and 3
    static constexpr uint32_t text_area = 0x800B9C40;   // 20,000 bytes
};

// GlyphLineLayout fields the drawing keeps with the line.
struct GlyphLineDraw {
    static constexpr uint32_t pen_x = 0x404;    // s32
    static constexpr uint32_t baseline = 0x408; // s32
    static constexpr uint32_t right = 0x40C;    // s32 scratch
    static constexpr uint32_t bottom = 0x410;   // s32 scratch
    static constexpr uint32_t scale_x = 0x414;  // s32
    static constexpr uint32_t scale_y = 0x418;  // s32
    static constexpr uint32_t clip = 0x41C;     // 4 x s32
    static constexpr uint32_t colour = 0x42C;   // 4 x u8
    static constexpr uint32_t size = 0x434;
};
