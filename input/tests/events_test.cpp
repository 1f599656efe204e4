#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input_test_support.h"
#include "sdl_pads.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/events.h"
#include "veskinput/input.h"
#include "veskinput/profiles.h"
#include "vesk/game.h"
#include "vesk/startup.h"

using namespace veskinput;

namespace {

SDL_Event key_down(SDL_Scancode code, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event of_type(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

SDL_Event button_event(uint32_t type, int32_t instance, uint8_t button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = instance;
    e.cbutton.button = button;
    return e;
}

SDL_Event axis_event(int32_t instance, uint8_t axis, int16_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = instance;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

SDL_Event dropped(const char* path);

// Events go straight to the handler; SDL's queue is used where the pass matters.
class VeskinputEvents : public test::InputTables {
protected:
    static void SetUpTestSuite() { started_ = test::SdlPads::start() && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }
    static void TearDownTestSuite() {
        if (started_) {
            test::SdlPads::stop();
        }
    }
    void SetUp() override {
        if (!started_) {
            GTEST_SKIP() << "SDL unavailable: " << SDL_GetError();
        }
        test::InputTables::SetUp();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        keyboard_ = add_profile("kb", "Keyboard", InputDevice::Keyboard, false);
        pad_ = add_profile("pad", "Controller", InputDevice::Controller, false);
        set_player_profile_index(0, keyboard_, InputDevice::Keyboard);
        set_player_profile_index(0, pad_, InputDevice::Controller);
        set_player_profile_index(1, pad_, InputDevice::Controller);
    }
    // One pass of the main loop over these events.
    static void pass(const std::vector<SDL_Event>& events) {
        for (SDL_Event e : events) {
            SDL_PushEvent(&e);
        }
        poll_sdl_events();
    }
    static inline bool started_ = false;
    int32_t keyboard_ = -1;
    int32_t pad_ = -1;
};

TEST_F(VeskinputEvents, KeyRepeatsReachTheUiOnlyWhileItCaptures) {
    EXPECT_FALSE(handle_sdl_event(key_down(SDL_SCANCODE_A)));
    handle_sdl_event(key_down(SDL_SCANCODE_A, 0, true));
    EXPECT_EQ(test::ui().queued.size(), 1u);
    test::ui().captures = true;
    handle_sdl_event(key_down(SDL_SCANCODE_A, 0, true));
    EXPECT_EQ(test::ui().queued.size(), 2u);
}

TEST_F(VeskinputEvents, FullscreenShortcuts) {
    handle_sdl_event(key_down(SDL_SCANCODE_F11));
    EXPECT_EQ(test::ui().fullscreen_toggles, 1);
    EXPECT_EQ(test::ui().queued.size(), 1u); // F11 still reaches the UI
    handle_sdl_event(key_down(SDL_SCANCODE_RETURN, KMOD_LALT));
    handle_sdl_event(key_down(SDL_SCANCODE_RETURN, KMOD_RALT));
    EXPECT_EQ(test::ui().fullscreen_toggles, 3);
    EXPECT_EQ(test::ui().queued.size(), 1u); // Alt+Return does not
    handle_sdl_event(key_down(SDL_SCANCODE_RETURN));
    EXPECT_EQ(test::ui().fullscreen_toggles, 3);
    EXPECT_EQ(test::ui().queued.size(), 2u);
}

TEST_F(VeskinputEvents, EventTable) {
    struct Case {
        uint32_t type;
        bool forwarded;
    };
    const Case cases[] = {
        {SDL_MOUSEMOTION, true},           {SDL_MOUSEWHEEL, true},        {SDL_KEYUP, true},
        {SDL_TEXTINPUT, true},             {SDL_WINDOWEVENT, true},       {SDL_CONTROLLERBUTTONUP, true},
        {SDL_CONTROLLERBUTTONDOWN, true},  {SDL_CONTROLLERAXISMOTION, true},
        {SDL_CONTROLLERSENSORUPDATE, false}, {SDL_DROPBEGIN, false},      {SDL_DROPCOMPLETE, false},
        {SDL_DROPTEXT, false},
    };
    for (const Case& c : cases) {
        test::ui().queued.clear();
        EXPECT_FALSE(handle_sdl_event(of_type(c.type)));
        EXPECT_EQ(test::ui().queued.size(), c.forwarded ? 1u : 0u) << std::hex << c.type;
    }
}

// The paths of a drop, as SDL hands them over (the URI's escapes undone),
// reach the UI in order with exactly the bytes the file is named by: any
// byte but '/' and NUL may stand in a Linux file name, UTF-8 or not.
TEST_F(VeskinputEvents, DroppedFilesKeepTheirBytesInOrder) {
    const std::vector<std::string> names = {
        "/tmp/a.vkm",
        "/tmp/u_new_\xC3\xA9.vkm",                          // é
        "/tmp/\xD0\x9C\xD0\xBE\xD0\xB4.vkm",                 // Cyrillic
        "/tmp/\xE6\xA8\xA1\xE7\xB5\x84.vkm",                 // CJK
        "/tmp/\xF0\x9F\x98\x80 smile.vkm",                 // an emoji and a space
        "/tmp/two\nlines.vkm",                             // a line feed
        "/tmp/esc\x1B[31m.vkm",                            // ESC
        "/tmp/latin1_\xE9t\xE9.vkm",                        // bytes that are no UTF-8
        "/tmp/cut_\xE2\x82.vkm",                           // a sequence cut short
    };
    std::vector<SDL_Event> events = {of_type(SDL_DROPBEGIN)};
    for (const std::string& name : names) {
        SDL_Event e = of_type(SDL_DROPFILE);
        e.drop.file = SDL_strdup(name.c_str());
        events.push_back(e);
    }
    events.push_back(of_type(SDL_DROPCOMPLETE));
    pass(events);
    ASSERT_EQ(test::ui().drops.size(), 1u);
    ASSERT_EQ(test::ui().drops[0].size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(test::ui().drops[0][i].native(), names[i]) << i;
    }
    // A new drop starts a new list.
    pass({of_type(SDL_DROPBEGIN), dropped("/b"), of_type(SDL_DROPCOMPLETE)});
    ASSERT_EQ(test::ui().drops.size(), 2u);
    EXPECT_EQ(test::ui().drops[1], (std::vector<std::filesystem::path>{"/b"}));
    EXPECT_TRUE(test::ui().queued.empty());
}

SDL_Event dropped(const char* path) {
    SDL_Event e = of_type(SDL_DROPFILE);
    e.drop.file = static_cast<char*>(SDL_malloc(std::strlen(path) + 1));
    std::strcpy(e.drop.file, path);
    return e;
}

// A file chooser on the UI thread holds the UI lock until it is answered: the
// main loop goes on past F11 and a drop, which run in order once it is free.
TEST_F(VeskinputEvents, FullscreenAndDropsWaitWhileTheUiIsHeld) {
    test::ui().ui_held = true;
    pass({key_down(SDL_SCANCODE_F11), of_type(SDL_DROPBEGIN), dropped("/tmp/a.vkm"), of_type(SDL_DROPCOMPLETE),
          key_down(SDL_SCANCODE_RETURN, KMOD_LALT)});
    pass({of_type(SDL_DROPBEGIN), dropped("/tmp/b.vkm"), of_type(SDL_DROPCOMPLETE)});
    EXPECT_EQ(test::ui().ui_work, "");
    EXPECT_EQ(test::ui().queued.size(), 1u); // the F11 key itself still goes to the UI's queue
    test::ui().ui_held = false;
    pass({});
    EXPECT_EQ(test::ui().ui_work, "FDFD");
    ASSERT_EQ(test::ui().drops.size(), 2u);
    EXPECT_EQ(test::ui().drops[0], (std::vector<std::filesystem::path>{"/tmp/a.vkm"}));
    EXPECT_EQ(test::ui().drops[1], (std::vector<std::filesystem::path>{"/tmp/b.vkm"}));
    // Nothing runs twice; with the UI free, work runs in the pass that asks.
    pass({key_down(SDL_SCANCODE_F11)});
    EXPECT_EQ(test::ui().ui_work, "FDFDF");
}

// The windows a drop opens are read by the UI thread as it draws: they open
// holding the UI lock. The staging runs with it released, so that the
// notice is drawn meanwhile; so too for a drop that waited for a chooser.
TEST_F(VeskinputEvents, ADropOpensHoldingTheUiLockAndStagesWithoutIt) {
    pass({of_type(SDL_DROPBEGIN), dropped("/tmp/a.vkm"), of_type(SDL_DROPCOMPLETE)});
    EXPECT_EQ(test::ui().drop_steps, "O+S-");
    test::ui().ui_held = true;
    pass({of_type(SDL_DROPBEGIN), dropped("/tmp/b.vkm"), of_type(SDL_DROPCOMPLETE)});
    EXPECT_EQ(test::ui().drop_steps, "O+S-");
    test::ui().ui_held = false;
    pass({});
    EXPECT_EQ(test::ui().drop_steps, "O+S-O+S-");
    EXPECT_EQ(test::ui().drops.size(), 2u);
}

// What the UI was handed before (a click that may open a chooser, the F11
// key itself) is handled by it first: the work asked for after it waits.
TEST_F(VeskinputEvents, WorkWaitsUntilTheUiHasHandledTheEventsQueuedBeforeIt) {
    test::ui().events_handled = 0;
    pass({of_type(SDL_MOUSEBUTTONDOWN), of_type(SDL_MOUSEBUTTONUP), key_down(SDL_SCANCODE_F11), of_type(SDL_DROPBEGIN),
          dropped("/tmp/a.vkm"), of_type(SDL_DROPCOMPLETE)});
    EXPECT_EQ(test::ui().ui_work, "");
    EXPECT_EQ(test::ui().queued_types(),
              (std::vector<uint32_t>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_KEYDOWN}));
    test::ui().events_handled = 2; // the click
    pass({});
    EXPECT_EQ(test::ui().ui_work, "F");
    test::ui().events_handled = 3; // and the F11 key
    pass({});
    EXPECT_EQ(test::ui().ui_work, "FD");
}

// The program ends while a chooser holds the UI: the F11 and the drop that
// waited are done at its end, in order, once.
TEST_F(VeskinputEvents, WhatStillWaitsIsDoneAtTheProgramsEnd) {
    test::ui().ui_held = true;
    pass({key_down(SDL_SCANCODE_F11), of_type(SDL_DROPBEGIN), dropped("/tmp/a.vkm"), of_type(SDL_DROPCOMPLETE)});
    EXPECT_EQ(test::ui().ui_work, "");
    finish_held_ui_work();
    EXPECT_EQ(test::ui().ui_work, "FE");
    ASSERT_EQ(test::ui().drops_at_exit.size(), 1u);
    EXPECT_EQ(test::ui().drops_at_exit[0], (std::vector<std::filesystem::path>{"/tmp/a.vkm"}));
    test::ui().ui_held = false;
    pass({});
    finish_held_ui_work();
    EXPECT_EQ(test::ui().ui_work, "FE");
}

// A drop that waited for a prompt's answer takes its turn in the main loop's
// pass, on its thread, as a direct drop does; none once the program is ending.
TEST_F(VeskinputEvents, EachPassGivesAWaitingDropItsTurnUntilTheEnd) {
    if (vesk::game_has_started()) {
        GTEST_SKIP() << "a game already counts as started in this process";
    }
    pass({});
    pass({key_down(SDL_SCANCODE_A)});
    EXPECT_EQ(test::ui().waiting_drop_turns, 2);
    EXPECT_EXIT(
        {
            pass({of_type(SDL_QUIT)});
            const int at_quit = test::ui().waiting_drop_turns;
            pass({});
            std::_Exit(test::ui().waiting_drop_turns == at_quit ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(VeskinputEvents, AQuitIsReadWhileTheUiIsHeld) {
    if (vesk::game_has_started()) {
        GTEST_SKIP() << "a game already counts as started in this process";
    }
    EXPECT_EXIT(
        {
            test::ui().ui_held = true;
            pass({key_down(SDL_SCANCODE_F11), of_type(SDL_DROPBEGIN), dropped("/tmp/a.vkm"),
                  of_type(SDL_DROPCOMPLETE)});
            const bool quit = handle_sdl_event(of_type(SDL_QUIT));
            std::_Exit(quit && vesk::exit_requested_now() && test::ui().ui_work.empty() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(VeskinputEvents, EscapeEndsACaptureAndTheRestOfThePassIsDropped) {
    start_scanning_input(0, GameInput::A, 0, 1);
    const int32_t before = get_binding(keyboard_, GameInput::A, 0).input_id;
    pass({key_down(SDL_SCANCODE_ESCAPE), key_down(SDL_SCANCODE_B), of_type(SDL_MOUSEMOTION),
          button_event(SDL_CONTROLLERBUTTONUP, 3, 0)});
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_binding(keyboard_, GameInput::A, 0).input_id, before);
    // Only the button-up got through.
    EXPECT_EQ(test::ui().queued_types(), (std::vector<uint32_t>{SDL_CONTROLLERBUTTONUP}));
    // The next pass is forwarded again.
    pass({of_type(SDL_MOUSEMOTION)});
    EXPECT_EQ(test::ui().queued.size(), 2u);
}

TEST_F(VeskinputEvents, AKeyboardCaptureTakesTheKeyEvenF11) {
    start_scanning_input(0, GameInput::A, 1, 1);
    handle_sdl_event(key_down(SDL_SCANCODE_F11));
    EXPECT_EQ(test::ui().fullscreen_toggles, 1);
    EXPECT_EQ(get_binding(keyboard_, GameInput::A, 1), (InputField{InputType::Keyboard, SDL_SCANCODE_F11}));
    EXPECT_TRUE(test::ui().queued.empty());
}

TEST_F(VeskinputEvents, AControllerCaptureIgnoresKeys) {
    start_scanning_input(0, GameInput::A, 0, 0);
    handle_sdl_event(key_down(SDL_SCANCODE_B));
    EXPECT_TRUE(is_scanning_input());
    EXPECT_TRUE(test::ui().queued.empty());
}

TEST_F(VeskinputEvents, ControllerCaptureTable) {
    set_single_player_mode(true);
    struct Case {
        GameInput target;
        SDL_Event event;
        bool still_pending;
        InputField stored;
    };
    const Case cases[] = {
        {GameInput::A, button_event(SDL_CONTROLLERBUTTONDOWN, 1, 2), false, {InputType::ControllerButton, 2}},
        {GameInput::A, button_event(SDL_CONTROLLERBUTTONDOWN, 1, 11), false, {InputType::ControllerButton, 11}},
        {GameInput::ACCEPT_MENU, button_event(SDL_CONTROLLERBUTTONDOWN, 1, 11), true, {}},
        {GameInput::TOGGLE_MENU, button_event(SDL_CONTROLLERBUTTONDOWN, 1, 14), true, {}},
        {GameInput::APPLY_MENU, button_event(SDL_CONTROLLERBUTTONDOWN, 1, 12), true, {}},
        {GameInput::ACCEPT_MENU, button_event(SDL_CONTROLLERBUTTONDOWN, 1, 0), false, {InputType::ControllerButton, 0}},
        {GameInput::C_UP, axis_event(1, 3, -32768), false, {InputType::ControllerAxis, -4}},
        {GameInput::C_UP, axis_event(1, 3, 30000), false, {InputType::ControllerAxis, 4}},
        {GameInput::C_UP, axis_event(1, 3, -16000), true, {}},
        {GameInput::ACCEPT_MENU, axis_event(1, 0, 32767), true, {}},
        // The Toggle Menu button cancels and stores nothing.
        {GameInput::B, button_event(SDL_CONTROLLERBUTTONDOWN, 1, 6), false, {}},
    };
    for (const Case& c : cases) {
        clear_input_bindings(pad_, c.target);
        set_binding(pad_, GameInput::TOGGLE_MENU, 1, {InputType::ControllerButton, 6}); // Start
        test::ui().queued.clear();
        start_scanning_input(0, c.target, 0, 0);
        handle_sdl_event(c.event);
        EXPECT_EQ(is_scanning_input(), c.still_pending) << static_cast<int>(c.target);
        EXPECT_EQ(get_binding(pad_, c.target, 0), c.stored) << static_cast<int>(c.target);
        const bool axis_taken = c.event.type == SDL_CONTROLLERAXISMOTION && !c.still_pending;
        if (axis_taken) {
            // The UI is told the axis is deflected, so it does not navigate too.
            ASSERT_EQ(test::ui().queued.size(), 1u);
            EXPECT_EQ(test::ui().queued[0].type, static_cast<uint32_t>(SDL_USEREVENT));
            EXPECT_EQ(test::ui().queued[0].user.code, c.event.caxis.axis);
        } else {
            EXPECT_TRUE(test::ui().queued.empty());
        }
        stop_scanning_input();
        clear_scan_just_finished();
    }
}

TEST_F(VeskinputEvents, MultiplayerCaptureIgnoresAnotherPlayersPad) {
    test::SdlPads pads;
    SDL_GameController* first = pads.add("First", 0x045E, 0x028E);
    SDL_GameController* second = pads.add("Second", 0x054C, 0x0CE6);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int32_t id0 = test::SdlPads::instance(first);
    const int32_t id1 = test::SdlPads::instance(second);
    register_controller(id0, first);
    register_controller(id1, second);
    start_player_assignment();
    handle_assignment_event(button_event(SDL_CONTROLLERBUTTONDOWN, id0, 0));
    handle_assignment_event(button_event(SDL_CONTROLLERBUTTONDOWN, id1, 0));
    commit_player_assignment();
    handle_assignment_event(of_type(SDL_MOUSEMOTION)); // the refresh after the commit
    set_player_profile_index(1, pad_, InputDevice::Controller);

    start_scanning_input(1, GameInput::B, 0, 0);
    EXPECT_FALSE(is_scanned_controller(id0));
    EXPECT_TRUE(is_scanned_controller(id1));
    test::ui().queued.clear();
    handle_sdl_event(button_event(SDL_CONTROLLERBUTTONDOWN, id0, 3));
    EXPECT_TRUE(is_scanning_input());
    EXPECT_TRUE(test::ui().queued.empty()); // capturing: not for the UI either
    handle_sdl_event(button_event(SDL_CONTROLLERBUTTONDOWN, id1, 3));
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_binding(pad_, GameInput::B, 0), (InputField{InputType::ControllerButton, 3}));
}

// ---- Controllers unplugged and plugged back ---------------------------------

PlayerDeviceSlot slot(int player, bool working) { return get_player_device_entry(player, working); }

// Pads X and Y plugged in, then pressed in this order during an assignment.
struct TwoPads {
    SDL_GameController* x = nullptr;
    SDL_GameController* y = nullptr;
};
TwoPads assign_x_then_y(test::SdlPads& pads) {
    TwoPads two{pads.plug("Pad X", 0x045E, 0x028E), pads.plug("Pad Y", 0x054C, 0x0CE6)};
    EXPECT_NE(two.x, nullptr);
    EXPECT_NE(two.y, nullptr);
    start_player_assignment();
    if (two.x != nullptr && two.y != nullptr) {
        test::SdlPads::press(two.x, SDL_CONTROLLER_BUTTON_A);
        test::SdlPads::press(two.y, SDL_CONTROLLER_BUTTON_A);
    }
    return two;
}

TEST_F(VeskinputEvents, AnUnpluggedControllerIsClosedAndTakesItsSlotBackDuringAssignment) {
    test::SdlPads pads;
    const auto [x, y] = assign_x_then_y(pads);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(slot(0, true).controller, x);
    ASSERT_EQ(slot(1, true).controller, y);

    const int32_t gone = test::SdlPads::instance(x);
    test::SdlPads::unplug(x);
    EXPECT_EQ(get_controller_by_instance(gone), nullptr);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(gone), nullptr) << "the handle is closed";
    EXPECT_EQ(slot(0, true).controller, nullptr);
    EXPECT_EQ(get_player_device_kind(0, true), 2) << "player 1 has no device while it is away";
    EXPECT_EQ(slot(1, true).controller, y);

    SDL_GameController* back = pads.plug("Pad X", 0x045E, 0x028E);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(slot(0, true).controller, back) << "player 1 again, with the new handle";
    EXPECT_EQ(slot(1, true).controller, y);
    test::SdlPads::press(back, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(get_player_device_entry(2, true).controller, nullptr);
    EXPECT_FALSE(is_player_assigned(2, true)) << "no second slot for the same controller";

    commit_player_assignment();
    EXPECT_EQ(slot(0, false).controller, back);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), get_controller_profile_index(back));
}

// A capture waits for player 2's pad: another pad unplugged leaves it
// waiting, player 2's pad unplugged ends it (no button could come), binding
// nothing. In single-player mode every pad is captured from: it goes on.
TEST_F(VeskinputEvents, ACaptureForAPadThatIsUnpluggedEnds) {
    test::SdlPads pads;
    const auto [x, y] = assign_x_then_y(pads);
    ASSERT_NE(y, nullptr);
    commit_player_assignment();
    test::SdlPads::pump();
    const int32_t profile = get_player_profile_index(1, InputDevice::Controller);
    const InputField was = get_binding(profile, GameInput::B, 0);
    SDL_GameController* third = pads.plug("Pad Z", 0x0F0D, 0x00C1);
    ASSERT_NE(third, nullptr);

    start_scanning_input(1, GameInput::B, 0, 0);
    test::SdlPads::unplug(third);
    EXPECT_TRUE(is_scanning_input()) << "a pad nobody plays with went";
    test::SdlPads::unplug(x);
    EXPECT_TRUE(is_scanning_input()) << "player 1's pad went";
    test::SdlPads::unplug(y);
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_binding(profile, GameInput::B, 0), was);

    SDL_GameController* back = pads.plug("Pad Y", 0x054C, 0x0CE6);
    ASSERT_NE(back, nullptr);
    set_single_player_mode(true);
    start_scanning_input(0, GameInput::B, 0, 0);
    test::SdlPads::unplug(back);
    EXPECT_TRUE(is_scanning_input());
    stop_scanning_input();
}

TEST_F(VeskinputEvents, AControllerPluggedBackAfterTheCommitServesItsPlayerAgain) {
    test::SdlPads pads;
    const auto [x, y] = assign_x_then_y(pads);
    ASSERT_NE(y, nullptr);
    commit_player_assignment();
    test::SdlPads::pump();
    const int32_t profile = get_player_profile_index(1, InputDevice::Controller);

    test::SdlPads::unplug(y);
    EXPECT_EQ(slot(1, false).controller, nullptr);
    EXPECT_EQ(get_player_device_kind(1, false), 2);
    SDL_GameController* back = pads.plug("Pad Y", 0x054C, 0x0CE6);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(slot(1, false).controller, back);
    EXPECT_EQ(get_player_device_kind(1, false), 0);
    EXPECT_EQ(slot(0, false).controller, x);
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Controller), profile) << "the player's profile stays";

    // The game reads player 2 from it, and player 2's binding capture takes it.
    test::SdlPads::set_button(back, SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_TRUE(get_controller_button(1, SDL_CONTROLLER_BUTTON_X));
    EXPECT_FALSE(get_controller_button(0, SDL_CONTROLLER_BUTTON_X));
    test::SdlPads::set_button(back, SDL_CONTROLLER_BUTTON_X, false);
    test::SdlPads::pump();
    start_scanning_input(1, GameInput::B, 0, 0);
    test::SdlPads::press(back, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_binding(profile, GameInput::B, 0), (InputField{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_Y}));
}

// Player 2's pad is unplugged between its join and the commit, and player
// 2's controller profile was a keyboard one (as a player never committed
// has index 0, the single player's keyboard profile): the commit gives them
// the pad's own controller profile all the same. Plugged back, the pad
// moves player 2 at once and a capture for them takes its button into that
// profile; the controls page hears of it coming and going, not of a pad
// nobody committed plays with. A player whose profile is a keyboard one
// again when the pad comes back (set by hand, as an older commit left it)
// plays with the pad's own, and a capture meanwhile into a keyboard profile
// stores nothing.
TEST_F(VeskinputEvents, APadUnpluggedBeforeTheCommitComesBackPlayingWithItsOwnControllerProfile) {
    test::SdlPads pads;
    const auto [x, y] = assign_x_then_y(pads);
    ASSERT_NE(y, nullptr);
    const ControllerInfo y_identity = get_controller_identity(y);
    const int32_t own = find_profile(controller_identity_string(y_identity));
    ASSERT_GE(own, 0) << "made when it was plugged in";
    set_player_profile_index(1, keyboard_, InputDevice::Controller);
    test::SdlPads::unplug(y);
    EXPECT_EQ(test::ui().controls_page_device_changes, 0) << "no committed player played with it";
    commit_player_assignment();
    test::SdlPads::pump();
    ASSERT_TRUE(is_player_controller_away(1, false));
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Controller), own);
    const InputProfile keys_before = *get_profile(keyboard_);

    SDL_GameController* back = pads.plug("Pad Y", 0x054C, 0x0CE6);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(test::ui().controls_page_device_changes, 1);
    ASSERT_EQ(slot(1, false).controller, back);
    const auto pressed = [&](int player) {
        uint16_t buttons = 0;
        float x_axis = 0.0f, y_axis = 0.0f;
        EXPECT_TRUE(get_n64_input(uint32_t(player), &buttons, &x_axis, &y_axis));
        return buttons;
    };
    test::SdlPads::set_button(back, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(pressed(1), 0x8000) << "A, as the pad's own profile binds it";
    EXPECT_EQ(pressed(0), 0);
    test::SdlPads::set_button(back, SDL_CONTROLLER_BUTTON_A, false);
    test::SdlPads::pump();
    start_scanning_input(1, GameInput::Z, 0, 0);
    test::SdlPads::press(back, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_binding(own, GameInput::Z, 0), (InputField{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_LEFTSTICK}));
    EXPECT_EQ(get_profile(keyboard_)->bindings, keys_before.bindings);

    test::SdlPads::unplug(back);
    EXPECT_EQ(test::ui().controls_page_device_changes, 2);
    set_player_profile_index(1, keyboard_, InputDevice::Controller);
    SDL_GameController* again = pads.plug("Pad Y", 0x054C, 0x0CE6);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::ui().controls_page_device_changes, 3);
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Controller), own);

    set_player_profile_index(1, keyboard_, InputDevice::Controller);
    start_scanning_input(1, GameInput::Z, 0, 0);
    test::SdlPads::press(again, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_FALSE(is_scanning_input()) << "the capture ends";
    EXPECT_EQ(get_profile(keyboard_)->bindings, keys_before.bindings) << "storing nothing in a keyboard profile";
}

// While its controller is away a player's slot still knows which controller
// it waits for; the keyboard, an empty slot and a present pad are not away.
TEST_F(VeskinputEvents, AnAwayControllersSlotKeepsItsIdentity) {
    test::SdlPads pads;
    const auto [x, y] = assign_x_then_y(pads);
    ASSERT_NE(y, nullptr);
    assign_keyboard_to_next_player();
    commit_player_assignment();
    test::SdlPads::pump();
    const ControllerInfo y_identity = get_controller_identity(y);
    ASSERT_NE(y_identity.key, 0u);
    EXPECT_EQ(get_player_controller_identity(1, false), y_identity);
    EXPECT_FALSE(is_player_controller_away(1, false));

    test::SdlPads::unplug(y);
    for (bool working : {false, true}) {
        SCOPED_TRACE(working ? "working list" : "committed list");
        EXPECT_TRUE(is_player_controller_away(1, working));
        EXPECT_EQ(get_player_controller_identity(1, working), y_identity);
        EXPECT_FALSE(is_player_controller_away(0, working)) << "present";
        EXPECT_FALSE(is_player_controller_away(2, working)) << "the keyboard";
        EXPECT_EQ(get_player_controller_identity(2, working), ControllerInfo{});
        EXPECT_FALSE(is_player_controller_away(3, working)) << "no one";
        EXPECT_FALSE(is_player_controller_away(-1, working));
        EXPECT_FALSE(is_player_controller_away(128, working));
    }
    SDL_GameController* back = pads.plug("Pad Y", 0x054C, 0x0CE6);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(is_player_controller_away(1, false));
    EXPECT_EQ(get_player_controller_identity(1, false), y_identity);
}

// While a file chooser is up a controller's presses are the chooser's (B and
// Back close it): none reaches the window behind; releases still do.
TEST_F(VeskinputEvents, PadPressesWhileAFileChooserIsUpGoToTheChooser) {
    test::SdlPads pads;
    SDL_GameController* pad = pads.plug("Pad X", 0x045E, 0x028E);
    ASSERT_NE(pad, nullptr);
    const auto controller_events = [] {
        std::vector<uint32_t> out;
        for (uint32_t type : test::ui().queued_types()) {
            if (type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP) {
                out.push_back(type);
            }
        }
        test::ui().queued.clear();
        return out;
    };
    controller_events();
    test::ui().file_dialog_up = true;
    test::SdlPads::press(pad, SDL_CONTROLLER_BUTTON_A);
    test::SdlPads::press(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(test::ui().file_dialog_buttons, (std::vector<uint8_t>{SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B}));
    EXPECT_EQ(controller_events(), (std::vector<uint32_t>{SDL_CONTROLLERBUTTONUP, SDL_CONTROLLERBUTTONUP}));
    test::ui().file_dialog_up = false;
    test::SdlPads::press(pad, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(controller_events(), (std::vector<uint32_t>{SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}));
}

TEST_F(VeskinputEvents, IdenticalControllersComeBackToTheSlotsInOrder) {
    test::SdlPads pads;
    SDL_GameController* first = pads.plug("Twin Pad", 0x28DE, 0x1142);
    SDL_GameController* second = pads.plug("Twin Pad", 0x28DE, 0x1142);
    SDL_GameController* other = pads.plug("Other Pad", 0x054C, 0x0CE6);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(get_controller_identity(first), get_controller_identity(second));
    start_player_assignment();
    test::SdlPads::press(other, SDL_CONTROLLER_BUTTON_A);
    test::SdlPads::press(first, SDL_CONTROLLER_BUTTON_A);
    test::SdlPads::press(second, SDL_CONTROLLER_BUTTON_A);
    commit_player_assignment();
    test::SdlPads::pump();

    // The second goes first; both are away, and the slots wait in player order.
    test::SdlPads::unplug(second);
    test::SdlPads::unplug(first);
    for (bool working : {true, false}) {
        EXPECT_EQ(slot(1, working).controller, nullptr);
        EXPECT_EQ(slot(2, working).controller, nullptr);
    }
    SDL_GameController* again = pads.plug("Twin Pad", 0x28DE, 0x1142);
    for (bool working : {true, false}) {
        EXPECT_EQ(slot(1, working).controller, again) << "the first such slot, player 2";
        EXPECT_EQ(slot(2, working).controller, nullptr);
    }
    SDL_GameController* and_again = pads.plug("Twin Pad", 0x28DE, 0x1142);
    for (bool working : {true, false}) {
        EXPECT_EQ(slot(0, working).controller, other);
        EXPECT_EQ(slot(1, working).controller, again);
        EXPECT_EQ(slot(2, working).controller, and_again);
    }
    // A controller of another model takes nothing.
    test::SdlPads::unplug(and_again);
    SDL_GameController* stranger = pads.plug("Stranger Pad", 0x0F0D, 0x00C1);
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(slot(2, false).controller, nullptr);
}

// A pick for a controller that no other player's controller looks like
// follows that controller to whichever player it serves; one for a pad that
// another player's pad looks like stays with the player who made it.
TEST_F(VeskinputEvents, APicksPlaceFollowsWhetherOthersPadsLookTheSame) {
    test::SdlPads pads;
    SDL_GameController* x = pads.plug("Pad X", 0x045E, 0x028E);
    SDL_GameController* y = pads.plug("Pad Y", 0x054C, 0x0CE6);
    SDL_GameController* twin = pads.plug("Pad Y", 0x054C, 0x0CE6);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(twin, nullptr);
    // The event after a commit ends the assignment.
    const auto assign_in_order = [](std::initializer_list<SDL_GameController*> order) {
        start_player_assignment();
        for (SDL_GameController* pad : order) {
            test::SdlPads::press(pad, SDL_CONTROLLER_BUTTON_A);
        }
        commit_player_assignment();
        test::SdlPads::press(*order.begin(), SDL_CONTROLLER_BUTTON_MISC1);
    };
    const int32_t x_own = find_profile(controller_identity_string(get_controller_identity(x)));
    const int32_t y_own = find_profile(controller_identity_string(get_controller_identity(y)));
    ASSERT_GE(x_own, 0);
    ASSERT_GE(y_own, 0);

    assign_in_order({x, y});
    ASSERT_TRUE(choose_player_profile(0, pad_));
    assign_in_order({y, x});
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Controller), pad_) << "with pad X, now player 2";
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), y_own);

