#pragma once
// What the mission blobs share beyond the world-object records: the fields
// the scripts touch, the session bytes and the mission area. The MissionScript base record itself is in records/mission.h.

#include <cstdint>

#include "vesk/memory.h"

#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/objects.h"
#include "records/session.h"

// The world-object fields the mission scripts read or write.
namespace mission_obj {
constexpr uint32_t pool = GameObj::pool;        // 128 slots of 0x298 bytes
constexpr uint32_t slot_size = GameObj::size;
constexpr uint32_t slots = GameObj::count;
constexpr uint32_t active_list = ObjPool::active_list; // u32 record: +4 begin, +8 end of GameObj pointers
constexpr uint32_t active_begin = PtrVector::begin;
constexpr uint32_t active_end = PtrVector::end;
constexpr uint32_t player = ObjPool::player;      // u32 GameObj or 0

constexpr uint32_t vtable = GameObj::vtable;            // u32 slot k at vtable + 8k
constexpr uint32_t holder = GameObj::linked;            // u32 GameObj
constexpr uint32_t current_order = GameObj::order;     // OrderRec
constexpr uint32_t current_command = GameObj::current_command;   // s32
constexpr uint32_t pending_order = GameObj::pending;     // OrderRec
constexpr uint32_t pending_command = GameObj::pending_command;   // s32
constexpr uint32_t display_code = GameObj::crew;      // u16
constexpr uint32_t node = GameObj::node;              // u32 SceneNode
constexpr uint32_t class_info = GameObj::class_info;        // u32 ObjClassInfo
constexpr uint32_t controller = GameObj::controller;        // u32 or 0
constexpr uint32_t label = GameObj::label;             // u16 level label
constexpr uint32_t position = GameObj::position;          // 3 x f32
constexpr uint32_t serial = GameObj::serial;            // u32 0 = no object
constexpr uint32_t slot = GameObj::slot;              // u32 low 9 bits form the handle
constexpr uint32_t team = GameObj::team;              // s32
constexpr uint32_t apparent_team = GameObj::apparent_team;     // s32
constexpr uint32_t marker = GameObj::objective_value;            // u16
constexpr uint32_t highlighted = GameObj::objective;       // u32
constexpr uint32_t last_attacker = GameObj::attacker;    // u32 handle
constexpr uint32_t hit_ratio = GameObj::hp_ratio;        // f32
constexpr uint32_t hit_points = GameObj::hp;       // s32
constexpr uint32_t hit_points_max = GameObj::hp_max;   // s32
constexpr uint32_t second_ratio = GameObj::ammo_ratio;     // f32
constexpr uint32_t current_target = GameObj::target;   // u32 handle (the player's object)
constexpr uint32_t production_state = GameObj::quiet_feedback; // u32
constexpr uint32_t building = GameObj::building;         // u32 ObjClassInfo being built, 0 idle
constexpr uint32_t set_up = GameObj::set_up;           // u32

// Virtual slots the scripts call.
constexpr uint32_t slot_join_team = GameObj::slot_join_team;
constexpr uint32_t slot_leave_team = GameObj::slot_leave_team;
constexpr uint32_t slot_remove = GameObj::slot_remove;
constexpr uint32_t slot_hit_points = 8;
constexpr uint32_t slot_poke = 9;
constexpr uint32_t slot_second_pool = 10;
constexpr uint32_t slot_damage = 22;
constexpr uint32_t slot_state = 28;

// ObjClassInfo fields.
constexpr uint32_t class_category = ObjClassInfo::category;    // u8
constexpr uint32_t class_id = ObjClassInfo::class_id;          // u16
constexpr uint32_t class_display = ObjClassInfo::pilots;     // u8
constexpr uint32_t class_display_kind = ObjClassInfo::param11; // s16

inline constexpr uint32_t slot_address(uint32_t k) { return pool + k * slot_size; }

// The handle of the object at g: (serial << 9) | (slot & 0x1FF), 0 for serial 0.
inline uint32_t handle_of(uint8_t* rdram, uint32_t g) {
    const uint32_t s = vesk::ld_u32(rdram, g + serial);
    return s == 0 ? 0 : (s << 9) | (vesk::ld_u32(rdram, g + slot) & 0x1FFu);
}
} // namespace mission_obj

namespace mission_area {
constexpr uint32_t begin = ingame::mission_blob;
constexpr uint32_t end = ingame::mission_blob + ingame::mission_blob_size;
constexpr uint32_t variant = 0x800B93D5;      // u8 1: the mission-choice variant
constexpr uint32_t message_playing = 0x802D5AD8; // u32 1 while a message plays
constexpr uint32_t objective_colour = 0xFFFFFF;
} // namespace mission_area
