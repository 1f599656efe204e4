// Dropping files on the window: errors, the overwrite question and its
// answers, over the configuration window's mods tab and the shared prompt.
#include "../framework/fixture.h"
#include "../../../libvesk/tests/files/read_by_modes.h"
#include "../framework/mod_saves.h"
#include "install_support.h"
#include "changing_drop.h"
#include "exfat_drive.h"

#include "framework/ui_buttons.h"
#include "framework/ui_program.h"
#include "framework/ui_containers.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "screens/ui_config.h"
#include "screens/ui_drop_files.h"
#include "screens/ui_mod_menu.h"
#include "screens/ui_prompt.h"
#include "vesk/game.h"
#include "vesk/mods/install_files.h"
#include "veskinput/events.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

using namespace veskui;
using namespace installtest;

namespace {

class DropFiles : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        vesk::game_status = 0;  // every case starts before any game
        folder.create();
        config::detail::reset_registry();
        init_prompt_context();
        auto& r = vesk::mods::registry();
        vesk::mods::clear_mod_list();
        r.add_game("vd");
        fs::create_directories(folder.root / "app" / "mod_config");
        r.set_mods_json_path(folder.root / "app" / "mods.json");
        r.set_mod_config_folder(folder.root / "app" / "mod_config");
        update_game_mod_id("vd");
        config::add_tab("Other", "other", [](ContextId, Element*) {}, nullptr, nullptr);
        config::create_mods_tab("Mods");
        config::finalize();
        config::init_modal();
    }
    void TearDown() override {
        // Nothing a test left waiting reaches the next one.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        vesk::game_status = 0;
        finish_waiting_drops_at_exit();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        fwtest::leave_mod_list();
        vesk::mods::clear_mod_list();
        update_game_mod_id("");
        UiTest::TearDown();
        folder.remove();
    }
    void drop(const std::vector<fs::path>& paths) { drop_files(paths); }
    void install(const std::string& file, const std::string& id, const std::string& name, const std::string& version) {
        fs::path p = folder.drop_package(file, id, name, version);
        fs::copy_file(p, folder.mods() / file);
        fs::remove(p);
        testing::internal::CaptureStdout();
        vesk::mods::registry().scan_folder(folder.mods());
        testing::internal::GetCapturedStdout();
    }
    bool prompt_shown() { return is_context_shown(get_prompt_parts().context); }
    std::string inner(Element* e) {
        ContextId c = get_prompt_parts().context;
        c.open();
        c.process_updates();
        std::string text = e->get_rml_element()->GetInnerRML();
        c.close();
        return text;
    }
    bool modal_shown() { return is_context_shown(config::get_modal_context()); }

    ScratchApp folder;
};

TEST_F(DropFiles, AnEmptyDropCommitsNothingAndShowsTheModsTab) {
    drop({});
    EXPECT_TRUE(modal_shown());
    EXPECT_FALSE(prompt_shown());
    EXPECT_TRUE(folder.mods_listing().empty());
    EXPECT_EQ(config::get_modal()->get_current_tab(), 1);
}

TEST_F(DropFiles, OneBrokenFileShowsOnlyItsErrorAndInstallsNeither) {
    fs::path good = folder.drop_package("good.vkm", "good", "Good", "1.0.0");
    fs::path broken = folder.drops() / "broken.zip";
    write_file(broken, "no zip");
    fs::path empty = folder.drops() / "empty.zip";
    write_zip(empty, {{"readme.txt", "hi"}});
    drop({good, broken, empty});
    ASSERT_TRUE(prompt_shown());
    PromptParts parts = get_prompt_parts();
    EXPECT_EQ(inner(parts.header), "Error Installing Mods");
    EXPECT_EQ(inner(parts.content), escape_text("broken.zip is not a valid zip or mod.\nNo mods found in empty.zip."));
    EXPECT_EQ(inner(parts.cancel->get_label()), "OK");
    EXPECT_EQ(parts.cancel->get_style(), ButtonStyle::Tertiary);
    EXPECT_TRUE(folder.mods_listing().empty()) << "the good package was staged and discarded";
    prompt_cancel_pressed();
    EXPECT_FALSE(prompt_shown());
}

TEST_F(DropFiles, OverwriteLinesNameBothVersionsInOneOrTwoParentheses) {
    struct Case {
        ModOverwrite o;
        const char* line;
    };
    const Case cases[] = {
        {{"Mod", "Mod", {1, 0, 0, ""}, {1, 1, 0, "-rc1"}}, "Mod (1.0.0 -> 1.1.0-rc1)"},
        {{"Old", "New", {1, 0, 0, ""}, {2, 0, 0, ""}}, "Old (1.0.0) -> New (2.0.0)"},
        {{"mod", "Mod", {0, 0, 0, ""}, {0, 0, 0, ""}}, "mod (0.0.0) -> Mod (0.0.0)"},
    };
    for (const Case& c : cases) EXPECT_EQ(overwrite_line(c.o), c.line);
}

// Files dropped on the window as SDL reports them, handled by the input
// layer as the main loop does, while the UI thread is drawing: it has taken
// what was queued for it, and nothing there waits for it.
void drop_through_sdl(const std::vector<fs::path>& paths) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    const uint64_t drained = ui_event_position();
    for (SDL_Event queued; try_deque_event(queued);) {
    }
    note_ui_events_handled(drained);
    const auto push = [](uint32_t type, const char* file) {
        SDL_Event e{};
        e.type = type;
        e.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    push(SDL_DROPBEGIN, nullptr);
    for (const fs::path& p : paths) push(SDL_DROPFILE, p.c_str());
    push(SDL_DROPCOMPLETE, nullptr);
    SDL_Event e;
    while (SDL_PollEvent(&e)) veskinput::handle_sdl_event(e);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Names from manifests hold line breaks and control characters: each mod
// keeps one line of the question, every such character shown as its escape.
TEST_F(DropFiles, EachOverwriteIsOneLineWhateverTheNamesHold) {
    install("a.vkm", "a", R"(Two\nLines)", "1.0.0");
    install("b.vkm", "b", R"(Bell\u0007\tTab)", "1.0.0");
    install("c.vkm", "c", R"(Plain)", "1.0.0");
    fs::path a = folder.drop_package("a.vkm", "a", R"(Two\r\nLines\u2028Now)", "1.1.0");
    fs::path b = folder.drop_package("b.vkm", "b", R"(Bell\u0007\tTab)", "2.0.0");
    fs::path c = folder.drop_package("c.vkm", "c", R"(Plain\u0085Next)", "1.0.1");
    drop_through_sdl({a, b, c});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    EXPECT_EQ(inner(get_prompt_parts().content),
              escape_text("Two\\nLines (1.0.0) -> Two\\r\\nLines\\u2028Now (1.1.0)\n"
                          "Bell\\x07\\tTab (1.0.0 -> 2.0.0)\n"
                          "Plain (1.0.0) -> Plain\\u0085Next (1.0.1)"));
    prompt_cancel_pressed();
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"a.vkm", "b.vkm", "c.vkm"}));
}

