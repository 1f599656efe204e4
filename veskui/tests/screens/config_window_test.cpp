// The configuration window: tab registry, apply-or-discard prompts, and the
// general, graphics, controls and mods tabs.
#include "../framework/fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "framework/ui_containers.h"
#include "framework/ui_shown_contexts.h"
#include "nuvoline/renderer.h"
#include "screens/ui_config.h"
#include "screens/ui_config_option.h"
#include "screens/ui_options_page.h"
#include "framework/ui_radio.h"
#include "screens/ui_prompt.h"
#include "vesk/runtime.h"

using namespace veskui;
namespace fs = std::filesystem;
using vesk::config::Config;
using vesk::config::OptionValue;

namespace {

class ConfigWindow : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        std::string t = (std::filesystem::temp_directory_path() / "vd_config_window_XXXXXX").string();
        dir = mkdtemp(t.data());
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        config::detail::reset_registry();
        init_prompt_context();
    }
    void TearDown() override {
        UiTest::TearDown();
        vesk::set_app_data_dir(previous_dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void register_program_tabs() {
        config::GeneralTabOptions rows;
        rows.rumble_strength = true;
        config::create_general_tab(rows, "General");
        config::create_graphics_tab("Graphics");
        config::create_controls_tab("Controls");
        config::create_sound_tab("Sound");
        config::create_mods_tab("Mods");
    }
    TabbedModal* build() {
        config::finalize();
        config::init_modal();
        return config::get_modal();
    }
    bool prompt_shown() { return is_context_shown(get_prompt_parts().context); }
    std::string prompt_header() {
        ContextId c = get_prompt_parts().context;
        c.open();
        c.process_updates();
        std::string text = get_prompt_parts().header->get_rml_element()->GetInnerRML();
        c.close();
        return text;
    }
    fs::path dir;
    fs::path previous_dir;
};

TEST_F(ConfigWindow, TabsKeepTheirOrderOfRegistrationAndSelectTabFindsThemById) {
    register_program_tabs();
    std::vector<std::string> ids;
    for (const auto& tab : config::get_tabs()) ids.push_back(tab.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"general", "graphics", "controls", "sound", "mods"}));
    EXPECT_THROW(config::get_modal_context(), std::runtime_error);
    TabbedModal* modal = build();
    config::open_modal();
    EXPECT_EQ(modal->get_current_tab(), 0);
    ContextId c = config::get_modal_context();
    c.open();
    config::select_tab("graphics");
    EXPECT_EQ(modal->get_current_tab(), 1);
    config::select_tab("no such tab");
    EXPECT_EQ(modal->get_current_tab(), 1);
    c.close();
}

TEST_F(ConfigWindow, WrongOrderAndUnknownIdsThrowTheirMessages) {
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([] { config::get_general_config(); }),
              "General config has not been created yet. Call create_general_tab() first.");
    EXPECT_EQ(message([] { config::get_graphics_config(); }),
              "Graphics config has not been created yet. Call create_graphics_tab() first.");
    EXPECT_EQ(message([] { config::get_main_volume(); }),
              "sound config has not been created yet. Call create_sound_tab() first.");
    EXPECT_EQ(message([] { config::init_modal(); }),
              "Configurations have not been loaded. Call veskui::config::finalize() first.");
    EXPECT_EQ(message([] { config::select_tab("general"); }),
              "No tab with ID 'general' has been added to the config modal.");
    register_program_tabs();
    EXPECT_EQ(message([] { config::get_config("cheats"); }), "Could not find config with ID 'cheats'.");
    build();
    EXPECT_EQ(message([] { config::finalize(); }), "Configurations have already been loaded.");
    EXPECT_EQ(message([] { config::init_modal(); }), "Config modal has already been initialized.");
}

TEST_F(ConfigWindow, FreshGroupsHoldTheirDefaults) {
    register_program_tabs();
    build();
    std::vector<std::string> ids;
    for (const auto& def : config::get_general_config().schema().options) ids.push_back(def.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"debug_mode", "rumble_strength", "joystick_deadzone", "background_input_mode"}));
    EXPECT_FALSE(config::has_mouse_sensitivity());
    EXPECT_TRUE(config::has_rumble_strength());
    EXPECT_EQ(config::get_rumble_strength(), 25.0);
    EXPECT_EQ(config::get_joystick_deadzone(), 5.0);
    EXPECT_TRUE(config::get_background_input_mode());
    EXPECT_FALSE(config::get_debug_mode());
    EXPECT_TRUE(config::get_general_config().option_by_id("debug_mode").hidden);
    EXPECT_EQ(config::get_main_volume(), 100.0);
    config::get_general_config().assign_value("background_input_mode", OptionValue(uint32_t{0}));
    EXPECT_FALSE(config::get_background_input_mode());

    const nuvoline::renderer::GraphicsConfig g = nuvoline::renderer::current_graphics_config();
    EXPECT_FALSE(g.developer_mode);
    EXPECT_EQ((std::vector<int32_t>{g.res_option, g.wm_option, g.hr_option, g.api_option, g.ar_option, g.msaa_option,
                                    g.rr_option, g.hpfb_option, g.rr_manual_value, g.ds_option}),
              (std::vector<int32_t>{2, 0, 1, 0, 1, 1, 1, 2, 60, 0}));
}

