// The pause menu's header: the players and their counts in four-player mode
// (the pausing player's line pulses), the kept value in game mode 1.
#include "main/math_common.h"
#include "records/audio.h"
#include "records/engine.h"
#include "records/pause.h"
#include "records/session.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t number_format = 0x80110DF8;
constexpr uint32_t pulse = 0x80110E08; // four float constants

void grey(uint8_t* rdram, CpuContext* ctx, uint32_t g) { call(rdram, ctx, func_800341B4, {g, g, g, 255u}); }

void literal_number(uint8_t* rdram, CpuContext* ctx, uint32_t buf, int32_t n, int32_t x, int32_t y) {
    call(rdram, ctx, func_8004A130, {buf, number_format, n});
    call(rdram, ctx, func_80032DE4, {buf, x, y, 1});
}

int32_t player_width(uint8_t* rdram, CpuContext* ctx) { return call_s32(rdram, ctx, func_80033FFC, {0xDu, 1u}); }

} // namespace

// Header; v0 = a0.
VESK_FUNC(ovl2_func_80111E04) {
    StackFrame frame(ctx, 0x40);
    const uint32_t buf = frame.at(0x18);
    const uint32_t p = reg_u32(ctx, a0);
    call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
    grey(rdram, ctx, 200);
    const uint8_t mode = ld_u8(rdram, Session::game_mode);
    if (mode == 4) {
        const uint32_t player = ld_u8(rdram, Session::pausing_player);
        grey(rdram, ctx, ld_u32(rdram, PauseVars::header_grey) & 0xFF);
        call(rdram, ctx, func_80033EA0, {0xDu, 180, 55, 1});
        literal_number(rdram, ctx, buf, static_cast<int32_t>(player + 1), 188 + player_width(rdram, ctx), 55);

        // The grey level of the next frame.
        const uint32_t r = ld_u32(rdram, FrameState::at + FrameState::retraces) % 45u;
        const float angle = static_cast<float>(r) * ld_f32(rdram, pulse) * ld_f32(rdram, pulse + 4) /
                            ld_f32(rdram, pulse + 8);
        const float s = gmath::sin_of(rdram, ctx, angle);
        st_s32(rdram, PauseVars::header_grey, trunc_to_s32(ld_f32(rdram, pulse + 12) * s));

        grey(rdram, ctx, 200);
        int32_t y = 80;
        const uint8_t mask = ld_u8(rdram, Session::player_mask);
        for (uint32_t i = 0; i < 4; ++i) {
            if (!(mask & (1u << i))) continue;
            call(rdram, ctx, func_80033EA0, {0xDu, 180, y, 1});
            literal_number(rdram, ctx, buf, static_cast<int32_t>(i + 1), 186 + player_width(rdram, ctx), y);
            literal_number(rdram, ctx, buf, ld_u16(rdram, Session::player_counts + 2 * i), 260, y);
            y += 20;
        }
    } else if (mode == 1) {
        call(rdram, ctx, func_80033EA0, {0x147u, 220, 50, 1});
        literal_number(rdram, ctx, buf, trunc_to_s32(ld_f32(rdram, Session::mission_score)), 230, 80);
    }
    ret_u32(ctx, p);
}
