// A two-colour bar showing a fraction of a rectangle, and the text step that
// draws a text item at a cursor and moves the cursor on.
#include "translated_functions.h"

// f12 = fraction, a1 = rectangle {x0, y0, x1, y1}, a2 / a3 = colours of the filled part and the rest.
VESK_FUNC(ovl1_func_801AFD4C) {
    const float p = get_f32(ctx, 12);
    const uint32_t r = reg_u32(ctx, a1), filled = reg_u32(ctx, a2), rest = reg_u32(ctx, a3);
    const int32_t x0 = ld_s32(rdram, r), y0 = ld_s32(rdram, r + 4), x1 = ld_s32(rdram, r + 8), y1 = ld_s32(rdram, r + 12);
    const int32_t w = trunc_to_s32(static_cast<float>(x1 - x0 + 1) * p);
    const int32_t split = x0 + w;
    if (x0 < split) call(rdram, ctx, ovl1_func_8012AF20, {x0, y0 + 3, split - 1, y1 + 3, filled, 0xFFu});
    if (split <= x1) call(rdram, ctx, ovl1_func_8012AF20, {split, y0 + 3, x1 - 1, y1 + 3, rest, 0xFFu});
}

// a0 = text item, a1 / a2 = step, a3 / stack +0x10 = cursor words, stack +0x14..+0x1C
// drawing arguments, stack +0x20 = box colour or -1.
VESK_FUNC(ovl1_func_801AFC60) {
    const uint32_t item = reg_u32(ctx, a0);
    const int32_t dx = reg_s32(ctx, a1), dy = reg_s32(ctx, a2);
    const uint32_t cx = reg_u32(ctx, a3), cy = arg_u32(rdram, ctx, 4);
    const uint32_t w14 = arg_u32(rdram, ctx, 5), w18 = arg_u32(rdram, ctx, 6), w1c = arg_u32(rdram, ctx, 7);
    const int32_t colour = arg_s32(rdram, ctx, 8);
    call(rdram, ctx, ovl1_func_8012AD88, {w18, w14, cx, cy});
    st_s32(rdram, cx, ld_s32(rdram, cx) + dx);
    st_s32(rdram, cy, ld_s32(rdram, cy) + dy);
    if (colour >= 0)
        call(rdram, ctx, ovl1_func_8012AF48, {item, dx, dy, ld_u32(rdram, cx), ld_u32(rdram, cy), colour, 0xFFu});
    call(rdram, ctx, ovl1_func_8012AD68, {w18, w1c});
    call(rdram, ctx, ovl1_func_8012AD70, {w18, item, w14});
}