    assign_in_order({y, twin, x});
    ASSERT_TRUE(choose_player_profile(1, pad_));
    assign_in_order({y, twin, x});
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), y_own) << "the twin's pick is not player 1's";
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Controller), pad_);
    EXPECT_EQ(get_controller_profile_index(y), y_own) << "the model's record is untouched";
    EXPECT_FALSE(choose_player_profile(3, pad_)) << "no device";
}

// What other threads may still hold of a closed handle never reaches SDL:
// the readers' list of open controllers and a handle read from a slot.
TEST_F(VeskinputEvents, NothingReachesAClosedHandle) {
    set_single_player_mode(true);
    test::SdlPads pads;
    SDL_GameController* pad = pads.plug("Gone Pad", 0x045E, 0x028E);
    ASSERT_NE(pad, nullptr);
    get_controller_record_index(get_controller_identity(pad), pad_);
    ASSERT_EQ(get_controller_profile_index(pad), pad_);
    poll_input();  // a game thread's poll: the pad is among the open ones
    test::SdlPads::set_button(pad, SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A));
    test::SdlPads::unplug(pad);
    EXPECT_FALSE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A)) << "before the next poll";
    EXPECT_EQ(get_controller_profile_index(pad), -1);
}

TEST_F(VeskinputEvents, ButtonUpReachesTheUiWhileAssignmentWaits) {
    start_player_assignment();
    handle_sdl_event(button_event(SDL_CONTROLLERBUTTONUP, 5, 0));
    handle_sdl_event(key_down(SDL_SCANCODE_UP));
    EXPECT_EQ(test::ui().queued_types(), (std::vector<uint32_t>{SDL_CONTROLLERBUTTONUP}));
}

