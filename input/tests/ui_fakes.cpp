#include "ui_fakes.h"

#include <functional>

namespace veskinput::test {
UiFake& ui() {
    static UiFake fake;
    return fake;
}
} // namespace veskinput::test

using veskinput::test::ui;

namespace veskui {
bool run_if_ui_free(const std::function<void()>& work) {
    if (ui().ui_held) {
        return false;
    }
    ui().in_ui_lock = true;
    work();
    ui().in_ui_lock = false;
    return true;
}
void queue_event(const SDL_Event& event) { ui().queued.push_back(event); }
uint64_t ui_event_position() { return ui().queued.size(); }
bool ui_events_handled_before(uint64_t position) { return ui().events_handled >= position; }
void finish_drop_at_exit(const std::vector<std::filesystem::path>& paths) {
    ui().drops_at_exit.push_back(paths);
    ui().ui_work += 'E';
}
void run_waiting_drop_turn() { ++ui().waiting_drop_turns; }
bool any_shown_context_captures_input() { return ui().captures; }
bool is_mouse_input_active() { return ui().mouse_active; }
void notify_mouse_input() { ++ui().mouse_notices; }
void open_quit_game_prompt() {
    ++ui().quit_prompts;
    ui().ui_work += 'Q';
}
std::function<void()> begin_drop_files(const std::vector<std::filesystem::path>& paths) {
    ui().drops.push_back(paths);
    ui().ui_work += 'D';
    ui().drop_steps += ui().in_ui_lock ? "O+" : "O-";
    return [] { ui().drop_steps += ui().in_ui_lock ? "S+" : "S-"; };
}
void update_mod_menu() { ++ui().mod_menu_updates; }
void close_assign_players_modal() {
    ++ui().assign_modal_closes;
    if (!ui().in_ui_lock) {
        ++ui().assign_modal_closes_without_the_lock;
    }
}
void update_controls_page() { ++ui().controls_page_updates; }
void controls_page_devices_changed() { ++ui().controls_page_device_changes; }
bool file_dialog_takes_controller_button(uint8_t button) {
    if (!ui().file_dialog_up) {
        return false;
    }
    ui().file_dialog_buttons.push_back(button);
    return true;
}
void apply_pointer_requests() {}

namespace config {
void toggle_fullscreen() {
    ++ui().fullscreen_toggles;
    ui().ui_work += 'F';
}
bool has_rumble_strength() { return ui().has_rumble; }
double get_rumble_strength() { return ui().rumble_strength; }
double get_joystick_deadzone() { return ui().deadzone; }
bool has_mouse_sensitivity() { return ui().has_mouse; }
double get_mouse_sensitivity() { return ui().mouse_sensitivity; }
} // namespace config
} // namespace veskui
