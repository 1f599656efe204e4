// What the game's object code needs from the main segment: constructor tables,
// the allocation and release operators and the out-of-memory handler word.
#include "nuvoline/error.h"
#include "translated_functions.h"

namespace {
constexpr uint32_t oom_handler_word = 0x8006C040;
constexpr uint32_t default_oom_handler = 0x8003C330;
} // namespace

// Run a constructor table [a0, a1): non-zero words are called by address.
VESK_FUNC(func_8003C240) {
    uint32_t cursor = reg_u32(ctx, a0), end = reg_u32(ctx, a1);
    while (static_cast<int32_t>(cursor) < static_cast<int32_t>(end)) {
        uint32_t fn = ld_u32(rdram, cursor);
        cursor += 4;
        if (fn != 0) call_vram(rdram, ctx, fn);
    }
}

// operator new: never returns 0; calls the out-of-memory handler until memory comes.
VESK_FUNC(func_8003C2A0) {
    uint32_t handler = ld_u32(rdram, oom_handler_word);
    if (handler == 0) handler = default_oom_handler;
    uint32_t count = reg_u32(ctx, a0);
    if (count == 0) count = 1;
    for (;;) {
        if (call_u32(rdram, ctx, func_8002C5CC, {count}) != 0) return;
        call_vram(rdram, ctx, handler);
    }
}

// operator new[]
VESK_FUNC(func_8003C310) { func_8003C2A0(rdram, ctx); }

// operator delete
VESK_FUNC(func_8003C380) {
    if (reg_u32(ctx, a0) != 0) func_8002C5F4(rdram, ctx);
}

// Install an out-of-memory handler (0 for the default); returns the old word.
VESK_FUNC(func_8003C354) {
    uint32_t old = ld_u32(rdram, oom_handler_word);
    uint32_t handler = reg_u32(ctx, a0);
    st_u32(rdram, oom_handler_word, handler != 0 ? handler : default_oom_handler);
    ret_u32(ctx, old);
}

// The default out-of-memory handler: two direct calls into the module area.
// The allocator retries for as long as the handler returns, and outside a
// level nothing frees memory meanwhile: say so and end rather than hang, as
// the level's own handler does.
VESK_FUNC(func_8003C330) {
    call(rdram, ctx, ovl1_func_8011F9A8, {2, 0x80028A40u, 34});
    call(rdram, ctx, ovl0_func_8011F9A0, {0xFFFFFFFFu});
    nuvoline::show_error_message("The game ran out of game memory: its default heap has no block left.");
    NUVOLINE_FATAL_EXIT(1);
}

// A second entry one instruction before the default handler.
VESK_FUNC(func_8003C32C) { func_8003C330(rdram, ctx); }

VESK_FUNC(func_8003C3A0) {}
