#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "input_test_support.h"
#include "sdl_pads.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/events.h"
#include "veskinput/profiles.h"
#include "nuvoline/time.h"

using namespace veskinput;

namespace {

std::atomic<int64_t> fake_now{0};
int64_t fake_clock() { return fake_now.load(); }

SDL_GameController* fake_handle(uintptr_t n) { return reinterpret_cast<SDL_GameController*>(0x1000 * n); }

SDL_Event press(int32_t instance) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = instance;
    return e;
}

SDL_Event key(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    return e;
}

// Two virtual pads, X and Y, registered under the instance ids 10 and 11 (a
// commit asks SDL for their identities).
class VeskinputAssignment : public test::InputTables {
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
        test::InputTables::SetUp();
        fake_now = 1'000;
        nuvoline::set_time_source(fake_clock);
        x_ = pads_.add("X", 0x045E, 0x028E);
        y_ = pads_.add("Y", 0x054C, 0x0CE6);
        ASSERT_NE(x_, nullptr);
        ASSERT_NE(y_, nullptr);
        register_controller(10, x_);
        register_controller(11, y_);
    }
    void TearDown() override {
        nuvoline::set_time_source(nullptr);
        test::InputTables::TearDown();
    }
    static inline bool started_ = false;
    test::SdlPads pads_;
    SDL_GameController* x_ = nullptr;
    SDL_GameController* y_ = nullptr;
};

