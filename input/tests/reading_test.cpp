#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "input_test_support.h"
#include "sdl_pads.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/controls_file.h"
#include "veskinput/events.h"
#include "veskinput/input.h"
#include "veskinput/profiles.h"

using namespace veskinput;

namespace {

constexpr uint32_t key = static_cast<uint32_t>(InputType::Keyboard);
constexpr uint32_t button = static_cast<uint32_t>(InputType::ControllerButton);
constexpr uint32_t axis = static_cast<uint32_t>(InputType::ControllerAxis);

// Keyboard and controller profiles with a few bindings, used as the
// single-player profiles.
class VeskinputReading : public test::InputTables {
protected:
    void SetUp() override {
        test::InputTables::SetUp();
        keys_.fill(0);
        detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0);
        keyboard_ = add_profile("kb", "Keyboard", InputDevice::Keyboard, false);
        pad_ = add_profile("pad", "Controller", InputDevice::Controller, false);
        set_binding(keyboard_, GameInput::A, 0, {key, 4});                // SDL_SCANCODE_A
        set_binding(keyboard_, GameInput::START, 0, {key, 40});           // Return
        set_binding(keyboard_, GameInput::X_AXIS_POS, 0, {key, 7});       // D
        set_binding(keyboard_, GameInput::Y_AXIS_POS, 0, {key, 26});      // W
        set_binding(pad_, GameInput::A, 0, {button, 0});
        set_binding(pad_, GameInput::X_AXIS_NEG, 0, {axis, -1});
        set_binding(pad_, GameInput::X_AXIS_POS, 0, {axis, 1});
        set_binding(pad_, GameInput::Y_AXIS_POS, 0, {axis, -2});
        set_binding(pad_, GameInput::Y_AXIS_NEG, 0, {axis, 2});
        detail::set_sp_profile_indices(keyboard_, pad_);
        set_single_player_mode(true);
    }
    void TearDown() override {
        detail::set_key_state_view(nullptr, 0, 0);
        test::InputTables::TearDown();
    }

    struct Pad {
        uint16_t buttons;
        float x;
        float y;
    };
    static Pad read(uint32_t controller = 0) {
        Pad p{0xFFFF, 9.0f, 9.0f};
        EXPECT_TRUE(get_n64_input(controller, &p.buttons, &p.x, &p.y));
        return p;
    }

    std::array<uint8_t, 512> keys_{};
    int32_t keyboard_ = -1;
    int32_t pad_ = -1;
};

// Two keyboard players committed, as the assignment screen commits them.
void commit_two_keyboards() {
    start_player_assignment();
    assign_keyboard_to_next_player();
    assign_keyboard_to_next_player();
    commit_player_assignment();
}

TEST_F(VeskinputReading, KeysGiveButtonsAndFullStickWhatever_TheDeadZone) {
    keys_[4] = 1;
    keys_[26] = 1;
    test::ui().deadzone = 50.0;
    const Pad p = read();
    EXPECT_EQ(p.buttons, 0x8000);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 1.0f);
}

