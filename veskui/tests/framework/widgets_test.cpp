#include "fixture.h"

#include "framework/ui_images.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"

using namespace veskui;
using P = Rml::PropertyId;

namespace {

class WidgetTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ctx = create_context_with_document();
        ctx.open();
        root = ctx.get_root_element();
    }
    void TearDown() override {
        try_close_current_context();
        UiTest::TearDown();
    }
    static const Rml::Property* local(Element* e, P id) { return e->get_rml_element()->GetLocalProperty(id); }
    static float length(Element* e, P id) {
        const Rml::Property* p = local(e, id);
        EXPECT_NE(p, nullptr);
        return p ? p->value.Get<float>() : -1.0f;
    }
    static Rml::Colourb colour(Element* e, P id) {
        const Rml::Property* p = local(e, id);
        EXPECT_NE(p, nullptr);
        return p ? p->value.Get<Rml::Colourb>() : Rml::Colourb();
    }
    static Rml::Colourb theme(ThemeColor c, int alpha = -1) {
        Color v = resolve_theme_color(c, alpha);
        return Rml::Colourb(v.r, v.g, v.b, v.a);
    }
    template <typename T>
    T* child_of_type(Element* parent, std::string_view name) {
        for (Element* c : parent->get_children()) {
            if (c->get_type_name() == name) return static_cast<T*>(c);
        }
        return nullptr;
    }

    ContextId ctx;
    Document* root = nullptr;
};

TEST_F(WidgetTest, LabelPresetsByStyleOrTypography) {
    struct Case {
        LabelStyle style;
        float size;  // 0: no preset
    };
    for (Case c : {Case{LabelStyle::Small, 18}, Case{LabelStyle::Normal, 20}, Case{LabelStyle::Large, 28}, Case{LabelStyle::Huge, 36},
                   Case{LabelStyle(7), 0}}) {
        Label* label = ctx.create_element<Label>(root, "text", c.style);
        EXPECT_EQ(label->get_type_name(), "Label");
        EXPECT_TRUE(label->can_set_text());
        if (c.size == 0) {
            for (P id : {P::FontSize, P::LetterSpacing, P::LineHeight, P::FontWeight, P::FontStyle}) {
                EXPECT_EQ(local(label, id), nullptr);
            }
        } else {
            EXPECT_EQ(length(label, P::FontSize), c.size);
            EXPECT_EQ(local(label, P::FontSize)->unit, Rml::Unit::DP);
        }
    }
    Label* hint = ctx.create_element<Label>(root, "Close:", Typography{5});
    EXPECT_EQ(length(hint, P::LetterSpacing), 2.8f);
    EXPECT_EQ(local(hint, P::FontWeight)->value.Get<int>(), 700);
    // The text arrives with the next update, after the preset.
    EXPECT_EQ(hint->get_rml_element()->GetInnerRML(), "");
    ctx.process_updates();
    EXPECT_EQ(hint->get_rml_element()->GetInnerRML(), "Close:");
}

TEST_F(WidgetTest, ContainerIsAFlexBoxWithItsMask) {
    Container* quiet = ctx.create_element<Container>(root, FlexDirection::Column, JustifyContent::SpaceBetween, 0u);
    EXPECT_EQ(quiet->get_type_name(), "Container");
    EXPECT_FALSE(quiet->can_set_text());
    EXPECT_EQ(local(quiet, P::Display)->value.Get<int>(), static_cast<int>(Rml::Style::Display::Flex));
    EXPECT_EQ(local(quiet, P::JustifyContent)->value.Get<int>(), 3);
    EXPECT_EQ(local(quiet, P::AlignItems), nullptr);
    EXPECT_EQ(quiet->get_events_mask(), 0u);
    Container* clickable = ctx.create_element<Container>(root, FlexDirection::Row, JustifyContent::FlexStart, events(EventType::Click));
    EXPECT_EQ(clickable->get_events_mask(), events(EventType::Click));
}

