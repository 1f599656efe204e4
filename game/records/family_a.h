#pragma once
// Family A: the buildings and fixed objects of a level (FamilyAObj over
// GameObj), the objects that live on their own hit points (HitPointObj), the
// debris pieces with their list and grid, the service stations and the claim
// sites, and the game data their code reads.

#include <cstdint>

#include "records/craft.h"
#include "records/effects.h"
#include "records/engine.h"
#include "records/hud.h"
#include "records/mission_interface.h"
#include "records/ordnance.h"
#include "records/session.h"
#include "records/terrain.h"

// FamilyAObj: GameObj plus the root node, a looping sound and a word (0x1B0 bytes).
struct FamilyAObj {
    static constexpr uint32_t vtable_value = 0x80119564;
    static constexpr uint32_t root = 0x1A0;    // u32 root SceneNode of the object's node tree
    static constexpr uint32_t sound = 0x1A8;   // s32 sound slot, -1 = none
    static constexpr uint32_t word_1ac = 0x1AC; // s32 1 after construction
    static constexpr uint32_t size = 0x1B0;

    static constexpr uint32_t class_sound = 0xB8;    // u16 of the family-A class record, 0 = none
    static constexpr uint32_t fallback_class = 0x801F77A0;
    static constexpr uint32_t sound_bytes = 0x801F7040; // u8 sound number per (id - 1000)
    static constexpr uint32_t main_view_eye = 0x801BD144 + 0x140; // 3 x f32
    static constexpr uint32_t hearing_d2 = 0x80119560; // f32
    static constexpr uint32_t timed_entries = 0x801C5460;
    static constexpr uint32_t holder_flag = 0x801BDFE8; // s32 set by the holder records
    // Destruction sequences A and B: size limits and the timed entry's duration.
    struct Limits {
        uint32_t large, very_large, duration, medium;
    };
    static constexpr Limits seq_a{0x80119540, 0x80119544, 0x80119548, 0x8011954C};
    static constexpr Limits seq_b{0x80119550, 0x80119554, 0x80119558, 0x8011955C};

    // Virtual slots its code calls.
    static constexpr uint32_t slot_hit_points = 8;
    static constexpr uint32_t slot_ammo = 10;
    static constexpr uint32_t slot_contact = 21;
    static constexpr uint32_t slot_damage = 22;
    static constexpr uint32_t slot_destroyed = 26;
};

// Holder record (8 bytes): an object held until the record goes.
struct HolderRec {
    static constexpr uint32_t object = 0x0; // u32
    static constexpr uint32_t second = 0x4; // u32
    static constexpr uint32_t size = 8;
};

// HitPointObj: FamilyAObj plus float hit points that damage and time both take (0x1B4 bytes).
struct HitPointObj {
    static constexpr uint32_t vtable_value = 0x8011A1C0;
    static constexpr uint32_t hit_points = 0x1B0; // f32
    static constexpr uint32_t size = 0x1B4;
    static constexpr uint32_t class_hit_points = 0xBC; // f32 of the hit-point class record
};

// TimedLauncherObj (0x1BC bytes) and its class record (0xD4 bytes).
struct TimedLauncherObj {
    static constexpr uint32_t vtable_value = 0x8011A09C;
    static constexpr uint32_t word_1b4 = 0x1B4; // u32 0
    static constexpr uint32_t timer = 0x1B8;    // f32
    static constexpr uint32_t size = 0x1BC;
    static constexpr uint32_t ordnance = 0xC0;  // u32 ordnance-class record
    static constexpr uint32_t sound_on = 0xC4;  // u16
    static constexpr uint32_t delay = 0xC8;     // f32 first-launch delay
    static constexpr uint32_t interval = 0xCC;  // f32
    static constexpr uint32_t spread = 0xD0;    // f32
    static constexpr uint32_t rand_divisor = 0x8011A090;   // f32
    static constexpr uint32_t launch_distance = 0x8011A094; // f32
    static constexpr uint32_t sound_float = 0x8011A098;   // f32
    static constexpr uint32_t ordnance_time = 0xC;         // f32 of the launched ordnance
};

// ProximityMineObj (0x1B4 bytes) and its class record (0xC8 bytes).
struct ProximityMineObj {
    static constexpr uint32_t vtable_value = 0x8011A2B0;
    static constexpr uint32_t size = 0x1B4;
    static constexpr uint32_t radius2 = 0xC0;   // f32 squared trigger radius
    static constexpr uint32_t explosion = 0xC4; // u32 effect template or 0
};

