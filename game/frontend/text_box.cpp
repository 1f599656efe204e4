// Host helpers of the text-box and result pages, made of the game's own routines.
#include "frontend/text_box.h"

#include "frontend/display_lists.h"
#include "records/frontend.h"
#include "translated_functions.h"

namespace frontend {

uint32_t box_scroll_request(uint8_t* rdram) {
    constexpr uint32_t pad1_stick_y = 0x8007AF03; // s8
    constexpr uint32_t d_up = 0x0800, d_down = 0x0400;
    const uint32_t held = ld_u16(rdram, engine::pad_data);
    const int32_t y = ld_s8(rdram, pad1_stick_y);
    return (held & d_up) || y >= 7 ? 1 : (held & d_down) || y <= -7 ? 2 : 0;
}

uint32_t box_arrows(uint8_t* rdram, CpuContext* ctx, uint32_t dl, uint32_t style) {
    ListWriter w{rdram, dl};
    w.cmd(0xFA000000, 0xFFFFFFFF);
    const uint32_t flags = ld_u8(rdram, style + 4);
    if (flags & 1) w.p = call_u32(rdram, ctx, ovl0_func_80125D10, {w.p, 160u, 44u, 255u, 1u});
    if (flags & 2) w.p = call_u32(rdram, ctx, ovl0_func_80125D10, {w.p, 160u, 215u, 255u, 2u});
    return w.p;
}

void queue_prompt_right(uint8_t* rdram, CpuContext* ctx, uint32_t text) {
    const uint32_t x = call_u32(rdram, ctx, ovl0_func_8012BA1C, {text, 268u, 1u});
    call(rdram, ctx, ovl0_func_8012B960, {text, x, 215u, 1u});
}

uint32_t score_table(uint8_t* rdram) {
    switch (ld_u8(rdram, Session::campaign)) {
    case 0: return 0x800B910C;
    case 1: return 0x800B9134;
    case 3: return 0x800B915C;
    default: return 0;
    }
}

} // namespace frontend
