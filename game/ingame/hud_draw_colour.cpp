// The 2D draw colour from a HUD colour word 0x00RRGGBB, fully opaque.
#include "translated_functions.h"

VESK_FUNC(ovl1_func_801BBCD0) {
    const uint32_t c = reg_u32(ctx, a0);
    call(rdram, ctx, func_800341B4, {(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu, 0xFFu});
}
