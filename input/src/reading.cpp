#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "internal_state.h"
#include "ui_services.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/input.h"
#include "veskinput/profiles.h"

namespace veskinput {
namespace {

constexpr int max_button = 20;
constexpr int max_axis_code = 6;
constexpr float axis_scale = 0x1p-15f;

// SDL's live key array; reads between polls see SDL's latest state.
std::atomic<const Uint8*> key_states{nullptr};
std::atomic<int> key_count{0};
std::atomic<uint16_t> modifiers{0};

// Rebuilt at every poll; only under the controller mutex.
std::vector<SDL_GameController*>& open_list() {
    static std::vector<SDL_GameController*> list = [] {
        std::vector<SDL_GameController*> v;
        v.reserve(16);
        return v;
    }();
    return list;
}

std::array<std::atomic<uint8_t>, max_player_slots> rumble_requests{};
// Owned by the VI thread.
std::array<float, max_player_slots> rumble_levels{};

constexpr std::array<GameInput, 14> masked_inputs = {
    GameInput::A,       GameInput::B,         GameInput::Z,         GameInput::START,      GameInput::L,
    GameInput::R,       GameInput::DPAD_UP,   GameInput::DPAD_DOWN, GameInput::DPAD_LEFT,  GameInput::DPAD_RIGHT,
    GameInput::C_UP,    GameInput::C_DOWN,    GameInput::C_LEFT,    GameInput::C_RIGHT,
};

bool key_held(int32_t id) {
    const Uint8* keys = key_states.load(std::memory_order_acquire);
    if (keys == nullptr || id < 0 || id >= key_count.load(std::memory_order_acquire)) {
        return false;
    }
    if (keys[id] == 0) {
        return false;
    }
    return !(id == scancode_return && (modifiers.load(std::memory_order_relaxed) & alt_modifiers) != 0);
}

// Whose keys a profile's key bindings may read: every key (single-player),
// none (a pad player's profile), or those that move one keyboard player.
struct KeysRead {
    enum { all = -2, none = -1 };
    int of = all;

