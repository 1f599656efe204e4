#pragma once
// The depot registry and the data the depot class reads.

#include <cstdint>
#include "records/graphics.h"
#include "records/hud.h"

// DepotRegistry: the UpdateItem at 0x801F6EAC and its table of 20 {depot, use count} pairs.
struct DepotRegistry {
    static constexpr uint32_t at = 0x801F6EAC;
    static constexpr uint32_t item_vtable = 0x801191B0; // u32 at item +0x24
    static constexpr uint32_t table = 0x801F6ED4;
    static constexpr uint32_t count = 20;
    static constexpr uint32_t object = 0x0; // u32 depot or 0
    static constexpr uint32_t uses = 0x4;   // s32
    static constexpr uint32_t entry_size = 8;
    static constexpr uint32_t of(uint32_t i) { return table + entry_size * i; }
};

namespace depot_data {
constexpr uint32_t prototype = 0x801F6DF0;
constexpr uint32_t class_vtable = 0x80119310;
constexpr uint32_t object_vtable = 0x80119228;
constexpr uint32_t created_class_id = 0x80119190;   // u16
constexpr uint8_t carrier_category = 0x25;
} // namespace depot_data

// GameObj fields the depots read that the object records do not name.
namespace depot_obj {
constexpr uint32_t scrap_carried = 0x222; // u16
} // namespace depot_obj

// PlacementPoint (20 bytes) and the word holding the list of all points.
struct PlacementPoint {
    static constexpr uint32_t x = 0x00;        // f32
    static constexpr uint32_t y = 0x04;        // f32
    static constexpr uint32_t z = 0x08;        // f32
    static constexpr uint32_t word_c = 0x0C;   // u32 cleared
    static constexpr uint32_t occupant = 0x10; // u32, 0 = free
    static constexpr uint32_t size = 0x14;
    static constexpr uint32_t list = 0x801DFA20; // u32 PtrVector header or 0
    static constexpr uint32_t craft_start = 0x80119170;    // f32
    static constexpr uint32_t best_start = 0x80119174;     // f32
    static constexpr uint32_t choose_occ_start = 0x80119178; // f32
    static constexpr uint32_t occupied_start = 0x8011917C; // f32
};

// The family-A service objects: link providers, scrap stores and placement holders.
namespace depot_obj {
constexpr uint32_t provider_vtable = 0x801199C0;
constexpr uint32_t provider_list = 0x801F7070; // PtrVector of LinkProviderObj
constexpr uint32_t provider_radius = 0xBC;     // f32 of the provider's class record
constexpr uint32_t store_vtable = 0x80119DAC;
constexpr uint32_t store_amount = 0xBC;        // s32 of the store's class record
constexpr uint32_t store_depot_index = 0x1B0;  // s32, -1 = none
constexpr uint32_t store_depot = 0x1B4;        // u32 read by the load state
constexpr uint32_t store_depot_field = 0x80119DA0; // stream field descriptor
constexpr uint32_t holder_vtable = 0x80119EA0;
constexpr uint32_t holder_point = 0x1B0;       // u32 PlacementPoint or 0
} // namespace depot_obj

// The uplink object (0x1B8 bytes) and the satellite-view counter.
namespace depot_obj {
constexpr uint32_t uplink_vtable = 0x80119650;
constexpr uint32_t uplink_provider = 0x1B0;       // ObjHandle, 0 = none
constexpr uint32_t uplink_idle_sensor = 0x1B4;    // u32 SensorRec while not linked
constexpr uint32_t uplink_range = 0xBC;           // f32 of the uplink's class record
constexpr uint32_t uplink_period = 0xC0;          // f32 of the uplink's class record
constexpr uint32_t node_link_state = 0x04;        // u8 of the SceneNode: 2 linked, 0 not
constexpr uint32_t satellite_count = 0x801C035C;  // s32 linked uplinks of the player's team
} // namespace depot_obj
