// The drop charge: falls when launched and goes off once it stops falling,
// when told to, or when destroyed.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/simple_objects.h"

namespace {

// Node and its children marked, the ground scorched, the object removed and
// the blast started where it stood. A class without a template makes no blast.
void detonate(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t node = ld_u32(rdram, o + GameObj::node), cls = ld_u32(rdram, o + GameObj::class_info);
    call(rdram, ctx, ovl1_func_8012917C, {node, SceneNode::flag_destroyed});
    const uint32_t body = ld_u32(rdram, o + SimpleObj::body);
    if (body != 0) st_u32(rdram, body + SimpleBody::flags, ld_u32(rdram, body + SimpleBody::flags) | SimpleBody::flag_destroyed);
    call(rdram, ctx, ovl1_func_80130DE4, {ld_f32(rdram, o + GameObj::position), ld_f32(rdram, o + GameObj::position + 8),
                                          ld_f32(rdram, cls + DropCharge::mark)});
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x18);
    for (uint32_t i = 0; i < 9; ++i) st_u32(rdram, xf + 4 * i, ld_u32(rdram, node + SceneNode::local + 4 * i));
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, xf + 0x24 + 4 * i, ld_u32(rdram, o + GameObj::position + 4 * i));
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_remove);
    const uint32_t effect = ld_u32(rdram, cls + DropCharge::effect);
    if (effect != 0) call(rdram, ctx, ovl1_func_80165EC8, {effect, xf, 0u});
}

} // namespace

VESK_FUNC(ovl1_func_8019467C) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80195A98, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, DropCharge::vtable_value);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_801946B0) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, DropCharge::vtable_value);
    call(rdram, ctx, ovl1_func_80195A44, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_80194574) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t body = ld_u32(rdram, o + SimpleObj::body);
    if (body != 0 && (ld_u32(rdram, body + SimpleBody::flags) & SimpleBody::flag_airborne) != 0) {
        call(rdram, ctx, ovl1_func_80194860, {o, reg_u32(ctx, a1)});
        return;
    }
    detonate(rdram, ctx, o);
}

// Destroyed: the same blast, without the base's debris.
VESK_FUNC(ovl1_func_80194480) { detonate(rdram, ctx, reg_u32(ctx, a0)); }

VESK_FUNC(ovl1_func_8019455C) {
    const uint32_t body = ld_u32(rdram, reg_u32(ctx, a0) + SimpleObj::body);
    if (body != 0) st_u32(rdram, body + SimpleBody::flags, ld_u32(rdram, body + SimpleBody::flags) & ~SimpleBody::flag_airborne);
}