// Two players who join local multiplayer on the keyboard, by a key press and
// by the card's add-keyboard pill: once committed, the first plays with the
// keyboard's default keys, the second has none of its own yet, so no key
// moves both.
TEST_F(VeskinputReading, TheFirstKeyboardPlayerHasTheDefaultKeysAndASecondNone) {
    set_single_player_mode(false);
    start_player_assignment();
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.scancode = SDL_SCANCODE_K;
    handle_assignment_event(k);
    assign_keyboard_to_next_player();  // the card's add-keyboard pill
    commit_player_assignment();
    ASSERT_EQ(get_player_device_kind(0, false), 1);
    ASSERT_EQ(get_player_device_kind(1, false), 1);
    // Their pad profiles, were they read, would bind no key.
    set_player_profile_index(0, pad_, InputDevice::Controller);
    set_player_profile_index(1, pad_, InputDevice::Controller);
    const struct {
        const char* what;
        int scancode;  // held, from the keyboard table
        uint16_t buttons;
        float x, y;
    } cases[] = {
        {"nothing held", -1, 0, 0.0f, 0.0f}, {"W: up", 26, 0, 0.0f, 1.0f},
        {"A: left", 4, 0, -1.0f, 0.0f},      {"Space: A", 44, 0x8000, 0.0f, 0.0f},
        {"Return: Start", 40, 0x1000, 0.0f, 0.0f}, {"Up arrow: C Up", 82, 0x0008, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keys_.fill(0);
        if (c.scancode >= 0) keys_[size_t(c.scancode)] = 1;
        const Pad first = read(0);
        EXPECT_EQ(first.buttons, c.buttons);
        EXPECT_EQ(first.x, c.x);
        EXPECT_EQ(first.y, c.y);
        const Pad second = read(1);
        EXPECT_EQ(second.buttons, 0);
        EXPECT_EQ(second.x, 0.0f);
        EXPECT_EQ(second.y, 0.0f);
    }
}

// A later keyboard player's key stays theirs when an earlier keyboard player
// picks a profile holding it: the earlier player goes without it (the pick
// names it), and the picked profile keeps its binding. A commit restoring
// the pick, also one read back from the controls file, leaves it theirs as
// well, and a capture of it by the earlier player is refused and tells whose
// it is. A profile an earlier player plays with without having picked it (a
// controls file read, as a hand edit or another version leaves it) lets the
// key move the earlier player only: the later one has no key that moves
// them (their card says so), and their capture of it is refused. Once the
// earlier player plays with a profile without it, it is the later player's
// again.
TEST_F(VeskinputReading, AKeyALaterKeyboardPlayerPlaysWithStaysTheirsAndAnEarlierOnesBindingWins) {
    constexpr int32_t k = SDL_SCANCODE_O;  // no default binds it
    const auto make_second = [] {
        const int32_t second =
            add_profile(keyboard_mp_profile_key(1), keyboard_mp_profile_name(1), InputDevice::Keyboard, false);
        set_binding(second, GameInput::A, 0, {key, k});
        return second;
    };
    int32_t second = make_second();
    const int32_t picked = add_profile("picked", "Picked", InputDevice::Keyboard, true);
    set_binding(picked, GameInput::A, 0, {key, k});
    set_binding(picked, GameInput::B, 1, {key, SDL_SCANCODE_Z});
    set_single_player_mode(false);
    const auto held_moves = [&](int32_t scancode) {
        keys_.fill(0);
        keys_[size_t(scancode)] = 1;
        return std::pair{read(0).buttons, read(1).buttons};
    };
    using Moves = std::pair<uint16_t, uint16_t>;
    commit_two_keyboards();
    std::vector<KeptKey> kept;
    ASSERT_TRUE(choose_player_profile(0, picked, &kept));
    const std::vector<KeptKey> left_to_second{{GameInput::A, 0, k, 1}};
    EXPECT_EQ(kept, left_to_second);
    EXPECT_EQ(keys_left_out(0), left_to_second);
    EXPECT_EQ(get_binding(picked, GameInput::A, 0), (InputField{key, k})) << "the profile keeps it";
    EXPECT_EQ(get_binding(picked, GameInput::B, 1), (InputField{key, SDL_SCANCODE_Z}));
    EXPECT_EQ(get_binding(second, GameInput::A, 0), (InputField{key, k}));
    EXPECT_EQ(held_moves(k), (Moves{0, 0x8000}));
    EXPECT_EQ(held_moves(SDL_SCANCODE_Z), (Moves{0x4000, 0})) << "a key nobody else holds";

    // The pick restored by a commit, then by a commit after the file was
    // written and read again.
    for (const bool reread : {false, true}) {
        SCOPED_TRACE(reread ? "the file read again" : "the same session");
        if (reread) {
            test::ScratchDir dir;
            const auto file = controls_file_path(dir.path());
            ASSERT_TRUE(save_controls(file));
            detail::reset_input_state();
            (void)load_controls(file);
            set_single_player_mode(false);
            detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0);
        }
        commit_two_keyboards();
        const int32_t now_picked = find_profile("picked");
        ASSERT_EQ(get_player_profile_index(0, InputDevice::Keyboard), now_picked);
        EXPECT_EQ(get_binding(now_picked, GameInput::A, 0), (InputField{key, k}));
        EXPECT_EQ(keys_left_out(0), left_to_second);
        EXPECT_EQ(held_moves(k), (Moves{0, 0x8000}));
        EXPECT_EQ(held_moves(SDL_SCANCODE_Z), (Moves{0x4000, 0}));
        EXPECT_TRUE(keys_move_player(1));
        start_scanning_input(0, GameInput::Z, 0, 1);
        EXPECT_FALSE(commit_scanned_input({key, k}));
        EXPECT_EQ(last_refused_key().holder, 1);
        EXPECT_EQ(last_refused_key().scancode, k);
        stop_scanning_input();
        EXPECT_TRUE(get_binding(now_picked, GameInput::Z, 0).is_unbound());
    }

    // Player 1's own profile binds O, as a file holds it, and nobody picked.
    detail::reset_input_state();
    detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0);
    set_single_player_mode(false);
    const int32_t first = get_or_create_keyboard_mp_profile(0);
    set_binding(first, GameInput::A, 0, {key, k});
    second = make_second();
    commit_two_keyboards();
    ASSERT_EQ(get_player_profile_index(0, InputDevice::Keyboard), first);
    ASSERT_EQ(get_player_profile_index(1, InputDevice::Keyboard), second);
    EXPECT_EQ(held_moves(k), (Moves{0x8000, 0}));
    EXPECT_EQ(keyboard_player_moved_by(k), 0);
    EXPECT_TRUE(keys_left_out(0).empty());
    EXPECT_FALSE(keys_move_player(1)) << "the second player's card says it has no keys yet";
    start_scanning_input(1, GameInput::B, 0, 1);
    EXPECT_FALSE(commit_scanned_input({key, k}));
    EXPECT_TRUE(is_scanning_input());
    EXPECT_EQ(last_refused_key().holder, 0);
    EXPECT_EQ(last_refused_key().scancode, k);
    EXPECT_TRUE(get_binding(second, GameInput::B, 0).is_unbound());
    stop_scanning_input();

    // Player 1 back on a profile without O: O moves player 2 again.
    set_binding(first, GameInput::A, 0, {key, SDL_SCANCODE_SPACE});
    ASSERT_TRUE(choose_player_profile(0, first));
    EXPECT_EQ(held_moves(k), (Moves{0, 0x8000}));
    EXPECT_TRUE(keys_move_player(1));
    set_single_player_mode(true);
}

