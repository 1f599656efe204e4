#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "internal_state.h"
#include "ui_services.h"
#include "veskinput/assignment.h"
#include "veskinput/events.h"
#include "veskinput/input.h"
#include "veskinput/profiles.h"
#include "vesk/game.h"
#include "vesk/runtime.h"
#include "vesk/window_system.h"

namespace veskinput {
namespace {

constexpr int32_t scancode_escape = 41;
constexpr int32_t scancode_f11 = 68;

struct HeldUiWork {
    // Run holding the UI lock.
    std::function<void()> work;
    // Or this, holding the lock, and what it hands back once the lock is
    // released (a drop's notice is drawn while it stages).
    std::function<std::function<void()>()> opening;
    // What is done instead when the program ends first; empty: nothing.
    std::function<void()> at_exit;
    // The UI's events queued before it are handled first.
    uint64_t position = 0;
};

// Main thread only.
struct EventState {
    std::unordered_map<uint64_t, ControllerInfo> pending_identities;
    // Joystick instances whose arrival was handled (SDL never gives an id twice).
    std::unordered_set<int32_t> arrived;
    std::vector<std::filesystem::path> dropped_files;
    // What needs the UI lock, in the order asked for (see with_ui).
    std::deque<HeldUiWork> held_ui_work;
    bool exit_reported = false;
    bool mod_menu_refreshed = false;
};

EventState& state() {
    static EventState s;
    return s;
}

void run_held_ui_work() {
    auto& held = state().held_ui_work;
    while (!held.empty()) {
        if (!veskui::ui_events_handled_before(held.front().position)) {
            return;
        }
        HeldUiWork next = std::move(held.front());
        held.pop_front();
        std::function<void()> after;
        const bool ran = next.opening ? veskui::run_if_ui_free([&] { after = next.opening(); })
                                      : veskui::run_if_ui_free(next.work);
        if (!ran) {
            held.push_front(std::move(next));
            return;
        }
        if (after) {
            after();
        }
    }
}

// The fullscreen toggle, a drop and the quit question need the UI lock, which
// a file chooser on the UI thread holds until it is answered. Waiting for it
// here would stop the main loop, and with it a close or SIGTERM: such work
// waits in order instead, and runs on a later pass once the lock is free.
// It also waits until the UI has handled the clicks and keys that came
// before it, which may open such a chooser: a click on "Load ROM" and a drop
// a moment later both happen, in that order. What still waits when the
// program ends is done then (finish_held_ui_work).
void with_ui(std::function<void()> work, std::function<void()> at_exit = {}) {
    state().held_ui_work.push_back(HeldUiWork{std::move(work), {}, std::move(at_exit), veskui::ui_event_position()});
    run_held_ui_work();
}

void with_ui_then(std::function<std::function<void()>()> opening, std::function<void()> at_exit) {
    state().held_ui_work.push_back(HeldUiWork{{}, std::move(opening), std::move(at_exit), veskui::ui_event_position()});
    run_held_ui_work();
}

void forward(const SDL_Event& event) {
    if (is_scanning_input() || scan_just_finished() || detail::assignment_takes(event) ||
        detail::assignment_claims(event)) {
        return;
    }
    // Players join by key and pad presses; the pointer joins no one, so it
    // still reaches the window (its ✕) while the first player is awaited.
    if (is_waiting_for_players() && !is_pointer_event(event.type)) {
        return;
    }
    veskui::queue_event(event);
}

void handle_key_down(const SDL_Event& event) {
    const SDL_KeyboardEvent& key = event.key;
    if (!veskui::any_shown_context_captures_input() && key.repeat != 0) {
        return;
    }
    const int32_t scancode = key.keysym.scancode;
    if (scancode == scancode_f11 || is_alt_return(key)) {
        with_ui([] { veskui::config::toggle_fullscreen(); }, [] { veskui::config::toggle_fullscreen(); });
    }
    if (is_scanning_input()) {
        if (scancode == scancode_escape) {
            stop_scanning_input();
        } else if (get_scanning_device() == static_cast<int>(InputDevice::Keyboard)) {
            commit_scanned_input(InputField{InputType::Keyboard, scancode});
        }
        return;
    }
    if (!is_alt_return(key)) {
        forward(event);
    }
}

void handle_controller_added(int32_t device_index) {
    // The event of a controller already taken in by open_unseen_controllers.
    const SDL_JoystickID instance_at_index = SDL_JoystickGetDeviceInstanceID(device_index);
    if (instance_at_index >= 0 && !state().arrived.insert(instance_at_index).second) {
        return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    std::printf("Controller added: %d\n", device_index);
    if (controller != nullptr) {
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
        const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
        const char* path = SDL_JoystickPath(joystick);
        std::printf("  Instance ID: %d\n", instance);
        std::printf("  Path: %s\n", path != nullptr ? path : "");
        register_controller(instance, controller);
        if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) &&
            SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL)) {
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
        }
    }
    std::fflush(stdout);
    const ControllerInfo identity = get_controller_identity(controller);
    // A controller back from being unplugged (or a wireless one woken)
    // serves the player it served, with their profile, and their card says so.
    if (const int player = reclaim_player_slots(controller, identity); player >= 0) {
        detail::settle_pad_player_profile(player);
        veskui::controls_page_devices_changed();
    }
    if (find_controller_record(identity) >= 0) {
        return;
    }
    if (is_single_player_mode()) {
        state().pending_identities[identity.key] = identity;
    } else {
        detail::give_own_record(identity);
    }
}

