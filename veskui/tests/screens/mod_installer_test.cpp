// Staging, committing and discarding dropped mod files, on zips built here.
#include "install_support.h"

#include <sstream>

#include "screens/ui_mod_installer.h"
#include "vesk/mods/registry.h"

using namespace veskui;
using namespace installtest;

namespace {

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

    // Again over the installed file, with a back-up left from an earlier run.
    write_file(mods() / "a.vkm.old", "stale");
    batch = stage({a});
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_TRUE(batch.pending[0].replaces_existing);
    commit_mod_installation(batch, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"a.vkm"}));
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
        {{folder}, {"folder is not a valid zip or mod."}},
        {{capitals}, {"No mods found in a.VKM."}},
        {{bad_manifest}, {bad_manifest.string() + " is not a mod."}},
        {{old}, {"Ignoring old.vkm for installation. This version of the mod is known to cause issues. Please update "
                 "it"}},
        {{only_lib}, {"No mods found in only_lib.zip."}},
        {{pack_without_db}, {pack_without_db.string() + " is not a mod."}},
        {{pack_bad_manifest}, {pack_bad_manifest.string() + " is not a mod."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.back().filename().string());
        ModInstallBatch batch = stage(c.paths);
        EXPECT_EQ(batch.errors, c.errors);
        EXPECT_TRUE(batch.pending.empty());
        EXPECT_TRUE(mods_listing().empty());
    }
}

TEST_F(Installer, TexturePacksVersionToZeroWholeAndUnknownWhenNested) {
    fs::path pack = drops() / "pack.ilz";
    write_zip(pack, {{"ILVO.JSON", "{}"}, {"tex/a.png", "png"}});
    ModInstallBatch whole = stage({pack});
    ASSERT_EQ(whole.pending.size(), 1u);
    EXPECT_EQ(whole.pending[0].mod_id, "pack");
    EXPECT_EQ(whole.pending[0].display_name, "pack");
    EXPECT_EQ(whole.pending[0].version.to_string(), "0.0.0");
    discard_mod_installation(whole);
    EXPECT_TRUE(mods_listing().empty());

    fs::path outer = drops() / "outer.zip";
    write_zip(outer, {{"pack.ilz", read_file(pack)}});
    ModInstallBatch nested = stage({outer});
    EXPECT_TRUE(nested.errors.empty());
    ASSERT_EQ(nested.pending.size(), 1u);
    EXPECT_EQ(nested.pending[0].mod_id, "pack");
    EXPECT_EQ(nested.pending[0].version.to_string(), "-1.-1.-1");
    EXPECT_EQ(mods_listing(), (std::vector<std::string>{"pack.ilz.new"}));
}

TEST_F(Installer, TheLibraryGoesToTheFirstCodeModOfTheArchive) {
    std::string a = package_bytes(root, "a", "A", "1.0.0");
    std::string b = package_bytes(root, "b", "B", "1.0.0");
    fs::path pack = drops() / "pack.ilz";
    write_zip(pack, {{"ilvo.json", "{}"}});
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

TEST_F(Installer, EntryNamesThatLeaveTheModsFolderArePassedOver) {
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

    // Through the whole staging: nothing lands outside, the good entry stays.
    std::string a = package_bytes(root, "a", "A", "1.0.0");
    fs::path outside = root / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, mods() / "link");
    fs::path archive = drops() / "evil.zip";
    write_zip(archive, {{"../escape.vkm", a},
                        {"..\\escape2.vkm", a},
                        {"link/through.vkm", a},
                        {"../lib.dll", "MZ"},
                        {"good.vkm", a}});
    ModInstallBatch batch = stage({archive});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_EQ(batch.pending[0].target, mods() / "good.vkm");
    EXPECT_TRUE(batch.pending[0].extra_targets.empty());
    EXPECT_TRUE(fs::is_empty(outside));
    std::vector<std::string> app;
    for (const auto& e : fs::directory_iterator(root / "app")) app.push_back(e.path().filename().string());
    EXPECT_EQ(app, (std::vector<std::string>{"mods"}));
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(root)) top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"app", "drops", "outside"}));

    // A staged name that is a link is not written through either.
    fs::remove(mods() / "link");
    discard_mod_installation(batch);
    fs::create_symlink(outside / "target", mods() / "good.vkm.new");
    batch = stage({archive});
    EXPECT_TRUE(batch.pending.empty());
    EXPECT_FALSE(fs::exists(outside / "target"));
}

TEST_F(Installer, AFailedRenameKeepsTheOldFile) {
    fs::path a = drop_package("a.vkm", "a", "A", "2.0.0");
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& mods);
    };
    const Case cases[] = {
        // The back-up name is taken by a folder that cannot be removed.
        {"back-up blocked",
         [](const fs::path& m) {
             fs::create_directories(m / "a.vkm.old" / "keep");
         }},
        // The staged file vanished before the commit.
        {"staged file gone", [](const fs::path& m) { fs::remove(m / "a.vkm.new"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(mods() / "a.vkm", "installed");
        ModInstallBatch batch = stage({a});
        ASSERT_EQ(batch.pending.size(), 1u);
        c.spoil(mods());
        std::vector<std::string> messages;
        commit_mod_installation(batch, messages);
        EXPECT_EQ(messages, (std::vector<std::string>{"Unable to rename a.vkm."}));
        EXPECT_EQ(read_file(mods() / "a.vkm"), "installed");
        EXPECT_FALSE(fs::exists(mods() / "a.vkm.new"));
        std::error_code ec;
        fs::remove_all(mods() / "a.vkm.old", ec);
    }
}

TEST_F(Installer, AStaleStagedFileBlocksAWholeCopyButNotAnEntry) {
    fs::path a = drop_package("a.vkm", "a", "A", "1.0.0");
    write_file(mods() / "a.vkm.new", "stale");
    ModInstallBatch batch = stage({a});
    EXPECT_EQ(batch.errors, (std::vector<std::string>{"Unable to install a.vkm to mod directory."}));
    EXPECT_TRUE(batch.pending.empty());

    fs::path archive = drops() / "bundle.zip";
    write_zip(archive, {{"a.vkm", read_file(a)}});
    batch = stage({archive});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.pending.size(), 1u);
    EXPECT_EQ(read_file(mods() / "a.vkm.new"), read_file(a));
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
    EXPECT_EQ(batch.errors, (std::vector<std::string>{"Unable to write to mod directory.",
                                                      "Invalid mod (junk.vkm) in mixed.zip.",
                                                      "Invalid mod (bad.vkm) in mixed.zip."}));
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

} // namespace
