#pragma once
// GameSessionState: the main segment's state bytes the front end leaves for
// the in-game and pause modules and finds again afterwards, with the game
// set-up record that starts at the game-mode byte.

#include <cstdint>

struct Session {
    static constexpr uint32_t fast_speed = 0x8006A1C5;     // u8
    static constexpr uint32_t faster_speed = 0x8006A1C6;   // u8
    static constexpr uint32_t mission_factor = 0x8006A1CC; // f32
    static constexpr uint32_t choice = 0x8006A1D0;         // u8
    static constexpr uint32_t start_up = 0x8006A1D1;       // u8
    static constexpr uint32_t start_up_2 = 0x8006A1D2;     // u8
    static constexpr uint32_t mission = 0x8006A1D3;        // u8
    static constexpr uint32_t campaign = 0x8006A1D4;       // u8 0..3
    static constexpr uint32_t mission_result = 0x8006A1D5; // u8 1 won, 2 lost
    static constexpr uint32_t mode_missions = 0x8006A1D6;  // 3 x u8, modes 1-3
    static constexpr uint32_t objectives_changed = 0x8006A1D9; // u8
    static constexpr uint32_t attract = 0x8006A1E0;        // u8
    static constexpr uint32_t camera_preset = 0x8006A1E1;  // u8
    static constexpr uint32_t demo_index = 0x8006A1E2;     // u8
    static constexpr uint32_t camera_view = 0x8006A1F4;    // u8
    static constexpr uint32_t camera_flag = 0x8006A200;    // u8
    static constexpr uint32_t demo = 0x8006A201;           // u8 attract demo
    static constexpr uint32_t pause_request = 0x8006A202;  // u8 set by the in-game module
    static constexpr uint32_t hires_option = 0x800B90FD;   // u8

    // The game set-up record.
    static constexpr uint32_t game_mode = 0x800B93A8;      // u8 1-4, 3 attract demo, 4 multiplayer
    static constexpr uint32_t cockpit_flag = 0x800B93A9;   // u8 set at level start from the player's class record
    static constexpr uint32_t pausing_player = 0x800B93AA; // u8 0-3, whose pad runs the pause screen
    static constexpr uint32_t time_setting = 0x800B93AC;   // u32 0..60
    static constexpr uint32_t sub_mode = 0x800B93B0;       // u8 multiplayer sub-mode 1-3
    static constexpr uint32_t players = 0x800B93B1;        // u8 players (sides) who joined
    static constexpr uint32_t player_mask = 0x800B93B2;    // u8 bit i = controller i
    static constexpr uint32_t unit_count = 0x800B93B3;     // u8 0..10
    static constexpr uint32_t kill_limit = 0x800B93B4;     // u8 1..60
    static constexpr uint32_t laps = 0x800B93B5;           // u8 1..20
    static constexpr uint32_t craft_codes = 0x800B93B6;    // 4 x u16 per player
    static constexpr uint32_t further_craft = 0x800B93BE;  // 2 x 3 x u16: side 0, then side 1 (+6)
    static constexpr uint32_t player_counts = 0x800B93CA;  // 4 x u16 per player: score or place
    static constexpr uint32_t backdrop = 0x800B93D8;       // u8 backdrop index of the mission
    static constexpr uint32_t mission_score = 0x800B93DC;  // f32 kept by the mission script, the HUD shows it
};
