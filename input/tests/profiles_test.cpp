#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <thread>

#include "input_test_support.h"
#include "player_slots.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/controls_file.h"
#include "veskinput/profiles.h"

using namespace veskinput;

namespace {

using VeskinputProfiles = test::InputTables;
using VeskinputDefaults = test::InputTables;

constexpr InputField key(int32_t scancode) { return {InputType::Keyboard, scancode}; }
constexpr InputField button(int32_t id) { return {InputType::ControllerButton, id}; }
constexpr InputField axis(int32_t id) { return {InputType::ControllerAxis, id}; }

void expect_profile_has_defaults(int32_t profile, InputDevice device) {
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        const auto& list = get_default_mapping(static_cast<int>(device), input);
        for (uint64_t slot = 0; slot < 2; ++slot) {
            const InputField expected = slot < list.size() ? list[slot] : InputField{};
            EXPECT_EQ(get_binding(profile, input, slot), expected) << "input " << i << " slot " << slot;
        }
    }
}

void expect_profile_unbound(int32_t profile) {
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        for (uint64_t slot = 0; slot < 2; ++slot) {
            EXPECT_TRUE(get_binding(profile, static_cast<GameInput>(i), slot).is_unbound()) << i << "/" << slot;
        }
    }
}

TEST_F(VeskinputProfiles, AddProfileIsGetOrAdd) {
    const int32_t a = add_profile("pad", "Pad", InputDevice::Controller, false);
    const int32_t b = add_profile("keys", "Keys", InputDevice::Keyboard, true);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    set_binding(a, GameInput::A, 0, button(0));

    EXPECT_EQ(add_profile("pad", "Other", InputDevice::Keyboard, true), a);
    const auto p = get_profile(a);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->key, "pad");
    EXPECT_EQ(p->name, "Pad");
    EXPECT_EQ(p->device, InputDevice::Controller);
    EXPECT_FALSE(p->custom);
    EXPECT_EQ(p->bindings[static_cast<uint32_t>(GameInput::A)][0], button(0));
    // The repeated add with custom true did not list it as custom.
    EXPECT_TRUE(get_profiles_for_device(InputDevice::Keyboard) == std::vector<int32_t>{b});
    EXPECT_EQ(get_profile_count(), 2);
    EXPECT_EQ(find_profile("pad"), a);
    EXPECT_EQ(find_profile("nope"), -1);
}

TEST_F(VeskinputProfiles, NewProfileIsUnbound) {
    expect_profile_unbound(add_profile("p", "P", InputDevice::Controller, false));
}

// Every binding is looked at, the last slot of the last input too, and a
// profile that does not exist has none.
TEST_F(VeskinputProfiles, AnyBindingLooksAtEverySlot) {
    const auto is_key_k = [](InputField field) { return field == key(14); };
    const int32_t p = add_profile("p", "P", InputDevice::Keyboard, false);
    EXPECT_FALSE(any_binding(p, is_key_k));
    EXPECT_FALSE(any_binding(-1, is_key_k));
    const GameInput last = static_cast<GameInput>(num_game_inputs - 1);
    set_binding(p, last, 1, key(14));
    EXPECT_TRUE(any_binding(p, is_key_k));
    set_binding(p, last, 1, key(15));
    EXPECT_FALSE(any_binding(p, is_key_k));
    set_binding(p, GameInput::A, 0, key(14));
    EXPECT_TRUE(any_binding(p, is_key_k));
}

TEST_F(VeskinputProfiles, CustomListsKeepOrderAndDevice) {
    const int32_t c1 = add_profile("c1", "C1", InputDevice::Controller, true);
    add_profile("plain", "Plain", InputDevice::Controller, false);
    const int32_t k1 = add_profile("k1", "K1", InputDevice::Keyboard, true);
    const int32_t c2 = add_profile("c2", "C2", InputDevice::Controller, true);
    add_profile("odd", "Odd", static_cast<InputDevice>(2), true);
    EXPECT_EQ(get_profiles_for_device(InputDevice::Controller), (std::vector<int32_t>{c1, c2}));
    EXPECT_EQ(get_profiles_for_device(InputDevice::Keyboard), (std::vector<int32_t>{k1}));
    EXPECT_TRUE(get_profiles_for_device(static_cast<InputDevice>(2)).empty());
}