// File names as a Linux file may have them: any bytes but '/' and NUL, UTF-8
// or not. Each is dropped through SDL's drop events, and picked in the mod
// menu's chooser: it installs under exactly its name with exactly its bytes,
// or the window names it (printable) and says why, and nothing is installed.
// With the data folder on an exFAT drive, a name the drive cannot hold (a
// backslash, bytes that are no UTF-8) is told as that.
struct NamedFile {
    const char* what;
    std::string name;
    bool installs;
    bool on_exfat; // the drive holds the name
    const char* shown; // as the messages write it
};
const NamedFile named_files[] = {
    {"an accent", "u_new_\xC3\xA9.vkm", true, true, "u_new_\xC3\xA9.vkm"},
    {"Cyrillic", "\xD0\x9C\xD0\xBE\xD0\xB4.vkm", true, true, "\xD0\x9C\xD0\xBE\xD0\xB4.vkm"},
    {"Greek", "\xCE\xB1\xCE\xB2\xCE\xB3.vkm", true, true, "\xCE\xB1\xCE\xB2\xCE\xB3.vkm"},
    {"CJK", "\xE6\xA8\xA1\xE7\xB5\x84.vkm", true, true, "\xE6\xA8\xA1\xE7\xB5\x84.vkm"},
    {"an emoji", "\xF0\x9F\x98\x80.vkm", true, true, "\xF0\x9F\x98\x80.vkm"},
    {"spaces", " two  words .vkm", true, true, " two  words .vkm"},
    {"a backslash", "back\\slash.vkm", true, false, "back\\slash.vkm"},
    {"bytes that are no UTF-8", "latin1_\xE9t\xE9.vkm", true, false, "latin1_\\xE9t\\xE9.vkm"},
    {"a sequence cut short", "cut_\xE2\x82.vkm", true, false, "cut_\\xE2\\x82.vkm"},
    {"a line feed", "two\nlines.vkm", false, false, "two\\nlines.vkm"},
    {"ESC", "esc\x1B[31m.vkm", false, false, "esc\\x1B[31m.vkm"},
};

// Names as long as a drive holds: 234 to 255 characters of one byte each
// (on ext4 as many bytes, on exFAT as many UTF-16 units), two-byte letters
// filling 254 and 255 bytes, which exFAT counts as half that, and names that
// only a drive counting UTF-16 units holds: more than 255 bytes in at most
// 255 units (CJK of three bytes a unit, accents of two, emoji of four bytes
// in two units).
std::vector<std::string> longest_names() {
    const auto repeat = [](const char* letter, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += letter;
        return out;
    };
    std::vector<std::string> names;
    for (size_t length = 234; length <= 255; ++length) {
        names.push_back("u_" + std::string(length - 6, 'p') + ".vkm");
    }
    names.push_back(repeat("\xC3\xA9", 125) + ".vkm");                  // 254 bytes, 129 units
    names.push_back("u" + repeat("\xC3\xA9", 125) + ".vkm");            // 255 bytes, 130 units
    names.push_back("u_" + repeat("\xE4\xB8\xAD", 84) + ".vkm");       // 258 bytes, 90 units
    names.push_back("u_" + repeat("\xC3\xA9", 194) + ".vkm");           // 394 bytes, 200 units
    names.push_back("u_" + repeat("\xE4\xB8\xAD", 249) + ".vkm");      // 753 bytes, 255 units
    names.push_back("u_" + repeat("\xF0\x9F\x98\x80", 97) + ".vkm");   // 394 bytes, 200 units
    names.push_back("u_" + repeat("\xF0\x9F\x98\x80", 124) + "p.vkm"); // 503 bytes, 255 units
    return names;
}

// What the window says of a name it cannot install.
std::string told_for(const NamedFile& file, bool exfat) {
    const std::string why =
        !file.installs ? "its name holds a control character, which no installed mod's name may hold; rename the file "
                         "and install it again"
        : exfat        ? "the drive the mods folder is on cannot hold that name"
                       : "";
    return "Unable to install " + std::string(file.shown) + " to mod directory: " + why + ".";
}

class Chooser : public FileDialogsBackend {
public:
    explicit Chooser(std::vector<fs::path> chosen) : chosen(std::move(chosen)) {}
    std::optional<fs::path> open_one() override { return std::nullopt; }
    std::optional<std::vector<fs::path>> open_many() override { return chosen; }
    std::vector<fs::path> chosen;
};

// The mod menu's "Install Mods", its chooser answered with the paths.
void pick_in_chooser(const std::vector<fs::path>& paths) {
    ContextId c = config::get_modal_context();
    c.open();
    config::select_tab("mods");
    config::open_modal();
    c.close();
    ContextId w = config::get_modal_context();
    w.open();
    w.process_updates();
    ModMenu* menu = get_mod_menu();
    ASSERT_NE(menu, nullptr);
    std::unique_ptr<FileDialogsBackend> before = set_file_dialogs_backend(std::make_unique<Chooser>(paths));
    menu->get_install_button()->handle_event(Event::click(0, 0));
    set_file_dialogs_backend(std::move(before));
    w.close();
}

TEST_F(DropFiles, AnyNameALinuxFileHasInstallsWithItsBytesOrIsTold) {
    const std::string bytes = package_bytes(folder.root, "named", "Named", "1.0.0");
    vesk::mods::set_install_files(nullptr);
    vesk::test::ExfatDrive exfat(vesk::mods::install_files(), folder.root / "app");
    for (const bool on_exfat : {false, true}) {
        vesk::mods::set_install_files(on_exfat ? &exfat : nullptr);
        for (const bool chooser : {false, true}) {
            for (const NamedFile& f : named_files) {
                SCOPED_TRACE(std::string(f.what) + (chooser ? ", picked" : ", dropped") +
                             (on_exfat ? ", the data folder on exFAT" : ""));
                fs::remove_all(folder.mods());
                fs::create_directories(folder.mods());
                const fs::path file = folder.drops() / f.name;
                write_file(file, bytes);
                testing::internal::CaptureStdout();
                testing::internal::CaptureStderr();
                if (chooser) {
                    pick_in_chooser({file});
                } else {
                    drop_through_sdl({file});
                }
                testing::internal::GetCapturedStdout();
                testing::internal::GetCapturedStderr();
                const bool told = prompt_shown();
                const std::string text = told ? inner(get_prompt_parts().content) : "";
                if (f.installs && (f.on_exfat || !on_exfat)) {
                    EXPECT_FALSE(told) << text;
                    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{f.name}));
                    EXPECT_EQ(read_file(folder.mods() / f.name), bytes);
                    EXPECT_FALSE(fs::exists(vesk::mods::install_record_file(folder.mods())));
                } else {
                    EXPECT_TRUE(told);
                    EXPECT_EQ(told ? inner(get_prompt_parts().header) : "", "Error Installing Mods");
                    EXPECT_EQ(text, escape_text(told_for(f, on_exfat)));
                    EXPECT_TRUE(folder.mods_listing().empty());
                }
                if (told) prompt_cancel_pressed(); // the next file is not kept waiting behind it
                EXPECT_TRUE(fs::exists(file)) << "the dropped file stays where it was";
                fs::remove(file);
            }
        }
    }
    vesk::mods::set_install_files(nullptr);
}

