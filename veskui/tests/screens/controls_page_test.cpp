// The controls page against the input layer's real tables: rows and their
// sections, the single-player toggle, player cards, binding capture, and the
// clear, reset and profile handlers.
#include "../framework/fixture.h"

#include <algorithm>
#include <unistd.h>

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/ui_binding_button.h"
#include "framework/ui_buttons.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_modal.h"
#include "framework/ui_select.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_toggle.h"
#include "internal_state.h"
#include "screens/ui_config.h"
#include "screens/ui_controls_page.h"
#include "screens/ui_player_assignment.h"
#include "screens/ui_player_card.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/controls_file.h"
#include "veskinput/profiles.h"
#include "vesk/runtime.h"

using namespace veskui;
using veskinput::GameInput;
using veskinput::InputDevice;
using veskinput::InputField;
using veskinput::InputType;
namespace fs = std::filesystem;

namespace {

void fresh_input_tables(bool single_player) {
    veskinput::detail::reset_input_state();
    veskinput::load_controls("/nonexistent/controls.json");
    veskinput::set_single_player_mode(single_player);
}

// Player 0 on the keyboard in the committed list.
void assign_keyboard_to_player_0() {
    veskinput::start_player_assignment();
    veskinput::assign_keyboard_to_next_player();
    veskinput::commit_player_assignment();
}

std::vector<InputField> bindings(int32_t profile, GameInput input) {
    return {veskinput::get_binding(profile, input, 0), veskinput::get_binding(profile, input, 1)};
}

std::vector<InputField> defaults(InputDevice device, GameInput input) {
    std::vector<InputField> d = veskinput::get_default_mapping(static_cast<int>(device), input);
    d.resize(2);
    return d;
}

class ControlsPage : public fwtest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        fresh_input_tables(true);
    }
    void TearDown() override {
        set_input_disabled_query(nullptr);
        veskinput::stop_scanning_input();
        WidgetTest::TearDown();
        fresh_input_tables(true);
    }
    ConfigPageControls* make() { return ctx.create_element<ConfigPageControls>(root); }
    void frame(ConfigPageControls* page) {
        page->process_event(Event::update());
        ctx.process_updates();
    }
    static void click(Element* e) { e->process_event(Event::click(0, 0)); }
    static bool shown(Element* e) { return e->get_display() != Display::None; }
    GameInputRow* row_of(ConfigPageControls* page, GameInput input) {
        for (GameInputRow* row : page->rows) {
            if (row->get_input() == input) return row;
        }
        return nullptr;
    }
    // The text of a binding button as the row should show it, from the tables.
    static std::string expected_text(int32_t profile, GameInput input, int slot) {
        return veskinput::binding_display_text(veskinput::get_binding(profile, input, slot));
    }
};

