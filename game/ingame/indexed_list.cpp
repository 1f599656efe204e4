// The indexed list: a heap-allocated doubly linked list of words with a cached
// position, so that sequential indexing costs one step per call.
#include "translated_functions.h"

namespace {

// Header (20 bytes) and node (12 bytes).
constexpr uint32_t cursor = 0x00;      // s32 index of the cursor node, -999 when none
constexpr uint32_t cursor_node = 0x04; // u32
constexpr uint32_t count = 0x08;       // s32
constexpr uint32_t head = 0x0C;        // u32
constexpr uint32_t tail = 0x10;        // u32
constexpr uint32_t header_size = 20;
constexpr uint32_t value = 0x00, next = 0x04, prev = 0x08, node_size = 12;
constexpr int32_t no_cursor = -999;

uint32_t heap(uint8_t* rdram, CpuContext* ctx, uint32_t size) { return call_u32(rdram, ctx, func_8002C5CC, {size}); }
void release(uint8_t* rdram, CpuContext* ctx, uint32_t p) { call(rdram, ctx, func_8002C5F4, {p}); }

void reset_cursor(uint8_t* rdram, uint32_t l) {
    st_s32(rdram, l + cursor, no_cursor);
    st_u32(rdram, l + cursor_node, 0);
}

void make_empty(uint8_t* rdram, uint32_t l) {
    reset_cursor(rdram, l);
    st_s32(rdram, l + count, 0);
    st_u32(rdram, l + head, 0);
    st_u32(rdram, l + tail, 0);
}

void add_count(uint8_t* rdram, uint32_t l, int32_t d) { st_s32(rdram, l + count, ld_s32(rdram, l + count) + d); }

// Node i, through the cursor's neighbours when it is next to the cursor; 0 out of range.
uint32_t seek(uint8_t* rdram, uint32_t l, int32_t i, bool cursor_itself) {
    if (i < 0 || i >= ld_s32(rdram, l + count)) return 0;
    const int32_t c = ld_s32(rdram, l + cursor);
    const uint32_t cn = ld_u32(rdram, l + cursor_node);
    uint32_t n;
    if (i == c - 1) {
        n = ld_u32(rdram, cn + prev);
    } else if (i == c + 1) {
        n = ld_u32(rdram, cn + next);
    } else if (cursor_itself && i == c) {
        n = cn;
    } else {
        n = ld_u32(rdram, l + head);
        for (int32_t k = 0; k < i; ++k) n = ld_u32(rdram, n + next);
    }
    st_s32(rdram, l + cursor, i);
    st_u32(rdram, l + cursor_node, n);
    return n;
}

// A new node holding v at one end of l: end is head or tail, inward the link
// towards the rest of the list, outward the one that stays 0. Without a node
// (the default heap is exhausted) the list stays as it was and 0 returns.
uint32_t link_end(uint8_t* rdram, CpuContext* ctx, uint32_t l, uint32_t v, uint32_t end, uint32_t inward, uint32_t outward) {
    const uint32_t n = heap(rdram, ctx, node_size);
    if (n == 0) return 0;
    const uint32_t old = ld_u32(rdram, l + end);
    st_u32(rdram, n + value, v);
    st_u32(rdram, n + inward, old);
    st_u32(rdram, n + outward, 0);
    reset_cursor(rdram, l);
    st_u32(rdram, l + end, n);
    if (old == 0) st_u32(rdram, l + (end == head ? tail : head), n);
    else st_u32(rdram, old + outward, n);
    add_count(rdram, l, 1);
    return n;
}

} // namespace

// A new empty list.
VESK_FUNC(ovl1_func_8012B10C) {
    const uint32_t l = heap(rdram, ctx, header_size);
    if (l != 0) make_empty(rdram, l);
    ret_u32(ctx, l);
}

// Makes a0 an empty list in place.
VESK_FUNC(ovl1_func_8012B0F0) {
    make_empty(rdram, reg_u32(ctx, a0));
    ret_s32(ctx, no_cursor);
}

// Frees every node and leaves the header empty.
VESK_FUNC(ovl1_func_8012B140) {
    const uint32_t l = reg_u32(ctx, a0);
    uint32_t n = ld_u32(rdram, l + head);
    for (int32_t k = ld_s32(rdram, l + count); k > 0; --k) {
        const uint32_t following = ld_u32(rdram, n + next);
        release(rdram, ctx, n);
        n = following;
    }
    make_empty(rdram, l);
}

