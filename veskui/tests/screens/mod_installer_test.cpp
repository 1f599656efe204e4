// Staging, committing and discarding dropped mod files, on zips built here.
#include "install_support.h"
#include "changing_drop.h"

#include <sched.h>
#include <stb/stb_image_write.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "screens/ui_mod_installer.h"
#include "vesk/mods/install_files.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"

using namespace veskui;
using namespace installtest;

namespace {

// A 2x2 RGBA image, written by stb.
std::string png_bytes() {
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
        },
        &out, 2, 2, 4, pixels, 8);
    return out;
}

class Installer : public InstallFolder {
protected:
    void TearDown() override {
        vesk::mods::registry().deprecations.clear();
        InstallFolder::TearDown();
    }
    ModInstallBatch stage(const std::vector<fs::path>& paths) {
        ModInstallBatch batch;
        batch.errors = {"left over"};
        stage_mod_installation(paths, batch);
        return batch;
    }
};

TEST_F(Installer, APackageIsStagedBesideItsPlaceAndCommittedWithNothingLeft) {
    fs::path a = drop_package("a.vkm", "mod_a", "Mod A", "1.2.3-beta");
    ModInstallBatch batch = stage({a});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.pending.size(), 1u);
    const PendingModInstall& e = batch.pending[0];
    EXPECT_EQ(e.mod_id, "mod_a");
    EXPECT_EQ(e.display_name, "Mod A");
    EXPECT_EQ(e.version.to_string(), "1.2.3-beta");
    EXPECT_EQ(e.target, mods() / "a.vkm");
    EXPECT_TRUE(e.extra_targets.empty());
    EXPECT_FALSE(e.replaces_existing);
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm.new"}));

    std::vector<std::string> messages{"old"};
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm"}));
    EXPECT_EQ(read_file(mods() / "a.vkm"), read_file(a));

    // Again over the installed file.
    batch = stage({a});
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_TRUE(batch.pending[0].replaces_existing);
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm"}));
    EXPECT_TRUE(vesk::mods::recorded_installs(mods()).empty());

    // A file at the back-up name that no install wrote down is the user's:
    // the install goes on beside it and leaves it as it is.
    write_file(mods() / "a.vkm.old", "the user's");
    batch = stage({a});
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_EQ(batch.errors, std::vector<std::string>{});
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm", "a.vkm.old"}));
    EXPECT_EQ(read_file(mods() / "a.vkm"), read_file(a));
    EXPECT_EQ(read_file(mods() / "a.vkm.old"), "the user's");
    EXPECT_TRUE(vesk::mods::recorded_installs(mods()).empty());
}

