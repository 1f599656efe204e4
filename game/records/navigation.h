#pragma once
// The navigation grid and its search, node relation records, the route sample
// controller, the group plan and the per-slot class records.

#include <cstdint>
#include "records/mission.h"
#include "records/objects.h"
#include "records/terrain.h"

// A rectangle of the navigation grid (24 bytes), in map cells.
struct NavCell {
    static constexpr uint32_t min_x = 0x00;  // s16
    static constexpr uint32_t min_z = 0x02;  // s16
    static constexpr uint32_t max_x = 0x04;  // s16
    static constexpr uint32_t max_z = 0x06;  // s16
    static constexpr uint32_t links = 0x08;  // s16 first NavLink, -1 none
    static constexpr uint32_t parent = 0x0A; // s16 set by the search, -1 ends the chain
    static constexpr uint32_t flags = 0x0C;  // u32
    static constexpr uint32_t way_x = 0x10;  // f32
    static constexpr uint32_t way_z = 0x14;  // f32
    static constexpr uint32_t size = 24;
    static constexpr uint32_t open = 0x80000000u;     // continued by the current row
    static constexpr uint32_t passable = 0x40000000u;
    static constexpr uint32_t reached = 0x10000000u;  // has a cost in the current search
    static constexpr uint32_t listed = 0x08000000u;   // in the search's open list
    static constexpr uint32_t special = 0x04000000u;  // special surface
    static constexpr uint32_t walkable = passable | special;
    static constexpr uint32_t of(uint32_t base, int32_t i) { return base + static_cast<uint32_t>(i) * size; }
};

// A link of a cell's neighbour list (4 bytes).
struct NavLink {
    static constexpr uint32_t neighbour = 0x00; // s16
    static constexpr uint32_t next = 0x02;      // s16 -1 ends the list
    static constexpr uint32_t size = 4;
    static constexpr uint32_t of(uint32_t base, int32_t i) { return base + static_cast<uint32_t>(i) * size; }
};

// An entry of the search's open list (12 bytes).
struct NavOpenEntry {
    static constexpr uint32_t cost = 0x00;     // f32 from the destination to the waypoint
    static constexpr uint32_t estimate = 0x04; // f32 waypoint to the unit
    static constexpr uint32_t cell = 0x08;     // s32
    static constexpr uint32_t size = 12;
};

// The grid's globals: each array is {pointer, count, capacity}.
struct NavGlobals {
    static constexpr uint32_t cells = 0x801FB5F0;      // searched cells
    static constexpr uint32_t work_cells = 0x801FB5FC; // cells of a build in progress
    static constexpr uint32_t links = 0x801FB608;
    static constexpr uint32_t work_links = 0x801FB614;
    static constexpr uint32_t ptr = 0, count = 4, capacity = 8;
    static constexpr uint32_t factor = 0x801FB620;     // f32 special-surface travel factor
    static constexpr uint32_t unit_x = 0x802D5FC0;     // f32
    static constexpr uint32_t unit_z = 0x802D5FC4;     // f32
    static constexpr uint32_t open_count = 0x802D5FC8; // s32
    static constexpr uint32_t open_base = 0x802D5FCC;  // u32 slot 0; entry k at + 12k
    static constexpr uint32_t costs = 0x802D5FD0;      // u32 f32 per searched cell
    static constexpr uint32_t row_count = 0x802D5FD4;  // s32 entries of the open-cell list
    static constexpr uint32_t row_list = 0x802D5FD8;   // u32 s32 cell indexes; 0 = no build
    static constexpr uint32_t row_length = 0x802D5FDC; // s32 z1 - z0
    static constexpr uint32_t x0 = 0x802D5FE0, x1 = 0x802D5FE4; // s32
    static constexpr uint32_t z0 = 0x802D5FE8, z1 = 0x802D5FEC; // s32
    static constexpr uint32_t cursor_x = 0x802D5FF0, cursor_z = 0x802D5FF4; // s32
    static constexpr uint32_t one_cell_factor = 0x8011F1B0; // f32
    static constexpr uint32_t failed_factor = 0x8011F1B4;   // f32
    static constexpr uint32_t border_margin = 0x8011F1B8;   // f32
    static constexpr uint32_t straight_eps = 0x8011F1BC;    // f32
    static constexpr uint32_t straight_margin = 0x8011F1C0; // f32
    static constexpr uint32_t grow = 0x400;                 // entries added at a time
};

