#include "fixture.h"

#include "framework/ui_shown_contexts.h"
#include "framework/ui_config_page.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_modal.h"
#include "internal_state.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/game_input.h"
#include "veskinput/profiles.h"

using namespace veskui;
using veskinput::GameInput;
using veskinput::InputField;
using veskinput::InputType;

namespace {

constexpr InputField key(int scancode) { return InputField(InputType::Keyboard, scancode); }
constexpr InputField pad(int button) { return InputField(InputType::ControllerButton, button); }
constexpr int escape = 41, enter = 40, f15 = 106, f16 = 107, f17 = 108, q = 20, e = 8;

class ModalTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        veskinput::detail::reset_input_state();
        keyboard = veskinput::add_profile("kb", "Keyboard", veskinput::InputDevice::Keyboard, false);
        controller = veskinput::add_profile("pad", "Controller", veskinput::InputDevice::Controller, false);
        veskinput::detail::set_sp_profile_indices(keyboard, controller);
        veskinput::set_single_player_mode(true);
    }
    void TearDown() override {
        try_close_current_context();
        UiTest::TearDown();
        veskinput::detail::reset_input_state();
    }

    // The hint groups' label texts, in bar order, each followed by its glyphs.
    std::vector<std::vector<std::string>> hints(Modal* modal) {
        ContextId ctx = modal->get_context();
        ctx.open();
        ctx.process_updates();
        std::vector<std::vector<std::string>> out;
        for (Element* group : modal->get_hints_bar()->get_children()) {
            out.emplace_back();
            Rml::Element* g = group->get_rml_element();
            for (int i = 0; i < g->GetNumChildren(); ++i) {
                out.back().push_back(g->GetChild(i)->GetInnerRML());
            }
        }
        ctx.close();
        return out;
    }
    static std::string glyph(InputField f) { return escape_text(veskinput::binding_display_text(f)); }

    int32_t keyboard = -1;
    int32_t controller = -1;
};

TEST_F(ModalTest, PlainModalShowsCloseWithTheToggleMenuGlyphsButNeverF15ToF17) {
    veskinput::set_binding(keyboard, GameInput::TOGGLE_MENU, 0, key(escape));
    veskinput::set_binding(keyboard, GameInput::TOGGLE_MENU, 1, key(f16));
    Modal* modal = create_modal_context(ModalType::Normal);
    EXPECT_EQ(modal->get_type_name(), "Modal");
    EXPECT_EQ(modal->get_events_mask(), 0x400u);
    EXPECT_EQ(modal->get_hint_device(), 1u);
    EXPECT_EQ(modal->get_hint_profile(), keyboard);
    EXPECT_EQ(hints(modal), (std::vector<std::vector<std::string>>{{"Close:", glyph(key(escape))}}));
    EXPECT_TRUE(modal->get_frame()->get_nav_wrapping());
    EXPECT_EQ(modal->get_frame()->get_navigation_type(), NavigationType::Vertical);
}

TEST_F(ModalTest, TheTreeStartsHiddenInItsOwnContext) {
    Modal* modal = create_modal_context(ModalType::Normal);
    ContextId ctx = modal->get_context();
    EXPECT_EQ(modal->get_parent(), ctx.get_root_element());
    EXPECT_EQ(modal->get_display(), Display::None);
    EXPECT_FALSE(is_context_shown(ctx));
    EXPECT_EQ(modal->get_overlay()->get_parent(), modal);
    EXPECT_EQ(modal->get_overlay()->get_events_mask(), 0x1Eu);
    auto colour = [](Element* e, Rml::PropertyId id) { return e->get_properties().at(id).value.Get<Rml::Colourb>(); };
    Color overlay = get_theme_color(ThemeColor::BGOverlay);
    EXPECT_EQ(colour(modal->get_overlay(), Rml::PropertyId::BackgroundColor), Rml::Colourb(overlay.r, overlay.g, overlay.b, overlay.a));
    Element* frame = modal->get_frame();
    EXPECT_EQ(frame->get_properties().at(Rml::PropertyId::BorderTopLeftRadius).value.Get<float>(), 16.0f);
    EXPECT_EQ(frame->get_properties().at(Rml::PropertyId::MaxWidth).value.Get<float>(), 1920.0f);
    EXPECT_EQ(frame->get_children().size(), 2u);  // header, body
    EXPECT_EQ(frame->get_children()[1], modal->get_body());
    EXPECT_EQ(modal->get_header()->get_properties().at(Rml::PropertyId::PaddingLeft).value.Get<float>(), 8.0f);
    EXPECT_EQ(modal->get_hints_bar()->get_parent(), modal->get_overlay());
    EXPECT_EQ(modal->get_hints_bar()->get_properties().at(Rml::PropertyId::Height).value.Get<float>(), 64.0f);
}

