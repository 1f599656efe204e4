#pragma once
// The world-object records: the growable pointer array, the word-table base,
// GameObj and its pool, the class record ObjClassInfo, the class parameter
// table with its cursor, orders and team records.

#include <cstdint>

// PtrVector (16 bytes): a growable array of 32-bit addresses.
struct PtrVector {
    static constexpr uint32_t alloc_byte = 0x00; // u8 no meaning
    static constexpr uint32_t begin = 0x04;      // u32 first element
    static constexpr uint32_t end = 0x08;        // u32 one past the last element
    static constexpr uint32_t cap_end = 0x0C;    // u32 end of the storage
    static constexpr uint32_t size = 0x10;
};

// The word-table base both GameObj and ObjClassInfo start with (0x18 bytes).
struct WordTable {
    static constexpr uint32_t words = 0x00;      // PtrVector header of the words
    static constexpr uint32_t count = 0x10;      // s32 words in use
    static constexpr uint32_t vtable = 0x14;     // u32
    static constexpr uint32_t base_vtable = 0x80118ED0;
    static constexpr uint32_t table_size = 0x801DFA00;  // s32 registered indices
    static constexpr uint32_t last_index = 0x802D68D0;  // s32 index of the latest registration
    static constexpr uint32_t registrant_vtable = 0x80118EE0; // vtable of the registering base (+0)
};

// GameObj (0x298 bytes): a slot of the object pool.
struct GameObj {
    static constexpr uint32_t pool = 0x801CABF8;
    static constexpr uint32_t count = 128;
    static constexpr uint32_t size = 0x298;
    static constexpr uint32_t of(uint32_t i) { return pool + size * i; }
    static constexpr uint32_t base_vtable = 0x80118D1C;

    static constexpr uint32_t words = 0x00;           // word-table base (WordTable)
    static constexpr uint32_t vtable = 0x14;          // u32
    static constexpr uint32_t hit_clear = 0x20;       // u32 cleared by every recorded hit
    static constexpr uint32_t dying = 0x24;           // u32
    static constexpr uint32_t linked = 0x28;          // u32 GameObj whose +0x220 points back here
    static constexpr uint32_t order = 0x2C;           // OrderRec current order
    static constexpr uint32_t pending = 0x44;         // OrderRec pending order
    static constexpr uint32_t display_timer = 0x5C;   // f32
    static constexpr uint32_t delay_timer = 0x60;     // f32
    static constexpr uint32_t crew = 0x64;            // u16
    static constexpr uint32_t player_number = 0x66;   // u8 1-based, 0 = none
    static constexpr uint32_t entry = 0x68;           // u32 WorldEntry or 0
    static constexpr uint32_t node = 0x6C;            // u32 SceneNode
    static constexpr uint32_t class_info = 0x70;      // u32 ObjClassInfo
    static constexpr uint32_t controller = 0x74;      // u32 controller or 0 (vtable at controller +4)
    static constexpr uint32_t label = 0x78;           // u16
    static constexpr uint32_t state_word = 0x7C;      // s32 1 after construction
    static constexpr uint32_t position = 0x80;        // 3 x f32
    static constexpr uint32_t motion = 0x8C;          // 0x48 bytes, body record defaults in the first 0x40
    static constexpr uint32_t speed = 0x94;           // f32 length of the velocity
    static constexpr uint32_t speed_derived = 0x98;   // f32
    static constexpr uint32_t velocity = 0xA4;        // 3 x f32
    static constexpr uint32_t serial = 0xD4;          // s32
    static constexpr uint32_t slot = 0xD8;            // s32 own slot index
    static constexpr uint32_t radius = 0xDC;          // f32
    static constexpr uint32_t relation = 0xE0;        // s32
    static constexpr uint32_t relation_dead = 0xE4;   // s32
    static constexpr uint32_t team = 0xE8;            // s32 -1 = none
    static constexpr uint32_t team_slot = 0xEC;       // s32 -1 = none
    static constexpr uint32_t team_rec = 0xF0;        // u32 TeamRec or 0
    static constexpr uint32_t apparent_team = 0xF4;   // s32
    static constexpr uint32_t objective_value = 0xF8; // u16
    static constexpr uint32_t objective = 0xFC;       // s32 nonzero while highlighted
    static constexpr uint32_t hooked_flag = 0x100;    // s32
    static constexpr uint32_t seen_now = 0x104;       // u32 team bits
    static constexpr uint32_t seen_ever = 0x108;      // u32 team bits
    static constexpr uint32_t team_bits = 0x10C;      // u32
    static constexpr uint32_t sensor = 0x110;         // u32 SensorRec or 0
    static constexpr uint32_t concealment = 0x114;    // u32 heap block or 0
    static constexpr uint32_t weapons = 0x118;        // u32 WeaponSlotSet or 0
    static constexpr uint32_t commands = 0x11C;       // 11 words, then enable bits and selection
    static constexpr uint32_t command_enable = 0x148; // u32
    static constexpr uint32_t command_selected = 0x14C; // s32 -1 = none
    static constexpr uint32_t hit_times = 0x150;      // 6 x f32 player shot/direct, ally shot/direct, enemy shot/direct
    static constexpr uint32_t hit_unsourced = 0x168;  // f32
    static constexpr uint32_t attacker = 0x16C;       // u32 ObjHandle
    static constexpr uint32_t attacked = 0x170;       // u32 ObjHandle
    static constexpr uint32_t attack_time = 0x174;    // f32
    static constexpr uint32_t hp_ratio = 0x178;       // f32
    static constexpr uint32_t hp = 0x17C;             // s32
    static constexpr uint32_t hp_max = 0x180;         // s32
    static constexpr uint32_t ammo_ratio = 0x184;     // f32
    static constexpr uint32_t ammo = 0x188;           // s32
    static constexpr uint32_t ammo_max = 0x18C;       // s32
    static constexpr uint32_t mount_mask = 0x190;     // u32 bits 0..4
    static constexpr uint32_t target = 0x194;         // u32 ObjHandle
    static constexpr uint32_t family_self = 0x198;    // u32
    static constexpr uint32_t second_link = 0x19C;    // u32 ObjHandle
    static constexpr uint32_t current_command = 0x30; // s32 command word of the current order
    static constexpr uint32_t pending_route = 0x50;   // u32 PathRec of the pending order
    static constexpr uint32_t pending_command = 0x48; // s32 command word of the pending order
    static constexpr uint32_t building = 0x234;       // u32 ObjClassInfo being built, 0 idle
    static constexpr uint32_t set_up = 0x23C;         // u32
    static constexpr uint32_t movement = 0x280;       // u32
    // Field names the unit AI reads by.
    static constexpr uint32_t x = 0x80, y = 0x84, z = 0x88;    // f32 position
    static constexpr uint32_t vx = 0xA4, vy = 0xA8, vz = 0xAC; // f32 velocity
    static constexpr uint32_t task = 0x194;           // u32 the AI's current UnitTask (the target word)
    static constexpr uint32_t quiet_feedback = 0x1A0; // u32 1: command 1 answers with code 6
    static constexpr uint32_t controls = 0x1A8;       // u32 ControlRecord
    static constexpr uint32_t slot_mask = 0x1FF;
    static constexpr uint32_t serial_shift = 9;
    static constexpr uint32_t slot_check_a = 28;      // virtual tests of the unit check
    static constexpr uint32_t slot_check_b = 29;
    static constexpr uint32_t back_link = 0x220;      // u32 word of the linked object that points here

