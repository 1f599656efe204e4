// A program ended part way through an install (a crash, a power cut), then
// started again: the start settles what the install wrote down in its record
// before its scan, so that each mod is found once, every target of a commit
// old or every one new, and nothing is lost; files and folders of the user's
// that bear the installer's names, which no record names, are never touched.
#include "install_support.h"

#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "cutting_files.h"
#include "screens/ui_mod_installer.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/interface.h"
#include "without_unnamed_files.h"

using namespace veskui;
using namespace installtest;

namespace {

// Thrown by the commit's step hook: the program ends there.
struct Ended {};

class InterruptedInstall : public InstallFolder {
protected:
    void TearDown() override {
        set_commit_step_hook(nullptr);
        set_staged_hook(nullptr);
        vesk::mods::set_install_files(nullptr);
        discard_unfinished_mod_installations();
        vesk::mods::clear_mod_list();
        InstallFolder::TearDown();
    }

    // The start, as the program makes it: what an install left is settled,
    // then the folder is scanned. The mods found, "id version" each.
    std::vector<std::string> start(std::vector<std::string>* told = nullptr) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::vector<std::string> notes = vesk::mods::open_mods_folder_at_start();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        if (told != nullptr) *told = notes;
        std::vector<std::string> found;
        for (const vesk::mods::ModSummary& mod : vesk::mods::mod_summaries_for_game("vd")) {
            found.push_back(mod.mod_id + " " + mod.version.to_string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    void install_folder_mod(const std::string& name, const std::string& id, const std::string& version) {
        fs::create_directories(mods() / name / "assets");
        write_file(mods() / name / "mod.json", manifest(id, "Mod " + id, version));
        write_file(mods() / name / "assets" / "data.bin", "the folder mod's data");
    }
    void install_package(const std::string& name, const std::string& id, const std::string& version) {
        write_file(mods() / name, package_bytes(root, id, "Mod " + id, version));
    }

    // Everything below a folder, relative: a file's bytes, "<folder>" or
    // "<link>" for the others.
    static std::map<std::string, std::string> snapshot(const fs::path& folder) {
        std::map<std::string, std::string> items;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string name = fs::relative(e.path(), folder).generic_string();
            items[name] = e.is_symlink() ? "<link>" : e.is_directory() ? "<folder>" : read_file(e.path());
        }
        return items;
    }

    // The program ends with a commit cut after the given step of a target.
    static void commit_cut_after(const ModInstallBatch& batch, CommitStep cut, const std::string& at) {
        set_commit_step_hook([&](CommitStep step, const fs::path& target) {
            if (step == cut && target.filename() == at) throw Ended{};
        });
        std::vector<std::string> messages;
        vesk::mods::clear_mod_list();
        EXPECT_THROW(commit_mod_installation(batch, messages), Ended);
        set_commit_step_hook(nullptr);
    }

    // What stands beside the mods folder, sorted.
    std::vector<std::string> app_listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(mods().parent_path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void expect_nothing_written_down() {
        EXPECT_TRUE(vesk::mods::recorded_installs(mods()).empty());
        EXPECT_FALSE(fs::exists(vesk::mods::install_record_file(mods())));
    }
};

std::string put_back(const std::string& name) {
    return "The program ended while " + name + " was being replaced: the " + name +
           " installed before was put back. Install the new one again.";
}
std::string not_installed(const std::string& name, bool kept) {
    return name + " was not installed: the program ended before its install was finished." +
           (kept ? " The one installed before is kept." : "") + " Install it again.";
}

// Each step of a commit that replaces a mod (a package, or a folder mod) and
// adds a new one, cut at any step of either: the start leaves both as they
// were, or both new, never one of each; no copy of the installer's is left,
// nor anything written down, and an install undone is told.
TEST_F(InterruptedInstall, AStartAfterACommitEndedBetweenTwoStepsFindsEachModOnce) {
    struct Case {
        const char* what;
        bool folder_installed;
        std::optional<CommitStep> ended_after; // none: staged, the question still open
        const char* at;
        bool all_new;
        bool a_put_back; // else, when not all new, told not installed
    };
    const Case cases[] = {
        {"a package, staged only", false, std::nullopt, "", false, false},
        {"a package, written down", false, CommitStep::WrittenDown, "a.vkm", false, false},
        {"a package moved aside", false, CommitStep::MovedAside, "a.vkm", false, true},
        {"a package's new file in place", false, CommitStep::PutInPlace, "a.vkm", false, true},
        {"the new mod in place too", false, CommitStep::PutInPlace, "b.vkm", false, true},
        {"every target in place", false, CommitStep::AllInPlace, "a.vkm", true, false},
        {"every target in place, the last told", false, CommitStep::AllInPlace, "b.vkm", true, false},
        {"the package's back-up removed", false, CommitStep::BackupRemoved, "a.vkm", true, false},
        {"a folder mod, staged only", true, std::nullopt, "", false, false},
        {"a folder mod written down", true, CommitStep::WrittenDown, "a.vkm", false, false},
        {"a folder mod moved aside", true, CommitStep::MovedAside, "a.vkm", false, true},
        {"a folder mod's new package in place", true, CommitStep::PutInPlace, "a.vkm", false, true},
        {"a folder mod replaced, every target in place", true, CommitStep::AllInPlace, "b.vkm", true, false},
        {"the folder mod's back-up removed", true, CommitStep::BackupRemoved, "a.vkm", true, false},
    };
    const fs::path a = drop_package("a.vkm", "a", "Mod a", "2.0.0");
    const fs::path b = drop_package("b.vkm", "b", "Mod b", "1.0.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.folder_installed ? install_folder_mod("a.vkm", "a", "1.0.0") : install_package("a.vkm", "a", "1.0.0");
        const std::map<std::string, std::string> installed = snapshot(mods());
        ASSERT_EQ(start(), (std::vector<std::string>{"a 1.0.0"}));

        ModInstallBatch batch;
        stage_mod_installation({a, b}, batch);
        ASSERT_TRUE(batch.errors.empty());
        ASSERT_EQ(batch.pending.size(), 2u);
        if (c.ended_after) {
            commit_cut_after(batch, *c.ended_after, c.at);
        }

        std::vector<std::string> told;
        const std::vector<std::string> found = start(&told);
        if (c.all_new) {
            EXPECT_EQ(found, (std::vector<std::string>{"a 2.0.0", "b 1.0.0"}));
            EXPECT_EQ(snapshot(mods()),
                      (std::map<std::string, std::string>{{"a.vkm", read_file(a)}, {"b.vkm", read_file(b)}}));
            EXPECT_TRUE(told.empty());
        } else {
            EXPECT_EQ(found, (std::vector<std::string>{"a 1.0.0"}));
            EXPECT_EQ(snapshot(mods()), installed);
            // Staging never touches what is installed, and says nothing of it.
            EXPECT_EQ(told, (std::vector<std::string>{c.a_put_back ? put_back("a.vkm")
                                                                   : not_installed("a.vkm", c.ended_after.has_value()),
                                                      not_installed("b.vkm", false)}));
        }
        expect_nothing_written_down();
        EXPECT_TRUE(vesk::mods::last_scan_failures().empty());
        discard_unfinished_mod_installations(); // the batch went with the program

        // The next install of the same name goes through.
        stage_mod_installation({a}, batch);
        ASSERT_TRUE(batch.errors.empty());
        std::vector<std::string> messages;
        vesk::mods::clear_mod_list();
        commit_mod_installation(batch, messages);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(start().front(), "a 2.0.0");
        expect_nothing_written_down();
        std::error_code ec;
        fs::remove_all(mods(), ec);
        fs::create_directories(mods());
    }
}

// A code mod and its native library, both installed, replaced from an
// archive; the program ends after any step of the commit of either: the next
// start leaves both at the old version or both at the new one, byte for byte.
TEST_F(InterruptedInstall, APackageAndItsLibraryEndTogetherWhereverTheCommitIsCut) {
    const std::string old_package = package_bytes(root, "u_lib", "U lib", "1.0.0");
    const std::string new_package = package_bytes(root, "u_lib", "U lib", "2.0.0");
    const fs::path bundle = drops() / "u_lib_2.zip";
    write_zip(bundle, {{"u_lib.vkm", new_package}, {"libulib.so", "library 2.0.0"}});
    const std::map<std::string, std::string> old_ones{{"libulib.so", "library 1.0.0"}, {"u_lib.vkm", old_package}};
    const std::map<std::string, std::string> new_ones{{"libulib.so", "library 2.0.0"}, {"u_lib.vkm", new_package}};
    const CommitStep steps[] = {CommitStep::WrittenDown, CommitStep::MovedAside, CommitStep::PutInPlace,
                                CommitStep::AllInPlace, CommitStep::BackupRemoved};
    for (const CommitStep step : steps) {
        for (const char* at : {"u_lib.vkm", "libulib.so"}) {
            SCOPED_TRACE(std::string(at) + " after step " + std::to_string(static_cast<int>(step)));
            write_file(mods() / "u_lib.vkm", old_package);
            write_file(mods() / "libulib.so", "library 1.0.0");
            ModInstallBatch batch;
            stage_mod_installation({bundle}, batch);
            ASSERT_TRUE(batch.errors.empty());
            ASSERT_EQ(batch.pending.size(), 1u);
            ASSERT_EQ(batch.pending[0].extra_targets, (std::vector<fs::path>{mods() / "libulib.so"}));
            commit_cut_after(batch, step, at);

            std::vector<std::string> told;
            const bool cut_before_all_stood = step < CommitStep::AllInPlace;
            EXPECT_EQ(start(&told), (std::vector<std::string>{cut_before_all_stood ? "u_lib 1.0.0" : "u_lib 2.0.0"}));
            EXPECT_EQ(snapshot(mods()), cut_before_all_stood ? old_ones : new_ones);
            // The mod is named, once; never its library alone.
            EXPECT_EQ(told, cut_before_all_stood ? std::vector<std::string>{step == CommitStep::WrittenDown
                                                                                ? not_installed("u_lib.vkm", true)
                                                                                : put_back("u_lib.vkm")}
                                                 : std::vector<std::string>{});
            expect_nothing_written_down();
            discard_unfinished_mod_installations();
        }
    }
}

// A code mod and its library, both installed at 1.0.0, replaced from an
// archive at 2.0.0 with Overwrite; the program ends during the commit, and
// the user then puts their own file at one of the mod's names, or takes the
// new library away. The next start settles the mod as one: where the user's
// file stands at one name, the mod's other name holds what it held before
// the install (the new one only where that was already gone); no name is
// left at the other version; what stood before is never removed while it
// does not stand at its name; and the mod is told once, by its name, with
// what stands where. A row: where the commit ended, the user's change, the
// mods folder after the start, what it tells.
TEST_F(InterruptedInstall, APackageAndItsLibraryAreSettledAsOneWhereTheUsersFileStandsAtOne) {
    const std::string old_package = package_bytes(root, "u_lib", "U lib", "1.0.0");
    const std::string new_package = package_bytes(root, "u_lib", "U lib", "2.0.0");
    const std::string users_package = package_bytes(root, "u_lib", "U lib", "3.0.0");
    const fs::path bundle = drops() / "bundle.zip";
    write_zip(bundle, {{"u_lib.vkm", new_package}, {"libulib.so", "library 2.0.0"}});
    const std::string not_installed_because = "u_lib.vkm was not installed: the program ended before its install was "
                                              "finished, and the ";
    const std::string unfinished = "The program ended before the install of u_lib.vkm was finished, and the ";
    struct Row {
        const char* what;
        CommitStep cut;
        const char* at;
        std::function<void()> change;
        std::map<std::string, std::string> after;
        std::string told;
    };
    const std::vector<Row> rows = {
        {"before the first rename, the user's own package", CommitStep::WrittenDown, "libulib.so",
         [&] { write_file(mods() / "u_lib.vkm", users_package); },
         {{"u_lib.vkm", users_package}, {"libulib.so", "library 1.0.0"}},
         not_installed_because + "u_lib.vkm there now is not the installer's. Now u_lib.vkm is the one you put there, "
                                 "left as it is; libulib.so is the one installed before. Install it again."},
        {"before the first rename, the user's own library", CommitStep::WrittenDown, "libulib.so",
         [&] { write_file(mods() / "libulib.so", "the user's library"); },
         {{"u_lib.vkm", old_package}, {"libulib.so", "the user's library"}},
         not_installed_because + "libulib.so there now is not the installer's. Now u_lib.vkm is the one installed "
                                 "before; libulib.so is the one you put there, left as it is. Install it again."},
        {"the package moved aside, the user's own library", CommitStep::MovedAside, "u_lib.vkm",
         [&] { write_file(mods() / "libulib.so", "the user's library"); },
         {{"u_lib.vkm", old_package}, {"libulib.so", "the user's library"}},
         not_installed_because + "libulib.so there now is not the installer's. Now u_lib.vkm is the one installed "
                                 "before; libulib.so is the one you put there, left as it is. Install it again."},
        {"the package moved aside, the user's own package in its place", CommitStep::MovedAside, "u_lib.vkm",
         [&] { write_file(mods() / "u_lib.vkm", users_package); },
         {{"u_lib.vkm", users_package}, {"u_lib.vkm.old", old_package}, {"libulib.so", "library 1.0.0"}},
         not_installed_because + "u_lib.vkm there now is not the installer's. Now u_lib.vkm is the one you put there, "
                                 "left as it is, and u_lib.vkm.old keeps the one installed before; libulib.so is the "
                                 "one installed before. Install it again."},
        {"every target in place, the user's own package over the new one", CommitStep::AllInPlace, "u_lib.vkm",
         [&] { write_file(mods() / "u_lib.vkm", users_package); },
         {{"u_lib.vkm", users_package}, {"u_lib.vkm.old", old_package}, {"libulib.so", "library 1.0.0"}},
         not_installed_because + "u_lib.vkm there now is not the installer's. Now u_lib.vkm is the one you put there, "
                                 "left as it is, and u_lib.vkm.old keeps the one installed before; libulib.so is the "
                                 "one installed before. Install it again."},
        {"the package's back-up removed, the user's own library over the new one", CommitStep::BackupRemoved,
         "u_lib.vkm", [&] { write_file(mods() / "libulib.so", "the user's library"); },
         {{"u_lib.vkm", new_package}, {"libulib.so", "the user's library"}, {"libulib.so.old", "library 1.0.0"}},
         unfinished + "libulib.so there now is not the installer's. Now u_lib.vkm is the new one; libulib.so is the "
                      "one you put there, left as it is, and libulib.so.old keeps the one installed before."},
        {"the package's back-up removed, the new library taken away by the user", CommitStep::BackupRemoved,
         "u_lib.vkm", [&] { fs::remove(mods() / "libulib.so"); },
         {{"u_lib.vkm", new_package}, {"libulib.so.old", "library 1.0.0"}},
         "The program ended before the install of u_lib.vkm was finished, and the new libulib.so is gone. Now "
         "u_lib.vkm is the new one; libulib.so is not there, and libulib.so.old keeps the one installed before."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(mods());
        fs::create_directories(mods());
        write_file(mods() / "u_lib.vkm", old_package);
        write_file(mods() / "libulib.so", "library 1.0.0");
        ModInstallBatch batch;
        stage_mod_installation({bundle}, batch);
        ASSERT_TRUE(batch.errors.empty());
        ASSERT_EQ(batch.pending.size(), 1u);
        commit_cut_after(batch, row.cut, row.at);
        row.change();
        std::vector<std::string> told;
        start(&told);
        EXPECT_EQ(snapshot(mods()), row.after);
        EXPECT_EQ(told, std::vector<std::string>{row.told});
        expect_nothing_written_down();
        // The same drop again: installed whole, the one kept beside the
        // user's file (now theirs) left byte for byte.
        stage_mod_installation({bundle}, batch);
        ASSERT_EQ(batch.errors, std::vector<std::string>{});
        std::vector<std::string> messages;
        vesk::mods::clear_mod_list();
        commit_mod_installation(batch, messages);
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(read_file(mods() / "u_lib.vkm"), new_package);
        EXPECT_EQ(read_file(mods() / "libulib.so"), "library 2.0.0");
        for (const char* kept : {"u_lib.vkm.old", "libulib.so.old"}) {
            if (row.after.count(kept)) {
                EXPECT_EQ(read_file(mods() / kept), row.after.at(kept)) << kept;
            }
        }
        expect_nothing_written_down();
    }
}

// A rename that fails while the program runs on (the library's staged copy
// gone once the package stands): the package goes back with it, the user is
// told, and no record is left for a start.
TEST_F(InterruptedInstall, APackageGoesBackWhenItsLibraryCannotBeRenamed) {
    const std::string old_package = package_bytes(root, "u_lib", "U lib", "1.0.0");
    const fs::path bundle = drops() / "u_lib_2.zip";
    write_zip(bundle, {{"u_lib.vkm", package_bytes(root, "u_lib", "U lib", "2.0.0")},
                       {"libulib.so", "library 2.0.0"}});
    for (const bool library_installed : {true, false}) {
        SCOPED_TRACE(library_installed ? "the library installed before" : "no library before");
        fs::remove_all(mods());
        fs::create_directories(mods());
        write_file(mods() / "u_lib.vkm", old_package);
        std::map<std::string, std::string> before{{"u_lib.vkm", old_package}};
        if (library_installed) {
            write_file(mods() / "libulib.so", "library 1.0.0");
            before["libulib.so"] = "library 1.0.0";
        }
        ModInstallBatch batch;
        stage_mod_installation({bundle}, batch);
        ASSERT_TRUE(batch.errors.empty());
        set_commit_step_hook([&](CommitStep step, const fs::path& target) {
            if (step == CommitStep::PutInPlace && target.filename() == "u_lib.vkm") {
                fs::remove(mods() / "libulib.so.new");
            }
        });
        std::vector<std::string> messages;
        commit_mod_installation(batch, messages);
        set_commit_step_hook(nullptr);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].rfind("Unable to rename libulib.so: ", 0), 0u) << messages[0];
        EXPECT_EQ(messages[1], "u_lib.vkm was left as it was, with every file installed with it.");
        EXPECT_EQ(snapshot(mods()), before);
        expect_nothing_written_down();
        std::vector<std::string> told;
        EXPECT_EQ(start(&told), (std::vector<std::string>{"u_lib 1.0.0"}));
        EXPECT_TRUE(told.empty());
    }
}

// The program ended during an install, then the user changed the mods
// folder before the next start: whatever stands at a name is taken for the
// installer's only when it bears the mark the record wrote down before the
// step that made or moved it. The user's own files stay byte for byte, the
// only copy of what was installed before is never removed, the user is told
// once what stands where, nothing is left written down, and the next drop of
// the mod is not refused for a copy of the installer's.
TEST_F(InterruptedInstall, WhatTheUserPutInTheFolderAfterACutIsKeptAndTold) {
    const auto old_one = [&](const std::string& id) { return package_bytes(root, id, "Mod " + id, "1.0.0"); };
    const auto users = [&](const std::string& id) { return package_bytes(root, id, "Mod " + id, "3.0.0"); };
    const std::string folder_manifest = manifest("g", "Mod g", "1.0.0");
    struct Row {
        const char* what;
        const char* name;
        int installed; // 0 nothing, 1 a package, 2 a folder mod with the user's notes
        CommitStep cut;
        std::function<void()> change;
        std::map<std::string, std::string> after; // the mods folder after the start
        std::string told;
    };
    const std::string kept_u_over = "u_over.vkm was left as you put it there after the program ended while replacing "
                                    "it; the u_over.vkm installed before was kept as u_over.vkm.old.";
    const std::vector<Row> rows = {
        {"a brand-new package in place, the user's own copied there", "u_new.vkm", 0, CommitStep::PutInPlace,
         [&] { write_file(mods() / "u_new.vkm", users("u_new")); },
         {{"u_new.vkm", users("u_new")}},
         "u_new.vkm was not installed: the program ended before its install was finished, and the u_new.vkm there "
         "now was left as it is. Install it again."},
        {"a package replaced, the user's own put in its place", "u_over.vkm", 1, CommitStep::PutInPlace,
         [&] { write_file(mods() / "u_over.vkm", users("u_over")); },
         {{"u_over.vkm", users("u_over")}, {"u_over.vkm.old", old_one("u_over")}}, kept_u_over},
        {"a package moved aside, its place filled by the user", "u_over.vkm", 1, CommitStep::MovedAside,
         [&] { write_file(mods() / "u_over.vkm", users("u_over")); },
         {{"u_over.vkm", users("u_over")}, {"u_over.vkm.old", old_one("u_over")}}, kept_u_over},
        {"every target in place, the new one removed by the user", "a.vkm", 1, CommitStep::AllInPlace,
         [&] { fs::remove(mods() / "a.vkm"); }, {{"a.vkm", old_one("a")}}, put_back("a.vkm")},
        {"a folder mod replaced, the new one removed by the user", "g.vkm", 2, CommitStep::AllInPlace,
         [&] { fs::remove(mods() / "g.vkm"); },
         {{"g.vkm", "<folder>"}, {"g.vkm/mod.json", folder_manifest}, {"g.vkm/notes.txt", "the user's notes"}},
         put_back("g.vkm")},
        {"a folder mod replaced, the user's notes added to its back-up", "g.vkm", 2, CommitStep::AllInPlace,
         [&] { write_file(mods() / "g.vkm.old" / "more_notes.txt", "written after"); },
         {{"g.vkm", ""}, {"g.vkm.old", "<folder>"}, {"g.vkm.old/mod.json", folder_manifest},
          {"g.vkm.old/notes.txt", "the user's notes"}, {"g.vkm.old/more_notes.txt", "written after"}},
         "The new g.vkm is installed; g.vkm.old, what it replaced, was changed after the program ended, so it was "
         "kept. Remove it once you no longer need it."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string id = fs::path(row.name).stem().string();
        if (row.installed == 1) write_file(mods() / row.name, old_one(id));
        if (row.installed == 2) {
            fs::create_directories(mods() / row.name);
            write_file(mods() / row.name / "mod.json", folder_manifest);
            write_file(mods() / row.name / "notes.txt", "the user's notes");
        }
        const fs::path dropped = drop_package(row.name, id, "Mod " + id, "2.0.0");
        ModInstallBatch batch;
        stage_mod_installation({dropped}, batch);
        ASSERT_TRUE(batch.errors.empty());
        commit_cut_after(batch, row.cut, row.name);
        discard_unfinished_mod_installations(); // the batch went with the program
        row.change();
        std::map<std::string, std::string> expected = row.after;
        if (expected.count(row.name) && expected[row.name].empty()) expected[row.name] = read_file(dropped);
        std::vector<std::string> told;
        start(&told);
        EXPECT_EQ(snapshot(mods()), expected);
        EXPECT_EQ(told, (std::vector<std::string>{row.told}));
        expect_nothing_written_down();
        // A new drop of the mod is refused for nothing left, the kept
        // back-up (now the user's) included: it installs, and what was
        // kept beside it stays byte for byte.
        stage_mod_installation({dropped}, batch);
        EXPECT_EQ(batch.errors, std::vector<std::string>{});
        std::vector<std::string> messages;
        commit_mod_installation(batch, messages);
        EXPECT_EQ(messages, std::vector<std::string>{});
        std::map<std::string, std::string> installed = expected;
        for (auto item = installed.begin(); item != installed.end();) {
            const bool at_target = item->first == row.name || item->first.rfind(std::string(row.name) + "/", 0) == 0;
            item = at_target ? installed.erase(item) : std::next(item);
        }
        installed[row.name] = read_file(dropped);
        EXPECT_EQ(snapshot(mods()), installed);
        expect_nothing_written_down();
        std::error_code ec;
        fs::remove_all(mods(), ec);
        fs::create_directories(mods());
    }
}

// The drive mounted again after a cut (FAT and exFAT give every file a new
// number at each mount, as after the power loss the record is for): no
// number the record holds names a file any more. The start knows the
// installer's files by their bytes (in a record an earlier version wrote
// without sums, by their size and time) and settles the mod as it would have;
// where neither matches (the files changed since), it leaves every file and
// tells the mod once with what stands at each of its names. A row: the drop,
// where the commit ended, the record as the remount leaves it, what the user
// changed, the mods folder after the start, what it tells, what the same
// drop then says.
TEST_F(InterruptedInstall, AfterARemountTheStartKnowsTheInstallersFilesOrLeavesThemAndSaysWhatStandsWhere) {
    const std::string old_over = package_bytes(root, "u_over", "U over", "1.0.0");
    const std::string new_over = package_bytes(root, "u_over", "U over", "2.0.0");
    const fs::path over = drops() / "u_over.vkm";
    write_file(over, new_over);
    const std::string old_lib = package_bytes(root, "u_lib", "U lib", "1.0.0");
    const std::string new_lib = package_bytes(root, "u_lib", "U lib", "2.0.0");
    const fs::path bundle = drops() / "u_lib_2.zip";
    write_zip(bundle, {{"u_lib.vkm", new_lib}, {"libulib.so", "library 2.0.0"}});
    using Folder = std::map<std::string, std::string>;
    const Folder over_before{{"u_over.vkm", old_over}};
    const Folder lib_before{{"libulib.so", "library 1.0.0"}, {"u_lib.vkm", old_lib}};
    enum class Record { Summed, WithoutSums };
    struct Row {
        const char* what;
        bool with_library;
        CommitStep cut;
        const char* at;
        Record record;
        bool changed; // the user rewrote the copies at .new and .old
        Folder after;
        std::vector<std::string> told;
        std::vector<std::string> next_errors;
    };
    const std::string left_as_they_are =
        "The program ended before the install of u_over.vkm was finished, and no file at its names can be told for "
        "one the installer made or moved there (each was changed since, or the drive was mounted again after an "
        "earlier version wrote them down), so all were left as they are: u_over.vkm is not there; u_over.vkm.new is "
        "a file; u_over.vkm.old is a file. Keep what you want at u_over.vkm, move the rest away, and install it "
        "again if you need to.";
    const Row rows[] = {
        {"moved aside", false, CommitStep::MovedAside, "u_over.vkm", Record::Summed, false, over_before,
         {put_back("u_over.vkm")}, {}},
        {"moved aside, a record without sums", false, CommitStep::MovedAside, "u_over.vkm", Record::WithoutSums,
         false, over_before, {put_back("u_over.vkm")}, {}},
        {"the new one in place", false, CommitStep::PutInPlace, "u_over.vkm", Record::Summed, false, over_before,
         {put_back("u_over.vkm")}, {}},
        {"with its library, the package in place", true, CommitStep::PutInPlace, "u_lib.vkm", Record::Summed, false,
         lib_before, {put_back("u_lib.vkm")}, {}},
        {"with its library, every target in place", true, CommitStep::AllInPlace, "libulib.so", Record::Summed,
         false, {{"libulib.so", "library 2.0.0"}, {"u_lib.vkm", new_lib}}, {}, {}},
        {"with its library, a record without sums", true, CommitStep::PutInPlace, "libulib.so", Record::WithoutSums,
         false, lib_before, {put_back("u_lib.vkm")}, {}},
        {"moved aside, both copies changed since", false, CommitStep::MovedAside, "u_over.vkm", Record::WithoutSums,
         true, {{"u_over.vkm.new", "the user's new"}, {"u_over.vkm.old", "the user's old"}}, {left_as_they_are}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(mods());
        fs::create_directories(mods());
        for (const auto& [name, bytes] : row.with_library ? lib_before : over_before) write_file(mods() / name, bytes);
        const fs::path dropped = row.with_library ? bundle : over;
        ModInstallBatch batch;
        stage_mod_installation({dropped}, batch);
        ASSERT_TRUE(batch.errors.empty());
        commit_cut_after(batch, row.cut, row.at);
        discard_unfinished_mod_installations(); // the batch went with the program
        if (row.changed) {
            fs::remove(mods() / "u_over.vkm.new");
            fs::remove(mods() / "u_over.vkm.old");
            write_file(mods() / "u_over.vkm.new", "the user's new");
            write_file(mods() / "u_over.vkm.old", "the user's old");
        }
        // What the record holds after the remount: every number names
        // nothing; an earlier version wrote no sums.
        const fs::path record = vesk::mods::install_record_file(mods());
        nlohmann::json document = nlohmann::json::parse(read_file(record));
        std::function<void(nlohmann::json&)> renumber = [&](nlohmann::json& value) {
            if (value.is_object() && value.contains("inode") && value.contains("device")) {
                value["inode"] = value["inode"].get<uint64_t>() + 7777777;
                value["device"] = value["device"].get<uint64_t>() + 1;
                if (row.record == Record::WithoutSums) value.erase("sum");
            }
            if (value.is_structured()) {
                for (nlohmann::json& item : value) renumber(item);
            }
        };
        renumber(document["installs"]);
        write_file(record, document.dump());
        const Folder left = snapshot(mods());

        std::vector<std::string> told;
        start(&told);
        EXPECT_EQ(snapshot(mods()), row.changed ? left : row.after);
        EXPECT_EQ(told, row.told);
        expect_nothing_written_down();
        stage_mod_installation({dropped}, batch);
        EXPECT_EQ(batch.errors, row.next_errors);
        if (!batch.errors.empty()) {
            discard_mod_installation(batch);
            continue;
        }
        std::vector<std::string> messages;
        vesk::mods::clear_mod_list();
        commit_mod_installation(batch, messages);
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(read_file(mods() / (row.with_library ? "u_lib.vkm" : "u_over.vkm")),
                  row.with_library ? new_lib : new_over);
        // What the user left at the copies' names stays, byte for byte.
        if (row.changed) {
            Folder users = snapshot(mods());
            users.erase("u_over.vkm");
            EXPECT_EQ(users, row.after);
        }
        expect_nothing_written_down();
    }
}

// While the program runs on: the library cannot be renamed into place, so the
// package placed before it is taken back, and putting its old one back fails
// too. What could not be undone is not booked as done: the old package stays
// at its back-up name, the user is told so, and the next start puts it back.
// A back-up that cannot be removed after a whole commit stays written down
// for the next start, and a second install of the same name goes through.
TEST_F(InterruptedInstall, AnUndoThatFailsIsNotBookedAsDone) {
    const std::string old_package = package_bytes(root, "u_lib", "U lib", "1.0.0");
    const fs::path bundle = drops() / "u_lib_2.zip";
    write_zip(bundle, {{"u_lib.vkm", package_bytes(root, "u_lib", "U lib", "2.0.0")}, {"libulib.so", "library 2.0.0"}});
    write_file(mods() / "u_lib.vkm", old_package);
    write_file(mods() / "libulib.so", "library 1.0.0");
    const std::map<std::string, std::string> before = snapshot(mods());
    ModInstallBatch batch;
    stage_mod_installation({bundle}, batch);
    ASSERT_TRUE(batch.errors.empty());
    set_commit_step_hook([&](CommitStep step, const fs::path& target) {
        if (step == CommitStep::PutInPlace && target.filename() == "u_lib.vkm") fs::remove(mods() / "libulib.so.new");
    });
    vesk::mods::set_file_change_fault([&](vesk::mods::FileChange change, const fs::path& from) {
        return change == vesk::mods::FileChange::Rename && from == mods() / "u_lib.vkm.old"
                   ? std::make_error_code(std::errc::io_error)
                   : std::error_code();
    });
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    set_commit_step_hook(nullptr);
    vesk::mods::set_file_change_fault(nullptr);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Unable to rename libulib.so: ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "u_lib.vkm could not be put back as it was: Input/output error. The one installed before "
                           "is kept as u_lib.vkm.old, and the next start puts it back.");
    EXPECT_EQ(read_file(mods() / "u_lib.vkm.old"), old_package);
    std::vector<std::string> told;
    EXPECT_EQ(start(&told), (std::vector<std::string>{"u_lib 1.0.0"}));
    EXPECT_EQ(snapshot(mods()), before);
    expect_nothing_written_down();

    // The back-up of a whole commit cannot be removed.
    const fs::path dropped = drop_package("u_lib.vkm", "u_lib", "U lib", "2.0.0");
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        stage_mod_installation({dropped}, batch);
        ASSERT_TRUE(batch.errors.empty()) << batch.errors.front();
        vesk::mods::set_file_change_fault([&](vesk::mods::FileChange change, const fs::path& from) {
            return round == 0 && change == vesk::mods::FileChange::Remove && from == mods() / "u_lib.vkm.old"
                       ? std::make_error_code(std::errc::io_error)
                       : std::error_code();
        });
        commit_mod_installation(batch, messages);
        vesk::mods::set_file_change_fault(nullptr);
        EXPECT_EQ(messages, round == 0 ? std::vector<std::string>{"u_lib.vkm.old, which u_lib.vkm replaced, could not "
                                                                  "be removed: Input/output error. The next start "
                                                                  "removes it."}
                                       : std::vector<std::string>{});
    }
    EXPECT_EQ(read_file(mods() / "u_lib.vkm"), read_file(dropped));
    EXPECT_FALSE(fs::exists(mods() / "u_lib.vkm.old"));
    expect_nothing_written_down();
}

// A record kept after a commit (its back-up could not be removed), the new
// file then removed by the user: the next install of that name settles it on
// its way, and what that put right reaches the user with the install.
TEST_F(InterruptedInstall, WhatANewInstallPutsRightOfAKeptRecordIsTold) {
    const std::string old_package = package_bytes(root, "u_a", "U a", "1.0.0");
    write_file(mods() / "u_a.vkm", old_package);
    ModInstallBatch batch;
    stage_mod_installation({drop_package("u_a.vkm", "u_a", "U a", "2.0.0")}, batch);
    ASSERT_TRUE(batch.errors.empty());
    vesk::mods::set_file_change_fault([&](vesk::mods::FileChange change, const fs::path& from) {
        return change == vesk::mods::FileChange::Remove && from == mods() / "u_a.vkm.old"
                   ? std::make_error_code(std::errc::io_error)
                   : std::error_code();
    });
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    vesk::mods::set_file_change_fault(nullptr);
    ASSERT_EQ(messages.size(), 1u);
    fs::remove(mods() / "u_a.vkm");

    const fs::path v3 = drop_package("u_a.vkm", "u_a", "U a", "3.0.0");
    stage_mod_installation({v3}, batch);
    EXPECT_TRUE(batch.errors.empty());
    // The program did not end: the note says what did happen, not a start's words.
    EXPECT_EQ(batch.notes, (std::vector<std::string>{"An earlier install of u_a.vkm could not be finished: the u_a.vkm "
                                                     "installed before was put back. Install the new one again."}));
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(read_file(mods() / "u_a.vkm"), read_file(v3));
    expect_nothing_written_down();
}

// A record an earlier build wrote, or one laid by hand, without the marks
// of what the installer made and moved: nothing it names is removed or
// renamed, and the user is told where to look.
TEST_F(InterruptedInstall, ARecordWithoutMarksRemovesNothing) {
    for (const char* phase : {"committing", "placed"}) {
        SCOPED_TRACE(phase);
        install_package("a.vkm", "a", "2.0.0");
        write_file(mods() / "a.vkm.old", "the only copy of the one before");
        fs::create_directories(mods() / "g.vkm.old");
        write_file(mods() / "g.vkm.old" / "notes.txt", "the user's notes");
        write_file(mods() / "n.vkm.new", "the user's");
        write_file(vesk::mods::install_record_file(mods()),
                   std::string("{\"installs\":[{\"id\":1,\"phase\":\"") + phase +
                       "\",\"targets\":[{\"name\":\"a.vkm\",\"had\":\"file\",\"placed\":true},"
                       "{\"name\":\"g.vkm\",\"had\":\"folder\",\"placed\":true},"
                       "{\"name\":\"n.vkm\",\"had\":\"nothing\",\"placed\":false}]}]}");
        const std::map<std::string, std::string> before = snapshot(mods());
        std::vector<std::string> told;
        start(&told);
        EXPECT_EQ(snapshot(mods()), before);
        EXPECT_EQ(told, (std::vector<std::string>{
                            "An install the program ended during was left as it is, since its record does not say "
                            "which files are the installer's: look at \"a.vkm\", \"g.vkm\", \"n.vkm\" in the mods "
                            "folder, with .new and .old after the name."}));
        expect_nothing_written_down();
        std::error_code ec;
        fs::remove_all(mods(), ec);
        fs::create_directories(mods());
    }
}

// Files and folders of the user's that bear the installer's names, with and
// without what they are named after beside them, and installs that meet
// them: no record names them, so a start leaves each byte for byte, tells
// nothing it did not do, and the Mods tab names those of a mod's kind.
TEST_F(InterruptedInstall, TheUsersFilesNamedLikeTheInstallersCopiesAreLeftByteForByte) {
    enum class Then { Nothing, StagedAndEnded, Committed, Refused };
    struct Row {
        const char* what;
        Entries files;              // "name/" a folder, "name/inside" a file in it
        const char* dropped;        // a package of this name is dropped, if any
        Then then;
        std::vector<std::string> commit_said;
        std::vector<std::string> told;
        std::vector<std::string> tab; // copies the Mods tab names
    };
    const std::string ub = package_bytes(root, "ub", "Ub", "1.0.0");
    const std::string uc = package_bytes(root, "uc", "Uc", "1.0.0");
    const std::string folder_manifest = manifest("beta", "Beta", "1.0.0");
    const std::string uf_manifest = manifest("uf", "Uf", "1.0.0");
    const Row rows[] = {
        {"a user's older copy beside the package", {{"ub.vkm", ub}, {"ub.vkm.old", "an older copy"}}, nullptr,
         Then::Nothing, {}, {}, {"ub.vkm.old"}},
        {"a beta beside the package", {{"uc.vkm", uc}, {"uc.vkm.new", "a beta"}}, nullptr, Then::Nothing, {}, {},
         {"uc.vkm.new"}},
        {"a staged name alone", {{"ud.vkm.new", "the user's"}}, nullptr, Then::Nothing, {}, {}, {"ud.vkm.new"}},
        {"a library's new name beside it", {{"libn.so", "lib"}, {"libn.so.new", "newer lib"}}, nullptr,
         Then::Nothing, {}, {}, {}},
        {"a library's new name alone", {{"libm.so.new", "lib"}}, nullptr, Then::Nothing, {}, {}, {}},
        {"a package's old name alone", {{"ua.vkm.old", "kept by hand"}}, nullptr, Then::Nothing, {}, {},
         {"ua.vkm.old"}},
        {"a library's old name alone", {{"libo.so.old", "lib"}}, nullptr, Then::Nothing, {}, {}, {}},
        {"a folder mod of a back-up's name", {{"uf.vkm.old/", ""}, {"uf.vkm.old/mod.json", uf_manifest}},
         nullptr, Then::Nothing, {}, {}, {"uf.vkm.old"}},
        {"a folder mod of a back-up's name, a staged name beside it",
         {{"uf.vkm.new", "the user's"}, {"uf.vkm.old/", ""}, {"uf.vkm.old/mod.json", uf_manifest}},
         nullptr,
         Then::Nothing,
         {},
         {},
         {"uf.vkm.new", "uf.vkm.old"}},
        {"all of them in one folder",
         {{"ua.vkm.old", "kept by hand"},
          {"ub.vkm", ub},
          {"ub.vkm.old", "an older copy"},
          {"uc.vkm", uc},
          {"uc.vkm.new", "a beta"},
          {"ud.vkm.new", "the user's"},
          {"libn.so", "lib"},
          {"libn.so.new", "newer lib"},
          {"libm.so.new", "lib"},
          {"libo.so.old", "lib"},
          {"uf.vkm.new", "the user's"},
          {"uf.vkm.old/", ""},
          {"uf.vkm.old/mod.json", uf_manifest}},
         nullptr,
         Then::Nothing,
         {},
         {},
         {"ua.vkm.old", "ub.vkm.old", "uc.vkm.new", "ud.vkm.new", "uf.vkm.new", "uf.vkm.old"}},
        {"copies left by hand", {{"alpha.vkm.old", ub}, {"alpha.vkm.new", ub}}, nullptr, Then::Nothing, {}, {},
         {"alpha.vkm.new", "alpha.vkm.old"}},
        {"a folder of a back-up's name beside the folder mod a package replaces",
         {{"beta.vkm/", ""},
          {"beta.vkm/mod.json", folder_manifest},
          {"beta.vkm.old/", ""},
          {"beta.vkm.old/my_notes.txt", "notes"}},
         "beta.vkm",
         Then::StagedAndEnded,
         {},
         {not_installed("beta.vkm", false)},
         {"beta.vkm.old"}},
        {"a folder of a back-up's name, an install ended after staging",
         {{"beta.vkm.old/", ""}, {"beta.vkm.old/my_notes.txt", "notes"}},
         "beta.vkm",
         Then::StagedAndEnded,
         {},
         {not_installed("beta.vkm", false)},
         {"beta.vkm.old"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const auto& [name, bytes] : row.files) {
            name.back() == '/' ? (void)fs::create_directories(mods() / name) : write_file(mods() / name, bytes);
        }
        const std::map<std::string, std::string> before = snapshot(mods());
        const fs::path dropped = row.dropped ? drop_package(row.dropped, "beta", "Beta", "2.0.0") : fs::path();
        ModInstallBatch batch;
        if (row.then == Then::Refused) {
            // Found before the question.
            stage_mod_installation({dropped}, batch);
            EXPECT_EQ(batch.errors, row.commit_said);
        } else if (row.then != Then::Nothing) {
            stage_mod_installation({dropped}, batch);
            ASSERT_TRUE(batch.errors.empty());
        }
        if (row.then == Then::Committed) {
            std::vector<std::string> said;
            vesk::mods::clear_mod_list();
            commit_mod_installation(batch, said);
            EXPECT_EQ(said, row.commit_said);
        }

        std::vector<std::string> told;
        start(&told);
        EXPECT_EQ(told, row.told);
        EXPECT_EQ(snapshot(mods()), before);
        expect_nothing_written_down();
        std::vector<std::string> tab;
        for (const vesk::mods::ModOpenFailure& failure : vesk::mods::last_scan_failures()) {
            EXPECT_EQ(failure.status, vesk::mods::ModOpenStatus::NamedAsInstallerCopy);
            tab.push_back(failure.path.filename().string());
        }
        EXPECT_EQ(tab, row.tab);
        discard_unfinished_mod_installations();
        EXPECT_EQ(snapshot(mods()), before);
        std::error_code ec;
        fs::remove_all(mods(), ec);
        fs::create_directories(mods());
    }
}

// Folders of the user's own that bear the installer's names: never moved or
// removed by a start, left out of the scan with why, and an install that
// they stand in the way of says so and keeps them.
TEST_F(InterruptedInstall, AUsersFoldersNamedLikeTheInstallersCopiesAreKeptAndTold) {
    install_folder_mod("u_x.vkm.new", "u_new", "1.0.0");
    install_folder_mod("u_y.vkm.old", "u_old", "1.0.0");
    install_package("u_z.vkm", "u_z", "1.0.0");
    install_folder_mod("u_z.vkm.old", "u_z_kept", "0.9.0");
    const std::vector<std::string> before = mods_listing();

    std::vector<std::string> told;
    EXPECT_EQ(start(&told), (std::vector<std::string>{"u_z 1.0.0"}));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(mods_listing(), before);
    std::vector<std::string> failures;
    for (const vesk::mods::ModOpenFailure& failure : vesk::mods::last_scan_failures()) {
        EXPECT_EQ(failure.status, vesk::mods::ModOpenStatus::NamedAsInstallerCopy);
        failures.push_back(failure.path.filename().string() + ": " + failure.detail);
    }
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "u_x.vkm.new: the installer stages u_x.vkm under this name; rename the folder to open it",
                            "u_y.vkm.old: the installer keeps a replaced u_y.vkm under this name; rename the folder "
                            "to open it",
                            "u_z.vkm.old: the installer keeps a replaced u_z.vkm under this name; rename the folder "
                            "to open it"}));

