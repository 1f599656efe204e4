// Which scene nodes move: their WorldEntries get a new swept box every frame.
#include "records/scene.h"
#include "translated_functions.h"

// Any value is accepted; only KSEG0 addresses are read as nodes.
VESK_FUNC(ovl1_func_801296D4) {
    const uint32_t n = reg_u32(ctx, a0);
    if (static_cast<int32_t>(n) >= 0) {
        ret_u32(ctx, 0);
        return;
    }
    switch (ld_s32(rdram, n + SceneNode::kind)) {
    case 1: case 3: case 4: case 6: case 13: ret_u32(ctx, 1); return;
    default: ret_u32(ctx, 0); return;
    }
}

// Kinds 1, 3, 4, 6 and 14: a contact source of these kinds answers for itself.
VESK_FUNC(ovl1_func_80129718) {
    const uint32_t n = reg_u32(ctx, a0);
    if (n == 0) {
        ret_u32(ctx, 0);
        return;
    }
    switch (ld_s32(rdram, n + SceneNode::kind)) {
    case 1: case 3: case 4: case 6: case 14: ret_u32(ctx, 1); return;
    default: ret_u32(ctx, 0); return;
    }
}
