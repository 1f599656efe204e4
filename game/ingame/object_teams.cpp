// Teams: joining and leaving with a unit slot from the class's range, the
// relation code the draw pass colours by, hostility and alliance tests, the
// apparent team, and switching an object's team or controller.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/frontend.h"
#include "records/hud.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t slot_team_changed = 25;

uint32_t node_team(uint8_t* rdram, uint32_t o) {
    return (ld_u32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::flags) >> SceneNode::team_shift) & 7;
}

// 1 when bit team of the object's TeamRec alliance mask is set, 0 when clear, -1 when there is no answer.
int bit_of(uint8_t* rdram, uint32_t o, int32_t team) {
    const uint32_t rec = ld_u32(rdram, o + GameObj::team_rec);
    if (rec == 0 || team < 0) return -1;
    return (ld_u32(rdram, rec + TeamRec::alliance) >> (static_cast<uint32_t>(team) & 31)) & 1;
}

} // namespace

// Drop the controller, then leave and rejoin the team of the scene node.
VESK_FUNC(ovl1_func_8016FF28) {
    const uint32_t o = reg_u32(ctx, a0);
    if (const uint32_t c = ld_u32(rdram, o + GameObj::controller); c != 0) {
        objects::virtual_call(rdram, ctx, c, 4, 1, {3});
        st_u32(rdram, o + GameObj::controller, 0);
    }
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_leave_team);
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_join_team, {node_team(rdram, o)});
}

VESK_FUNC(ovl1_func_8016FFA4) {
    st_u32(rdram, reg_u32(ctx, a0) + GameObj::controller, reg_u32(ctx, a1));
}

// Relation code: 0 slotless kind 3, 2 team 0, 4 the player's team, 6 allied, 8 enemy.
VESK_FUNC(ovl1_func_8016FFAC) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t team = ld_s32(rdram, o + GameObj::team);
    const uint32_t player_rec = ld_u32(rdram, ObjPool::player_team_rec);
    int32_t code;
    if (ld_s32(rdram, o + GameObj::team_slot) < 0 && ld_s32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::kind) == 3)
        code = 0;
    else if (team == 0)
        code = 2;
    else if (team == ld_s32(rdram, ObjPool::player_team))
        code = 4;
    else if (player_rec != 0 && ((ld_u32(rdram, player_rec + TeamRec::alliance) >> (static_cast<uint32_t>(team) & 31)) & 1))
        code = 6;
    else
        code = 8;
    st_s32(rdram, o + GameObj::relation, code);
    st_s32(rdram, o + GameObj::relation_dead, code + 1);
}

// Leave the team: the unit slot is freed and the HUD stops tracking the object.
VESK_FUNC(ovl1_func_80170064) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t rec = ld_u32(rdram, o + GameObj::team_rec);
    const int32_t slot = ld_s32(rdram, o + GameObj::team_slot);
    if (rec != 0 && slot != -1) st_u32(rdram, rec + TeamRec::slots + 4 * static_cast<uint32_t>(slot), 0);
    st_u32(rdram, o + GameObj::team_rec, 0);
    st_s32(rdram, o + GameObj::team, -1);
    st_s32(rdram, o + GameObj::team_slot, -1);
    call(rdram, ctx, ovl1_func_80160538, {CommandHud::at, o});
}

// Join a team. Only teams 0..3 have a TeamRec: another team number sets the
// team and the node bits and leaves the object without record and slot.
VESK_FUNC(ovl1_func_801700C4) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t team = reg_s32(ctx, a1);
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    const uint32_t flags = ld_u32(rdram, node + SceneNode::flags);
    st_u32(rdram, node + SceneNode::flags, (flags & ~(7u << SceneNode::team_shift)) | sll32(static_cast<uint32_t>(team), SceneNode::team_shift));
    st_s32(rdram, o + GameObj::team, team);
    const bool has_rec = team >= 0 && team < static_cast<int32_t>(TeamRec::count);
    const uint32_t rec = has_rec ? TeamRec::of(static_cast<uint32_t>(team)) : 0;
    st_u32(rdram, o + GameObj::team_rec, rec);
    int32_t slot = -1;
    if (rec != 0) {
        if (ld_u32(rdram, ObjPool::player) == o) {
            slot = 0;
        } else {
            const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
            const int32_t first = ld_s32(rdram, cls + ObjClassInfo::slot_first), last = ld_s32(rdram, cls + ObjClassInfo::slot_last);
            if (first >= 0 && last >= 0)
                for (int32_t i = first; i <= last && i < static_cast<int32_t>(TeamRec::slot_count); ++i)
                    if (ld_u32(rdram, rec + TeamRec::slots + 4 * static_cast<uint32_t>(i)) == 0) {
                        slot = i;
                        break;
                    }
        }
    }
    st_s32(rdram, o + GameObj::team_slot, slot);
    if (rec != 0 && slot != -1) st_u32(rdram, rec + TeamRec::slots + 4 * static_cast<uint32_t>(slot), o);
    call(rdram, ctx, ovl1_func_8016FFAC, {o});
    if (ld_u8(rdram, Session::game_mode) != 4) objects::virtual_call(rdram, ctx, o, GameObj::vtable, slot_team_changed);
    st_s32(rdram, o + GameObj::command_selected, 0);
}

// Hostile team (1) from the object's own TeamRec.
VESK_FUNC(ovl1_func_801701AC) {
    ret_u32(ctx, bit_of(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1)) == 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_801701E0) {
    const uint32_t other = reg_u32(ctx, a1);
    ret_u32(ctx, other != 0 && bit_of(rdram, reg_u32(ctx, a0), ld_s32(rdram, other + GameObj::team)) == 0 ? 1 : 0);
}

// Allied team (1).
VESK_FUNC(ovl1_func_8017020C) {
    ret_u32(ctx, bit_of(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1)) == 1 ? 1 : 0);
}

VESK_FUNC(ovl1_func_80170240) {
    const uint32_t other = reg_u32(ctx, a1);
    ret_u32(ctx, other != 0 && bit_of(rdram, reg_u32(ctx, a0), ld_s32(rdram, other + GameObj::team)) == 1 ? 1 : 0);
}

VESK_FUNC(ovl1_func_8017026C) {
    st_u32(rdram, reg_u32(ctx, a0) + GameObj::apparent_team, reg_u32(ctx, a1));
}

// Switch team: leave, then join through the object's own methods.
VESK_FUNC(ovl1_func_80170274) {
    const uint32_t o = reg_u32(ctx, a0), team = reg_u32(ctx, a1);
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_leave_team);
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_join_team, {team});
}

VESK_FUNC(ovl1_func_801702CC) {
    st_u32(rdram, reg_u32(ctx, a0) + GameObj::team_slot, reg_u32(ctx, a1));
}

// Relation code of a node's object for the draw pass; 0 without an object.
VESK_FUNC(ovl1_func_8017043C) {
    const uint32_t node = reg_u32(ctx, a0);
    const uint32_t o = ld_u32(rdram, node + SceneNode::object);
    if (o == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const bool destroyed = (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0;
    ret_u32(ctx, ld_u32(rdram, o + (destroyed ? GameObj::relation_dead : GameObj::relation)));
}
