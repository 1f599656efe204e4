#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "internal_state.h"
#include "player_slots.h"
#include "ui_services.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/profiles.h"
#include "nuvoline/time.h"

namespace veskinput {
namespace {

constexpr int32_t scancode_escape = 41;
constexpr int32_t scancode_arrow_first = 79;
constexpr int32_t scancode_arrow_last = 82;
constexpr uint8_t dpad_first = SDL_CONTROLLER_BUTTON_DPAD_UP;    // 11
constexpr uint8_t dpad_last = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;  // 14

std::atomic<bool> assignment_active{false};
std::atomic<bool> refresh_pending{false};

// The presses that gave a device to a player, while they are held: their
// repeats and their release belong to that join. Main thread only.
struct HeldJoins {
    int32_t key = -1; // scancode
    std::vector<std::pair<int32_t, uint8_t>> buttons; // (joystick instance, button)
};
HeldJoins held_joins;

uint64_t now() { return static_cast<uint64_t>(nuvoline::nanos_since_start()); }

// The capture is written by the main thread and the controls page on the UI
// thread; one small lock keeps its target whole.
struct Scan {
    bool scanning = false;
    bool just_finished = false;
    int player = -1;
    GameInput input = GameInput::COUNT;
    int slot = -1;
    int device = 2;
};

std::mutex scan_mutex;
Scan scan;
RefusedKey refused_key; // under scan_mutex

Scan scan_copy() {
    std::lock_guard lock(scan_mutex);
    return scan;
}

void reset_target_locked() {
    scan.scanning = false;
    scan.player = -1;
    scan.input = GameInput::COUNT;
    scan.slot = -1;
    scan.device = 2;
    scan.just_finished = true;
}

// A button bound to Toggle Menu in player 1's pad profile, the one that
// turns pad buttons into menu keys and cancels captures.
bool is_menu_toggle_button(uint8_t button) {
    const int32_t menu_profile = get_player_profile_index(0, InputDevice::Controller);
    for (uint64_t slot = 0; slot < bindings_per_input; ++slot) {
        const InputField bound = get_binding(menu_profile, GameInput::TOGGLE_MENU, slot);
        if (bound.input_type != static_cast<uint32_t>(InputType::None) && bound.input_id == button) {
            return true;
        }
    }
    return false;
}

bool blocks_dpad_and_axes(GameInput input) {
    return input == GameInput::TOGGLE_MENU || input == GameInput::ACCEPT_MENU || input == GameInput::APPLY_MENU;
}

// The working entry holding this controller, or -1. All 128 are searched.
int find_working_controller(SDL_GameController* controller) {
    for (int n = 0; n < static_cast<int>(max_player_slots); ++n) {
        if (detail::working_list().read(static_cast<uint64_t>(n)).slot.controller == controller) {
            return n;
        }
    }
    return -1;
}

// The players' own picks. The controls page and the controls file's reader
// write them, commits and the file's writer read them; a save may run beside
// a pick, hence the lock.
struct Choices {
    std::mutex mutex;
    std::map<int, int32_t> keyboard;                                     // player -> profile
    std::map<std::pair<int, uint64_t>, PlayerProfileChoice> controller; // (player, identity key)
};

Choices& choices() {
    static Choices c;
    return c;
}

int32_t kept_keyboard_choice(int player) {
    Choices& c = choices();
    std::lock_guard lock(c.mutex);
    const auto it = c.keyboard.find(player);
    return it != c.keyboard.end() ? it->second : -1;
}

int32_t kept_controller_choice(int player, uint64_t key) {
    Choices& c = choices();
    std::lock_guard lock(c.mutex);
    const auto it = c.controller.find({player, key});
    return it != c.controller.end() ? it->second.profile : -1;
}

// Another committed player plays with a controller of this identity (also
// one that is away).
bool identity_shared(int player, uint64_t key) {
    const auto count = static_cast<int>(std::min<uint64_t>(get_assigned_player_count(), max_player_slots));
    for (int n = 0; n < count; ++n) {
        if (n != player && get_player_controller_identity(n, false).key == key) {
            return true;
        }
    }
    return false;
}

// Bound to an input the game reads; the keyboard's menu inputs move nothing.
bool binds_key_for_game(int32_t profile, int32_t scancode) {
    const InputField wanted{InputType::Keyboard, scancode};
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        if (is_menu_input(input)) {
            continue;
        }
        for (uint64_t slot = 0; slot < bindings_per_input; ++slot) {
            if (get_binding(profile, input, slot) == wanted) {
                return true;
            }
        }
    }
    return false;
}

int committed_count() { return static_cast<int>(std::min<uint64_t>(get_assigned_player_count(), max_player_slots)); }

bool plays_keyboard(int player) { return get_player_device_kind(player, false) == 1; }

// No key for the game: the menu inputs move nobody.
bool holds_no_game_binding(int32_t profile) {
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        for (uint64_t slot = 0; slot < bindings_per_input && !is_menu_input(input); ++slot) {
            if (!get_binding(profile, input, slot).is_unbound()) {
                return false;
            }
        }
    }
    return true;
}

