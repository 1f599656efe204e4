// One keyboard, several players in local multiplayer, beside a pad player,
// through the configuration window drawn on lavapipe and steered with the
// pointer, keys and a virtual pad as the event loop hands them over, and the
// console controllers the game reads once the window is closed. For each
// way players come to hold keys (profiles picked, Reset to defaults, a row
// cleared, a capture), every key a player's page shows as theirs moves that
// player and nobody else, a key no page shows as a player's moves nobody, a
// key a page shows as another's is that other's, each pad button drives the
// pad player's controller exactly where its page binds it, a card says
// "No keys yet" exactly when no key moves its player, and no step on one
// player's page takes a key another keyboard player plays with (the page
// names the keys it left them). The pad player's page goes on while its pad
// is unplugged. Every action by every kind of profile is walked on the page
// alone by the KeysOtherPlayersPlayWith tests.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../framework/app_folders.h"
#include "../framework/draw_hook_frame.h"
#include "../framework/virtual_pads.h"
#include "../framework/window_events.h"
#include "framework/ui_binding_button.h"
#include "framework/ui_buttons.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_modal.h"
#include "framework/ui_program.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_select.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "framework/ui_typography.h"
#include "internal_state.h"
#include "screens/ui_config.h"
#include "screens/ui_controls_page.h"
#include "screens/ui_player_assignment.h"
#include "screens/ui_player_card.h"
#include "vesk/game.h"
#include "vesk/runtime.h"
#include "vesk_test_paths.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/controls_file.h"
#include "veskinput/input.h"
#include "veskinput/profiles.h"
#include "vulkan_fixture.h"

using namespace veskui;
using veskinput::GameInput;
using veskinput::InputDevice;
using veskinput::InputField;
using veskinput::InputType;
namespace fs = std::filesystem;

namespace {

constexpr int keyboard_players = 3;
constexpr int pad_player = 3;
constexpr int players = 4;
// Keys no default binds, which captures take: the keypad's.
constexpr SDL_Scancode free_keys[] = {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
                                      SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6,
                                      SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
// A key no test binds for good.
constexpr SDL_Scancode unbound_key = SDL_SCANCODE_KP_0;
// Pad buttons a capture takes (Back is the menu toggle, which ends one).
constexpr SDL_GameControllerButton capture_buttons[] = {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_Y,
                                                        SDL_CONTROLLER_BUTTON_MISC1, SDL_CONTROLLER_BUTTON_X};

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

// Which console controllers each key moves, once the window is closed.
using Movers = std::map<int32_t, std::set<int>>;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string text_of(Element* e) { return e->get_rml_element()->GetInnerRML(); }

bool shown(Label* note) { return note != nullptr && note->get_display() != Display::None; }

// The text names `name` as a whole: not as part of a longer name.
bool names(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || text[at - 1] == ' ') && (end == text.size() || std::string(" ,.:").find(text[end]) != std::string::npos)) {
            return true;
        }
    }
    return false;
}

