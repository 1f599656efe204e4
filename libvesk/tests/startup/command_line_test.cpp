#include "startup_world.h"
#include "nuvoline/error.h"
#include "vesk/mods/interface.h"

using namespace startup_test;

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    bool rom;
    std::string expected_stderr;
    std::string expected_start; // "none" or "<game id> [<mode>]"
};

const std::string games_list_with_rom = "\"vd\" (Vd Test Game)\n";
const std::string modes_list = "\"arena\" (Arena Mode)\n\"locked\" (Locked Mode) (Disabled)\n";

const CommandLineCase cases[] = {
    {"GameStartsWithEmptyMode", {"--game", "vd"}, true, "", "vd.n64.us.1.0 []"},
    {"UnknownArgumentsAreSkipped", {"--fullscreen", "--game", "vd", "extra"}, true, "", "vd.n64.us.1.0 []"},
    {"LaterGameReplacesEarlier", {"--game", "other", "--game", "vd"}, true, "", "vd.n64.us.1.0 []"},
    {"GameWithoutRom",
     {"--game", "vd"},
     false,
     "Game \"vd\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
     "none"},
    {"UnknownGame",
     {"--game", "zz"},
     true,
     "Game \"zz\" is not available. Possible options are:\n" + games_list_with_rom,
     "none"},
    {"GameWithoutValue",
     {"--game"},
     true,
     "No argument was specified for the game. Possible options are:\n" + games_list_with_rom,
     "none"},
    {"ModeWithoutGameIsIgnored", {"--game-mode", "arena"}, true, "", "none"},
    {"BareModeWithoutGame",
     {"--game-mode"},
     true,
     "No argument was specified for the game mode. The game must be specified first to show the options.\n",
     "none"},
    {"BareModeListsModes",
     {"--game", "vd", "--game-mode"},
     true,
     "No argument was specified for the game mode. Possible options are:\n" + modes_list,
     "none"},
    {"EnabledModeStarts", {"--game-mode", "arena", "--game", "vd"}, true, "", "vd.n64.us.1.0 [arena]"},
    {"DisabledMode",
     {"--game", "vd", "--game-mode", "locked"},
     true,
     "Game mode \"locked\" is disabled. Please enable it on the mods menu first.\n",
     "none"},
    {"UnknownMode",
     {"--game", "vd", "--game-mode", "nope"},
     true,
     "Game mode \"nope\" is not available. Possible options are:\n" + modes_list,
     "none"},
    {"ModThatIsNoModeIsNoMode",
     {"--game", "vd", "--game-mode", "plain"},
     true,
     "Game mode \"plain\" is not available. Possible options are:\n" + modes_list,
     "none"},
    {"ModeOfGameWithoutRomStartsNothing",
     {"--game", "vd", "--game-mode", "arena"},
     false,
     "Game \"vd\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
     "none"},
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ChildTest, public ::testing::WithParamInterface<CommandLineCase> {};

void run_case(const CommandLineCase& c) {
    vesk::test::ScratchDir dir;
    set_up_world(dir, c.rom);
    add_folder_mod(dir.path(), "arena", "Arena Mode", ", \"custom_gamemode\": true");
    add_folder_mod(dir.path(), "locked", "Locked Mode", ", \"custom_gamemode\": true, \"enabled_by_default\": false");
    add_folder_mod(dir.path(), "plain", "Plain Mod", "");
    if (c.rom) {
        vesk::add_game_with_rom(game_id);
    }
    vesk::create_user_folders();
    vesk::mods::rescan_mod_folder();

    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "vdvesk");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    std::fprintf(stderr, "BEGIN\n");
    vesk::apply_command_line(static_cast<int>(args.size()), argv.data());
    if (vesk::game_status.load() == 1) {
        std::fprintf(stderr, "start=%s [%s]\n", vesk::current_game_id().c_str(), vesk::current_game_mode().c_str());
    } else {
        CHILD_CHECK(vesk::game_status.load() == 0);
        CHILD_CHECK(!vesk::selected_game_id());
        std::fprintf(stderr, "start=none\n");
    }
    vesk::mods::flush_mod_saves();
}

} // namespace

TEST_P(CommandLine, PrintsAndStarts) {
    const CommandLineCase& c = GetParam();
    std::string expected = "BEGIN\n" + c.expected_stderr + "start=" + c.expected_start + "\n";
    EXPECT_EXIT(run_child([&] { run_case(c); }), ::testing::ExitedWithCode(0), literal_regex(expected) + "$");
}

// A game named on the command line whose ROM is missing: the user is told
// where errors are shown (the window), not only on standard error.
TEST_F(ChildTest, AGameWithoutItsRomIsToldWhereErrorsAreShown) {
    EXPECT_EXIT(run_child([] {
                    vesk::test::ScratchDir dir;
                    set_up_world(dir, false);
                    nuvoline::install_error_callbacks({record_error});
                    std::string game = "--game", vd = "vd", name = "vdvesk";
                    char* argv[] = {name.data(), game.data(), vd.data(), nullptr};
                    vesk::apply_command_line(3, argv);
                    CHILD_CHECK(errors_seen() == std::vector<std::string>{
                        "Game \"vd\" does not have a valid ROM. Please select a ROM on the launcher first."});
                    CHILD_CHECK(vesk::game_status.load() == 0);
                }),
                ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Startup, CommandLine, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });
