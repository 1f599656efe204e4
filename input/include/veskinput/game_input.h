#pragma once
// The 24 bindable game inputs, their static facts and the binding record.

#include <cstdint>
#include <string>

namespace veskinput {

enum class GameInput : uint32_t {
    Y_AXIS_POS = 0,
    Y_AXIS_NEG,
    X_AXIS_NEG,
    X_AXIS_POS,
    A,
    B,
    Z,
    L,
    R,
    START,
    C_UP,
    C_DOWN,
    C_LEFT,
    C_RIGHT,
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT,
    TOGGLE_MENU,
    ACCEPT_MENU,
    BACK_MENU,
    APPLY_MENU,
    TAB_LEFT_MENU,
    TAB_RIGHT_MENU,
    COUNT
};

inline constexpr uint32_t num_game_inputs = static_cast<uint32_t>(GameInput::COUNT);

enum class InputType : uint32_t {
    None = 0,
    Keyboard = 1,             // id: SDL scancode
    // 2 is never made; it reads as never pressed
    ControllerButton = 3,     // id: SDL game-controller button 0..20
    ControllerAxis = 4,       // id: +-(SDL axis + 1), the sign picks the half
};

// One binding. All-zero is unbound; copied and stored as one 8-byte value.
struct InputField {
    uint32_t input_type = 0;
    int32_t input_id = 0;

    constexpr InputField() = default;
    constexpr InputField(uint32_t type, int32_t id) : input_type(type), input_id(id) {}
    constexpr InputField(InputType type, int32_t id) : input_type(static_cast<uint32_t>(type)), input_id(id) {}

    constexpr bool is_unbound() const { return input_type == 0 && input_id == 0; }
    friend constexpr bool operator==(const InputField&, const InputField&) = default;
};
static_assert(sizeof(InputField) == 8);

// These three throw std::out_of_range for an input of 24 or more.
std::string get_input_enum_name(GameInput input);
std::string get_input_name(GameInput input);
std::string get_input_description(GameInput input);

// The input whose enumerator name is `name`, or COUNT when there is none.
GameInput find_input_by_enum_name(const std::string& name);

bool is_input_disabled(GameInput input);
bool is_input_clearable(GameInput input);
bool is_menu_input(GameInput input);

// The input's bit in the console's 16-bit button mask; 0 for the stick
// directions, the menu inputs and anything out of range.
uint16_t get_input_button_bit(GameInput input);

// UTF-8 text of the glyph font for a binding; "" unbound, "UNKNOWN" when no glyph.
std::string binding_display_text(const InputField& field);

} // namespace veskinput
