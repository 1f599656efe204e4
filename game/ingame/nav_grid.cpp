// The navigation grid: the map swept row by row into rectangles of one kind,
// linked where they touch. A full build runs in one call; the sliced rebuild
// places a budget of runs per call and swaps the result in when it is done.
#include "translated_functions.h"

#include "records/navigation.h"

namespace {

using G = NavGlobals;

int32_t s16_at(uint8_t* rdram, uint32_t a) { return ld_s16(rdram, a); }

uint32_t work_cell(uint8_t* rdram, int32_t i) { return NavCell::of(ld_u32(rdram, G::work_cells + G::ptr), i); }

uint32_t kind_of(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t z) {
    return call_u32(rdram, ctx, ovl1_func_801B1BC0, {x, z});
}

bool same_kind(uint32_t flags, uint32_t kind) {
    return kind != 0 ? (flags & kind) != 0 : (flags & NavCell::walkable) == 0;
}

// Keeps the cells the row continued (they now end at row + 1); the rest close.
void compact_row(uint8_t* rdram, int32_t row_end) {
    const uint32_t list = ld_u32(rdram, G::row_list);
    const int32_t n = ld_s32(rdram, G::row_count);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = ld_s32(rdram, list + 4 * static_cast<uint32_t>(i));
        const uint32_t cell = work_cell(rdram, c);
        if ((ld_u32(rdram, cell + NavCell::flags) & NavCell::open) == 0) continue;
        st_s16(rdram, cell + NavCell::max_x, static_cast<int16_t>(row_end));
        st_s32(rdram, list + 4 * static_cast<uint32_t>(kept++), c);
    }
    st_s32(rdram, G::row_count, kept);
}

// One run starting at z of row x: the end column (the first of another kind or z1) and its kind.
int32_t run_end(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t z, int32_t z1, uint32_t kind, uint32_t& next_kind) {
    for (++z; z < z1; ++z) {
        next_kind = kind_of(rdram, ctx, x, z);
        if (next_kind != kind) break;
    }
    return z;
}

void place(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t z0, int32_t z1, uint32_t kind) {
    call(rdram, ctx, ovl1_func_801B0B08, {x, x + 1, z0, z1, kind});
}

// Moves an array slot {pointer, count, capacity} to another and empties the source.
void move_slot(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t w : {G::ptr, G::count, G::capacity}) {
        st_u32(rdram, to + w, ld_u32(rdram, from + w));
        st_u32(rdram, from + w, 0);
    }
}

void new_row_list(uint8_t* rdram, CpuContext* ctx) {
    st_s32(rdram, G::row_count, 0);
    const uint32_t len = ld_u32(rdram, G::row_length);
    st_u32(rdram, G::row_list, call_u32(rdram, ctx, func_8003C310, {mul32(len, 8)}));
}

void end_row_list(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, G::row_list)});
    st_u32(rdram, G::row_list, 0);
}

// Grows an array slot by the step when count reaches limit; a missing array is
// made with one step. False when the heap had no room: the slot keeps its
// storage and capacity (a failed reallocation leaves the old block as it was).
bool reserve(uint8_t* rdram, CpuContext* ctx, uint32_t slot, int32_t limit, uint32_t entry) {
    if (ld_s32(rdram, slot + G::count) < limit) return true;
    const uint32_t p = ld_u32(rdram, slot + G::ptr);
    if (p != 0) {
        const uint32_t cap = ld_u32(rdram, slot + G::capacity) + G::grow;
        const uint32_t q = call_u32(rdram, ctx, func_8002C480, {p, mul32(cap, entry)});
        if (q == 0) return false;
        st_u32(rdram, slot + G::ptr, q);
        st_u32(rdram, slot + G::capacity, cap);
    } else {
        const uint32_t q = call_u32(rdram, ctx, func_8002C5CC, {G::grow * entry});
        if (q == 0) return false;
        st_u32(rdram, slot + G::ptr, q);
        st_u32(rdram, slot + G::capacity, G::grow);
        st_s32(rdram, slot + G::count, 0);
    }
    return true;
}

// A working array of cap entries for the rebuild; false when the heap cannot
// give it (the slot then holds no storage and no capacity).
bool new_work_array(uint8_t* rdram, CpuContext* ctx, uint32_t slot, uint32_t cap, uint32_t entry) {
    const uint32_t p = call_u32(rdram, ctx, func_8002C5CC, {mul32(cap, entry)});
    st_u32(rdram, slot + G::ptr, p);
    st_u32(rdram, slot + G::capacity, p != 0 ? cap : 0);
    st_s32(rdram, slot + G::count, 0);
    return p != 0 || cap == 0;
}

} // namespace