class SharedKeyboard : public cresk::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (IsSkipped()) return;
        pads.emplace();
        if (!pads->ok()) {
            GTEST_SKIP() << "no game controllers: " << SDL_GetError();
        }
        dir = folders.enter("vd_shared_keyboard");
        programconfig::set_program_name("vdvesk test");
        vesk::game_status.store(0);
        SDL_Event drained;
        while (try_deque_event(drained)) {
        }
        discard_window_error_messages();  // a waiting one would come up over the window
        ASSERT_NO_FATAL_FAILURE(start());
    }
    void TearDown() override {
        veskinput::stop_scanning_input();
        veskinput::detail::set_key_state_view(nullptr, 0, 0);
        pads.reset();
        if (get_ui_state() != nullptr) deinit_hook();
        frame.reset();
        vesk::game_status.store(0);
        register_primary_font("", "");
        veskinput::detail::reset_input_state();
        config::detail::reset_registry();
        folders.leave();
        VulkanTest::TearDown();
    }
    // A start in local multiplayer: the settings and the controls file read
    // from the application folder; held keys are read from `keys`.
    void start() {
        veskinput::detail::reset_input_state();
        config::detail::reset_registry();
        config::create_general_tab(config::GeneralTabOptions{}, "General");
        config::create_controls_tab("Controls");
        config::finalize();
        veskinput::set_single_player_mode(false);
        keys.fill(0);
        veskinput::detail::set_key_state_view(keys.data(), int(keys.size()), 0);
    }
    // The program ends (the window, if up, writes the controls file) and
    // starts again; the pad is plugged in again.
    void restart() {
        if (get_ui_state() != nullptr) deinit_hook();
        frame.reset();
        vesk::game_status.store(0);
        pads.reset();
        pad = nullptr;
        ASSERT_NO_FATAL_FAILURE(start());
        pads.emplace();
        ASSERT_TRUE(pads->ok());
    }
    void plug_pad() {
        pad = pads->plug("Walk pad");
        ASSERT_NE(pad, nullptr);
    }

    void draw() { frame->draw_unread(); }
    void frames() {
        draw();
        draw();
    }
    // The window over a game that runs, on the controls tab: opened on it
    // the first time, then by the menu toggle, which opens it where it was.
    void open_window() {
        if (frame == nullptr) {
            register_primary_font("Exo2.ttf", "Exo 2");
            init_hook(renderInterface.get(), device.get());
            frame = std::make_unique<fwtest::DrawHookFrame>(
                device.get(), queue.get(), [this](cresk::RenderCommandList* l) { execute(l); }, 480, 270);
            draw();
            // A game starts: the launcher goes, and the menu toggle opens the window.
            vesk::game_status.store(1);
            hide_all_contexts();
            draw();
            config::open_modal();
            ContextId c = config::get_modal_context();
            c.open();
            config::select_tab("controls");
            c.close();
        } else {
            key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        }
        ASSERT_TRUE(is_context_shown(config::get_modal_context()));
        frames();  // the tab's page is built on the next update
        ASSERT_NE(controls(), nullptr);
    }
    // Escape, as the user leaves the window to play: the controls file is written.
    void close_window() {
        ASSERT_NO_FATAL_FAILURE(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
        ASSERT_FALSE(is_context_shown(config::get_modal_context()));
        page = nullptr;
    }
    ConfigPageControls* controls() {
        page = dynamic_cast<ConfigPageControls*>(config::get_modal()->get_body()->get_children().at(0));
        return page;
    }
    void key(SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN) {
        ASSERT_NO_FATAL_FAILURE(fwtest::push_key_press(scancode, sym));
        draw();
    }
    void press(SDL_GameControllerButton button) {
        fwtest::VirtualPads::press(pad, button);
        draw();
    }
    // The pointer moved onto the element, brought into view first as the
    // wheel would, and a frame later a click; then the frame that shows what
    // it did.
    void click(Element* e) {
        ASSERT_NE(e, nullptr);
        Rml::Element* r = e->get_rml_element();
        r->ScrollIntoView(false);
        const int x = int(r->GetAbsoluteLeft() + r->GetOffsetWidth() / 2);
        const int y = int(r->GetAbsoluteTop() + r->GetOffsetHeight() / 2);
        ASSERT_NO_FATAL_FAILURE(fwtest::push_motion(x, y));
        draw();
        ASSERT_NO_FATAL_FAILURE(fwtest::push_click(x, y));
        draw();
    }
    // "Assign players": the keyboard joins by a key, players 2 and 3 by the
    // add-keyboard pill, the pad by A; "Confirm". With `pad_too` false the
    // three keyboard players only.
    void assign_players(bool pad_too = true) {
        click(page->assign_players_button);
        if (!veskinput::is_player_assignment_active()) {
            click(get_assign_players_modal()->get_retry_button());
        }
        ASSERT_TRUE(veskinput::is_waiting_for_players());
        key(SDL_SCANCODE_K);
        for (size_t next = 1; next < size_t(keyboard_players); ++next) {
            PillButton* pill = get_assign_players_modal()->get_cards().at(next)->get_add_keyboard_pill();
            ASSERT_NE(pill, nullptr) << "player " << next + 1;
            click(pill);
        }
        if (pad_too) {
            press(SDL_CONTROLLER_BUTTON_A);
        }
        click(get_assign_players_modal()->get_confirm_button());
        ASSERT_FALSE(veskinput::is_player_assignment_active());
        fwtest::VirtualPads::Pads::pump();  // the pass of the event loop that closes the window
        frames();
        ASSERT_FALSE(is_context_shown(get_assign_players_context()));
        ASSERT_EQ(veskinput::get_assigned_player_count(), uint64_t(pad_too ? players : keyboard_players));
        for (int n = 0; n < keyboard_players; ++n) ASSERT_EQ(veskinput::get_player_device_kind(n, false), 1);
        if (pad_too) { ASSERT_EQ(veskinput::get_player_device_entry(pad_player, false).controller, pad); }
    }
    GameInputRow* row_of(GameInput input) {
        for (GameInputRow* row : page->rows) {
            if (row->get_input() == input) return row;
        }
        return nullptr;
    }
    Element* reset_button() { return page->footer->right->get_children().at(0); }
    void back_to_cards() {
        if (page->editing_profile) {
            click(page->go_back_button);
        }
        ASSERT_FALSE(page->editing_profile);
    }
    // The player's page, as "Edit Profile" on their card opens it.
    void edit(int player) {
        if (page->editing_profile && page->selected_player == player) return;
        ASSERT_NO_FATAL_FAILURE(back_to_cards());
        ASSERT_EQ(page->player_cards.size(), 4u);
        click(page->player_cards[size_t(player)]->get_edit_profile_button());
        ASSERT_TRUE(page->editing_profile);
        ASSERT_EQ(page->selected_player, player);
    }
    // The player picks the profile in their card's box with the pointer.
    void pick(int player, int32_t profile, bool made = true) {
        ASSERT_NO_FATAL_FAILURE(back_to_cards());
        auto* select = static_cast<Select*>(page->player_cards[size_t(player)]->get_profile_select());
        click(select);
        draw();  // the open list laid out under the box
        ASSERT_TRUE(select->is_open());
        Option* entry = nullptr;
        for (Option* option : select->get_option_elements()) {
            if (option->get_option().value == std::to_string(profile)) entry = option;
        }
        ASSERT_NE(entry, nullptr) << "profile " << profile << " is not on player " << player + 1 << "'s card";
        const InputDevice device = player == pad_player ? InputDevice::Controller : InputDevice::Keyboard;
        const int32_t was = veskinput::get_player_profile_index(player, device);
        click(entry);
        ASSERT_EQ(veskinput::get_player_profile_index(player, device), made ? profile : was);
    }
    std::string description() { return text_of(page->description_label); }
    // The pad profile holds the controller's defaults, as its page shows.
    void expect_controller_defaults_shown(int32_t profile) {
        for (GameInputRow* row : page->rows) {
            const GameInput input = row->get_input();
            const auto& defaults = veskinput::get_default_mapping(int(InputDevice::Controller), input);
            for (size_t slot = 0; slot < 2; ++slot) {
                const InputField expected = slot < defaults.size() ? defaults[slot] : InputField{};
                EXPECT_EQ(veskinput::get_binding(profile, input, slot), expected) << veskinput::get_input_name(input);
                EXPECT_EQ(row->get_binding_button(slot)->get_binding_text(), veskinput::binding_display_text(expected));
            }
        }
    }
    int32_t keyboard_profile(int player) { return veskinput::get_player_profile_index(player, InputDevice::Keyboard); }
    // The earlier keyboard player on the player's very profile, or -1.
    int sharer_of(int player) {
        if (player == pad_player) return -1;
        for (int m = 0; m < player; ++m) {
            if (keyboard_profile(m) == keyboard_profile(player)) return m;
        }
        return -1;
    }

    // Reads the rows of the game's inputs on the player's page. Each cell
    // shows the binding the player's profile holds; a note names another
    // player as the key's.
    PageKeys page_keys(int player) {
        PageKeys out;
        edit(player);
        const int32_t profile = keyboard_profile(player);
        EXPECT_EQ(page->edited_profile, profile);
        for (GameInputRow* row : page->rows) {
            const GameInput input = row->get_input();
            if (veskinput::is_menu_input(input)) continue;
            for (size_t slot = 0; slot < 2; ++slot) {
                const InputField bound = veskinput::get_binding(profile, input, slot);
                EXPECT_EQ(row->get_binding_button(slot)->get_binding_text(), veskinput::binding_display_text(bound));
                if (bound.input_type != uint32_t(InputType::Keyboard)) continue;
                Label* note = row->get_holder_note(slot);
                if (!shown(note)) {
                    out.own.insert(bound.input_id);
                    continue;
                }
                const std::string text = text_of(note);
                EXPECT_EQ(text.rfind("Player ", 0), 0u) << text;
                out.others[bound.input_id] = std::stoi(text.substr(7)) - 1;
            }
        }
        return out;
    }
    // The pad player's page: the bindings of the game's inputs it shows.
    std::set<std::pair<uint32_t, int32_t>> pad_page() {
        std::set<std::pair<uint32_t, int32_t>> out;
        edit(pad_player);
        const int32_t profile = veskinput::get_player_profile_index(pad_player, InputDevice::Controller);
        EXPECT_EQ(page->edited_profile, profile);
        for (GameInputRow* row : page->rows) {
            const GameInput input = row->get_input();
            for (size_t slot = 0; slot < 2; ++slot) {
                const InputField bound = veskinput::get_binding(profile, input, slot);
                EXPECT_EQ(row->get_binding_button(slot)->get_binding_text(), veskinput::binding_display_text(bound));
                EXPECT_FALSE(shown(row->get_holder_note(slot)));
                if (!veskinput::is_menu_input(input) && !bound.is_unbound()) {
                    out.insert({bound.input_type, bound.input_id});
                }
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
    static std::set<int> changed(const std::array<Pad, 4>& idle, const std::array<Pad, 4>& held) {
        std::set<int> out;
        for (int c = 0; c < 4; ++c) {
            if (!(held[size_t(c)] == idle[size_t(c)])) out.insert(c);
        }
        return out;
    }
    // The console controllers a held key moves.
    std::set<int> moved_by(int32_t scancode) {
        const std::array<Pad, 4> idle = read_all();
        keys[size_t(scancode)] = 1;
        const std::array<Pad, 4> held = read_all();
        keys[size_t(scancode)] = 0;
        return changed(idle, held);
    }
    // The console controllers a held pad button, or an axis pushed, drives.
    std::set<int> driven_by(InputField pad_input) {
        const std::array<Pad, 4> idle = read_all();
        if (pad_input.input_type == uint32_t(InputType::ControllerButton)) {
            fwtest::VirtualPads::Pads::set_button(pad, SDL_GameControllerButton(pad_input.input_id), true);
        } else {
            fwtest::VirtualPads::Pads::set_axis(pad, SDL_GameControllerAxis(std::abs(pad_input.input_id) - 1),
                                                pad_input.input_id < 0 ? -32767 : 32767);
        }
        const std::array<Pad, 4> held = read_all();
        if (pad_input.input_type == uint32_t(InputType::ControllerButton)) {
            fwtest::VirtualPads::Pads::set_button(pad, SDL_GameControllerButton(pad_input.input_id), false);
        } else {
            fwtest::VirtualPads::Pads::set_axis(pad, SDL_GameControllerAxis(std::abs(pad_input.input_id) - 1), 0);
        }
        return changed(idle, held);
    }

    // The rule, over every key any page shows, every key of the keyboard
    // table and the keys captures take, and (with a pad player) over every
    // button and axis of the pad: read on the pages, then, the window
    // closed, on the console controllers. Returns what each key moves; the
    // window is up again on the cards.
    Movers expect_each_key_moves_whom_the_pages_show(const std::string& when) {
        SCOPED_TRACE(when);
        const bool with_pad = veskinput::get_assigned_player_count() > uint64_t(pad_player);
        std::array<PageKeys, keyboard_players> pages;
        std::array<std::string, keyboard_players> page_notes;  // on an earlier player's very profile
        std::set<int32_t> every(std::begin(free_keys), std::end(free_keys));
        for (int n = 0; n < keyboard_players; ++n) {
            pages[size_t(n)] = page_keys(n);
            if (page->shared_profile_note != nullptr) page_notes[size_t(n)] = text_of(page->shared_profile_note);
            every.insert(pages[size_t(n)].own.begin(), pages[size_t(n)].own.end());
            for (const auto& [key, holder] : pages[size_t(n)].others) every.insert(key);
        }
        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
            for (const InputField& d : veskinput::get_default_mapping(1, GameInput(i))) every.insert(d.input_id);
        }
        std::set<std::pair<uint32_t, int32_t>> pad_shows;
        if (with_pad) pad_shows = pad_page();

        // What each card and page tell: a player on an earlier player's very
        // profile, that it is that one's and which profile to pick instead; a
        // player no key moves, to bind some.
        back_to_cards();
        for (int n = 0; n < keyboard_players; ++n) {
            SCOPED_TRACE("player " + std::to_string(n + 1));
            const int sharer = sharer_of(n);
            const std::string told_sharer = "Player " + std::to_string(sharer + 1) + " plays with this profile";
            const std::string& note = page_notes[size_t(n)];
            EXPECT_EQ(!note.empty(), sharer >= 0) << "the page's note";
            if (!note.empty()) { EXPECT_EQ(note.rfind(told_sharer, 0), 0u) << note; }
            PlayerCard* card = page->player_cards[size_t(n)];
            EXPECT_EQ(card->get_shared_profile_label() != nullptr, sharer >= 0) << "the card's note";
            if (Label* shared = card->get_shared_profile_label()) {
                const std::string text = text_of(shared);
                EXPECT_EQ(text.rfind(told_sharer, 0), 0u) << text;
                // The profile it names is on the card, and no earlier
                // player's; it names none when each one on the card is.
                const std::string pick = text.substr(text.find(". Pick ") + 7);
                bool offered = false;
                bool any_free = false;
                for (Option* option : static_cast<Select*>(card->get_profile_select())->get_option_elements()) {
                    const int32_t p = std::stoi(option->get_option().value);
                    bool free = true;
                    for (int m = 0; m < n; ++m) free &= keyboard_profile(m) != p;
                    any_free |= free;
                    if (pick.rfind(option->get_option().text + " to give", 0) != 0) continue;
                    offered = true;
                    EXPECT_TRUE(free) << text;
                }
                EXPECT_EQ(offered, any_free) << text;
            }
            EXPECT_EQ(card->get_no_keys_label() != nullptr, pages[size_t(n)].own.empty() && sharer < 0) << "the card";
        }

        close_window();
        Movers movers;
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
            movers[key] = moved_by(key);
            EXPECT_EQ(movers[key], shown_as_theirs);
        }
        if (with_pad) {
            std::vector<InputField> pad_inputs;
            for (int b = 0; b <= SDL_CONTROLLER_BUTTON_MISC1; ++b) pad_inputs.push_back({InputType::ControllerButton, b});
            for (int a = 1; a <= 6; ++a) {
                pad_inputs.push_back({InputType::ControllerAxis, a});
                if (a <= 4) pad_inputs.push_back({InputType::ControllerAxis, -a});
            }
            for (const InputField& input : pad_inputs) {
                SCOPED_TRACE(veskinput::binding_display_text(input));
                const bool bound = pad_shows.count({input.input_type, input.input_id}) != 0;
                EXPECT_EQ(driven_by(input), bound ? std::set<int>{pad_player} : std::set<int>{});
            }
        }
        open_window();
        return movers;
    }

    // After an edit on `player`'s page: no key that moved another player
    // moves anyone else now (an edit takes no key another keyboard player
    // plays with), and the keys the edit gave another player are each named
    // on the page with that player.
    void expect_nothing_taken_and_told_given(int player, const std::string& note, const Movers& before,
                                             const Movers& after) {
        bool any = false;
        for (const auto& [key, now] : after) {
            const auto was = before.find(key);
            if (was == before.end() || was->second == now) continue;
            const std::string name = SDL_GetScancodeName(SDL_Scancode(key));
            if (was->second.size() == 1 && *was->second.begin() != player) {
                ADD_FAILURE() << name << " moved Player " << *was->second.begin() + 1 << " and was taken";
            } else if (was->second == std::set<int>{player} && now.size() == 1) {
                any = true;
                EXPECT_NE(note.find(name), std::string::npos) << name << " in: " << note;
                EXPECT_NE(note.find("Player " + std::to_string(*now.begin() + 1)), std::string::npos) << note;
            }
        }
        EXPECT_EQ(!note.empty(), any) << note;
    }
    std::string moved_note() { return shown(page->moved_keys_note) ? text_of(page->moved_keys_note) : std::string(); }

    // A capture on the page of the player being edited: the binding button,
    // then the key. True when the key was taken; a refused one leaves the
    // capture waiting and is then given up with Escape. A button that starts
    // no capture takes no key.
    bool capture(GameInput input, int slot, SDL_Scancode code, std::string* told = nullptr) {
        click(row_of(input)->get_binding_button(size_t(slot)));
        if (!veskinput::is_scanning_input()) {
            if (told != nullptr) *told = description();
            EXPECT_FALSE(row_of(input)->get_binding_button(size_t(slot))->is_recording());
            return false;
        }
        key(code);
        const bool taken = !veskinput::is_scanning_input();
        if (told != nullptr) *told = description();
        if (!taken) key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        return taken;
    }

    // The keyboard players' picks written into the controls file, as a hand
    // edit or another version leaves them: the program ends, the file is
    // edited, the program starts again and the players join again.
    void arrange(const std::array<std::string, keyboard_players>& picks) {
        ASSERT_NO_FATAL_FAILURE(restart());  // the end writes the file
        const fs::path path = dir / "controls.json";
        nlohmann::json file = nlohmann::json::parse(read_file(path));
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& choice : file.value("players", nlohmann::json::array())) {
            if (choice.value("device", "") != "Keyboard") kept.push_back(choice);
        }
        for (int n = 0; n < keyboard_players; ++n) {
            kept.push_back({{"player", n}, {"device", "Keyboard"}, {"profile", picks[size_t(n)]}});
        }
        file["players"] = kept;
        std::ofstream(path, std::ios::binary) << file.dump(4);
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_NO_FATAL_FAILURE(plug_pad());
        ASSERT_NO_FATAL_FAILURE(open_window());
        ASSERT_NO_FATAL_FAILURE(assign_players());
        for (int n = 0; n < keyboard_players; ++n) {
            ASSERT_EQ(veskinput::get_profile_key(keyboard_profile(n)), picks[size_t(n)]) << "player " << n + 1;
        }
    }

    std::array<uint8_t, 512> keys{};
    ConfigPageControls* page = nullptr;
    std::optional<fwtest::VirtualPads> pads;
    SDL_GameController* pad = nullptr;
    std::unique_ptr<fwtest::DrawHookFrame> frame;
    fwtest::AppFolders folders;
    fs::path dir;
};