// Whatever drops SDL's pending events (a new event filter does) also drops
// the arrivals of controllers, among them those present at start: every
// controller SDL lists goes through the arrival steps once.
void open_unseen_controllers() {
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device);
        if (instance >= 0 && state().arrived.count(instance) == 0 && SDL_IsGameController(device)) {
            handle_controller_added(device);
        }
    }
}

} // namespace

bool is_alt_return(const SDL_KeyboardEvent& key) {
    return key.keysym.scancode == scancode_return && (key.keysym.mod & alt_modifiers) != 0;
}

void set_single_player_mode(bool on) {
    if (!on && is_single_player_mode()) {
        assign_pending_controllers();
    }
    detail::store_single_player_mode(on);
}

int32_t get_or_create_controller_profile(const ControllerInfo& identity) {
    const std::string key = controller_identity_string(identity);
    const int32_t found = find_profile(key);
    if (found >= 0) {
        return found;
    }
    const int32_t profile = add_profile(key, "Controller", InputDevice::Controller, false);
    reset_profile_to_default(profile, InputDevice::Controller);
    detail::mark_made_by_program(profile);
    return profile;
}

void assign_pending_controllers() {
    auto& pending = state().pending_identities;
    for (const auto& [key, identity] : pending) {
        detail::give_own_record(identity);
    }
    pending.clear();
}

