// Uniform grids of object handles over the map's x/z plane, rebuilt from
// scratch and queried by rectangle through a cursor on the caller's stack.
#include "translated_functions.h"

#include "records/mission_interface.h"

namespace {

using G = SpatialGrid;
using C = GridQueryCursor;

float gf(uint8_t* rdram, uint32_t g, uint32_t off) { return ld_f32(rdram, g + off); }

// A cell coordinate: past the s32 range it saturates, so a far point keeps its
// side of the grid (NaN counts as below it).
int32_t cell_at(float v) {
    if (v >= 2147483648.0f) return INT32_MAX;
    return trunc_to_s32(v);
}

int32_t clamp_cell(int32_t v, int32_t n) {
    if (v < 0) return 0;
    if (v > n - 1) return n - 1;
    return v;
}

} // namespace

// End of a rebuild.
VESK_FUNC(ovl1_func_801B1C30) {}

// Inserts a handle at (x, z); points outside land in the nearest edge cell.
VESK_FUNC(ovl1_func_801B1C38) {
    const uint32_t g = reg_u32(ctx, a0), handle = reg_u32(ctx, a1);
    const float x = reg_f32_bits(ctx, a2), z = reg_f32_bits(ctx, a3);
    const int32_t cols = ld_s32(rdram, g + G::columns), rows = ld_s32(rdram, g + G::rows);
    const int32_t c = clamp_cell(cell_at((x - gf(rdram, g, G::origin_x)) * gf(rdram, g, G::inv_x)), cols);
    const int32_t r = clamp_cell(cell_at((z - gf(rdram, g, G::origin_z)) * gf(rdram, g, G::inv_z)), rows);
    const uint32_t head = ld_u32(rdram, g + G::heads) + 4 * static_cast<uint32_t>(r * cols + c);
    const int32_t n = ld_s32(rdram, g + G::used);
    const uint32_t node = ld_u32(rdram, g + G::nodes) + G::node_size * static_cast<uint32_t>(n);
    st_u32(rdram, node + G::node_handle, handle);
    st_s32(rdram, node + G::node_next, ld_s32(rdram, head));
    st_s32(rdram, head, n);
    st_s32(rdram, g + G::used, n + 1);
}

// Clear: every cell empty.
VESK_FUNC(ovl1_func_801B1D00) {
    const uint32_t g = reg_u32(ctx, a0);
    const int32_t cells = ld_s32(rdram, g + G::columns) * ld_s32(rdram, g + G::rows);
    const uint32_t heads = ld_u32(rdram, g + G::heads);
    for (int32_t i = 0; i < cells; ++i) st_s32(rdram, heads + 4 * static_cast<uint32_t>(i), -1);
    st_s32(rdram, g + G::used, 0);
    st_u32(rdram, g + G::word_28, 0);
}

