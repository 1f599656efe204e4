#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "internal_state.h"
#include "stable_table.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/profiles.h"

namespace veskinput {
namespace {

constexpr size_t binding_count = num_game_inputs * bindings_per_input;

// Key, name, device and custom never change once the profile is published;
// bindings are single 8-byte atomics so game threads read them whole.
struct StoredProfile {
    std::string key;
    std::string name;
    InputDevice device = InputDevice::Controller;
    bool custom = false;
    // Made by the program on its own, unchanged since: not the user's.
    std::atomic<bool> made_by_program{false};
    std::array<std::atomic<uint64_t>, binding_count> bindings{};
};

uint64_t pack(InputField field) { return std::bit_cast<uint64_t>(field); }
InputField unpack(uint64_t bits) { return std::bit_cast<InputField>(bits); }

struct ProfileTables {
    std::mutex write_mutex; // serialises adds and guards the key index and custom lists
    detail::StableTable<StoredProfile, 64, 1024> profiles;
    std::unordered_map<std::string, int32_t> key_index;
    std::vector<int32_t> custom_controller;
    std::vector<int32_t> custom_keyboard;

    std::array<std::array<std::atomic<int32_t>, 2>, max_players> player_profiles{};
    std::atomic<int32_t> sp_keyboard{-1};
    std::atomic<int32_t> sp_controller{-1};
};

ProfileTables& tables() {
    static ProfileTables instance;
    return instance;
}

uint32_t checked_input(GameInput input) {
    const auto index = static_cast<uint32_t>(input);
    if (index >= num_game_inputs) {
        throw std::out_of_range("game input " + std::to_string(index) + " out of range");
    }
    return index;
}

StoredProfile* profile_at(int32_t profile) { return tables().profiles.get(profile); }

std::atomic<uint64_t>& binding_cell(StoredProfile& p, uint32_t input, uint64_t slot) {
    return p.bindings[input * bindings_per_input + slot];
}

// A binding changed is the user's change of the profile; one stored as it
// was is none.
void store_binding(StoredProfile& p, uint32_t input, uint64_t slot, InputField value) {
    if (binding_cell(p, input, slot).exchange(pack(value), std::memory_order_relaxed) != pack(value)) {
        p.made_by_program.store(false, std::memory_order_relaxed);
    }
}

void store_defaults(StoredProfile& p, InputDevice device, uint32_t input) {
    const auto& list = get_default_mapping(static_cast<int>(device), static_cast<GameInput>(input));
    for (uint64_t slot = 0; slot < bindings_per_input; ++slot) {
        store_binding(p, input, slot, slot < list.size() ? list[slot] : InputField{});
    }
}

} // namespace

InputField get_binding(int32_t profile, GameInput input, uint64_t slot) {
    const uint32_t index = checked_input(input);
    StoredProfile* p = profile_at(profile);
    if (p == nullptr || slot >= bindings_per_input) {
        return {};
    }
    return unpack(binding_cell(*p, index, slot).load(std::memory_order_relaxed));
}

void set_binding(int32_t profile, GameInput input, uint64_t slot, InputField value) {
    const uint32_t index = checked_input(input);
    StoredProfile* p = profile_at(profile);
    if (p == nullptr || slot >= bindings_per_input) {
        return;
    }
    store_binding(*p, index, slot, value);
}

void clear_input_bindings(int32_t profile, GameInput input) {
    const uint32_t index = checked_input(input);
    if (StoredProfile* p = profile_at(profile)) {
        // A key the player let go of is nobody's to keep.
        const detail::KeyMovers before =
            p->device == InputDevice::Keyboard ? detail::key_movers() : detail::KeyMovers{};
        for (uint64_t slot = 0; slot < bindings_per_input; ++slot) {
            store_binding(*p, index, slot, InputField{});
        }
        if (p->device == InputDevice::Keyboard) {
            detail::keep_key_movers(before);
        }
    }
}

void reset_input_to_default(int32_t profile, InputDevice device, GameInput input) {
    const uint32_t index = checked_input(input);
    if (StoredProfile* p = profile_at(profile)) {
        if (device != InputDevice::Keyboard) {
            store_defaults(*p, device, index);
            return;
        }
        // A default key another keyboard player plays with stays theirs.
        const detail::KeyMovers before = detail::key_movers();
        store_defaults(*p, device, index);
        detail::keep_key_movers(before);
    }
}

namespace {

// The first committed keyboard player who plays with the profile, and
// whether a keyboard player comes before them; -1 in single-player mode or
// when nobody does.
int keyboard_player_of(int32_t profile, bool& further) {
    further = false;
    if (is_single_player_mode()) {
        return -1;
    }
    const auto count = static_cast<int>(std::min<uint64_t>(get_assigned_player_count(), max_player_slots));
    for (int n = 0; n < count; ++n) {
        if (get_player_device_kind(n, false) != 1) {
            continue;
        }
        if (get_player_profile_index(n, InputDevice::Keyboard) == profile) {
            return n;
        }
        further = true;
    }
    return -1;
}

} // namespace

std::vector<KeptKey> reset_profile_to_default(int32_t profile, InputDevice device) {
    StoredProfile* p = profile_at(profile);
    if (p == nullptr) {
        return {};
    }
    // One keyboard, several players: a further player's own profile starts
    // again with no keys for the game (its default keys move an earlier
    // player). Any other profile (the single player's, another player's own,
    // a custom one) may serve elsewhere too and gets the defaults, but a key
    // another keyboard player plays with stays theirs: the player on the
    // profile goes without it while they do, the profile keeps it. The menu
    // inputs keep their keys in every profile.
    bool further = false;
    const bool keyboard = device == InputDevice::Keyboard;
    const int player = keyboard ? keyboard_player_of(profile, further) : -1;
    const bool keyless = player >= 0 && further && p->key == keyboard_mp_profile_key(player);
    const detail::KeyMovers before = keyboard ? detail::key_movers() : detail::KeyMovers{};
    for (uint32_t input = 0; input < num_game_inputs; ++input) {
        const auto game_input = static_cast<GameInput>(input);
        const auto& list = get_default_mapping(static_cast<int>(device), game_input);
        const bool none = keyless && !is_menu_input(game_input);
        for (uint64_t slot = 0; slot < bindings_per_input; ++slot) {
            store_binding(*p, input, slot, !none && slot < list.size() ? list[slot] : InputField{});
        }
    }
    if (!keyboard) {
        return {};
    }
    detail::keep_key_movers(before);
    return player >= 0 ? keys_left_out(player) : std::vector<KeptKey>{};
}

namespace {

// Get-or-add; a profile added here starts with the defaults of its device
// when `with_defaults`, filled before any reader can see it.
int32_t add_or_find_profile(const std::string& key, const std::string& name, InputDevice device, bool custom,
                            bool with_defaults) {
    ProfileTables& t = tables();
    std::lock_guard lock(t.write_mutex);
    if (const auto it = t.key_index.find(key); it != t.key_index.end()) {
        return it->second;
    }
    StoredProfile* slot = t.profiles.next_slot();
    if (slot == nullptr) {
        return -1;
    }
    slot->key = key;
    slot->name = name;
    slot->device = device;
    slot->custom = custom;
    slot->made_by_program.store(false, std::memory_order_relaxed);
    for (auto& cell : slot->bindings) {
        cell.store(0, std::memory_order_relaxed);
    }
    if (with_defaults) {
        for (uint32_t input = 0; input < num_game_inputs; ++input) {
            store_defaults(*slot, device, input);
        }
    }
    const auto index = static_cast<int32_t>(t.profiles.publish());
    t.key_index.emplace(key, index);
    if (custom) {
        if (device == InputDevice::Controller) {
            t.custom_controller.push_back(index);
        } else if (device == InputDevice::Keyboard) {
            t.custom_keyboard.push_back(index);
        }
    }
    return index;
}

} // namespace

int32_t add_profile(const std::string& key, const std::string& name, InputDevice device, bool custom) {
    return add_or_find_profile(key, name, device, custom, false);
}

int32_t find_profile(const std::string& key) {
    ProfileTables& t = tables();
    std::lock_guard lock(t.write_mutex);
    const auto it = t.key_index.find(key);
    return it != t.key_index.end() ? it->second : -1;
}

int32_t get_profile_count() { return static_cast<int32_t>(tables().profiles.size()); }

std::optional<InputProfile> get_profile(int32_t profile) {
    const StoredProfile* p = profile_at(profile);
    if (p == nullptr) {
        return std::nullopt;
    }
    InputProfile out;
    out.key = p->key;
    out.name = p->name;
    out.device = p->device;
    out.custom = p->custom;
    for (uint32_t input = 0; input < num_game_inputs; ++input) {
        for (uint64_t slot = 0; slot < bindings_per_input; ++slot) {
            out.bindings[input][slot] = unpack(p->bindings[input * bindings_per_input + slot].load(std::memory_order_relaxed));
        }
    }
    return out;
}

std::string get_profile_name(int32_t profile) {
    const StoredProfile* p = profile_at(profile);
    return p != nullptr ? p->name : std::string();
}

std::string get_profile_key(int32_t profile) {
    const StoredProfile* p = profile_at(profile);
    return p != nullptr ? p->key : std::string();
}

std::optional<InputDevice> get_profile_device(int32_t profile) {
    const StoredProfile* p = profile_at(profile);
    if (p == nullptr) {
        return std::nullopt;
    }
    return p->device;
}

std::vector<int32_t> get_profiles_for_device(InputDevice device) {
    ProfileTables& t = tables();
    std::lock_guard lock(t.write_mutex);
    switch (device) {
    case InputDevice::Controller:
        return t.custom_controller;
    case InputDevice::Keyboard:
        return t.custom_keyboard;
    }
    return {};
}

std::string keyboard_mp_profile_key(int32_t player) {
    return "keyboard_mp_player_" + std::to_string(player);
}

std::string keyboard_mp_profile_name(int32_t player) {
    return "Keyboard (Player " + std::to_string(static_cast<int64_t>(player) + 1) + ")";
}

int32_t get_or_create_keyboard_mp_profile(int32_t player) {
    // A keyboard player plays from the start; players who share the keyboard
    // rebind theirs. One that exists keeps its bindings.
    return add_or_find_profile(keyboard_mp_profile_key(player), keyboard_mp_profile_name(player),
                               InputDevice::Keyboard, false, true);
}

int32_t get_sp_keyboard_profile_index() { return tables().sp_keyboard.load(std::memory_order_acquire); }
int32_t get_sp_controller_profile_index() { return tables().sp_controller.load(std::memory_order_acquire); }

void set_player_profile_index(int32_t player, int32_t profile, InputDevice device) {
    const auto d = static_cast<uint32_t>(device);
    if (player < 0 || player >= max_players || d > 1) {
        return;
    }
    tables().player_profiles[player][d].store(profile, std::memory_order_release);
}

int32_t get_player_profile_index(int32_t player, InputDevice device) {
    const auto d = static_cast<uint32_t>(device);
    if (player < 0 || player >= max_players || d > 1) {
        return -1;
    }
    return tables().player_profiles[player][d].load(std::memory_order_acquire);
}

namespace detail {

void mark_made_by_program(int32_t profile) {
    if (StoredProfile* p = profile_at(profile)) {
        p->made_by_program.store(true, std::memory_order_relaxed);
    }
}

bool made_by_program(int32_t profile) {
    const StoredProfile* p = profile_at(profile);
    return p != nullptr && p->made_by_program.load(std::memory_order_relaxed);
}

void set_sp_profile_indices(int32_t keyboard, int32_t controller) {
    tables().sp_keyboard.store(keyboard, std::memory_order_release);
    tables().sp_controller.store(controller, std::memory_order_release);
}

void reset_profiles() {
    ProfileTables& t = tables();
    std::lock_guard lock(t.write_mutex);
    t.profiles.clear();
    t.key_index.clear();
    t.custom_controller.clear();
    t.custom_keyboard.clear();
    for (auto& pair : t.player_profiles) {
        for (auto& index : pair) {
            index.store(0);
        }
    }
    t.sp_keyboard.store(-1);
    t.sp_controller.store(-1);
}

} // namespace detail
} // namespace veskinput
