// The init, draw and deinit hooks on lavapipe: the UI state is built on the
// device, the launcher draws over the frame, and everything goes again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "draw_hook_frame.h"
#include "framework/ui_program.h"
#include "framework/ui_typography.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_render_interface_impl.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "screens/ui_config.h"
#include "screens/ui_launcher.h"
#include "vesk/runtime.h"
#include "vesk/game.h"
#include "vesk_test_paths.h"
#include "vulkan_fixture.h"

namespace {

using namespace cresk;

class UiHooks : public test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (IsSkipped()) return;
        previous = std::filesystem::current_path();
        // The assets folder is looked up relative to the working folder.
        std::filesystem::current_path(std::filesystem::path(VESKUI_ASSETS_DIR).parent_path());
        veskui::programconfig::set_program_name("vdvesk test");
        vesk::game_status.store(0);
        veskui::discard_window_error_messages();  // a waiting one would come up over the launcher
        // The screens build the configuration window from loaded groups,
        // in a data folder of this test's own.
        std::string t = (std::filesystem::temp_directory_path() / "vd_ui_hooks_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        veskui::config::detail::reset_registry();
        veskui::config::finalize();
    }
    void TearDown() override {
        if (veskui::get_ui_state() != nullptr) veskui::deinit_hook();
        vesk::game_status.store(0);  // a case's game ends with it
        veskui::register_primary_font("", "");
        if (!previous.empty()) std::filesystem::current_path(previous);
        if (!dir.empty()) {
            veskui::config::detail::reset_registry();
            vesk::set_app_data_dir(previous_dir);
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
        VulkanTest::TearDown();
    }
    std::filesystem::path previous;
    std::filesystem::path dir;
    std::filesystem::path previous_dir;
};

TEST_F(UiHooks, WithoutAPrimaryFontTheInitHookThrowsAndLeavesNoState) {
    veskui::register_primary_font("", "");
    try {
        veskui::init_hook(renderInterface.get(), device.get());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No primary font was registered with veskui::register_primary_font");
    }
    EXPECT_EQ(veskui::get_ui_state(), nullptr);
    EXPECT_FALSE(veskui::any_shown_context_captures_input());
}

TEST_F(UiHooks, TheLauncherDrawsOverTheFrameUntilTheDeinitHook) {
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    veskui::init_hook(renderInterface.get(), device.get());
    veskui::UiState* state = veskui::get_ui_state();
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->context, nullptr);
    EXPECT_EQ(state->context->GetName(), "main");
    ASSERT_NE(state->render_interface, nullptr);
    ASSERT_NE(state->render_interface->get_impl(), nullptr);
    EXPECT_EQ(Rml::GetRenderInterface(), state->render_interface->get_rml_interface());
    EXPECT_TRUE(state->shown.empty());

    constexpr uint32_t w = 320, h = 180;
    fwtest::DrawHookFrame hook_frame(device.get(), queue.get(), [this](RenderCommandList* l) { execute(l); }, w, h);
    const auto draw_frame = [&] { return hook_frame.draw(); };
    const auto frame = draw_frame();
    EXPECT_TRUE(veskui::is_context_shown(veskui::get_launcher_context()));
    // The launcher's backdrop covers the red frame; its title and options differ from it.
    const veskui::Color bg = veskui::get_theme_color(veskui::ThemeColor::Background1);
    const uint32_t backdrop = 0xFF000000u | uint32_t(bg.r) << 16 | uint32_t(bg.g) << 8 | bg.b;  // B, G, R, A
    EXPECT_EQ(frame[(h - 2) * w + (w - 2)], backdrop);
    size_t drawn = 0;
    for (uint32_t p : frame) drawn += p != backdrop;
    EXPECT_GT(drawn, 50u) << "the program name and the options are drawn";
    EXPECT_EQ(state->context->GetDimensions(), Rml::Vector2i(w, h));

    veskui::hide_all_contexts();
    vesk::game_status.store(1);
    const auto empty = draw_frame();
    EXPECT_EQ(empty[w * h / 2], 0xFFFF0000u) << "nothing shown: the frame stays as it was";

    veskui::deinit_hook();
    EXPECT_EQ(veskui::get_ui_state(), nullptr);
    EXPECT_EQ(Rml::GetRenderInterface(), nullptr);
    veskui::draw_hook(nullptr, hook_frame.get_framebuffer());  // no state: nothing happens
}

} // namespace
