// The text pages shown over the turning orrery: each page fades its text in,
// holds four seconds and fades out; a change of camera fades the whole screen
// around it. START on controller 1 ends the screen.
#include "frontend/display_lists.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/session.h"
#include "translated_functions.h"

using frontend::ListWriter;

namespace {

constexpr uint32_t ticks = FrameState::at + FrameState::ticks;
constexpr uint32_t fade = DisplayState::at + DisplayState::fade;
constexpr uint32_t pages = 0x80132894;  // TextPage list (52 bytes each)
constexpr uint32_t cameras = 0x80132CA4; // PageCamera table (24 bytes each)
constexpr uint32_t wide_picture = 0x80223518, flat_picture = 0x80223AB0;
constexpr uint32_t btn_start = 0x1000;

namespace page {
constexpr uint32_t title = 0x00, lines = 0x04, style = 0x30, camera = 0x31, picture = 0x32, size = 52;
}

uint32_t page_at(uint32_t i) { return pages + page::size * i; }

void text_colour(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    call(rdram, ctx, ovl0_func_8012B4A4, {r, g, b, a});
}

void text_defaults(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, ovl0_func_8012B4FC, {0u, 0u, 319u, 239u});
    text_colour(rdram, ctx, 200, 200, 200, 255);
}

// A string with its shadow one pixel to the lower right.
// The title centres itself again for its second pass; the lines do not.
void shadowed(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t y, uint32_t font, const uint8_t (&c)[4],
              bool recentre) {
    text_colour(rdram, ctx, 0, 0, 0, c[3]);
    uint32_t x = call_u32(rdram, ctx, ovl0_func_8012B61C, {s, font});
    call(rdram, ctx, ovl0_func_8012A300, {s, add32(x, 1), y + 1, font});
    text_colour(rdram, ctx, c[0], c[1], c[2], c[3]);
    if (recentre) x = call_u32(rdram, ctx, ovl0_func_8012B61C, {s, font});
    call(rdram, ctx, ovl0_func_8012A300, {s, x, y, font});
}

// Four strips of a 16-bit picture centred on (x, y).
uint32_t picture_strips(uint8_t* rdram, uint32_t dl, uint32_t image, int32_t x, int32_t y, bool wide) {
    ListWriter w{rdram, dl};
    const int32_t hw = wide ? 64 : 80, hh = wide ? 32 : 24, row = wide ? 16 : 12;
    const auto xf = [](int32_t v) { return (static_cast<uint32_t>(4 * v) & 0xFFF) << 12; };
    const auto yf = [](int32_t v) { return static_cast<uint32_t>(4 * v) & 0xFFF; };
    for (int32_t q = 0; q < 4; ++q) {
        w.cmd(0xFD100000, image + static_cast<uint32_t>(q) * (wide ? 0x1000u : 0xF00u));
        w.cmd(0xF5100000, 0x07080200);
        w.cmd(0xE6000000, 0);
        w.cmd(0xF3000000, wide ? 0x077FF040 : 0x0777F034);
        w.cmd(0xE7000000, 0);
        w.cmd(wide ? 0xF5104000 : 0xF5105000, 0x00080200);
        w.cmd(0xF2000000, wide ? 0x001FC03C : 0x0027C02C);
        w.cmd(0xE4000000 | xf(x + hw) | yf(y - hh + row + row * q), xf(x - hw) | yf(y - hh + row * q));
        w.cmd(0xE1000000, 0);
        w.cmd(0xF1000000, 0x04000400);
    }
    return w.p;
}

} // namespace

// The 128 x 64 picture centred on (a1, a2).
VESK_FUNC(ovl0_func_80129594) {
    ret_u32(ctx, picture_strips(rdram, reg_u32(ctx, a0), ld_u32(rdram, wide_picture), reg_s32(ctx, a1),
                                reg_s32(ctx, a2), true));
}

// The 160 x 48 picture centred on (a1, a2).
VESK_FUNC(ovl0_func_80129A6C) {
    ret_u32(ctx, picture_strips(rdram, reg_u32(ctx, a0), ld_u32(rdram, flat_picture), reg_s32(ctx, a1),
                                reg_s32(ctx, a2), false));
}

