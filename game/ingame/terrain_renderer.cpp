// The ground as textured tiles in levels of detail, culled to the view, and
// the tile writers it uses.
#include <algorithm>
#include <cmath>
#include <vector>

#include "translated_functions.h"

#include "aspect_hooks.h"
#include "dl_hooks.h"
#include "records/display.h"
#include "records/ingame.h"
#include "records/terrain.h"

namespace {

// ViewRecord fields the grid reads.
constexpr uint32_t v_near = 0x2C, v_far = 0x30, v_fwd_x = 0x34, v_fwd_z = 0x38, v_vertical = 0x3C;
constexpr uint32_t v_detail = 0x48, v_half_width = 0x50, v_rect = 0x7C;

constexpr uint32_t setup_list = 0x801BE060;
constexpr uint32_t shade_colours = 0x801BE0D0;
constexpr uint32_t view_cell = 0x80110688, unit = 0x80110698, clamp_v = 0x8011069C, clamp_eye = 0x801106A0;
constexpr uint32_t two_31 = 0x801106A4, vertex_step = 0x801106A8, detail_factor = 0x80110690;
constexpr uint32_t expansion_grid = 0x800A47B0;
constexpr uint32_t frame_x0_slot = 0x3F34; // where the camera hook leaves the rebased start x
constexpr uint32_t textures = 19;

uint32_t grid(uint8_t* rdram, uint32_t off) { return ld_u32(rdram, TerrainGrid::at + off); }

uint32_t attribute_at(uint8_t* rdram, uint32_t x, uint32_t z) {
    const uint32_t dx = sub32(x, ld_u32(rdram, terrain::window)), dz = sub32(z, ld_u32(rdram, terrain::window + 8));
    if ((dx | dz) >= 512) return 0;
    return ld_u16(rdram, terrain::attributes + 2 * ((dz >> 1) * 256 + (dx >> 1)));
}

uint32_t height_cell(uint8_t* rdram, uint32_t x, uint32_t z) {
    const uint32_t dx = sub32(x, grid(rdram, TerrainGrid::fine_x)), dz = sub32(z, grid(rdram, TerrainGrid::fine_z));
    if ((dx | dz) >= 512) return terrain::default_cell;
    const uint32_t sh = grid(rdram, TerrainGrid::shift) & 31;
    return grid(rdram, TerrainGrid::cells) + 2 * (((dz >> sh) << (grid(rdram, TerrainGrid::row_shift) & 31)) + (dx >> sh));
}

uint32_t to_unsigned(float v, float two31) {
    if (v < two31) return static_cast<uint32_t>(trunc_to_s32(v));
    return static_cast<uint32_t>(trunc_to_s32(v - two31)) | 0x80000000u;
}

uint64_t cell_of(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }

struct Tile {
    uint32_t vertices, orientation;
};


void put(uint8_t* rdram, uint32_t& p, uint32_t w0, uint32_t w1) {
    st_u32(rdram, p, w0);
    st_u32(rdram, p + 4, w1);
    p += 8;
}

// Two triangles over four vertices, cut from the first to the last.
uint32_t quad(uint8_t* rdram, uint32_t dl, uint32_t v) {
    put(rdram, dl, 0x01004008, v);
    put(rdram, dl, 0x06060004, 0x00020006);
    return dl;
}

// Eight triangles over three rows of three vertices.
uint32_t quad9(uint8_t* rdram, uint32_t dl, uint32_t v) {
    put(rdram, dl, 0x01009012, v);
    put(rdram, dl, 0x06080006, 0x00020008);
    put(rdram, dl, 0x060A0208, 0x00020A04);
    put(rdram, dl, 0x060E060C, 0x00060E08);
    put(rdram, dl, 0x0610080E, 0x0008100A);
    return dl;
}

} // namespace

