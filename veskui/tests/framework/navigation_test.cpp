#include "fixture.h"

#include "framework/ui_containers.h"
#include "framework/ui_navigation.h"

using namespace veskui;

namespace {

class NavigationTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ctx = create_context_with_document();
        ctx.open();
        root = ctx.get_root_element();
        ctx.get_document()->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
    }
    void TearDown() override {
        try_close_current_context();
        UiTest::TearDown();
    }

    Element* cell(Element* parent, float w = 100, float h = 20) {
        Element* e = ctx.create_element<Element>(parent, 0u, "div", false);
        e->enable_focus();
        e->set_width(w, Unit::Px);
        e->set_height(h, Unit::Px);
        return e;
    }
    Container* box(Element* parent, NavigationType type, FlexDirection direction) {
        Container* c = ctx.create_element<Container>(parent, direction, JustifyContent::FlexStart, 0u);
        c->set_as_navigation_container(type);
        return c;
    }
    Container* column(Element* parent, NavigationType type = NavigationType::Vertical) { return box(parent, type, FlexDirection::Column); }
    Container* row(Element* parent, NavigationType type = NavigationType::Horizontal) { return box(parent, type, FlexDirection::Row); }

    // Presses a key with `from` focused; true when navigation consumed it.
    bool press(Element* from, Rml::Input::KeyIdentifier key) {
        engine->Update();
        EXPECT_TRUE(from->focus());
        return !engine->ProcessKeyDown(key, 0);
    }
    Element* focused() { return ctx.get_focused_element(); }

    ContextId ctx;
    Document* root = nullptr;
};

TEST_F(NavigationTest, EdgesOfTheTopLevelColumnAreConsumedAndFocusStays) {
    Element* a = cell(root);
    Element* b = cell(root);
    Element* c = cell(root);
    EXPECT_TRUE(press(c, Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), c);
    EXPECT_TRUE(press(c, Rml::Input::KI_LEFT));
    EXPECT_EQ(focused(), c);
    EXPECT_TRUE(press(b, Rml::Input::KI_RIGHT));
    EXPECT_EQ(focused(), b);
    EXPECT_TRUE(press(c, Rml::Input::KI_UP));
    EXPECT_EQ(focused(), b);
    EXPECT_TRUE(press(a, Rml::Input::KI_UP));
    EXPECT_EQ(focused(), a);
}

TEST_F(NavigationTest, DownOnTheLastEntryOfAColumnInARowClimbsPastTheRow) {
    Container* outer = column(root);
    Container* r = row(outer);
    Container* left = column(r);
    Element* a1 = cell(left);
    Element* a2 = cell(left);
    Container* right = column(r);
    Element* b1 = cell(right);
    Element* x = cell(outer);
    EXPECT_TRUE(press(a1, Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), a2);
    EXPECT_TRUE(press(a2, Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), x);
    EXPECT_TRUE(root->is_focus_record_pending());
    EXPECT_TRUE(press(x, Rml::Input::KI_DOWN));  // no enclosing column has more: the Document's edge
    EXPECT_EQ(focused(), x);
    EXPECT_TRUE(press(a1, Rml::Input::KI_RIGHT));
    EXPECT_EQ(focused(), b1);
    // Up into the row: both columns touch x, so the earlier one, entered from
    // its bottom.
    EXPECT_TRUE(press(x, Rml::Input::KI_UP));
    EXPECT_EQ(focused(), a2);
}

TEST_F(NavigationTest, WrappingColumnGoesRoundBothWays) {
    Container* list = column(root);
    list->set_nav_wrapping(true);
    Element* w1 = cell(list);
    cell(list);
    Element* w3 = cell(list);
    EXPECT_TRUE(press(w3, Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), w1);
    EXPECT_TRUE(press(w1, Rml::Input::KI_UP));
    EXPECT_EQ(focused(), w3);
}

