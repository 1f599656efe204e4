// Area marks: boxes of courses (or everything outside them) that stamp values
// into per-slot grids of cells, rebuilt lazily after a change.
#include "translated_functions.h"

#include "records/ai.h"

namespace {

using AM = AreaMarkRec;

constexpr uint32_t origin_x = 0x802D5570, origin_z = 0x802D5574, cell_size = 0x802D5578;
constexpr uint32_t rows_at = 0x802D557C, columns_at = 0x802D5580;
constexpr uint32_t first_grids = 0x802D5590, second_grids = 0x802D55A0, third_grids = 0x802D55B0;
constexpr uint32_t slot_flags = 0x802D55C0, dirty = 0x802D55D0;
constexpr uint32_t rects = 0x802D55E0, rect_count = 0x802D5620;
constexpr uint32_t slots = 4;

int32_t s(uint8_t* rdram, uint32_t at) { return ld_s32(rdram, at); }

int32_t divide(int32_t n, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(div32(static_cast<uint32_t>(n), static_cast<uint32_t>(d)).lo));
}
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void add_rect(uint8_t* rdram, int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
    const uint32_t n = ld_u32(rdram, rect_count);
    const uint32_t r = rects + 16 * n;
    st_s32(rdram, r, c0);
    st_s32(rdram, r + 4, r0);
    st_s32(rdram, r + 8, c1);
    st_s32(rdram, r + 12, r1);
    st_u32(rdram, rect_count, n + 1);
}

// The rectangle list of a box (the box itself, or the four outside it). Every
// rectangle stays inside the grid; a cell size of 0 gives none.
void rectangles(uint8_t* rdram, uint32_t shape, float x0, float z0, float x1, float z1) {
    st_u32(rdram, rect_count, 0);
    const int32_t cs = s(rdram, cell_size);
    if (cs == 0) return;
    const int32_t ox = s(rdram, origin_x), oz = s(rdram, origin_z);
    const int32_t columns = s(rdram, columns_at), rows = s(rdram, rows_at);
    int32_t c0 = divide(sub32(trunc_to_s32(x0), ox), cs), r0 = divide(sub32(trunc_to_s32(z0), oz), cs);
    int32_t c1 = divide(add32(sub32(trunc_to_s32(x1), ox), sub32(cs, 1)), cs);
    int32_t r1 = divide(add32(sub32(trunc_to_s32(z1), oz), sub32(cs, 1)), cs);
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 > columns) c1 = columns;
    if (r1 > rows) r1 = rows;
    if (shape != 0) return add_rect(rdram, c0, r0, c1, r1);
    // Outside the box: the bounds that the clamps above leave open are kept in the grid too.
    c0 = clamp(c0, 0, columns);
    r0 = clamp(r0, 0, rows);
    c1 = clamp(c1, 0, columns);
    r1 = clamp(r1, 0, rows);
    add_rect(rdram, 0, 0, columns, r0);
    add_rect(rdram, 0, r1, columns, rows);
    add_rect(rdram, 0, r0, c0, r1);
    add_rect(rdram, c1, r0, columns, r1);
}

void rectangles_from_args(uint8_t* rdram, CpuContext* ctx, uint32_t shape) {
    rectangles(rdram, shape, reg_f32_bits(ctx, a1), reg_f32_bits(ctx, a2), reg_f32_bits(ctx, a3),
               bits_to_f32(arg_u32(rdram, ctx, 4)));
}

// Every listed record, in order.
template <typename F> void each_record(uint8_t* rdram, F f) {
    const uint32_t sentinel = ld_u32(rdram, AreaMarkList::sentinel);
    for (uint32_t n = ld_u32(rdram, sentinel + RingNode::next); n != sentinel; n = ld_u32(rdram, n + RingNode::next))
        f(ld_u32(rdram, n + RingNode::value));
}

