#pragma once
// The in-game module's frame machinery: the update list of level-wide service
// objects, the HUD element registry with its per-view-mode lists, and the
// singletons built on them (message queue, voice ring, info display, mission
// timer, screen flash, placement marker).

#include <cstdint>

#include "records/session.h"

#include "records/objects.h"
#include "records/ingame.h"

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

// The command HUD record (a HudElement) at 0x801BFB08.
struct CommandHud {
    static constexpr uint32_t at = 0x801BFB08;
    static constexpr uint32_t vtable_address = 0x80117F54;
    static constexpr uint32_t selection = 0x018;   // u32[90] handles
    static constexpr uint32_t capacity = 90;
    static constexpr uint32_t count = 0x180;       // s32
    static constexpr uint32_t groups = 0x184;      // u32[4][90]
    static constexpr uint32_t group_size = 360;
    static constexpr uint32_t group_counts = 0x724; // s32[4]
    static constexpr uint32_t listed = 0x734;      // u32[10]
    static constexpr uint32_t listed_count = 0x75C; // s32
    static constexpr uint32_t rebuild_time = 0x760; // f32
    static constexpr uint32_t lines = 0x770;       // HudLine[10]
    static constexpr uint32_t target_a = 0x7E8;    // PointerTarget
    static constexpr uint32_t target_b = 0x800;    // PointerTarget
    static constexpr uint32_t menu = 0x818;        // CommandMenu
    static constexpr uint32_t command = 0x84C;     // s32
    static constexpr uint32_t sensor_counter = 0x854; // s32
    static constexpr uint32_t page = 0x858;        // s32, -1 top page
    static constexpr uint32_t frame_page = 0x85C;  // s32
    static constexpr uint32_t frame_count = 0x864; // s32
    static constexpr uint32_t minus_one = 0x868;   // s32
    static constexpr uint32_t reset_flag = 0x86C;  // s32
    static constexpr uint32_t history_depth = 0x870; // s32
    static constexpr uint32_t hold = 0x874;        // s32
    static constexpr uint32_t back_held = 0x878;   // s32
    static constexpr uint32_t usable_mask = 0x87C; // u32
    static constexpr uint32_t selected_mask = 0x880; // u32
    static constexpr uint32_t hit_mask = 0x884;    // u32
    static constexpr uint32_t ever_mask = 0x888;   // u32
    static constexpr uint32_t caption_timer = 0x88C; // s32
    static constexpr uint32_t caption_text = 0x890;  // s32
    static constexpr uint32_t caption_box = 0x894;   // s32 x0, y0, x1, y1
    static constexpr uint32_t highlight_pos = 0x8A4; // s32 16.16
    static constexpr uint32_t highlight_row = 0x8A8; // s32
    static constexpr uint32_t highlight_mode = 0x8AC; // s32
    static constexpr uint32_t page_kind = 0x8B0;   // s32
};

// A drawn row of the command HUD (12 bytes).
struct HudLine {
    static constexpr uint32_t value = 0x0;  // u32
    static constexpr uint32_t text = 0x4;   // s32, -1 none
    static constexpr uint32_t colour = 0x8; // u32
    static constexpr uint32_t size = 12;
};

// What a command would act on (0x18 bytes).
struct PointerTarget {
    static constexpr uint32_t code = 0x00;      // s32
    static constexpr uint32_t object = 0x04;    // u32
    static constexpr uint32_t position = 0x08;  // u32 address of three f32
    static constexpr uint32_t text = 0x0C;      // s32
    static constexpr uint32_t name = 0x10;      // s32
    static constexpr uint32_t colour = 0x14;    // u32
    static constexpr uint32_t size = 0x18;
};

// Eleven command slots (0x34 bytes; also every GameObj's at +0x11C).
struct CommandMenu {
    static constexpr uint32_t values = 0x00;  // s32[11]
    static constexpr uint32_t slots = 11;
    static constexpr uint32_t enabled = 0x2C; // u32
    static constexpr uint32_t current = 0x30; // s32, -1 none
    static constexpr uint32_t size = 0x34;
};