// A mod named as long as the drive under the data folder holds, on ext4 and
// on exFAT (as FUSE's driver has it, names counted in UTF-16 units), dropped
// from that drive and then dropped again in a newer version: it installs
// under exactly its name, and the newer one replaces it once the overwrite
// is confirmed; nothing else is left in the mods folder. Every copy the
// installer makes on the way (staged, written under a name of its own where
// the drive makes no file without one, the one replaced kept aside) takes a
// name the drive holds. A name longer than the drive holds, in an archive, is
// told as that, with the longest it holds counted as it counts, and nothing
// is installed. On exFAT a data folder below a folder named in more bytes
// than ext4 holds takes mods as any other.
TEST_F(DropFiles, AModNamedAsLongAsTheDriveHoldsInstallsAndIsReplaced) {
    vesk::mods::set_install_files(nullptr);
    vesk::test::ExfatDrive exfat(vesk::mods::install_files(), folder.root);
    const std::string older = package_bytes(folder.root, "long", "Long", "1.0.0");
    const std::string newer = package_bytes(folder.root, "long", "Long", "2.0.0");
    // Where a file is kept: on the fake drive under a name of its own where
    // it is longer than the drive below holds.
    const auto at = [&](const fs::path& path) {
        return &vesk::mods::install_files() == &exfat ? exfat.stored(path) : path;
    };
    // What the folder holds, as the drive the installer writes to lists it.
    const auto listing = [](const fs::path& folder) {
        std::vector<std::string> names;
        (void)vesk::mods::install_files().list(folder, names);
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto empty = [&](const fs::path& folder) {
        for (const std::string& left : listing(folder)) vesk::mods::install_files().remove(folder / left, true);
    };
    const auto drop_twice = [&](const fs::path& mods, const std::string& name) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        empty(mods);
        const fs::path file = folder.drops() / name;
        for (const std::string* bytes : {&older, &newer}) {
            write_file(at(file), *bytes);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            drop_through_sdl({file});
            const bool replacing = bytes == &newer;
            const bool asked = prompt_shown() && inner(get_prompt_parts().header) == "Overwrite Mods?";
            const std::string told = prompt_shown() ? inner(get_prompt_parts().content) : "";
            if (asked) prompt_confirm_pressed();
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(asked, replacing) << told;
            if (prompt_shown()) prompt_cancel_pressed();
            EXPECT_EQ(listing(mods), (std::vector<std::string>{name}));
            EXPECT_EQ(read_file(at(mods / name)), *bytes);
            EXPECT_EQ(exfat.status(vesk::mods::install_record_file(mods)).type, vesk::mods::InstallFiles::Type::None);
        }
        fs::remove(at(file));
    };
    // Run with TMPDIR on a drive of UTF-16 names, this machine's own drive is one.
    const bool here_in_units = vesk::folder_name_limit(folder.root).utf16;
    for (const bool on_exfat : {false, true}) {
        SCOPED_TRACE(on_exfat ? "the data folder on exFAT" : "the data folder on this machine's drive");
        vesk::mods::set_install_files(on_exfat ? &exfat : nullptr);
        const bool in_units = on_exfat || here_in_units;
        for (const std::string& name : longest_names()) {
            // Only a drive that counts units holds more than 255 bytes.
            if (in_units || name.size() <= 255) drop_twice(folder.mods(), name);
        }
        // One character more than exFAT holds, and than ext4 does.
        for (const std::string& too_long :
             {"u_" + std::string(250, 'p') + ".vkm", "u_" + std::string(250, 'p') + "\xC3\xA9.vkm"}) {
            empty(folder.mods());
            const fs::path bundle = folder.drops() / "bundle.zip";
            write_zip(bundle, {{too_long, older}});
            drop_through_sdl({bundle});
            ASSERT_TRUE(prompt_shown());
            EXPECT_EQ(inner(get_prompt_parts().header), "Error Installing Mods");
            EXPECT_EQ(inner(get_prompt_parts().content),
                      escape_text("bundle.zip holds " + too_long +
                                  ", but the drive the mods folder is on cannot hold so long a name: it holds names "
                                  "of at most 255 " +
                                  (in_units ? "characters" : "bytes") + "; nothing of it was installed."));
            prompt_cancel_pressed();
            EXPECT_TRUE(listing(folder.mods()).empty());
        }
    }
    // The data folder below a folder of 258 bytes in 90 units.
    std::string long_folder = "d_";
    for (int i = 0; i < 84; ++i) long_folder += "\xE4\xB8\xAD";
    long_folder += ".dir";
    const fs::path app = folder.root / long_folder / "app";
    fs::create_directories(exfat.stored(app / "mods"));
    vesk::set_app_data_dir(app);
    vesk::mods::set_install_files(&exfat);
    drop_twice(app / "mods", "u_" + std::string(20, 'p') + ".vkm");
    drop_twice(app / "mods", longest_names().back());
    vesk::set_app_data_dir(folder.root / "app");
    vesk::mods::set_install_files(nullptr);
}