// Builds the grid of rows x0..x1-1, columns z0..z1-1 and makes it the searched grid.
VESK_FUNC(ovl1_func_801B0F10) {
    const int32_t x0 = reg_s32(ctx, a0), x1 = reg_s32(ctx, a1), z0 = reg_s32(ctx, a2), z1 = reg_s32(ctx, a3);
    st_s32(rdram, G::x0, x0);
    st_s32(rdram, G::x1, x1);
    st_s32(rdram, G::z0, z0);
    st_s32(rdram, G::z1, z1);
    st_s32(rdram, G::row_length, z1 - z0);
    new_row_list(rdram, ctx);
    for (int32_t x = x0; x < x1; ++x) {
        int32_t z = z0;
        uint32_t kind = kind_of(rdram, ctx, x, z0);
        while (z < z1) {
            uint32_t next = kind;
            const int32_t end = run_end(rdram, ctx, x, z, z1, kind, next);
            place(rdram, ctx, x, z, end, kind);
            z = end;
            kind = next;
        }
        compact_row(rdram, x + 1);
    }
    end_row_list(rdram, ctx);
    call(rdram, ctx, ovl1_func_801B0D0C, {});
    move_slot(rdram, G::cells, G::work_cells);
    move_slot(rdram, G::links, G::work_links);
    ret_s32(ctx, 1);
}

// Continues the rebuild of the last built region by at most a0 runs.
VESK_FUNC(ovl1_func_801B1284) {
    int32_t budget = reg_s32(ctx, a0);
    const int32_t x1 = ld_s32(rdram, G::x1), z0 = ld_s32(rdram, G::z0), z1 = ld_s32(rdram, G::z1);
    if (ld_u32(rdram, G::row_list) == 0) {
        // Before a full build has set the region there is nothing to rebuild:
        // a row of length 0 would never end and the row list would be empty.
        if (ld_s32(rdram, G::row_length) <= 0 || ld_s32(rdram, G::x0) >= x1) return;
        new_row_list(rdram, ctx);
        const bool cells_ok = new_work_array(rdram, ctx, G::work_cells, ld_u32(rdram, G::cells + G::capacity), NavCell::size);
        if (!cells_ok || !new_work_array(rdram, ctx, G::work_links, ld_u32(rdram, G::links + G::capacity), NavLink::size)) {
            // No room for the new grid: the searched one stays, and a later call starts again.
            for (uint32_t slot : {G::work_cells, G::work_links}) {
                const uint32_t p = ld_u32(rdram, slot + G::ptr);
                if (p != 0) call(rdram, ctx, func_8002C5F4, {p});
                for (uint32_t w : {G::ptr, G::count, G::capacity}) st_u32(rdram, slot + w, 0);
            }
            end_row_list(rdram, ctx);
            return;
        }
        st_s32(rdram, G::cursor_x, ld_s32(rdram, G::x0));
        st_s32(rdram, G::cursor_z, z0);
    }
    while (budget > 0) {
        --budget;
        const int32_t x = ld_s32(rdram, G::cursor_x);
        const int32_t z = ld_s32(rdram, G::cursor_z);
        const uint32_t kind = kind_of(rdram, ctx, x, z);
        uint32_t next = kind;
        const int32_t end = run_end(rdram, ctx, x, z, z1, kind, next);
        st_s32(rdram, G::cursor_z, end);
        place(rdram, ctx, x, z, end, kind);
        if (end < z1) continue;
        compact_row(rdram, x + 1);
        st_s32(rdram, G::cursor_z, z0);
        st_s32(rdram, G::cursor_x, x + 1);
        if (x + 1 == x1) {
            end_row_list(rdram, ctx);
            break;
        }
    }
    if (ld_u32(rdram, G::row_list) != 0) return;
    call(rdram, ctx, ovl1_func_801B0D0C, {});
    if (ld_u32(rdram, G::cells + G::ptr) != 0) call(rdram, ctx, func_8002C5F4, {ld_u32(rdram, G::cells + G::ptr)});
    move_slot(rdram, G::cells, G::work_cells);
    if (ld_u32(rdram, G::links + G::ptr) != 0) call(rdram, ctx, func_8002C5F4, {ld_u32(rdram, G::links + G::ptr)});
    move_slot(rdram, G::links, G::work_links);
}

