#include "translated_functions.h"

#include "records/audio.h"
#include "records/engine.h"
#include "records/ingame.h"

namespace {

// The console's unsigned word to single: negative words go through a double
// with the correction constant added.
float unsigned_to_f32(uint8_t* rdram, uint32_t v, uint32_t fix) {
    if (static_cast<int32_t>(v) < 0)
        return static_cast<float>(static_cast<double>(static_cast<int32_t>(v)) + ld_f64(rdram, fix));
    return static_cast<float>(static_cast<int32_t>(v));
}

} // namespace

// Frame timer: turns the 10 ms tick count into the time step and game time.
VESK_FUNC(ovl1_func_801316C0) {
    st_u32(rdram, LevelTimer::frames, add32(ld_u32(rdram, LevelTimer::frames), 1));
    uint32_t t = ld_u32(rdram, FrameState::at + FrameState::ticks);
    uint32_t d = sub32(t, ld_u32(rdram, LevelTimer::last_tick));
    st_u32(rdram, LevelTimer::last_tick, t);
    st_u32(rdram, LevelTimer::delta, d);
    st_u32(rdram, LevelTimer::acc_b, add32(ld_u32(rdram, LevelTimer::acc_b), d));
    st_u32(rdram, LevelTimer::acc_a, add32(ld_u32(rdram, LevelTimer::acc_a), d));
    // a stall or a backwards count is 200 ticks, no tick at all is 1
    uint32_t clamped = d > 200 ? 200 : (d == 0 ? 1 : d);

    const float speed = ld_f32(rdram, ingame::speed);
    const float per_unit = ld_f32(rdram, LevelTimer::ticks_per_unit);
    float now = unsigned_to_f32(rdram, ld_u32(rdram, FrameState::at + FrameState::ticks), LevelTimer::unsigned_fix);
    st_f32(rdram, LevelTimer::game_time, speed * (now / per_unit));
    float step = (unsigned_to_f32(rdram, clamped, LevelTimer::unsigned_fix_step) / per_unit) * speed;
    st_f32(rdram, LevelTimer::step, step);
    if (step == 0.0f)
        st_f32(rdram, LevelTimer::rate, ld_f32(rdram, LevelTimer::rate_zero_step));
    else
        st_f32(rdram, LevelTimer::rate, ld_f32(rdram, LevelTimer::rate_numerator) / step);
    float secs = unsigned_to_f32(rdram, ld_u32(rdram, LevelTimer::acc_a) / 100u, LevelTimer::unsigned_fix);
    st_f32(rdram, LevelTimer::seconds, secs);
    ret_f32(ctx, secs);
}

// The frame counter (no caller in the game).
VESK_FUNC(ovl1_func_80131824) { ret_u32(ctx, ld_u32(rdram, LevelTimer::frames)); }

// Game time = tick count / 100.
VESK_FUNC(ovl1_func_80131834) {
    uint32_t q = ld_u32(rdram, FrameState::at + FrameState::ticks) / 100u;
    float g = unsigned_to_f32(rdram, q, LevelTimer::unsigned_fix);
    st_f32(rdram, LevelTimer::game_time, g);
    ret_f32(ctx, g);
}

// Restarts the level timer from the tick count now, with a0 in both accumulators.
VESK_FUNC(ovl1_func_8013188C) {
    uint32_t acc = reg_u32(ctx, a0);
    uint32_t t = ld_u32(rdram, FrameState::at + FrameState::ticks);
    st_u32(rdram, LevelTimer::last_tick, t);
    st_f32(rdram, LevelTimer::restart_tick, unsigned_to_f32(rdram, t, LevelTimer::restart_fix));
    st_u32(rdram, LevelTimer::acc_a, acc);
    st_u32(rdram, LevelTimer::acc_b, acc);
    st_u32(rdram, LevelTimer::restart_word, 0);
    call(rdram, ctx, ovl1_func_801316C0);
}

VESK_FUNC(ovl1_func_8013187C) {}
VESK_FUNC(ovl1_func_80131884) {}
VESK_FUNC(ovl1_func_801318F0) {}
