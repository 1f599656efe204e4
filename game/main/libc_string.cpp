// The game's C library: strings and memory. Byte at a time, as the game's own
// routines work; characters compare as unsigned bytes.
#include "translated_functions.h"

namespace {
// Copies a string with its terminating 0.
void copy_string(uint8_t* rdram, uint32_t dst, uint32_t src) {
    uint8_t c;
    do {
        c = ld_u8(rdram, src++);
        st_u8(rdram, dst++, c);
    } while (c != 0);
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
    uint32_t i = 0;
    for (; i < n; ++i) {
        uint8_t c = ld_u8(rdram, src + i);
        if (c == 0) break;
        st_u8(rdram, dst + i, c);
    }
    st_u8(rdram, dst + i, 0);
    ret_u32(ctx, reg_u32(ctx, a0));
}

// strcmp
VESK_FUNC(func_800571E0) {
    uint32_t p = reg_u32(ctx, a0), q = reg_u32(ctx, a1);
    for (;; ++p, ++q) {
        uint8_t x = ld_u8(rdram, p), y = ld_u8(rdram, q);
        if (x != y) {
            ret_s32(ctx, static_cast<int32_t>(x) - static_cast<int32_t>(y));
            return;
        }
        if (x == 0) break;
    }
    ret_s32(ctx, 0);
}

// strncmp
VESK_FUNC(func_80057220) {
    uint32_t p = reg_u32(ctx, a0), q = reg_u32(ctx, a1), n = reg_u32(ctx, a2);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t x = ld_u8(rdram, p + i), y = ld_u8(rdram, q + i);
        if (x != y) {
            ret_s32(ctx, static_cast<int32_t>(x) - static_cast<int32_t>(y));
            return;
        }
        if (x == 0) break;
    }
    ret_s32(ctx, 0);
}

// strcat
VESK_FUNC(func_80057270) {
    uint32_t dst = reg_u32(ctx, a0), src = reg_u32(ctx, a1);
    while (ld_u8(rdram, dst) != 0) ++dst;
    copy_string(rdram, dst, src);
    ret_u32(ctx, reg_u32(ctx, a0));
}

// memmove: upward when the destination is below the source, else downward.
VESK_FUNC(func_80057370) {
    uint32_t dst = reg_u32(ctx, a0), src = reg_u32(ctx, a1), n = reg_u32(ctx, a2);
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
    uint32_t dst = reg_u32(ctx, a0), n = reg_u32(ctx, a2);
    uint8_t v = static_cast<uint8_t>(reg_u32(ctx, a1));
    for (uint32_t i = 0; i < n; ++i) st_u8(rdram, dst + i, v);
    ret_u32(ctx, reg_u32(ctx, a0));
}

// strchr: the comparison comes first, so searching for 0 finds the terminator.
VESK_FUNC(func_8004A0A0) {
    uint32_t p = reg_u32(ctx, a0);
    uint8_t wanted = static_cast<uint8_t>(reg_u32(ctx, a1));
    for (;; ++p) {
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
VESK_FUNC(func_8004A0D8) {
    uint32_t p = reg_u32(ctx, a0), n = 0;
    while (ld_u8(rdram, p + n) != 0) ++n;
    ret_u32(ctx, n);
}

// bcopy-style byte copy in ascending order, returning the destination.
VESK_FUNC(func_8004A0FC) {
    uint32_t dst = reg_u32(ctx, a0), src = reg_u32(ctx, a1), n = reg_u32(ctx, a2);
    for (uint32_t i = 0; i < n; ++i) st_u8(rdram, dst + i, ld_u8(rdram, src + i));
    ret_u32(ctx, reg_u32(ctx, a0));
}
