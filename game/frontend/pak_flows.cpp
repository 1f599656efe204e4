// Pak prompts that run their own frames: the notices after a pak check.
#include "frontend/pak_data.h"
#include "records/display.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t prompt_row = 0x8012DCB4, a_column = 0x8012DCB8; // s32, low halves for texts

uint32_t frame_record(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }

// A notice with the A prompt until A or B closes it.
void notice(uint8_t* rdram, CpuContext* ctx, uint32_t message) {
    call(rdram, ctx, ovl0_func_801264FC, {10u});
    StackFrame frame(ctx, 0x28);
    const uint32_t r = frame.at(0x20);
    st_u32(rdram, r, 0);
    while (ld_u32(rdram, r) == 0) {
        call(rdram, ctx, func_8002B12C, {});
        call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
        uint32_t p = ld_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr);
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, message, r});
        if (ld_u32(rdram, r) == 0) {
            call(rdram, ctx, ovl0_func_801175D0, {pak::btn_a, ld_u32(rdram, a_column), ld_u32(rdram, prompt_row)});
            call(rdram, ctx, ovl0_func_8012B960,
                 {0xDDu, ld_s16(rdram, a_column + 2) + 20, ld_s16(rdram, prompt_row + 2) + 4, 1u});
            p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
        }
        st_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr, p);
        call(rdram, ctx, func_8002B6C0, {});
    }
}

} // namespace

// The pak is not a Controller Pak after all (text 28).
VESK_FUNC(ovl0_func_801244D8) { notice(rdram, ctx, 0x1C); }

// The Controller Pak answered (text 27).
VESK_FUNC(ovl0_func_801245F0) { notice(rdram, ctx, 0x1B); }
