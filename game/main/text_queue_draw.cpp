// Drawing the 2D text queue: every queued record, line by line, as one
// texture rectangle per glyph from the 4-bit font image, with the scissor
// and the font image emitted only when they change.
#include "aspect_hooks.h"
#include "console_strings.h"
#include "records/display.h"
#include "records/text.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t loaded_font = 0x800B9454; // u8 255 = none
constexpr uint32_t last_scissor = 0x800BF458; // 2 x u32
constexpr uint32_t line_buffer_size = 504;   // 503 glyphs and the end mark
// A line keeps what the layout's entry array holds; the layout's count and
// drawing fields lie right behind that array.
static_assert(GlyphLineLayout::max_glyphs < line_buffer_size);

struct ListWriter {
    uint8_t* rdram;
    uint32_t p;
    void cmd(uint32_t w0, uint32_t w1) {
        st_u32(rdram, p, w0);
        st_u32(rdram, p + 4, w1);
        p += 8;
    }
};

void load_font_image(ListWriter& dl, uint32_t image) {
    dl.cmd(0xFD700000, image);
    dl.cmd(0xF5700000, 0x07080200);
    dl.cmd(0xE6000000, 0);
    dl.cmd(0xF3000000, 0x077FF100);
    dl.cmd(0xE7000000, 0);
    dl.cmd(0xF5601000, 0x00080200);
    dl.cmd(0xF2000000, 0x001FC0FC);
}

// 0x100000 / divisor; a zero divisor is the compiled code's break.
int32_t step_of(uint32_t divisor) {
    if (divisor == 0) do_break(0x800338C0);
    return static_cast<int32_t>(div32(0x100000, divisor).lo);
}

} // namespace

// draw the queue: a0 = display list; v0 = its end
VESK_FUNC(func_80033604) {
    ListWriter dl{rdram, reg_u32(ctx, a0)};
    dl.cmd(0xE7000000, 0);
    dl.cmd(0xE200001C, 0x00504240);
    dl.cmd(0xE3000A01, 0);
    dl.cmd(0xFC119623, 0xFF2FFFFF);
    dl.cmd(0xEE000000, 0);
    st_u8(rdram, loaded_font, 255);
    st_u32(rdram, last_scissor, 0);
    st_u32(rdram, last_scissor + 4, 0);

    StackFrame frame(ctx, 0x660);
    const uint32_t layout = frame.at(0x18), line = frame.at(0x18 + 0x438);
    const uint32_t count = ld_u8(rdram, TextQueue::count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = TextQueue::records + TextDrawRecord::size * i;
        const uint32_t index = ld_u16(rdram, rec + TextDrawRecord::index);
        const bool bank = ld_u8(rdram, rec + TextDrawRecord::kind) == 0;
        const uint32_t table = bank ? TextQueue::strings : TextQueue::glyph_strings;
        uint32_t pos = ld_u32(rdram, table + 4 * index);
        if (pos == 0) continue; // an index with no string behind it
        const int32_t scale_y = ld_s32(rdram, rec + TextDrawRecord::scale_y);
        for (uint32_t n = 0;; ++n) {
            uint32_t len = 0;
            uint8_t c;
            while ((c = string_byte(rdram, pos, glyph_string_end)) != glyph_string_end && c != glyph_line_break) {
                if (len < GlyphLineLayout::max_glyphs) st_u8(rdram, line + len++, c);
                ++pos;
            }
            st_u8(rdram, line + len, glyph_string_end);
            st_u8(rdram, layout + GlyphLineLayout::font, ld_u8(rdram, rec + TextDrawRecord::font));
            call(rdram, ctx, func_80034270, {layout, line});
            st_s32(rdram, layout + GlyphLineDraw::pen_x, ld_s16(rdram, rec + TextDrawRecord::x));
            uint32_t pitch = srl32(mul32(9, static_cast<uint32_t>(scale_y)), 10);
            st_u32(rdram, layout + GlyphLineDraw::baseline,
                   add32(add32(static_cast<uint32_t>(ld_s16(rdram, rec + TextDrawRecord::y)), mul32(n, pitch)), 1));
            for (uint32_t k = 0; k < 6; ++k)
                st_u32(rdram, layout + GlyphLineDraw::scale_x + 4 * k,
                       ld_u32(rdram, rec + TextDrawRecord::scale_x + 4 * k));
            st_u32(rdram, layout + GlyphLineDraw::colour, ld_u32(rdram, rec + TextDrawRecord::colour));
            uint64_t reg = sext32(dl.p);
            vd::emit_2d_mode_switch(rdram, rec, &reg);
            dl.p = call_u32(rdram, ctx, func_800338C0, {static_cast<uint32_t>(reg), layout});
            if (c == glyph_string_end) break;
            ++pos;
        }
    }
    uint64_t reg = sext32(dl.p);
    vd::reset_2d_modes(rdram, &reg);
    st_u8(rdram, TextQueue::count, 0);
    st_u8(rdram, TextQueue::glyph_count, 0);
    st_u32(rdram, TextQueue::scratch_ptr, TextQueue::scratch);
    ret_u32(ctx, static_cast<uint32_t>(reg));
}

