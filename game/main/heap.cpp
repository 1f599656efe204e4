// The game's default heap: blocks with 8-byte headers (next, size with bit 31
// for "in use") in one address-ordered list; best fit with splitting.
#include "translated_functions.h"

namespace {

constexpr uint32_t default_heap_handle = 0x800582E0;
constexpr uint32_t in_use = 0x80000000u;

uint32_t hdr_next(uint8_t* rdram, uint32_t h) { return ld_u32(rdram, h); }
uint32_t hdr_size(uint8_t* rdram, uint32_t h) { return ld_u32(rdram, h + 4); }
void set_hdr(uint8_t* rdram, uint32_t h, uint32_t next, uint32_t size) {
    st_u32(rdram, h, next);
    st_u32(rdram, h + 4, size);
}

} // namespace

// Initialise an arena: one free block at the first 8-aligned address.
VESK_FUNC(func_8002C640) {
    uint32_t base = reg_u32(ctx, a0), len = reg_u32(ctx, a1);
    uint32_t h = (base + 7) & ~7u;
    set_hdr(rdram, h, 0, len - (h - base) - 8);
    ret_u32(ctx, h);
}

// Initialise the default heap.
VESK_FUNC(func_8002C594) {
    func_8002C640(rdram, ctx);
    st_u32(rdram, default_heap_handle, reg_u32(ctx, v0));
    ret_u32(ctx, 0);
}

// Allocate from an arena: best fit, lowest address among equals, exact fit stops the walk.
// A rounded size of 2 GiB or more fits no free block: the console's signed
// compare would take an in-use block (its size reads negative) and clear it,
// so only free blocks at least as large are candidates.
VESK_FUNC(func_8002C664) {
    uint32_t handle = reg_u32(ctx, a0);
    uint32_t n = (reg_u32(ctx, a1) + 7) & ~7u;
    if (n == 0) {
        ret_u32(ctx, 0);
        return;
    }
    uint32_t best = 0, best_size = 0xFFFFFFFFu;
    for (uint32_t b = handle; b != 0; b = hdr_next(rdram, b)) {
        uint32_t size = hdr_size(rdram, b);
        if (!(size & in_use) && size >= n && size < best_size) {
            best = b;
            best_size = size;
        }
        if (best_size == n) break;
    }
    if (best == 0) {
        ret_u32(ctx, 0);
        return;
    }
    if (best_size >= n + 16) {
        uint32_t split = best + 8 + n;
        set_hdr(rdram, split, hdr_next(rdram, best), best_size - n - 8);
        set_hdr(rdram, best, split, n | in_use);
    } else {
        st_u32(rdram, best + 4, best_size | in_use);
    }
    uint32_t clear = (n / 16) * 16;
    for (uint32_t i = 0; i < clear; i += 4) st_u32(rdram, best + 8 + i, 0);
    ret_u32(ctx, best + 8);
}

// Free into an arena: 0 freed, 1 refused (null or not in use).
VESK_FUNC(func_8002C744) {
    uint32_t handle = reg_u32(ctx, a0), addr = reg_u32(ctx, a1);
    if (addr == 0) {
        ret_u32(ctx, 1);
        return;
    }
    uint32_t h = addr - 8;
    if (!(hdr_size(rdram, h) & in_use)) {
        ret_u32(ctx, 1);
        return;
    }
    uint32_t size = hdr_size(rdram, h) & ~in_use;
    uint32_t next = hdr_next(rdram, h);
    if (next != 0 && !(hdr_size(rdram, next) & in_use)) {
        size += 8 + hdr_size(rdram, next);
        next = hdr_next(rdram, next);
    }
    uint32_t pred = 0;
    for (uint32_t w = handle; w != 0; w = hdr_next(rdram, w)) {
        if (hdr_next(rdram, w) == h) {
            pred = w;
            break;
        }
        if (h < w) break;
    }
    if (pred != 0 && !(hdr_size(rdram, pred) & in_use))
        set_hdr(rdram, pred, next, hdr_size(rdram, pred) + 8 + size);
    else
        set_hdr(rdram, h, next, size);
    ret_u32(ctx, 0);
}

// malloc on the default heap
VESK_FUNC(func_8002C5CC) { call(rdram, ctx, func_8002C664, {ld_u32(rdram, default_heap_handle), reg_u32(ctx, a0)}); }

// free on the default heap
VESK_FUNC(func_8002C5F4) { call(rdram, ctx, func_8002C744, {ld_u32(rdram, default_heap_handle), reg_u32(ctx, a0)}); }

// calloc-style count x size (not cleared beyond what the allocator clears)
VESK_FUNC(func_8002C61C) { call(rdram, ctx, func_8002C5CC, {mul32(reg_u32(ctx, a0), reg_u32(ctx, a1))}); }

// realloc: in place when the block (with a free successor) is big enough.
// A new size of 2 GiB or more, or one that rounds past 4 GiB to 0, takes the
// moving path, whose allocation fails: 0, and the block stays as it was (the
// console's signed compare would keep it in place and let its header claim the
// free rest of the heap).
VESK_FUNC(func_8002C480) {
    uint32_t addr = reg_u32(ctx, a0), count = reg_u32(ctx, a1);
    if (addr == 0) {
        call(rdram, ctx, func_8002C5CC, {count});
        return;
    }
    if (count == 0) {
        call(rdram, ctx, func_8002C5F4, {addr});
        ret_u32(ctx, 0);
        return;
    }
    uint32_t n = (count + 7) & ~7u; // 0 here: the count wrapped past 4 GiB
    uint32_t h = addr - 8;
    uint32_t old_size = hdr_size(rdram, h);
    if (!(old_size & in_use)) {
        ret_u32(ctx, 0);
        return;
    }
    uint32_t avail = old_size & ~in_use;
    uint32_t next = hdr_next(rdram, h);
    if (next != 0 && !(hdr_size(rdram, next) & in_use)) {
        avail += 8 + hdr_size(rdram, next);
        next = hdr_next(rdram, next);
    }
    if (avail < n || n == 0) {
        uint32_t moved = call_u32(rdram, ctx, func_8002C5CC, {n});
        if (moved == 0) {
            ret_u32(ctx, 0);
            return;
        }
        call(rdram, ctx, func_8004A0FC, {moved, addr, old_size & ~in_use});
        call(rdram, ctx, func_8002C5F4, {addr});
        ret_u32(ctx, moved);
        return;
    }
    if (avail > n + 16) {
        uint32_t f = addr + n;
        set_hdr(rdram, f, next, avail - n - 8);
        set_hdr(rdram, h, f, n | in_use);
    } else {
        set_hdr(rdram, h, next, avail | in_use);
    }
    ret_u32(ctx, addr);
}
