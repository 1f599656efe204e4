// The path search over the navigation grid: A* from the destination back to
// the unit, so that the parent chain read from the unit's cell leads onward.
// Its cost array and open list borrow the frame's free vertex space.
#include <vector>

#include "translated_functions.h"

#include "main/math_common.h"
#include "records/display.h"
#include "records/navigation.h"

namespace {

using G = NavGlobals;

struct Pt {
    float x, z;
};

uint32_t cell_at(uint8_t* rdram, int32_t i) { return NavCell::of(ld_u32(rdram, G::cells + G::ptr), i); }
float s16f(uint8_t* rdram, uint32_t a) { return static_cast<float>(ld_s16(rdram, a)); }

float distance(uint8_t* rdram, CpuContext* ctx, Pt a, Pt b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return gmath::sqrt_of(rdram, ctx, dx * dx + dz * dz);
}

float clamp_low_first(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

Pt waypoint(uint8_t* rdram, uint32_t cell) { return {ld_f32(rdram, cell + NavCell::way_x), ld_f32(rdram, cell + NavCell::way_z)}; }
void set_waypoint(uint8_t* rdram, uint32_t cell, Pt p) {
    st_f32(rdram, cell + NavCell::way_x, p.x);
    st_f32(rdram, cell + NavCell::way_z, p.z);
}

uint32_t entry(uint8_t* rdram, int32_t k) {
    return ld_u32(rdram, G::open_base) + static_cast<uint32_t>(k) * NavOpenEntry::size;
}
void put_entry(uint8_t* rdram, int32_t k, float g, float h, int32_t cell) {
    const uint32_t e = entry(rdram, k);
    st_f32(rdram, e + NavOpenEntry::cost, g);
    st_f32(rdram, e + NavOpenEntry::estimate, h);
    st_s32(rdram, e + NavOpenEntry::cell, cell);
}
uint32_t cost_at(uint8_t* rdram, int32_t i) { return ld_u32(rdram, G::costs) + 4 * static_cast<uint32_t>(i); }

// Where the route crosses from cur into n: cur's waypoint clamped onto n, kept
// m away from n's corners along the shared border.
Pt crossing(uint8_t* rdram, uint32_t cur, uint32_t n, float m) {
    const Pt w = waypoint(rdram, cur);
    const float nx0 = s16f(rdram, n + NavCell::min_x), nx1 = s16f(rdram, n + NavCell::max_x);
    const float nz0 = s16f(rdram, n + NavCell::min_z), nz1 = s16f(rdram, n + NavCell::max_z);
    const bool x_border = ld_s16(rdram, cur + NavCell::min_x) == ld_s16(rdram, n + NavCell::max_x) ||
                          ld_s16(rdram, cur + NavCell::max_x) == ld_s16(rdram, n + NavCell::min_x);
    if (x_border) return {clamp_low_first(w.x, nx0, nx1), clamp_low_first(w.z, nz0 + m, nz1 - m)};
    return {clamp_low_first(w.x, nx0 + m, nx1 - m), clamp_low_first(w.z, nz0, nz1)};
}

int32_t fail(uint8_t* rdram) {
    st_f32(rdram, G::factor, ld_f32(rdram, G::failed_factor));
    return -1;
}

int32_t search(uint8_t* rdram, CpuContext* ctx, Pt unit, Pt dest) {
    const int32_t a = call_s32(rdram, ctx, ovl1_func_801B19BC, {unit.x, unit.z});
    const int32_t b = call_s32(rdram, ctx, ovl1_func_801B19BC, {dest.x, dest.z});
    if (a < 0 || b < 0) return fail(rdram);
    if ((ld_u32(rdram, cell_at(rdram, a) + NavCell::flags) & NavCell::walkable) == 0 ||
        (ld_u32(rdram, cell_at(rdram, b) + NavCell::flags) & NavCell::walkable) == 0)
        return fail(rdram);
    st_s16(rdram, cell_at(rdram, a) + NavCell::parent, -1);
    st_s16(rdram, cell_at(rdram, b) + NavCell::parent, -1);
    if (a == b) {
        set_waypoint(rdram, cell_at(rdram, b), dest);
        st_f32(rdram, G::factor, ld_f32(rdram, G::one_cell_factor));
        return a;
    }
    st_f32(rdram, G::unit_x, unit.x);
    st_f32(rdram, G::unit_z, unit.z);
    const int32_t cells = ld_s32(rdram, G::cells + G::count);
    for (int32_t i = 0; i < cells; ++i) {
        const uint32_t c = cell_at(rdram, i);
        st_u32(rdram, c + NavCell::flags, ld_u32(rdram, c + NavCell::flags) & ~(NavCell::reached | NavCell::listed));
    }
    const uint32_t frame = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t scratch = ld_u32(rdram, frame + FrameRecord::vertex_ptr);
    st_u32(rdram, G::costs, scratch);
    st_u32(rdram, G::open_base, scratch + 4 * static_cast<uint32_t>(cells));
    const uint32_t cb = cell_at(rdram, b);
    st_f32(rdram, cost_at(rdram, b), 0.0f);
    set_waypoint(rdram, cb, dest);
    st_u32(rdram, cb + NavCell::flags, ld_u32(rdram, cb + NavCell::flags) | NavCell::reached | NavCell::listed);
    put_entry(rdram, 1, 0.0f, distance(rdram, ctx, dest, unit), b);
    st_s32(rdram, G::open_count, 1);
    const float m = ld_f32(rdram, G::border_margin);

    while (ld_s32(rdram, G::open_count) > 0) {
        int32_t count = ld_s32(rdram, G::open_count);
        int32_t best = 1;
        float best_sum = ld_f32(rdram, entry(rdram, 1)) + ld_f32(rdram, entry(rdram, 1) + 4);
        for (int32_t k = 2; k <= count; ++k) {
            const float sum = ld_f32(rdram, entry(rdram, k)) + ld_f32(rdram, entry(rdram, k) + 4);
            if (sum < best_sum) {
                best_sum = sum;
                best = k;
            }
        }
        for (uint32_t w = 0; w < NavOpenEntry::size; w += 4) st_u32(rdram, entry(rdram, 0) + w, ld_u32(rdram, entry(rdram, best) + w));
        for (int32_t k = best; k < count; ++k)
            for (uint32_t w = 0; w < NavOpenEntry::size; w += 4) st_u32(rdram, entry(rdram, k) + w, ld_u32(rdram, entry(rdram, k + 1) + w));
        const int32_t cur = ld_s32(rdram, entry(rdram, 0) + NavOpenEntry::cell);
        if (cur == a) return a;
        const uint32_t cc = cell_at(rdram, cur);
        const uint32_t cur_flags = ld_u32(rdram, cc + NavCell::flags) & ~NavCell::listed;
        st_u32(rdram, cc + NavCell::flags, cur_flags);
        st_s32(rdram, G::open_count, --count);
        const int32_t parent = ld_s16(rdram, cc + NavCell::parent);
        const uint32_t links = ld_u32(rdram, G::links + G::ptr);
        for (int32_t l = ld_s16(rdram, cc + NavCell::links); l != -1; l = ld_s16(rdram, NavLink::of(links, l) + NavLink::next)) {
            const int32_t n = ld_s16(rdram, NavLink::of(links, l) + NavLink::neighbour);
            if (n == parent) continue;
            const uint32_t nc = cell_at(rdram, n);
            const Pt p = crossing(rdram, cc, nc, m);
            float d = distance(rdram, ctx, waypoint(rdram, cc), p);
            if (cur_flags & NavCell::special) d = d * ld_f32(rdram, G::factor);
            const float g = ld_f32(rdram, cost_at(rdram, cur)) + d;
            const float h = distance(rdram, ctx, p, unit);
            const uint32_t nflags = ld_u32(rdram, nc + NavCell::flags);
            if (nflags & NavCell::reached) {
                if (ld_f32(rdram, cost_at(rdram, n)) <= g) continue;
                int32_t k = 0;
                if (nflags & NavCell::listed)
                    for (int32_t j = 1; j <= count && k == 0; ++j)
                        if (ld_s32(rdram, entry(rdram, j) + NavOpenEntry::cell) == n) k = j;
                if (k == 0) {
                    k = ++count;
                    st_s32(rdram, G::open_count, count);
                }
                put_entry(rdram, k, g, h, n);
            } else {
                put_entry(rdram, ++count, g, h, n);
                st_s32(rdram, G::open_count, count);
            }
            st_f32(rdram, cost_at(rdram, n), g);
            st_s16(rdram, nc + NavCell::parent, static_cast<int16_t>(cur));
            st_u32(rdram, nc + NavCell::flags, nflags | NavCell::reached | NavCell::listed);
            set_waypoint(rdram, nc, p);
        }
    }
    return fail(rdram);
}

} // namespace

// f12, f14 unit position; a2, a3 destination (float bits), in map cells.
// v0 = the unit's cell with the parent chain to the destination's, -1 when no route.
VESK_FUNC(ovl1_func_801B01A0) {
    const Pt unit{get_f32(ctx, 12), get_f32(ctx, 14)};
    const Pt dest{reg_f32_bits(ctx, a2), reg_f32_bits(ctx, a3)};
    ret_s32(ctx, search(rdram, ctx, unit, dest));
}

// The first walkable cell whose bounds (inclusive) hold (f12, f14); -1 when none.
VESK_FUNC(ovl1_func_801B19BC) {
    const float x = get_f32(ctx, 12), z = get_f32(ctx, 14);
    const int32_t n = ld_s32(rdram, G::cells + G::count);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = cell_at(rdram, i);
        if ((ld_u32(rdram, c + NavCell::flags) & NavCell::walkable) == 0) continue;
        if (x < s16f(rdram, c + NavCell::min_x) || x > s16f(rdram, c + NavCell::max_x)) continue;
        if (z < s16f(rdram, c + NavCell::min_z) || z > s16f(rdram, c + NavCell::max_z)) continue;
        ret_s32(ctx, i);
        return;
    }
    ret_s32(ctx, -1);
}

