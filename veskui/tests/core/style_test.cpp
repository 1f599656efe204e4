#include "fixture.h"

using namespace Rml;
using uitest::DocumentTest;

namespace {

int SpecificityOf(const char* text) {
    std::vector<Selector> list;
    EXPECT_TRUE(ParseSelectorList(text, list)) << text;
    return list.empty() ? -1 : list[0].specificity;
}

}  // namespace

TEST(SelectorTest, SpecificityTable) {
    struct Case {
        const char* selector;
        int specificity;
    } cases[] = {
        {"*", 0},
        {"div", 100},
        {".a", 10000},
        {"#x", 1000000},
        {"div.a", 10100},
        {"div p", 200},
        {"div > p.a", 10200},
        {"button:hover", 10100},
        {"a:not(.b)", 10100},
        {"#x .a:focus span", 1020100},
        {"scrollbarvertical sliderbar:hover:not(:active)", 20200},
    };
    for (auto& c : cases) EXPECT_EQ(SpecificityOf(c.selector), c.specificity) << c.selector;

    // Ordering by specificity: id > class > tag.
    EXPECT_GT(SpecificityOf("#x"), SpecificityOf(".a.b.c.d"));
    EXPECT_GT(SpecificityOf(".a"), SpecificityOf("div span p"));
}

TEST(SelectorTest, RejectsWhatItCannotMatch) {
    std::vector<Selector> list;
    for (const char* bad : {"", "div +", "a + b", "a ~ b", "a[x]", ":not(", "#", ".", "div >", "a,,b"}) {
        list.clear();
        EXPECT_FALSE(ParseSelectorList(bad, list)) << bad;
    }
}

TEST_F(DocumentTest, CascadeBySpecificityThenOrder) {
    Sheet(R"(
        div { width: 10px; }
        .a { width: 20px; }
        div { height: 5px; }
        #x { width: 30px; }
        div.a { height: 7px; }
        div { height: 6px; }
        p:hover { width: 50px; }
        div:not(.a) { width: 40px; }
    )");
    Body(R"(<div id="x" class="a"/><div id="y" class="a"/><div id="z"/><p id="p" style="display: block"/>)");
    EXPECT_EQ(Get("x")->GetProperty(PropertyId::Width)->Get<float>(), 30.f);
    EXPECT_EQ(Get("y")->GetProperty(PropertyId::Width)->Get<float>(), 20.f);
    EXPECT_EQ(Get("y")->GetProperty(PropertyId::Height)->Get<float>(), 7.f);
    EXPECT_EQ(Get("z")->GetProperty(PropertyId::Width)->Get<float>(), 40.f);
    EXPECT_EQ(Get("z")->GetProperty(PropertyId::Height)->Get<float>(), 6.f);
    // Local properties beat every rule.
    Get("x")->SetProperty(PropertyId::Width, Property(1.f, Unit::PX));
    EXPECT_EQ(Get("x")->GetProperty(PropertyId::Width)->Get<float>(), 1.f);
    Get("x")->RemoveProperty(PropertyId::Width);
    EXPECT_EQ(Get("x")->GetProperty(PropertyId::Width)->Get<float>(), 30.f);
    // Pseudo classes take part in matching.
    Element* p = Get("p");
    EXPECT_TRUE(p->GetProperty(PropertyId::Width)->unit == Unit::KEYWORD);
    p->SetPseudoClass("hover", true);
    EXPECT_EQ(p->GetProperty(PropertyId::Width)->Get<float>(), 50.f);
}

TEST_F(DocumentTest, DescendantChildAndPseudoElementSelectors) {
    Sheet(R"(
        .outer span { width: 1px; }
        .outer > span { height: 2px; }
        *:before { width: 99px; }
        div:checked span { min-width: 3px; }
    )");
    Body(R"(<div class="outer"><span id="direct"/><p><span id="deep"/></p></div>)");
    EXPECT_EQ(Get("direct")->GetProperty(PropertyId::Width)->Get<float>(), 1.f);
    EXPECT_EQ(Get("deep")->GetProperty(PropertyId::Width)->Get<float>(), 1.f);
    EXPECT_EQ(Get("direct")->GetProperty(PropertyId::Height)->Get<float>(), 2.f);
    EXPECT_EQ(Get("deep")->GetProperty(PropertyId::Height)->unit, Unit::KEYWORD);
    EXPECT_EQ(Get("deep")->GetProperty(PropertyId::MinWidth)->Get<float>(), 0.f);
    Get("deep")->GetParentNode()->GetParentNode()->SetPseudoClass("checked", true);
    EXPECT_EQ(Get("deep")->GetProperty(PropertyId::MinWidth)->Get<float>(), 3.f);
}