    // Nor do they hold an install up: its copies take names of their own.
    ModInstallBatch batch;
    const fs::path bundle = drops() / "bundle.zip";
    write_zip(bundle, {{"u_x.vkm", package_bytes(root, "u_x", "Mod u_x", "1.0.0")}});
    for (const fs::path& dropped : {drop_package("u_x.vkm", "u_x", "Mod u_x", "1.0.0"), bundle,
                                    drop_package("u_z.vkm", "u_z", "Mod u_z", "2.0.0")}) {
        SCOPED_TRACE(dropped.filename().string());
        stage_mod_installation({dropped}, batch);
        EXPECT_EQ(batch.errors, std::vector<std::string>{});
        EXPECT_EQ(batch.pending.size(), 1u);
        discard_mod_installation(batch);
    }
    EXPECT_EQ(start(&told), (std::vector<std::string>{"u_z 1.0.0"}));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(mods_listing(), before);
    expect_nothing_written_down();
}

// A record of installs, or the list of moved folders an earlier version
// kept, that names what the installer never writes (a NUL in a name, a
// climb out of the folder, a name not of its kinds), holds more than it ever
// does, or is not its form: a start changes nothing in the application
// folder for it, keeps the file whole beside itself and tells the user.
TEST_F(InterruptedInstall, ADamagedRecordChangesNothingAndIsSetAsideWithAMessage) {
    const fs::path app = mods().parent_path();
    install_package("a.vkm", "a", "1.0.0");
    write_file(mods() / "a.vkm.old", "the user's");
    install_folder_mod("fm.vkm", "fm", "1.0.0");
    fs::create_directories(mods() / "fm.vkm.old");
    write_file(mods() / "fm.vkm.old" / "notes.txt", "the user's");
    fs::create_directories(mods() / "notes");
    fs::create_directories(mods() / "notes.old");
    write_file(mods() / "notes.old" / "kept", "the user's");
    fs::create_directories(mods() / "sub");
    write_file(mods() / "sub" / "x", "the user's");
    fs::create_directories(app / "saves");
    write_file(app / "saves" / "vd.bin", "a save");
    fs::create_directories(root / "outside.vkm.old");
    write_file(root / "outside.vkm.old" / "kept", "outside");
    const std::map<std::string, std::string> before = snapshot(root);

    const std::string nul = std::string("\\u0000");
    const auto record = [](const std::string& name, const std::string& phase = "committing") {
        return "{\"installs\": [{\"id\": 1, \"phase\": \"" + phase + "\", \"targets\": [{\"name\": \"" + name +
               "\", \"had\": \"folder\", \"placed\": true}]}]}";
    };
    std::string many = "{\"moved_folders\": [";
    for (int i = 0; i < 1000001; i++) many += i == 0 ? "\"a.vkm\"" : ", \"a.vkm\"";
    many += "]}";
    struct Row {
        const char* what;
        bool old_list;
        std::string text;
        const char* problem;
    };
    const Row rows[] = {
        {"a NUL after a climb", true, "{\"moved_folders\": [\".." + nul + "\"]}",
         "it names \"..\\x00\", which the installer never writes"},
        {"a NUL alone", true, "{\"moved_folders\": [\"" + nul + "\"]}",
         "it names \"\\x00\", which the installer never writes"},
        {"a NUL inside a mod's name", true, "{\"moved_folders\": [\"a.vkm" + nul + "x\"]}",
         "it names \"a.vkm\\x00x\", which the installer never writes"},
        {"a NUL below a folder", true, "{\"moved_folders\": [\"sub/" + nul + "\"]}",
         "it names \"sub/\\x00\", which the installer never writes"},
        {"a name not of the installer's kinds", true, "{\"moved_folders\": [\"notes\"]}",
         "it names \"notes\", which the installer never writes"},
        {"a climb out of the folder", true, "{\"moved_folders\": [\"../outside.vkm\"]}",
         "it names \"../outside.vkm\", which the installer never writes"},
        {"cut short", true, "{\"moved_folders\": [\"fm.vkm\"", "it is not whole JSON"},
        {"not its form", true, "[\"fm.vkm\"]", "it holds no list of folders"},
        {"a million entries", true, many, nullptr},
        {"a record naming a NUL", false, record("fm.vkm" + nul + "x"),
         "it names \"fm.vkm\\x00x\", which the installer never writes"},
        {"a record naming a DEL", false, record("fm\x7f.vkm"),
         "it names \"fm\\x7F.vkm\", which the installer never writes"},
        {"a record naming a climb", false, record("fm.vkm/../../outside.vkm"),
         "it names \"fm.vkm/../../outside.vkm\", which the installer never writes"},
        {"a record naming a path from the root", false, record((root / "outside.vkm").string()), nullptr},
        {"a record naming what is not the installer's", false, record("notes"),
         "it names \"notes\", which the installer never writes"},
        {"a record at a step the installer does not have", false, record("fm.vkm", "undoing"),
         "an install in it is at a step the installer does not have"},
        {"a record of a million bytes past its most", false, std::string(vesk::mods::max_record_bytes + 1, ' '),
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path file = row.old_list ? vesk::mods::moved_folders_file(mods())
                                           : vesk::mods::install_record_file(mods());
        for (const char* kept : {".broken", ".broken.2"}) {
            write_file(file, row.text);
            std::vector<std::string> told;
            EXPECT_EQ(start(&told), (std::vector<std::string>{"a 1.0.0", "fm 1.0.0"}));
            ASSERT_EQ(told.size(), 1u);
            const std::string begins = file.string() + " is damaged (";
            const std::string ends = "), so nothing it names was changed. It was kept as " +
                                     file.filename().string() + kept + ".";
            EXPECT_EQ(told[0].substr(0, begins.size()), begins);
            EXPECT_EQ(told[0].substr(told[0].size() - std::min(told[0].size(), ends.size())), ends);
            if (row.problem) {
                EXPECT_EQ(told[0], begins + row.problem + ends);
            }
            // Kept whole, never over an earlier one.
            EXPECT_EQ(read_file(file.string() + kept), row.text);
            EXPECT_FALSE(fs::exists(file));
            std::map<std::string, std::string> now = snapshot(root);
            for (const char* aside : {".broken", ".broken.2"}) now.erase("app/" + file.filename().string() + aside);
            EXPECT_EQ(now, before);
        }
        fs::remove(file.string() + ".broken");
        fs::remove(file.string() + ".broken.2");
    }
}

// The list of folders moved aside by the version before the record, whole:
// a folder it names is put back only where nothing stands in its place, and
// nothing is removed for it; the list, settled, goes.
TEST_F(InterruptedInstall, TheEarlierListOfMovedFoldersOnlyPutsAFolderBackWhereItsPlaceIsEmpty) {
    install_folder_mod("c.vkm.old", "c", "1.0.0");
    install_folder_mod("d.vkm", "d", "1.0.0");
    install_folder_mod("d.vkm.old", "d_kept", "0.9.0");
    install_package("e.vkm", "e", "2.0.0");
    install_folder_mod("e.vkm.old", "e_kept", "1.0.0");
    write_file(vesk::mods::moved_folders_file(mods()), "{\"moved_folders\": [\"c.vkm\", \"d.vkm\", \"e.vkm\"]}");
    const std::map<std::string, std::string> before = snapshot(mods());
    std::vector<std::string> told;
    EXPECT_EQ(start(&told), (std::vector<std::string>{"c 1.0.0", "d 1.0.0", "e 2.0.0"}));
    EXPECT_EQ(told, (std::vector<std::string>{put_back("c.vkm")}));
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : before) {
        expected[name.rfind("c.vkm.old", 0) == 0 ? "c.vkm" + name.substr(9) : name] = bytes;
    }
    EXPECT_EQ(snapshot(mods()), expected);
    EXPECT_FALSE(fs::exists(vesk::mods::moved_folders_file(mods())));
}

