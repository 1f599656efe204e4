#pragma once
// Weapon records of the in-game module: the weapon-class record every class of
// weapon shares, the weapon instance hung below an owner's node, their three
// lists, the mount-point table, the records the weapon types derive from them,
// and the few owner (GameObj) fields the weapons read.

#include <cstdint>
#include "records/graphics.h"
#include "records/hud.h"
#include "records/ingame.h"

// WeaponClass (0x28 bytes; derived records append after +0x28).
struct WeaponClass {
    static constexpr uint32_t prototype = 0x00;   // u32 the prototype that built it (itself in a prototype)
    static constexpr uint32_t category = 0x04;    // u8
    static constexpr uint32_t factory_key = 0x06; // u16
    static constexpr uint32_t class_id = 0x08;    // u16 0 in a prototype
    static constexpr uint32_t ordnance = 0x0C;    // u32 OrdnanceClass (tag 0xFC), 0 = none
    static constexpr uint32_t tag_fd = 0x10;      // u16
    static constexpr uint32_t sound = 0x12;       // u16 firing sound id or on/off (tag 0x1E)
    static constexpr uint32_t instance_value = 0x14; // s32 (tag 0xFE) copied to each instance's +0x78
    static constexpr uint32_t tag_ff = 0x18;      // s32
    static constexpr uint32_t tag_100 = 0x1C;     // s32
    static constexpr uint32_t mount_kind = 0x20;  // u32 0x46..0x4A
    static constexpr uint32_t vtable = 0x24;      // u32
    static constexpr uint32_t size = 0x28;

    static constexpr uint32_t base_vtable = 0x8011EB20;
    static constexpr uint32_t base_prototype = 0x801FB3C4;
    static constexpr uint32_t base_category = 0x55;
    static constexpr uint32_t base_factory_key = 0x57;
    static constexpr uint32_t slot_build = 1;
    static constexpr uint32_t slot_create = 2;
    static constexpr uint16_t no_ordnance_class = 0xD8; // tag 0xFC is not read for it
};

// WeaponInstance (0x84 bytes; derived instances append after +0x84).
struct WeaponInstance {
    static constexpr uint32_t klass = 0x00;      // u32 WeaponClass
    static constexpr uint32_t ordnance = 0x04;   // u32 OrdnanceClass to fire
    static constexpr uint32_t node = 0x08;       // u32 own SceneNode (kind 0x32)
    static constexpr uint32_t node_copy = 0x0C;  // u32 the same node
    static constexpr uint32_t root = 0x10;       // u32 the owner's top node
    static constexpr uint32_t mount = 0x14;      // s16 mount-point index, -1 = not chosen
    static constexpr uint32_t owner_xf = 0x18;   // Transform (0x30) the owner's world transform
    static constexpr uint32_t position = 0x3C;   // 3 x f32 translation of owner_xf
    static constexpr uint32_t inverse_xf = 0x48; // Transform (0x30)
    static constexpr uint32_t value = 0x78;      // s32
    static constexpr uint32_t request_time = 0x7C; // f32 game time of the last fire request
    static constexpr uint32_t vtable = 0x80;     // u32
    static constexpr uint32_t size = 0x84;

    static constexpr uint32_t base_vtable = 0x8011EA44;
    static constexpr uint32_t slot_destroy = 1;
    static constexpr uint32_t slot_request = 2;
    static constexpr uint32_t slot_first_pass = 5;
    static constexpr uint32_t slot_second_pass = 6;
    static constexpr uint32_t slot_trigger_on = 7;
    static constexpr uint32_t slot_trigger_off = 8;
    static constexpr uint32_t slot_aim_point = 11;
    static constexpr uint32_t node_kind = 0x32;
    static constexpr uint32_t node_flag_mask = 0x70010; // team bits and the player bit
};

// Slot k of a vtable: {s16 this-delta, s16, u32 function}.
struct WeaponVtableSlot {
    static constexpr uint32_t delta = 0x0;    // s16
    static constexpr uint32_t function = 0x4; // u32
    static constexpr uint32_t of(uint32_t vtable, uint32_t k) { return vtable + 8 * k; }
};

// Every live instance: a circular list of 12-byte nodes {next, prev, instance}.
struct WeaponInstanceList {
    static constexpr uint32_t at = 0x801FB3A0;
    static constexpr uint32_t sentinel = 0x4; // u32
    static constexpr uint32_t count = 0x8;    // s32
};
struct WeaponListNode {
    static constexpr uint32_t next = 0x0;
    static constexpr uint32_t prev = 0x4;
    static constexpr uint32_t value = 0x8;
    static constexpr uint32_t size = 12;
};

// A vector of record addresses {+4 begin, +8 end, +0xC capacity end}.
struct WeaponVector {
    static constexpr uint32_t begin = 0x4;
    static constexpr uint32_t end = 0x8;
    static constexpr uint32_t capacity = 0xC;
    static constexpr uint32_t size = 16;
};
constexpr uint32_t weapon_class_list = 0x801FB3B0;     // WeaponVector of every record built
constexpr uint32_t weapon_prototype_list = 0x801FB3C0; // u32 address of a WeaponVector header, 0 before

