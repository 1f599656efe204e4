// Questions to the terrain: height and normal under a point, raw cell heights,
// surface types, and the shade marks of blasts and baked object shadows.
#include "main/math_common.h"
#include "records/ingame.h"
#include "records/scene.h"
#include "records/terrain.h"
#include "translated_functions.h"

namespace {

using vesk::Vec3;

constexpr uint32_t height_in = 0x801105F8, height_out = 0x801105F4;
constexpr uint32_t normal_y = 0x801105FC, slope = 0x80110600;
constexpr uint32_t q_normal_y_out = 0x80110604, q_height_out = 0x80110608, q_slope = 0x8011060C;
constexpr uint32_t q_normal_y_in = 0x80110610, q_height_in = 0x80110614;
constexpr uint32_t type_scale = 0x801106D8, blast_scale = 0x801106DC;
constexpr uint32_t light_high = 0x801106B0, light_low = 0x801106B8; // f64 limits of the light's y
constexpr uint32_t shadow_fine = 0x801106C0, shadow_margin = 0x801106C4;
constexpr uint32_t shadow_turn = 0x801106C8, shadow_heading = 0x801106CC;
constexpr uint32_t shadow_cell = 0x801106D0, shadow_height = 0x801106D4;
constexpr uint32_t table = 0x80294DA0; // 20-byte entries {f32, f32, f32, 4 bytes, s32}

uint32_t grid(uint8_t* rdram, uint32_t off) { return ld_u32(rdram, TerrainGrid::at + off); }

// The plane of the cell triangle under (x, z), in grid units.
struct Plane {
    bool inside;
    float h, dx, dz;
};

Plane plane_at(uint8_t* rdram, float x, float z) {
    const float scale = ld_f32(rdram, TerrainGrid::at + TerrainGrid::scale);
    const float gx = x * scale, gz = z * scale;
    const int32_t ix = trunc_to_s32(gx), iz = trunc_to_s32(gz);
    const float fx = gx - static_cast<float>(ix), fz = gz - static_cast<float>(iz);
    const uint32_t cx = sub32(static_cast<uint32_t>(ix), grid(rdram, TerrainGrid::origin_x));
    const uint32_t cz = sub32(static_cast<uint32_t>(iz), grid(rdram, TerrainGrid::origin_z));
    const uint32_t row = grid(rdram, TerrainGrid::row_length);
    if ((cx | cz) >= row) return {false, 0, 0, 0};
    const uint32_t c00 = grid(rdram, TerrainGrid::cells) + 2 * ((cz << grid(rdram, TerrainGrid::row_shift)) + cx);
    const int32_t h00 = ld_u16(rdram, c00) & TerrainGrid::height_mask;
    const int32_t h10 = ld_u16(rdram, c00 + 2) & TerrainGrid::height_mask;
    const int32_t h01 = ld_u16(rdram, c00 + 2 * row) & TerrainGrid::height_mask;
    const int32_t h11 = ld_u16(rdram, c00 + 2 * row + 2) & TerrainGrid::height_mask;
    int32_t dx, dz;
    if (!(fz > fx)) {
        dx = h00 - h10;
        dz = h10 - h11;
    } else {
        dx = h01 - h11;
        dz = h00 - h01;
    }
    const float fdx = static_cast<float>(dx), fdz = static_cast<float>(dz);
    return {true, static_cast<float>(h00) - (fdz * fz + fdx * fx), fdx, fdz};
}

float default_height(uint8_t* rdram) { return static_cast<float>(ld_u16(rdram, terrain::default_cell) & TerrainGrid::height_mask); }

// The height cell of fine cell (x, z), 0 outside the grid.
uint32_t fine_cell(uint8_t* rdram, uint32_t x, uint32_t z) {
    const uint32_t dx = sub32(x, grid(rdram, TerrainGrid::fine_x)), dz = sub32(z, grid(rdram, TerrainGrid::fine_z));
    if ((dx | dz) >= 512) return 0;
    const uint32_t s = grid(rdram, TerrainGrid::shift) & 31;
    return grid(rdram, TerrainGrid::cells) + 2 * (((dz >> s) << (grid(rdram, TerrainGrid::row_shift) & 31)) + (dx >> s));
}

uint32_t surface_type(uint8_t* rdram, uint32_t x, uint32_t z) {
    const uint32_t dx = sub32(x, ld_u32(rdram, terrain::window)), dz = sub32(z, ld_u32(rdram, terrain::window + 8));
    const uint32_t at = (dx | dz) < 512 ? terrain::attributes + 2 * ((dz >> 1) * 256 + (dx >> 1)) : terrain::outside_attribute;
    return ld_u16(rdram, at) >> 12;
}

struct Half { Vec3 n; float d; };
bool inside_planes(const Half (&p)[5], const Vec3& q) {
    for (const Half& h : p)
        if (!(((h.n.x * q.x + h.n.y * q.y) + h.n.z * q.z) <= h.d)) return false;
    return true;
}

} // namespace

