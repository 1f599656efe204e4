// The front end's text queue: the current pen (colour, scale, clip), the
// queued records, the message table, measuring, and the flush that turns each
// line into one texture rectangle per glyph.
#include "console_strings.h"
#include "frontend/display_lists.h"
#include "records/text.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t most_glyphs = 0x80137630;
constexpr uint32_t block_a = 0x80137634; // rom, size
constexpr uint32_t block_b = 0x8013763C; // rom, size
constexpr uint32_t colour = 0x80137654;  // 4 x u8
constexpr uint32_t scale_x = 0x80137658, scale_y = 0x8013765C;
constexpr uint32_t clip = 0x80137660;    // 4 x s32
constexpr uint32_t record_count = 0x80137670; // u8
constexpr uint32_t loaded_font = 0x80223AC4;  // u8
constexpr uint32_t plain_buffer = 0x80223AC8;
constexpr uint32_t plain_buffer_size = 4000;
constexpr uint32_t message_data = 0x80224A68;
constexpr uint32_t message_data_size = 90000;
constexpr uint32_t plain_count = 0x8023A9F8;  // u8
constexpr uint32_t message_count = 0x8023A9FC;
constexpr uint32_t message_table = 0x8023AA00;
constexpr uint32_t message_capacity = 500;
constexpr uint32_t plain_table = 0x8023B1D0;
constexpr uint32_t plain_pointer = 0x8023B360;
constexpr uint32_t glyph_counter = 0x8023B364;
constexpr uint32_t records = 0x8023B368;
constexpr uint32_t queue_capacity = 100;
constexpr uint32_t scissor_scale = 0x801111D0; // float

constexpr uint32_t font_tables[3] = {0x8006AA64, 0x8006A210, 0x8006A640};

// TextDrawRecord (40 bytes).
namespace rec {
constexpr uint32_t size = 40;
constexpr uint32_t index = 0x00, kind = 0x02, x = 0x04, y = 0x06, sx = 0x08, sy = 0x0C, clip = 0x10,
                   rgba = 0x20, font = 0x24;
} // namespace rec

// FontGlyph (10 bytes).
namespace glyph {
constexpr uint32_t width = 0, s = 2, t = 4, height = 6, page = 8, drop = 9;
}

uint32_t font_table(uint32_t font) { return font_tables[font < 3 ? font : 0]; }

uint32_t text_address(uint8_t* rdram, uint32_t kind, uint32_t index) {
    if (kind == 0) return index < message_capacity ? ld_u32(rdram, message_table + 4 * index) : 0;
    return index < queue_capacity ? ld_u32(rdram, plain_table + 4 * index) : 0;
}

// Code of an ASCII character: its first index in the character map; -1 when
// the map lacks it.
int32_t ascii_code(uint8_t* rdram, uint8_t c) {
    for (uint32_t k = 0; k < 256; ++k)
        if (ld_u8(rdram, TextDrawState::char_map + k) == c) return static_cast<int32_t>(k);
    return -1;
}

// Sum of the glyph widths of codes up to 0xFF, plus one per glyph in font 2.
int32_t glyph_sum(uint8_t* rdram, uint32_t codes, uint32_t font) {
    if (codes == 0) return 0;
    const uint32_t table = font_table(font & 0xFF);
    int32_t sum = 0;
    for (uint32_t p = codes;; ++p) {
        const uint8_t c = string_byte(rdram, p, 0xFF);
        if (c == 0xFF) break;
        sum += ld_s16(rdram, table + 10 * c + glyph::width);
        if ((font & 0xFF) == 2) sum += 1;
    }
    return sum;
}

int32_t ascii_sum(uint8_t* rdram, uint32_t text, uint32_t font) {
    const uint32_t table = font_table(font & 0xFF);
    int32_t sum = 0;
    for (uint32_t p = text;; ++p) {
        const uint8_t c = string_byte(rdram, p);
        if (c == 0) break;
        const int32_t code = ascii_code(rdram, c);
        if (code < 0) continue;
        sum += ld_s16(rdram, table + 10 * static_cast<uint32_t>(code) + glyph::width);
        if ((font & 0xFF) == 2) sum += 1;
    }
    return sum;
}

