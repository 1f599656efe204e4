// The UI and input services the entry relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "framework/ui_program.h"
#include "framework/ui_theme.h"
#include "nuvoline/renderer.h"
#include "screens/ui_config.h"
#include "vesk/runtime.h"
#include "veskinput/events.h"

#include <SDL2/SDL.h>

namespace {

namespace fs = std::filesystem;

class ScopedFolder {
public:
    ScopedFolder() {
        std::string t = (std::filesystem::temp_directory_path() / "vd_port_test_XXXXXX").string();
        path = mkdtemp(t.data());
        previous = fs::current_path();
    }
    ~ScopedFolder() {
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
    fs::path previous;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) {
            saved = old;
            had = true;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { had ? setenv(name, saved.c_str(), 1) : unsetenv(name); }
    const char* name;
    std::string saved;
    bool had = false;
};

TEST(PortUiServices, AppFolder) {
    veskui::programconfig::set_program_id("vdvesk");
    ScopedFolder dir;
    fs::current_path(dir.path);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data/xdg");
        EXPECT_EQ(veskui::get_app_folder_path(), fs::path("/data/xdg/vdvesk"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(veskui::get_app_folder_path(), fs::path("/home/someone/.local/share/vdvesk"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(veskui::get_app_folder_path(), fs::path());
    }
    // A portable install keeps everything in the current folder.
    std::ofstream(dir.path / "portable.txt").put('\n');
    EXPECT_EQ(veskui::get_app_folder_path(), fs::current_path());
}

TEST(PortUiServices, ProgramName) {
    veskui::programconfig::set_program_name("Vandrel: Oskarune Veskiled");
    EXPECT_EQ(veskui::programconfig::get_program_name(), "Vandrel: Oskarune Veskiled");
}

TEST(PortUiServices, ThemeColours) {
    using veskui::ThemeColor;
    EXPECT_EQ(veskui::get_theme_color(ThemeColor::Primary), (veskui::Color{29, 93, 226, 255}));
    EXPECT_STREQ(veskui::get_theme_color_name(ThemeColor::Player8), "Player8");
    veskui::set_theme_color(ThemeColor::AA80, {1, 2, 3, 4});
    EXPECT_EQ(veskui::get_theme_color(ThemeColor::AA80), (veskui::Color{1, 2, 3, 4}));
    EXPECT_EQ(veskui::get_theme_color(static_cast<ThemeColor>(93)), veskui::Color{});
}

// One test: the groups are process-wide and load once, from nothing on
// (each run of the test), and are forgotten again at its end.
TEST(PortUiServices, ConfigurationTabs) {
    struct ForgetGroups {
        ForgetGroups() { veskui::config::detail::reset_registry(); }
        ~ForgetGroups() { veskui::config::detail::reset_registry(); }
    } forget;
    ScopedFolder dir;
    vesk::set_app_data_dir(dir.path);
    EXPECT_THROW(veskui::config::get_general_config(), std::runtime_error);
    try {
        veskui::config::get_main_volume();
        FAIL() << "no sound tab yet";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "sound config has not been created yet. Call create_sound_tab() first.");
    }

    veskui::config::GeneralTabOptions rows;
    rows.rumble_strength = true;
    vesk::config::Config& general = veskui::config::create_general_tab(rows, "General");
    std::vector<std::string> ids;
    for (const auto& def : general.schema().options) {
        ids.push_back(def.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"debug_mode", "rumble_strength", "joystick_deadzone",
                                             "background_input_mode"}));
    veskui::config::create_graphics_tab("Graphics");
    veskui::config::create_controls_tab("Controls");
    veskui::config::create_sound_tab("Sound");
    veskui::config::create_mods_tab("Mods");

    // A stored volume replaces the default when the groups load.
    std::ofstream(dir.path / "sound.json") << R"({"main_volume": 40})";
    veskui::config::finalize();
    EXPECT_TRUE(fs::exists(dir.path / "graphics.json"));
    EXPECT_EQ(nuvoline::renderer::current_graphics_config().ar_option, 1); // Expand by default
    EXPECT_EQ(nuvoline::renderer::current_graphics_config().rr_manual_value, 60);
    EXPECT_EQ(veskui::config::get_main_volume(), 40.0);
    try {
        veskui::config::finalize();
        FAIL() << "second finalize";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Configurations have already been loaded.");
    }
    EXPECT_THROW(veskui::config::get_config("nope"), std::runtime_error);
}

// Closing the window before any game has started ends the program without a
// prompt. Run in a child: the exit flag never goes back.
TEST(PortUiServices, QuitBeforeAGameStartsRequestsExit) {
    EXPECT_EXIT(
        {
            SDL_Init(SDL_INIT_EVENTS);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            const bool before = vesk::exit_requested.load();
            veskinput::poll_sdl_events();
            std::_Exit(!before && vesk::exit_requested.load() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
