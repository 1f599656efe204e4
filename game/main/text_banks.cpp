// 2D text banks and the draw queue: loading a bank's strings and the font
// images, queueing bank strings, glyph strings and literal text, the word
// wrappers, and measuring strings.
#include "aspect_hooks.h"
#include "console_strings.h"
#include "records/text.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t text_area_size = 20000;
constexpr uint32_t string_slots = 592;
constexpr uint32_t glyph_string_slots = 42;
constexpr uint32_t scratch_size = 2000;
constexpr uint8_t text_end_mark = 253;
constexpr uint8_t space_glyph = 104;
constexpr uint32_t wrap_line = 0x800B93F0;  // 104 bytes
constexpr uint32_t wrap_line_max = 103;
constexpr uint32_t window_line_max = 63;
constexpr uint32_t char_width = 0x8006B158;  // u32 per font
constexpr uint32_t line_height = 0x8006B164; // u32 per font
constexpr uint32_t extra_glyphs = 0x8006B154;
constexpr uint32_t window_scroll = 0x8006B170;
constexpr uint32_t font_image_table = 0x800287E0;

uint32_t font_table(uint32_t font) {
    return font == 1 ? TextDrawState::font_1 : font == 2 ? TextDrawState::font_2 : TextDrawState::font_0;
}

// The glyph of a character: its first place in the character map. A
// character the map lacks is drawn as a space.
uint8_t glyph_of(uint8_t* rdram, uint8_t c) {
    for (uint32_t i = 0; i < 256; ++i)
        if (ld_u8(rdram, TextDrawState::char_map + i) == c) return static_cast<uint8_t>(i);
    return space_glyph;
}

uint32_t string_count(uint8_t* rdram) { return ld_u32(rdram, TextQueue::string_count); }

// Fills the next queue record from the pen state; a full queue takes no more.
void queue_record(uint8_t* rdram, uint32_t index, uint8_t kind, uint32_t x, uint32_t y, uint32_t font) {
    uint32_t n = ld_u8(rdram, TextQueue::count);
    if (n >= TextQueue::capacity) return;
    uint32_t r = TextQueue::records + TextDrawRecord::size * n;
    st_u16(rdram, r + TextDrawRecord::index, static_cast<uint16_t>(index));
    st_u8(rdram, r + TextDrawRecord::kind, kind);
    st_u16(rdram, r + TextDrawRecord::x, static_cast<uint16_t>(x));
    st_u16(rdram, r + TextDrawRecord::y, static_cast<uint16_t>(y));
    st_u32(rdram, r + TextDrawRecord::scale_x, ld_u32(rdram, TextDrawState::x));
    st_u32(rdram, r + TextDrawRecord::scale_y, ld_u32(rdram, TextDrawState::y));
    for (uint32_t k = 0; k < 4; ++k)
        st_u32(rdram, r + TextDrawRecord::clip + 4 * k, ld_u32(rdram, TextDrawState::clip + 4 * k));
    st_u32(rdram, r + TextDrawRecord::colour, ld_u32(rdram, TextDrawState::colour));
    st_u8(rdram, r + TextDrawRecord::font, static_cast<uint8_t>(font));
    st_u8(rdram, TextQueue::count, static_cast<uint8_t>(n + 1));
}