// Player 2 plays with a custom profile and O, its key, moves them; player 1
// picking that very profile would make every key of it move player 1: the
// pick is refused and changes nothing, and whose keys they are is told. Once
// the profile's keys move nobody but player 1 (player 2 elsewhere, or no key
// of its own), the pick is made.
TEST_F(VeskinputReading, APickOfTheProfileALaterKeyboardPlayerPlaysWithIsRefusedWhileItsKeysAreTheirs) {
    constexpr int32_t k = SDL_SCANCODE_O;  // no default binds it
    const int32_t custom = add_profile("theirs", "Theirs", InputDevice::Keyboard, true);
    set_binding(custom, GameInput::A, 0, {key, k});
    set_single_player_mode(false);
    start_player_assignment();
    assign_keyboard_to_next_player();
    assign_keyboard_to_next_player();
    commit_player_assignment();
    const int32_t first = get_player_profile_index(0, InputDevice::Keyboard);
    ASSERT_TRUE(choose_player_profile(1, custom));
    const auto held_moves = [&](int32_t scancode) {
        keys_.fill(0);
        keys_[size_t(scancode)] = 1;
        return std::pair{read(0).buttons, read(1).buttons};
    };
    ASSERT_EQ(held_moves(k), (std::pair<uint16_t, uint16_t>{0, 0x8000}));

    EXPECT_EQ(keyboard_player_losing_keys(0, custom), 1);
    std::vector<KeptKey> kept{{GameInput::B, 1, 5, 3}};
    EXPECT_FALSE(choose_player_profile(0, custom, &kept));
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), first);
    EXPECT_EQ(get_binding(custom, GameInput::A, 0), (InputField{key, k}));
    EXPECT_EQ(held_moves(k), (std::pair<uint16_t, uint16_t>{0, 0x8000}));
    EXPECT_EQ(held_moves(SDL_SCANCODE_SPACE), (std::pair<uint16_t, uint16_t>{0x8000, 0}));

    // O bound by player 1 first: the profile's keys move player 1 already.
    set_binding(first, GameInput::Z, 0, {key, k});
    EXPECT_EQ(keyboard_player_losing_keys(0, custom), -1);
    EXPECT_TRUE(choose_player_profile(0, custom, &kept));
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(get_binding(custom, GameInput::A, 0), (InputField{key, k}));
    EXPECT_EQ(held_moves(k), (std::pair<uint16_t, uint16_t>{0x8000, 0}));
    set_single_player_mode(true);
}

// The first keyboard player cleared every key of their profile and player 2
// bound W; a new assignment of the same players gives player 1's empty
// profile the keyboard's keys again, all of them, but W stays player 2's:
// player 1 goes without it while player 2 plays with it.
TEST_F(VeskinputReading, ACommitRefillingAnEmptyKeyboardProfileLeavesTheKeysOfLaterPlayers) {
    set_single_player_mode(false);
    commit_two_keyboards();
    const int32_t first = get_player_profile_index(0, InputDevice::Keyboard);
    const int32_t second = get_player_profile_index(1, InputDevice::Keyboard);
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        if (!is_menu_input(GameInput(i))) clear_input_bindings(first, GameInput(i));
    }
    set_binding(second, GameInput::Y_AXIS_POS, 0, {key, SDL_SCANCODE_W});
    commit_two_keyboards();
    EXPECT_EQ(get_binding(first, GameInput::Y_AXIS_POS, 0), (InputField{key, SDL_SCANCODE_W}));
    EXPECT_EQ(get_binding(first, GameInput::A, 0), (InputField{key, SDL_SCANCODE_SPACE}));
    EXPECT_EQ(keys_left_out(0), (std::vector<KeptKey>{{GameInput::Y_AXIS_POS, 0, SDL_SCANCODE_W, 1}}));
    EXPECT_EQ(get_binding(second, GameInput::Y_AXIS_POS, 0), (InputField{key, SDL_SCANCODE_W}));
    keys_.fill(0);
    keys_[SDL_SCANCODE_W] = 1;
    EXPECT_EQ(read(0).y, 0.0f);
    EXPECT_EQ(read(1).y, 1.0f);
    keys_.fill(0);
    keys_[SDL_SCANCODE_SPACE] = 1;
    EXPECT_EQ(read(0).buttons, 0x8000);
    EXPECT_EQ(read(1).buttons, 0);
    set_single_player_mode(true);
}

// The keyboard's menu inputs move no player: a key only the first keyboard
// player's Apply (Menu) holds (F) is free for another player's game input.
TEST_F(VeskinputReading, AKeyOnlyAMenuInputHoldsIsFreeForAnotherKeyboardPlayer) {
    set_single_player_mode(false);
    start_player_assignment();
    assign_keyboard_to_next_player();
    assign_keyboard_to_next_player();
    commit_player_assignment();
    const int32_t first = get_player_profile_index(0, InputDevice::Keyboard);
    const int32_t second = get_player_profile_index(1, InputDevice::Keyboard);
    ASSERT_EQ(get_binding(first, GameInput::APPLY_MENU, 0), (InputField{key, SDL_SCANCODE_F}));
    start_scanning_input(1, GameInput::A, 0, 1);
    EXPECT_TRUE(commit_scanned_input({key, SDL_SCANCODE_F}));
    EXPECT_EQ(get_binding(second, GameInput::A, 0), (InputField{key, SDL_SCANCODE_F}));
    keys_.fill(0);
    keys_[SDL_SCANCODE_F] = 1;
    EXPECT_EQ(read(0).buttons, 0);
    EXPECT_EQ(read(1).buttons, 0x8000);
    set_single_player_mode(true);
}