// A data folder at a path so long that a mod's own path in it fits what the
// system takes and its staged copy's does not: the drop is told that, with
// the length the copy's path takes, and nothing is installed.
TEST_F(DropFiles, ADataFolderOfAPathTooLongForTheStagedCopyIsToldAsThat) {
    const std::string name = "u_" + std::string(74, 'p') + ".vkm";
    fs::path app = folder.root / "long";
    const size_t length = 4093 - name.size() - std::string("/mods/").size();
    while (app.native().size() < length) {
        app /= std::string(std::min<size_t>(length - app.native().size() - 1, 200), 'd');
    }
    ASSERT_EQ(app.native().size(), length);
    const fs::path mods = app / "mods";
    fs::create_directories(mods);
    vesk::set_app_data_dir(app);
    const fs::path file = folder.drop_package(name, "long", "Long", "1.0.0");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    drop_through_sdl({file});
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Error Installing Mods");
    // Where the drive makes no file without a name (TMPDIR on exFAT, NTFS),
    // the copy is first written under a name of its own, longer still.
    int unnamed = -1;
    const bool named_at_once = !vesk::mods::install_files().open_unnamed(mods, unnamed);
    if (named_at_once) (void)vesk::mods::install_files().close(unnamed);
    const std::string told = inner(get_prompt_parts().content);
    if (named_at_once) {
        EXPECT_EQ(told, escape_text("Unable to install " + name + " to mod directory: the path of " + name +
                                    ".new in " + mods.string() + " takes 4097 bytes, more than the 4095 the system "
                                    "takes."));
    } else {
        EXPECT_EQ(told.rfind(escape_text("Unable to install " + name + " to mod directory: the path of " + name +
                                         ".part-"), 0),
                  0u)
            << told;
        EXPECT_NE(told.find(escape_text(" in " + mods.string() + " takes 41")), std::string::npos) << told;
    }
    prompt_cancel_pressed();
    EXPECT_TRUE(fs::is_empty(mods));
    vesk::set_app_data_dir(folder.root / "app");
}

// What a drop or the chooser hands over that opens as no zip: each is told
// for what is wrong with it, named as the messages name files, through SDL's
// drop events and the mod menu's chooser alike, and nothing is installed.
// Among them what a chooser gives for names that are not there: its
// completion's display text for a name that is no UTF-8, a letter its
// completion added to a folder typed in.
TEST_F(DropFiles, WhatCannotBeOpenedIsToldForWhatIsWrongWithIt) {
    const fs::path d = folder.drops();
    const std::string bytes = package_bytes(folder.root, "named", "Named", "1.0.0");
    write_file(d / "u_ff_\xFF.vkm", bytes);
    fs::create_directories(d / "mods");
    write_file(d / "mods" / "typed.vkm", bytes);
    write_file(d / "notes.txt", "notes");
    fs::create_directories(d / "folder.vkm");
    write_file(d / "junk.zip", "no zip at all");
    write_file(d / "locked.vkm", bytes);
    fs::permissions(d / "locked.vkm", fs::perms::none);
    fs::create_directories(d / "shut");
    write_file(d / "shut" / "inside.vkm", bytes);
    fs::permissions(d / "shut", fs::perms::owner_read | fs::perms::owner_write);
    const std::string at = d.string();
    struct Case {
        const char* what;
        fs::path path;
        std::string told;
    };
    const Case cases[] = {
        {"a file that is not there", d / "gone.vkm",
         "Nothing was found at " + at + "/gone.vkm; it cannot be installed."},
        {"the chooser's text for a name that is no UTF-8", d / "u_ff_\xEF\xBF\xBD.vkm (invalid encoding)",
         "Nothing was found at " + at + "/u_ff_\xEF\xBF\xBD.vkm (invalid encoding); it cannot be installed."},
        {"a letter added to a folder typed in", d / "modss" / "typed.vkm",
         "Nothing was found at " + at + "/modss/typed.vkm; it cannot be installed."},
        {"a file on the way", d / "notes.txt" / "typed.vkm",
         "Nothing was found at " + at + "/notes.txt/typed.vkm; it cannot be installed."},
        {"a name not there that is no text", d / "gone\n\xFF.vkm",
         "Nothing was found at " + at + "/gone\\n\\xFF.vkm; it cannot be installed."},
        {"a folder", d / "folder.vkm", "folder.vkm is a folder, not a file; it cannot be installed."},
        {"a file that is no zip", d / "junk.zip", "junk.zip is not a valid zip or mod."},
        {"a file without the right to read it", d / "locked.vkm",
         "locked.vkm could not be read (Permission denied); it cannot be installed."},
        {"a file in a folder without the right to look in it", d / "shut" / "inside.vkm",
         "inside.vkm could not be read (Permission denied); it cannot be installed."},
    };
    const vesk::test::ReadByModes as_a_user;
    ASSERT_TRUE(as_a_user.ready()) << "a root's override of the modes stays";
    const int opened = ::open((d / "locked.vkm").c_str(), O_RDONLY | O_CLOEXEC);
    if (opened >= 0) ::close(opened);
    ASSERT_LT(opened, 0) << "the file opens where a user's would not";
    for (const bool chooser : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (chooser ? ", picked" : ", dropped"));
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            if (chooser) {
                pick_in_chooser({c.path});
            } else {
                drop_through_sdl({c.path});
            }
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            ASSERT_TRUE(prompt_shown());
            EXPECT_EQ(inner(get_prompt_parts().header), "Error Installing Mods");
            EXPECT_EQ(inner(get_prompt_parts().content), escape_text(c.told));
            prompt_cancel_pressed();
            EXPECT_TRUE(folder.mods_listing().empty());
        }
    }
    fs::permissions(d / "shut", fs::perms::owner_all);
}

// What the UI thread does for the window in a frame: its queued updates (the
// tab's page is built in one).
void run_window_updates() {
    ContextId c = config::get_modal_context();
    c.open();
    c.process_updates();
    c.close();
}

void show_tab_and_close(const char* id) {
    ContextId c = config::get_modal_context();
    c.open();
    config::select_tab(id);
    config::open_modal();
    c.close();
    run_window_updates();
    run_window_updates();
    c.open();
    config::get_modal()->close();
    c.close();
}

// Nine new mods dropped at once appear in the mods tab whatever the window
// showed before, and whether or not the UI built the tab's page before the
// drop was committed (here it had no frame in between).
TEST_F(DropFiles, TheModListShowsADropWhicheverPageWasBuiltBefore) {
    struct Case {
        const char* name;
        std::vector<const char*> tabs_before;
    };
    const Case cases[] = {
        {"mods tab not opened", {}},
        {"mods tab opened and closed", {"mods"}},
        {"mods tab, then another tab", {"mods", "other"}},
        {"another tab, then the mods tab", {"other", "mods"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.mods());
        fs::create_directories(folder.mods());
        vesk::mods::rescan_mod_folder();  // the start's scan: an empty folder
        show_tab_and_close("other");      // no mod menu left by the case before
        ASSERT_EQ(get_mod_menu(), nullptr);
        for (const char* tab : c.tabs_before) show_tab_and_close(tab);
        if (get_mod_menu() != nullptr) {
            ASSERT_TRUE(get_mod_menu()->get_entries().empty());
        }
        std::vector<fs::path> drops;
        for (int i = 1; i <= 9; ++i) {
            const std::string id = "m" + std::to_string(i);
            drops.push_back(folder.drop_package(id + ".vkm", id, "Mod " + std::to_string(i), "1.0.0"));
        }
        testing::internal::CaptureStdout();
        drop_through_sdl(drops);
        EXPECT_FALSE(prompt_shown());
        EXPECT_EQ(folder.mods_listing().size(), 9u);
        run_window_updates();
        run_window_updates();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(modal_shown());
        ModMenu* menu = get_mod_menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->get_entries().size(), 9u);
        EXPECT_EQ(menu->get_body()->get_display(), Display::Flex);
        EXPECT_EQ(menu->get_empty_notice()->get_display(), Display::None) << "\"You have no mods\" is still shown";
        ContextId w = config::get_modal_context();
        w.open();
        config::get_modal()->close();
        w.close();
    }
}

