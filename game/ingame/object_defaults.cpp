// Default methods of the world-object classes: empty, or a constant answer.
#include "translated_functions.h"

VESK_FUNC(ovl1_func_80174148) {}
VESK_FUNC(ovl1_func_80174150) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80174158) {}
VESK_FUNC(ovl1_func_80174160) {}
VESK_FUNC(ovl1_func_80174168) {}
VESK_FUNC(ovl1_func_80174170) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80174178) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80174180) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80174188) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80174190) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80174198) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_801741A0) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_801741A8) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_801741B0) {}
VESK_FUNC(ovl1_func_801741B8) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_801741C0) {}
VESK_FUNC(ovl1_func_801741C8) {}
VESK_FUNC(ovl1_func_801741D0) {}
VESK_FUNC(ovl1_func_801741D8) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_801741E0) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_801741E8) {}
VESK_FUNC(ovl1_func_801741F0) {}
VESK_FUNC(ovl1_func_801741F8) {}
VESK_FUNC(ovl1_func_80174200) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80174208) {}
VESK_FUNC(ovl1_func_80174210) {}
VESK_FUNC(ovl1_func_80174218) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80174220) { ret_u32(ctx, 1); }
