#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include <SDL2/SDL.h>

#include "input_test_support.h"
#include "sdl_pads.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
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

TEST_F(VeskinputReading, KeysGiveButtonsAndFullStickWhatever_TheDeadZone) {
    keys_[4] = 1;
    keys_[26] = 1;
    test::ui().deadzone = 50.0;
    const Pad p = read();
    EXPECT_EQ(p.buttons, 0x8000);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 1.0f);
}

// Two players who join local multiplayer on the keyboard, by a key press,
// play with its default keys once committed: each player's own profile.
TEST_F(VeskinputReading, KeyboardPlayersOfLocalMultiplayerPlayWithTheDefaultKeys) {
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
    // Their pad profiles (read too) bind no key.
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
        for (uint32_t player : {0u, 1u}) {
            const Pad p = read(player);
            EXPECT_EQ(p.buttons, c.buttons) << player;
            EXPECT_EQ(p.x, c.x) << player;
            EXPECT_EQ(p.y, c.y) << player;
        }
    }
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
