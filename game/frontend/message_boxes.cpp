// The front end's message box: a rectangle grown from the screen centre with a
// text, closed by A or B; the insert-pak box and the three-choice box on it.
#include "frontend/display_lists.h"
#include "frontend/pak_data.h"
#include "records/display.h"
#include "translated_functions.h"

using frontend::ListWriter;

namespace {

constexpr uint32_t box_red = 0x8012DC90, box_green = 0x8012DC94, box_blue = 0x8012DC98; // s32
constexpr uint32_t style_width = 0x8012DC9E;  // u16
constexpr uint32_t style_lines = 0x8012DCA3;  // u8
constexpr uint32_t open_size = 0x8012DCA4;    // s32
constexpr uint32_t box_state = 0x8012DCA8;    // s32 0 opening, 1 open, 2 closing
constexpr uint32_t box_size = 0x8012DCAC;     // s32 half-height
constexpr uint32_t prompt_row = 0x8012DCB4;   // s32
constexpr uint32_t with_background = 0x8012C40D; // u8
constexpr uint32_t scissor_scale = 0x80110B9C;   // f32
constexpr uint32_t last_fade = 0x80110BA0;       // f32
constexpr uint32_t setup_list = 0x8012DBF8;
constexpr uint32_t choice_texts = 0x80110BD4;    // 3 x s32
constexpr uint32_t choice_codes = 0x80110BE0;    // 3 x s32

uint32_t frame_record(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }

uint32_t rect_w0(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(x) & 0x3FF) << 14 | (static_cast<uint32_t>(y) & 0x3FF) << 2;
}

void fill_rect(ListWriter& w, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    w.cmd(0xF6000000 | rect_w0(x1, y1), rect_w0(x0, y0));
}

uint32_t scaled(int32_t v, float s) {
    return static_cast<uint32_t>(trunc_to_s32(static_cast<float>(v) * s)) & 0xFFF;
}

void style_block(uint8_t* rdram, uint32_t at) {
    st_u16(rdram, at, ld_u16(rdram, style_width));
    st_u8(rdram, at + 2, 1);
    st_u8(rdram, at + 3, ld_u8(rdram, style_lines));
}

void text(uint8_t* rdram, CpuContext* ctx, uint32_t id, int32_t x, int32_t y) {
    call(rdram, ctx, ovl0_func_8012B960, {id, x, y, 1u});
}

} // namespace

namespace pak {

uint32_t begin_list(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, func_8002B12C, {});
    return ld_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr);
}

void end_list(uint8_t* rdram, CpuContext* ctx, uint32_t p) {
    st_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr, p);
    call(rdram, ctx, func_8002B6C0, {});
}

uint32_t three_choice_lines(uint8_t* rdram, CpuContext* ctx, const uint32_t ids[3], uint32_t cur, int32_t y0) {
    for (uint32_t i = 0; i < 3; ++i) {
        if (i == cur)
            call(rdram, ctx, ovl0_func_8012B4A4, {180u, 180u, 0u, 255u});
        else
            call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
        text(rdram, ctx, ids[i], call_s32(rdram, ctx, ovl0_func_8012B544, {ids[i], 1u}),
             y0 + static_cast<int32_t>(12 * i));
    }
    const uint32_t m = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    if ((m & d_up) || call_u32(rdram, ctx, ovl0_func_80126354, {0u}) != 0) return cur == 0 ? 2 : cur - 1;
    if ((m & d_down) || call_u32(rdram, ctx, ovl0_func_801263C4, {0u}) != 0) return cur == 2 ? 0 : cur + 1;
    return cur;
}

} // namespace pak

using pak::begin_list;
using pak::end_list;

