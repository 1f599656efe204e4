// The player-assignment modal's footer against the input layer's state, its
// rows and fillers, and the compact player card's icon states and pop.

#include <gtest/gtest.h>

#include "../framework/fixture.h"
#include "internal_state.h"
#include "framework/ui_images.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_shown_contexts.h"
#include "screens/ui_player_assignment.h"
#include "screens/ui_player_card.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"

namespace {

using namespace veskui;

class AssignmentTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The input tables as a new process has them: multiplayer, and an
        // empty committed list.
        veskinput::detail::reset_input_state();
        init_assign_players_modal();
    }
    void TearDown() override {
        // No end left for the next test's event loop to take up.
        veskinput::detail::reset_input_state();
        UiTest::TearDown();
    }
    AssignPlayersModal* modal() { return get_assign_players_modal(); }
    void frame() {
        ContextId ctx = get_assign_players_context();
        ctx.open();
        modal()->process_event(Event::update());
        ctx.close();
    }
};

struct Footer {
    bool keep_shown, keep_enabled;
    const char* retry_text;
    bool retry_enabled, confirm_shown, confirm_enabled;
};

void expect_footer(AssignPlayersModal* m, const Footer& f, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(m->get_keep_button()->get_display() != Display::None, f.keep_shown);
    if (f.keep_shown) {
        EXPECT_EQ(m->get_keep_button()->is_enabled(), f.keep_enabled);
    }
    ContextId ctx = get_assign_players_context();
    ctx.open();
    ctx.process_updates();
    ctx.close();
    EXPECT_EQ(m->get_retry_button()->get_label()->get_rml_element()->GetInnerRML(), f.retry_text);
    EXPECT_EQ(m->get_retry_button()->is_enabled(), f.retry_enabled);
    EXPECT_EQ(m->get_confirm_button()->get_display() != Display::None, f.confirm_shown);
    if (f.confirm_shown) {
        EXPECT_EQ(m->get_confirm_button()->is_enabled(), f.confirm_enabled);
    }
}

TEST_F(AssignmentTest, FooterFollowsTheInputLayer) {
    // Active, no device yet.
    veskinput::start_player_assignment();
    open_assign_players_modal();
    EXPECT_TRUE(is_context_shown(get_assign_players_context()));
    EXPECT_EQ(modal()->get_cards().size(), 4u);
    frame();
    expect_footer(modal(), {false, false, "Retry", false, true, false}, "active, no device");

    // Active, complete: one device is enough.
    veskinput::assign_keyboard_to_next_player();
    frame();
    expect_footer(modal(), {false, false, "Retry", true, true, true}, "active, complete");

    // Committed, then opened again over it: Keep players has the focus.
    veskinput::commit_player_assignment();
    close_assign_players_modal();
    EXPECT_FALSE(is_context_shown(get_assign_players_context()));
    EXPECT_FALSE(modal()->is_open);
    open_assign_players_modal();
    expect_footer(modal(), {true, true, "Reassign", true, false, false}, "not active, complete");
    // Back away from Keep players moves the focus there; Back on it ends the assignment.
    ContextId ctx = get_assign_players_context();
    ctx.open();
    EXPECT_EQ(ctx.get_focused_element(), modal()->get_keep_button());
    modal()->get_retry_button()->focus();
    modal()->process_event(Event::menu_action(MenuAction::Back));
    EXPECT_EQ(ctx.get_focused_element(), modal()->get_keep_button());
    veskinput::start_player_assignment();  // an assignment for Back to end
    veskinput::assign_keyboard_to_next_player();
    modal()->process_event(Event::menu_action(MenuAction::Back));
    EXPECT_FALSE(veskinput::is_player_assignment_active());

    // Reassign starts an assignment and turns the footer to its active form.
    modal()->get_retry_button()->process_event(Event::click(0, 0));
    ctx.close();
    EXPECT_TRUE(veskinput::is_player_assignment_active());
    expect_footer(modal(), {false, false, "Retry", false, true, false}, "after Reassign");
}

TEST_F(AssignmentTest, BackIsIgnoredWhileWaitingForPlayers) {
    veskinput::start_player_assignment();
    open_assign_players_modal();
    ContextId ctx = get_assign_players_context();
    ctx.open();
    modal()->process_event(Event::menu_action(MenuAction::Back));
    ctx.close();
    EXPECT_TRUE(veskinput::is_player_assignment_active());
}

TEST_F(AssignmentTest, RowsOfFourWithFillersInTheLastRow) {
    const struct {
        int32_t players;
        size_t rows;
        size_t last_row_children;
    } table[] = {{1, 1, 1}, {4, 1, 4}, {5, 2, 4}, {8, 2, 4}, {9, 3, 4}};
    ContextId ctx = get_assign_players_context();
    ctx.open();
    for (const auto& c : table) {
        modal()->layout_player_cards(c.players);
        const auto& rows = modal()->get_cards_area()->get_children();
        ASSERT_EQ(rows.size(), c.rows) << c.players;
        EXPECT_EQ(rows.back()->get_children().size(), c.last_row_children) << c.players;
        EXPECT_EQ(modal()->get_cards().size(), size_t(c.players));
    }
    // Five players: one card and three fillers of a compact card's width.
    modal()->layout_player_cards(5);
    const auto& last = modal()->get_cards_area()->get_children().back()->get_children();
    EXPECT_EQ(last[0]->get_type_name(), "PlayerCard");
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(last[i]->get_type_name(), "Element");
    ctx.close();
}

