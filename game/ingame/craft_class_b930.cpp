// The deploying vehicle that also takes attack orders on hostile objects and
// offers its special command 0xE once deployed; everything else is the
// deploying vehicle's.
#include "translated_functions.h"

#include "ingame/craft_support.h"

using namespace craft;

namespace {

enum : int32_t { mobile = 0, deployed = 2 };

// Objects a pointed command never applies to.
bool never_a_target(uint32_t category) { return category == 0x16 || category == 0x26; }

} // namespace

// Constructor (slot, scene node, class record).
VESK_FUNC(ovl1_func_8018A134) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80192550, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, AssaultDeployingCraft::vtable_address);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_8018A168) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_801924FC, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_8018A118) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80190A30, {reg_u32(ctx, a0), reg_u32(ctx, a1)}));
}

// Command list. A craft without a team record sees no units; the refit entries
// ask only the slot 3 unit.
VESK_FUNC(ovl1_func_80189D2C) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t state = ld_s32(rdram, o + Craft::mode);
    fill_craft_panel(rdram, ctx, o,
                     {0xE, state == deployed && ld_u32(rdram, o + GameObj::weapons) != 0, 4, state == mobile, false});
}

// Command for the object under the pointer: with no selection an attack on a
// hostile object, with command 1 selected the craft base's choices without the armed test.
VESK_FUNC(ovl1_func_80189C20) {
    const uint32_t o = reg_u32(ctx, a0), other = reg_u32(ctx, a1);
    if (other == 0) return ret_u32(ctx, 0);
    const uint32_t sel = ld_u32(rdram, o + GameObj::command_selected);
    const uint32_t c = sel <= 10 ? ld_u32(rdram, o + GameObj::commands + 4 * sel) : 0u;
    const uint32_t cls = ld_u32(rdram, other + GameObj::class_info);
    const uint32_t cat = ld_u8(rdram, cls + ObjClassInfo::category);
    uint32_t code = 0;
    if (c == 0) {
        if (!never_a_target(cat)) code = call_u32(rdram, ctx, ovl1_func_801701E0, {o, other}) != 0 ? 4 : 0;
    } else if (c == 1 && other != o && !never_a_target(cat)) {
        const int32_t type = ld_s32(rdram, cls + ObjClassInfo::group);
        if (type == 3) code = 3;
        else if (call_u32(rdram, ctx, ovl1_func_80170240, {o, other}) != 0) code = (type == 1 || type == 6) ? 5 : 0xF;
    }
    ret_u32(ctx, code);
}
