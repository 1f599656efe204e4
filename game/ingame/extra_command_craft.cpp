// The driven craft with three more commands: 0xD and 0x10 become orders,
// 0x11 is offered but left to the craft base.
#include "translated_functions.h"

#include "ingame/craft_support.h"

using namespace craft;

namespace {

constexpr uint32_t vtable_address = 0x8011CA90;

} // namespace

// Constructor (slot, scene node, class record).
VESK_FUNC(ovl1_func_80194048) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80187630, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, vtable_address);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_8019407C) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80189BA4, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Command list: the driven craft's, then 0xD, 0x10 and 0x11 at entries 7 to 9.
VESK_FUNC(ovl1_func_80193F30) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801877DC, {o});
    set_entry(rdram, o, 7, 0x0D, true);
    set_entry(rdram, o, 8, 0x10, true);
    set_entry(rdram, o, 9, 0x11, true);
}

// Request handler: 0xD is the bare order 0x14, 0x10 the order 6 at the player.
VESK_FUNC(ovl1_func_80193FF0) {
    const uint32_t o = reg_u32(ctx, a0), req = reg_u32(ctx, a1);
    if (req == 0x0D) {
        call(rdram, ctx, ovl1_func_8016FD64, {o, 0x14u});
        return ret_u32(ctx, 1);
    }
    if (req == 0x10) {
        call(rdram, ctx, ovl1_func_8016FCC0, {o, 6u, ld_u32(rdram, ObjPool::player)});
        return ret_u32(ctx, 1);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801871D0, {o, req}));
}