// The game's inputs, for the rows edits go through in turn.
constexpr GameInput walked_inputs[] = {GameInput::A, GameInput::Y_AXIS_POS, GameInput::B, GameInput::Z,
                                       GameInput::START, GameInput::X_AXIS_NEG, GameInput::L, GameInput::C_UP,
                                       GameInput::R, GameInput::DPAD_LEFT, GameInput::X_AXIS_POS};

// Three keyboard players and a pad player, each on each kind of profile in
// turn: their own, the single player's, another keyboard player's own (which
// no card offers: the controls file names it, as a hand edit or another
// version leaves it), and for the pad the controller's own and the single
// player's. On each arrangement every player clears a row, captures a key
// (or a pad button), and presses "Reset to defaults"; after each step the
// rule holds, no step took a key that moved another player, and the page
// told which keys the step gave other players. On an earlier keyboard
// player's very profile the step is refused and changes nothing. Reset gives
// every profile its device's defaults, but a further keyboard player's own,
// which keeps no key for the game; a key a later keyboard player plays with
// stays theirs, the profile binding it all the same (the footer names it as
// long as the player goes without it); the menu inputs keep their keys in
// all, also in the controls file the window writes.
TEST_F(SharedKeyboard, EachKeyMovesExactlyThePlayerWhosePageShowsIt) {
    ASSERT_NO_FATAL_FAILURE(plug_pad());
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players());
    Movers movers = expect_each_key_moves_whom_the_pages_show("the defaults");
    for (int n = 1; n < keyboard_players; ++n) {
        EXPECT_TRUE(page_keys(n).own.empty()) << "player " << n + 1;
    }

    const std::string own[] = {"keyboard_mp_player_0", "keyboard_mp_player_1", "keyboard_mp_player_2"};
    const std::string single = "keyboard_sp";
    const struct {
        const char* what;
        std::array<std::string, keyboard_players> on;  // the keys of the profiles of players 1 to 3
        bool pad_on_single;
    } arrangements[] = {
        {"player 2 on the single player's, player 3 on player 1's own", {own[0], single, own[0]}, false},
        {"player 1 on the single player's, player 2 on player 1's own", {single, own[0], own[2]}, true},
        {"player 1 on player 3's own, player 3 on the single player's", {own[2], own[1], single}, false},
    };
    size_t step = 0;
    for (const auto& a : arrangements) {
        SCOPED_TRACE(a.what);
        ASSERT_NO_FATAL_FAILURE(arrange(a.on));
        const int32_t pad_profile = a.pad_on_single ? veskinput::get_sp_controller_profile_index()
                                                    : veskinput::get_controller_profile_index(pad);
        pick(pad_player, pad_profile);
        movers = expect_each_key_moves_whom_the_pages_show("the profiles picked");

        enum class Act { Clear, Capture, Reset };
        for (const Act act : {Act::Clear, Act::Capture, Act::Reset}) {
            for (int n = 0; n < players; ++n) {
                ++step;
                const GameInput input = walked_inputs[step % std::size(walked_inputs)];
                const char* what = act == Act::Clear ? "a row cleared" : act == Act::Capture ? "a capture" : "Reset";
                const std::string at = std::string(what) + " by player " + std::to_string(n + 1);
                SCOPED_TRACE(at);
                const bool on_pad = n == pad_player;
                const InputDevice device = on_pad ? InputDevice::Controller : InputDevice::Keyboard;
                const int32_t profile = veskinput::get_player_profile_index(n, device);
                const veskinput::InputProfile was = *veskinput::get_profile(profile);
                const int sharer = sharer_of(n);
                const std::string told_sharer = "Player " + std::to_string(sharer + 1) + " plays with this profile";
                edit(n);
                switch (act) {
                case Act::Clear:
                    click(row_of(input)->get_clear_button());
                    if (sharer < 0) {
                        for (size_t slot = 0; slot < 2; ++slot) {
                            EXPECT_TRUE(veskinput::get_binding(profile, input, slot).is_unbound());
                            EXPECT_EQ(row_of(input)->get_binding_button(slot)->get_binding_text(),
                                      veskinput::binding_display_text(InputField{}));
                        }
                    }
                    break;
                case Act::Capture:
                    if (on_pad) {
                        click(row_of(input)->get_binding_button(0));
                        ASSERT_TRUE(veskinput::is_scanning_input());
                        const SDL_GameControllerButton b = capture_buttons[step % std::size(capture_buttons)];
                        press(b);
                        EXPECT_FALSE(veskinput::is_scanning_input());
                        EXPECT_EQ(veskinput::get_binding(profile, input, 0), (InputField{InputType::ControllerButton, b}));
                        break;
                    }
                    // A key another page shows as its own is refused and
                    // named as that player's; one that moves nobody is taken.
                    for (int m = 0; m < keyboard_players && sharer < 0; ++m) {
                        const std::set<int32_t> theirs = page_keys(m).own;
                        if (m == n || theirs.empty()) continue;
                        edit(n);
                        const SDL_Scancode held = SDL_Scancode(*theirs.begin());
                        std::string told;
                        EXPECT_FALSE(capture(GameInput::DPAD_UP, 0, held, &told));
                        EXPECT_EQ(told.rfind(std::string(SDL_GetScancodeName(held)) + " moves Player " +
                                                 std::to_string(m + 1), 0), 0u) << told;
                        break;
                    }
                    {
                        edit(n);
                        SDL_Scancode free = unbound_key;
                        for (const auto& [k, who] : movers) {
                            // Escape would end the capture.
                            if (who.empty() && k != SDL_SCANCODE_ESCAPE &&
                                veskinput::get_binding(profile, input, 0).input_id != k) {
                                free = SDL_Scancode(k);
                                break;
                            }
                        }
                        std::string told;
                        const bool taken = capture(input, 0, free, &told);
                        EXPECT_EQ(taken, sharer < 0) << SDL_GetScancodeName(free);
                        if (sharer >= 0) {
                            EXPECT_EQ(told.rfind(told_sharer, 0), 0u) << told;
                        } else {
                            EXPECT_EQ(veskinput::get_binding(profile, input, 0), (InputField{InputType::Keyboard, free}));
                        }
                    }
                    break;
                case Act::Reset:
                    click(reset_button());
                    break;
                }
                const std::string note = moved_note();
                const std::string kept_note = shown(page->kept_keys_note) ? text_of(page->kept_keys_note) : "";
                // A further keyboard player's own profile keeps no key for the game.
                const bool keyless = !on_pad && n > 0 && veskinput::get_profile_key(profile) == own[n];
                // What the profile holds after a reset, input by input.
                std::map<GameInput, std::array<InputField, 2>> reset_to;
                if (sharer >= 0) {
                    // Refused, said why: the profile is as it was.
                    EXPECT_EQ(description().rfind(told_sharer, 0), 0u) << description();
                    EXPECT_EQ(veskinput::get_profile(profile)->bindings, was.bindings);
                } else if (act == Act::Reset) {
                    // Any other: the device's defaults, as the page shows; a
                    // key another keyboard player plays with stays theirs:
                    // the footer names the key, the player and the input.
                    std::vector<veskinput::KeptKey> kept;
                    for (GameInputRow* row : page->rows) {
                        const GameInput shown_input = row->get_input();
                        const auto& defaults = veskinput::get_default_mapping(int(device), shown_input);
                        const bool game = !veskinput::is_menu_input(shown_input);
                        const bool none = keyless && game;
                        for (size_t slot = 0; slot < 2; ++slot) {
                            InputField expected = none || slot >= defaults.size() ? InputField{} : defaults[slot];
                            const auto moved = movers.find(expected.input_id);
                            if (!on_pad && game && !expected.is_unbound() && moved != movers.end() &&
                                moved->second.size() == 1 && *moved->second.begin() != n) {
                                const std::string holder = "Player " + std::to_string(*moved->second.begin() + 1);
                                EXPECT_TRUE(names(kept_note, holder)) << holder << " in: " << kept_note;
                                kept.push_back({shown_input, slot, expected.input_id, *moved->second.begin()});
                            }
                            reset_to[shown_input][slot] = expected;
                            EXPECT_EQ(veskinput::get_binding(profile, shown_input, slot), expected)
                                << veskinput::get_input_name(shown_input) << " " << slot;
                            EXPECT_EQ(row->get_binding_button(slot)->get_binding_text(),
                                      veskinput::binding_display_text(expected))
                                << veskinput::get_input_name(shown_input) << " " << slot;
                        }
                    }
                    // Rows in the order of the inputs: the keys as the profile holds them.
                    EXPECT_EQ(kept_note, kept_keys_text(kept, "this profile"));
                }
                const Movers after = expect_each_key_moves_whom_the_pages_show(at);
                // The footer names every key of the profile that moves another
                // keyboard player, which the player goes without meanwhile.
                std::vector<veskinput::KeptKey> left_out;
                for (uint32_t i = 0; i < veskinput::num_game_inputs && !on_pad && sharer < 0; ++i) {
                    for (uint64_t slot = 0; slot < 2 && !veskinput::is_menu_input(GameInput(i)); ++slot) {
                        const InputField f = veskinput::get_binding(profile, GameInput(i), slot);
                        const auto moved = f.input_type == uint32_t(InputType::Keyboard) ? after.find(f.input_id) : after.end();
                        if (moved != after.end() && moved->second.size() == 1 && *moved->second.begin() != n) {
                            left_out.push_back({GameInput(i), slot, f.input_id, *moved->second.begin()});
                        }
                    }
                }
                EXPECT_EQ(kept_note, kept_keys_text(left_out, "this profile"));
                expect_nothing_taken_and_told_given(n, note, movers, after);
                movers = after;
                if (act == Act::Reset && sharer < 0 && !on_pad) {
                    // The file the window wrote holds what the reset left,
                    // the menu inputs Escape and Return among it.
                    const nlohmann::json file = nlohmann::json::parse(read_file(dir / "controls.json"));
                    const std::string key = veskinput::get_profile_key(profile);
                    size_t found = 0;
                    for (const nlohmann::json& entry : file.at("profiles")) {
                        if (entry.value("key", "") != key) continue;
                        ++found;
                        const nlohmann::json& m = entry.at("mappings");
                        EXPECT_EQ(m.at("TOGGLE_MENU").at(0), (nlohmann::json{{"input_type", 1}, {"input_id", 41}}));
                        EXPECT_EQ(m.at("ACCEPT_MENU").at(0), (nlohmann::json{{"input_type", 1}, {"input_id", 40}}));
                        for (const auto& [input, slots] : reset_to) {
                            for (size_t slot = 0; slot < 2; ++slot) {
                                EXPECT_EQ(m.at(veskinput::get_input_enum_name(input)).at(slot),
                                          (nlohmann::json{{"input_type", slots[slot].input_type},
                                                          {"input_id", slots[slot].input_id}}))
                                    << veskinput::get_input_name(input) << " " << slot;
                            }
                        }
                    }
                    EXPECT_EQ(found, 1u) << key;
                }
            }
        }
    }
}