TEST_F(NavigationTest, GridKeepsTheColumnClampsItAndNeverWraps) {
    Container* grid = column(root, NavigationType::GridVertical);
    grid->set_nav_wrapping(true);  // grid types never wrap
    std::vector<std::vector<Element*>> rows;
    for (int n : {3, 2, 3}) {
        Container* r = row(grid, NavigationType::GridHorizontal);
        rows.emplace_back();
        for (int i = 0; i < n; ++i) rows.back().push_back(cell(r));
    }
    Element* after = cell(root);
    EXPECT_TRUE(press(rows[0][2], Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), rows[1][1]);  // the shorter row's last entry
    EXPECT_TRUE(press(rows[1][1], Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), rows[2][1]);
    EXPECT_TRUE(press(rows[0][1], Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), rows[1][1]);
    EXPECT_TRUE(press(rows[2][2], Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), after);  // out of the grid
    EXPECT_TRUE(press(rows[0][0], Rml::Input::KI_UP));
    EXPECT_EQ(focused(), rows[0][0]);  // the Document's edge, no wrap
}

TEST_F(NavigationTest, EnteringAContainerAcrossItsAxisPrefersPrimaryFocusElseNearest) {
    Container* r = row(root);
    Element* o = cell(r);
    o->set_margin_top(40, Unit::Px);
    Container* v = column(r);
    v->set_margin_left(100, Unit::Px);
    Element* v1 = cell(v);
    Element* v2 = cell(v);
    Element* v3 = cell(v);
    (void)v1;
    // o spans y 40..60; v1 0..20, v2 20..40, v3 40..60. The distance takes the
    // nearer of the two edge gaps on either axis: v2's top-to-bottom gap is 0.
    EXPECT_TRUE(press(o, Rml::Input::KI_RIGHT));
    EXPECT_EQ(focused(), v2);
    EXPECT_TRUE(press(v2, Rml::Input::KI_LEFT));
    EXPECT_EQ(focused(), o);
    v3->set_as_primary_focus(true);
    EXPECT_TRUE(press(o, Rml::Input::KI_RIGHT));
    EXPECT_EQ(focused(), v3);
}

TEST_F(NavigationTest, EnteringARowAlongItsAxisStartsAtTheNearEnd) {
    Container* outer = row(root);
    Element* x = cell(outer, 50);
    Container* inner = row(outer);
    Element* y1 = cell(inner, 50);
    Element* y2 = cell(inner, 50);
    Element* z = cell(outer, 50);
    EXPECT_TRUE(press(x, Rml::Input::KI_RIGHT));
    EXPECT_EQ(focused(), y1);
    EXPECT_TRUE(press(z, Rml::Input::KI_LEFT));
    EXPECT_EQ(focused(), y2);
    EXPECT_TRUE(press(y2, Rml::Input::KI_RIGHT));
    EXPECT_EQ(focused(), z);
}

TEST_F(NavigationTest, SpatialSearchTiesAndOverlap) {
    Element* area = ctx.create_element<Element>(root, 0u, "div", false);
    area->set_as_navigation_container(NavigationType::Spatial);
    area->set_position(Position::Relative);
    area->set_width(400, Unit::Px);
    area->set_height(200, Unit::Px);
    auto at = [&](float x, float y) {
        Element* e = cell(area, 20, 20);
        e->set_position(Position::Absolute);
        e->set_left(x, Unit::Px);
        e->set_top(y, Unit::Px);
        return e;
    };
    Element* o = at(100, 0);
    Element* far = at(200, 40);      // primary 20, secondary 80
    Element* left_tie = at(40, 40);  // primary 20, secondary 40
    Element* right_tie = at(160, 40);
    Element* overlap = at(130, 10);  // overlaps o vertically: not below it
    (void)far;
    (void)right_tie;
    EXPECT_TRUE(press(o, Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), left_tie);  // smaller secondary, and earlier among equals
    EXPECT_TRUE(press(o, Rml::Input::KI_RIGHT));
    EXPECT_EQ(focused(), overlap);   // wholly to the right: 130 >= 120

    // The search itself, on the same rectangles.
    NavigationQuery down;
    ASSERT_TRUE(navigation_query_for_key(Rml::Input::KI_DOWN, down));
    down.origin = o;
    EXPECT_EQ(find_spatial_neighbour(down, o, {far, right_tie, left_tie}), right_tie);
    EXPECT_EQ(find_spatial_neighbour(down, o, {overlap}), nullptr);
    EXPECT_EQ(find_spatial_neighbour(down, o, {}), nullptr);
}