// While the first player is awaited the pointer still reaches the window
// (its ✕), where keys and pad presses join players; a binding capture holds
// the pointer too. Escape and a pad's menu toggle during an assignment
// leave it and reach no window: the one behind would take them as its own.
TEST_F(VeskinputEvents, WhatReachesTheUiDuringAnAssignment) {
    set_binding(pad_, GameInput::TOGGLE_MENU, 0, {InputType::ControllerButton, SDL_CONTROLLER_BUTTON_BACK});
    const std::vector<SDL_Event> pointer = {of_type(SDL_MOUSEMOTION), of_type(SDL_MOUSEBUTTONDOWN),
                                            of_type(SDL_MOUSEBUTTONUP), of_type(SDL_MOUSEWHEEL)};
    const std::vector<uint32_t> pointer_types = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                                                 SDL_MOUSEWHEEL};
    const struct {
        const char* what;
        void (*start)();
        std::vector<SDL_Event> events;
        std::vector<uint32_t> queued;
        bool still_active;
    } cases[] = {
        {"waiting: the pointer", [] { start_player_assignment(); }, pointer, pointer_types, true},
        {"waiting: keys, a pad press and a key-up",
         [] { start_player_assignment(); },
         {key_down(SDL_SCANCODE_UP), button_event(SDL_CONTROLLERBUTTONDOWN, 5, SDL_CONTROLLER_BUTTON_A),
          of_type(SDL_KEYUP)},
         {},
         true},
        {"a binding capture: the pointer", [] { start_scanning_input(0, GameInput::A, 0, 1); }, pointer, {}, false},
        {"waiting: Escape", [] { start_player_assignment(); }, {key_down(SDL_SCANCODE_ESCAPE)}, {}, false},
        {"one joined: Escape",
         [] {
             start_player_assignment();
             assign_keyboard_to_next_player();
         },
         {key_down(SDL_SCANCODE_ESCAPE)},
         {},
         false},
        {"one joined: the menu toggle, then its release",
         [] {
             start_player_assignment();
             assign_keyboard_to_next_player();
         },
         {button_event(SDL_CONTROLLERBUTTONDOWN, 5, SDL_CONTROLLER_BUTTON_BACK),
          button_event(SDL_CONTROLLERBUTTONUP, 5, SDL_CONTROLLER_BUTTON_BACK)},
         {SDL_CONTROLLERBUTTONUP},
         false},
        {"one joined: other keys and pad presses",
         [] {
             start_player_assignment();
             assign_keyboard_to_next_player();
         },
         {key_down(SDL_SCANCODE_RETURN), button_event(SDL_CONTROLLERBUTTONDOWN, 5, SDL_CONTROLLER_BUTTON_A)},
         {SDL_KEYDOWN, SDL_CONTROLLERBUTTONDOWN},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ui().queued.clear();
        c.start();
        for (const SDL_Event& e : c.events) {
            handle_sdl_event(e);
        }
        EXPECT_EQ(test::ui().queued_types(), c.queued);
        EXPECT_EQ(is_player_assignment_active(), c.still_active);
        stop_scanning_input();
        clear_scan_just_finished();
        end_player_assignment();
        handle_sdl_event(of_type(SDL_KEYUP));  // the refresh after the end
    }
}