TEST_F(ConfigWindow, AStoredDeadZoneOutsideItsRangeGivesTheDefault) {
    // Clamped to 100 % it would swallow every stick movement.
    std::ofstream(dir / "general.json") << R"({"joystick_deadzone": 1e308, "rumble_strength": 60})";
    register_program_tabs();
    build();
    EXPECT_EQ(config::get_joystick_deadzone(), 5.0);
    EXPECT_EQ(config::get_rumble_strength(), 60.0);
}

TEST_F(ConfigWindow, LeavingATabWithPendingEditsAsksAndStays) {
    register_program_tabs();
    TabbedModal* modal = build();
    config::open_modal();  // a tab is left from the open window only
    ContextId c = config::get_modal_context();
    c.open();
    config::select_tab("graphics");
    c.close();
    Config& graphics = config::get_graphics_config();
    const fs::path file = dir / "graphics.json";
    fs::remove(file);

    // Apply: saved, the user stays on the tab.
    graphics.assign_value("res_option", OptionValue(uint32_t{0}));
    c.open();
    config::select_tab("general");
    c.close();
    EXPECT_EQ(modal->get_current_tab(), 1);
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(prompt_header(), "Graphics options have unapplied changes.");
    prompt_confirm_pressed();
    EXPECT_FALSE(prompt_shown());
    EXPECT_FALSE(graphics.has_pending_edits());
    EXPECT_EQ(std::get<uint32_t>(graphics.current_value("res_option")), 0u);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(modal->get_current_tab(), 1);

    // Discard: the applied value comes back.
    graphics.assign_value("res_option", OptionValue(uint32_t{1}));
    c.open();
    config::select_tab("general");
    c.close();
    prompt_cancel_pressed();
    EXPECT_FALSE(graphics.has_pending_edits());
    EXPECT_EQ(std::get<uint32_t>(graphics.pending_value("res_option")), 0u);
    EXPECT_EQ(modal->get_current_tab(), 1);

    // Nothing pending: the tab is left without a prompt and without a write.
    fs::remove(file);
    c.open();
    config::select_tab("general");
    c.close();
    EXPECT_FALSE(prompt_shown());
    EXPECT_EQ(modal->get_current_tab(), 0);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ConfigWindow, ClosingWithPendingEditsClosesAfterEitherChoice) {
    register_program_tabs();
    TabbedModal* modal = build();
    for (bool apply : {true, false}) {
        config::open_modal();
        ContextId c = config::get_modal_context();
        c.open();
        config::select_tab("graphics");
        c.close();
        config::get_graphics_config().assign_value("ar_option", OptionValue(uint32_t{apply ? 0u : 1u}));
        EXPECT_FALSE(modal->close());
        EXPECT_TRUE(modal->is_open());
        ASSERT_TRUE(prompt_shown());
        apply ? prompt_confirm_pressed() : prompt_cancel_pressed();
        EXPECT_FALSE(modal->is_open()) << apply;
        EXPECT_FALSE(is_context_shown(c));
        EXPECT_FALSE(config::get_graphics_config().has_pending_edits());
    }
}

TEST_F(ConfigWindow, GroupsWithoutConfirmationAndTheControlsTabSaveWhenLeft) {
    register_program_tabs();
    TabbedModal* modal = build();
    config::open_modal();
    fs::remove(dir / "general.json");
    fs::remove(dir / "controls.json");
    ContextId c = config::get_modal_context();
    c.open();
    config::select_tab("controls");
    c.close();
    EXPECT_TRUE(fs::exists(dir / "general.json")) << "saved although nothing changed";
    EXPECT_FALSE(fs::exists(dir / "controls.json")) << "entering the controls tab writes nothing";
    c.open();
    config::select_tab("mods");
    c.close();
    EXPECT_TRUE(fs::exists(dir / "controls.json"));
    EXPECT_TRUE(modal->close()) << "the mods tab asks nothing";
    EXPECT_FALSE(prompt_shown());
}