// MountPointTable (150 entries of 16 bytes).
struct MountPoint {
    static constexpr uint32_t table = 0x801BC7A0;
    static constexpr uint32_t count = 150;
    static constexpr uint32_t model = 0x0;    // s16
    static constexpr uint32_t kind = 0x2;     // u8 0x46..0x4A, 0x28 the attachment point
    static constexpr uint32_t run_index = 0x3; // u8 position in its run
    static constexpr uint32_t x = 0x4;        // f32
    static constexpr uint32_t y = 0x8;
    static constexpr uint32_t z = 0xC;
    static constexpr uint32_t size = 16;
    static constexpr uint8_t attachment = 0x28;
    static constexpr uint32_t of(uint32_t i) { return table + size * i; }
};

namespace weapon_data {
constexpr uint32_t player_mount_x = 0x8011EA40;  // f32 taken off the attachment x of class 0xC9
constexpr uint16_t player_offset_class = 0xC9;
constexpr uint32_t ballistic_k = 0x8011EB40;     // K0..K8, nine f32
} // namespace weapon_data

// OrdnanceClass fields the weapons read.
struct OrdnanceClassRec {
    static constexpr uint32_t shot_cost = 0x24;    // s32 ammunition of one shot
    static constexpr uint32_t launch_speed = 0x2C; // f32
};
// OrdnanceInstance fields the weapons write.
struct OrdnanceInstanceRec {
    static constexpr uint32_t start_offset = 0x0C; // f32 accumulator - frame time
};

// GameObj fields the weapons read from their owner.
namespace weapon_owner {
constexpr uint32_t vtable = 0x14;      // u32
constexpr uint32_t player = 0x66;      // u8 player number 1..4, 0 = none
constexpr uint32_t world_entry = 0x68; // u32 WorldEntry, 0 below another node
constexpr uint32_t node = 0x6C;        // u32 SceneNode
constexpr uint32_t position = 0x80;    // 3 x f32
constexpr uint32_t velocity = 0xA4;    // 3 x f32
constexpr uint32_t angle_rate = 0xB0;  // 3 x f32
constexpr uint32_t ammunition = 0x188; // s32
constexpr uint32_t slot_attach_query = 7;
constexpr uint32_t slot_add_ammunition = 10;
} // namespace weapon_owner

// GunClass / GunInstance (the gun base) and the guns derived from it.
struct GunClassRec {
    static constexpr uint32_t interval = 0x28; // f32 shot interval (tag 0x20)
    static constexpr uint32_t size = 0x2C;
};
struct GunInstanceRec {
    static constexpr uint32_t accumulator = 0x84; // f32
    static constexpr uint32_t owner = 0x88;       // u32 GameObj
    static constexpr uint32_t request = 0x8C;     // s32
    static constexpr uint32_t size = 0x90;
};
struct RapidGunInstance {
    static constexpr uint32_t sound_slot = 0x90; // s32 -1 = none
    static constexpr uint32_t size = 0x94;
};
namespace rapid_gun {
constexpr uint32_t rumble_countdown = 0x801FB098; // s32
constexpr uint32_t tint_index = 0x801FB090;       // s32 0..29
constexpr uint32_t tint_colours = 0x8011E404;     // 30 x 3 bytes
constexpr uint32_t tint_count = 30;
constexpr uint16_t tint_node_type = 0xE7;
constexpr uint32_t sound_float = 0x8011E3A0;
} // namespace rapid_gun

// ChargeWeaponClass (0x38 bytes) and ChargeWeaponInstance (0x9C bytes).
struct ChargeWeaponClass {
    static constexpr uint32_t drain = 0x28;      // s32 ammunition a second while active
    static constexpr uint32_t step_time = 0x2C;  // f32
    static constexpr uint32_t run_sound = 0x30;  // u16
    static constexpr uint32_t stop_sound = 0x32; // u16
    static constexpr uint32_t steps = 0x34;      // s32
    static constexpr uint32_t size = 0x38;
};
struct ChargeWeaponInstance {
    static constexpr uint32_t held = 0x84;       // s32
    static constexpr uint32_t charge = 0x88;     // f32
    static constexpr uint32_t owner = 0x8C;      // u32 GameObj
    static constexpr uint32_t rest_value = 0x90; // s32
    static constexpr uint32_t steps_done = 0x94; // s32
    static constexpr uint32_t sound_slot = 0x98; // s32 -1 = none
    static constexpr uint32_t size = 0x9C;
    static constexpr uint32_t slot_active = 12;
    static constexpr uint32_t slot_start = 13;
    static constexpr uint32_t slot_frame = 14;
    static constexpr uint32_t slot_stop = 15;
};
namespace charge_weapon {
constexpr uint32_t start_float = 0x8011E810;
constexpr uint32_t run_float = 0x8011E814;
constexpr uint32_t stop_float = 0x8011E818;
} // namespace charge_weapon

// Launcher records of the registered classes.
struct LauncherClassRec {
    static constexpr uint32_t interval = 0x28; // f32 shot interval (tag 0x20)
    static constexpr uint32_t second = 0x2C;   // f32 top speed (tag 0xD8) or elevation (tag 0xF3)
    static constexpr uint32_t size = 0x30;
};
struct GuidedLauncherClassRec {
    static constexpr uint32_t target_class = 0x0C; // u32 ObjClassInfo (tag 0xF2)
};
struct RemoteChargeClassRec {
    static constexpr uint32_t charge_class = 0x2C; // s32 (tag 0xF4)
    static constexpr uint32_t size = 0x30;
};
