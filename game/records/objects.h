#pragma once
// World objects: the GameObj pool and the class records.

#include <cstdint>

// GameObj fields the unit AI reads and writes (0x298-byte pool slots).
struct GameObj {
    static constexpr uint32_t pool = 0x801CABF8;
    static constexpr uint32_t size = 0x298;
    static constexpr uint32_t count = 128;
    static constexpr uint32_t of(uint32_t i) { return pool + size * i; }

    static constexpr uint32_t vtable = 0x14;        // u32
    static constexpr uint32_t present = 0x24;       // s32 0 while the object is present
    static constexpr uint32_t order = 0x2C;         // OrderRec current order
    static constexpr uint32_t pending = 0x44;       // OrderRec pending order
    static constexpr uint32_t id_code = 0x64;       // u16 identification code, 0 = none
    static constexpr uint32_t world_entry = 0x68;   // u32 WorldEntry or 0
    static constexpr uint32_t node = 0x6C;          // u32 SceneNode
    static constexpr uint32_t class_info = 0x70;    // u32 ObjClassInfo
    static constexpr uint32_t controller = 0x74;    // u32 AI controller or 0
    static constexpr uint32_t label = 0x78;         // u16
    static constexpr uint32_t threat_switch = 0x7C; // s32 copied from the controller after loading
    static constexpr uint32_t x = 0x80, y = 0x84, z = 0x88; // f32 position
    static constexpr uint32_t speed = 0x94;         // f32
    static constexpr uint32_t vx = 0xA4, vy = 0xA8, vz = 0xAC; // f32 velocity
    static constexpr uint32_t serial = 0xD4;        // s32
    static constexpr uint32_t slot = 0xD8;          // s32 low 9 bits
    static constexpr uint32_t team = 0xE8;          // s32 -1 = none
    static constexpr uint32_t team_record = 0xF0;   // u32 TeamRec or 0
    static constexpr uint32_t apparent_team = 0xF4; // s32 the team it is shown as
    static constexpr uint32_t seen_by = 0x104;      // u32 bit per team that sees the object
    static constexpr uint32_t weapons = 0x118;      // u32 WeaponSystem or 0
    static constexpr uint32_t last_attacker = 0x16C; // ObjHandle of the last hostile object that hit it
    static constexpr uint32_t last_victim = 0x170;  // ObjHandle of the last object it hit
    static constexpr uint32_t last_hit_time = 0x174; // f32 game time of that hit
    static constexpr uint32_t weapon_mask = 0x190;  // u32 enabled weapon slots
    static constexpr uint32_t task = 0x194;         // u32 current UnitTask
    static constexpr uint32_t quiet_feedback = 0x1A0; // u32 1: command 1 answers with code 6
    static constexpr uint32_t controls = 0x1A8;     // u32 ControlRecord

    static constexpr uint32_t slot_mask = 0x1FF;
    static constexpr uint32_t serial_shift = 9;
    static constexpr uint32_t slot_check_a = 28; // virtual tests of the unit check
    static constexpr uint32_t slot_check_b = 29;
};

// An order of a GameObj (24 bytes).
struct OrderRec {
    static constexpr uint32_t priority = 0x00; // s32
    static constexpr uint32_t command = 0x04;  // s32 0 = none
    static constexpr uint32_t target = 0x08;   // ObjHandle
    static constexpr uint32_t path = 0x0C;     // u32 PathRec
    static constexpr uint32_t argument = 0x10; // u32
    static constexpr uint32_t extra = 0x14;    // s32
};

// Class record fields the unit AI reads.
struct ObjClassInfo {
    static constexpr uint32_t category = 0x18;      // u8
    static constexpr uint32_t group = 0x1C;         // s32 class group
    static constexpr uint32_t ai_type = 0x36;       // u16 0 = no AI
    static constexpr uint32_t ai_type_team2 = 0x38; // u16 AI type of team-2 units
};