// Two keyboard players; player 2 picks the single player's keyboard profile
// on the card, binds a key of its own and presses "Reset to defaults". Local multiplayer is then turned off and the program started
// again: the single player's keyboard plays with the keyboard's defaults.
TEST_F(SharedKeyboard, ResetOfTheSinglePlayersProfileInLocalMultiplayerKeepsItsKeys) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players(false));
    const int32_t single = veskinput::get_sp_keyboard_profile_index();
    pick(1, single);
    edit(1);
    ASSERT_TRUE(capture(GameInput::L, 1, free_keys[0])) << "a key of the player's own";
    click(reset_button());
    for (GameInputRow* row : page->rows) {
        EXPECT_NE(row->get_binding_button(0)->get_binding_text(), "Not bound")
            << veskinput::get_input_name(row->get_input());
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    veskinput::set_single_player_mode(true);
    // The single player's keys move the first console controller: W up, the
    // keypad key bound before the reset nothing.
    EXPECT_EQ(moved_by(SDL_SCANCODE_W).count(0), 1u);
    EXPECT_EQ(moved_by(SDL_SCANCODE_SPACE).count(0), 1u);
    EXPECT_TRUE(moved_by(free_keys[0]).empty());
    const int32_t reread = veskinput::get_sp_keyboard_profile_index();
    for (GameInput input : {GameInput::TOGGLE_MENU, GameInput::ACCEPT_MENU, GameInput::Y_AXIS_POS}) {
        EXPECT_EQ(veskinput::get_binding(reread, input, 0), veskinput::get_default_mapping(1, input).at(0));
    }
}

