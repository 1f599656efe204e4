// One keyboard, three players in local multiplayer: a player's page never
// gives the player a game key another keyboard player plays with. Walked
// over every action of the page that writes bindings ("Reset to defaults",
// each profile the card offers, a row cleared, a capture), every kind of
// profile the acting player and the player holding the key play with (their
// own, the single player's, another player's own as a controls file names
// it, a custom one from the file), with the key held by a later and by an
// earlier player. The page is driven through its controls' events and the
// input layer's key events; the console controllers are read as the game
// reads them, and the controls file as it is written. The window itself is
// drawn by the SharedKeyboard tests.
#include "../framework/fixture.h"

#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ui_binding_button.h"
#include "framework/ui_buttons.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_select.h"
#include "input_test_support.h"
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
    }
    void TearDown() override {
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

    // The console controllers a held key moves.
    std::set<int> moved_by(int32_t scancode) {
        const auto read = [] {
            std::array<std::array<float, 3>, 4> out{};
            for (uint32_t c = 0; c < 4; ++c) {
                uint16_t buttons = 0;
                EXPECT_TRUE(veskinput::get_n64_input(c, &buttons, &out[c][1], &out[c][2]));
                out[c][0] = float(buttons);
            }
            return out;
        };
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

    // The file the window writes, the profile's entry: what it holds.
    std::map<std::string, nlohmann::json> file_mappings() {
        EXPECT_TRUE(veskinput::save_controls(written()));
        const nlohmann::json doc = nlohmann::json::parse(read_file(written()));
        std::map<std::string, nlohmann::json> out;
        for (const nlohmann::json& entry : doc.at("profiles")) {
            out[entry.value("key", "")] = entry.at("mappings");
        }
        return out;
    }

    std::array<uint8_t, 512> keys{};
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
                    // A key that moved a player after the actor stays theirs:
                    // the actor goes without it, the profile keeps it.
                    const auto kept_from = [&](InputField f) {
                        const int m = mover(before, f.input_id);
                        return f.input_type == uint32_t(InputType::Keyboard) && m > a ? m : -1;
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
                                    refused |= profile_of(m) == target;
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
                                if (profile_of(k.holder) == target) losing = k.holder;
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
                    // profile that move a later player: the actor goes
                    // without them while that player plays with them.
                    if (page->editing_profile) {
                        std::vector<veskinput::KeptKey> left_out;
                        const Movers now = movers();
                        for (uint32_t i = 0; i < veskinput::num_game_inputs && sharer < 0; ++i) {
                            for (uint64_t slot = 0; slot < 2 && !veskinput::is_menu_input(GameInput(i)); ++slot) {
                                const InputField f = veskinput::get_binding(profile_of(a), GameInput(i), slot);
                                const int m = f.input_type == uint32_t(InputType::Keyboard) ? mover(now, f.input_id) : -1;
                                if (m > a) left_out.push_back({GameInput(i), slot, f.input_id, m});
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

} // namespace