// One keyboard, several players: the first plays with the keyboard's keys
// (also when its profile, an older version's, holds none: true, and the
// caller gives them once every player has their profile); a further one's
// profile made now starts with no keys for the game until they are bound,
// its menu inputs keeping theirs. One that existed keeps its keys: reading
// lets an earlier player's keys move that player only.
bool share_no_keys(int32_t own, bool made_now, const std::vector<int32_t>& earlier) {
    if (own < 0) {
        return false;
    }
    if (earlier.empty()) {
        return holds_no_game_binding(own);
    }
    if (made_now) {
        for (uint32_t i = 0; i < num_game_inputs; ++i) {
            if (!is_menu_input(static_cast<GameInput>(i))) {
                clear_input_bindings(own, static_cast<GameInput>(i));
            }
        }
    }
    return false;
}

// The profile's game-key slots holding a key that `holder_of` (scancode ->
// player, or -1) gives another player.
template <class HolderOf>
std::vector<KeptKey> game_keys_held(int32_t profile, HolderOf holder_of) {
    std::vector<KeptKey> kept;
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        for (uint64_t slot = 0; slot < bindings_per_input && !is_menu_input(input); ++slot) {
            const InputField bound = get_binding(profile, input, slot);
            if (bound.input_type != static_cast<uint32_t>(InputType::Keyboard)) {
                continue;
            }
            if (const int holder = holder_of(bound.input_id); holder >= 0) {
                kept.push_back({input, slot, bound.input_id, holder});
            }
        }
    }
    return kept;
}

int32_t keyboard_profile_of(int player) { return get_player_profile_index(player, InputDevice::Keyboard); }

// An earlier committed keyboard player plays with the player's very
// profile: all its keys are that one's.
bool shares_earlier_profile(int player) {
    const int32_t profile = keyboard_profile_of(player);
    for (int n = 0; n < player; ++n) {
        if (plays_keyboard(n) && keyboard_profile_of(n) == profile) {
            return true;
        }
    }
    return false;
}

// The committed keyboard player can play with the key: their own profile
// (no earlier player's) binds it for the game.
bool can_hold(int player, int32_t scancode) {
    return player >= 0 && player < committed_count() && plays_keyboard(player) && !shares_earlier_profile(player) &&
           binds_key_for_game(keyboard_profile_of(player), scancode);
}

// Who keeps a key two keyboard players' profiles bind: the one it moved
// when the other took it up (a pick, a reset, a capture, a commit), for as
// long as they can hold it. Kept in the controls file, so that a start
// goes on as the last session left it. Game threads read it beside the main
// and UI threads' writes.
struct HeldKeys {
    std::mutex mutex;
    std::map<int32_t, int> holder; // scancode -> player
};

HeldKeys& held_keys() {
    static HeldKeys h;
    return h;
}

// The rule for who plays with a key: its holder while they can hold it,
// else the first committed keyboard player who can. `recorded` is the
// key's holder, or -1.
int mover_given(int32_t scancode, int recorded) {
    if (can_hold(recorded, scancode)) {
        return recorded;
    }
    const int count = committed_count();
    for (int n = 0; n < count; ++n) {
        if (can_hold(n, scancode)) {
            return n;
        }
    }
    return -1;
}

int recorded_holder(int32_t scancode) {
    HeldKeys& h = held_keys();
    std::lock_guard lock(h.mutex);
    const auto it = h.holder.find(scancode);
    return it != h.holder.end() ? it->second : -1;
}

int mover_of(int32_t scancode) { return mover_given(scancode, recorded_holder(scancode)); }

