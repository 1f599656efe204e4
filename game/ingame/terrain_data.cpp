// The level's terrain load: header, grid descriptor and bounds, the height and
// attribute strips, and the unpack of the texture block into its tables.
#include "records/display.h"
#include "records/ingame.h"
#include "records/session.h"
#include "records/terrain.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t header_size = 100;
constexpr uint32_t texture_sets = 0x801BE110;  // {u32 cartridge address, u32 compressed size}
constexpr uint32_t staging = 0x80000400;
constexpr uint32_t detailed_byte = 0x800B9108; // u8
constexpr uint32_t flare_switch = 0x80202D94;  // u32
constexpr uint32_t far_override = 0x801106E0;  // f32
constexpr uint32_t scale_512 = 0x801106E4;     // f32
constexpr uint32_t scale_256 = 0x801106E8;     // f32
constexpr uint32_t fine_cell = 0x801106EC;     // f32 world units per fine cell
constexpr uint32_t corner_words = 0x80110620;  // 16 x u32 corner mappings
constexpr uint32_t max_strips = 4;
constexpr uint32_t coord_full = 0xFC0;

// Corner mapping of a texture-coordinate record: s and t each from u or v, maybe flipped.
struct CornerMap { bool s_from_v, s_flip, t_from_v, t_flip; };

bool corner_map(uint32_t word, CornerMap& m) {
    switch (word) {
    case 0x8012E748: case 0x8012E808: m = {false, false, true, false}; return true;
    case 0x8012E788: case 0x8012E910: m = {false, true, true, false}; return true;
    case 0x8012E7C8: case 0x8012E848: m = {true, true, false, true}; return true;
    case 0x8012E888: case 0x8012E8CC: m = {true, true, false, false}; return true;
    case 0x8012E950: m = {false, true, true, true}; return true;
    case 0x8012E998: m = {true, false, false, false}; return true;
    case 0x8012E9E4: m = {true, false, false, true}; return true;
    case 0x8012EA30: m = {false, false, true, true}; return true;
    default: return false;
    }
}

// A count read from the block, kept within the room its destination has.
uint32_t bounded(int32_t n, uint32_t limit) { return n < 0 ? 0u : static_cast<uint32_t>(n) > limit ? limit : static_cast<uint32_t>(n); }

void tile_byte(uint8_t* rdram, uint32_t offset, uint8_t d) {
    if (offset < 512) st_u8(rdram, terrain::tile_map + offset, d); // codes past the map write nothing
}

} // namespace

// The whole terrain of a level from its header at cartridge address a0; v0 = 1.
VESK_FUNC(ovl1_func_80131654) {
    const uint32_t set = call_u32(rdram, ctx, ovl1_func_80131130, {reg_u32(ctx, a0)});
    const uint32_t entry = texture_sets + 8 * set;
    call(rdram, ctx, func_8002A208, {ld_u32(rdram, entry), ld_u32(rdram, entry + 4)});
    call(rdram, ctx, ovl1_func_8012E4B0, {staging});
    call(rdram, ctx, ovl1_func_80122C00, {staging});
    ret_u32(ctx, 1);
}

