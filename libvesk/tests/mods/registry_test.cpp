#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "zip_builder.h"
#include "vesk/mods/interface.h"
#include "vesk/config/config.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"
#include "xelto/symbols.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace vesk::mods;
using vesk::test::read_text;
using vesk::test::ScratchDir;
using vesk::test::write_text;
using vesk::test::write_zip;
using vesk::test::ZipEntries;

namespace {

std::string manifest(const std::string& id, json extra = json::object()) {
    json m = {{"game_id", "vd"},  {"id", id},           {"display_name", id + " name"}, {"version", "1.0.0"},
              {"authors", {"A"}}, {"minimum_vesk_version", "0.0.0"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        m[it.key()] = it.value();
    }
    return m.dump();
}

class ModRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_dir_ = vesk::app_data_dir();
        vesk::set_app_data_dir(dir_.path());
        fs::create_directories(mods_);
        fs::create_directories(dir_ / "mod_config");
        registry_.add_game("vd");
        registry_.set_mods_json_path(dir_ / "mods.json");
        registry_.set_mod_config_folder(dir_ / "mod_config");
        registry_.set_save_delay(std::chrono::milliseconds(200));
    }
    void TearDown() override { vesk::set_app_data_dir(previous_dir_); }

    void add_mod(const std::string& file, const std::string& id, json extra = json::object(), ZipEntries more = {}) {
        ZipEntries entries{{"mod.json", manifest(id, std::move(extra))}};
        entries.insert(entries.end(), more.begin(), more.end());
        ASSERT_TRUE(write_zip(mods_ / file, entries));
    }

    std::vector<ModOpenFailure> scan() {
        auto failures = registry_.scan_folder(mods_);
        registry_.apply_mods_json();
        return failures;
    }

    std::vector<std::string> order() {
        std::lock_guard lock(registry_.mutex);
        return registry_.mod_order_ids();
    }

    ScratchDir dir_;
    fs::path mods_ = dir_ / "mods";
    fs::path previous_dir_;
    ModRegistry registry_;
};

} // namespace

TEST_F(ModRegistryTest, ScanPrintsSkipAndOpeningLines) {
    add_mod("alpha.vkm", "alpha");
    add_mod("BETA.VKM", "beta");
    write_text(mods_ / "notes.txt", "hello");
    write_text(mods_ / "folder.with.dots" / "readme", "x");
    testing::internal::CaptureStdout();
    auto failures = registry_.scan_folder(mods_);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Skipping non-mod BETA.VKM\n"
              "Opening mod alpha\n"
              "Opening mod folder.with\n"
              "Skipping non-mod notes.txt\n");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, mods_ / "folder.with.dots");
    EXPECT_EQ(failures[0].status, ModOpenStatus::ManifestMissing);
    EXPECT_EQ(failures[0].detail, "");
    EXPECT_EQ(registry_.opened_mods.size(), 1u);
}

// A folder or file named as the installer names the package it puts in place
// or the one it replaces ("a.vkm.new", "a.vkm.old"), which the start left
// because no install of the program's wrote it down: skipped, never opened as
// a second mod, and said. Other dotted folder names are opened as before.
TEST_F(ModRegistryTest, TheInstallersStagedAndBackUpFoldersAreSkipped) {
    write_text(mods_ / "a.vkm.old" / "mod.json", manifest("moved_aside"));
    // Under a name of the installer's own, beside the user's at the plain one.
    write_text(mods_ / "a.vkm.old-00000000000000dd" / "mod.json", manifest("moved_aside_beside"));
    write_text(mods_ / "b.ilz.new" / "mod.json", manifest("staged"));
    write_text(mods_ / "notes.old" / "mod.json", manifest("dotted"));
    write_text(mods_ / "c.vkm.new", "a user's file");
    add_mod("a.vkm", "a");
    testing::internal::CaptureStdout();
    auto failures = registry_.scan_folder(mods_);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Opening mod a\n"
              "Skipping non-mod a.vkm.old\n"
              "Skipping non-mod a.vkm.old-00000000000000dd\n"
              "Skipping non-mod b.ilz.new\n"
              "Skipping non-mod c.vkm.new\n"
              "Opening mod notes\n");
    // Said where the mods are listed, with what to do.
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(failures[0].path, mods_ / "a.vkm.old");
    EXPECT_EQ(failures[0].status, ModOpenStatus::NamedAsInstallerCopy);
    EXPECT_EQ(failures[0].detail, "the installer keeps a replaced a.vkm under this name; rename the folder to open it");
    EXPECT_EQ(failures[1].path, mods_ / "a.vkm.old-00000000000000dd");
    EXPECT_EQ(failures[1].detail, "the installer keeps a replaced a.vkm under this name; rename the folder to open it");
    failures.erase(failures.begin() + 1);
    EXPECT_EQ(failures[1].path, mods_ / "b.ilz.new");
    EXPECT_EQ(failures[1].status, ModOpenStatus::NamedAsInstallerCopy);
    EXPECT_EQ(failures[1].detail, "the installer stages b.ilz under this name; rename the folder to open it");
    EXPECT_EQ(failures[2].path, mods_ / "c.vkm.new");
    EXPECT_EQ(failures[2].detail, "the installer stages c.vkm under this name; rename the file to open it");
    EXPECT_EQ(registry_.mod_index("moved_aside"), no_index);
    EXPECT_EQ(registry_.mod_index("moved_aside_beside"), no_index);
    EXPECT_EQ(registry_.mod_index("staged"), no_index);
    EXPECT_NE(registry_.mod_index("dotted"), no_index);
    EXPECT_NE(registry_.mod_index("a"), no_index);
}

