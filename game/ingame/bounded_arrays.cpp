// Integer vectors and matrices with arbitrary index bounds: the block handed
// out is offset so that element i sits at base + 4 * i.
#include "translated_functions.h"

namespace {
constexpr uint32_t workspace_made = 0x801BDB50; // u32
constexpr uint32_t workspace = 0x80284BA0;
constexpr uint32_t ws_columns = 0x0, ws_work_a = 0x4, ws_matrix = 0x8, ws_rows = 0xC, ws_work_b = 0x10, ws_work_c = 0x14;

uint32_t heap(uint8_t* rdram, CpuContext* ctx, uint32_t size) { return call_u32(rdram, ctx, func_8002C5CC, {size}); }

// Row pointers rl..rh, each row a vector cl..ch.
uint32_t new_matrix(uint8_t* rdram, CpuContext* ctx, int32_t rl, int32_t rh, int32_t cl, int32_t ch) {
    const uint32_t m = call_u32(rdram, ctx, ovl1_func_8012BA8C, {static_cast<uint32_t>(rl), static_cast<uint32_t>(rh)});
    for (int32_t r = rl; r <= rh; ++r)
        st_u32(rdram, m + 4 * static_cast<uint32_t>(r),
               call_u32(rdram, ctx, ovl1_func_8012BA8C, {static_cast<uint32_t>(cl), static_cast<uint32_t>(ch)}));
    return m;
}
} // namespace

// A vector for indices a0..a1.
VESK_FUNC(ovl1_func_8012BA8C) {
    const int32_t lo = reg_s32(ctx, a0), hi = reg_s32(ctx, a1);
    const uint32_t b = heap(rdram, ctx, mul32(static_cast<uint32_t>(hi - lo + 1), 4));
    ret_u32(ctx, sub32(b, mul32(static_cast<uint32_t>(lo), 4)));
}

VESK_FUNC(ovl1_func_8012BB70) {
    call(rdram, ctx, func_8002C5F4, {add32(reg_u32(ctx, a0), mul32(reg_u32(ctx, a1), 4))});
}

// A matrix rows a0..a1 by columns a2..a3 (two identical entries).
VESK_FUNC(ovl1_func_8012BAC4) {
    ret_u32(ctx, new_matrix(rdram, ctx, reg_s32(ctx, a0), reg_s32(ctx, a1), reg_s32(ctx, a2), reg_s32(ctx, a3)));
}
VESK_FUNC(ovl1_func_8012B9E0) {
    ret_u32(ctx, new_matrix(rdram, ctx, reg_s32(ctx, a0), reg_s32(ctx, a1), reg_s32(ctx, a2), reg_s32(ctx, a3)));
}

// Frees rows a2 down to a1, then the row pointers.
VESK_FUNC(ovl1_func_8012BB90) {
    const uint32_t m = reg_u32(ctx, a0);
    const int32_t rl = reg_s32(ctx, a1), rh = reg_s32(ctx, a2);
    const uint32_t cl = reg_u32(ctx, a3);
    for (int32_t r = rh; r >= rl; --r)
        call(rdram, ctx, ovl1_func_8012BB70, {ld_u32(rdram, m + 4 * static_cast<uint32_t>(r)), cl});
    call(rdram, ctx, ovl1_func_8012BB70, {m, static_cast<uint32_t>(rl)});
}

// The workspace of a0 rows by a1 columns.
VESK_FUNC(ovl1_func_8012B000) {
    const uint32_t n = reg_u32(ctx, a0), m = reg_u32(ctx, a1);
    st_u32(rdram, workspace_made, 1);
    st_u32(rdram, workspace + ws_rows, n);
    st_u32(rdram, workspace + ws_columns, m);
    st_u32(rdram, workspace + ws_matrix, call_u32(rdram, ctx, ovl1_func_8012BAC4, {0, sub32(n, 1), 0, sub32(m, 1)}));
    st_u32(rdram, workspace + ws_work_b, heap(rdram, ctx, mul32(m, 4)));
    st_u32(rdram, workspace + ws_work_a, heap(rdram, ctx, add32(mul32(m, 4), 8)));
    st_u32(rdram, workspace + ws_work_c, heap(rdram, ctx, add32(mul32(m, 4), 8)));
}

VESK_FUNC(ovl1_func_8012BC20) { call(rdram, ctx, func_8002C5F4, {reg_u32(ctx, a0)}); }
