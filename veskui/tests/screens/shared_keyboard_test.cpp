// One keyboard, several players in local multiplayer, through the controls
// page, the real event path and the console controllers the game reads: for
// each way keyboard players come to hold keys, every key a player's page
// shows as theirs moves that player and nobody else, a key no page shows as
// a player's moves nobody, a key a page shows as another's is that other's,
// and a card says "No keys yet" exactly when no key moves its player.
#include "../framework/fixture.h"

#include <SDL2/SDL.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/ui_binding_button.h"
#include "framework/ui_buttons.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_select.h"
#include "internal_state.h"
#include "screens/ui_config.h"
#include "screens/ui_controls_page.h"
#include "screens/ui_player_card.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/controls_file.h"
#include "veskinput/events.h"
#include "veskinput/input.h"
#include "veskinput/profiles.h"
#include "vesk/runtime.h"

using namespace veskui;
using veskinput::GameInput;
using veskinput::InputDevice;
using veskinput::InputField;
using veskinput::InputType;
namespace fs = std::filesystem;

namespace {

constexpr int keyboard_players = 3;
// A key no test binds for good.
constexpr SDL_Scancode unbound_key = SDL_SCANCODE_KP_9;

SDL_Event key_event(uint32_t type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    return e;
}

// A key pressed and let go, through the input layer's event handling.
void tap(SDL_Scancode code) {
    veskinput::handle_sdl_event(key_event(SDL_KEYDOWN, code));
    veskinput::handle_sdl_event(key_event(SDL_KEYUP, code));
    veskinput::clear_scan_just_finished();
}

// What one player's page shows: the keys it shows as the player's, and
// those it shows as another player's (key -> that player).
struct PageKeys {
    std::set<int32_t> own;
    std::map<int32_t, int> others;
};

struct Pad {
    uint16_t buttons = 0;
    float x = 0.0f, y = 0.0f;
    bool operator==(const Pad&) const = default;
};

class SharedKeyboard : public fwtest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        std::string t = (fs::temp_directory_path() / "vd_shared_keyboard_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        // The console controllers read the stick's dead zone from the general settings.
        config::detail::reset_registry();
        config::create_general_tab(config::GeneralTabOptions{}, "General");
        config::finalize();
        fresh();
    }
    void TearDown() override {
        veskinput::stop_scanning_input();
        veskinput::detail::set_key_state_view(nullptr, 0, 0);
        veskinput::detail::reset_input_state();
        veskinput::load_controls("/nonexistent/controls.json");
        veskinput::set_single_player_mode(true);
        WidgetTest::TearDown();
        config::detail::reset_registry();
        vesk::set_app_data_dir(previous_dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A start in local multiplayer reading `file`.
    void fresh(const fs::path& file = "/nonexistent/controls.json") {
        if (page != nullptr) {
            ctx.destroy_resource(page);
            page = nullptr;
        }
        veskinput::detail::reset_input_state();
        veskinput::load_controls(file);
        veskinput::set_single_player_mode(false);
        keys.fill(0);
        veskinput::detail::set_key_state_view(keys.data(), int(keys.size()), 0);
    }
    // Three players join on the keyboard: a key, then the card's
    // add-keyboard pill twice; the page then shows their cards.
    void join_three_keyboard_players() {
        veskinput::start_player_assignment();
        tap(SDL_SCANCODE_K);
        veskinput::assign_keyboard_to_next_player();
        veskinput::assign_keyboard_to_next_player();
        veskinput::commit_player_assignment();
        tap(SDL_SCANCODE_F24);  // the event loop's next pass closes the window
        ASSERT_EQ(veskinput::get_assigned_player_count(), uint64_t(keyboard_players));
        page = ctx.create_element<ConfigPageControls>(root);
        frame();
    }
    void frame() {
        page->process_event(Event::update());
        ctx.process_updates();
    }
    static void click(Element* e) { e->process_event(Event::click(0, 0)); }
    GameInputRow* row_of(GameInput input) {
        for (GameInputRow* row : page->rows) {
            if (row->get_input() == input) return row;
        }
        return nullptr;
    }
    // The player's page, as "Edit Profile" on their card opens it.
    void edit(int player) {
        if (page->editing_profile) {
            click(page->go_back_button);
            frame();
        }
        ASSERT_EQ(page->player_cards.size(), 4u);
        click(page->player_cards[size_t(player)]->get_edit_profile_button());
        frame();
        ASSERT_TRUE(page->editing_profile);
        ASSERT_EQ(page->selected_player, player);
    }
    void back_to_cards() {
        if (page->editing_profile) {
            click(page->go_back_button);
            frame();
        }
    }
    // A capture on the page of the player being edited: the binding button,
    // then the key. True when the key was taken; a refused one leaves the
    // capture waiting and is then given up with Escape. A button that starts
    // no capture takes no key.
    bool capture(GameInput input, int slot, SDL_Scancode code, std::string* told = nullptr) {
        click(row_of(input)->get_binding_button(size_t(slot)));
        if (!veskinput::is_scanning_input()) {
            frame();
            if (told != nullptr) {
                *told = page->description_label->get_rml_element()->GetInnerRML();
            }
            EXPECT_FALSE(row_of(input)->get_binding_button(size_t(slot))->is_recording());
            return false;
        }
        veskinput::handle_sdl_event(key_event(SDL_KEYDOWN, code));
        veskinput::handle_sdl_event(key_event(SDL_KEYUP, code));
        frame();
        const bool taken = !veskinput::is_scanning_input();
        if (told != nullptr) {
            *told = page->description_label->get_rml_element()->GetInnerRML();
        }
        if (!taken) {
            veskinput::handle_sdl_event(key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
            frame();
        }
        veskinput::clear_scan_just_finished();
        return taken;
    }
    // Reads the rows of the game's inputs on the player's page. Each cell
    // shows the binding the player's profile holds; a note names another
    // player as the key's.
    PageKeys page_keys(int player) {
        edit(player);
        PageKeys out;
        const int32_t profile = veskinput::get_player_profile_index(player, InputDevice::Keyboard);
        EXPECT_EQ(page->edited_profile, profile);
        for (GameInputRow* row : page->rows) {
            const GameInput input = row->get_input();
            if (veskinput::is_menu_input(input)) continue;
            for (size_t slot = 0; slot < 2; ++slot) {
                const InputField bound = veskinput::get_binding(profile, input, slot);
                EXPECT_EQ(row->get_binding_button(slot)->get_binding_text(), veskinput::binding_display_text(bound));
                if (bound.input_type != uint32_t(InputType::Keyboard)) continue;
                Label* note = row->get_holder_note(slot);
                const bool noted = note != nullptr && note->get_display() != Display::None;
                if (!noted) {
                    out.own.insert(bound.input_id);
                    continue;
                }
                const std::string text = note->get_rml_element()->GetInnerRML();
                EXPECT_EQ(text.rfind("Player ", 0), 0u) << text;
                out.others[bound.input_id] = std::stoi(text.substr(7)) - 1;
            }
        }
        return out;
    }
    std::array<Pad, 4> read_all() {
        std::array<Pad, 4> out{};
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_TRUE(veskinput::get_n64_input(c, &out[c].buttons, &out[c].x, &out[c].y));
        }
        return out;
    }
    // The console controllers a held key moves.
    std::set<int> moved_by(int32_t scancode) {
        const std::array<Pad, 4> idle = read_all();
        keys[size_t(scancode)] = 1;
        const std::array<Pad, 4> held = read_all();
        keys[size_t(scancode)] = 0;
        std::set<int> out;
        for (int c = 0; c < 4; ++c) {
            if (!(held[size_t(c)] == idle[size_t(c)])) out.insert(c);
        }
        return out;
    }

    // The rule, over every key any page shows and every key of the keyboard table.
    void expect_each_key_moves_whom_the_pages_show(const std::string& when) {
        SCOPED_TRACE(when);
        std::array<PageKeys, keyboard_players> pages;
        std::set<int32_t> every;
        for (int n = 0; n < keyboard_players; ++n) {
            pages[size_t(n)] = page_keys(n);
            every.insert(pages[size_t(n)].own.begin(), pages[size_t(n)].own.end());
            for (const auto& [key, holder] : pages[size_t(n)].others) every.insert(key);
        }
        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
            for (const InputField& d : veskinput::get_default_mapping(1, GameInput(i))) every.insert(d.input_id);
        }
        for (const int32_t key : every) {
            SCOPED_TRACE(SDL_GetScancodeName(SDL_Scancode(key)));
            std::set<int> shown_as_theirs;
            for (int n = 0; n < keyboard_players; ++n) {
                if (pages[size_t(n)].own.count(key) != 0) shown_as_theirs.insert(n);
                if (const auto it = pages[size_t(n)].others.find(key); it != pages[size_t(n)].others.end()) {
                    EXPECT_NE(it->second, n) << "player " << n + 1 << "'s page";
                    EXPECT_EQ(pages[size_t(it->second)].own.count(key), 1u)
                        << "player " << n + 1 << "'s page names player " << it->second + 1;
                }
            }
            EXPECT_LE(shown_as_theirs.size(), 1u) << "shown as their own by more than one page";
            EXPECT_EQ(moved_by(key), shown_as_theirs);
        }
        // What each card and page tell: a player on an earlier player's very
        // profile, that it is that one's and which profile to pick instead; a
        // player no key moves, to bind some, and a key nobody holds is taken.
        for (int n = 0; n < keyboard_players; ++n) {
            SCOPED_TRACE("player " + std::to_string(n + 1));
            const int32_t profile = veskinput::get_player_profile_index(n, InputDevice::Keyboard);
            int sharer = -1;
            for (int m = 0; m < n && sharer < 0; ++m) {
                if (veskinput::get_player_profile_index(m, InputDevice::Keyboard) == profile) sharer = m;
            }
            const std::string told_sharer = "Player " + std::to_string(sharer + 1) + " plays with this profile";
            edit(n);
            Label* note = page->shared_profile_note;
            EXPECT_EQ(note != nullptr, sharer >= 0) << "the page's note";
            if (note != nullptr) {
                const std::string text = note->get_rml_element()->GetInnerRML();
                EXPECT_EQ(text.rfind(told_sharer, 0), 0u) << text;
            }
            if (sharer >= 0 || pages[size_t(n)].own.empty()) {
                const InputField before = veskinput::get_binding(profile, GameInput::L, 0);
                std::string told;
                const bool taken = capture(GameInput::L, 0, unbound_key, &told);
                if (sharer >= 0) {
                    EXPECT_FALSE(taken) << "no capture on an earlier player's profile";
                    EXPECT_EQ(told.rfind(told_sharer, 0), 0u) << told;
                    EXPECT_EQ(veskinput::get_binding(profile, GameInput::L, 0), before);
                } else {
                    EXPECT_TRUE(taken) << "a key nobody holds, on the page of a player told to bind keys";
                    EXPECT_EQ(moved_by(unbound_key), std::set<int>{n});
                    veskinput::set_binding(profile, GameInput::L, 0, before);
                }
            }
            back_to_cards();
            PlayerCard* card = page->player_cards[size_t(n)];
            EXPECT_EQ(card->get_shared_profile_label() != nullptr, sharer >= 0) << "the card's note";
            if (Label* shared = card->get_shared_profile_label()) {
                const std::string text = shared->get_rml_element()->GetInnerRML();
                EXPECT_EQ(text.rfind(told_sharer, 0), 0u) << text;
                // The profile it names is on the card, and no earlier player's.
                const std::string pick = text.substr(text.find(". Pick ") + 7);
                bool offered = false;
                for (Option* option : static_cast<Select*>(card->get_profile_select())->get_option_elements()) {
                    const int32_t p = std::stoi(option->get_option().value);
                    if (pick.rfind(option->get_option().text + " to give", 0) != 0) continue;
                    offered = true;
                    for (int m = 0; m < n; ++m) {
                        EXPECT_NE(veskinput::get_player_profile_index(m, InputDevice::Keyboard), p) << text;
                    }
                }
                EXPECT_TRUE(offered) << text;
            }
            EXPECT_EQ(card->get_no_keys_label() != nullptr, pages[size_t(n)].own.empty() && sharer < 0) << "the card";
        }
    }
    // Every key the page of `owner` shows as theirs, captured on the page of
    // `player`: each refused, the player told whose it is, nothing stored.
    void capture_every_key_of(int owner, int player) {
        const std::set<int32_t> theirs = page_keys(owner).own;
        ASSERT_FALSE(theirs.empty());
        edit(player);
        const int32_t profile = veskinput::get_player_profile_index(player, InputDevice::Keyboard);
        for (const int32_t key : theirs) {
            const std::string name = SDL_GetScancodeName(SDL_Scancode(key));
            SCOPED_TRACE(name + " of player " + std::to_string(owner + 1) + " on player " +
                         std::to_string(player + 1) + "'s page");
            const InputField before = veskinput::get_binding(profile, GameInput::DPAD_UP, 0);
            std::string told;
            EXPECT_FALSE(capture(GameInput::DPAD_UP, 0, SDL_Scancode(key), &told));
            EXPECT_EQ(veskinput::get_binding(profile, GameInput::DPAD_UP, 0), before);
            EXPECT_EQ(told.rfind(name + " moves Player " + std::to_string(owner + 1), 0), 0u) << told;
        }
    }

    std::array<uint8_t, 512> keys{};
    ConfigPageControls* page = nullptr;
    fs::path dir;
    fs::path previous_dir;
};

// Keys no player binds: the keypad's.
constexpr SDL_Scancode free_keys[] = {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4,
                                      SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6};

TEST_F(SharedKeyboard, EachKeyMovesExactlyThePlayerWhosePageShowsIt) {
    // The defaults: the first keyboard player has the keyboard's keys, the
    // others none.
    join_three_keyboard_players();
    expect_each_key_moves_whom_the_pages_show("the defaults");

    // Captures: free keys are taken; every key another player holds is refused.
    edit(1);
    EXPECT_TRUE(capture(GameInput::A, 0, free_keys[0]));
    EXPECT_TRUE(capture(GameInput::B, 0, free_keys[1]));
    EXPECT_TRUE(capture(GameInput::Y_AXIS_POS, 0, free_keys[2]));
    edit(2);
    EXPECT_TRUE(capture(GameInput::START, 1, free_keys[3]));
    capture_every_key_of(0, 1);
    capture_every_key_of(0, 2);
    capture_every_key_of(1, 0);
    capture_every_key_of(1, 2);
    capture_every_key_of(2, 0);
    capture_every_key_of(2, 1);
    expect_each_key_moves_whom_the_pages_show("a capture of every key another player binds");

    // Reset to defaults: a further player starts again with no keys; the
    // first gets the keyboard's keys but those another player holds.
    edit(0);
    click(row_of(GameInput::DPAD_UP)->get_clear_button());
    edit(1);
    EXPECT_TRUE(capture(GameInput::DPAD_UP, 0, SDL_SCANCODE_I)) << "I is nobody's now";
    edit(2);
    click(page->footer->right->get_children().at(0));  // "Reset to defaults"
    frame();
    expect_each_key_moves_whom_the_pages_show("Reset to defaults of player 3");
    EXPECT_TRUE(page_keys(2).own.empty());
    edit(0);
    click(page->footer->right->get_children().at(0));
    frame();
    expect_each_key_moves_whom_the_pages_show("Reset to defaults of player 1");
    EXPECT_EQ(page_keys(1).own.count(SDL_SCANCODE_I), 1u) << "I stays player 2's";
    edit(1);
    click(page->footer->right->get_children().at(0));
    frame();
    expect_each_key_moves_whom_the_pages_show("Reset to defaults of player 2");
    const int32_t second = veskinput::get_player_profile_index(1, InputDevice::Keyboard);
    EXPECT_FALSE(veskinput::any_binding(second, [](InputField f) { return !f.is_unbound(); }))
        << "a further keyboard player's profile resets to nothing bound";
}

// Stored profiles from an earlier assignment (an earlier run's file): player
// 2's holds the keyboard's defaults, player 3's one of them and keys of its
// own; then players 2 and 3 both pick the single player's keyboard profile.
TEST_F(SharedKeyboard, StoredProfilesAndPicksShowWhoseEachKeyIs) {
    const fs::path file = dir / "controls.json";
    fresh();
    const int32_t stored_second = veskinput::get_or_create_keyboard_mp_profile(1);
    const int32_t stored_third = veskinput::get_or_create_keyboard_mp_profile(2);
    for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
        veskinput::clear_input_bindings(stored_third, GameInput(i));
    }
    veskinput::set_binding(stored_third, GameInput::A, 0, {InputType::Keyboard, SDL_SCANCODE_SPACE});
    veskinput::set_binding(stored_third, GameInput::B, 0, {InputType::Keyboard, free_keys[4]});
    veskinput::set_binding(stored_third, GameInput::Z, 1, {InputType::Keyboard, free_keys[5]});
    ASSERT_GE(stored_second, 0);
    ASSERT_TRUE(veskinput::save_controls(file));