    // Virtual slots.
    static constexpr uint32_t slot_destructor = 1;
    static constexpr uint32_t slot_join_team = 2;
    static constexpr uint32_t slot_leave_team = 3;
    static constexpr uint32_t slot_remove = 4;
};

// The pool's bookkeeping and the globals around it.
struct ObjPool {
    static constexpr uint32_t in_use = 0x801DF7F8;        // s32[128]
    static constexpr uint32_t next = 0x801DF9F8;          // s32 next slot to hand out
    static constexpr uint32_t countdown = 0x802D5B00;     // s32 128 after a reset
    static constexpr uint32_t keep_slot = 0x801CA91C;     // s32 keeper +0x2C
    static constexpr uint32_t serial_counter = 0x801CA8EC; // s32
    static constexpr uint32_t active_list = 0x801CABE8;   // u32 PtrVector of GameObj
    static constexpr uint32_t player_team = 0x801CABF0;   // s32
    static constexpr uint32_t player = 0x801CABF4;        // u32 GameObj of the player or 0
    static constexpr uint32_t player_team_rec = 0x801CABEC; // u32 TeamRec
    static constexpr uint32_t objective_count = 0x801CA8E8; // s32
    static constexpr uint32_t objectives = 0x801CABB4;    // u32[12]
    static constexpr uint32_t objective_room = 12;
    static constexpr uint32_t grid = 0x801CABE4;          // u32 SpatialGrid of the objects or 0
    static constexpr uint32_t hit_time_init = 0x80118CF0; // f32 module data
    static constexpr uint32_t hp_ratio_init = 0x80118CF4; // f32
    static constexpr uint32_t ammo_ratio_init = 0x80118CF8; // f32
    static constexpr uint32_t cull_threshold = 50;
    static constexpr uint32_t in_use_of(uint32_t i) { return in_use + 4 * i; }
};