TEST_F(VeskinputAssignment, JoinOrderAndAgeReset) {
    start_player_assignment();
    EXPECT_TRUE(is_waiting_for_players());
    EXPECT_TRUE(is_capturing_input());
    EXPECT_TRUE(is_next_player_to_assign(0));
    handle_assignment_event(press(10));
    EXPECT_FALSE(is_waiting_for_players());
    fake_now = 2'000;
    handle_assignment_event(press(11));
    fake_now = 5'000;
    EXPECT_EQ(get_player_assignment_age(0), 4'000u);
    handle_assignment_event(press(10)); // X again: same player, age restarts
    EXPECT_EQ(get_player_assignment_age(0), 0u);
    EXPECT_EQ(get_player_assignment_age(1), 3'000u);
    EXPECT_EQ(get_player_assignment_age(2), 0u);
    EXPECT_EQ(get_player_assignment_age(200), 0u);
    EXPECT_EQ(get_player_device_entry(0, true).controller, x_);
    EXPECT_EQ(get_player_device_entry(1, true).controller, y_);
    EXPECT_TRUE(is_next_player_to_assign(2));
    EXPECT_TRUE(working_assignment_complete());
    EXPECT_FALSE(all_players_assigned()); // nothing committed yet
}

TEST_F(VeskinputAssignment, ArrowsIgnoredOtherKeysJoinTheKeyboardOnce) {
    start_player_assignment();
    for (SDL_Scancode arrow : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP}) {
        handle_assignment_event(key(arrow));
    }
    EXPECT_FALSE(is_keyboard_assigned());
    handle_assignment_event(key(SDL_SCANCODE_SPACE));
    EXPECT_TRUE(is_keyboard_assigned());
    fake_now = 9'000;
    handle_assignment_event(key(SDL_SCANCODE_A));
    EXPECT_EQ(get_player_assignment_age(0), 0u);
    EXPECT_EQ(get_player_device_kind(0, true), 1);
    EXPECT_EQ(get_player_device_kind(1, true), 2);
}

SDL_Event press_button(int32_t instance, SDL_GameControllerButton button) {
    SDL_Event e = press(instance);
    e.cbutton.button = button;
    return e;
}

SDL_Event of_type(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Escape, a pad's menu toggle (Back, bound to Toggle Menu in player 1's pad
// profile) and a quit question, before anyone joined or after, leave a
// Reassign as "Keep players" does: the players and their profiles as they
// were, the press joins no one, and the next event closes the screen and
// refreshes the controls page, once.
TEST_F(VeskinputAssignment, EscapeAndTheMenuToggleLeaveAsKeepPlayers) {
    const int32_t menu_pad = add_profile("menu pad", "Controller", InputDevice::Controller, false);
    set_binding(menu_pad, GameInput::TOGGLE_MENU, 0, {InputType::ControllerButton, SDL_CONTROLLER_BUTTON_BACK});
    ASSERT_GE(get_controller_record_index(get_controller_identity(x_), menu_pad), 0);
    start_player_assignment();
    handle_assignment_event(press(10));
    commit_player_assignment();
    handle_assignment_event(key(SDL_SCANCODE_A)); // the refresh after the commit
    ASSERT_EQ(test::ui().assign_modal_closes, 1);
    ASSERT_EQ(get_player_profile_index(0, InputDevice::Controller), menu_pad);
    const int32_t keyboard_before = get_player_profile_index(1, InputDevice::Keyboard);

    const struct {
        const char* what;
        bool one_joined;  // Y, then the keyboard, joined before
        SDL_Event leave;
    } cases[] = {
        {"Escape before anyone joined", false, key(SDL_SCANCODE_ESCAPE)},
        {"Escape after one joined", true, key(SDL_SCANCODE_ESCAPE)},
        {"Y's menu toggle before anyone joined", false, press_button(11, SDL_CONTROLLER_BUTTON_BACK)},
        {"X's menu toggle after one joined", true, press_button(10, SDL_CONTROLLER_BUTTON_BACK)},
        {"a quit question after one joined", true, of_type(SDL_QUIT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int closes = test::ui().assign_modal_closes;
        const int updates = test::ui().controls_page_updates;
        start_player_assignment();
        const uint64_t joined = c.one_joined ? 2 : 0;
        if (c.one_joined) {
            handle_assignment_event(press(11));
            handle_assignment_event(key(SDL_SCANCODE_K));
        }
        handle_assignment_event(c.leave);
        EXPECT_FALSE(is_player_assignment_active());
        EXPECT_FALSE(is_player_assigned(int(joined), true)) << "the press joined no one";
        EXPECT_EQ(get_assigned_player_count(), 1u);
        EXPECT_EQ(get_player_device_entry(0, false).controller, x_);
        EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), menu_pad);
        EXPECT_EQ(get_player_profile_index(1, InputDevice::Keyboard), keyboard_before);
        EXPECT_EQ(test::ui().assign_modal_closes, closes);
        handle_assignment_event(key(SDL_SCANCODE_A));
        handle_assignment_event(key(SDL_SCANCODE_A));
        EXPECT_EQ(test::ui().assign_modal_closes, closes + 1) << "closed once";
        EXPECT_EQ(test::ui().controls_page_updates, updates + 1);
    }
    // Other pad buttons still join.
    start_player_assignment();
    handle_assignment_event(press_button(11, SDL_CONTROLLER_BUTTON_START));
    EXPECT_EQ(get_player_device_entry(0, true).controller, y_);
    end_player_assignment();
}

TEST_F(VeskinputAssignment, CommitSetsProfilesAndRefreshesOnce) {
    const int32_t pad_profile = add_profile("pad-x", "Controller", InputDevice::Controller, false);
    ASSERT_GE(get_controller_record_index(get_controller_identity(x_), pad_profile), 0);

    start_player_assignment();
    handle_assignment_event(press(10));
    handle_assignment_event(key(SDL_SCANCODE_K));
    commit_player_assignment();
    EXPECT_TRUE(all_players_assigned());
    EXPECT_EQ(get_assigned_player_count(), 2u);
    EXPECT_EQ(get_player_device_kind(0, false), 0);
    EXPECT_EQ(get_player_device_kind(1, false), 1);
    const int32_t kb = get_player_profile_index(1, InputDevice::Keyboard);
    EXPECT_EQ(get_profile_key(kb), "keyboard_mp_player_1");
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), pad_profile);

    handle_assignment_event(key(SDL_SCANCODE_A));
    handle_assignment_event(key(SDL_SCANCODE_A));
    EXPECT_EQ(test::ui().assign_modal_closes, 1);
    EXPECT_EQ(test::ui().controls_page_updates, 1);
}