TEST_F(VeskinputReading, NothingWhileTheUiCaptures) {
    keys_[4] = 1;
    keys_[26] = 1;
    test::ui().captures = true;
    const Pad p = read();
    EXPECT_EQ(p.buttons, 0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

TEST_F(VeskinputReading, AltReturnNeverReachesTheGame) {
    keys_[40] = 1;
    EXPECT_EQ(read().buttons, 0x1000);
    detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0x0100); // left Alt
    EXPECT_EQ(read().buttons, 0);
    detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0x0200); // right Alt
    EXPECT_EQ(read().buttons, 0);
}

TEST_F(VeskinputReading, KeysOutsideTheViewAndOddTypesReadInactive) {
    const std::array<InputField, 2> cases[] = {
        {InputField{key, -1}, InputField{}},
        {InputField{key, 512}, InputField{}},
        {InputField{2, 4}, InputField{5, 4}},
        {InputField{button, 21}, InputField{button, -1}},
        {InputField{axis, 7}, InputField{axis, 0}},
    };
    keys_.fill(1);
    for (const auto& bindings : cases) {
        EXPECT_FALSE(get_binding_digital_state(0, bindings));
        EXPECT_EQ(get_binding_analog_value(0, bindings), 0.0f);
    }
    // Before any poll there is no view: every key is released.
    detail::set_key_state_view(nullptr, 0, 0);
    EXPECT_FALSE(get_binding_digital_state(0, {InputField{key, 4}, InputField{}}));
}

TEST_F(VeskinputReading, TwoActiveAnalogBindingsClampAtOne) {
    keys_[4] = 1;
    keys_[5] = 1;
    EXPECT_EQ(get_binding_analog_value(0, {InputField{key, 4}, InputField{key, 5}}), 1.0f);
    EXPECT_TRUE(get_binding_digital_state(0, {InputField{key, 4}, InputField{key, 5}}));
}

TEST_F(VeskinputReading, SquareDeadZone) {
    struct Case {
        double percent;
        float in;
        float out;
    };
    // (v - d) / (1 - d) beyond the zone, 0 inside it.
    const Case cases[] = {
        {5, 0.04f, 0.0f}, {5, -0.04f, 0.0f}, {5, 0.525f, 0.5f}, {5, -0.525f, -0.5f},
        {5, 1.0f, 1.0f},  {5, -1.0f, -1.0f}, {0, 0.3f, 0.3f},    {20, 0.6f, 0.5f},
        // The whole range dead: a centred stick, even at full deflection.
        {100, 1.0f, 0.0f}, {100, -1.0f, 0.0f}, {100, 0.5f, 0.0f}, {100, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        test::ui().deadzone = c.percent;
        float x = 9.0f, y = 9.0f;
        apply_stick_deadzone(c.in, 0.0f, &x, &y);
        EXPECT_NEAR(x, c.out, 1e-6) << c.percent << "% " << c.in;
        EXPECT_EQ(y, 0.0f);
        apply_stick_deadzone(0.0f, c.in, &x, &y);
        EXPECT_NEAR(y, c.out, 1e-6) << c.percent << "% " << c.in;
    }
}

TEST_F(VeskinputReading, MissingProfilesContributeNothing) {
    keys_[4] = 1;
    detail::set_sp_profile_indices(-1, -1);
    const Pad p = read();
    EXPECT_EQ(p.buttons, 0);
    EXPECT_EQ(p.x, 0.0f);
}

class VeskinputPadReading : public VeskinputReading {
protected:
    static void SetUpTestSuite() { started_ = test::SdlPads::start(); }
    static void TearDownTestSuite() {
        if (started_) {
            test::SdlPads::stop();
        }
    }
    void SetUp() override {
        if (!started_) {
            GTEST_SKIP() << "SDL game controllers unavailable: " << SDL_GetError();
        }
        VeskinputReading::SetUp();
    }
    static void open(SDL_GameController* c) {
        register_controller(test::SdlPads::instance(c), c);
    }
    // The poll takes SDL's key states; the tests' own view goes back in.
    void poll() {
        poll_input();
        detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0);
    }
    static inline bool started_ = false;
};

TEST_F(VeskinputPadReading, KeyAndStickAddBeforeTheClamp) {
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Pad", 0x045E, 0x028E);
    ASSERT_NE(pad, nullptr);
    open(pad);
    poll();
    test::SdlPads::set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    keys_[7] = 1; // D: keyboard right
    EXPECT_EQ(read().x, 0.0f);
    keys_[7] = 0;
    EXPECT_EQ(read().x, -1.0f);
}

TEST_F(VeskinputPadReading, FullDeadZoneCentresAFullyDeflectedStick) {
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Pad", 0x045E, 0x028E);
    ASSERT_NE(pad, nullptr);
    open(pad);
    poll();
    test::SdlPads::set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    test::SdlPads::set_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    test::ui().deadzone = 100.0;
    const Pad p = read();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

TEST_F(VeskinputPadReading, AxisCodeSignPicksTheHalf) {
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Pad", 0x045E, 0x028E);
    ASSERT_NE(pad, nullptr);
    open(pad);
    poll();
    test::SdlPads::set_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768); // fully up
    EXPECT_EQ(get_controller_axis(0, -2), 1.0f);
    EXPECT_EQ(get_controller_axis(0, 2), 0.0f);
    EXPECT_EQ(read().y, 1.0f);
    test::SdlPads::set_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767); // down
    EXPECT_EQ(get_controller_axis(0, -2), 0.0f);
    EXPECT_EQ(get_controller_axis(0, 2), 32767.0f / 32768.0f);
    EXPECT_EQ(get_controller_axis(0, 0), 0.0f);
    EXPECT_EQ(get_controller_axis(0, -7), 0.0f);
}