TEST_F(ModalTest, TabbedModalHintGroupsInTheFixedOrder) {
    veskinput::set_binding(keyboard, GameInput::ACCEPT_MENU, 0, key(enter));
    veskinput::set_binding(keyboard, GameInput::BACK_MENU, 0, key(f15));  // hidden, and nothing else
    veskinput::set_binding(keyboard, GameInput::BACK_MENU, 1, key(f17));
    veskinput::set_binding(keyboard, GameInput::TOGGLE_MENU, 0, key(escape));
    veskinput::set_binding(keyboard, GameInput::TAB_LEFT_MENU, 1, key(q));
    veskinput::set_binding(keyboard, GameInput::TAB_RIGHT_MENU, 0, key(e));
    veskinput::set_binding(keyboard, GameInput::TAB_RIGHT_MENU, 1, key(escape));
    // APPLY_MENU has both slots empty: no group, label included.
    TabbedModal* modal = create_tabbed_modal_context(ModalType::Normal);
    ContextId ctx = modal->get_context();
    ctx.open();
    modal->set_menu_action(MenuAction::Apply, [] {}, "Apply");
    modal->set_menu_action(MenuAction::Accept, [] {}, "Select");
    ctx.close();
    EXPECT_EQ(hints(modal), (std::vector<std::vector<std::string>>{
                                {"Select:", glyph(key(enter))},
                                {"Close:", glyph(key(escape))},
                                {"Previous Tab:", glyph(key(q))},
                                {"Next Tab:", glyph(key(e)), glyph(key(escape))},
                            }));

    veskinput::set_binding(keyboard, GameInput::BACK_MENU, 0, key(q));
    ctx.open();
    modal->update_input_hints();  // changed bindings show only when asked
    ctx.close();
    std::vector<std::vector<std::string>> groups = hints(modal);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[1], (std::vector<std::string>{"Back:", glyph(key(q))}));
}

TEST_F(ModalTest, EmptyLabelWorksWithoutAHintAndRebindingReplaces) {
    veskinput::set_binding(keyboard, GameInput::ACCEPT_MENU, 0, key(enter));
    veskinput::set_binding(keyboard, GameInput::TOGGLE_MENU, 0, key(escape));
    Modal* modal = create_modal_context(ModalType::Normal);
    ContextId ctx = modal->get_context();
    int first = 0, second = 0;
    ctx.open();
    modal->set_menu_action(MenuAction::Accept, [&] { ++first; }, "");
    modal->handle_event(Event::menu_action(MenuAction::Accept));
    modal->handle_event(Event::menu_action(MenuAction::Apply));  // unbound: nothing
    ctx.close();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(hints(modal).size(), 1u);
    ctx.open();
    modal->set_menu_action(MenuAction::Accept, [&] { ++second; }, "Go");
    modal->handle_event(Event::menu_action(MenuAction::Accept));
    ctx.close();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(hints(modal).front().front(), "Go:");
}

TEST_F(ModalTest, OpenCloseAndTheEscapeKey) {
    veskinput::set_binding(keyboard, GameInput::TOGGLE_MENU, 0, key(escape));
    Modal* modal = create_modal_context(ModalType::Normal);
    ContextId ctx = modal->get_context();
    int closed = 0;
    modal->set_on_close_callback([&] { ++closed; });
    EXPECT_FALSE(is_context_shown(ctx));
    modal->open();
    EXPECT_TRUE(is_context_shown(ctx));
    EXPECT_TRUE(modal->is_open());
    EXPECT_EQ(modal->get_display(), Display::Block);

    // Escape pressed inside the modal bubbles to it as Toggle Menu.
    ctx.open();
    Button* button = ctx.create_element<Button>(modal->get_body(), "x", ButtonStyle::Primary);
    ctx.close();
    engine->Update();
    ASSERT_TRUE(button->focus());
    engine->ProcessKeyDown(Rml::Input::KI_ESCAPE, 0);
    EXPECT_FALSE(is_context_shown(ctx));
    EXPECT_FALSE(modal->is_open());
    EXPECT_EQ(modal->get_display(), Display::None);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(modal->close());  // not shown: only the flag and the callback
    EXPECT_EQ(closed, 2);
}