TEST_F(Installer, RefusalsHaveTheirExactMessagesAndStageNothing) {
    fs::path good = drop_package("good.vkm", "good", "Good", "1.0.0");
    fs::path dll = drops() / "lib.dll";
    write_file(dll, "MZ");
    fs::path text = drops() / "notes.txt";
    write_file(text, "not a zip at all");
    fs::path folder = drops() / "folder";
    fs::create_directories(folder / "sub");
    fs::path capitals = drops() / "a.VKM";
    write_zip(capitals, {{"mod.json", manifest("caps", "Caps", "1.0.0")}});
    fs::path bad_manifest = drops() / "bad.vkm";
    write_zip(bad_manifest, {{"mod.json", "{ not json"}});
    fs::path old = drop_package("old.vkm", "old", "Old", "2.0.0");
    vesk::mods::registry().deprecations["old"] = vesk::mods::DeprecationEntry{2, vesk::Version{2, 5, 0, ""}};
    fs::path only_lib = drops() / "only_lib.zip";
    write_zip(only_lib, {{"lib.dll", "MZ library"}});
    fs::path pack_without_db = drops() / "bare.ilz";
    write_zip(pack_without_db, {{"textures/a.png", "png"}});
    fs::path pack_bad_manifest = drops() / "broken.ilz";
    write_zip(pack_bad_manifest, {{"mod.json", "[]"}, {"ilvo.json", "{}"}});
    fs::path no_name = drops() / "no_name.vkm";
    write_zip(no_name, {{"mod.json", R"({"game_id":"vd","id":"n","version":"1.0.0","authors":["A"],)"
                                     R"("minimum_vesk_version":"0.0.0"})"}});
    fs::path bare_pack = drops() / "n_pack.ilz";
    write_zip(bare_pack, {{"ilvo.json", "{}"}, {"tex/a.png", "png"}});
    fs::path nested_bare = drops() / "packs.zip";
    write_zip(nested_bare, {{"n_pack.ilz", read_file(bare_pack)}});
    fs::path other_game = drops() / "other_game.vkm";
    write_zip(other_game, {{"mod.json", R"({"game_id":"zz","id":"other","display_name":"Other","version":"1.0.0",)"
                                        R"("authors":["A"],"minimum_vesk_version":"0.0.0"})"}});
    fs::path nested_other = drops() / "others.zip";
    write_zip(nested_other, {{"other_game.vkm", read_file(other_game)}});
    write_file(mods() / "keep.vkm", "installed before");

    struct Case {
        std::vector<fs::path> paths;
        std::vector<std::string> errors;
    };
    const std::string extracted =
        "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
        "file(s) directly.";
    const std::vector<Case> cases = {
        {{good, dll}, {extracted}},
        {{text}, {"notes.txt is not a valid zip or mod."}},
        {{folder}, {"folder is a folder, not a file; it cannot be installed."}},
        {{capitals}, {"No mods found in a.VKM."}},
        {{bad_manifest},
         {bad_manifest.string() + " is not a mod: Failed to parse mod's mod.json (at line 1, column 4: syntax error "
                                  "while parsing object key - invalid literal; last read: '{ no'; expected string "
                                  "literal)."}},
        {{old}, {"Ignoring old.vkm for installation. This version of the mod is known to cause issues. Please update "
                 "it"}},
        {{only_lib}, {"No mods found in only_lib.zip."}},
        {{pack_without_db}, {pack_without_db.string() + " is not a mod: Mod is missing a mod.json."}},
        {{pack_bad_manifest},
         {pack_bad_manifest.string() +
          " is not a mod: Mod's mod.json has an invalid schema (the top level is of type array, not an object)."}},
        {{no_name}, {no_name.string() + " is not a mod: Missing required field in mod.json (display_name)."}},
        // The folder scan lists only packages with a manifest.
        {{bare_pack},
         {bare_pack.string() + " is not a mod: A texture pack needs a mod.json to be installed as a mod."}},
        {{nested_bare},
         {"Invalid mod (n_pack.ilz) in packs.zip: A texture pack needs a mod.json to be installed as a mod."}},
        {{other_game}, {other_game.string() + " cannot be installed: Mod is for a different game (zz)."}},
        {{nested_other}, {"Invalid mod (other_game.vkm) in others.zip: Mod is for a different game (zz)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.back().filename().string());
        ModInstallBatch batch = stage(c.paths);
        EXPECT_EQ(batch.errors, c.errors);
        EXPECT_TRUE(batch.pending.empty());
        discard_mod_installation(batch);
        EXPECT_EQ(mods_listing(), (std::vector<std::string>{"keep.vkm"}));
        EXPECT_EQ(read_file(mods() / "keep.vkm"), "installed before");
    }
}

// A texture pack with a manifest: staged whole or from an archive, and listed
// by the folder scan once committed.
TEST_F(Installer, TexturePacksWithAManifestInstallAndAreListed) {
    vesk::mods::ModRegistry& registry = vesk::mods::registry();
    registry.add_game("vd");
    fs::create_directories(root / "app" / "mod_config");
    registry.set_mod_config_folder(root / "app" / "mod_config");
    registry.set_mods_json_path(root / "app" / "mods.json");
    fs::path pack = drops() / "n_pack.ilz";
    write_zip(pack, {{"mod.json", manifest("n_pack", "N Pack", "1.0.0")}, {"ilvo.json", "{}"},
                     {"tex/a.png", png_bytes()}});
    fs::path outer = drops() / "outer.zip";
    write_zip(outer, {{"o_pack.ilz", [&] {
                           fs::path p = root / "o.zip";
                           write_zip(p, {{"mod.json", manifest("o_pack", "O Pack", "2.0.0")}, {"ILVO.JSON", "{}"}});
                           return read_file(p);
                       }()}});
    ModInstallBatch batch = stage({pack, outer});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.pending.size(), 2u);
    EXPECT_EQ(batch.pending[0].mod_id, "n_pack");
    EXPECT_EQ(batch.pending[0].version.to_string(), "1.0.0");
    EXPECT_EQ(batch.pending[1].mod_id, "o_pack");
    EXPECT_EQ(batch.pending[1].version.to_string(), "2.0.0");
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"n_pack.ilz", "o_pack.ilz"}));

    testing::internal::CaptureStdout();
    std::vector<vesk::mods::ModOpenFailure> failures = registry.scan_folder(mods());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(out.find("Skipping non-mod"), std::string::npos) << out;
    EXPECT_EQ(vesk::mods::mod_file_for_id("n_pack"), mods() / "n_pack.ilz");
    EXPECT_EQ(vesk::mods::mod_file_for_id("o_pack"), mods() / "o_pack.ilz");
    vesk::mods::clear_mod_list();
}

