// The collector's static initialiser (its update item and four classes) and
// the item's two methods: the team flags' reset and leaving the passes.
#include "translated_functions.h"

#include "records/ai.h"
#include "records/hud.h"

// Static initialiser, at every level load.
VESK_FUNC(ovl1_func_80153EA0) {
    call(rdram, ctx, ovl1_func_8016C4C0, {ScrapCollectorItem::at});
    st_u32(rdram, ScrapCollectorItem::at + UpdateItem::vtable, ScrapCollectorItem::vtable);
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE7D8u, 0x403u, 0x80154BA8u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE7E4u, 0x404u, 0x8015419Cu});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE7F0u, 0x405u, 0x80154074u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE7FCu, 0x406u, 0x80153FD4u});
}

// Every team's scrap-found and drop-off-found flags back to 1.
VESK_FUNC(ovl1_func_80154CBC) {
    for (uint32_t i = 0; i < 4; ++i) {
        st_s32(rdram, ScrapCollector::scrap_found + 4 * i, 1);
        st_s32(rdram, ScrapCollector::dropoff_found + 4 * i, 1);
    }
}

// Out of all four passes of the update list.
VESK_FUNC(ovl1_func_80154CF8) {
    const uint32_t item = reg_u32(ctx, a0);
    st_u32(rdram, item + UpdateItem::flags, ld_u32(rdram, item + UpdateItem::flags) & 0x0FFFFFFFu);
}