// ds_option is a bare number in the file.
TEST_F(ConfigWindow, DownsamplingIsStoredAsANumber) {
    const struct {
        const char* stored;
        uint32_t expected;
    } cases[] = {{"4", 4}, {"2.7", 2}, {"true", 1}, {"\"4x\"", 0}, {"null", 0},
                 // Numbers that are not a choice keep the default.
                 {"1e300", 0}, {"-1e300", 0}, {"2147483647", 0}, {"1000000", 0}, {"4294967298", 0},
                 {"18446744073709551615", 0}, {"-2", 0}, {"3", 0}, {"4.9", 4}, {"5", 0}, {"-0.5", 0}};
    for (const auto& row : cases) {
        config::detail::reset_registry();
        std::ofstream(dir / "graphics.json") << std::string(R"({"ds_option": )") + row.stored + "}";
        config::create_graphics_tab("Graphics");
        config::finalize();
        EXPECT_EQ(std::get<uint32_t>(config::get_graphics_config().current_value("ds_option")), row.expected)
            << row.stored;
    }
    Config& graphics = config::get_graphics_config();
    graphics.assign_value("res_option", OptionValue(uint32_t{0}));
    graphics.assign_value("ds_option", OptionValue(uint32_t{4}));
    ASSERT_TRUE(graphics.commit_and_write());
    const nlohmann::json written = nlohmann::json::parse(std::ifstream(dir / "graphics.json"));
    const nlohmann::json& values = written.contains("ds_option") ? written : written.at("options");
    EXPECT_TRUE(values.at("ds_option").is_number_unsigned());
    EXPECT_EQ(values.at("ds_option").get<uint32_t>(), 4u);
    EXPECT_EQ(nuvoline::renderer::current_graphics_config().ds_option, 4);
}

// What a bad stored value hands the renderer at start-up.
TEST_F(ConfigWindow, OutOfRangeDownsamplingReachesTheRendererAsOff) {
    for (const char* stored : {"2147483647", "1000000", "1e300"}) {
        config::detail::reset_registry();
        std::ofstream(dir / "graphics.json") << std::string(R"({"res_option": "Original2x", "ds_option": )") + stored +
                                                    "}";
        config::create_graphics_tab("Graphics");
        config::finalize();
        const nuvoline::renderer::GraphicsConfig applied = nuvoline::renderer::current_graphics_config();
        EXPECT_EQ(applied.res_option, 1) << stored;
        EXPECT_EQ(applied.ds_option, 0) << stored;
    }
}

TEST_F(ConfigWindow, DownsamplingNoteFollowsThePendingValues) {
    config::create_graphics_tab("Graphics");
    std::ofstream(dir / "graphics.json") << R"({"res_option": "Auto", "ds_option": 4})";
    config::finalize();
    Config& graphics = config::get_graphics_config();
    const size_t ds = graphics.index_of("ds_option");
    EXPECT_TRUE(graphics.option_greyed(ds)) << "Auto resolution";
    EXPECT_EQ(graphics.option_note(ds), "Downsampling is not available at auto resolution");
    const struct {
        uint32_t res, ds;
        const char* note;
    } cases[] = {
        {2, 0, "Downsampling is not available at auto resolution"},
        {1, 4, "Rendered in 4K and scaled to 480p"},   {1, 2, "Rendered in 960p and scaled to 480p"},
        {1, 0, ""},
        {0, 2, "Rendered in 480p and scaled to 240p"}, {0, 0, ""},
        {0, 4, "Rendered in 960p and scaled to 240p"},
    };
    for (const auto& row : cases) {
        graphics.assign_value("res_option", OptionValue(row.res));
        graphics.assign_value("ds_option", OptionValue(row.ds));
        EXPECT_EQ(graphics.option_note(ds), row.note) << row.res << " " << row.ds;
        EXPECT_EQ(graphics.option_greyed(ds), row.res == 2);
    }
    EXPECT_TRUE(graphics.has_pending_edits()) << "the note followed edits that are still pending";
}

TEST_F(ConfigWindow, ManualFramerateShowsOnlyForManual) {
    config::create_graphics_tab("Graphics");
    std::ofstream(dir / "graphics.json") << R"({"rr_manual_value": 59.9})";
    config::finalize();
    Config& graphics = config::get_graphics_config();
    const size_t manual = graphics.index_of("rr_manual_value");
    EXPECT_TRUE(graphics.option_concealed(manual));
    graphics.assign_value("rr_option", OptionValue(uint32_t{2}));
    EXPECT_FALSE(graphics.option_concealed(manual));
    EXPECT_EQ(nuvoline::renderer::current_graphics_config().rr_manual_value, 59);
}

