// Config page and tabs, the focus pulse, toggles with an injected clock.
#include "fixture.h"

#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_images.h"
#include "framework/ui_toggle.h"
#include "nuvoline/time.h"

using namespace veskui;
using P = Rml::PropertyId;

namespace {

class ConfigWidgetTest : public fwtest::WidgetTest {
protected:
    // The invariant of a tab set: only the active tab is drawn active.
    static void expect_active(TabSet* set, int32_t active) {
        EXPECT_EQ(set->get_active_index(), active);
        for (Tab* tab : set->get_tabs()) {
            bool on = tab->index == active;
            EXPECT_EQ(tab->active, on) << tab->index;
            EXPECT_EQ(tab->is_primary_focus(), on) << tab->index;
            EXPECT_EQ(tab->is_style_enabled("checked"), on) << tab->index;
            EXPECT_EQ(colour(tab->indicator, P::BackgroundColor), theme(on ? ThemeColor::BorderSolid : ThemeColor::Transparent)) << tab->index;
        }
    }

};

TEST_F(ConfigWidgetTest, PulseAtPhaseZeroAndHalfAndTheWorkedLerp) {
    // Defaults: Secondary 247,158,8 and SecondaryL 255,215,148.
    EXPECT_EQ(get_theme_color(ThemeColor::Secondary), (Color{247, 158, 8, 255}));
    struct Case {
        int64_t ms;
        Color expected;
    };
    for (Case c : {Case{0, {255, 215, 148, 255}}, Case{750, {255, 215, 148, 255}}, Case{375, {247, 158, 8, 255}},
                   Case{375 + 1500, {247, 158, 8, 255}}, Case{1500 + 187, {251, 186, 78, 255}}}) {
        set_ms(c.ms);
        // 187 of 750 gives t = |374/750 - 1| = 0.50133, so 251.01, 186.58, 78.19.
        EXPECT_EQ(get_focus_pulse_color(750), c.expected) << c.ms;
    }
    EXPECT_EQ(lerp_color({247, 158, 8, 255}, {255, 215, 148, 255}, 0.5f), (Color{251, 186, 78, 255}));
    // A zero end blends plainly; t = 1 is the far end; t > 1 stops there.
    EXPECT_EQ(lerp_color({0, 10, 200, 255}, {100, 0, 100, 255}, 0.25f), (Color{25, 7, 175, 255}));
    EXPECT_EQ(lerp_color({3, 7, 9, 11}, {200, 100, 50, 25}, 1.0f), (Color{200, 100, 50, 25}));
    EXPECT_EQ(lerp_color({10, 10, 10, 10}, {20, 5, 20, 10}, 3.0f), (Color{20, 5, 20, 10}));
}

TEST_F(ConfigWidgetTest, FocusBorderFollowsItsParentsFocusEachFrame) {
    Element* owner = ctx.create_element<Element>(root, 0u, "div", false);
    Style focus;
    owner->add_style(&focus, "focus");
    FocusBorder* ring = ctx.create_element<FocusBorder>(owner, true);
    EXPECT_NEAR(length(ring, P::Left), -6.6f, 1e-5);
    EXPECT_EQ(colour(ring, P::BorderTopColor), theme(ThemeColor::PrimaryL, 0));
    set_ms(375);
    owner->set_style_enabled("focus", true);
    ctx.process_updates();  // the creation update
    EXPECT_EQ(colour(ring, P::BorderTopColor), theme(ThemeColor::Secondary));
    owner->set_style_enabled("focus", false);
    ctx.process_updates();  // it queued itself again
    EXPECT_EQ(colour(ring, P::BorderTopColor), theme(ThemeColor::PrimaryL, 0));
    Image* image = ctx.create_element<Image>(root, "thumb");
    EXPECT_EQ(image->get_type_name(), "ImageView");
    EXPECT_EQ(image->get_rml_element()->GetTagName(), "img");
    EXPECT_EQ(image->get_rml_element()->GetAttribute<std::string>("src", ""), "thumb");
}

TEST_F(ConfigWidgetTest, PageFooterOwnsTheRoundedCornersWhileShown) {
    ConfigPage* page = ctx.create_element<ConfigPage>(root, 0x488u);
    EXPECT_EQ(page->get_type_name(), "ConfigPage");
    EXPECT_EQ(page->get_events_mask(), 0x488u);
    EXPECT_EQ(local(page->header, P::Display)->value.Get<int>(), 0);
    EXPECT_EQ(local(page->footer, P::Display)->value.Get<int>(), 0);
    EXPECT_EQ(length(page, P::BorderBottomLeftRadius), 16.0f);
    EXPECT_EQ(page->add_header(), page->header);
    EXPECT_EQ(length(page, P::BorderBottomLeftRadius), 16.0f);
    EXPECT_EQ(page->add_footer(), page->footer);
    EXPECT_EQ(local(page->footer, P::Display)->value.Get<int>(), static_cast<int>(Display::Flex));
    EXPECT_EQ(length(page, P::BorderBottomLeftRadius), 0.0f);
    EXPECT_EQ(length(page, P::BorderBottomRightRadius), 0.0f);
    page->remove_footer();
    EXPECT_EQ(length(page, P::BorderBottomLeftRadius), 16.0f);
    EXPECT_EQ(length(page, P::BorderBottomRightRadius), 16.0f);
    EXPECT_EQ(length(page->footer, P::BorderBottomLeftRadius), 16.0f);
    EXPECT_EQ(local(page->header, P::BorderTopWidth), nullptr);
    EXPECT_NEAR(length(page->header, P::BorderBottomWidth), 1.1f, 1e-6);
    EXPECT_EQ(page->body->get_type_name(), "ConfigBody");
    EXPECT_EQ(length(page->body->left, P::FlexBasis), 100.0f);
    EXPECT_EQ(length(page->body->right, P::PaddingTop), 16.0f);
}

TEST_F(ConfigWidgetTest, TabSetKeepsOneActiveTabAndSkipsHiddenOnes) {
    TabSet* set = ctx.create_element<TabSet>(root);
    std::vector<int> selected;
    set->set_on_select([&](int i) { selected.push_back(i); });
    EXPECT_EQ(set->get_active_index(), -1);
    EXPECT_EQ(set->find_enabled_tab(-1, 1), -1);
    for (const char* name : {"A", "B", "C", "D"}) set->add_tab(name);
    expect_active(set, 0);
    EXPECT_TRUE(selected.empty());  // adding never notifies

    set->get_tabs()[2]->handle_event(Event::click(0, 0));
    expect_active(set, 2);
    set->get_tabs()[2]->handle_event(Event::click(0, 0));  // already active: nothing
    EXPECT_EQ(selected, (std::vector<int>{2}));
    set->set_active_tab(4, true);  // past the end: nothing
    expect_active(set, 2);
    set->set_active_tab(1, false);
    expect_active(set, 1);
    EXPECT_EQ(selected.size(), 1u);

    set->set_tab_state(3, 0);  // not active: nothing else
    expect_active(set, 1);
    set->set_tab_state(1, 0);  // active: moves right
    expect_active(set, 2);
    set->set_tab_state(2, 0);  // wraps past the hidden D to A
    expect_active(set, 0);
    EXPECT_EQ(selected, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(local(set->get_tabs()[2], P::Display)->value.Get<int>(), 0);
    EXPECT_TRUE(set->get_tabs()[2]->is_style_enabled("disabled"));
    set->set_tab_state(0, 0);  // the last enabled one
    expect_active(set, -1);
    EXPECT_EQ(selected.back(), -1);
    EXPECT_EQ(set->find_enabled_tab(set->get_active_index(), 1), -1);
    set->set_tab_state(9, 1);  // outside: nothing
}

TEST_F(ConfigWidgetTest, FindEnabledTabOverAHiddenMiddle) {
    TabSet* set = ctx.create_element<TabSet>(root);
    for (const char* name : {"A", "B", "C"}) set->add_tab(name);
    set->set_tab_state(1, 0);
    struct Case {
        int32_t start, step, expected;
    };
    for (Case c : {Case{0, 1, 2}, Case{0, -1, 2}, Case{2, 1, 0}, Case{2, -1, 0}, Case{3, 1, -1}, Case{-1, 1, -1}}) {
        EXPECT_EQ(set->find_enabled_tab(c.start, c.step), c.expected) << c.start << " " << c.step;
    }
    set->set_tab_state(2, 0);
    EXPECT_EQ(set->find_enabled_tab(0, 1), 0);
    EXPECT_EQ(set->find_enabled_tab(0, -1), 0);
    EXPECT_EQ(set->find_enabled_tab(1, 1), 0);
}

TEST_F(ConfigWidgetTest, FocusedActiveTabPulsesTextAndIndicator) {
    TabSet* set = ctx.create_element<TabSet>(root);
    set->add_tab("A");
    set->add_tab("B");
    ctx.process_updates();
    Tab* a = set->get_tabs()[0];
    Tab* b = set->get_tabs()[1];
    set_ms(375);
    a->handle_event(Event::focus(true));
    b->handle_event(Event::focus(true));
    ctx.process_updates();
    EXPECT_EQ(colour(a, P::Color), theme(ThemeColor::Secondary));
    EXPECT_EQ(colour(a->indicator, P::BackgroundColor), theme(ThemeColor::Secondary));
    EXPECT_EQ(colour(b->indicator, P::BackgroundColor), theme(ThemeColor::Transparent));
    a->handle_event(Event::focus(false));
    ctx.process_updates();
    EXPECT_EQ(colour(a, P::Color), theme(ThemeColor::White));  // checked
    EXPECT_EQ(colour(a->indicator, P::BackgroundColor), theme(ThemeColor::Secondary));  // kept until redrawn
}

TEST_F(ConfigWidgetTest, ToggleNoOpForceAndProgrammaticSets) {
    Toggle* t = ctx.create_element<Toggle>(root, 0);
    std::vector<bool> calls;
    t->add_checked_callback([&](bool on) { calls.push_back(on); });
    EXPECT_EQ(t->get_knob_position(), 6.0f);
    EXPECT_EQ(length(t->get_knob(), P::Left), 6.0f);
    t->set_checked(false);
    t->set_checked(true);  // shows a value: no callback, no animation
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(t->get_knob_position(), 34.0f);
    EXPECT_TRUE(t->get_knob()->is_style_enabled("checked"));
    EXPECT_TRUE(t->get_inner_border()->is_style_enabled("checked"));
    t->set_checked(true, false, false, true);  // same state, no force: nothing
    EXPECT_TRUE(calls.empty());
    t->set_checked(true, false, true, true);  // forced
    EXPECT_EQ(calls, (std::vector<bool>{true}));
    // Colours of each state.
    EXPECT_EQ(colour(t->get_knob(), P::BackgroundColor), theme(ThemeColor::Primary));
    t->set_checked(false);
    EXPECT_EQ(colour(t->get_knob(), P::BackgroundColor), theme(ThemeColor::TextDim));
    EXPECT_EQ(colour(t, P::BorderTopColor), theme(ThemeColor::BW50));
    t->set_enabled(false);
    EXPECT_EQ(colour(t->get_knob(), P::BackgroundColor), theme(ThemeColor::TextDim, 128));
    t->handle_event(Event::click(0, 0));
    EXPECT_FALSE(t->is_checked());
    EXPECT_EQ(calls.size(), 1u);
    Toggle* large = ctx.create_element<Toggle>(root, 7);
    EXPECT_EQ(length(large, P::Width), 144.0f);
    EXPECT_EQ(large->get_knob_position(), 8.0f);
}

TEST_F(ConfigWidgetTest, KnobMovesAt740DpPerSecondWithoutOvershootAndReverses) {
    Toggle* t = ctx.create_element<Toggle>(root, 0);
    ctx.process_updates();  // the creation update finds the knob at rest
    std::vector<bool> calls;
    t->add_checked_callback([&](bool on) { calls.push_back(on); });
    set_ms(1000);
    t->handle_event(Event::click(0, 0));
    EXPECT_EQ(calls, (std::vector<bool>{true}));
    EXPECT_EQ(t->get_knob_position(), 6.0f);  // moves from the next frame
    set_ms(1010);
    ctx.process_updates();
    EXPECT_NEAR(t->get_knob_position(), 6.0f + 7.4f, 1e-4);
    set_ms(1020);
    ctx.process_updates();
    EXPECT_NEAR(t->get_knob_position(), 6.0f + 14.8f, 1e-4);
    // A click mid-way turns it back at the same speed.
    t->handle_event(Event::click(0, 0));
    set_ms(1025);
    ctx.process_updates();
    EXPECT_NEAR(t->get_knob_position(), 6.0f + 14.8f - 3.7f, 1e-4);
    // A long frame stops at the target.
    set_ms(2000);
    ctx.process_updates();
    EXPECT_EQ(t->get_knob_position(), 6.0f);
    EXPECT_EQ(length(t->get_knob(), P::Left), 6.0f);
    set_ms(3000);
    ctx.process_updates();  // nothing queued any more
    EXPECT_EQ(t->get_knob_position(), 6.0f);
    // The whole normal travel of 28 dp takes 28 / 740 s; in 10 ms frames, 4 frames.
    t->handle_event(Event::click(0, 0));
    int frames = 0;
    while (t->get_knob_position() != 34.0f && frames < 100) {
        now() += 10'000'000;
        ctx.process_updates();
        ++frames;
        EXPECT_LE(t->get_knob_position(), 34.0f);
    }
    EXPECT_EQ(frames, 4);
}

TEST_F(ConfigWidgetTest, IconToggleUsesItsOwnOffColoursAndDimsTheOtherIcon) {
    IconToggle* t = ctx.create_element<IconToggle>(root, "icons/Keyboard.svg", "icons/Cont.svg", 0);
    EXPECT_EQ(t->get_type_name(), "IconToggle");
    EXPECT_EQ(colour(t->get_knob(), P::BackgroundColor), theme(ThemeColor::Secondary));
    EXPECT_EQ(colour(t, P::BorderTopColor), theme(ThemeColor::Secondary));
    EXPECT_EQ(local(t->get_off_icon(), P::Opacity), nullptr);  // full until the first change
    EXPECT_EQ(length(t->get_off_icon(), P::Left), 12.0f);
    EXPECT_EQ(length(t->get_on_icon(), P::Right), 12.0f);
    EXPECT_EQ(length(t->get_on_icon(), P::Width), 12.0f);
    t->set_checked(false);  // no change: icons untouched
    EXPECT_EQ(local(t->get_off_icon(), P::Opacity), nullptr);
    t->set_checked(true);
    EXPECT_EQ(length(t->get_off_icon(), P::Opacity), 0.5f);
    EXPECT_EQ(length(t->get_on_icon(), P::Opacity), 1.0f);
    EXPECT_EQ(colour(t->get_knob(), P::BackgroundColor), theme(ThemeColor::Primary));
}

} // namespace
