#pragma once
// The level object stream's state and its reference-repair records.

#include <cstdint>

namespace level_stream {
constexpr uint32_t fixups = 0x801F9C80;     // u32 StreamList of StreamFixup, 0 = none
constexpr uint32_t identities = 0x801F9C84; // u32 StreamList of StreamIdRecord, 0 = none
constexpr uint32_t open_flag = 0x801F9C88;  // u32 1 while a stream is open
constexpr uint32_t cursor = 0x801F9C8C;     // u32 next field record
constexpr uint32_t start = 0x802D5F90;      // u32 start of the open stream
constexpr uint32_t start_copy = 0x802D5F9C; // u32 the same, returned by the close
} // namespace level_stream

// A stored identity and the live pointer it stands for (8 bytes).
struct StreamIdRecord {
    static constexpr uint32_t identity = 0x0; // u32
    static constexpr uint32_t live = 0x4;     // u32
    static constexpr uint32_t size = 8;
};

// A field to repair once its stored identity is known (16 bytes).
struct StreamFixup {
    static constexpr uint32_t field = 0x0;    // u32 address of the field
    static constexpr uint32_t identity = 0x4; // u32 stored identity
    static constexpr uint32_t table = 0x8;    // u32 the reader's table argument
    static constexpr uint32_t referrer = 0xC; // u32 the referring object
    static constexpr uint32_t size = 16;
};

// The lists' header: {u8 allocator tag, u32 sentinel, u32 count} (12 bytes);
// nodes are {next, prev, record} in a ring through the sentinel.
struct StreamList {
    static constexpr uint32_t tag = 0x0;      // u8
    static constexpr uint32_t sentinel = 0x4; // u32
    static constexpr uint32_t count = 0x8;    // s32
    static constexpr uint32_t size = 12;
};
struct StreamNode {
    static constexpr uint32_t next = 0x0;   // u32
    static constexpr uint32_t prev = 0x4;   // u32
    static constexpr uint32_t record = 0x8; // u32
    static constexpr uint32_t size = 12;
};

// What the level-object load reads of the session and its own tables.
namespace level_load {
constexpr uint32_t terrain_index = 0x800B92AC;  // u32
constexpr uint32_t stream_rom = 0x800B90E0;     // u32 ROM address of the compressed stream
constexpr uint32_t stream_size = 0x800B92B4;    // u32 compressed size
constexpr uint32_t preload_classes = 0x800B9220; // u16[]
constexpr uint32_t preload_count = 0x800B92B0;  // u16
constexpr uint32_t framebuffer_index = 0x800A4767; // u8 0 or 1
constexpr uint32_t graphics_record = 0x800A4768; // u32 record with the block address at +0x64
constexpr uint32_t graphics_block = 0x64;       // u32 in the graphics record
constexpr uint32_t framebuffers = 0x803B0000;   // the stream is decompressed into the current one
constexpr uint32_t framebuffer_size = 0x28000;
constexpr uint32_t clear_size = 0x1E000;
constexpr uint32_t blob_table = 0x801F9C90;     // u32[] mission blob ROM addresses by level index
constexpr uint32_t preload_label = 2001;
} // namespace level_load

// The vehicle base over GameObj (fields +0x1A0..+0x1B7 of the pool slot).
struct Craft {
    static constexpr uint32_t vtable_address = 0x8011B4DC;
    static constexpr uint32_t mode = 0x1A0;        // s32 0..3
    static constexpr uint32_t linked = 0x1A4;      // u32 ObjHandle
    static constexpr uint32_t body = 0x1A8;        // u32 PhysicsBody or 0
    static constexpr uint32_t wake_timer = 0x1AC;  // s16
    static constexpr uint32_t grade = 0x1AE;       // u8 ground-effect grade 1..4
    static constexpr uint32_t remove_request = 0x1B0; // u32
    static constexpr uint32_t tuning = 0x1B4;      // f32 class +0xC4
    static constexpr uint32_t size = 0x1B8;
    static constexpr uint32_t spin = 0xB0;         // vec3 angular velocity in the GameObj's BodyProps
    static constexpr uint32_t inverse_mass = 0x90; // f32 in the GameObj's BodyProps
    // Virtual slots of the craft classes.
    static constexpr uint32_t slot_become_player = 5;
    static constexpr uint32_t slot_change_hp = 8;
    static constexpr uint32_t slot_apply_damage = 22;
    static constexpr uint32_t slot_command_list = 25;
    static constexpr uint32_t slot_deployed = 28;
    static constexpr uint32_t slot_destroyed = 32;
    static constexpr uint32_t slot_eject_crew = 35;
    static constexpr uint32_t slot_body_event = 36;
    static constexpr uint32_t slot_drive_speed = 37;
    static constexpr uint32_t slot_weapons_step = 41;
    static constexpr uint32_t slot_collision = 42;
    static constexpr uint32_t slot_probe = 43;
    static constexpr uint32_t slot_hp_level = 44;
    static constexpr uint32_t slot_hp_ratio = 45;
    static constexpr uint32_t slot_spawn_transform = 46;
    static constexpr uint32_t list = 0x801F9B70;   // PtrVector of the constructed craft
};

