// One keyboard, three players in local multiplayer: a player's page never
// gives the player a game key another keyboard player plays with. Walked
// over every action of the page that writes bindings ("Reset to defaults",
// each profile the card offers, a row cleared, a capture), every kind of
// profile the acting player and the player holding the key play with (their
// own, the single player's, another player's own as a controls file names
// it, a custom one from the file), with the key held by a later and by an
// earlier player. The page is driven through its controls' events and the
// input layer's key events; the console controllers are read as the game
// reads them, and the controls file as it is written. A second walk goes on
// across assignments and starts: picks, players leaving and joining again,
// resets, a day in single-player mode. The window itself is drawn by the
// SharedKeyboard tests.
#include "../framework/fixture.h"

#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../framework/virtual_pads.h"
#include "framework/ui_binding_button.h"
#include "framework/ui_buttons.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_select.h"
#include "framework/ui_shown_contexts.h"
#include "input_test_support.h"
#include "internal_state.h"
#include "screens/ui_config.h"
#include "screens/ui_controls_page.h"
#include "screens/ui_player_assignment.h"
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
constexpr int32_t held_key = SDL_SCANCODE_W;  // Up's default
const std::string custom_key = "my_keys";

enum class Kind { Own, Single, OwnOfAnother, Custom };
const char* kind_name(Kind k) {
    switch (k) {
    case Kind::Own: return "their own";
    case Kind::Single: return "the single player's";
    case Kind::OwnOfAnother: return "another player's own";
    case Kind::Custom: return "a custom one";
    }
    return "";
}

enum class Act { Reset, Clear, Capture, Pick };

// Which console controllers each key moves.
using Movers = std::map<int32_t, std::set<int>>;

std::string text_of(Element* e) { return e->get_rml_element()->GetInnerRML(); }
bool shown(Element* e) { return e != nullptr && e->get_display() != Display::None; }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

nlohmann::json binding_json(InputField f) { return {{"input_type", f.input_type}, {"input_id", f.input_id}}; }

