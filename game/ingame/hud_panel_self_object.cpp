// A family-A world-object class that adds only its vtable and a reference to
// itself in +0x198 (the family base sets that for class id 15 alone).
#include <cstdint>

#include "translated_functions.h"

#include "records/objects.h"

namespace {
constexpr uint32_t self_vtable = 0x80118C00;
}

// Constructor (a1 SceneNode, a2 ObjClassInfo).
VESK_FUNC(ovl1_func_8016D6C4) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8017627C, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, self_vtable);
    st_u32(rdram, o + GameObj::family_self, o);
    ret_u32(ctx, o);
}

// Destructor (a1 flags): the pool release only with bit 0.
VESK_FUNC(ovl1_func_8016D670) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, self_vtable);
    call(rdram, ctx, ovl1_func_8017621C, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}