// The scancodes the committed keyboard players' profiles bind for the game.
std::set<int32_t> keys_bound_by_players() {
    std::set<int32_t> keys;
    const int count = committed_count();
    for (int n = 0; n < count; ++n) {
        if (!plays_keyboard(n)) {
            continue;
        }
        const int32_t profile = keyboard_profile_of(n);
        for (uint32_t i = 0; i < num_game_inputs; ++i) {
            const auto input = static_cast<GameInput>(i);
            for (uint64_t slot = 0; slot < bindings_per_input && !is_menu_input(input); ++slot) {
                const InputField bound = get_binding(profile, input, slot);
                if (bound.input_type == static_cast<uint32_t>(InputType::Keyboard)) {
                    keys.insert(bound.input_id);
                }
            }
        }
    }
    return keys;
}

} // namespace

// ---- Player assignment ------------------------------------------------------

void start_player_assignment() {
    detail::working_list().clear();
    assignment_active = true;
}

void end_player_assignment() {
    assignment_active = false;
    refresh_pending = true;
}

namespace {

bool is_controller_profile(int32_t profile) { return get_profile_device(profile) == InputDevice::Controller; }

// The controller profile a pad player plays with, whether the pad is here
// or away: the player's own pick while another committed player has a pad
// of the same identity (the record serves both), else the one the
// identity's record holds; else what the player had, when it is a
// controller profile; else the pad's own, made as for a pad plugged in.
int32_t pad_player_profile(int player, const ControllerInfo& identity) {
    int32_t profile = -1;
    if (identity.key != 0 && identity_shared(player, identity.key)) {
        profile = kept_controller_choice(player, identity.key);
    }
    if (!is_controller_profile(profile) && identity.key != 0) {
        const std::optional<ControllerRecord> record = get_controller_record(find_controller_record(identity));
        profile = record ? record->profile : -1;
    }
    if (is_controller_profile(profile)) {
        return profile;
    }
    const int32_t had = get_player_profile_index(player, InputDevice::Controller);
    if (is_controller_profile(had)) {
        return had;
    }
    return identity.key != 0 ? detail::give_own_record(identity) : get_sp_controller_profile_index();
}

} // namespace

void commit_player_assignment() {
    assignment_active = false;
    // Who played with which key goes on with the players now committed.
    const detail::KeyMovers before = detail::key_movers();
    detail::committed_list().copy_from(detail::working_list());
    const uint64_t count = get_assigned_player_count();
    std::vector<int32_t> keyboard_profiles; // of the keyboard players before
    int32_t refill = -1;                     // the first keyboard player's own, holding no key
    for (uint64_t i = 0; i < count && i < max_player_slots; ++i) {
        const int player = static_cast<int>(i);
        const PlayerDeviceSlot entry = get_player_device_entry(player, false);
        if (entry.controller != nullptr || is_player_controller_away(player, false)) {
            // Also a pad that went before the commit: its player plays with
            // it once it is back.
            const int32_t profile = pad_player_profile(player, get_player_controller_identity(player, false));
            if (profile >= 0) {
                set_player_profile_index(player, profile, InputDevice::Controller);
            }
        } else if (entry.keyboard) {
            // Made for every keyboard player, so that the card offers it; a
            // player who picked another keeps that one.
            const bool made_now = find_profile(keyboard_mp_profile_key(player)) < 0;
            const int32_t own = get_or_create_keyboard_mp_profile(player);
            const int32_t chosen = kept_keyboard_choice(player);
            if (chosen < 0 && share_no_keys(own, made_now, keyboard_profiles)) {
                refill = own;
            }
            if (made_now) {
                detail::mark_made_by_program(own);
            }
            const int32_t profile = chosen >= 0 ? chosen : own;
            keyboard_profiles.push_back(profile);
            set_player_profile_index(player, profile, InputDevice::Keyboard);
        }
    }
    if (refill >= 0) {
        reset_profile_to_default(refill, InputDevice::Keyboard);
    }
    detail::keep_key_movers(before);
    // Last: the main thread's next pass closes the screen and shows the
    // controls page what was committed.
    refresh_pending = true;
}

void assign_keyboard_to_next_player() {
    detail::working_list().append(PlayerDeviceSlot{nullptr, true, now()});
}