// Places one run of the current row: it continues an open cell of the same
// kind and extent, or becomes a cell of its own linked to the cells it touches.
VESK_FUNC(ovl1_func_801B0B08) {
    const int32_t x = reg_s32(ctx, a0), x_end = reg_s32(ctx, a1);
    const int32_t z0 = reg_s32(ctx, a2), z1 = reg_s32(ctx, a3);
    const uint32_t kind = arg_u32(rdram, ctx, 4);
    bool continued = false;
    int32_t created = -1;
    for (int32_t i = 0; i < ld_s32(rdram, G::row_count); ++i) {
        const int32_t c = ld_s32(rdram, ld_u32(rdram, G::row_list) + 4 * static_cast<uint32_t>(i));
        uint32_t cell = work_cell(rdram, c);
        if (s16_at(rdram, cell + NavCell::max_x) >= x_end) continue;
        const uint32_t flags = ld_u32(rdram, cell + NavCell::flags);
        const int32_t cz0 = s16_at(rdram, cell + NavCell::min_z), cz1 = s16_at(rdram, cell + NavCell::max_z);
        if (same_kind(flags, kind) && cz0 == z0 && cz1 == z1) {
            st_u32(rdram, cell + NavCell::flags, flags | NavCell::open);
            continued = true;
            break;
        }
        if (cz0 < z1 && z0 < cz1) {
            if (created < 0) created = call_s32(rdram, ctx, ovl1_func_801B08D4, {kind, x, x_end, z0, z1});
            // No cell when the heap had no room for it: nothing to link.
            if (created >= 0 && kind != 0 && (flags & NavCell::walkable) != 0)
                call(rdram, ctx, ovl1_func_801B09F0, {c, created});
            cell = work_cell(rdram, c); // the cell array may have moved
            st_u32(rdram, cell + NavCell::flags, ld_u32(rdram, cell + NavCell::flags) & ~NavCell::open);
        }
    }
    if (!continued && created < 0) call(rdram, ctx, ovl1_func_801B08D4, {kind, x, x_end, z0, z1});
}

// Appends a working cell and lists it as open; v0 = its index, -1 when the
// heap has no room for it.
VESK_FUNC(ovl1_func_801B08D4) {
    const uint32_t kind = reg_u32(ctx, a0);
    const int32_t min_x = reg_s32(ctx, a1), max_x = reg_s32(ctx, a2), min_z = reg_s32(ctx, a3);
    const int32_t max_z = arg_s32(rdram, ctx, 4);
    if (!reserve(rdram, ctx, G::work_cells, ld_s32(rdram, G::work_cells + G::capacity), NavCell::size)) {
        ret_s32(ctx, -1);
        return;
    }
    const int32_t i = ld_s32(rdram, G::work_cells + G::count);
    const uint32_t cell = work_cell(rdram, i);
    st_s16(rdram, cell + NavCell::min_x, static_cast<int16_t>(min_x));
    st_s16(rdram, cell + NavCell::min_z, static_cast<int16_t>(min_z));
    st_s16(rdram, cell + NavCell::max_x, static_cast<int16_t>(max_x));
    st_s16(rdram, cell + NavCell::max_z, static_cast<int16_t>(max_z));
    st_s16(rdram, cell + NavCell::links, -1);
    st_u32(rdram, cell + NavCell::flags, NavCell::open | kind);
    const int32_t n = ld_s32(rdram, G::row_count);
    st_s32(rdram, ld_u32(rdram, G::row_list) + 4 * static_cast<uint32_t>(n), i);
    st_s32(rdram, G::row_count, n + 1);
    st_s32(rdram, G::work_cells + G::count, i + 1);
    ret_s32(ctx, i);
}

// Links working cells a0 and a1 both ways, each at the head of its list; not
// at all when the heap has no room for the links.
VESK_FUNC(ovl1_func_801B09F0) {
    const int32_t a = reg_s32(ctx, a0), b = reg_s32(ctx, a1);
    if (!reserve(rdram, ctx, G::work_links, ld_s32(rdram, G::work_links + G::capacity) - 1, NavLink::size)) return;
    const uint32_t links = ld_u32(rdram, G::work_links + G::ptr);
    const int32_t n = ld_s32(rdram, G::work_links + G::count);
    const uint32_t ca = work_cell(rdram, a), cb = work_cell(rdram, b);
    st_s16(rdram, NavLink::of(links, n) + NavLink::neighbour, static_cast<int16_t>(b));
    st_s16(rdram, NavLink::of(links, n) + NavLink::next, ld_s16(rdram, ca + NavCell::links));
    st_s16(rdram, ca + NavCell::links, static_cast<int16_t>(n));
    st_s16(rdram, NavLink::of(links, n + 1) + NavLink::neighbour, static_cast<int16_t>(a));
    st_s16(rdram, NavLink::of(links, n + 1) + NavLink::next, ld_s16(rdram, cb + NavCell::links));
    st_s16(rdram, cb + NavCell::links, static_cast<int16_t>(n + 1));
    st_s32(rdram, G::work_links + G::count, n + 2);
}

