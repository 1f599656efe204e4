// Class codes of what the pointer rests on: the command HUD shows and sends
// them. While units are selected the first one decides; otherwise the current
// command, the alliance with the player and a few of the target's fields do.
#include <cstdint>

#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/hud.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

constexpr uint32_t slot_object_code = 0x78 / 8, slot_ground_code = 0x80 / 8, slot_commandable = 0x88 / 8;

// The first selected unit, 0 when nothing is selected or its handle went stale
// (it can die in the timed pass after the selection was pruned).
uint32_t first_selected(uint8_t* rdram, CpuContext* ctx, bool& selecting) {
    selecting = ld_s32(rdram, CommandHud::at + CommandHud::count) > 0;
    if (!selecting) return 0;
    return call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, CommandHud::at + CommandHud::selection)});
}

} // namespace

// Object target (a1, may be 0).
VESK_FUNC(ovl1_func_80164510) {
    const uint32_t t = reg_u32(ctx, a1);
    bool selecting = false;
    const uint32_t u = first_selected(rdram, ctx, selecting);
    if (selecting) {
        ret_u32(ctx, u == 0 ? 0 : ai_virtual::unit_slot(rdram, ctx, u, slot_object_code, {t}));
        return;
    }
    if (t == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    const int32_t c = call_s32(rdram, ctx, ovl1_func_80160074, {CommandHud::at});
    uint32_t code = 0;
    if (c == 1) {
        if (ld_s32(rdram, ld_u32(rdram, t + GameObj::class_info) + ObjClassInfo::group) == 3) code = 3;
        else if (p == 0) code = 4;
        else code = call_u32(rdram, ctx, ovl1_func_80170240, {t, p}) != 0 ? 5 : 4;
    } else if (c == 0) {
        if (p != 0 && call_u32(rdram, ctx, ovl1_func_80170240, {t, p}) != 0 && ld_s32(rdram, t + GameObj::team_slot) >= 0) {
            if (ai_virtual::unit_slot(rdram, ctx, t, slot_commandable) != 0 && ld_u32(rdram, t + GameObj::dying) == 0) {
                code = 1;
            } else {
                const int32_t s = ld_s32(rdram, t + GameObj::team_slot);
                code = s >= 35 && s <= 44 ? 1 : 0;
            }
        }
    }
    ret_u32(ctx, code);
}

// Ground target (a1 as the aim pointer passes it).
VESK_FUNC(ovl1_func_8016465C) {
    const uint32_t g = reg_u32(ctx, a1);
    bool selecting = false;
    const uint32_t u = first_selected(rdram, ctx, selecting);
    if (selecting) {
        ret_u32(ctx, u == 0 ? 0 : ai_virtual::unit_slot(rdram, ctx, u, slot_ground_code, {g}));
        return;
    }
    ret_u32(ctx, call_s32(rdram, ctx, ovl1_func_80160074, {CommandHud::at}) == 1 ? 3 : 0);
}
