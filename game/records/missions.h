#pragma once
// What the mission blobs share beyond the world-object records: the fields
// the scripts touch, the session bytes and the mission area. The MissionScript base record itself is in records/mission.h.

#include <cstdint>

#include "vesk/memory.h"

#include "records/mission_interface.h"
#include "records/objects.h"

// The world-object fields the mission scripts read or write.
namespace mission_obj {
constexpr uint32_t pool = 0x801CABF8;        // 128 slots of 0x298 bytes
constexpr uint32_t slot_size = 0x298;
constexpr uint32_t slots = 128;
constexpr uint32_t active_list = 0x801CABE8; // u32 record: +4 begin, +8 end of GameObj pointers
constexpr uint32_t active_begin = 0x04;
constexpr uint32_t active_end = 0x08;
constexpr uint32_t player = 0x801CABF4;      // u32 GameObj or 0

constexpr uint32_t vtable = 0x14;            // u32 slot k at vtable + 8k
constexpr uint32_t holder = 0x28;            // u32 GameObj
constexpr uint32_t current_order = 0x2C;     // OrderRec
constexpr uint32_t current_command = 0x30;   // s32
constexpr uint32_t pending_order = 0x44;     // OrderRec
constexpr uint32_t pending_command = 0x48;   // s32
constexpr uint32_t display_code = 0x64;      // u16
constexpr uint32_t node = 0x6C;              // u32 SceneNode
constexpr uint32_t class_info = 0x70;        // u32 ObjClassInfo
constexpr uint32_t controller = 0x74;        // u32 or 0
constexpr uint32_t label = 0x78;             // u16 level label
constexpr uint32_t position = 0x80;          // 3 x f32
constexpr uint32_t serial = 0xD4;            // u32 0 = no object
constexpr uint32_t slot = 0xD8;              // u32 low 9 bits form the handle
constexpr uint32_t team = 0xE8;              // s32
constexpr uint32_t apparent_team = 0xF4;     // s32
constexpr uint32_t marker = 0xF8;            // u16
constexpr uint32_t highlighted = 0xFC;       // u32
constexpr uint32_t last_attacker = 0x16C;    // u32 handle
constexpr uint32_t hit_ratio = 0x178;        // f32
constexpr uint32_t hit_points = 0x17C;       // s32
constexpr uint32_t hit_points_max = 0x180;   // s32
constexpr uint32_t second_ratio = 0x184;     // f32
constexpr uint32_t current_target = 0x194;   // u32 handle (the player's object)
constexpr uint32_t production_state = 0x1A0; // u32
constexpr uint32_t building = 0x234;         // u32 ObjClassInfo being built, 0 idle
constexpr uint32_t set_up = 0x23C;           // u32

// Virtual slots the scripts call.
constexpr uint32_t slot_join_team = 2;
constexpr uint32_t slot_leave_team = 3;
constexpr uint32_t slot_remove = 4;
constexpr uint32_t slot_hit_points = 8;
constexpr uint32_t slot_poke = 9;
constexpr uint32_t slot_second_pool = 10;
constexpr uint32_t slot_damage = 22;
constexpr uint32_t slot_state = 28;

// ObjClassInfo fields.
constexpr uint32_t class_category = 0x18;    // u8
constexpr uint32_t class_id = 0x26;          // u16
constexpr uint32_t class_display = 0x2A;     // u8
constexpr uint32_t class_display_kind = 0x44; // s16

inline constexpr uint32_t slot_address(uint32_t k) { return pool + k * slot_size; }

// The handle of the object at g: (serial << 9) | (slot & 0x1FF), 0 for serial 0.
inline uint32_t handle_of(uint8_t* rdram, uint32_t g) {
    const uint32_t s = vesk::ld_u32(rdram, g + serial);
    return s == 0 ? 0 : (s << 9) | (vesk::ld_u32(rdram, g + slot) & 0x1FFu);
}
} // namespace mission_obj

namespace mission_area {
constexpr uint32_t begin = 0x801FD150;
constexpr uint32_t end = 0x80202550;
constexpr uint32_t variant = 0x800B93D5;      // u8 1: the mission-choice variant
constexpr uint32_t objectives_changed = 0x8006A1D9; // u8
constexpr uint32_t message_playing = 0x802D5AD8; // u32 1 while a message plays
constexpr uint32_t objective_colour = 0xFFFFFF;
} // namespace mission_area
