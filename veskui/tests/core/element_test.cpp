#include "fixture.h"

using namespace Rml;
using uitest::DocumentTest;

namespace {

// A tag with its own element class, as a host registers one.
class ColouredElement : public Element {
public:
    explicit ColouredElement(const String& tag) : Element(tag) { SetProperty(PropertyId::Display, Property(2, Unit::KEYWORD)); }
    void OnAttributeChange(const ElementAttributes& changed) override {
        Element::OnAttributeChange(changed);
        if (changed.count("success")) SetProperty(PropertyId::Color, Property(Colourb(40, 238, 32, 255), Unit::COLOUR));
        ++changes;
    }
    int changes = 0;
};

}  // namespace

TEST_F(DocumentTest, TreeOwnershipAndIndices) {
    ElementPtr a = document->CreateElement("div");
    a->SetId("a");
    Element* ra = document->AppendChild(std::move(a));
    EXPECT_EQ(ra->GetParentNode(), document);
    EXPECT_EQ(ra->GetOwnerDocument(), document);
    EXPECT_EQ(ra->GetContext(), context);
    Element* b = ra->AppendChild(document->CreateElement("span"));
    Element* c = ra->AppendChild(document->CreateElement("p"));
    Element* extra = ra->AppendChild(document->CreateElement("scrollbarvertical"), false);
    Element* first = ra->InsertBefore(document->CreateElement("em"), b);
    EXPECT_EQ(ra->GetNumChildren(), 3);
    EXPECT_EQ(ra->GetNumChildren(true), 4);
    EXPECT_EQ(ra->GetChild(0), first);
    EXPECT_EQ(ra->GetChild(1), b);
    EXPECT_EQ(ra->GetChild(2), c);
    EXPECT_EQ(ra->GetChild(3), extra);
    EXPECT_EQ(ra->GetLastChild(), c);
    EXPECT_EQ(b->GetNextSibling(), c);
    EXPECT_EQ(c->GetNextSibling(), nullptr);
    EXPECT_EQ(document->GetElementById("a"), ra);

    ElementPtr taken = ra->RemoveChild(b);
    ASSERT_EQ(taken.get(), b);
    EXPECT_EQ(b->GetParentNode(), nullptr);
    EXPECT_EQ(b->GetOwnerDocument(), nullptr);
    EXPECT_EQ(ra->GetNumChildren(), 2);
    EXPECT_EQ(ra->RemoveChild(b), nullptr);  // not a child any more
    // Moving a child by appending it elsewhere.
    Element* moved = document->AppendChild(std::move(taken));
    EXPECT_EQ(moved->GetParentNode(), document);
    c->AppendChild(ra->RemoveChild(first));
    EXPECT_EQ(first->GetParentNode(), c);
}

TEST_F(DocumentTest, AttributesAndClasses) {
    Element* e = document->AppendChild(document->CreateElement("div"));
    e->SetAttribute("value", String("abc"));
    e->SetAttribute("disabled", true);
    e->SetClassNames("one two");
    EXPECT_EQ(e->GetAttribute<String>("value", ""), "abc");
    EXPECT_TRUE(e->HasAttribute("disabled"));
    EXPECT_TRUE(e->IsPseudoClassSet("disabled"));
    EXPECT_TRUE(e->IsClassSet("two"));
    e->SetClass("two", false);
    e->SetClass("three", true);
    EXPECT_EQ(e->GetClassNames(), "one three");
    e->RemoveAttribute("disabled");
    EXPECT_FALSE(e->IsPseudoClassSet("disabled"));
    EXPECT_EQ(e->GetAttribute<int>("missing", 7), 7);
}

TEST_F(DocumentTest, InnerMarkup) {
    Element* e = document->AppendChild(document->CreateElement("div"));
    e->SetInnerRML("a &lt;b&gt; &amp; &quot;c&quot;<br/>line <b>bold</b> <em>it</em> <strong>s</strong>");
    ASSERT_EQ(e->GetNumChildren(), 8);
    auto* t0 = dynamic_cast<ElementText*>(e->GetChild(0));
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(t0->GetText(), "a <b> & \"c\"");
    EXPECT_EQ(e->GetChild(1)->GetTagName(), "br");
    EXPECT_EQ(e->GetChild(3)->GetTagName(), "b");
    EXPECT_EQ(e->GetChild(3)->GetComputedValues().font_weight, 700);
    EXPECT_EQ(e->GetChild(5)->GetComputedValues().font_style, Style::FontStyle::Italic);
    EXPECT_EQ(e->GetChild(7)->GetComputedValues().font_weight, 700);
    // Serialised back with the entities.
    EXPECT_EQ(e->GetInnerRML().rfind("a &lt;b&gt; &amp; &quot;c&quot;<br/>line <b>", 0), 0u) << e->GetInnerRML();
}

