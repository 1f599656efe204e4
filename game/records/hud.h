#pragma once
// The in-game module's frame machinery: the update list of level-wide service
// objects, the HUD element registry with its per-view-mode lists, and the
// singletons built on them (message queue, voice ring, info display, mission
// timer, screen flash, placement marker).

#include <cstdint>

// Base of every level-wide service object (0x28 bytes; derived fields follow).
struct UpdateItem {
    static constexpr uint32_t word0 = 0x00;        // u32 cleared, not read
    static constexpr uint32_t priority_a = 0x04;   // s32 key of the +0x08 phase
    static constexpr uint32_t priority_b = 0x08;   // s32 key of the +0x10 phase
    static constexpr uint32_t priority_c = 0x0C;   // s32 key of the +0x18 phase
    static constexpr uint32_t priority_d = 0x10;   // s32 key of the +0x20 phase
    static constexpr uint32_t priority_e = 0x14;   // s32 key of the +0x28 phase
    static constexpr uint32_t priority_f = 0x18;   // s32 key of the +0x30 phase
    static constexpr uint32_t frame_order = 0x1C;  // s32 key of the per-frame order
    static constexpr uint32_t flags = 0x20;        // u32 pass bits 31..28
    static constexpr uint32_t vtable = 0x24;       // u32
    static constexpr uint32_t size = 0x28;

    static constexpr uint32_t flag_update = 0x80000000u;
    static constexpr uint32_t flag_timed = 0x40000000u;
    static constexpr uint32_t flag_draw = 0x20000000u;
    static constexpr uint32_t flag_draw2 = 0x10000000u;
    static constexpr uint32_t base_vtable = 0x80118B80;

    // Vtable entries the framework calls.
    static constexpr uint32_t entry_phase_a = 0x08;
    static constexpr uint32_t entry_phase_b = 0x10;
    static constexpr uint32_t entry_phase_c = 0x18;
    static constexpr uint32_t entry_phase_d = 0x20;
    static constexpr uint32_t entry_phase_e = 0x28;
    static constexpr uint32_t entry_phase_f = 0x30;
    static constexpr uint32_t entry_update = 0x38;
    static constexpr uint32_t entry_timed = 0x40;
    static constexpr uint32_t entry_draw = 0x48;
    static constexpr uint32_t entry_draw2 = 0x50;
    static constexpr uint32_t entry_entry_created = 0x58;
    static constexpr uint32_t entry_entry_removed = 0x60;
    static constexpr uint32_t entry_object_built = 0x68;
    static constexpr uint32_t entry_object_removed = 0x70;
};

// A growable array of 32-bit addresses (16 bytes).
struct PtrVector {
    static constexpr uint32_t unused = 0x00;  // u8
    static constexpr uint32_t begin = 0x04;   // u32
    static constexpr uint32_t end = 0x08;     // u32
    static constexpr uint32_t storage_end = 0x0C; // u32
    static constexpr uint32_t size = 16;
};

namespace update_list {
constexpr uint32_t pointer = 0x801CA8D0; // u32 PtrVector of UpdateItem addresses, 0 before the first
} // namespace update_list

// A virtual table entry at vtable + offset: s16 this-adjustment, then the function.
struct VtableEntry {
    static constexpr uint32_t adjust = 0x00;   // s16
    static constexpr uint32_t function = 0x04; // u32
};

// Base of every on-screen element (8 bytes; derived fields follow).
struct HudElement {
    static constexpr uint32_t word0 = 0x00;  // u32
    static constexpr uint32_t vtable = 0x04; // u32
    static constexpr uint32_t base_vtable = 0x80118320;

    static constexpr uint32_t entry_setup = 0x10;
    static constexpr uint32_t entry_entry_created = 0x18;
    static constexpr uint32_t entry_entry_removed = 0x20;
    static constexpr uint32_t entry_level_start = 0x28;
    static constexpr uint32_t entry_update = 0x30;
    static constexpr uint32_t entry_draw = 0x38;
    static constexpr uint32_t entry_extra = 0x40;
};

