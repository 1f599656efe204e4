#pragma once
// The level services under the mission interface: the class registry, the
// spatial grids of object handles and their query cursor, the cinematic and
// camera-shot state, and the level settings.

#include <cstdint>

#include "vesk/memory.h"
#include "records/craft.h"
#include "records/engine.h"

// ClassRegistry (12 bytes); its address is the word at `at`, 0 until the first registration.
struct ClassRegistry {
    static constexpr uint32_t at = 0x801FB9D0;
    static constexpr uint32_t sentinel = 0x4; // u32 registry node of a circular list
    static constexpr uint32_t count = 0x8;    // s32
    static constexpr uint32_t size = 12;
};

// A registry node (12 bytes): the ring node layout, the value a ClassDescriptor.
struct RegistryNode {
    static constexpr uint32_t next = 0x0;       // u32
    static constexpr uint32_t prev = 0x4;       // u32
    static constexpr uint32_t descriptor = 0x8; // u32
    static constexpr uint32_t size = 12;
};

// ClassDescriptor (12 bytes, static data of the registering module).
struct ClassDescriptor {
    static constexpr uint32_t id = 0x0;      // u16
    static constexpr uint32_t aux = 0x4;     // u32
    static constexpr uint32_t factory = 0x8; // u32 console address
    static constexpr uint32_t size = 12;
};

// The base part of every registry-created object.
struct RegisteredObject {
    static constexpr uint32_t word = 0x0;   // u32 cleared by the constructor
    static constexpr uint32_t vtable = 0x4; // u32
    static constexpr uint32_t base_vtable = 0x8011F220;
    static constexpr uint32_t slot_load = 2;
    static constexpr uint32_t slot_test = 4;
};

// SpatialGrid (0x2C bytes): cells of singly linked handle nodes over x/z.
struct SpatialGrid {
    static constexpr uint32_t inv_x = 0x00;    // f32
    static constexpr uint32_t inv_z = 0x04;    // f32
    static constexpr uint32_t origin_z = 0x08; // f32
    static constexpr uint32_t origin_x = 0x0C; // f32
    static constexpr uint32_t capacity = 0x10; // s32
    static constexpr uint32_t columns = 0x14;  // s32
    static constexpr uint32_t rows = 0x18;     // s32
    static constexpr uint32_t used = 0x1C;     // s32
    static constexpr uint32_t nodes = 0x20;    // u32 capacity x 8 bytes
    static constexpr uint32_t heads = 0x24;    // u32 columns x rows s32
    static constexpr uint32_t word_28 = 0x28;  // u32 cleared by a clear
    static constexpr uint32_t size = 0x2C;
    static constexpr uint32_t cell_constant = 0x8011F1D4; // f32 over the cell size
    static constexpr uint32_t margin = 0x8011F1D0;        // f32 widening of a query
    static constexpr uint32_t node_handle = 0x0;          // u32
    static constexpr uint32_t node_next = 0x4;            // s32 -1 = end
    static constexpr uint32_t node_size = 8;
};

// GridQueryCursor (0x2C bytes, the caller's local).
struct GridQueryCursor {
    static constexpr uint32_t outside = 0x00;   // s32 1 = nothing to visit
    static constexpr uint32_t col_first = 0x04; // s32
    static constexpr uint32_t col_last = 0x08;  // s32
    static constexpr uint32_t col = 0x0C;       // s32
    static constexpr uint32_t row_first = 0x10; // s32
    static constexpr uint32_t row_last = 0x14;  // s32
    static constexpr uint32_t row = 0x18;       // s32
    static constexpr uint32_t columns = 0x1C;   // s32
    static constexpr uint32_t nodes = 0x20;     // u32
    static constexpr uint32_t heads = 0x24;     // u32
    static constexpr uint32_t next = 0x28;      // s32 -1 = the current cell is used up
    static constexpr uint32_t size = 0x2C;
};