TEST_F(Installer, TheLibraryGoesToTheFirstCodeModOfTheArchive) {
    std::string a = package_bytes(root, "a", "A", "1.0.0");
    std::string b = package_bytes(root, "b", "B", "1.0.0");
    fs::path pack = drops() / "pack.ilz";
    write_zip(pack, {{"mod.json", manifest("pack", "Pack", "1.0.0")}, {"ilvo.json", "{}"}});
    struct Case {
        Entries entries;
        std::vector<std::string> staged;
        std::vector<size_t> extras; // per pending entry
    };
    const std::vector<Case> cases = {
        {{{"a.vkm", a}, {"b.vkm", b}, {"lib.dll", "MZ"}}, {"a.vkm.new", "b.vkm.new", "lib.dll.new"}, {1, 0}},
        {{{"lib.dll", "MZ"}, {"pack.ilz", read_file(pack)}, {"b.vkm", b}, {"a.vkm", a}},
         {"a.vkm.new", "b.vkm.new", "lib.dll.new", "pack.ilz.new"},
         {0, 1, 0}},
        {{{"pack.ilz", read_file(pack)}, {"lib.dll", "MZ"}}, {"pack.ilz.new"}, {0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        fs::path archive = drops() / ("bundle" + std::to_string(i) + ".zip");
        write_zip(archive, cases[i].entries, true);
        ModInstallBatch batch = stage({archive});
        EXPECT_TRUE(batch.errors.empty());
        EXPECT_EQ(mods_listing(), cases[i].staged);
        ASSERT_EQ(batch.pending.size(), cases[i].extras.size());
        for (size_t k = 0; k < batch.pending.size(); ++k) {
            EXPECT_EQ(batch.pending[k].extra_targets.size(), cases[i].extras[k]) << k;
            if (cases[i].extras[k] == 1) {
                EXPECT_EQ(batch.pending[k].extra_targets[0], mods() / "lib.dll");
            }
        }
        discard_mod_installation(batch);
        EXPECT_TRUE(mods_listing().empty());
    }

    // An installed library alone makes its owner a replacement.
    write_file(mods() / "lib.dll", "old library");
    fs::path archive = drops() / "again.zip";
    write_zip(archive, {{"a.vkm", a}, {"lib.dll", "MZ new"}});
    ModInstallBatch batch = stage({archive});
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_TRUE(batch.pending[0].replaces_existing);
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(read_file(mods() / "lib.dll"), "MZ new");
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm", "lib.dll"}));
}

TEST_F(Installer, EntryNamesThatLeaveTheModsFolderAreSaidAndStageNothing) {
    struct Case {
        const char* name;
        bool inside;
    };
    const Case cases[] = {
        {"a.vkm", true},           {"sub/a.vkm", true},       {"sub\\a.vkm", true},       {"./a.vkm", true},
        {"../a.vkm", false},       {"..\\a.vkm", false},      {"sub/../../a.vkm", false}, {"sub\\..\\..\\a.vkm", false},
        {"/tmp/a.vkm", false},     {"\\tmp\\a.vkm", false},   {"C:\\a.vkm", false},       {"C:a.vkm", false},
        {"", false},               {"sub/..", false},         {".", false},
    };
    for (const Case& c : cases) {
        fs::path out;
        EXPECT_EQ(entry_target_path(mods(), c.name, out), c.inside) << c.name;
        if (c.inside) {
            EXPECT_EQ(out.string().rfind(mods().string() + "/", 0), 0u) << c.name;
        }
    }
    fs::path over;
    EXPECT_FALSE(entry_target_path(mods(), std::string(max_entry_name_bytes + 1, 'a'), over));

    // Through the whole staging: a mod named outside the mods folder is said,
    // and nothing of its archive lands anywhere; other files there are passed over.
    std::string a = package_bytes(root, "a", "A", "1.0.0");
    fs::path outside = root / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, mods() / "link");
    fs::path archive = drops() / "evil.zip";
    for (const char* name : {"../escape.vkm", "..\\escape2.vkm", "link/through.vkm", "../lib.dll", "/tmp/abs.ilz"}) {
        SCOPED_TRACE(name);
        write_zip(archive, {{name, name == std::string("../lib.dll") ? "MZ" : a}, {"good.vkm", a}});
        ModInstallBatch batch = stage({archive});
        EXPECT_EQ(batch.errors, (std::vector<std::string>{"evil.zip names a file outside the mods folder (" +
                                                          std::string(name) + "); nothing of it was installed."}));
        EXPECT_TRUE(batch.pending.empty());
        discard_mod_installation(batch);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_EQ(mods_listing(), std::vector<std::string>{});
    }
    write_zip(archive, {{"../notes.txt", "text"}, {"good.vkm", a}});
    ModInstallBatch batch = stage({archive});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_EQ(batch.pending[0].target, mods() / "good.vkm");
    std::vector<std::string> app;
    for (const auto& e : fs::directory_iterator(root / "app")) app.push_back(e.path().filename().string());
    std::sort(app.begin(), app.end());
    // Beside the mods folder only the record of the staged batch.
    EXPECT_EQ(app, (std::vector<std::string>{"mod_install_record.json", "mods"}));
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(root)) top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"app", "drops", "outside"}));

    // A staged name that is a link is not written through either: the
    // copy takes a name of its own.
    fs::remove(mods() / "link");
    discard_mod_installation(batch);
    fs::create_symlink(outside / "target", mods() / "good.vkm.new");
    batch = stage({archive});
    EXPECT_EQ(batch.pending.size(), 1u);
    discard_mod_installation(batch);
    EXPECT_FALSE(fs::exists(outside / "target"));
    EXPECT_EQ(fs::read_symlink(mods() / "good.vkm.new"), outside / "target");
}

// A rename that fails names the file and says why: the system's reason, or a
// folder of the user's in the way. The installed mod stays, file or folder,
// and nothing of the install is left (nor written down as moved aside).
TEST_F(Installer, AFailedRenameKeepsTheOldFileAndSaysWhy) {
    fs::path a = drop_package("a.vkm", "a", "A", "2.0.0");
    struct Case {
        const char* what;
        bool folder_installed;
        bool (*spoil)(const fs::path& mods); // false: this file system cannot do it
        std::string said;
    };
    const Case cases[] = {
        // The staged file vanished before the commit.
        {"staged file gone", false, [](const fs::path& m) { return fs::remove(m / "a.vkm.new"); },
         "Unable to rename a.vkm: No such file or directory."},
        {"installed file immutable", false,
         [](const fs::path& m) { return installtest::set_immutable(m / "a.vkm", true); },
         "Unable to rename a.vkm: Operation not permitted."},
        {"installed folder immutable", true,
         [](const fs::path& m) { return installtest::set_immutable(m / "a.vkm", true); },
         "Unable to rename a.vkm: Operation not permitted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder_installed) {
            fs::create_directories(mods() / "a.vkm");
            write_file(mods() / "a.vkm" / "mod.json", "installed");
        } else {
            write_file(mods() / "a.vkm", "installed");
        }
        ModInstallBatch batch = stage({a});
        ASSERT_EQ(batch.pending.size(), 1u);
        if (!c.spoil(mods())) {
            std::printf("skipped \"%s\": this file system cannot do it here\n", c.what);
        } else {
            std::vector<std::string> messages;
            commit_mod_installation(batch, messages);
            EXPECT_EQ(messages, (std::vector<std::string>{c.said}));
            const fs::path installed = c.folder_installed ? mods() / "a.vkm" / "mod.json" : mods() / "a.vkm";
            EXPECT_EQ(read_file(installed), "installed");
            EXPECT_FALSE(fs::exists(mods() / "a.vkm.new"));
            EXPECT_TRUE(vesk::mods::recorded_installs(mods()).empty());
        }
        installtest::set_immutable(mods() / "a.vkm", false);
        std::error_code ec;
        fs::remove_all(mods() / "a.vkm", ec);
        fs::remove_all(mods() / "a.vkm.old", ec);
        discard_mod_installation(batch);
    }
}