// A list of the registry (12 bytes).
struct HudList {
    static constexpr uint32_t unused = 0x00; // u8
    static constexpr uint32_t head = 0x04;   // u32 HudListNode
    static constexpr uint32_t count = 0x08;  // u32 nodes, head not counted
    static constexpr uint32_t size = 12;
};

// A ring node (12 bytes); an empty list's head points at itself.
struct HudListNode {
    static constexpr uint32_t next = 0x00;  // u32
    static constexpr uint32_t prev = 0x04;  // u32
    static constexpr uint32_t value = 0x08; // u32 element (main list) or HudSlot
    static constexpr uint32_t size = 12;
};

// The entry of an update or draw list (8 bytes).
struct HudSlot {
    static constexpr uint32_t key = 0x00;     // s32
    static constexpr uint32_t element = 0x04; // u32
    static constexpr uint32_t size = 8;
};

namespace hud {
constexpr uint32_t built = 0x801C0CF0;        // u32 1 once the lists exist
constexpr uint32_t debug_camera = 0x801C0CF4; // u32 debug camera object or 0
constexpr uint32_t debug_number = 0x801C0CF8; // s32
constexpr uint32_t debug_y = 0x801C0CFC;      // s32 debug text cursor
constexpr uint32_t debug_x = 0x801C0D00;      // s32
constexpr uint32_t debug_font = 0x801C0D04;   // u32
constexpr uint32_t debug_at_x = 0x801C0D08;   // s16
constexpr uint32_t debug_at_y = 0x801C0D0A;   // s16
constexpr uint32_t draw_context = 0x801C0D0C; // u32
constexpr uint32_t main_view = 0x801C0D10;    // u32
constexpr uint32_t main_list = 0x802D5720;    // u32 HudList
constexpr uint32_t update_lists = 0x802D5730; // u32[11]
constexpr uint32_t draw_lists = 0x802D5760;   // u32[11]
constexpr uint32_t modes = 11;
constexpr uint32_t font_source = 0x80202E58;  // u32
constexpr uint32_t draw_depth = 0x80284B9C;   // f32 2D draw depth
} // namespace hud

// The message request queue singleton (an UpdateItem).
struct MessageQueue {
    static constexpr uint32_t at = 0x802D5AA0;
    static constexpr uint32_t list_byte = 0x28; // u8
    static constexpr uint32_t sentinel = 0x2C;  // u32 ring node {next, prev, request}
    static constexpr uint32_t count = 0x30;     // u32
    static constexpr uint32_t next_serial = 0x34; // s32
    static constexpr uint32_t busy = 0x38;      // u32
    static constexpr uint32_t presenter = 0x3C; // u32
    static constexpr uint32_t current = 0x40;   // s32 serial being presented
    static constexpr uint32_t last_id = 0x44;   // u16
    static constexpr uint32_t vtable_address = 0x801188E0;
    static constexpr uint32_t presenter_queue = 0x7C; // u32 of the presenter
};

// A message request (4 bytes).
struct MessageRequest {
    static constexpr uint32_t id = 0x00;     // u16
    static constexpr uint32_t serial = 0x02; // s16
    static constexpr uint32_t size = 4;
};

// The unit voice-report ring singleton (an UpdateItem).
struct VoiceRing {
    static constexpr uint32_t at = 0x801CA6F0;
    static constexpr uint32_t ring = 0x28;       // 64 x u8
    static constexpr uint32_t ring_end = 0x68;
    static constexpr uint32_t read = 0x68;       // u32
    static constexpr uint32_t write = 0x6C;      // u32
    static constexpr uint32_t next_attack = 0x8C; // f32 game time
    static constexpr uint32_t voice_base = 0x90; // 4 x u8
    static constexpr uint32_t voice = 0x94;      // s32 -1 = may speak
    static constexpr uint32_t vtable_address = 0x80118968;
};

