// The hovering vehicle with one special order: command 0xF on its list at all
// times, turned into the bare order 0x1A. It deletes its controller itself.
#include "translated_functions.h"

#include "ingame/craft_support.h"

using namespace craft;

// Constructor (slot, scene node, class record): three class values carried along.
VESK_FUNC(ovl1_func_8018A648) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80187630, {o, node, cls});
    st_u32(rdram, o + GameObj::vtable, SpecialOrderCraft::vtable_address);
    for (uint32_t i = 0; i < 12; i += 4)
        st_u32(rdram, o + SpecialOrderCraft::class_values + i, ld_u32(rdram, cls + SpecialOrderCraft::class_values_at + i));
    ret_u32(ctx, o);
}

// Destructor: the controller goes first (its destructor detaches it), before the engine sounds stop.
VESK_FUNC(ovl1_func_8018A5D0) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, SpecialOrderCraft::vtable_address);
    const uint32_t ctl = ld_u32(rdram, o + GameObj::controller);
    if (ctl != 0) slot_call(rdram, ctx, ctl, 0x04, 1, {3u});
    call(rdram, ctx, ovl1_func_80189BA4, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Command list: the driven craft's, with 0xF always offered at entry 3.
VESK_FUNC(ovl1_func_8018A1B0) {
    fill_craft_panel(rdram, ctx, reg_u32(ctx, a0), {0xF, true, 0, false, true});
}

// Request handler: 0xF becomes the bare order 0x1A on this craft.
VESK_FUNC(ovl1_func_8018A598) {
    const uint32_t o = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    if (v == 0xF) {
        call(rdram, ctx, ovl1_func_8016FD64, {o, 0x1Au});
        return ret_u32(ctx, 1);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801871D0, {o, v}));
}