// 2D set-up, then the page's picture (1: 128 x 64, 0: 160 x 48, else none).
VESK_FUNC(ovl0_func_80129F90) {
    ListWriter w{rdram, reg_u32(ctx, a0)};
    const uint32_t x = reg_u32(ctx, a1), y = reg_u32(ctx, a2), which = reg_u32(ctx, a3);
    w.cmd(0xE7000000, 0);
    w.cmd(0xE200001C, 0x00404240);
    w.cmd(0xD9FFFFFE, 0);
    w.cmd(0xE3000A01, 0);
    w.cmd(0xFCFFFFFF, 0xFFFCF279);
    w.cmd(0xE3001801, 0x000000C0);
    w.cmd(0xE3001A01, 0x000000C0);
    w.cmd(0xE3000C00, 0);
    w.cmd(0xD7000002, 0x80008000);
    w.cmd(0xE3001001, 0);
    if (which == 1) w.p = call_u32(rdram, ctx, ovl0_func_80129594, {w.p, x, y});
    else if (which == 0) w.p = call_u32(rdram, ctx, ovl0_func_80129A6C, {w.p, x, y});
    ret_u32(ctx, w.p);
}

// The text-page screen with its own frame loop.
VESK_FUNC(ovl0_func_80128DC8) {
    StackFrame frame(ctx, 0x20);
    const uint32_t saved = frame.at(0x10); // the current text colour, four bytes
    uint32_t index = 0;
    uint32_t deadline = add32(ld_u32(rdram, ticks), 400);
    uint32_t title_font = 0; // the screen never sets it before a style 2 or 3 page
    int32_t text_out = -1, text_in = 12, screen_in = 5, screen_out = -1;
    bool page_done = false, screen_fading = true;

    frontend::wait_pipeline(rdram);
    st_u8(rdram, FrameState::at + FrameState::read_request, 0xFF);
    const uint32_t arena = ld_u32(rdram, frontend::arena_pointer);
    st_u32(rdram, wide_picture, arena);
    const uint32_t next = call_u32(rdram, ctx, func_8002A28C, {arena, 0xB09F1592u, 0x71Au});
    st_u32(rdram, flat_picture, next);
    call(rdram, ctx, func_8002A28C, {next, 0xB09F1CACu, 0xBACu});
    text_defaults(rdram, ctx);
    call(rdram, ctx, ovl0_func_80125C1C);
    for (uint32_t off : {0x0Cu, 0x10u, 0x14u, 0x00u, 0x04u}) st_u32(rdram, ViewRecord::first + off, 0);
    frontend::set_fade_black(rdram);
    st_f32(rdram, fade, 0.0f);
    st_u8(rdram, Session::camera_flag, 0);
    st_u32(rdram, ViewRecord::first + 0x24, ld_u32(rdram, 0x801111AC));
    st_u32(rdram, ViewRecord::first + 0x28, ld_u32(rdram, 0x801111B0));
    st_u32(rdram, ViewRecord::first + 0x2C, ld_u32(rdram, 0x801111AC));
    st_u32(rdram, ViewRecord::first + 0x30, ld_u32(rdram, 0x801111B4));
    st_u32(rdram, ViewRecord::first + 0x08, ld_u32(rdram, 0x801111B8));
    call(rdram, ctx, ovl0_func_80124B3C, {0u, 0u});
    call(rdram, ctx, func_8002C254);

    while (ld_u32(rdram, page_at(index) + page::title) != 0) {
        if (call_u32(rdram, ctx, ovl0_func_801264B0, {0u}) & btn_start) break;
        call(rdram, ctx, func_8002B12C);
        const uint32_t f = frontend::current_frame(rdram);
        const uint32_t top = ld_u32(rdram, f + FrameRecord::list_c_ptr);

        if (screen_out >= 0) {
            st_f32(rdram, fade, static_cast<float>(50 * screen_out));
            screen_fading = true;
            if (--screen_out == -1) {
                ++index;
                screen_in = 5;
            }
        } else if (screen_in >= 0) {
            st_f32(rdram, fade, static_cast<float>(250 - 50 * screen_in));
            if (--screen_in == -1) screen_fading = false;
        } else {
            st_u32(rdram, fade, ld_u32(rdram, 0x801111BC));
        }

        call(rdram, ctx, ovl0_func_8012B474, {1600u, 1600u});
        const uint32_t style = ld_u8(rdram, page_at(index) + page::style);
        if (style == 3) {
            call(rdram, ctx, ovl0_func_8012B474, {1624u, 1624u});
            title_font = 1;
        } else if (style == 2) {
            call(rdram, ctx, ovl0_func_8012B474, {1400u, 1400u});
            title_font = 1;
        }

        if (screen_fading) {
            text_colour(rdram, ctx, 200, 200, 200, 0);
        } else if (text_out >= 0) {
            text_colour(rdram, ctx, 200, 200, 200, static_cast<uint32_t>(20 * text_out));
            if (--text_out == -1) page_done = true;
        } else if (text_in >= 0) {
            text_colour(rdram, ctx, 200, 200, 200, static_cast<uint32_t>(240 - 20 * text_in));
            if (--text_in == -1) deadline = add32(ld_u32(rdram, ticks), 400);
        } else {
            text_colour(rdram, ctx, 200, 200, 200, static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, fade))) & 0xFF);
            if (page_done) {
                text_colour(rdram, ctx, 200, 200, 200, 0);
                if (ld_u8(rdram, page_at(index + 1) + page::camera) == ld_u8(rdram, page_at(index) + page::camera))
                    ++index;
                else
                    screen_out = 5;
                page_done = false;
                text_in = 12;
            } else if (ld_u32(rdram, ticks) > deadline) {
                text_out = 12;
            }
        }

        const uint32_t pg = page_at(index);
        call(rdram, ctx, ovl0_func_8012B4C8, {saved, saved + 1, saved + 2, saved + 3});
        const uint8_t c[4] = {ld_u8(rdram, saved), ld_u8(rdram, saved + 1), ld_u8(rdram, saved + 2),
                              ld_u8(rdram, saved + 3)};
        // The last frame may already stand on the list's end marker: it has no
        // strings to draw.
        const uint32_t title = ld_u32(rdram, pg + page::title);
        if (title != 0) shadowed(rdram, ctx, title, 90, title_font, c, true);
        call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
        for (uint32_t l = 0; title != 0 && l < 10; ++l) {
            const uint32_t s = ld_u32(rdram, pg + page::lines + 4 * l);
            if (s == 0) break;
            shadowed(rdram, ctx, s, 110 + 11 * l, 1, c, false);
        }
        st_u32(rdram, f + FrameRecord::list_c_ptr, call_u32(rdram, ctx, ovl0_func_8012A48C, {top}));

        ListWriter w{rdram, ld_u32(rdram, f + FrameRecord::list_a_ptr)};
        const float k = ld_f32(rdram, 0x801111C0);
        w.p = call_u32(rdram, ctx, ovl0_func_801135F4,
                       {w.p, sub32(static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, ViewRecord::first + 0x10) * k)), 160),
                        add32(static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, ViewRecord::first + 0x0C) * k)), 32), 1u});
        const uint32_t cam = cameras + 24 * ld_u8(rdram, pg + page::camera);
        for (uint32_t off : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x10u}) st_u32(rdram, ViewRecord::first + off, ld_u32(rdram, cam + off));
        w.cmd(0xD9FFF9FF, 0);
        call(rdram, ctx, ovl0_func_80124B3C, {0u, 1u});
        w.p = call_u32(rdram, ctx, ovl0_func_80125228, {w.p, 1u, 0u});
        w.p = call_u32(rdram, ctx, ovl0_func_80129F90, {w.p, 160u, 55u, uint32_t{ld_u8(rdram, pg + page::picture)}});
        st_u32(rdram, f + FrameRecord::list_a_ptr, w.p);
        call(rdram, ctx, func_8002B6C0);
    }

    st_u32(rdram, fade, ld_u32(rdram, 0x801111C4));
    text_defaults(rdram, ctx);
}