bool is_player_assignment_active() { return assignment_active; }
bool is_waiting_for_players() { return assignment_active && detail::working_list().count() == 0; }
bool working_assignment_complete() { return detail::working_list().count() >= 1; }
bool all_players_assigned() { return get_assigned_player_count() >= 1; }

bool is_next_player_to_assign(int n) {
    return assignment_active && n >= 0 && static_cast<uint64_t>(n) == detail::working_list().count();
}

uint64_t get_player_assignment_age(int n) {
    if (n < 0 || static_cast<uint64_t>(n) >= max_player_slots) {
        return 0;
    }
    const auto snapshot = detail::working_list().read(static_cast<uint64_t>(n));
    if (static_cast<uint64_t>(n) >= snapshot.count) {
        return 0;
    }
    return now() - snapshot.slot.time;
}

bool is_keyboard_assigned() {
    for (uint64_t n = 0; n < max_player_slots; ++n) {
        if (detail::working_list().read(n).slot.keyboard) {
            return true;
        }
    }
    return false;
}

void handle_assignment_event(const SDL_Event& event) {
    if (detail::close_ended_assignment()) {
        return;
    }
    if (!assignment_active) {
        return;
    }
    if (detail::assignment_takes(event) || event.type == SDL_QUIT) {
        // Left as "Keep players" leaves it: the players as they were, and the
        // window closes on the next pass. A quit question (the game runs)
        // needs the keys and pads a waiting assignment would take.
        end_player_assignment();
        return;
    }
    detail::AssignmentList& working = detail::working_list();
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        SDL_GameController* controller = get_controller_by_instance(event.cbutton.which);
        if (controller == nullptr) {
            return; // no open controller: nothing to give a player
        }
        const int found = find_working_controller(controller);
        if (found >= 0) {
            working.set_time(static_cast<uint64_t>(found), now());
        } else if (working.append(PlayerDeviceSlot{controller, false, now()})) {
            held_joins.buttons.emplace_back(event.cbutton.which, event.cbutton.button);
        }
    } else if (event.type == SDL_KEYDOWN) {
        const int32_t scancode = event.key.keysym.scancode;
        if (scancode >= scancode_arrow_first && scancode <= scancode_arrow_last) {
            return;
        }
        if (!is_keyboard_assigned()) {
            if (working.append(PlayerDeviceSlot{nullptr, true, now()})) {
                held_joins.key = scancode;
            }
            return;
        }
        const uint64_t t = now();
        for (uint64_t n = 0; n < working.count(); ++n) {
            const auto snapshot = working.read(n);
            if (snapshot.slot.keyboard && snapshot.slot.controller == nullptr) {
                working.set_time(n, t);
            }
        }
    }
}

// ---- Players' profile choices ----------------------------------------------

bool choose_player_profile(int player, int32_t profile, std::vector<KeptKey>* kept) {
    if (player < 0 || player >= max_players) {
        return false;
    }
    int kind = get_player_device_kind(player, false);
    if (kind == 2 && is_player_controller_away(player, false)) {
        kind = 0; // chosen for the controller the player waits for
    }
    if (kind != 0 && kind != 1) {
        return false;
    }
    const InputDevice device = kind == 0 ? InputDevice::Controller : InputDevice::Keyboard;
    if (kept != nullptr) {
        kept->clear();
    }
    // A player plays with a profile of their device only.
    if (get_profile_device(profile) != device) {
        return false;
    }
    if (device == InputDevice::Keyboard) {
        // Another keyboard player's keys stay theirs: the player goes without
        // them while that player plays with them, and the profile keeps them
        // (it may serve elsewhere: the single player, another session). Keys
        // of a player on that very profile could not stay: the pick is
        // refused.
        if (keyboard_player_losing_keys(player, profile) >= 0) {
            return false;
        }
        const detail::KeyMovers before = detail::key_movers();
        set_player_profile_index(player, profile, device);
        detail::keep_key_movers(before);
        keep_player_profile_choice({player, device, {}, profile});
        if (kept != nullptr) {
            *kept = keys_left_out(player);
        }
        return true;
    }
    set_player_profile_index(player, profile, device);
    const ControllerInfo identity = get_player_controller_identity(player, false);
    if (identity.key == 0) {
        return true;
    }
    // Kept for the player also while the identity is theirs alone: should a
    // pad of the same model join them later, this stays their pick.
    keep_player_profile_choice({player, device, identity, profile});
    if (!identity_shared(player, identity.key)) {
        get_controller_record_index(identity, profile);
    }
    return true;
}