void enlist(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    const uint32_t node = call_u32(rdram, ctx, func_8003C2A0, {RingNode::size});
    const uint32_t sentinel = ld_u32(rdram, AreaMarkList::sentinel);
    const uint32_t last = ld_u32(rdram, sentinel + RingNode::prev);
    st_u32(rdram, node + RingNode::next, sentinel);
    st_u32(rdram, node + RingNode::prev, last);
    st_u32(rdram, last + RingNode::next, node);
    st_u32(rdram, sentinel + RingNode::prev, node);
    st_u32(rdram, node + RingNode::value, record);
    st_u32(rdram, AreaMarkList::count, ld_u32(rdram, AreaMarkList::count) + 1);
}

// Stamps a record's rectangles into grid (value v), and into grid3 (v3) when given.
void stamp(uint8_t* rdram, CpuContext* ctx, uint32_t record, uint32_t grid, uint32_t grid3, uint32_t min_start,
           uint32_t max_start) {
    const uint32_t course = ld_u32(rdram, record + AM::course);
    if (course == 0) return; // a record whose read failed has no area
    float x0 = ld_f32(rdram, min_start), z0 = x0, x1 = ld_f32(rdram, max_start), z1 = x1;
    const int32_t n = ld_s32(rdram, course + PathRec::count);
    const uint32_t points = ld_u32(rdram, course + PathRec::points);
    for (int32_t i = 0; i < n; ++i) {
        const float x = ld_f32(rdram, points + 8 * static_cast<uint32_t>(i));
        const float z = ld_f32(rdram, points + 8 * static_cast<uint32_t>(i) + 4);
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (z < z0) z0 = z;
        if (z > z1) z1 = z;
    }
    rectangles(rdram, ld_u32(rdram, record + AM::shape), x0, z0, x1, z1);
    const int32_t columns = s(rdram, columns_at);
    const uint32_t v = ld_u32(rdram, record + AM::value), v3 = ld_u32(rdram, record + AM::value3);
    const uint32_t count = ld_u32(rdram, rect_count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t r = rects + 16 * k;
        for (int32_t row = s(rdram, r + 4); row < s(rdram, r + 12); ++row)
            for (int32_t col = s(rdram, r); col < s(rdram, r + 8); ++col)
                st_u32(rdram, grid + 4 * static_cast<uint32_t>(row * columns + col), v);
        if (grid3 == 0) continue;
        for (int32_t row = s(rdram, r + 4); row < s(rdram, r + 12); ++row)
            for (int32_t col = s(rdram, r); col < s(rdram, r + 8); ++col)
                st_u32(rdram, grid3 + 4 * static_cast<uint32_t>(row * columns + col), v3);
    }
    (void)ctx;
}

void rebuild_if_dirty(uint8_t* rdram, CpuContext* ctx) {
    if (ld_u32(rdram, dirty) != 0) call(rdram, ctx, ovl1_func_801395B0);
}

} // namespace

// Rectangles of an area (a0 = shape flag; a1, a2, a3 = min x, min z, max x as bits; sp+0x10 = max z).
VESK_FUNC(ovl1_func_80139070) { rectangles_from_args(rdram, ctx, reg_u32(ctx, a0)); }

// The same code entered one instruction on, with the shape flag in t3.
VESK_FUNC(ovl1_func_80139074) { rectangles_from_args(rdram, ctx, reg_u32(ctx, t3)); }

// Frees every grid and destroys every record.
VESK_FUNC(ovl1_func_8013926C) {
    for (uint32_t k = 0; k < slots; ++k) {
        for (uint32_t table : {first_grids, second_grids}) {
            const uint32_t g = ld_u32(rdram, table + 4 * k);
            if (g == 0) continue;
            call(rdram, ctx, func_8003C380, {g});
            st_u32(rdram, table + 4 * k, 0);
        }
        const uint32_t g = ld_u32(rdram, third_grids + 4 * k);
        if (g != 0) {
            call(rdram, ctx, func_8003C380, {g});
            st_u32(rdram, third_grids + 4 * k, 0);
        }
    }
    while (ld_u32(rdram, AreaMarkList::count) != 0) {
        const uint32_t first = ld_u32(rdram, ld_u32(rdram, AreaMarkList::sentinel) + RingNode::next);
        call(rdram, ctx, ovl1_func_801393E4, {ld_u32(rdram, first + RingNode::value), 3u});
    }
}