TEST_F(AssignmentTest, CompactCardIconStates) {
    ContextId ctx = get_assign_players_context();
    ctx.open();
    Element* root = ctx.get_root_element();
    PlayerCard* first = ctx.create_element<PlayerCard>(root, 0, true);
    PlayerCard* second = ctx.create_element<PlayerCard>(root, 1, true);
    PlayerCard* full = ctx.create_element<PlayerCard>(root, 1, false);

    const struct {
        const char* what;
        void (*setup)();
        PlayerIconState first, second;
    } table[] = {
        {"no assignment", [] { veskinput::end_player_assignment(); }, PlayerIconState::Waiting, PlayerIconState::Waiting},
        {"assignment started", [] { veskinput::start_player_assignment(); }, PlayerIconState::Next, PlayerIconState::Waiting},
        {"keyboard for player 1", [] { veskinput::assign_keyboard_to_next_player(); }, PlayerIconState::Keyboard, PlayerIconState::Next},
    };
    for (const auto& c : table) {
        c.setup();
        first->update();
        second->update();
        EXPECT_EQ(first->get_icon_state(), c.first) << c.what;
        EXPECT_EQ(second->get_icon_state(), c.second) << c.what;
    }
    // The keyboard is taken: the next player's card offers another one.
    EXPECT_NE(second->get_add_keyboard_pill(), nullptr);
    EXPECT_EQ(first->get_add_keyboard_pill(), nullptr);
    {
        // Drawn in the 1280 x 720 window the icon stands at least as tall as
        // a line of small text (16 px), not a blob of a few pixels.
        show_context(ctx);
        ctx.process_updates();
        engine->SetDensityIndependentPixelRatio(720.0f / 1080.0f);
        engine->Update();
        Rml::Element* icon = second->get_add_keyboard_pill()->get_icon()->get_rml_element();
        EXPECT_GE(icon->GetOffsetHeight(), 16.0f);
        EXPECT_GE(icon->GetOffsetWidth(), 16.0f);
        hide_context(ctx);
    }
    veskinput::end_player_assignment();
    second->update();
    EXPECT_EQ(second->get_add_keyboard_pill(), nullptr);

    // A full card of a player without a device: no icon, controls disabled.
    full->update_device_icon();
    EXPECT_EQ(full->get_icon_state(), PlayerIconState::None);
    EXPECT_EQ(full->get_device_icon()->get_display(), Display::None);
    EXPECT_FALSE(full->get_edit_profile_button()->is_enabled());
    EXPECT_FALSE(full->get_profile_select()->is_enabled());
    ctx.close();
}

TEST(PlayerCardPop, ScaleAndAlphaOverTheFirstQuarterSecond) {
    // g = 1 - 4t; scale 1 + 0.15 g; alpha 200 + 55 g, for 0 < t < 0.25 only.
    const struct {
        uint64_t ms;
        float scale;
        int32_t alpha;
    } table[] = {{0, 1.0f, 200}, {100, 1.09f, 233}, {250, 1.0f, 200}, {1, 1.0f + 0.15f * 0.996f, 254}};
    for (const auto& c : table) {
        const PopLook look = device_pop_look(c.ms);
        EXPECT_NEAR(look.scale, c.scale, 1e-5f) << c.ms;
        EXPECT_EQ(look.alpha, c.alpha) << c.ms;
    }
}

} // namespace

namespace {

// Two players on the keyboard: the first plays with its keys, the second has
// none yet, and its card says how to bind them.
TEST_F(AssignmentTest, ASecondKeyboardPlayersCardSaysHowToBindItsKeys) {
    veskinput::start_player_assignment();
    veskinput::assign_keyboard_to_next_player();
    veskinput::assign_keyboard_to_next_player();
    veskinput::commit_player_assignment();
    ContextId ctx = get_assign_players_context();
    ctx.open();
    Element* root = ctx.get_root_element();
    PlayerCard* first = ctx.create_element<PlayerCard>(root, 0, false);
    PlayerCard* second = ctx.create_element<PlayerCard>(root, 1, false);
    PlayerCard* nobody = ctx.create_element<PlayerCard>(root, 2, false);
    ctx.process_updates();
    EXPECT_EQ(first->get_no_keys_label(), nullptr);
    ASSERT_NE(second->get_no_keys_label(), nullptr);
    EXPECT_EQ(second->get_no_keys_label()->get_rml_element()->GetInnerRML(), no_keys_text);
    EXPECT_EQ(nobody->get_no_keys_label(), nullptr);
    ctx.close();
}

} // namespace