TEST_F(VeskinputProfiles, InvalidProfileIndexReadsUnboundAndWritesNothing) {
    const int32_t p = add_profile("p", "P", InputDevice::Keyboard, false);
    set_binding(p, GameInput::B, 0, key(5));
    for (int32_t bad : {-1, 1, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_TRUE(get_binding(bad, GameInput::B, 0).is_unbound()) << bad;
        set_binding(bad, GameInput::B, 0, key(9));
        clear_input_bindings(bad, GameInput::B);
        reset_input_to_default(bad, InputDevice::Keyboard, GameInput::B);
        reset_profile_to_default(bad, InputDevice::Keyboard);
        EXPECT_TRUE(get_binding(bad, GameInput::B, 0).is_unbound()) << bad;
        EXPECT_EQ(get_profile_name(bad), "");
        EXPECT_FALSE(get_profile(bad));
    }
    EXPECT_EQ(get_binding(p, GameInput::B, 0), key(5));
}

TEST_F(VeskinputProfiles, SlotPastTheTwoBindingsIsRefused) {
    const int32_t p = add_profile("p", "P", InputDevice::Controller, false);
    const int32_t q = add_profile("q", "Q", InputDevice::Controller, false);
    set_binding(p, GameInput::Z, 0, axis(5));
    set_binding(p, GameInput::Z, 1, button(7));
    for (uint64_t slot : {2ull, 3ull, ~0ull}) {
        set_binding(p, GameInput::Z, slot, button(1));
        EXPECT_TRUE(get_binding(p, GameInput::Z, slot).is_unbound());
        // Nothing written through one profile's extra slot shows in another's.
        EXPECT_TRUE(get_binding(q, GameInput::Z, slot).is_unbound());
    }
    EXPECT_EQ(get_binding(p, GameInput::Z, 0), axis(5));
    EXPECT_EQ(get_binding(p, GameInput::Z, 1), button(7));
}

TEST_F(VeskinputProfiles, InputOutOfRangeThrows) {
    const int32_t p = add_profile("p", "P", InputDevice::Controller, false);
    const auto bad = static_cast<GameInput>(24);
    EXPECT_THROW(get_binding(p, bad, 0), std::out_of_range);
    EXPECT_THROW(set_binding(p, bad, 0, button(0)), std::out_of_range);
    EXPECT_THROW(clear_input_bindings(p, bad), std::out_of_range);
    EXPECT_THROW(reset_input_to_default(p, InputDevice::Controller, bad), std::out_of_range);
    // Also through an invalid profile: the input is checked first.
    EXPECT_THROW(get_binding(-1, bad, 0), std::out_of_range);
}

TEST_F(VeskinputProfiles, ClearAndResetOneInput) {
    const int32_t p = add_profile("p", "P", InputDevice::Controller, false);
    set_binding(p, GameInput::A, 0, button(5));
    set_binding(p, GameInput::A, 1, button(6));
    clear_input_bindings(p, GameInput::A);
    EXPECT_TRUE(get_binding(p, GameInput::A, 0).is_unbound());
    EXPECT_TRUE(get_binding(p, GameInput::A, 1).is_unbound());

    // A's controller default has one entry: slot 1 ends unbound.
    set_binding(p, GameInput::A, 1, button(6));
    reset_input_to_default(p, InputDevice::Controller, GameInput::A);
    EXPECT_EQ(get_binding(p, GameInput::A, 0), button(0));
    EXPECT_TRUE(get_binding(p, GameInput::A, 1).is_unbound());

    reset_input_to_default(p, InputDevice::Controller, GameInput::C_UP);
    EXPECT_EQ(get_binding(p, GameInput::C_UP, 0), axis(-4));
    EXPECT_EQ(get_binding(p, GameInput::C_UP, 1), button(8));

    reset_input_to_default(p, static_cast<InputDevice>(2), GameInput::C_UP);
    EXPECT_TRUE(get_binding(p, GameInput::C_UP, 0).is_unbound());
    EXPECT_TRUE(get_binding(p, GameInput::C_UP, 1).is_unbound());
}

TEST_F(VeskinputProfiles, ResetProfileGivesDeviceDefaults) {
    const int32_t c = add_profile("c", "C", InputDevice::Controller, false);
    const int32_t k = add_profile("k", "K", InputDevice::Keyboard, false);
    set_binding(c, GameInput::START, 1, button(19));
    reset_profile_to_default(c, InputDevice::Controller);
    reset_profile_to_default(k, InputDevice::Keyboard);
    expect_profile_has_defaults(c, InputDevice::Controller);
    expect_profile_has_defaults(k, InputDevice::Keyboard);
}

// A keyboard that joins local multiplayer plays with the keyboard's keys,
// and its player's "Reset to defaults" gives them back, assigned or not.
TEST_F(VeskinputProfiles, MultiplayerKeyboardStartsAndResetsToTheKeyboardDefaults) {
    const int32_t mp = get_or_create_keyboard_mp_profile(0);
    EXPECT_EQ(get_profile_name(mp), "Keyboard (Player 1)");
    // W moves up, Space is A, Return is Start: the keyboard table's rows.
    EXPECT_EQ(get_binding(mp, GameInput::Y_AXIS_POS, 0), key(26));
    EXPECT_EQ(get_binding(mp, GameInput::A, 0), key(44));
    EXPECT_EQ(get_binding(mp, GameInput::START, 0), key(40));
    expect_profile_has_defaults(mp, InputDevice::Keyboard);

    const struct {
        const char* what;
        uint64_t assigned;  // keyboard players committed before the reset
    } cases[] = {{"no player assigned", 0}, {"player 1 on the keyboard", 1}, {"players 1 and 2 on it", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::committed_list().clear();
        for (uint64_t n = 0; n < c.assigned; ++n) {
            detail::committed_list().append({nullptr, true, n + 1});
        }
        ASSERT_EQ(get_assigned_player_count(), c.assigned);
        for (int32_t player : {0, 1}) {
            const int32_t own = get_or_create_keyboard_mp_profile(player);
            expect_profile_has_defaults(own, InputDevice::Keyboard);
            set_binding(own, GameInput::A, 0, key(4));
            clear_input_bindings(own, GameInput::START);
            reset_profile_to_default(own, InputDevice::Keyboard);
            expect_profile_has_defaults(own, InputDevice::Keyboard);
        }
    }
}

// Three players on the keyboard in local multiplayer, each on a profile of
// the kinds the card offers; "Reset to defaults" of each profile in use,
// after its player freed Space (A) and Up's W was given to a later player's
// profile. A further keyboard player's own profile, played with by that
// player, comes back with no key for the game; every other one gets the
// keyboard's defaults, all of them: a key another keyboard player plays with
// stays theirs (the reset names it), the player on the profile going without
// it while they do, and the profile keeps it. The menu inputs keep their keys
// (Toggle Menu Escape, Accept Return) in every profile.
TEST_F(VeskinputProfiles, ResetGivesTheKeyboardDefaultsButNoKeyAnotherPlayerPlaysWith) {
    enum Kind { Own, Single, OwnOf0, OwnOf1, OwnOf2 };
    const struct {
        const char* what;
        Kind on[3];          // the profile of players 1, 2 and 3
        bool keyless[3];     // reset while player n is the first on it: no key for the game
    } cases[] = {
        {"each on their own", {Own, Own, Own}, {false, true, true}},
        {"player 2 on the single player's", {Own, Single, Own}, {false, false, true}},
        {"players 1 and 2 on the single player's", {Single, Single, Own}, {false, false, true}},
        {"player 1 on player 2's own, player 2 on the single player's", {OwnOf1, Single, Own}, {false, false, true}},
        {"player 2 on player 3's own, player 3 on the single player's", {Own, OwnOf2, Single}, {false, false, false}},
        {"player 2 on player 1's own", {Own, OwnOf0, Own}, {false, false, true}},
        {"players 1 and 2 on player 2's own", {OwnOf1, OwnOf1, Own}, {false, false, true}},
        {"player 3 on player 2's own", {Own, Own, OwnOf1}, {false, true, true}},
    };
    size_t kept_in_all = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::reset_input_state();
        load_controls("/nonexistent/controls.json");
        set_single_player_mode(false);
        for (uint64_t n = 0; n < 3; ++n) {
            detail::committed_list().append({nullptr, true, n + 1});
        }
        int32_t own[3];
        for (int n = 0; n < 3; ++n) {
            own[n] = get_or_create_keyboard_mp_profile(n);
        }
        for (int n = 0; n < 3; ++n) {
            const Kind k = c.on[n];
            const int32_t profile = k == Own ? own[n] : k == Single ? get_sp_keyboard_profile_index() : own[k - OwnOf0];
            set_player_profile_index(n, profile, InputDevice::Keyboard);
        }
        const auto profile_of = [](int n) { return get_player_profile_index(n, InputDevice::Keyboard); };
        const auto binds = [&](int n, InputField k) {
            for (uint32_t i = 0; i < num_game_inputs; ++i) {
                for (uint64_t slot = 0; slot < 2 && !is_menu_input(GameInput(i)); ++slot) {
                    if (get_binding(profile_of(n), GameInput(i), slot) == k) return true;
                }
            }
            return false;
        };
        // The keys a reset left to the players they moved: key -> player.
        std::map<int32_t, int> left_to;
        // Plays with the key on a profile of their own: one on an earlier
        // player's very profile never does (its keys are theirs).
        const auto can_hold = [&](int n, InputField k) {
            bool sharing = false;
            for (int m = 0; m < n; ++m) sharing |= profile_of(m) == profile_of(n);
            return n >= 0 && !sharing && binds(n, k);
        };
        // The player a key moves: the one a reset left it to while they can
        // hold it, else the first who can.
        const auto mover = [&](InputField k) {
            const auto left = left_to.find(k.input_id);
            if (left != left_to.end() && can_hold(left->second, k)) return left->second;
            for (int n = 0; n < 3; ++n) {
                if (can_hold(n, k)) return n;
            }
            return -1;
        };
        for (int n = 0; n < 3; ++n) {
            const int32_t profile = profile_of(n);
            bool first = true;
            for (int m = 0; m < n; ++m) first &= profile_of(m) != profile;
            if (!first) continue;
            SCOPED_TRACE("the profile of player " + std::to_string(n + 1));
            // What the player bound before: gone after the reset; W bound by
            // the last player on a profile of its own, as a capture would.
            set_binding(profile, GameInput::A, 0, key(89));
            clear_input_bindings(profile, GameInput::TOGGLE_MENU);
            clear_input_bindings(profile, GameInput::ACCEPT_MENU);
            for (int m = 2; m > n; --m) {
                bool alone = true;
                for (int o = 0; o < 3; ++o) alone &= o == m || profile_of(o) != profile_of(m);
                if (!alone) continue;
                clear_input_bindings(profile, GameInput::Y_AXIS_POS);
                set_binding(profile_of(m), GameInput::Y_AXIS_POS, 1, key(26));
                break;
            }
            // A key its holder let go of is nobody's to keep.
            std::erase_if(left_to, [&](const auto& left) { return !can_hold(left.second, key(left.first)); });
            std::map<int32_t, int> before;
            for (uint32_t i = 0; i < num_game_inputs; ++i) {
                for (const InputField& d : get_default_mapping(1, GameInput(i))) before[d.input_id] = mover(d);
            }
            const std::vector<KeptKey> kept = reset_profile_to_default(profile, InputDevice::Keyboard);
            EXPECT_EQ(get_binding(profile, GameInput::TOGGLE_MENU, 0), key(41));
            EXPECT_EQ(get_binding(profile, GameInput::ACCEPT_MENU, 0), key(40));
            std::vector<KeptKey> expected_kept;
            for (uint32_t i = 0; i < num_game_inputs; ++i) {
                const auto input = static_cast<GameInput>(i);
                const auto& list = get_default_mapping(1, input);
                for (uint64_t slot = 0; slot < 2; ++slot) {
                    InputField expected = slot < list.size() ? list[slot] : InputField{};
                    if (!is_menu_input(input) && !expected.is_unbound()) {
                        const int holder = before.at(expected.input_id);
                        if (c.keyless[n]) {
                            expected = InputField{};
                        } else if (holder >= 0 && holder != n) {
                            // Another's key, which this profile would take.
                            expected_kept.push_back({input, slot, expected.input_id, holder});
                            left_to[expected.input_id] = holder;
                        }
                    }
                    EXPECT_EQ(get_binding(profile, input, slot), expected) << "input " << i << " slot " << slot;
                }
            }
            EXPECT_EQ(kept, expected_kept);
            EXPECT_EQ(keys_left_out(n), expected_kept);
            kept_in_all += kept.size();
            if (!c.keyless[n]) {
                EXPECT_EQ(get_binding(profile, GameInput::START, 0), key(40)) << "Return is Start";
            }
            for (const KeptKey& k : kept) {
                EXPECT_EQ(mover(key(k.scancode)), k.holder) << "still moves the player it moved";
            }
            for (const auto& [k, was] : before) {
                EXPECT_EQ(keyboard_player_moved_by(k), mover(key(k))) << "key " << k;
            }
        }
    }
    EXPECT_GE(kept_in_all, 8u) << "the walk met keys other players play with";
}

// An existing multiplayer keyboard profile (read from the controls file, say)
// keeps its bindings, an empty one included.
TEST_F(VeskinputProfiles, AnExistingMultiplayerKeyboardProfileKeepsItsBindings) {
    const int32_t made = add_profile(keyboard_mp_profile_key(2), keyboard_mp_profile_name(2), InputDevice::Keyboard, false);
    set_binding(made, GameInput::A, 1, key(7));
    EXPECT_EQ(get_or_create_keyboard_mp_profile(2), made);
    EXPECT_TRUE(get_binding(made, GameInput::A, 0).is_unbound());
    EXPECT_EQ(get_binding(made, GameInput::A, 1), key(7));
}

TEST_F(VeskinputProfiles, KeyboardMultiplayerKeysAndNames) {
    EXPECT_EQ(keyboard_mp_profile_key(0), "keyboard_mp_player_0");
    EXPECT_EQ(keyboard_mp_profile_key(11), "keyboard_mp_player_11");
    EXPECT_EQ(keyboard_mp_profile_name(0), "Keyboard (Player 1)");
    EXPECT_EQ(keyboard_mp_profile_name(127), "Keyboard (Player 128)");

    const int32_t first = get_or_create_keyboard_mp_profile(3);
    set_binding(first, GameInput::A, 0, key(4));
    EXPECT_EQ(get_or_create_keyboard_mp_profile(3), first);
    EXPECT_EQ(get_binding(first, GameInput::A, 0), key(4));
    EXPECT_EQ(get_profile_device(first), InputDevice::Keyboard);
    EXPECT_EQ(find_profile("keyboard_mp_player_3"), first);
}

TEST_F(VeskinputProfiles, PlayerProfileTable) {
    EXPECT_EQ(get_sp_keyboard_profile_index(), -1);
    EXPECT_EQ(get_sp_controller_profile_index(), -1);
    EXPECT_EQ(get_player_profile_index(5, InputDevice::Controller), 0);

    set_player_profile_index(5, 7, InputDevice::Controller);
    set_player_profile_index(5, 8, InputDevice::Keyboard);
    set_player_profile_index(5, 9, static_cast<InputDevice>(2));
    EXPECT_EQ(get_player_profile_index(5, InputDevice::Controller), 7);
    EXPECT_EQ(get_player_profile_index(5, InputDevice::Keyboard), 8);
    EXPECT_EQ(get_player_profile_index(5, static_cast<InputDevice>(2)), -1);

    for (int32_t bad : {-1, 128, 1000}) {
        set_player_profile_index(bad, 3, InputDevice::Controller);
        EXPECT_EQ(get_player_profile_index(bad, InputDevice::Controller), -1);
    }
    EXPECT_EQ(get_player_profile_index(127, InputDevice::Controller), 0);
}

// Readers on another thread keep working while the table grows past chunk
// boundaries; the profile they read must never change under them.
TEST_F(VeskinputProfiles, ReadersSurviveGrowth) {
    const int32_t first = add_profile("first", "First", InputDevice::Controller, false);
    set_binding(first, GameInput::A, 0, button(3));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (get_binding(first, GameInput::A, 0) != button(3)) {
                ++bad;
            }
            const int32_t last = get_profile_count() - 1;
            if (get_profile_name(last).empty()) {
                ++bad;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        add_profile("p" + std::to_string(i), "P", InputDevice::Keyboard, false);
    }
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(get_profile_count(), 2001);
    EXPECT_EQ(get_profile_key(1500), "p1499");
}

// ---- Default mappings -------------------------------------------------------

TEST_F(VeskinputDefaults, Tables) {
    EXPECT_EQ(get_default_mapping(1, GameInput::Y_AXIS_POS), (std::vector<InputField>{key(26)}));
    EXPECT_EQ(get_default_mapping(1, GameInput::B), (std::vector<InputField>{key(225)}));
    EXPECT_EQ(get_default_mapping(1, GameInput::TAB_RIGHT_MENU), (std::vector<InputField>{key(108)}));
    // Start and Accept share Return, so both are active together.
    EXPECT_EQ(get_default_mapping(1, GameInput::START), get_default_mapping(1, GameInput::ACCEPT_MENU));
    EXPECT_EQ(get_default_mapping(1, GameInput::START), (std::vector<InputField>{key(40)}));

    EXPECT_EQ(get_default_mapping(0, GameInput::Y_AXIS_POS), (std::vector<InputField>{axis(-2)}));
    EXPECT_EQ(get_default_mapping(0, GameInput::X_AXIS_POS), (std::vector<InputField>{axis(1)}));
    EXPECT_EQ(get_default_mapping(0, GameInput::R), (std::vector<InputField>{axis(6)}));
    EXPECT_EQ(get_default_mapping(0, GameInput::C_RIGHT), (std::vector<InputField>{axis(3), button(1)}));
    EXPECT_EQ(get_default_mapping(0, GameInput::APPLY_MENU), (std::vector<InputField>{button(3), button(6)}));
    EXPECT_EQ(get_default_mapping(0, GameInput::TOGGLE_MENU), (std::vector<InputField>{button(4)}));
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        EXPECT_FALSE(get_default_mapping(0, static_cast<GameInput>(i)).empty()) << i;
        EXPECT_EQ(get_default_mapping(1, static_cast<GameInput>(i)).size(), 1u) << i;
    }
}

