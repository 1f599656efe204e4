// Every place that opens a name the user can reach, with each thing a user
// can leave there that is no file: nothing waits on it, the user is told
// what stands there, and it stays (or is moved aside under the name the
// message gives).
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "../../../libvesk/tests/files/odd_kinds.h"
#include "install_support.h"
#include "internal_state.h"
#include "screens/ui_launcher.h"
#include "screens/ui_mod_installer.h"
#include "textures/ilvo_file_system.h"
#include "vesk/cartridge.h"
#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "nuvoline/error.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"
#include "vesk/startup.h"
#include "veskinput/controls_file.h"

namespace {

namespace fs = std::filesystem;
using vesk::test::OddKind;

constexpr const char* game_id = "user.files.game";

// One place: where the user's thing goes, and what the program does there,
// giving what it told the user.
struct Place {
    const char* what;
    std::function<fs::path(const installtest::ScratchApp&)> name;
    std::function<std::string(const fs::path&)> open;
    // A kind that is no odd thing at this name (a folder is a folder mod in
    // the mods folder, and a pack of loose files).
    std::vector<OddKind> not_odd;
};

// What the program printed on its standard error stream (where every
// message the user sees also goes) while `run` ran, with what it returned.
std::string told_while(const std::function<std::string()>& run) {
    testing::internal::CaptureStderr();
    const std::string returned = run();
    return returned + "\n" + testing::internal::GetCapturedStderr();
}

std::string scan_failures_text() {
    std::string text;
    for (const vesk::mods::ModOpenFailure& failure : vesk::mods::last_scan_failures()) {
        text += vesk::mods::open_status_text(failure.status) + " (" + failure.detail + ")\n";
    }
    return text;
}

std::vector<Place> places() {
    return {
        {"a file dropped on the window",
         [](const installtest::ScratchApp& app) { return app.drops() / "pipe.vkm"; },
         [](const fs::path& path) {
             veskui::ModInstallBatch batch;
             veskui::stage_mod_installation({path}, batch);
             veskui::discard_mod_installation(batch);
             std::string text;
             for (const std::string& error : batch.errors) text += error + "\n";
             return text;
         },
         {}},
        {"a ROM picked in the file chooser",
         [](const installtest::ScratchApp& app) { return app.drops() / "pipe.z64"; },
         [](const fs::path& path) {
             const vesk::RomCheckResult result = vesk::import_rom_file(path, game_id);
             return veskui::rom_import_message(int(result)) + "\n" +
                    vesk::rom_import_problem(path, game_id, result);
         },
         {}},
        {"the stored ROM copy, at the start",
         [](const installtest::ScratchApp&) { return vesk::stored_rom_path(game_id); },
         [](const fs::path&) {
             return told_while([] { return std::string(vesk::verify_stored_rom(*vesk::find_game_entry(game_id)) ? "found" : ""); });
         },
         {}},
        {"the stored ROM copy, at the boot",
         [](const installtest::ScratchApp&) { return vesk::stored_rom_path(game_id); },
         [](const fs::path&) {
             std::string problem;
             return told_while([&] { return std::string(vesk::read_stored_rom(game_id, &problem) ? "read" : ""); }) +
                    problem;
         },
         {}},
        {"the save file",
         [](const installtest::ScratchApp&) {
             vesk::set_save_type(1);
             vesk::set_selected_game_id(std::string(game_id));
             fs::create_directories(vesk::app_data_dir() / "saves");
             return vesk::app_data_dir() / "saves" / (std::string(game_id) + ".bin");
         },
         [](const fs::path&) {
             const std::string told =
                 told_while([] { return std::string(vesk::start_save_system(nullptr) ? "" : "no save folder"); });
             // The writer ends as at the program's end.
             vesk::exit_requested = true;
             vesk::stop_save_thread();
             vesk::exit_requested = false;
             return told;
         },
         {}},
        {"a mod in the mods folder",
         [](const installtest::ScratchApp& app) { return app.mods() / "pipe.vkm"; },
         [](const fs::path&) { return told_while([] {
                                   vesk::mods::rescan_mod_folder();
                                   return scan_failures_text();
                               }); },
         {OddKind::Folder}},
        {"a folder mod's manifest",
         [](const installtest::ScratchApp& app) {
             fs::create_directories(app.mods() / "fm");
             return app.mods() / "fm" / "mod.json";
         },
         [](const fs::path&) { return told_while([] {
                                   vesk::mods::rescan_mod_folder();
                                   return scan_failures_text();
                               }); },
         {}},
        {"a texture pack's archive",
         [](const installtest::ScratchApp& app) { return app.mods() / "pack.ilz"; },
         [](const fs::path& path) {
             return told_while([&] { return std::string(Ilvo::FileSystemZip::create(path, "") ? "opened" : ""); });
         },
         {OddKind::Folder}},
        {"a settings file",
         [](const installtest::ScratchApp&) { return vesk::app_data_dir() / "general.json"; },
         [](const fs::path&) {
             return told_while([] {
                 vesk::config::Config config("General", "general", false);
                 config.define_bool_option("flag", "Flag", "", true);
                 config.read_from_disk();
                 return std::string();
             });
         },
         {}},
        {"the mod list",
         [](const installtest::ScratchApp&) { return vesk::app_data_dir() / "mods.json"; },
         [](const fs::path& path) {
             return told_while([&] {
                 std::string mode;
                 std::unordered_set<std::string> enabled;
                 std::vector<std::string> order;
                 vesk::mods::read_mods_json(path, mode, enabled, order);
                 return std::string();
             });
         },
         {}},
        {"the controls file",
         [](const installtest::ScratchApp&) { return vesk::app_data_dir() / "controls.json"; },
         [](const fs::path& path) {
             return told_while([&] {
                 veskinput::detail::reset_input_state();
                 veskinput::load_controls(path);
                 return std::string();
             });
         },
         {}},
    };
}

// The game whose stored copy and save the places open; registered for good.
void register_test_game() {
    if (vesk::find_game_entry(game_id) == nullptr) {
        vesk::GameEntry entry;
        entry.display_name = "User files";
        entry.game_id = game_id;
        entry.internal_name = "USER FILES";
        const std::string image = "\x80\x37\x12\x40 no such image";
        entry.rom_hash = XXH3_64bits(image.data(), image.size());
        vesk::register_game(entry);
    }
}

class UserFiles : public installtest::InstallFolder {
protected:
    void SetUp() override {
        InstallFolder::SetUp();
        register_test_game();
    }
    void TearDown() override {
        vesk::set_save_type(0);
        vesk::set_selected_game_id(std::nullopt);
        veskinput::detail::reset_input_state();
        vesk::mods::clear_mod_list();
        InstallFolder::TearDown();
    }
};

// One rule, as the user sees it, over every place and kind.
TEST_F(UserFiles, WhatIsNoFileAtANameTheProgramOpensIsToldNeverWaitedOnAndKept) {
    for (const Place& place : places()) {
        for (const OddKind kind : vesk::test::odd_kinds) {
            if (std::find(place.not_odd.begin(), place.not_odd.end(), kind) != place.not_odd.end()) {
                continue;
            }
            SCOPED_TRACE(std::string(place.what) + ", " + vesk::test::odd_kind_name(kind));
            const fs::path path = place.name(*this);
            vesk::test::FifoWatch watch;
            ASSERT_TRUE(vesk::test::lay_odd_kind(kind, path, watch));
            const std::string told = place.open(path);
            EXPECT_EQ(watch.waits(), 0) << "it waited on the FIFO";
            EXPECT_NE(told.find(vesk::test::odd_kind_told(kind)), std::string::npos) << told;
            // At its name, or moved aside under the name the message gives.
            const fs::path aside = path.string() + ".broken";
            const bool kept = vesk::test::odd_kind_stands(kind, path) ||
                              (told.find("kept as " + aside.string()) != std::string::npos &&
                               vesk::test::odd_kind_stands(kind, aside, path));
            EXPECT_TRUE(kept) << told;
            for (const fs::path& left : {path, aside, vesk::backup_path_for(path), vesk::temp_path_for(path)}) {
                std::error_code ec;
                fs::remove_all(left, ec);
            }
        }
    }
}

// A text from a file that a terminal or a label would act on: an escape
// sequence, a byte that is no UTF-8, a line feed; and how the messages show
// it. Valid in a file name.
const std::string hostile = "n\x1b[31m\xC3\nm";
const std::string hostile_shown = "n\\x1B[31m\\xC3\\nm";

// Whether a message is fit for a terminal and a label: no control byte but
// its own line feeds, no byte that starts no UTF-8 sequence.
::testing::AssertionResult shows_as_text(const std::string& message) {
    for (size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        const auto next = i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0u;
        if ((c < 0x20 && c != '\n') || c == 0x7F || (c == 0xC3 && (next & 0xC0) != 0x80)) {
            return ::testing::AssertionFailure() << "byte " << int(c) << " at " << i << " of: " << message;
        }
    }
    return ::testing::AssertionSuccess();
}

// The first thing a drop of the file says, the drop then discarded.
std::string first_install_error(const fs::path& dropped) {
    veskui::ModInstallBatch batch;
    veskui::stage_mod_installation({dropped}, batch);
    veskui::discard_mod_installation(batch);
    return batch.errors.empty() ? std::string() : batch.errors.front();
}

class QuotedText : public installtest::InstallFolder {
protected:
    void SetUp() override {
        InstallFolder::SetUp();
        // A data folder whose name itself holds the text: every message that
        // names a file in it quotes it.
        data = root / ("data" + hostile);
        vesk::set_app_data_dir(data);
        fs::create_directories(data / "mods");
        register_test_game();
    }
    void TearDown() override {
        veskinput::detail::reset_input_state();
        vesk::mods::clear_mod_list();
        InstallFolder::TearDown();
    }
    fs::path data;
};

// Every message that quotes a file's text, or a name, shows it printable.
TEST_F(QuotedText, EveryMessageShowsWhatItQuotesPrintable) {
    const std::string dependency("a\0b\ncd\x1b[31m", 11);
    const std::string dependency_shown = "a\\x00b\\ncd\\x1B[31m";
    const auto package = [](const fs::path& at, const std::string& dependencies) {
        installtest::write_zip(at, {{"mod.json", R"({"game_id":"vd","id":"q","display_name":"Q","version":"1.0.0",)"
                                                 R"("authors":["A"],"minimum_vesk_version":"0.0.0","dependencies":)" +
                                                     dependencies + "}"}});
    };
    struct Row {
        const char* what;
        std::string shown; // how the quote must appear
        std::function<std::string()> message;
    };
    const std::string json_dependency = "[\"a\\u0000b\\ncd\\u001b[31m\"]";
    const Row rows[] = {
        {"a manifest's text, in the scan's output", dependency_shown,
         [&] {
             package(data / "mods" / "q.vkm", json_dependency);
             testing::internal::CaptureStdout();
             const std::string said = told_while([] {
                 vesk::mods::rescan_mod_folder();
                 return scan_failures_text();
             });
             fs::remove(data / "mods" / "q.vkm");
             return said + testing::internal::GetCapturedStdout();
         }},
        {"a manifest's text, in the installer's message", dependency_shown,
         [&] {
             package(drops() / "q.vkm", json_dependency);
             return first_install_error(drops() / "q.vkm");
         }},
        {"a dropped file's name", hostile_shown,
         [&] {
             installtest::write_file(drops() / (hostile + ".zip"), "no zip");
             return first_install_error(drops() / (hostile + ".zip"));
         }},
        // An archive's names are UTF-8 without C0 controls, as the archive writer takes them.
        {"a name inside a dropped archive", "n\\u0085m\\u202E",
         [&] {
             installtest::write_zip(drops() / "out.zip", {{"../n\xC2\x85m\xE2\x80\xAE.vkm", "x"}});
             return first_install_error(drops() / "out.zip");
         }},
        {"a name in the installer's way", hostile_shown,
         [&] {
             package(drops() / "q.vkm", "[]");
             fs::create_directories(data / "mod_install_record.json");
             const std::string told = first_install_error(drops() / "q.vkm");
             fs::remove(data / "mod_install_record.json");
             return told;
         }},
        {"a damaged settings file's name", hostile_shown,
         [&] {
             installtest::write_file(data / "general.json", "{");
             return told_while([] {
                 vesk::config::Config config("General", "general", false);
                 config.define_bool_option("flag", "Flag", "", true);
                 config.read_from_disk();
                 return std::string();
             });
         }},
        {"the controls file's name", hostile_shown,
         [&] {
             fs::create_directory(data / "controls.json");
             const std::string said = told_while([&] {
                 veskinput::detail::reset_input_state();
                 veskinput::load_controls(data / "controls.json");
                 return std::string();
             });
             fs::remove(data / "controls.json");
             return said;
         }},
        {"the stored ROM copy's name", hostile_shown,
         [&] {
             fs::create_directory(vesk::stored_rom_path(game_id));
             const std::string said =
                 told_while([] { return std::string(vesk::verify_stored_rom(*vesk::find_game_entry(game_id)) ? "found" : ""); });
             fs::remove(vesk::stored_rom_path(game_id));
             return said;
         }},
        {"a damaged save's name", hostile_shown,
         [&] {
             vesk::set_save_type(1);
             vesk::set_selected_game_id(std::string(game_id));
             fs::create_directories(data / "saves");
             installtest::write_file(data / "saves" / (std::string(game_id) + ".bin"), "short");
             const std::string said = told_while([] { return std::string(vesk::start_save_system(nullptr) ? "" : "x"); });
             vesk::exit_requested = true;
             vesk::stop_save_thread();
             vesk::exit_requested = false;
             vesk::set_save_type(0);
             vesk::set_selected_game_id(std::nullopt);
             return said;
         }},
        {"a texture pack's name", hostile_shown,
         [&] {
             fs::create_directory(data / "mods" / "pack.ilz.d");
             fs::create_symlink(data / "mods" / "pack.ilz.d", data / "mods" / "pack.ilz");
             const std::string said = told_while([&] {
                 return std::string(Ilvo::FileSystemZip::create(data / "mods" / "pack.ilz", "") ? "opened" : "");
             });
             fs::remove(data / "mods" / "pack.ilz");
             return said;
         }},
        {"a game mode's name on the command line's list", hostile_shown,
         [&] {
             vesk::mods::ModSummary mode;
             mode.mod_id = "m";
             mode.display_name = hostile;
             mode.custom_gamemode = true;
             return told_while([&] {
                 vesk::print_available_game_modes({mode});
                 return std::string();
             });
         }},
        // What no builder made printable: the message's line feeds are its own.
        {"a message through the error path", "n\\x1B[31m\\xC3\nm",
         [&] { return told_while([] {
                   nuvoline::show_error_message(("Something about " + hostile).c_str());
                   return std::string();
               }); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string message = row.message();
        EXPECT_NE(message.find(row.shown), std::string::npos) << message;
        EXPECT_TRUE(shows_as_text(message));
    }
}

} // namespace
