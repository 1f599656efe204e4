#include "fixture.h"

#include <string>
#include <vector>

using namespace Rml;
using uitest::DocumentTest;

namespace {

struct ChangeLog : EventListener {
    void ProcessEvent(Event& e) override {
        values.push_back(e.GetParameter<String>("value", "?"));
        attribute = e.GetTargetElement()->GetAttribute<String>("value", "");
    }
    std::vector<String> values;
    String attribute;
};

class ClipboardSystem : public uitest::TestSystem {
public:
    void SetClipboardText(const String& t) override { clip = t; }
    void GetClipboardText(String& t) override { t = clip; }
    String clip;
};

}  // namespace

class ControlsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        SetSystemInterface(&clipboard);
        Sheet("body { width: 100%; height: 100%; } div, input, select { display: block; height: 20px; }");
    }
    void TearDown() override {
        DocumentTest::TearDown();
        SetSystemInterface(nullptr);
    }
    void Key(Input::KeyIdentifier k, int mods = 0) { context->ProcessKeyDown(k, mods); }
    ClipboardSystem clipboard;
};

TEST_F(ControlsTest, TextInputEditing) {
    Body(R"X(<input id="i" type="text"/>)X");
    auto* in = dynamic_cast<ElementFormControlInput*>(Get("i"));
    ASSERT_NE(in, nullptr);
    ChangeLog changes;
    in->AddEventListener("change", &changes);
    ASSERT_TRUE(in->Focus());
    context->ProcessTextInput("hello");
    context->ProcessTextInput(" wörld");
    EXPECT_EQ(in->GetValue(), "hello wörld");
    EXPECT_EQ(changes.values.back(), "hello wörld");
    EXPECT_EQ(changes.attribute, "hello wörld");
    Key(Input::KI_BACK);  // removes the whole last character
    EXPECT_EQ(in->GetValue(), "hello wörl");
    Key(Input::KI_HOME);
    Key(Input::KI_DELETE);
    EXPECT_EQ(in->GetValue(), "ello wörl");
    // Left over the two-byte character moves by one character.
    Key(Input::KI_END);
    Key(Input::KI_LEFT);
    Key(Input::KI_LEFT);
    Key(Input::KI_LEFT);
    EXPECT_EQ(in->GetCaretIndex(), 6u);
    context->ProcessTextInput("_");
    EXPECT_EQ(in->GetValue(), "ello w_örl");
    // Control characters and broken UTF-8 never reach the value.
    context->ProcessTextInput("\x01\n\xff");
    EXPECT_EQ(in->GetValue(), "ello w_\xEF\xBF\xBDörl");
    // Setting the value from the program sends no change.
    size_t before = changes.values.size();
    in->SetValue("abc");
    EXPECT_EQ(changes.values.size(), before);
    EXPECT_EQ(in->GetAttribute<String>("value", ""), "abc");
    in->SetAttribute("value", String("xyz"));
    EXPECT_EQ(in->GetValue(), "xyz");
    EXPECT_EQ(in->GetTextElement()->GetText(), "xyz");
}

TEST_F(ControlsTest, SelectionAndClipboard) {
    Body(R"X(<input id="i" type="text" value="one two"/>)X");
    auto* in = dynamic_cast<ElementFormControlInput*>(Get("i"));
    in->Focus();
    Key(Input::KI_END);
    for (int k = 0; k < 3; ++k) Key(Input::KI_LEFT, Input::KM_SHIFT);
    EXPECT_EQ(in->GetSelectedText(), "two");
    Key(Input::KI_C, Input::KM_CTRL);
    EXPECT_EQ(clipboard.clip, "two");
    context->ProcessTextInput("2");  // typing replaces the selection
    EXPECT_EQ(in->GetValue(), "one 2");
    Key(Input::KI_A, Input::KM_CTRL);
    EXPECT_EQ(in->GetSelectedText(), "one 2");
    Key(Input::KI_X, Input::KM_CTRL);
    EXPECT_EQ(in->GetValue(), "");
    EXPECT_EQ(clipboard.clip, "one 2");
    clipboard.clip = "pasted\nline";
    Key(Input::KI_V, Input::KM_CTRL);
    EXPECT_EQ(in->GetValue(), "pastedline");
    in->SetSelectionRange(1, 3);
    Key(Input::KI_LEFT);  // collapses to the start
    EXPECT_EQ(in->GetCaretIndex(), 1u);
}