TEST_F(ModRegistryTest, OpenFailures) {
    add_mod("a.vkm", "same");
    add_mod("b.vkm", "same");
    add_mod("c.vkm", "elsewhere", {{"game_id", "other_game"}});
    add_mod("d.vkm", "elsewhere");
    write_text(mods_ / "e.vkm", "not a zip");
    add_mod("f.vkm", "broken", {{"version", "1.0"}});
    testing::internal::CaptureStdout();
    auto failures = registry_.scan_folder(mods_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(failures.size(), 5u);
    EXPECT_EQ(failures[0].status, ModOpenStatus::ModDuplicated);
    EXPECT_EQ(failures[0].detail, "same");
    EXPECT_EQ(failures[1].status, ModOpenStatus::OtherGame);
    EXPECT_EQ(failures[1].detail, "other_game");
    EXPECT_EQ(failures[2].status, ModOpenStatus::ModDuplicated) << "the id stays taken after a later failure";
    EXPECT_EQ(failures[3].status, ModOpenStatus::BadZip);
    EXPECT_EQ(failures[4].status, ModOpenStatus::VersionTextInvalid);
    EXPECT_EQ(failures[4].detail, "1.0");
    EXPECT_EQ(registry_.opened_mods.size(), 1u);

    std::string detail = "x";
    EXPECT_EQ(registry_.open_mod(mods_ / "none.vkm", detail, {}, true), ModOpenStatus::ModMissing);
    EXPECT_EQ(detail, "");
    // A link that leads to no mod (put there since the folder was looked at) is no missing mod.
    fs::create_symlink(mods_ / "gone.vkm", mods_ / "dangling.vkm");
    fs::create_symlink(mods_ / "loop.vkm", mods_ / "loop.vkm");
    EXPECT_EQ(registry_.open_mod(mods_ / "dangling.vkm", detail, {}, true), ModOpenStatus::NotFileNorFolder);
    EXPECT_EQ(detail, "it is a link to nothing");
    EXPECT_EQ(registry_.open_mod(mods_ / "loop.vkm", detail, {}, true), ModOpenStatus::NotFileNorFolder);
    EXPECT_EQ(detail, "it is a link loop");
}

TEST_F(ModRegistryTest, ManifestNumbersOutOfRangeAreOpenFailuresThatSayWhere) {
    write_text(mods_ / "huge_id" / "mod.json", R"({"game_id":"vd","id":1e400})");
    ASSERT_TRUE(write_zip(mods_ / "heavy.vkm", {{"mod.json", "{\n\"weight\": 1e400,\n\"id\": \"heavy\"}"}}));
    add_mod("good.vkm", "good");
    testing::internal::CaptureStdout();
    auto failures = registry_.scan_folder(mods_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, mods_ / "heavy.vkm");
    EXPECT_EQ(failures[0].status, ModOpenStatus::ManifestUnparsable);
    EXPECT_EQ(failures[0].detail, "at line 2, column 11: number overflow parsing '1e400'");
    EXPECT_EQ(failures[1].path, mods_ / "huge_id");
    EXPECT_EQ(failures[1].status, ModOpenStatus::ManifestUnparsable);
    EXPECT_EQ(failures[1].detail, "at line 1, column 22: number overflow parsing '1e400'");
    ASSERT_EQ(registry_.opened_mods.size(), 1u);
    EXPECT_EQ(registry_.opened_mods[0].manifest.mod_id, "good");
}

TEST_F(ModRegistryTest, PackageWithoutManifestGetsDefaults) {
    registry_.add_game("second");
    ASSERT_TRUE(registry_.register_container_type("pak", {}, false));
    ASSERT_TRUE(write_zip(mods_ / "plain.v2.pak", {{"data.bin", "x"}}));
    testing::internal::CaptureStdout();
    auto failures = registry_.scan_folder(mods_);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening mod plain.v2\n");
    ASSERT_TRUE(failures.empty());
    auto summary = registry_.mod_summary("plain.v2");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->display_name, "plain.v2");
    EXPECT_EQ(summary->authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(summary->version.to_string(), "0.0.0");
    EXPECT_TRUE(summary->enabled_by_default);
    EXPECT_FALSE(summary->custom_gamemode);
    const LoadedMod& mod = registry_.opened_mods[0];
    EXPECT_EQ(mod.game_indices, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(registry_.mod_summaries_for_game("second").size(), 1u);
}

TEST_F(ModRegistryTest, ContainerTypeRules) {
    EXPECT_FALSE(registry_.register_container_type("a.b", {}, true));
    EXPECT_FALSE(registry_.register_container_type("vkm", {}, true));
    EXPECT_FALSE(registry_.register_container_type("new", {2}, true));
    EXPECT_TRUE(registry_.register_container_type("new", {1}, true));
    registry_.add_game("vd");
    registry_.add_game("");
    EXPECT_EQ(registry_.game_indices.size(), 1u);
    EXPECT_EQ(registry_.game_indices.at("vd"), 0u);
}

TEST_F(ModRegistryTest, ThumbnailsAndContentTypes) {
    add_mod("a.vkm", "both", {}, {{"thumb.png", "png"}, {"thumb.dds", "dds"}});
    add_mod("b.vkm", "png_only", {}, {{"thumb.png", "png"}});
    add_mod("c.vkm", "code", {}, {{"mod_syms.bin", "s"}, {"patch.bps", "p"}});
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    auto thumb = [&](const std::string& id) {
        const auto& bytes = registry_.opened_mods[registry_.mod_index(id)].thumbnail;
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(thumb("both"), "dds");
    EXPECT_EQ(thumb("png_only"), "png");
    EXPECT_EQ(thumb("code"), "");
    // The entry the bytes came from, for a refusal to name.
    auto file = [&](const std::string& id) { return registry_.opened_mods[registry_.mod_index(id)].thumbnail_file; };
    EXPECT_EQ(file("both"), "thumb.dds");
    EXPECT_EQ(file("png_only"), "thumb.png");
    EXPECT_EQ(file("code"), "");
    const LoadedMod& code = registry_.opened_mods[registry_.mod_index("code")];
    EXPECT_EQ(code.content_types, (std::vector<size_t>{0, 1}));
    EXPECT_FALSE(code.runtime_toggleable);
    EXPECT_TRUE(registry_.opened_mods[registry_.mod_index("both")].runtime_toggleable);
}

TEST_F(ModRegistryTest, StoredOptionValues) {
    json schema = {{"config_schema",
                    {{"options", {{{"id", "level"}, {"name", "Level"}, {"type", "Number"}, {"max", 10}, {"default", 1}}}}}}};
    add_mod("good.vkm", "good", schema);
    add_mod("wrong.vkm", "wrong", schema);
    add_mod("backed.vkm", "backed", schema);
    write_text(dir_ / "mod_config" / "good.json", R"({"mod_id": "good", "storage": {"level": 4}})");
    write_text(dir_ / "mod_config" / "wrong.json", R"({"mod_id": "good", "storage": {"level": 4}})");
    write_text(dir_ / "mod_config" / "backed.json", R"({"mod_id": "backed", "stor)");
    write_text(dir_ / "mod_config" / "backed.json.bak", R"({"mod_id": "backed", "storage": {"level": 7}})");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    auto level = [&](const std::string& id) {
        return std::get<double>(registry_.mod_option_value(registry_.mod_index(id), "level"));
    };
    EXPECT_EQ(level("good"), 4.0);
    EXPECT_EQ(level("wrong"), 1.0) << "a stored file of another mod is ignored";
    EXPECT_EQ(level("backed"), 7.0);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(registry_.mod_option_value(3, "level")));

    // A change through the registry reaches the file.
    ASSERT_TRUE(registry_.set_mod_option_value("good", "level", 9.0));
    EXPECT_FALSE(registry_.set_mod_option_value("good", "nope", 9.0));
    ASSERT_TRUE(registry_.wait_for_batches(1, std::chrono::seconds(20)));
    json written = json::parse(read_text(dir_ / "mod_config" / "good.json"));
    EXPECT_EQ(written["mod_id"], "good");
    EXPECT_EQ(written["mod_version"], "1.0.0");
    EXPECT_EQ(written["storage"]["level"], 9);
    EXPECT_EQ(json::parse(read_text(dir_ / "mod_config" / "good.json.bak"))["storage"]["level"], 4);
}

TEST_F(ModRegistryTest, FirstRunEnablesDefaultsInOpeningOrder) {
    add_mod("a.vkm", "a");
    add_mod("b.vkm", "b", {{"enabled_by_default", false}});
    add_mod("c.vkm", "c");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(registry_.is_enabled("a"));
    EXPECT_FALSE(registry_.is_enabled("b"));
    EXPECT_TRUE(registry_.is_enabled("c"));
    EXPECT_EQ(registry_.mod_order_position(registry_.mod_index("c")), 2u);
    EXPECT_FALSE(registry_.wait_for_batches(1, std::chrono::milliseconds(400))) << "nothing is written on first run";
    EXPECT_FALSE(fs::exists(dir_ / "mods.json"));
}

TEST_F(ModRegistryTest, SavedOrderWithANewMod) {
    add_mod("a.vkm", "a");
    add_mod("b.vkm", "b");
    add_mod("c.vkm", "c", {{"enabled_by_default", false}});
    write_text(dir_ / "mods.json",
               R"({"enabled_mods": ["b", "gone"], "mod_order": ["b", "gone", "a"], "latest_game_mode": "mode"})");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(registry_.is_enabled("b"));
    EXPECT_FALSE(registry_.is_enabled("a")) << "listed in the file and not enabled there";
    EXPECT_FALSE(registry_.is_enabled("c"));
    EXPECT_FALSE(registry_.is_enabled("gone"));
    EXPECT_EQ(registry_.latest_game_mode, "mode");
}

TEST_F(ModRegistryTest, ModsJsonReadTable) {
    struct Case {
        const char* what;
        const char* main;
        const char* backup; // null: none
        bool ok;
        std::vector<std::string> enabled, order;
        const char* game_mode;
    };
    const Case cases[] = {
        {"good", R"({"enabled_mods": ["a"], "mod_order": ["b", "a"], "latest_game_mode": "m"})", nullptr, true, {"a"},
         {"b", "a"}, "m"},
        {"bad file, good backup", "{oops", R"({"enabled_mods": ["z"], "latest_game_mode": "bak"})", true, {"z"}, {},
         "bak"},
        {"both bad", "{oops", "[", false, {}, {}, "keep"},
        {"neither", nullptr, nullptr, false, {}, {}, "keep"},
        {"root array", R"(["a"])", nullptr, true, {}, {}, "keep"},
        {"number in the order", R"({"mod_order": ["a", 3], "enabled_mods": ["a"]})", nullptr, true, {"a"}, {"a"},
         "keep"},
        {"numbers among the enabled", R"({"enabled_mods": [1, "b", {}, "c"], "mod_order": ["c", "b"]})", nullptr, true,
         {"b", "c"}, {"c", "b"}, "keep"},
        {"enabled not an array", R"({"enabled_mods": "a"})", nullptr, true, {}, {}, "keep"},
        {"null game mode", R"({"latest_game_mode": null})", nullptr, true, {}, {}, ""},
        {"absent game mode", R"({})", nullptr, true, {}, {}, "keep"},
    };
    for (const Case& c : cases) {
        fs::path path = dir_ / "table.json";
        fs::remove(path);
        fs::remove(dir_ / "table.json.bak");
        if (c.main) {
            write_text(path, c.main);
        }
        if (c.backup) {
            write_text(dir_ / "table.json.bak", c.backup);
        }
        std::string game_mode = "keep";
        std::unordered_set<std::string> enabled;
        std::vector<std::string> saved_order;
        EXPECT_EQ(read_mods_json(path, game_mode, enabled, saved_order), c.ok) << c.what;
        EXPECT_EQ(enabled, std::unordered_set<std::string>(c.enabled.begin(), c.enabled.end())) << c.what;
        EXPECT_EQ(saved_order, c.order) << c.what;
        EXPECT_EQ(game_mode, c.game_mode) << c.what;
    }
}

// A member nested too deep to copy or write back makes a mod list unreadable
// like a damaged one, kept and named; nested up to the bound it is read.
TEST_F(ModRegistryTest, ModsJsonNestedTooDeepIsUnreadableAndOneAtTheBoundReads) {
    const fs::path path = dir_ / "deep.json";
    for (const size_t levels : {vesk::config::max_json_nesting, vesk::config::max_json_nesting + 1, size_t{100000}}) {
        SCOPED_TRACE(levels);
        fs::remove(dir_ / "deep.json.broken");
        // The document is the first level, the arrays in "later" the others.
        const std::string text = R"({"enabled_mods": ["a"], "later": )" + std::string(levels - 1, '[') +
                                 std::string(levels - 1, ']') + "}";
        write_text(path, text);
        std::string game_mode;
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        std::map<std::string, std::string> kept;
        testing::internal::CaptureStderr();
        const bool read = read_mods_json(path, game_mode, enabled, order, &kept);
        const std::string said = testing::internal::GetCapturedStderr();
        const bool reads = levels <= vesk::config::max_json_nesting;
        EXPECT_EQ(read, reads);
        EXPECT_EQ(enabled, reads ? std::unordered_set<std::string>{"a"} : std::unordered_set<std::string>{});
        if (reads) {
            EXPECT_EQ(kept.count("later"), 1u);
        } else {
            EXPECT_EQ(read_text(dir_ / "deep.json.broken"), text);
            EXPECT_NE(said.find(path.string() + " could not be read"), std::string::npos) << said;
        }
    }
}

// A mod list whose read fails (a folder in its place) is read like a damaged
// one: from its backup, else not at all; what is there is kept and named.
TEST_F(ModRegistryTest, ModsJsonThatCannotBeReadFallsBackAndIsKept) {
    const fs::path path = dir_ / "list.json";
    const fs::path bak = dir_ / "list.json.bak";
    const std::string backup = R"({"enabled_mods": ["z"], "latest_game_mode": "bak"})";
    struct Case {
        const char* what;
        bool folder;       // else the text below
        const char* text;
        bool with_backup;
    };
    const Case cases[] = {{"folder, good backup", true, "", true},
                          {"folder", true, "", false},
                          {"unparseable", false, "{oops", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        fs::remove(bak);
        fs::remove(dir_ / "list.json.broken");
        if (c.folder) {
            fs::create_directory(path);
            write_text(path / "inside.txt", "mine");
        } else {
            write_text(path, c.text);
        }
        if (c.with_backup) {
            write_text(bak, backup);
        }
        std::string game_mode = "keep";
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_mods_json(path, game_mode, enabled, order), c.with_backup);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(game_mode, c.with_backup ? "bak" : "keep");
        if (c.with_backup) {
            EXPECT_EQ(read_text(bak), backup);
        }
        if (c.with_backup && c.folder) {
            // Told at once: no save can put the list in its place.
            EXPECT_NE(said.find(path.string() + " could not be read: it is a folder, not a file. Its backup"),
                      std::string::npos)
                << said;
        } else if (c.with_backup) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(path.string() + " could not be read"), std::string::npos) << said;
        }
        if (c.folder) {
            EXPECT_EQ(read_text(path / "inside.txt"), "mine");
        } else {
            EXPECT_EQ(read_text(dir_ / "list.json.broken"), c.text);
        }
    }
}

