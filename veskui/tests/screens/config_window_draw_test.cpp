// The configuration window drawn on lavapipe through the UI hooks: opened
// over the launcher, it shows the general tab's options page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../framework/draw_hook_frame.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_modal.h"
#include "framework/ui_program.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_render_interface_impl.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "framework/ui_typography.h"
#include "screens/ui_config.h"
#include "screens/ui_options_page.h"
#include "vesk/game.h"
#include "vesk/runtime.h"
#include "vulkan_fixture.h"

namespace {

using namespace cresk;

class ConfigWindowDraw : public test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (IsSkipped()) return;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(VESKUI_ASSETS_DIR).parent_path());
        char t[] = "/tmp/vd_config_draw_XXXXXX";
        dir = mkdtemp(t);
        vesk::set_app_data_dir(dir);
        veskui::programconfig::set_program_name("vdvesk test");
        vesk::game_status.store(0);
        veskui::config::detail::reset_registry();
        veskui::config::GeneralTabOptions rows;
        rows.rumble_strength = true;
        veskui::config::create_general_tab(rows, "General");
        veskui::config::create_graphics_tab("Graphics");
        veskui::config::create_controls_tab("Controls");
        veskui::config::create_sound_tab("Sound");
        veskui::config::create_mods_tab("Mods");
        veskui::config::finalize();
    }
    void TearDown() override {
        if (veskui::get_ui_state() != nullptr) veskui::deinit_hook();
        veskui::register_primary_font("", "");
        if (!previous.empty()) std::filesystem::current_path(previous);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        VulkanTest::TearDown();
    }
    std::filesystem::path previous;
    std::filesystem::path dir;
};

TEST_F(ConfigWindowDraw, TheOpenedWindowShowsTheGeneralTab) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());

    constexpr uint32_t w = 480, h = 270;
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    const auto draw_frame = [&] { return hook_frame.draw(); };
    const auto launcher = draw_frame();
    veskui::config::open_modal();
    draw_frame();  // the tab's page is built on the modal's first update
    const auto shown = draw_frame();

    veskui::TabbedModal* modal = veskui::config::get_modal();
    EXPECT_TRUE(veskui::is_context_shown(veskui::config::get_modal_context()));
    EXPECT_EQ(modal->get_current_tab(), 0);
    EXPECT_EQ(modal->get_built_tab(), 0);
    ASSERT_EQ(modal->get_body()->get_children().size(), 1u);
    auto* page = dynamic_cast<veskui::ConfigPageOptionsMenu*>(modal->get_body()->get_children()[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->get_option_elements().size(), 4u) << "debug_mode, rumble, deadzone, background input";
    EXPECT_EQ(page->get_option_elements()[0]->get_display(), veskui::Display::None) << "debug_mode is hidden";

    // The window covers the launcher: most pixels changed, and the page's
    // text draws light pixels inside the frame.
    size_t changed = 0;
    size_t light = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        changed += shown[i] != launcher[i];
        light += ((shown[i] >> 8) & 0xFF) > 0xA0 && (shown[i] & 0xFF) > 0xA0;
    }
    EXPECT_GT(changed, shown.size() / 2);
    EXPECT_GT(light, 100u);
}

// The modal's tab bar as laid out: each tab's label box and the header's
// right-hand icons.
struct TabBar {
    float height = 0;
    std::vector<std::pair<float, float>> labels;  // left, right
    float icons_left = 1e9f;
};

TabBar read_tab_bar(veskui::TabbedModal* modal) {
    TabBar bar;
    bar.height = modal->get_header()->get_rml_element()->GetOffsetHeight();
    for (veskui::Tab* tab : modal->get_tab_set()->get_tabs()) {
        Rml::Element* label = tab->get_children().at(0)->get_rml_element();
        bar.labels.emplace_back(label->GetAbsoluteLeft(), label->GetAbsoluteLeft() + label->GetOffsetWidth());
    }
    for (veskui::Element* icon : modal->get_header()->right->get_children()) {
        Rml::Element* e = icon->get_rml_element();
        if (e->GetOffsetWidth() > 0) bar.icons_left = std::min(bar.icons_left, e->GetAbsoluteLeft());
    }
    return bar;
}

void select(const char* id) {
    veskui::ContextId c = veskui::config::get_modal_context();
    c.open();
    veskui::config::select_tab(id);
    c.close();
}

TEST_F(ConfigWindowDraw, TheTabBarKeepsItsHeightFromTabToTab) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    // A short window: every page but the first overflows the body.
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, 640, 360);
    hook_frame.draw();
    veskui::config::open_modal();
    veskui::TabbedModal* modal = veskui::config::get_modal();
    std::vector<float> heights;
    for (const char* id : {"general", "graphics", "controls", "general"}) {
        select(id);
        hook_frame.draw();  // the page is built on the next update
        hook_frame.draw();
        heights.push_back(read_tab_bar(modal).height);
        // The page scrolls inside the window rather than running out of it.
        Rml::Element* body = modal->get_body()->get_rml_element();
        Rml::Element* frame = modal->get_frame()->get_rml_element();
        EXPECT_LE(body->GetAbsoluteTop() + body->GetOffsetHeight(), frame->GetAbsoluteTop() + frame->GetOffsetHeight() + 0.5f)
            << id;
    }
    EXPECT_GT(heights[0], 15.0f);
    for (size_t i = 1; i < heights.size(); ++i) EXPECT_FLOAT_EQ(heights[i], heights[0]) << i;
}

TEST_F(ConfigWindowDraw, NoTabLabelOverlapsInANarrowWindow) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{700, 900}, {1280, 720}, {480, 640}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
        hook_frame.draw();
        if (!veskui::is_context_shown(veskui::config::get_modal_context())) veskui::config::open_modal();
        hook_frame.draw();
        hook_frame.draw();
        const TabBar bar = read_tab_bar(veskui::config::get_modal());
        ASSERT_GE(bar.labels.size(), 5u);
        for (size_t i = 0; i + 1 < bar.labels.size(); ++i) {
            EXPECT_GT(bar.labels[i].second, bar.labels[i].first) << i;
            EXPECT_LE(bar.labels[i].second, bar.labels[i + 1].first + 0.5f) << "label " << i << " runs into the next";
        }
        EXPECT_LE(bar.labels.back().second, bar.icons_left + 0.5f) << "the last label runs into the icons";
        EXPECT_LE(bar.icons_left, float(w));
    }
}

} // namespace