    bool reads(int32_t scancode) const {
        if (of == all || of == none) {
            return of == all;
        }
        // Only a held key is looked up: one that is not reads as released anyway.
        return key_held(scancode) && keyboard_player_moved_by(scancode) == of;
    }
};

std::array<InputField, 2> bindings_of(int32_t profile, GameInput input, const KeysRead& keys) {
    std::array<InputField, 2> out = {get_binding(profile, input, 0), get_binding(profile, input, 1)};
    for (InputField& field : out) {
        if (field.input_type == static_cast<uint32_t>(InputType::Keyboard) && !keys.reads(field.input_id)) {
            field = InputField{};
        }
    }
    return out;
}

float analog(int player, int32_t profile, GameInput input, const KeysRead& keys) {
    return get_binding_analog_value(player, bindings_of(profile, input, keys));
}

void stick_of(int player, int32_t profile, float& x, float& y, const KeysRead& keys) {
    x = analog(player, profile, GameInput::X_AXIS_POS, keys) - analog(player, profile, GameInput::X_AXIS_NEG, keys);
    y = analog(player, profile, GameInput::Y_AXIS_POS, keys) - analog(player, profile, GameInput::Y_AXIS_NEG, keys);
}

float axis_half(SDL_GameController* controller, SDL_GameControllerAxis axis, bool negative) {
    float v = static_cast<float>(SDL_GameControllerGetAxis(controller, axis)) * axis_scale;
    if (negative) {
        v = -v;
    }
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

bool ui_captures_input() { return veskui::any_shown_context_captures_input(); }

void poll_input() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    key_count.store(count, std::memory_order_relaxed);
    key_states.store(keys, std::memory_order_release);
    modifiers.store(static_cast<uint16_t>(SDL_GetModState()), std::memory_order_relaxed);

    std::lock_guard lock(controller_mutex());
    auto& list = open_list();
    list.clear();
    for (const auto& [id, state] : open_controllers()) {
        if (state.controller != nullptr) {
            list.push_back(state.controller);
        }
    }
}

bool get_controller_button(int player, int button) {
    if (static_cast<unsigned>(button) > static_cast<unsigned>(max_button)) {
        return false;
    }
    const auto b = static_cast<SDL_GameControllerButton>(button);
    std::lock_guard lock(controller_mutex());
    if (is_single_player_mode()) {
        for (SDL_GameController* controller : open_list()) {
            if (SDL_GameControllerGetButton(controller, b) != 0) {
                return true;
            }
        }
        return false;
    }
    SDL_GameController* controller = get_player_device_entry(player, false).controller;
    return controller != nullptr && SDL_GameControllerGetButton(controller, b) != 0;
}

float get_controller_axis(int player, int axis_code) {
    if (axis_code == 0 || std::abs(axis_code) > max_axis_code) {
        return 0.0f;
    }
    const auto axis = static_cast<SDL_GameControllerAxis>(std::abs(axis_code) - 1);
    const bool negative = axis_code < 0;
    std::lock_guard lock(controller_mutex());
    if (is_single_player_mode()) {
        float best = 0.0f;
        for (SDL_GameController* controller : open_list()) {
            best = std::max(best, axis_half(controller, axis, negative));
        }
        return best;
    }
    SDL_GameController* controller = get_player_device_entry(player, false).controller;
    return controller != nullptr ? axis_half(controller, axis, negative) : 0.0f;
}

bool get_binding_digital_state(int player, const std::array<InputField, 2>& bindings) {
    for (const InputField& field : bindings) {
        switch (static_cast<InputType>(field.input_type)) {
        case InputType::Keyboard:
            if (key_held(field.input_id)) {
                return true;
            }
            break;
        case InputType::ControllerButton:
            if (get_controller_button(player, field.input_id)) {
                return true;
            }
            break;
        case InputType::ControllerAxis:
            if (get_controller_axis(player, field.input_id) >= 0.5f) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

float get_binding_analog_value(int player, const std::array<InputField, 2>& bindings) {
    float sum = 0.0f;
    for (const InputField& field : bindings) {
        switch (static_cast<InputType>(field.input_type)) {
        case InputType::Keyboard:
            sum += key_held(field.input_id) ? 1.0f : 0.0f;
            break;
        case InputType::ControllerButton:
            sum += get_controller_button(player, field.input_id) ? 1.0f : 0.0f;
            break;
        case InputType::ControllerAxis:
            sum += get_controller_axis(player, field.input_id);
            break;
        default:
            break;
        }
    }
    return std::clamp(sum, 0.0f, 1.0f);
}

void apply_stick_deadzone(float x, float y, float* out_x, float* out_y) {
    const float d = static_cast<float>(veskui::config::get_joystick_deadzone() / 100.0);
    auto one = [d](float v) {
        // A dead zone over the whole range leaves nothing to scale into.
        if (d >= 1.0f || std::fabs(v) < d) {
            return 0.0f;
        }
        return v > 0.0f ? (v - d) / (1.0f - d) : (v + d) / (1.0f - d);
    };
    *out_x = one(x);
    *out_y = one(y);
}

bool get_n64_input(uint32_t controller, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    *x = 0.0f;
    *y = 0.0f;
    if (ui_captures_input()) {
        return true;
    }
    const int player = static_cast<int>(controller);
    int32_t controller_profile = -1;
    int32_t keyboard_profile = -1;
    KeysRead pad_keys;
    KeysRead own_keys;
    if (is_single_player_mode()) {
        controller_profile = get_sp_controller_profile_index();
        keyboard_profile = get_sp_keyboard_profile_index();
    } else {
        // Only the device the player joined with: a pad player's keys, or a
        // player nobody joined as, would move this controller by the keyboard
        // of another.
        const int kind = get_player_device_kind(player, false);
        if (kind == 0) {
            controller_profile = get_player_profile_index(player, InputDevice::Controller);
            pad_keys.of = KeysRead::none;
        } else if (kind == 1) {
            keyboard_profile = get_player_profile_index(player, InputDevice::Keyboard);
            own_keys.of = player;
        }
    }

    uint16_t mask = 0;
    for (const int32_t profile : {controller_profile, keyboard_profile}) {
        if (profile < 0) {
            continue;
        }
        const KeysRead& keys = profile == controller_profile ? pad_keys : own_keys;
        for (const GameInput input : masked_inputs) {
            if (get_binding_digital_state(player, bindings_of(profile, input, keys))) {
                mask |= get_input_button_bit(input);
            }
        }
    }

    float x1 = 0.0f;
    float y1 = 0.0f;
    if (controller_profile >= 0) {
        stick_of(player, controller_profile, x1, y1, pad_keys);
    }
    float sx = 0.0f;
    float sy = 0.0f;
    apply_stick_deadzone(x1, y1, &sx, &sy);
    if (keyboard_profile >= 0) {
        float kx = 0.0f;
        float ky = 0.0f;
        stick_of(player, keyboard_profile, kx, ky, own_keys);
        sx += kx;
        sy += ky;
    }
    *buttons = mask;
    *x = std::clamp(sx, -1.0f, 1.0f);
    *y = std::clamp(sy, -1.0f, 1.0f);
    return true;
}

void set_rumble(uint32_t controller, bool on) {
    if (controller < max_player_slots) {
        rumble_requests[controller].store(on ? 1 : 0, std::memory_order_relaxed);
    }
}

namespace {

void send_rumble(SDL_GameController* controller, uint16_t magnitude) {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    auto& map = open_controllers();
    const auto it = map.find(SDL_JoystickInstanceID(joystick));
    if (it == map.end() || it->second.rumble_unsupported) {
        return;
    }
    // Each command replaces the last; 0 stops the motor.
    if (SDL_JoystickRumble(joystick, 0, magnitude, 1000000) != 0) {
        it->second.rumble_unsupported = true;
    }
}

} // namespace

void update_rumble() {
    if (!veskui::config::has_rumble_strength()) {
        return;
    }
    const bool single = is_single_player_mode();
    const uint64_t slots = single ? 1 : std::min<uint64_t>(get_assigned_player_count(), max_player_slots);
    if (slots == 0) {
        return;
    }
    const double strength = veskui::config::get_rumble_strength();
    for (uint64_t i = 0; i < slots; ++i) {
        float& level = rumble_levels[i];
        if (rumble_requests[i].load(std::memory_order_relaxed) != 0) {
            level = std::min(level + 0.17f, 1.0f);
        } else {
            level = std::max(level * 0.92f - 0.01f, 0.0f);
        }
        const float s = (3.0f - 2.0f * level) * level * level;
        const auto magnitude = static_cast<uint16_t>(std::trunc(strength * 65535.0 / 100.0 * s));

        std::lock_guard lock(controller_mutex());
        if (single) {
            for (SDL_GameController* controller : open_list()) {
                send_rumble(controller, magnitude);
            }
        } else if (SDL_GameController* controller = get_player_device_entry(static_cast<int>(i), false).controller) {
            send_rumble(controller, magnitude);
        }
    }
}

namespace detail {

void forget_open_controller(SDL_GameController* controller) {
    auto& list = open_list();
    list.erase(std::remove(list.begin(), list.end(), controller), list.end());
}

void set_key_state_view(const uint8_t* keys, int count, uint16_t mods) {
    key_count.store(count);
    key_states.store(keys);
    modifiers.store(mods);
}

void reset_reading() {
    key_states.store(nullptr);
    key_count.store(0);
    modifiers.store(0);
    {
        std::lock_guard lock(controller_mutex());
        open_list().clear();
    }
    for (auto& r : rumble_requests) {
        r.store(0);
    }
    rumble_levels.fill(0.0f);
}

} // namespace detail

} // namespace veskinput