// A damaged list read from its backup is moved aside and named, so the next
// write keeps the good backup instead of copying the damaged file over it.
TEST_F(ModRegistryTest, ADamagedListReadFromItsBackupNeverReplacesIt) {
    const fs::path path = dir_ / "list.json";
    const fs::path bak = dir_ / "list.json.bak";
    const std::string backup = R"({"enabled_mods": ["z"], "latest_game_mode": "bak", "mod_order": ["z"]})";
    for (const char* damaged : {"{\"enabled_mods\": [", "", "not json"}) {
        SCOPED_TRACE(damaged);
        fs::remove(dir_ / "list.json.broken");
        write_text(path, damaged);
        write_text(bak, backup);
        std::string game_mode = "keep";
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(read_mods_json(path, game_mode, enabled, order));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(enabled, (std::unordered_set<std::string>{"z"}));
        EXPECT_NE(said.find(bak.string() + " (one save older) was loaded"), std::string::npos) << said;
        EXPECT_EQ(read_text(dir_ / "list.json.broken"), damaged);
        enabled.insert("y");
        ASSERT_TRUE(write_mods_json(path, game_mode, enabled, order));
        EXPECT_EQ(read_text(bak), backup);
        ASSERT_TRUE(read_mods_json(path, game_mode, enabled, order));
        EXPECT_EQ(enabled, (std::unordered_set<std::string>{"y", "z"}));
    }
}