// The step of a cursor walk, which every querying caller performs inline:
// cells row by row, within a row column by column, within a cell the chain
// from its head (searches that keep the first of equal distances depend on
// this order); false once the walk is over, else the next node.
inline bool grid_cursor_next_node(uint8_t* rdram, uint32_t c, uint32_t& node) {
    using G = GridQueryCursor;
    if (vesk::ld_s32(rdram, c + G::outside) != 0) return false;
    int32_t next = vesk::ld_s32(rdram, c + G::next);
    while (next == -1) {
        int32_t col = vesk::ld_s32(rdram, c + G::col) + 1;
        int32_t row = vesk::ld_s32(rdram, c + G::row);
        if (col > vesk::ld_s32(rdram, c + G::col_last)) {
            col = vesk::ld_s32(rdram, c + G::col_first);
            row += 1;
            vesk::st_s32(rdram, c + G::row, row);
        }
        vesk::st_s32(rdram, c + G::col, col);
        if (row > vesk::ld_s32(rdram, c + G::row_last)) {
            vesk::st_s32(rdram, c + G::outside, 1);
            return false;
        }
        const uint32_t cell = static_cast<uint32_t>(row * vesk::ld_s32(rdram, c + G::columns) + col);
        next = vesk::ld_s32(rdram, vesk::ld_u32(rdram, c + G::heads) + 4 * cell);
        vesk::st_s32(rdram, c + G::next, next);
    }
    node = vesk::ld_u32(rdram, c + G::nodes) + SpatialGrid::node_size * static_cast<uint32_t>(next);
    vesk::st_s32(rdram, c + G::next, vesk::ld_s32(rdram, node + SpatialGrid::node_next));
    return true;
}

// The same walk, giving the next node's handle.
inline bool grid_cursor_next(uint8_t* rdram, uint32_t c, uint32_t& handle) {
    uint32_t node = 0;
    if (!grid_cursor_next_node(rdram, c, node)) return false;
    handle = vesk::ld_u32(rdram, node + SpatialGrid::node_handle);
    return true;
}

// CinematicShotState (one record).
struct CinematicShotState {
    static constexpr uint32_t at = 0x801FC650;
    static constexpr uint32_t done = 0x00;     // s32
    static constexpr uint32_t path = 0x04;     // u32 PathRec of the running path shot
    static constexpr uint32_t routine = 0x08;  // u32 console address of the last shot routine
    static constexpr uint32_t segment = 0x0C;  // s32
    static constexpr uint32_t fraction = 0x10; // f32
    static constexpr uint32_t per_unit = 0x14; // f32 fraction per distance unit
    static constexpr uint32_t eye_x = 0x18;    // f32
    static constexpr uint32_t eye_z = 0x1C;    // f32
    static constexpr uint32_t point_x = 0x20;  // f32
    static constexpr uint32_t point_z = 0x24;  // f32
    static constexpr uint32_t seg_x = 0x28;    // f32
    static constexpr uint32_t seg_z = 0x2C;    // f32
    static constexpr uint32_t size = 0x30;
};

namespace cinematic {
constexpr uint32_t player_control = 0x801FB634; // u32
constexpr uint32_t shot_counter = 0x801FB638;   // s32
constexpr uint32_t skipped = 0x801FB63C;        // u8
constexpr uint32_t reset_minus_one = 0x802D6028; // s32
constexpr uint32_t reset_word_2c = 0x802D602C;  // u32
constexpr uint32_t running = 0x802D6030;        // u32
constexpr uint32_t stop = 0x802D6034;           // u32
constexpr uint32_t earliest_skip = 0x802D6038;  // f32 game time
constexpr uint32_t reset_word_3c = 0x802D603C;  // u32
constexpr uint32_t skip_delay = 0x8011F204;     // f32 after a skip
constexpr uint32_t start_delay = 0x8011F208;    // f32 after a start
constexpr uint16_t button_a = 0x8000, button_start = 0x1000;
} // namespace cinematic

namespace level_settings {
constexpr uint32_t section_name = 0x8011EEB0;
constexpr uint32_t grid_cell_x = 0x801FB584; // f32
constexpr uint32_t grid_cell_z = 0x801FB588; // f32
constexpr uint32_t object_grid = 0x801FB5D0; // u32 SpatialGrid
constexpr uint32_t grid_capacity = 168;
} // namespace level_settings
