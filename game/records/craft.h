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