// A commit or an end made on the UI thread is taken up by the next pass of
// the event loop, also when SDL has no event for it: the screen closes and
// the controls page is refreshed once, and the pass after does nothing more.
TEST_F(VeskinputAssignment, APassWithNoEventClosesTheScreenAfterTheEnd) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    int ends = 0;
    for (void (*end)() : {&commit_player_assignment, &end_player_assignment}) {
        start_player_assignment();
        handle_assignment_event(press(10));
        end();
        ++ends;
        for (int pass = 0; pass < 2; ++pass) {
            poll_sdl_events();
            EXPECT_EQ(test::ui().assign_modal_closes, ends) << pass;
            EXPECT_EQ(test::ui().controls_page_updates, ends) << pass;
        }
    }
    EXPECT_EQ(get_player_device_entry(0, false).controller, x_);
}

// A file chooser or box on the UI thread holds the UI lock until it is
// answered: a pass of the event loop meanwhile does not wait for it (a close
// or SIGTERM would wait too) and leaves the screen to the first pass after,
// which closes it under the lock, once.
TEST_F(VeskinputAssignment, AnEndWhileTheUiIsHeldClosesTheScreenOnceTheUiIsFree) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    int ends = 0;
    for (void (*end)() : {&commit_player_assignment, &end_player_assignment}) {
        start_player_assignment();
        handle_assignment_event(press(10));
        test::ui().ui_held = true;
        end();
        ++ends;
        for (int pass = 0; pass < 2; ++pass) {
            poll_sdl_events();
            handle_assignment_event(key(SDL_SCANCODE_A));
            EXPECT_EQ(test::ui().assign_modal_closes, ends - 1) << pass;
            EXPECT_EQ(test::ui().controls_page_updates, ends - 1) << pass;
        }
        test::ui().ui_held = false;
        for (int pass = 0; pass < 2; ++pass) {
            poll_sdl_events();
            EXPECT_EQ(test::ui().assign_modal_closes, ends) << pass;
            EXPECT_EQ(test::ui().controls_page_updates, ends) << pass;
        }
    }
    EXPECT_EQ(test::ui().assign_modal_closes_without_the_lock, 0);
}

// A pad without a record keeps its player's controller profile; a player
// whose profile is none (a keyboard profile, an index naming nothing) gets
// the pad's own, made with the controller defaults as for a pad plugged in,
// and the pad a record of it: a pad player's profile is a controller one.
TEST_F(VeskinputAssignment, APadWithoutARecordKeepsItsPlayersControllerProfileOrGetsItsOwn) {
    const int32_t pads = add_profile("pads", "Pads", InputDevice::Controller, false);
    const int32_t keys = add_profile("keys", "Keys", InputDevice::Keyboard, false);
    const ControllerInfo y = get_controller_identity(y_);
    const std::string own_key = controller_identity_string(y);
    const struct {
        const char* what;
        int32_t had;
        bool own;
    } cases[] = {{"a controller profile", pads, false}, {"a keyboard profile", keys, true}, {"no profile", 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::reset_controller_records();
        set_player_profile_index(0, c.had, InputDevice::Controller);
        start_player_assignment();
        handle_assignment_event(press(11));
        commit_player_assignment();
        detail::close_ended_assignment();  // the event loop's next pass
        const int32_t profile = get_player_profile_index(0, InputDevice::Controller);
        if (!c.own) {
            EXPECT_EQ(profile, pads);
            EXPECT_LT(find_controller_record(y), 0);
            continue;
        }
        EXPECT_EQ(get_profile_key(profile), own_key);
        EXPECT_EQ(get_profile_device(profile), InputDevice::Controller);
        EXPECT_EQ(get_binding(profile, GameInput::A, 0), get_default_mapping(0, GameInput::A).at(0));
        const std::optional<ControllerRecord> record = get_controller_record(find_controller_record(y));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->profile, profile);
    }
}