// Cheat flag bytes of the running game, set by the host's cheat options.
struct Cheats {
    static constexpr uint32_t free_build = 0x8006A1C0; // u8
    static constexpr uint32_t keep_ammo = 0x8006A1C1;  // u8 the player's ammunition does not drop
    static constexpr uint32_t keep_hp = 0x8006A1C2;    // u8 the player's hit points do not drop
    static constexpr uint32_t reveal = 0x8006A1C4;     // u8 every unit is visible to the player
};

// ObjPoolKeeper: the UpdateItem that culls old objects (at 0x801CA8F0).
struct ObjPoolKeeper {
    static constexpr uint32_t at = 0x801CA8F0;
    static constexpr uint32_t level_word = 0x28; // s32 cleared by the level reset
    static constexpr uint32_t keep_slot = 0x2C;  // s32 the allocator's keep-slot flag
    static constexpr uint32_t vtable = 0x80118E54;
};

// WeaponSlotSet (0x38 bytes).
struct WeaponSlotSet {
    static constexpr uint32_t owner = 0x00;    // u32 GameObj
    static constexpr uint32_t holders = 0x04;  // u32[5] scene node per slot
    static constexpr uint32_t weapons = 0x18;  // u32[5] weapon instance or 0
    static constexpr uint32_t fitted = 0x2C;   // u32 bit i = slot i holds a weapon
    static constexpr uint32_t announced = 0x30; // u32
    static constexpr uint32_t snapshot = 0x34; // u32
    static constexpr uint32_t firing = announced;   // the slots the AI's trigger keeps firing
    static constexpr uint32_t per_frame = snapshot; // the firing slots that take a call each frame
    static constexpr uint32_t size = 0x38;
    static constexpr uint32_t mounts = 5;
    static constexpr uint32_t weapon_vtable = 0x80; // word of a weapon instance
    static constexpr uint32_t slot_fitted = 7;
    static constexpr uint32_t slot_dropped = 8;
};

// OrderRec (24 bytes).
struct OrderRec {
    static constexpr uint32_t priority = 0x00; // s32
    static constexpr uint32_t command = 0x04;  // s32
    static constexpr uint32_t target = 0x08;   // u32 ObjHandle
    static constexpr uint32_t path = 0x0C;     // u32 PathRec
    static constexpr uint32_t param = 0x10;    // f32
    static constexpr uint32_t argument = 0x14; // s32
    static constexpr uint32_t size = 0x18;
};

// TeamRec (0x17C bytes), four of them.
struct TeamRec {
    static constexpr uint32_t table = 0x801FB9E0;
    static constexpr uint32_t count = 4;
    static constexpr uint32_t records = 8; // the table the level set-up resets
    static constexpr uint32_t size = 0x17C;
    static constexpr uint32_t of(uint32_t t) { return table + size * t; }
    static constexpr uint32_t slots = 0x000;      // u32[90] GameObj per unit slot
    static constexpr uint32_t slot_count = 90;
    static constexpr uint32_t scrap = 0x168;      // s32
    static constexpr uint32_t scrap_limit = 0x16C; // s32
    static constexpr uint32_t pilots = 0x170;     // s32
    static constexpr uint32_t pilot_limit = 0x174; // s32
    static constexpr uint32_t alliance = 0x178;   // u32 team bits
};

// ObjClassInfo: the class record (0xB8 bytes in the base; derived types append).
struct ObjClassInfo {
    static constexpr uint32_t words = 0x00;       // word-table base
    static constexpr uint32_t vtable = 0x14;      // u32
    static constexpr uint32_t category = 0x18;    // u8
    static constexpr uint32_t key = 0x1A;         // u16 factory key
    static constexpr uint32_t group = 0x1C;       // s32 scene-node kind of the objects
    static constexpr uint32_t prototype = 0x20;   // u32
    static constexpr uint32_t entry_type = 0x24;  // u16
    static constexpr uint32_t class_id = 0x26;    // u16
    static constexpr uint32_t scrap = 0x28;       // u8
    static constexpr uint32_t debris = 0x29;      // u8
    static constexpr uint32_t pilots = 0x2A;      // u8
    static constexpr uint32_t param4 = 0x2C;      // f32
    static constexpr uint32_t hit_points = 0x30;  // u16
    static constexpr uint32_t ammo = 0x32;        // u16
    static constexpr uint32_t objective_value = 0x34; // u16
    static constexpr uint32_t behaviour = 0x36;   // u16
    static constexpr uint32_t behaviour_2 = 0x38; // u16
    static constexpr uint32_t mount_switches = 0x3C; // s32 five decimal digits
    static constexpr uint32_t radius = 0x40;      // f32
    static constexpr uint32_t param11 = 0x44;     // u16
    static constexpr uint32_t param12 = 0x48;     // f32 x3
    static constexpr uint32_t mount_names = 0x54; // 5 x 4 bytes
    static constexpr uint32_t mount_weapons = 0x68; // u32[5] weapon-class records
    static constexpr uint32_t box_min = 0x7C;     // 3 x f32
    static constexpr uint32_t box_max = 0x88;     // 3 x f32
    static constexpr uint32_t box_centre = 0x94;  // 3 x f32
    static constexpr uint32_t model_radius = 0xA0; // f32
    static constexpr uint32_t slot_first = 0xAC;  // s32
    static constexpr uint32_t slot_last = 0xB0;   // s32
    static constexpr uint32_t owned_block = 0xB4; // u32
    static constexpr uint32_t base_size = 0xB8;
    static constexpr uint32_t base_vtable = 0x8011A7F0;