TEST(ControlsPageLayout, PlayerCardRowsKeepFourColumnsPastFourPlayers) {
    struct Case {
        uint64_t players;
        std::vector<std::vector<int32_t>> rows;
    };
    const Case cases[] = {
        {1, {{0}}},
        {2, {{0, 1}}},
        {4, {{0, 1, 2, 3}}},
        {5, {{0, 1, 2, 3}, {4, -1, -1, -1}}},
        {8, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        {0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(player_card_rows(c.players), c.rows) << c.players;
}

// What a page or card says of the keys other keyboard players kept.
TEST(ControlsPageTexts, KeptKeysAreNamedWithTheirPlayerTheInputsGoingWithoutThemAndTheProfileKeepingThem) {
    using K = veskinput::KeptKey;
    const struct {
        std::vector<K> kept;
        const char* profile;
        const char* text;
    } cases[] = {
        {{}, "this profile", ""},
        {{{GameInput::Y_AXIS_POS, 0, SDL_SCANCODE_W, 1}}, "this profile",
         "W moves Player 2 and stays theirs while they play with it: this player's Up goes without it, and this "
         "profile keeps it."},
        {{{GameInput::Y_AXIS_POS, 0, SDL_SCANCODE_W, 2}, {GameInput::A, 0, SDL_SCANCODE_SPACE, 2},
          {GameInput::A, 1, SDL_SCANCODE_E, 2}, {GameInput::START, 0, SDL_SCANCODE_RETURN, 1}},
         "Keyboard (SP)",
         "Return moves Player 2 and stays theirs while they play with it: this player's Start goes without it, and "
         "Keyboard (SP) keeps it. W, Space and E move Player 3 and stay theirs while they play with them: this "
         "player's Up and A go without them, and Keyboard (SP) keeps them."},
    };
    for (const auto& c : cases) EXPECT_EQ(kept_keys_text(c.kept, c.profile), c.text);

    // However many keys, inputs and players: the first three, and a count of the rest.
    std::vector<K> every;  // the keyboard's defaults, all Player 1's
    for (uint32_t i = 0; i < veskinput::num_game_inputs; ++i) {
        const auto input = GameInput(i);
        if (veskinput::is_menu_input(input)) continue;
        const auto& d = veskinput::get_default_mapping(1, input);
        for (uint64_t slot = 0; slot < d.size(); ++slot) every.push_back({input, slot, d[slot].input_id, 0});
    }
    ASSERT_EQ(every.size(), 18u);
    EXPECT_EQ(kept_keys_text(every, "Keyboard (SP)"),
              "W, S, A and 15 more keys move Player 1 and stay theirs while they play with them: this player goes "
              "without them, and Keyboard (SP) keeps them.");
    const std::vector<K> four = {{GameInput::A, 0, SDL_SCANCODE_1, 1},
                                 {GameInput::B, 0, SDL_SCANCODE_2, 1},
                                 {GameInput::Z, 0, SDL_SCANCODE_3, 1},
                                 {GameInput::Z, 1, SDL_SCANCODE_4, 1}};
    EXPECT_EQ(kept_keys_text(four, "this profile"),
              "1, 2, 3 and 1 more key move Player 2 and stay theirs while they play with them: this player goes "
              "without them, and this profile keeps them.");
    std::vector<K> five_players;
    for (int holder = 1; holder <= 5; ++holder) {
        five_players.push_back({GameInput::A, 0, SDL_Scancode(SDL_SCANCODE_1 + holder - 1), holder});
        if (holder >= 4) five_players.push_back({GameInput::B, 0, SDL_Scancode(SDL_SCANCODE_A + holder), holder});
    }
    EXPECT_EQ(kept_keys_text(five_players, "this profile"),
              "1 moves Player 2 and stays theirs while they play with it: this player's A goes without it, and this "
              "profile keeps it. 2 moves Player 3 and stays theirs while they play with it: this player's A goes "
              "without it, and this profile keeps it. 3 moves Player 4 and stays theirs while they play with it: "
              "this player's A goes without it, and this profile keeps it. 4 more keys move 2 more players likewise.");
    // The footer's word on keys an edit moved is bounded the same way.
    KeyMovers before, after;
    for (const K& k : every) {
        before[k.scancode] = 1;
        after[k.scancode] = 0;
    }
    std::vector<int32_t> codes;
    for (const K& k : every) codes.push_back(k.scancode);
    std::sort(codes.begin(), codes.end());
    const auto name = [](int32_t code) { return std::string(SDL_GetScancodeName(SDL_Scancode(code))); };
    const std::string first = name(codes[0]) + ", " + name(codes[1]) + ", " + name(codes[2]);
    EXPECT_EQ(moved_keys_text(1, before, after), first + " and 15 more keys move Player 1 now.");
    EXPECT_EQ(moved_keys_text(0, before, after), first + " and 15 more keys moved Player 2 until now: now they move this player.");
    EXPECT_EQ(taken_profile_text(2, "My keys"),
              "My keys was not picked: Player 3 plays with it, and its keys would move this player instead of Player 3.");
}

TEST_F(ControlsPage, SinglePlayerListsEveryInputAndTheKeyboardHidesMenuInputs) {
    ConfigPageControls* page = make();
    EXPECT_EQ(page->get_type_name(), "ConfigPageControls");
    EXPECT_EQ(get_config_page_controls(), page);
    EXPECT_FALSE(page->multiplayer);
    EXPECT_TRUE(page->editing_profile);
    EXPECT_EQ(page->header->get_display(), Display::None);
    ASSERT_EQ(page->rows.size(), 24u);
    ASSERT_EQ(page->group_wrappers.size(), 2u);
    GameInputRowsWrapper* game = page->group_wrappers[0];
    GameInputRowsWrapper* menu = page->group_wrappers[1];
    EXPECT_EQ(game->title_label, nullptr);
    ASSERT_NE(menu->title_label, nullptr);
    EXPECT_TRUE(menu->hide_for_keyboard);
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(page->rows[i]->get_input(), GameInput(i)) << "enum order";
        EXPECT_EQ(page->rows[i]->get_parent(), i < 18 ? game : menu) << i;
    }
    // Non-clearable inputs get the reset icon instead of the bin.
    EXPECT_EQ(row_of(page, GameInput::TOGGLE_MENU)->get_clear_button(), nullptr);
    EXPECT_NE(row_of(page, GameInput::TOGGLE_MENU)->get_reset_button(), nullptr);
    EXPECT_NE(row_of(page, GameInput::A)->get_clear_button(), nullptr);
    EXPECT_EQ(row_of(page, GameInput::A)->get_debug_name(), "GameInputRow (" + veskinput::get_input_name(GameInput::A) + ")");

    // Controller at first: both wrappers show, 8 dp above the first and below the last.
    int32_t controller = veskinput::get_sp_controller_profile_index();
    int32_t keyboard = veskinput::get_sp_keyboard_profile_index();
    EXPECT_EQ(page->edited_profile, controller);
    EXPECT_TRUE(shown(menu));
    EXPECT_EQ(length(game, Rml::PropertyId::MarginTop), 8.0f);
    EXPECT_EQ(length(game, Rml::PropertyId::MarginBottom), 0.0f);
    EXPECT_EQ(length(menu, Rml::PropertyId::MarginBottom), 8.0f);
    for (GameInputRow* row : page->rows) {
        EXPECT_EQ(row->get_binding_button(0)->get_binding_text(), expected_text(controller, row->get_input(), 0));
        EXPECT_EQ(row->get_binding_button(1)->get_binding_text(), expected_text(controller, row->get_input(), 1));
    }

    ASSERT_NE(page->device_toggle, nullptr);
    page->device_toggle->set_checked(true, false, false, true);
    EXPECT_EQ(page->sp_device, 1);
    EXPECT_EQ(page->edited_profile, keyboard);
    EXPECT_FALSE(shown(menu));
    EXPECT_EQ(length(game, Rml::PropertyId::MarginTop), 8.0f);
    EXPECT_EQ(length(game, Rml::PropertyId::MarginBottom), 8.0f);
    EXPECT_EQ(row_of(page, GameInput::A)->get_binding_button(0)->get_binding_text(),
              expected_text(keyboard, GameInput::A, 0));

    page->device_toggle->set_checked(false, false, false, true);
    EXPECT_TRUE(shown(menu));
    EXPECT_EQ(length(game, Rml::PropertyId::MarginBottom), 0.0f);
    EXPECT_EQ(length(menu, Rml::PropertyId::MarginBottom), 8.0f);
}

TEST_F(ControlsPage, DisabledInputsGetNoRowAndAnEmptySectionNoWrapper) {
    set_input_disabled_query([](GameInput i) { return veskinput::is_menu_input(i) || i == GameInput::B; });
    ConfigPageControls* page = make();
    EXPECT_EQ(page->rows.size(), 17u);
    ASSERT_EQ(page->group_wrappers.size(), 1u);
    EXPECT_FALSE(page->group_wrappers[0]->hide_for_keyboard);
    EXPECT_EQ(row_of(page, GameInput::B), nullptr);
    EXPECT_EQ(page->input_sections.find_input(GameInput::B), nullptr);
    EXPECT_EQ(page->input_sections.all_inputs().size(), 17u);
    EXPECT_EQ(page->input_sections.find_input(GameInput::A)->name, veskinput::get_input_name(GameInput::A));
    // Hovering a row of an input that no section holds empties the description.
    page->on_row_hovered(GameInput::A);
    page->on_row_hovered(GameInput::B);
    ctx.process_updates();
    EXPECT_EQ(page->description_label->get_rml_element()->GetInnerRML(), "");
}

TEST(ControlsSections, LookupsWalkTheSectionsInOrder) {
    GameInputSections s;
    s.game_inputs.inputs = {{"a", "", GameInput::A, true}};
    s.menu_inputs.inputs = {{"m", "", GameInput::ACCEPT_MENU, false}};
    s.extra_sections = {{"x", {{"second a", "", GameInput::A, true}, {"z", "", GameInput::Z, true}}}};
    std::vector<std::string> names;
    for (GameInputContext* c : s.all_inputs()) names.push_back(c->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "m", "second a", "z"}));
    EXPECT_EQ(s.find_input(GameInput::A)->name, "a");
    EXPECT_EQ(s.find_input(GameInput::Z)->name, "z");
    EXPECT_EQ(s.find_input(GameInput::B), nullptr);
    EXPECT_EQ(s.menu_inputs.title, "Menu Inputs");
}

