#pragma once
// The pause-screen module's variables (the session bytes it reads and writes,
// which the in-game module leaves in place, are in records/session.h).

#include <cstdint>

#include "records/session.h"

// The pause module's own words (0x80113500-0x80113553), given their first
// values by its entry.
struct PauseVars {
    static constexpr uint32_t log_offset = 0x80113500;    // s32 message-log vertical offset
    static constexpr uint32_t cursor = 0x80113504;        // s32 selected menu entry
    static constexpr uint32_t last_left = 0x80113508;     // u32 tick of the last stick-left step
    static constexpr uint32_t last_right = 0x8011350C;    // u32
    static constexpr uint32_t last_up = 0x80113510;       // u32
    static constexpr uint32_t last_down = 0x80113514;     // u32
    static constexpr uint32_t box_state = 0x80113518;     // s32 0 closed, 1 opening, 2 open, 3 closing
    static constexpr uint32_t box_half = 0x8011351C;      // s32 box half-height, 0-40
    static constexpr uint32_t box_question = 0x80113520;  // u32 text id of the question
    static constexpr uint32_t text_buffer_0 = 0x80113524; // u32 2D text display-list buffer
    static constexpr uint32_t text_buffer_1 = 0x80113528; // u32
    static constexpr uint32_t log_position = 0x8011352C;  // s32 0 newest message
    static constexpr uint32_t loaded_end = 0x80113530;    // u32 end of the set-up's data
    static constexpr uint32_t gradient = 0x80113534;      // u32 16 x 16 gradient texture
    static constexpr uint32_t up_held = 0x80113538;       // u32 stick-up held flag
    static constexpr uint32_t down_held = 0x8011353C;     // u32
    static constexpr uint32_t new_result = 0x80113540;    // u32 new buttons of the current retrace
    static constexpr uint32_t new_retrace = 0x80113544;   // u32 retrace count of that result
    static constexpr uint32_t new_seen = 0x80113548;      // u32 buttons seen at that retrace
    static constexpr uint32_t new_armed = 0x8011354C;     // u32 armed flag
    static constexpr uint32_t header_grey = 0x80113550;   // u32 low byte: pulsing header grey level
};

// Pad button masks the pause screen tests.
namespace pause_buttons {
constexpr uint32_t a = 0x8000;
constexpr uint32_t b = 0x4000;
constexpr uint32_t start = 0x1000;
} // namespace pause_buttons
