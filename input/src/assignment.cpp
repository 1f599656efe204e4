#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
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

// Keys left out of a keyboard player's play: another keyboard player played
// with them when the player took up a profile binding them too (a pick, a
// reset, a commit restoring a pick). The profile keeps its bindings: each
// key stands left out while that other player's profile binds it, and is
// the player's again for good once it does not. Game threads read them
// beside the main and UI threads' writes.
struct LeftOut {
    int player = -1;
    int32_t scancode = 0;
    int holder = -1;
};

struct LeftOutKeys {
    std::mutex mutex;
    std::vector<LeftOut> keys;
};

LeftOutKeys& left_out_keys() {
    static LeftOutKeys k;
    return k;
}

int32_t keyboard_profile_of(int player) { return get_player_profile_index(player, InputDevice::Keyboard); }

// The holder still plays with the key, on a profile of their own: on the
// player's very profile every key is the earlier one's.
bool still_held(int player, int32_t scancode, int holder) {
    if (holder < 0 || holder == player || holder >= committed_count() || !plays_keyboard(holder)) {
        return false;
    }
    const int32_t theirs = keyboard_profile_of(holder);
    return theirs != keyboard_profile_of(player) && binds_key_for_game(theirs, scancode);
}

bool left_out_of(int player, int32_t scancode) {
    LeftOutKeys& l = left_out_keys();
    std::lock_guard lock(l.mutex);
    for (const LeftOut& k : l.keys) {
        if (k.player == player && k.scancode == scancode) {
            return still_held(player, scancode, k.holder);
        }
    }
    return false;
}

// An earlier committed keyboard player plays with the player's very
// profile: all its keys are that one's (also those that one goes without).
bool shares_earlier_profile(int player) {
    const int32_t profile = keyboard_profile_of(player);
    for (int n = 0; n < player; ++n) {
        if (plays_keyboard(n) && keyboard_profile_of(n) == profile) {
            return true;
        }
    }
    return false;
}

// Binds the key for the game and plays with it: not left out.
bool plays_with_key(int player, int32_t scancode) {
    return plays_keyboard(player) && binds_key_for_game(keyboard_profile_of(player), scancode) &&
           !shares_earlier_profile(player) && !left_out_of(player, scancode);
}

// The first committed keyboard player but `besides` whom the key moves, or -1.
int keyboard_player_moved_besides(int32_t scancode, int besides) {
    const int count = committed_count();
    for (int n = 0; n < count; ++n) {
        if (n != besides && plays_with_key(n, scancode)) {
            return n;
        }
    }
    return -1;
}

// A key its holder no longer plays with is the player's again: a later
// binding of it elsewhere takes nothing back.
void drop_let_go_keys() {
    LeftOutKeys& l = left_out_keys();
    std::lock_guard lock(l.mutex);
    std::erase_if(l.keys, [](const LeftOut& k) { return !still_held(k.player, k.scancode, k.holder); });
}

// `replace`: the player's earlier ones go (they took up another profile).
void leave_out(int player, const std::vector<KeptKey>& kept, bool replace) {
    LeftOutKeys& l = left_out_keys();
    std::lock_guard lock(l.mutex);
    if (replace) {
        std::erase_if(l.keys, [player](const LeftOut& k) { return k.player == player; });
    }
    for (const KeptKey& k : kept) {
        // The holder plays with it: none of theirs is left out.
        std::erase_if(l.keys, [&](const LeftOut& e) {
            return (e.player == player || e.player == k.holder) && e.scancode == k.scancode;
        });
        l.keys.push_back({player, k.scancode, k.holder});
    }
}

// The keys of the profile a commit restores from the player's pick that a
// later keyboard player plays with: as for a pick made now, they stay theirs.
std::vector<KeptKey> keys_later_players_keep(int player) {
    const int32_t profile = keyboard_profile_of(player);
    return game_keys_held(profile, [&](int32_t scancode) {
        const int holder = keyboard_player_moved_besides(scancode, player);
        return holder > player && keyboard_profile_of(holder) != profile ? holder : -1;
    });
}

