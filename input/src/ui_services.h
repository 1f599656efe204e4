#pragma once
// What the input layer calls of the UI. The UI library provides these; the
// program links both (the UI does not depend on this library's headers).

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veskui {

bool run_if_ui_free(const std::function<void()>& work);
void queue_event(const SDL_Event& event);
uint64_t ui_event_position();
bool ui_events_handled_before(uint64_t position);
bool any_shown_context_captures_input();
bool is_mouse_input_active();
void notify_mouse_input();
void open_quit_game_prompt();
// A drop's opening steps, run holding the UI lock; what it returns (the
// staging and all after it) runs once the lock is released. Each path holds
// the bytes the system named the file with.
std::function<void()> begin_drop_files(const std::vector<std::filesystem::path>& paths);
// A drop the program ended before: installed, or refused with a message.
void finish_drop_at_exit(const std::vector<std::filesystem::path>& paths);
// A drop that waited for a prompt's answer takes its turn, on this thread.
void run_waiting_drop_turn();
void update_mod_menu();
void close_assign_players_modal();
// The controls page's update, when the page exists.
void update_controls_page();
// A committed player's controller went or came back: the controls page, when
// it exists, shows it on the player's card.
void controls_page_devices_changed();
// True while a file chooser is up: the button was for it (B and Back close it).
bool file_dialog_takes_controller_button(uint8_t button);
// The cursor, mouse capture and copied text the UI asked for, made so here.
void apply_pointer_requests();

namespace config {
void toggle_fullscreen();
bool has_rumble_strength();
double get_rumble_strength();
double get_joystick_deadzone();
bool has_mouse_sensitivity();
double get_mouse_sensitivity();
} // namespace config

} // namespace veskui
