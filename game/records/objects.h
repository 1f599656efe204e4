#pragma once
// World objects, their team records, orders and routes.

#include <cstdint>

// --- Mission-interface block: the GameObj fields, TeamRec, OrderRec and
// PathRec as the level services and the mission interface use them.

// GameObj (0x298 bytes), a pool of 128.
struct GameObj {
    static constexpr uint32_t pool = 0x801CABF8;
    static constexpr uint32_t count = 128;
    static constexpr uint32_t vtable = 0x14;         // u32
    static constexpr uint32_t linked = 0x28;         // u32 GameObj or 0
    static constexpr uint32_t current_order = 0x2C;  // OrderRec
    static constexpr uint32_t current_command = 0x30; // s32
    static constexpr uint32_t pending_order = 0x44;  // OrderRec
    static constexpr uint32_t pending_route = 0x50;  // u32 PathRec of the pending order
    static constexpr uint32_t id_code = 0x64;        // u16 identification code
    static constexpr uint32_t world_entry = 0x68;    // u32 WorldEntry or 0
    static constexpr uint32_t node = 0x6C;           // u32 SceneNode
    static constexpr uint32_t class_info = 0x70;     // u32 ObjClassInfo
    static constexpr uint32_t controller = 0x74;     // u32 or 0
    static constexpr uint32_t label = 0x78;          // u16 level label
    static constexpr uint32_t position = 0x80;       // 3 x f32
    static constexpr uint32_t serial = 0xD4;         // u32
    static constexpr uint32_t slot_word = 0xD8;      // u32 low 9 bits: pool slot
    static constexpr uint32_t team = 0xE8;           // s32
    static constexpr uint32_t team_slot = 0xEC;      // s32
    static constexpr uint32_t team_rec = 0xF0;       // u32 TeamRec
    static constexpr uint32_t apparent_team = 0xF4;  // s32
    static constexpr uint32_t name_label = 0xF8;     // u16 text-bank id, 0 = none
    static constexpr uint32_t objective_mark = 0xFC; // u32 1 while in the objective-mark list
    static constexpr uint32_t weapon_mask = 0x190;   // u32
    static constexpr uint32_t target = 0x194;        // u32 ObjHandle
    static constexpr uint32_t class_word = 0x220;    // u32
    static constexpr uint32_t movement = 0x280;      // u32
    static constexpr uint32_t size = 0x298;
    static constexpr uint32_t of(uint32_t slot) { return pool + size * slot; }
};

// ObjClassInfo fields read here.
struct ObjClassInfo {
    static constexpr uint32_t category = 0x18; // u8
    static constexpr uint32_t class_id = 0x26; // u16
};

// TeamRec (0x17C bytes), eight of them.
struct TeamRec {
    static constexpr uint32_t table = 0x801FB9E0;
    static constexpr uint32_t teams = 8;
    static constexpr uint32_t slots = 0x000;       // 90 x u32 GameObj or 0
    static constexpr uint32_t slot_count = 90;
    static constexpr uint32_t scrap = 0x168;       // s32
    static constexpr uint32_t scrap_limit = 0x16C; // s32
    static constexpr uint32_t pilots = 0x170;      // s32
    static constexpr uint32_t pilot_limit = 0x174; // s32
    static constexpr uint32_t alliance = 0x178;    // u32 bit t: team t allied
    static constexpr uint32_t size = 0x17C;
    static constexpr uint32_t of(uint32_t t) { return table + size * t; }
};

// OrderRec (six words).
struct OrderRec {
    static constexpr uint32_t priority = 0x00; // s32
    static constexpr uint32_t command = 0x04;  // s32
    static constexpr uint32_t target = 0x08;   // u32 ObjHandle
    static constexpr uint32_t route = 0x0C;    // u32 PathRec
    static constexpr uint32_t second = 0x10;   // s32
    static constexpr uint32_t argument = 0x14; // u32
    static constexpr uint32_t size = 0x18;
};

// PathRec (0x1C bytes): a route of (f32 x, f32 z) points.
struct PathRec {
    static constexpr uint32_t id = 0x00;     // u16
    static constexpr uint32_t count = 0x04;  // s32
    static constexpr uint32_t points = 0x08; // u32 8 bytes a point
    static constexpr uint32_t mode = 0x10;   // u32
    static constexpr uint32_t size = 0x1C;
};

namespace objects {
constexpr uint32_t mark_list = 0x801CABB4;   // 12 x u32 GameObj
constexpr uint32_t mark_capacity = 12;
constexpr uint32_t mark_count = 0x801CA8E8;  // s32
constexpr uint32_t world_grid = 0x801CABE4;  // u32 SpatialGrid
constexpr uint32_t active_list = 0x801CABE8; // u32 {+4 begin, +8 end} of GameObj
constexpr uint32_t player_team = 0x801CABEC; // u32 TeamRec of the player
constexpr uint32_t player = 0x801CABF4;      // u32 GameObj or 0
constexpr uint32_t in_use = 0x801DF7F8;      // 128 x u32
} // namespace objects
// --- end of the mission-interface block