TEST_F(VeskinputPadReading, SinglePlayerReadsEveryPadAndTakesTheLargerDeflection) {
    test::SdlPads pads;
    SDL_GameController* one = pads.add("One", 0x045E, 0x028E);
    SDL_GameController* two = pads.add("Two", 0x054C, 0x0CE6);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    open(one);
    open(two);
    poll();
    test::SdlPads::set_axis(one, SDL_CONTROLLER_AXIS_LEFTX, 16384);
    test::SdlPads::set_axis(two, SDL_CONTROLLER_AXIS_LEFTX, 24576);
    EXPECT_EQ(get_controller_axis(0, 1), 0.75f);
    test::SdlPads::set_button(two, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(read().buttons, 0x8000);
    test::SdlPads::set_button(two, SDL_CONTROLLER_BUTTON_A, false);
    test::SdlPads::set_button(one, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(read().buttons, 0x8000);
    // A controller the poll has not seen is not read.
    unregister_controller(test::SdlPads::instance(one));
    unregister_controller(test::SdlPads::instance(two));
    poll();
    EXPECT_EQ(read().buttons, 0);
}

TEST_F(VeskinputPadReading, MultiplayerPlayersReadOnlyTheirOwnDevice) {
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Pad", 0x045E, 0x028E);
    ASSERT_NE(pad, nullptr);
    set_single_player_mode(false);
    open(pad);
    poll();
    // Player 0 the keyboard, player 1 the pad.
    start_player_assignment();
    assign_keyboard_to_next_player();
    SDL_Event press{};
    press.type = SDL_CONTROLLERBUTTONDOWN;
    press.cbutton.which = test::SdlPads::instance(pad);
    handle_assignment_event(press);
    commit_player_assignment();
    set_player_profile_index(0, keyboard_, InputDevice::Keyboard);
    set_player_profile_index(0, pad_, InputDevice::Controller);
    set_player_profile_index(1, pad_, InputDevice::Controller);

    test::SdlPads::set_button(pad, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(read(0).buttons, 0);      // the keyboard player's pad profile reads no pad
    EXPECT_EQ(read(1).buttons, 0x8000);
    set_player_profile_index(2, pad_, InputDevice::Controller);
    EXPECT_EQ(read(2).buttons, 0);      // no device of its own: the pad is player 1's
    keys_[4] = 1;
    EXPECT_EQ(read(0).buttons, 0x8000);
}

// Local multiplayer through the event loop, as the main thread runs it: pads
// plugged in, players joining by pad and key presses, then the commit; the
// console controllers read as the game reads them.
class VeskinputPlayers : public VeskinputPadReading {
protected:
    void SetUp() override {
        VeskinputPadReading::SetUp();
        if (IsSkipped()) return;
        set_single_player_mode(false);
        pads_.emplace_back();
        first_ = pads_.back().plug("First pad", 0x045E, 0x028E);
        second_ = pads_.back().plug("Second pad", 0x054C, 0x0CE6);
        ASSERT_NE(first_, nullptr);
        ASSERT_NE(second_, nullptr);
    }
    void TearDown() override {
        pads_.clear();
        test::SdlPads::pump();
        VeskinputPadReading::TearDown();
    }
    // A key pressed and let go through SDL's queue and the event loop.
    static void press_key(SDL_Scancode code) {
        for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            test::SdlPads::pump();
        }
    }
    // All four console controllers.
    // The pads' changes go through the event loop first, as they would.
    std::array<Pad, 4> read_all() {
        test::SdlPads::pump();
        poll();
        std::array<Pad, 4> out{};
        for (uint32_t c = 0; c < 4; ++c) out[c] = read(c);
        return out;
    }

    std::vector<test::SdlPads> pads_;
    SDL_GameController* first_ = nullptr;
    SDL_GameController* second_ = nullptr;
};

// Every order in which up to four players join among the two pads, the
// keyboard (by a key) and a second keyboard player (by the card's pill,
// once the keyboard is in), one after the other in one run. After each
// commit a button held on a pad, or a key of the keyboard's table held,
// moves the console controller of the player who joined with that device
// and no other; the second keyboard player has no keys, so the keys move the
// first keyboard player alone; a pad nobody joined with moves nothing.
TEST_F(VeskinputPlayers, EachHeldKeyOrButtonMovesOnlyItsOwnersController) {
    enum Device { First, Second, Keys, MoreKeys };
    const char* names[] = {"first pad", "second pad", "keyboard", "second keyboard player"};
    std::vector<std::vector<Device>> orders;
    std::function<void(std::vector<Device>&)> walk = [&](std::vector<Device>& order) {
        if (!order.empty()) orders.push_back(order);
        if (order.size() == 4) return;
        for (Device d : {First, Second, Keys, MoreKeys}) {
            const bool used = std::find(order.begin(), order.end(), d) != order.end();
            const bool keys_in = std::find(order.begin(), order.end(), Keys) != order.end();
            if (used || (d == MoreKeys && !keys_in)) continue;
            order.push_back(d);
            walk(order);
            order.pop_back();
        }
    };
    std::vector<Device> start;
    walk(start);
    ASSERT_EQ(orders.size(), 3u + 7u + 12u + 12u);

    // What each device holds, and what the console controller of its owner reads then.
    struct Held {
        Device device;
        const char* what;
        std::function<void(bool)> hold;
        uint16_t buttons;
        float y;
    };
    const Held held[] = {
        {First, "A on the first pad", [&](bool on) { test::SdlPads::set_button(first_, SDL_CONTROLLER_BUTTON_A, on); }, 0x8000, 0.0f},
        {Second, "A on the second pad", [&](bool on) { test::SdlPads::set_button(second_, SDL_CONTROLLER_BUTTON_A, on); }, 0x8000, 0.0f},
        {Second, "the second pad's stick up", [&](bool on) { test::SdlPads::set_axis(second_, SDL_CONTROLLER_AXIS_LEFTY, on ? -32768 : 0); }, 0, 1.0f},
        {Keys, "W", [&](bool on) { keys_[26] = on; }, 0, 1.0f},
        {Keys, "Space", [&](bool on) { keys_[44] = on; }, 0x8000, 0.0f},
        {Keys, "Return", [&](bool on) { keys_[40] = on; }, 0x1000, 0.0f},
    };
    keys_.fill(0);
    for (const std::vector<Device>& order : orders) {
        std::string what;
        for (Device d : order) what += std::string(names[d]) + ", ";
        SCOPED_TRACE(what);
        start_player_assignment();
        for (Device d : order) {
            switch (d) {
            case First: test::SdlPads::press(first_, SDL_CONTROLLER_BUTTON_A); break;
            case Second: test::SdlPads::press(second_, SDL_CONTROLLER_BUTTON_A); break;
            case Keys: press_key(SDL_SCANCODE_K); break;
            case MoreKeys: assign_keyboard_to_next_player(); break;
            }
        }
        commit_player_assignment();
        test::SdlPads::pump();  // the pass that closes the window
        ASSERT_EQ(get_assigned_player_count(), order.size());

        for (const Held& h : held) {
            SCOPED_TRACE(h.what);
            const auto at = std::find(order.begin(), order.end(), h.device);
            const int owner = at != order.end() ? int(at - order.begin()) : -1;
            h.hold(true);
            const std::array<Pad, 4> got = read_all();
            h.hold(false);
            test::SdlPads::pump();
            for (int c = 0; c < 4; ++c) {
                const bool moves = c == owner;
                EXPECT_EQ(got[c].buttons, moves ? h.buttons : 0) << "console controller " << c + 1;
                EXPECT_EQ(got[c].y, moves ? h.y : 0.0f) << "console controller " << c + 1;
                EXPECT_EQ(got[c].x, 0.0f) << "console controller " << c + 1;
            }
        }
        const std::array<Pad, 4> idle = read_all();
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(idle[c].buttons, 0) << "nothing held, console controller " << c + 1;
        }
    }
}

// A controls file of an older version holds an empty profile for the first
// multiplayer keyboard player. With a pad as player 1 and the keyboard as
// player 2, then the other way round, the keyboard player plays with the
// keyboard's keys and the keys move no one else.
TEST_F(VeskinputPlayers, AnOlderFilesEmptyKeyboardProfileGetsTheDefaultKeys) {
    test::ScratchDir dir;
    const auto file = controls_file_path(dir.path());
    std::string empty_mappings = "{";
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        empty_mappings += (i ? ",\"" : "\"") + get_input_enum_name(static_cast<GameInput>(i)) + "\": []";
    }
    empty_mappings += "}";
    std::string profiles;
    for (int n = 0; n < 2; ++n) {
        profiles += ",{\"key\": \"keyboard_mp_player_" + std::to_string(n) + "\", \"name\": \"Keyboard (Player " +
                    std::to_string(n + 1) + ")\", \"device\": \"Keyboard\", \"custom\": false, \"mappings\": " +
                    empty_mappings + "}";
    }
    test::write_file(file, "{\"version\": 3, \"profiles\": [" + profiles.substr(1) + "], \"controllers\": []}");
    load_controls(file);
    ASSERT_GE(find_profile("keyboard_mp_player_0"), 0);
    for (const bool pad_first : {true, false}) {
        SCOPED_TRACE(pad_first ? "pad, then keyboard" : "keyboard, then pad");
        start_player_assignment();
        if (pad_first) test::SdlPads::press(first_, SDL_CONTROLLER_BUTTON_A);
        press_key(SDL_SCANCODE_K);
        if (!pad_first) test::SdlPads::press(first_, SDL_CONTROLLER_BUTTON_A);
        commit_player_assignment();
        const int keyboard_player = pad_first ? 1 : 0;
        for (const auto& [scancode, buttons, y] : {std::tuple{26, 0, 1.0f}, {44, 0x8000, 0.0f}, {40, 0x1000, 0.0f}}) {
            keys_[size_t(scancode)] = 1;
            const std::array<Pad, 4> got = read_all();
            keys_[size_t(scancode)] = 0;
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(got[c].buttons, c == keyboard_player ? buttons : 0) << scancode << " controller " << c + 1;
                EXPECT_EQ(got[c].y, c == keyboard_player ? y : 0.0f) << scancode << " controller " << c + 1;
            }
        }
    }
}