std::vector<PlayerProfileChoice> get_player_profile_choices() {
    Choices& c = choices();
    std::lock_guard lock(c.mutex);
    std::vector<PlayerProfileChoice> out;
    for (const auto& [player, profile] : c.keyboard) {
        out.push_back({player, InputDevice::Keyboard, {}, profile});
    }
    for (const auto& [where, choice] : c.controller) {
        out.push_back(choice);
    }
    return out;
}

void keep_player_profile_choice(const PlayerProfileChoice& choice) {
    // A pick is of a profile of the device it is for.
    if (choice.player < 0 || choice.player >= max_players || get_profile_device(choice.profile) != choice.device) {
        return;
    }
    Choices& c = choices();
    std::lock_guard lock(c.mutex);
    if (choice.device == InputDevice::Keyboard) {
        c.keyboard[choice.player] = choice.profile;
        return;
    }
    if (choice.identity.key == 0) {
        return;
    }
    const std::pair<int, uint64_t> where{choice.player, choice.identity.key};
    if (const auto it = c.controller.find(where); it != c.controller.end()) {
        it->second = choice;
    } else if (c.controller.size() < max_controller_profile_choices) {
        c.controller.emplace(where, choice);
    }
}

// ---- One keyboard, several players -----------------------------------------

int keyboard_player_moved_by(int32_t scancode) {
    if (is_single_player_mode()) {
        return -1;
    }
    return mover_of(scancode);
}

int keyboard_player_holding(int player, int32_t scancode) {
    if (is_single_player_mode()) {
        return -1;
    }
    // On an earlier player's very profile every key is theirs.
    if (const int earlier = earlier_keyboard_player_on(player, keyboard_profile_of(player)); earlier >= 0) {
        return earlier;
    }
    const int moves = mover_of(scancode);
    return moves != player ? moves : -1;
}

bool keys_move_player(int player) {
    if (player < 0 || player >= committed_count() || !plays_keyboard(player)) {
        return false;
    }
    const int32_t profile = get_player_profile_index(player, InputDevice::Keyboard);
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        for (uint64_t slot = 0; slot < bindings_per_input && !is_menu_input(input); ++slot) {
            const InputField bound = get_binding(profile, input, slot);
            if (bound.input_type == static_cast<uint32_t>(InputType::Keyboard) &&
                keyboard_player_moved_by(bound.input_id) == player) {
                return true;
            }
        }
    }
    return false;
}

int earlier_keyboard_player_on(int player, int32_t profile) {
    if (is_single_player_mode()) {
        return -1;
    }
    const int count = std::min(player, committed_count());
    for (int n = 0; n < count; ++n) {
        if (plays_keyboard(n) && get_player_profile_index(n, InputDevice::Keyboard) == profile) {
            return n;
        }
    }
    return -1;
}

int keyboard_player_sharing_profile(int player) {
    if (player < 0 || player >= committed_count() || !plays_keyboard(player)) {
        return -1;
    }
    return earlier_keyboard_player_on(player, get_player_profile_index(player, InputDevice::Keyboard));
}

std::vector<KeptKey> keys_left_out(int player) {
    if (is_single_player_mode() || player < 0 || player >= committed_count() || !plays_keyboard(player) ||
        shares_earlier_profile(player)) {
        return {};
    }
    return game_keys_held(keyboard_profile_of(player), [player](int32_t scancode) {
        const int moves = mover_of(scancode);
        return moves != player ? moves : -1;
    });
}

int keyboard_player_losing_keys(int player, int32_t profile) {
    if (is_single_player_mode() || !plays_keyboard(player)) {
        return -1;
    }
    // The first other keyboard player on the profile: a later one would
    // then play on this player's very profile, every key of it this one's.
    int first = -1;
    const int count = committed_count();
    for (int n = 0; n < count && first < 0; ++n) {
        if (n != player && plays_keyboard(n) && keyboard_profile_of(n) == profile) {
            first = n;
        }
    }
    return first > player && keys_move_player(first) ? first : -1;
}

std::vector<HeldKey> get_held_keys() {
    HeldKeys& h = held_keys();
    std::lock_guard lock(h.mutex);
    std::vector<HeldKey> out;
    for (const auto& [scancode, player] : h.holder) {
        out.push_back({scancode, player});
    }
    return out;
}