int32_t scaled(uint8_t* rdram, int32_t sum, int shift) {
    return static_cast<int32_t>(mul32(static_cast<uint32_t>(sum), ld_u32(rdram, scale_x))) >> shift;
}

uint32_t message_address(uint8_t* rdram, uint32_t id) { return text_address(rdram, 0, id & 0xFFFF); }

void empty_queue(uint8_t* rdram) {
    st_u8(rdram, record_count, 0);
    st_u8(rdram, plain_count, 0);
    st_u32(rdram, plain_pointer, plain_buffer);
}

// Fills the next record from the current pen; false when the queue is full.
void queue_record(uint8_t* rdram, uint32_t index, uint32_t kind, uint32_t x, uint32_t y, uint32_t font) {
    const uint32_t n = ld_u8(rdram, record_count);
    const uint32_t r = records + rec::size * n;
    st_u16(rdram, r + rec::index, static_cast<uint16_t>(index));
    st_u8(rdram, r + rec::kind, static_cast<uint8_t>(kind));
    st_s16(rdram, r + rec::x, static_cast<int16_t>(x));
    st_s16(rdram, r + rec::y, static_cast<int16_t>(y));
    st_u32(rdram, r + rec::sx, ld_u32(rdram, scale_x));
    st_u32(rdram, r + rec::sy, ld_u32(rdram, scale_y));
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, r + rec::clip + 4 * i, ld_u32(rdram, clip + 4 * i));
    for (uint32_t i = 0; i < 4; ++i) st_u8(rdram, r + rec::rgba + i, ld_u8(rdram, colour + i));
    st_u8(rdram, r + rec::font, static_cast<uint8_t>(font));
    st_u8(rdram, record_count, static_cast<uint8_t>(n + 1));
}

// Room for one more plain text of `codes` glyph codes plus its end.
bool plain_room(uint8_t* rdram, uint32_t codes) {
    if (ld_u8(rdram, record_count) >= queue_capacity || ld_u8(rdram, plain_count) >= queue_capacity) return false;
    const uint32_t p = ld_u32(rdram, plain_pointer);
    return p >= plain_buffer && p - plain_buffer + codes + 1 <= plain_buffer_size;
}

// Stores the text whose codes were written at P and queues it.
void queue_plain(uint8_t* rdram, uint32_t p, uint32_t end, uint32_t x, uint32_t y, uint32_t font) {
    st_u8(rdram, end, 0xFF);
    st_u32(rdram, plain_pointer, end + 1);
    const uint32_t n = ld_u8(rdram, plain_count);
    st_u32(rdram, plain_table + 4 * n, p);
    st_u8(rdram, plain_count, static_cast<uint8_t>(n + 1));
    queue_record(rdram, n, 1, x, y, font);
}

void texture_load(frontend::ListWriter& w, uint32_t texture) {
    w.cmd(0xFD700000, texture);
    w.cmd(0xF5700000, 0x07080200);
    w.cmd(0xE6000000, 0);
    w.cmd(0xF3000000, 0x077FF100);
    w.cmd(0xE7000000, 0);
    w.cmd(0xF5601000, 0x00080200);
    w.cmd(0xF2000000, 0x001FC0FC);
}

uint32_t scissor_field(uint8_t* rdram, uint32_t v) {
    const float f = ld_f32(rdram, scissor_scale);
    return static_cast<uint32_t>(trunc_to_s32(static_cast<float>(static_cast<int32_t>(v)) * f)) & 0xFFF;
}

} // namespace