// One frame of the message box a1 on list a0 (0: own frames); the closing
// buttons go to the word at a2 on the call after the box has shut.
VESK_FUNC(ovl0_func_80121018) {
    const uint32_t a0v = reg_u32(ctx, a0), id = reg_u32(ctx, a1), result = reg_u32(ctx, a2);
    if (ld_s32(rdram, box_size) < 0) {
        st_u32(rdram, result, ld_u32(rdram, pak::box_buttons));
        st_s32(rdram, box_state, 0);
        st_s32(rdram, box_size, 0);
        ret_u32(ctx, a0v);
        return;
    }
    StackFrame frame(ctx, 0x30);
    const uint32_t style = frame.at(0x20);
    for (;;) {
        ListWriter w{rdram, a0v == 0 ? begin_list(rdram, ctx) : a0v};
        if (ld_u8(rdram, with_background) != 0) {
            const uint32_t rec = frame_record(rdram);
            const uint32_t bg =
                call_u32(rdram, ctx, ovl0_func_801135F4, {ld_u32(rdram, rec + FrameRecord::list_a_ptr), 0u, 0u, 0u});
            st_u32(rdram, rec + FrameRecord::list_a_ptr, bg);
        }
        const int32_t t = ld_s32(rdram, box_size);
        const int32_t l = 160 - 2 * t, r = 160 + 2 * t, top = 120 - t, bot = 120 + t;
        const uint32_t red = ld_u32(rdram, box_red), green = ld_u32(rdram, box_green), blue = ld_u32(rdram, box_blue);
        const uint32_t c = ((red << 8) & 0xF800) | ((green & 0xF8) << 3) | ((blue >> 2) & 0x3E);
        const float s = ld_f32(rdram, scissor_scale);
        w.cmd(0xDE000000, setup_list);
        w.cmd(0xF7000000, ((c + 1) << 16) | c | 1);
        w.cmd(0xE3000A01, 0x00300000);
        w.cmd(0xED000000 | scaled(l, s) << 12 | scaled(top, s), scaled(r, s) << 12 | scaled(bot, s));
        fill_rect(w, l, top, r, bot);
        w.cmd(0xF7000000, 0x00010001);
        fill_rect(w, l, top, r, 121 - t);
        fill_rect(w, l, t + 118, r, t + 119);
        fill_rect(w, l, top, 161 - 2 * t, bot);
        fill_rect(w, 159 + 2 * t, top, r, bot);
        w.cmd(0xE7000000, 0);
        w.cmd(0xE3000A01, 0);
        call(rdram, ctx, ovl0_func_8012B4FC, {l, top, r, bot});
        style_block(rdram, style);
        call(rdram, ctx, ovl0_func_8012AF40, {id, 0u, 70u, 1u, style, 3u});
        w.p = call_u32(rdram, ctx, ovl0_func_8012A48C, {w.p});
        switch (ld_s32(rdram, box_state)) {
        case 0:
            st_s32(rdram, box_size, t + 10);
            if (t + 10 >= 61) st_s32(rdram, box_state, 1);
            break;
        case 1: {
            st_s32(rdram, box_size, ld_s32(rdram, open_size));
            const uint32_t m = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
            st_u32(rdram, pak::box_buttons, m);
            if (m & (pak::btn_a | pak::btn_b)) st_s32(rdram, box_state, 2);
            break;
        }
        case 2: st_s32(rdram, box_size, t - 10); break;
        default: break;
        }
        if (a0v != 0) {
            ret_u32(ctx, w.p);
            return;
        }
        if (ld_s32(rdram, box_size) >= 0) {
            end_list(rdram, ctx, w.p);
            continue;
        }
        frontend::set_fade_black(rdram);
        st_u32(rdram, DisplayState::at + DisplayState::fade, ld_u32(rdram, last_fade));
        end_list(rdram, ctx, w.p);
        frontend::set_fade(rdram, 0.0f);
        ret_u32(ctx, 0);
        return;
    }
}

// Insert-pak box: 1 exactly A, 2 exactly B, 0x8000 any other closing buttons.
VESK_FUNC(ovl0_func_801223BC) {
    call(rdram, ctx, ovl0_func_801264FC, {10u});
    pak::polling_resume(rdram, ctx);
    uint32_t title = 0, line = 0;
    switch (ld_s32(rdram, pak::kind)) {
    case 3: title = 237, line = 238; break;
    case 2: title = 218, line = 217; break;
    default: break;
    }
    StackFrame frame(ctx, 0x30);
    const uint32_t result = frame.at(0x20), style = frame.at(0x28);
    st_u32(rdram, result, 0);
    style_block(rdram, style);
    while (ld_u32(rdram, result) == 0) {
        uint32_t p = begin_list(rdram, ctx);
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, title, result});
        if (ld_u32(rdram, result) == 0) {
            const int32_t y = ld_s32(rdram, prompt_row), y16 = ld_s16(rdram, prompt_row + 2);
            if (line != 0) call(rdram, ctx, ovl0_func_8012AF40, {line, 0u, 90u, 1u, style, 0u});
            call(rdram, ctx, ovl0_func_801175D0, {pak::btn_a, 70u, y - 5});
            text(rdram, ctx, 19, 85, y16 - 1);
            call(rdram, ctx, ovl0_func_801175D0, {pak::btn_b, 240u, y + 7});
            text(rdram, ctx, 23, call_s32(rdram, ctx, ovl0_func_8012BA1C, {23u, 235u, 1u}), y16 + 11);
            p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
        }
        end_list(rdram, ctx, p);
    }
    pak::polling_pause(rdram, ctx);
    const uint32_t r = ld_u32(rdram, result);
    ret_u32(ctx, r == pak::btn_b ? 2 : r == pak::btn_a ? 1 : 0x8000);
}

// Three-choice box: the result code of the line the cursor is on.
VESK_FUNC(ovl0_func_801221BC) {
    uint32_t ids[3], codes[3];
    for (uint32_t i = 0; i < 3; ++i) {
        ids[i] = ld_u32(rdram, choice_texts + 4 * i);
        codes[i] = ld_u32(rdram, choice_codes + 4 * i);
    }
    StackFrame frame(ctx, 0x30);
    const uint32_t result = frame.at(0x20);
    st_u32(rdram, result, 0);
    uint32_t cur = 0;
    call(rdram, ctx, ovl0_func_801264FC, {10u});
    while (ld_u32(rdram, result) == 0) {
        uint32_t p = begin_list(rdram, ctx);
        call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, 24u, result});
        if (ld_u32(rdram, result) == 0) {
            cur = pak::three_choice_lines(rdram, ctx, ids, cur, 130);
            p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
        }
        end_list(rdram, ctx, p);
    }
    ret_u32(ctx, codes[cur]);
}