TEST_F(ModRegistryTest, ModsJsonPartsOfTheWrongTypeAreNamed) {
    fs::path path = dir_ / "mods.json";
    write_text(path, R"({"enabled_mods": ["a", 7], "mod_order": "b", "latest_game_mode": 3})");
    std::string game_mode = "keep";
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(read_mods_json(path, game_mode, enabled, order));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(enabled, (std::unordered_set<std::string>{"a"}));
    EXPECT_EQ(said, "Parts of " + path.string() +
                        " could not be read and were left out: 1 entry of \"enabled_mods\" (not text), \"mod_order\" "
                        "(not a list), \"latest_game_mode\" (not text). The rest of the mod list was kept.\n");

    write_text(path, R"({"enabled_mods": ["a"], "mod_order": ["a"], "latest_game_mode": "m"})");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(read_mods_json(path, game_mode, enabled, order));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a sound file says nothing";
}

TEST_F(ModRegistryTest, ModsJsonWriteFormat) {
    fs::path path = dir_ / "out.json";
    ASSERT_TRUE(write_mods_json(path, "", {}, {}));
    EXPECT_EQ(read_text(path), "{\n    \"enabled_mods\": [],\n    \"latest_game_mode\": \"\",\n    \"mod_order\": []\n}");
    ASSERT_TRUE(write_mods_json(path, "m\xC3\xA9", {"b", "a"}, {"a", "b"}));
    EXPECT_NE(read_text(path).find("\"m\xC3\xA9\""), std::string::npos) << "UTF-8 kept as is";
    EXPECT_NE(read_text(path).find("\"a\",\n        \"b\""), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "out.json.bak"));
}