// The craft's fields of the PhysicsBody of its node (272 bytes; scene.h has the layout's parts).
struct CraftBody {
    static constexpr uint32_t entry = 0x00;        // u32 WorldEntry of the owner
    static constexpr uint32_t props = 0x04;        // BodyProps, 0x48 bytes
    static constexpr uint32_t contact = 0x4C;      // ContactRec, 0x78 bytes
    static constexpr uint32_t steering = 0xC4;     // f32
    // The AI's control inputs beside it (steering is the turn).
    static constexpr uint32_t pitch = 0xC8;        // f32
    static constexpr uint32_t lateral = 0xCC;      // f32
    static constexpr uint32_t forward = 0xD0;      // f32
    static constexpr uint32_t control_flag = 0xD4; // s32 0 or 1
    static constexpr uint32_t destroy_request = 0xDC; // u32
    static constexpr uint32_t hold = 0xE0;         // u32
    static constexpr uint32_t event_request = 0xE4; // u32
    static constexpr uint32_t burn_timer = 0x100;  // f32
    static constexpr uint32_t flags = 0x104;       // u32
    static constexpr uint32_t owner = 0x10C;       // u32 GameObj
    static constexpr uint32_t size = 0x110;
};

// Class values of the craft classes past the ObjClassInfo base.
struct CraftClass {
    static constexpr uint32_t sensor_range = 0xB8;  // f32
    static constexpr uint32_t sensor_second = 0xBC; // f32
    static constexpr uint32_t conceal_limit = 0xC0; // f32
    static constexpr uint32_t tuning = 0xC4;        // f32
    static constexpr uint32_t scrap_value = 0x29;   // u8 refunded or salvaged
    static constexpr uint32_t pilot_value = 0x2A;   // u8 refunded
    static constexpr uint32_t category_building = 0x2C;
    static constexpr uint32_t burn_time = 0x8011B370; // f32 module data
};

// The hovering vehicle over Craft (0x220 bytes in its pool slot).
struct DrivenCraft {
    static constexpr uint32_t vtable_address = 0x8011B7A4;
    static constexpr uint32_t hover = 0x1B8;        // f32 hover height
    static constexpr uint32_t grip_rest = 0x1BC;    // f32 coasting grip at rest
    static constexpr uint32_t grip_top = 0x1C0;     // f32 coasting grip at top speed
    static constexpr uint32_t stiffness = 0x1C4;    // f32 attitude stiffness
    static constexpr uint32_t damping = 0x1C8;      // f32 angular damping
    static constexpr uint32_t pitch_gain = 0x1CC;   // f32
    static constexpr uint32_t throttle_pitch = 0x1D0; // f32
    static constexpr uint32_t strafe_roll = 0x1D4;  // f32
    static constexpr uint32_t spare = 0x1D8;        // f32 class +0x140
    static constexpr uint32_t top_forward = 0x1DC;  // f32
    static constexpr uint32_t top_reverse = 0x1E0;  // f32
    static constexpr uint32_t top_strafe = 0x1E4;   // f32
    static constexpr uint32_t traction = 0x1E8;     // f32
    static constexpr uint32_t skid_brake = 0x1EC;   // f32
    static constexpr uint32_t turn_idle = 0x1F0;    // f32 turn rate without drive input
    static constexpr uint32_t turn_full = 0x1F4;    // f32 turn rate at full drive input
    static constexpr uint32_t turn_response = 0x1F8; // f32
    static constexpr uint32_t lift_thrust = 0x1FC;  // f32
    static constexpr uint32_t ground = 0x200;       // f32 ground factor g
    static constexpr uint32_t engine = 0x204;       // f32 engine level
    static constexpr uint32_t airborne = 0x208;     // f32 airborne level
    static constexpr uint32_t engine_smooth = 0x20C; // f32
    static constexpr uint32_t hum_slot = 0x210;     // s32 -1 = none
    static constexpr uint32_t whine_slot = 0x214;   // s32 -1 = none
    static constexpr uint32_t airborne_smooth = 0x218; // f32
    static constexpr uint32_t rush_slot = 0x21C;    // s32 -1 = none
    static constexpr uint32_t size = 0x220;
};