TEST_F(WidgetTest, ScrollContainerScrollsAlongOneAxisOnly) {
    ScrollContainer* v = ctx.create_element<ScrollContainer>(root, ScrollDirection::Vertical);
    EXPECT_EQ(v->get_type_name(), "ScrollContainer");
    EXPECT_EQ(local(v, P::OverflowY)->value.Get<int>(), 2);  // auto
    EXPECT_EQ(local(v, P::OverflowX), nullptr);
    EXPECT_EQ(length(v, P::MaxHeight), 100.0f);
    EXPECT_EQ(length(v, P::FlexBasis), 100.0f);
    EXPECT_EQ(local(v, P::FlexBasis)->unit, Rml::Unit::PERCENT);
    ScrollContainer* h = ctx.create_element<ScrollContainer>(root, ScrollDirection::Horizontal);
    EXPECT_EQ(local(h, P::OverflowX)->value.Get<int>(), 2);
    EXPECT_EQ(local(h, P::OverflowY), nullptr);
    ScrollContainer* neither = ctx.create_element<ScrollContainer>(root, ScrollDirection(5));
    EXPECT_EQ(local(neither, P::OverflowX), nullptr);
    EXPECT_EQ(local(neither, P::OverflowY), nullptr);
    EXPECT_EQ(local(neither, P::MaxHeight), nullptr);
    EXPECT_EQ(length(neither, P::Height), 100.0f);
}

TEST_F(WidgetTest, PseudoBorderWidthZeroTakesTheThemeBorder) {
    struct Case {
        bool inside;
        float width, offset, border, inset;
    };
    const float B = 1.1f;
    for (Case c : {Case{true, 0, 3, B, B}, Case{false, 0, 3, B, -(B + 3)}, Case{true, -2, 0, B, B}, Case{true, 2, 0, 2, 2},
                   Case{false, 2, 1, 2, -3}}) {
        PseudoBorder* border = ctx.create_element<PseudoBorder>(root, c.inside, c.width, c.offset);
        EXPECT_FLOAT_EQ(length(border, P::BorderTopWidth), c.border);
        for (P side : {P::Left, P::Top, P::Right, P::Bottom}) {
            EXPECT_FLOAT_EQ(length(border, side), c.inset);
        }
        EXPECT_EQ(local(border, P::Position)->value.Get<int>(), static_cast<int>(Rml::Style::Position::Absolute));
        EXPECT_EQ(local(border, P::PointerEvents)->value.Get<int>(), 0);
    }
}

TEST_F(WidgetTest, ButtonSizesPaddingAndLabels) {
    struct Case {
        int size;
        float padding;
        LabelStyle label;
    };
    for (Case c : {Case{32, 9.8f, LabelStyle::Small}, Case{48, 9.8f, LabelStyle::Normal}, Case{72, 21.8f, LabelStyle::Large},
                   Case{60, 21.8f, LabelStyle::Large}}) {
        Button* b = ctx.create_element<Button>(root, "OK", ButtonStyle::Primary, c.size);
        EXPECT_EQ(b->get_type_name(), "Button");
        EXPECT_EQ(b->get_rml_element()->GetTagName(), "button");
        EXPECT_NEAR(length(b, P::PaddingLeft), c.padding, 1e-5);
        EXPECT_NEAR(length(b, P::PaddingRight), c.padding, 1e-5);
        EXPECT_NEAR(length(b, P::Height), c.size - 2.2f, 1e-5);
        EXPECT_EQ(length(b, P::BorderTopLeftRadius), 12.0f);
        Label* label = b->get_label();
        ASSERT_NE(label, nullptr);
        Label reference_probe(ResourceId{0}, nullptr, c.label);
        EXPECT_EQ(length(label, P::FontSize), reference_probe.get_properties().at(P::FontSize).value.Get<float>());
        FocusBorder* ring = child_of_type<FocusBorder>(b, "FocusBorder");
        ASSERT_NE(ring, nullptr);
        EXPECT_NEAR(length(ring, P::BorderTopLeftRadius), 12.0f + 4.4f, 1e-5);
        EXPECT_NEAR(length(ring, P::Left), -6.6f, 1e-5);  // the wide ring
    }
}

TEST_F(WidgetTest, IconButtonDefaultCircleIconAndRing) {
    IconButton* b = ctx.create_element<IconButton>(root, "icons/X.svg", ButtonStyle::Tertiary);
    EXPECT_EQ(b->get_size(), 56);
    EXPECT_NEAR(length(b, P::Width), 53.8f, 1e-5);
    EXPECT_NEAR(length(b, P::BorderTopLeftRadius), 26.9f, 1e-5);
    ASSERT_NE(b->get_icon(), nullptr);
    EXPECT_EQ(length(b->get_icon(), P::Width), 32.0f);
    EXPECT_EQ(b->get_icon()->get_rml_element()->GetAttribute<std::string>("src", ""), "icons/X.svg");
    FocusBorder* ring = child_of_type<FocusBorder>(b, "FocusBorder");
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(length(ring, P::BorderTopLeftRadius), 60.4f, 1e-5);
    // Tertiary on Elevated: the alphas come from the theme's elevated colours.
    EXPECT_EQ(colour(b, P::BorderTopColor), theme(ThemeColor::Elevated, 204));
    EXPECT_EQ(colour(b, P::BackgroundColor), theme(ThemeColor::Elevated, 13));
}