// A folder mod of the package's name, replaced: the folder goes with all it
// holds, and no back-up stays for the scan to find; a back-up folder that was
// there before (the rename onto it fails) is not touched.
TEST_F(Installer, AFolderModReplacedByAPackageLeavesNoBackUp) {
    fs::path a = drop_package("a.vkm", "a", "A", "2.0.0");
    fs::create_directories(mods() / "a.vkm" / "assets");
    write_file(mods() / "a.vkm" / "mod.json", manifest("folder_mod", "Folder Mod", "1.0.0"));
    write_file(mods() / "a.vkm" / "assets" / "data.bin", "data");
    ModInstallBatch batch = stage({a});
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_TRUE(batch.pending[0].replaces_existing);
    std::vector<std::string> messages;
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm"}));
    EXPECT_EQ(read_file(mods() / "a.vkm"), read_file(a));

    fs::remove(mods() / "a.vkm");
    fs::create_directories(mods() / "a.vkm");
    fs::create_directories(mods() / "a.vkm.old");
    write_file(mods() / "a.vkm" / "mod.json", manifest("folder_mod", "Folder Mod", "1.0.0"));
    write_file(mods() / "a.vkm.old" / "kept", "the user's");
    // The install goes on beside it; the folder mod goes, the user's stays.
    batch = stage({a});
    EXPECT_EQ(batch.errors, std::vector<std::string>{});
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm", "a.vkm.old/kept"}));
    EXPECT_EQ(read_file(mods() / "a.vkm"), read_file(a));
    EXPECT_EQ(read_file(mods() / "a.vkm.old" / "kept"), "the user's");
}

// Whatever stands at a staged name before staging is not the installer's (a
// copy of its own that a run left is settled by the start): a file or a link
// there is kept as it is, for a package dropped whole and for an archive's
// entry alike, the install going on beside it, and nothing is written
// through a link.
TEST_F(Installer, AFileAtAStagedNameIsKeptAndTheModInstalled) {
    fs::path a = drop_package("a.vkm", "a", "A", "1.0.0");
    fs::path outside = root / "outside.txt";
    write_file(outside, "not the mods folder");
    fs::path archive = drops() / "bundle.zip";
    write_zip(archive, {{"a.vkm", read_file(a)}});
    struct Case {
        const char* what;
        void (*leave)(const fs::path& staged, const fs::path& outside);
    };
    const Case cases[] = {
        {"a file", [](const fs::path& staged, const fs::path&) { write_file(staged, "the user's"); }},
        {"a link", [](const fs::path& staged, const fs::path& out) { fs::create_symlink(out, staged); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave(mods() / "a.vkm.new", outside);
        const std::string left = fs::is_symlink(mods() / "a.vkm.new") ? "" : read_file(mods() / "a.vkm.new");
        for (const fs::path& dropped : {a, archive}) {
            ModInstallBatch batch = stage({dropped});
            EXPECT_EQ(batch.errors, std::vector<std::string>{});
            ASSERT_EQ(batch.pending.size(), 1u);
            std::vector<std::string> messages;
            commit_mod_installation(batch, messages);
            EXPECT_EQ(messages, std::vector<std::string>{});
            EXPECT_EQ(read_file(mods() / "a.vkm"), read_file(a));
            fs::remove(mods() / "a.vkm");
        }
        if (left.empty()) {
            EXPECT_EQ(fs::read_symlink(mods() / "a.vkm.new"), outside);
        } else {
            EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm.new"}));
            EXPECT_EQ(read_file(mods() / "a.vkm.new"), left);
        }
        EXPECT_EQ(read_file(outside), "not the mods folder");
        EXPECT_TRUE(vesk::mods::recorded_installs(mods()).empty());
        fs::remove(mods() / "a.vkm.new");
    }
}

// Batches left open when the program ends (an overwrite question not yet
// answered) lose their staged files; answered ones are not touched again.
TEST_F(Installer, UnfinishedBatchesAreDiscardedAtTheEnd) {
    write_file(mods() / "a.vkm", "installed");
    fs::path a = drop_package("a.vkm", "a", "A", "2.0.0");
    fs::path b = drop_package("b.vkm", "b", "B", "1.0.0");
    std::string c_bytes = package_bytes(root, "c", "C", "1.0.0");
    fs::path bundle = drops() / "bundle.zip";
    write_zip(bundle, {{"c.vkm", c_bytes}, {"c_native.so", "ELF"}});
    ModInstallBatch open_question = stage({a, bundle});
    ASSERT_TRUE(open_question.errors.empty());
    ModInstallBatch answered = stage({b});
    std::vector<std::string> messages;
    commit_mod_installation(answered, messages);
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm", "a.vkm.new", "b.vkm", "c.vkm.new",
                                                        "c_native.so.new"}));
    discard_unfinished_mod_installations();
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm", "b.vkm"}));
    EXPECT_EQ(read_file(mods() / "a.vkm"), "installed");
    // Nothing is left to discard a second time.
    write_file(mods() / "b.vkm.new", "a later drop's");
    discard_unfinished_mod_installations();
    EXPECT_TRUE(fs::exists(mods() / "b.vkm.new"));
}

