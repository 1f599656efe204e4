#include "fixture.h"

using namespace veskui;
using fwtest::Probe;
using P = Rml::PropertyId;

namespace {

class ElementTest : public fwtest::UiTest {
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
    template <typename... A>
    Probe* probe(A&&... args) {
        return ctx.create_element<Probe>(std::forward<A>(args)...);
    }
    ContextId ctx;
    Document* root = nullptr;
};

TEST_F(ElementTest, NewElementsHaveBlockAndBorderBoxWrappersNothing) {
    Element* attached = ctx.create_element<Element>(root, 0u, "div", false);
    Element* detached = ctx.create_element<Element>(nullptr, 0u, "div", false);
    for (Element* e : {attached, detached}) {
        ASSERT_EQ(e->get_properties().count(P::Display), 1u);
        EXPECT_EQ(e->get_properties().at(P::Display).value.Get<int>(), 1);
        EXPECT_EQ(e->get_properties().at(P::BoxSizing).value.Get<int>(), 1);
        EXPECT_EQ(e->get_rml_element()->GetLocalProperty(P::Display)->value.Get<int>(), 1);
        EXPECT_EQ(e->get_rml_element()->GetLocalProperty(P::BoxSizing)->value.Get<int>(), 1);
    }
    EXPECT_EQ(detached->get_rml_element()->GetParentNode(), nullptr);
    Element wrapper(ResourceId{0}, attached->get_rml_element());
    EXPECT_TRUE(wrapper.get_properties().empty());
    EXPECT_TRUE(wrapper.is_shim());
}

TEST_F(ElementTest, ChildOfATextParentIsAttachedButNotListed) {
    Probe* label = probe(root, 0u, true);
    Element* icon = ctx.create_element<Element>(label, 0u, "span", false);
    EXPECT_EQ(icon->get_parent(), label);
    EXPECT_TRUE(label->get_children().empty());
    EXPECT_EQ(icon->get_rml_element()->GetParentNode(), label->get_rml_element());
    ResourceId icon_id = icon->get_resource_id();
    root->remove_child(label->get_resource_id(), true);
    // Still a live resource; destroying it later is safe even though the
    // engine dropped its element with the parent's.
    ctx.queue_element_update(icon_id);
    ctx.destroy_resource(icon);
}

TEST_F(ElementTest, NamedStylesEnableCountsAndApplyOrder) {
    Probe* e = probe(root, 0u);
    e->set_background_color(Color{1, 1, 1, 255});
    Style hover;
    hover.set_background_color(Color{2, 2, 2, 255});
    Style hover_disabled;
    hover_disabled.set_background_color(Color{3, 3, 3, 255});
    e->add_style(&hover, "hover");
    e->add_style(&hover_disabled, {"hover", "disabled"});
    auto bg = [&] { return e->get_rml_element()->GetLocalProperty(P::BackgroundColor)->value.Get<Rml::Colourb>().red; };

    e->set_style_enabled("hover", true);
    e->set_style_enabled("hover", true);
    EXPECT_EQ(bg(), 2);
    e->set_style_enabled("disabled", true);
    EXPECT_EQ(bg(), 3);  // the later registration wins
    e->set_style_enabled("hover", false);
    EXPECT_FALSE(e->is_style_enabled("hover"));
    EXPECT_EQ(bg(), 1);  // the element's own value comes back
    e->set_style_enabled("disabled", false);
    e->set_style_enabled("never", false);  // changes nothing
    EXPECT_EQ(bg(), 1);
}

TEST_F(ElementTest, StyleRegisteredUnderAnEnabledNameWaitsForTheNextApply) {
    Probe* e = probe(root, 0u);
    e->set_opacity(1);
    e->set_style_enabled("focus", true);
    Style focus;
    focus.set_opacity(0.5f);
    e->add_style(&focus, "focus");
    EXPECT_EQ(e->get_rml_element()->GetLocalProperty(P::Opacity)->value.Get<float>(), 1.0f);
    e->apply_styles();
    EXPECT_EQ(e->get_rml_element()->GetLocalProperty(P::Opacity)->value.Get<float>(), 0.5f);
}

TEST_F(ElementTest, EnablePropagation) {
    uint32_t enable = events(EventType::Enable);
    Probe* parent = probe(root, enable);
    Probe* child = probe(parent, enable);
    Probe* grandchild = probe(child, enable);
    parent->set_enabled(false);
    for (Probe* p : {parent, child, grandchild}) {
        ASSERT_EQ(p->count(EventType::Enable), 1u);
        EXPECT_FALSE(std::get<EventEnable>(p->seen.back().variant).active);
        EXPECT_TRUE(p->get_rml_element()->HasAttribute("disabled"));
        EXPECT_FALSE(p->is_enabled());
    }
    child->set_enabled(true);
    EXPECT_EQ(child->count(EventType::Enable), 1u);
    EXPECT_TRUE(child->is_disabled());
    parent->set_enabled(true);
    for (Probe* p : {parent, child, grandchild}) {
        EXPECT_EQ(p->count(EventType::Enable), 2u);
        EXPECT_TRUE(std::get<EventEnable>(p->seen.back().variant).active);
        EXPECT_FALSE(p->get_rml_element()->HasAttribute("disabled"));
    }
}

TEST_F(ElementTest, TextIsEscaped) {
    EXPECT_EQ(escape_text("a<b & \"c\"\n"), "a&lt;b &amp; &quot;c&quot;<br/>");
    EXPECT_EQ(escape_text("it's \xC3\xA9>"), "it's \xC3\xA9&gt;");
    Probe* label = probe(root, 0u, true);
    label->set_text("x<\n");
    Probe* box = probe(root, 0u, false);
    box->set_text("ignored");
    ctx.process_updates();
    EXPECT_EQ(label->get_rml_element()->GetNumChildren(), 2);  // text and a line break
    EXPECT_EQ(box->get_rml_element()->GetNumChildren(), 0);
}

// Text from a file on one line is shown as the messages quote it: each
// control character, separator and byte that is no UTF-8 as its escape; in
// a paragraph its line breaks (of any form) and tabs stay.
TEST(TextFromFiles, ControlCharactersShowAsTheirEscapesAndParagraphsKeepTheirLines) {
    const struct {
        std::string in, line, paragraph;
    } table[] = {
        {"Fast Mode", "Fast Mode", "Fast Mode"},
        {"two\nlines", "two\\nlines", "two\nlines"},
        {"tab\there\r\n", "tab\\there\\r\\n", "tab\there\n"},
        {"a\rb\r\nc", "a\\rb\\r\\nc", "a\nb\nc"},
        {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07", "nul\\x00bell\\x07"},
        {"del\x7F esc\x1B[31m", "del\\x7F esc\\x1B[31m", "del\\x7F esc\\x1B[31m"},
        {"c1 \xC2\x85 nel \xC2\x9F", "c1 \\u0085 nel \\u009F", "c1 \n nel \\u009F"},                   // U+0085, U+009F
        {"line\xE2\x80\xA8para\xE2\x80\xA9", "line\\u2028para\\u2029", "line\npara\n"},  // U+2028, U+2029
        {"kept \xC2\xA0 \xC3\xA9 \xE2\x80\xA6", "kept \xC2\xA0 \xC3\xA9 \xE2\x80\xA6",
         "kept \xC2\xA0 \xC3\xA9 \xE2\x80\xA6"},  // nbsp, é, …
        {"cut \xC2", "cut \\xC2", "cut \\xC2"},
        {"cut \xE2\x80", "cut \\xE2\\x80", "cut \\xE2\\x80"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(single_line_text(c.in), c.line) << c.line;
        EXPECT_EQ(paragraph_text(c.in), c.paragraph) << c.paragraph;
    }
}

TEST_F(ElementTest, EventMappingByPhase) {
    uint32_t all = events(EventType::Click, EventType::Focus, EventType::Hover, EventType::MouseButton);
    Probe* outer = probe(root, all);
    Probe* inner = probe(outer, all);
    Rml::Element* rml = inner->get_rml_element();
    // Bubbling focus and hover reach the ancestor only outside the target phase.
    rml->DispatchEvent("focus", {}, false, true);
    rml->DispatchEvent("mouseover", {}, false, true);
    rml->DispatchEvent("click", {{"mouse_x", 3.0f}, {"mouse_y", 4.0f}}, true, true);
    EXPECT_EQ(inner->count(EventType::Focus), 1u);
    EXPECT_EQ(inner->count(EventType::Hover), 1u);
    EXPECT_EQ(outer->count(EventType::Focus), 0u);
    EXPECT_EQ(outer->count(EventType::Hover), 0u);
    ASSERT_EQ(outer->count(EventType::Click), 1u);
    EXPECT_EQ(std::get<EventClick>(outer->seen.back().variant).x, 3.0f);

    struct Case {
        Rml::Dictionary params;
        const char* type;
        int button;  // -1: nothing comes
        bool pressed;
    } cases[] = {
        {{{"button", 3}}, "mousedown", -1, false},
        {{}, "mousedown", -1, false},
        {{{"button", 2}}, "mousedown", 2, true},
        {{{"button", 0}}, "mouseup", 0, false},
    };
    for (const Case& c : cases) {
        inner->seen.clear();
        rml->DispatchEvent(c.type, c.params, true, false);
        if (c.button < 0) {
            EXPECT_EQ(inner->count(EventType::MouseButton), 0u);
        } else {
            ASSERT_EQ(inner->count(EventType::MouseButton), 1u);
            auto mb = std::get<EventMouseButton>(inner->seen.back().variant);
            EXPECT_EQ(mb.button, c.button);
            EXPECT_EQ(mb.pressed, c.pressed);
        }
    }
    // The dispatch stepped out of the context and back in.
    EXPECT_EQ(get_current_context(), ctx);
}

TEST_F(ElementTest, KeysGiveNavigateAndMenuActions) {
    Probe* e = probe(root, events(EventType::Navigate, EventType::MenuAction));
    Rml::Element* rml = e->get_rml_element();
    rml->DispatchEvent("keydown", {{"key_identifier", int(Rml::Input::KI_LEFT)}}, true, false);
    ASSERT_EQ(e->count(EventType::Navigate), 1u);
    EXPECT_EQ(std::get<EventNavigate>(e->seen.back().variant).direction, NavDirection::Left);
    rml->DispatchEvent("keydown", {{"key_identifier", int(Rml::Input::KI_RETURN)}}, true, false);
    ASSERT_EQ(e->count(EventType::MenuAction), 1u);
    EXPECT_EQ(std::get<EventMenuAction>(e->seen.back().variant).action, MenuAction::Accept);
    e->seen.clear();
    e->navigation_answer = true;
    rml->DispatchEvent("keydown", {{"key_identifier", int(Rml::Input::KI_DOWN)}}, true, false);
    rml->DispatchEvent("keydown", {{"key_identifier", int(Rml::Input::KI_ESCAPE)}}, true, false);
    EXPECT_TRUE(e->seen.empty());
}

class GoneOnHover : public Element {
public:
    GoneOnHover(ResourceId id, Element* parent) : Element(id, parent, events(EventType::Hover), "div", false) {}
    void process_event(const Event& event) override {
        if (event.type == EventType::Hover) get_current_context().destroy_resource(this);
    }
};

TEST_F(ElementTest, AnElementMayDestroyItselfWhileItHandlesAnEvent) {
    auto* e = ctx.create_element<GoneOnHover>(root);
    e->enable_focus();
    engine->Update();
    ResourceId id = e->get_resource_id();
    // The engine element goes with the host element, in the middle of its dispatch.
    e->get_rml_element()->DispatchEvent("mouseover", {});
    EXPECT_EQ(ctx.get_document()->GetNumChildren(), 0);
    EXPECT_EQ(root->get_last_hovered(), nullptr);
    EXPECT_TRUE(root->get_children().empty());
    EXPECT_EXIT(ctx.queue_element_update(id), testing::ExitedWithCode(1), "");
}

TEST_F(ElementTest, ListenersAreAttachedOncePerKind) {
    Probe* e = probe(root, events(EventType::Click));
    e->set_events_enabled(events(EventType::Click));
    e->get_rml_element()->DispatchEvent("click", {});
    EXPECT_EQ(e->count(EventType::Click), 1u);
}

TEST_F(ElementTest, ExternalCallbacksAreQueuedOncePerEvent) {
    QueuedCallback drained;
    while (try_dequeue_ui_callback(drained)) {
    }
    Probe* e = probe(root, events(EventType::Click));
    e->add_callback(UICallback{{1, 2, 3}});
    e->add_callback(UICallback{{4, 5, 6}});
    e->get_rml_element()->DispatchEvent("click", {});
    std::vector<uint32_t> first_words;
    while (try_dequeue_ui_callback(drained)) {
        EXPECT_EQ(drained.resource, e->get_resource_id());
        EXPECT_EQ(drained.event.type, EventType::Click);
        first_words.push_back(drained.callback.words[0]);
    }
    EXPECT_EQ(first_words, (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(e->count(EventType::Click), 1u);
}

TEST_F(ElementTest, FocusRecordAndHoverNotesReachTheRootDocument) {
    ctx.get_document()->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
    Probe* a = probe(root, events(EventType::Focus, EventType::Hover));
    Probe* plain = probe(root, events(EventType::Hover));
    a->enable_focus();
    engine->Update();
    a->get_rml_element()->DispatchEvent("mouseover", {});
    plain->get_rml_element()->DispatchEvent("mouseover", {});
    EXPECT_EQ(root->get_last_hovered(), a);  // the plain one is not tabbable
    ASSERT_TRUE(a->focus());
    EXPECT_TRUE(root->is_focus_record_pending());
    EXPECT_EQ(root->get_last_focused(), nullptr);
    ctx.process_updates();
    EXPECT_EQ(root->get_last_focused(), a);
    EXPECT_EQ(ctx.get_last_focused_element(), a);
    EXPECT_FALSE(root->is_focus_record_pending());
    EXPECT_EQ(ctx.get_focused_element(), a);
    root->remove_child(a->get_resource_id(), true);
    EXPECT_EQ(root->get_last_focused(), nullptr);
    EXPECT_EQ(root->get_last_hovered(), nullptr);
}

TEST_F(ElementTest, VisibilityStateAndTabbableDescendants) {
    Probe* box = probe(root, 0u);
    Probe* tabbable = probe(box, 0u);
    tabbable->enable_focus();
    Probe* focus_only = probe(box, 0u);
    focus_only->set_focusable(true);
    Probe* nested = probe(focus_only, 0u);
    nested->enable_focus();
    Probe* hidden = probe(box, 0u);
    hidden->enable_focus();
    hidden->hide();
    engine->Update();
    EXPECT_EQ(tabbable->get_visibility_state(), 1);
    EXPECT_EQ(focus_only->get_visibility_state(), 0);
    EXPECT_EQ(hidden->get_visibility_state(), 2);
    box->set_enabled(false);
    EXPECT_EQ(tabbable->get_visibility_state(), 1);  // disabled by an ancestor only
    tabbable->set_enabled(false);
    EXPECT_EQ(tabbable->get_visibility_state(), 2);
    tabbable->set_enabled(true);
    box->set_enabled(true);

    Probe* out = probe(root, 0u);
    box->collect_tabbable_descendants(out);
    EXPECT_EQ(out->get_navigation_children(), (std::vector<Element*>{tabbable, nested}));
}

TEST_F(ElementTest, NavigationContainersRegisterWithTheNearestAndRebuild) {
    Probe* column = probe(root, 0u);
    column->set_as_navigation_container(NavigationType::Vertical);
    EXPECT_EQ(root->get_navigation_children(), (std::vector<Element*>{column}));
    Probe* a = probe(column, 0u);
    a->enable_focus();
    Probe* empty_row = probe(column, 0u);
    empty_row->set_as_navigation_container(NavigationType::Horizontal);
    Probe* b = probe(column, 0u);
    b->enable_focus();
    EXPECT_EQ(empty_row->find_navigation_container(), column);
    engine->Update();
    root->get_navigation_children().clear();
    root->rebuild_navigation_children(root, nullptr);
    EXPECT_EQ(root->get_navigation_children(), (std::vector<Element*>{column}));
    EXPECT_EQ(column->get_navigation_children(), (std::vector<Element*>{a, b}));
}

TEST_F(ElementTest, SetParentMovesTheElement) {
    Probe* from = probe(root, 0u);
    Probe* to = probe(root, 0u);
    Probe* moved = probe(from, 0u);
    moved->set_parent(to);
    EXPECT_TRUE(from->get_children().empty());
    EXPECT_EQ(to->get_children(), (std::vector<Element*>{moved}));
    EXPECT_EQ(moved->get_rml_element()->GetParentNode(), to->get_rml_element());
    EXPECT_EQ(from->get_rml_element()->GetNumChildren(), 0);
}

TEST_F(ElementTest, ChildByTag) {
    Probe* box = probe(root, 0u);
    ctx.create_element<Element>(box, 0u, "span", false);
    Element* p = ctx.create_element<Element>(box, 0u, "p", false);
    {
        Element found = box->get_child_by_tag("p");
        EXPECT_EQ(found.get_rml_element(), p->get_rml_element());
    }
    EXPECT_EQ(box->get_rml_element()->GetNumChildren(), 2);
    EXPECT_THROW(box->get_child_by_tag("img"), std::runtime_error);
}

} // namespace