namespace {

// The chain as points: 0 the start, 1..len the chain cells' waypoints, len + 1 the end.
struct Chain {
    std::vector<int32_t> cells;
    Pt start, end;
};

Pt point(uint8_t* rdram, const Chain& ch, size_t i) {
    if (i == 0) return ch.start;
    if (i > ch.cells.size()) return ch.end;
    return waypoint(rdram, cell_at(rdram, ch.cells[i - 1]));
}

float line_z(Pt from, float slope, float x) { return from.z + slope * (x - from.x); }

float slope_of(Pt a, Pt t, float eps) {
    const float dx = t.x - a.x;
    return std::fabs(dx) < eps ? 0.0f : (t.z - a.z) / dx;
}

bool in_z(uint8_t* rdram, uint32_t cell, float z) {
    return z >= s16f(rdram, cell + NavCell::min_z) && z <= s16f(rdram, cell + NavCell::max_z);
}

// The route from the anchor to the target stays inside every cell it passes.
bool in_sight(uint8_t* rdram, const Chain& ch, size_t anchor, size_t target, float eps) {
    const Pt a = point(rdram, ch, anchor), t = point(rdram, ch, target);
    const float s = slope_of(a, t, eps);
    for (size_t j = anchor + 1; j < target; ++j) {
        const uint32_t cell = cell_at(rdram, ch.cells[j - 1]);
        const float before = j - 1 == anchor ? a.z : line_z(a, s, point(rdram, ch, j - 1).x);
        if (!in_z(rdram, cell, line_z(a, s, point(rdram, ch, j).x)) || !in_z(rdram, cell, before)) return false;
    }
    return true;
}

} // namespace