// The first committed keyboard player on the profile, or -1.
int first_keyboard_player_on(int32_t profile) {
    const int count = committed_count();
    for (int n = 0; n < count; ++n) {
        if (plays_keyboard(n) && get_player_profile_index(n, InputDevice::Keyboard) == profile) {
            return n;
        }
    }
    return -1;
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

void commit_player_assignment() {
    assignment_active = false;
    {
        // Who holds which key starts again with the players now committed.
        LeftOutKeys& l = left_out_keys();
        std::lock_guard lock(l.mutex);
        l.keys.clear();
    }
    detail::committed_list().copy_from(detail::working_list());
    const uint64_t count = get_assigned_player_count();
    std::vector<int32_t> keyboard_profiles; // of the keyboard players before
    std::vector<int> picked;                 // keyboard players playing with their pick
    int32_t refill = -1;                     // the first keyboard player's own, holding no key
    for (uint64_t i = 0; i < count && i < max_player_slots; ++i) {
        const int player = static_cast<int>(i);
        const PlayerDeviceSlot entry = get_player_device_entry(player, false);
        if (entry.controller != nullptr) {
            // The record holds one profile for every controller of its
            // identity: where several players have such a controller, each
            // keeps their own pick.
            const ControllerInfo identity = get_player_controller_identity(player, false);
            int32_t profile = -1;
            if (identity.key != 0 && identity_shared(player, identity.key)) {
                profile = kept_controller_choice(player, identity.key);
            }
            if (profile < 0) {
                profile = get_controller_profile_index(entry.controller);
            }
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
            if (chosen >= 0) {
                picked.push_back(player);
            }
            keyboard_profiles.push_back(profile);
            set_player_profile_index(player, profile, InputDevice::Keyboard);
        }
        // An entry whose controller is away keeps the player's profiles.
    }
    // The keys another keyboard player's profile binds stay theirs: a pick
    // kept from an earlier assignment, as one made now, takes none from a
    // later keyboard player (the player goes without it while they hold it).
    if (refill >= 0) {
        reset_profile_to_default(refill, InputDevice::Keyboard);
    }
    for (const int player : picked) {
        leave_out(player, keys_later_players_keep(player), false);
    }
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

namespace {

// The profile's game-key slots holding a key another keyboard player plays
// with (keyboard_player_keeping), were player to play with the profile.
std::vector<KeptKey> keys_others_keep(int32_t profile, int player) {
    return game_keys_held(profile,
                          [&](int32_t scancode) { return keyboard_player_keeping(profile, scancode, player); });
}

} // namespace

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
    if (device == InputDevice::Keyboard) {
        // Another keyboard player's keys stay theirs: the player goes without
        // them while that player plays with them, and the profile keeps them
        // (it may serve elsewhere: the single player, another session). Keys
        // of a player on that very profile could not stay: the pick is
        // refused.
        drop_let_go_keys();
        if (keyboard_player_losing_keys(player, profile) >= 0) {
            return false;
        }
        std::vector<KeptKey> left_out = keys_others_keep(profile, player);
        leave_out(player, left_out, true);
        set_player_profile_index(player, profile, device);
        keep_player_profile_choice({player, device, {}, profile});
        if (kept != nullptr) {
            *kept = std::move(left_out);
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
    if (choice.player < 0 || choice.player >= max_players || choice.profile < 0) {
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
    return keyboard_player_moved_besides(scancode, -1);
}

int keyboard_player_holding(int player, int32_t scancode) {
    if (is_single_player_mode()) {
        return -1;
    }
    const int32_t own = get_player_profile_index(player, InputDevice::Keyboard);
    const int count = committed_count();
    for (int n = 0; n < count; ++n) {
        if (n == player || !plays_keyboard(n)) {
            continue;
        }
        const int32_t theirs = get_player_profile_index(n, InputDevice::Keyboard);
        if (theirs == own ? n < player : plays_with_key(n, scancode)) {
            return n;
        }
    }
    return -1;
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

int keyboard_player_keeping(int32_t profile, int32_t scancode, int joining) {
    const int holder = keyboard_player_moved_by(scancode);
    if (holder < 0 || holder == joining) {
        return -1;
    }
    // The key would move the first keyboard player on the profile instead.
    int first = first_keyboard_player_on(profile);
    if (joining >= 0 && (first < 0 || joining < first)) {
        first = joining;
    }
    return first >= 0 && first < holder ? holder : -1;
}

std::vector<KeptKey> keys_left_out(int player) {
    if (is_single_player_mode() || player < 0 || player >= committed_count() || !plays_keyboard(player)) {
        return {};
    }
    return game_keys_held(keyboard_profile_of(player), [player](int32_t scancode) {
        // Named as the player it moves (who may have left it to yet another).
        const int holder = left_out_of(player, scancode) ? keyboard_player_moved_by(scancode) : -1;
        return holder != player ? holder : -1;
    });
}

int keyboard_player_losing_keys(int player, int32_t profile) {
    if (is_single_player_mode() || !plays_keyboard(player)) {
        return -1;
    }
    for (const KeptKey& k : keys_others_keep(profile, player)) {
        if (get_player_profile_index(k.holder, InputDevice::Keyboard) == profile) {
            return k.holder;
        }
    }
    return -1;
}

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
    drop_let_go_keys();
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
        const int32_t profile = get_player_profile_index(scan.player, static_cast<InputDevice>(scan.device));
        // Slots outside 0..1 and a missing profile store nothing.
        if (scan.slot >= 0 && scan.input < GameInput::COUNT) {
            set_binding(profile, scan.input, static_cast<uint64_t>(scan.slot), binding);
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

void leave_keys_out(int player, const std::vector<KeptKey>& keys) { leave_out(player, keys, false); }

void drop_keys_let_go() { drop_let_go_keys(); }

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
        LeftOutKeys& l = left_out_keys();
        std::lock_guard lock(l.mutex);
        l.keys.clear();
    }
    std::lock_guard lock(scan_mutex);
    scan = Scan{};
    refused_key = RefusedKey{};
}

} // namespace detail

} // namespace veskinput