TEST_F(WidgetTest, PillButtonParts) {
    PillButton* empty = ctx.create_element<PillButton>(root, "", "", ButtonStyle::Primary, 32);
    EXPECT_EQ(empty->get_icon(), nullptr);
    EXPECT_EQ(child_of_type<Label>(empty, "Label"), nullptr);
    EXPECT_EQ(length(empty, P::PaddingLeft), 6.0f);
    PillButton* icon_only = ctx.create_element<PillButton>(root, "", "icons/Reset.svg", ButtonStyle::Primary, 20);
    ASSERT_NE(icon_only->get_icon(), nullptr);
    EXPECT_EQ(length(icon_only->get_icon(), P::Height), 16.0f);
    EXPECT_EQ(child_of_type<Label>(icon_only, "Label"), nullptr);
    PillButton* both = ctx.create_element<PillButton>(root, "Reset", "icons/Reset.svg", ButtonStyle::Tertiary);
    Label* label = child_of_type<Label>(both, "Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(length(label, P::MarginLeft), 8.0f);
    EXPECT_EQ(colour(both, P::BorderTopColor), theme(ThemeColor::Text, 204));  // Tertiary pills use Text
}

TEST_F(WidgetTest, PressedCallbacksRunInOrderOnlyWhenEnabled) {
    Container* box = ctx.create_element<Container>(root, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    Button* b = ctx.create_element<Button>(box, "Go", ButtonStyle::Secondary, 48);
    std::vector<int> calls;
    b->add_pressed_callback([&] { calls.push_back(1); });
    b->add_pressed_callback([&] { calls.push_back(2); });
    b->get_rml_element()->DispatchEvent("click", {});
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    b->set_enabled(false);
    b->handle_event(Event::click(0, 0));
    b->set_enabled(true);
    box->set_enabled(false);  // an ancestor
    b->handle_event(Event::click(0, 0));
    EXPECT_EQ(calls.size(), 2u);
    box->set_enabled(true);
    b->set_style(ButtonStyle::Danger);
    b->handle_event(Event::click(0, 0));
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(WidgetTest, StatesColoursAndTheDisabledCursor) {
    Button* b = ctx.create_element<Button>(root, "Go", ButtonStyle::Primary);
    EXPECT_EQ(colour(b, P::BorderTopColor), theme(ThemeColor::Primary, 204));
    EXPECT_EQ(colour(b, P::BackgroundColor), theme(ThemeColor::Primary, 13));
    b->handle_event(Event::hover(true));
    EXPECT_TRUE(b->is_style_enabled("hover"));
    EXPECT_EQ(colour(b, P::BorderTopColor), theme(ThemeColor::Primary, 255));
    EXPECT_EQ(colour(b, P::BackgroundColor), theme(ThemeColor::Primary, 77));
    b->set_enabled(false);  // hover stays on: hover and disabled together
    EXPECT_TRUE(b->is_style_enabled("disabled"));
    EXPECT_EQ(colour(b, P::BorderTopColor), theme(ThemeColor::Primary, 63));
    EXPECT_EQ(colour(b, P::BackgroundColor), theme(ThemeColor::Primary, 19));
    EXPECT_EQ(colour(b, P::Color), theme(ThemeColor::Text, 128));
    EXPECT_EQ(local(b, P::Cursor)->value.Get<std::string>(), "");
    EXPECT_EQ(local(b, P::Focus)->value.Get<int>(), 0);
    b->handle_event(Event::hover(false));
    EXPECT_EQ(colour(b, P::BorderTopColor), theme(ThemeColor::Primary, 51));  // 204 >> 2
    EXPECT_EQ(colour(b, P::BackgroundColor), theme(ThemeColor::Primary, 3));
    b->handle_event(Event::hover(true));  // hovering a disabled button leaves hover off
    EXPECT_FALSE(b->is_style_enabled("hover"));
    b->set_enabled(true);
    EXPECT_EQ(local(b, P::Cursor)->value.Get<std::string>(), "pointer");
    EXPECT_EQ(local(b, P::Focus)->value.Get<int>(), 1);

    Button* basic = ctx.create_element<Button>(root, "Go", ButtonStyle::Basic);
    EXPECT_EQ(colour(basic, P::BorderTopColor).alpha, 0);
    EXPECT_EQ(colour(basic, P::BackgroundColor).alpha, 0);
    basic->handle_event(Event::focus(true));
    EXPECT_EQ(colour(basic, P::BackgroundColor), theme(ThemeColor::Elevated));  // Elevated's own alpha
    PillButton* basic_pill = ctx.create_element<PillButton>(root, "x", "", ButtonStyle::Basic);
    basic_pill->handle_event(Event::focus(true));
    EXPECT_EQ(colour(basic_pill, P::BackgroundColor), theme(ThemeColor::Text, 77));
}

TEST_F(WidgetTest, IconFollowsTheStateJustSet) {
    IconButton* b = ctx.create_element<IconButton>(root, "icons/X.svg", ButtonStyle::Primary);
    Svg* icon = b->get_icon();
    b->handle_event(Event::focus(true));
    b->handle_event(Event::hover(true));
    EXPECT_EQ(colour(icon, P::Color), theme(ThemeColor::Text));
    b->handle_event(Event::hover(false));  // focus stays on, the icon dims anyway
    EXPECT_TRUE(b->is_style_enabled("focus"));
    EXPECT_EQ(colour(icon, P::Color), theme(ThemeColor::TextDim));
    PillButton* pill = ctx.create_element<PillButton>(root, "", "icons/X.svg", ButtonStyle::Primary);
    pill->handle_event(Event::hover(true));
    EXPECT_EQ(colour(pill->get_icon(), P::ImageColor), theme(ThemeColor::Text));
    pill->set_enabled(false);
    EXPECT_EQ(colour(pill->get_icon(), P::ImageColor), theme(ThemeColor::TextDim));
}

TEST_F(WidgetTest, AStyleOutsideTheTableRegistersNoStatesUntilAValidOne) {
    Button* b = ctx.create_element<Button>(root, "Go", ButtonStyle(9));
    EXPECT_EQ(b->get_style(), ButtonStyle(9));
    EXPECT_EQ(local(b, P::BackgroundColor), nullptr);
    b->set_style_enabled("hover", true);
    EXPECT_EQ(local(b, P::BackgroundColor), nullptr);
    b->set_style_enabled("hover", false);
    b->set_style(ButtonStyle::Success);
    b->set_style_enabled("hover", true);
    EXPECT_EQ(colour(b, P::BackgroundColor), theme(ThemeColor::Success, 77));
}

TEST_F(WidgetTest, ClickableReportsLeftPressesAndDragsOnly) {
    Clickable* plain = ctx.create_element<Clickable>(root, false);
    Clickable* draggable = ctx.create_element<Clickable>(root, true);
    EXPECT_EQ(plain->get_type_name(), "Clickable");
    EXPECT_EQ(plain->get_events_mask() & events(EventType::Drag), 0u);
    EXPECT_NE(draggable->get_events_mask() & events(EventType::Drag), 0u);
    EXPECT_EQ(local(draggable, P::Drag)->value.Get<int>(), 1);
    std::vector<std::pair<float, float>> presses;
    std::vector<DragPhase> drags;
    for (Clickable* c : {plain, draggable}) {
        c->add_pressed_callback([&](float x, float y) { presses.emplace_back(x, y); });
        c->add_dragged_callback([&](float, float, DragPhase phase) { drags.push_back(phase); });
    }
    plain->handle_event(Event::mouse_button(3, 4, 1, true));   // right
    plain->handle_event(Event::mouse_button(3, 4, 2, true));   // middle
    plain->handle_event(Event::mouse_button(3, 4, 0, false));  // release
    EXPECT_TRUE(presses.empty());
    plain->handle_event(Event::mouse_button(3, 4, 0, true));
    EXPECT_EQ(presses, (std::vector<std::pair<float, float>>{{3, 4}}));
    plain->get_rml_element()->DispatchEvent("dragstart", {});
    EXPECT_TRUE(drags.empty());  // no listener without the drag kind
    draggable->handle_event(Event::drag(1, 2, DragPhase::Move));
    EXPECT_EQ(drags, (std::vector<DragPhase>{DragPhase::Move}));
    draggable->set_enabled(false);
    draggable->handle_event(Event::drag(1, 2, DragPhase::End));
    draggable->handle_event(Event::mouse_button(3, 4, 0, true));
    EXPECT_EQ(drags.size(), 1u);
    EXPECT_EQ(presses.size(), 1u);
}

} // namespace
