// Four equally sized byte grids in one record, the record-slot dispenser and
// a few routines other classes call as hooks.
#include "translated_functions.h"

#include "records/navigation.h"

namespace {

// ByteGrid (16 bytes).
constexpr uint32_t cells = 0x0, rows = 0x4, columns = 0x8, cell_count = 0xC, grid_size = 16;
// LayeredByteGrid (0x34 bytes).
constexpr uint32_t layered_columns = 0x20, layered_rows = 0x24, kept = 0x28, layered_size = 0x34;

} // namespace

// v0 = a new record of four a0 x a1 byte grids, all cells 0; 0 when the record
// cannot be had. A layer whose cells cannot be had keeps none.
VESK_FUNC(ovl1_func_801B80E0) {
    const int32_t nrows = reg_s32(ctx, a0), ncols = reg_s32(ctx, a1);
    const uint32_t keep = reg_u32(ctx, a2);
    const uint32_t rec = call_u32(rdram, ctx, func_8002C5CC, {layered_size});
    if (rec == 0) {
        ret_u32(ctx, 0);
        return;
    }
    for (uint32_t k = 0; k < 4; ++k) st_u32(rdram, rec + 4 * k, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t g = call_u32(rdram, ctx, func_8003C2A0, {grid_size});
        call(rdram, ctx, ovl1_func_801B821C, {g, nrows, ncols});
        st_u32(rdram, rec + 4 * k, g);
        if (ld_u32(rdram, g + cells) == 0) continue;
        for (int32_t r = 0; r < nrows; ++r)
            for (int32_t c = 0; c < ncols; ++c) st_u8(rdram, call_u32(rdram, ctx, ovl1_func_801B8200, {g, r, c}), 0);
    }
    st_s32(rdram, rec + layered_columns, ncols);
    st_s32(rdram, rec + layered_rows, nrows);
    st_u32(rdram, rec + kept, keep);
    st_u32(rdram, rec + 0x2C, 0);
    st_u32(rdram, rec + 0x30, 0);
    ret_u32(ctx, rec);
}

// Fills ByteGrid a0 for a1 rows of a2 columns and gives it its cell block.
VESK_FUNC(ovl1_func_801B821C) {
    const uint32_t g = reg_u32(ctx, a0);
    const uint32_t nrows = reg_u32(ctx, a1), ncols = reg_u32(ctx, a2);
    st_u32(rdram, g + cells, 0);
    st_u32(rdram, g + rows, nrows);
    st_u32(rdram, g + columns, ncols);
    st_u32(rdram, g + cell_count, mul32(nrows, ncols));
    st_u32(rdram, g + cells, call_u32(rdram, ctx, func_8002C5CC, {mul32(nrows, ncols)}));
    ret_u32(ctx, g);
}

// v0 = address of cell (a1 row, a2 column) of ByteGrid a0.
VESK_FUNC(ovl1_func_801B8200) {
    const uint32_t g = reg_u32(ctx, a0);
    ret_u32(ctx, ld_u32(rdram, g + cells) + mul32(reg_u32(ctx, a1), ld_u32(rdram, g + columns)) + reg_u32(ctx, a2));
}

// Hands out the next record slot.
VESK_FUNC(ovl1_func_801B80A8) {
    const int32_t n = ld_s32(rdram, WordTable::table_size);
    st_s32(rdram, WordTable::last_index, n);
    st_s32(rdram, WordTable::table_size, n + 1);
}

VESK_FUNC(ovl1_func_801B8070) {
    call(rdram, ctx, ovl1_func_801712A4, {reg_u32(ctx, a0), reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801B808C) {
    call(rdram, ctx, ovl1_func_801712A4, {reg_u32(ctx, a0), reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_801B80D0) {}
VESK_FUNC(ovl1_func_801B80D8) {}
