#include "framework/ui_style.h"

#include <gtest/gtest.h>

using namespace veskui;
using P = Rml::PropertyId;

namespace {

const Rml::Property* get(const Style& s, P id) {
    auto it = s.get_properties().find(id);
    return it == s.get_properties().end() ? nullptr : &it->second;
}

int keyword_of(const Style& s, P id) {
    const Rml::Property* p = get(s, id);
    if (!p) return -100;
    EXPECT_EQ(p->unit, Rml::Unit::KEYWORD);
    return p->value.Get<int>(-1);
}

TEST(Style, FreshStyle) {
    Style s;
    EXPECT_TRUE(s.get_properties().empty());
    EXPECT_EQ(s.get_display(), Display::Block);
    EXPECT_FALSE(s.is_element());
    EXPECT_EQ(s.get_resource_id().slot_id, 0xFFFFFFFFu);
}

TEST(Style, OutOfRangeDisplayWritesBlockButIsRemembered) {
    Style s;
    s.set_display(static_cast<Display>(20));
    EXPECT_EQ(keyword_of(s, P::Display), 1);
    EXPECT_EQ(s.get_display(), Display::Block);
    s.hide();
    EXPECT_EQ(keyword_of(s, P::Display), 0);
    s.show();
    EXPECT_EQ(keyword_of(s, P::Display), 1);
}

TEST(Style, DisplayNoneKeepsTheRememberedValue) {
    Style s;
    s.set_display(Display::Flex);
    s.set_display(Display::None);
    EXPECT_EQ(s.get_display(), Display::None);
    s.show();
    EXPECT_EQ(keyword_of(s, P::Display), 5);
}

TEST(Style, HideTwiceThenShowRestoresTheDisplayBeforeTheFirstHide) {
    Style s;
    s.set_display(Display::InlineBlock);
    s.hide();
    s.hide();
    EXPECT_EQ(keyword_of(s, P::Display), 0);
    s.show();
    EXPECT_EQ(keyword_of(s, P::Display), 3);
}

TEST(Style, DisplayThatIsNoIntegerReadsAsNone) {
    Style s;
    s.set_property(P::Display, Rml::Property(std::string("flex"), Rml::Unit::STRING));
    EXPECT_EQ(s.get_display(), Display::None);
    s.set_property(P::Display, Rml::Property(0x105, Rml::Unit::KEYWORD));  // low byte 5
    EXPECT_EQ(s.get_display(), Display::Flex);
}

TEST(Style, ThemeColourAlpha) {
    Color base = get_theme_color(ThemeColor::Primary);
    struct Case {
        int32_t alpha;
        uint8_t expected;
    } cases[] = {{-1, base.a}, {0, 0}, {300, 44}, {128, 128}};
    for (const Case& c : cases) {
        Style s;
        s.set_background_color(ThemeColor::Primary, c.alpha);
        const Rml::Property* p = get(s, P::BackgroundColor);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->unit, Rml::Unit::COLOUR);
        Rml::Colourb got = p->value.Get<Rml::Colourb>();
        EXPECT_EQ(got, Rml::Colourb(base.r, base.g, base.b, c.expected)) << c.alpha;
    }
}

TEST(Style, KeywordSettersClampMapOrIgnore) {
    Style s;
    s.set_justify_content(static_cast<JustifyContent>(9));
    EXPECT_EQ(keyword_of(s, P::JustifyContent), 0);
    s.set_flex_direction(static_cast<FlexDirection>(9));
    EXPECT_EQ(get(s, P::FlexDirection), nullptr);
    s.set_flex_direction(FlexDirection::Column);
    EXPECT_EQ(keyword_of(s, P::FlexDirection), 2);
    s.set_flex_direction(FlexDirection::RowReverse);
    EXPECT_EQ(keyword_of(s, P::FlexDirection), 1);
    s.set_tab_index(static_cast<TabIndex>(2));
    EXPECT_EQ(keyword_of(s, P::TabIndex), 0);
    s.set_position(Position::Absolute);
    EXPECT_EQ(keyword_of(s, P::Position), 2);
    s.set_position(static_cast<Position>(5));
    EXPECT_EQ(keyword_of(s, P::Position), 2);
    s.set_overflow(static_cast<Overflow>(4));
    EXPECT_EQ(keyword_of(s, P::OverflowX), 0);
    EXPECT_EQ(keyword_of(s, P::OverflowY), 0);
    s.set_cursor(static_cast<Cursor>(3));
    EXPECT_EQ(get(s, P::Cursor), nullptr);
    s.set_cursor(Cursor::Pointer);
    EXPECT_EQ(get(s, P::Cursor)->value.Get<std::string>(), "pointer");
}