// AutoTurretObj (0x1B8 bytes) and its class record (0xCC bytes).
struct AutoTurretObj {
    static constexpr uint32_t vtable_value = 0x8011A3D0;
    static constexpr uint32_t weapon = 0x1B4;   // u32 weapon instance
    static constexpr uint32_t size = 0x1B8;
    static constexpr uint32_t range2 = 0xC0;    // f32 squared range
    static constexpr uint32_t z_weight = 0xC4;  // f32
    static constexpr uint32_t weapon_class = 0xC8; // u32 weapon-class record
    static constexpr uint32_t weapon_node = 0x8;   // u32 SceneNode of the weapon instance
    static constexpr uint32_t weapon_vtable = 0x80; // u32 of the weapon instance
    static constexpr uint32_t slot_aim = 11;
    static constexpr uint32_t slot_fire = 2;
};

// DebrisPiece (0x1B8 bytes), the DebrisList and the DebrisGrid.
struct DebrisPiece {
    static constexpr uint32_t vtable_value = 0x80119BA0;
    static constexpr uint32_t pickups = 0x1B0; // s16 6 at construction
    static constexpr uint32_t size = 0x1B8;
    static constexpr uint32_t list = 0x801F7080;  // PtrVector of DebrisPiece
    static constexpr uint32_t grid = 0x801F7090;  // u32 SpatialGrid or 0
    static constexpr uint32_t dirty = 0x801F7094; // s32 1 = rebuild
    static constexpr uint32_t count = 0x801F8DDC; // s32 list entries at the latest creation
    static constexpr uint32_t cap = 32;
    static constexpr uint8_t category = 0x26;
    static constexpr uint32_t class_id = 0x16F;
    static constexpr uint32_t grid_entries = 168;
    static constexpr uint32_t float_value = 0x80119C90; // f32
    static constexpr uint32_t cell_size = 0x80119C94;   // f32
    static constexpr uint32_t spread = 0x80119CA0;      // f32
    static constexpr uint32_t rand_divisor = 0x80119CA4; // f32
    static constexpr uint32_t heading_range = 0x80119CA8; // f32
    static constexpr uint32_t ticks = FrameState::at + FrameState::ticks;       // u32
    static constexpr uint32_t source_vtable = 0x80119CAC; // DebrisSourceObj
};

// The two service stations.
struct StationObj {
    static constexpr uint32_t repair_vtable = 0x80119AB4;
    static constexpr uint32_t repair_range2 = 0x1B0; // f32
    static constexpr uint32_t repair_timer = 0x1B4;  // f32
    static constexpr uint32_t repair_size = 0x1B8;
    static constexpr uint32_t resupply_vtable = 0x80119FA4;
    static constexpr uint32_t resupply_timer = 0x1B0; // f32
    static constexpr uint32_t resupply_size = 0x1B4;
    static constexpr uint32_t range = 0xBC;    // f32 of the class record
    static constexpr uint32_t interval = 0xC0; // f32
    static constexpr uint32_t amount = 0xC4;   // s32 (repair) or u16 (resupply)
    static constexpr uint32_t repair_sound_float = 0x80119AB0;   // f32
    static constexpr uint32_t resupply_sound_float = 0x80119FA0; // f32
};

// ClaimSiteObj (0x1C8 bytes) and the ClaimSiteList.
struct ClaimSiteObj {
    static constexpr uint32_t vtable_value = 0x801198D0;
    static constexpr uint32_t emitting = 0x1B0; // s32
    static constexpr uint32_t claimed = 0x1B4;  // s32
    static constexpr uint32_t accum = 0x1B8;    // s16
    static constexpr uint32_t point = 0x1BC;    // 3 x f32
    static constexpr uint32_t size = 0x1C8;
    static constexpr uint32_t list = 0x801F7060; // PtrVector of ClaimSiteObj
    static constexpr uint32_t entry_radius = 0x801198C0; // f32
    static constexpr uint32_t rate = 0x801198C4;         // f32
    static constexpr uint32_t h_speed = 0x801198C8;      // f32
    static constexpr uint32_t v_speed = 0x801198CC;      // f32
};