TEST_F(ModRegistryTest, DependencyWalk) {
    add_mod("a.vkm", "a", {{"enabled_by_default", false}, {"dependencies", {"b:1.0.0"}}});
    add_mod("b.vkm", "b", {{"enabled_by_default", false}, {"dependencies", {"c", "missing"}}});
    add_mod("c.vkm", "c", {{"enabled_by_default", false}});
    add_mod("d.vkm", "d", {{"enabled_by_default", false}, {"optional_dependencies", {"c"}}});
    add_mod("e.vkm", "e", {{"enabled_by_default", false}, {"dependencies", {"old:2.0.0"}}});
    add_mod("f.vkm", "f", {{"enabled_by_default", false}, {"dependencies", {"old:3.0.0"}}});
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    registry_.deprecations["old"] = DeprecationEntry{2, vesk::Version{2, 5, 0, ""}};

    using Set = std::unordered_set<std::string>;
    struct Step {
        const char* id;
        bool enable;
        Set enabled, auto_enabled;
    };
    const Step steps[] = {
        {"a", true, {"a"}, {"b", "c", "missing"}},
        {"a", false, {}, {}},
        {"b", true, {"b"}, {"c", "missing"}},
        {"b", false, {}, {}},
        {"d", true, {"d"}, {}},
        {"e", true, {"d", "e"}, {}},
        {"f", true, {"d", "e", "f"}, {"old"}},
        {"c", false, {"d", "e", "f"}, {"old"}},
    };
    for (const Step& s : steps) {
        registry_.set_enabled(s.id, s.enable, false);
        EXPECT_EQ(registry_.enabled_mods, s.enabled) << s.id << (s.enable ? " on" : " off");
        EXPECT_EQ(registry_.auto_enabled_mods, s.auto_enabled) << s.id << (s.enable ? " on" : " off");
    }

    registry_.deprecations["c"] = DeprecationEntry{3, vesk::Version{}};
    registry_.set_enabled("c", true, false);
    EXPECT_FALSE(registry_.is_enabled("c")) << "a deprecated mod is held back";
    EXPECT_TRUE(registry_.is_version_deprecated("c", vesk::Version{9, 9, 9, ""}));
    EXPECT_FALSE(registry_.is_version_deprecated("old", vesk::Version{2, 5, 1, ""}));
    EXPECT_TRUE(registry_.is_version_deprecated("old", vesk::Version{2, 5, 0, "-x"}));
}

TEST_F(ModRegistryTest, MoveTable) {
    for (const char* id : {"a", "b", "c", "d"}) {
        add_mod(std::string(id) + ".vkm", id);
    }
    registry_.add_game("other");
    add_mod("x.vkm", "x", {{"game_id", "other"}});
    add_mod("y.vkm", "y", {{"game_id", "other"}});
    write_text(dir_ / "mods.json", R"({"mod_order": ["a", "x", "b", "y", "c", "d"]})");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> start = order();
    ASSERT_EQ(start, (std::vector<std::string>{"a", "x", "b", "y", "c", "d"}));

    struct Case {
        const char* game;
        const char* id;
        size_t position;
        std::vector<std::string> result;
    };
    const Case cases[] = {
        {"vd", "a", 2, {"b", "x", "c", "y", "a", "d"}},
        {"vd", "d", 1, {"a", "x", "d", "y", "b", "c"}},
        {"vd", "a", 3, {"b", "x", "c", "y", "d", "a"}},
        {"vd", "a", 99, {"b", "x", "c", "y", "d", "a"}},
        {"vd", "c", 0, {"c", "x", "a", "y", "b", "d"}},
        {"vd", "b", 1, {"a", "x", "b", "y", "c", "d"}},
        {"", "a", 2, {"x", "b", "a", "y", "c", "d"}},
        {"vd", "x", 0, {"a", "x", "b", "y", "c", "d"}},       // x does not serve "vd": nothing moves
        {"unknown", "a", 0, {"a", "x", "b", "y", "c", "d"}},  // no mod serves an unknown game
        {"vd", "nope", 0, {"a", "x", "b", "y", "c", "d"}},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(registry_.mutex);
            registry_.mod_order.clear();
            for (const std::string& id : start) {
                registry_.mod_order.push_back(registry_.mod_index(id));
            }
        }
        registry_.move_mod_in_order(c.game, c.id, c.position);
        EXPECT_EQ(order(), c.result) << c.game << " " << c.id << " " << c.position;
        for (size_t p = 0; p < c.result.size() && c.result != start; ++p) {
            EXPECT_EQ(registry_.mod_order_position(registry_.mod_index(c.result[p])), p);
        }
    }
}

