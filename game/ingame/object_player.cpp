// The player object: switching it, the local players' objects and the
// player's target node.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t player_control_size = 0x70;
constexpr uint32_t slot_left_player = 6;

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    return serial == 0 ? 0 : sll32(serial, 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
}

} // namespace

// Make the object the player object: it takes the player's controller and
// team, and the previous player object's live target.
VESK_FUNC(ovl1_func_8016E224) {
    const uint32_t n = reg_u32(ctx, a0);
    if (const uint32_t c = ld_u32(rdram, n + GameObj::controller); c != 0) {
        objects::virtual_call(rdram, ctx, c, 4, 1, {3});
        st_u32(rdram, n + GameObj::controller, 0);
    }
    objects::virtual_call(rdram, ctx, n, GameObj::vtable, GameObj::slot_leave_team);
    const uint32_t previous = ld_u32(rdram, ObjPool::player);
    call(rdram, ctx, ovl1_func_8012808C, {ld_u32(rdram, n + GameObj::entry)});
    st_u32(rdram, ObjPool::player, n);
    if (previous != 0) {
        const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, previous + GameObj::target)});
        if (target != 0) st_u32(rdram, n + GameObj::target, handle_of(rdram, target));
        objects::virtual_call(rdram, ctx, previous, GameObj::vtable, slot_left_player);
    }
    objects::virtual_call(rdram, ctx, n, GameObj::vtable, GameObj::slot_join_team, {ld_u32(rdram, ObjPool::player_team)});
    const uint32_t c = call_u32(rdram, ctx, func_8003C2A0, {player_control_size});
    const uint32_t owner = call_u32(rdram, ctx, ovl1_func_80132E30);
    call(rdram, ctx, ovl1_func_8014B6A8, {c, owner, n});
}

VESK_FUNC(ovl1_func_8016F18C) {
    ret_u32(ctx, ld_u32(rdram, ObjPool::player_team));
}

// The scene node of the target of the node's object, 0 when stale or without object.
VESK_FUNC(ovl1_func_8016F19C) {
    const uint32_t node = reg_u32(ctx, a0);
    const uint32_t o = node != 0 ? ld_u32(rdram, node + SceneNode::object) : 0;
    const uint32_t target = o != 0 ? call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + GameObj::target)}) : 0;
    ret_u32(ctx, target != 0 ? ld_u32(rdram, target + GameObj::node) : 0);
}

// The object driven by the local player whose view is built: the last one listed with its number.
VESK_FUNC(ovl1_func_8016F748) {
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    const uint32_t number = static_cast<uint32_t>(ld_s32(rdram, ingame::drawn_player) + 1);
    uint32_t found = 0;
    if (l != 0) {
        const uint32_t end = ld_u32(rdram, l + PtrVector::end);
        for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < end; p += 4) {
            const uint32_t o = ld_u32(rdram, p);
            if (ld_u8(rdram, o + GameObj::player_number) == number) found = o;
        }
    }
    ret_u32(ctx, found);
}
