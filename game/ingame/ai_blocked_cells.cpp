// The blocked-cell map: one byte per terrain cell saying whether ground
// vehicles may pass (free, too steep, covered by a building), built from the
// terrain when a level starts and kept up as buildings come and go; and the AI
// area, the part of the level in which the AI works.
#include "translated_functions.h"

#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/terrain.h"

namespace {

using BC = BlockedCells;

struct Rect {
    int32_t col0, col1, row0, row1;
};

// The eight scale floats of a rectangle: low x, high x, low z, high z pairs.
Rect cells_of(uint8_t* rdram, float ax, float az, float bx, float bz, uint32_t scales) {
    auto s = [&](uint32_t pair, bool first) { return ld_f32(rdram, scales + 8 * pair + (first ? 0 : 4)); };
    const int32_t ox = ld_s32(rdram, BC::origin_x), oz = ld_s32(rdram, BC::origin_z);
    Rect r;
    r.col0 = sub32(trunc_to_s32((ax < bx ? ax : bx) * s(0, ax < bx)), ox);
    r.col1 = sub32(trunc_to_s32((ax > bx ? ax : bx) * s(1, ax > bx)), ox);
    r.row0 = sub32(trunc_to_s32((az < bz ? az : bz) * s(2, az < bz)), oz);
    r.row1 = sub32(trunc_to_s32((az > bz ? az : bz) * s(3, az > bz)), oz);
    return r;
}

// Marks (0 -> 2) or clears (2 -> 0) the cells of r that lie inside the map.
void stamp(uint8_t* rdram, const Rect& r, bool mark) {
    const uint32_t map = ld_u32(rdram, BC::map);
    const int32_t width = ld_s32(rdram, BC::width), height = ld_s32(rdram, BC::height);
    const int32_t c0 = r.col0 < 0 ? 0 : r.col0, c1 = r.col1 >= width ? width - 1 : r.col1;
    const int32_t r0 = r.row0 < 0 ? 0 : r.row0, r1 = r.row1 >= height ? height - 1 : r.row1;
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t col = c0; col <= c1; ++col) {
            const uint32_t at = map + static_cast<uint32_t>(row * width + col);
            const uint8_t v = ld_u8(rdram, at);
            if (mark && v == BC::free) st_u8(rdram, at, BC::covered);
            else if (!mark && v == BC::covered) st_u8(rdram, at, BC::free);
        }
    }
}

int32_t difference(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

} // namespace

// Footprint of a world entry (a0), marked (a1 = 1) or cleared (0).
VESK_FUNC(ovl1_func_80137E9C) {
    const uint32_t entry = reg_u32(ctx, a0);
    const bool mark = reg_u32(ctx, a1) != 0;
    if (ld_u32(rdram, BC::map) == 0) return;
    const uint32_t node = ld_u32(rdram, entry + WorldEntry::node);
    const uint32_t shape = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
    StackFrame frame(ctx, 0x38);
    const uint32_t corners = frame.at(0x18);
    for (uint32_t k = 0; k < 3; ++k) {
        st_f32(rdram, corners + 4 * k, ld_f32(rdram, shape + GraphicsBounds::corner_1 + 4 * k));
        st_f32(rdram, corners + 12 + 4 * k, ld_f32(rdram, shape + GraphicsBounds::corner_2 + 4 * k));
    }
    call(rdram, ctx, func_80031D5C, {corners, corners, 2u, node + SceneNode::local});
    const Rect r = cells_of(rdram, ld_f32(rdram, corners), ld_f32(rdram, corners + 8), ld_f32(rdram, corners + 12),
                            ld_f32(rdram, corners + 20), BC::footprint_scales);
    stamp(rdram, r, mark);
}

// Rectangle of world coordinates marked or cleared (f12, f14 = corner A's x
// and z; a2, a3 = corner B's as bits; sp+0x10 = 1 mark, 0 clear).
VESK_FUNC(ovl1_func_801380DC) {
    const float ax = get_f32(ctx, 12), az = get_f32(ctx, 14);
    const float bx = reg_f32_bits(ctx, a2), bz = reg_f32_bits(ctx, a3);
    const bool mark = arg_u32(rdram, ctx, 4) != 0;
    if (ld_u32(rdram, BC::map) == 0) return;
    stamp(rdram, cells_of(rdram, ax, az, bx, bz, BC::rectangle_scales), mark);
}