// Links each special-surface cell to the passable cells along its two z edges
// (runs of one row are maximal, so those are the only contacts along z).
VESK_FUNC(ovl1_func_801B0D0C) {
    for (int32_t i = 0; i < ld_s32(rdram, G::work_cells + G::count); ++i) {
        const uint32_t cell = work_cell(rdram, i);
        if ((ld_u32(rdram, cell + NavCell::flags) & NavCell::special) == 0) continue;
        const int32_t min_x = s16_at(rdram, cell + NavCell::min_x), max_x = s16_at(rdram, cell + NavCell::max_x);
        const int32_t edges[2] = {s16_at(rdram, cell + NavCell::min_z), s16_at(rdram, cell + NavCell::max_z)};
        const TranslatedFunction lookups[2] = {ovl1_func_801B1B38, ovl1_func_801B1AB0};
        for (int e = 0; e < 2; ++e) {
            int32_t x = min_x;
            while (x < max_x) {
                const int32_t j = call_s32(rdram, ctx, lookups[e], {x, edges[e]});
                if (j < 0) {
                    ++x;
                    continue;
                }
                call(rdram, ctx, ovl1_func_801B09F0, {i, j});
                x = s16_at(rdram, work_cell(rdram, j) + NavCell::max_x);
            }
        }
    }
}

// Frees the grid.
VESK_FUNC(ovl1_func_801B0808) {
    for (uint32_t slot : {G::cells, G::work_cells, G::links, G::work_links}) {
        const uint32_t p = ld_u32(rdram, slot + G::ptr);
        if (p != 0) call(rdram, ctx, func_8002C5F4, {p});
        for (uint32_t w : {G::ptr, G::count, G::capacity}) st_u32(rdram, slot + w, 0);
    }
}

// Hands out the searched grid.
VESK_FUNC(ovl1_func_801B1A78) {
    st_u32(rdram, reg_u32(ctx, a0), ld_u32(rdram, G::cells + G::ptr));
    st_u32(rdram, reg_u32(ctx, a1), ld_u32(rdram, G::cells + G::count));
    st_u32(rdram, reg_u32(ctx, a2), ld_u32(rdram, G::links + G::ptr));
    st_u32(rdram, reg_u32(ctx, a3), ld_u32(rdram, G::links + G::count));
    ret_s32(ctx, 1);
}

VESK_FUNC(ovl1_func_801B1C1C) { st_f32(rdram, G::factor, get_f32(ctx, 12)); }

// The kind of map cell (x, z): blocked, special surface or passable.
VESK_FUNC(ovl1_func_801B1BC0) {
    const uint32_t x = reg_u32(ctx, a0), z = reg_u32(ctx, a1);
    if (call_u32(rdram, ctx, ovl1_func_80138838, {x, z}) != 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t surface = call_u32(rdram, ctx, ovl1_func_80130D80, {x, z});
    ret_u32(ctx, surface == ld_u32(rdram, terrain::water_type) ? NavCell::special : NavCell::passable);
}

namespace {

// First passable working cell whose edge (min z or max z) is z and whose x range holds x.
int32_t cell_on_edge(uint8_t* rdram, CpuContext* ctx, uint32_t edge) {
    const int32_t x = static_cast<int16_t>(reg_u32(ctx, a0)), z = static_cast<int16_t>(reg_u32(ctx, a1));
    const int32_t n = ld_s32(rdram, G::work_cells + G::count);
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t cell = work_cell(rdram, j);
        if ((ld_u32(rdram, cell + NavCell::flags) & NavCell::passable) == 0) continue;
        if (s16_at(rdram, cell + edge) != z) continue;
        if (s16_at(rdram, cell + NavCell::min_x) <= x && x < s16_at(rdram, cell + NavCell::max_x)) return j;
    }
    return -1;
}

} // namespace

VESK_FUNC(ovl1_func_801B1AB0) { ret_s32(ctx, cell_on_edge(rdram, ctx, NavCell::min_z)); }
VESK_FUNC(ovl1_func_801B1B38) { ret_s32(ctx, cell_on_edge(rdram, ctx, NavCell::max_z)); }