TEST_F(ModalTest, EscapeReachesAModalWhoseDocumentKeepsTheFocus) {
    // Opened with the mouse: nothing inside has the focus, the key event's
    // target is the document, and its way up never passes the modal.
    Modal* modal = create_modal_context(ModalType::Normal);
    ContextId ctx = modal->get_context();
    modal->open();
    engine->Update();
    ASSERT_EQ(engine->GetFocusElement(), ctx.get_document());
    engine->ProcessKeyDown(Rml::Input::KI_ESCAPE, 0);
    EXPECT_FALSE(modal->is_open());
    EXPECT_FALSE(is_context_shown(ctx));
}

TEST_F(ModalTest, AnActionPressedInsideTheModalRunsOnce) {
    Modal* modal = create_modal_context(ModalType::Normal);
    ContextId ctx = modal->get_context();
    int applied = 0;
    ctx.open();
    modal->set_menu_action(MenuAction::Apply, [&] { ++applied; }, "Apply");
    Button* button = ctx.create_element<Button>(modal->get_body(), "x", ButtonStyle::Primary);
    ctx.close();
    modal->open();
    engine->Update();
    engine->ProcessKeyDown(Rml::Input::KI_F, 0);  // focus on the document
    EXPECT_EQ(applied, 1);
    ASSERT_TRUE(button->focus());
    engine->ProcessKeyDown(Rml::Input::KI_F, 0);  // focus inside: bubbles through the modal
    EXPECT_EQ(applied, 2);
    modal->close();
    engine->ProcessKeyDown(Rml::Input::KI_F, 0);  // closed: nothing
    EXPECT_EQ(applied, 2);
}

TEST_F(ModalTest, HoverFollowsThePointerWhenAContextIsShownAgain) {
    // A context whose option was clicked to open a window: hidden while the
    // window is up, shown again when it closes, the pointer elsewhere now.
    ContextId ctx = create_context_with_document();
    ctx.open();
    Button* rows[2];
    for (int i = 0; i < 2; ++i) {
        rows[i] = ctx.create_element<Button>(ctx.get_root_element(), "row", ButtonStyle::Primary);
        rows[i]->set_position(Position::Absolute);
        rows[i]->set_left(0.0f);
        rows[i]->set_top(100.0f * float(i));
        rows[i]->set_width(200.0f);
    }
    ctx.close();
    show_context(ctx);
    engine->Update();
    engine->ProcessMouseMove(20, 20, 0);
    EXPECT_TRUE(rows[0]->is_style_enabled("hover"));
    hide_context(ctx);
    EXPECT_FALSE(rows[0]->is_style_enabled("hover")) << "a hidden context is not under the pointer";
    engine->ProcessMouseMove(20, 120, 0);  // over the window that was shown meanwhile
    show_context(ctx);
    engine->Update();
    EXPECT_FALSE(rows[0]->is_style_enabled("hover"));
    EXPECT_TRUE(rows[1]->is_style_enabled("hover")) << "only the row under the pointer is lit";
    hide_context(ctx);
}

TEST_F(ModalTest, MultiplayerWithoutADeviceLeavesTheBarEmptyUntilOneIsAssigned) {
    veskinput::set_single_player_mode(false);
    Modal* modal = create_modal_context(ModalType::Normal);
    EXPECT_EQ(modal->get_hint_device(), 2u);
    EXPECT_EQ(modal->get_hint_profile(), -1);
    modal->open();
    EXPECT_TRUE(hints(modal).empty());

    veskinput::start_player_assignment();
    veskinput::assign_keyboard_to_next_player();
    veskinput::commit_player_assignment();
    int32_t profile = veskinput::get_player_profile_index(0, veskinput::InputDevice::Keyboard);
    ASSERT_GE(profile, 0);
    veskinput::set_binding(profile, GameInput::TOGGLE_MENU, 0, key(escape));
    EXPECT_EQ(hints(modal), (std::vector<std::vector<std::string>>{{"Close:", glyph(key(escape))}}));
    EXPECT_EQ(modal->get_hint_device(), 1u);
    EXPECT_EQ(modal->get_hint_profile(), profile);
}