// Terrain scan of a0 cells from the scan cursor: a cell is steep when two
// neighbouring corners differ in height by 72 or more.
VESK_FUNC(ovl1_func_80138298) {
    const int32_t n = reg_s32(ctx, a0);
    const uint32_t map = ld_u32(rdram, BC::map);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t cx = ld_s32(rdram, BC::cursor_x), cz = ld_s32(rdram, BC::cursor_z);
        auto height = [&](int32_t x, int32_t z) {
            return call_s32(rdram, ctx, ovl1_func_80130D1C, {static_cast<uint32_t>(x), static_cast<uint32_t>(z)});
        };
        const int32_t h00 = height(cx, cz), h01 = height(cx, cz + 1), h10 = height(cx + 1, cz),
                      h11 = height(cx + 1, cz + 1);
        const bool steep = difference(h00, h10) >= 72 || difference(h10, h11) >= 72 || difference(h11, h01) >= 72 ||
                           difference(h01, h00) >= 72;
        const int32_t ox = ld_s32(rdram, BC::origin_x), oz = ld_s32(rdram, BC::origin_z);
        const int32_t width = ld_s32(rdram, BC::width);
        if (map != 0) {
            const uint32_t at = map + static_cast<uint32_t>(add32(mul32(sub32(cz, oz), width), sub32(cx, ox)));
            if (steep) st_u8(rdram, at, BC::steep);
            else if (ld_u8(rdram, at) == BC::steep) st_u8(rdram, at, BC::free);
        }
        int32_t nx = cx + 1, nz = cz;
        if (nx == ox + width) {
            nx = ox;
            nz = cz + 1;
            if (nz == oz + ld_s32(rdram, BC::height)) nz = oz;
        }
        st_s32(rdram, BC::cursor_x, nx);
        st_s32(rdram, BC::cursor_z, nz);
    }
}

// Builds the map over the level's bounds and scans it once.
VESK_FUNC(ovl1_func_80138498) {
    const int32_t x0 = ld_s32(rdram, terrain::bounds_w), z0 = ld_s32(rdram, terrain::bounds_w + 4);
    const int32_t x1 = ld_s32(rdram, terrain::bounds_w + 8), z1 = ld_s32(rdram, terrain::bounds_w + 12);
    const float k = ld_f32(rdram, BC::world_to_cells);
    const int32_t ox = trunc_to_s32(static_cast<float>(x0) * k), oz = trunc_to_s32(static_cast<float>(z0) * k);
    const int32_t width = trunc_to_s32(static_cast<float>(sub32(x1, x0)) * k);
    const int32_t height = trunc_to_s32(static_cast<float>(sub32(z1, z0)) * k);
    st_s32(rdram, BC::origin_x, ox);
    st_s32(rdram, BC::origin_z, oz);
    st_s32(rdram, BC::width, width);
    st_s32(rdram, BC::height, height);
    const int32_t count = mul32(height, width);
    st_s32(rdram, BC::cell_count, count);
    const uint32_t map = call_u32(rdram, ctx, func_8003C310, {static_cast<uint32_t>(count)});
    st_u32(rdram, BC::map, map);
    call(rdram, ctx, func_80057400, {map, 0u, static_cast<uint32_t>(count)});
    st_s32(rdram, BC::cursor_x, ox);
    st_s32(rdram, BC::cursor_z, oz);
    call(rdram, ctx, ovl1_func_80138298, {static_cast<uint32_t>(count)});
}

// The AI area: the box of path 666 when the level has one, else the level's
// area less a margin.
VESK_FUNC(ovl1_func_801385A0) {
    float min_x, max_x, min_z, max_z;
    const uint32_t path = call_u32(rdram, ctx, ovl1_func_80133420, {BC::area_path_id});
    if (path != 0) {
        min_x = min_z = ld_f32(rdram, BC::area_min_start);
        max_x = max_z = ld_f32(rdram, BC::area_max_start);
        const int32_t n = ld_s32(rdram, path + PathRec::count);
        const uint32_t points = ld_u32(rdram, path + PathRec::points);
        for (int32_t i = 0; i < n; ++i) {
            const float x = ld_f32(rdram, points + 8 * static_cast<uint32_t>(i));
            const float z = ld_f32(rdram, points + 8 * static_cast<uint32_t>(i) + 4);
            if (x < min_x) min_x = x;
            if (x > max_x) max_x = x;
            if (z < min_z) min_z = z;
            if (z > max_z) max_z = z;
        }
    } else {
        const float m = ld_f32(rdram, BC::area_margin);
        min_x = ld_f32(rdram, terrain::bounds_f) + m;
        max_x = ld_f32(rdram, terrain::bounds_f + 4) - m;
        min_z = ld_f32(rdram, terrain::bounds_f + 8) + m;
        max_z = ld_f32(rdram, terrain::bounds_f + 12) - m;
    }
    st_f32(rdram, BC::area_min_x, min_x);
    st_f32(rdram, BC::area_max_x, max_x);
    st_f32(rdram, BC::area_min_z, min_z);
    st_f32(rdram, BC::area_max_z, max_z);
}