class KeysOtherPlayersPlayWith : public fwtest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The settings the game's reading asks for (the stick's dead zone),
        // kept in the test's folder.
        previous_app_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir.path());
        config::detail::reset_registry();
        config::create_general_tab(config::GeneralTabOptions{}, "General");
        config::finalize();
        keys.fill(0);
        // A custom keyboard profile as a controls file holds it: the
        // keyboard's keys.
        nlohmann::json mappings = nlohmann::json::object();
        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
            nlohmann::json list = nlohmann::json::array();
            for (const InputField& d : veskinput::get_default_mapping(1, GameInput(i))) list.push_back(binding_json(d));
            mappings[veskinput::get_input_enum_name(GameInput(i))] = list;
        }
        const nlohmann::json file = {
            {"version", 3},
            {"profiles",
             {{{"key", custom_key}, {"name", "My keys"}, {"device", "Keyboard"}, {"custom", true}, {"mappings", mappings}}}},
            {"controllers", nlohmann::json::array()}};
        veskinput::test::write_file(read_from(), file.dump(2));
        veskinput::detail::reset_input_state();
        ctx.close();
        init_assign_players_modal();
        ctx.open();
    }
    void TearDown() override {
        pads.reset();
        drain_ui_events();
        veskinput::stop_scanning_input();
        veskinput::detail::set_key_state_view(nullptr, 0, 0);
        veskinput::detail::reset_input_state();
        config::detail::reset_registry();
        vesk::set_app_data_dir(previous_app_dir);
        WidgetTest::TearDown();
    }
    fs::path read_from() const { return dir.path() / "read.json"; }
    fs::path written() const { return dir.path() / "written.json"; }

    static void commit_keyboards() {
        veskinput::start_player_assignment();
        for (int n = 0; n < keyboard_players; ++n) veskinput::assign_keyboard_to_next_player();
        veskinput::commit_player_assignment();
        // The event loop's next pass takes the commit up.
        veskinput::detail::close_ended_assignment();
    }
    static int32_t profile_of(int player) { return veskinput::get_player_profile_index(player, InputDevice::Keyboard); }
    static int32_t profile_for(Kind kind, int player, int other) {
        switch (kind) {
        case Kind::Own: return veskinput::find_profile(veskinput::keyboard_mp_profile_key(player));
        case Kind::Single: return veskinput::get_sp_keyboard_profile_index();
        case Kind::OwnOfAnother: return veskinput::find_profile(veskinput::keyboard_mp_profile_key(other));
        case Kind::Custom: return veskinput::find_profile(custom_key);
        }
        return -1;
    }

    // What the four console controllers read: buttons and stick.
    static std::array<std::array<float, 3>, 4> read_consoles() {
        std::array<std::array<float, 3>, 4> out{};
        for (uint32_t c = 0; c < 4; ++c) {
            uint16_t buttons = 0;
            EXPECT_TRUE(veskinput::get_n64_input(c, &buttons, &out[c][1], &out[c][2]));
            out[c][0] = float(buttons);
        }
        return out;
    }
    // The console controllers a held key moves.
    std::set<int> moved_by(int32_t scancode) {
        const auto read = read_consoles;
        const auto idle = read();
        keys[size_t(scancode)] = 1;
        const auto held = read();
        keys[size_t(scancode)] = 0;
        std::set<int> out;
        for (int c = 0; c < 4; ++c) {
            if (held[size_t(c)] != idle[size_t(c)]) out.insert(c);
        }
        return out;
    }
    Movers movers() {
        Movers out;
        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
            for (const InputField& d : veskinput::get_default_mapping(1, GameInput(i))) out[d.input_id] = moved_by(d.input_id);
        }
        return out;
    }
    // The one player the key moved, or -1.
    static int mover(const Movers& m, int32_t scancode) {
        const auto it = m.find(scancode);
        return it != m.end() && it->second.size() == 1 ? *it->second.begin() : -1;
    }

    void frame() {
        page->process_event(Event::update());
        ctx.process_updates();
    }
    static void click(Element* e) {
        ASSERT_NE(e, nullptr);
        e->process_event(Event::click(0, 0));
    }
    void key(SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = code;
        veskinput::handle_sdl_event(e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        veskinput::handle_sdl_event(e);
    }
    GameInputRow* row_of(GameInput input) {
        for (GameInputRow* row : page->rows) {
            if (row->get_input() == input) return row;
        }
        return nullptr;
    }
    void edit(int player) {
        click(page->player_cards.at(size_t(player))->get_edit_profile_button());
        frame();
        ASSERT_TRUE(page->editing_profile);
        ASSERT_EQ(page->edited_profile, profile_of(player));
    }
    void back_to_cards() {
        click(page->go_back_button);
        frame();
        ASSERT_EQ(page->player_cards.size(), 4u);
    }
    std::vector<std::string> card_choices(int player) {
        std::vector<std::string> out;
        auto* select = static_cast<Select*>(page->player_cards.at(size_t(player))->get_profile_select());
        for (Option* option : select->get_option_elements()) out.push_back(option->get_option().value);
        return out;
    }

    // The file the window writes.
    nlohmann::json saved_file() {
        EXPECT_TRUE(veskinput::save_controls(written()));
        return nlohmann::json::parse(read_file(written()));
    }
    // The file's profile entries: what each holds.
    std::map<std::string, nlohmann::json> file_mappings() {
        std::map<std::string, nlohmann::json> out;
        const nlohmann::json doc = saved_file();
        for (const nlohmann::json& entry : doc.at("profiles")) {
            out[entry.value("key", "")] = entry.at("mappings");
        }
        return out;
    }
    // What the event loop handed the UI's queue, which no frame here reads.
    static void drain_ui_events() {
        SDL_Event e;
        while (try_deque_event(e)) {
        }
    }

    // The console controllers a pad's button held, or axis pushed, drives.
    std::set<int> driven_by(SDL_GameController* pad, InputField input) {
        const auto read = read_consoles;
        using Pads = fwtest::VirtualPads::Pads;
        const auto set = [&](bool on) {
            if (input.input_type == uint32_t(InputType::ControllerButton)) {
                Pads::set_button(pad, SDL_GameControllerButton(input.input_id), on);
            } else {
                Pads::set_axis(pad, SDL_GameControllerAxis(std::abs(input.input_id) - 1),
                               int16_t(on ? (input.input_id < 0 ? -32767 : 32767) : 0));
            }
        };
        const auto idle = read();
        set(true);
        const auto held = read();
        set(false);
        std::set<int> out;
        for (int c = 0; c < 4; ++c) {
            if (held[size_t(c)] != idle[size_t(c)]) out.insert(c);
        }
        return out;
    }
    // Every button and axis of a pad drives the player's controller exactly
    // where the profile binds it for the game, and nobody else's.
    void expect_pad_drives(SDL_GameController* pad, int player, int32_t profile) {
        std::vector<InputField> inputs;
        for (int b = 0; b <= SDL_CONTROLLER_BUTTON_MISC1; ++b) inputs.push_back({InputType::ControllerButton, b});
        for (int a = 1; a <= 6; ++a) {
            inputs.push_back({InputType::ControllerAxis, a});
            if (a <= 4) inputs.push_back({InputType::ControllerAxis, -a});
        }
        for (const InputField& input : inputs) {
            SCOPED_TRACE(veskinput::binding_display_text(input));
            bool bound = false;
            for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
                for (uint64_t slot = 0; slot < 2 && !veskinput::is_menu_input(GameInput(i)); ++slot) {
                    bound |= veskinput::get_binding(profile, GameInput(i), slot) == input;
                }
            }
            EXPECT_EQ(driven_by(pad, input), bound ? std::set<int>{player} : std::set<int>{});
        }
        // The pad's events of these go by, as the event loop's next pass takes them.
        fwtest::VirtualPads::Pads::pump();
        drain_ui_events();
    }
    // The assignment screen's own controls, in its own context.
    template <class Act>
    void in_assignment_screen(Act act) {
        ctx.close();
        ContextId screen = get_assign_players_context();
        screen.open();
        act(*get_assign_players_modal());
        screen.close();
        ctx.open();
    }
    void update_assignment_screen() {
        in_assignment_screen([](AssignPlayersModal& m) { m.process_event(Event::update()); });
    }

    // A pad joins after the `keyboard` keyboard players (who join by Return
    // and the cards' add-keyboard pills) through "Assign players" and
    // "Reassign", and is unplugged before "Confirm": the player plays with
    // the pad's own controller profile, their card says the pad is away.
    // Plugged back, the card shows it at once, the pad moves its player with
    // that profile, and the player's page edits it: a capture takes a pad
    // button into it, Reset gives it the controller's defaults, and no
    // keyboard profile changes. `check` checks the keyboard players' keys,
    // cards and file after each step, on the cards.
    void pad_row(int keyboard, const std::function<void(const std::string&)>& check) {
        pads.emplace();
        ASSERT_TRUE(pads->ok());
        SDL_GameController* pad = pads->plug("Walk pad");
        ASSERT_NE(pad, nullptr);
        const int player = keyboard;
        if (page->editing_profile) back_to_cards();
        click(page->assign_players_button);
        ASSERT_TRUE(is_context_shown(get_assign_players_context()));
        in_assignment_screen([](AssignPlayersModal& m) { click(m.get_retry_button()); });
        ASSERT_TRUE(veskinput::is_waiting_for_players());
        key(SDL_SCANCODE_RETURN);
        for (int n = 1; n < keyboard; ++n) {
            update_assignment_screen();
            in_assignment_screen([n](AssignPlayersModal& m) { click(m.get_cards().at(size_t(n))->get_add_keyboard_pill()); });
        }
        fwtest::VirtualPads::press(pad, SDL_CONTROLLER_BUTTON_A);
        ASSERT_EQ(veskinput::get_player_device_entry(player, true).controller, pad);
        const veskinput::ControllerInfo identity = veskinput::get_controller_identity(pad);
        fwtest::VirtualPads::Pads::unplug(pad);
        pad = nullptr;
        update_assignment_screen();
        in_assignment_screen([](AssignPlayersModal& m) { click(m.get_confirm_button()); });
        fwtest::VirtualPads::Pads::pump();  // the pass of the event loop that closes the screen
        frame();
        ASSERT_FALSE(is_context_shown(get_assign_players_context()));
        ASSERT_EQ(veskinput::get_assigned_player_count(), uint64_t(keyboard + 1));
        ASSERT_TRUE(veskinput::is_player_controller_away(player, false));

        // The pad's own profile, made with the controller's defaults when it came.
        const int32_t own = veskinput::find_profile(veskinput::controller_identity_string(identity));
        ASSERT_GE(own, 0);
        EXPECT_EQ(veskinput::get_player_profile_index(player, InputDevice::Controller), own);
        EXPECT_EQ(veskinput::get_profile_device(own), InputDevice::Controller);
        const veskinput::InputProfile single_before = *veskinput::get_profile(veskinput::get_sp_keyboard_profile_index());
        check("the pad unplugged before Confirm");
        PlayerCard* card = page->player_cards.at(size_t(player));
        ASSERT_NE(card->get_away_label(), nullptr);
        EXPECT_TRUE(shown(card->get_away_label()));
        EXPECT_EQ(text_of(card->get_away_label()), away_text);
        EXPECT_FALSE(card->get_edit_profile_button()->is_enabled());

        // Back: the card shows it on the next frame, the pad moves its player.
        pad = pads->plug("Walk pad");
        ASSERT_NE(pad, nullptr);
        frame();
        ASSERT_EQ(veskinput::get_player_device_entry(player, false).controller, pad);
        card = page->player_cards.at(size_t(player));
        EXPECT_FALSE(shown(card->get_away_label()));
        EXPECT_EQ(card->get_icon_state(), PlayerIconState::Controller);
        EXPECT_TRUE(card->get_edit_profile_button()->is_enabled());
        EXPECT_EQ(veskinput::get_player_profile_index(player, InputDevice::Controller), own);
        expect_pad_drives(pad, player, own);
        check("the pad plugged back");

        // Its page: the pad's own profile, the controller's rows.
        click(page->player_cards.at(size_t(player))->get_edit_profile_button());
        frame();
        ASSERT_TRUE(page->editing_profile);
        EXPECT_EQ(page->edited_profile, own);
        EXPECT_EQ(text_of(page->editing_label), "Editing: Controller");
        bool menu_rows = false;
        for (GameInputRowsWrapper* wrapper : page->group_wrappers) menu_rows |= wrapper->hide_for_keyboard && wrapper->get_display() != Display::None;
        EXPECT_TRUE(menu_rows) << "a controller's page shows the menu inputs";
        click(row_of(GameInput::Z)->get_binding_button(0));
        ASSERT_TRUE(veskinput::is_scanning_input());
        fwtest::VirtualPads::press(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK);
        frame();
        EXPECT_FALSE(veskinput::is_scanning_input());
        const InputField stick{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_LEFTSTICK};
        EXPECT_EQ(veskinput::get_binding(own, GameInput::Z, 0), stick);
        EXPECT_EQ(row_of(GameInput::Z)->get_binding_button(0)->get_binding_text(), veskinput::binding_display_text(stick));
        EXPECT_EQ(veskinput::get_profile(veskinput::get_sp_keyboard_profile_index())->bindings, single_before.bindings);
        expect_pad_drives(pad, player, own);
        check("a capture on the pad's page");

        click(page->player_cards.at(size_t(player))->get_edit_profile_button());
        frame();
        ASSERT_TRUE(page->editing_profile);
        ASSERT_EQ(page->edited_profile, own);
        click(page->footer->right->get_children().at(0));
        frame();
        const nlohmann::json file = saved_file();
        const nlohmann::json* entry = nullptr;
        for (const nlohmann::json& e : file.at("profiles")) {
            if (e.value("key", "") == veskinput::get_profile_key(own)) entry = &e;
        }
        ASSERT_NE(entry, nullptr) << "the pad's profile, changed, is in the file";
        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
            const auto input = GameInput(i);
            const auto& defaults = veskinput::get_default_mapping(int(InputDevice::Controller), input);
            for (uint64_t slot = 0; slot < 2; ++slot) {
                const InputField expected = slot < defaults.size() ? defaults[slot] : InputField{};
                EXPECT_EQ(veskinput::get_binding(own, input, slot), expected) << veskinput::get_input_name(input);
                EXPECT_EQ(entry->at("mappings").at(veskinput::get_input_enum_name(input)).at(slot), binding_json(expected))
                    << veskinput::get_input_name(input);
            }
        }
        EXPECT_EQ(veskinput::get_profile(veskinput::get_sp_keyboard_profile_index())->bindings, single_before.bindings);
        expect_pad_drives(pad, player, own);
        check("the pad's Reset to defaults");

        // Unplugged again for good: the card says so at once.
        pads.reset();
        frame();
        EXPECT_TRUE(shown(page->player_cards.at(size_t(player))->get_away_label()));
        EXPECT_FALSE(page->player_cards.at(size_t(player))->get_edit_profile_button()->is_enabled());
        drain_ui_events();
    }

    std::array<uint8_t, 512> keys{};
    std::optional<fwtest::VirtualPads> pads;
    veskinput::test::ScratchDir dir;
    fs::path previous_app_dir;
    ConfigPageControls* page = nullptr;
};

