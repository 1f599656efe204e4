// The pause screen's input: newly pressed buttons, shared by all its readers
// within one retrace, and the four stick steps.
#include "records/engine.h"
#include "records/pause.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t ticks = FrameState::at + FrameState::ticks;
constexpr uint32_t retraces = FrameState::at + FrameState::retraces;

uint32_t pad(CpuContext* ctx) { return engine::pad_data + 6 * reg_u32(ctx, a0); }
int32_t stick_x(uint8_t* rdram, CpuContext* ctx) { return ld_s8(rdram, pad(ctx) + 2); }
int32_t stick_y(uint8_t* rdram, CpuContext* ctx) { return ld_s8(rdram, pad(ctx) + 3); }

// A step at most once every 21 ticks.
bool step_due(uint8_t* rdram, uint32_t last) {
    return ld_u32(rdram, last) + 20 < ld_u32(rdram, ticks);
}

void take_step(uint8_t* rdram, CpuContext* ctx, uint32_t last) {
    st_u32(rdram, last, ld_u32(rdram, ticks));
    ret_s32(ctx, 1);
}

// Up and down: one step per push.
void held_step(uint8_t* rdram, CpuContext* ctx, bool pushed, uint32_t last, uint32_t held) {
    if (!pushed) {
        st_u32(rdram, held, 0);
        ret_s32(ctx, 0);
        return;
    }
    if (step_due(rdram, last) && ld_u32(rdram, held) == 0) {
        st_u32(rdram, held, 1);
        take_step(rdram, ctx, last);
        return;
    }
    ret_s32(ctx, 0);
}

// Left and right repeat while the stick stays pushed.
void repeat_step(uint8_t* rdram, CpuContext* ctx, bool pushed, uint32_t last) {
    if (pushed && step_due(rdram, last)) {
        take_step(rdram, ctx, last);
        return;
    }
    ret_s32(ctx, 0);
}

} // namespace

// Buttons newly pressed on pad a0; nothing until every button was let go once.
VESK_FUNC(ovl2_func_801132A4) {
    const uint32_t b = ld_u16(rdram, pad(ctx));
    if (b == 0) st_u32(rdram, PauseVars::new_armed, 1);
    if (ld_u32(rdram, PauseVars::new_armed) == 0) {
        ret_s32(ctx, 0);
        return;
    }
    const uint32_t now = ld_u32(rdram, retraces);
    if (now == ld_u32(rdram, PauseVars::new_retrace)) {
        ret_u32(ctx, ld_u32(rdram, PauseVars::new_result));
        return;
    }
    st_u32(rdram, PauseVars::new_retrace, now);
    const uint32_t result = b & ~ld_u32(rdram, PauseVars::new_seen);
    st_u32(rdram, PauseVars::new_seen, b);
    st_u32(rdram, PauseVars::new_result, result);
    ret_u32(ctx, result);
}

// Stick left.
VESK_FUNC(ovl2_func_80113338) { repeat_step(rdram, ctx, stick_x(rdram, ctx) < -40, PauseVars::last_left); }

// Stick right.
VESK_FUNC(ovl2_func_8011339C) { repeat_step(rdram, ctx, stick_x(rdram, ctx) > 40, PauseVars::last_right); }

// Stick up.
VESK_FUNC(ovl2_func_80113400) {
    held_step(rdram, ctx, stick_y(rdram, ctx) > 40, PauseVars::last_up, PauseVars::up_held);
}

// Stick down.
VESK_FUNC(ovl2_func_8011347C) {
    held_step(rdram, ctx, stick_y(rdram, ctx) < -40, PauseVars::last_down, PauseVars::down_held);
}
