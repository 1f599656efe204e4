// A UI state with an engine context, torn down after each test so that every
// test starts with a fresh context map.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ui_program.h"
#include "framework/ui_context.h"
#include "framework/ui_document.h"
#include "framework/ui_element.h"
#include "framework/ui_state.h"
#include "framework/ui_style.h"
#include "nuvoline/time.h"
#include "rml/core.h"

namespace fwtest {

class TestSystem : public Rml::SystemInterface {
public:
    double GetElapsedTime() override { return 0; }
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        veskui::programconfig::set_program_name("vdvesk test");
        // An error box would wait for a click under a display (death tests
        // included): errors go to standard error only.
        boxes_before = veskui::error_boxes_enabled();
        veskui::set_error_boxes_enabled(false);
        // One an earlier test left for the window would open over its frames.
        veskui::discard_window_error_messages();
        Rml::SetSystemInterface(&system);
        Rml::Initialise();
        auto state = std::make_unique<veskui::UiState>();
        state->context = Rml::CreateContext("main", {800, 600});
        engine = state->context;
        veskui::set_ui_state(std::move(state));
    }
    void TearDown() override {
        veskui::try_close_current_context();
        veskui::destroy_all_contexts();
        veskui::set_ui_state(nullptr);
        Rml::Shutdown();
        veskui::set_error_boxes_enabled(boxes_before);
    }

    TestSystem system;
    Rml::Context* engine = nullptr;
    bool boxes_before = true;
};

// Error boxes on, each one's text kept instead of shown, for the life of the
// object; then as they were.
class CaughtErrorBoxes {
public:
    CaughtErrorBoxes() : boxes_before(veskui::error_boxes_enabled()) {
        veskui::set_error_boxes_enabled(true);
        veskui::set_error_box_presenter([this](const std::string&, const std::string& text) {
            texts.push_back(text);
            return true;
        });
    }
    ~CaughtErrorBoxes() {
        veskui::set_error_box_presenter(nullptr);
        veskui::set_error_boxes_enabled(boxes_before);
    }
    CaughtErrorBoxes(const CaughtErrorBoxes&) = delete;
    CaughtErrorBoxes& operator=(const CaughtErrorBoxes&) = delete;

    std::vector<std::string> texts;

private:
    bool boxes_before;
};

// A context with an open document on a clock the test sets, and readers of
// the style properties widgets put on their elements.
class WidgetTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        now() = 0;
        nuvoline::set_time_source([] { return now(); });
        ctx = veskui::create_context_with_document();
        ctx.open();
        root = ctx.get_root_element();
    }
    void TearDown() override {
        nuvoline::set_time_source(nullptr);
        veskui::try_close_current_context();
        UiTest::TearDown();
    }
    static int64_t& now() {
        static int64_t nanos = 0;
        return nanos;
    }
    static void set_ms(int64_t ms) { now() = ms * 1000000; }
    static const Rml::Property* local(veskui::Element* e, Rml::PropertyId id) {
        return e->get_rml_element()->GetLocalProperty(id);
    }
    static float length(veskui::Element* e, Rml::PropertyId id) {
        const Rml::Property* p = local(e, id);
        EXPECT_NE(p, nullptr);
        return p ? p->value.Get<float>() : -1.0f;
    }
    static Rml::Colourb colour(veskui::Element* e, Rml::PropertyId id) {
        const Rml::Property* p = local(e, id);
        EXPECT_NE(p, nullptr);
        return p ? p->value.Get<Rml::Colourb>() : Rml::Colourb();
    }
    static Rml::Colourb rml(veskui::Color c) { return Rml::Colourb(c.r, c.g, c.b, c.a); }
    static Rml::Colourb theme(veskui::ThemeColor c, int alpha = -1) { return rml(veskui::resolve_theme_color(c, alpha)); }

    veskui::ContextId ctx;
    veskui::Document* root = nullptr;
};

// An element that records what reaches it.
class Probe : public veskui::Element {
public:
    Probe(veskui::ResourceId id, veskui::Element* parent, uint32_t mask, bool can_set_text = false)
        : Element(id, parent, mask, "div", can_set_text) {}
    void process_event(const veskui::Event& event) override { seen.push_back(event); }
    bool handle_navigation(Rml::Event&) override { return navigation_answer; }
    std::string_view get_type_name() override { return "Probe"; }

    size_t count(veskui::EventType type) const {
        size_t n = 0;
        for (const auto& e : seen) n += e.type == type;
        return n;
    }

    std::vector<veskui::Event> seen;
    bool navigation_answer = false;
};

} // namespace fwtest
