// Host helpers of the setting and option pages, made of the game's own routines.
#include "frontend/option_widgets.h"

#include "records/engine.h"
#include "records/frontend.h"
#include "translated_functions.h"

namespace frontend {

uint32_t value_arrows(uint8_t* rdram, CpuContext* ctx, uint32_t dl) {
    const int32_t x = ld_s32(rdram, 0x8012D518), y = ld_s32(rdram, 0x8012D51C);
    dl = call_u32(rdram, ctx, ovl0_func_80125D10, {dl, x - 20, y - 12, 255u, 2u});
    return call_u32(rdram, ctx, ovl0_func_80125D10, {dl, 322 - x, y - 12, 255u, 1u});
}

void queue_value(uint8_t* rdram, CpuContext* ctx, uint32_t value) {
    StackFrame sf(ctx, 0x30);
    const uint32_t buf = sf.at(0x18);
    call(rdram, ctx, func_8004A130, {buf, 0x80110844u, value});
    call(rdram, ctx, ovl0_func_8012A300, {buf, call_u32(rdram, ctx, ovl0_func_8012B61C, {buf, 2u}), 170u, 2u});
}

uint32_t held_sample(uint8_t* rdram) {
    return ld_u32(rdram, FrameState::at + FrameState::retraces) % 3 == 0 ? ld_u16(rdram, engine::pad_data) : 0;
}

} // namespace frontend
