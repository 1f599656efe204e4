// Object handles and serials, the pool reset, the pool keeper's level reset
// and cull of old objects, and the creation of a scene node's object by kind.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    if (o == 0) return 0;
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    if (serial == 0) return 0;
    return sll32(serial, 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
}

} // namespace

// Handle -> object, or 0. A slot field past the pool or a free slot gives 0:
// the node a removed object points at may already serve another object.
VESK_FUNC(ovl1_func_80170358) {
    const uint32_t h = reg_u32(ctx, a0);
    const uint32_t slot = h & 0x1FF;
    if (h == 0 || slot >= GameObj::count || ld_s32(rdram, ObjPool::in_use_of(slot)) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t o = GameObj::of(slot);
    if (ld_u32(rdram, o + GameObj::serial) != (h >> 9) ||
        (ld_u32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::flags) & SceneNode::flag_destroyed) != 0) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, o);
}

// Dispatcher: the object of a scene node, by the node's kind.
VESK_FUNC(ovl1_func_801702D4) {
    const uint32_t node = reg_u32(ctx, a0);
    switch (ld_s32(rdram, node + SceneNode::kind)) {
    case 1:
    case 6: ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80187284, {node})); return;
    case 2:
    case 5:
    case 7: ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801760D0, {node})); return;
    case 3: ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80195964, {node})); return;
    case 4: ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80173288, {node})); return;
    default: ret_u32(ctx, 0); return;
    }
}

// Release routine of pool-placed objects: slots go back through removal.
VESK_FUNC(ovl1_func_801703C4) {}

// Pool reset: every slot free with its index, allocation from 127 down.
VESK_FUNC(ovl1_func_801703CC) {
    for (uint32_t i = 0; i < GameObj::count; ++i) {
        st_s32(rdram, GameObj::of(i) + GameObj::slot, static_cast<int32_t>(i));
        st_s32(rdram, GameObj::of(i) + GameObj::hp, static_cast<int32_t>(i) - 1);
        st_s32(rdram, ObjPool::in_use_of(i), 0);
    }
    st_s32(rdram, ObjPool::next, 127);
    st_s32(rdram, ObjPool::countdown, 128);
}

VESK_FUNC(ovl1_func_80170420) {
    st_u32(rdram, ObjPool::serial_counter, reg_u32(ctx, a0));
}

VESK_FUNC(ovl1_func_8017042C) {
    ret_u32(ctx, ld_u32(rdram, ObjPool::serial_counter));
}

// The object's own handle.
VESK_FUNC(ovl1_func_80170E48) {
    ret_u32(ctx, handle_of(rdram, reg_u32(ctx, a0)));
}

// Per-frame cull: once the countdown is at 50 or below, the oldest debris
// piece and the oldest object of group A go when either group has 31 members.
VESK_FUNC(ovl1_func_80170EF4) {
    if (ld_s32(rdram, ObjPool::countdown) > static_cast<int32_t>(ObjPool::cull_threshold)) return;
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l == 0) return;
    uint32_t count_a = 0, count_b = 0, oldest_a = 0, oldest_b = 0;
    uint32_t serial_a = 0x7FFFFF, serial_b = 0x7FFFFF;
    const uint32_t end = ld_u32(rdram, l + PtrVector::end);
    for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < end; p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
        switch (ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category)) {
        case 6:
        case 7:
        case 8:
        case 27:
        case 86:
            ++count_a;
            if (serial < serial_a) serial_a = serial, oldest_a = o;
            break;
        case 38:
            ++count_b;
            if (serial < serial_b) serial_b = serial, oldest_b = o;
            break;
        default: break;
        }
    }
    if (count_b >= 31 && oldest_b != 0) objects::virtual_call(rdram, ctx, oldest_b, GameObj::vtable, GameObj::slot_remove);
    if (count_a >= 31 && oldest_a != 0) objects::virtual_call(rdram, ctx, oldest_a, GameObj::vtable, GameObj::slot_remove);
}

// Level reset of the keeper: pool reset, keeper word cleared, no highlighted objectives.
VESK_FUNC(ovl1_func_8017104C) {
    const uint32_t keeper = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801703CC);
    st_u32(rdram, keeper + ObjPoolKeeper::level_word, 0);
    st_s32(rdram, ObjPool::objective_count, 0);
}

VESK_FUNC(ovl1_func_8017107C) {}