// Stored profiles from an earlier assignment (an earlier run's file): player
// 2's holds the keyboard's defaults, player 3's one of them and keys of its
// own; then players 2 and 3 both pick the single player's keyboard profile,
// where player 2 binds a key of its own: player 1's pick of it is refused
// while that key is player 2's.
TEST_F(SharedKeyboard, StoredProfilesAndPicksShowWhoseEachKeyIs) {
    const int32_t stored_second = veskinput::get_or_create_keyboard_mp_profile(1);
    const int32_t stored_third = veskinput::get_or_create_keyboard_mp_profile(2);
    for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
        veskinput::clear_input_bindings(stored_third, GameInput(i));
    }
    veskinput::set_binding(stored_third, GameInput::A, 0, {InputType::Keyboard, SDL_SCANCODE_SPACE});
    veskinput::set_binding(stored_third, GameInput::B, 0, {InputType::Keyboard, free_keys[4]});
    veskinput::set_binding(stored_third, GameInput::Z, 1, {InputType::Keyboard, free_keys[5]});
    ASSERT_GE(stored_second, 0);
    ASSERT_TRUE(veskinput::save_controls(dir / "controls.json"));

    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players(false));
    expect_each_key_moves_whom_the_pages_show("stored profiles");
    EXPECT_TRUE(page_keys(1).own.empty()) << "every key of player 2's stored profile is player 1's";

    const auto take = [&](int player, int32_t profile) {
        pick(player, profile);
        // The cards shown tell at once who plays with an earlier player's profile.
        for (int n = 0; n < keyboard_players; ++n) {
            const bool shares = sharer_of(n) >= 0;
            PlayerCard* card = page->player_cards[size_t(n)];
            EXPECT_EQ(card->get_shared_profile_label() != nullptr, shares) << "player " << n + 1 << "'s card";
            EXPECT_FALSE(shares && card->get_no_keys_label() != nullptr) << "player " << n + 1 << "'s card";
        }
    };
    const int32_t single = veskinput::get_sp_keyboard_profile_index();
    take(1, single);
    expect_each_key_moves_whom_the_pages_show("player 2 picks the single player's keyboard profile");
    take(2, single);
    expect_each_key_moves_whom_the_pages_show("player 3 picks the same");
    edit(1);
    EXPECT_TRUE(capture(GameInput::L, 1, free_keys[0])) << "a key nobody holds";
    expect_each_key_moves_whom_the_pages_show("player 2 binds a key of its own in the profile both play with");
    edit(2);
    std::string told;
    EXPECT_FALSE(capture(GameInput::R, 1, free_keys[1], &told)) << "every key of that profile moves player 2";
    EXPECT_EQ(told, shared_profile_text(1, "Keyboard (Player 3)", true));

    // Player 1 on the single player's profile would take that key: the pick
    // is refused, the card says why and its box shows the profile in use.
    const int32_t first_own = keyboard_profile(0);
    pick(0, single, false);
    draw();  // the cards drawn again
    ASSERT_NE(page->player_cards[0]->get_told_label(), nullptr);
    EXPECT_EQ(text_of(page->player_cards[0]->get_told_label()), taken_profile_text(1, "Keyboard (SP)"));
    EXPECT_EQ(page->player_cards[0]->get_profile_select()->get_rml_element()->GetAttribute<Rml::String>("value", ""),
              std::to_string(first_own));
    expect_each_key_moves_whom_the_pages_show("player 1's pick of the single player's profile refused");
    // Player 2 lets go of it: the profile's keys move player 1 already.
    edit(1);
    click(row_of(GameInput::L)->get_clear_button());

    // Players 1 and 2 on the single player's profile, then all three; then
    // player 2 takes the profile its card names and binds a key of its own.
    take(0, single);
    expect_each_key_moves_whom_the_pages_show("every player on the single player's keyboard profile");
    take(2, veskinput::find_profile(veskinput::keyboard_mp_profile_key(2)));
    expect_each_key_moves_whom_the_pages_show("players 1 and 2 on the single player's keyboard profile");
    back_to_cards();
    EXPECT_EQ(text_of(page->player_cards[1]->get_shared_profile_label()),
              shared_profile_text(0, "Keyboard (Player 2)", false));
    take(1, veskinput::find_profile(veskinput::keyboard_mp_profile_key(1)));
    edit(1);
    EXPECT_TRUE(capture(GameInput::R, 1, free_keys[1])) << "a key of player 2's own profile";
    expect_each_key_moves_whom_the_pages_show("player 2 back on its own profile");
}