// Writes a glyph string into the scratch area from each byte of src (through
// convert) and queues it. Nothing is queued when the queue, the glyph-string
// table or the scratch area has no room.
template <typename Convert>
void queue_glyph_string(uint8_t* rdram, CpuContext* ctx, uint8_t end, Convert convert) {
    uint32_t src = reg_u32(ctx, a0), x = reg_u32(ctx, a1), y = reg_u32(ctx, a2), font = reg_u32(ctx, a3);
    vd::tag_2d_record_mode(rdram);
    uint32_t start = ld_u32(rdram, TextQueue::scratch_ptr);
    const uint32_t len = string_length(rdram, src, end);
    uint32_t slot = ld_u8(rdram, TextQueue::glyph_count);
    if (ld_u8(rdram, TextQueue::count) >= TextQueue::capacity || slot >= glyph_string_slots ||
        start < TextQueue::scratch || start + len + 1 > TextQueue::scratch + scratch_size)
        return;
    for (uint32_t i = 0; i < len; ++i) st_u8(rdram, start + i, convert(ld_u8(rdram, src + i)));
    st_u8(rdram, start + len, glyph_string_end);
    st_u32(rdram, TextQueue::scratch_ptr, start + len + 1);
    st_u32(rdram, TextQueue::glyph_strings + 4 * slot, start);
    st_u8(rdram, TextQueue::glyph_count, static_cast<uint8_t>(slot + 1));
    queue_record(rdram, slot, 1, x, y, font);
}

// Cuts the next line of at most n glyphs from pos into buf: back to the last
// space when a word runs over, then past the breaks and spaces that follow.
uint32_t cut_line(uint8_t* rdram, uint32_t& pos, uint32_t buf, uint32_t n) {
    uint32_t len = 0;
    uint8_t c;
    while (len < n && (c = string_byte(rdram, pos, glyph_string_end)) != glyph_string_end && c != glyph_line_break) {
        st_u8(rdram, buf + len++, c);
        ++pos;
    }
    if (len == n && len > 0 && ld_u8(rdram, buf + len - 1) != space_glyph) {
        uint32_t j = len;
        while (j > 0 && ld_u8(rdram, buf + j - 1) != space_glyph) --j;
        if (j > 0) {
            pos -= len - j;
            len = j;
        }
    }
    st_u8(rdram, buf + len, glyph_string_end);
    while ((c = string_byte(rdram, pos, glyph_string_end)) == glyph_line_break || c == space_glyph) ++pos;
    return len;
}

uint32_t s16_word(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

} // namespace

// start the text system with a text bank
VESK_FUNC(func_80032B10) {
    uint32_t bank = reg_u32(ctx, a0);
    for (uint32_t i = 0; i < text_area_size; ++i) st_u8(rdram, TextQueue::text_area + i, 255);
    st_u32(rdram, TextQueue::scratch_ptr, TextQueue::scratch);
    st_u8(rdram, TextQueue::glyph_count, 0);
    for (uint32_t i = 0; i < TextQueue::capacity * TextDrawRecord::size; ++i) st_u8(rdram, TextQueue::records + i, 0);
    call(rdram, ctx, func_80034314);
    uint32_t end = call_u32(rdram, ctx, func_8002A28C,
                            {TextQueue::text_area, ld_u32(rdram, 0x8006AE94), ld_u32(rdram, 0x8006AE98)});
    end = call_u32(rdram, ctx, func_8002A28C, {end, ld_u32(rdram, 0x8006AEA4), ld_u32(rdram, 0x8006AEA8)});
    uint32_t rom = ld_u32(rdram, 0x8006AEB4 + 8 * bank), size = ld_u32(rdram, 0x8006AEB8 + 8 * bank);
    call(rdram, ctx, func_8002A120, {0x80000400u, rom, size, 1u});
    call(rdram, ctx, func_8002A1B0);
    call(rdram, ctx, func_8004A0FC, {end, 0x80000400u, size});
    if (vesk::mem::in_usable(end + size, 1)) st_u8(rdram, end + size, text_end_mark);

    uint32_t n = 0, p = TextQueue::text_area;
    st_u32(rdram, TextQueue::strings + 4 * n++, p);
    for (; n < string_slots; ++p) {
        uint8_t c = string_byte(rdram, p, text_end_mark);
        if (c == text_end_mark) break;
        if (c == glyph_string_end) st_u32(rdram, TextQueue::strings + 4 * n++, p + 1);
    }
    st_u32(rdram, TextQueue::string_count, n - 1);
    call(rdram, ctx, func_800341A0, {1024u, 1024u});
}

