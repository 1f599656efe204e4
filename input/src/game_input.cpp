#include "veskinput/game_input.h"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace veskinput {
namespace {

constexpr std::array<const char*, num_game_inputs> enum_names = {
    "Y_AXIS_POS", "Y_AXIS_NEG", "X_AXIS_NEG", "X_AXIS_POS", "A", "B", "Z", "L", "R", "START",
    "C_UP", "C_DOWN", "C_LEFT", "C_RIGHT", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT",
    "TOGGLE_MENU", "ACCEPT_MENU", "BACK_MENU", "APPLY_MENU", "TAB_LEFT_MENU", "TAB_RIGHT_MENU",
};

constexpr std::array<const char*, num_game_inputs> display_names = {
    "Up", "Down", "Left", "Right", "A", "B", "Z", "L", "R", "Start",
    "C Up", "C Down", "C Left", "C Right", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
    "Toggle Menu", "Accept (Menu)", "Back (Menu)", "Apply (Menu)", "Tab Left (Menu)", "Tab Right (Menu)",
};

constexpr std::array<const char*, num_game_inputs> descriptions = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "Open or close this configuration menu from in game.",
    "In the vesk interface, performs the action for the currently highlighted item. Like pressing a button, or toggling a switch.",
    "In the vesk interface, returns to the header or backs out to a previous menu.",
    "In the vesk interface, if changes are made to a configuration that requires applying your settings, this will apply the current changes.",
    "In the vesk interface, switches the active tab to the one on the left of the current tab.",
    "In the vesk interface, switches the active tab to the one on the right of the current tab.",
};

constexpr std::array<uint16_t, num_game_inputs> button_bits = {
    0, 0, 0, 0,
    0x8000, 0x4000, 0x2000, 0x0020, 0x0010, 0x1000,
    0x0008, 0x0004, 0x0002, 0x0001,
    0x0800, 0x0400, 0x0200, 0x0100,
    0, 0, 0, 0, 0, 0,
};

// Nothing adds to this; every input is listed on the controls page.
const std::unordered_set<uint32_t>& disabled_inputs() {
    static const std::unordered_set<uint32_t> set;
    return set;
}

std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

constexpr std::array<char32_t, 21> button_glyphs = {
    0x21A7, 0x21A6, 0x21A4, 0x21A5, 0x21FA, 0x21F9, 0x21FB, 0x21BA, 0x21BB, 0x2198, 0x2199,
    0x219F, 0x21A1, 0x219E, 0x21A0, 0x21E5, 0x2276, 0x2277, 0x2278, 0x2279, 0x21E7,
};

struct AxisGlyphs {
    char32_t positive;
    char32_t negative;
};
constexpr std::array<AxisGlyphs, 6> axis_glyphs = {{
    {0x21C0, 0x21BC}, {0x21C2, 0x21BE}, {0x21C1, 0x21BD},
    {0x21C3, 0x21BF}, {0x2196, 0x21DC}, {0x2197, 0x21DD},
}};

std::unordered_map<int32_t, std::string> make_keyboard_glyphs() {
    std::unordered_map<int32_t, std::string> table;
    for (int32_t i = 0; i < 26; ++i) {
        table[4 + i] = utf8(0xFF21 + i); // A..Z
    }
    for (int32_t i = 0; i < 9; ++i) {
        table[30 + i] = utf8(0xFF11 + i); // 1..9
    }
    table[39] = utf8(0xFF10); // 0
    for (int32_t i = 0; i < 12; ++i) {
        table[58 + i] = utf8(0x2460 + i);                 // F1..F12
        table[104 + i] = "F" + std::to_string(13 + i);    // F13..F24
    }
    const std::pair<int32_t, char32_t> singles[] = {
        {79, 0x23F5}, {80, 0x23F4}, {81, 0x23F7}, {82, 0x23F6},
        {40, 0x242E}, {41, 0x242F}, {42, 0x242D}, {43, 0x242B}, {44, 0x243A}, {57, 0x242C},
        {70, 0x2430}, {71, 0x2431}, {72, 0x2432}, {73, 0x2434}, {74, 0x2435}, {75, 0x2436},
        {76, 0x2437}, {77, 0x2438}, {78, 0x2439}, {83, 0x2433},
    };
    for (const auto& [scancode, cp] : singles) {
        table[scancode] = utf8(cp);
    }
    table[225] = "L" + utf8(0x2429);
    table[229] = "R" + utf8(0x2429);
    return table;
}

// Built on first use so that callers from other static initialisers are safe.
const std::unordered_map<int32_t, std::string>& keyboard_glyphs() {
    static const std::unordered_map<int32_t, std::string> table = make_keyboard_glyphs();
    return table;
}

uint32_t checked_index(GameInput input) {
    const auto index = static_cast<uint32_t>(input);
    if (index >= num_game_inputs) {
        throw std::out_of_range("game input " + std::to_string(index) + " out of range");
    }
    return index;
}

constexpr const char* unknown_text = "UNKNOWN";

} // namespace

std::string get_input_enum_name(GameInput input) { return enum_names[checked_index(input)]; }
std::string get_input_name(GameInput input) { return display_names[checked_index(input)]; }
std::string get_input_description(GameInput input) { return descriptions[checked_index(input)]; }

GameInput find_input_by_enum_name(const std::string& name) {
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        if (name == enum_names[i]) {
            return static_cast<GameInput>(i);
        }
    }
    return GameInput::COUNT;
}

bool is_input_disabled(GameInput input) {
    return disabled_inputs().contains(static_cast<uint32_t>(input));
}

bool is_input_clearable(GameInput input) {
    return input != GameInput::TOGGLE_MENU && input != GameInput::ACCEPT_MENU;
}

bool is_menu_input(GameInput input) {
    const auto index = static_cast<uint32_t>(input);
    return index >= static_cast<uint32_t>(GameInput::TOGGLE_MENU) && index < num_game_inputs;
}

uint16_t get_input_button_bit(GameInput input) {
    const auto index = static_cast<uint32_t>(input);
    return index < num_game_inputs ? button_bits[index] : 0;
}

std::string binding_display_text(const InputField& field) {
    switch (static_cast<InputType>(field.input_type)) {
    case InputType::None:
        return {};
    case InputType::Keyboard: {
        const auto& table = keyboard_glyphs();
        const auto it = table.find(field.input_id);
        return it != table.end() ? it->second : std::string(unknown_text);
    }
    case InputType::ControllerButton:
        if (field.input_id >= 0 && field.input_id < static_cast<int32_t>(button_glyphs.size())) {
            return utf8(button_glyphs[field.input_id]);
        }
        return unknown_text;
    case InputType::ControllerAxis: {
        // int64 so that the most negative id has an absolute value
        const int64_t magnitude = std::llabs(static_cast<int64_t>(field.input_id));
        if (magnitude >= 1 && magnitude <= static_cast<int64_t>(axis_glyphs.size())) {
            const AxisGlyphs& row = axis_glyphs[magnitude - 1];
            return utf8(field.input_id > 0 ? row.positive : row.negative);
        }
        return unknown_text;
    }
    }
    return unknown_text;
}

} // namespace veskinput