bool handle_sdl_event(const SDL_Event& event) {
    // A join is one press however long it is held: its repeats and release
    // reach neither the window nor the assignment.
    if (detail::held_join_press(event)) {
        detail::close_ended_assignment();
        return false;
    }
    switch (event.type) {
    case SDL_QUIT:
        if (vesk::game_has_started()) {
            with_ui([] {
                veskui::open_quit_game_prompt();
                veskui::notify_mouse_input();
            });
            break;
        }
        vesk::request_exit();
        return true;
    case SDL_KEYDOWN:
        handle_key_down(event);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (is_scanned_controller(event.caxis.which)) {
            scan_controller_axis(event.caxis.axis, event.caxis.value);
        } else {
            forward(event);
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (veskui::file_dialog_takes_controller_button(event.cbutton.button)) {
            break;
        }
        if (is_scanning_input() && is_scanned_controller(event.cbutton.which)) {
            scan_controller_button(event.cbutton.button);
        } else {
            forward(event);
        }
        break;
    case SDL_CONTROLLERBUTTONUP:
        veskui::queue_event(event);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        handle_controller_added(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        std::printf("Controller removed: %d\n", event.cdevice.which);
        std::fflush(stdout);
        if (release_controller(event.cdevice.which)) {
            veskui::controls_page_devices_changed();
        }
        detail::end_capture_of_lost_controller();
        break;
    case SDL_CONTROLLERSENSORUPDATE:
        break;
    case SDL_DROPBEGIN:
        state().dropped_files.clear();
        break;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr) {
            // The name's bytes as they are (SDL has undone the URI's
            // escapes): any byte but '/' and NUL may be in a file's name,
            // UTF-8 or not, and only these bytes open it again.
            state().dropped_files.emplace_back(std::string(event.drop.file));
            SDL_free(event.drop.file);
        }
        break;
    case SDL_DROPTEXT:
        // Text dragged from another program: nothing here takes it, and the
        // text is the event's own to free.
        SDL_free(event.drop.file);
        break;
    case SDL_DROPCOMPLETE:
        with_ui_then([files = state().dropped_files] { return veskui::begin_drop_files(files); },
                     [files = state().dropped_files] { veskui::finish_drop_at_exit(files); });
        break;
    default:
        forward(event);
        break;
    }
    handle_assignment_event(event);
    return false;
}

void poll_sdl_events() {
    EventState& s = state();
    if (!s.exit_reported) {
        run_held_ui_work();
        // A drop that waited for a prompt's answer stages here, as a direct
        // drop does, not on the thread that drew the answer.
        veskui::run_waiting_drop_turn();
        // A "Confirm" whose release came in the pass of its press leaves no
        // event to close the screen with.
        detail::close_ended_assignment();
    }
    SDL_Event event;
    // A loss met while reading the events ends the reading and the cursor
    // calls: the loss ends the program too.
    const vesk::WindowSystemCall call;
    while (call && !s.exit_reported && !vesk::window_system_lost() && SDL_PollEvent(&event)) {
        s.exit_reported = handle_sdl_event(event);
        if (s.exit_reported || vesk::window_system_lost()) {
            break; // the program is ending: leave the cursor as it is
        }
        const bool relative = veskui::config::has_mouse_sensitivity() &&
                              veskui::config::get_mouse_sensitivity() != 0.0 &&
                              !veskui::any_shown_context_captures_input() && vesk::game_has_started();
        SDL_ShowCursor(!relative && veskui::is_mouse_input_active() ? 1 : 0);
        SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
    }
    // What the UI's thread asked of the pointer: only this thread makes
    // requests on the window system's connection.
    if (call && !s.exit_reported && !vesk::window_system_lost()) {
        veskui::apply_pointer_requests();
    }
    if (!s.exit_reported) {
        open_unseen_controllers();
    }
    clear_scan_just_finished();
    if (!s.mod_menu_refreshed && vesk::game_has_started()) {
        s.mod_menu_refreshed = true;
        veskui::update_mod_menu();
    }
}

void finish_held_ui_work() {
    // The quit question has nobody left to ask.
    std::deque<HeldUiWork> held = std::move(state().held_ui_work);
    state().held_ui_work.clear();
    for (HeldUiWork& work : held) {
        if (work.at_exit) {
            work.at_exit();
        }
    }
}

namespace detail {

int32_t give_own_record(const ControllerInfo& identity) {
    const bool had = find_controller_record(identity) >= 0;
    const int32_t profile = get_or_create_controller_profile(identity);
    const int32_t record = get_controller_record_index(identity, profile);
    if (!had) {
        mark_record_made_by_program(record);
    }
    return profile;
}

void reset_events() {
    state() = EventState{};
}

} // namespace detail

} // namespace veskinput