// Static constructor of the map's service object.
VESK_FUNC(ovl1_func_801386C8) {
    call(rdram, ctx, ovl1_func_8016C4C0, {BC::service});
    st_u32(rdram, BC::service + 0x24, BC::service_vtable);
}

// Object removed from the world: a building's footprint is cleared.
VESK_FUNC(ovl1_func_80138708) {
    const uint32_t o = reg_u32(ctx, a1);
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    if (node == 0) return; // an object without a scene node has no footprint
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    if (ld_s32(rdram, node + SceneNode::kind) == 2 &&
        ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category) != 22 && entry != 0)
        call(rdram, ctx, ovl1_func_80137E9C, {entry, 0u});
}

// Object created: a building's footprint is marked.
VESK_FUNC(ovl1_func_80138758) {
    const uint32_t o = reg_u32(ctx, a1);
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    if (node == 0) return;
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    if (ld_s32(rdram, node + SceneNode::kind) == 2 &&
        ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category) != 22 && entry != 0)
        call(rdram, ctx, ovl1_func_80137E9C, {entry, 1u});
}

// Release: the navigation grid's buffers and the map.
VESK_FUNC(ovl1_func_801387A8) {
    call(rdram, ctx, ovl1_func_801B0808);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, BC::map)});
    st_u32(rdram, BC::map, 0);
}

// Level start: the AI area.
VESK_FUNC(ovl1_func_801387DC) { call(rdram, ctx, ovl1_func_801385A0, {reg_u32(ctx, a0)}); }

// Takes the service out of the per-frame passes.
VESK_FUNC(ovl1_func_801387FC) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + 0x20, ld_u32(rdram, o + 0x20) & 0x0FFFFFFFu);
}

// Cell test by absolute cell (a0 = column, a1 = row). Only the linear index is
// bounded, so a column past the map answers for the next row. Without a map
// every cell is free.
VESK_FUNC(ovl1_func_80138838) {
    const uint32_t map = ld_u32(rdram, BC::map);
    const int32_t index = add32(mul32(sub32(reg_s32(ctx, a1), ld_s32(rdram, BC::origin_z)), ld_s32(rdram, BC::width)),
                                sub32(reg_s32(ctx, a0), ld_s32(rdram, BC::origin_x)));
    if (map == 0 || index < 0 || index >= ld_s32(rdram, BC::cell_count)) return ret_s32(ctx, 0);
    ret_s32(ctx, ld_u8(rdram, map + static_cast<uint32_t>(index)) != 0 ? 1 : 0);
}

// Whether the cell under the point a0 (x, y, z) is blocked.
VESK_FUNC(ovl1_func_80138ABC) {
    const uint32_t p = reg_u32(ctx, a0);
    const float f = ld_f32(rdram, BC::point_to_cells);
    const int32_t col = trunc_to_s32(ld_f32(rdram, p) * f), row = trunc_to_s32(ld_f32(rdram, p + 8) * f);
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_801B1BC0, {static_cast<uint32_t>(col), static_cast<uint32_t>(row)}) == 0 ? 1 : 0);
}

// The AI area into the four f32 a0 (min x), a1 (min z), a2 (max x), a3 (max z); 0 skips one.
VESK_FUNC(ovl1_func_80139020) {
    const uint32_t out[4] = {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3)};
    const uint32_t from[4] = {BC::area_min_x, BC::area_min_z, BC::area_max_x, BC::area_max_z};
    for (int k = 0; k < 4; ++k)
        if (out[k] != 0) st_f32(rdram, out[k], ld_f32(rdram, from[k]));
}
