// The command HUD element: its static construction with the panel layout,
// the ordinary constructor and destructor, small methods and accessors, and
// the text, character, colour and sound routines the HUD panels share.
#include "translated_functions.h"

#include "records/hud.h"

namespace {

using C = CommandHud;
constexpr uint32_t modes[] = {0, 2, 1, 7, 3};
constexpr uint32_t add_modifier = HudInputFlags::at + HudInputFlags::add_modifier;

// Menu cleared with no current slot, enrolled with key 1.
void construct(uint8_t* rdram, CpuContext* ctx, uint32_t hud) {
    call(rdram, ctx, ovl1_func_80163080, {hud});
    st_u32(rdram, hud + HudElement::vtable, C::vtable_address);
    call(rdram, ctx, ovl1_func_80160B7C, {hud + C::menu});
    st_s32(rdram, hud + C::menu + CommandMenu::current, -1);
    for (uint32_t m : modes) call(rdram, ctx, ovl1_func_8016446C, {hud, m, 1u});
}

int32_t mid_y(uint8_t* rdram, uint32_t rect) { return (ld_s32(rdram, rect + 4) + ld_s32(rdram, rect + 12)) / 2; }

} // namespace

// Static construction of the instance, with the panel's anchors and rectangle.
VESK_FUNC(ovl1_func_8015FB08) {
    using namespace command_hud;
    construct(rdram, ctx, C::at);
    st_u32(rdram, link_bytes, ld_u32(rdram, link_source));
    st_u16(rdram, header_anchor, static_cast<uint16_t>(ld_u32(rdram, header_rect))); // the low halfword of x0
    st_s16(rdram, header_anchor + 2, static_cast<int16_t>(mid_y(rdram, header_rect)));
    for (uint32_t i = 0; i < buttons; ++i) {
        const uint32_t rect = button_rects + 16 * i, anchor = button_anchors + 4 * i;
        st_u32(rdram, anchor, 0);
        const int32_t x = ld_s32(rdram, rect) + (i == 10 ? 0 : 6);
        st_s16(rdram, anchor, static_cast<int16_t>(x));
        st_s16(rdram, anchor + 2, static_cast<int16_t>(mid_y(rdram, rect)));
    }
    const uint32_t close = ld_u32(rdram, close_rect);
    st_u32(rdram, panel_rect + 0, ld_u32(rdram, header_rect + 0));
    st_u32(rdram, panel_rect + 4, ld_u32(rdram, header_rect + 4));
    st_u32(rdram, panel_rect + 8, ld_u32(rdram, close + 8));
    st_u32(rdram, panel_rect + 12, ld_u32(rdram, close + 12));
}

VESK_FUNC(ovl1_func_8015FFA8) {
    st_u32(rdram, C::at + HudElement::vtable, C::vtable_address);
    call(rdram, ctx, ovl1_func_80163210, {C::at, 2u});
}

// The drawing method: the frame routine on the instance, whatever object it was called for.
VESK_FUNC(ovl1_func_8015FFD8) { call(rdram, ctx, ovl1_func_8015C2A8, {C::at}); }
VESK_FUNC(ovl1_func_8015FFF8) { call(rdram, ctx, ovl1_func_8015C120, {C::at}); }

// Load of the groups from the level object stream: the counts, then the handles.
VESK_FUNC(ovl1_func_80160018) {
    const uint32_t hud = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    uint32_t ok = 0;
    if (call_u32(rdram, ctx, ovl1_func_80198260, {stream, hud + C::group_counts, 16u}) != 0)
        ok = call_u32(rdram, ctx, ovl1_func_80198260, {stream, hud + C::groups, 0x5A0u}) != 0 ? 1 : 0;
    ret_u32(ctx, ok);
}

// The command for the pointer: none while the add modifier is held.
VESK_FUNC(ovl1_func_80160074) {
    ret_u32(ctx, ld_u8(rdram, add_modifier) != 0 ? 0 : ld_u32(rdram, reg_u32(ctx, a0) + C::command));
}

VESK_FUNC(ovl1_func_801607C4) {
    for (uint32_t i = 12; i-- > 0;) st_u8(rdram, command_hud::row_flags + i, 0);
}

// Group reset: the selection goes, the groups' handles stay, their counts become 0.
VESK_FUNC(ovl1_func_801607EC) {
    const uint32_t hud = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80160494, {hud});
    for (uint32_t g = 4; g-- > 0;) st_s32(rdram, hud + C::group_counts + 4 * g, 0);
}

