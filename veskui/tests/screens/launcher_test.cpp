// The launcher: ROM choice through a scripted dialog, the import results and
// their texts, the start with and without game modes, and the game-mode menu's
// focus and Back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "../framework/fixture.h"
#include "framework/ui_program.h"
#include "framework/ui_shown_contexts.h"
#include "screens/ui_game_mode_menu.h"
#include "screens/ui_launcher.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"
#include "vesk/version.h"

namespace {

using namespace veskui;
namespace fs = std::filesystem;

constexpr const char* test_game_id = "launcher.test.game";
constexpr const char* test_name = "LAUNCHERTEST";
constexpr const char* store_failed_text =
    "Failed to store a copy of the ROM. Check that the disk is not full and that the application folder can be "
    "written to.";

// A big-endian image: the magic word, then the internal name at 0x20.
std::vector<uint8_t> test_rom(const char* name) {
    std::vector<uint8_t> rom(0x1000, 0);
    rom[0] = 0x80; rom[1] = 0x37; rom[2] = 0x12; rom[3] = 0x40;
    for (size_t i = 0; name[i] != 0 && i < 20; ++i) rom[0x20 + i] = uint8_t(name[i]);
    for (size_t i = 0x40; i < rom.size(); ++i) rom[i] = uint8_t(i * 7);
    return rom;
}

class ScriptedDialogs : public FileDialogsBackend {
public:
    explicit ScriptedDialogs(std::optional<fs::path> answer_, int* calls_) : answer(std::move(answer_)), calls(calls_) {}
    std::optional<fs::path> open_one() override {
        ++*calls;
        return answer;
    }
    std::optional<std::vector<fs::path>> open_many() override { return std::nullopt; }
    std::optional<fs::path> answer;
    int* calls;
};

class LauncherTest : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dir = fs::temp_directory_path() / ("vesk_launcher_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        previous_dir = vesk::app_data_dir();
        vesk::set_app_data_dir(dir);
        static const bool registered = [] {
            vesk::GameEntry entry;
            const std::vector<uint8_t> rom = test_rom(test_name);
            entry.rom_hash = XXH3_64bits(rom.data(), rom.size());
            entry.internal_name = test_name;
            entry.display_name = "Launcher Test";
            entry.game_id = test_game_id;
            entry.mod_game_id = "lt";
            vesk::register_game(entry);
            return true;
        }();
        (void)registered;
        // The game is registered for good; its ROM only for the test that
        // imports or marks it.
        rom_was_present = vesk::game_rom_present(test_game_id);
        vesk::game_status.store(0);
        vesk::set_selected_game_id(std::nullopt);
        init_launcher();
    }
    void TearDown() override {
        set_file_dialogs_backend(nullptr);
        vesk::game_status.store(0);
        vesk::set_selected_game_id(std::nullopt);
        if (!rom_was_present) vesk::detail::forget_game_with_rom(test_game_id);
        UiTest::TearDown();
        vesk::set_app_data_dir(previous_dir);
        fs::remove_all(dir);
    }

    fs::path write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path p = dir / name;
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

    GameOptionsMenu* menu() { return get_launcher_menu()->get_game_options_menu(); }
    GameOption* start() { return menu()->get_start_option(); }

    // Presses an option with the launcher context open, as the UI thread does.
    void press(Element* e) {
        ContextId ctx = get_launcher_context();
        ctx.open();
        e->process_event(Event::click(0, 0));
        ctx.close();
    }

    std::string label_text(GameOption* option) {
        ContextId ctx = get_launcher_context();
        ctx.open();
        ctx.process_updates();
        ctx.close();
        return option->get_children().front()->get_rml_element()->GetInnerRML();
    }

    fs::path dir;
    fs::path previous_dir;
    bool rom_was_present = false;
};

TEST(LauncherMessages, ImportResultsMapToTheirTexts) {
    const struct {
        int result;
        const char* text;
    } table[] = {
        {0, ""},
        {1, "Failed to open ROM file."},
        {2, "This is not a valid ROM file."},
        {3, "This ROM is not the correct game."},
        {4, "This game isn't supported yet."},
        {5, "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the game."},
        {6, "An unknown error has occurred."},
        {7, store_failed_text},
        {8, ""},
        {-1, ""},
    };
    for (const auto& c : table) {
        EXPECT_EQ(rom_import_message(c.result), c.text) << c.result;
    }
}