// A pad player plays with a controller profile and a keyboard player with a
// keyboard one: a pick of another device's profile is refused and changes
// nothing, and is not kept for the commits that follow.
TEST_F(VeskinputAssignment, APickOfAProfileOfAnotherDeviceIsRefused) {
    const int32_t pads = add_profile("pads", "Pads", InputDevice::Controller, true);
    const int32_t keys = add_profile("keys", "Keys", InputDevice::Keyboard, true);
    start_player_assignment();
    handle_assignment_event(press(10));
    handle_assignment_event(key(SDL_SCANCODE_K));
    commit_player_assignment();
    detail::close_ended_assignment();
    const int32_t pad_had = get_player_profile_index(0, InputDevice::Controller);
    const int32_t keys_had = get_player_profile_index(1, InputDevice::Keyboard);
    ASSERT_EQ(get_profile_device(pad_had), InputDevice::Controller);
    EXPECT_FALSE(choose_player_profile(0, keys));
    EXPECT_FALSE(choose_player_profile(1, pads));
    EXPECT_FALSE(choose_player_profile(1, 99)) << "no profile";
    keep_player_profile_choice({1, InputDevice::Keyboard, {}, pads});
    keep_player_profile_choice({0, InputDevice::Controller, get_controller_identity(x_), keys});
    EXPECT_TRUE(get_player_profile_choices().empty());
    commit_player_assignment();
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), pad_had);
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Keyboard), keys_had);
    EXPECT_TRUE(choose_player_profile(0, pads));
    EXPECT_TRUE(choose_player_profile(1, keys));
    EXPECT_EQ(get_player_profile_choices().size(), 2u);
}

TEST_F(VeskinputAssignment, EndKeepsTheCommittedList) {
    start_player_assignment();
    handle_assignment_event(press(10));
    commit_player_assignment();
    start_player_assignment();
    handle_assignment_event(press(11));
    end_player_assignment();
    EXPECT_EQ(get_player_device_entry(0, false).controller, x_);
    EXPECT_FALSE(is_player_assignment_active());
}

TEST_F(VeskinputAssignment, FullListIgnoresMoreDevices) {
    start_player_assignment();
    for (int i = 0; i < 130; ++i) {
        register_controller(100 + i, fake_handle(10 + i));
        handle_assignment_event(press(100 + i));
    }
    EXPECT_EQ(get_player_device_kind(127, true), 0);
    EXPECT_EQ(get_player_device_entry(127, true).controller, fake_handle(10 + 127));
    assign_keyboard_to_next_player();
    EXPECT_FALSE(is_keyboard_assigned());
}

TEST_F(VeskinputAssignment, CaptureTargetsAndEnd) {
    EXPECT_EQ(get_scanning_device(), 2);
    EXPECT_EQ(get_scanning_input(), GameInput::COUNT);
    start_scanning_input(0, GameInput::B, 1, 1);
    EXPECT_TRUE(is_scanning_input());
    EXPECT_TRUE(is_capturing_input());
    EXPECT_FALSE(scan_just_finished());
    EXPECT_FALSE(is_scanned_controller(10)); // a keyboard capture takes no pad
    stop_scanning_input();
    EXPECT_TRUE(scan_just_finished());
    EXPECT_EQ(get_scanning_device(), 2);
    clear_scan_just_finished();
    EXPECT_FALSE(scan_just_finished());

    // Slot 2 stores nothing but still ends the capture.
    const int32_t kb = add_profile("kb", "Keyboard", InputDevice::Keyboard, false);
    set_player_profile_index(0, kb, InputDevice::Keyboard);
    start_scanning_input(0, GameInput::B, 2, 1);
    commit_scanned_input({InputType::Keyboard, 5});
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_binding(kb, GameInput::B, 0), InputField{});
    EXPECT_EQ(get_binding(kb, GameInput::B, 1), InputField{});
    // A device with no profile finds nowhere to store.
    start_scanning_input(0, GameInput::B, 0, 2);
    commit_scanned_input({InputType::Keyboard, 5});
    EXPECT_FALSE(is_scanning_input());
}

TEST_F(VeskinputAssignment, MultiplayerScanWithoutAPadEntryTakesNoPad) {
    start_player_assignment();
    assign_keyboard_to_next_player();
    commit_player_assignment();
    start_scanning_input(0, GameInput::A, 0, 0);
    EXPECT_FALSE(is_scanned_controller(10));
    start_scanning_input(3, GameInput::A, 0, 0);
    EXPECT_FALSE(is_scanned_controller(10));
    set_single_player_mode(true);
    EXPECT_TRUE(is_scanned_controller(10));
}

} // namespace
