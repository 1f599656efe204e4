#pragma once
// Player assignment for local multiplayer (press to join, then commit) and
// binding capture for the controls page. Written on the main and UI threads;
// the committed list is read by game threads.

#include <SDL2/SDL_events.h>

#include <cstdint>

#include "veskinput/game_input.h"

namespace veskinput {

// ---- Player assignment ------------------------------------------------------

void start_player_assignment();
void end_player_assignment();
void commit_player_assignment();
void assign_keyboard_to_next_player();
bool is_player_assignment_active();
bool is_waiting_for_players();
bool working_assignment_complete();
bool all_players_assigned();
bool is_next_player_to_assign(int n);
uint64_t get_player_assignment_age(int n);
bool is_keyboard_assigned();
// After every event the SDL handler took, but the quit that exits.
void handle_assignment_event(const SDL_Event& event);

// ---- Binding capture --------------------------------------------------------

// device: 0 controller, 1 keyboard.
void start_scanning_input(int player, GameInput input, int slot, int device);
void stop_scanning_input();
bool is_scanning_input();
// Assignment waiting for its first player, or a binding capture pending.
bool is_capturing_input();
int get_scanning_device();
GameInput get_scanning_input();
bool is_scanned_controller(int32_t instance_id);
void commit_scanned_input(InputField binding);
bool scan_just_finished();
void clear_scan_just_finished();

// What a pending capture does with these events (the SDL handler calls them
// only while a capture is pending and the controller is the scanned one).
void scan_controller_button(uint8_t button);
void scan_controller_axis(uint8_t axis, int16_t value);

} // namespace veskinput