// The ground of the current view as textured tiles, each texture loaded once per level.
VESK_FUNC(ovl1_func_8012F864) {
    const bool with_setup = reg_u32(ctx, a0) != 0;
    const uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t v = ld_u32(rdram, DisplayState::at + DisplayState::view);
    const bool big = grid(rdram, TerrainGrid::shift) == 0;

    const float c = ld_f32(rdram, view_cell);
    const vesk::Vec3 eye = ld_vec3(rdram, v);
    const int32_t ix = trunc_to_s32(ld_f32(rdram, v + v_rect)), iz = trunc_to_s32(ld_f32(rdram, v + v_rect + 4));
    int32_t cols = trunc_to_s32(static_cast<float>(trunc_to_s32(ld_f32(rdram, v + v_rect + 8)) - ix) / c) + 5;
    int32_t rows = trunc_to_s32(static_cast<float>(trunc_to_s32(ld_f32(rdram, v + v_rect + 12)) - iz) / c) + 5;
    const int32_t sx = 2 * trunc_to_s32(static_cast<float>(trunc_to_s32(static_cast<float>(ix) + eye.x)) / c) - 4;
    const int32_t sz = 2 * trunc_to_s32(static_cast<float>(trunc_to_s32(static_cast<float>(iz) + eye.z)) / c) - 4;
    if (big) {
        cols *= 2;
        rows *= 2;
    }
    cols += 1;
    rows += 1;
    const float lod = static_cast<float>(ld_f64(rdram, detail_factor) * static_cast<double>(ld_f32(rdram, v + v_detail)));

    uint32_t dl = ld_u32(rdram, f + FrameRecord::list_a_ptr);
    if (with_setup) {
        put(rdram, dl, 0xDE000000, setup_list);
    }
    const uint32_t buf = ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0
                             ? expansion_grid
                             : ld_u32(rdram, f + FrameRecord::scratch_top) - static_cast<uint32_t>(rows * 16 * cols);

    const float u = ld_f32(rdram, unit);
    const float rx = static_cast<float>(sx) * u - eye.x, rz = static_cast<float>(sz) * u - eye.z;
    const float ef = eye.y * u, x0f = rx * u, z0f = rz * u;
    const float fx = ld_f32(rdram, v + v_fwd_x), fz = ld_f32(rdram, v + v_fwd_z);
    float d_row = rx * fx + rz * fz, l_row = rx * fz - rz * fx;

    // The camera hook may rebase the origin: it hands back the start offsets and eye height to use.
    StackFrame frame(ctx, 0x3F40);
    st_s32(rdram, frame.at(frame_x0_slot), trunc_to_s32(x0f));
    uint64_t dl_cell = cell_of(dl), e_cell = cell_of(static_cast<uint32_t>(trunc_to_s32(ef)));
    uint64_t z_cell = cell_of(static_cast<uint32_t>(trunc_to_s32(z0f)));
    vd::inject_camera_matrix_rebased(rdram, &dl_cell, x0f, ef, z0f, sx, sz, frame.at(0), &e_cell, &z_cell);
    dl = static_cast<uint32_t>(dl_cell);
    const int32_t x0 = ld_s32(rdram, frame.at(frame_x0_slot));
    const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(e_cell));
    const int32_t z0 = static_cast<int32_t>(static_cast<uint32_t>(z_cell));

    float h = ld_f32(rdram, v + v_half_width);
    vd::scale_by_aspect(&h);
    const float vert = ld_f32(rdram, v + v_vertical);
    float y0 = 0.0f;
    if (vert != 0.0f) y0 = std::min(vert, ld_f32(rdram, clamp_v)) * std::min(eye.y, ld_f32(rdram, clamp_eye));

    // The vertex grid, classified with running sums.
    const float near = ld_f32(rdram, v + v_near), far = ld_f32(rdram, v + v_far), two31 = ld_f32(rdram, two_31);
    const float step = ld_f32(rdram, vertex_step);
    const float dcol = fx * u, lcol = fz * u, drow = fz * u, lrow = fx * u;
    const uint32_t ox = grid(rdram, TerrainGrid::fine_x), oz = grid(rdram, TerrainGrid::fine_z);
    const uint32_t mask = big ? 0 : 1;
    std::vector<uint32_t> cell_x(static_cast<size_t>(cols)), cell_z(static_cast<size_t>(rows));
    int32_t z = z0;
    uint32_t cz = static_cast<uint32_t>(sz);
    for (int32_t r = 0; r < rows;) {
        if ((sub32(cz, oz) & mask) == 0) {
            cell_z[static_cast<size_t>(r)] = cz;
            float d = d_row, l = l_row;
            int32_t x = x0;
            uint32_t cx = static_cast<uint32_t>(sx);
            for (int32_t k = 0; k < cols;) {
                if ((sub32(cx, ox) & mask) == 0) {
                    cell_x[static_cast<size_t>(k)] = cx;
                    const uint32_t cell = ld_u16(rdram, height_cell(rdram, cx, cz));
                    uint32_t code;
                    float w;
                    if (y0 + d < near) {
                        code = 1;
                        w = near * h;
                    } else {
                        w = (y0 + d) * h;
                        if (d >= far) {
                            code = 25;
                        } else {
                            const uint32_t q = to_unsigned(d * lod, two31);
                            code = q < 2 ? 0 : q < 4 ? 8 : q < 8 ? 16 : 24;
                        }
                    }
                    if (w <= std::fabs(l)) code += l < 0.0f ? 2 : 4;
                    const uint32_t at = buf + 16 * static_cast<uint32_t>(r * cols + k);
                    st_s16(rdram, at, static_cast<int16_t>(x));
                    st_s16(rdram, at + 2, static_cast<int16_t>(static_cast<int32_t>(cell & 0xFFF) - e));
                    st_s16(rdram, at + 4, static_cast<int16_t>(z));
                    st_s16(rdram, at + 6, static_cast<int16_t>(code));
                    st_u32(rdram, at + 12, ld_u32(rdram, shade_colours + 4 * (cell >> 12)));
                    ++k;
                }
                d = d + dcol;
                l = l + lcol;
                x = trunc_to_s32(static_cast<float>(x) + step);
                ++cx;
            }
            ++r;
        }
        d_row = d_row + drow;
        l_row = l_row - lrow;
        z = trunc_to_s32(static_cast<float>(z) + step);
        ++cz;
    }

    // Tiles into buckets by level and texture; each push goes to the front.
    std::vector<Tile> buckets[4 * textures];
    const int32_t span = big ? 2 : 1;
    const uint32_t side = static_cast<uint32_t>(span + 1);
    uint32_t out = ld_u32(rdram, f + FrameRecord::vertex_ptr);
    for (int32_t r = 0; r + span < rows; r += span) {
        for (int32_t k = 0; k + span < cols; k += span) {
            auto vtx = [&](int32_t dr, int32_t dk) { return buf + 16 * static_cast<uint32_t>((r + dr) * cols + k + dk); };
            const uint32_t corners[4] = {vtx(0, 0), vtx(0, span), vtx(span, 0), vtx(span, span)};
            uint32_t both = 0xFFFF, sum = 0;
            for (const uint32_t q : corners) {
                const uint32_t code = ld_u16(rdram, q + 6);
                both &= code;
                sum += code;
            }
            if ((both & 7) != 0) continue;
            const uint32_t a = attribute_at(rdram, cell_x[static_cast<size_t>(k)], cell_z[static_cast<size_t>(r)]);
            const uint32_t t = ld_u8(rdram, terrain::tile_map + 64 * (a >> 12) + 8 * ((a >> 8) & 15) + ((a >> 7) & 1) + 2 * (a & 3));
            if (t >= textures) continue; // a texture the levels do not hold: no bucket to go in
            const uint32_t level = sum >> 5;
            const uint32_t at = out;
            for (uint32_t dr = 0; dr < side; ++dr)
                for (uint32_t dk = 0; dk < side; ++dk) {
                    const uint32_t from = vtx(static_cast<int32_t>(dr), static_cast<int32_t>(dk));
                    for (uint32_t b = 0; b < 16; b += 4) st_u32(rdram, out + b, ld_u32(rdram, from + b));
                    out += 16;
                }
            auto& list = buckets[level * textures + t];
            list.insert(list.begin(), Tile{at, a & 0xF0});
        }
    }

    put(rdram, dl, 0xE7000000, 0);
    put(rdram, dl, 0xE3000A01, 0);
    put(rdram, dl, 0xE200001C, 0xC8004230);
    put(rdram, dl, 0xFC121824, 0xFF33FFFF);
    struct Level {
        uint32_t base, stride, tile_size, scale, load, tile;
    };
    constexpr Level levels[3] = {
        {terrain::tex_64, 0x800, 0x000FC0FC, 0x80008000, 0x073FF200, 0xF5400800},
        {terrain::tex_32, 0x200, 0x0007C07C, 0x40004000, 0x070FF400, 0xF5400400},
        {terrain::tex_16, 0x80, 0x0003C03C, 0x20002000, 0x0703F800, 0xF5400200},
    };
    for (uint32_t lv = 0; lv < 3; ++lv) {
        const Level& L = levels[lv];
        put(rdram, dl, 0xF5500000, 0x07080200);
        put(rdram, dl, 0xF2000000, L.tile_size);
        put(rdram, dl, 0xD7000002, L.scale);
        for (uint32_t t = 0; t < textures; ++t) {
            const auto& list = buckets[lv * textures + t];
            if (list.empty()) continue;
            put(rdram, dl, 0xFD500000, L.base + L.stride * t);
            put(rdram, dl, 0xE6000000, 0);
            put(rdram, dl, 0xF3000000, L.load);
            put(rdram, dl, 0xE7000000, 0);
            const uint32_t palette = ld_u8(rdram, terrain::palette_index + textures * lv + t) & 0xF;
            put(rdram, dl, L.tile, (palette << 20) | 0x80200);
            for (const Tile& tile : list)
                dl = call_u32(rdram, ctx, big ? ovl1_func_80130FAC : ovl1_func_80130F5C,
                              {dl, tile.vertices, terrain::tex_coords + tile.orientation});
        }
    }
    // The flat level shares one combine mode and a colour per texture.
    put(rdram, dl, 0xE7000000, 0);
    put(rdram, dl, 0xFC323864, 0xFF73FFFF);
    put(rdram, dl, 0xD7000000, 0);
    for (uint32_t t = 0; t < textures; ++t) {
        const auto& list = buckets[3 * textures + t];
        if (list.empty()) continue;
        const uint32_t p = ld_u8(rdram, terrain::palette_index + 2 * textures + t);
        put(rdram, dl, 0xFA000000, (ld_u32(rdram, terrain::average_colours + 4 * p) & 0xFFFFFF00u) | 0xFF);
        for (const Tile& tile : list)
            dl = call_u32(rdram, ctx, big ? ovl1_func_801310B0 : ovl1_func_80131080, {dl, tile.vertices});
    }

    dl_cell = cell_of(dl);
    vd::untag_object_transform(rdram, &dl_cell);
    st_u32(rdram, f + FrameRecord::list_a_ptr, static_cast<uint32_t>(dl_cell));
    st_u32(rdram, f + FrameRecord::vertex_ptr, out);
}

