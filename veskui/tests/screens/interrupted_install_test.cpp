// A program ended part way through an install (a crash, a power cut), then
// started again: the start settles what the install left in the mods folder
// before its scan, so that each mod is found once and nothing is lost; and a
// user's own folders that bear the installer's names are never touched.
#include "install_support.h"

#include <optional>

#include "screens/ui_mod_installer.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/interface.h"

using namespace veskui;
using namespace installtest;

namespace {

// Thrown by the commit's step hook: the program ends there.
struct Ended {};

class InterruptedInstall : public InstallFolder {
protected:
    void TearDown() override {
        set_commit_step_hook(nullptr);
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
};

// Each step of a commit that replaces a mod (a package, or a folder mod) and
// adds a new one: the start finds each mod once, the replaced one in its old
// version until the new file stood in place and in its new one after, and no
// copy of the installer's is left, nor any folder written down as moved
// aside. An install undone is told.
TEST_F(InterruptedInstall, AStartAfterACommitEndedBetweenTwoStepsFindsEachModOnce) {
    struct Case {
        const char* what;
        bool folder_installed;
        std::optional<CommitStep> ended_after; // none: staged, the question still open
        const char* a_found;
        bool a_told;
    };
    const Case cases[] = {
        {"a package, staged only", false, std::nullopt, "a 1.0.0", true},
        {"a package moved aside", false, CommitStep::MovedAside, "a 1.0.0", true},
        {"a package's new file in place", false, CommitStep::PutInPlace, "a 2.0.0", false},
        {"a folder mod, staged only", true, std::nullopt, "a 1.0.0", true},
        {"a folder mod written down", true, CommitStep::FolderWrittenDown, "a 1.0.0", true},
        {"a folder mod moved aside", true, CommitStep::MovedAside, "a 1.0.0", true},
        {"a folder mod's new package in place", true, CommitStep::PutInPlace, "a 2.0.0", false},
    };
    const fs::path a = drop_package("a.vkm", "a", "Mod a", "2.0.0");
    const fs::path b = drop_package("b.vkm", "b", "Mod b", "1.0.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.folder_installed ? install_folder_mod("a.vkm", "a", "1.0.0") : install_package("a.vkm", "a", "1.0.0");
        const std::string installed = c.folder_installed ? "" : read_file(mods() / "a.vkm");
        ASSERT_EQ(start(), (std::vector<std::string>{"a 1.0.0"}));

        ModInstallBatch batch;
        stage_mod_installation({a, b}, batch);
        ASSERT_TRUE(batch.errors.empty());
        ASSERT_EQ(batch.pending.size(), 2u);
        if (c.ended_after) {
            set_commit_step_hook([&](CommitStep step, const fs::path& target) {
                if (step == *c.ended_after && target.filename() == "a.vkm") throw Ended{};
            });
            std::vector<std::string> messages;
            vesk::mods::clear_mod_list();
            EXPECT_THROW(commit_mod_installation(batch, messages), Ended);
            set_commit_step_hook(nullptr);
        }

        std::vector<std::string> told;
        // b comes after a in the batch: never committed, it is not installed.
        EXPECT_EQ(start(&told), (std::vector<std::string>{c.a_found}));
        const std::vector<std::string> listing = mods_listing();
        const bool a_is_package = std::find(listing.begin(), listing.end(), "a.vkm") != listing.end();
        EXPECT_EQ(a_is_package, !c.folder_installed || std::string(c.a_found) == "a 2.0.0");
        for (const std::string& name : listing) {
            EXPECT_TRUE(name == "a.vkm" || name.rfind("a.vkm/", 0) == 0) << name << " is left";
        }
        if (a_is_package) {
            EXPECT_EQ(read_file(mods() / "a.vkm"), std::string(c.a_found) == "a 2.0.0" ? read_file(a) : installed);
        } else {
            EXPECT_EQ(read_file(mods() / "a.vkm" / "assets" / "data.bin"), "the folder mod's data");
        }
        EXPECT_TRUE(vesk::mods::moved_folders(mods()).empty());
        EXPECT_FALSE(fs::exists(vesk::mods::moved_folders_file(mods())));
        EXPECT_TRUE(vesk::mods::last_scan_failures().empty());
        const std::string a_put_back =
            "The program ended while a.vkm was being replaced: the a.vkm installed before was put back. Install the "
            "new one again.";
        const std::string a_not_installed =
            "a.vkm was not installed: the program ended before its install was finished. The one installed before is "
            "kept. Install it again.";
        const std::string b_not_installed =
            "b.vkm was not installed: the program ended before its install was finished. Install it again.";
        std::vector<std::string> expected;
        if (c.a_told) expected.push_back(c.ended_after == CommitStep::MovedAside ? a_put_back : a_not_installed);
        expected.push_back(b_not_installed);
        EXPECT_EQ(told, expected);

        // The next install of the same name goes through.
        stage_mod_installation({a}, batch);
        ASSERT_TRUE(batch.errors.empty());
        std::vector<std::string> messages;
        commit_mod_installation(batch, messages);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(start(), (std::vector<std::string>{"a 2.0.0"}));
        EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm"}));
        fs::remove(mods() / "a.vkm");
    }
}

// The folder as a user leaves it to try that out by hand: a package and a
// folder mod each moved to its back-up name, with a newer copy staged beside
// it. Both are put back and found once; the folder mod is updated by the
// next drop and by the one after.
TEST_F(InterruptedInstall, CopiesLeftByHandAreSettledTheSameWay) {
    install_package("alpha.vkm", "alpha", "1.0.0");
    install_folder_mod("beta.vkm", "beta", "1.0.0");
    ASSERT_EQ(start(), (std::vector<std::string>{"alpha 1.0.0", "beta 1.0.0"}));
    fs::rename(mods() / "alpha.vkm", mods() / "alpha.vkm.old");
    write_file(mods() / "alpha.vkm.new", package_bytes(root, "alpha", "Mod alpha", "2.0.0"));
    fs::rename(mods() / "beta.vkm", mods() / "beta.vkm.old");
    write_file(mods() / "beta.vkm.new", package_bytes(root, "beta", "Mod beta", "2.0.0"));

    std::vector<std::string> told;
    EXPECT_EQ(start(&told), (std::vector<std::string>{"alpha 1.0.0", "beta 1.0.0"}));
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"alpha.vkm", "beta.vkm/assets/data.bin", "beta.vkm/mod.json"}));

    for (const char* version : {"2.0.0", "3.0.0"}) {
        SCOPED_TRACE(version);
        const fs::path beta = drop_package("beta.vkm", "beta", "Mod beta", version);
        ModInstallBatch batch;
        stage_mod_installation({beta}, batch);
        ASSERT_TRUE(batch.errors.empty());
        std::vector<std::string> messages;
        vesk::mods::clear_mod_list();
        commit_mod_installation(batch, messages);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(start(), (std::vector<std::string>{"alpha 1.0.0", std::string("beta ") + version}));
        EXPECT_EQ(mods_listing(), (std::vector<std::string>{"alpha.vkm", "beta.vkm"}));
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

    ModInstallBatch batch;
    stage_mod_installation({drop_package("u_x.vkm", "u_x", "Mod u_x", "1.0.0")}, batch);
    EXPECT_EQ(batch.errors, (std::vector<std::string>{"Unable to install u_x.vkm to mod directory: a folder named "
                                                      "u_x.vkm.new is in the way; move or rename it."}));
    discard_mod_installation(batch);
    const fs::path bundle = drops() / "bundle.zip";
    write_zip(bundle, {{"u_x.vkm", package_bytes(root, "u_x", "Mod u_x", "1.0.0")}});
    stage_mod_installation({bundle}, batch);
    EXPECT_EQ(batch.errors, (std::vector<std::string>{"Unable to write to mod directory: u_x.vkm.new: a folder named "
                                                      "u_x.vkm.new is in the way; move or rename it."}));
    discard_mod_installation(batch);

    stage_mod_installation({drop_package("u_z.vkm", "u_z", "Mod u_z", "2.0.0")}, batch);
    ASSERT_TRUE(batch.errors.empty());
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Unable to rename u_z.vkm: a folder named u_z.vkm.old is in the way; move or rename it."}));
    EXPECT_EQ(start(&told), (std::vector<std::string>{"u_z 1.0.0"}));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(mods_listing(), before);
}