TEST_F(ControlsTest, PasswordIsMasked) {
    Body(R"X(<input id="p" type="password"/>)X");
    auto* in = dynamic_cast<ElementFormControlInput*>(Get("p"));
    ChangeLog changes;
    in->AddEventListener("change", &changes);
    in->Focus();
    context->ProcessTextInput("sécret");
    EXPECT_EQ(in->GetValue(), "sécret");
    EXPECT_EQ(changes.values.back(), "sécret");     // callbacks see the real text
    EXPECT_EQ(in->GetTextElement()->GetText(), "******");  // one mask per character
    Key(Input::KI_A, Input::KM_CTRL);
    clipboard.clip = "untouched";
    Key(Input::KI_C, Input::KM_CTRL);
    EXPECT_EQ(clipboard.clip, "untouched");  // a password is not copied
}

TEST_F(ControlsTest, SelectOptionsAndChange) {
    Body(R"X(<select id="s" style="width: 200px"><option value="a">Alpha</option><option value="b">Beta</option><option value="b">Beta again</option></select>)X");
    auto* sel = dynamic_cast<ElementFormControlSelect*>(Get("s"));
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->GetNumOptions(), 3);
    EXPECT_EQ(sel->GetNumChildren(), 0);  // options live in the list box
    Element* value = nullptr;
    for (int i = 0; i < sel->GetNumChildren(true); ++i)
        if (sel->GetChild(i)->GetTagName() == "selectvalue") value = sel->GetChild(i);
    ASSERT_NE(value, nullptr);
    ChangeLog changes;
    sel->AddEventListener("change", &changes);
    sel->SetValue("a");
    EXPECT_TRUE(changes.values.empty());  // programmatic choices send nothing
    EXPECT_EQ(sel->GetAttribute<String>("value", ""), "a");
    EXPECT_EQ(value->GetInnerRML(), "Alpha");

    // Click opens the list; :checked marks the shown value while it is open.
    sel->Focus();
    sel->Click();
    EXPECT_TRUE(sel->IsSelectBoxVisible());
    EXPECT_TRUE(value->IsPseudoClassSet("checked"));
    context->Update();
    Element* beta = sel->GetOption(1);
    EXPECT_TRUE(beta->IsVisible(true));
    beta->Click();
    EXPECT_FALSE(sel->IsSelectBoxVisible());
    EXPECT_FALSE(value->IsPseudoClassSet("checked"));
    EXPECT_EQ(changes.values, (std::vector<String>{"b"}));
    EXPECT_EQ(changes.attribute, "b");
    EXPECT_EQ(value->GetInnerRML(), "Beta");
    EXPECT_EQ(sel->GetSelection(), 1);

    // Keyboard: Return opens, Down moves, Return chooses.
    sel->Focus();
    Key(Input::KI_RETURN);
    EXPECT_TRUE(sel->IsSelectBoxVisible());
    Key(Input::KI_DOWN);
    Key(Input::KI_RETURN);
    EXPECT_FALSE(sel->IsSelectBoxVisible());
    EXPECT_EQ(sel->GetSelection(), 2);
    EXPECT_EQ(changes.values.size(), 2u);
    EXPECT_EQ(changes.values.back(), "b");
    // Losing focus closes the list.
    sel->Click();
    EXPECT_TRUE(sel->IsSelectBoxVisible());
    document->Focus();
    context->Update();
    EXPECT_FALSE(sel->IsSelectBoxVisible());
}

TEST_F(ControlsTest, MarkupAttributesAreSetBeforeInsertion) {
    // The select chooses its marked option as the option joins it, so the
    // attribute must already be there.
    Body(R"X(<select id="s"><option value="a">Alpha</option><option value="b" selected>Beta</option><option value="c">Gamma</option></select>)X");
    auto* sel = dynamic_cast<ElementFormControlSelect*>(Get("s"));
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->GetSelection(), 1);
    EXPECT_EQ(sel->GetAttribute<String>("value", ""), "b");
    Element* value = nullptr;
    for (int i = 0; i < sel->GetNumChildren(true); ++i)
        if (sel->GetChild(i)->GetTagName() == "selectvalue") value = sel->GetChild(i);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetInnerRML(), "Beta");
}