// Ground height under (x, z).
VESK_FUNC(ovl1_func_8012E09C) {
    const Plane p = plane_at(rdram, get_f32(ctx, 12), get_f32(ctx, 14));
    ret_f32(ctx, p.inside ? p.h * ld_f32(rdram, height_in) : default_height(rdram) * ld_f32(rdram, height_out));
}

// Unit surface normal under (x, z); straight up outside the grid.
VESK_FUNC(ovl1_func_8012E1BC) {
    const uint32_t out = reg_u32(ctx, a0);
    const Plane p = plane_at(rdram, reg_f32_bits(ctx, a1), reg_f32_bits(ctx, a2));
    st_u32(rdram, out + 4, ld_u32(rdram, normal_y));
    if (!p.inside) {
        st_f32(rdram, out, 0.0f);
        st_f32(rdram, out + 8, 0.0f);
        return;
    }
    const float k = ld_f32(rdram, slope) * ld_f32(rdram, TerrainGrid::at + TerrainGrid::scale);
    st_f32(rdram, out, p.dx * k);
    st_f32(rdram, out + 8, p.dz * k);
    call(rdram, ctx, func_80031750, {out, out});
}

// Height into a2 (and f0) and normal into a3, each when its pointer is set.
VESK_FUNC(ovl1_func_8012E2DC) {
    const uint32_t h_out = reg_u32(ctx, a2), n_out = reg_u32(ctx, a3);
    const Plane p = plane_at(rdram, get_f32(ctx, 12), get_f32(ctx, 14));
    if (!p.inside) {
        if (n_out != 0) st_vec3(rdram, n_out, {0.0f, ld_f32(rdram, q_normal_y_out), 0.0f});
        if (h_out != 0) {
            const float h = default_height(rdram) * ld_f32(rdram, q_height_out);
            st_f32(rdram, h_out, h);
            ret_f32(ctx, h);
        }
        return;
    }
    const float k = ld_f32(rdram, TerrainGrid::at + TerrainGrid::scale) * ld_f32(rdram, q_slope);
    if (n_out != 0) {
        st_vec3(rdram, n_out, {p.dx * k, ld_f32(rdram, q_normal_y_in), p.dz * k});
        call(rdram, ctx, func_80031750, {n_out, n_out});
    }
    if (h_out != 0) {
        const float h = p.h * ld_f32(rdram, q_height_in);
        st_f32(rdram, h_out, h);
        ret_f32(ctx, h);
    }
}

// Height bits of a fine cell, the default cell's outside.
VESK_FUNC(ovl1_func_80130D1C) {
    const uint32_t at = fine_cell(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1));
    ret_u32(ctx, ld_u16(rdram, at != 0 ? at : terrain::default_cell) & TerrainGrid::height_mask);
}