// load the selected font images; v0 = the end of what was loaded
VESK_FUNC(func_80032CB4) {
    uint32_t dest = reg_u32(ctx, a0), bits = reg_u32(ctx, a1) & 0xFF;
    for (uint32_t i = 0; i < 3; ++i) {
        if (!(bits & (1u << i))) continue;
        dest = (dest + 7u) & ~7u;
        st_u32(rdram, TextQueue::font_images + 4 * i, dest);
        dest = call_u32(rdram, ctx, func_8002A28C,
                        {dest, ld_u32(rdram, font_image_table + 8 * i), ld_u32(rdram, font_image_table + 8 * i + 4)});
        if (i == 2) {
            st_u32(rdram, TextQueue::font_images + 12, dest);
            dest = call_u32(rdram, ctx, func_8002A28C,
                            {dest, ld_u32(rdram, font_image_table + 24), ld_u32(rdram, font_image_table + 28)});
        }
    }
    ret_u32(ctx, dest);
}

// queue literal text (NUL-terminated, newline = line break)
VESK_FUNC(func_80032DE4) {
    queue_glyph_string(rdram, ctx, 0, [rdram](uint8_t c) { return c == 10 ? glyph_line_break : glyph_of(rdram, c); });
}

// queue a copy of a glyph string
VESK_FUNC(func_80032F70) {
    queue_glyph_string(rdram, ctx, glyph_string_end, [](uint8_t c) { return c; });
}

// queue a bank string
VESK_FUNC(func_80033EA0) {
    vd::tag_2d_record_mode(rdram);
    uint32_t index = reg_u32(ctx, a0);
    if (index > string_count(rdram)) return;
    queue_record(rdram, index, 0, reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3));
}

// word-wrap a bank string into the wrap box; v0 = lines queued
VESK_FUNC(func_800330B4) {
    uint32_t index = reg_u32(ctx, a0), scroll = reg_u32(ctx, a1), font = reg_u32(ctx, a2) & 0xFF;
    if (index > string_count(rdram)) {
        ret_u32(ctx, 0);
        return;
    }
    uint32_t box[4];
    for (uint32_t k = 0; k < 4; ++k) box[k] = ld_u32(rdram, TextDrawState::text_box + 4 * k);
    uint32_t w = srl32(mul32(ld_u32(rdram, char_width + 4 * font), ld_u32(rdram, TextDrawState::x)), 10);
    if (w == 0) do_break(0x800330B4);
    uint32_t per_box = static_cast<uint32_t>(div32(sub32(box[2], box[0]), w).lo);
    int32_t n = static_cast<int32_t>(add32(per_box, ld_u32(rdram, extra_glyphs)));
    uint32_t h = srl32(mul32(ld_u32(rdram, line_height + 4 * font), ld_u32(rdram, TextDrawState::y)), 10);
    call(rdram, ctx, func_80034228, {box[0], box[1], box[2], box[3]});
    uint32_t pos = ld_u32(rdram, TextQueue::strings + 4 * index), queued = 0;
    // A line takes at least one glyph and no more than the line buffer holds.
    uint32_t per_line = n < 1 ? 1u : n > static_cast<int32_t>(wrap_line_max) ? wrap_line_max : static_cast<uint32_t>(n);
    for (uint32_t k = 0; string_byte(rdram, pos, glyph_string_end) != glyph_string_end; ++k) {
        cut_line(rdram, pos, wrap_line, per_line);
        int32_t y = static_cast<int32_t>(add32(sub32(sub32(box[3], 5), scroll), mul32(k, h + 1)));
        if (static_cast<int32_t>(sub32(box[1], h)) <= y && y <= static_cast<int32_t>(box[3])) {
            call(rdram, ctx, func_80032F70, {wrap_line, s16_word(box[0]), s16_word(static_cast<uint32_t>(y)), font});
            ++queued;
        }
    }
    call(rdram, ctx, func_80034228, {0u, 0u, 319u, 255u});
    ret_u32(ctx, queued);
}

