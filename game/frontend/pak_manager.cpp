// The Controller Pak manager screen's pieces: the delete confirmation.
#include "frontend/pak_data.h"
#include "records/display.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t prompt_row = 0x8012DCB4, a_column = 0x8012DCB8, b_column = 0x8012DCBC; // s32

uint32_t frame_record(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }

void button(uint8_t* rdram, CpuContext* ctx, uint32_t mask, uint32_t column, uint32_t message) {
    call(rdram, ctx, ovl0_func_801175D0, {mask, ld_u32(rdram, column), ld_u32(rdram, prompt_row)});
    call(rdram, ctx, ovl0_func_8012B960,
         {message, ld_s16(rdram, column + 2) + 20, ld_s16(rdram, prompt_row + 2) + 4, 1u});
}

} // namespace

// Delete confirmation over the list: 1 A, 0 B, 0x8000 any other closing word.
VESK_FUNC(ovl0_func_80122034) {
    call(rdram, ctx, ovl0_func_801264FC, {10u});
    StackFrame frame(ctx, 0x28);
    const uint32_t r = frame.at(0x20);
    st_u32(rdram, r, 0);
    while (ld_u32(rdram, r) == 0) {
        call(rdram, ctx, func_8002B12C, {});
        uint32_t p = ld_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr);
        p = call_u32(rdram, ctx, ovl0_func_80121A64, {p});
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, 1u, r});
        if (ld_u32(rdram, r) == 0) {
            button(rdram, ctx, pak::btn_a, a_column, 9);
            button(rdram, ctx, pak::btn_b, b_column, 10);
            p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
        }
        st_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr, p);
        call(rdram, ctx, func_8002B6C0, {});
    }
    const uint32_t w = ld_u32(rdram, r);
    ret_u32(ctx, w == pak::btn_a ? 1 : w == pak::btn_b ? 0 : 0x8000);
}

namespace {

constexpr uint32_t setup_list = 0x8012DBF8;                                  // display list
constexpr uint32_t first_row = 0x8012DBF0;                                   // s32 scroll position
constexpr uint32_t band_red = 0x8012DC90, band_green = 0x8012DC94, band_blue = 0x8012DC98; // s32
constexpr uint32_t message_ids = 0x80110BAC;                                 // 6 x s32
constexpr uint32_t fmt_number = 0x80110BC4, fmt_ext = 0x80110BC8, fmt_empty = 0x80110BCC, fmt_pages = 0x80110BD0;
constexpr uint32_t open_scale = 0x80110BA4, close_scale = 0x80110BA8;        // f32

uint32_t put(uint8_t* rdram, uint32_t p, uint32_t w0, uint32_t w1) {
    st_u32(rdram, p, w0);
    st_u32(rdram, p + 4, w1);
    return p + 8;
}

uint32_t fill_word(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t px = ((r & 0xF8) << 8) | ((g << 3) & 0x7C0) | ((b >> 2) & 0x3E) | 1;
    return (px << 16) | px;
}

uint32_t message_id(uint8_t* rdram, uint32_t k) { return ld_u32(rdram, message_ids + 4 * k); }

void line_frame(uint8_t* rdram, CpuContext* ctx, int32_t s) {
    call(rdram, ctx, func_8002B12C, {});
    const uint32_t rec = frame_record(rdram);
    uint32_t p = ld_u32(rdram, rec + FrameRecord::list_c_ptr);
    p = put(rdram, p, 0xDE000000, setup_list);
    p = put(rdram, p, 0xF7000000, 0xFFFFFFFF);
    p = put(rdram, p, 0xE3000A01, 0x00300000);
    p = put(rdram, p, 0xF6000000 | ((static_cast<uint32_t>(160 + s) & 0x3FF) << 14) | 0x1E0,
            ((static_cast<uint32_t>(160 - s) & 0x3FF) << 14) | 0x1E0);
    st_u32(rdram, rec + FrameRecord::list_c_ptr, p);
    call(rdram, ctx, func_8002B6C0, {});
}

void band_frame(uint8_t* rdram, CpuContext* ctx, int32_t s, uint32_t scale_at) {
    call(rdram, ctx, func_8002B12C, {});
    const uint32_t rec = frame_record(rdram);
    const float f = ld_f32(rdram, scale_at);
    const uint32_t top = static_cast<uint32_t>(trunc_to_s32(static_cast<float>(120 - s) * f));
    const uint32_t bottom = static_cast<uint32_t>(trunc_to_s32(static_cast<float>(120 + s) * f));
    const uint32_t shade = static_cast<uint32_t>(0xC0 - 2 * s);
    uint32_t p = ld_u32(rdram, rec + FrameRecord::list_c_ptr);
    p = put(rdram, p, 0xDE000000, setup_list);
    p = put(rdram, p, 0xF7000000, fill_word(shade, shade, static_cast<uint32_t>(0x9C - s)));
    p = put(rdram, p, 0xE3000A01, 0x00300000);
    p = put(rdram, p, 0xED000000 | (top & 0xFFF), 0x004FC000 | (bottom & 0xFFF));
    p = put(rdram, p, 0xF64FC000 | ((static_cast<uint32_t>(120 + s) & 0x3FF) << 2),
            (static_cast<uint32_t>(120 - s) & 0x3FF) << 2);
    p = put(rdram, p, 0xE7000000, 0);
    p = put(rdram, p, 0xE3000A01, 0);
    call(rdram, ctx, ovl0_func_8012B4FC, {0u, 120 - s, 319u, 120 + s});
    call(rdram, ctx, ovl0_func_80121BD4, {});
    p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
    st_u32(rdram, rec + FrameRecord::list_c_ptr, p);
    call(rdram, ctx, func_8002B6C0, {});
}

} // namespace