TEST_F(NavigationTest, ContainersWithNothingToVisitAreSkipped) {
    Element* a = cell(root);
    Container* empty = column(root);
    Element* hidden = cell(empty);
    hidden->hide();
    Element* disabled = cell(empty);
    disabled->set_enabled(false);
    Element* plain = ctx.create_element<Element>(empty, 0u, "div", false);
    plain->set_height(20, Unit::Px);
    Element* b = cell(root);
    EXPECT_TRUE(press(a, Rml::Input::KI_DOWN));
    EXPECT_EQ(focused(), b);
    EXPECT_EQ(root->get_navigation_children(), (std::vector<Element*>{a, b}));
}

TEST_F(NavigationTest, WithoutFocusTheKeyBecomesANavigateEvent) {
    cell(root);
    QueuedCallback drained;
    while (try_dequeue_ui_callback(drained)) {
    }
    root->add_callback(UICallback{{7, 0, 0}});
    engine->Update();
    EXPECT_TRUE(engine->ProcessKeyDown(Rml::Input::KI_DOWN, 0));
    ASSERT_TRUE(try_dequeue_ui_callback(drained));
    EXPECT_EQ(drained.event.type, EventType::Navigate);
    EXPECT_EQ(std::get<EventNavigate>(drained.event.variant).direction, NavDirection::Down);
}

TEST_F(NavigationTest, AMissingNavChildIsCaughtAndTheKeyIsNotConsumed) {
    Container* list = column(root);
    Element* wrapper = ctx.create_element<Element>(list, 0u, "div", false);
    Element* f = cell(wrapper);
    engine->Update();
    ASSERT_TRUE(f->focus());
    wrapper->set_enabled(false);  // f keeps the engine's focus
    engine->Update();

    NavigationQuery query;
    ASSERT_TRUE(navigation_query_for_key(Rml::Input::KI_DOWN, query));
    query.origin = f;
    root->get_navigation_children().clear();
    root->rebuild_navigation_children(root, f);
    try {
        find_navigation_target(query, f);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "This should never ever ever happen. Element not found in its parent's nav children.");
    }

    Rml::Event event(f->get_rml_element(), Rml::EventId::Keydown, "keydown", {{"key_identifier", int(Rml::Input::KI_DOWN)}}, true);
    event.SetPhase(Rml::EventPhase::Bubble);
    EXPECT_FALSE(root->handle_navigation(event));
    EXPECT_TRUE(event.IsPropagating());
}

TEST_F(NavigationTest, OnlyBubblingArrowKeydownsAreLookedAt) {
    Element* a = cell(root);
    cell(root);
    engine->Update();
    ASSERT_TRUE(a->focus());
    Rml::Event target(a->get_rml_element(), Rml::EventId::Keydown, "keydown", {{"key_identifier", int(Rml::Input::KI_DOWN)}}, true);
    target.SetPhase(Rml::EventPhase::Target);
    EXPECT_FALSE(root->handle_navigation(target));
    Rml::Event other(a->get_rml_element(), Rml::EventId::Keydown, "keydown", {{"key_identifier", int(Rml::Input::KI_TAB)}}, true);
    other.SetPhase(Rml::EventPhase::Bubble);
    EXPECT_FALSE(root->handle_navigation(other));
    EXPECT_EQ(focused(), a);
}

TEST_F(NavigationTest, TabOrderWalksForwardBackwardAndWraps) {
    Element* a = cell(root);
    Element* group = ctx.create_element<Element>(root, 0u, "div", false);
    Element* b = cell(group);
    Element* skipped = cell(group);
    skipped->set_focusable(false);
    Element* c = cell(root);
    c->set_tab_index_none();
    Element* d = cell(c);  // inside a focusable but untabbed element
    engine->Update();
    auto rml = [](Element* e) { return e->get_rml_element(); };
    EXPECT_EQ(find_next_tab_element(rml(a), true), rml(b));
    EXPECT_EQ(find_next_tab_element(rml(b), true), rml(d));
    EXPECT_EQ(find_next_tab_element(rml(d), true), rml(a));  // wraps; the document is not tabbable
    EXPECT_EQ(find_next_tab_element(rml(b), false), rml(a));
    EXPECT_EQ(find_next_tab_element(rml(a), false), rml(d));
    EXPECT_EQ(search_tab_subtree(rml(group), false), rml(b));
    EXPECT_EQ(search_tab_subtree(rml(skipped), true), nullptr);
}

} // namespace