TEST_F(Installer, EntriesMissingTheirFolderOrBrokenInsideAreReported) {
    std::string a = package_bytes(root, "a", "A", "1.0.0");
    fs::path archive = drops() / "mixed.zip";
    write_zip(archive, {{"nofolder/a.vkm", a}, {"junk.vkm", "not a zip"}, {"bad.vkm", [&] {
                             fs::path p = root / "bad.zip";
                             write_zip(p, {{"mod.json", "{"}});
                             return read_file(p);
                         }()}});
    ModInstallBatch batch = stage({archive});
    EXPECT_EQ(batch.errors,
              (std::vector<std::string>{"Unable to write to mod directory: nofolder/a.vkm.new: No such file or directory.",
                                        "Invalid mod (junk.vkm) in mixed.zip: Mod is an invalid zip file.",
                                        "Invalid mod (bad.vkm) in mixed.zip: Failed to parse mod's mod.json (at "
                                        "line 1, column 2: syntax error while parsing object key - unexpected end "
                                        "of input; expected string literal)."}));
    EXPECT_TRUE(batch.pending.empty());
    EXPECT_TRUE(mods_listing().empty());
}

TEST_F(Installer, LargeEntriesStreamThroughTheBufferUnchanged) {
    // Several buffers' worth, deflated, with a pattern that shows any misplaced chunk.
    std::string big(extract_buffer_size * 5 + 123, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    fs::path archive = drops() / "big.zip";
    write_zip(archive, {{"a.vkm", package_bytes(root, "a", "A", "1.0.0")}, {"big.dll", big}}, true);
    ModInstallBatch batch = stage({archive});
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_EQ(read_file(mods() / "big.dll.new"), big);
}

// Archives that would unpack to far more than they hold, or that name one
// file twice, are refused before anything of them is written.
TEST_F(Installer, ArchivesBeyondTheirSizeOrNamingAFileTwiceAreRefused) {
    const std::string mod = package_bytes(root, "a", "A", "1.0.0");
    fs::path bomb = drops() / "bomb.zip";
    write_zip(bomb, {{"a.vkm", mod}, {"big.vkm", std::string(64u << 20, '\0')}}, true);
    // Many small entries, each packing well within its own share.
    fs::path many = drops() / "many.zip";
    Entries small;
    for (int i = 0; i < 40; ++i) small.push_back({"m" + std::to_string(i) + ".vkm", std::string(1u << 20, '\0')});
    write_zip(many, small, true);
    const uint64_t many_limit = fs::file_size(many) * 100 + (16u << 20);
    const std::string many_mb = std::to_string((many_limit + (1u << 20) - 1) >> 20);
    // Two records of one name (the archive written with a stand-in name of
    // the same length, then renamed in its headers).
    fs::path same = drops() / "same.zip";
    write_zip(same, {{"same.vkm", mod}, {"samf.vkm", package_bytes(root, "b", "B", "1.0.0")}});
    {
        std::string bytes = read_file(same);
        for (size_t at = bytes.find("samf.vkm"); at != std::string::npos; at = bytes.find("samf.vkm", at))
            bytes.replace(at, 8, "same.vkm");
        write_file(same, bytes);
    }
    fs::path dotted = drops() / "dotted.zip";
    write_zip(dotted, {{"lib.so", "ELF"}, {"a.vkm", mod}, {"./lib.so", "ELF again"}});

    struct Case {
        fs::path archive;
        std::string error;
    };
    const Case cases[] = {
        {bomb, "big.vkm in bomb.zip would unpack to 64 MB from 1 MB, far more than a mod holds; nothing of it was "
               "installed."},
        {many, "many.zip would unpack to more than " + many_mb + " MB from 1 MB, far more than it holds; nothing of "
               "it was installed."},
        {same, "same.zip holds same.vkm more than once; nothing of it was installed."},
        {dotted, "dotted.zip holds lib.so more than once; nothing of it was installed."},
    };
    fs::path other_game = drops() / "other_game.vkm";
    write_zip(other_game, {{"mod.json", R"({"game_id":"zz","id":"other","display_name":"Other","version":"1.0.0",)"
                                        R"("authors":["A"],"minimum_vesk_version":"0.0.0"})"}});
    fs::path nested_other = drops() / "others.zip";
    write_zip(nested_other, {{"other_game.vkm", read_file(other_game)}});
    write_file(mods() / "keep.vkm", "installed before");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.filename().string());
        ModInstallBatch batch = stage({c.archive});
        EXPECT_EQ(batch.errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(batch.pending.empty());
        EXPECT_EQ(mods_listing(), (std::vector<std::string>{"keep.vkm"})) << "nothing was written";
        discard_mod_installation(batch);
        EXPECT_EQ(read_file(mods() / "keep.vkm"), "installed before");
    }

    // One name from two dropped files: the second is refused, whole or from
    // an archive, and when it is no mod at all; the first's staged file stays
    // its own.
    fs::path first = drop_package("a.vkm", "a", "A", "1.0.0");
    fs::create_directories(drops() / "other");
    fs::path second = drops() / "other" / "a.vkm";
    fs::copy_file(first, second);
    fs::path bundle = drops() / "bundle.zip";
    write_zip(bundle, {{"a.vkm", mod}});
    fs::create_directories(drops() / "broken");
    fs::path no_mod = drops() / "broken" / "a.vkm";
    write_zip(no_mod, {{"data.bin", "no manifest"}});
    const std::pair<fs::path, std::string> seconds[] = {
        {second, "Unable to install a.vkm to mod directory: another of the given files has that name."},
        {bundle, "Unable to install a.vkm from bundle.zip to mod directory: another of the given files has that name."},
        {no_mod, no_mod.string() + " is not a mod: Mod is missing a mod.json."},
    };
    for (const auto& [path, error] : seconds) {
        SCOPED_TRACE(path.string());
        ModInstallBatch batch = stage({first, path});
        EXPECT_EQ(batch.errors, std::vector<std::string>{error});
        ASSERT_EQ(batch.pending.size(), 1u);
        EXPECT_EQ(read_file(mods() / "a.vkm.new"), read_file(first));
        discard_mod_installation(batch);
        EXPECT_EQ(mods_listing(), (std::vector<std::string>{"keep.vkm"}));
    }
}

