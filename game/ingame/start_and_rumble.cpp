#include "translated_functions.h"

#include <cmath>

#include "records/audio.h"
#include "records/engine.h"
#include "records/ingame.h"

namespace {
constexpr uint16_t button_start = 0x1000;
constexpr uint16_t buttons_any = 0xD000; // A, B, START
} // namespace

// START handling for controllers 0..3: ends the attract demo or asks for a pause.
VESK_FUNC(ovl1_func_80123ECC) {
    for (uint32_t i = 0; i < 4; ++i) {
        uint16_t cur = ld_u16(rdram, engine::pad_data + 6 * i);
        uint16_t prev = ld_u16(rdram, engine::pad_previous + 2 * i);
        if (ld_u8(rdram, Session::demo) != 0) {
            if ((cur & buttons_any) != 0) st_u32(rdram, ingame::running, 0);
            continue;
        }
        if (!(cur & button_start) || (prev & button_start)) continue;
        if (call_u32(rdram, ctx, ovl1_func_80126340) != 0) continue;
        if (ld_s32(rdram, ingame::camera_mode) == 6) continue;
        if (ld_u32(rdram, FrameState::at + FrameState::ticks) < 251) continue;
        const bool split = ld_u8(rdram, Session::game_mode) == audio::four_players;
        if (split ? (ld_u8(rdram, Session::player_mask) & (1u << i)) == 0 : i != 0) continue;
        st_u8(rdram, Session::pause_request, 1);
        st_u8(rdram, Session::pausing_player, static_cast<uint8_t>(i));
        return;
    }
}

// Previous buttons of controller 0.
VESK_FUNC(ovl1_func_80124070) { ret_u32(ctx, ld_u16(rdram, engine::pad_previous)); }

// Rumble request: the stronger of the pending and the new strength stays.
VESK_FUNC(ovl1_func_8012401C) {
    uint32_t slot = ingame::rumble_slots + 4 * reg_u32(ctx, a0);
    float s = reg_f32_bits(ctx, a1);
    if (std::fabs(s) > std::fabs(ld_f32(rdram, slot))) st_f32(rdram, slot, s);
}

// Rumble output and decay; scripted camera shots send none.
VESK_FUNC(ovl1_func_8012408C) {
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t slot = ingame::rumble_slots + 4 * i;
        if (call_u32(rdram, ctx, ovl1_func_80126340) == 1) st_f32(rdram, slot, 0.0f);
        call(rdram, ctx, func_8002A354, {i, ld_u32(rdram, slot)});
        float v = ld_f32(rdram, slot);
        st_f32(rdram, slot, v > 0.0f ? v * ld_f32(rdram, ingame::rumble_decay) : 0.0f);
    }
}