    fresh(file);
    join_three_keyboard_players();
    expect_each_key_moves_whom_the_pages_show("stored profiles");
    EXPECT_TRUE(page_keys(1).own.empty()) << "every key of player 2's stored profile is player 1's";

    const auto pick = [&](int player, int32_t profile) {
        back_to_cards();
        auto* select = static_cast<Select*>(page->player_cards[size_t(player)]->get_profile_select());
        select->process_event(Event::text(std::to_string(profile)));
        frame();
        ASSERT_EQ(veskinput::get_player_profile_index(player, InputDevice::Keyboard), profile);
        // The cards shown tell at once who plays with an earlier player's profile.
        for (int n = 0; n < keyboard_players; ++n) {
            const int32_t theirs = veskinput::get_player_profile_index(n, InputDevice::Keyboard);
            bool shares = false;
            for (int m = 0; m < n; ++m) shares |= veskinput::get_player_profile_index(m, InputDevice::Keyboard) == theirs;
            PlayerCard* card = page->player_cards[size_t(n)];
            EXPECT_EQ(card->get_shared_profile_label() != nullptr, shares) << "player " << n + 1 << "'s card";
            EXPECT_FALSE(shares && card->get_no_keys_label() != nullptr) << "player " << n + 1 << "'s card";
        }
    };
    const int32_t single = veskinput::get_sp_keyboard_profile_index();
    pick(1, single);
    expect_each_key_moves_whom_the_pages_show("player 2 picks the single player's keyboard profile");
    pick(2, single);
    expect_each_key_moves_whom_the_pages_show("player 3 picks the same");
    edit(1);
    EXPECT_TRUE(capture(GameInput::L, 1, free_keys[0])) << "a key nobody holds";
    expect_each_key_moves_whom_the_pages_show("player 2 binds a key of its own in the profile both play with");
    edit(2);
    std::string told;
    EXPECT_FALSE(capture(GameInput::R, 1, free_keys[1], &told)) << "every key of that profile moves player 2";
    EXPECT_EQ(told, shared_profile_text(1, "Keyboard (Player 3)", true));

    // Players 1 and 2 on the single player's profile, then all three; then
    // player 2 takes the profile its card names and binds a key of its own.
    pick(0, single);
    expect_each_key_moves_whom_the_pages_show("every player on the single player's keyboard profile");
    pick(2, veskinput::find_profile(veskinput::keyboard_mp_profile_key(2)));
    expect_each_key_moves_whom_the_pages_show("players 1 and 2 on the single player's keyboard profile");
    back_to_cards();
    const std::string named = page->player_cards[1]->get_shared_profile_label()->get_rml_element()->GetInnerRML();
    EXPECT_EQ(named, shared_profile_text(0, "Keyboard (Player 2)", false));
    pick(1, veskinput::find_profile(veskinput::keyboard_mp_profile_key(1)));
    edit(1);
    EXPECT_TRUE(capture(GameInput::R, 1, free_keys[1])) << "a key of player 2's own profile";
    expect_each_key_moves_whom_the_pages_show("player 2 back on its own profile");
}

} // namespace