void keep_held_key(const HeldKey& key) {
    if (key.scancode < 0 || key.scancode >= max_held_scancode || key.player < 0 || key.player >= max_players) {
        return;
    }
    HeldKeys& h = held_keys();
    std::lock_guard lock(h.mutex);
    h.holder[key.scancode] = key.player;
}

namespace detail {

void settle_pad_player_profile(int player) {
    if (!is_controller_profile(get_player_profile_index(player, InputDevice::Controller))) {
        const int32_t profile = pad_player_profile(player, get_player_controller_identity(player, false));
        if (profile >= 0) {
            set_player_profile_index(player, profile, InputDevice::Controller);
        }
    }
}

KeyMovers key_movers() {
    KeyMovers out;
    if (is_single_player_mode()) {
        return out;
    }
    for (const int32_t scancode : keys_bound_by_players()) {
        out.emplace(scancode, mover_of(scancode));
    }
    return out;
}

void keep_key_movers(const KeyMovers& before) {
    // Nobody plays yet (a start before its first commit): what the controls
    // file holds waits for the players.
    if (is_single_player_mode() || committed_count() == 0) {
        return;
    }
    HeldKeys& h = held_keys();
    std::lock_guard lock(h.mutex);
    for (const auto& [scancode, was] : before) {
        const auto it = h.holder.find(scancode);
        const int recorded = it != h.holder.end() ? it->second : -1;
        if (was >= 0 && mover_given(scancode, recorded) != was && can_hold(was, scancode)) {
            h.holder[scancode] = was;
        }
    }
    // A holder who no longer can hold their key (they left it, or the
    // players) has let it go for good.
    std::erase_if(h.holder, [](const auto& held) { return !can_hold(held.second, held.first); });
}

} // namespace detail

// ---- Binding capture --------------------------------------------------------

void start_scanning_input(int player, GameInput input, int slot, int device) {
    std::lock_guard lock(scan_mutex);
    scan.scanning = true;
    scan.just_finished = false;
    scan.player = player;
    scan.input = input;
    scan.slot = slot;
    scan.device = device;
}

void stop_scanning_input() {
    std::lock_guard lock(scan_mutex);
    reset_target_locked();
}

bool is_scanning_input() { return scan_copy().scanning; }
bool is_capturing_input() { return is_waiting_for_players() || is_scanning_input(); }
int get_scanning_device() { return scan_copy().device; }
GameInput get_scanning_input() { return scan_copy().input; }

bool is_scanned_controller(int32_t instance_id) {
    const Scan s = scan_copy();
    if (s.device != static_cast<int>(InputDevice::Controller)) {
        return false;
    }
    if (is_single_player_mode()) {
        return true;
    }
    SDL_GameController* controller = get_player_device_entry(s.player, false).controller;
    if (controller == nullptr) {
        return false;
    }
    std::lock_guard lock(controller_mutex());
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == instance_id;
}

bool commit_scanned_input(InputField binding) {
    std::lock_guard lock(scan_mutex);
    // A key another keyboard player holds would move that player, or stop
    // moving them: it stays theirs, and the player is told whose it is.
    if (scan.device == static_cast<int>(InputDevice::Keyboard) &&
        binding.input_type == static_cast<uint32_t>(InputType::Keyboard) && scan.input < GameInput::COUNT &&
        !is_menu_input(scan.input) && plays_keyboard(scan.player)) {
        const int holder = keyboard_player_holding(scan.player, binding.input_id);
        if (holder >= 0) {
            refused_key = RefusedKey{holder, binding.input_id, refused_key.count + 1};
            return false;
        }
    }
    if (scan.device == 0 || scan.device == 1) {
        const auto device = static_cast<InputDevice>(scan.device);
        const int32_t profile = get_player_profile_index(scan.player, device);
        // Slots outside 0..1, a missing profile and one of another device
        // store nothing.
        if (scan.slot >= 0 && scan.input < GameInput::COUNT && get_profile_device(profile) == device) {
            const detail::KeyMovers before = detail::key_movers();
            set_binding(profile, scan.input, static_cast<uint64_t>(scan.slot), binding);
            detail::keep_key_movers(before);
        }
    }
    reset_target_locked();
    return true;
}

RefusedKey last_refused_key() {
    std::lock_guard lock(scan_mutex);
    return refused_key;
}