// A key or pad button held as it joins a player, with the UI capturing input
// as the assignment window does: however many repeats come, neither they nor
// the release reach the window or the assignment (one player joined, its age
// left as the press set it); the next new press of that key or button does.
// Before the first join too, and after another device joined.
TEST_F(VeskinputEvents, AJoinPressHeldIsOnePress) {
    test::ui().captures = true;
    test::SdlPads pads;
    SDL_GameController* pad = pads.plug("Join pad", 0x045E, 0x028E);
    SDL_GameController* other = pads.plug("Other pad", 0x054C, 0x0CE6);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(other, nullptr);
    set_single_player_mode(false);
    // What reaches the window of the keys' and pads' presses (SDL also sends
    // a virtual pad's joystick events, which go to the UI as they always do).
    const auto presses = [] {
        std::vector<uint32_t> out;
        for (const uint32_t type : test::ui().queued_types()) {
            if (type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_CONTROLLERBUTTONDOWN ||
                type == SDL_CONTROLLERBUTTONUP) {
                out.push_back(type);
            }
        }
        return out;
    };
    for (const bool pad_joins : {false, true}) {
        for (const bool someone_in : {false, true}) {
            for (const int repeats : {0, 1, 4, 30}) {
                SCOPED_TRACE(std::string(pad_joins ? "the pad's A" : "Return") + ", " +
                             (someone_in ? "another pad in first" : "the first to join") + ", " +
                             std::to_string(repeats) + " repeats");
                start_player_assignment();
                if (someone_in) {
                    test::SdlPads::press(other, SDL_CONTROLLER_BUTTON_B);
                }
                test::ui().queued.clear();
                const uint64_t joined_at = someone_in ? 1 : 0;
                if (pad_joins) {
                    test::SdlPads::set_button(pad, SDL_CONTROLLER_BUTTON_A, true);
                    test::SdlPads::pump();
                    const uint64_t age = get_player_assignment_age(int(joined_at));
                    for (int r = 0; r < repeats; ++r) {
                        test::SdlPads::pump();
                    }
                    test::SdlPads::set_button(pad, SDL_CONTROLLER_BUTTON_A, false);
                    test::SdlPads::pump();
                    EXPECT_GE(get_player_assignment_age(int(joined_at)), age);
                } else {
                    handle_sdl_event(key_down(SDL_SCANCODE_RETURN));
                    const uint64_t age = get_player_assignment_age(int(joined_at));
                    for (int r = 0; r < repeats; ++r) {
                        handle_sdl_event(key_down(SDL_SCANCODE_RETURN, 0, true));
                    }
                    EXPECT_GE(get_player_assignment_age(int(joined_at)), age) << "a repeat is no new press";
                    SDL_Event up = of_type(SDL_KEYUP);
                    up.key.keysym.scancode = SDL_SCANCODE_RETURN;
                    handle_sdl_event(up);
                }
                EXPECT_EQ(presses(), std::vector<uint32_t>{}) << "nothing reached the window";
                EXPECT_TRUE(is_player_assignment_active());
                EXPECT_TRUE(is_player_assigned(int(joined_at), true));
                EXPECT_FALSE(is_player_assigned(int(joined_at) + 1, true)) << "one player joined";
                EXPECT_EQ(get_player_device_kind(int(joined_at), true), pad_joins ? 0 : 1);

                // The next press is a press of the window's.
                if (pad_joins) {
                    test::SdlPads::press(pad, SDL_CONTROLLER_BUTTON_A);
                    EXPECT_EQ(presses(), (std::vector<uint32_t>{SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}));
                } else {
                    handle_sdl_event(key_down(SDL_SCANCODE_RETURN));
                    EXPECT_EQ(presses(), (std::vector<uint32_t>{SDL_KEYDOWN}));
                }
                EXPECT_FALSE(is_player_assigned(int(joined_at) + 1, true));
                end_player_assignment();
                handle_sdl_event(of_type(SDL_KEYUP));  // the refresh after the end
            }
        }
    }
    set_single_player_mode(true);
}