// One-frame input flags of the command HUD (bytes at 0x801C03C0).
struct HudInputFlags {
    static constexpr uint32_t at = 0x801C03C0;
    static constexpr uint32_t click = 0x08;
    static constexpr uint32_t add_modifier = 0x0D;
    static constexpr uint32_t row_speed = 0x1C; // s32
    static constexpr uint32_t previous_row = 0x20;
    static constexpr uint32_t next_row = 0x21;
    static constexpr uint32_t activate = 0x22;
    static constexpr uint32_t back = 0x23;
    static constexpr uint32_t command_a = 0x26;
    static constexpr uint32_t command_b = 0x27;
    static constexpr uint32_t recall = 0x28;   // 4 bytes
    static constexpr uint32_t store = 0x2C;    // 4 bytes
    static constexpr uint32_t setting_a_down = 0x30;
    static constexpr uint32_t setting_a_up = 0x31;
    static constexpr uint32_t setting_b_up = 0x32;
    static constexpr uint32_t setting_b_down = 0x33;
};

namespace command_hud {
constexpr uint32_t entry_table = 0x801C0680;  // u32 address of CommandEntry[16 bytes]
constexpr uint32_t row_flags = 0x801C0920;    // u8[12]
constexpr uint32_t caption_texts = 0x801C054C; // s32[]
constexpr uint32_t code_texts = 0x801C04A4;   // s32[] per command code
constexpr uint32_t menu_texts = 0x801C0448;   // s32[] per menu value
constexpr uint32_t link_bytes = 0x801C0428;   // 4 bytes, copy of 0x80117F9C
constexpr uint32_t link_source = 0x80117F9C;
constexpr uint32_t header_rect = 0x80117DD0;  // s32 x0, y0, x1, y1
constexpr uint32_t button_rects = 0x80117DE0; // 13 x s32[4]
constexpr uint32_t buttons = 13;
constexpr uint32_t close_rect = 0x801C042C;   // u32 address of s32[4]
constexpr uint32_t panel_rect = 0x802D56B0;   // s32[4]
constexpr uint32_t button_anchors = 0x802D56C0; // {s16 x, s16 y}[13]
constexpr uint32_t header_anchor = 0x802D56F4;  // {s16 x, s16 y}
constexpr uint32_t char_template = 0x80117EB0;  // 4 bytes
} // namespace command_hud

// The aim pointer: an UpdateItem that follows the player's aim every frame.
struct AimPointer {
    static constexpr uint32_t at = 0x801CA810;
    static constexpr uint32_t vtable_address = 0x80118ABC;
    static constexpr uint32_t aim = 0x28;          // Transform (48 bytes): rows x, y, z (the aim direction), position
    static constexpr uint32_t aim_forward = 0x40;  // 3 x f32 row z of the aim
    static constexpr uint32_t aim_position = 0x4C; // 3 x f32
    static constexpr uint32_t level_aim = 0x58;    // Transform before the pitch input
    static constexpr uint32_t ground_ptr = 0x88;   // u32 this + 0xA8 or 0 (the player's weapons read it)
    static constexpr uint32_t target = 0x8C;       // u32 GameObj or 0 (the player's weapons read it)
    static constexpr uint32_t code = 0x90;         // s32 class code of the target
    static constexpr uint32_t default_reticle = 0x94; // u32
    static constexpr uint32_t setup_b = 0x98;      // u32
    static constexpr uint32_t setup_c = 0x9C;      // u32
    static constexpr uint32_t reticle = 0xA0;      // s32
    static constexpr uint32_t weapon_word = 0xA4;  // u32 word +0x18 of the chosen weapon's class record
    static constexpr uint32_t ground = 0xA8;       // 3 x f32
    // The aim transform, where the HUD's searches read it.
    static constexpr uint32_t transform = at + aim;
};