// Frees the nodes and the header.
VESK_FUNC(ovl1_func_8012B1B8) {
    const uint32_t l = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8012B140, {l});
    release(rdram, ctx, l);
}

// Prepends a1.
VESK_FUNC(ovl1_func_8012B238) { ret_u32(ctx, link_end(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), head, next, prev)); }

// Appends a1.
VESK_FUNC(ovl1_func_8012B2C4) { ret_u32(ctx, link_end(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), tail, prev, next)); }

// Unlinks and frees node a1.
VESK_FUNC(ovl1_func_8012B354) {
    const uint32_t l = reg_u32(ctx, a0), n = reg_u32(ctx, a1);
    reset_cursor(rdram, l);
    const uint32_t nx = ld_u32(rdram, n + next), pv = ld_u32(rdram, n + prev);
    if (n == ld_u32(rdram, l + head)) {
        if (n == ld_u32(rdram, l + tail)) st_u32(rdram, l + tail, 0);
        st_u32(rdram, l + head, nx);
        if (nx != 0) st_u32(rdram, nx + prev, 0);
    } else if (n == ld_u32(rdram, l + tail)) {
        st_u32(rdram, l + tail, pv);
        if (pv != 0) st_u32(rdram, pv + next, 0);
    } else {
        if (pv != 0) st_u32(rdram, pv + next, nx);
        if (nx != 0) st_u32(rdram, nx + prev, pv);
    }
    release(rdram, ctx, n);
    add_count(rdram, l, -1);
}

// Removes the first node holding a1; v0 = 1 when there was one.
VESK_FUNC(ovl1_func_8012B410) {
    const uint32_t l = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    for (uint32_t n = ld_u32(rdram, l + head); n != 0; n = ld_u32(rdram, n + next)) {
        if (ld_u32(rdram, n + value) == v) {
            call(rdram, ctx, ovl1_func_8012B354, {l, n});
            ret_s32(ctx, 1);
            return;
        }
    }
    ret_s32(ctx, 0);
}

// Removes every node holding a1; v0 = how many.
VESK_FUNC(ovl1_func_8012B518) {
    const uint32_t l = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    int32_t removed = 0;
    for (uint32_t n = ld_u32(rdram, l + head); n != 0;) {
        const uint32_t following = ld_u32(rdram, n + next);
        if (ld_u32(rdram, n + value) == v) {
            call(rdram, ctx, ovl1_func_8012B354, {l, n});
            ++removed;
        }
        n = following;
    }
    ret_s32(ctx, removed);
}

// Value of node a1, 0 out of range.
VESK_FUNC(ovl1_func_8012B62C) {
    const uint32_t n = seek(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1), false);
    ret_u32(ctx, n != 0 ? ld_u32(rdram, n + value) : 0);
}

// v0 = 1 when one of the first count nodes holds a1.
VESK_FUNC(ovl1_func_8012B6B8) {
    const uint32_t l = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    uint32_t n = ld_u32(rdram, l + head);
    for (int32_t k = ld_s32(rdram, l + count); k > 0; --k, n = ld_u32(rdram, n + next)) {
        if (ld_u32(rdram, n + value) == v) {
            ret_s32(ctx, 1);
            return;
        }
    }
    ret_s32(ctx, 0);
}

// Node a1 itself, 0 out of range.
VESK_FUNC(ovl1_func_8012B704) { ret_u32(ctx, seek(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1), true)); }

// Index of the first node holding a1, -1 when none.
VESK_FUNC(ovl1_func_8012B7A0) {
    const uint32_t l = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    int32_t i = 0;
    for (uint32_t n = ld_u32(rdram, l + head); n != 0; n = ld_u32(rdram, n + next), ++i) {
        if (ld_u32(rdram, n + value) == v) {
            ret_s32(ctx, i);
            return;
        }
    }
    ret_s32(ctx, -1);
}

// A zeroed 12-byte block.
VESK_FUNC(ovl1_func_8012B7D4) {
    const uint32_t b = heap(rdram, ctx, node_size);
    if (b != 0)
        for (uint32_t i = 0; i < node_size; i += 4) st_u32(rdram, b + i, 0);
    ret_u32(ctx, b);
}