TEST_F(VeskinputEvents, ControllersAddedAndRemoved) {
    set_single_player_mode(true);
    test::SdlPads pads;
    testing::internal::CaptureStdout();
    const int device = pads.attach("Hot Pad", 0x28DE, 0x1102);
    ASSERT_GE(device, 0);
    SDL_Event added = of_type(SDL_CONTROLLERDEVICEADDED);
    added.cdevice.which = device;
    handle_sdl_event(added);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Controller added: " + std::to_string(device) + "\n  Instance ID: "), std::string::npos) << out;
    EXPECT_NE(out.find("  Path: "), std::string::npos);

    // Registered under its instance id; no profile while single-player.
    const int32_t instance = SDL_JoystickGetDeviceInstanceID(device);
    SDL_GameController* handle = get_controller_by_instance(instance);
    ASSERT_NE(handle, nullptr);
    const ControllerInfo identity = get_controller_identity(handle);
    EXPECT_EQ(find_controller_record(identity), -1);
    EXPECT_EQ(find_profile(controller_identity_string(identity)), -1);

    // Leaving single-player mode gives the pending pad its profile.
    set_single_player_mode(false);
    const int32_t profile = find_profile(controller_identity_string(identity));
    ASSERT_GE(profile, 0);
    EXPECT_EQ(get_profile_name(profile), "Controller");
    EXPECT_GE(find_controller_record(identity), 0);

    testing::internal::CaptureStdout();
    SDL_Event removed = of_type(SDL_CONTROLLERDEVICEREMOVED);
    removed.cdevice.which = instance;
    handle_sdl_event(removed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Controller removed: " + std::to_string(instance) + "\n");
    EXPECT_EQ(get_controller_by_instance(instance), nullptr);
    EXPECT_TRUE(test::ui().queued.empty());
}

// Setting an event filter drops every event SDL holds, the arrivals of the
// controllers plugged in before the start among them: the next pass takes
// each listed controller in all the same, once, and its presses reach the UI.
TEST_F(VeskinputEvents, AControllerWhoseArrivalWasDroppedIsTakenInOnce) {
    test::SdlPads pads;
    const int device = pads.attach("Early Pad", 0x045E, 0x028E);
    ASSERT_GE(device, 0);
    const int32_t instance = SDL_JoystickGetDeviceInstanceID(device);
    SDL_SetEventFilter(nullptr, nullptr);
    testing::internal::CaptureStdout();
    poll_sdl_events();
    SDL_GameController* pad = get_controller_by_instance(instance);
    // SDL's arrival event, were it still to come, adds nothing.
    SDL_Event added = of_type(SDL_CONTROLLERDEVICEADDED);
    added.cdevice.which = device;
    pass({added});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(get_controller_by_instance(instance), pad);
    size_t announced = 0;
    for (size_t at = out.find("Controller added: "); at != std::string::npos; at = out.find("Controller added: ", at + 1)) {
        ++announced;
    }
    EXPECT_EQ(announced, 1u) << out;
    EXPECT_GE(find_controller_record(get_controller_identity(pad)), 0) << "multiplayer: its record at once";
    test::ui().queued.clear();
    test::SdlPads::press(pad, SDL_CONTROLLER_BUTTON_A);
    std::vector<uint32_t> pressed;
    for (uint32_t type : test::ui().queued_types()) {
        if (type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP) {
            pressed.push_back(type);
        }
    }
    EXPECT_EQ(pressed, (std::vector<uint32_t>{SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}));
}

TEST_F(VeskinputEvents, MultiplayerPadGetsItsProfileAtOnce) {
    test::SdlPads pads;
    testing::internal::CaptureStdout();
    const int device = pads.attach("Hot Pad", 0x28DE, 0x1142);
    ASSERT_GE(device, 0);
    SDL_Event added = of_type(SDL_CONTROLLERDEVICEADDED);
    added.cdevice.which = device;
    handle_sdl_event(added);
    testing::internal::GetCapturedStdout();
    SDL_GameController* handle = get_controller_by_instance(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(handle, nullptr);
    const ControllerInfo identity = get_controller_identity(handle);
    EXPECT_GE(find_profile(controller_identity_string(identity)), 0);
    EXPECT_GE(find_controller_record(identity), 0);
}

TEST_F(VeskinputEvents, QuitBeforeAGameStartsExits) {
    if (vesk::game_has_started()) {
        GTEST_SKIP() << "a game already counts as started in this process";
    }
    EXPECT_EXIT(
        {
            pass({of_type(SDL_QUIT), key_down(SDL_SCANCODE_A)});
            // The key after the quit was never handled, and no later pass handles any.
            pass({key_down(SDL_SCANCODE_B)});
            std::_Exit(test::ui().queued.empty() && test::ui().quit_prompts == 0 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(VeskinputEvents, QuitAfterAGameStartedAsksAndKeepsRunning) {
    EXPECT_EXIT(
        {
            vesk::game_status = 1;
            pass({of_type(SDL_QUIT), key_down(SDL_SCANCODE_A)});
            pass({of_type(SDL_MOUSEMOTION)});
            const auto& ui = test::ui();
            const bool ok = ui.quit_prompts == 1 && ui.mouse_notices == 1 && ui.queued.size() == 2 &&
                            ui.mod_menu_updates == 1;
            std::_Exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