// Surface type under a world point.
VESK_FUNC(ovl1_func_80130CA0) {
    const float k = ld_f32(rdram, type_scale);
    const int32_t x = trunc_to_s32(get_f32(ctx, 12) * k), z = trunc_to_s32(get_f32(ctx, 14) * k);
    ret_u32(ctx, surface_type(rdram, static_cast<uint32_t>(x), static_cast<uint32_t>(z)));
}

// Surface type of a fine cell.
VESK_FUNC(ovl1_func_80130D80) { ret_u32(ctx, surface_type(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1))); }

// Shade of a fine cell shifted down by a2 (16 clears it).
VESK_FUNC(ovl1_func_80130EF0) {
    const uint32_t at = fine_cell(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1));
    if (at == 0) return;
    const uint32_t c = ld_u16(rdram, at);
    st_u16(rdram, at, static_cast<uint16_t>((c & TerrainGrid::height_mask) | ((c >> (reg_u32(ctx, a2) & 31)) & TerrainGrid::shade_mask)));
}

// A blast mark: the centre goes dark; on the fine grid its neighbours darken too.
VESK_FUNC(ovl1_func_80130DE4) {
    const float k = ld_f32(rdram, blast_scale);
    const uint32_t x = static_cast<uint32_t>(trunc_to_s32(get_f32(ctx, 12) * k));
    const uint32_t z = static_cast<uint32_t>(trunc_to_s32(get_f32(ctx, 14) * k));
    call(rdram, ctx, ovl1_func_80130EF0, {x, z, 16u});
    if (grid(rdram, TerrainGrid::shift) == 0) {
        static constexpr int32_t around[8][3] = {{-1, -1, 1}, {0, -1, 2}, {1, -1, 1}, {-1, 0, 2},
                                                 {1, 0, 2},   {-1, 1, 1}, {0, 1, 2},  {1, 1, 1}};
        for (const auto& a : around)
            call(rdram, ctx, ovl1_func_80130EF0,
                 {add32(x, static_cast<uint32_t>(a[0])), add32(z, static_cast<uint32_t>(a[1])), static_cast<uint32_t>(a[2])});
    }
    ret_u32(ctx, 1);
}