// Player 1 clears its Up row, which frees W, and player 2 binds W as its Up.
// Player 1's "Reset to defaults", then its pick of the single player's
// profile on its card, leave W to player 2: the profile binds W in its Up
// all the same, player 1 goes without it and is told so (the footer, the
// card), W moves player 2 alone, player 2's card says nothing of missing
// keys, and the controls file holds W in the Up of each of the three
// profiles. W is the single player's Up on a day alone; back in local
// multiplayer with the same players, the kept pick leaves W to player 2.
TEST_F(SharedKeyboard, AKeyALaterKeyboardPlayerPlaysWithStaysTheirsThroughAResetAndAPick) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players(false));
    edit(0);
    click(row_of(GameInput::Y_AXIS_POS)->get_clear_button());
    edit(1);
    ASSERT_TRUE(capture(GameInput::Y_AXIS_POS, 0, SDL_SCANCODE_W));
    const InputField w{InputType::Keyboard, SDL_SCANCODE_W};
    const InputField space{InputType::Keyboard, SDL_SCANCODE_SPACE};

    edit(0);
    click(reset_button());
    const int32_t first = keyboard_profile(0);
    EXPECT_EQ(veskinput::get_binding(first, GameInput::Y_AXIS_POS, 0), w);
    EXPECT_EQ(row_of(GameInput::Y_AXIS_POS)->get_binding_button(0)->get_binding_text(),
              veskinput::binding_display_text(w));
    EXPECT_EQ(veskinput::get_binding(first, GameInput::A, 0), space);
    ASSERT_TRUE(shown(page->kept_keys_note));
    EXPECT_EQ(text_of(page->kept_keys_note), "W moves Player 2 and stays theirs while they play with it: this "
                                             "player's Up goes without it, and this profile keeps it.");
    EXPECT_EQ(moved_note(), "");
    back_to_cards();
    EXPECT_EQ(page->player_cards[1]->get_no_keys_label(), nullptr);

    const int32_t single = veskinput::get_sp_keyboard_profile_index();
    pick(0, single);
    EXPECT_EQ(page->player_cards[0]->get_told_label(), nullptr);
    ASSERT_NE(page->player_cards[0]->get_left_out_label(), nullptr);
    EXPECT_EQ(text_of(page->player_cards[0]->get_left_out_label()),
              "W moves Player 2 and stays theirs while they play with it: this player's Up goes without it, and "
              "Keyboard (SP) keeps it.");
    EXPECT_EQ(page->player_cards[1]->get_no_keys_label(), nullptr);
    EXPECT_EQ(veskinput::get_binding(single, GameInput::Y_AXIS_POS, 0), w);
    EXPECT_EQ(veskinput::get_binding(single, GameInput::A, 0), space);

    close_window();
    EXPECT_EQ(moved_by(SDL_SCANCODE_W), std::set<int>{1});
    EXPECT_EQ(moved_by(SDL_SCANCODE_SPACE), std::set<int>{0});
    const nlohmann::json file = nlohmann::json::parse(read_file(dir / "controls.json"));
    std::map<std::string, nlohmann::json> up;
    for (const nlohmann::json& entry : file.at("profiles")) {
        up[entry.value("key", "")] = entry.at("mappings").at("Y_AXIS_POS").at(0);
    }
    const nlohmann::json bound_w{{"input_type", 1}, {"input_id", int(w.input_id)}};
    EXPECT_EQ(up["keyboard_sp"], bound_w);
    EXPECT_EQ(up["keyboard_mp_player_0"], bound_w);
    EXPECT_EQ(up["keyboard_mp_player_1"], bound_w);

    // A day alone in single-player mode: W is the single player's Up.
    ASSERT_NO_FATAL_FAILURE(restart());
    veskinput::set_single_player_mode(true);
    EXPECT_EQ(moved_by(SDL_SCANCODE_W).count(0), 1u);
    // Local multiplayer again, the same players assigned: player 1's pick is
    // kept and W stays player 2's, as player 1's card says.
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players(false));
    ASSERT_EQ(keyboard_profile(0), veskinput::get_sp_keyboard_profile_index());
    ASSERT_NE(page->player_cards[0]->get_left_out_label(), nullptr);
    EXPECT_EQ(text_of(page->player_cards[0]->get_left_out_label()),
              "W moves Player 2 and stays theirs while they play with it: this player's Up goes without it, and "
              "Keyboard (SP) keeps it.");
    EXPECT_EQ(page->player_cards[1]->get_no_keys_label(), nullptr);
    close_window();
    EXPECT_EQ(moved_by(SDL_SCANCODE_W), std::set<int>{1});
    EXPECT_EQ(moved_by(SDL_SCANCODE_SPACE), std::set<int>{0});
}

