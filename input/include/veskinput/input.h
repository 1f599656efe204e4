#pragma once
// Console controller state from the keyboard and game controllers, and
// controller rumble. The runtime calls these from game threads (poll, read,
// rumble request) and from the VI thread (rumble update).

#include <array>
#include <cstdint>

#include "veskinput/game_input.h"

namespace veskinput {

// Takes SDL's key states and modifiers, and the list of open controllers.
void poll_input();
// Fills the console button mask and stick (x right, y up, each -1..1) of
// console controller `controller`; always true.
bool get_n64_input(uint32_t controller, uint16_t* buttons, float* x, float* y);
void set_rumble(uint32_t controller, bool on);
// After each video field: ramps every active slot's level and sends it.
void update_rumble();

// The two bindings of one input, read for console controller `player`.
bool get_binding_digital_state(int player, const std::array<InputField, 2>& bindings);
float get_binding_analog_value(int player, const std::array<InputField, 2>& bindings);
bool get_controller_button(int player, int button);
// `axis_code` is +-(SDL axis + 1); the result is that half of the axis, 0..1.
float get_controller_axis(int player, int axis_code);
// A square dead zone of the "joystick_deadzone" setting, each axis alone.
void apply_stick_deadzone(float x, float y, float* out_x, float* out_y);
bool ui_captures_input();

// SDL's Alt keys in the modifier mask; Alt+Return toggles fullscreen and
// never reaches the game or the UI.
inline constexpr uint16_t alt_modifiers = 0x0300;
inline constexpr int32_t scancode_return = 40;

} // namespace veskinput