class VeskinputRumble : public VeskinputPadReading {};

TEST_F(VeskinputRumble, RampToFullThenDecayInTwentySevenFields) {
    // The log outlives the pads: closing a pad stops its motors.
    test::SdlPads::RumbleLog log;
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Pad", 0x045E, 0x028E, &log);
    ASSERT_NE(pad, nullptr);
    open(pad);
    poll();
    set_rumble(0, true);
    for (int i = 0; i < 8; ++i) {
        update_rumble();
    }
    // SDL passes on only changed values, so the full level shows once.
    EXPECT_EQ(log.high, (std::vector<uint16_t>{1259, 4393, 8437, 12424, 15388, 16383}));

    // The motor stops on the 26th field; the level itself reaches 0 on the
    // 27th, so only then does a new request ramp from the bottom again.
    set_rumble(0, false);
    log.high.clear();
    int fields = 0;
    do {
        update_rumble();
        ++fields;
    } while ((log.high.empty() || log.high.back() != 0) && fields < 100);
    EXPECT_EQ(fields, 26);
    update_rumble();
    set_rumble(0, true);
    log.high.clear();
    update_rumble();
    EXPECT_EQ(log.high, (std::vector<uint16_t>{1259}));
}

TEST_F(VeskinputRumble, TwentySixFieldsAreNotYetTheBottom) {
    test::SdlPads::RumbleLog log;
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Pad", 0x045E, 0x028E, &log);
    ASSERT_NE(pad, nullptr);
    open(pad);
    poll();
    set_rumble(0, true);
    for (int i = 0; i < 6; ++i) {
        update_rumble();
    }
    set_rumble(0, false);
    for (int i = 0; i < 26; ++i) {
        update_rumble();
    }
    set_rumble(0, true);
    log.high.clear();
    update_rumble();
    ASSERT_EQ(log.high.size(), 1u);
    EXPECT_GT(log.high[0], 1259);
}