// The pad player's page is open when the pad is unplugged, as the event
// loop hears it: a capture waiting for its button ends, and the page says
// why; "Reset to defaults" gives the profile the controller's defaults (a
// profile needs no pad to be reset) and a binding button starts no capture
// but says why; a row is cleared. Plugged in again, the pad is captured from.
TEST_F(SharedKeyboard, APadsPageWhileThePadIsAwayResetsItsProfileAndSaysWhyItCapturesNothing) {
    ASSERT_NO_FATAL_FAILURE(plug_pad());
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players());
    edit(pad_player);
    const int32_t profile = veskinput::get_player_profile_index(pad_player, InputDevice::Controller);
    const InputField stick{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_LEFTSTICK};
    click(row_of(GameInput::L)->get_binding_button(0));
    press(SDL_CONTROLLER_BUTTON_LEFTSTICK);
    ASSERT_EQ(veskinput::get_binding(profile, GameInput::L, 0), stick);

    BindingButton* z = row_of(GameInput::Z)->get_binding_button(0);
    click(z);
    ASSERT_TRUE(veskinput::is_scanning_input());
    fwtest::VirtualPads::Pads::unplug(pad);
    pad = nullptr;
    frames();
    ASSERT_TRUE(veskinput::is_player_controller_away(pad_player, false));
    EXPECT_FALSE(veskinput::is_scanning_input()) << "nothing could end the capture";
    EXPECT_FALSE(z->is_recording());
    EXPECT_EQ(description(), away_pad_text);

    click(reset_button());
    expect_controller_defaults_shown(profile);

    // The pointer on the row shows its (empty) description; a press of its
    // binding button tells.
    BindingButton* a = row_of(GameInput::A)->get_binding_button(0);
    {
        Rml::Element* r = row_of(GameInput::A)->get_rml_element();
        ASSERT_NO_FATAL_FAILURE(fwtest::push_motion(int(r->GetAbsoluteLeft() + 8), int(r->GetAbsoluteTop() + 8)));
        draw();
        ASSERT_EQ(description(), "");
    }
    click(a);
    EXPECT_FALSE(veskinput::is_scanning_input());
    EXPECT_EQ(description(), away_pad_text);
    draw();
    EXPECT_FALSE(a->is_recording());
    click(row_of(GameInput::B)->get_clear_button());
    EXPECT_TRUE(veskinput::get_binding(profile, GameInput::B, 0).is_unbound());

    ASSERT_NO_FATAL_FAILURE(plug_pad());
    ASSERT_EQ(veskinput::get_player_device_entry(pad_player, false).controller, pad);
    click(row_of(GameInput::B)->get_binding_button(0));
    ASSERT_TRUE(veskinput::is_scanning_input());
    press(SDL_CONTROLLER_BUTTON_Y);
    EXPECT_FALSE(veskinput::is_scanning_input());
    EXPECT_EQ(veskinput::get_binding(profile, GameInput::B, 0), (InputField{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_Y}));
    EXPECT_EQ(veskinput::get_binding(profile, GameInput::L, 0), veskinput::get_default_mapping(0, GameInput::L).at(0));
}

// Two keyboard players; player 2 picks the single player's keyboard profile,
// every key of which moves player 1: player 2's card says it has no keys
// yet and which keys player 1 keeps, naming a few of them and counting the
// rest, and the card ends above the bottom of the page's body. Confirmed
// again, and the program started again with the same players: every key
// still moves player 1, and the card says the same.
TEST_F(SharedKeyboard, ACardNamingEveryKeyAnotherPlayerKeepsStaysOnThePage) {
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players(false));
    pick(1, veskinput::get_sp_keyboard_profile_index());
    const std::string note = "W, S, A and 15 more keys move Player 1 and stay theirs while they play with them: this "
                             "player goes without them, and Keyboard (SP) keeps them.";
    const auto expect_card = [&](const std::string& when) {
        SCOPED_TRACE(when);
        draw();
        PlayerCard* card = page->player_cards.at(1);
        ASSERT_NE(card->get_no_keys_label(), nullptr);
        ASSERT_NE(card->get_left_out_label(), nullptr);
        EXPECT_EQ(text_of(card->get_left_out_label()), note);
        Rml::Element* body = page->body->get_rml_element();
        Rml::Element* told = card->get_left_out_label()->get_rml_element();
        EXPECT_LE(told->GetAbsoluteTop() + told->GetOffsetHeight(), body->GetAbsoluteTop() + body->GetOffsetHeight())
            << "the note runs past the bottom of the page";
    };
    expect_card("the pick");
    const auto every_key_moves_player_1 = [&] {
        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
            if (veskinput::is_menu_input(GameInput(i))) continue;
            for (const InputField& d : veskinput::get_default_mapping(1, GameInput(i))) {
                EXPECT_EQ(moved_by(d.input_id), std::set<int>{0}) << SDL_GetScancodeName(SDL_Scancode(d.input_id));
            }
        }
    };
    close_window();
    every_key_moves_player_1();
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players(false));
    expect_card("confirmed again");
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players(false));
    expect_card("a start with the same players");
    close_window();
    every_key_moves_player_1();
}