// Something not a file where the record goes (a folder, a FIFO, a link):
// nothing can be written down, so nothing is staged; the start says once
// what stands where and what to do, and the drop says the same; what stands
// there is left as it is.
TEST_F(InterruptedInstall, ARecordThatCannotBeWrittenIsToldAtTheStartAndStagesNothing) {
    const fs::path record = vesk::mods::install_record_file(mods());
    struct Row {
        const char* what;
        void (*lay)(const fs::path& record);
    };
    const Row rows[] = {
        {"a folder", [](const fs::path& r) { fs::create_directories(r / "inside"); }},
        {"a FIFO", [](const fs::path& r) { ASSERT_EQ(mkfifo(r.c_str(), 0600), 0); }},
        // Told by where it leads, as every message tells a link.
        {"a link to nothing", [](const fs::path& r) { fs::create_symlink(r.parent_path() / "elsewhere.json", r); }},
    };
    install_package("d.vkm", "d", "1.0.0");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.lay(record);
        const fs::file_type laid = fs::symlink_status(record).type();
        const std::string said = record.string() + ", where the installer writes down the installs under way, is " +
                                 row.what + "; move or remove it, and install again";
        std::vector<std::string> told;
        EXPECT_EQ(start(&told), (std::vector<std::string>{"d 1.0.0"}));
        EXPECT_EQ(told, (std::vector<std::string>{said + "."}));
        ModInstallBatch batch;
        stage_mod_installation({drop_package("d.vkm", "d", "Mod d", "2.0.0")}, batch);
        EXPECT_EQ(batch.errors, (std::vector<std::string>{"Unable to install d.vkm to mod directory: " + said + "."}));
        EXPECT_TRUE(batch.pending.empty());
        discard_mod_installation(batch);
        EXPECT_EQ(mods_listing(), (std::vector<std::string>{"d.vkm"}));
        EXPECT_EQ(fs::symlink_status(record).type(), laid);
        fs::remove_all(record);
    }
}

} // namespace

