#pragma once
// Hooks into the process-wide input tables shared between this library's files.

#include <cstdint>
#include <map>
#include <vector>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include "veskinput/controllers.h"
#include "veskinput/profiles.h"

namespace veskinput::detail {

// The mode itself; set_single_player_mode adds what leaving it implies.
void store_single_player_mode(bool on);

// With the controller mutex held: a handle that release_controller closed
// (and SDL has not given out again), and the readers' copy of the open
// handles letting go of one.
bool controller_closed(SDL_GameController* controller);
void forget_open_controller(SDL_GameController* controller);

// Tests: a key-state view in place of SDL's (null clears it).
void set_key_state_view(const uint8_t* keys, int count, uint16_t modifiers);

// While an assignment runs, the presses that leave it (Escape, a pad's menu
// toggle): the assignment step takes them and the UI never sees them.
bool assignment_takes(const SDL_Event& event);

// While an assignment runs, a press that gives its device to the next player:
// it does that only, and the UI never sees it.
bool assignment_claims(const SDL_Event& event);

// Main thread: the repeats and the release of a key or pad button whose
// press gave its device to a player, which belong to that press and to
// nothing else. Its release (or a new press) ends it.
bool held_join_press(const SDL_Event& event);

// Main thread, after a controller went away: a capture waiting for the
// button of a player whose controller that was could never end, and ends.
void end_capture_of_lost_controller();

// Main thread: an assignment the UI thread committed or ended closes its
// screen and refreshes the controls page, once; false when none had ended.
bool close_ended_assignment();

// One keyboard, several players: who each key the committed keyboard
// players' profiles bind moves (scancode -> player, -1 for nobody); empty in
// single-player mode. Every change of those profiles or of the players (a
// pick, a reset, a capture, a commit) reads it before and hands it to
// keep_key_movers after: a key that moved a player who still can play with
// it goes on moving them, and a holder who can no longer has let it go.
using KeyMovers = std::map<int32_t, int>;
KeyMovers key_movers();
void keep_key_movers(const KeyMovers& before);

// Main thread: a committed player's controller came back. They play with a
// controller profile at once (the one a commit gives a pad player).
void settle_pad_player_profile(int player);

// The record a controller without one gets, pointed at the controller's
// own profile (made with the controller defaults when missing): that
// profile.
int32_t give_own_record(const ControllerInfo& identity);

// Set by loading the controls file.
void set_sp_profile_indices(int32_t keyboard, int32_t controller);

// A profile the program made on its own (a pad's, a keyboard player's) is
// not the user's change to the profiles until a binding of it changes.
void mark_made_by_program(int32_t profile);
bool made_by_program(int32_t profile);
// The same for a controller record, until it is pointed at another profile.
void mark_record_made_by_program(int32_t record);
bool record_made_by_program(int32_t record);

// These put the tables back to their start-up state. Only for tests: nothing
// else may use the tables while they run.
void reset_default_mappings();
void reset_profiles();
void reset_controllers();
void reset_controller_records();
void reset_reading();
void reset_events();
void reset_assignment();
void reset_controls_file();

inline void reset_input_state() {
    reset_controls_file();
    reset_reading();
    reset_events();
    reset_assignment();
    reset_controllers();
    reset_controller_records();
    reset_profiles();
    reset_default_mappings();
}

} // namespace veskinput::detail