TEST_F(DropFiles, ReplacingDropsAskAndCancelRemovesEverythingStaged) {
    install("a.vkm", "a", "Mod A", "1.0.0");
    write_file(folder.mods() / "gone.vkm", "a file the registry never opened");
    fs::path a = folder.drop_package("a.vkm", "a", "Mod A", "1.1.0");
    fs::path gone = folder.drop_package("gone.vkm", "gone", "Gone", "3.0.0");
    fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    std::string installed_a = read_file(folder.mods() / "a.vkm");
    drop({a, gone, fresh});
    ASSERT_TRUE(prompt_shown());
    PromptParts parts = get_prompt_parts();
    EXPECT_EQ(inner(parts.header), "Overwrite Mods?");
    EXPECT_EQ(inner(parts.content), escape_text("Mod A (1.0.0 -> 1.1.0)\n? (0.0.0) -> Gone (3.0.0)"));
    EXPECT_EQ(inner(parts.confirm->get_label()), "Overwrite");
    EXPECT_EQ(inner(parts.cancel->get_label()), "Cancel");
    EXPECT_EQ(parts.confirm->get_style(), ButtonStyle::Success);
    EXPECT_EQ(parts.cancel->get_style(), ButtonStyle::Danger);
    EXPECT_EQ(parts.context.get_autofocus_element(), parts.cancel);
    EXPECT_EQ(folder.mods_listing(),
              (std::vector<std::string>{"a.vkm", "a.vkm.new", "fresh.vkm.new", "gone.vkm", "gone.vkm.new"}));

    prompt_cancel_pressed();
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"a.vkm", "gone.vkm"}));
    EXPECT_EQ(read_file(folder.mods() / "a.vkm"), installed_a);
}

TEST_F(DropFiles, OverwriteCommitsTheWholeDrop) {
    install("a.vkm", "a", "Mod A", "1.0.0");
    fs::path a = folder.drop_package("a.vkm", "a", "Mod A", "1.1.0");
    fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    drop({a, fresh});
    ASSERT_TRUE(prompt_shown());
    prompt_confirm_pressed();
    EXPECT_FALSE(prompt_shown());
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"a.vkm", "fresh.vkm"}));
    EXPECT_EQ(read_file(folder.mods() / "a.vkm"), read_file(a));
    EXPECT_FALSE(vesk::mods::mod_summary("a").has_value()) << "the registry let go of the replaced files";
}

// A folder mod named like the dropped package, replaced: the next scan finds
// the new mod alone, not the folder under its back-up name as well.
TEST_F(DropFiles, AFolderModReplacedByADropIsNotFoundAgainUnderItsBackUpName) {
    fs::create_directories(folder.mods() / "a.vkm");
    write_file(folder.mods() / "a.vkm" / "mod.json", manifest("folder_mod", "Folder Mod", "1.0.0"));
    testing::internal::CaptureStdout();
    vesk::mods::rescan_mod_folder();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(vesk::mods::mod_summary("folder_mod").has_value());
    fs::path a = folder.drop_package("a.vkm", "a", "Mod A", "2.0.0");
    drop_through_sdl({a});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().content), escape_text("Folder Mod (1.0.0) -> Mod A (2.0.0)"));
    prompt_confirm_pressed();
    EXPECT_FALSE(prompt_shown());
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"a.vkm"}));
    testing::internal::CaptureStdout();
    vesk::mods::rescan_mod_folder();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(vesk::mods::mod_summary("a").has_value());
    EXPECT_FALSE(vesk::mods::mod_summary("folder_mod").has_value()) << "the replaced folder was opened again";
}

TEST_F(DropFiles, NewModsCommitAtOnce) {
    fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    drop({fresh});
    EXPECT_FALSE(prompt_shown());
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"fresh.vkm"}));
}

TEST_F(DropFiles, AZipOfACodeModAndItsLibraryInstallsBoth) {
    // The loader opens a code mod's library as its name plus ".so" beside it.
    const std::string mod = package_bytes(folder.root, "code", "Code", "1.0.0");
    fs::path bundle = folder.drops() / "bundle.zip";
    write_zip(bundle, {{"code.vkm", mod}, {"code_native.so", "\x7f" "ELF library"}});
    drop({bundle});
    EXPECT_FALSE(prompt_shown());
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"code.vkm", "code_native.so"}));
    EXPECT_EQ(read_file(folder.mods() / "code_native.so"), "\x7f" "ELF library");
}

// An archive whose mod is encrypted (ZipCrypto, as libzip writes it with a
// password): no password is asked for, so the mod is told as encrypted and
// nothing of the archive is installed.
TEST_F(DropFiles, AnEncryptedModInAnArchiveIsToldAsEncrypted) {
    const std::string mod = package_bytes(folder.root, "code", "Code", "1.0.0");
    const fs::path bundle = folder.drops() / "bundle.zip";
    int error = 0;
    zip_t* archive = zip_open(bundle.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    zip_source_t* source = zip_source_buffer(archive, mod.data(), mod.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "enc.vkm", source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, "secret"), 0);
    ASSERT_EQ(zip_close(archive), 0);
    drop_through_sdl({bundle});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Error Installing Mods");
    EXPECT_EQ(inner(get_prompt_parts().content),
              escape_text("Failed to install bundle.zip to mod directory: enc.vkm: it is encrypted."));
    prompt_cancel_pressed();
    EXPECT_TRUE(folder.mods_listing().empty());
}

TEST_F(DropFiles, ALibraryDroppedAloneIsRefusedAsExtracted) {
    fs::path lib = folder.drops() / "code_native.so";
    write_file(lib, "\x7f" "ELF");
    drop({lib});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().content),
              escape_text("The provided mod(s) must be installed without extracting the ZIP file(s). Please install the "
                          "mod ZIP file(s) directly."));
    EXPECT_TRUE(folder.mods_listing().empty());
    prompt_cancel_pressed();
}