TEST_F(LauncherTest, BuildsTheDefaultOptionsWithLoadRomFocused) {
    ASSERT_NE(menu(), nullptr);
    const std::vector<std::string> labels = {"Load ROM", "Controls", "Settings", "Mods", "Exit"};
    ASSERT_EQ(menu()->get_options().size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(menu()->get_options()[i]->get_text(), labels[i]);
    EXPECT_EQ(get_launcher_context().get_autofocus_element(), start());
    EXPECT_TRUE(start()->is_primary_focus());
    EXPECT_TRUE(menu()->get_nav_wrapping());
    EXPECT_EQ(get_game_mod_id(), "lt");
    ContextId ctx = get_launcher_context();
    ctx.open();
    ctx.process_updates();
    ctx.close();
    EXPECT_EQ(get_launcher_menu()->get_version_label()->get_rml_element()->GetInnerRML(),
              "v" + vesk::project_version().to_string());
}

TEST_F(LauncherTest, CancelShowsNothingAndKeepsLoadRom) {
    int calls = 0;
    set_file_dialogs_backend(std::make_unique<ScriptedDialogs>(std::nullopt, &calls));
    testing::internal::CaptureStdout();
    press(start());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(start()->get_text(), "Load ROM");
    EXPECT_FALSE(menu()->is_rom_present());
}

TEST_F(LauncherTest, RefusedFilesShowTheirMessageAndKeepLoadRom) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* message;
    } table[] = {
        {{}, "Failed to open ROM file."},
        {{0x80, 0x37, 0x12}, "This is not a valid ROM file."},
        {test_rom("SOMETHING ELSE"), "This ROM is not the correct game."},
        {[] { auto r = test_rom(test_name); r[0x100] ^= 1; return r; }(),
         "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the game."},
    };
    int n = 0;
    for (const auto& c : table) {
        int calls = 0;
        set_file_dialogs_backend(std::make_unique<ScriptedDialogs>(write_file("f" + std::to_string(n++), c.bytes), &calls));
        testing::internal::CaptureStdout();
        press(start());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("[ERROR] ") + c.message + "\n");
        EXPECT_EQ(start()->get_text(), "Load ROM");
        EXPECT_FALSE(fs::exists(dir / (std::string(test_game_id) + ".z64")));
    }
    EXPECT_FALSE(vesk::game_has_started());
}

TEST_F(LauncherTest, AGoodRomThatCannotBeStoredSaysSoAndKeepsLoadRom) {
    const fs::path stored = dir / (std::string(test_game_id) + ".z64");
    fs::create_directory(stored); // a folder where the copy should go
    int calls = 0;
    set_file_dialogs_backend(std::make_unique<ScriptedDialogs>(write_file("good.z64", test_rom(test_name)), &calls));
    testing::internal::CaptureStdout();
    press(start());
    // What stands in the copy's way is named.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("[ERROR] ") + store_failed_text + "\nThe stored copy's name " +
                                                          stored.string() + " is a folder, not a file; move it out of the way.\n");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(menu()->is_rom_present());
    EXPECT_EQ(start()->get_text(), "Load ROM");
    EXPECT_TRUE(fs::is_directory(stored));
    EXPECT_FALSE(vesk::game_has_started());
}

// A data folder at a path so long that the stored copy's own path fits what
// the system takes and its temporary copy's does not: told as that, with
// the length it takes, and "Load ROM" stays.
TEST_F(LauncherTest, AGoodRomStoredUnderTooLongAPathSaysSo) {
    const fs::path stored_name = std::string(test_game_id) + ".z64";
    fs::path data = dir;
    const size_t length = 4093 - stored_name.native().size();
    while (data.native().size() < length) {
        data /= std::string(std::min<size_t>(length - data.native().size() - 1, 200), 'd');
    }
    fs::create_directories(data);
    vesk::set_app_data_dir(data);
    const fs::path stored = data / stored_name;
    ASSERT_EQ(stored.native().size(), 4094u);
    int calls = 0;
    set_file_dialogs_backend(std::make_unique<ScriptedDialogs>(write_file("good.z64", test_rom(test_name)), &calls));
    testing::internal::CaptureStdout();
    press(start());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("[ERROR] ") + store_failed_text + "\nThe stored copy could not be written to " +
                  stored.string() + ": the path of " + stored_name.string() + ".temp in " + data.string() +
                  " takes 4099 bytes, more than the 4095 the system takes.\n");
    EXPECT_FALSE(menu()->is_rom_present());
    EXPECT_EQ(start()->get_text(), "Load ROM");
    EXPECT_TRUE(fs::is_empty(data));
    vesk::set_app_data_dir(dir);
}

TEST_F(LauncherTest, AGoodRomTurnsTheOptionIntoStartGameWhichStartsTheBaseGame) {
    int calls = 0;
    set_file_dialogs_backend(std::make_unique<ScriptedDialogs>(write_file("good.z64", test_rom(test_name)), &calls));
    testing::internal::CaptureStdout();
    press(start());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(menu()->is_rom_present());
    EXPECT_EQ(start()->get_text(), "Start Game");
    EXPECT_EQ(label_text(start()), "Start Game");
    EXPECT_FALSE(vesk::game_has_started());

    // No game-mode mods: the press starts the base game and hides everything.
    show_context(get_launcher_context());
    press(start());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(vesk::game_has_started());
    EXPECT_EQ(vesk::current_game_id(), test_game_id);
    EXPECT_EQ(vesk::current_game_mode(), "");
    EXPECT_FALSE(is_context_shown(get_launcher_context()));
}

TEST_F(LauncherTest, ExitRequestsTheEnd) {
    vesk::exit_requested.store(false);
    press(menu()->get_options()[4]);
    EXPECT_TRUE(vesk::exit_requested.load());
    vesk::exit_requested.store(false);
    vesk::game_status.store(0);
}