TEST_F(ModRegistryTest, GameModeCountsAndSummaries) {
    add_mod("a.vkm", "a", {{"custom_gamemode", true}, {"enabled_by_default", false}});
    add_mod("b.vkm", "b", {{"custom_gamemode", true}, {"enabled_by_default", false}});
    add_mod("c.vkm", "c", {{"enabled_by_default", false}, {"dependencies", {"b"}}});
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(registry_.game_mode_count("vd", true), 2u);
    EXPECT_EQ(registry_.game_mode_count("vd", false), 0u);
    registry_.set_enabled("c", true, false);
    EXPECT_EQ(registry_.game_mode_count("vd", false), 1u) << "an auto-enabled game mode counts";
    EXPECT_EQ(registry_.game_mode_count("unknown", true), 0u);
    EXPECT_EQ(registry_.mod_summaries_for_game("").size(), 3u);
    EXPECT_TRUE(registry_.mod_summaries_for_game("unknown").empty());
    auto summary = registry_.mod_summary("a");
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->custom_gamemode);
    EXPECT_EQ(summary->display_name, "a name");
    EXPECT_FALSE(registry_.mod_summary("zzz"));
}

TEST_F(ModRegistryTest, BeginModLoadComparesTheProjectVersion) {
    add_mod("a.vkm", "a", {{"minimum_vesk_version", "1.2.3"}});
    add_mod("b.vkm", "b", {{"minimum_vesk_version", "1.2.4-beta"}});
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    vesk::Version saved = vesk::project_version();
    vesk::set_project_version(vesk::Version{1, 2, 3, "-rc"});
    std::string detail;
    EXPECT_EQ(registry_.begin_mod_load(registry_.opened_mods[0], detail), ModLoadStatus::Good);
    EXPECT_EQ(registry_.begin_mod_load(registry_.opened_mods[1], detail), ModLoadStatus::ProjectTooOld);
    EXPECT_EQ(detail, "1.2.4-beta");
    vesk::set_project_version(saved);
}

TEST_F(ModRegistryTest, ChangesInABurstGiveOneWrite) {
    add_mod("a.vkm", "a");
    add_mod("b.vkm", "b");
    add_mod("c.vkm", "c");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    registry_.set_save_delay(std::chrono::milliseconds(500));
    registry_.set_enabled("a", false, true);
    registry_.set_enabled("b", false, true);
    registry_.move_mod_in_order("vd", "c", 0);
    ASSERT_TRUE(registry_.wait_for_batches(1, std::chrono::seconds(20)));
    EXPECT_EQ(registry_.mods_json_writes(), 1u);
    json written = json::parse(read_text(dir_ / "mods.json"));
    EXPECT_EQ(written["enabled_mods"], json::array({"c"}));
    EXPECT_EQ(written["mod_order"], json::array({"c", "a", "b"}));
    EXPECT_FALSE(fs::exists(dir_ / "mods.json.temp"));
}

TEST_F(ModRegistryTest, ANewerVersionsMembersOfModsJsonOutliveAWrite) {
    add_mod("a.vkm", "a");
    write_text(dir_ / "mods.json", R"({"enabled_mods": ["a"], "mod_order": ["a"], "latest_game_mode": "",
        "mod_groups": [{"name": "Mine", "ids": ["a"]}], "future_flag": true})");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    registry_.set_enabled("a", false, true);
    registry_.flush_and_stop_saves();
    json written = json::parse(read_text(dir_ / "mods.json"));
    EXPECT_EQ(written, json::parse(R"({"enabled_mods": [], "mod_order": ["a"], "latest_game_mode": "",
        "mod_groups": [{"name": "Mine", "ids": ["a"]}], "future_flag": true})"));
}

TEST_F(ModRegistryTest, ChangeJustBeforeStopIsOnDiskAfterStop) {
    add_mod("a.vkm", "a");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    registry_.set_save_delay(std::chrono::hours(1));
    registry_.set_enabled("a", false, true);
    registry_.set_latest_game_mode("a_mode");
    registry_.flush_and_stop_saves();
    json written = json::parse(read_text(dir_ / "mods.json"));
    EXPECT_EQ(written["enabled_mods"], json::array());
    EXPECT_EQ(written["latest_game_mode"], "a_mode");
}

// A flush writes what waits for the delay at once, where the paths point
// then: a later change of the paths takes nothing of it along. The thread
// goes on saving after it; once it has stopped a flush returns at once.
TEST_F(ModRegistryTest, AFlushWritesWhatWaitsAtOnceToThePathSetThen) {
    add_mod("a.vkm", "a");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    registry_.set_save_delay(std::chrono::hours(1));
    registry_.set_enabled("a", false, true);
    registry_.flush_saves();
    EXPECT_EQ(registry_.mods_json_writes(), 1u);
    EXPECT_EQ(json::parse(read_text(dir_ / "mods.json"))["enabled_mods"], json::array());

    const fs::path elsewhere = dir_ / "elsewhere.json";
    registry_.set_mods_json_path(elsewhere);
    registry_.flush_saves();
    EXPECT_FALSE(fs::exists(elsewhere)) << "a save written before the path changed was written again";
    EXPECT_EQ(registry_.mods_json_writes(), 1u);

    registry_.set_enabled("a", true, true);
    registry_.flush_saves();
    EXPECT_EQ(registry_.mods_json_writes(), 2u);
    EXPECT_EQ(json::parse(read_text(elsewhere))["enabled_mods"], json::array({"a"}));
    EXPECT_EQ(json::parse(read_text(dir_ / "mods.json"))["enabled_mods"], json::array());

    registry_.flush_and_stop_saves();
    registry_.set_enabled("a", false, true);
    registry_.flush_saves();
    EXPECT_EQ(registry_.mods_json_writes(), 2u);
}

