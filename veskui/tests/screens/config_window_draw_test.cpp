// The configuration window drawn on lavapipe through the UI hooks: opened
// over the launcher, it shows the general tab's options page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../framework/draw_hook_frame.h"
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

} // namespace