TEST_F(LauncherTest, GameModeMenuFocusesTheBaseGameAndBackReturnsToStart) {
    for (MenuAction action : {MenuAction::Back, MenuAction::Toggle}) {
        ContextId ctx = get_launcher_context();
        ctx.open();
        get_launcher_menu()->show_game_mode_menu(test_game_id, "Launcher Test", {});
        GameModeMenu* modes = get_launcher_menu()->get_game_mode_menu();
        ASSERT_NE(modes, nullptr);
        EXPECT_TRUE(modes->get_needs_rebuild());
        EXPECT_EQ(menu()->get_display(), Display::None);
        modes->process_event(Event::update());
        ASSERT_EQ(modes->get_options().size(), 1u);
        EXPECT_EQ(modes->get_options()[0]->get_mode_id(), "");
        EXPECT_EQ(modes->get_selected_mode(), "");
        EXPECT_EQ(modes->get_scroll_countdown(), 2);
        // Ignored actions leave the menu open.
        modes->process_event(Event::menu_action(MenuAction::Accept));
        EXPECT_NE(modes->get_display(), Display::None);
        modes->process_event(Event::menu_action(action));
        EXPECT_EQ(modes->get_display(), Display::None);
        EXPECT_NE(menu()->get_display(), Display::None);
        ctx.close();
    }
}

TEST_F(LauncherTest, ChoosingTheBaseGameRowStartsItAndClosesTheMenu) {
    ContextId ctx = get_launcher_context();
    ctx.open();
    get_launcher_menu()->show_game_mode_menu(test_game_id, "Launcher Test", {});
    GameModeMenu* modes = get_launcher_menu()->get_game_mode_menu();
    modes->process_event(Event::update());
    modes->get_options()[0]->process_event(Event::click(0, 0));
    ctx.close();
    EXPECT_TRUE(vesk::game_has_started());
    EXPECT_EQ(vesk::current_game_id(), test_game_id);
    EXPECT_EQ(vesk::current_game_mode(), "");
    EXPECT_EQ(modes->get_display(), Display::None);
    EXPECT_NE(menu()->get_display(), Display::None);
}

} // namespace

namespace {

using namespace veskui;

class GameModeTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        add_mod("arena", "Arena Mode", ", \"custom_gamemode\": true");
        add_mod("locked", "Locked Mode", ", \"custom_gamemode\": true, \"enabled_by_default\": false");
        add_mod("plain", "Plain Mod", "");
        vesk::mods::rescan_mod_folder();
    }
    void TearDown() override {
        vesk::mods::clear_mod_list();
        LauncherTest::TearDown();
    }
    void add_mod(const std::string& id, const std::string& name, const std::string& extra) {
        fs::create_directories(dir / "mods" / id);
        std::ofstream(dir / "mods" / id / "mod.json")
            << "{\"game_id\": \"lt\", \"id\": \"" << id << "\", \"display_name\": \"" << name
            << "\", \"version\": \"1.0.0\", \"authors\": [\"A\"], \"minimum_vesk_version\": \"0.0.0\"" << extra << "}";
    }
    // The runtime records the mode of every start as the latest one.
    void set_last_mode(const std::string& mode) {
        vesk::request_game_start(test_game_id, mode);
        vesk::game_status.store(0);
        vesk::set_selected_game_id(std::nullopt);
    }
};

TEST_F(GameModeTest, StartOpensTheMenuWithTheLastModeFocused) {
    ASSERT_EQ(vesk::mods::game_mode_count("lt", false), 1u);
    const struct {
        const char* last;
        const char* focused;
        const char* selected;
    } table[] = {{"", "", ""}, {"arena", "arena", "arena"}, {"locked", "", ""}};
    vesk::add_game_with_rom(test_game_id);
    for (const auto& c : table) {
        SCOPED_TRACE(c.last);
        set_last_mode(c.last);
        init_launcher();
        ASSERT_TRUE(menu()->is_rom_present());
        show_context(get_launcher_context());
        press(start());
        EXPECT_FALSE(vesk::game_has_started());
        GameModeMenu* modes = get_launcher_menu()->get_game_mode_menu();
        ASSERT_NE(modes, nullptr);
        ContextId ctx = get_launcher_context();
        ctx.open();
        modes->process_event(Event::update());
        // The base game and the one enabled game-mode mod.
        ASSERT_EQ(modes->get_options().size(), 2u);
        EXPECT_EQ(modes->get_options()[1]->get_mode_id(), "arena");
        Element* focused = ctx.get_focused_element();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(static_cast<GameModeOption*>(focused)->get_mode_id(), c.focused);
        EXPECT_EQ(modes->get_selected_mode(), c.selected);
        modes->process_event(Event::update());
        EXPECT_EQ(modes->get_scroll_countdown(), 1);
        modes->process_event(Event::update());
        EXPECT_EQ(modes->get_scroll_countdown(), 0);
        // Back returns the focus to Start Game.
        modes->process_event(Event::menu_action(MenuAction::Back));
        EXPECT_EQ(ctx.get_focused_element(), start());
        ctx.close();
        hide_all_contexts();
    }
}

} // namespace