// Bakes a new entry's shadow along the light into the shade bits of the cells under it.
VESK_FUNC(ovl1_func_801306EC) {
    const uint32_t e = reg_u32(ctx, a0);
    const Vec3 l = ld_vec3(rdram, ingame::light_direction);
    const double ly = l.y;
    if (!(ld_f64(rdram, light_low) <= ly && ly <= ld_f64(rdram, light_high))) return;
    const float horiz = gmath::sqrt_of(rdram, ctx, l.x * l.x + l.z * l.z);
    const float elev = call_f32(rdram, ctx, func_80057710, {l.y, horiz});
    const float head = call_f32(rdram, ctx, func_80057710, {l.z, l.x});
    const float reach = horiz / l.y;
    StackFrame frame(ctx, 0x30);
    const uint32_t sphere = frame.at(0x18);
    call(rdram, ctx, ovl1_func_80127EDC, {sphere, e});
    const Vec3 c = ld_vec3(rdram, sphere);
    const float r = ld_f32(rdram, sphere + 12);
    const float s = (c.y + r) * reach;
    const float f = ld_f32(rdram, shadow_fine), m = ld_f32(rdram, shadow_margin);
    int32_t x0 = trunc_to_s32((c.x - s) * f - m), x1 = trunc_to_s32((c.x + s) * f + m);
    int32_t z0 = trunc_to_s32((c.z - s) * f - m), z1 = trunc_to_s32((c.z + s) * f + m);
    x0 = static_cast<int32_t>(sub32(static_cast<uint32_t>(x0), grid(rdram, TerrainGrid::fine_x)));
    x1 = static_cast<int32_t>(sub32(static_cast<uint32_t>(x1), grid(rdram, TerrainGrid::fine_x)));
    z0 = static_cast<int32_t>(sub32(static_cast<uint32_t>(z0), grid(rdram, TerrainGrid::fine_z)));
    z1 = static_cast<int32_t>(sub32(static_cast<uint32_t>(z1), grid(rdram, TerrainGrid::fine_z)));
    for (int32_t* low : {&x0, &z0}) {
        if (*low >= 512) return;
        if (*low < 0) *low = 0;
    }
    for (int32_t* high : {&x1, &z1}) {
        if (*high < 0) return;
        if (*high >= 512) *high = 511;
    }
    const uint32_t sh = grid(rdram, TerrainGrid::shift) & 31;
    const uint32_t gx0 = static_cast<uint32_t>(x0) >> sh, gx1 = static_cast<uint32_t>(x1) >> sh;
    const uint32_t gz0 = static_cast<uint32_t>(z0) >> sh, gz1 = static_cast<uint32_t>(z1) >> sh;
    if (gz0 > gz1) return;

    const float b = ld_f32(rdram, shadow_heading) - head, a2 = head + ld_f32(rdram, shadow_turn);
    const float cb = gmath::cos_of(rdram, ctx, b), sb = gmath::sin_of(rdram, ctx, b);
    const float se = gmath::sin_of(rdram, ctx, elev), ce = gmath::cos_of(rdram, ctx, elev);
    const float ca = gmath::cos_of(rdram, ctx, a2), sa = gmath::sin_of(rdram, ctx, a2);
    const Vec3 lo = ld_vec3(rdram, e + WorldEntry::box_min), hi = ld_vec3(rdram, e + WorldEntry::box_max);
    const Vec3 up = {se * ca, ce, se * sa};
    auto larger = [](float p, float q) { return p > q ? p : q; };
    // The far side along the light: cells beyond the entry's sphere towards the light stay lit.
    const Half planes[5] = {
        {{gmath::neg(cb), 0.0f, gmath::neg(sb)}, larger(c.x - lo.x, c.z - lo.z)},
        {{cb, 0.0f, sb}, larger(hi.x - c.x, hi.z - c.z)},
        {up, (hi.y - c.y) * ce},
        {{gmath::neg(up.x), gmath::neg(up.y), gmath::neg(up.z)}, (c.y - lo.y) * ce},
        {l, r},
    };
    const float g = ld_f32(rdram, shadow_cell), hs = ld_f32(rdram, shadow_height);
    const uint32_t cells = grid(rdram, TerrainGrid::cells), row_shift = grid(rdram, TerrainGrid::row_shift) & 31;
    for (uint32_t z = gz0; z <= gz1; ++z) {
        for (uint32_t x = gx0; x <= gx1; ++x) {
            const uint32_t at = cells + 2 * ((z << row_shift) + x);
            const uint32_t cell = ld_u16(rdram, at);
            const float h = static_cast<float>(cell & TerrainGrid::height_mask);
            const Vec3 q = {static_cast<float>(static_cast<int32_t>(x)) * g - c.x, (h * hs) * g - c.y,
                            static_cast<float>(static_cast<int32_t>(z)) * g - c.z};
            if (inside_planes(planes, q))
                st_u16(rdram, at, static_cast<uint16_t>((cell & TerrainGrid::height_mask) | ((cell >> 1) & 0x7000)));
        }
    }
}

VESK_FUNC(ovl1_func_80130BA8) { ret_f32(ctx, ld_f32(rdram, table + 20 * reg_u32(ctx, a0))); }
VESK_FUNC(ovl1_func_80130BCC) { ret_f32(ctx, ld_f32(rdram, table + 20 * reg_u32(ctx, a0) + 4)); }
VESK_FUNC(ovl1_func_80130BF0) { ret_f32(ctx, ld_f32(rdram, table + 20 * reg_u32(ctx, a0) + 8)); }
VESK_FUNC(ovl1_func_80130C14) { ret_f32(ctx, static_cast<float>(ld_s32(rdram, table + 20 * reg_u32(ctx, a0) + 0x10))); }

// Asked by the level-object loader; always yes.
VESK_FUNC(ovl1_func_80130C3C) { ret_u32(ctx, 1); }

VESK_FUNC(ovl1_func_80130DDC) {}