// word-wrap a bank string into a scrolling window; v0 = lines queued
VESK_FUNC(func_8003336C) {
    uint32_t index = reg_u32(ctx, a0), win = reg_u32(ctx, a1);
    if (index > string_count(rdram)) {
        ret_u32(ctx, 0);
        return;
    }
    uint32_t scroll = ld_u32(rdram, window_scroll);
    uint32_t command = ld_u32(rdram, win + 24);
    if (command == 1 && scroll != 0) scroll -= 1;
    if (command == 2 && static_cast<int32_t>(scroll) < 1000) scroll += 1;
    st_u32(rdram, window_scroll, scroll);
    uint32_t font = ld_u32(rdram, win + 8);
    uint32_t pitch = srl32(mul32(font == 2 ? 15u : font == 1 ? 11u : 9u, ld_u32(rdram, TextDrawState::y)), 10);
    int32_t n = ld_s32(rdram, win + 28);
    uint32_t per_line =
        n < 1 ? 1u : n > static_cast<int32_t>(window_line_max) ? window_line_max : static_cast<uint32_t>(n);
    StackFrame frame(ctx, 0x60);
    uint32_t buf = frame.at(0x18);
    uint32_t pos = ld_u32(rdram, TextQueue::strings + 4 * index), queued = 0;
    for (uint32_t k = 0; string_byte(rdram, pos, glyph_string_end) != glyph_string_end; ++k) {
        cut_line(rdram, pos, buf, per_line);
        int32_t y = static_cast<int32_t>(add32(sub32(ld_u32(rdram, win + 4), scroll), mul32(k, pitch)));
        if (y < ld_s32(rdram, win + 12)) {
            st_u32(rdram, win + 20, ld_u32(rdram, win + 20) | 1);
        } else if (y > ld_s32(rdram, win + 16)) {
            st_u32(rdram, win + 20, ld_u32(rdram, win + 20) | 2);
        } else {
            call(rdram, ctx, func_80032F70,
                 {buf, s16_word(ld_u32(rdram, win)), s16_word(static_cast<uint32_t>(y)), font & 0xFF});
            ++queued;
        }
    }
    ret_u32(ctx, queued);
}

// empty the queue
VESK_FUNC(func_80033F7C) {
    st_u8(rdram, TextQueue::count, 0);
    st_u8(rdram, TextQueue::glyph_count, 0);
    st_u32(rdram, TextQueue::scratch_ptr, TextQueue::scratch);
}

// glyphs in a bank string
VESK_FUNC(func_80033FA0) {
    uint32_t index = reg_u32(ctx, a0);
    if (index > string_count(rdram)) {
        ret_u32(ctx, 1);
        return;
    }
    ret_u32(ctx, string_length(rdram, ld_u32(rdram, TextQueue::strings + 4 * index), glyph_string_end));
}

// width of a bank string in pixels
VESK_FUNC(func_80033FFC) {
    uint32_t index = reg_u32(ctx, a0), table = font_table(reg_u32(ctx, a1) & 0xFF);
    uint32_t s = index < string_slots ? ld_u32(rdram, TextQueue::strings + 4 * index) : 0, sum = 0;
    for (uint8_t c; (c = string_byte(rdram, s, glyph_string_end)) != glyph_string_end; ++s)
        sum = add32(sum, static_cast<uint32_t>(ld_s16(rdram, table + TextDrawState::glyph_size * c)));
    ret_u32(ctx, sra32(mul32(sum, ld_u32(rdram, TextDrawState::x)), 10));
}

// width of literal text in pixels
VESK_FUNC(func_800340BC) {
    uint32_t s = reg_u32(ctx, a0), table = font_table(reg_u32(ctx, a1) & 0xFF), sum = 0;
    for (uint8_t c; (c = string_byte(rdram, s)) != 0; ++s)
        sum = add32(sum, static_cast<uint32_t>(ld_s16(rdram, table + TextDrawState::glyph_size * glyph_of(rdram, c))));
    ret_u32(ctx, sra32(mul32(sum, ld_u32(rdram, TextDrawState::x)), 10));
}