TEST_F(ControlsPage, HoverShowsTheDescriptionAndMarksTheRow) {
    ConfigPageControls* page = make();
    GameInputRow* row = row_of(page, GameInput::START);
    row->process_event(Event::hover(true));
    ctx.process_updates();
    EXPECT_TRUE(row->is_style_enabled("cont_opt_active"));
    EXPECT_EQ(page->description_label->get_rml_element()->GetInnerRML(),
              escape_text(veskinput::get_input_description(GameInput::START)));
    row->process_event(Event::hover(false));
    EXPECT_FALSE(row->is_style_enabled("cont_opt_active"));
    row->process_event(Event::focus(true));
    EXPECT_TRUE(row->is_style_enabled("cont_opt_active"));
}

// Down through the bindings of a page taller than its window: the focused
// button is inside the mappings list's visible box each time, and its row
// is marked.
TEST_F(ControlsPage, KeyboardFocusStaysInsideTheScrolledMappings) {
    engine->SetDimensions({800, 400});
    ConfigPageControls* page = make();
    frame(page);
    ctx.close();
    show_context(ctx);
    engine->Update();
    Rml::Element* list = page->rows.front()->get_rml_element()->GetParentNode();
    while (list && list->GetComputedValues().overflow_y != Rml::Style::Overflow::Scroll) list = list->GetParentNode();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetScrollHeight(), list->GetClientHeight() + 400.0f) << "the page is taller than its window";
    ASSERT_TRUE(page->rows.front()->get_binding_button(0)->focus());
    size_t visible_rows = 0;
    for (GameInputRow* row : page->rows) visible_rows += row->get_rml_element()->IsVisible(true);
    ASSERT_GE(visible_rows, 10u);
    for (size_t step = 1; step < visible_rows; ++step) {
        engine->ProcessKeyDown(Rml::Input::KI_DOWN, 0);
        engine->Update();
        Rml::Element* focused = engine->GetFocusElement();
        ASSERT_NE(focused, nullptr);
        GameInputRow* row = page->rows[step];
        ASSERT_TRUE(row->get_rml_element()->IsAncestorOf(focused)) << step;
        EXPECT_TRUE(row->is_style_enabled("cont_opt_active")) << step;
        EXPECT_FALSE(page->rows[step - 1]->is_style_enabled("cont_opt_active")) << step;
        const float top = list->GetAbsoluteTop() + list->GetClientTop();
        const float bottom = top + list->GetClientHeight();
        EXPECT_GE(focused->GetAbsoluteTop(), top - 0.5f) << step;
        EXPECT_LE(focused->GetAbsoluteTop() + focused->GetOffsetHeight(), bottom + 0.5f) << step;
    }
    EXPECT_GT(list->GetScrollTop(), 0.0f);
    hide_context(ctx);
    ctx.open();
}