// An entry whose data gives more than its records say is not written past
// what they say: the records are what the checks above go by.
TEST_F(Installer, AnEntryGivingMoreThanItsRecordedSizeIsRefused) {
    fs::path liar = drops() / "liar.zip";
    write_zip(liar, {{"a.vkm", package_bytes(root, "a", "A", "1.0.0")}, {"lib.so", std::string(4u << 20, 'x')}},
              true);
    // Both records of lib.so claim 1000 bytes.
    ASSERT_EQ(set_recorded_size(liar, "lib.so", 1000), 2);
    ModInstallBatch batch = stage({liar});
    EXPECT_EQ(batch.errors, (std::vector<std::string>{
                                "Failed to install liar.zip to mod directory: lib.so: it holds more than its record says."}));
    discard_mod_installation(batch);
    EXPECT_TRUE(mods_listing().empty());
}

TEST_F(Installer, AManifestNumberOutOfRangeIsRefusedWithWhereItIs) {
    fs::path huge = drops() / "huge.vkm";
    write_zip(huge, {{"mod.json", R"({"game_id":"vd","id":1e400})"}});
    fs::path heavy = drops() / "heavy.vkm";
    write_zip(heavy, {{"mod.json", "{\n  \"weight\": 1e400\n}"}});
    ModInstallBatch batch = stage({huge, heavy});
    EXPECT_EQ(batch.errors,
              (std::vector<std::string>{huge.string() + " is not a mod: Failed to parse mod's mod.json (at line 1, "
                                                        "column 22: number overflow parsing '1e400').",
                                        heavy.string() + " is not a mod: Failed to parse mod's mod.json (at line 2, "
                                                         "column 13: number overflow parsing '1e400')."}));
    EXPECT_TRUE(batch.pending.empty());
    discard_mod_installation(batch);
    EXPECT_TRUE(mods_listing().empty());
}

// A package's manifest is read as the folder scan reads it: one whose data
// gives another size than its records say is refused at the drop with the
// reason the scan would give.
TEST_F(Installer, AManifestWhoseDataIsNotWhatItRecordsIsRefusedWithTheScansReason) {
    const std::string text = manifest("a", "A", "1.0.0");
    fs::path longer = drops() / "longer.vkm";
    write_zip(longer, {{"mod.json", text}}, true);
    ASSERT_EQ(set_recorded_size(longer, "mod.json", 10), 2);
    fs::path shorter = drops() / "shorter.vkm";
    write_zip(shorter, {{"mod.json", text}});
    ASSERT_EQ(set_recorded_size(shorter, "mod.json", static_cast<uint32_t>(text.size() + 1)), 2);
    const std::string longer_why = "mod.json: its data gives more than the 10 bytes it records";
    const std::string shorter_why = "mod.json: it records " + std::to_string(text.size() + 1) + " bytes for " +
                                    std::to_string(text.size()) + " bytes of stored data";
    ModInstallBatch batch = stage({longer, shorter});
    EXPECT_EQ(batch.errors,
              (std::vector<std::string>{longer.string() + " is not a mod: Error reading mod file(s) (" + longer_why + ").",
                                        shorter.string() + " is not a mod: Error reading mod file(s) (" + shorter_why +
                                            ")."}));
    EXPECT_TRUE(batch.pending.empty());
    discard_mod_installation(batch);
    EXPECT_TRUE(mods_listing().empty());

    // The scan says the same of the same files in the mods folder.
    vesk::mods::ModRegistry& registry = vesk::mods::registry();
    fs::create_directories(root / "app" / "mod_config");
    registry.set_mod_config_folder(root / "app" / "mod_config");
    registry.set_mods_json_path(root / "app" / "mods.json");
    fs::copy_file(longer, mods() / "longer.vkm");
    fs::copy_file(shorter, mods() / "shorter.vkm");
    testing::internal::CaptureStdout();
    std::vector<vesk::mods::ModOpenFailure> failures = registry.scan_folder(mods());
    testing::internal::GetCapturedStdout();
    std::map<fs::path, std::string> said;
    for (const vesk::mods::ModOpenFailure& failure : failures) {
        EXPECT_EQ(failure.status, vesk::mods::ModOpenStatus::ReadFailure);
        said[failure.path] = failure.detail;
    }
    EXPECT_EQ(said, (std::map<fs::path, std::string>{{mods() / "longer.vkm", longer_why},
                                                      {mods() / "shorter.vkm", shorter_why}}));
    vesk::mods::clear_mod_list();
}