TEST_F(ConfigWindow, MultisamplingGreysWhatTheDeviceCannotDo) {
    config::create_graphics_tab("Graphics");
    config::finalize();
    Config& graphics = config::get_graphics_config();
    const size_t msaa = graphics.index_of("msaa_option");
    // No renderer has set up here: the highest level is 0.
    config::set_msaa_availability(true);
    EXPECT_FALSE(graphics.enum_value_greyed(msaa, 0));
    EXPECT_TRUE(graphics.enum_value_greyed(msaa, 1));
    EXPECT_TRUE(graphics.enum_value_greyed(msaa, 2));
    EXPECT_FALSE(graphics.option_greyed(msaa));
    config::set_msaa_availability(false);
    EXPECT_TRUE(graphics.option_greyed(msaa));
    EXPECT_EQ(graphics.option_note(msaa), "Not available (missing sample positions support)");
    EXPECT_EQ(std::get<uint32_t>(graphics.current_value("msaa_option")), 1u) << "the stored value stays";
}

TEST_F(ConfigWindow, RefreshRateDescriptionNamesTheDetectedRate) {
    config::create_graphics_tab("Graphics");
    config::finalize();
    Config& graphics = config::get_graphics_config();
    const std::string tail60 = "Detected display refresh rate: 60hz</vesk-color>";
    const std::string& before = graphics.option_by_id("rr_option").description;
    EXPECT_EQ(before.substr(before.size() - tail60.size()), tail60);
    config::update_refresh_rate_option(144);
    for (const char* id : {"rr_option", "rr_manual_value"}) {
        const std::string& text = graphics.option_by_id(id).description;
        EXPECT_EQ(text, config::refresh_rate_description(144));
        EXPECT_NE(text.find("rate: 144hz</vesk-color>"), std::string::npos);
    }
}

TEST_F(ConfigWindow, FullscreenToggledTwiceLeavesNothingPending) {
    config::create_graphics_tab("Graphics");
    config::finalize();
    Config& graphics = config::get_graphics_config();
    graphics.assign_value("hr_option", OptionValue(uint32_t{2}));
    config::toggle_fullscreen();
    EXPECT_EQ(nuvoline::renderer::current_graphics_config().wm_option, 1);
    EXPECT_EQ(nuvoline::renderer::current_graphics_config().hr_option, 1) << "other edits stay pending";
    config::toggle_fullscreen();
    EXPECT_EQ(nuvoline::renderer::current_graphics_config().wm_option, 0);
    EXPECT_EQ(std::get<uint32_t>(graphics.current_value("wm_option")), 0u);
    graphics.discard_pending();
    EXPECT_FALSE(graphics.has_pending_edits());
    config::toggle_fullscreen();
    config::toggle_fullscreen();
    EXPECT_FALSE(graphics.has_pending_edits());
}

// F11 with the graphics page open: the page shows the new mode, the file
// keeps it for the next start, and an edit still pending is not written.
TEST_F(ConfigWindow, FullscreenShowsOnTheOpenPageAndIsSaved) {
    config::create_graphics_tab("Graphics");
    config::finalize();
    Config& graphics = config::get_graphics_config();
    graphics.assign_value("hr_option", OptionValue(uint32_t{2}));
    ContextId context = create_context_with_document();
    context.open();
    auto* page = context.create_element<ConfigPageOptionsMenu>(context.get_root_element(), &graphics, true);
    ConfigOptionEnum* window_mode = nullptr;
    for (ConfigOptionElement* e : page->get_option_elements()) {
        if (e->get_option_id() == "wm_option") window_mode = dynamic_cast<ConfigOptionEnum*>(e);
    }
    ASSERT_NE(window_mode, nullptr);
    EXPECT_EQ(window_mode->get_radio()->get_selected_index(), 0u) << "Windowed";
    context.close();

    config::toggle_fullscreen();
    context.open();
    page->handle_event(Event::update());
    EXPECT_EQ(window_mode->get_radio()->get_selected_index(), 1u) << "Fullscreen";
    context.close();
    const nlohmann::json written = nlohmann::json::parse(std::ifstream(dir / "graphics.json"));
    EXPECT_EQ(written.at("wm_option"), "Fullscreen");
    EXPECT_EQ(written.at("hr_option"), "Clamp16x9") << "the pending HUD edit is not saved";
    EXPECT_TRUE(graphics.has_pending_edits());

    // The next start reads it back.
    context.open();
    context.destroy_resource(page);
    context.close();
    config::detail::reset_registry();
    config::create_graphics_tab("Graphics");
    config::finalize();
    EXPECT_EQ(std::get<uint32_t>(config::get_graphics_config().current_value("wm_option")), 1u);
    EXPECT_EQ(nuvoline::renderer::current_graphics_config().wm_option, 1);
}

} // namespace