// A fresh data folder, two pads: "Assign players", Return for player 1 on
// the keyboard, a press on each pad for players 2 and 3; player 3's pad is
// unplugged before "Confirm". Player 3 plays with their pad's own controller
// profile, their card says the pad is away; plugged back, the card shows it
// at once, the pad moves player 3, and player 3's page edits that profile:
// the controller's rows, a capture of a pad button, "Reset to defaults"
// giving it the controller's defaults. The single player's keyboard profile
// keeps the keyboard's keys: the next day alone, W moves the game.
TEST_F(SharedKeyboard, APadUnpluggedBeforeConfirmComesBackPlayingWithItsOwnProfile) {
    ASSERT_NO_FATAL_FAILURE(plug_pad());
    SDL_GameController* third = pads->plug("Second walk pad", 0x054C, 0x0CE6);
    ASSERT_NE(third, nullptr);
    const veskinput::ControllerInfo identity = veskinput::get_controller_identity(third);
    ASSERT_NO_FATAL_FAILURE(open_window());
    click(page->assign_players_button);
    ASSERT_TRUE(veskinput::is_waiting_for_players());
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    press(SDL_CONTROLLER_BUTTON_A);
    fwtest::VirtualPads::press(third, SDL_CONTROLLER_BUTTON_A);
    frames();
    ASSERT_EQ(veskinput::get_player_device_entry(2, true).controller, third);
    fwtest::VirtualPads::Pads::unplug(third);
    third = nullptr;
    frames();
    click(get_assign_players_modal()->get_confirm_button());
    fwtest::VirtualPads::Pads::pump();
    frames();
    ASSERT_FALSE(is_context_shown(get_assign_players_context()));
    ASSERT_EQ(veskinput::get_assigned_player_count(), 3u);
    const int32_t own = veskinput::find_profile(veskinput::controller_identity_string(identity));
    ASSERT_GE(own, 0);
    EXPECT_EQ(veskinput::get_player_profile_index(2, InputDevice::Controller), own);
    PlayerCard* card = page->player_cards.at(2);
    ASSERT_NE(card->get_away_label(), nullptr);
    EXPECT_TRUE(shown(card->get_away_label()));
    EXPECT_FALSE(card->get_edit_profile_button()->is_enabled());

    third = pads->plug("Second walk pad", 0x054C, 0x0CE6);
    ASSERT_NE(third, nullptr);
    frames();
    card = page->player_cards.at(2);
    EXPECT_FALSE(shown(card->get_away_label())) << "the card shows the pad back";
    EXPECT_TRUE(card->get_edit_profile_button()->is_enabled());
    edit(2);
    EXPECT_EQ(page->edited_profile, own);
    EXPECT_EQ(text_of(page->editing_label), "Editing: Controller");
    ASSERT_NE(row_of(GameInput::ACCEPT_MENU), nullptr);
    EXPECT_NE(row_of(GameInput::ACCEPT_MENU)->get_rml_element()->GetOffsetHeight(), 0.0f) << "the menu inputs' rows show";
    click(row_of(GameInput::Z)->get_binding_button(0));
    ASSERT_TRUE(veskinput::is_scanning_input());
    fwtest::VirtualPads::press(third, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    draw();
    EXPECT_FALSE(veskinput::is_scanning_input());
    EXPECT_EQ(veskinput::get_binding(own, GameInput::Z, 0),
              (InputField{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_LEFTSTICK}));
    click(reset_button());
    expect_controller_defaults_shown(own);
    close_window();
    // The pad moves player 3 alone, W player 1 alone.
    const std::array<Pad, 4> idle = read_all();
    fwtest::VirtualPads::Pads::set_button(third, SDL_CONTROLLER_BUTTON_A, true);
    const std::array<Pad, 4> held = read_all();
    fwtest::VirtualPads::Pads::set_button(third, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(changed(idle, held), std::set<int>{2});
    EXPECT_EQ(moved_by(SDL_SCANCODE_W), std::set<int>{0});
    // The file the window wrote: the single player's keys as they were.
    const nlohmann::json file = nlohmann::json::parse(read_file(dir / "controls.json"));
    for (const nlohmann::json& entry : file.at("profiles")) {
        if (entry.value("key", "") != "keyboard_sp") continue;
        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
            const auto& defaults = veskinput::get_default_mapping(1, GameInput(i));
            const nlohmann::json& slots = entry.at("mappings").at(veskinput::get_input_enum_name(GameInput(i)));
            for (size_t slot = 0; slot < 2; ++slot) {
                const InputField expected = slot < defaults.size() ? defaults[slot] : InputField{};
                EXPECT_EQ(slots.at(slot), (nlohmann::json{{"input_type", expected.input_type}, {"input_id", expected.input_id}}))
                    << veskinput::get_input_name(GameInput(i));
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    veskinput::set_single_player_mode(true);
    EXPECT_EQ(moved_by(SDL_SCANCODE_W).count(0), 1u);
}

// A pad player whose controller profile is a keyboard one (an index an
// older commit left: the single player's keyboard profile): their page
// shows the pad's rows and changes nothing of that profile, not by "Reset to
// defaults", a row's clear or a capture of a pad button.
TEST_F(SharedKeyboard, APadPlayersPageChangesNoProfileOfAnotherDevice) {
    ASSERT_NO_FATAL_FAILURE(plug_pad());
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(assign_players());
    const int32_t single = veskinput::get_sp_keyboard_profile_index();
    veskinput::set_player_profile_index(pad_player, single, InputDevice::Controller);
    const veskinput::InputProfile was = *veskinput::get_profile(single);
    edit(pad_player);
    ASSERT_EQ(page->edited_profile, single);
    click(reset_button());
    click(row_of(GameInput::A)->get_clear_button());
    click(row_of(GameInput::Z)->get_binding_button(0));
    press(SDL_CONTROLLER_BUTTON_LEFTSTICK);
    EXPECT_FALSE(veskinput::is_scanning_input());
    EXPECT_EQ(veskinput::get_profile(single)->bindings, was.bindings);
    close_window();
    const nlohmann::json file = nlohmann::json::parse(read_file(dir / "controls.json"));
    for (const nlohmann::json& entry : file.at("profiles")) {
        if (entry.value("key", "") != "keyboard_sp") continue;
        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
            const nlohmann::json& slots = entry.at("mappings").at(veskinput::get_input_enum_name(GameInput(i)));
            for (size_t slot = 0; slot < 2; ++slot) {
                const InputField f = was.bindings[i][slot];
                EXPECT_EQ(slots.at(slot), (nlohmann::json{{"input_type", f.input_type}, {"input_id", f.input_id}}));
            }
        }
    }
}

// Two pad players on the single player's controller profile: each one's
// page says the other plays with it too, and what one changes there drives
// both controllers.
TEST_F(SharedKeyboard, PadPlayersOnOneProfileAreToldTheirChangesAreBoth) {
    ASSERT_NO_FATAL_FAILURE(plug_pad());
    SDL_GameController* second = pads->plug("Second walk pad", 0x054C, 0x0CE6);
    ASSERT_NE(second, nullptr);
    ASSERT_NO_FATAL_FAILURE(open_window());
    click(page->assign_players_button);
    ASSERT_TRUE(veskinput::is_waiting_for_players());
    press(SDL_CONTROLLER_BUTTON_A);
    fwtest::VirtualPads::press(second, SDL_CONTROLLER_BUTTON_A);
    frames();
    click(get_assign_players_modal()->get_confirm_button());
    fwtest::VirtualPads::Pads::pump();
    frames();
    ASSERT_EQ(veskinput::get_assigned_player_count(), 2u);
    const int32_t single = veskinput::get_sp_controller_profile_index();
    for (int n = 0; n < 2; ++n) {
        ASSERT_NO_FATAL_FAILURE(back_to_cards());
        auto* select = static_cast<Select*>(page->player_cards[size_t(n)]->get_profile_select());
        click(select);
        draw();
        for (Option* option : select->get_option_elements()) {
            if (option->get_option().value == std::to_string(single)) {
                click(option);
                break;
            }
        }
        ASSERT_EQ(veskinput::get_player_profile_index(n, InputDevice::Controller), single);
    }
    for (int n = 0; n < 2; ++n) {
        edit(n);
        ASSERT_NE(page->shared_pad_note, nullptr) << "player " << n + 1;
        EXPECT_EQ(text_of(page->shared_pad_note), shared_pad_profile_text({1 - n}));
        EXPECT_NE(text_of(page->shared_pad_note).find("Player " + std::to_string(2 - n)), std::string::npos);
    }
    // Player 2 binds L to the left stick's press: both pads' press is L now.
    edit(1);
    click(row_of(GameInput::L)->get_binding_button(0));
    fwtest::VirtualPads::press(second, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    frames();
    ASSERT_FALSE(veskinput::is_scanning_input());
    close_window();
    for (int n = 0; n < 2; ++n) {
        SDL_GameController* which = n == 0 ? pad : second;
        const std::array<Pad, 4> idle = read_all();
        fwtest::VirtualPads::Pads::set_button(which, SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
        const std::array<Pad, 4> held = read_all();
        fwtest::VirtualPads::Pads::set_button(which, SDL_CONTROLLER_BUTTON_LEFTSTICK, false);
        EXPECT_EQ(changed(idle, held), std::set<int>{n}) << "pad of player " << n + 1;
    }
}

} // namespace
