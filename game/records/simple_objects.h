#pragma once
// The simple objects of kind-3 scene nodes: the base class over GameObj with
// its body record, the pickups, the sensor beacon, the drop charge and the
// crawler charge.

#include <cstdint>
#include "records/objects.h"

// The base class (0x1A4 bytes in its pool slot).
struct SimpleObj {
    static constexpr uint32_t vtable_value = 0x8011D054;
    static constexpr uint32_t prototype = 0x801F86F0; // class record used when a node's class id has none
    static constexpr uint32_t body = 0x1A0;           // u32 PhysicsBody of the node, or 0
    static constexpr uint32_t size = 0x1A4;
    static constexpr uint32_t spin = 0xB0;            // vec3 angular velocity
    static constexpr uint32_t force = 0xBC;           // vec3 force of the current step

    static constexpr uint32_t slot_change_hp = 8;
    static constexpr uint32_t slot_change_ammo = 10;
    static constexpr uint32_t slot_update = 18;
    static constexpr uint32_t slot_contact = 21;
    static constexpr uint32_t slot_damage = 22;
    static constexpr uint32_t slot_destroyed = 26;
    static constexpr uint32_t slot_touched = 28;

    static constexpr uint8_t category_undamageable = 0x0F;
    static constexpr uint32_t big_radius = 0x8011D13C;  // f32 above it the large blast
    static constexpr uint32_t bounce_keep = 0x8011D04C; // f32 C
    static constexpr uint32_t bounce_spin = 0x8011D050; // f32 K
    static constexpr uint32_t gravity = 0x80110150;     // vec3
};

// The simple object's fields of the PhysicsBody of its node (272 bytes).
struct SimpleBody {
    static constexpr uint32_t entry = 0x00;        // u32 WorldEntry of the owner
    static constexpr uint32_t contact = 0x4C;      // ContactRec
    static constexpr uint32_t turn = 0xC4;         // f32
    static constexpr uint32_t lateral = 0xCC;      // f32
    static constexpr uint32_t forward = 0xD0;      // f32
    static constexpr uint32_t full_forward = 0xD4; // u32
    static constexpr uint32_t reached = 0xE0;      // u32 target-reached flag
    static constexpr uint32_t burn_timer = 0x100;  // f32
    static constexpr uint32_t flags = 0x104;       // u32 flag_* below
    static constexpr uint32_t owner = 0x10C;       // u32 GameObj or 0
    static constexpr uint32_t size = 0x110;

    static constexpr uint32_t flag_steered = 0x1;
    static constexpr uint32_t flag_airborne = 0x4;
    static constexpr uint32_t flag_armed = 0x8;
    static constexpr uint32_t flag_destroyed = 0x20;
};

// ContactRec fields the contact virtual reads.
struct SimpleContact {
    static constexpr uint32_t point = 0x54;    // vec3 object space
    static constexpr uint32_t relative = 0x60; // vec3 world
    static constexpr uint32_t normal = 0x6C;   // vec3
};

// ContactEvent fields the damage virtual reads.
struct SimpleHit {
    static constexpr uint32_t mask = 0x08;    // u16 kinds 0..3
    static constexpr uint32_t amounts = 0x0C; // 4 x s32
};

// The pickups (no fields of their own).
struct Pickup {
    static constexpr uint32_t ammo_vtable = 0x8011CC00;
    static constexpr uint32_t repair_vtable = 0x8011CEE0;
    static constexpr uint32_t weapon_vtable = 0x8011D158;
    static constexpr uint32_t amount = 0xBC;       // s32 class amount of ammunition and repair
    static constexpr uint32_t weapon_class = 0xBC; // u32 weapon class record of the weapon pickup's class
    static constexpr uint32_t sound_param = 0xB8;  // u16 class parameter 0xA7
    static constexpr uint32_t sound_table = 0x801F9BB0; // s16 per (param - 0x1F3)
    static constexpr uint32_t class_vtable = 0x8011D240;
    static constexpr uint32_t class_prototype = 0x801F9BC0;
    static constexpr uint32_t class_size = 0xC0;
};

// The toucher's weapon-mount record (GameObj +0x118).
struct MountSet {
    static constexpr uint32_t points = 0x04;    // 5 x u32
    static constexpr uint32_t weapons = 0x18;   // 5 x u32 weapon instance
    static constexpr uint32_t used = 0x2C;      // u32 mask
    static constexpr uint32_t usable = 0x34;    // u32 mask
    static constexpr uint32_t count = 5;
};

struct SensorBeacon {
    static constexpr uint32_t vtable_value = 0x8011CCF0;
    static constexpr uint32_t turn_rate = 0xBC;  // f32 class idle turn rate
    static constexpr uint32_t range = 0xC0;      // f32 class sensor range
    static constexpr uint32_t second = 0xC4;     // f32 class sensor second value
};

struct DropCharge {
    static constexpr uint32_t vtable_value = 0x8011CDF0;
    static constexpr uint32_t effect = 0xBC;     // u32 class effect template or 0
    static constexpr uint32_t mark = 0xC0;       // f32 class value for the terrain mark
};

// The crawler charge (0x1C8 bytes) and its class record (0xE4 bytes).
struct Crawler {
    static constexpr uint32_t vtable_value = 0x8011D2CC;
    static constexpr uint32_t hover = 0x1A4;    // f32 ground clearance divisor
    static constexpr uint32_t righting = 0x1A8; // f32
    static constexpr uint32_t damping = 0x1AC;  // f32
    static constexpr uint32_t speed = 0x1B0;    // f32 drive speed along Z
    static constexpr uint32_t accel = 0x1B4;    // f32 drive acceleration limit
    static constexpr uint32_t yaw_div = 0x1B8;  // f32 0 or less: no yaw torque
    static constexpr uint32_t yaw_gain = 0x1BC; // f32
    static constexpr uint32_t life = 0x1C0;     // f32 remaining lifetime
    static constexpr uint32_t sound = 0x1C4;    // s32 loop sound slot, -1 = none
    static constexpr uint32_t size = 0x1C8;
    static constexpr uint32_t torque = 0xC8;    // vec3 GameObj torque accumulator
    static constexpr uint32_t source = 0x19C;   // u32 GameObj source handle

    static constexpr uint32_t class_vtable = 0x8011D3B4;
    static constexpr uint32_t class_prototype = 0x802D5EA0;
    static constexpr uint32_t class_tuning = 0xBC;  // 8 x f32 copied to +0x1A4..
    static constexpr uint32_t class_effect = 0xDC;  // u32 effect template or 0
    static constexpr uint32_t class_sound = 0xE0;   // u16 loop sound id, 0 = silent
    static constexpr uint32_t class_size = 0xE4;
};
