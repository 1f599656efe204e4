#pragma once
// Player assignment for local multiplayer (press to join, then commit) and
// binding capture for the controls page. Written on the main and UI threads;
// the committed list is read by game threads.

#include <SDL2/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "veskinput/controllers.h"
#include "veskinput/game_input.h"
#include "veskinput/profiles.h"

namespace veskinput {

// ---- Player assignment ------------------------------------------------------

void start_player_assignment();
void end_player_assignment();
void commit_player_assignment();
void assign_keyboard_to_next_player();
bool is_player_assignment_active();
bool is_waiting_for_players();
bool working_assignment_complete();
bool all_players_assigned();
bool is_next_player_to_assign(int n);
uint64_t get_player_assignment_age(int n);
bool is_keyboard_assigned();
// After every event the SDL handler took, but the quit that exits. Escape, a
// pad's menu toggle and a quit question end an assignment as
// end_player_assignment does.
void handle_assignment_event(const SDL_Event& event);

// ---- Players' profile choices ----------------------------------------------

// A profile a player picked for the device they play with. A keyboard
// player's pick is kept for that player. A controller player's pick goes into
// the controller's record, so that it follows the controller to whichever
// player it serves; while another committed player plays with a controller of
// the same identity (two pads of one model without serial numbers cannot be
// told apart), it is kept for that player and identity instead, and commits
// give it to that player only.
struct PlayerProfileChoice {
    int player = 0;
    InputDevice device = InputDevice::Controller;
    ControllerInfo identity; // a controller's; empty for the keyboard
    int32_t profile = -1;
};

// One pick per player and controller identity, and no more pads' picks than
// the program keeps controller records: more are refused.
inline constexpr size_t max_controller_profile_choices = max_controller_records;

// The player's device in the committed assignment (also a controller that is
// away) plays with the profile from now on and at the commits that follow;
// false, changing nothing, for a player without a device. A keyboard player's
// pick takes no game key another keyboard player plays with: the picking
// player goes without each such key while that player plays with it (listed
// in `kept`, see keys_left_out), and the profile's bindings stay as they
// are; a pick that would take the keys of a player who plays with that very
// profile is refused (false, changing nothing; see
// keyboard_player_losing_keys). A profile of another device than the
// player's is refused too. A commit restoring the pick takes no game key
// another keyboard player played with either.
bool choose_player_profile(int player, int32_t profile, std::vector<KeptKey>* kept = nullptr);
// What the controls file keeps and reads back. A pick of a profile of
// another device than the pick's is not kept.
std::vector<PlayerProfileChoice> get_player_profile_choices();
void keep_player_profile_choice(const PlayerProfileChoice& choice);

// ---- One keyboard, several players -----------------------------------------

// In local multiplayer a key moves one player. A key several committed
// keyboard players' profiles bind for an input the game reads (not a menu
// input) moves the one it moved when another of them took it up (by a pick,
// a reset, a capture or a commit), for as long as that player plays on the
// keyboard with a profile binding it: it stays theirs (see keys_left_out)
// until they let it go. Else it moves the first of them. A player on an
// earlier keyboard player's very profile plays with none of its keys (they
// are that one's). -1 for a key that moves nobody, and in single-player mode.
int keyboard_player_moved_by(int32_t scancode);
// The other committed keyboard player who holds the key for `player`: the
// one it moves, or an earlier one who plays with `player`'s very profile
// (whose keys all move that earlier player). -1 when the key would move
// `player` alone.
int keyboard_player_holding(int player, int32_t scancode);
// Some key of the player's keyboard profile moves that player.
bool keys_move_player(int player);
// The first committed keyboard player before `player` who plays with the
// keyboard profile `profile` (whose keys then all move that one), or -1;
// -1 in single-player mode.
int earlier_keyboard_player_on(int player, int32_t profile);
// The earlier keyboard player who plays with `player`'s very keyboard
// profile, or -1 (also for a player not on the keyboard).
int keyboard_player_sharing_profile(int player);
// The game-key slots of the committed keyboard player's profile whose key
// moves another keyboard player (`holder`): the player goes without each
// while that player plays with it, and the profile keeps it. Empty in
// single-player mode and for a player on an earlier one's very profile.
std::vector<KeptKey> keys_left_out(int player);
// The later keyboard player who plays with `profile` itself, some of whose
// keys would move `player` instead were `player` to pick it; -1 when none.
int keyboard_player_losing_keys(int player, int32_t profile);

// Who keeps which key, as the controls file holds it: the key moves `player`
// while they play on the keyboard with a profile binding it. Scancodes are
// below max_held_scancode.
inline constexpr int32_t max_held_scancode = 512;
struct HeldKey {
    int32_t scancode = 0;
    int player = -1;
    friend bool operator==(const HeldKey&, const HeldKey&) = default;
};
std::vector<HeldKey> get_held_keys();
// What the controls file's reader keeps: used from the next commit on.
void keep_held_key(const HeldKey& key);

// ---- Binding capture --------------------------------------------------------

// device: 0 controller, 1 keyboard.
void start_scanning_input(int player, GameInput input, int slot, int device);
void stop_scanning_input();
bool is_scanning_input();
// Assignment waiting for its first player, or a binding capture pending.
bool is_capturing_input();
int get_scanning_device();
GameInput get_scanning_input();
bool is_scanned_controller(int32_t instance_id);
// Stores the binding and ends the capture; false, the capture still pending
// and the key refused, when another keyboard player holds the key (see
// keyboard_player_holding).
bool commit_scanned_input(InputField binding);
// The key a keyboard capture refused last and the player who holds it;
// `count` grows by one with each refusal.
struct RefusedKey {
    int holder = -1;
    int32_t scancode = 0;
    uint64_t count = 0;
};
RefusedKey last_refused_key();
bool scan_just_finished();
void clear_scan_just_finished();

// What a pending capture does with these events (the SDL handler calls them
// only while a capture is pending and the controller is the scanned one).
void scan_controller_button(uint8_t button);
void scan_controller_axis(uint8_t axis, int16_t value);

} // namespace veskinput