TEST_F(ControlsPage, AnEmptyBindingSaysNotBound) {
    ConfigPageControls* page = make();
    click(row_of(page, GameInput::A)->get_clear_button());
    ctx.process_updates();
    for (int slot : {0, 1}) {
        Element* label = row_of(page, GameInput::A)->get_binding_button(slot)->get_empty_label();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->get_display(), Display::Block) << slot;
        EXPECT_EQ(label->get_rml_element()->GetInnerRML(), "Not bound") << slot;
    }
    // A bound slot shows its glyph only.
    BindingButton* bound = row_of(page, GameInput::B)->get_binding_button(0);
    ASSERT_FALSE(bound->get_binding_text().empty());
    EXPECT_EQ(bound->get_empty_label()->get_display(), Display::None);
    // Waiting for a new input hides it with the glyph.
    BindingButton* waiting = row_of(page, GameInput::A)->get_binding_button(0);
    waiting->set_recording(true);
    EXPECT_EQ(waiting->get_empty_label()->get_rml_element()->GetLocalProperty(Rml::PropertyId::Opacity)->value.Get<float>(),
              0.0f);
    waiting->set_recording(false);
}

TEST_F(ControlsPage, TrashEmptiesBothSlotsAndResetRestoresTheToggledDevicesDefaults) {
    ConfigPageControls* page = make();
    int32_t controller = veskinput::get_sp_controller_profile_index();
    int32_t keyboard = veskinput::get_sp_keyboard_profile_index();
    ASSERT_FALSE(bindings(controller, GameInput::A)[0].is_unbound());
    click(row_of(page, GameInput::A)->get_clear_button());
    EXPECT_EQ(bindings(controller, GameInput::A), (std::vector<InputField>{{}, {}}));
    EXPECT_EQ(row_of(page, GameInput::A)->get_binding_button(0)->get_binding_text(), "");

    veskinput::set_binding(controller, GameInput::TOGGLE_MENU, 0, InputField{InputType::ControllerButton, 9});
    veskinput::set_binding(controller, GameInput::TOGGLE_MENU, 1, InputField{InputType::ControllerButton, 10});
    click(row_of(page, GameInput::TOGGLE_MENU)->get_reset_button());
    EXPECT_EQ(bindings(controller, GameInput::TOGGLE_MENU), defaults(InputDevice::Controller, GameInput::TOGGLE_MENU));

    // "Reset to defaults" in single-player mode follows the toggle.
    page->on_device_toggled(true);
    veskinput::set_binding(keyboard, GameInput::A, 0, InputField{InputType::Keyboard, 4});
    veskinput::set_binding(controller, GameInput::B, 0, InputField{InputType::ControllerButton, 7});
    page->on_reset_to_defaults();
    EXPECT_EQ(bindings(keyboard, GameInput::A), defaults(InputDevice::Keyboard, GameInput::A));
    EXPECT_EQ(veskinput::get_binding(controller, GameInput::B, 0), (InputField{InputType::ControllerButton, 7}))
        << "the controller profile is left alone";
    EXPECT_EQ(bindings(controller, GameInput::A), (std::vector<InputField>{{}, {}}));
}

