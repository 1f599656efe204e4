// The production vehicle that names one object of the level's link table in
// its saved state; every link it takes is given back at once.
#include "translated_functions.h"

#include "ingame/craft_support.h"

using namespace craft;

namespace {

using L = LinkedProductionCraft;

void release_link(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    if (ld_s32(rdram, o + L::link) < 0) return;
    call(rdram, ctx, ovl1_func_80174E88, {ld_u32(rdram, o + L::link)});
    st_s32(rdram, o + L::link, -1);
}

} // namespace

VESK_FUNC(ovl1_func_8018D918) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8018D538, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, L::vtable_address);
    st_s32(rdram, o + L::link, -1);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_8018D8C4) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, L::vtable_address);
    call(rdram, ctx, ovl1_func_8018D4D8, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Load state: the linked object's reference first, then the production craft's fields.
VESK_FUNC(ovl1_func_8018D7AC) {
    const uint32_t o = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    if (call_u32(rdram, ctx, ovl1_func_80198010, {s, o + L::linked_object, 4u, L::reference_table, o}) == 0)
        return ret_u32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8018CB04, {o, s}));
}

VESK_FUNC(ovl1_func_8018D760) {
    const uint32_t o = reg_u32(ctx, a0);
    st_s32(rdram, o + L::link, call_s32(rdram, ctx, ovl1_func_80175190, {ld_u32(rdram, o + L::linked_object)}));
    release_link(rdram, ctx, o);
    call(rdram, ctx, ovl1_func_8018CD30, {o});
}

VESK_FUNC(ovl1_func_8018D804) {
    const uint32_t o = reg_u32(ctx, a0), dt = reg_u32(ctx, a1);
    if (ld_s32(rdram, o + Craft::mode) == 0) release_link(rdram, ctx, o);
    call(rdram, ctx, ovl1_func_8018A9E0, {o, dt});
}

VESK_FUNC(ovl1_func_8018D864) {
    const uint32_t o = reg_u32(ctx, a0);
    release_link(rdram, ctx, o);
    call(rdram, ctx, ovl1_func_8018D270, {o});
}

VESK_FUNC(ovl1_func_8018D8A8) { call(rdram, ctx, ovl1_func_8018D2C0, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }
