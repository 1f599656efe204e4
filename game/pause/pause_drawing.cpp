// The pause screen's display-list writers: the dark translucent box of the
// panels and the confirmation box.
#include "translated_functions.h"

// Translucent box (a1, a2)-(a3, sp+0x10) in pixels; v0 = a0 + 0x38.
VESK_FUNC(ovl2_func_801131A4) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint32_t x0 = arg_u32(rdram, ctx, 1), y0 = arg_u32(rdram, ctx, 2);
    const uint32_t x1 = arg_u32(rdram, ctx, 3), y1 = arg_u32(rdram, ctx, 4);
    const uint32_t words[14] = {
        0xE7000000, 0x00000000,
        0xE200001C, 0x004041C8,
        0xFCFFFFFF, 0xFFFDF6FB,
        0xE3001801, 0x000000C0,
        0xFA000000, 0x010101A0,
        0xF6000000 | (sll32(x1, 14) & 0xFFC000) | (sll32(y1, 2) & 0xFFC),
        (sll32(x0, 14) & 0xFFC000) | (sll32(y0, 2) & 0xFFC),
        0xE7000000, 0x00000000,
    };
    for (uint32_t i = 0; i < 14; ++i) st_u32(rdram, p + 4 * i, words[i]);
    ret_u32(ctx, p + 0x38);
}
