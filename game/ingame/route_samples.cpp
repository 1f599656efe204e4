// The playable rectangle (the terrain cut to the level's boundary, in whole
// 256-unit cells), its 32-unit cell lookup, and the route sample controller that
// fills a word per 256-unit cell with five reachability bits, a sample an update.
#include <algorithm>

#include "translated_functions.h"

#include "records/ai.h"
#include "records/navigation.h"

namespace {

using R = RouteSampleController;
using P = PlayArea;

int32_t rect(uint8_t* rdram, uint32_t field) { return ld_s32(rdram, P::rect + field); }

void reset_cell(uint8_t* rdram, uint32_t o) {
    st_s32(rdram, o + R::row, -1);
    st_s32(rdram, o + R::column, -1);
    st_s32(rdram, o + R::sample, -1);
}

// 32-unit cell of a coordinate inside [lo, hi).
int32_t cell_of(float v, int32_t lo, int32_t hi) {
    const int32_t i = trunc_to_s32(v);
    int32_t off;
    if (i < lo) off = 0;
    else if (i >= hi) off = hi - lo - 1;
    else off = i - lo;
    return off >> 5;
}

int32_t round_up(int32_t lo, int32_t hi) { return lo + (hi - lo + 255) / 256 * 256; }

} // namespace

// The playable rectangle: the terrain extent, cut to the boundary area's box and
// widened to whole 256-unit cells; the extent itself when there is no boundary.
VESK_FUNC(ovl1_func_801B6BC8) {
    for (uint32_t f = 0; f < 16; f += 4) st_s32(rdram, P::rect + f, ld_s32(rdram, terrain::bounds_w + f));
    // The list lives in place; its sentinel is 0 only once the static destructor ran.
    const uint32_t sentinel = ld_u32(rdram, AreaMarkList::sentinel);
    if (sentinel == 0) return;
    uint32_t boundary = 0;
    for (uint32_t n = ld_u32(rdram, sentinel + RingNode::next); n != sentinel && n != 0;
         n = ld_u32(rdram, n + RingNode::next)) {
        const uint32_t r = ld_u32(rdram, n + RingNode::value);
        if (r == 0) continue;
        if (ld_u32(rdram, r + AreaMarkRec::grid_set) == 0 && ld_u32(rdram, r + AreaMarkRec::shape) == 0) {
            boundary = r;
            break;
        }
    }
    if (boundary == 0) return;
    const uint32_t shape = ld_u32(rdram, boundary + AreaMarkRec::course);
    if (shape == 0) return;
    const int32_t count = ld_s32(rdram, shape + PathRec::count);
    const uint32_t pts = ld_u32(rdram, shape + PathRec::points);
    if (count <= 0 || pts == 0) return; // no points: nothing to cut to
    float x0 = ld_f32(rdram, pts), x1 = x0, z0 = ld_f32(rdram, pts + 4), z1 = z0;
    for (int32_t i = 1; i < count; ++i) {
        const float x = ld_f32(rdram, pts + 8 * static_cast<uint32_t>(i));
        const float z = ld_f32(rdram, pts + 8 * static_cast<uint32_t>(i) + 4);
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (z < z0) z0 = z;
        if (z > z1) z1 = z;
    }
    const int32_t min_x = std::max(rect(rdram, P::min_x), trunc_to_s32(x0));
    const int32_t min_z = std::max(rect(rdram, P::min_z), trunc_to_s32(z0));
    const int32_t max_x = std::min(rect(rdram, P::max_x), trunc_to_s32(x1));
    const int32_t max_z = std::min(rect(rdram, P::max_z), trunc_to_s32(z1));
    st_s32(rdram, P::rect + P::min_x, min_x);
    st_s32(rdram, P::rect + P::min_z, min_z);
    st_s32(rdram, P::rect + P::max_x, round_up(min_x, max_x));
    st_s32(rdram, P::rect + P::max_z, round_up(min_z, max_z));
}

// The 32-unit cell of the point (a0, a1, a2 float bits): column into a3, row into the stack word.
VESK_FUNC(ovl1_func_801B7FD0) {
    const float x = reg_f32_bits(ctx, a0), z = reg_f32_bits(ctx, a2);
    const uint32_t col_out = reg_u32(ctx, a3), row_out = arg_u32(rdram, ctx, 4);
    st_s32(rdram, col_out, cell_of(x, rect(rdram, P::min_x), rect(rdram, P::max_x)));
    st_s32(rdram, row_out, cell_of(z, rect(rdram, P::min_z), rect(rdram, P::max_z)));
}

// Factory of class 0x40B.
VESK_FUNC(ovl1_func_801B7A2C) {
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {R::size});
    call(rdram, ctx, ovl1_func_8013A25C, {o});
    st_u32(rdram, o + R::vtable, R::class_vtable);
    st_u32(rdram, R::grid, 0);
    reset_cell(rdram, o);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_801B7EB8) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8013A25C, {o});
    st_u32(rdram, o + R::vtable, R::class_vtable);
    st_u32(rdram, R::grid, 0);
    reset_cell(rdram, o);
    ret_u32(ctx, o);
}

