#include "translated_functions.h"

VESK_FUNC(ovl0_func_8010FFE0) { ret_u32(ctx, 0x100); }
VESK_FUNC(ovl0_func_80110000) { ret_u32(ctx, 0x101); }
VESK_FUNC(ovl1_func_8010FFE0) { ret_u32(ctx, 0x200); }
VESK_FUNC(ovl1_func_801FD140) { ret_u32(ctx, 0x201); }
VESK_FUNC(ovl2_func_8010FFE0) { ret_u32(ctx, 0x300); }
VESK_FUNC(ovl3_func_801FD150) { ret_u32(ctx, 0x400); }
VESK_FUNC(ovl4_func_801FD150) { ret_u32(ctx, 0x500); }
VESK_FUNC(ovl4_func_801FD160) { ret_u32(ctx, 0x501); }