// Header, descriptor, bounds and grids; v0 = the texture-set index.
VESK_FUNC(ovl1_func_80131130) {
    const uint32_t rom = reg_u32(ctx, a0);
    const bool detailed = ld_u8(rdram, detailed_byte) != 0 && ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0 &&
                          ld_u8(rdram, Session::game_mode) != 4;
    StackFrame frame(ctx, 0x88);
    const uint32_t h = frame.at(0x18);
    call(rdram, ctx, func_8002A120, {h, rom, header_size, 1u});
    call(rdram, ctx, func_8002A1B0, {});
    call(rdram, ctx, ovl1_func_801688F4, {h});

    const uint16_t cell = static_cast<uint16_t>(ld_u16(rdram, h + 0x50) + 0x8000);
    st_u16(rdram, terrain::default_cell, cell);
    int32_t v = ld_s16(rdram, h + 0x52);
    if (v < 0)
        v = -v;
    else
        st_u32(rdram, flare_switch, 1);
    st_u32(rdram, terrain::time_value, static_cast<uint32_t>(v));

    uint32_t start = ld_u16(rdram, h + 0x56), end = ld_u16(rdram, h + 0x58);
    if (ld_u8(rdram, Session::game_mode) == 4 || ld_u8(rdram, Session::hires_option) != 0) {
        if (end > 200) {
            start = start * 200 / end;
            end = 200;
        }
        st_u32(rdram, ingame::far_distance, ld_u32(rdram, far_override));
    }
    st_u16(rdram, DisplayState::at + DisplayState::fog_near, static_cast<uint16_t>(start));
    st_u16(rdram, DisplayState::at + DisplayState::fog_far, static_cast<uint16_t>(end));

    st_s32(rdram, terrain::water_type, ld_s16(rdram, h + 0x42));
    call(rdram, ctx, ovl1_func_8012AD90, {ld_u32(rdram, terrain::time_value) / 100u});

    const uint32_t ext_x = ld_u16(rdram, h + 0x44), ext_z = ld_u16(rdram, h + 0x46);
    const int32_t x0 = ld_s32(rdram, h + 0x48), z0 = static_cast<int32_t>(sub32(ld_u32(rdram, h + 0x4C), 96000));
    const int32_t x1 = static_cast<int32_t>(add32(x0, ext_x)), z1 = static_cast<int32_t>(add32(z0, ext_z));
    const int32_t words[4] = {x0, z0, x1, z1};
    for (uint32_t i = 0; i < 4; ++i) st_s32(rdram, terrain::bounds_w + 4 * i, words[i]);
    const float bf[4] = {static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(z0), static_cast<float>(z1)};
    for (uint32_t i = 0; i < 4; ++i) st_f32(rdram, terrain::bounds_f + 4 * i, bf[i]);

    const uint32_t fill = (static_cast<uint32_t>(cell) << 16) | cell;
    uint32_t shift;
    if (detailed) {
        st_u32(rdram, TerrainGrid::at + TerrainGrid::cells, TerrainGrid::grid_512);
        st_u32(rdram, TerrainGrid::at + TerrainGrid::row_length, 512);
        st_u32(rdram, TerrainGrid::at + TerrainGrid::row_shift, 9);
        st_u32(rdram, TerrainGrid::at + TerrainGrid::scale, ld_u32(rdram, scale_512));
        shift = 0;
        call(rdram, ctx, func_8002A0FC, {TerrainGrid::grid_512, fill, 0x80000u});
    } else {
        st_u32(rdram, TerrainGrid::at + TerrainGrid::cells, TerrainGrid::grid_256);
        st_u32(rdram, TerrainGrid::at + TerrainGrid::row_length, 256);
        st_u32(rdram, TerrainGrid::at + TerrainGrid::row_shift, 8);
        st_u32(rdram, TerrainGrid::at + TerrainGrid::scale, ld_u32(rdram, scale_256));
        shift = 1;
    }
    st_u32(rdram, TerrainGrid::at + TerrainGrid::shift, shift);
    call(rdram, ctx, func_8002A0FC, {TerrainGrid::grid_256, fill, 0x20000u});
    call(rdram, ctx, func_8002A0FC, {terrain::attributes, 0u, 0x20000u});

    const float k = ld_f32(rdram, fine_cell);
    int32_t win[4];
    for (uint32_t i = 0; i < 4; ++i) {
        win[i] = trunc_to_s32(bf[i] / k);
        st_s32(rdram, terrain::window + 4 * i, win[i]);
    }
    st_s32(rdram, TerrainGrid::at + TerrainGrid::fine_x, win[0]);
    st_s32(rdram, TerrainGrid::at + TerrainGrid::fine_z, win[2]);
    st_u32(rdram, TerrainGrid::at + TerrainGrid::origin_x, static_cast<uint32_t>(win[0]) >> shift);
    st_u32(rdram, TerrainGrid::at + TerrainGrid::origin_z, static_cast<uint32_t>(win[2]) >> shift);

    // whole 128-cell strips; the grids have room for four each way
    uint32_t nx = (ext_x / 10) >> 7, nz = (ext_z / 10) >> 7;
    if (nx > max_strips) nx = max_strips;
    if (nz > max_strips) nz = max_strips;
    for (uint32_t i = 0; i < nz; ++i) {
        const uint32_t block = ld_u32(rdram, ld_u32(rdram, DisplayState::at + DisplayState::frame) + FrameRecord::framebuffer);
        call(rdram, ctx, func_8002A28C, {block, rom + ld_u32(rdram, h + 8 * i), ld_u32(rdram, h + 8 * i + 4)});
        for (uint32_t j = 0; j < nx; ++j) {
            const uint32_t b = block + j * 128 * 128 * 2;
            for (uint32_t r = 0; r < 64; ++r)
                for (uint32_t c = 0; c < 64; ++c)
                    st_u16(rdram, TerrainGrid::grid_256 + 2 * ((64 * i + r) * 256 + 64 * j + c),
                           ld_u16(rdram, b + 2 * (2 * r * 128 + 2 * c)));
            if (detailed) {
                for (uint32_t r = 0; r < 128; ++r)
                    for (uint32_t c = 0; c < 128; ++c)
                        st_u16(rdram, TerrainGrid::grid_512 + 2 * ((128 * i + r) * 512 + 128 * j + c),
                               ld_u16(rdram, b + 2 * (r * 128 + c)));
            }
        }
        call(rdram, ctx, func_8002A208, {rom + ld_u32(rdram, h + 0x20 + 8 * i), ld_u32(rdram, h + 0x20 + 8 * i + 4)});
        for (uint32_t j = 0; j < nx; ++j) {
            const uint32_t b = staging + j * 64 * 64 * 2;
            for (uint32_t r = 0; r < 64; ++r)
                for (uint32_t c = 0; c < 64; ++c)
                    st_u16(rdram, terrain::attributes + 2 * ((64 * i + r) * 256 + 64 * j + c), ld_u16(rdram, b + 2 * (r * 64 + c)));
        }
    }
    ret_u32(ctx, ld_u16(rdram, h + 0x40));
}