TEST(Style, LengthUnits) {
    Style s;
    s.set_width(10, Unit::Px);
    s.set_height(20, Unit::Dp);
    s.set_left(30, Unit::Percent);
    s.set_top(40, static_cast<Unit>(7));
    EXPECT_EQ(get(s, P::Width)->unit, static_cast<Rml::Unit>(64));
    EXPECT_EQ(get(s, P::Height)->unit, static_cast<Rml::Unit>(128));
    EXPECT_EQ(get(s, P::Left)->unit, static_cast<Rml::Unit>(32));
    EXPECT_EQ(get(s, P::Top)->unit, static_cast<Rml::Unit>(0));
    EXPECT_EQ(get(s, P::Top)->value.Get<float>(), 40.0f);
}

TEST(Style, TwoValueFlexResetsTheBasisToAuto) {
    Style s;
    s.set_flex_basis(50, Unit::Dp);
    s.set_flex(1, 0);
    EXPECT_EQ(keyword_of(s, P::FlexBasis), 1);
    EXPECT_EQ(get(s, P::FlexGrow)->value.Get<float>(), 1.0f);
    EXPECT_EQ(get(s, P::FlexShrink)->value.Get<float>(), 0.0f);
}

TEST(Style, TypographyPreset) {
    Style s;
    s.set_typography(static_cast<Typography>(5));
    EXPECT_EQ(get(s, P::FontSize)->value.Get<float>(), 20.0f);
    EXPECT_EQ(get(s, P::FontSize)->unit, Rml::Unit::DP);
    EXPECT_EQ(get(s, P::LetterSpacing)->value.Get<float>(), 2.8f);
    EXPECT_EQ(get(s, P::LineHeight)->unit, Rml::Unit::DP);
    EXPECT_EQ(keyword_of(s, P::FontWeight), 700);
    EXPECT_EQ(keyword_of(s, P::FontStyle), 0);
}

TEST(Style, NavigationSetters) {
    Style s;
    s.set_nav_auto(NavDirection::Left);
    s.set_nav_none(NavDirection::Up);
    s.set_nav_manual(NavDirection::Down, "#x");
    EXPECT_EQ(keyword_of(s, P::NavLeft), 1);
    EXPECT_EQ(keyword_of(s, P::NavUp), 0);
    EXPECT_EQ(get(s, P::NavDown)->unit, Rml::Unit::STRING);
    EXPECT_EQ(get(s, P::NavDown)->value.Get<std::string>(), "#x");
}

std::vector<Rml::TransformPrimitive::Type> kinds(const Style& s) {
    std::vector<Rml::TransformPrimitive::Type> out;
    if (auto t = s.get_transform())
        for (auto& p : t->GetPrimitives()) out.push_back(p.type);
    return out;
}

TEST(Style, TransformMergeKeepsFirstUseOrderAndReplacesInPlace) {
    using T = Rml::TransformPrimitive::Type;
    Style s;
    EXPECT_EQ(s.get_transform(), nullptr);
    s.set_translate_2D(1, 2, Unit::Px);
    s.set_rotation(45);
    s.set_scale_2D(2, 3);
    EXPECT_EQ(kinds(s), (std::vector<T>{T::TRANSLATE2D, T::ROTATE2D, T::SCALE2D}));
    s.set_translate_2D(5, 6, Unit::Dp);
    EXPECT_EQ(kinds(s), (std::vector<T>{T::TRANSLATE2D, T::ROTATE2D, T::SCALE2D}));
    auto t = s.get_transform();
    EXPECT_EQ(t->GetPrimitive(0).values[0].number, 5.0f);
    EXPECT_EQ(t->GetPrimitive(0).values[1].unit, Rml::Unit::DP);
    EXPECT_EQ(t->GetPrimitive(1).values[0].unit, Rml::Unit::DEG);
    EXPECT_EQ(s.get_properties().at(P::Transform).unit, Rml::Unit::TRANSFORM);
}

} // namespace