TEST_F(VeskinputDefaults, SetBeforeFirstReadShapesNewProfiles) {
    set_default_mapping(GameInput::Z, {axis(6)});
    const int32_t p = add_profile("pad", "Controller", InputDevice::Controller, false);
    reset_profile_to_default(p, InputDevice::Controller);
    EXPECT_EQ(get_binding(p, GameInput::Z, 0), axis(6));
    EXPECT_TRUE(get_binding(p, GameInput::Z, 1).is_unbound());
}

TEST_F(VeskinputDefaults, FrozenAfterFirstRead) {
    (void)get_default_mapping(1, GameInput::A);
    EXPECT_THROW(set_default_mapping(GameInput::Z, {axis(6)}), std::runtime_error);
    EXPECT_EQ(get_default_mapping(0, GameInput::Z), (std::vector<InputField>{axis(5)}));
    try {
        set_default_mapping(GameInput::Z, {});
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot set default mapping after it has been used.");
    }
}

TEST_F(VeskinputDefaults, UnknownDeviceIsEmptyAndStillFreezes) {
    EXPECT_TRUE(get_default_mapping(2, GameInput::A).empty());
    EXPECT_TRUE(get_default_mapping(-1, GameInput::A).empty());
    EXPECT_TRUE(get_default_mapping(0, static_cast<GameInput>(24)).empty());
    EXPECT_THROW(set_default_mapping(GameInput::A, {button(1)}), std::runtime_error);
}

TEST_F(VeskinputDefaults, ResettingAProfileFreezes) {
    const int32_t p = add_profile("p", "P", InputDevice::Keyboard, false);
    reset_input_to_default(p, InputDevice::Keyboard, GameInput::A);
    EXPECT_THROW(set_default_mapping(GameInput::A, {button(1)}), std::runtime_error);
}

} // namespace