// Where node B lies as seen from node A, and back (36 bytes).
struct NodeRelationRec {
    static constexpr uint32_t band = 0x00;      // s32 0..4
    static constexpr uint32_t node_a = 0x04;    // u32
    static constexpr uint32_t heading_a = 0x08; // f32
    static constexpr uint32_t bearing_a = 0x0C; // f32 A to B
    static constexpr uint32_t sector_a = 0x10;  // s32 B seen from A
    static constexpr uint32_t node_b = 0x14;    // u32
    static constexpr uint32_t heading_b = 0x18; // f32 0 for a non-mover
    static constexpr uint32_t bearing_b = 0x1C; // f32 B to A
    static constexpr uint32_t sector_b = 0x20;  // s32 A seen from B; 4 for a non-mover
    static constexpr uint32_t size = 36;
};

// The route sample controller (32 bytes) and its globals.
struct RouteSampleController {
    static constexpr uint32_t vtable = 0x04;   // u32
    static constexpr uint32_t owner = 0x08;    // u32
    static constexpr uint32_t object = 0x0C;   // u32
    static constexpr uint32_t row = 0x14;      // s32 -1 none
    static constexpr uint32_t column = 0x18;   // s32 -1 none
    static constexpr uint32_t sample = 0x1C;   // s32 next sample 0..4
    static constexpr uint32_t size = 0x20;
    static constexpr uint32_t class_vtable = 0x8011F39C;
    static constexpr uint32_t descriptor = 0x801FC22C;
    static constexpr uint32_t class_id = 0x40B;
    static constexpr uint32_t grid = 0x801FC228;    // u32 s32 per 256-unit cell
    static constexpr uint32_t rows = 0x802D690C;    // s32
    static constexpr uint32_t columns = 0x802D6910; // s32
    static constexpr uint32_t pending = 0x802D6860; // vector of {s32 column, s32 row}
    static constexpr uint32_t ref_x = 0x802D68C0, ref_z = 0x802D68C8; // f32
    static constexpr uint32_t offsets = 0x801FC1F8; // 5 x {f32 x, f32 z}
    static constexpr uint32_t offset_scale = 0x8011F3FC; // f32
};

// The playable rectangle and the terrain extent it is cut from (4 x s32 each).
struct PlayArea {
    static constexpr uint32_t rect = 0x801FC244;
    static constexpr uint32_t min_x = 0, min_z = 4, max_x = 8, max_z = 12;
};

// A vector of 4- or 8-byte elements (16-byte header).
struct WordVector {
    static constexpr uint32_t begin = 0x04; // u32
    static constexpr uint32_t end = 0x08;   // u32
    static constexpr uint32_t limit = 0x0C; // u32 end of capacity
};

// The group plan (the base part first).
struct GroupPlan {
    static constexpr uint32_t type = 0x00;       // s32 10
    static constexpr uint32_t progress = 0x04;   // s32
    static constexpr uint32_t second = 0x08;     // s32
    static constexpr uint32_t first = 0x0C;      // s32
    static constexpr uint32_t group = 0x10;      // u32 member group
    static constexpr uint32_t best_rating = 0x18; // f32
    static constexpr uint32_t duration = 0x1C;   // f32
    static constexpr uint32_t hold = 0x28;       // s32
    static constexpr uint32_t finished = 0x2C;   // s32
    static constexpr uint32_t vtable = 0x34;     // u32
    static constexpr uint32_t arg_38 = 0x38;     // u32
    static constexpr uint32_t params_holder = 0x3C; // u32 object, +0x60 parameter record
    static constexpr uint32_t target = 0x40;     // u32 GameObj
    static constexpr uint32_t owner = 0x44;      // u32 AI controller
    static constexpr uint32_t needed = 0x48;     // s32
    static constexpr uint32_t arg_4c = 0x4C;     // s32
    static constexpr uint32_t base_duration = 0x50; // f32
    static constexpr uint32_t base_vtable = 0x8011F320;
    static constexpr uint32_t plan_vtable = 0x8011F260;
    static constexpr uint32_t group_list = 0x0C;  // indexed list inside the group
    static constexpr uint32_t group_count = 0x14; // s32
    static constexpr uint32_t group_available = 0x34; // s32
};

// The per-slot record of a class (0x8C bytes) and the linked form's record.
struct SlotRecord {
    static constexpr uint32_t vtable = 0x00;     // u32 0x8011F3EC
    static constexpr uint32_t name = 0x18;       // char[9]
    static constexpr uint32_t name_copy = 0x38;  // char[]
    static constexpr uint32_t range_class = 0x58; // u8
    static constexpr uint32_t cost = 0x5A;       // u16
    static constexpr uint32_t serial = 0x5E;     // u16
    static constexpr uint32_t flags = 0x74;      // u32
    static constexpr uint32_t size = 0x8C;
};