TEST_F(ControlsPage, AScanShowsRecordingUntilItEndsThenRedrawsTheBindings) {
    ConfigPageControls* page = make();
    int32_t controller = veskinput::get_sp_controller_profile_index();
    BindingButton* button = row_of(page, GameInput::Z)->get_binding_button(1);
    click(button);
    EXPECT_TRUE(page->scanning);
    EXPECT_FALSE(page->scanning_menu_input);
    EXPECT_TRUE(veskinput::is_scanning_input());
    EXPECT_EQ(veskinput::get_scanning_input(), GameInput::Z);
    EXPECT_EQ(veskinput::get_scanning_device(), 0);
    EXPECT_TRUE(button->is_recording());
    frame(page);
    EXPECT_TRUE(button->is_recording()) << "still waiting";
    veskinput::commit_scanned_input(InputField{InputType::ControllerButton, 2});
    frame(page);
    EXPECT_FALSE(page->scanning);
    EXPECT_FALSE(button->is_recording());
    EXPECT_EQ(button->get_binding_text(), expected_text(controller, GameInput::Z, 1));
    EXPECT_EQ(veskinput::get_binding(controller, GameInput::Z, 1), (InputField{InputType::ControllerButton, 2}));
}

TEST_F(ControlsPage, MultiplayerCardsForEachPlayerCount) {
    veskinput::set_single_player_mode(false);
    ConfigPageControls* page = make();
    EXPECT_TRUE(page->multiplayer);
    EXPECT_FALSE(page->editing_profile);
    EXPECT_EQ(page->player_count, 4u);
    EXPECT_EQ(page->footer->get_display(), Display::None);
    EXPECT_EQ(page->body->right->get_display(), Display::None);
    ASSERT_NE(page->assign_players_button, nullptr);
    EXPECT_EQ(page->assign_players_button->get_debug_name(), "AssignPlayersButton");
    struct Case {
        uint64_t players;
        size_t cards;
        std::vector<size_t> row_children;
    };
    const Case cases[] = {{4, 4, {4}}, {1, 1, {1}}, {2, 2, {2}}, {5, 5, {4, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        page->player_count = c.players;
        page->update();
        frame(page);
        ASSERT_EQ(page->player_cards.size(), c.cards);
        const auto& rows = page->body->left->get_children();
        ASSERT_EQ(rows.size(), c.row_children.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r]->get_children().size(), c.row_children[r]);
            EXPECT_EQ(length(rows[r], Rml::PropertyId::MarginBottom), r + 1 == rows.size() ? 0.0f : -64.0f);
        }
        for (size_t k = 0; k < c.cards; ++k) EXPECT_EQ(page->player_cards[k]->get_player_index(), int32_t(k));
        EXPECT_TRUE(page->player_cards[0]->is_primary_focus());
        if (c.players == 5) {
            // The second row: player 4 then three empty 256-dp columns.
            Element* second = rows[1];
            EXPECT_EQ(second->get_children()[0], page->player_cards[4]);
            for (size_t k = 1; k < 4; ++k) EXPECT_EQ(length(second->get_children()[k], Rml::PropertyId::Width), 256.0f);
        }
    }
}

