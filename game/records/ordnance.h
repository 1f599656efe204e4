#pragma once
// Ordnance records: the class record every kind of shot is made by, the
// object in flight, and the live-ordnance list.

#include <cstdint>
#include "records/effects.h"
#include "records/engine.h"

// OrdnanceClass (0x48 bytes; derived records append fields).
struct OrdnanceClass {
    static constexpr uint32_t prototype = 0x00;     // u32 prototype (a prototype points to itself)
    static constexpr uint32_t category = 0x04;      // u8
    static constexpr uint32_t key = 0x06;           // u16 tag-0x10 value
    static constexpr uint32_t class_id = 0x08;      // u16
    static constexpr uint32_t draw_node = 0x0C;     // u32 SceneNode
    static constexpr uint32_t entry = 0x10;         // u32 WorldEntry the live nodes hang under
    static constexpr uint32_t pool = 0x14;          // u32 SceneNode, retired nodes as children
    static constexpr uint32_t effect = 0x18;        // u32 effect template (default)
    static constexpr uint32_t effect_craft = 0x1C;  // u32 effect template, node kinds 1,3,4,5,6,7,14
    static constexpr uint32_t effect_ground = 0x20; // u32 effect template, node kinds 2,8,10
    static constexpr uint32_t ammo = 0x24;          // s32
    static constexpr uint32_t lifetime = 0x28;      // f32 seconds
    static constexpr uint32_t speed = 0x2C;         // f32
    static constexpr uint32_t damage = 0x30;        // 4 x s32
    static constexpr uint32_t sound = 0x40;         // u16 flight-sound selector
    static constexpr uint32_t vtable = 0x44;        // u32
    static constexpr uint32_t size = 0x48;

    static constexpr uint32_t base_vtable = 0x8011DBA4;
    static constexpr uint32_t base_prototype = 0x801FA534;
    static constexpr uint32_t classes = 0x801FA520;          // PtrVector of records
    static constexpr uint32_t prototypes = 0x801FA530;       // u32 PtrVector of prototypes
    static constexpr uint32_t lifetime_default = 0x8011DBA0; // f32
};

// Ordnance (0x8C bytes; derived objects append fields).
struct Ordnance {
    static constexpr uint32_t list_node = 0x04;    // u32 its node in the live list
    static constexpr uint32_t record = 0x08;       // u32 OrdnanceClass
    static constexpr uint32_t owed = 0x0C;         // f32 seconds not yet simulated
    static constexpr uint32_t node = 0x10;         // u32 SceneNode
    static constexpr uint32_t props = 0x14;        // BodyProps (0x48)
    static constexpr uint32_t speed = 0x1C;        // f32 (BodyProps +0x08)
    static constexpr uint32_t velocity = 0x2C;     // 3 x f32 (BodyProps +0x18)
    static constexpr uint32_t contact = 0x5C;      // ContactEvent (0x1C)
    static constexpr uint32_t sound_slot = 0x78;   // s32, -1 none
    static constexpr uint32_t life = 0x7C;         // f32 seconds left
    static constexpr uint32_t owner = 0x80;        // u32 SceneNode or 0
    static constexpr uint32_t owner_serial = 0x84; // u32 owner's +0x8 at launch
    static constexpr uint32_t vtable = 0x88;       // u32
    static constexpr uint32_t size = 0x8C;

    static constexpr uint32_t base_vtable = 0x8011DB5C;
    static constexpr uint32_t node_kind = 0x33;
};

// The live-ordnance list: circular 12-byte nodes {next, prev, object} through a sentinel.
struct OrdnanceList {
    static constexpr uint32_t at = 0x801FA500;
    static constexpr uint32_t sentinel = 0x04; // u32
    static constexpr uint32_t count = 0x08;    // u32
    static constexpr uint32_t next = 0x00, prev = 0x04, object = 0x08, node_size = 0x0C;

    static constexpr uint32_t sound_launch = 0x8011DB58;  // f32 sound parameter at launch
    static constexpr uint32_t sound_restart = 0x8011DB50; // f32 sound parameter on restart
    static constexpr uint32_t step_factor = 0x8011DB54;   // f32
    static constexpr uint32_t detail = 0x801CA8E0;        // u32 simulation detail 0..2
    static constexpr uint32_t min_step = 0x801CA8E4;      // f32 coarse step out of view
};

// Aim-assist lock state.
struct AimAssist {
    static constexpr uint32_t cone = 0x801FA2D0;         // f32 half-angle, radians
    static constexpr uint32_t locks = 0x801FA2D4;        // 4 x u32 GameObj per local player
    static constexpr uint32_t max_dist_sq = 0x8011D8D4;  // f32
    static constexpr uint8_t skipped_category = 0x26;
};

// Projectile (0x90 bytes) and its record class (0x48 bytes, no fields of its own).
struct Projectile {
    static constexpr uint32_t ignore_owner = 0x8C; // u32 1 until the sweep first misses the owner's box
    static constexpr uint32_t spin = 0x38;         // 3 x f32 angular velocity (BodyProps +0x24)
    static constexpr uint32_t time_factor = 0x20;  // f32 (BodyProps +0x0C)
    static constexpr uint32_t size = 0x90;
    static constexpr uint32_t vtable_id = 0x8011D8D8;
    static constexpr uint32_t class_vtable = 0x8011D920;
    static constexpr uint32_t prototype = 0x801FA2F0;
    static constexpr uint32_t slot_impact = 6;
    static constexpr uint32_t slot_target = 8;
    static constexpr uint32_t flag_in_flight = 0x8; // SceneNode::flags while a trail is laid
};