// Starts a query of [x0, x1] x [z0, z1], widened by the margin.
VESK_FUNC(ovl1_func_801B1D48) {
    const uint32_t g = reg_u32(ctx, a0);
    const float x0 = reg_f32_bits(ctx, a1), z0 = reg_f32_bits(ctx, a2), x1 = reg_f32_bits(ctx, a3);
    const float z1 = arg_f32_bits(rdram, ctx, 4);
    const uint32_t c = arg_u32(rdram, ctx, 5);
    const float m = ld_f32(rdram, G::margin);
    const float ox = gf(rdram, g, G::origin_x), oz = gf(rdram, g, G::origin_z);
    const float ix = gf(rdram, g, G::inv_x), iz = gf(rdram, g, G::inv_z);
    const int32_t cols = ld_s32(rdram, g + G::columns), rows = ld_s32(rdram, g + G::rows);
    int32_t outside = 0;
    st_s32(rdram, c + C::outside, 0);
    st_s32(rdram, c + C::columns, cols);
    st_u32(rdram, c + C::nodes, ld_u32(rdram, g + G::nodes));
    st_u32(rdram, c + C::heads, ld_u32(rdram, g + G::heads));

    int32_t row_first = cell_at(((z0 - oz) - m) * iz);
    if (row_first < 0) row_first = 0;
    if (row_first >= rows) outside = 1;
    int32_t row_last = cell_at(((z1 - oz) + m) * iz);
    if (row_last >= rows) row_last = rows - 1;
    if (row_last < 0) outside = 1;
    int32_t col_first = cell_at(((x0 - ox) - m) * ix);
    if (col_first < 0) col_first = 0;
    if (col_first >= cols) outside = 1;
    int32_t col_last = cell_at(((x1 - ox) + m) * ix);
    if (col_last >= cols) col_last = cols - 1;
    if (col_last < 0) outside = 1;
    st_s32(rdram, c + C::row_first, row_first);
    st_s32(rdram, c + C::row_last, row_last);
    st_s32(rdram, c + C::col_first, col_first);
    st_s32(rdram, c + C::col_last, col_last);
    st_s32(rdram, c + C::outside, outside);
    if (outside) return;
    st_s32(rdram, c + C::col, col_first);
    st_s32(rdram, c + C::row, row_first);
    st_s32(rdram, c + C::next,
           ld_s32(rdram, ld_u32(rdram, g + G::heads) + 4 * static_cast<uint32_t>(row_first * cols + col_first)));
}

// Starts a query of the square of half-width r around (x, z).
VESK_FUNC(ovl1_func_801B1ECC) {
    const float x = reg_f32_bits(ctx, a1), z = reg_f32_bits(ctx, a2), r = reg_f32_bits(ctx, a3);
    call(rdram, ctx, ovl1_func_801B1D48,
         {reg_u32(ctx, a0), arg_bits(x - r), arg_bits(z - r), arg_bits(x + r), arg_bits(z + r), arg_u32(rdram, ctx, 4)});
}

// Destructor: both arrays, and the record when bit 0 of the flags is set.
VESK_FUNC(ovl1_func_801B1F18) {
    const uint32_t g = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, g + G::nodes)});
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, g + G::heads)});
    if (flags & 1) call(rdram, ctx, func_8003C380, {g});
}

// Constructor: a1 cell x, a2 cell z, a3 z min, then z max, x min, x max, capacity on the stack.
VESK_FUNC(ovl1_func_801B1F68) {
    const uint32_t g = reg_u32(ctx, a0);
    const float cell_x = reg_f32_bits(ctx, a1), cell_z = reg_f32_bits(ctx, a2), z_min = reg_f32_bits(ctx, a3);
    const float z_max = arg_f32_bits(rdram, ctx, 4), x_min = arg_f32_bits(rdram, ctx, 5),
                x_max = arg_f32_bits(rdram, ctx, 6);
    const int32_t capacity = arg_s32(rdram, ctx, 7);
    const float k = ld_f32(rdram, G::cell_constant);
    const float ix = k / cell_x, iz = k / cell_z;
    st_f32(rdram, g + G::inv_x, ix);
    st_f32(rdram, g + G::inv_z, iz);
    st_f32(rdram, g + G::origin_z, z_min);
    st_f32(rdram, g + G::origin_x, x_min);
    st_s32(rdram, g + G::capacity, capacity);
    const int32_t cols = trunc_to_s32((x_max - x_min) * ix) + 1;
    const int32_t rows = trunc_to_s32((z_max - z_min) * iz) + 1;
    st_s32(rdram, g + G::columns, cols);
    st_s32(rdram, g + G::rows, rows);
    st_u32(rdram, g + G::nodes, call_u32(rdram, ctx, func_8003C310, {mul32(static_cast<uint32_t>(capacity), 8)}));
    st_u32(rdram, g + G::heads, call_u32(rdram, ctx, func_8003C310, {mul32(static_cast<uint32_t>(cols * rows), 4)}));
    call(rdram, ctx, ovl1_func_801B1D00, {g});
    ret_u32(ctx, g);
}