// The first record of course a0, or 0.
VESK_FUNC(ovl1_func_80139368) {
    const uint32_t course = reg_u32(ctx, a0);
    uint32_t found = 0;
    each_record(rdram, [&](uint32_t r) {
        if (found == 0 && ld_u32(rdram, r + AM::course) == course) found = r;
    });
    ret_u32(ctx, found);
}

// Destroys record a0 (a1 = flags); its slot stays flagged while another record has it.
VESK_FUNC(ovl1_func_801393E4) {
    const uint32_t record = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    const uint32_t sentinel = ld_u32(rdram, AreaMarkList::sentinel);
    for (uint32_t n = ld_u32(rdram, sentinel + RingNode::next); n != sentinel; n = ld_u32(rdram, n + RingNode::next)) {
        if (ld_u32(rdram, n + RingNode::value) != record) continue;
        const uint32_t next = ld_u32(rdram, n + RingNode::next), prev = ld_u32(rdram, n + RingNode::prev);
        st_u32(rdram, prev + RingNode::next, next);
        st_u32(rdram, next + RingNode::prev, prev);
        call(rdram, ctx, func_8003C380, {n});
        st_u32(rdram, AreaMarkList::count, ld_u32(rdram, AreaMarkList::count) - 1);
        break;
    }
    const uint32_t slot = ld_u32(rdram, record + AM::slot);
    if (slot < slots) {
        st_u32(rdram, slot_flags + 4 * slot, 0);
        each_record(rdram, [&](uint32_t r) {
            if (ld_u32(rdram, r + AM::slot) == slot) st_u32(rdram, slot_flags + 4 * slot, 1);
        });
    }
    if (flags & 1) call(rdram, ctx, func_8003C380, {record});
}

// Rebuild: every flagged slot's grids from its records.
VESK_FUNC(ovl1_func_801395B0) {
    const uint32_t cells = mul32(static_cast<uint32_t>(s(rdram, rows_at)), static_cast<uint32_t>(s(rdram, columns_at)));
    for (uint32_t k = 0; k < slots; ++k) {
        if (s(rdram, slot_flags + 4 * k) == 0) continue;
        for (uint32_t table : {first_grids, second_grids, third_grids}) {
            uint32_t g = ld_u32(rdram, table + 4 * k);
            if (g == 0) {
                g = call_u32(rdram, ctx, func_8003C310, {mul32(cells, 4)});
                st_u32(rdram, table + 4 * k, g);
            }
            call(rdram, ctx, func_8002A0FC, {g, 0u, mul32(cells, 4)});
        }
        each_record(rdram, [&](uint32_t r) {
            if (ld_u32(rdram, r + AM::slot) != k || ld_u32(rdram, r + AM::grid_set) == 0) return;
            stamp(rdram, ctx, r, ld_u32(rdram, first_grids + 4 * k), ld_u32(rdram, third_grids + 4 * k), 0x80110B80,
                  0x80110B84);
        });
        each_record(rdram, [&](uint32_t r) {
            if (ld_u32(rdram, r + AM::slot) != k || ld_u32(rdram, r + AM::grid_set) != 0) return;
            stamp(rdram, ctx, r, ld_u32(rdram, second_grids + 4 * k), 0, 0x80110B88, 0x80110B8C);
        });
    }
    st_u32(rdram, dirty, 0);
}

// Reads every record of the level object stream (a0); a failed one stays listed, zeroed where unread.
VESK_FUNC(ovl1_func_80139C1C) {
    const uint32_t stream = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t count = frame.at(0x18);
    if (call_u32(rdram, ctx, ovl1_func_801982EC, {stream, 0x80110B90u}) == 0) return ret_s32(ctx, 0);
    if (call_u32(rdram, ctx, ovl1_func_80198198, {stream, count, 4u}) == 0) return ret_s32(ctx, 0);
    const int32_t n = ld_s32(rdram, count);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {AM::size});
        for (uint32_t k = 0; k < AM::size; k += 4) st_u32(rdram, r + k, 0);
        const uint32_t ok = call_u32(rdram, ctx, ovl1_func_80139D48, {r, stream});
        enlist(rdram, ctx, r);
        if (ok == 0) return ret_s32(ctx, 0);
    }
    ret_s32(ctx, 1);
}