// PulseProjectile (0x98 bytes) and its record class (0x58 bytes).
struct PulseProjectile {
    static constexpr uint32_t counter = 0x90; // s32 intervals completed
    static constexpr uint32_t elapsed = 0x94; // f32 toward the next interval
    static constexpr uint32_t size = 0x98;
    static constexpr uint32_t vtable_id = 0x8011D950;
};
struct PulseProjectileClass {
    static constexpr uint32_t radius = 0x48;   // f32 tag 0xD0
    static constexpr uint32_t interval = 0x4C; // f32 tag 0x12
    static constexpr uint32_t first = 0x50;    // s32
    static constexpr uint32_t last = 0x54;     // s32 first + count - 1 (tag 0xD2)
    static constexpr uint32_t size = 0x58;
    static constexpr uint32_t vtable_id = 0x8011D990;
    static constexpr uint32_t prototype = 0x801FA340;
};

// TrailOrdnance (0x94 bytes) and its record class (0x64 bytes).
struct TrailOrdnance {
    static constexpr uint32_t emission = 0x90;      // s16 carried emission (0 or negative)
    static constexpr uint32_t kind = 0x92;          // u8 particle kind | head flags
    static constexpr uint32_t particle_life = 0x93; // u8
    static constexpr uint32_t size = 0x94;
    static constexpr uint32_t vtable_id = 0x8011DBE4;
    static constexpr uint8_t head_fixed_colour = 0x20, head_facing = 0x40, no_head = 0x80;
};
struct TrailOrdnanceClass {
    static constexpr uint32_t tail = 0x48;     // f32 tag 0xDB
    static constexpr uint32_t lateral = 0x4C;  // f32 tag 0xDD
    static constexpr uint32_t forward = 0x50;  // f32 tag 0xDE
    static constexpr uint32_t share = 0x54;    // f32 tag 0xDF
    static constexpr uint32_t life = 0x58;     // f32 tag 0xE0
    static constexpr uint32_t cost = 0x5C;     // f32 tag 0xE1
    static constexpr uint32_t kind = 0x60;     // u8 tag 0xE4
    static constexpr uint32_t size = 0x64;
    static constexpr uint32_t vtable_id = 0x8011DC34;
    static constexpr uint32_t prototype = 0x801FAB70;
    static constexpr uint32_t kind_table = 0x801FABD4; // {u16 class id, u8, u8 kind}, ended by id 0
};

// Shell (0x94 bytes; ShellClass 0x64) and BouncingBomb (0x94 bytes; its class 0x68).
struct Shell {
    static constexpr uint32_t vtable_id = 0x8011D9C0;
    static constexpr uint32_t class_vtable = 0x8011DA20;
    static constexpr uint32_t prototype = 0x801FA3A0;
    static constexpr uint32_t bomb_vtable = 0x8011D818;
    static constexpr uint32_t bomb_class_vtable = 0x8011D858;
    static constexpr uint32_t bomb_prototype = 0x801FA260;
    static constexpr uint32_t bomb_param = 0x64; // u16 tag 0xCF of the bomb's class
    static constexpr uint32_t bomb_class_size = 0x68;
};

// Missile and HomingMissile (0x98 bytes; their classes 0x6C bytes).
struct Missile {
    static constexpr uint32_t target = 0x94; // u32 ObjHandle
    static constexpr uint32_t size = 0x98;
    static constexpr uint32_t vtable_id = 0x8011DAC8;
    static constexpr uint32_t homing_vtable = 0x8011DA50;
};
struct MissileClass {
    static constexpr uint32_t turn_limit = 0x64; // f32 tag 0x66
    static constexpr uint32_t align_rate = 0x68; // f32 tag 0xD3 / speed
    static constexpr uint32_t size = 0x6C;
    static constexpr uint32_t vtable_id = 0x8011DB20;
    static constexpr uint32_t prototype = 0x801FA490;
    static constexpr uint32_t homing_vtable = 0x8011DA98;
    static constexpr uint32_t homing_prototype = 0x801FA410;
};

// Zone-hit ordnance (0x90 bytes; its class 0x50 bytes).
struct ZoneOrdnanceClass {
    static constexpr uint32_t depth = 0x48;      // f32 tag 0xE5
    static constexpr uint32_t half_width = 0x4C; // f32 tag 0xE6
    static constexpr uint32_t size = 0x50;
    static constexpr uint32_t vtable_id = 0x8011DD84;
    static constexpr uint32_t object_vtable = 0x8011DD44;
    static constexpr uint32_t prototype = 0x801FAC80;
};

// Beams (0x98 bytes; their classes 0x58 bytes).
struct Beam {
    static constexpr uint32_t muzzle = 0x8C; // 3 x f32
    static constexpr uint32_t size = 0x98;
};
struct BeamClass {
    static constexpr uint32_t width = 0x48;   // f32 tag 0xCB
    static constexpr uint32_t segment = 0x4C; // f32 tag 0xCC
    static constexpr uint32_t jitter = 0x50;  // f32 tag 0xCD
    static constexpr uint32_t size = 0x58;
};

// What the ordnance drawing reads besides the display state.
struct OrdnanceDraw {
    static constexpr uint32_t global_matrix = 0x800B83F0;
};