// Opening: a white line grows across row 120, then the band opens with the list.
VESK_FUNC(ovl0_func_801214FC) {
    for (int32_t s = 0; s <= 160; s += 8) line_frame(rdram, ctx, s);
    for (int32_t s = 0; s <= 96; s += 8) band_frame(rdram, ctx, s, open_scale);
}

// Closing: the opening backwards.
VESK_FUNC(ovl0_func_801217B4) {
    for (int32_t s = 96; s >= 0; s -= 8) band_frame(rdram, ctx, s, close_scale);
    for (int32_t s = 160; s >= 0; s -= 8) line_frame(rdram, ctx, s);
}

// One frame of the list; with a0 = 0 it runs the frame itself.
VESK_FUNC(ovl0_func_80121A64) {
    const uint32_t given = reg_u32(ctx, a0);
    uint32_t p = given;
    if (given == 0) {
        call(rdram, ctx, func_8002B12C, {});
        p = ld_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr);
    }
    p = put(rdram, p, 0xDE000000, setup_list);
    p = put(rdram, p, 0xF7000000,
            fill_word(ld_u32(rdram, band_red) & 0xFF, ld_u32(rdram, band_green) & 0xFF,
                      ld_u32(rdram, band_blue) & 0xFF));
    p = put(rdram, p, 0xE3000A01, 0x00300000);
    p = put(rdram, p, 0xF64FC360, 0x00000060);
    p = put(rdram, p, 0xE7000000, 0);
    p = put(rdram, p, 0xE3000A01, 0);
    call(rdram, ctx, ovl0_func_8012B4FC, {0u, 0u, 319u, 239u});
    call(rdram, ctx, ovl0_func_80121BD4, {});
    p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
    if (given == 0) {
        st_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr, p);
        call(rdram, ctx, func_8002B6C0, {});
    } else {
        ret_u32(ctx, p);
    }
}

