// Message boxes: a message broken into lines at spaces, each line queued as
// glyph codes, with a line limit (or a visible band) and a pixel scroll.
#include "translated_functions.h"

namespace {

constexpr uint32_t box_scroll = 0x80137678;
constexpr uint32_t band_scroll = 0x80137674;
constexpr uint32_t lines_drawn = 0x80223AC0;
constexpr uint32_t message_table = 0x8023AA00;
constexpr uint32_t scale_x = 0x80137658, scale_y = 0x8013765C;
constexpr uint32_t font_tables[3] = {0x8006AA64, 0x8006A210, 0x8006A640};
constexpr uint8_t space = 0x68, line_break = 0xFE, text_end = 0xFF;

// Fills one line of at most `most` codes from the message at *pos into buf
// (ended by 0xFF), breaking at the last space; returns the number of codes.
uint32_t fill_line(uint8_t* rdram, uint32_t& pos, uint32_t buf, uint32_t most) {
    uint32_t n = 0;
    while (n < most) {
        const uint8_t c = ld_u8(rdram, pos);
        if (c == line_break || c == text_end) break;
        st_u8(rdram, buf + n++, c);
        ++pos;
    }
    const uint8_t next = ld_u8(rdram, pos);
    if (n == most && next != line_break && next != text_end && next != space) {
        // Back to the last space; the next line starts at it. A word longer
        // than the line (no space past the first code) is cut where the
        // line is full instead, so every line makes progress.
        uint32_t k = n;
        while (k > 1 && ld_u8(rdram, buf + k - 1) != space && ld_u8(rdram, buf + k - 1) != line_break) --k;
        if (k > 1) {
            pos -= n - (k - 1);
            n = k - 1;
        }
    }
    if (ld_u8(rdram, pos) == line_break) ++pos;
    st_u8(rdram, buf + n, text_end);
    return n;
}

uint32_t line_height(uint8_t* rdram, uint32_t font, uint32_t other) {
    const uint32_t k = font == 1 ? 11 : font == 2 ? 15 : other;
    return mul32(k, ld_u32(rdram, scale_y)) >> 10;
}

uint32_t message_address(uint8_t* rdram, uint32_t id) {
    return id < 500 ? ld_u32(rdram, message_table + 4 * id) : 0;
}

int32_t line_width(uint8_t* rdram, uint32_t buf, uint32_t n, uint32_t font) {
    const uint32_t table = font_tables[font < 3 ? font : 0];
    int32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        sum += ld_s16(rdram, table + 10 * ld_u8(rdram, buf + i));
        if (font == 2) sum += 1;
    }
    return static_cast<int32_t>(mul32(static_cast<uint32_t>(sum), ld_u32(rdram, scale_x)));
}

uint32_t s16(int32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

} // namespace

// Queues message a0 as a box at (a1, a2) in font a3 with the TextBoxParams
// of the fifth argument and the scroll command of the sixth; 0xFF when the
// whole message was laid out, 0 when the line limit stopped it.
VESK_FUNC(ovl0_func_8012AF40) {
    const uint32_t id = reg_u32(ctx, a0);
    const int32_t x = reg_s32(ctx, a1), y = reg_s32(ctx, a2);
    const uint32_t font = reg_u32(ctx, a3) & 0xFF;
    const uint32_t params = arg_u32(rdram, ctx, 4);
    const uint32_t command = arg_u32(rdram, ctx, 5) & 0xFF;
    const int32_t max_lines = ld_u8(rdram, params + 3);
    int32_t offset = ld_s32(rdram, box_scroll);
    if (command == 2 && max_lines / 2 < ld_s32(rdram, lines_drawn)) offset += 1;
    else if (command == 1 && offset != 0) offset -= 1;
    else if (command == 3) offset = 0;
    st_s32(rdram, box_scroll, offset);

    const int32_t h = static_cast<int32_t>(line_height(rdram, font, 8));
    int32_t b = y + h;
    int32_t drawn = 0;
    uint32_t pos = message_address(rdram, id);
    // The line buffer holds 67 codes and the end.
    int32_t most = ld_s16(rdram, params);
    most = most < 1 ? 1 : most > 67 ? 67 : most;
    StackFrame frame(ctx, 0x60);
    const uint32_t buf = frame.at(0x18);
    uint32_t result = text_end;
    if (pos != 0) {
        for (;;) {
            const uint32_t n = fill_line(rdram, pos, buf, static_cast<uint32_t>(most));
            int32_t xl = x;
            if (ld_u8(rdram, params + 2) != 0) xl = x + 160 - (line_width(rdram, buf, n, font) >> 11);
            const uint8_t flags = ld_u8(rdram, params + 4);
            if (b - offset < y) {
                st_u8(rdram, params + 4, flags | 1);
            } else {
                call(rdram, ctx, ovl0_func_8012B330, {buf, s16(xl), s16(b - offset), font});
                ++drawn;
            }
            b += h + 1;
            if (drawn == max_lines) st_u8(rdram, params + 4, ld_u8(rdram, params + 4) | 2);
            if (ld_u8(rdram, pos) == text_end) break;
            if (drawn >= max_lines) {
                result = 0;
                break;
            }
        }
    }
    st_s32(rdram, lines_drawn, drawn);
    ret_u32(ctx, result);
}

// The band variant: message a0 with the record at a1 (x, y, font, band top
// and bottom, flags, scroll command, line length); v0 = lines queued.
VESK_FUNC(ovl0_func_8012ACDC) {
    const uint32_t id = reg_u32(ctx, a0), r = reg_u32(ctx, a1);
    const uint32_t command = ld_u32(rdram, r + 0x18);
    int32_t offset = ld_s32(rdram, band_scroll);
    if (command == 1 && offset != 0) offset -= 1;
    else if (command == 2 && offset < 1000) offset += 1;
    st_s32(rdram, band_scroll, offset);
    int32_t y = ld_s32(rdram, r + 0x04) - offset;
    const uint32_t font = ld_u32(rdram, r + 0x08) & 0xFF;
    const int32_t h = static_cast<int32_t>(line_height(rdram, font, 6));
    const int32_t top = ld_s32(rdram, r + 0x0C), bottom = ld_s32(rdram, r + 0x10);
    int32_t most = ld_s32(rdram, r + 0x1C);
    most = most < 1 ? 1 : most > 63 ? 63 : most;
    uint32_t pos = message_address(rdram, id);
    uint32_t count = 0;
    StackFrame frame(ctx, 0x60);
    const uint32_t buf = frame.at(0x18);
    while (pos != 0) {
        fill_line(rdram, pos, buf, static_cast<uint32_t>(most));
        if (y < top) st_u32(rdram, r + 0x14, ld_u32(rdram, r + 0x14) | 1);
        else if (y > bottom) st_u32(rdram, r + 0x14, ld_u32(rdram, r + 0x14) | 2);
        else {
            call(rdram, ctx, ovl0_func_8012B330, {buf, s16(ld_s32(rdram, r)), s16(y), font});
            ++count;
        }
        y += h;
        if (ld_u8(rdram, pos) == text_end) break;
    }
    ret_u32(ctx, count);
}