namespace {

// Records the attributes an element kind sees when it joins its parent.
struct SeenAtInsertion : Element {
    using Element::Element;
    void OnChildAdd(Element* child) override {
        if (child->GetParentNode() == this) seen.push_back(child->GetAttribute<String>("data-x", "<none>"));
    }
    std::vector<String> seen;
};

struct SeenInstancer : ElementInstancer {
    ElementPtr InstanceElement(Element*, const String& tag, const XMLAttributes& attributes) override {
        auto it = attributes.find("data-x");
        given.push_back(it == attributes.end() ? String("<none>") : it->second.Get<String>());
        return std::make_unique<SeenAtInsertion>(tag);
    }
    std::vector<String> given;
};

}  // namespace

TEST_F(ControlsTest, InstancersAndOnChildAddSeeMarkupAttributes) {
    SeenInstancer inst;
    Factory::RegisterElementInstancer("seen", &inst);
    Body(R"X(<seen id="p" data-x="outer"><seen data-x="one"/><seen data-x="two"/></seen>)X");
    EXPECT_EQ(inst.given, (std::vector<String>{"outer", "one", "two"}));
    auto* parent = dynamic_cast<SeenAtInsertion*>(Get("p"));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->seen, (std::vector<String>{"one", "two"}));
}

TEST_F(ControlsTest, MousePlacesTheCaretAndSelects) {
    // Without a font face every character is half the font size wide: 6 px.
    Body(R"X(<input id="in" type="text" value="hello world"/><input id="pw" type="password" value="sécret"/>)X");
    auto* in = dynamic_cast<ElementFormControlInput*>(Get("in"));
    ASSERT_NE(in, nullptr);
    auto press = [&](int x, int y, int mods = 0) {
        context->ProcessMouseMove(x, y, 0);
        context->ProcessMouseButtonDown(0, mods);
    };
    auto selection = [&](ElementFormControlInput* e) {
        size_t b, en;
        e->GetSelection(b, en);
        return std::make_pair(b, en);
    };
    struct Case {
        int x;
        size_t caret;
    } cases[] = {{0, 0}, {2, 0}, {4, 1}, {14, 2}, {16, 3}, {200, 11}};
    for (auto& c : cases) {
        press(c.x, 5);
        context->ProcessMouseButtonUp(0, 0);
        clipboard.now += 1;  // no double clicks
        EXPECT_EQ(in->GetCaretIndex(), c.caret) << c.x;
        EXPECT_EQ(selection(in), std::make_pair(c.caret, c.caret)) << c.x;
    }
    EXPECT_EQ(context->GetFocusElement(), in);
    // Dragging selects from the press to the mouse, either way.
    press(16, 5);
    context->ProcessMouseMove(40, 5, 0);
    EXPECT_EQ(selection(in), std::make_pair(size_t(3), size_t(7)));
    EXPECT_EQ(in->GetSelectedText(), "lo w");
    context->ProcessMouseMove(4, 5, 0);
    EXPECT_EQ(selection(in), std::make_pair(size_t(1), size_t(3)));
    context->ProcessMouseButtonUp(0, 0);
    context->ProcessMouseMove(60, 5, 0);  // released: no change
    EXPECT_EQ(selection(in), std::make_pair(size_t(1), size_t(3)));
    clipboard.now += 1;
    // Shift extends from the anchor, where the drag began.
    press(50, 5, Input::KM_SHIFT);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(in->GetSelectedText(), "lo wo");
    clipboard.now += 1;
    // A double click takes the word.
    press(45, 5);
    context->ProcessMouseButtonUp(0, 0);
    press(45, 5);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(in->GetSelectedText(), "world");
    // Typing replaces the selection made by the mouse.
    context->ProcessTextInput("there");
    EXPECT_EQ(in->GetValue(), "hello there");
    clipboard.now += 1;

    // A password's characters are masks; the caret still lands between the
    // value's characters (é is two bytes).
    auto* pw = dynamic_cast<ElementFormControlInput*>(Get("pw"));
    press(13, 25);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(pw->GetCaretIndex(), 3u);
}
