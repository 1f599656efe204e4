// Hardpoint view: when the player's vehicle carries an active camera mount
// (slot kind 0x3F) the element builds a second view from that mount, and the
// second world pass asks it for objects' attachment points.
#include <cstdint>

#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

constexpr uint32_t hp_at = 0x801C0AF0, hp_vtable = 0x80118190;
constexpr uint32_t o_view = 0x08, o_display = 0x184, o_built = 0x188, o_special = 0x18C;
constexpr uint32_t second_display = 0x800A4178;
constexpr uint32_t ws_slots = 0x18, ws_fitted = 0x2C, ws_active = 0x30;
constexpr uint32_t camera_mount = 0x3F;
constexpr uint32_t slot_usable = 0xE0 / 8, slot_visible = 0x38 / 8;

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + HudElement::vtable, hp_vtable);
    call(rdram, ctx, ovl1_func_8016446C, {e, 0u, static_cast<uint32_t>(-1)});
}

} // namespace

// Build the view (a0 element): the last active camera mount decides.
VESK_FUNC(ovl1_func_80162040) {
    const uint32_t e = reg_u32(ctx, a0);
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    if (p == 0) return;
    const uint32_t cls = ld_u32(rdram, p + GameObj::class_info);
    if (ld_s32(rdram, cls + ObjClassInfo::group) != 4) return;
    if (ai_virtual::unit_slot(rdram, ctx, p, slot_usable) != 1) return;
    const uint32_t ws = ld_u32(rdram, p + GameObj::weapons);
    if (ws == 0) return;
    st_u32(rdram, e + o_special, ld_u16(rdram, cls + 0x44) == 2 ? 1 : 0);
    StackFrame frame(ctx, 0x50);
    const uint32_t m = frame.at(0x18);
    for (uint32_t i = 0; i < 5; ++i) {
        if ((ld_u32(rdram, ws + ws_active) & (1u << i)) == 0) continue;
        // Active but not fitted: no object to look at.
        const uint32_t w = (ld_u32(rdram, ws + ws_fitted) & (1u << i)) ? ld_u32(rdram, ws + ws_slots + 4 * i) : 0;
        if (w == 0 || ld_u8(rdram, ld_u32(rdram, w) + 4) != camera_mount) continue;
        call(rdram, ctx, func_8003137C, {m, ld_u32(rdram, w + 8) + 0x18, w + 0x18});
        call(rdram, ctx, ovl1_func_8012A66C, {e + o_view, m});
        st_u32(rdram, e + o_built, 1);
        st_u32(rdram, ingame::zoom_input, 1);
    }
}

VESK_FUNC(ovl1_func_80162180) { construct(rdram, ctx, hp_at); }

VESK_FUNC(ovl1_func_801621C8) {
    st_u32(rdram, hp_at + HudElement::vtable, hp_vtable);
    call(rdram, ctx, ovl1_func_80163210, {hp_at, 2u});
}

// Attachment point (a0 result, a1 scene node): 1 when written. A node without
// an object has none.
VESK_FUNC(ovl1_func_801621F8) {
    const uint32_t out = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = ld_u32(rdram, node + 0x60);
    if (o == 0 || ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category) == 0x26) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t slot = static_cast<uint32_t>(divu32(sub32(o, GameObj::pool), GameObj::size).lo);
    if (ld_u32(rdram, ObjPool::in_use + 4 * slot) == 0 || ai_virtual::unit_slot(rdram, ctx, o, slot_visible) == 0 ||
        o == ld_u32(rdram, ObjPool::player)) {
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x50);
    const uint32_t m = frame.at(0x18);
    call(rdram, ctx, ovl1_func_8012948C, {m, node, 0u});
    call(rdram, ctx, ovl1_func_80126350, {m, node});
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, out + i, ld_u32(rdram, m + 0x24 + i));
    ret_u32(ctx, 1);
}

VESK_FUNC(ovl1_func_801622F8) {
    const uint32_t e = reg_u32(ctx, a0);
    if (ld_u32(rdram, e + o_built) != 0) st_u32(rdram, e + o_built, 0);
}

VESK_FUNC(ovl1_func_8016230C) { call(rdram, ctx, ovl1_func_801622F8, {hp_at}); }

VESK_FUNC(ovl1_func_8016232C) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + o_display, second_display);
    st_u32(rdram, e + o_built, 0);
}

VESK_FUNC(ovl1_func_80162340) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + HudElement::vtable, hp_vtable);
    call(rdram, ctx, ovl1_func_80163210, {e, reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_80162364) {
    const uint32_t e = reg_u32(ctx, a0);
    construct(rdram, ctx, e);
    ret_u32(ctx, e);
}
