// The ground drawn as a grid of lines: coloured by texture, or water apart
// from land. The commands go into a sub-list the main list jumps over.
#include <algorithm>
#include <cmath>
#include <vector>

#include "translated_functions.h"

#include "aspect_hooks.h"
#include "dl_hooks.h"
#include "records/display.h"
#include "records/terrain.h"

namespace {

// ViewRecord fields the grid reads.
constexpr uint32_t v_near = 0x2C, v_far = 0x30, v_fwd_x = 0x34, v_fwd_z = 0x38, v_vertical = 0x3C;
constexpr uint32_t v_half_width = 0x50, v_rect = 0x7C;

struct LineStyle {
    uint32_t cell, unit, clamp_v, clamp_eye, step;
    int32_t margin, start_mul, start_sub;
    uint32_t walk_mask;   // 0: every fine cell, 1: every second, 3: every fourth
    bool direct_256;      // read the 256 grid directly
    bool doubles_in_512;  // the counts double in the 512 mode
    uint32_t setup;
};

constexpr LineStyle textured{0x80110660, 0x80110664, 0x80110668, 0x8011066C, 0x80110670, 5, 2, 4, 1, false, true,
                             0x801BDFF0};
constexpr LineStyle water{0x80110674, 0x80110678, 0x8011067C, 0x80110680, 0x80110684, 8, 4, 16, 3, true, false,
                          0x801BE028};

uint32_t grid(uint8_t* rdram, uint32_t off) { return ld_u32(rdram, TerrainGrid::at + off); }

uint32_t attribute_at(uint8_t* rdram, uint32_t x, uint32_t z) {
    const uint32_t dx = sub32(x, ld_u32(rdram, terrain::window)), dz = sub32(z, ld_u32(rdram, terrain::window + 8));
    if ((dx | dz) >= 512) return 0;
    return ld_u16(rdram, terrain::attributes + 2 * ((dz >> 1) * 256 + (dx >> 1)));
}

uint32_t height_cell(uint8_t* rdram, const LineStyle& s, uint32_t x, uint32_t z) {
    const uint32_t dx = sub32(x, grid(rdram, TerrainGrid::fine_x)), dz = sub32(z, grid(rdram, TerrainGrid::fine_z));
    if ((dx | dz) >= 512) return terrain::default_cell;
    if (s.direct_256) return TerrainGrid::grid_256 + 2 * (dx >> 1) + 256 * dz;
    const uint32_t sh = grid(rdram, TerrainGrid::shift) & 31;
    return grid(rdram, TerrainGrid::cells) + 2 * (((dz >> sh) << (grid(rdram, TerrainGrid::row_shift) & 31)) + (dx >> sh));
}

uint32_t line_colour(uint8_t* rdram, const LineStyle& s, uint32_t a) {
    if (s.direct_256)
        return (a >> 12) == ld_u32(rdram, terrain::water_type) ? 0xFF0000FFu : 0x808080FFu;
    const uint32_t t = ld_u8(rdram, terrain::tile_map + 64 * (a >> 12) + 8 * ((a >> 8) & 15) + ((a >> 7) & 1) + 2 * (a & 3));
    const uint32_t p = ld_u8(rdram, terrain::palette_index + t);
    return ld_u32(rdram, terrain::average_colours + 4 * p);
}

void put(uint8_t* rdram, uint32_t& p, uint32_t w0, uint32_t w1) {
    st_u32(rdram, p, w0);
    st_u32(rdram, p + 4, w1);
    p += 8;
}

void draw_lines(uint8_t* rdram, CpuContext* ctx, const LineStyle& s) {
    const uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t v = ld_u32(rdram, DisplayState::at + DisplayState::view);

    // Open the sub-list: the second list calls it, the main list will jump over it.
    const uint32_t branch = ld_u32(rdram, f + FrameRecord::list_a_ptr);
    uint32_t second = ld_u32(rdram, f + FrameRecord::list_b_ptr);
    put(rdram, second, 0xDE000000, branch + 8);
    st_u32(rdram, f + FrameRecord::list_b_ptr, second);
    uint32_t dl = call_u32(rdram, ctx, func_8002C2F8, {branch + 8, v});
    put(rdram, dl, 0xDE000000, s.setup);
    st_u32(rdram, f + FrameRecord::list_a_ptr, dl);

    const float c = ld_f32(rdram, s.cell);
    const vesk::Vec3 eye = ld_vec3(rdram, v);
    const int32_t ix = trunc_to_s32(ld_f32(rdram, v + v_rect)), iz = trunc_to_s32(ld_f32(rdram, v + v_rect + 4));
    int32_t cols = trunc_to_s32(static_cast<float>(trunc_to_s32(ld_f32(rdram, v + v_rect + 8)) - ix) / c) + s.margin;
    int32_t rows = trunc_to_s32(static_cast<float>(trunc_to_s32(ld_f32(rdram, v + v_rect + 12)) - iz) / c) + s.margin;
    const int32_t sx = s.start_mul * trunc_to_s32(static_cast<float>(trunc_to_s32(static_cast<float>(ix) + eye.x)) / c) - s.start_sub;
    const int32_t sz = s.start_mul * trunc_to_s32(static_cast<float>(trunc_to_s32(static_cast<float>(iz) + eye.z)) / c) - s.start_sub;
    if (s.doubles_in_512 && grid(rdram, TerrainGrid::shift) == 0) {
        cols *= 2;
        rows *= 2;
    }
    cols += 1;
    rows += 1;
    const uint32_t buf = ld_u32(rdram, f + FrameRecord::scratch_top) - static_cast<uint32_t>(rows * 16 * cols);

    const float u = ld_f32(rdram, s.unit);
    const float rx = static_cast<float>(sx) * u - eye.x, rz = static_cast<float>(sz) * u - eye.z;
    const float ef = eye.y * u, x0f = rx * u, z0f = rz * u;
    const int32_t e = trunc_to_s32(ef), x0 = trunc_to_s32(x0f), z0 = trunc_to_s32(z0f);
    const float fx = ld_f32(rdram, v + v_fwd_x), fz = ld_f32(rdram, v + v_fwd_z);
    float d_row = rx * fx + rz * fz, l_row = rx * fz - rz * fx;
    vd::inject_camera_matrix_fraction(rdram, f, x0f, ef, z0f);

    float h = ld_f32(rdram, v + v_half_width);
    vd::scale_by_aspect(&h);
    const float vert = ld_f32(rdram, v + v_vertical);
    float y0 = 0.0f;
    if (vert != 0.0f) y0 = std::min(vert, ld_f32(rdram, s.clamp_v)) * std::min(eye.y, ld_f32(rdram, s.clamp_eye));

    const float near = ld_f32(rdram, v + v_near), far = ld_f32(rdram, v + v_far);
    const float step = ld_f32(rdram, s.step);
    const float dcol = fx * u, lcol = fz * u, drow = fz * u, lrow = fx * u;
    const uint32_t ox = grid(rdram, TerrainGrid::fine_x), oz = grid(rdram, TerrainGrid::fine_z);
    // every fine cell makes a vertex in the 512 mode, every second in the 256 mode
    const uint32_t mask = s.doubles_in_512 && grid(rdram, TerrainGrid::shift) == 0 ? 0 : s.walk_mask;
    std::vector<uint32_t> colour(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    int32_t z = z0;
    uint32_t cz = static_cast<uint32_t>(sz);
    for (int32_t r = 0; r < rows;) {
        if ((sub32(cz, oz) & mask) == 0) {
            float d = d_row, l = l_row;
            int32_t x = x0;
            uint32_t cx = static_cast<uint32_t>(sx);
            for (int32_t k = 0; k < cols;) {
                if ((sub32(cx, ox) & mask) == 0) {
                    const uint32_t i = static_cast<uint32_t>(r * cols + k);
                    const uint32_t cell = ld_u16(rdram, height_cell(rdram, s, cx, cz));
                    uint32_t code = 0;
                    float w;
                    if (y0 + d < near) {
                        code = 1;
                        w = near * h;
                    } else {
                        w = (y0 + d) * h;
                        if (d >= far) code = 1;
                    }
                    if (w <= std::fabs(l)) code += l < 0.0f ? 2 : 4;
                    const uint32_t at = buf + 16 * i;
                    st_s16(rdram, at, static_cast<int16_t>(x));
                    st_s16(rdram, at + 2, static_cast<int16_t>(static_cast<int32_t>(cell & 0xFFF) - e));
                    st_s16(rdram, at + 4, static_cast<int16_t>(z));
                    st_s16(rdram, at + 6, static_cast<int16_t>(code));
                    colour[i] = line_colour(rdram, s, attribute_at(rdram, cx, cz));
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

    dl = ld_u32(rdram, f + FrameRecord::list_a_ptr);
    uint32_t out = ld_u32(rdram, f + FrameRecord::vertex_ptr);
    for (int32_t r = 0; r + 1 < rows; ++r) {
        for (int32_t k = 0; k + 1 < cols; ++k) {
            const uint32_t i = static_cast<uint32_t>(r * cols + k);
            const uint32_t tri[3] = {i, i + 1, i + static_cast<uint32_t>(cols)};
            uint32_t both = 7;
            for (const uint32_t t : tri) both &= ld_u16(rdram, buf + 16 * t + 6);
            if ((both & 7) != 0) continue;
            for (uint32_t n = 0; n < 3; ++n) {
                for (uint32_t b = 0; b < 12; b += 4) st_u32(rdram, out + 16 * n + b, ld_u32(rdram, buf + 16 * tri[n] + b));
                st_u32(rdram, out + 16 * n + 12, colour[i]);
            }
            put(rdram, dl, 0x01003006, out);
            put(rdram, dl, 0x08000200, 0);
            put(rdram, dl, 0x08000400, 0);
            out += 48;
        }
    }
    st_u32(rdram, f + FrameRecord::vertex_ptr, out);
    st_u32(rdram, f + FrameRecord::list_a_ptr, dl);

    vd::untag_terrain(rdram, f);
    dl = ld_u32(rdram, f + FrameRecord::list_a_ptr);
    put(rdram, dl, 0xDF000000, 0);
    st_u32(rdram, branch, 0xDE010000);
    st_u32(rdram, branch + 4, dl);
    st_u32(rdram, f + FrameRecord::list_a_ptr, dl);
}

} // namespace

// The ground as lines coloured by the average colour of each texture.
VESK_FUNC(ovl1_func_8012EAA8) { draw_lines(rdram, ctx, textured); }

// The ground as lines, water apart from land.
VESK_FUNC(ovl1_func_8012F2C0) { draw_lines(rdram, ctx, water); }
