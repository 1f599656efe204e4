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