bool scan_just_finished() { return scan_copy().just_finished; }

void clear_scan_just_finished() {
    std::lock_guard lock(scan_mutex);
    scan.just_finished = false;
}

void scan_controller_button(uint8_t button) {
    if (is_menu_toggle_button(button)) {
        stop_scanning_input();
        return;
    }
    if (blocks_dpad_and_axes(get_scanning_input()) && button >= dpad_first && button <= dpad_last) {
        return;
    }
    commit_scanned_input(InputField{InputType::ControllerButton, button});
}

void scan_controller_axis(uint8_t axis, int16_t value) {
    if (blocks_dpad_and_axes(get_scanning_input())) {
        return;
    }
    const float v = static_cast<float>(value) * 0x1p-15f;
    if (v <= 0.5f && v >= -0.5f) {
        return;
    }
    // The UI takes the axis as already deflected, so this motion does not
    // also move the focus.
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    user.user.code = axis;
    veskui::queue_event(user);
    const int32_t id = axis + 1;
    commit_scanned_input(InputField{InputType::ControllerAxis, v > 0.5f ? id : -id});
}

namespace detail {

bool assignment_takes(const SDL_Event& event) {
    if (!assignment_active) {
        return false;
    }
    if (event.type == SDL_KEYDOWN) {
        return event.key.keysym.scancode == scancode_escape;
    }
    return event.type == SDL_CONTROLLERBUTTONDOWN && is_menu_toggle_button(event.cbutton.button);
}

bool assignment_claims(const SDL_Event& event) {
    if (!assignment_active || assignment_takes(event) || detail::working_list().count() >= max_player_slots) {
        return false;
    }
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        SDL_GameController* controller = get_controller_by_instance(event.cbutton.which);
        return controller != nullptr && find_working_controller(controller) < 0;
    }
    if (event.type == SDL_KEYDOWN) {
        const int32_t scancode = event.key.keysym.scancode;
        return (scancode < scancode_arrow_first || scancode > scancode_arrow_last) && !is_keyboard_assigned();
    }
    return false;
}

bool held_join_press(const SDL_Event& event) {
    HeldJoins& held = held_joins;
    switch (event.type) {
    case SDL_KEYDOWN:
        if (event.key.keysym.scancode != held.key) {
            return false;
        }
        if (event.key.repeat != 0) {
            return true;
        }
        held.key = -1; // a new press (its release was missed)
        return false;
    case SDL_KEYUP:
        if (event.key.keysym.scancode != held.key) {
            return false;
        }
        held.key = -1;
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const std::pair<int32_t, uint8_t> press{event.cbutton.which, event.cbutton.button};
        const auto it = std::find(held.buttons.begin(), held.buttons.end(), press);
        if (it == held.buttons.end()) {
            return false;
        }
        held.buttons.erase(it);
        return event.type == SDL_CONTROLLERBUTTONUP;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        std::erase_if(held.buttons, [&](const auto& press) { return press.first == event.cdevice.which; });
        return false;
    default:
        return false;
    }
}

void end_capture_of_lost_controller() {
    std::lock_guard lock(scan_mutex);
    if (scan.scanning && scan.device == static_cast<int>(InputDevice::Controller) && !is_single_player_mode() &&
        get_player_device_entry(scan.player, false).controller == nullptr) {
        reset_target_locked();
    }
}

bool close_ended_assignment() {
    if (!refresh_pending.exchange(false)) {
        return false;
    }
    // A file chooser or box on the UI thread holds the UI lock until it is
    // answered: the main loop does not wait for it (a close or SIGTERM would
    // wait too), the screen closes on a later pass.
    if (!veskui::run_if_ui_free([] {
            veskui::close_assign_players_modal();
            veskui::update_controls_page();
        })) {
        refresh_pending = true;
        return false;
    }
    return true;
}

void reset_assignment() {
    assignment_active = false;
    refresh_pending = false;
    held_joins = HeldJoins{};
    {
        Choices& c = choices();
        std::lock_guard lock(c.mutex);
        c.keyboard.clear();
        c.controller.clear();
    }
    {
        HeldKeys& h = held_keys();
        std::lock_guard lock(h.mutex);
        h.holder.clear();
    }
    std::lock_guard lock(scan_mutex);
    scan = Scan{};
    refused_key = RefusedKey{};
}

} // namespace detail

} // namespace veskinput
