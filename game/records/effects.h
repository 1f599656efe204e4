#pragma once
// Effects: the per-class templates and their prototypes, the pool of playing
// instances with the manager that ages and draws them, and the contact event
// an effect delivers.

#include <cstdint>

#include "records/scene.h" // ContactEvent

// One record per effect class id (40 bytes; 48 for the ordnance-burst type).
struct EffectTemplate {
    static constexpr uint32_t kind = 0x00;        // u8 0, 3 or 4 from the prototype
    static constexpr uint32_t type_code = 0x02;   // u16 prototypes only: 71, 72, 74
    static constexpr uint32_t class_id = 0x04;    // u16 key of the template list
    static constexpr uint32_t sound = 0x06;       // u16 sound index, 0 = none
    static constexpr uint32_t prototype = 0x08;   // u32 a prototype points to itself
    static constexpr uint32_t free_nodes = 0x0C;  // u32 SceneNode list linked through node +0x4C
    static constexpr uint32_t lifetime = 0x10;    // s32 age units
    static constexpr uint32_t rate = 0x14;        // f32 age units per second
    static constexpr uint32_t inner = 0x18;       // f32 full-damage and bounding radius
    static constexpr uint32_t outer = 0x1C;       // f32 damage radius, <= 0 none
    static constexpr uint32_t damage = 0x20;      // s32
    static constexpr uint32_t vtable = 0x24;      // u32
    static constexpr uint32_t burst_count = 0x28; // s32 type 72
    static constexpr uint32_t burst_class = 0x2C; // u32 type 72 ordnance-class record
    static constexpr uint32_t size = 40;
    static constexpr uint32_t burst_size = 48;

    static constexpr uint32_t entry_destroy = 0x08;
    static constexpr uint32_t entry_build = 0x10;
    static constexpr uint32_t entry_create = 0x18;

    static constexpr uint32_t base_vtable = 0x801184D4;
    static constexpr uint32_t burst_vtable = 0x80118538;
    static constexpr uint32_t ring_vtable = 0x80118598;
};

namespace effect_registry {
constexpr uint32_t templates = 0x801C53C0;       // PtrVector of loaded templates
constexpr uint32_t prototypes_ptr = 0x801C53D0;  // u32 PtrVector of prototypes, 0 before the first
constexpr uint32_t base_prototype = 0x801C53D4;  // type 71
constexpr uint32_t burst_prototype = 0x801C5400; // type 72
constexpr uint32_t ring_prototype = 0x801C5430;  // type 74
constexpr uint32_t rate_constant = 0x801184D0;   // f32 K of rate = K / tag 0x12
} // namespace effect_registry

// A playing effect: one 64-byte pool slot.
struct EffectInstance {
    static constexpr uint32_t index = 0x00;      // s32 active-table slot, -1 once finished
    static constexpr uint32_t templ = 0x04;      // u32 EffectTemplate
    static constexpr uint32_t node = 0x08;       // u32 SceneNode (kind 52), node +0x5C points back
    static constexpr uint32_t source = 0x0C;     // u32 referenced SceneNode or 0
    static constexpr uint32_t age = 0x10;        // f32
    static constexpr uint32_t lifetime = 0x14;   // f32
    static constexpr uint32_t event = 0x18;      // ContactEvent (records/scene.h)
    static constexpr uint32_t vtable = 0x34;     // u32
    static constexpr uint32_t wind = 0x38;       // f32 ordnance burst: current wind strength
    static constexpr uint32_t wind_drop = 0x3C;  // f32 ordnance burst: decrease per second
    static constexpr uint32_t base_size = 0x38;
    static constexpr uint32_t burst_size = 0x40;

    static constexpr uint32_t entry_destroy = 0x08;
    static constexpr uint32_t entry_start = 0x10;
    static constexpr uint32_t entry_plain = 0x18;
    static constexpr uint32_t entry_finish = 0x20;
    static constexpr uint32_t entry_update = 0x28;
    static constexpr uint32_t entry_draw = 0x30;

    static constexpr uint32_t base_vtable = 0x80118418;
    static constexpr uint32_t burst_vtable = 0x80118500;
    static constexpr uint32_t ring_vtable = 0x80118560;
    static constexpr uint32_t node_kind = 52;
};