// The pilot's inputs in the PhysicsBody of a driven craft.
struct DriveInputs {
    static constexpr uint32_t turn = 0xC4;     // f32
    static constexpr uint32_t pitch = 0xC8;    // f32
    static constexpr uint32_t strafe = 0xCC;   // f32
    static constexpr uint32_t throttle = 0xD0; // f32
    static constexpr uint32_t fixed = 0xD4;    // s32 fixed-throttle flag
    static constexpr uint32_t lift = 0xD8;     // s32 lift flag
};

// Class values of the driven-craft records (ObjClassInfo past its base).
struct DrivenClass {
    static constexpr uint32_t top_forward = 0xFC;  // f32, then eight more to +0x11C
    static constexpr uint32_t hover = 0x120;       // f32, then +0x124..+0x140
    static constexpr uint32_t stiffness = 0x12C;   // f32
    static constexpr uint32_t damping = 0x130;     // f32
    static constexpr uint32_t hum = 0x144;         // u16 sound id, 0 = none
    static constexpr uint32_t whine = 0x146;       // u16
    static constexpr uint32_t rush = 0x148;        // u16
};

// The production vehicle over DrivenCraft (0x280 bytes).
struct ProductionCraft {
    static constexpr uint32_t vtable_address = 0x8011BD10;
    static constexpr uint32_t deploy_time = 0x220;   // f32
    static constexpr uint32_t undeploy_time = 0x224; // f32
    static constexpr uint32_t repair_interval = 0x228; // f32
    static constexpr uint32_t repair_amount = 0x22C; // s32
    static constexpr uint32_t build_list = 0x230;    // u32 address of nine class records
    static constexpr uint32_t building = 0x234;      // u32 class record being built, 0 = idle
    static constexpr uint32_t build_left = 0x238;    // f32
    static constexpr uint32_t deploy_required = 0x23C; // u32
    static constexpr uint32_t site_flag = 0x240;     // u32
    static constexpr uint32_t site_handle = 0x244;   // u32 ObjHandle
    static constexpr uint32_t site = 0x248;          // u32 GameObj
    static constexpr uint32_t deploy_timer = 0x24C;  // f32
    static constexpr uint32_t next_repair = 0x250;   // f32 game time
    static constexpr uint32_t effect_state = 0x254;  // u32 0..3
    static constexpr uint32_t points = 0x258;        // u32[8] model point entries
    static constexpr uint32_t point_room = 8;
    static constexpr uint32_t point_count = 0x278;   // u8
    static constexpr uint32_t particle_budget = 0x27A; // s16
    static constexpr uint32_t loop_slot = 0x27C;     // s32 -1 = none
    static constexpr uint32_t size = 0x280;
    // Class values.
    static constexpr uint32_t class_deploy = 0x150;  // f32, +0x154, +0x158, s32 +0x15C
    static constexpr uint32_t class_scrap_cap = 0x160; // s32
    static constexpr uint32_t class_pilot_cap = 0x164; // s32
    static constexpr uint32_t class_build_list = 0x168; // u32[9]
    static constexpr uint32_t class_deploy_sound = 0x14A;   // u16 sound id
    static constexpr uint32_t class_undeploy_sound = 0x14C; // u16 sound id
    static constexpr uint32_t site_claimed = 0x1B4;  // u32 of a site object
    static constexpr uint32_t site_effect = 0x1B0;   // u32 of a site object
};

// The two-height hovering vehicle over DrivenCraft (0x220 bytes, no fields of its own).
struct LiftCraft {
    static constexpr uint32_t vtable_address = 0x8011C074;
    static constexpr uint32_t class_raised_hover = 0x150;  // f32
    static constexpr uint32_t class_climb_sound = 0x14A;   // u16
    static constexpr uint32_t class_lowered_sound = 0x14C; // u16
};

