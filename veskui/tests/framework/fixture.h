// A UI state with an engine context, torn down after each test so that every
// test starts with a fresh context map.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "framework/ui_program.h"
#include "framework/ui_context.h"
#include "framework/ui_document.h"
#include "framework/ui_element.h"
#include "framework/ui_state.h"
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
    }

    TestSystem system;
    Rml::Context* engine = nullptr;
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
