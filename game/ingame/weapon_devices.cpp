// Two charge-weapon devices: the view-mode device, which changes how the
// followed object's view is drawn, and the cloak device, which hides its
// owner from the weapons' target searches.
#include "ingame/weapon_common.h"

#include "records/ingame.h"
#include "records/scene.h"

namespace {

constexpr uint32_t focus_entry = 0x801BD2C4;    // u32 the camera's cached focus WorldEntry
constexpr uint32_t running = 0x9C;              // s32 the view-mode effect runs
constexpr uint32_t start_flash = 0x8011EC8C, stop_flash = 0x8011EC88;
constexpr uint32_t flag_cloaked = 0x400;

// Whether the camera follows the device's owner (the focus entry fetched when not cached yet).
bool followed(uint8_t* rdram, CpuContext* ctx, uint32_t inst) {
    uint32_t focus = ld_u32(rdram, focus_entry);
    if (focus == 0) {
        focus = call_u32(rdram, ctx, ovl1_func_80127B4C);
        st_u32(rdram, focus_entry, focus);
    }
    const uint32_t owner = ld_u32(rdram, inst + ChargeWeaponInstance::owner);
    // a device whose owner is not known yet is nobody's
    return owner != 0 && focus == ld_u32(rdram, owner + weapon_owner::world_entry);
}

void white_flash(uint8_t* rdram, CpuContext* ctx, uint32_t amount_at) {
    const uint32_t amount = ld_u32(rdram, amount_at);
    call(rdram, ctx, ovl1_func_8015B890, {FlashRec::at, amount, amount, 0xFFu, 0xFFu, 0xFFu});
}

uint32_t top(uint8_t* rdram, CpuContext* ctx) { return ld_u32(rdram, reg_u32(ctx, a0) + WeaponInstance::root); }

} // namespace

// View-mode device: effect active, start, each frame, stop.
VESK_FUNC(ovl1_func_801ACAF4) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + running)); }

VESK_FUNC(ovl1_func_801ACA68) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_s32(rdram, inst + running, 1);
    if (followed(rdram, ctx, inst)) white_flash(rdram, ctx, start_flash);
}

VESK_FUNC(ovl1_func_801ACA08) {
    st_s32(rdram, ingame::no_sorted_list, followed(rdram, ctx, reg_u32(ctx, a0)) ? 1 : 0);
}

VESK_FUNC(ovl1_func_801AC978) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_s32(rdram, inst + running, 0);
    if (followed(rdram, ctx, inst)) {
        st_s32(rdram, ingame::no_sorted_list, 0);
        white_flash(rdram, ctx, stop_flash);
    }
}

// Cloak device: the top node's cloak bit is the effect's state.
VESK_FUNC(ovl1_func_801ACDE8) {
    ret_u32(ctx, (ld_u32(rdram, top(rdram, ctx) + SceneNode::flags) & flag_cloaked) != 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_801ACD98) {
    const uint32_t t = top(rdram, ctx);
    call(rdram, ctx, ovl1_func_8012917C, {t, SceneNode::flag_no_marking});
    const uint32_t f = ld_u32(rdram, t + SceneNode::flags);
    st_u32(rdram, t + SceneNode::flags, (f & ~SceneNode::flag_no_marking) | flag_cloaked);
}

VESK_FUNC(ovl1_func_801ACD58) {
    const uint32_t t = top(rdram, ctx);
    call(rdram, ctx, ovl1_func_801291F0, {t, SceneNode::flag_no_marking});
    st_u32(rdram, t + SceneNode::flags, ld_u32(rdram, t + SceneNode::flags) & ~flag_cloaked);
}