TEST_F(ModalTest, TheBarIsRebuiltOnlyWhenDeviceOrProfileChange) {
    veskinput::set_binding(keyboard, GameInput::TOGGLE_MENU, 0, key(escape));
    veskinput::set_binding(controller, GameInput::TOGGLE_MENU, 0, pad(6));
    Modal* modal = create_modal_context(ModalType::Normal);
    modal->open();
    hints(modal);
    Element* group = modal->get_hints_bar()->get_children().at(0);
    veskinput::set_binding(keyboard, GameInput::TOGGLE_MENU, 1, key(q));  // same profile: not picked up
    hints(modal);
    hints(modal);
    EXPECT_EQ(modal->get_hints_bar()->get_children().at(0), group);
    get_ui_state()->controller_active = true;
    EXPECT_EQ(hints(modal), (std::vector<std::vector<std::string>>{{"Close:", glyph(pad(6))}}));
    EXPECT_EQ(modal->get_hint_device(), 0u);
    EXPECT_EQ(modal->get_hint_profile(), controller);

    // A closed modal keeps polling but does not rebuild.
    modal->close();
    get_ui_state()->controller_active = false;
    hints(modal);
    EXPECT_EQ(modal->get_hint_device(), 0u);
}

class TabbedModalTest : public ModalTest {
protected:
    void SetUp() override {
        ModalTest::SetUp();
        modal = create_tabbed_modal_context(ModalType::Normal);
        ctx = modal->get_context();
        ctx.open();
        for (const char* id : {"a", "b", "c"}) {
            std::string name = id;
            modal->add_tab(
                "Tab " + name, name,
                [this, name](ContextId context, Element* body) {
                    EXPECT_EQ(context, ctx);
                    EXPECT_EQ(body, modal->get_body());
                    built.push_back(name);
                    context.create_element<Label>(body, name, LabelStyle::Normal);
                },
                [this, name](TabCloseContext why) {
                    log.push_back("check " + name + (why == TabCloseContext::TabChange ? " change" : " close"));
                    return !refuse;
                },
                [this, name](TabCloseContext why) { log.push_back("left " + name + (why == TabCloseContext::TabChange ? " change" : " close")); });
        }
        ctx.close();
    }
    void frame() {
        ctx.open();
        ctx.process_updates();
        ctx.close();
    }
    Rml::Element* focused() { return engine->GetFocusElement(); }
    Rml::Element* header_of(int i) { return modal->get_tab_set()->get_tabs().at(i)->get_rml_element(); }

    TabbedModal* modal = nullptr;
    ContextId ctx;
    std::vector<std::string> built;
    std::vector<std::string> log;
    bool refuse = false;
};

// Reopening on the tab that was current, or choosing its header again,
// leaves no tab: nothing is asked or told (a tab that saves when it is left,
// the controls, would save at the opening of every visit).
TEST_F(TabbedModalTest, FirstOpeningBuildsTheFirstPageReopeningNeitherAsksNorRebuilds) {
    EXPECT_EQ(modal->get_current_tab(), -1);
    EXPECT_EQ(modal->get_tab_set()->get_active_index(), 0);
    modal->open();
    EXPECT_EQ(modal->get_current_tab(), 0);
    EXPECT_TRUE(log.empty());
    frame();
    EXPECT_EQ(built, (std::vector<std::string>{"a"}));
    EXPECT_EQ(focused(), header_of(0));

    EXPECT_TRUE(modal->close());
    EXPECT_EQ(log, (std::vector<std::string>{"check a close", "left a close"}));
    log.clear();
    modal->open();
    EXPECT_TRUE(log.empty());
    modal->set_tab(0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(modal->get_current_tab(), 0);
    frame();
    frame();
    EXPECT_EQ(built, (std::vector<std::string>{"a"}));

    modal->set_tab_by_id("c");
    frame();
    EXPECT_EQ(built, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(modal->get_body()->get_children().size(), 1u);  // the old page went
    modal->set_tab_by_id("nope");
    EXPECT_EQ(modal->get_current_tab(), 2);
}

// The window closed on a tab has left it: choosing the tab to open on next
// (as the launcher's entries do before they open the window), and opening
// on it, ask and tell no tab anything; the tab opened on is the one left
// when the window closes again.
TEST_F(TabbedModalTest, ATabIsLeftOnlyFromTheOpenWindow) {
    modal->open();
    modal->set_tab(1);
    frame();
    EXPECT_TRUE(modal->close());
    EXPECT_EQ(log, (std::vector<std::string>{"check a change", "left a change", "check b close", "left b close"}));
    for (const int next : {2, 0, 1}) {
        SCOPED_TRACE(next);
        log.clear();
        refuse = true;  // a check asked now would keep the closed window's tab
        modal->set_tab(next);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(modal->get_current_tab(), next);
        modal->open();
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(modal->get_current_tab(), next);
        refuse = false;
        EXPECT_TRUE(modal->close());
        const std::string id(1, char('a' + next));
        EXPECT_EQ(log, (std::vector<std::string>{"check " + id + " close", "left " + id + " close"}));
    }
    log.clear();
    EXPECT_TRUE(modal->close()) << "closing a closed window";
    EXPECT_TRUE(log.empty());
}

TEST_F(TabbedModalTest, EscapeWithTheFocusOnTheDocumentAsksTheTabAndCloses) {
    modal->open();
    frame();
    ctx.get_document()->Focus(false);  // as a window opened with the mouse leaves it
    log.clear();
    engine->ProcessKeyDown(Rml::Input::KI_F17, 0);  // Next Tab
    EXPECT_EQ(modal->get_current_tab(), 1);
    ctx.get_document()->Focus(false);
    log.clear();
    engine->ProcessKeyDown(Rml::Input::KI_ESCAPE, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"check b close", "left b close"}));
    EXPECT_FALSE(modal->is_open());
    EXPECT_FALSE(is_context_shown(ctx));
}

