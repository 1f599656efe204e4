#include <array>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "internal_state.h"
#include "veskinput/profiles.h"

namespace veskinput {
namespace {

using Table = std::array<std::vector<InputField>, num_game_inputs>;

InputField key(int32_t scancode) { return {InputType::Keyboard, scancode}; }
InputField button(int32_t id) { return {InputType::ControllerButton, id}; }
InputField axis(int32_t id) { return {InputType::ControllerAxis, id}; }

Table make_keyboard_defaults() {
    return Table{{
        {key(26)}, {key(22)}, {key(4)}, {key(7)},     // W S A D
        {key(44)}, {key(225)}, {key(20)},             // Space, Left Shift, Q
        {key(8)}, {key(21)}, {key(40)},               // E, R, Return
        {key(82)}, {key(81)}, {key(80)}, {key(79)},   // arrows
        {key(12)}, {key(14)}, {key(13)}, {key(15)},   // I K J L
        {key(41)}, {key(40)}, {key(106)}, {key(9)},   // Escape, Return, F15, F
        {key(107)}, {key(108)},                       // F16, F17
    }};
}

Table make_controller_defaults() {
    return Table{{
        {axis(-2)}, {axis(2)}, {axis(-1)}, {axis(1)},
        {button(0)}, {button(2)}, {axis(5)},
        {button(9)}, {axis(6)}, {button(6)},
        {axis(-4), button(8)}, {axis(4), button(10)}, {axis(-3), button(3)}, {axis(3), button(1)},
        {button(11)}, {button(12)}, {button(13)}, {button(14)},
        {button(4)}, {button(0)}, {button(2)}, {button(3), button(6)},
        {button(9)}, {button(10)},
    }};
}

struct Defaults {
    Table keyboard = make_keyboard_defaults();
    Table controller = make_controller_defaults();
    std::atomic<bool> used{false};
};

Defaults& defaults() {
    static Defaults instance;
    return instance;
}

const std::vector<InputField> empty_list;

} // namespace

const std::vector<InputField>& get_default_mapping(int device, GameInput input) {
    Defaults& d = defaults();
    d.used.store(true, std::memory_order_release);
    const auto index = static_cast<uint32_t>(input);
    if (index >= num_game_inputs) {
        return empty_list;
    }
    switch (device) {
    case static_cast<int>(InputDevice::Keyboard):
        return d.keyboard[index];
    case static_cast<int>(InputDevice::Controller):
        return d.controller[index];
    default:
        return empty_list;
    }
}

void set_default_mapping(GameInput input, const std::vector<InputField>& bindings) {
    Defaults& d = defaults();
    if (d.used.load(std::memory_order_acquire)) {
        throw std::runtime_error("Cannot set default mapping after it has been used.");
    }
    const auto index = static_cast<uint32_t>(input);
    if (index >= num_game_inputs) {
        throw std::out_of_range("game input " + std::to_string(index) + " out of range");
    }
    // Copy first: the list may be the table's own entry.
    std::vector<InputField> copy = bindings;
    d.controller[index] = std::move(copy);
}

namespace detail {

void reset_default_mappings() {
    Defaults& d = defaults();
    d.keyboard = make_keyboard_defaults();
    d.controller = make_controller_defaults();
    d.used.store(false);
}

} // namespace detail
} // namespace veskinput
