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
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t team = ld_u32(rdram, o + GameObj::team_rec);
    const auto unit = [&](uint32_t n) { return team != 0 ? call_u32(rdram, ctx, ovl1_func_801B4A14, {team, n}) : 0u; };
    const auto any_in = [&](uint32_t a, uint32_t b) {
        return team != 0 && call_s32(rdram, ctx, ovl1_func_801B49A4, {team, a, b}) >= 0;
    };
    set_entry(rdram, o, 0, 1, true);
    set_entry(rdram, o, 1, 2, true);
    set_entry(rdram, o, 2, 0xA, true);
    set_entry(rdram, o, 3, 0xF, true);
    const uint32_t u0 = unit(0);
    set_entry(rdram, o, 4, 7, u0 != 0 && ld_s32(rdram, ld_u32(rdram, u0 + GameObj::class_info) + ObjClassInfo::group) == 4);
    const uint32_t u3 = unit(3);
    const bool service = u3 != 0 && (ld_u32(rdram, u3 + GameObj::command_enable) & 2u) != 0;
    set_entry(rdram, o, 5, 5,
              ld_s32(rdram, o + GameObj::hp) < ld_s32(rdram, o + GameObj::hp_max) && (service || any_in(0x3C, 0x40)));
    set_entry(rdram, o, 6, 6,
              ld_s32(rdram, o + GameObj::ammo) < ld_s32(rdram, o + GameObj::ammo_max) && (service || any_in(0x41, 0x45)));
    set_entry(rdram, o, 7, 0, false);
    set_entry(rdram, o, 8, 0, false);
    set_entry(rdram, o, 9, 0, false);
    const uint32_t u1 = unit(1);
    const bool carrier = u1 != 0 && vcall(rdram, ctx, u1, Craft::slot_deployed) == 1;
    set_entry(rdram, o, 10, 8, carrier || any_in(0x46, 0x4A));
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