// Starts the text system: empty buffers, the character map, the message data
// and its table.
VESK_FUNC(ovl0_func_8012A1C0) {
    for (uint32_t i = 0; i < message_data_size; ++i) st_u8(rdram, message_data + i, 0xFF);
    st_u32(rdram, plain_pointer, plain_buffer);
    st_u8(rdram, plain_count, 0);
    for (uint32_t i = 0; i < rec::size * queue_capacity; ++i) st_u8(rdram, records + i, 0);
    call(rdram, ctx, func_80034314);
    uint32_t end = call_u32(rdram, ctx, func_8002A28C, {message_data, ld_u32(rdram, block_b), ld_u32(rdram, block_b + 4)});
    end = call_u32(rdram, ctx, func_8002A28C, {end, ld_u32(rdram, block_a), ld_u32(rdram, block_a + 4)});
    if (vesk::mem::in_usable(end, 1)) st_u8(rdram, end, 0xFD);
    // The table: each message starts after the 0xFF of the one before; a
    // 0xFD anywhere ends the data. The scan never leaves the data area.
    const uint32_t limit = message_data + message_data_size;
    st_u32(rdram, message_table, message_data);
    uint32_t k = 1, p = message_data;
    bool done = false;
    while (!done && k < message_capacity) {
        for (;; ++p) {
            const uint8_t c = p < limit ? ld_u8(rdram, p) : 0xFD;
            if (c == 0xFD) {
                done = true;
                break;
            }
            if (c == 0xFF) break;
        }
        if (done) break;
        ++p;
        st_u32(rdram, message_table + 4 * k, p);
        ++k;
    }
    st_s32(rdram, message_count, static_cast<int32_t>(k - 1));
    call(rdram, ctx, ovl0_func_8012B474, {0x400u, 0x400u});
    call(rdram, ctx, ovl0_func_8012B520);
}

// Empties the queue.
VESK_FUNC(ovl0_func_8012B520) { empty_queue(rdram); }

// Current clip rectangle.
VESK_FUNC(ovl0_func_8012B4FC) {
    for (int i = 0; i < 4; ++i) st_u32(rdram, clip + 4 * i, arg_u32(rdram, ctx, i));
}

// Current colour.
VESK_FUNC(ovl0_func_8012B4A4) {
    for (int i = 0; i < 4; ++i) st_u8(rdram, colour + i, static_cast<uint8_t>(arg_u32(rdram, ctx, i)));
}

VESK_FUNC(ovl0_func_8012B4C8) {
    for (int i = 0; i < 4; ++i) st_u8(rdram, arg_u32(rdram, ctx, i), ld_u8(rdram, colour + i));
}

// Current scale (22.10).
VESK_FUNC(ovl0_func_8012B474) {
    st_u32(rdram, scale_x, reg_u32(ctx, a0));
    st_u32(rdram, scale_y, reg_u32(ctx, a1));
}

VESK_FUNC(ovl0_func_8012B488) {
    st_u32(rdram, reg_u32(ctx, a0), ld_u32(rdram, scale_x));
    st_u32(rdram, reg_u32(ctx, a1), ld_u32(rdram, scale_y));
}

// Queues message a0 at (a1, a2) in font a3. A full queue drops the text.
VESK_FUNC(ovl0_func_8012B960) {
    if (ld_u8(rdram, record_count) >= queue_capacity) return;
    queue_record(rdram, reg_u32(ctx, a0), 0, reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3));
}

// Queues an ASCII text, converted through the character map (line feed: a
// line break). A text the buffer cannot hold is dropped.
VESK_FUNC(ovl0_func_8012A300) {
    const uint32_t text = reg_u32(ctx, a0);
    const uint32_t n = string_length(rdram, text, 0, plain_buffer_size);
    if (!plain_room(rdram, n)) return;
    const uint32_t p = ld_u32(rdram, plain_pointer);
    uint32_t w = p;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = ld_u8(rdram, text + i);
        const int32_t code = c == 10 ? 0xFE : ascii_code(rdram, c);
        if (code >= 0) st_u8(rdram, w++, static_cast<uint8_t>(code));
    }
    queue_plain(rdram, p, w, reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3));
}

// Queues glyph codes ending in 0xFF.
VESK_FUNC(ovl0_func_8012B330) {
    const uint32_t codes = reg_u32(ctx, a0);
    const uint32_t n = string_length(rdram, codes, 0xFF, plain_buffer_size);
    if (!plain_room(rdram, n)) return;
    const uint32_t p = ld_u32(rdram, plain_pointer);
    for (uint32_t i = 0; i < n; ++i) st_u8(rdram, p + i, ld_u8(rdram, codes + i));
    queue_plain(rdram, p, p + n, reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3));
}