// Reads one record (a0) from the stream (a1).
VESK_FUNC(ovl1_func_80139D48) {
    const uint32_t r = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool ok = call_u32(rdram, ctx, ovl1_func_801982EC, {stream, 0x80110B98u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198010, {stream, r + AM::course, 4u, 0x80110BA0u, r}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198198, {stream, r + AM::slot, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198238, {stream, r + AM::grid_set, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198238, {stream, r + AM::shape, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198198, {stream, r + AM::value, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198198, {stream, r + AM::value3, 4u}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// The third grid of slot a0.
VESK_FUNC(ovl1_func_80139E1C) {
    const uint32_t slot = reg_u32(ctx, a0);
    rebuild_if_dirty(rdram, ctx);
    ret_u32(ctx, ld_u32(rdram, third_grids + 4 * slot));
}

// The first (a1 non-zero) or second grid of slot a0.
VESK_FUNC(ovl1_func_80139E64) {
    const uint32_t slot = reg_u32(ctx, a0), first = reg_u32(ctx, a1);
    rebuild_if_dirty(rdram, ctx);
    ret_u32(ctx, ld_u32(rdram, (first != 0 ? first_grids : second_grids) + 4 * slot));
}

// Constructs a record (a0; a1 = course, a2 = slot, a3 = grid set; sp+0x10 = shape,
// sp+0x14 and sp+0x18 = the values) and lists it.
VESK_FUNC(ovl1_func_80139EC0) {
    const uint32_t r = reg_u32(ctx, a0), slot = reg_u32(ctx, a2);
    st_u32(rdram, r + AM::course, reg_u32(ctx, a1));
    st_u32(rdram, r + AM::slot, slot);
    st_u32(rdram, r + AM::grid_set, reg_u32(ctx, a3));
    st_u32(rdram, r + AM::shape, arg_u32(rdram, ctx, 4));
    st_u32(rdram, r + AM::value, arg_u32(rdram, ctx, 5));
    st_u32(rdram, r + AM::value3, arg_u32(rdram, ctx, 6));
    enlist(rdram, ctx, r);
    st_u32(rdram, dirty, 1);
    if (slot < slots) st_u32(rdram, slot_flags + 4 * slot, 1);
    st_u32(rdram, r + AM::word18, 0);
    ret_u32(ctx, r);
}

VESK_FUNC(ovl1_func_80139FBC) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + AM::word18, 0);
    ret_u32(ctx, r);
}

// Mark dirty.
VESK_FUNC(ovl1_func_80139FC8) {
    st_u32(rdram, dirty, 1);
    ret_s32(ctx, 1);
}

// Set-up (a0 = origin x, a1 = origin z, a2 = cell size, a3 = rows, sp+0x10 = columns).
VESK_FUNC(ovl1_func_80139FD8) {
    st_u32(rdram, origin_x, reg_u32(ctx, a0));
    st_u32(rdram, origin_z, reg_u32(ctx, a1));
    st_u32(rdram, cell_size, reg_u32(ctx, a2));
    st_u32(rdram, rows_at, reg_u32(ctx, a3));
    st_u32(rdram, columns_at, arg_u32(rdram, ctx, 4));
    for (uint32_t k = 0; k < slots; ++k) {
        st_u32(rdram, first_grids + 4 * k, 0);
        st_u32(rdram, second_grids + 4 * k, 0);
        st_u32(rdram, third_grids + 4 * k, 0);
        st_u32(rdram, slot_flags + 4 * k, 0);
    }
    st_u32(rdram, dirty, 1);
}