// Unpacks a decompressed texture block: palettes, three texture levels, palette
// numbers, average colours, the tile map and the corner texture coordinates.
VESK_FUNC(ovl1_func_8012E4B0) {
    const uint32_t b = reg_u32(ctx, a0);
    const int32_t nrec_raw = ld_s32(rdram, b);
    st_u8(rdram, terrain::palette_count, static_cast<uint8_t>(nrec_raw));
    const uint32_t nrec = bounded(nrec_raw, terrain::max_palettes);
    const uint32_t ntex = bounded(ld_s32(rdram, b + 4), terrain::max_textures);
    auto part = [&](uint32_t off) { return b + ld_u32(rdram, b + off); };
    call(rdram, ctx, func_8004A0FC, {terrain::palettes, part(0x08), nrec * 32});
    call(rdram, ctx, func_8004A0FC, {terrain::tex_64, part(0x14), ntex * 2048});
    call(rdram, ctx, func_8004A0FC, {terrain::tex_32, part(0x18), ntex * 512});
    call(rdram, ctx, func_8004A0FC, {terrain::tex_16, part(0x1C), ntex * 128});
    const uint32_t numbers = part(0x0C);
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t t = 0; t < ntex; ++t)
            st_u8(rdram, terrain::palette_index + 19 * row + t, ld_u8(rdram, numbers + row * ntex + t));

    for (uint32_t k = 0; k < nrec; ++k) {
        uint32_t r = 0, gr = 0, bl = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t c = ld_u16(rdram, terrain::palettes + 32 * k + 2 * i);
            r += (c >> 11) & 31;
            gr += (c >> 6) & 31;
            bl += (c >> 1) & 31;
        }
        const uint32_t out = terrain::average_colours + 4 * k;
        st_u8(rdram, out, static_cast<uint8_t>((r + 16) / 2));
        st_u8(rdram, out + 1, static_cast<uint8_t>((gr + 16) / 2));
        st_u8(rdram, out + 2, static_cast<uint8_t>((bl + 16) / 2));
        st_u8(rdram, out + 3, 0xFF);
    }

    uint32_t p = part(0x10);
    uint32_t s = 0, t = 0;
    int32_t code = ld_s8(rdram, p++);
    while (code != -1) {
        int32_t column;
        if ((code & 0x70) == 0) {
            s = static_cast<uint32_t>(code) & 0xF;
            column = -1;
        } else {
            t = static_cast<uint32_t>(code) & 0xF;
            column = ((code & 0x70) >> 4) - 1;
        }
        uint32_t n = 0;
        int32_t d = ld_s8(rdram, p++);
        for (; d >= 0; d = ld_s8(rdram, p++), ++n) {
            for (uint32_t k = n; k < 4; ++k) {
                if (column >= 0) {
                    tile_byte(rdram, 64 * s + 8 * t + static_cast<uint32_t>(column) + 2 * k, static_cast<uint8_t>(d));
                } else {
                    tile_byte(rdram, 72 * s + 2 * k, static_cast<uint8_t>(d));
                    tile_byte(rdram, 72 * s + 2 * k + 1, static_cast<uint8_t>(d));
                }
            }
        }
        code = d;
    }

    for (uint32_t i = 0; i < 16; ++i) {
        CornerMap m;
        if (!corner_map(ld_u32(rdram, corner_words + 4 * i), m)) switch_error("ovl1_func_8012E4B0", 0x8012E740, 0);
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t u = c & 1, v = c >> 1;
            const uint32_t sv = m.s_from_v ? v : u, tv = m.t_from_v ? v : u;
            const uint32_t rec = terrain::tex_coords + 16 * i + 4 * c;
            st_u16(rdram, rec, static_cast<uint16_t>((m.s_flip ? 1 - sv : sv) * coord_full));
            st_u16(rdram, rec + 2, static_cast<uint16_t>((m.t_flip ? 1 - tv : tv) * coord_full));
        }
    }
}