// Every kind of install (a package over a package, over a folder mod, a
// brand-new one, a package inside a zip, a library inside a zip) with the
// dropped file changed before each read the installer makes of it (as it is
// checked, between the check and the copy, and during the copy), in place,
// replaced by another file, or cut short: the drop is refused with one
// message that says so, nothing installed changes, nothing is left staged or
// written down, and the next start has nothing to tell. The same drop left
// alone then installs the very bytes dropped.
TEST_F(Installer, ADroppedFileThatChangesWhileItIsInstalledIsRefusedAndTheInstalledOneKept) {
    // Bytes that do not pack, so that a copy takes several reads.
    std::string noise(200 << 10, '\0');
    std::mt19937 random(210);
    for (char& c : noise) c = static_cast<char>(random());
    const auto package = [&](const std::string& id, const std::string& version) {
        const fs::path p = root / ("made_" + id + "_" + version + ".zip");
        write_zip(p, {{"mod.json", manifest(id, "Mod " + id, version)}, {"data.bin", noise + version}});
        std::string bytes = read_file(p);
        fs::remove(p);
        return bytes;
    };
    const std::string over_1 = package("u_over", "1.0.0"), over_2 = package("u_over", "2.0.0");
    const std::string lib_1 = package("u_lib", "1.0.0"), lib_2 = package("u_lib", "2.0.0");
    const auto bundle = [&](const Entries& entries) {
        const fs::path p = root / "made_bundle.zip";
        write_zip(p, entries);
        std::string bytes = read_file(p);
        fs::remove(p);
        return bytes;
    };
    using Folder = std::vector<std::pair<std::string, std::string>>; // name, bytes ("" a folder)
    struct Kind {
        const char* what;
        const char* dropped;
        std::string bytes;   // of the dropped file
        std::string newer;   // what a sync program puts in its place
        Folder installed;
        Folder after;        // once the same drop is installed
    };
    const std::string library_2 = "\x7f" "ELF library 2.0.0" + noise;
    const Kind kinds[] = {
        {"a package over a package", "u_over.vkm", over_2, package("u_over", "3.0.0-beta"),
         {{"u_over.vkm", over_1}}, {{"u_over.vkm", over_2}}},
        {"a package over a folder mod", "u_over.vkm", over_2, package("u_over", "3.0.0-beta"),
         {{"u_over.vkm/", ""}, {"u_over.vkm/mod.json", manifest("u_over", "Mod u_over", "1.0.0")}},
         {{"u_over.vkm", over_2}}},
        {"a brand-new package", "u_over.vkm", over_2, package("u_over", "3.0.0-beta"), {}, {{"u_over.vkm", over_2}}},
        {"a package inside a zip", "u_over_2.zip", bundle({{"u_over.vkm", over_2}}),
         bundle({{"u_over.vkm", package("u_over", "3.0.0-beta")}}), {{"u_over.vkm", over_1}},
         {{"u_over.vkm", over_2}}},
        {"a library inside a zip", "u_lib_2.zip", bundle({{"u_lib.vkm", lib_2}, {"libulib.so", library_2}}),
         bundle({{"u_lib.vkm", lib_2}, {"libulib.so", library_2 + " patched"}}),
         {{"u_lib.vkm", lib_1}, {"libulib.so", "library 1.0.0"}},
         {{"libulib.so", library_2}, {"u_lib.vkm", lib_2}}},
    };
    struct Change {
        const char* what;
        void (*make)(const fs::path& dropped, const Kind& kind);
    };
    const Change changes[] = {
        {"written over in place with a newer one",
         [](const fs::path& p, const Kind& k) { std::ofstream(p, std::ios::binary | std::ios::in) << k.newer; }},
        {"replaced by a newer one",
         [](const fs::path& p, const Kind& k) {
             write_file(p.string() + ".sync", k.newer);
             fs::rename(p.string() + ".sync", p);
         }},
        {"cut short, as a download still being written",
         [](const fs::path& p, const Kind& k) { fs::resize_file(p, k.bytes.size() / 2); }},
    };
    const auto lay = [&](const Folder& items) {
        fs::remove_all(mods());
        fs::create_directories(mods());
        for (const auto& [name, bytes] : items) {
            name.back() == '/' ? (void)fs::create_directories(mods() / name) : write_file(mods() / name, bytes);
        }
    };
    const auto listing = [&] {
        Folder items;
        for (const std::string& name : mods_listing()) items.push_back({name, read_file(mods() / name)});
        return items;
    };
    for (const Kind& kind : kinds) {
        const fs::path dropped = drops() / kind.dropped;
        const std::string changed_message =
            (fs::path(kind.dropped).extension() == ".zip" ? "Failed to install " : "Unable to install ") +
            std::string(kind.dropped) + " to mod directory: it changed while it was being copied; install it again "
            "once nothing is writing to it.";
        for (const Change& change : changes) {
            int reads = 0;
            for (int at = 1;; at++) {
                SCOPED_TRACE(std::string(kind.what) + ", " + change.what + " before read " + std::to_string(at));
                lay(kind.installed);
                const Folder before = listing();
                write_file(dropped, kind.bytes);
                vesk::mods::set_install_files(nullptr);
                ChangingDrop files(vesk::mods::install_files(), dropped, at, [&] { change.make(dropped, kind); });
                vesk::mods::set_install_files(&files);
                ModInstallBatch batch = stage({dropped});
                vesk::mods::set_install_files(nullptr);
                if (!files.changed) {
                    // Read no more than this: the drop installs.
                    EXPECT_EQ(batch.errors, std::vector<std::string>{});
                    discard_mod_installation(batch);
                    reads = files.reads;
                    break;
                }
                EXPECT_EQ(batch.errors, std::vector<std::string>{changed_message});
                EXPECT_TRUE(batch.pending.empty());
                discard_mod_installation(batch);
                EXPECT_EQ(listing(), before) << "the installed one kept, nothing staged";
                EXPECT_TRUE(vesk::mods::recorded_installs(mods()).empty());
                testing::internal::CaptureStdout();
                EXPECT_EQ(vesk::mods::open_mods_folder_at_start(), std::vector<std::string>{});
                testing::internal::GetCapturedStdout();
                if (HasFailure()) return;
            }
            EXPECT_GT(reads, 3) << kind.what << ": the copy is read in several pieces";
        }
        // Left alone, the same drop installs the very bytes dropped.
        lay(kind.installed);
        write_file(dropped, kind.bytes);
        ModInstallBatch batch = stage({dropped});
        ASSERT_EQ(batch.errors, std::vector<std::string>{}) << kind.what;
        std::vector<std::string> messages;
        vesk::mods::clear_mod_list();
        commit_mod_installation(batch, messages);
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(listing(), kind.after) << kind.what;
    }
}