// The objective list in the game-state memory of the main segment.
namespace objectives {
constexpr uint32_t list = 0x800B91F0;   // 6 x {u32 text id, u32 colour}
constexpr uint32_t entries = 6;
constexpr uint32_t count = 0x800B93E0;  // s32
constexpr uint32_t changed = 0x8006A1D9; // u8
} // namespace objectives

// The info display element (a HudElement).
struct InfoDisplay {
    static constexpr uint32_t at = 0x801C0970;
    static constexpr uint32_t notice_end = 0x08; // f32 game time
    static constexpr uint32_t name_word = 0x0C;  // u32
    static constexpr uint32_t colour = 0x10;     // u32
    static constexpr uint32_t on = 0x14;         // s32
    static constexpr uint32_t selected = 0x18;   // u32 GameObj
    static constexpr uint32_t vtable_address = 0x80118028;
    static constexpr uint32_t duration = 0x80118070;  // f32
    static constexpr uint32_t toggle_end = 0x80118074; // f32
};

// The mission timer element (a HudElement).
struct MissionTimer {
    static constexpr uint32_t at = 0x801BFAA0;
    static constexpr uint32_t colour_a = 0x0C;  // u32
    static constexpr uint32_t colour_b = 0x10;  // u32
    static constexpr uint32_t colour_c = 0x14;  // u32
    static constexpr uint32_t left = 0x18;      // f32 seconds to the next count
    static constexpr uint32_t value = 0x1C;     // s32
    static constexpr uint32_t threshold1 = 0x20; // s32
    static constexpr uint32_t threshold2 = 0x24; // s32
    static constexpr uint32_t down = 0x28;      // s32 1 counts down
    static constexpr uint32_t running = 0x2C;   // s32
    static constexpr uint32_t shown = 0x30;     // s32
    static constexpr uint32_t vtable_address = 0x80117D10;
    static constexpr uint32_t period = 0x80117D58;     // f32
    static constexpr uint32_t first_up = 0x80117D5C;   // f32
    static constexpr uint32_t first_down = 0x80117D60; // f32
};

// The screen flash element (a HudElement).
struct FlashRec {
    static constexpr uint32_t at = 0x801BFAE0;
    static constexpr uint32_t intensity = 0x0C; // f32
    static constexpr uint32_t rate = 0x10;      // f32 per second
    static constexpr uint32_t red = 0x14;       // u8
    static constexpr uint32_t green = 0x15;     // u8
    static constexpr uint32_t blue = 0x16;      // u8
    static constexpr uint32_t vtable_address = 0x80117D70;
};

// The placement marker singleton (an UpdateItem).
struct PlacementMarker {
    static constexpr uint32_t at = 0x801CA790;
    static constexpr uint32_t points = 0x28;  // 5 x f32[3]: four corners, centre
    static constexpr uint32_t centre = 0x58;  // f32[3]
    static constexpr uint32_t extent = 0x64;  // f32
    static constexpr uint32_t colour = 0x68;  // u32 0 = none
    static constexpr uint32_t colour_ok = 0x6C;   // u32
    static constexpr uint32_t colour_warn = 0x70; // u32
    static constexpr uint32_t colour_bad = 0x74;  // u32
    static constexpr uint32_t vtable_address = 0x801189F0;
    static constexpr uint32_t factor = 0x80118A68; // f32
};

#include "vesk/memory.h"

// The object and function of a virtual call: entry `entry` of the vtable whose
// address is at obj + vtable_field.
struct BoundEntry {
    uint32_t self;
    uint32_t function;
};
inline BoundEntry bind_entry(uint8_t* rdram, uint32_t obj, uint32_t vtable_field, uint32_t entry) {
    const uint32_t e = vesk::ld_u32(rdram, obj + vtable_field) + entry;
    return {obj + static_cast<uint32_t>(static_cast<int32_t>(vesk::ld_s16(rdram, e + VtableEntry::adjust))),
            vesk::ld_u32(rdram, e + VtableEntry::function)};
}