// A dropped package that changes after it was checked (cut short while it
// is copied, as a download still being written): the window says so, and
// the mod installed before is the one listed, byte for byte.
TEST_F(DropFiles, ADropThatChangesAfterItsCheckIsRefusedInTheWindowAndTheInstalledOneKept) {
    install("u_over.vkm", "u_over", "U over", "1.0.0");
    const std::string installed = read_file(folder.mods() / "u_over.vkm");
    const fs::path update = folder.drop_package("u_over.vkm", "u_over", "U over", "2.0.0");
    vesk::mods::set_install_files(nullptr);
    int reads = 0;
    // Its first reads are the check's, its last the copy's.
    {
        ChangingDrop counting(vesk::mods::install_files(), update, 0, [] {});
        vesk::mods::set_install_files(&counting);
        ModInstallBatch batch;
        stage_mod_installation({update}, batch);
        discard_mod_installation(batch);
        vesk::mods::set_install_files(nullptr);
        reads = counting.reads;
    }
    ChangingDrop files(vesk::mods::install_files(), update, reads, [&] { fs::resize_file(update, 100); });
    vesk::mods::set_install_files(&files);
    drop({update});
    vesk::mods::set_install_files(nullptr);
    ASSERT_TRUE(files.changed);
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Error Installing Mods");
    EXPECT_EQ(inner(get_prompt_parts().content),
              escape_text("Unable to install u_over.vkm to mod directory: it changed while it was being copied; "
                          "install it again once nothing is writing to it."));
    prompt_cancel_pressed();
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"u_over.vkm"}));
    EXPECT_EQ(read_file(folder.mods() / "u_over.vkm"), installed);
    testing::internal::CaptureStdout();
    vesk::mods::registry().scan_folder(folder.mods());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(vesk::mods::mod_summary("u_over").has_value());
    EXPECT_EQ(vesk::mods::mod_summary("u_over")->version.to_string(), "1.0.0");
}

// The program ending under the overwrite question leaves nothing staged, and
// what a run that ended without that clean-up staged is settled by the next
// start, so that it does not block the next install of that mod.
TEST_F(DropFiles, AnOverwriteQuestionOpenAtTheEndLeavesNothingStaged) {
    install("n_opts.vkm", "n_opts", "Options", "1.0.0");
    const std::string installed = read_file(folder.mods() / "n_opts.vkm");
    fs::path update = folder.drop_package("n_opts.vkm", "n_opts", "Options", "1.1.0");
    drop({update});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"n_opts.vkm", "n_opts.vkm.new"}));
    discard_unfinished_mod_installations(); // what the program's end runs
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"n_opts.vkm"}));
    EXPECT_EQ(read_file(folder.mods() / "n_opts.vkm"), installed);
    close_prompt();

    // A run that ended without that clean-up: the next start removes what it
    // wrote down, and tells it.
    drop({update});
    ASSERT_TRUE(prompt_shown());
    testing::internal::CaptureStdout();
    EXPECT_EQ(vesk::mods::open_mods_folder_at_start(),
              (std::vector<std::string>{"n_opts.vkm was not installed: the program ended before its install was "
                                        "finished. Install it again."}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"n_opts.vkm"}));
    close_prompt();

    // A file of that name the program did not write down is the user's: the
    // question is asked as ever, and the file kept whatever the answer.
    write_file(folder.mods() / "n_opts.vkm.new", "the user's");
    drop({update});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    prompt_cancel_pressed();
    EXPECT_EQ(read_file(folder.mods() / "n_opts.vkm.new"), "the user's");
    fs::remove(folder.mods() / "n_opts.vkm.new");

    drop({update});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    prompt_confirm_pressed();
    EXPECT_FALSE(prompt_shown());
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"n_opts.vkm"}));
    EXPECT_EQ(read_file(folder.mods() / "n_opts.vkm"), read_file(update));
}

// A texture pack installs only as a mod: without a mod.json the window says
// why and the mods folder stays as it was; with one it is listed after the install.
TEST_F(DropFiles, TexturePacksAreListedOrRefusedWithTheReason) {
    install("keep.vkm", "keep", "Keep", "1.0.0");
    fs::path bare = folder.drops() / "n_pack.ilz";
    write_zip(bare, {{"ilvo.json", "{}"}, {"tex/a.png", "png"}});
    drop({bare});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Error Installing Mods");
    EXPECT_EQ(inner(get_prompt_parts().content),
              escape_text(bare.string() + " is not a mod: A texture pack needs a mod.json to be installed as a mod."));
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"keep.vkm"}));
    prompt_cancel_pressed();

    fs::path pack = folder.drops() / "m_pack.ilz";
    write_zip(pack, {{"mod.json", manifest("m_pack", "M Pack", "1.0.0")}, {"ilvo.json", "{}"}});
    drop({pack});
    EXPECT_FALSE(prompt_shown());
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"keep.vkm", "m_pack.ilz"}));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(vesk::mods::registry().scan_folder(folder.mods()).empty());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Skipping non-mod"), std::string::npos) << out;
    ASSERT_TRUE(vesk::mods::mod_summary("m_pack").has_value());
    EXPECT_EQ(vesk::mods::mod_summary("m_pack")->display_name, "M Pack");
}

TEST_F(DropFiles, AStartedGameGetsNothing) {
    fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    vesk::game_status = 1;
    drop({fresh});
    EXPECT_FALSE(modal_shown());
    EXPECT_FALSE(prompt_shown());
    EXPECT_TRUE(folder.mods_listing().empty());
}

TEST_F(DropFiles, ADropBeforeTheWindowExistsInstallsNothing) {
    config::detail::reset_registry();
    fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    EXPECT_NO_THROW(drop({fresh}));
    EXPECT_FALSE(prompt_shown());
    EXPECT_TRUE(folder.mods_listing().empty());
}

} // namespace