namespace {

// The program ends during staging, once a copy is written whole (a package
// dropped alone, or one of an archive): the next start removes every copy
// the install made, tells each mod not installed, and the next drop of the
// same mods goes through, no copy of the installer's in its way.
TEST_F(InterruptedInstall, AProgramEndedDuringStagingLeavesNoCopyInTheWay) {
    struct Row {
        const char* what;
        const char* ended_after;
        std::vector<std::string> told;
    };
    const Row rows[] = {
        {"after the first package", "a.vkm", {not_installed("a.vkm", false)}},
        {"after the second package", "b.vkm", {not_installed("a.vkm", false), not_installed("b.vkm", false)}},
        {"after an archive's first package", "c.vkm",
         {not_installed("a.vkm", false), not_installed("b.vkm", false), not_installed("c.vkm", false)}},
        {"after an archive's last package", "d.vkm",
         {not_installed("a.vkm", false), not_installed("b.vkm", false), not_installed("c.vkm", false),
          not_installed("d.vkm", false)}},
    };
    const fs::path a = drop_package("a.vkm", "a", "Mod a", "2.0.0");
    const fs::path b = drop_package("b.vkm", "b", "Mod b", "1.0.0");
    const fs::path bundle = drops() / "bundle.zip";
    write_zip(bundle, {{"c.vkm", package_bytes(root, "c", "Mod c", "1.0.0")},
                       {"d.vkm", package_bytes(root, "d", "Mod d", "1.0.0")}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install_package("a.vkm", "a", "1.0.0");
        const std::map<std::string, std::string> installed = snapshot(mods());
        ASSERT_EQ(start(), (std::vector<std::string>{"a 1.0.0"}));

        ModInstallBatch batch;
        set_staged_hook([&](const fs::path& target) {
            if (target.filename() == row.ended_after) throw Ended{};
        });
        EXPECT_THROW(stage_mod_installation({a, b, bundle}, batch), Ended);
        set_staged_hook(nullptr);

        std::vector<std::string> told;
        EXPECT_EQ(start(&told), (std::vector<std::string>{"a 1.0.0"}));
        EXPECT_EQ(told, row.told);
        EXPECT_EQ(snapshot(mods()), installed);
        expect_nothing_written_down();

        stage_mod_installation({a, b, bundle}, batch);
        EXPECT_EQ(batch.errors, std::vector<std::string>{});
        std::vector<std::string> messages;
        vesk::mods::clear_mod_list();
        commit_mod_installation(batch, messages);
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(start(), (std::vector<std::string>{"a 2.0.0", "b 1.0.0", "c 1.0.0", "d 1.0.0"}));
        expect_nothing_written_down();
        std::error_code ec;
        fs::remove_all(mods(), ec);
        fs::create_directories(mods());
    }
}

// The program ends at any call a drop makes on the mods folder and its
// record (each write, rename, removal and each write of the record, in the
// staging of an archive of a mod and its library and in its commit after
// Overwrite), on a drive that makes files with no name and on one that makes
// none (exFAT, FAT, many network file systems): the next start leaves the
// mod all old or all new, nothing of the installer's is left in the mods
// folder or beside it, the mod is told by its own name, and the same drop
// after it is staged with no refusal and installs the mod whole.
TEST_F(InterruptedInstall, AProgramEndedAtAnyCallOfADropLeavesNothingInTheWayOfTheNext) {
    const std::string old_package = package_bytes(root, "u_lib", "U lib", "1.0.0");
    const std::string new_package = package_bytes(root, "u_lib", "U lib", "2.0.0");
    const fs::path bundle = drops() / "bundle.zip";
    write_zip(bundle, {{"u_lib.vkm", new_package}, {"libulib.so", "library 2.0.0"}}, true);
    const std::map<std::string, std::string> old_ones{{"libulib.so", "library 1.0.0"}, {"u_lib.vkm", old_package}};
    const std::map<std::string, std::string> new_ones{{"libulib.so", "library 2.0.0"}, {"u_lib.vkm", new_package}};
    vesk::mods::set_install_files(nullptr);
    vesk::test::WithoutUnnamedFiles without_unnamed(vesk::mods::install_files());
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "files with no name made" : "no file made without a name");
        vesk::mods::InstallFiles& real = unnamed ? vesk::mods::install_files() : without_unnamed;
        int cuts = 0;
        for (int cut = 1;; cut++) {
            SCOPED_TRACE("the program ended at call " + std::to_string(cut));
            fs::remove_all(mods());
            fs::create_directories(mods());
            write_file(mods() / "u_lib.vkm", old_package);
            write_file(mods() / "libulib.so", "library 1.0.0");
            vesk::test::CuttingFiles cutting(real, cut);
            vesk::mods::set_install_files(&cutting);
            ModInstallBatch batch;
            std::vector<std::string> messages;
            try {
                stage_mod_installation({bundle}, batch);
                EXPECT_EQ(batch.errors, std::vector<std::string>{});
                vesk::mods::clear_mod_list();
                commit_mod_installation(batch, messages);
            } catch (const vesk::test::ProgramEnded&) {
            }
            cutting.end_program();
            vesk::mods::set_install_files(&real);
            if (!cutting.ended) break;
            cuts++;
            std::vector<std::string> told;
            const std::vector<std::string> found = start(&told);
            // The mod is told by its name, never its library alone.
            for (const std::string& note : told) {
                EXPECT_TRUE(note.find("libulib.so") == std::string::npos || note.find("u_lib.vkm") != std::string::npos)
                    << note;
            }
            const std::map<std::string, std::string> settled = snapshot(mods());
            EXPECT_TRUE(settled == old_ones || settled == new_ones) << "part old, part new, or a copy left";
            EXPECT_EQ(found, (std::vector<std::string>{settled == new_ones ? "u_lib 2.0.0" : "u_lib 1.0.0"}));
            expect_nothing_written_down();
            EXPECT_EQ(app_listing(), std::vector<std::string>{"mods"}) << "a copy of the record's left beside the mods";
            stage_mod_installation({bundle}, batch);
            EXPECT_EQ(batch.errors, std::vector<std::string>{});
            vesk::mods::clear_mod_list();
            commit_mod_installation(batch, messages);
            vesk::mods::set_install_files(nullptr);
            EXPECT_EQ(messages, std::vector<std::string>{});
            EXPECT_EQ(snapshot(mods()), new_ones);
            expect_nothing_written_down();
            if (HasFailure()) break;
        }
        vesk::mods::set_install_files(nullptr);
        EXPECT_GT(cuts, 30);
    }
}

} // namespace