// Straightens the waypoints of the chain from cell a0 between the start (a1, a2)
// and the end (a3, stack word), moving only their z; v0 = waypoints moved.
VESK_FUNC(ovl1_func_801B15DC) {
    Chain ch;
    ch.start = {reg_f32_bits(ctx, a1), reg_f32_bits(ctx, a2)};
    ch.end = {reg_f32_bits(ctx, a3), arg_f32_bits(rdram, ctx, 4)};
    const int32_t first = reg_s32(ctx, a0);
    if (ld_s16(rdram, cell_at(rdram, first) + NavCell::parent) == -1) {
        ret_s32(ctx, 0);
        return;
    }
    const int32_t cells = ld_s32(rdram, G::cells + G::count);
    for (int32_t c = first; c != -1 && static_cast<int32_t>(ch.cells.size()) <= cells;
         c = ld_s16(rdram, cell_at(rdram, c) + NavCell::parent))
        ch.cells.push_back(c);
    const float eps = ld_f32(rdram, G::straight_eps), q = ld_f32(rdram, G::straight_margin);
    const size_t last = ch.cells.size() + 1;
    int32_t moved = 0;
    size_t anchor = 0;
    while (anchor < last) {
        size_t far = anchor + 1;
        while (far + 1 <= last && in_sight(rdram, ch, anchor, far + 1, eps)) ++far;
        const Pt a = point(rdram, ch, anchor), t = point(rdram, ch, far);
        const float s = slope_of(a, t, eps);
        for (size_t j = anchor + 1; j < far; ++j) {
            const uint32_t cell = cell_at(rdram, ch.cells[j - 1]);
            const Pt w = waypoint(rdram, cell);
            const float z = clamp_low_first(line_z(a, s, w.x), s16f(rdram, cell + NavCell::min_z) + q,
                                            s16f(rdram, cell + NavCell::max_z) - q);
            if (std::fabs(z - w.z) > eps) ++moved;
            st_f32(rdram, cell + NavCell::way_z, z);
            // A turn on one border: keep the waypoint on the side of the cell after it.
            if (j >= 2 && j < ch.cells.size()) {
                const uint32_t prev = cell_at(rdram, ch.cells[j - 2]), next = cell_at(rdram, ch.cells[j]);
                if (ld_f32(rdram, prev + NavCell::way_x) == w.x) {
                    if (ld_s16(rdram, next + NavCell::min_z) > ld_s16(rdram, prev + NavCell::max_z))
                        st_f32(rdram, cell + NavCell::way_z, s16f(rdram, next + NavCell::min_z) + q);
                    else if (ld_s16(rdram, next + NavCell::max_z) < ld_s16(rdram, prev + NavCell::min_z))
                        st_f32(rdram, cell + NavCell::way_z, s16f(rdram, next + NavCell::max_z) - q);
                }
            }
        }
        anchor = far;
    }
    ret_s32(ctx, moved);
}