namespace {

// A drop the program ended before, with the UI gone: installed and told
// when nothing needs asking; otherwise nothing of it is installed, nothing
// staged is left, and the user is told why (boxes are off here: standard
// output and error).
TEST_F(DropFiles, ADropTheProgramEndedBeforeIsInstalledOrRefusedWithAMessage) {
    install("old.vkm", "old", "Old Mod", "1.0.0");
    const std::string installed = read_file(folder.mods() / "old.vkm");
    const fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    const fs::path newer = folder.drop_package("old.vkm", "old", "Old Mod", "1.1.0");
    const fs::path junk = folder.drops() / "junk.vkm";
    write_file(junk, "not a zip");
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        std::vector<std::string> listing;  // the mods folder after
        std::string told;                  // empty: nothing
    } cases[] = {
        {"a new mod", {fresh}, {"fresh.vkm", "old.vkm"},
         "[ERROR] The mods dropped before the program ended were installed:\nfresh.vkm\n"},
        {"a newer copy of an installed mod", {newer},
         {"old.vkm"},
         "[ERROR] The mods dropped before the program ended were not installed:\nold.vkm\n\nThey would replace "
         "installed mods, and the program ended before it could ask whether to overwrite them:\nOld Mod (1.0.0 -> "
         "1.1.0)\n"},
        {"a file that is no mod, with a new one", {fresh, junk},
         {"old.vkm"},
         "[ERROR] The mods dropped before the program ended were not installed:\nfresh.vkm\njunk.vkm\n\njunk.vkm is "
         "not a valid zip or mod.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder.mods() / "fresh.vkm");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        finish_drop_at_exit(c.files);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(folder.mods_listing(), c.listing);
        EXPECT_EQ(out.find("[ERROR]") == std::string::npos ? "" : out.substr(out.find("[ERROR]")), c.told);
        if (!c.told.empty()) {
            EXPECT_NE(err.find(c.told.substr(8)), std::string::npos) << err;
        }
    }
    EXPECT_EQ(read_file(folder.mods() / "old.vkm"), installed) << "the installed mod is as it was";
}

} // namespace

namespace {

// A package of the mod "u_over" at a version, in a folder of its own: the
// same file name dropped at several versions.
fs::path u_over_at(ScratchApp& folder, const std::string& version) {
    const fs::path dir = folder.drops() / ("v" + version);
    fs::create_directories(dir);
    const fs::path p = dir / "u_over.vkm";
    write_zip(p, {{"mod.json", manifest("u_over", "U u_over", version)}, {"data.bin", "payload " + version}});
    return p;
}

// A drop that came while a prompt waited for the user takes its turn from
// the main loop's pass (run_waiting_drop_turn), never from the answer: the
// thread that answers is the one that draws, and it would stage there. While
// the prompt (or the question the answer opened) waits, the pass does
// nothing either.
TEST_F(DropFiles, AWaitingDropTakesItsTurnFromTheMainLoopOnceThePromptIsAnswered) {
    struct Case {
        const char* waited_for;
        bool overwrite;  // the question's answer (a message has only OK)
    } cases[] = {
        {"a refusal's message", false},
        {"the overwrite question, cancelled", false},
        {"the overwrite question, answered Overwrite", true},
    };
    install("a.vkm", "a", "Mod A", "1.0.0");
    const fs::path update = folder.drop_package("a.vkm", "a", "Mod A", "2.0.0");
    const fs::path broken = folder.drops() / "broken.vkm";
    write_file(broken, "not a zip");
    const fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waited_for);
        fs::remove(folder.mods() / "fresh.vkm");
        drop({std::string(c.waited_for).find("message") != std::string::npos ? broken : update});
        ASSERT_TRUE(prompt_shown());
        const std::string header = inner(get_prompt_parts().header);
        drop({fresh});
        for (int pass = 0; pass < 3; ++pass) run_waiting_drop_turn();
        EXPECT_EQ(inner(get_prompt_parts().header), header) << "the waiting drop took the window";
        EXPECT_FALSE(fs::exists(folder.mods() / "fresh.vkm.new"));

        testing::internal::CaptureStdout();
        c.overwrite ? prompt_confirm_pressed() : prompt_cancel_pressed();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(prompt_shown());
        EXPECT_FALSE(fs::exists(folder.mods() / "fresh.vkm.new")) << "staged by the answer";
        EXPECT_FALSE(fs::exists(folder.mods() / "fresh.vkm")) << "installed by the answer";

        testing::internal::CaptureStdout();
        run_waiting_drop_turn();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(prompt_shown());
        EXPECT_TRUE(fs::exists(folder.mods() / "fresh.vkm")) << "the main loop's pass did not install it";
        EXPECT_TRUE(modal_shown());
        EXPECT_EQ(config::get_modal()->get_current_tab(), 1);
    }
}

// The second question names what the first answer installed: the mod list
// the Overwrite forgot is read again before the next drop stages.
TEST_F(DropFiles, AWaitingDropsQuestionNamesTheModInstalledWhenItIsAsked) {
    install("u_over.vkm", "u_over", "U u_over", "1.0.0");
    const fs::path v2 = u_over_at(folder, "2.0.0");
    const fs::path v3 = u_over_at(folder, "3.0.0");
    drop({v2});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().content), escape_text("U u_over (1.0.0 -> 2.0.0)"));
    drop({v3});
    testing::internal::CaptureStdout();
    prompt_confirm_pressed();
    run_waiting_drop_turn();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    EXPECT_EQ(inner(get_prompt_parts().content), escape_text("U u_over (2.0.0 -> 3.0.0)"));
    EXPECT_EQ(read_file(folder.mods() / "u_over.vkm"), read_file(v2));
    prompt_confirm_pressed();
    EXPECT_EQ(read_file(folder.mods() / "u_over.vkm"), read_file(v3));
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"u_over.vkm"}));
}

// A game started while drops waited (from the command line, under a
// question): none of them is installed, whatever the answer, and the mod
// list is not touched while the game runs; once no prompt waits, the window
// names every file that was not installed.
TEST_F(DropFiles, NoWaitingDropRunsOnceAGameRunsAndEachFileIsNamedInTheWindow) {
    struct Case {
        const char* answer;
        bool overwrite;
        const char* told;  // the files named, after the lead line
    } cases[] = {
        {"Cancel", false, "fresh.vkm\nsecond.vkm\nthird.vkm"},
        // The answer's own commit is refused as well, and its file named.
        {"Overwrite", true, "fresh.vkm\nsecond.vkm\nthird.vkm\na.vkm"},
    };
    install("a.vkm", "a", "Mod A", "1.0.0");
    const std::string installed = read_file(folder.mods() / "a.vkm");
    const fs::path update = folder.drop_package("a.vkm", "a", "Mod A", "2.0.0");
    const fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    const fs::path second = folder.drop_package("second.vkm", "second", "Second", "1.0.0");
    const fs::path third = folder.drop_package("third.vkm", "third", "Third", "1.0.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        vesk::game_status = 0;
        drop({update});
        ASSERT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
        drop({fresh, second});
        drop({third});
        vesk::game_status = 1;
        run_waiting_drop_turn();
        EXPECT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?") << "the question was replaced";
        c.overwrite ? prompt_confirm_pressed() : prompt_cancel_pressed();
        for (int pass = 0; pass < 3; ++pass) run_waiting_drop_turn();
        ASSERT_TRUE(prompt_shown());
        EXPECT_EQ(inner(get_prompt_parts().header), "Mods Not Installed");
        EXPECT_EQ(inner(get_prompt_parts().content),
                  escape_text(std::string("A game was started before these dropped files could be installed:\n") + c.told));
        EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"a.vkm"}));
        EXPECT_EQ(read_file(folder.mods() / "a.vkm"), installed);
        EXPECT_TRUE(vesk::mods::mod_summary("a").has_value()) << "the mod list was cleared while the game ran";
        prompt_cancel_pressed();
        EXPECT_FALSE(prompt_shown());
        run_waiting_drop_turn();
        EXPECT_FALSE(prompt_shown()) << "told twice";
        EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"a.vkm"}));
    }
}

