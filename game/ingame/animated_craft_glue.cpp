// Scene-node glue for kind-4 nodes: the object of a node made from its class
// and put into the node's team, and forwarders to fixed slots of the node's object.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

// The node's object, or 0 for a node without one (nothing to forward to).
uint32_t object_of(uint8_t* rdram, uint32_t node) { return node != 0 ? ld_u32(rdram, node + SceneNode::object) : 0; }

} // namespace

// A class id without a class record creates nothing.
VESK_FUNC(ovl1_func_80173288) {
    const uint32_t node = reg_u32(ctx, a0);
    const uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(ld_u16(rdram, node + SceneNode::class_id))});
    if (cls == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t o = objects::virtual_call(rdram, ctx, cls, ObjClassInfo::vtable, ObjClassInfo::slot_create_object, {node});
    // a full pool gives no object to put into the team
    if (o != 0)
        objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_join_team,
                              {static_cast<uint32_t>(ld_u16(rdram, node + SceneNode::flags) & 7)});
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_801732F8) {
    if (const uint32_t o = object_of(rdram, reg_u32(ctx, a0)); o != 0) objects::virtual_call(rdram, ctx, o, GameObj::vtable, 40);
}

VESK_FUNC(ovl1_func_8017332C) {
    if (const uint32_t o = object_of(rdram, reg_u32(ctx, a0)); o != 0) objects::virtual_call(rdram, ctx, o, GameObj::vtable, 39);
}

VESK_FUNC(ovl1_func_80173360) {
    const uint32_t o = object_of(rdram, reg_u32(ctx, a0));
    const uint32_t angle = reg_u32(ctx, a1);
    if (o == 0) return;
    StackFrame frame(ctx, 0x20);
    const uint32_t sc = frame.at(0x18);
    call(rdram, ctx, func_80032720, {sc, angle});
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, 38, {ld_u32(rdram, sc), ld_u32(rdram, sc + 4)});
}

VESK_FUNC(ovl1_func_801733F0) {
    const uint32_t o = object_of(rdram, reg_u32(ctx, a0));
    if (o != 0) objects::virtual_call(rdram, ctx, o, GameObj::vtable, 37, {reg_u32(ctx, a1)});
}