TEST_F(DocumentTest, CustomElementInstancer) {
    ElementInstancerGeneric<ColouredElement> instancer;
    Factory::RegisterElementInstancer("vesk-color", &instancer);
    Element* e = document->AppendChild(document->CreateElement("div"));
    e->SetInnerRML("plain <vesk-color success>green</vesk-color>");
    auto* c = dynamic_cast<ColouredElement*>(e->GetChild(1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetComputedValues().display, Style::Display::Inline);
    EXPECT_EQ(c->GetComputedValues().color, Colourb(40, 238, 32, 255));
    EXPECT_EQ(c->GetChild(0)->GetComputedValues().color, Colourb(40, 238, 32, 255));  // text inherits
}

TEST_F(DocumentTest, MalformedMarkupIsHarmless) {
    Element* e = document->AppendChild(document->CreateElement("div"));
    const char* inputs[] = {
        "<b>unclosed",
        "</i>stray end<b>x</em></b>",
        "<<<>>> & &; &bogus; &#xZZ; &#99999999;",
        "<div a=\"unterminated>text",
        "<!-- open comment",
        "\xff\xfe\xc3 broken utf-8 \xe2\x82",
        "<a b='1' c=2 d/>tail",
        "&#0;&#xD800;",
    };
    for (const char* in : inputs) {
        e->SetInnerRML(in);
        context->Update();
        EXPECT_GE(e->GetNumChildren(), 0) << in;
    }
    e->SetInnerRML("<b>unclosed");
    ASSERT_EQ(e->GetNumChildren(), 1);
    EXPECT_EQ(e->GetChild(0)->GetTagName(), "b");
    e->SetInnerRML("1 < 2 and 3 > 2");
    ASSERT_EQ(e->GetNumChildren(), 1);
    EXPECT_EQ(static_cast<ElementText*>(e->GetChild(0))->GetText(), "1 < 2 and 3 > 2");
    // Deep nesting is flattened instead of recursing without end.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<span>";
    e->SetInnerRML(deep);
    context->Update();
    SUCCEED();
}

TEST_F(DocumentTest, TextFlowsIntoLines) {
    // No font is loaded: every character advances half the font size.
    Sheet("div { display: block; font-size: 10px; line-height: 20px; }");
    Body(R"(<div id="t" style="width: 55px">aaaa bbbb cc<br/>d</div><div id="c" style="width: 100px; text-align: center">xx</div>)");
    Element* t = Get("t");
    EXPECT_FLOAT_EQ(t->GetOffsetHeight(), 60.f);  // "aaaa bbbb" / "cc" / "d"
    auto* text = t->GetChild(0);
    ASSERT_EQ(text->text_lines_.size(), 2u);
    EXPECT_EQ(text->text_lines_[0].text, "aaaa bbbb");
    EXPECT_FLOAT_EQ(text->text_lines_[0].width, 45.f);
    EXPECT_EQ(text->text_lines_[1].text, "cc");
    EXPECT_FLOAT_EQ(text->text_lines_[1].position.y, 20.f);
    Element* c = Get("c")->GetChild(0);
    EXPECT_FLOAT_EQ(c->GetAbsoluteLeft(), 45.f);
}

TEST_F(DocumentTest, ListenersThatDieAreDropped) {
    struct Counter : EventListener {
        void ProcessEvent(Event&) override { ++count; }
        int count = 0;
    };
    Element* e = document->AppendChild(document->CreateElement("div"));
    auto l = std::make_unique<Counter>();
    e->AddEventListener("click", l.get());
    e->Click();
    EXPECT_EQ(l->count, 1);
    l.reset();
    e->Click();  // no call into freed memory
    SUCCEED();
}
