#pragma once
// The level's terrain: the grid descriptor, the height and attribute maps, the
// cell window and world bounds, and the texture tables the loader unpacks.

#include <cstdint>

// TerrainGrid descriptor.
struct TerrainGrid {
    static constexpr uint32_t at = 0x80295080;
    static constexpr uint32_t cells = 0x00;        // u32 height grid address
    static constexpr uint32_t shift = 0x04;        // s32 0: 512 grid, 1: 256 grid
    static constexpr uint32_t fine_x = 0x08;       // s32 x origin in fine cells
    static constexpr uint32_t fine_z = 0x0C;       // s32
    static constexpr uint32_t origin_x = 0x10;     // s32 x origin in grid cells
    static constexpr uint32_t origin_z = 0x14;     // s32
    static constexpr uint32_t scale = 0x18;        // f32 world to grid
    static constexpr uint32_t row_length = 0x1C;   // s32 512 or 256
    static constexpr uint32_t row_shift = 0x20;    // s32 9 or 8
    static constexpr uint32_t grid_512 = 0x80600000;
    static constexpr uint32_t grid_256 = 0x802B50A8;
    static constexpr uint32_t height_mask = 0xFFF;
    static constexpr uint32_t shade_mask = 0xF000;
};

namespace terrain {
constexpr uint32_t default_cell = 0x80294E82;  // u16 every point outside the grid
constexpr uint32_t time_value = 0x80294E84;    // u32 magnitude of the header's time value
constexpr uint32_t water_type = 0x80294E40;    // s32
constexpr uint32_t palette_count = 0x80294D7C; // u8
constexpr uint32_t attributes = 0x802950A8;    // TerrainAttributeMap, 256 x 256 u16
constexpr uint32_t outside_attribute = 0x800B8430; // u16 read for points outside the map
constexpr uint32_t window = 0x80294D90;        // TerrainCellWindow: s32 x0, x1, z0, z1 in fine cells
constexpr uint32_t bounds_f = 0x80294D80;      // f32 x0, x1, z0, z1
constexpr uint32_t bounds_w = 0x80294E88;      // s32 x0, z0, x1, z1
constexpr uint32_t tex_64 = 0x802885B0;        // 19 x 2048 bytes
constexpr uint32_t tex_32 = 0x80291DB0;        // 19 x 512
constexpr uint32_t tex_16 = 0x802943B0;        // 19 x 128
constexpr uint32_t palettes = 0x80294E98;      // up to 15 x 32 bytes
constexpr uint32_t average_colours = 0x80294D30; // 4 bytes per palette
constexpr uint32_t palette_index = 0x80294E48; // 3 rows of 19 bytes
constexpr uint32_t tile_map = 0x802882B0;      // 512 bytes
constexpr uint32_t tex_coords = 0x802884B0;    // 16 x 16 bytes
constexpr uint32_t max_textures = 19;
constexpr uint32_t max_palettes = 15;
} // namespace terrain