// The list's texts; the scroll position follows the cursor one row a frame.
VESK_FUNC(ovl0_func_80121BD4) {
    StackFrame frame(ctx, 0x88);
    const uint32_t buf = frame.at(0x18); // 0x68 bytes
    call(rdram, ctx, ovl0_func_8012B474, {0x400u, 0x400u});
    call(rdram, ctx, ovl0_func_8012B4A4, {220u, 220u, 220u, 255u});
    const uint32_t title = message_id(rdram, 0);
    call(rdram, ctx, ovl0_func_8012B960, {title, call_u32(rdram, ctx, ovl0_func_8012B544, {title, 2u}), 35u, 2u});
    call(rdram, ctx, ovl0_func_8012B960, {message_id(rdram, 1), 40u, 80u, 1u});
    call(rdram, ctx, ovl0_func_8012B960, {message_id(rdram, 2), 150u, 80u, 1u});
    call(rdram, ctx, ovl0_func_8012B960, {message_id(rdram, 3), 220u, 80u, 1u});

    int32_t first = ld_s32(rdram, first_row);
    const int32_t sel = ld_s32(rdram, pak::cursor);
    if (first < 11 && first < sel - 4) ++first;
    if (first >= 0 && sel < first) --first;
    st_s32(rdram, first_row, first);

    for (int32_t k = 0; k < 5; ++k) {
        const int32_t i = first + k;
        const uint32_t ui = static_cast<uint32_t>(i);
        const int32_t y = 100 + 11 * k;
        if (i == sel)
            call(rdram, ctx, ovl0_func_8012B4A4, {30u, 200u, 30u, 255u});
        else
            call(rdram, ctx, ovl0_func_8012B4A4, {255u, 255u, 255u, 255u});
        call(rdram, ctx, func_8004A130, {buf, fmt_number, i + 1});
        call(rdram, ctx, ovl0_func_8012A300, {buf, 30u, y, 1u});
        call(rdram, ctx, ovl0_func_8012A300, {add32(pak::name_text, mul32(17, ui)), 50u, y, 1u});
        call(rdram, ctx, func_8004A130, {buf, fmt_ext, uint32_t{ld_u8(rdram, add32(pak::ext_text, mul32(5, ui)))}});
        call(rdram, ctx, ovl0_func_8012A300, {buf, 150u, y, 1u});
        const uint32_t e = add32(pak::entries, mul32(pak::entry_size, ui));
        if (ld_s32(rdram, e + pak::st_result) == 0)
            call(rdram, ctx, func_8004A130, {buf, fmt_pages, ld_u32(rdram, e + pak::st_file_size) >> 8});
        else
            call(rdram, ctx, func_8004A130, {buf, fmt_empty});
        call(rdram, ctx, ovl0_func_8012A300, {buf, 220u, y, 1u});
    }

    call(rdram, ctx, ovl0_func_8012B4A4, {255u, 255u, 255u, 255u});
    const uint32_t free_label = message_id(rdram, 4);
    call(rdram, ctx, ovl0_func_8012B960,
         {free_label, call_u32(rdram, ctx, ovl0_func_8012BA1C, {free_label, 150u, 1u}), 160u, 1u});
    call(rdram, ctx, func_8004A130, {buf, fmt_pages, ld_s32(rdram, pak::free_bytes) >> 8});
    call(rdram, ctx, ovl0_func_8012A300, {buf, 170u, 160u, 1u});
    const uint32_t bottom = message_id(rdram, 5);
    call(rdram, ctx, ovl0_func_8012B960, {bottom, call_u32(rdram, ctx, ovl0_func_8012B544, {bottom, 1u}), 180u, 1u});

    call(rdram, ctx, ovl0_func_801175D0, {pak::btn_b, 40u, 200u});
    call(rdram, ctx, ovl0_func_8012B960, {7u, 60u, 204u, 1u});
    const int32_t x8 = call_s32(rdram, ctx, ovl0_func_8012BA1C, {8u, 280u, 1u});
    call(rdram, ctx, ovl0_func_8012B960, {8u, x8, 204u, 1u});
    call(rdram, ctx, ovl0_func_801175D0, {pak::btn_start, x8 - 20, 200u});
}
