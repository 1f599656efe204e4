// The game's C library: strings and memory. Byte at a time, as the game's own
// routines work; characters compare as unsigned bytes. A string or block that
// runs to the end of console memory ends there (console_strings.h).
#include "console_strings.h"
#include "translated_functions.h"

namespace {
using vesk::mem::usable_room;

// Copies a string with its terminating 0.
void copy_string(uint8_t* rdram, uint32_t dst, uint32_t src) {
    const uint64_t out = usable_room(dst);
    for (uint64_t i = 0; i < out; ++i) {
        const uint8_t c = string_byte(rdram, src + static_cast<uint32_t>(i));
        st_u8(rdram, dst + static_cast<uint32_t>(i), c);
        if (c == 0) break;
    }
}

// Compares at most n bytes.
int32_t compare(uint8_t* rdram, uint32_t p, uint32_t q, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t x = string_byte(rdram, p + static_cast<uint32_t>(i)), y = string_byte(rdram, q + static_cast<uint32_t>(i));
        if (x != y) return static_cast<int32_t>(x) - static_cast<int32_t>(y);
        if (x == 0) break;
    }
    return 0;
}
} // namespace

// strcpy
VESK_FUNC(func_80057170) {
    copy_string(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1));
    ret_u32(ctx, reg_u32(ctx, a0));
}

// strncpy that always terminates: at most n bytes, then a 0.
VESK_FUNC(func_800571A0) {
    uint32_t dst = reg_u32(ctx, a0), src = reg_u32(ctx, a1), n = reg_u32(ctx, a2);
    const uint64_t out = usable_room(dst);
    uint32_t i = 0;
    for (; i < n && i < out; ++i) {
        uint8_t c = string_byte(rdram, src + i);
        if (c == 0) break;
        st_u8(rdram, dst + i, c);
    }
    if (i < out) st_u8(rdram, dst + i, 0);
    ret_u32(ctx, reg_u32(ctx, a0));
}

// strcmp
VESK_FUNC(func_800571E0) { ret_s32(ctx, compare(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), UINT64_MAX)); }

// strncmp
VESK_FUNC(func_80057220) { ret_s32(ctx, compare(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2))); }

// strcat
VESK_FUNC(func_80057270) {
    uint32_t dst = reg_u32(ctx, a0), src = reg_u32(ctx, a1);
    const uint32_t end = string_length(rdram, dst);
    if (end < usable_room(dst)) copy_string(rdram, dst + end, src);
    ret_u32(ctx, reg_u32(ctx, a0));
}

// memmove: upward when the destination is below the source, else downward.
VESK_FUNC(func_80057370) {
    uint32_t dst = reg_u32(ctx, a0), src = reg_u32(ctx, a1);
    uint32_t n = in_memory(src, in_memory(dst, reg_u32(ctx, a2)));
    if (dst != src) {
        if (dst < src) {
            for (uint32_t i = 0; i < n; ++i) st_u8(rdram, dst + i, ld_u8(rdram, src + i));
        } else {
            for (uint32_t i = n; i > 0; --i) st_u8(rdram, dst + i - 1, ld_u8(rdram, src + i - 1));
        }
    }
    ret_u32(ctx, reg_u32(ctx, a0));
}

// memset
VESK_FUNC(func_80057400) {
    uint32_t dst = reg_u32(ctx, a0), n = in_memory(dst, reg_u32(ctx, a2));
    uint8_t v = static_cast<uint8_t>(reg_u32(ctx, a1));
    for (uint32_t i = 0; i < n; ++i) st_u8(rdram, dst + i, v);
    ret_u32(ctx, reg_u32(ctx, a0));
}

// strchr: the comparison comes first, so searching for 0 finds the terminator
// (a string that runs to the end of memory has none there: not found).
VESK_FUNC(func_8004A0A0) {
    uint32_t p = reg_u32(ctx, a0);
    uint8_t wanted = static_cast<uint8_t>(reg_u32(ctx, a1));
    for (uint64_t room = usable_room(p); room > 0; --room, ++p) {
        uint8_t c = ld_u8(rdram, p);
        if (c == wanted) {
            ret_u32(ctx, p);
            return;
        }
        if (c == 0) break;
    }
    ret_u32(ctx, 0);
}

// strlen
VESK_FUNC(func_8004A0D8) { ret_u32(ctx, string_length(rdram, reg_u32(ctx, a0))); }

// bcopy-style byte copy in ascending order, returning the destination.
VESK_FUNC(func_8004A0FC) {
    uint32_t dst = reg_u32(ctx, a0), src = reg_u32(ctx, a1);
    uint32_t n = in_memory(src, in_memory(dst, reg_u32(ctx, a2)));
    for (uint32_t i = 0; i < n; ++i) st_u8(rdram, dst + i, ld_u8(rdram, src + i));
    ret_u32(ctx, reg_u32(ctx, a0));
}