TEST(InstallerStream, WritesSeekToTheOffsetAndABadStreamStops) {
    std::stringstream s;
    EXPECT_EQ(write_zip_entry_to_stream(s, 0, "abcdef", 6), 6u);
    EXPECT_EQ(write_zip_entry_to_stream(s, 2, "XY", 2), 2u);
    EXPECT_EQ(s.str(), "abXYef");
    s.setstate(std::ios::badbit);
    EXPECT_EQ(write_zip_entry_to_stream(s, 6, "gh", 2), 0u);
    EXPECT_TRUE(is_native_library_file("x/lib.dll"));
    EXPECT_TRUE(is_native_library_file("x/libmod.so"));
    EXPECT_FALSE(is_native_library_file("x/libmod.so.txt"));
    EXPECT_FALSE(is_native_library_file("x/lib.DLL"));
    EXPECT_EQ(staged_path("m/a.vkm"), fs::path("m/a.vkm.new"));
    EXPECT_EQ(backup_path("m/a.vkm"), fs::path("m/a.vkm.old"));
}

// A mods folder on a file system of its own, made for this process: a mount
// namespace of its own (as root, or as a user with user namespaces) and a
// 1 MB tmpfs over the application folder. False where this system allows
// neither; the mount goes with the process.
bool mount_small_file_system(const fs::path& at) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
}

// Runs body in a child process; its exit code (77 when the file system could
// not be made).
int in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#define CHILD_EXPECT(cond)                                                                         \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #cond);               \
            failures++;                                                                            \
        }                                                                                          \
    } while (0)

// A package bigger than the disk has room for, dropped whole or inside an
// archive: the drop names the system's cause, nothing of it stays in the mods
// folder, and the next start says nothing of a program that ended.
TEST_F(Installer, AFullDiskSaysSoAndLeavesNothingBehind) {
    // Bytes that do not pack, so that the archive holds all of them.
    std::string noise(2 << 20, '\0');
    std::mt19937 random(186);
    for (char& c : noise) c = static_cast<char>(random());
    const fs::path big = drops() / "u_big.vkm";
    write_zip(big, {{"mod.json", manifest("u_big", "U big", "1.0.0")}, {"data.bin", noise}});
    const fs::path bundle = drops() / "u_big_bundle.zip";
    write_zip(bundle, {{"u_big.vkm", read_file(big)}});
    const fs::path app = mods().parent_path();

    const int result = in_child([&] {
        if (!mount_small_file_system(app)) return 77;
        int failures = 0;
        fs::create_directories(mods());
        for (const auto& [dropped, said] :
             {std::pair{big, "Unable to install u_big.vkm to mod directory: No space left on device."},
              std::pair{bundle, "Failed to install u_big_bundle.zip to mod directory: u_big.vkm: No space left on "
                                "device."}}) {
            ModInstallBatch batch;
            stage_mod_installation({dropped}, batch);
            CHILD_EXPECT(batch.errors == std::vector<std::string>{said});
            if (batch.errors.size() == 1) std::fprintf(stderr, "said: %s\n", batch.errors[0].c_str());
            CHILD_EXPECT(batch.pending.empty());
            discard_mod_installation(batch); // as the drop does on an error
            CHILD_EXPECT(mods_listing().empty());
            CHILD_EXPECT(!fs::exists(vesk::mods::install_record_file(mods())));
            testing::internal::CaptureStdout();
            const std::vector<std::string> told = vesk::mods::open_mods_folder_at_start();
            testing::internal::GetCapturedStdout();
            CHILD_EXPECT(told.empty());
        }
        // The disk had room for a small one all along.
        ModInstallBatch batch;
        stage_mod_installation({drop_package("small.vkm", "small", "Small", "1.0.0")}, batch);
        CHILD_EXPECT(batch.errors.empty());
        std::vector<std::string> messages;
        commit_mod_installation(batch, messages);
        CHILD_EXPECT(messages.empty());
        CHILD_EXPECT(mods_listing() == std::vector<std::string>{"small.vkm"});
        return failures == 0 ? 0 : 1;
    });
    if (result == 77) GTEST_SKIP() << "no mount namespace for a small file system here";
    EXPECT_EQ(result, 0) << "see the child's lines above";
}

} // namespace

