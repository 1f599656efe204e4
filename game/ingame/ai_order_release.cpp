// The controller of AI type 3: it lives for one frame, long enough to turn the
// unit's pending order into its current one; its destruction then clears that
// order, so the unit ends without controller and without order.
#include "translated_functions.h"

#include "records/ai.h"

namespace {
constexpr uint32_t descriptor = 0x801BE3A0;
constexpr uint32_t class_id = 3;
constexpr uint32_t factory = 0x80140A48;
} // namespace

// Registration.
VESK_FUNC(ovl1_func_80140980) { call(rdram, ctx, ovl1_func_801B4210, {descriptor, class_id, factory}); }

// Attach (slot 5): the base attach, then the pending order promoted.
VESK_FUNC(ovl1_func_801409B8) {
    const uint32_t unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8013A08C, {reg_u32(ctx, a0), reg_u32(ctx, a1), unit});
    call(rdram, ctx, ovl1_func_8016FE28, {unit});
}