TEST_F(TabbedModalTest, RefusalsKeepTheTabAndTheModal) {
    int modal_closed = 0;
    modal->set_on_close_callback([&] { ++modal_closed; });
    modal->open();
    frame();
    refuse = true;
    log.clear();
    modal->set_tab(1);
    EXPECT_EQ(log, (std::vector<std::string>{"check a change"}));  // no close callback
    EXPECT_EQ(modal->get_current_tab(), 0);
    EXPECT_EQ(modal->get_tab_set()->get_active_index(), 0);
    frame();
    EXPECT_EQ(built, (std::vector<std::string>{"a"}));

    log.clear();
    EXPECT_FALSE(modal->close());
    EXPECT_EQ(log, (std::vector<std::string>{"check a close"}));
    EXPECT_TRUE(is_context_shown(ctx));
    EXPECT_TRUE(modal->is_open());
    EXPECT_EQ(modal_closed, 0);
    // Toggle Menu asks the same way.
    ctx.open();
    modal->handle_event(Event::menu_action(MenuAction::Toggle));
    ctx.close();
    EXPECT_TRUE(modal->is_open());

    refuse = false;
    EXPECT_TRUE(modal->close());
    EXPECT_EQ(modal_closed, 1);
}

TEST_F(TabbedModalTest, TabLeftAndRightWrapOverHiddenTabs) {
    modal->open();
    frame();
    auto press = [&](MenuAction action) {
        ctx.open();
        modal->handle_event(Event::menu_action(action));
        ctx.close();
    };
    modal->set_tab_state("b", 0);
    press(MenuAction::TabLeft);
    EXPECT_EQ(modal->get_current_tab(), 2);
    EXPECT_EQ(focused(), header_of(2));
    press(MenuAction::TabRight);
    EXPECT_EQ(modal->get_current_tab(), 0);
    press(MenuAction::TabRight);
    EXPECT_EQ(modal->get_current_tab(), 2);

    // Back from a page goes to the active header.
    ctx.open();
    Button* in_page = ctx.create_element<Button>(modal->get_body(), "x", ButtonStyle::Primary);
    ctx.close();
    engine->Update();
    ASSERT_TRUE(in_page->focus());
    press(MenuAction::Back);
    EXPECT_EQ(focused(), header_of(2));

    // One enabled tab: it stays, and focus moves to its header.
    modal->set_tab_state("a", 0);
    EXPECT_EQ(modal->get_current_tab(), 2);
    ASSERT_TRUE(in_page->focus());
    press(MenuAction::TabLeft);
    EXPECT_EQ(modal->get_current_tab(), 2);
    EXPECT_EQ(focused(), header_of(2));

    // Hiding the active one when a refusal stands keeps it current.
    refuse = true;
    modal->set_tab_state("c", 0);
    EXPECT_EQ(modal->get_current_tab(), 2);
}

} // namespace