TEST_F(KeysOtherPlayersPlayWith, NoActionOnAPlayersPageTakesAKeyAnotherKeyboardPlayerPlaysWith) {
    const struct {
        int actor;
        int holder;
    } pairs[] = {{0, 1}, {1, 0}, {0, 2}, {1, 2}};
    const Kind kinds[] = {Kind::Own, Kind::Single, Kind::OwnOfAnother, Kind::Custom};
    const Kind holder_kinds[] = {Kind::Own, Kind::Single, Kind::Custom};
    size_t kept_in_all = 0, refused_picks = 0, picks = 0;
    for (const auto& pair : pairs) {
        const int a = pair.actor;
        const int h = pair.holder;
        const int t = 3 - a - h;  // the third keyboard player
        for (const Kind actor_kind : kinds) {
            for (const Kind holder_kind : holder_kinds) {
                // The profiles to play with, and the page's actions: each
                // profile the actor's card offers, besides the others.
                std::vector<std::pair<Act, std::string>> acts = {
                    {Act::Reset, ""}, {Act::Clear, ""}, {Act::Capture, ""}};
                for (size_t step = 0; step < acts.size(); ++step) {
                    SCOPED_TRACE("player " + std::to_string(a + 1) + " on " + kind_name(actor_kind) +
                                 ", W held by player " + std::to_string(h + 1) + " on " + kind_name(holder_kind));
                    // A new start: the file read, three keyboard players
                    // committed, the picks as the file would hold them.
                    veskinput::detail::reset_input_state();
                    veskinput::detail::set_key_state_view(keys.data(), int(keys.size()), 0);
                    ASSERT_TRUE(veskinput::load_controls(read_from()));
                    veskinput::set_single_player_mode(false);
                    commit_keyboards();
                    const int32_t actor_profile = profile_for(actor_kind, a, t);
                    const int32_t holder_profile = profile_for(holder_kind, h, t);
                    ASSERT_GE(actor_profile, 0);
                    ASSERT_GE(holder_profile, 0);
                    if (actor_profile == holder_profile) break;
                    veskinput::keep_player_profile_choice({a, InputDevice::Keyboard, {}, actor_profile});
                    veskinput::keep_player_profile_choice({h, InputDevice::Keyboard, {}, holder_profile});
                    commit_keyboards();
                    ASSERT_EQ(profile_of(a), actor_profile);
                    ASSERT_EQ(profile_of(h), holder_profile);
                    // W is the holder's: the other players let go of it (the
                    // holder's kept pick would leave it to a later player
                    // binding it), and the holder binds it as their Up.
                    for (int p = 0; p < keyboard_players; ++p) {
                        if (p != h && profile_of(p) != holder_profile) {
                            veskinput::clear_input_bindings(profile_of(p), GameInput::Y_AXIS_POS);
                        }
                    }
                    veskinput::set_binding(holder_profile, GameInput::Y_AXIS_POS, 0, {InputType::Keyboard, held_key});
                    const Movers before = movers();
                    ASSERT_EQ(mover(before, held_key), h);

                    page = ctx.create_element<ConfigPageControls>(root);
                    ASSERT_EQ(page->player_cards.size(), 4u);
                    if (step == 0) {
                        for (const std::string& value : card_choices(a)) {
                            if (std::stoi(value) != actor_profile) acts.push_back({Act::Pick, value});
                        }
                    }
                    const Act act = acts[step].first;
                    const std::string choice = acts[step].second;
                    const char* act_name = act == Act::Reset   ? "Reset"
                                           : act == Act::Clear ? "a row cleared"
                                           : act == Act::Capture ? "a capture of W"
                                                                 : "a pick";
                    SCOPED_TRACE(std::string(act_name) + (act == Act::Pick ? " of " + veskinput::get_profile_name(std::stoi(choice)) : ""));
                    // On an earlier player's very profile the page refuses
                    // what it would change.
                    int sharer = -1;
                    for (int p = 0; p < a && sharer < 0; ++p) {
                        if (profile_of(p) == actor_profile) sharer = p;
                    }
                    const int32_t target = act == Act::Pick ? std::stoi(choice) : actor_profile;
                    const veskinput::InputProfile was = *veskinput::get_profile(target);
                    // A key that moved another player stays theirs: the
                    // actor goes without it, the profile keeps it.
                    const auto kept_from = [&](InputField f) {
                        const int m = mover(before, f.input_id);
                        return f.input_type == uint32_t(InputType::Keyboard) && m >= 0 && m != a ? m : -1;
                    };
                    std::array<std::array<InputField, 2>, veskinput::num_game_inputs> expected = was.bindings;
                    std::vector<veskinput::KeptKey> kept;
                    bool refused = false;
                    int32_t plays_with = actor_profile;

                    switch (act) {
                    case Act::Reset: {
                        edit(a);
                        click(page->footer->right->get_children().at(0));
                        frame();
                        if (sharer >= 0) {
                            refused = true;
                            break;
                        }
                        const bool keyless = a > 0 && actor_kind == Kind::Own;
                        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
                            const auto input = GameInput(i);
                            const auto& d = veskinput::get_default_mapping(1, input);
                            for (uint64_t slot = 0; slot < 2; ++slot) {
                                InputField e = slot < d.size() ? d[slot] : InputField{};
                                if (!veskinput::is_menu_input(input) && !e.is_unbound()) {
                                    if (keyless) {
                                        e = {};
                                    } else if (const int m = kept_from(e); m >= 0) {
                                        kept.push_back({input, slot, e.input_id, m});
                                    }
                                }
                                expected[i][slot] = e;
                            }
                        }
                        break;
                    }
                    case Act::Clear:
                        edit(a);
                        click(row_of(GameInput::A)->get_clear_button());
                        frame();
                        if (sharer >= 0) {
                            refused = true;
                        } else {
                            expected[uint32_t(GameInput::A)] = {};
                        }
                        break;
                    case Act::Capture: {
                        edit(a);
                        click(row_of(GameInput::Y_AXIS_POS)->get_binding_button(0));
                        if (veskinput::is_scanning_input()) key(SDL_SCANCODE_W);
                        frame();
                        const bool waiting = veskinput::is_scanning_input();
                        const std::string told = text_of(page->description_label);
                        if (waiting) key(SDL_SCANCODE_ESCAPE);
                        frame();
                        EXPECT_FALSE(veskinput::is_scanning_input());
                        refused = true;
                        EXPECT_EQ(told.rfind(sharer >= 0 ? "Player " + std::to_string(sharer + 1) + " plays with this profile"
                                                         : held_key_text(h, held_key),
                                             0),
                                  0u)
                            << told;
                        break;
                    }
                    case Act::Pick: {
                        ++picks;
                        auto* select = static_cast<Select*>(page->player_cards.at(size_t(a))->get_profile_select());
                        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
                            for (uint64_t slot = 0; slot < 2 && !veskinput::is_menu_input(GameInput(i)); ++slot) {
                                if (const int m = kept_from(was.bindings[i][slot]); m >= 0) {
                                    kept.push_back({GameInput(i), slot, was.bindings[i][slot].input_id, m});
                                    // A later player on that very profile would play with none of it.
                                    refused |= m > a && profile_of(m) == target;
                                }
                            }
                        }
                        select->process_event(Event::text(choice));
                        frame();
                        ASSERT_EQ(page->player_cards.size(), 4u);
                        Label* told = page->player_cards[size_t(a)]->get_told_label();
                        if (refused) {
                            // The player on that very profile would lose its keys.
                            ++refused_picks;
                            int losing = -1;
                            for (const veskinput::KeptKey& k : kept) {
                                if (k.holder > a && profile_of(k.holder) == target) losing = k.holder;
                            }
                            ASSERT_NE(told, nullptr);
                            EXPECT_EQ(text_of(told), taken_profile_text(losing, veskinput::get_profile_name(target)));
                            EXPECT_EQ(page->player_cards[size_t(a)]->get_profile_select()->get_rml_element()->GetAttribute<Rml::String>("value", ""),
                                      std::to_string(actor_profile));
                        } else {
                            plays_with = target;
                            EXPECT_EQ(told, nullptr);
                            // The card names the keys left to others, but on an
                            // earlier player's very profile (whose keys are all theirs).
                            bool shares = false;
                            for (int p = 0; p < a; ++p) shares |= profile_of(p) == target;
                            Label* left_out = page->player_cards[size_t(a)]->get_left_out_label();
                            EXPECT_EQ(left_out != nullptr, !kept.empty() && !shares);
                            if (left_out != nullptr) {
                                EXPECT_EQ(text_of(left_out), kept_keys_text(kept, veskinput::get_profile_name(target)));
                            }
                        }
                        break;
                    }
                    }
                    // On the actor's page the footer names the keys of the
                    // profile that move another player: the actor goes
                    // without them while that player plays with them.
                    if (page->editing_profile) {
                        std::vector<veskinput::KeptKey> left_out;
                        const Movers now = movers();
                        for (uint32_t i = 0; i < veskinput::num_game_inputs && sharer < 0; ++i) {
                            for (uint64_t slot = 0; slot < 2 && !veskinput::is_menu_input(GameInput(i)); ++slot) {
                                const InputField f = veskinput::get_binding(profile_of(a), GameInput(i), slot);
                                const int m = f.input_type == uint32_t(InputType::Keyboard) ? mover(now, f.input_id) : -1;
                                if (m >= 0 && m != a) left_out.push_back({GameInput(i), slot, f.input_id, m});
                            }
                        }
                        if (act == Act::Reset && !refused) {
                            EXPECT_EQ(left_out, kept);
                        }
                        EXPECT_EQ(shown(page->kept_keys_note), !left_out.empty());
                        if (shown(page->kept_keys_note)) {
                            EXPECT_EQ(text_of(page->kept_keys_note), kept_keys_text(left_out, "this profile"));
                        }
                    }
                    kept_in_all += refused ? 0 : kept.size();

                    // The profile holds what the page said; the players play
                    // with what they did.
                    EXPECT_EQ(profile_of(a), plays_with);
                    EXPECT_EQ(veskinput::get_profile(target)->bindings, refused || act == Act::Pick ? was.bindings : expected);
                    // No key that moved another player moves anyone else now;
                    // W moves its holder, whose card tells of no missing keys.
                    const Movers after = movers();
                    for (const auto& [k, then] : before) {
                        if (then.size() == 1 && *then.begin() != a) {
                            EXPECT_EQ(after.at(k), then) << SDL_GetScancodeName(SDL_Scancode(k));
                        }
                    }
                    EXPECT_EQ(after.at(held_key), std::set<int>{h});
                    if (page->editing_profile) back_to_cards();
                    EXPECT_EQ(page->player_cards[size_t(h)]->get_no_keys_label(), nullptr);
                    // The controls file: what the profiles hold, W in the
                    // holder's Up and nowhere else it could move anyone.
                    std::map<std::string, nlohmann::json> file = file_mappings();
                    const std::string target_key = veskinput::get_profile_key(target);
                    if (file.count(target_key) != 0) {
                        for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
                            for (uint64_t slot = 0; slot < 2; ++slot) {
                                EXPECT_EQ(file[target_key].at(veskinput::get_input_enum_name(GameInput(i))).at(slot),
                                          binding_json(veskinput::get_profile(target)->bindings[i][slot]));
                            }
                        }
                    } else {
                        // Left out: made by the program and unchanged since.
                        EXPECT_TRUE(refused || act == Act::Pick) << target_key << " is not in the file";
                    }
                    ASSERT_EQ(file.count(veskinput::get_profile_key(holder_profile)), 1u);
                    EXPECT_EQ(file[veskinput::get_profile_key(holder_profile)].at("Y_AXIS_POS").at(0),
                              binding_json({InputType::Keyboard, held_key}));
                    root->remove_child(page->get_resource_id(), true);
                    page = nullptr;
                }
            }
        }
    }
    // The walk met keys left to others, and picks refused and made.
    EXPECT_GE(kept_in_all, 20u);
    EXPECT_GE(refused_picks, 2u);
    EXPECT_GE(picks, refused_picks + 10);
}