TEST_F(VeskinputRumble, ARefusingPadGetsOneCommand) {
    test::SdlPads::RumbleLog log;
    test::SdlPads pads;
    log.refuse = true;
    SDL_GameController* pad = pads.add("Pad", 0x045E, 0x028E, &log);
    ASSERT_NE(pad, nullptr);
    open(pad);
    poll();
    set_rumble(0, true);
    for (int i = 0; i < 10; ++i) {
        update_rumble();
    }
    EXPECT_EQ(log.high.size(), 1u);
}

TEST_F(VeskinputRumble, NoStrengthOptionNoRumble) {
    test::SdlPads::RumbleLog log;
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Pad", 0x045E, 0x028E, &log);
    ASSERT_NE(pad, nullptr);
    open(pad);
    poll();
    test::ui().has_rumble = false;
    set_rumble(0, true);
    for (int i = 0; i < 5; ++i) {
        update_rumble();
    }
    EXPECT_TRUE(log.high.empty());
    // The levels did not advance meanwhile: the ramp starts from the bottom.
    test::ui().has_rumble = true;
    update_rumble();
    EXPECT_EQ(log.high, (std::vector<uint16_t>{1259}));
}

} // namespace

namespace {

// Each key of the keyboard's defaults for the game's inputs by the player it moves (-1: nobody).
std::map<int32_t, int> key_movers_now() {
    std::map<int32_t, int> out;
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        if (is_menu_input(GameInput(i))) continue;
        for (const InputField& d : get_default_mapping(1, GameInput(i))) out[d.input_id] = keyboard_player_moved_by(d.input_id);
    }
    return out;
}

} // namespace