// The list of the folders moved aside, damaged, edited or blocked: a start
// reads what it can, removes nothing out of the mods folder or not written
// down by the installer, and does not fail; with a folder in the list's
// place, a folder mod is not moved aside (nothing would say it was) and the
// refusal says why, leaving nothing beside the list.
TEST_F(InterruptedInstall, ADamagedOrBlockedListOfMovedFoldersRemovesNothingItShouldNot) {
    const fs::path list = vesk::mods::moved_folders_file(mods());
    const fs::path outside = root / "outside";
    fs::create_directories(outside / "victim.vkm.old");
    write_file(outside / "victim.vkm", "outside");
    write_file(outside / "victim.vkm.old" / "kept", "outside");
    fs::create_directory_symlink(outside, mods() / "out");
    install_folder_mod("c.vkm.old", "c", "1.0.0");
    install_folder_mod("d.vkm", "d", "1.0.0");
    install_folder_mod("d.vkm.old", "d_kept", "0.9.0");
    const std::vector<std::string> before = mods_listing();
    const auto outside_listing = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(outside)) out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> outside_before = outside_listing();

    const std::string out_of_the_folder = "{\"moved_folders\": [\"../outside/victim.vkm\", \"" +
                                          (outside / "victim.vkm").string() +
                                          "\", \"out/victim.vkm\", \"\", \".\", \"d.vkm/\", 7]}";
    for (const std::string& text : {std::string("{\"moved_folders\": [\"c.vkm\""), std::string("[\"c.vkm\"]"),
                                    std::string("{\"moved_folders\": \"d.vkm\"}"), out_of_the_folder}) {
        SCOPED_TRACE(text);
        write_file(list, text);
        std::vector<std::string> told;
        EXPECT_EQ(start(&told), (std::vector<std::string>{"d 1.0.0"}));
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(mods_listing(), before);
        EXPECT_EQ(outside_listing(), outside_before);
    }

    fs::remove(list);
    fs::create_directories(list / "inside");
    EXPECT_EQ(start(), (std::vector<std::string>{"d 1.0.0"}));
    EXPECT_EQ(mods_listing(), before);
    ModInstallBatch batch;
    stage_mod_installation({drop_package("d.vkm", "d", "Mod d", "2.0.0")}, batch);
    ASSERT_TRUE(batch.errors.empty());
    fs::remove_all(mods() / "d.vkm.old");
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to rename d.vkm: " + list.string() +
                                                  ", which lists the folders moved aside, could not be written."}));
    EXPECT_EQ(start(), (std::vector<std::string>{"d 1.0.0"}));
    std::vector<std::string> app;
    for (const auto& e : fs::directory_iterator(mods().parent_path())) app.push_back(e.path().filename().string());
    std::sort(app.begin(), app.end());
    EXPECT_EQ(app, (std::vector<std::string>{"mod_backup_folders.json", "mods"}));
}

} // namespace
