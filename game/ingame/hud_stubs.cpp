// Small functions the HUD, radar and weapon code call or reach through
// tables: a second filled-rectangle wrapper, and the ones that do nothing or
// answer a constant (their callers branch on these answers).
#include "translated_functions.h"

// Screen line (a0, a1)-(a2, a3), colour in the two stack words.
VESK_FUNC(ovl1_func_8012AEE0) {
    call(rdram, ctx, ovl1_func_801BBE68,
         {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3), arg_u32(rdram, ctx, 4),
          arg_u32(rdram, ctx, 5)});
}

// Filled screen rectangle (a0, a1)-(a2, a3), colour in the two stack words.
VESK_FUNC(ovl1_func_8012AF20) {
    call(rdram, ctx, ovl1_func_801BBD04,
         {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3), arg_u32(rdram, ctx, 4),
          arg_u32(rdram, ctx, 5)});
}

// A second copy of the filled rectangle.
VESK_FUNC(ovl1_func_8012AF50) {
    call(rdram, ctx, ovl1_func_801BBD04,
         {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3), arg_u32(rdram, ctx, 4),
          arg_u32(rdram, ctx, 5)});
}

VESK_FUNC(ovl1_func_8012AD50) {}
VESK_FUNC(ovl1_func_8012AD68) {}
VESK_FUNC(ovl1_func_8012AD70) {}
VESK_FUNC(ovl1_func_8012AD78) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8012AD80) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8012AD88) {}
VESK_FUNC(ovl1_func_8012AECC) {}
// The debug line of the HUD's projected lines: drawn nowhere.
VESK_FUNC(ovl1_func_8012AED8) {}
VESK_FUNC(ovl1_func_8012AF08) {}
VESK_FUNC(ovl1_func_8012AF10) {}
VESK_FUNC(ovl1_func_8012AF18) {}
VESK_FUNC(ovl1_func_8012AF48) {}
VESK_FUNC(ovl1_func_8012AF78) {}
VESK_FUNC(ovl1_func_8012AF80) {}
VESK_FUNC(ovl1_func_8012AF88) {}
VESK_FUNC(ovl1_func_8012AF90) {}
VESK_FUNC(ovl1_func_8012AFA4) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_8012AFC0) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_8012AFC8) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_8012AFD0) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8012AFD8) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_8012AFE0) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_8012AFE8) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8012AFF0) { ret_u32(ctx, 0); }
// The HUD draw pass's debug-number display: shows nothing.
VESK_FUNC(ovl1_func_8012AFB8) { ret_u32(ctx, 1); }