TEST_F(ModRegistryTest, EndWhileGatheringWritesNothing) {
    add_mod("a.vkm", "a");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    registry_.set_save_delay(std::chrono::hours(1));
    registry_.set_enabled("a", false, true);
    registry_.post(ModConfigQueueEnd{});
    registry_.flush_and_stop_saves(); // joins the ended thread
    EXPECT_FALSE(fs::exists(dir_ / "mods.json"));
    EXPECT_EQ(registry_.mods_json_writes(), 0u);
}

TEST_F(ModRegistryTest, ClearForgetsEverything) {
    add_mod("a.vkm", "a");
    testing::internal::CaptureStdout();
    scan();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(registry_.is_enabled("a"));
    registry_.clear_opened();
    EXPECT_EQ(registry_.mod_index("a"), no_index);
    EXPECT_TRUE(registry_.enabled_mods.empty());
    EXPECT_TRUE(registry_.opened_ids.empty());
    EXPECT_EQ(registry_.game_indices.size(), 1u);
}

TEST(ModInterface, UnknownIdsGetNeutralAnswers) {
    EXPECT_FALSE(mod_is_enabled("no_such_mod"));
    EXPECT_FALSE(mod_is_auto_enabled("no_such_mod"));
    EXPECT_EQ(mod_deprecation_reason("no_such_mod"), 0u);
    EXPECT_FALSE(mod_version_deprecated("no_such_mod", vesk::Version{1, 0, 0, ""}));
    EXPECT_TRUE(mod_option_table("no_such_mod").options.empty());
    EXPECT_EQ(mod_config("no_such_mod"), nullptr);
    EXPECT_TRUE(mod_thumbnail("no_such_mod").empty());
    EXPECT_EQ(mod_id_for_file("no_such_mod.vkm"), "");
    EXPECT_EQ(mod_file_for_id("no_such_mod"), fs::path());
    EXPECT_EQ(mod_order_position("no_such_mod"), no_index);
    EXPECT_FALSE(mod_summary("no_such_mod"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(mod_option_value(1u << 20, "x")));
    EXPECT_FALSE(set_mod_option_value("no_such_mod", "x", 1.0));
    set_mod_enabled("no_such_mod", true); // no effect, no crash
    move_mod_in_order("", "no_such_mod", 0);
}

TEST(ModInterface, DeprecationTexts) {
    EXPECT_EQ(deprecation_reason_text(0), "Reason is unknown");
    EXPECT_EQ(deprecation_reason_text(1), "This mod has already been integrated into the game");
    EXPECT_EQ(deprecation_reason_text(2), "This version of the mod is known to cause issues. Please update it");
    EXPECT_EQ(deprecation_reason_text(3), "This mod is known to cause issues. Please uninstall it");
    EXPECT_EQ(deprecation_reason_text(7), "Reason is unknown");
}

TEST_F(ModRegistryTest, ManifestAndThumbnailCaps) {
    // Manifests padded with whitespace to exactly the cap, and one byte over.
    auto padded = [](const std::string& id, uint64_t size) {
        std::string text = manifest(id);
        text.resize(size, ' ');
        return text;
    };
    ASSERT_TRUE(write_zip(mods_ / "m1.vkm", {{"mod.json", padded("under", max_manifest_size)}}, true));
    ASSERT_TRUE(write_zip(mods_ / "m2.vkm", {{"mod.json", padded("over", max_manifest_size + 1)}}, true));
    ASSERT_TRUE(write_zip(mods_ / "t1.vkm",
                          {{"mod.json", manifest("thumb_under")},
                           {"thumb.dds", std::string(max_thumbnail_size, 'd')}},
                          true));
    ASSERT_TRUE(write_zip(mods_ / "t2.vkm",
                          {{"mod.json", manifest("thumb_over")},
                           {"thumb.dds", std::string(max_thumbnail_size + 1, 'd')}},
                          true));
    std::string detail;
    EXPECT_EQ(registry_.open_mod(mods_ / "m1.vkm", detail, {}, true), ModOpenStatus::Good);
    EXPECT_EQ(registry_.open_mod(mods_ / "m2.vkm", detail, {}, true), ModOpenStatus::ReadFailure);
    EXPECT_EQ(detail, "mod.json: it is 4194305 bytes, more than the 4194304 bytes it may take");
    // A container type without a required manifest still refuses an unreadable one.
    ASSERT_TRUE(registry_.register_container_type("pak", {}, false));
    ASSERT_TRUE(write_zip(mods_ / "m3.pak", {{"mod.json", padded("over3", max_manifest_size + 1)}}, true));
    detail.clear();
    EXPECT_EQ(registry_.open_mod(mods_ / "m3.pak", detail, {}, false), ModOpenStatus::ReadFailure);
    EXPECT_EQ(detail, "mod.json: it is 4194305 bytes, more than the 4194304 bytes it may take");

    testing::internal::CaptureStderr();
    EXPECT_EQ(registry_.open_mod(mods_ / "t1.vkm", detail, {}, true), ModOpenStatus::Good);
    EXPECT_EQ(registry_.open_mod(mods_ / "t2.vkm", detail, {}, true), ModOpenStatus::Good);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Mod \"thumb_over\": thumb.dds refused: it is 8388609 bytes, more than the 8388608 bytes it may "
              "take.\n");
    EXPECT_EQ(registry_.opened_mods[registry_.mod_index("thumb_under")].thumbnail.size(), max_thumbnail_size);
    EXPECT_TRUE(registry_.opened_mods[registry_.mod_index("thumb_over")].thumbnail.empty());
    EXPECT_EQ(registry_.opened_mods.size(), 3u);
}