// Draws every queued record into the list at a0 and empties the queue.
VESK_FUNC(ovl0_func_8012A48C) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    st_u32(rdram, glyph_counter, 0);
    st_u8(rdram, loaded_font, 0xFF);
    w.cmd(0xE7000000, 0);
    w.cmd(0xE200001C, 0x00504240);
    w.cmd(0xE3000A01, 0);
    w.cmd(0xFC119623, 0xFF2FFFFF);
    w.cmd(0xEE000000, 0);
    w.cmd(0xE3001001, 0);
    w.cmd(0xE3000C00, 0);
    StackFrame frame(ctx, 0x18 + GlyphLineDraw::size + 4 + 256);
    const uint32_t glyph_run = frame.at(0x18);
    const uint32_t line = frame.at(0x18 + GlyphLineDraw::size + 4);
    const uint32_t count = ld_u8(rdram, record_count);
    for (uint32_t i = 0; i < count && i < queue_capacity; ++i) {
        const uint32_t r = records + rec::size * i;
        uint32_t p = text_address(rdram, ld_u8(rdram, r + rec::kind), ld_u16(rdram, r + rec::index));
        if (p == 0) continue; // no such text
        const int32_t sy = ld_s32(rdram, r + rec::sy);
        for (uint32_t l = 0;; ++l) {
            // The line up to the next code of 0xFE or more; a line past 255
            // codes keeps its first 255.
            uint32_t n = 0;
            uint8_t c;
            while ((c = string_byte(rdram, p, 0xFF)) < 0xFE) {
                if (n < 255) st_u8(rdram, line + n++, c);
                ++p;
            }
            st_u8(rdram, line + n, 0xFF);
            st_u8(rdram, glyph_run + GlyphLineLayout::font, ld_u8(rdram, r + rec::font));
            call(rdram, ctx, func_80034270, {glyph_run, line});
            st_s32(rdram, glyph_run + GlyphLineDraw::pen_x, ld_s16(rdram, r + rec::x));
            const int32_t step = static_cast<int32_t>(mul32(l, static_cast<uint32_t>((9 * sy) >> 10)));
            st_s32(rdram, glyph_run + GlyphLineDraw::baseline, ld_s16(rdram, r + rec::y) + step + 1);
            st_u32(rdram, glyph_run + GlyphLineDraw::scale_x, ld_u32(rdram, r + rec::sx));
            st_u32(rdram, glyph_run + GlyphLineDraw::scale_y, ld_u32(rdram, r + rec::sy));
            for (uint32_t k = 0; k < 4; ++k)
                st_u32(rdram, glyph_run + GlyphLineDraw::clip + 4 * k, ld_u32(rdram, r + rec::clip + 4 * k));
            for (uint32_t k = 0; k < 4; ++k)
                st_u8(rdram, glyph_run + GlyphLineDraw::colour + k, ld_u8(rdram, r + rec::rgba + k));
            w.p = call_u32(rdram, ctx, ovl0_func_8012A784, {w.p, glyph_run});
            if (c == 0xFF) break;
            ++p; // over the 0xFE
        }
    }
    empty_queue(rdram);
    if (ld_u32(rdram, glyph_counter) > ld_u32(rdram, most_glyphs)) st_u32(rdram, most_glyphs, ld_u32(rdram, glyph_counter));
    ret_u32(ctx, w.p);
}

