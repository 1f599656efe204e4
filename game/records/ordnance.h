#pragma once
// Ordnance records: the class record every kind of shot is made by, the
// object in flight, and the live-ordnance list.

#include <cstdint>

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
    static constexpr uint32_t speed = 0x30;        // f32 props +0x1C
    static constexpr uint32_t velocity = 0x40;     // 3 x f32 props +0x2C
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