TEST_F(DocumentTest, MalformedStyleSheetKeepsTheGoodRules) {
    auto sheet = std::make_shared<StyleSheetContainer>();
    const char* rcss = R"(
        div { width: 10px; height: 1 0px; color: #gg0000; }
        ~~~ { width: 5px; }
        garbage without braces;
        @media screen { div { width: 1px; } }
        p { unknown-property: 4; height: 3px; margin: 1px 2px 3px 4px 5px; }
        /* unterminated comment
    )";
    EXPECT_FALSE(sheet->LoadStyleSheetFromString(rcss, "bad.rcss"));
    document->SetStyleSheetContainer(sheet);
    Body(R"(<div id="d"/><p id="p"/>)");
    EXPECT_EQ(Get("d")->GetProperty(PropertyId::Width)->Get<float>(), 10.f);
    EXPECT_EQ(Get("d")->GetProperty(PropertyId::Height)->unit, Unit::KEYWORD);  // invalid value ignored
    EXPECT_EQ(Get("p")->GetProperty(PropertyId::Height)->Get<float>(), 3.f);
    EXPECT_EQ(Get("p")->GetProperty(PropertyId::MarginTop)->Get<float>(), 0.f);

    // Hostile bytes: invalid UTF-8 and stray braces.
    std::string junk = "\xff\xfe{{}}}\x80 div { width: 2px } \xc3";
    StyleSheetContainer s2;
    s2.LoadStyleSheetFromString(junk);
    SUCCEED();
}

TEST_F(DocumentTest, ShorthandsExpand) {
    Body(R"(<div id="a" style="margin: 1px 2px; padding: 3px; border: 2px #ff0000; border-radius: 1px 2px 3px 4px; background: #00ff00; flex: 2; overflow: auto hidden; gap: 4px 5px"/>)");
    Element* a = Get("a");
    auto f = [&](PropertyId id) { return a->GetProperty(id)->Get<float>(); };
    EXPECT_EQ(f(PropertyId::MarginTop), 1.f);
    EXPECT_EQ(f(PropertyId::MarginRight), 2.f);
    EXPECT_EQ(f(PropertyId::MarginBottom), 1.f);
    EXPECT_EQ(f(PropertyId::MarginLeft), 2.f);
    EXPECT_EQ(f(PropertyId::PaddingLeft), 3.f);
    EXPECT_EQ(f(PropertyId::BorderLeftWidth), 2.f);
    EXPECT_EQ(a->GetProperty(PropertyId::BorderTopColor)->Get<Colourb>(), Colourb(255, 0, 0, 255));
    EXPECT_EQ(f(PropertyId::BorderBottomRightRadius), 3.f);
    EXPECT_EQ(a->GetProperty(PropertyId::BackgroundColor)->Get<Colourb>(), Colourb(0, 255, 0, 255));
    EXPECT_EQ(f(PropertyId::FlexGrow), 2.f);
    EXPECT_EQ(f(PropertyId::FlexShrink), 1.f);
    EXPECT_EQ(*a->GetProperty(PropertyId::FlexBasis), Property(0.f, Unit::PERCENT));
    EXPECT_EQ(a->GetProperty(PropertyId::OverflowX)->Get<int>(), 2);
    EXPECT_EQ(a->GetProperty(PropertyId::OverflowY)->Get<int>(), 1);
    EXPECT_EQ(f(PropertyId::RowGap), 4.f);
    EXPECT_EQ(f(PropertyId::ColumnGap), 5.f);
}

TEST(PropertyTest, ComparedByValueAndUnit) {
    EXPECT_EQ(Property(10.f, Unit::DP), Property(10.f, Unit::DP));
    EXPECT_NE(Property(10.f, Unit::DP), Property(10.f, Unit::PX));
    EXPECT_NE(Property(10.f, Unit::DP), Property(11.f, Unit::DP));
    EXPECT_EQ(Property(1, Unit::KEYWORD), Property(1.f, Unit::KEYWORD));  // number forms agree
    Property a(10.f, Unit::DP, 5), b(10.f, Unit::DP, -1);
    EXPECT_EQ(a, b);  // specificity is not part of the value
    EXPECT_EQ(Property(Colourb(1, 2, 3, 4), Unit::COLOUR), Property(Colourb(1, 2, 3, 4), Unit::COLOUR));
    EXPECT_NE(Property(Colourb(1, 2, 3, 4), Unit::COLOUR), Property(Colourb(1, 2, 3, 5), Unit::COLOUR));
    auto t1 = Transform::MakeProperty({Transforms::Translate2D(0, -50, Unit::PERCENT)});
    auto t2 = Transform::MakeProperty({Transforms::Translate2D(0, -50, Unit::PERCENT)});
    auto t3 = Transform::MakeProperty({Transforms::Rotate2D(180)});
    EXPECT_EQ(t1, t2);
    EXPECT_NE(t1, t3);
    // Unit codes the host compares numerically.
    EXPECT_EQ(static_cast<int>(Unit::PERCENT), 32);
    EXPECT_EQ(static_cast<int>(Unit::PX), 64);
    EXPECT_EQ(static_cast<int>(Unit::DP), 128);
}

TEST(PropertyTest, ParsesUnitsAndKeywordOrders) {
    struct Case {
        const char* name;
        const char* value;
        Property expected;
    } cases[] = {
        {"width", "12dp", Property(12.f, Unit::DP)},
        {"width", "50%", Property(50.f, Unit::PERCENT)},
        {"width", "auto", Property(0, Unit::KEYWORD)},
        {"width", "3", Property(3.f, Unit::PX)},
        {"opacity", "0.5", Property(0.5f, Unit::NUMBER)},
        {"position", "absolute", Property(2, Unit::KEYWORD)},
        {"display", "flex", Property(5, Unit::KEYWORD)},
        {"display", "none", Property(0, Unit::KEYWORD)},
        {"flex-direction", "column", Property(2, Unit::KEYWORD)},
        {"justify-content", "space-evenly", Property(5, Unit::KEYWORD)},
        {"align-items", "stretch", Property(4, Unit::KEYWORD)},
        {"overflow-y", "scroll", Property(3, Unit::KEYWORD)},
        {"white-space", "pre-line", Property(4, Unit::KEYWORD)},
        {"drag", "clone", Property(4, Unit::KEYWORD)},
        {"tab-index", "auto", Property(1, Unit::KEYWORD)},
        {"font-weight", "bold", Property(700, Unit::KEYWORD)},
        {"font-weight", "400", Property(400, Unit::KEYWORD)},
        {"box-sizing", "border-box", Property(1, Unit::KEYWORD)},
        {"nav-left", "#target", Property(std::string("#target"), Unit::STRING)},
        {"nav-up", "vertical", Property(3, Unit::KEYWORD)},
        {"color", "#0F8", Property(Colourb(0, 255, 136, 255), Unit::COLOUR)},
        {"color", "rgba(255, 0, 0, 0.5)", Property(Colourb(255, 0, 0, 127), Unit::COLOUR)},
        {"font-family", "\"Exo 2\"", Property(std::string("Exo 2"), Unit::STRING)},
    };
    for (auto& c : cases) {
        PropertyDictionary d;
        ASSERT_TRUE(StyleSheetProperties::ParsePropertyDeclaration(d, c.name, c.value)) << c.name << ": " << c.value;
        const Property* p = d.GetProperty(StyleSheetProperties::GetPropertyId(c.name));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(*p, c.expected) << c.name << ": " << c.value << " gave " << p->ToString();
    }
    PropertyDictionary d;
    for (auto [n, v] : {std::pair{"width", "12qq"}, {"display", "grid"}, {"opacity", "1px"}, {"transform", "skew(1)"}, {"nope", "1"}})
        EXPECT_FALSE(StyleSheetProperties::ParsePropertyDeclaration(d, n, v)) << n;
    EXPECT_EQ(d.GetNumProperties(), 0u);
    // Navigation ids are consecutive in up, right, down, left order.
    EXPECT_EQ(static_cast<int>(PropertyId::NavRight), static_cast<int>(PropertyId::NavUp) + 1);
    EXPECT_EQ(static_cast<int>(PropertyId::NavLeft), static_cast<int>(PropertyId::NavUp) + 3);
}

TEST(PropertyTest, TransformParsing) {
    PropertyDictionary d;
    ASSERT_TRUE(StyleSheetProperties::ParsePropertyDeclaration(d, "transform", "translate(0, -50%) rotate(180deg) scale(1.1)"));
    TransformPtr t = d.GetProperty(PropertyId::Transform)->Get<TransformPtr>();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->GetNumPrimitives(), 3u);
    EXPECT_EQ(t->GetPrimitive(0).type, TransformPrimitive::Type::TRANSLATE2D);
    EXPECT_EQ(t->GetPrimitive(0).values[1], (NumericValue{-50, Unit::PERCENT}));
    EXPECT_EQ(t->GetPrimitive(1), Transforms::Rotate2D(180));
    EXPECT_EQ(t->GetPrimitive(2), Transforms::Scale2D(1.1f, 1.1f));
}

TEST_F(DocumentTest, InheritanceAndComputedValues) {
    context->SetDensityIndependentPixelRatio(2.0f);
    Sheet(R"(
        body { font-size: 10dp; color: #102030; line-height: 1.5; text-align: center; }
        .inner { font-size: 150%; }
        .pad { padding-left: 2em; width: 50dp; }
    )");
    Body(R"(<div id="outer" style="font-weight: bold; background-color: #ff0000"><div id="inner" class="inner pad"/></div>)");
    const ComputedValues& outer = Get("outer")->GetComputedValues();
    const ComputedValues& inner = Get("inner")->GetComputedValues();
    EXPECT_FLOAT_EQ(outer.font_size, 20.f);  // 10dp at ratio 2
    EXPECT_FLOAT_EQ(inner.font_size, 30.f);  // 150% of the parent's
    EXPECT_FLOAT_EQ(inner.line_height, 45.f);  // a multiplier inherits as a number
    EXPECT_EQ(inner.color, Colourb(0x10, 0x20, 0x30, 255));
    EXPECT_EQ(inner.font_weight, 700);
    EXPECT_EQ(inner.text_align, Style::TextAlign::Center);
    EXPECT_EQ(inner.background_color, Colourb(0, 0, 0, 0));  // not inherited
    EXPECT_FLOAT_EQ(inner.padding[3].value, 60.f);            // 2em of 30px
    EXPECT_FLOAT_EQ(inner.width.value, 100.f);
    // Specified values after inheritance keep their units.
    EXPECT_EQ(*Get("inner")->GetProperty(PropertyId::LineHeight), Property(1.5f, Unit::NUMBER));
    EXPECT_EQ(*Get("inner")->GetProperty(PropertyId::FontWeight), Property(700, Unit::KEYWORD));
}

TEST_F(DocumentTest, RelativeSizesInheritTheComputedLength) {
    // Each level's 2em is twice its parent's computed size; a child with no
    // size of its own inherits the parent's length, not its 2em again.
    Sheet(R"(
        body { font-size: 10px; }
        .big { font-size: 2em; }
        .spaced { letter-spacing: 0.5em; line-height: 150%; }
    )");
    Body(R"(<div id="a" class="big spaced"><div id="b"><div id="c"><div id="d" class="big"/></div></div></div>)");
    struct Case {
        const char* id;
        float font_size, letter_spacing, line_height;
    } cases[] = {
        {"a", 20, 10, 30},
        {"b", 20, 10, 30},
        {"c", 20, 10, 30},
        {"d", 40, 10, 30},
    };
    for (auto& c : cases) {
        const ComputedValues& cv = Get(c.id)->GetComputedValues();
        EXPECT_FLOAT_EQ(cv.font_size, c.font_size) << c.id;
        EXPECT_FLOAT_EQ(cv.letter_spacing, c.letter_spacing) << c.id;
        EXPECT_FLOAT_EQ(cv.line_height, c.line_height) << c.id;
    }
}

TEST_F(DocumentTest, UnitlessLineHeightFollowsEachFontSize) {
    Sheet("body { font-size: 10px; line-height: 2; } .big { font-size: 30px; }");
    Body(R"(<div id="a"><div id="b" class="big"/></div>)");
    EXPECT_FLOAT_EQ(Get("a")->GetComputedValues().line_height, 20);
    EXPECT_FLOAT_EQ(Get("b")->GetComputedValues().line_height, 60);
}