// Draws one laid-out line of glyphs.
VESK_FUNC(ovl0_func_8012A784) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const uint32_t r = reg_u32(ctx, a1);
    const uint32_t font = ld_u8(rdram, r + GlyphLineLayout::font);
    uint32_t rgba = 0;
    for (uint32_t k = 0; k < 4; ++k) rgba = rgba << 8 | ld_u8(rdram, r + GlyphLineDraw::colour + k);
    w.cmd(0xE7000000, 0);
    w.cmd(0xFA000000, rgba);
    const uint32_t c = r + GlyphLineDraw::clip;
    w.cmd(0xED000000 | scissor_field(rdram, ld_u32(rdram, c)) << 12 | scissor_field(rdram, ld_u32(rdram, c + 4)),
          scissor_field(rdram, ld_u32(rdram, c + 8)) << 12 | scissor_field(rdram, ld_u32(rdram, c + 12)));
    if (font < 2 && ld_u8(rdram, loaded_font) != font) {
        texture_load(w, ld_u32(rdram, TextQueue::font_images + 4 * font));
        st_u8(rdram, loaded_font, static_cast<uint8_t>(font));
    }
    const uint32_t sx = ld_u32(rdram, r + GlyphLineDraw::scale_x), sy = ld_u32(rdram, r + GlyphLineDraw::scale_y);
    int32_t x = ld_s32(rdram, r + GlyphLineDraw::pen_x);
    const int32_t y = ld_s32(rdram, r + GlyphLineDraw::baseline);
    const uint32_t n = ld_u16(rdram, r + GlyphLineLayout::count);
    for (uint32_t i = 0; i < n && i < 256; ++i) {
        const uint32_t g = ld_u32(rdram, r + 4 * i);
        if (font == 2) {
            const uint32_t page = ld_u8(rdram, g + glyph::page);
            if ((page == 2 || page == 3) && ld_u8(rdram, loaded_font) != page) {
                texture_load(w, ld_u32(rdram, TextQueue::font_images + 4 * page));
                st_u8(rdram, loaded_font, static_cast<uint8_t>(page));
            }
        }
        const int32_t right = x + static_cast<int32_t>(mul32(sx, static_cast<uint32_t>(ld_s16(rdram, g + glyph::width))) >> 10);
        const int32_t top = y - ld_u8(rdram, g + glyph::drop);
        const int32_t bottom =
            top + static_cast<int32_t>(mul32(sy, static_cast<uint32_t>(ld_s16(rdram, g + glyph::height))) >> 10) + 1;
        const int32_t advance = right - x + (font == 2 ? 1 : 0);
        const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
        w.cmd(0xE4000000 | (u(right) & 0x3FF) << 14 | (u(bottom) & 0x3FF) << 2,
              (u(x) & 0x3FF) << 14 | ((u(top) << 2) & 0xFFF));
        const uint32_t s = static_cast<uint32_t>(ld_s16(rdram, g + glyph::s));
        const uint32_t t = static_cast<uint32_t>(ld_s16(rdram, g + glyph::t));
        w.cmd(0xE1000000, (s << 5) << 16 | (t << 5));
        w.cmd(0xF1000000, static_cast<uint32_t>(divu32(0x100000, sx).lo) << 16 |
                              (static_cast<uint32_t>(divu32(0x100000, sy).lo) & 0xFFFF));
        st_u32(rdram, glyph_counter, ld_u32(rdram, glyph_counter) + 1);
        st_s32(rdram, r + GlyphLineDraw::right, right);
        st_s32(rdram, r + GlyphLineDraw::bottom, bottom);
        x += advance;
        st_s32(rdram, r + GlyphLineDraw::pen_x, x);
    }
    ret_u32(ctx, w.p);
}

// Width of message a0 in font a1 at the current scale.
VESK_FUNC(ovl0_func_8012B6FC) {
    ret_s32(ctx, scaled(rdram, glyph_sum(rdram, message_address(rdram, reg_u32(ctx, a0)), reg_u32(ctx, a1)), 10));
}

// x that centres message a0 on the screen.
VESK_FUNC(ovl0_func_8012B544) {
    ret_s32(ctx, 160 - scaled(rdram, glyph_sum(rdram, message_address(rdram, reg_u32(ctx, a0)), reg_u32(ctx, a1)), 11));
}

// x that ends message a0 at the edge a1.
VESK_FUNC(ovl0_func_8012BA1C) {
    ret_s32(ctx, reg_s32(ctx, a1) -
                     scaled(rdram, glyph_sum(rdram, message_address(rdram, reg_u32(ctx, a0)), reg_u32(ctx, a2)), 10));
}

// Width of glyph codes.
VESK_FUNC(ovl0_func_8012B8A4) {
    ret_s32(ctx, scaled(rdram, glyph_sum(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1)), 10));
}

// Width of an ASCII text.
VESK_FUNC(ovl0_func_8012B7CC) {
    ret_s32(ctx, scaled(rdram, ascii_sum(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1)), 10));
}

// x that centres an ASCII text.
VESK_FUNC(ovl0_func_8012B61C) {
    ret_s32(ctx, 160 - scaled(rdram, ascii_sum(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1)), 11));
}