// A thumbnail left out is told once, naming the mod and its file, however
// often the folder is scanned, and again once it changes; a manifest whose
// data gives another size than its record says keeps the mod out, with why.
TEST_F(ModRegistryTest, EntriesWhoseDataIsNotWhatTheyRecordAreToldWithWhy) {
    const auto lying = [&](const std::string& file, ZipEntries entries, const std::string& entry, uint32_t size) {
        ASSERT_TRUE(write_zip(mods_ / file, entries, true));
        std::string bytes = read_text(mods_ / file);
        ASSERT_TRUE(vesk::test::set_recorded(bytes, entry, vesk::test::Recorded::Size, size));
        write_text(mods_ / file, bytes);
    };
    // The DDS file inflates to 16 MiB from a record of 100 bytes: the PNG
    // file is taken instead.
    lying("bomb.vkm",
          {{"mod.json", manifest("bomb")}, {"thumb.dds", std::string(16u << 20, '\0')}, {"thumb.png", "PNG"}},
          "thumb.dds", 100);
    ASSERT_TRUE(write_zip(mods_ / "big.vkm",
                          {{"mod.json", manifest("big")}, {"thumb.png", std::string((8u << 20) + 1, 'p')}}, true));
    ASSERT_TRUE(write_zip(mods_ / "fine.vkm", {{"mod.json", manifest("fine")}, {"thumb.png", "PNG"}}));
    lying("short.vkm", {{"mod.json", manifest("short") + std::string(100, ' ')}}, "mod.json", 10);

    const std::string told =
        "Mod \"big\": thumb.png refused: it is 8388609 bytes, more than the 8388608 bytes it may take.\n"
        "Mod \"bomb\": thumb.dds refused: its data gives more than the 100 bytes it records.\n";
    // In name order: the scan meets the packages in the file system's.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line + "\n");
        std::sort(out.begin(), out.end());
        std::string joined;
        for (const std::string& line : out) joined += line;
        return joined;
    };
    for (int scan_number = 0; scan_number < 2; ++scan_number) {
        SCOPED_TRACE(scan_number);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::vector<ModOpenFailure> failures = scan();
        const std::string said = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(lines(said), scan_number == 0 ? told : "") << said;
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].path, mods_ / "short.vkm");
        EXPECT_EQ(failures[0].status, ModOpenStatus::ReadFailure);
        EXPECT_EQ(failures[0].detail, "mod.json: its data gives more than the 10 bytes it records");
        ASSERT_EQ(registry_.opened_mods.size(), 3u);
        const LoadedMod& bomb = registry_.opened_mods.at(registry_.mod_index("bomb"));
        EXPECT_EQ(std::string(bomb.thumbnail.begin(), bomb.thumbnail.end()), "PNG");
        EXPECT_EQ(bomb.thumbnail_file, "thumb.png");
        EXPECT_TRUE(registry_.opened_mods.at(registry_.mod_index("big")).thumbnail.empty());
    }
    ASSERT_TRUE(write_zip(mods_ / "big.vkm",
                          {{"mod.json", manifest("big")}, {"thumb.png", std::string((8u << 20) + 2, 'p')}}, true));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    scan();
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "Mod \"big\": thumb.png refused: it is 8388610 bytes, more than the 8388608 bytes it may take.\n");
}

TEST_F(ModRegistryTest, OpenedModHasAnEmptySymbolContextAndNoCode) {
    add_mod("a.vkm", "a");
    std::string detail;
    ASSERT_EQ(registry_.open_mod(mods_ / "a.vkm", detail, {}, true), ModOpenStatus::Good);
    const LoadedMod& mod = registry_.opened_mods.at(registry_.mod_index("a"));
    ASSERT_NE(mod.symbols, nullptr);
    EXPECT_TRUE(mod.symbols->sections.empty());
    EXPECT_TRUE(mod.symbols->functions.empty());
    EXPECT_TRUE(mod.symbols->imports.empty());
    EXPECT_EQ(mod.code_handle, nullptr);
    EXPECT_TRUE(mod.native_library_handles.empty());
    EXPECT_TRUE(mod.section_load_addresses.empty());
}

TEST(ModInterface, ImportNamesComeFromTheSymbolContext) {
    ScratchDir dir;
    const std::string image = vesk::test::zip_image(dir, {{"mod.json", manifest("importer")}});
    ModRegistry& r = registry();
    r.add_game("vd");
    std::string detail;
    ASSERT_EQ(r.open_mod_from_memory(image.data(), image.size(), detail, {}, true), ModOpenStatus::Good) << detail;
    const size_t index = r.mod_index("importer");
    ASSERT_NE(index, no_index);
    Xelto::ModSymbols& symbols = *r.opened_mods[index].symbols;
    symbols.dependency_ids = {"base", "other"};
    symbols.imports = {{"first_fn", 1}, {"second_fn", 0}, {"stray_fn", 7}};
    EXPECT_EQ(mod_import_names(index, 0), (std::pair<std::string, std::string>{"other", "first_fn"}));
    EXPECT_EQ(mod_import_names(index, 1), (std::pair<std::string, std::string>{"base", "second_fn"}));
    // A dependency index the context does not hold names no dependency.
    EXPECT_EQ(mod_import_names(index, 2), (std::pair<std::string, std::string>{"", "stray_fn"}));
    EXPECT_EQ(mod_import_names(index, 3), (std::pair<std::string, std::string>{}));
    clear_mod_list();
}