TEST_F(ControlsPage, CardsEditGoBackAndProfileChoices) {
    veskinput::set_single_player_mode(false);
    assign_keyboard_to_player_0();
    ConfigPageControls* page = make();
    ASSERT_EQ(page->player_cards.size(), 4u);
    int32_t own = veskinput::get_or_create_keyboard_mp_profile(0);
    int32_t sp_keyboard = veskinput::get_sp_keyboard_profile_index();

    // The profile choice lists the player's own profile, then the single-player one.
    auto* select = static_cast<Select*>(page->player_cards[0]->get_profile_select());
    select->process_event(Event::text(std::to_string(sp_keyboard)));
    EXPECT_EQ(select->get_selected_index(), 1);
    EXPECT_EQ(veskinput::get_player_profile_index(0, InputDevice::Keyboard), sp_keyboard);
    select->process_event(Event::text(std::to_string(own)));
    EXPECT_EQ(select->get_selected_index(), 0);
    EXPECT_EQ(veskinput::get_player_profile_index(0, InputDevice::Keyboard), own);

    // A player without a device: only the selection moves.
    int32_t kept = veskinput::get_player_profile_index(2, InputDevice::Keyboard);
    ASSERT_NE(kept, own);
    page->on_card_profile_changed(2, own);
    EXPECT_EQ(veskinput::get_player_profile_index(2, InputDevice::Keyboard), kept);
    int32_t counter = page->refresh_counter;
    page->on_card_edit(2);
    EXPECT_EQ(page->selected_player, 2);
    EXPECT_FALSE(page->editing_profile);
    EXPECT_EQ(page->refresh_counter, counter);

    click(page->player_cards[0]->get_edit_profile_button());
    EXPECT_EQ(page->selected_player, 0);
    EXPECT_EQ(page->edited_profile, own);
    EXPECT_TRUE(page->editing_profile);
    frame(page);
    EXPECT_TRUE(page->player_cards.empty());
    EXPECT_EQ(page->rows.size(), 24u);
    EXPECT_FALSE(page->focus_first_binding) << "the first binding button took the focus";
    EXPECT_TRUE(shown(page->editing_label));
    EXPECT_EQ(page->editing_text, "Editing: " + veskinput::get_profile_name(own));
    EXPECT_TRUE(shown(page->go_back_button));
    EXPECT_FALSE(shown(page->assign_players_button));
    EXPECT_EQ(page->device_toggle, nullptr);
    EXPECT_FALSE(shown(page->group_wrappers[1])) << "the keyboard player's profile has no menu inputs";

    // The keyboard player's profile came with the keyboard's keys, shown in
    // its rows, and "Reset to defaults" (not the toggle's controller ones)
    // gives them back.
    for (GameInput input : {GameInput::Y_AXIS_POS, GameInput::A, GameInput::START}) {
        EXPECT_EQ(bindings(own, input), defaults(InputDevice::Keyboard, input)) << int(input);
        EXPECT_EQ(row_of(page, input)->get_binding_button(0)->get_binding_text(), expected_text(own, input, 0));
        EXPECT_FALSE(row_of(page, input)->get_binding_button(0)->get_binding_text().empty()) << int(input);
    }
    veskinput::set_binding(own, GameInput::A, 0, InputField{InputType::Keyboard, 4});
    veskinput::clear_input_bindings(own, GameInput::START);
    page->on_reset_to_defaults();
    EXPECT_EQ(bindings(own, GameInput::A), defaults(InputDevice::Keyboard, GameInput::A));
    EXPECT_EQ(bindings(own, GameInput::START), defaults(InputDevice::Keyboard, GameInput::START));
    // A binding started here captures from the player's device.
    click(row_of(page, GameInput::A)->get_binding_button(0));
    EXPECT_EQ(veskinput::get_scanning_device(), 1);
    veskinput::stop_scanning_input();

    click(page->go_back_button);
    EXPECT_FALSE(page->editing_profile);
    page->process_event(Event::update());
    ASSERT_EQ(page->player_cards.size(), 4u);
    EXPECT_TRUE(page->player_cards[0]->focus_edit_on_update) << "the edited player's card was asked for the focus";
    EXPECT_FALSE(page->player_cards[1]->focus_edit_on_update);
    EXPECT_FALSE(page->focus_edit_button);
    EXPECT_FALSE(shown(page->editing_label));
    EXPECT_TRUE(shown(page->assign_players_button));
}