// The window closed with the question up and drops waiting behind it, boxes
// on: one box names every file of the waiting drops, each with why; the
// question's own drop (seen and left unanswered) is discarded first, so it
// makes no reason of its own. A drop that needs no question is installed,
// and told so.
TEST_F(DropFiles, DropsWaitingAtTheEndAreToldInOneBoxEachFileNamed) {
    install("u_over.vkm", "u_over", "U u_over", "1.0.0");
    install("b.vkm", "b", "Mod B", "1.0.0");
    const std::string installed = read_file(folder.mods() / "u_over.vkm");
    const fs::path v2 = u_over_at(folder, "2.0.0");
    const fs::path v3 = u_over_at(folder, "3.0.0");
    const fs::path b2 = folder.drop_package("b.vkm", "b", "Mod B", "2.0.0");
    const fs::path junk = folder.drops() / "junk.vkm";
    write_file(junk, "not a zip");
    const fs::path good = folder.drop_package("good.vkm", "good", "Good", "1.0.0");
    const fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    drop({v2});
    ASSERT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    drop({v3, b2});
    drop({good, junk});
    drop({fresh});

    std::vector<std::string> boxes;
    {
        fwtest::CaughtErrorBoxes caught;
        // The program's end, as its entry runs it.
        testing::internal::CaptureStdout();
        end_mod_work_at_exit();
        testing::internal::GetCapturedStdout();
        boxes = caught.texts;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "The mods dropped before the program ended were not installed:\n"
              "u_over.vkm\nb.vkm\n\n"
              "They would replace installed mods, and the program ended before it could ask whether to overwrite "
              "them:\n"
              "U u_over (1.0.0 -> 3.0.0)\nMod B (1.0.0 -> 2.0.0)\n\n"
              "The mods dropped before the program ended were not installed:\n"
              "good.vkm\njunk.vkm\n\n"
              "junk.vkm is not a valid zip or mod.\n\n"
              "The mods dropped before the program ended were installed:\n"
              "fresh.vkm");
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"b.vkm", "fresh.vkm", "u_over.vkm"}));
    EXPECT_EQ(read_file(folder.mods() / "u_over.vkm"), installed);
}

// A record kept after a drop's commit (its back-up could not be removed),
// the new file then removed by the user: the next drop of that mod puts the
// old one back on its way and the window tells it, with the answer's result.
TEST_F(DropFiles, WhatADropPutsRightOfAKeptRecordIsShown) {
    install("u_over.vkm", "u_over", "U u_over", "1.0.0");
    vesk::mods::set_file_change_fault([&](vesk::mods::FileChange change, const fs::path& from) {
        return change == vesk::mods::FileChange::Remove && from == folder.mods() / "u_over.vkm.old"
                   ? std::make_error_code(std::errc::io_error)
                   : std::error_code();
    });
    drop({u_over_at(folder, "2.0.0")});
    ASSERT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    prompt_confirm_pressed();
    vesk::mods::set_file_change_fault(nullptr);
    ASSERT_EQ(inner(get_prompt_parts().header), "Error Installing Mods");
    prompt_cancel_pressed();
    fs::remove(folder.mods() / "u_over.vkm");

    drop({u_over_at(folder, "3.0.0")});
    ASSERT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    prompt_confirm_pressed();
    EXPECT_EQ(inner(get_prompt_parts().header), "Error Installing Mods");
    EXPECT_EQ(inner(get_prompt_parts().content),
              escape_text("An earlier install of u_over.vkm could not be finished: the u_over.vkm installed before "
                          "was put back. Install the new one again."));
    prompt_cancel_pressed();
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"u_over.vkm"}));
}

// The window closed with drops waiting, boxes on, and no box can be shown
// (the window is gone, no dialog program): what the end did is not left on
// standard error alone; the next start tells it, once.
TEST_F(DropFiles, DropsWaitingAtTheEndWithNoBoxAreToldAtTheNextStart) {
    install("u_over.vkm", "u_over", "U u_over", "1.0.0");
    const fs::path v2 = u_over_at(folder, "2.0.0");
    const fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    drop({v2});
    ASSERT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
    drop({fresh});
    int tries = 0;
    const bool boxes_before = veskui::error_boxes_enabled();
    veskui::set_error_boxes_enabled(true);
    veskui::set_error_box_presenter([&](const std::string&, const std::string&) {
        ++tries;
        return false;
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    end_mod_work_at_exit();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    veskui::set_error_box_presenter(nullptr);
    veskui::set_error_boxes_enabled(boxes_before);
    veskui::discard_window_error_messages();
    EXPECT_EQ(tries, 1);
    const std::string told = "The mods dropped before the program ended were installed:\nfresh.vkm";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"fresh.vkm", "u_over.vkm"}));
    EXPECT_EQ(vesk::mods::finish_interrupted_installs(folder.mods()), std::vector<std::string>{told});
    EXPECT_TRUE(vesk::mods::finish_interrupted_installs(folder.mods()).empty()) << "told once";
}

// Drops that waited when a game started, and a program that ends before the
// window could tell them: the end's box names them.
TEST_F(DropFiles, DropsAGameRefusedAreNamedAtTheEndWhenTheWindowCouldNotTellThem) {
    install("a.vkm", "a", "Mod A", "1.0.0");
    const fs::path update = folder.drop_package("a.vkm", "a", "Mod A", "2.0.0");
    const fs::path fresh = folder.drop_package("fresh.vkm", "fresh", "Fresh", "1.0.0");
    struct Case {
        const char* when;
        bool pass_after_start;  // the main loop went round once the game ran
    } cases[] = {{"the main loop saw the game", true}, {"the program ended first", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        vesk::game_status = 0;
        drop({update});
        ASSERT_EQ(inner(get_prompt_parts().header), "Overwrite Mods?");
        drop({fresh});
        vesk::game_status = 1;
        if (c.pass_after_start) run_waiting_drop_turn();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        end_mod_work_at_exit();
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("[ERROR] The mods dropped before the game started were not installed:\nfresh.vkm\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(folder.mods_listing(), (std::vector<std::string>{"a.vkm"}));
        close_prompt();
    }
}

} // namespace
