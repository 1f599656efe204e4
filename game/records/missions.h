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


// Virtual slots the scripts call.
constexpr uint32_t slot_hit_points = 8;
constexpr uint32_t slot_poke = 9;
constexpr uint32_t slot_second_pool = 10;
constexpr uint32_t slot_damage = 22;
constexpr uint32_t slot_state = 28;

// ObjClassInfo fields.

inline constexpr uint32_t slot_address(uint32_t k) { return GameObj::pool + k * GameObj::size; }

// The handle of the object at g: (serial << 9) | (slot & 0x1FF), 0 for serial 0.
inline uint32_t handle_of(uint8_t* rdram, uint32_t g) {
    const uint32_t s = vesk::ld_u32(rdram, g + GameObj::serial);
    return s == 0 ? 0 : (s << 9) | (vesk::ld_u32(rdram, g + GameObj::slot) & 0x1FFu);
}
} // namespace mission_obj

namespace mission_area {
constexpr uint32_t end = ingame::mission_blob + ingame::mission_blob_size;
constexpr uint32_t variant = 0x800B93D5;      // u8 1: the mission-choice variant
constexpr uint32_t message_playing = 0x802D5AD8; // u32 1 while a message plays
constexpr uint32_t objective_colour = 0xFFFFFF;
} // namespace mission_area