TEST_F(ControlsPage, APlayerWhoLostItsDeviceGetsNoCapture) {
    veskinput::set_single_player_mode(false);
    assign_keyboard_to_player_0();
    ConfigPageControls* page = make();
    page->on_card_edit(0);
    frame(page);
    ASSERT_TRUE(page->editing_profile);
    // A new assignment without players replaces the committed one.
    veskinput::start_player_assignment();
    veskinput::commit_player_assignment();
    BindingButton* button = row_of(page, GameInput::A)->get_binding_button(0);
    click(button);
    EXPECT_FALSE(veskinput::is_scanning_input());
    EXPECT_TRUE(button->is_recording());
    frame(page);
    EXPECT_FALSE(page->scanning);
    EXPECT_FALSE(button->is_recording());
}

TEST_F(ControlsPage, AssignPlayersRestartsOnlyAnIncompleteAssignment) {
    veskinput::set_single_player_mode(false);
    ctx.close();
    init_assign_players_modal();
    ctx.open();
    ConfigPageControls* page = make();
    page->on_assign_players();
    EXPECT_TRUE(veskinput::is_player_assignment_active());
    EXPECT_TRUE(is_context_shown(get_assign_players_context()));
    veskinput::end_player_assignment();

    assign_keyboard_to_player_0();
    page->on_assign_players();
    EXPECT_FALSE(veskinput::is_player_assignment_active());
    EXPECT_TRUE(is_context_shown(get_assign_players_context()));
}

TEST_F(ControlsPage, TheInputLayersUpdateBumpsTheCounterWhileThePageExists) {
    update_controls_page();
    ConfigPageControls* page = make();
    int32_t before = page->refresh_counter;
    update_controls_page();
    EXPECT_EQ(page->refresh_counter, before + 1);
    frame(page);
    EXPECT_EQ(page->rendered_counter, before + 1);
    ctx.destroy_resource(page);
    EXPECT_EQ(get_config_page_controls(), nullptr);
    update_controls_page();
}

