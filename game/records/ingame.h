#pragma once
// Fixed addresses of the in-game module's spine: the level timer, the level's
// running and result words, rumble slots and the module data the frame reads
// (the GameSessionState bytes are in records/session.h).

#include <cstdint>

#include "records/camera.h"
#include "records/craft.h"
#include "records/display.h"
#include "records/graphics.h"
#include "records/session.h"

// The frame timer's globals (0x802D50B0..0x802D50D4).
struct LevelTimer {
    static constexpr uint32_t delta = 0x802D50B0;      // u32 ticks since the previous frame, 1..200
    static constexpr uint32_t last_tick = 0x802D50B4;  // u32 tick count at the previous frame
    static constexpr uint32_t acc_a = 0x802D50B8;      // u32 unclamped tick sum
    static constexpr uint32_t acc_b = 0x802D50BC;      // u32 unclamped tick sum
    static constexpr uint32_t rate = 0x802D50C0;       // f32 constant / time step
    static constexpr uint32_t frames = 0x802D50C4;     // u32 frame counter
    static constexpr uint32_t step = 0x802D50CC;       // f32 time step of this frame
    static constexpr uint32_t seconds = 0x802D50D0;    // f32 acc_a / 100
    static constexpr uint32_t game_time = 0x802D50D4;  // f32
    static constexpr uint32_t ticks_per_unit = 0x80110700; // f32
    static constexpr uint32_t unsigned_fix = 0x801106F8;   // f64 2^32
    static constexpr uint32_t unsigned_fix_step = 0x80110708; // f64 2^32
    static constexpr uint32_t rate_numerator = 0x80110710; // f32
    static constexpr uint32_t rate_zero_step = 0x80110714; // f32
    static constexpr uint32_t restart_fix = 0x80110728;    // f64 2^32
    static constexpr uint32_t restart_tick = 0x801BE150;   // f32 tick count at the restart
    static constexpr uint32_t restart_word = 0x801BE154;   // u32
};

namespace ingame {
constexpr uint32_t running = 0x801BC75C;       // u32 1 while the level runs
constexpr uint32_t level_result = 0x801BC760;  // u32 1 won, 0 lost
constexpr uint32_t rumble_slots = 0x801BC790;  // 4 x f32
constexpr uint32_t rumble_decay = 0x801101F0;  // f32
constexpr uint32_t speed = 0x801BE15C;         // f32 game-speed factor
constexpr uint32_t speed_fast = 0x801101E0;    // f32 one and a half
constexpr uint32_t speed_normal = 0x801101E4;  // f32
constexpr uint32_t speed_faster = 0x801101E8;  // f32 twice
constexpr uint32_t start_flash = 0x801101EC;   // f32 screen flash at the level start
constexpr uint32_t start_time = 0x801FB9C8;    // f32 game time when the level (re)started
constexpr uint32_t main_display = 0x801BD2C0;  // u32 ViewRecord of the main view
constexpr uint32_t view_record_size = 496;
constexpr uint32_t freeze = 0x80202E3C;        // u32 bit 0: no boxes, mission step, contacts, weapons
constexpr uint32_t frame_hold = 0x801BC753;    // u8 bits 0x3E skip the frame
constexpr uint32_t clear_colour = 0x80202D98;  // u16 the level's clear colour
constexpr uint32_t track_table_a = 0x801BC764; // u8 per mission, campaigns 0 and 3
constexpr uint32_t track_table_b = 0x801BC778; // u8 per mission, other campaigns
constexpr uint32_t main_view = 0x801BD144;     // ViewRec of CameraRec
constexpr uint32_t camera_mode = 0x801BD140;   // s32
constexpr uint32_t mission_blob = 0x801FD150;  // first word: the blob's start function
constexpr uint32_t mission_blob_size = 0x5400;
constexpr uint32_t level_heap = 0x80202EE0;
constexpr uint32_t level_heap_size = 0x7A120;
constexpr uint32_t damage_scale = 0x801FB630;  // u32
constexpr uint32_t damage_scale_saved = 0x80202E4C;
constexpr uint32_t ctor_table = 0x8011F580;
constexpr uint32_t ctor_table_end = 0x8011F7DC;
constexpr uint32_t type_class_table = 0x801BD80F; // s8 per type from 433
constexpr uint32_t draw_flag = 0x80202DA0;     // u32 cleared by each draw
constexpr uint32_t drawn_player = 0x801BC6F0;  // u32 player being drawn in four views
constexpr uint32_t player_entries = 0x801BD82C; // 4 x u32 WorldEntry
constexpr uint32_t last_mode = 0x801BC740;     // u8 camera mode of the last clear-colour change
constexpr uint32_t hud_flag = 0x801BC754;
constexpr uint32_t subject_drawn = 0x801BD12C;
constexpr uint32_t far_distance = 0x801BD130;
constexpr uint32_t zoom_input = 0x801BD134;
constexpr uint32_t no_sorted_list = 0x801BDFE0;
constexpr uint32_t static_list = 0x801BC6F8;
constexpr uint32_t saved_camera_size = 0x1DC;
constexpr uint32_t light_direction = 0x80284B80; // 3 x f32 world light direction
} // namespace ingame

// The arena the in-game module uses (the session bytes are in records/session.h).
namespace session {
constexpr uint32_t arena = 0x8007A55C;        // u32 next free byte of the level arena
} // namespace session
