#pragma once
// The front-end module's shared records: the menu state, the page table and
// the pads (the session bytes it reads and writes are in records/session.h).
#include <cstdint>

#include "records/engine.h"
#include "records/session.h"

// The menu state in the module's data.
struct MenuState {
    static constexpr uint32_t at = 0x8012CF9C;
    static constexpr uint32_t cursor = 0x8012CFC0;      // s8; 0xF0 ORed in = confirmed in place
    static constexpr uint32_t flags = 0x8012CFC1;       // u8; 0x80 confirmed, 0x40 B in free input
    static constexpr uint32_t horizontal = 0x8012CFC2;  // s16
    static constexpr uint32_t vertical = 0x8012CFC4;    // s16
    static constexpr uint32_t page = 0x8012CFC6;        // s16; -1 = leave the menus
    static constexpr uint32_t next_page = 0x8012CFC8;   // s16
    static constexpr uint32_t idle_seconds = 0x8012CFCA; // s16
    static constexpr uint32_t idle_tick = 0x8012CFCC;   // u32
    static constexpr uint32_t scroll_x = 0x8012CFDC;    // s32
    static constexpr uint32_t scroll_y = 0x8012CFE0;    // s32
    static constexpr uint32_t sequences = 0x8012CFE4;   // 10 x ButtonSequence
    static constexpr uint32_t jingle_wanted = 0x8012D124;  // s32
    static constexpr uint32_t jingle_playing = 0x8012D128; // s32
};

// One page of the page table (68 bytes).
struct MenuPage {
    static constexpr uint32_t table = 0x8012C584;
    static constexpr uint32_t size = 68;
    static constexpr uint32_t of(uint32_t page) { return table + size * page; }
    static constexpr uint32_t handlers = 0x00;   // 4 x u32
    static constexpr uint32_t item_count = 0x10; // u16
    static constexpr uint32_t models = 0x12;     // 4 x s16
    static constexpr uint32_t title = 0x1A;      // s16
    static constexpr uint32_t help = 0x1C;       // 4 x s16
    static constexpr uint32_t back = 0x24;       // s16
    static constexpr uint32_t targets = 0x26;    // 4 x s16
    static constexpr uint32_t left_mask = 0x30;  // u32
    static constexpr uint32_t left_text = 0x34;  // s16
    static constexpr uint32_t right_mask = 0x38; // u32
    static constexpr uint32_t right_text = 0x3C; // s16
    static constexpr uint32_t a_enabled = 0x3E;  // u8
    static constexpr uint32_t b_enabled = 0x3F;  // u8
    static constexpr uint32_t saved_cursor = 0x40; // u8
};

// One button sequence (32 bytes).
struct ButtonSequence {
    static constexpr uint32_t size = 32;
    static constexpr uint32_t count = 10;
    static constexpr uint32_t masks = 0x00;     // 8 x u16
    static constexpr uint32_t countdown = 0x10; // s32
    static constexpr uint32_t position = 0x14;  // s32
    static constexpr uint32_t sound = 0x18;     // s32
    static constexpr uint32_t flag = 0x1C;      // u32 address
};

// Menu model table entries (8 bytes).
struct MenuModelEntry {
    static constexpr uint32_t table = 0x802228B0;
    static constexpr uint32_t size = 8;
    static constexpr uint32_t count = 40;
    static constexpr uint32_t of(uint32_t i) { return table + size * i; }
    static constexpr uint32_t speed = 0x0;  // s16
    static constexpr uint32_t angle = 0x2;  // s16
    static constexpr uint32_t model = 0x4;  // u32
};

// Controller 1's buttons: this read and the read before.
