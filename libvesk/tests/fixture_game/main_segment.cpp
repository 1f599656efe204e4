// A handful of functions at real addresses of the game's sections.
#include "fixture_game.h"
#include "translated_functions.h"

CpuContext fixture_seen_ctx;
int fixture_calls = 0;

// The main segment's entry: records the registers it was called with.
VESK_FUNC(func_80028400) {
    fixture_seen_ctx = *ctx;
    ++fixture_calls;
    ret_u32(ctx, 0x1234);
}

// Calls a function this build does not have.
VESK_FUNC(func_80028410) { func_80028420(rdram, ctx); }

VESK_FUNC(func_80028430) {
    // a0 + a1, wrapped to 32 bits
    ret_u32(ctx, add32(reg_u32(ctx, a0), reg_u32(ctx, a1)));
}

VESK_HOST_FUNC(func_80028440) { ret_u32(ctx, 7); }

VESK_FUNC(func_80028450) { ret_u32(ctx, 1); }

// Stores a0 at console address a1.
VESK_FUNC(func_80028460) { st_u32(rdram, reg_u32(ctx, a1), reg_u32(ctx, a0)); }

// Calls the function at console address a0.
VESK_FUNC(func_80028470) {
    call_vram(rdram, ctx, reg_u32(ctx, a0));
    ret_u32(ctx, 0);
}

// Reads a word through the host pointer in a0 and a1 (high, low).
VESK_FUNC(func_80028480) {
    uintptr_t p = (static_cast<uintptr_t>(reg_u32(ctx, a0)) << 32) | reg_u32(ctx, a1);
    ret_u32(ctx, *reinterpret_cast<volatile uint32_t*>(p));
}
