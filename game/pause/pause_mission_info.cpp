// The mission's objective list and message log in the pause menu's right panel.
#include "records/engine.h"
#include "records/hud.h"
#include "records/pause.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t ring_write = 0x800B91E8;      // u32 address of the next free slot
constexpr uint32_t ring_start = 0x800B92B8;      // 64 x u16 text ids

constexpr uint32_t c_up = 0x0008, c_down = 0x0004, c_left = 0x0002, c_right = 0x0001;
constexpr uint32_t d_left = 0x0200, d_right = 0x0100;

void colour(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t g, uint32_t b) {
    call(rdram, ctx, func_800341B4, {r, g, b, 255u});
}

void clip(uint8_t* rdram, CpuContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    call(rdram, ctx, func_80034228, {x0, y0, x1, y1});
}

} // namespace

// Objective list; v0 = a0.
VESK_FUNC(ovl2_func_801119F8) {
    StackFrame frame(ctx, 0x40);
    const uint32_t rec = frame.at(0x20);
    const uint32_t p = reg_u32(ctx, a0);
    call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
    colour(rdram, ctx, 160, 160, 255);
    call(rdram, ctx, func_80033EA0, {0x14Au, 175, 45, 1});
    colour(rdram, ctx, 200, 200, 200);
    call(rdram, ctx, func_800341A0, {0x400u, 0x400u});

    // The scroll request lives only in this call's record: no request reaches
    // the texts, so the list does not scroll.
    uint32_t scroll = 0;
    int32_t y = 60, total = 0;
    const int32_t count = ld_s32(rdram, objectives::count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t e = objectives::list + 8 * static_cast<uint32_t>(i);
        const uint32_t rgb = ld_u32(rdram, e + 4);
        colour(rdram, ctx, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        clip(rdram, ctx, 150, 59, 469, 218);
        const uint32_t fields[8] = {174, static_cast<uint32_t>(y), 0, 40, 220, 0, scroll, 25};
        for (uint32_t k = 0; k < 8; ++k) st_u32(rdram, rec + 4 * k, fields[k]);
        const int32_t lines = call_s32(rdram, ctx, func_8003336C, {ld_u32(rdram, e), rec});
        total += lines;
        clip(rdram, ctx, 0, 0, 319, 255);
        scroll = 0;
        y += 9 * lines + 10;
    }
    const uint32_t held = ld_u16(rdram, engine::pad_data + 6 * ld_u8(rdram, Session::pausing_player));
    scroll = (held & c_up) ? 1 : ((held & c_down) && total >= 6) ? 2 : 0;
    st_u32(rdram, rec + 0x18, scroll);
    ret_u32(ctx, p);
}

// Message log; v0 = a0.
VESK_FUNC(ovl2_func_80111BD4) {
    StackFrame frame(ctx, 0x40);
    const uint32_t rec = frame.at(0x20);
    const uint32_t p = reg_u32(ctx, a0);
    const uint32_t w = ld_u32(rdram, ring_write);
    int32_t k = ld_s32(rdram, PauseVars::log_position);

    call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
    colour(rdram, ctx, 160, 160, 255);
    const uint32_t fields[8] = {175, 45, 1, 0, 240, 0, 0, 20};
    for (uint32_t i = 0; i < 8; ++i) st_u32(rdram, rec + 4 * i, fields[i]);
    call(rdram, ctx, func_8003336C, {0x14Bu, rec});
    colour(rdram, ctx, 200, 200, 200);
    call(rdram, ctx, func_8003424C, {174u, 70u, 320u, 200u});

    // An empty or just-wrapped ring has no message before its write pointer:
    // nothing is shown rather than the word before the array.
    const uint32_t slot = w - 2 * static_cast<uint32_t>(k) - 2;
    int32_t lines = 0;
    if (slot >= ring_start)
        lines = call_s32(rdram, ctx, func_800330B4,
                         {uint32_t(ld_u16(rdram, slot)), ld_u32(rdram, PauseVars::log_offset), 0u});

    const uint32_t player = ld_u8(rdram, Session::pausing_player);
    const uint32_t pressed = call_u32(rdram, ctx, ovl2_func_801132A4, {player});
    if (pressed & c_right) {
        if (w - 2 * static_cast<uint32_t>(k) >= ring_start + 4) {
            st_s32(rdram, PauseVars::log_position, ++k);
            st_s32(rdram, PauseVars::log_offset, 120);
            call(rdram, ctx, func_80036CB4, {0x5Du, 0u});
        }
    } else if (pressed & c_left) {
        if (k > 0) {
            st_s32(rdram, PauseVars::log_position, --k);
            st_s32(rdram, PauseVars::log_offset, 120);
            call(rdram, ctx, func_80036CB4, {0x5Du, 0u});
        }
    }

    const uint32_t pad = engine::pad_data + 6 * player;
    const uint32_t held = ld_u16(rdram, pad);
    const int32_t stick_x = ld_s8(rdram, pad + 2);
    const int32_t offset = ld_s32(rdram, PauseVars::log_offset);
    if ((held & d_left) || stick_x >= 7) {
        if (offset > 120) st_s32(rdram, PauseVars::log_offset, offset - 1);
    } else if (held & d_right) {
        if (lines >= 11) st_s32(rdram, PauseVars::log_offset, offset + 1);
    } else if (stick_x < -6 && lines >= 11) {
        st_s32(rdram, PauseVars::log_offset, offset + 1);
    }
    ret_u32(ctx, p);
}