// The terrain of the current view, through the renderer the mode asks for.
VESK_FUNC(ovl1_func_80130C44) {
    if (ld_u32(rdram, ingame::camera_mode) == 3) {
        call(rdram, ctx, ovl1_func_8012F2C0);
    } else if (ld_u32(rdram, ingame::no_sorted_list) != 0) {
        call(rdram, ctx, ovl1_func_8012EAA8);
    } else {
        call(rdram, ctx, ovl1_func_8012F864, {1u});
    }
}

// A textured 1 x 1 tile: the set record's four (s, t) words go to the corners.
VESK_FUNC(ovl1_func_80130F5C) {
    const uint32_t v = reg_u32(ctx, a1), set = reg_u32(ctx, a2);
    const uint32_t dl = quad(rdram, reg_u32(ctx, a0), v);
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, v + 16 * i + 8, ld_u32(rdram, set + 4 * i));
    ret_u32(ctx, dl);
}

// A textured 2 x 2 tile: corners from the set record, edges halfway, the centre in the middle.
VESK_FUNC(ovl1_func_80130FAC) {
    const uint32_t v = reg_u32(ctx, a1), set = reg_u32(ctx, a2);
    const uint32_t dl = quad9(rdram, reg_u32(ctx, a0), v);
    const uint32_t w0 = ld_u32(rdram, set), w1 = ld_u32(rdram, set + 4), w2 = ld_u32(rdram, set + 8),
                   w3 = ld_u32(rdram, set + 12);
    const uint32_t st[9] = {w0, add32(w0, w1) >> 1, w1, add32(w0, w2) >> 1, 0x08000800, add32(w1, w3) >> 1,
                            w2, add32(w2, w3) >> 1, w3};
    for (uint32_t i = 0; i < 9; ++i) st_u32(rdram, v + 16 * i + 8, st[i]);
    ret_u32(ctx, dl);
}

// A flat-coloured 1 x 1 tile.
VESK_FUNC(ovl1_func_80131080) { ret_u32(ctx, quad(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1))); }

// A flat-coloured 2 x 2 tile.
VESK_FUNC(ovl1_func_801310B0) { ret_u32(ctx, quad9(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1))); }