    // Virtual slots.
    static constexpr uint32_t slot_destructor = 1;
    static constexpr uint32_t slot_create_object = 2;
    static constexpr uint32_t slot_create_class = 3;
};

// The class list, the prototype list and the class globals.
struct ClassLists {
    static constexpr uint32_t classes = 0x801F7E04;     // PtrVector
    static constexpr uint32_t prototypes = 0x801F7E00;  // u32 PtrVector, built by the first prototype
    static constexpr uint32_t param4_default = 0x8011A690; // f32
    static constexpr uint32_t radius_default = 0x8011A694; // f32
    static constexpr uint32_t param12_default = 0x8011A698; // f32
    static constexpr uint32_t centre_factor = 0x8011A7EC;   // f32
    static constexpr uint32_t hp_factor_other = 0x8011A810; // f32
    static constexpr uint32_t hp_factor_hard = 0x8011A814;  // f32
};

// ClassParamTable (loaded at 0x801DFAC0): N, then N + 2 record offsets.
struct ClassParamTable {
    static constexpr uint32_t at = 0x801DFAC0;
    static constexpr uint32_t last = 0x00;     // u32 highest record index
    static constexpr uint32_t offsets = 0x04;  // u32 per record, from the table start
    static constexpr uint32_t rom = 0xB0AA9340;
    static constexpr uint32_t packed_size = 0x48E0;
    // An entry: u16 tag, u16 size, data.
    static constexpr uint32_t tag = 0x0;
    static constexpr uint32_t data_size = 0x2;
    static constexpr uint32_t data = 0x4;
};

// ParamCursor (8 bytes).
struct ParamCursor {
    static constexpr uint32_t begin = 0x0; // u32 first entry, 0 = empty
    static constexpr uint32_t end = 0x4;   // u32 past the last entry
    static constexpr uint32_t size = 8;
};

// DamageRec: what a hit brings.
struct DamageRec {
    static constexpr uint32_t source = 0x00;  // u32 SceneNode of the object that caused it, 0 = none
    static constexpr uint32_t second = 0x04;  // u32 the source again for a direct hit, else the shot's node
    static constexpr uint32_t mask = 0x08;    // u16 bit i = amount i applies
    static constexpr uint32_t amounts = 0x0C; // s32[4]
};

// SensorRec (0x14 bytes) and the sensor list.
struct SensorRec {
    static constexpr uint32_t range = 0x00;   // f32
    static constexpr uint32_t period = 0x04;  // f32 0.0 or less = every frame
    static constexpr uint32_t scanned = 0x08; // s32 1 when it scanned in this pass
    static constexpr uint32_t timer = 0x0C;   // f32
    static constexpr uint32_t owner = 0x10;   // u32 GameObj
    static constexpr uint32_t size = 0x14;
    static constexpr uint32_t list = 0x801F6DE0;          // PtrVector of SensorRec
    static constexpr uint32_t default_range = 0x80119180; // f32
};

// A course on the ground (28 bytes).
struct PathRec {
    static constexpr uint32_t id = 0x00;       // u16 0 for code-made courses
    static constexpr uint32_t count = 0x04;    // s32 number of points
    static constexpr uint32_t points = 0x08;   // u32 array of {f32 x, f32 z}
    static constexpr uint32_t word0c = 0x0C;   // u32
    static constexpr uint32_t mode = 0x10;     // u32 2 = loop
    static constexpr uint32_t position = 0x14; // u32
    static constexpr uint32_t node = 0x18;     // u32 its PathList node
    static constexpr uint32_t size = 28;
    static constexpr uint32_t point_size = 8;
    static constexpr uint32_t x = 0, z = 4; // within a point
};
