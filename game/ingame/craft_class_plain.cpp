// A craft class that only replaces the production craft's vtable.
#include "translated_functions.h"

#include "records/objects.h"

namespace {
constexpr uint32_t plain_vtable = 0x80119740;
} // namespace

VESK_FUNC(ovl1_func_801767D0) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, plain_vtable);
    call(rdram, ctx, ovl1_func_8018D4D8, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_80176824) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8018D538, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, plain_vtable);
    ret_u32(ctx, o);
}