// emit one laid-out line: a0 = display list, a1 = layout; v0 = the list's end
VESK_FUNC(func_800338C0) {
    ListWriter dl{rdram, reg_u32(ctx, a0)};
    const uint32_t L = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x40);
    dl.cmd(0xFA000000, ld_u32(rdram, L + GlyphLineDraw::colour));

    const uint32_t hs = ld_u8(rdram, DisplayState::at + DisplayState::shift_x), vs = ld_u8(rdram, DisplayState::at + DisplayState::shift_y);
    const uint32_t vp = ld_u32(rdram, DisplayState::at + DisplayState::viewport);
    uint32_t box[4];
    for (uint32_t k = 0; k < 4; ++k) box[k] = sll32(ld_u32(rdram, L + GlyphLineDraw::clip + 4 * k), k & 1 ? vs : hs);
    uint32_t lim[4];
    for (uint32_t k = 0; k < 4; ++k)
        lim[k] = static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, vp + Viewport::x0 + 2 * k)));
    if (box[0] < lim[0]) box[0] = lim[0];
    if (box[1] < lim[1]) box[1] = lim[1];
    if (box[2] > lim[2]) box[2] = lim[2];
    if (box[3] > lim[3]) box[3] = lim[3];
    const uint32_t s0 = 0xED000000 | (box[0] & 0x3FF) << 14 | (box[1] & 0x3FF) << 2;
    const uint32_t s1 = (box[2] & 0x3FF) << 14 | (box[3] & 0x3FF) << 2;
    if (s0 != ld_u32(rdram, last_scissor) || s1 != ld_u32(rdram, last_scissor + 4)) {
        dl.cmd(s0, s1);
        st_u32(rdram, last_scissor, s0);
        st_u32(rdram, last_scissor + 4, s1);
    }
    uint64_t reg = sext32(dl.p);
    vd::widen_scissor(rdram, &reg);
    dl.p = static_cast<uint32_t>(reg);

    const uint8_t font = ld_u8(rdram, L + GlyphLineLayout::font);
    if (font < 2 && ld_u8(rdram, loaded_font) != font) {
        load_font_image(dl, ld_u32(rdram, TextQueue::font_images + 4u * font));
        st_u8(rdram, loaded_font, font);
    }
    // The shifts where the widescreen hook looks for them.
    st_u32(rdram, frame.at(8), hs + 2);
    st_u32(rdram, frame.at(12), vs + 2);
    const bool narrow = ld_u8(rdram, DisplayState::at + DisplayState::hires) != 0;
    const uint32_t sx = ld_u32(rdram, L + GlyphLineDraw::scale_x), sy = ld_u32(rdram, L + GlyphLineDraw::scale_y);
    const uint32_t glyphs = ld_u16(rdram, L + GlyphLineLayout::count);
    for (uint32_t g = 0; g < glyphs; ++g) {
        const uint32_t e = ld_u32(rdram, L + GlyphLineLayout::entries + 4 * g);
        if (font == 2) {
            uint8_t page = ld_u8(rdram, e + 8);
            if ((page == 2 || page == 3) && page != ld_u8(rdram, loaded_font)) {
                load_font_image(dl, ld_u32(rdram, TextQueue::font_images + 4u * page));
                st_u8(rdram, loaded_font, page);
            }
        }
        const int32_t dsdx = step_of(sll32(sx, hs)), dtdy = step_of(sll32(sy, vs));
        const uint32_t pen = ld_u32(rdram, L + GlyphLineDraw::pen_x);
        const uint32_t right = add32(pen, srl32(mul32(sx, static_cast<uint32_t>(ld_s16(rdram, e))), 10));
        const uint32_t rect_right = narrow ? right - 1 : right;
        const uint32_t base = ld_u32(rdram, L + GlyphLineDraw::baseline);
        const uint32_t top = sub32(base, srl32(mul32(sy, ld_u8(rdram, e + 9)), 10));
        const uint32_t bottom = add32(add32(top, srl32(mul32(static_cast<uint32_t>(ld_s16(rdram, e + 6)), sy), 10)), 1);
        st_u32(rdram, L + GlyphLineDraw::right, rect_right);
        st_u32(rdram, L + GlyphLineDraw::bottom, bottom);
        const uint32_t lrx = sll32(rect_right, hs + 2) & 0xFFF, lry = sll32(bottom, vs + 2) & 0xFFF;
        const uint32_t ulx = sll32(pen, hs + 2) & 0xFFF, uly = sll32(top, vs + 2) & 0xFFF;
        dl.cmd(0xE4000000 | lrx << 12 | lry, ulx << 12 | uly);
        const uint32_t s = static_cast<uint32_t>(ld_s16(rdram, e + 2)), t = static_cast<uint32_t>(ld_s16(rdram, e + 4));
        dl.cmd(0xE1000000, s << 21 | ((t << 5) & 0xFFFF));
        dl.cmd(0xF1000000, static_cast<uint32_t>(dsdx) << 16 | (static_cast<uint32_t>(dtdy) & 0xFFFF));
        vd::emit_wide_2d_prologue(rdram, dl.p - 4, L, frame.at(0));
        st_u32(rdram, L + GlyphLineDraw::pen_x, right);
    }
    ret_u32(ctx, dl.p);
}