// Caption a1 for a2 (times four) frames, centred on x = 160.
VESK_FUNC(ovl1_func_80160828) {
    const uint32_t hud = reg_u32(ctx, a0), number = reg_u32(ctx, a1), duration = reg_u32(ctx, a2);
    const uint32_t text = ld_u32(rdram, command_hud::caption_texts + 4 * number);
    const int32_t glyphs = call_s32(rdram, ctx, func_80033FA0, {text});
    st_u32(rdram, hud + C::caption_timer, mul32(4, duration));
    st_s32(rdram, hud + C::caption_box + 4, 203);
    st_s32(rdram, hud + C::caption_box + 12, 217);
    st_u32(rdram, hud + C::caption_text, text);
    const int32_t h = static_cast<int32_t>(add32(mul32(3, static_cast<uint32_t>(glyphs)), 3) & 0x7FFFFFFFu);
    st_s32(rdram, hud + C::caption_box + 0, 160 - h);
    st_s32(rdram, hud + C::caption_box + 8, 160 + h);
}

VESK_FUNC(ovl1_func_801608BC) {
    const uint32_t hud = reg_u32(ctx, a0);
    st_u32(rdram, hud + HudElement::vtable, C::vtable_address);
    call(rdram, ctx, ovl1_func_80163210, {hud, reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_801608E0) {
    const uint32_t hud = reg_u32(ctx, a0);
    construct(rdram, ctx, hud);
    ret_u32(ctx, hud);
}

// Text-bank string a0 at (a1, a2); -1 queues nothing.
VESK_FUNC(ovl1_func_80160980) {
    const int32_t text = reg_s32(ctx, a0);
    if (text == -1) return;
    call(rdram, ctx, func_80033EA0,
         {text, static_cast<int32_t>(static_cast<int16_t>(reg_u32(ctx, a1))),
          static_cast<int32_t>(static_cast<int16_t>(reg_u32(ctx, a2))), reg_u32(ctx, a3) & 0xFFu});
}

// One character a0 in white at (a1, a2); -1 queues nothing.
VESK_FUNC(ovl1_func_801609B4) {
    const int32_t c = reg_s32(ctx, a0);
    const uint32_t x = reg_u32(ctx, a1), y = reg_u32(ctx, a2), byte = reg_u32(ctx, a3);
    StackFrame frame(ctx, 0x28);
    const uint32_t buffer = frame.at(0x18);
    st_u32(rdram, buffer, ld_u32(rdram, command_hud::char_template));
    if (c == -1) {
        st_u8(rdram, buffer, 0xFF);
        return;
    }
    st_u8(rdram, buffer, static_cast<uint8_t>(c));
    call(rdram, ctx, func_800341B4, {255u, 255u, 255u, 255u});
    call(rdram, ctx, func_80032DE4,
         {buffer, static_cast<int32_t>(static_cast<int16_t>(x)), static_cast<int32_t>(static_cast<int16_t>(y)), byte});
}

// Sound effect a0 from bank 0 at volume 30.
VESK_FUNC(ovl1_func_80160A4C) { call(rdram, ctx, func_800354CC, {reg_u32(ctx, a0), 0u, 30u, 0u, 0u}); }

// The 2D draw colour from a colour word, opaque.
VESK_FUNC(ovl1_func_80160A74) {
    const uint32_t c = reg_u32(ctx, a0);
    call(rdram, ctx, func_800341B4, {(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu, 255u});
}

VESK_FUNC(ovl1_func_80160AE8) { ret_u32(ctx, reg_u32(ctx, a0) + C::selection); }
VESK_FUNC(ovl1_func_80160AF0) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + C::count)); }
VESK_FUNC(ovl1_func_80160AFC) { ret_u32(ctx, add32(ld_u32(rdram, reg_u32(ctx, a0) + C::page), 1)); }

// Clears the eleven slots of a menu.
VESK_FUNC(ovl1_func_80160B7C) {
    const uint32_t menu = reg_u32(ctx, a0);
    for (uint32_t i = 0; i < CommandMenu::slots; ++i) call(rdram, ctx, ovl1_func_80160B08, {menu, i, 0u, 0u});
    set_reg(ctx, a0, menu);
}