// The collecting vehicle over DrivenCraft (0x230 bytes).
struct CollectorCraft {
    static constexpr uint32_t vtable_address = 0x8011C20C;
    static constexpr uint32_t capacity = 0x220;   // u16
    static constexpr uint32_t load = 0x222;       // u16 0..capacity
    static constexpr uint32_t hold_timer = 0x224; // f32
    static constexpr uint32_t size = 0x230;
    static constexpr uint32_t class_capacity = 0x150;      // u16
    static constexpr uint32_t class_start_sound = 0x14A;   // u16
    static constexpr uint32_t class_end_sound = 0x14C;     // u16
    static constexpr uint32_t class_collect_sound = 0x152; // u16
};

// The carrying vehicle over DrivenCraft (0x23C bytes).
struct CarryingCraft {
    static constexpr uint32_t vtable_address = 0x8011C3B4;
    static constexpr uint32_t carried = 0x220;        // u32 GameObj or 0
    static constexpr uint32_t class_value = 0x224;    // f32 class +0x150, unread
    static constexpr uint32_t timer = 0x228;          // f32
    static constexpr uint32_t pick_time = 0x22C;      // f32
    static constexpr uint32_t drop_time = 0x230;      // f32
    static constexpr uint32_t attach = 0x234;         // u32 SceneNode of the carrier
    static constexpr uint32_t carried_attach = 0x238; // u32 SceneNode of the carried object or 0
    static constexpr uint32_t size = 0x23C;
    static constexpr uint32_t class_value_at = 0x150;   // f32
    static constexpr uint32_t class_pick_sound = 0x14A; // u16
    static constexpr uint32_t class_drop_sound = 0x14C; // u16
};

// The production vehicle with a linked object (0x288 bytes).
struct LinkedProductionCraft {
    static constexpr uint32_t vtable_address = 0x8011BEAC;
    static constexpr uint32_t link = 0x280;          // s32 link-table index, -1 = none held
    static constexpr uint32_t linked_object = 0x284; // u32 GameObj named by the stream
    static constexpr uint32_t size = 0x288;
    static constexpr uint32_t reference_table = 0x8011BEA0;
};

// The fixed gun over Craft (0x1E8 bytes): a turret part turned by the steering
// input and up to four barrel parts pitched by the second input.
struct GunEmplacement {
    static constexpr uint32_t vtable_address = 0x8011C548;
    static constexpr uint32_t turn_rate = 0x1B8;  // f32 turret angle per time at full input
    static constexpr uint32_t stiffness = 0x1BC;  // f32 righting stiffness
    static constexpr uint32_t damping = 0x1C0;    // f32 angular damping
    static constexpr uint32_t spare = 0x1C4;      // f32 class +0x108, unread
    static constexpr uint32_t turret = 0x1C8;     // u32 SceneNode or 0
    static constexpr uint32_t barrels = 0x1CC;    // u32[4] SceneNode
    static constexpr uint32_t barrel_room = 4;
    static constexpr uint32_t barrel_count = 0x1DC; // s32 0..4
    static constexpr uint32_t site = 0x1E0;       // u32 ObjHandle of the serving supply site, 0 = none
    static constexpr uint32_t last_turn = 0x1E4;  // f32 turret rate of the previous frame
    static constexpr uint32_t size = 0x1E8;
    static constexpr uint32_t class_values = 0xFC; // f32[4] copied to +0x1B8..+0x1C4
    static constexpr uint32_t part_kind = 0x41;   // s32 SceneNode kind of a part
    static constexpr uint32_t part_letter = 0x12; // u8 of a SceneNode
};

// The deploying vehicle that also takes attack orders (0x284 bytes, no fields of its own).
struct AssaultDeployingCraft {
    static constexpr uint32_t vtable_address = 0x8011B930;
    static constexpr uint32_t size = 0x284;
};

// The hovering vehicle with the one special order 0x1A (0x22C bytes).
struct SpecialOrderCraft {
    static constexpr uint32_t vtable_address = 0x8011BAA0;
    static constexpr uint32_t class_values = 0x220;    // f32[3], unread
    static constexpr uint32_t class_values_at = 0x150; // f32[3] in the class record
    static constexpr uint32_t size = 0x22C;
};