// The players' profiles as their users made them, by profile key: each slot
// of the game's inputs and of the menu inputs.
using Bindings = std::array<std::array<InputField, 2>, veskinput::num_game_inputs>;

Bindings keyboard_defaults(bool game_keys) {
    Bindings out{};
    for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
        if (!game_keys && !veskinput::is_menu_input(GameInput(i))) continue;
        const auto& d = veskinput::get_default_mapping(1, GameInput(i));
        for (size_t slot = 0; slot < 2 && slot < d.size(); ++slot) out[i][slot] = d[slot];
    }
    return out;
}

bool binds_for_game(const Bindings& b, int32_t scancode) {
    for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
        for (size_t slot = 0; slot < 2 && !veskinput::is_menu_input(GameInput(i)); ++slot) {
            if (b[i][slot] == InputField{InputType::Keyboard, scancode}) return true;
        }
    }
    return false;
}

// The texts of the labels a card shows.
std::string card_texts(Element* card) {
    std::string out;
    for (Element* child : card->get_children()) {
        if (dynamic_cast<Label*>(child) != nullptr && shown(child)) out += text_of(child) + "\n";
    }
    return out;
}

// Three keyboard players, walked across sessions: the players free W for
// one of them (the holder), who binds it as their Up; another (the actor)
// resets their own profile, which binds W again; the same players are
// confirmed again, and the program starts again; the actor picks the single
// player's profile or a custom one on their card, and the third player the
// other of the two, both holding every default key; those picks are
// confirmed again and started again; the actor resets; the later of the
// holder and the actor leaves the assignment, the other resets, the one who
// left joins again; a day alone in single-player mode, then local
// multiplayer again; the holder lets go of W and tries to get it back (a
// capture, a reset, a pick); the actor picks their own profile back. Then a
// pad joins as player 4 and is unplugged before "Confirm", plugged back and
// its profile edited, and a day alone follows. After every step one rule
// holds, as the players see it:
// - a key moves at most one player, one whose profile binds it, and a key a
//   keyboard player's profile binds moves one of them;
// - a key several keyboard players' profiles bind moves the one it moved
//   before the step (a pick, a reset, a capture, a confirm, a start) while
//   they play on the keyboard with a profile binding it, else the first of
//   them who does: no step takes a key from a player who plays with it, but
//   that player's own letting go of it, and a confirm or a start with the
//   same players, picks and file moves every key the same player as before;
// - a profile holds what its user made it: a pick changes none, Reset gives
//   the keyboard's defaults (a further player's own no key for the game), a
//   cleared row and a capture the one input; so does the controls file,
//   which also names the player each key that moves another than the first
//   of its players stays with; in single-player mode each key of the single
//   player's profile moves the game;
// - each player's card, and their page's footer, name the keys of their
//   profile that another keyboard player plays with in their stead, and a
//   card says "No keys yet" exactly when no key moves its player;
// - a pad player plays with a controller profile: the pad's own, also when
//   the pad was away at "Confirm"; back, it moves its player at once and its
//   card shows it, and its page edits that profile alone.
TEST_F(KeysOtherPlayersPlayWith, KeysOtherPlayersHoldStayTheirsAcrossAssignmentsAndNoProfileLosesOne) {
    struct Model {
        std::map<std::string, Bindings> profiles;
        std::map<int, std::string> picks;  // player -> the key of the profile they picked
        int count = 0;
        bool single = false;
        // Who each key moved when the players last played in local multiplayer.
        std::map<int32_t, int> moved;
        std::string profile_of(int p) const {
            const auto it = picks.find(p);
            return it != picks.end() ? it->second : veskinput::keyboard_mp_profile_key(p);
        }
        bool binds(int p, int32_t k) const { return binds_for_game(profiles.at(profile_of(p)), k); }
        // The earlier player on p's very profile, or -1.
        int sharer(int p) const {
            for (int q = 0; q < p; ++q) {
                if (profile_of(q) == profile_of(p)) return q;
            }
            return -1;
        }
        bool can_hold(int p, int32_t k) const { return p >= 0 && p < count && sharer(p) < 0 && binds(p, k); }
        int first_holding(int32_t k) const {
            for (int p = 0; p < count; ++p) {
                if (can_hold(p, k)) return p;
            }
            return -1;
        }
        // The rule: the player the key moved while they can hold it, else the first who can.
        int mover(int32_t k) const {
            const auto it = moved.find(k);
            return it != moved.end() && can_hold(it->second, k) ? it->second : first_holding(k);
        }
    };
    const int32_t w = held_key;
    const struct {
        int actor;
        int holder;
    } pairs[] = {{0, 1}, {0, 2}, {1, 2}, {1, 0}};
    const Kind kinds[] = {Kind::Single, Kind::Custom};
    size_t steps = 0, left_to_holder = 0, held_against_first = 0, pad_rows = 0;
    for (const auto& pair : pairs) {
        for (const Kind kind : kinds) {
            const int a = pair.actor;
            const int h = pair.holder;
            const int t = 3 - a - h;
            SCOPED_TRACE("player " + std::to_string(a + 1) + " picks " + kind_name(kind) + ", W held by player " +
                         std::to_string(h + 1));
            Model model;
            // Every key the walk could see move someone.
            std::set<int32_t> walked_keys{w};
            for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
                for (const InputField& d : veskinput::get_default_mapping(1, GameInput(i))) walked_keys.insert(d.input_id);
            }
            const auto observe = [&] {
                Movers out;
                for (const int32_t k : walked_keys) out[k] = moved_by(k);
                return out;
            };

            // Checks the rule after a step by `actor` (-1: an assignment or a start).
            const auto check = [&](const std::string& step, int actor, const Movers& before) {
                ++steps;
                SCOPED_TRACE("after " + step);
                const Movers after = observe();
                // What the profiles and the controls file hold.
                for (const auto& [key, bindings] : model.profiles) {
                    const int32_t index = veskinput::find_profile(key);
                    ASSERT_GE(index, 0) << key;
                    EXPECT_EQ(veskinput::get_profile(index)->bindings, bindings) << key;
                }
                const nlohmann::json doc = saved_file();
                std::map<std::string, nlohmann::json> file;
                for (const nlohmann::json& entry : doc.at("profiles")) file[entry.value("key", "")] = entry.at("mappings");
                EXPECT_EQ(file.count("keyboard_sp"), 1u);
                for (const auto& [key, mappings] : file) {
                    const auto known = model.profiles.find(key);
                    if (known == model.profiles.end()) continue;  // a pad's
                    for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
                        for (size_t slot = 0; slot < 2; ++slot) {
                            EXPECT_EQ(mappings.at(veskinput::get_input_enum_name(GameInput(i))).at(slot),
                                      binding_json(known->second[i][slot]))
                                << key << " " << veskinput::get_input_name(GameInput(i)) << " " << slot;
                        }
                    }
                }
                if (model.single) {
                    const Bindings& single = model.profiles.at("keyboard_sp");
                    for (const auto& [k, who] : after) {
                        const std::set<int> every_controller{0, 1, 2, 3};
                        EXPECT_EQ(who, binds_for_game(single, k) ? every_controller : std::set<int>{})
                            << SDL_GetScancodeName(SDL_Scancode(k));
                    }
                    return;
                }
                for (int p = 0; p < model.count; ++p) {
                    EXPECT_EQ(veskinput::get_profile_key(profile_of(p)), model.profile_of(p)) << "player " << p + 1;
                }
                // Each key moves whom the rule says, and the file names the
                // player a key stays with against the first of its players.
                std::map<int32_t, int> held_in_file;
                for (const nlohmann::json& entry : doc.at("held_keys")) {
                    held_in_file[entry.at("scancode").get<int32_t>()] = entry.at("player").get<int>();
                }
                for (const auto& [k, who] : after) {
                    const std::string name = SDL_GetScancodeName(SDL_Scancode(k));
                    const int expected = model.mover(k);
                    EXPECT_EQ(who, expected >= 0 ? std::set<int>{expected} : std::set<int>{}) << name;
                    const auto in_file = held_in_file.find(k);
                    if (expected >= 0 && expected != model.first_holding(k)) {
                        ++held_against_first;
                        EXPECT_TRUE(in_file != held_in_file.end() && in_file->second == expected) << name << " in the file";
                    } else if (in_file != held_in_file.end()) {
                        EXPECT_EQ(in_file->second, expected) << name << " in the file";
                    }
                }
                if (actor >= 0) {
                    for (const auto& [k, then] : before) {
                        const std::string name = SDL_GetScancodeName(SDL_Scancode(k));
                        if (then.size() == 1 && *then.begin() != actor && model.binds(*then.begin(), k)) {
                            EXPECT_EQ(after.at(k), then) << name << " was taken";
                        }
                    }
                }
                for (const int32_t k : walked_keys) {
                    if (const int m = model.mover(k); m >= 0) {
                        model.moved[k] = m;
                    } else {
                        model.moved.erase(k);
                    }
                }
                // The cards, and the page of the player edited.
                const auto left_out = [&](int p) {
                    std::vector<veskinput::KeptKey> out;
                    const Bindings& b = model.profiles.at(model.profile_of(p));
                    for (uint32_t i = 0; i < veskinput::num_game_inputs && model.sharer(p) < 0; ++i) {
                        for (uint64_t slot = 0; slot < 2 && !veskinput::is_menu_input(GameInput(i)); ++slot) {
                            const InputField f = b[i][slot];
                            const int m = f.input_type == uint32_t(InputType::Keyboard) ? mover(after, f.input_id) : -1;
                            if (m >= 0 && m != p) out.push_back({GameInput(i), slot, f.input_id, m});
                        }
                    }
                    left_to_holder += out.size();
                    return out;
                };
                if (page->editing_profile) {
                    if (page->selected_player < model.count) {
                        const std::string note = kept_keys_text(left_out(page->selected_player), "this profile");
                        EXPECT_EQ(shown(page->kept_keys_note) ? text_of(page->kept_keys_note) : "", note);
                    }
                    back_to_cards();
                }
                ASSERT_EQ(page->player_cards.size(), 4u);
                for (int p = 0; p < model.count; ++p) {
                    SCOPED_TRACE("player " + std::to_string(p + 1) + "'s card");
                    PlayerCard* card = page->player_cards[size_t(p)];
                    const std::string says = card_texts(card);
                    const std::string note = kept_keys_text(left_out(p), veskinput::get_profile_name(profile_of(p)));
                    if (!note.empty()) {
                        EXPECT_NE(says.find(note + "\n"), std::string::npos) << says;
                    } else {
                        EXPECT_EQ(says.find(" theirs"), std::string::npos) << says;
                    }
                    bool moves = false;
                    for (const auto& [k, who] : after) moves |= who == std::set<int>{p};
                    EXPECT_EQ(card->get_no_keys_label() != nullptr, !moves && model.sharer(p) < 0) << says;
                }
            };

            // An assignment of the first `count` keyboard players, as the
            // assignment screen commits it; the page shows it once the event
            // loop's next pass takes it up.
            const auto assign = [&](int count) {
                veskinput::start_player_assignment();
                for (int n = 0; n < count; ++n) veskinput::assign_keyboard_to_next_player();
                veskinput::commit_player_assignment();
                veskinput::detail::close_ended_assignment();
                frame();
                model.count = count;
                // A keyboard player's own profile made now: the keyboard's
                // keys for the first, no key for the game for a further one.
                for (int n = 0; n < count; ++n) {
                    model.profiles.try_emplace(veskinput::keyboard_mp_profile_key(n), keyboard_defaults(n == 0));
                }
                // The first player's own holding no key for the game gets the keyboard's.
                Bindings& first = model.profiles.at(veskinput::keyboard_mp_profile_key(0));
                bool none = true;
                for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
                    for (size_t slot = 0; slot < 2 && !veskinput::is_menu_input(GameInput(i)); ++slot) none &= first[i][slot].is_unbound();
                }
                if (count > 0 && model.picks.count(0) == 0 && none) first = keyboard_defaults(true);
            };
            // The program ends, its controls file written, and starts again.
            const auto restart = [&](bool multiplayer) {
                ASSERT_TRUE(veskinput::save_controls(written()));
                if (page != nullptr) root->remove_child(page->get_resource_id(), true);
                page = nullptr;
                veskinput::detail::reset_input_state();
                veskinput::detail::set_key_state_view(keys.data(), int(keys.size()), 0);
                ASSERT_TRUE(veskinput::load_controls(written()));
                veskinput::set_single_player_mode(!multiplayer);
                model.single = !multiplayer;
                page = ctx.create_element<ConfigPageControls>(root);
                if (multiplayer) assign(keyboard_players);
            };
            const auto edit_page = [&](int p) {
                if (page->editing_profile && page->selected_player == p) return;
                if (page->editing_profile) back_to_cards();
                edit(p);
            };
            const auto clear_up = [&](int p) {
                const Movers before = observe();
                edit_page(p);
                click(row_of(GameInput::Y_AXIS_POS)->get_clear_button());
                frame();
                if (model.sharer(p) < 0) model.profiles.at(model.profile_of(p))[uint32_t(GameInput::Y_AXIS_POS)] = {};
                check("player " + std::to_string(p + 1) + " clears Up", p, before);
            };
            const auto capture_w = [&](int p) {
                const Movers before = observe();
                edit_page(p);
                click(row_of(GameInput::Y_AXIS_POS)->get_binding_button(0));
                if (veskinput::is_scanning_input()) key(SDL_SCANCODE_W);
                frame();
                if (veskinput::is_scanning_input()) key(SDL_SCANCODE_ESCAPE);  // refused: left as it was
                frame();
                const std::set<int>& then = before.at(w);
                if (model.sharer(p) < 0 && (then.empty() || then == std::set<int>{p})) {
                    model.profiles.at(model.profile_of(p))[uint32_t(GameInput::Y_AXIS_POS)][0] = {InputType::Keyboard, w};
                }
                check("player " + std::to_string(p + 1) + " binds W as Up", p, before);
            };
            const auto reset = [&](int p) {
                const Movers before = observe();
                edit_page(p);
                click(page->footer->right->get_children().at(0));
                frame();
                if (model.sharer(p) < 0) {
                    const std::string key = model.profile_of(p);
                    model.profiles[key] = keyboard_defaults(!(p > 0 && key == veskinput::keyboard_mp_profile_key(p)));
                }
                check("player " + std::to_string(p + 1) + "'s Reset to defaults", p, before);
            };
            const auto pick = [&](int p, int32_t target) {
                const Movers before = observe();
                if (page->editing_profile) back_to_cards();
                auto* select = static_cast<Select*>(page->player_cards.at(size_t(p))->get_profile_select());
                select->process_event(Event::text(std::to_string(target)));
                frame();
                // Refused while a later player plays with that very profile
                // and one of its keys moves them.
                const std::string key = veskinput::get_profile_key(target);
                int first = p;
                for (int q = 0; q < model.count; ++q) {
                    if (model.profile_of(q) == key) first = std::min(first, q);
                }
                bool refused = false;
                for (const auto& [k, then] : before) {
                    const int q = then.size() == 1 ? *then.begin() : -1;
                    refused |= q > first && q != p && model.profile_of(q) == key && binds_for_game(model.profiles.at(key), k);
                }
                if (!refused) model.picks[p] = key;
                check("player " + std::to_string(p + 1) + " picks " + veskinput::get_profile_name(target), p, before);
                // The player's keys nobody else played with are theirs.
                for (const auto& [k, then] : before) {
                    if (!refused && model.sharer(p) < 0 && model.binds(p, k) && (then.empty() || then == std::set<int>{p})) {
                        EXPECT_EQ(moved_by(k), std::set<int>{p}) << SDL_GetScancodeName(SDL_Scancode(k));
                    }
                }
            };

            // The first start: the controls file with its custom profile.
            veskinput::detail::reset_input_state();
            veskinput::detail::set_key_state_view(keys.data(), int(keys.size()), 0);
            ASSERT_TRUE(veskinput::load_controls(read_from()));
            veskinput::set_single_player_mode(false);
            model.profiles["keyboard_sp"] = keyboard_defaults(true);
            model.profiles[custom_key] = keyboard_defaults(true);
            page = ctx.create_element<ConfigPageControls>(root);
            assign(keyboard_players);
            check("the first assignment", -1, {});
            const int32_t target = profile_for(kind, a, -1);
            const int32_t other_target = profile_for(kind == Kind::Single ? Kind::Custom : Kind::Single, t, -1);
            ASSERT_GE(target, 0);

            // The players before the holder free W, the holder binds it.
            for (int p = 0; p < h; ++p) clear_up(p);
            capture_w(h);
            ASSERT_EQ(mover(observe(), w), h);
            // The actor's Reset of their own profile; the same players
            // confirmed again, then a start.
            reset(a);
            assign(keyboard_players);
            check("the same players confirmed again", -1, {});
            ASSERT_NO_FATAL_FAILURE(restart(true));
            check("a start with the same players", -1, {});
            // Two picks holding every default key: confirmed again, started again.
            pick(a, target);
            pick(t, other_target);
            assign(keyboard_players);
            check("the picks confirmed again", -1, {});
            ASSERT_NO_FATAL_FAILURE(restart(true));
            check("a start with the same picks", -1, {});
            reset(a);
            ASSERT_NO_FATAL_FAILURE(restart(true));
            check("the next start, the same players", -1, {});
            // The later of the two leaves; the other resets; the one who left joins again.
            const int later = std::max(a, h);
            assign(later);
            check("player " + std::to_string(later + 1) + " and those after leave", -1, {});
            reset(std::min(a, h));
            assign(keyboard_players);
            check("player " + std::to_string(later + 1) + " and those after join again", -1, {});
            // A day alone, then local multiplayer again.
            ASSERT_NO_FATAL_FAILURE(restart(false));
            check("a start in single-player mode", -1, {});
            ASSERT_NO_FATAL_FAILURE(restart(true));
            check("a start in local multiplayer again", -1, {});
            // The holder lets go of W, then wants it back: by a capture, a
            // reset, a pick of the other profile holding it. The actor goes
            // back to their own profile.
            clear_up(h);
            capture_w(h);
            reset(h);
            pick(h, profile_for(kind == Kind::Single ? Kind::Custom : Kind::Single, h, -1));
            pick(a, veskinput::find_profile(veskinput::keyboard_mp_profile_key(a)));

            // A pad joins after the keyboard players and is unplugged before
            // "Confirm"; then it is plugged back and its page edited.
            ASSERT_NO_FATAL_FAILURE(pad_row(model.count, [&](const std::string& step) {
                check(step, -1, {});
                ASSERT_FALSE(page->editing_profile);
            }));
            ++pad_rows;
            // A day alone: the single player's keys, which no pad's page changed.
            ASSERT_NO_FATAL_FAILURE(restart(false));
            check("a start in single-player mode after the pad's row", -1, {});
            root->remove_child(page->get_resource_id(), true);
            page = nullptr;
        }
    }
    EXPECT_GE(steps, 200u);
    EXPECT_GE(left_to_holder, 10u) << "the walk met keys players went without";
    EXPECT_GE(held_against_first, 16u) << "the walk met keys staying with a later player";
    EXPECT_EQ(pad_rows, 8u);
}

} // namespace
