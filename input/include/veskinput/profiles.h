#pragma once
// Profiles of bindings, the default bindings they start from, and the
// profiles each player uses. Process-wide tables; safe to read from any
// thread while the main and UI threads add to them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veskinput/game_input.h"

namespace veskinput {

enum class InputDevice : uint32_t {
    Controller = 0,
    Keyboard = 1,
};

inline constexpr uint64_t bindings_per_input = 2;
inline constexpr int32_t max_players = 128;

// A copy of one profile.
struct InputProfile {
    std::string key;
    std::string name;
    InputDevice device = InputDevice::Controller;
    std::array<std::array<InputField, bindings_per_input>, num_game_inputs> bindings{};
    bool custom = false;
};

// Default mappings. Reading any default freezes both tables.
// device 1 is the keyboard table, 0 the controller table; anything else is empty.
const std::vector<InputField>& get_default_mapping(int device, GameInput input);
// Replaces a controller default; throws std::runtime_error once a default was read.
void set_default_mapping(GameInput input, const std::vector<InputField>& bindings);

// Bindings. An input above 23 throws std::out_of_range. A profile index that
// names no profile, or a slot of 2 or more, reads as unbound and writes nothing.
InputField get_binding(int32_t profile, GameInput input, uint64_t slot);
void set_binding(int32_t profile, GameInput input, uint64_t slot, InputField value);
void clear_input_bindings(int32_t profile, GameInput input);
void reset_input_to_default(int32_t profile, InputDevice device, GameInput input);
// A key of a keyboard profile that another keyboard player plays with: it
// moves `holder` and stays theirs, and the player on the profile goes
// without the key in that slot while the holder plays with it. The profile
// keeps the binding.
struct KeptKey {
    GameInput input = GameInput::COUNT;
    uint64_t slot = 0;
    int32_t scancode = 0;
    int holder = -1;
    friend bool operator==(const KeptKey&, const KeptKey&) = default;
};
// The device's defaults for every input; in local multiplayer the own
// profile of a committed keyboard player after the first, played with by
// that player, gets none for the game's inputs (the menu inputs keep theirs).
// A default key another keyboard player plays with is bound all the same,
// but stays theirs: the first keyboard player on the profile goes without it
// while they play with it (see keys_left_out). Those are returned.
std::vector<KeptKey> reset_profile_to_default(int32_t profile, InputDevice device);

// Whether any binding of the profile passes `test`.
template <class Test>
bool any_binding(int32_t profile, Test test) {
    for (uint32_t input = 0; input < num_game_inputs; ++input) {
        for (uint64_t slot = 0; slot < bindings_per_input; ++slot) {
            if (test(get_binding(profile, static_cast<GameInput>(input), slot))) {
                return true;
            }
        }
    }
    return false;
}

// Profiles. Get-or-add by key; an existing profile is returned unchanged.
// Returns -1 only when the table is full.
int32_t add_profile(const std::string& key, const std::string& name, InputDevice device, bool custom);
int32_t find_profile(const std::string& key);
int32_t get_profile_count();
std::optional<InputProfile> get_profile(int32_t profile);
std::string get_profile_name(int32_t profile);          // "" for no profile
std::string get_profile_key(int32_t profile);           // "" for no profile
std::optional<InputDevice> get_profile_device(int32_t profile);
// The custom profiles of a device, in the order they were added.
std::vector<int32_t> get_profiles_for_device(InputDevice device);

std::string keyboard_mp_profile_key(int32_t player);
std::string keyboard_mp_profile_name(int32_t player);
// Made with the keyboard defaults when missing.
int32_t get_or_create_keyboard_mp_profile(int32_t player);

int32_t get_sp_keyboard_profile_index();
int32_t get_sp_controller_profile_index();

// Players 0..127; other players, and devices other than 0 and 1, are ignored
// (reads give -1).
void set_player_profile_index(int32_t player, int32_t profile, InputDevice device);
int32_t get_player_profile_index(int32_t player, InputDevice device);

} // namespace veskinput