// Two keyboard players. Who plays with a key both their profiles bind goes
// on as the session left it through a confirm of the same players, and
// through starts reading the file the session wrote, each start the same:
// W, which player 1's Reset gave back to their own profile while player 2
// played with it, stays player 2's; every default key two picks share stays
// player 1's, who held them; W stays player 2's when player 1 picks a
// profile holding it. The player going without a key is told whose it is
// (keys_left_out), the earlier or the later one. And a file naming no
// holder, two own profiles both holding W: a start gives W to player 1,
// every time, and tells player 2.
TEST_F(VeskinputReading, AConfirmOrAStartWithTheSamePlayersPicksAndFileMovesEveryKeyTheSamePlayer) {
    set_single_player_mode(false);
    const auto capture = [](int player, GameInput input, int32_t scancode) {
        start_scanning_input(player, input, 0, 1);
        EXPECT_TRUE(commit_scanned_input({key, scancode}));
    };
    const auto own = [](int player) { return find_profile(keyboard_mp_profile_key(player)); };
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::map<int32_t, int> moved;  // the keys moving player 2; every other moves player 1
        size_t second_goes_without;    // keys of player 2's profile that move player 1
    } cases[] = {
        {"player 1's Reset gave W back to their own profile",
         [&] {
             clear_input_bindings(own(0), GameInput::Y_AXIS_POS);
             capture(1, GameInput::Y_AXIS_POS, SDL_SCANCODE_W);
             reset_profile_to_default(own(0), InputDevice::Keyboard);
         },
         {{SDL_SCANCODE_W, 1}}, 0},
        {"two picks holding every default key",
         [&] {
             const int32_t mine = add_profile("mine", "My keys", InputDevice::Keyboard, true);
             reset_profile_to_default(mine, InputDevice::Keyboard);
             ASSERT_TRUE(choose_player_profile(0, mine));
             ASSERT_TRUE(choose_player_profile(1, get_sp_keyboard_profile_index()));
         },
         {}, 18},
        {"player 1 picked a profile holding player 2's W",
         [&] {
             clear_input_bindings(own(0), GameInput::Y_AXIS_POS);
             capture(1, GameInput::Y_AXIS_POS, SDL_SCANCODE_W);
             ASSERT_TRUE(choose_player_profile(0, get_sp_keyboard_profile_index()));
         },
         {{SDL_SCANCODE_W, 1}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::reset_input_state();
        detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0);
        test::ScratchDir dir;
        const auto file = controls_file_path(dir.path());
        (void)load_controls(file);
        set_single_player_mode(false);
        commit_two_keyboards();
        c.arrange();
        const std::map<int32_t, int> movers = key_movers_now();
        for (const auto& [k, player] : movers) {
            const auto moved = c.moved.find(k);
            EXPECT_EQ(player, moved != c.moved.end() ? moved->second : 0) << "key " << k;
        }
        const std::vector<KeptKey> left_first = keys_left_out(0);
        const std::vector<KeptKey> left_second = keys_left_out(1);
        for (const KeptKey& k : left_first) EXPECT_EQ(k.holder, 1);
        for (const KeptKey& k : left_second) EXPECT_EQ(k.holder, 0);
        EXPECT_EQ(left_first.size(), c.moved.size());
        EXPECT_EQ(left_second.size(), c.second_goes_without);
        const auto again = [&](const std::string& when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(key_movers_now(), movers);
            EXPECT_EQ(keys_left_out(0), left_first);
            EXPECT_EQ(keys_left_out(1), left_second);
            for (const auto& [k, player] : c.moved) {
                keys_.fill(0);
                keys_[size_t(k)] = 1;
                EXPECT_EQ(read(uint32_t(player)).y, 1.0f) << "key " << k;
                EXPECT_EQ(read(uint32_t(1 - player)).y, 0.0f) << "key " << k;
            }
            keys_.fill(0);
        };
        commit_two_keyboards();
        again("the same players confirmed again");
        for (int start = 1; start <= 2; ++start) {
            ASSERT_TRUE(save_controls(file));
            detail::reset_input_state();
            detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0);
            (void)load_controls(file);
            set_single_player_mode(false);
            commit_two_keyboards();
            again("start " + std::to_string(start));
        }
    }

    // Nothing held in memory or in the file: player 1, the first of the two.
    test::ScratchDir dir;
    const auto file = controls_file_path(dir.path());
    detail::reset_input_state();
    (void)load_controls(file);
    const int32_t first = get_or_create_keyboard_mp_profile(0);
    const int32_t second = get_or_create_keyboard_mp_profile(1);
    for (uint32_t i = 0; i < num_game_inputs; ++i) clear_input_bindings(second, GameInput(i));
    set_binding(second, GameInput::Y_AXIS_POS, 0, {key, SDL_SCANCODE_W});
    set_binding(second, GameInput::A, 0, {key, SDL_SCANCODE_O});
    ASSERT_GE(first, 0);
    ASSERT_TRUE(save_controls(file));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("a start from a file naming no holder, " + std::to_string(start));
        detail::reset_input_state();
        detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0);
        (void)load_controls(file);
        set_single_player_mode(false);
        commit_two_keyboards();
        EXPECT_EQ(keyboard_player_moved_by(SDL_SCANCODE_W), 0);
        EXPECT_EQ(keyboard_player_moved_by(SDL_SCANCODE_O), 1);
        EXPECT_EQ(keys_left_out(1), (std::vector<KeptKey>{{GameInput::Y_AXIS_POS, 0, SDL_SCANCODE_W, 0}}));
        EXPECT_TRUE(keys_left_out(0).empty());
        ASSERT_TRUE(save_controls(file));
    }
    set_single_player_mode(true);
}

// Player 2 plays with W, which player 1's Reset gave back to player 1's own
// profile, and lets go of it (their Up cleared): W moves player 1 at once,
// and the controls file names no holder of it any more. Player 2 taking up
// a profile holding W again (a pick) gets it no more: it stays player 1's.
TEST_F(VeskinputReading, AKeyItsHolderLetGoOfIsTheirsNoMore) {
    test::ScratchDir dir;
    const auto file = controls_file_path(dir.path());
    detail::reset_input_state();
    detail::set_key_state_view(keys_.data(), static_cast<int>(keys_.size()), 0);
    (void)load_controls(file);
    set_single_player_mode(false);
    commit_two_keyboards();
    const int32_t first = get_player_profile_index(0, InputDevice::Keyboard);
    const int32_t second = get_player_profile_index(1, InputDevice::Keyboard);
    clear_input_bindings(first, GameInput::Y_AXIS_POS);
    start_scanning_input(1, GameInput::Y_AXIS_POS, 0, 1);
    ASSERT_TRUE(commit_scanned_input({key, SDL_SCANCODE_W}));
    reset_profile_to_default(first, InputDevice::Keyboard);
    ASSERT_EQ(keyboard_player_moved_by(SDL_SCANCODE_W), 1);
    EXPECT_EQ(get_held_keys(), (std::vector<HeldKey>{{SDL_SCANCODE_W, 1}}));

    clear_input_bindings(second, GameInput::Y_AXIS_POS);
    EXPECT_EQ(keyboard_player_moved_by(SDL_SCANCODE_W), 0);
    EXPECT_TRUE(get_held_keys().empty());
    ASSERT_TRUE(save_controls(file));
    EXPECT_EQ(test::read_file(file).find("\"scancode\": 26"), std::string::npos) << test::read_file(file);
    ASSERT_TRUE(choose_player_profile(1, get_sp_keyboard_profile_index()));
    EXPECT_EQ(keyboard_player_moved_by(SDL_SCANCODE_W), 0);
    EXPECT_EQ(keys_left_out(1).at(0), (KeptKey{GameInput::Y_AXIS_POS, 0, SDL_SCANCODE_W, 0}));
    set_single_player_mode(true);
}