namespace effect_pool {
constexpr uint32_t manager = 0x801C0D30;       // UpdateItem
constexpr uint32_t manager_vtable = 0x80118454;
constexpr uint32_t reset_flag = 0x801C0D58;    // u8
constexpr uint32_t sound_table = 0x801C0D5C;   // u8 per sound index from 0x233
constexpr uint32_t first_sound = 0x233;
constexpr uint32_t active = 0x801C0D6C;        // 250 x {u8 in use, u32 instance at +4}
constexpr uint32_t slots = 0x801C153C;         // 250 x 64 bytes
constexpr uint32_t count = 250;
constexpr uint32_t slot_size = 64;
constexpr uint32_t entry_size = 8;
constexpr uint32_t entry_in_use = 0;
constexpr uint32_t entry_instance = 4;
} // namespace effect_pool

// A point particle: 24 bytes in the level-wide buffer.
struct Particle {
    static constexpr uint32_t position = 0x00; // 3 x f32
    static constexpr uint32_t velocity = 0x0C; // 3 x s16, stored units
    static constexpr uint32_t life = 0x12;     // u8 updates left, 31 when added
    static constexpr uint32_t kind = 0x13;     // u8
    static constexpr uint32_t size_byte = 0x14; // u8 drawn size
    static constexpr uint32_t size = 0x18;
    static constexpr uint32_t new_life = 31;
    static constexpr uint32_t spinning_kind = 14; // horizontal motion scaled by the life left
};

// UpdateItem holding up to 512 particles packed from +0x28 to the end pointer.
struct ParticleBuffer {
    static constexpr uint32_t at = 0x801C5650;
    static constexpr uint32_t vtable_address = 0x80118668;
    static constexpr uint32_t slots = 0x28;
    static constexpr uint32_t capacity = 512;
    static constexpr uint32_t end = 0x3028; // u32 one past the last live particle
    static constexpr uint32_t size = 0x302C;
};

// A debris particle: 20 bytes.
struct DebrisParticle {
    static constexpr uint32_t position = 0x00; // 3 x f32
    static constexpr uint32_t velocity = 0x0C; // 3 x s16, stored units
    static constexpr uint32_t age = 0x12;      // s16, -128 when added, gone at 512
    static constexpr uint32_t size = 0x14;
    static constexpr int16_t new_age = -128;
    static constexpr int32_t end_age = 512;
};

// UpdateItem holding up to 160 debris pieces (80 in high resolution or game mode 4).
struct DebrisBuffer {
    static constexpr uint32_t at = 0x801C90F0;
    static constexpr uint32_t vtable_address = 0x80118704;
    static constexpr uint32_t slots = 0x28;
    static constexpr uint32_t capacity = 160;
    static constexpr uint32_t small_capacity = 80;
    static constexpr uint32_t end = 0xCA8; // u32 one past the last live piece
    static constexpr uint32_t size = 0xCAC;
};

// One lightning bolt: 728 bytes.
struct LightningBolt {
    static constexpr uint32_t origin = 0x00;   // 3 x f32
    static constexpr uint32_t drift_x = 0x0C;  // f32
    static constexpr uint32_t drift_z = 0x10;  // f32
    static constexpr uint32_t timer = 0x14;    // f32 seconds to the next change
    static constexpr uint32_t segments = 0x18; // 50 x {u8 vertex index, u8 width}
    static constexpr uint32_t vertices = 0x7C; // 50 x 3 x f32
    static constexpr uint32_t shape = 0x2D4;   // u8 0 chain, 1 branching
    static constexpr uint32_t visible = 0x2D5; // u8
    static constexpr uint32_t segment_count = 0x2D6; // u8
    static constexpr uint32_t vertex_count = 0x2D7;  // u8
    static constexpr uint32_t size = 0x2D8;
    static constexpr uint32_t max_points = 50;
};

// UpdateItem of the storm: the count, then room for one bolt.
struct LightningStorm {
    static constexpr uint32_t at = 0x802D5790;
    static constexpr uint32_t vtable_address = 0x801187BC;
    static constexpr uint32_t count = 0x28; // s32
    static constexpr uint32_t bolts = 0x2C;
    static constexpr uint32_t room = 1;     // bolts that fit before the next singleton
    static constexpr uint32_t size = 0x304;
};

// The storm's level parameters.
struct StormSettings {
    static constexpr uint32_t at = 0x801CA6A8;
    static constexpr uint32_t bolts = 0x00;       // s32
    static constexpr uint32_t dark_min = 0x04;    // f32
    static constexpr uint32_t dark_range = 0x08;  // f32
    static constexpr uint32_t flash = 0x0C;       // f32
    static constexpr uint32_t distance = 0x10;    // f32
};