// Inside the configuration window: the menu input hints and the controls file.
class ControlsTab : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        fresh_input_tables(true);
        std::string t = (std::filesystem::temp_directory_path() / "vd_controls_tab_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        config::detail::reset_registry();
        config::create_controls_tab("Controls");
        config::add_tab("Other", "other", [](ContextId, Element*) {}, nullptr, nullptr);
        config::finalize();
        config::init_modal();
        context = config::get_modal_context();
        context.open();
        config::open_modal();
        frame();
    }
    void TearDown() override {
        veskinput::stop_scanning_input();
        try_close_current_context();
        UiTest::TearDown();
        vesk::set_app_data_dir(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
        fresh_input_tables(true);
    }
    void frame() {
        // The page polls through the update it queues for itself.
        context.process_updates();
    }
    std::vector<uint32_t> hint_ids() {
        std::vector<uint32_t> ids;
        if (Element* bar = config::get_modal()->get_hints_bar()) {
            for (Element* e : bar->get_children()) ids.push_back(e->get_resource_id().slot_id);
        }
        return ids;
    }
    GameInputRow* row_of(GameInput input) {
        for (GameInputRow* row : get_config_page_controls()->rows) {
            if (row->get_input() == input) return row;
        }
        return nullptr;
    }

    fs::path dir, previous;
    ContextId context;
};

TEST_F(ControlsTab, EndingAMenuInputScanRefreshesTheHintsAndLeavingWritesTheFile) {
    ConfigPageControls* page = get_config_page_controls();
    ASSERT_NE(page, nullptr);
    std::vector<uint32_t> hints = hint_ids();
    ASSERT_FALSE(hints.empty());

    row_of(GameInput::A)->get_binding_button(0)->process_event(Event::click(0, 0));
    veskinput::commit_scanned_input(InputField{InputType::ControllerButton, 3});
    frame();
    EXPECT_EQ(hint_ids(), hints) << "a game input leaves the hints alone";

    row_of(GameInput::ACCEPT_MENU)->get_binding_button(1)->process_event(Event::click(0, 0));
    EXPECT_TRUE(page->scanning_menu_input);
    veskinput::commit_scanned_input(InputField{InputType::ControllerButton, 4});
    frame();
    EXPECT_NE(hint_ids(), hints) << "the hints were rebuilt";

    fs::remove(dir / "controls.json");
    config::select_tab("other");
    frame();
    EXPECT_EQ(get_config_page_controls(), nullptr);
    ASSERT_TRUE(fs::exists(dir / "controls.json"));
    fresh_input_tables(true);
    veskinput::load_controls(dir / "controls.json");
    EXPECT_EQ(veskinput::get_binding(veskinput::get_sp_controller_profile_index(), GameInput::ACCEPT_MENU, 1),
              (InputField{InputType::ControllerButton, 4}));
}

// Each visit to the Controls tab, the window opened on it as the launcher
// opens it, saves the controls once, when it ends: the opening writes
// nothing, and the backup is the file as it stood before the run's first
// save, byte for byte, however many visits follow.
TEST_F(ControlsTab, AVisitSavesOnceAtItsEndAndTheBackupIsTheFileAsItStood) {
    const fs::path file = dir / "controls.json";
    config::get_modal()->close();
    const std::string stood = R"({"version": 3, "profiles": [], "controllers": [], "mine": "kept"})";
    {
        std::ofstream(file) << stood;
    }
    fs::remove(dir / "controls.json.bak");
    fresh_input_tables(true);
    veskinput::load_controls(file);
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        fs::last_write_time(file, long_ago);
        config::open_modal();
        frame();
        frame();
        EXPECT_EQ(config::get_modal()->get_current_tab(), 0) << "on Controls";
        EXPECT_EQ(fs::last_write_time(file), long_ago) << "the opening saved nothing";
        config::get_modal()->close();
        EXPECT_NE(fs::last_write_time(file), long_ago) << "the end of the visit saved";
        std::ifstream in(dir / "controls.json.bak", std::ios::binary);
        const std::string backup((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(backup, stood);
    }
    config::open_modal();
}

} // namespace