// Constructor with an owner: a grid of rows x columns words, all -1.
VESK_FUNC(ovl1_func_801B7F10) {
    const uint32_t o = reg_u32(ctx, a0), owner = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_8013A1E8, {o, owner, 0u});
    st_u32(rdram, o + R::vtable, R::class_vtable);
    const int32_t words = static_cast<int32_t>(mul32(ld_u32(rdram, R::rows), ld_u32(rdram, R::columns)));
    const uint32_t grid = call_u32(rdram, ctx, func_8003C310, {mul32(static_cast<uint32_t>(words), 4)});
    st_u32(rdram, R::grid, grid);
    for (st_s32(rdram, o + R::sample, 0); ld_s32(rdram, o + R::sample) < words;
         st_s32(rdram, o + R::sample, ld_s32(rdram, o + R::sample) + 1))
        st_s32(rdram, grid + 4 * ld_u32(rdram, o + R::sample), -1);
    reset_cell(rdram, o);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_801B7E00) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + R::vtable, R::class_vtable);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, R::grid)});
    st_u32(rdram, R::grid, 0);
    st_u32(rdram, R::pending + WordVector::end, ld_u32(rdram, R::pending + WordVector::begin));
    call(rdram, ctx, ovl1_func_8013A17C, {o, flags});
}

// Load: the cell cursor, then the grid, then the controller's own fields.
VESK_FUNC(ovl1_func_801B7A98) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x20);
    const uint32_t n_at = frame.at(0x18);
    st_u32(rdram, n_at, 0);
    auto word = [&](uint32_t addr) { return call_u32(rdram, ctx, ovl1_func_80198198, {stream, addr, 4u}) != 0; };
    const bool head = word(o + R::row) && word(o + R::column) && word(o + R::sample) && word(n_at);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, R::grid)});
    st_u32(rdram, R::grid, 0);
    if (!head) {
        ret_s32(ctx, 0);
        return;
    }
    const uint32_t bytes = mul32(ld_u32(rdram, n_at), 4);
    const uint32_t grid = call_u32(rdram, ctx, func_8003C310, {bytes});
    st_u32(rdram, R::grid, grid);
    const bool ok = call_u32(rdram, ctx, ovl1_func_80198170, {stream, grid, bytes}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_8013A0E0, {o, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// One sample of the current cell; a new cell comes from the end of the pending list.
VESK_FUNC(ovl1_func_801B7BA4) {
    const uint32_t o = reg_u32(ctx, a0);
    if (ld_s32(rdram, o + R::row) == -1) {
        for (;;) {
            const uint32_t begin = ld_u32(rdram, R::pending + WordVector::begin);
            const uint32_t end = ld_u32(rdram, R::pending + WordVector::end);
            if (begin == 0 || static_cast<int32_t>(end - begin) < 8) return;
            const uint32_t last = end - 8;
            if (ld_s32(rdram, last) == -1) {
                st_u32(rdram, R::pending + WordVector::end, last);
                continue;
            }
            st_s32(rdram, o + R::column, ld_s32(rdram, last));
            st_s32(rdram, o + R::row, ld_s32(rdram, last + 4));
            st_s32(rdram, o + R::sample, 0);
            break;
        }
    }
    const int32_t k = ld_s32(rdram, o + R::sample);
    const int32_t col = ld_s32(rdram, o + R::column), row = ld_s32(rdram, o + R::row);
    const float scale = ld_f32(rdram, R::offset_scale);
    const uint32_t off = R::offsets + 8 * static_cast<uint32_t>(k);
    const float x = static_cast<float>(rect(rdram, P::min_x) + 256 * col) + ld_f32(rdram, off) * scale;
    const float z = static_cast<float>(rect(rdram, P::min_z) + 256 * row) + ld_f32(rdram, off + 4) * scale;
    const uint32_t grid = ld_u32(rdram, R::grid);
    const uint32_t cell = grid + 4 * static_cast<uint32_t>(col + row * ld_s32(rdram, R::columns));
    if (k == 0 && grid != 0) st_u32(rdram, cell, ld_u32(rdram, cell) & 0x1F);
    const bool pass = call_u32(rdram, ctx, ovl1_func_80138898,
                               {ld_f32(rdram, R::ref_x), ld_f32(rdram, R::ref_z), x, z}) != 0;
    // Without a grid there is no word to keep the result in.
    if (grid != 0) {
        const uint32_t bit = 1u << k;
        st_u32(rdram, cell, pass ? (ld_u32(rdram, cell) | bit) : (ld_u32(rdram, cell) & ~bit));
    }
    if (k + 1 < 5) {
        st_s32(rdram, o + R::sample, k + 1);
        return;
    }
    const uint32_t begin = ld_u32(rdram, R::pending + WordVector::begin);
    for (uint32_t e = ld_u32(rdram, R::pending + WordVector::end); e != begin && begin != 0;) {
        e -= 8;
        if (ld_s32(rdram, e) == col && ld_s32(rdram, e + 4) == row) {
            st_s32(rdram, e, -1);
            st_s32(rdram, e + 4, -1);
            break;
        }
    }
    st_s32(rdram, o + R::row, -1);
    st_s32(rdram, o + R::column, -1);
    st_s32(rdram, o + R::sample, 0);
}

VESK_FUNC(ovl1_func_801B7A20) { ret_u32(ctx, R::descriptor); }
VESK_FUNC(ovl1_func_801B7A10) { ret_s32(ctx, 1); }
VESK_FUNC(ovl1_func_801B7A90) { ret_s32(ctx, 1); }

// v0 = 1 when the record a0 refers to has a positive s32 at +0x2C.
VESK_FUNC(ovl1_func_801B7FC0) {
    ret_s32(ctx, ld_s32(rdram, ld_u32(rdram, reg_u32(ctx, a0)) + 0x2C) > 0);
}
