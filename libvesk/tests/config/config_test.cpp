#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../files/cut_walk.h"
#include "../files/fifo_watch.h"
#include "../files/file_system_kinds.h"
#include "../files/odd_kinds.h"
#include "../files/scratch_dir.h"
#include "../files/users_things.h"
#include "nuvoline/error.h"
#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/files/copy_names.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"
#include "vesk/version.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace vesk::config;
using vesk::test::read_text;
using vesk::test::ScratchDir;
using vesk::test::write_text;

namespace {

class ConfigStore : public ::testing::Test {
protected:
    void SetUp() override {
        previous_dir_ = vesk::app_data_dir();
        vesk::set_app_data_dir(dir_.path());
        fs::create_directories(dir_ / "mod_config");
    }
    void TearDown() override { vesk::set_app_data_dir(previous_dir_); }

    static std::vector<EnumChoice> quality_choices() {
        return {{0, "low", "Low"}, {1, "high", "High"}, {5, "ultra", "Ultra"}};
    }

    // One option of every kind.
    static void define_all(Config& config) {
        config.define_enum_option("quality", "Quality", "", quality_choices(), 1);
        config.define_number_option("scale", "Scale", "", -10, 10, 0.5, 1, false, 1.5);
        config.define_number_option("count", "Count", "", -10, 10, 1, 0, false, 3);
        config.define_string_option("label", "Label", "", "none");
        config.define_bool_option("flag", "Flag", "", true);
    }

    json read_json(const fs::path& path) { return json::parse(read_text(path), nullptr, false); }

    ScratchDir dir_;
    fs::path previous_dir_;
};

struct Recorded {
    OptionValue new_value, old_value;
    OptionChangeContext context;
};

} // namespace

TEST_F(ConfigStore, RoundTripPerKind) {
    Config config("General", "general", false);
    define_all(config);
    config.assign_value("quality", uint32_t{5});
    config.assign_value("scale", 2.5);
    config.assign_value("count", 2.9);
    config.assign_value("label", std::string("hello"));
    config.assign_value("flag", false);
    ASSERT_TRUE(config.commit_and_write());

    json written = read_json(dir_ / "general.json");
    EXPECT_EQ(written["quality"], "ultra");
    EXPECT_TRUE(written["scale"].is_number_float());
    EXPECT_EQ(written["scale"].get<double>(), 2.5);
    EXPECT_TRUE(written["count"].is_number_integer());
    EXPECT_EQ(written["count"].get<int>(), 2);
    EXPECT_EQ(written["label"], "hello");
    EXPECT_EQ(written["flag"], false);
    EXPECT_NE(read_text(dir_ / "general.json").find("\n    \"count\": 2,"), std::string::npos)
        << "four-space indentation, keys sorted";

    Config again("General", "general", false);
    define_all(again);
    ASSERT_TRUE(again.read_from_disk());
    EXPECT_EQ(std::get<uint32_t>(again.current_value("quality")), 5u);
    EXPECT_EQ(std::get<double>(again.current_value("scale")), 2.5);
    EXPECT_EQ(std::get<double>(again.current_value("count")), 2.0);
    EXPECT_EQ(std::get<std::string>(again.current_value("label")), "hello");
    EXPECT_FALSE(std::get<bool>(again.current_value("flag")));
    EXPECT_TRUE(again.loaded);
}

TEST_F(ConfigStore, NegativeWholeNumberIsCutTowardZero) {
    Config config("General", "general", false);
    config.define_number_option("count", "Count", "", -10, 10, 1, 0, false, 0);
    config.assign_value("count", -2.9);
    ASSERT_TRUE(config.commit_and_write());
    EXPECT_EQ(read_json(dir_ / "general.json")["count"].get<int>(), -2);
}

TEST_F(ConfigStore, StoredValuesOfTheWrongShapeTakeTheDefault) {
    write_text(dir_ / "general.json",
               R"({"quality": "HIGH", "flag": 1, "label": 5, "scale": "2", "count": null, "extra": 1})");
    Config config("General", "general", false);
    define_all(config);
    config.assign_value("quality", uint32_t{0});
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(std::get<uint32_t>(config.current_value("quality")), 1u) << "key matched regardless of case";
    EXPECT_TRUE(std::get<bool>(config.current_value("flag"))) << "a Bool stored as 1 loads as its default";
    EXPECT_EQ(std::get<std::string>(config.current_value("label")), "none");
    EXPECT_EQ(std::get<double>(config.current_value("scale")), 1.5);
    EXPECT_EQ(std::get<double>(config.current_value("count")), 3.0);
}

TEST_F(ConfigStore, UnknownEnumKeyAndUnmatchedValue) {
    write_text(dir_ / "general.json", R"({"quality": "hig"})");
    Config config("General", "general", false);
    define_all(config);
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(std::get<uint32_t>(config.current_value("quality")), 1u);

    config.assign_value("quality", uint32_t{3}); // no choice has 3
    ASSERT_TRUE(config.commit_and_write());
    EXPECT_FALSE(read_json(dir_ / "general.json").contains("quality"));
}

TEST_F(ConfigStore, NumbersOutsideTheRangeFallBackToTheDefault) {
    // An extreme the program never writes (a dead zone of 1e308) is damage,
    // not a wish for the range's end.
    write_text(dir_ / "general.json", R"({"scale": 1e300, "count": -18446744073709551615})");
    Config config("General", "general", false);
    define_all(config);
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(std::get<double>(config.current_value("scale")), 1.5);
    EXPECT_EQ(std::get<double>(config.current_value("count")), 3.0);

    write_text(dir_ / "general.json", R"({"count": 18446744073709551615, "scale": 10})");
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(std::get<double>(config.current_value("count")), 3.0);
    EXPECT_EQ(std::get<double>(config.current_value("scale")), 10.0) << "the range's ends are in it";
}

// A whole-number option reads a stored value as the file would hold it once
// saved (cut toward zero, to 32 bits), so a save changes nothing the program
// used; an option with digits after the point keeps its fraction.
TEST_F(ConfigStore, AWholeNumberStoredWithAFractionReadsAsItIsWrittenBack) {
    write_text(dir_ / "general.json", R"({"count": -2.75, "scale": 2.75, "free": 3e9, "near": 9.5})");
    Config config("General", "general", false);
    define_all(config);
    config.define_number_option("free", "Free", "", 1, 0, 1, 0, false, 0); // no range
    config.define_number_option("near", "Near", "", 0, 9, 1, 0, false, 4);
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(std::get<double>(config.current_value("count")), -2.0);
    EXPECT_EQ(std::get<double>(config.current_value("scale")), 2.75);
    EXPECT_EQ(std::get<double>(config.current_value("free")), 2147483647.0);
    EXPECT_EQ(std::get<double>(config.current_value("near")), 9.0) << "cut into the range";
    ASSERT_TRUE(config.commit_and_write());
    json written = read_json(dir_ / "general.json");
    EXPECT_EQ(written["count"].get<int>(), -2);
    EXPECT_EQ(written["free"].get<int64_t>(), 2147483647);
    EXPECT_EQ(written["near"].get<int>(), 9);
}

TEST_F(ConfigStore, AnUnreadableFileWithoutBackupIsKeptAsBrokenAndNamedOnce) {
    const std::string truncated = R"({"quality": "ultra", "sca)";
    write_text(dir_ / "general.json", truncated);
    Config config("General", "general", false);
    define_all(config);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(config.read_from_disk());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::get<uint32_t>(config.current_value("quality")), 1u) << "defaults";
    EXPECT_EQ(read_text(dir_ / "general.json.broken"), truncated);
    EXPECT_EQ(read_json(dir_ / "general.json")["quality"], "high") << "the defaults were written";
    EXPECT_NE(said.find("general.json could not be read"), std::string::npos) << said;
    EXPECT_NE(said.find("general.json.broken"), std::string::npos) << said;

    // The next start reads the defaults and says nothing more.
    Config again("General", "general", false);
    define_all(again);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(again.read_from_disk());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_text(dir_ / "general.json.broken"), truncated);
}

// A member nested too deep to copy or write back makes a settings file
// unreadable like a damaged one: the defaults, the file kept and named.
// Nested up to the bound it is read and kept through a write.
TEST_F(ConfigStore, AFileNestedTooDeepIsUnreadableAndOneAtTheBoundReads) {
    for (const size_t levels : {max_json_nesting, max_json_nesting + 1, size_t{100000}}) {
        SCOPED_TRACE(levels);
        fs::remove(dir_ / "general.json.broken");
        fs::remove(dir_ / "general.json.bak");
        // The document is the first level, the arrays in "later" the others.
        const std::string text = R"({"quality": "ultra", "later": )" + std::string(levels - 1, '[') +
                                 std::string(levels - 1, ']') + "}";
        write_text(dir_ / "general.json", text);
        Config config("General", "general", false);
        define_all(config);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(config.read_from_disk());
        const std::string said = testing::internal::GetCapturedStderr();
        const bool reads = levels <= max_json_nesting;
        EXPECT_EQ(std::get<uint32_t>(config.current_value("quality")), reads ? 5u : 1u);
        if (reads) {
            EXPECT_EQ(said, "");
            ASSERT_TRUE(config.write_file(config.serialize_json()));
            EXPECT_TRUE(read_json(dir_ / "general.json")["later"].is_array());
        } else {
            EXPECT_EQ(read_text(dir_ / "general.json.broken"), text);
            EXPECT_NE(said.find("general.json could not be read"), std::string::npos) << said;
        }
    }
}

// A settings file whose read fails (a folder in its place reads as an I/O
// error) is handled like one that does not parse: the backup when it is
// whole, else the defaults, with what is there kept and one message.
TEST_F(ConfigStore, AFileThatCannotBeReadFallsBackAndIsKept) {
    for (bool with_backup : {true, false}) {
        SCOPED_TRACE(with_backup);
        fs::remove_all(dir_ / "general.json");
        fs::remove(dir_ / "general.json.bak");
        fs::create_directory(dir_ / "general.json");
        write_text(dir_ / "general.json" / "inside.txt", "mine");
        const std::string backup = R"({"quality": "ultra", "label": "from the backup"})";
        if (with_backup) {
            write_text(dir_ / "general.json.bak", backup);
        }
        Config config("General", "general", false);
        define_all(config);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(config.read_from_disk());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::get<std::string>(config.current_value("label")), with_backup ? "from the backup" : "none");
        EXPECT_EQ(read_text(dir_ / "general.json" / "inside.txt"), "mine");
        EXPECT_FALSE(fs::exists(dir_ / "general.json.temp"));
        if (with_backup) {
            EXPECT_EQ(read_text(dir_ / "general.json.bak"), backup);
            // Told at once: no save can put the settings in its place.
            EXPECT_NE(said.find("general.json could not be read: it is a folder, not a file. Its backup"),
                      std::string::npos)
                << said;
        } else {
            EXPECT_NE(said.find("general.json could not be read"), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("could not be saved"), std::string::npos) << "told once: " << said;
        EXPECT_EQ(said.find("could not be read", said.find("could not be read") + 1), std::string::npos) << said;
    }
}

TEST_F(ConfigStore, HugeValueWithoutRangeIsWrittenWithoutOverflow) {
    Config config("General", "general", false);
    config.define_number_option("free", "Free", "", 1, 0, 1, 0, false, 0); // min above max: no range
    config.assign_value("free", 1e30);
    ASSERT_TRUE(config.commit_and_write());
    EXPECT_EQ(read_json(dir_ / "general.json")["free"].get<int64_t>(), 2147483647);
    config.assign_value("free", std::nan(""));
    ASSERT_TRUE(config.commit_and_write());
    EXPECT_EQ(read_json(dir_ / "general.json")["free"].get<int64_t>(), 0);
}

TEST_F(ConfigStore, MissingFileWritesDefaultsForATab) {
    Config config("General", "general", false);
    define_all(config);
    int saved = 0, loaded = 0;
    config.on_saved = [&] { ++saved; };
    config.on_loaded = [&] { ++loaded; };
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_TRUE(config.loaded);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(loaded, 0);
    json written = read_json(dir_ / "general.json");
    EXPECT_EQ(written["quality"], "high");
    EXPECT_EQ(written["flag"], true);
}

TEST_F(ConfigStore, MissingFileWritesNothingForAMod) {
    Config config;
    config.assign_id("some_mod");
    define_all(config);
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_TRUE(config.loaded);
    EXPECT_FALSE(fs::exists(dir_ / "mod_config" / "some_mod.json"));
    EXPECT_FALSE(fs::exists(dir_ / "some_mod.json"));
}

TEST_F(ConfigStore, ModLayout) {
    vesk::Version saved_version = vesk::project_version();
    vesk::set_project_version(vesk::Version{1, 4, 0, "-dev"});
    Config config;
    EXPECT_EQ(config.name, "Mod Config");
    EXPECT_TRUE(config.is_mod_config);
    config.assign_id("some_mod");
    config.set_mod_version("2.0.1");
    define_all(config);
    ASSERT_TRUE(config.commit_and_write());
    vesk::set_project_version(saved_version);

    json written = read_json(dir_ / "mod_config" / "some_mod.json");
    EXPECT_EQ(written["mod_id"], "some_mod");
    EXPECT_EQ(written["mod_version"], "2.0.1");
    EXPECT_EQ(written["vesk_version"], "1.4.0-dev");
    EXPECT_EQ(written["storage"]["quality"], "high");

    // Reading takes the values from "storage" only.
    write_text(dir_ / "mod_config" / "some_mod.json",
               R"({"mod_id": "some_mod", "quality": "low", "storage": {"quality": "ultra"}})");
    Config again;
    again.assign_id("some_mod");
    define_all(again);
    ASSERT_TRUE(again.read_from_disk());
    EXPECT_EQ(std::get<uint32_t>(again.current_value("quality")), 5u);
}

TEST_F(ConfigStore, CorruptFileFallsBackToBackup) {
    Config config("General", "general", false);
    define_all(config);
    config.assign_value("label", std::string("first"));
    ASSERT_TRUE(config.commit_and_write());
    config.assign_value("label", std::string("second"));
    ASSERT_TRUE(config.commit_and_write());
    ASSERT_EQ(read_json(dir_ / "general.json.bak")["label"], "first");

    struct Case {
        const char* what;
        const char* content;
    };
    for (const Case& c : {Case{"truncated", R"({"label": "sec)"}, Case{"empty", ""},
                          Case{"root array", R"(["label"])"}, Case{"trailing text", R"({"label": "x"} junk)"}}) {
        write_text(dir_ / "general.json", c.content);
        Config reader("General", "general", false);
        define_all(reader);
        ASSERT_TRUE(reader.read_from_disk()) << c.what;
        EXPECT_EQ(std::get<std::string>(reader.current_value("label")), "first") << c.what;
    }
    EXPECT_EQ(read_json(dir_ / "general.json.bak")["label"], "first") << "the backup is never overwritten by a read";
}

TEST_F(ConfigStore, ModStorageThatIsNotAnObjectFallsBackToBackup) {
    write_text(dir_ / "mod_config" / "m.json", R"({"mod_id": "m", "storage": 3})");
    write_text(dir_ / "mod_config" / "m.json.bak", R"({"mod_id": "m", "storage": {"flag": false}})");
    Config config;
    config.assign_id("m");
    define_all(config);
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_FALSE(std::get<bool>(config.current_value("flag")));
}

TEST_F(ConfigStore, ValidatorRefusalChangesNothing) {
    write_text(dir_ / "mod_config" / "m.json", R"({"mod_id": "other", "storage": {"flag": false}})");
    Config config;
    config.assign_id("m");
    define_all(config);
    EXPECT_FALSE(config.read_from_disk([](const json& doc) { return doc.value("mod_id", "") == "m"; }));
    EXPECT_FALSE(config.loaded);
    EXPECT_TRUE(std::get<bool>(config.current_value("flag")));
}

TEST_F(ConfigStore, UnsafeModIdsAreRefused) {
    for (const char* bad : {"", ".", "..", "../general", "a/b", "a\\b", "/etc/passwd"}) {
        Config config;
        config.assign_id(bad);
        define_all(config);
        bool saved = false;
        config.on_saved = [&] { saved = true; };
        EXPECT_FALSE(config.commit_and_write()) << bad;
        EXPECT_TRUE(saved) << bad;
        EXPECT_FALSE(config.read_from_disk()) << bad;
    }
    Config nul;
    nul.assign_id(std::string("a\0b", 3));
    EXPECT_FALSE(nul.commit_and_write());
    EXPECT_FALSE(fs::exists(dir_ / "general.json"));
    EXPECT_FALSE(fs::exists(dir_ / "mod_config" / "a.json"));
}

namespace {

std::vector<std::string> g_told; // what the user was shown, in the child

// In a child: files may grow to 16 bytes only, as on a disk that fills up
// there. Each failed write leaves no temporary file and the last good file;
// the user is told once per run of failures.
[[noreturn]] void settings_writes_on_a_full_disk(const fs::path& dir) {
    vesk::set_app_data_dir(dir);
    nuvoline::install_error_callbacks({[](const char* text) { g_told.emplace_back(text); }});
    Config config("General", "general", false);
    config.define_string_option("label", "Label", "", "none");
    config.assign_value("label", std::string("kept"));
    bool ok = config.commit_and_write();
    const std::string good = read_text(dir / "general.json");
    rlimit saved{};
    ok = ok && ::getrlimit(RLIMIT_FSIZE, &saved) == 0;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit full{16, saved.rlim_max};
    ok = ok && ::setrlimit(RLIMIT_FSIZE, &full) == 0;
    config.assign_value("label", std::string("a label much too long for sixteen bytes"));
    const bool first = config.commit_and_write();
    const bool second = config.commit_and_write();
    ok = ok && !first && !second && !fs::exists(dir / "general.json.temp") && read_text(dir / "general.json") == good;
    const std::string expected = "The settings could not be saved to " + (dir / "general.json").string();
    ok = ok && g_told.size() == 1 && g_told[0].find(expected) == 0;
    // Once a write works again, the next failure is told again.
    ok = ok && ::setrlimit(RLIMIT_FSIZE, &saved) == 0 && config.commit_and_write();
    ok = ok && ::setrlimit(RLIMIT_FSIZE, &full) == 0 && !config.commit_and_write();
    ok = ok && g_told.size() == 2;
    ::setrlimit(RLIMIT_FSIZE, &saved);
    if (!ok) std::fprintf(stderr, "told %zu times, first: %s\n", g_told.size(), g_told.empty() ? "" : g_told[0].c_str());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 3);
}

} // namespace

TEST_F(ConfigStore, WritesThatRunOutOfRoomLeaveNoTemporaryFileAndAreToldOnce) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(settings_writes_on_a_full_disk(dir_.path()), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// A settings file and "mods.json" named so long that the backup a write
// makes takes a name cut short (on a drive of names of at most 120 bytes
// here), damaged, with a whole backup only at the whole name a version that
// cut no names wrote: that backup is loaded, and the message names it.
TEST_F(ConfigStore, ABackupAtTheWholeNameServesWhereTheShortNameHasNone) {
    static std::vector<std::string> told;
    nuvoline::install_error_callbacks({[](const char* text) { told.emplace_back(text); }});
    vesk::set_name_limit_for_testing([](const fs::path&) { return vesk::NameLimit{120, false}; });
    const auto whole_backup = [](const fs::path& path) {
        fs::path whole = path;
        whole += ".bak";
        return whole;
    };
    const auto told_backup = [&](const fs::path& path) {
        const std::string said = " could not be read; its backup " + whole_backup(path).string() +
                                 " (one save older) was loaded instead, and the unreadable file was kept as ";
        return told.size() == 1 && told[0].find(said) != std::string::npos;
    };

    told.clear();
    const std::string id(113, 'm');
    Config settings("Mod", id, false);
    settings.is_mod_config = true;
    define_all(settings);
    const fs::path file = dir_ / "mod_config" / (id + ".json");
    ASSERT_NE(vesk::backup_path_for(file), whole_backup(file)) << "the backup's name is cut short";
    write_text(file, "{damaged");
    write_text(whole_backup(file), R"({"storage": {"label": "from the backup"}})");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(settings.read_from_disk());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::get<std::string>(settings.current_value("label")), "from the backup");
    EXPECT_TRUE(told_backup(file)) << (told.empty() ? "" : told[0]);

    told.clear();
    const fs::path list = dir_ / (std::string(110, 'l') + "mods.json");
    ASSERT_NE(vesk::backup_path_for(list), whole_backup(list));
    write_text(list, "{damaged");
    write_text(whole_backup(list), R"({"enabled_mods": ["kept"], "mod_order": ["kept"]})");
    std::string mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vesk::mods::read_mods_json(list, mode, enabled, order));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(order, std::vector<std::string>{"kept"});
    EXPECT_TRUE(told_backup(list)) << (told.empty() ? "" : told[0]);

    vesk::set_name_limit_for_testing(nullptr);
    nuvoline::install_error_callbacks({});
}

// A folder at `dir` whose own path takes exactly `length` bytes.
fs::path folder_of_length(const fs::path& dir, size_t length) {
    fs::path folder = dir;
    while (folder.native().size() < length) {
        const size_t left = length - folder.native().size() - 1;
        folder /= std::string(std::min<size_t>(left, 200), 'd');
    }
    fs::create_directories(folder);
    return folder;
}

// A data folder whose path takes 4,080 bytes: the settings file's own path
// fits what the system takes, its temporary copy's does not, on every kind
// of file system. Each write is told as that, with the length it takes, once;
// the settings file is left as it was and nothing else is made there.
TEST_F(ConfigStore, ADataFolderOfAPathTooLongForACopyIsToldAsThat) {
    static std::vector<std::string> told;
    nuvoline::install_error_callbacks({[](const char* text) { told.emplace_back(text); }});
    int n = 0;
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
        for (const bool there_before : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (there_before ? ", a settings file there" : ", none there"));
            const fs::path data = folder_of_length(dir_ / std::to_string(n++), 4080);
            const vesk::test::UseFileSystem on(kind);
            vesk::set_app_data_dir(data);
            if (there_before) write_text(data / "general.json", "{}");
            told.clear();
            Config general("General", "general", false);
            define_all(general);
            general.assign_value("label", std::string("kept"));
            testing::internal::CaptureStderr();
            EXPECT_FALSE(general.commit_and_write());
            EXPECT_FALSE(general.commit_and_write());
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], "The settings could not be saved to " + (data / "general.json").string() +
                                   ": the path of general.json.temp in " + data.string() +
                                   " takes 4098 bytes, more than the 4095 the system takes.");
            std::set<std::string> left;
            for (const auto& entry : fs::directory_iterator(data)) left.insert(entry.path().filename().string());
            EXPECT_EQ(left, there_before ? std::set<std::string>{"general.json"} : std::set<std::string>{});
            if (there_before) {
                EXPECT_EQ(read_text(data / "general.json"), "{}");
            }
        }
    }
    nuvoline::install_error_callbacks({});
    vesk::set_app_data_dir(dir_.path());
}

TEST_F(ConfigStore, LinksAtTheTemporaryNamesLeaveTheFilesTheyNameUntouched) {
    write_text(dir_ / "letter.txt", "my own words");
    Config general("General", "general", false);
    define_all(general);
    ASSERT_TRUE(general.read_from_disk()); // writes the defaults: general.json is there
    Config sound("Sound", "sound", false);
    define_all(sound);
    for (const char* name : {"general.json.temp", "general.json.bak.temp", "sound.json.temp"}) {
        fs::create_symlink(dir_ / "letter.txt", dir_ / name);
    }
    general.assign_value("label", std::string("changed"));
    ASSERT_TRUE(general.commit_and_write());
    ASSERT_TRUE(sound.commit_and_write());

    EXPECT_EQ(read_text(dir_ / "letter.txt"), "my own words");
    for (const char* name : {"general.json", "general.json.bak", "sound.json"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / name)));
    }
    EXPECT_EQ(read_json(dir_ / "general.json")["label"], "changed");
    EXPECT_EQ(read_json(dir_ / "general.json.bak")["label"], "none");
    EXPECT_EQ(read_json(dir_ / "sound.json")["label"], "none");
}

// What the user put at a name a settings save may use is theirs: a save goes
// on beside it, one that fails leaves it and the settings file as they were,
// and the save after that works.
TEST_F(ConfigStore, WhatTheUserPutAtTheTemporaryNamesIsLeftAcrossSavesAndFailedSaves) {
    struct Restore {
        ~Restore() {
            vesk::set_unnamed_files_for_testing(true);
            vesk::set_write_fault_for_testing({});
        }
    } restore;
    const fs::path file = dir_ / "general.json";
    for (const bool unnamed : {true, false}) {
        vesk::set_unnamed_files_for_testing(unnamed);
        for (const vesk::test::UsersThing thing : vesk::test::users_things) {
            for (const char* at : {"general.json.temp", "general.json.bak.temp"}) {
                for (const std::optional<vesk::WriteStep> fail :
                     {std::optional<vesk::WriteStep>(), std::optional(vesk::WriteStep::MakeTemp),
                      std::optional(vesk::WriteStep::Backup), std::optional(vesk::WriteStep::PutInPlace)}) {
                    SCOPED_TRACE(std::string(unnamed ? "unnamed files, " : "no unnamed files, ") +
                                 vesk::test::users_thing_name(thing) + " at " + at + ", failing at step " +
                                 (fail ? std::to_string(static_cast<int>(*fail)) : std::string("none")));
                    for (const auto& name : vesk::test::names_in(dir_.path())) {
                        if (name != "mod_config") fs::remove_all(dir_ / name);
                    }
                    Config config("General", "general", false);
                    define_all(config);
                    testing::internal::CaptureStderr();
                    ASSERT_TRUE(config.read_from_disk()); // writes the defaults
                    vesk::test::lay_users_thing(thing, dir_ / at);
                    const std::string before = vesk::test::picture_of(dir_ / at);
                    vesk::set_write_fault_for_testing([&](const fs::path& target, vesk::WriteStep step) {
                        return target == file && fail && step == *fail;
                    });
                    config.assign_value("label", std::string("changed"));
                    const bool saved = config.commit_and_write();
                    vesk::set_write_fault_for_testing({});
                    EXPECT_EQ(saved, !fail);
                    EXPECT_EQ(vesk::test::picture_of(dir_ / at), before);
                    EXPECT_EQ(read_json(file)["label"], saved ? "changed" : "none");
                    config.assign_value("label", std::string("again"));
                    EXPECT_TRUE(config.commit_and_write());
                    testing::internal::GetCapturedStderr();
                    EXPECT_EQ(vesk::test::picture_of(dir_ / at), before);
                    EXPECT_EQ(read_json(file)["label"], "again");
                    std::set<std::string> expected = {"mod_config", "general.json", "general.json.bak", at};
                    if (thing == vesk::test::UsersThing::Link) expected.insert(std::string(at) + ".letter");
                    EXPECT_EQ(vesk::test::names_in(dir_.path()), expected) << "nothing else is left";
                }
            }
        }
    }
}

// An unreadable settings file is kept at the first free name, on every kind
// of file system: what the user (or an earlier unreadable copy) has at
// "<name>.broken" stays as it was, and the message names where the file went.
TEST_F(ConfigStore, AnUnreadableFileGoesToTheFirstFreeBrokenNameAndIsNamed) {
    const fs::path file = dir_ / "general.json";
    const std::string damaged = R"({"quality": "ultra", "sca)";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, ".broken"}, {{".broken"}, ".broken.2"}, {{".broken", ".broken.2"}, ".broken.3"}};
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
    const vesk::test::UseFileSystem on(kind);
    for (const vesk::test::UsersThing thing : vesk::test::users_things) {
        for (const auto& [taken, kept] : cases) {
            for (const bool with_backup : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + vesk::test::users_thing_name(thing) + ", " +
                             std::to_string(taken.size()) + " taken" + (with_backup ? ", a good backup" : ""));
                for (const auto& name : vesk::test::names_in(dir_.path())) {
                    if (name != "mod_config") fs::remove_all(dir_ / name);
                }
                write_text(file, damaged);
                if (with_backup) write_text(dir_ / "general.json.bak", R"({"label": "from the backup"})");
                std::map<std::string, std::string> before;
                for (const std::string& suffix : taken) {
                    vesk::test::lay_users_thing(thing, file.string() + suffix);
                    before[suffix] = vesk::test::picture_of(file.string() + suffix);
                }
                Config config("General", "general", false);
                define_all(config);
                testing::internal::CaptureStderr();
                ASSERT_TRUE(config.read_from_disk());
                const std::string said = testing::internal::GetCapturedStderr();
                for (const std::string& suffix : taken) {
                    EXPECT_EQ(vesk::test::picture_of(file.string() + suffix), before[suffix]) << suffix;
                }
                EXPECT_EQ(read_text(file.string() + kept), damaged);
                EXPECT_NE(said.find("kept as " + file.string() + kept + "."), std::string::npos) << said;
                EXPECT_EQ(std::get<std::string>(config.current_value("label")), with_backup ? "from the backup" : "none");
            }
        }
    }
    }
}

// A settings file cut in half, with and without a good backup, on every kind
// of file system: the program is ended at each call it makes from the start
// that finds the file through the save of a changed setting, and started
// again. Wherever it ended, the damaged bytes are at the file's name or a
// ".broken" one and never at the backup; the next start loads the backup's
// settings (the changed ones once saved), never the defaults while the
// backup is good, and names the file the damaged bytes went to; its next
// save and start keep all that.
TEST_F(ConfigStore, ADamagedSettingsFileNeverReplacesItsBackupWhereverTheProgramEnds) {
    const fs::path file = dir_ / "general.json";
    std::string good;
    {
        Config config("General", "general", false);
        define_all(config);
        config.assign_value("label", std::string("good"));
        ASSERT_TRUE(config.commit_and_write());
        good = read_text(file);
    }
    const std::string damaged = good.substr(0, good.size() / 2);
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
        const vesk::test::UseFileSystem on(kind);
        for (const bool with_backup : {true, false}) {
            const auto lay = [&] {
                for (const auto& name : vesk::test::names_in(dir_.path())) {
                    if (name != "mod_config") fs::remove_all(dir_ / name);
                }
                if (with_backup) write_text(dir_ / "general.json.bak", good);
                write_text(file, damaged);
            };
            const auto run = [&] {
                Config config("General", "general", false);
                define_all(config);
                config.read_from_disk();
                config.assign_value("label", std::string("changed"));
                config.commit_and_write();
            };
            const auto check = [&](int cut) {
                SCOPED_TRACE(std::string(kind.name) + (with_backup ? ", a good backup" : ", no backup") +
                             (cut ? ", ended before call " + std::to_string(cut) : ", not ended"));
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(file, damaged));
                const bool still_there = read_text(file) == damaged;
                Config next("General", "general", false);
                define_all(next);
                testing::internal::CaptureStderr();
                EXPECT_TRUE(next.read_from_disk());
                const std::string said = testing::internal::GetCapturedStderr();
                const std::string label = std::get<std::string>(next.current_value("label"));
                EXPECT_TRUE(label == "changed" || label == (with_backup ? "good" : "none")) << label;
                if (still_there) {
                    const std::string kept = vesk::test::kept_name_in(said);
                    EXPECT_EQ(kept.rfind(file.string() + ".broken", 0), 0u) << said;
                    EXPECT_EQ(read_text(kept), damaged) << said;
                } else {
                    EXPECT_EQ(said.find("could not be read"), std::string::npos) << said;
                }
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(file, damaged));
                EXPECT_NE(read_text(file), damaged);
                next.assign_value("label", std::string("again"));
                testing::internal::CaptureStderr();
                EXPECT_TRUE(next.commit_and_write());
                testing::internal::GetCapturedStderr();
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(file, damaged));
                Config third("General", "general", false);
                define_all(third);
                EXPECT_TRUE(third.read_from_disk());
                EXPECT_EQ(std::get<std::string>(third.current_value("label")), "again");
            };
            EXPECT_TRUE(vesk::test::walk_every_cut(lay, run, check)) << kind.name;
        }
    }
}

// A damaged settings file that cannot be moved aside (every name for it
// taken) is left as it is: the user is told that and that nothing can be
// saved, no save copies it over the good backup or replaces it, and once it
// is moved out of the way the settings save again.
TEST_F(ConfigStore, ADamagedFileThatCannotBeMovedAsideIsLeftAndNothingIsSavedOverIt) {
    const fs::path file = dir_ / "general.json";
    const std::string damaged = R"({"label": "cut sh)";
    const std::string good = R"({"label": "from the backup"})";
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
        for (const bool with_backup : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (with_backup ? ", a good backup" : ", no backup"));
            const vesk::test::UseFileSystem on(kind);
            for (const auto& name : vesk::test::names_in(dir_.path())) {
                if (name != "mod_config") fs::remove_all(dir_ / name);
            }
            write_text(file, damaged);
            if (with_backup) write_text(dir_ / "general.json.bak", good);
            write_text(dir_ / "general.json.broken", "mine");
            for (int n = 2; n <= 100; ++n) write_text(dir_ / ("general.json.broken." + std::to_string(n)), "mine");
            Config config("General", "general", false);
            define_all(config);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(config.read_from_disk());
            config.assign_value("label", std::string("changed"));
            EXPECT_FALSE(config.commit_and_write());
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(std::get<std::string>(config.current_value("label")), "changed");
            EXPECT_NE(said.find("It could not be moved aside (all the names for it are taken) and was left where it "
                                "is: the settings cannot be saved until it is moved out of the way."),
                      std::string::npos)
                << said;
            EXPECT_EQ(said.find("could not be saved"), std::string::npos) << "told once: " << said;
            EXPECT_EQ(read_text(file), damaged);
            EXPECT_EQ(fs::exists(dir_ / "general.json.bak"), with_backup);
            if (with_backup) {
                EXPECT_EQ(read_text(dir_ / "general.json.bak"), good);
            }
            EXPECT_EQ(read_text(dir_ / "general.json.broken.100"), "mine");

            fs::rename(file, dir_ / "mine.json");
            EXPECT_TRUE(config.commit_and_write());
            EXPECT_EQ(read_json(file)["label"], "changed");
            EXPECT_EQ(read_text(dir_ / "mine.json"), damaged);
            if (with_backup) {
                EXPECT_EQ(read_text(dir_ / "general.json.bak"), good);
            }
        }
    }
}

TEST_F(ConfigStore, WriteFailureReportsFalseAndRunsOnSaved) {
    Config config;
    config.assign_id("m");
    define_all(config);
    fs::remove_all(dir_ / "mod_config");
    int saved = 0;
    config.on_saved = [&] { ++saved; };
    EXPECT_FALSE(config.commit_and_write());
    EXPECT_EQ(saved, 1);
}

TEST_F(ConfigStore, CallbacksFireOncePerRealChange) {
    Config config("General", "general", false);
    define_all(config);
    std::vector<Recorded> seen;
    config.on_option_change("scale", [&](const OptionValue& n, const OptionValue& o, OptionChangeContext c) {
        seen.push_back({n, o, c});
    });
    config.assign_value("scale", 1.5); // equal to the default
    EXPECT_TRUE(seen.empty());
    config.assign_value("scale", 3.0);
    config.assign_value("scale", 3.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<double>(seen[0].new_value), 3.0);
    EXPECT_EQ(std::get<double>(seen[0].old_value), 1.5);
    EXPECT_EQ(seen[0].context, OptionChangeContext::Applied);
    EXPECT_EQ(std::get<double>(config.current_value("scale")), 3.0);

    int replaced = 0;
    config.on_option_change("scale", [&](const OptionValue&, const OptionValue&, OptionChangeContext) { ++replaced; });
    config.assign_value("scale", 4.0);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(replaced, 1);

    config.assign_value("no_such_option", 1.0); // ignored
    EXPECT_FALSE(config.contains_option("no_such_option"));
}

TEST_F(ConfigStore, LoadFiresEveryCallbackThenOnLoaded) {
    write_text(dir_ / "general.json", R"({"flag": true, "scale": 2.0})");
    Config config("General", "general", false);
    define_all(config);
    std::vector<std::string> order;
    for (const char* id : {"quality", "scale", "flag"}) {
        config.on_option_change(id, [&order, id](const OptionValue& n, const OptionValue& o, OptionChangeContext c) {
            EXPECT_EQ(c, OptionChangeContext::Loaded);
            EXPECT_TRUE(option_values_equal(n, o));
            order.push_back(id);
        });
    }
    config.on_loaded = [&] { order.push_back("loaded"); };
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(order, (std::vector<std::string>{"quality", "scale", "flag", "loaded"}));
}

TEST_F(ConfigStore, PendingApplyAndDiscard) {
    Config config("Graphics", "graphics", true);
    define_all(config);
    std::vector<Recorded> seen;
    config.on_option_change("count", [&](const OptionValue& n, const OptionValue& o, OptionChangeContext c) {
        seen.push_back({n, o, c});
    });

    config.assign_value("count", 7.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].context, OptionChangeContext::Pending);
    EXPECT_TRUE(config.has_pending_edits());
    EXPECT_EQ(std::get<double>(config.current_value("count")), 3.0);
    EXPECT_EQ(std::get<double>(config.pending_value("count")), 7.0);

    config.assign_value("count", 3.0); // back to the current value: no longer modified
    EXPECT_FALSE(config.has_pending_edits());
    config.assign_value("count", 7.0);

    seen.clear();
    ASSERT_TRUE(config.commit_and_write());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].context, OptionChangeContext::Applied);
    EXPECT_EQ(std::get<double>(seen[0].old_value), 3.0);
    EXPECT_FALSE(config.has_pending_edits());
    EXPECT_EQ(std::get<double>(config.current_value("count")), 7.0);
    EXPECT_EQ(read_json(dir_ / "graphics.json")["count"].get<int>(), 7);

    config.assign_value("count", 1.0);
    seen.clear();
    config.ui_updates.clear();
    config.discard_pending();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].context, OptionChangeContext::Pending);
    EXPECT_EQ(std::get<double>(seen[0].new_value), 7.0);
    EXPECT_EQ(std::get<double>(seen[0].old_value), 1.0);
    EXPECT_EQ(std::get<double>(config.pending_value("count")), 7.0);
    EXPECT_FALSE(config.has_pending_edits());
    ASSERT_EQ(config.ui_updates.size(), config.schema().options.size());
    for (const UiUpdate& update : config.ui_updates) {
        EXPECT_EQ(update.kinds, std::vector<int32_t>{RefreshValue});
    }
}

TEST_F(ConfigStore, CommitOneOption) {
    Config config("Graphics", "graphics", true);
    define_all(config);
    config.assign_value("count", 7.0);
    config.assign_value("flag", false);
    config.commit_option_id("count");
    config.commit_option_id("unknown");
    EXPECT_EQ(std::get<double>(config.current_value("count")), 7.0);
    EXPECT_TRUE(std::get<bool>(config.current_value("flag")));
    EXPECT_TRUE(config.has_pending_edits());
    config.commit_option_id("flag");
    EXPECT_FALSE(config.has_pending_edits());
}

TEST_F(ConfigStore, GreyAndHideRules) {
    Config config("General", "general", false);
    config.define_bool_option("a", "A", "", false);
    config.define_bool_option("b", "B", "", false);
    config.define_enum_option("mode", "Mode", "", quality_choices(), 0);
    config.define_bool_option("c", "C", "", false);
    config.define_bool_option("secret", "Secret", "", false, true);
    config.grey_when("b", "a", {true});
    config.conceal_when("c", "mode", {uint32_t{5}});
    config.conceal_when("secret", "mode", {uint32_t{0}});

    config.assign_value("a", true);
    EXPECT_TRUE(config.option_greyed(1));
    ASSERT_EQ(config.ui_updates.size(), 1u);
    EXPECT_EQ(config.ui_updates[0].option_index, 1u);
    EXPECT_EQ(config.ui_updates[0].kinds, std::vector<int32_t>{RefreshGreyed});
    config.assign_value("a", false);
    EXPECT_FALSE(config.option_greyed(1));
    EXPECT_EQ(config.ui_updates[0].kinds, (std::vector<int32_t>{RefreshGreyed, RefreshGreyed}));

    config.ui_updates.clear();
    config.assign_value("mode", uint32_t{5});
    EXPECT_TRUE(config.option_concealed(3));
    EXPECT_TRUE(config.option_concealed(4)) << "an option's own hidden flag always hides it";
    config.assign_value("mode", uint32_t{1});
    EXPECT_FALSE(config.option_concealed(3));
    EXPECT_TRUE(config.option_concealed(4));
    ASSERT_EQ(config.ui_updates.size(), 1u);
    EXPECT_EQ(config.ui_updates[0].kinds, (std::vector<int32_t>{RefreshHidden, RefreshHidden}));
}

TEST_F(ConfigStore, AnOptionWithTwoSourcesStaysGreyWhileEitherAsks) {
    Config config("General", "general", false);
    config.define_bool_option("a", "A", "", false);
    config.define_bool_option("b", "B", "", false);
    config.define_enum_option("c", "C", "", quality_choices(), 1);
    config.define_bool_option("d", "D", "", false);
    config.grey_when("b", "a", {true});
    config.grey_when("b", "c", {uint32_t{1}});
    config.conceal_when("d", "a", {true});
    config.conceal_when("d", "c", {uint32_t{1}});

    struct Step {
        const char* what;
        const char* id;
        OptionValue value;
        bool greyed_and_hidden;
    } steps[] = {
        {"a asks", "a", true, true},
        {"c asks too", "c", uint32_t{1}, true},
        {"c stops asking, a still asks", "c", uint32_t{0}, true},
        {"neither asks", "a", false, false},
        {"only c asks", "c", uint32_t{1}, true},
        {"c stops again", "c", uint32_t{5}, false},
    };
    for (const Step& step : steps) {
        config.assign_value(step.id, step.value);
        EXPECT_EQ(config.option_greyed(1), step.greyed_and_hidden) << step.what;
        EXPECT_EQ(config.option_concealed(3), step.greyed_and_hidden) << step.what;
    }
}

TEST_F(ConfigStore, RulesAreEvaluatedAfterLoading) {
    write_text(dir_ / "general.json", R"({"a": true})");
    Config config("General", "general", false);
    config.define_bool_option("a", "A", "", false);
    config.define_bool_option("b", "B", "", false);
    config.grey_when("b", "a", {true});
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_TRUE(config.option_greyed(1));
    EXPECT_TRUE(config.ui_updates.empty());
}

TEST_F(ConfigStore, UiStateOperations) {
    Config config("General", "general", false);
    define_all(config);
    config.set_option_note("label", "note");
    config.replace_description("label", "new text");
    config.set_enum_value_greyed("quality", 5, true);
    config.set_option_greyed("flag", true);
    EXPECT_EQ(config.option_note(3), "note");
    EXPECT_EQ(config.option_note(0), "");
    EXPECT_EQ(config.option_by_id("label").description, "new text");
    EXPECT_TRUE(config.enum_value_greyed(0, 5));
    EXPECT_FALSE(config.enum_value_greyed(0, 1));
    EXPECT_TRUE(config.option_greyed(4));
    ASSERT_EQ(config.ui_updates.size(), 3u);
    EXPECT_EQ(config.ui_updates[0].kinds, (std::vector<int32_t>{RefreshNote, RefreshDescription}));
    EXPECT_EQ(config.ui_updates[1].kinds, std::vector<int32_t>{RefreshGreyedEnumValues});
    config.set_enum_value_greyed("quality", 5, false);
    EXPECT_FALSE(config.enum_value_greyed(0, 5));
}

TEST_F(ConfigStore, LookupErrors) {
    Config config("General", "general", false);
    define_all(config);
    try {
        config.option_at(5);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Option index out of range: 5");
    }
    try {
        config.option_by_id("nope");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Option ID not found: nope");
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(config.current_value("nope")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(config.default_value_of("nope")));
}

TEST_F(ConfigStore, RepeatedIdPointsAtTheNewestDefinition) {
    Config config("General", "general", false);
    config.define_bool_option("x", "X", "", false);
    config.define_number_option("x", "X", "", 0, 10, 1, 0, false, 4);
    EXPECT_EQ(config.schema().options.size(), 2u);
    EXPECT_EQ(config.option_by_id("x").kind, OptionKind::Number);
    EXPECT_EQ(std::get<double>(config.current_value("x")), 4.0);
}

// A mod may give an id twice, the second time of another kind: its file is
// written and read by the newest definition, the first one plays no part.
TEST_F(ConfigStore, AnIdGivenTwiceIsStoredByItsNewestDefinition) {
    auto define = [](Config& c) {
        c.assign_id("twice");
        c.define_number_option("speed", "Speed", "", 0, 10, 1, 0, false, 5);
        c.define_bool_option("flag", "Flag", "", true);
        c.define_string_option("speed", "Label", "", "x");
    };
    Config config;
    define(config);
    ASSERT_TRUE(config.commit_and_write());
    json written = read_json(dir_ / "mod_config" / "twice.json");
    EXPECT_EQ(written["storage"], json::parse(R"({"speed": "x", "flag": true})"));

    write_text(dir_ / "mod_config" / "twice.json", R"({"mod_id": "twice", "storage": {"speed": "fast", "flag": false}})");
    Config again;
    define(again);
    ASSERT_TRUE(again.read_from_disk());
    EXPECT_EQ(std::get<std::string>(again.current_value("speed")), "fast");
    ASSERT_TRUE(again.commit_and_write());
    EXPECT_EQ(read_json(dir_ / "mod_config" / "twice.json")["storage"]["speed"], "fast");
}

TEST_F(ConfigStore, CustomReaderAndWriter) {
    Config config("General", "general", false);
    config.define_number_option("ratio", "Ratio", "", 0, 10, 1, 0, false, 1);
    config.set_json_writer("ratio", [](const OptionValue& v) { return json{{"v", std::get<double>(v)}}; });
    config.set_json_reader("ratio", [](const json& j) -> OptionValue {
        return j.is_object() ? OptionValue(j["v"].get<double>() * 2) : OptionValue(0.0);
    });
    config.assign_value("ratio", 3.0);
    ASSERT_TRUE(config.commit_and_write());
    EXPECT_EQ(read_json(dir_ / "general.json")["ratio"]["v"].get<double>(), 3.0);
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(std::get<double>(config.current_value("ratio")), 6.0);
}

TEST_F(ConfigStore, InvalidUtf8InAStringIsWrittenNotThrown) {
    Config config("General", "general", false);
    config.define_string_option("label", "Label", "", "");
    config.assign_value("label", std::string("bad \xff byte"));
    EXPECT_TRUE(config.commit_and_write());
    EXPECT_TRUE(read_json(dir_ / "general.json").is_object());
}

namespace {

// The General tab's options as this version defines them.
void define_general(Config& general) {
    const std::vector<EnumChoice> accessories = {
        {0, "ControllerPak", "Controller Pak"}, {1, "RumblePak", "Rumble Pak"}, {2, "None", "None"}};
    general.define_enum_option("p1_accessory", "Player 1 Accessory", "", accessories, 0);
    general.define_enum_option("other_accessory", "Players 2-4 Accessory", "", accessories, 1);
    general.define_bool_option("local_multiplayer", "Local Multiplayer", "", false);
}

} // namespace

TEST_F(ConfigStore, ANewerVersionsMembersAndChoicesOutliveAWrite) {
    const json future = json::parse(R"({
        "p1_accessory": "None",
        "other_accessory": "FutureChoice",
        "local_multiplayer": true,
        "future_option": 7.25,
        "future_block": {"list": [1, "two", {"three": null}], "on": false}
    })");
    write_text(dir_ / "general.json", future.dump(4));
    Config general("General", "general", false);
    define_general(general);
    ASSERT_TRUE(general.read_from_disk());
    EXPECT_EQ(std::get<uint32_t>(general.current_value("p1_accessory")), 2u);
    EXPECT_EQ(std::get<uint32_t>(general.current_value("other_accessory")), 1u) << "the default serves this version";
    EXPECT_TRUE(std::get<bool>(general.current_value("local_multiplayer")));

    // An edit of another option writes the file; what this version does not
    // know is in it as it was.
    general.assign_value("p1_accessory", uint32_t{0});
    ASSERT_TRUE(general.commit_and_write());
    json expected = future;
    expected["p1_accessory"] = "ControllerPak";
    EXPECT_EQ(read_json(dir_ / "general.json"), expected);

    // Read back by this version again, and written unchanged.
    Config again("General", "general", false);
    define_general(again);
    ASSERT_TRUE(again.read_from_disk());
    ASSERT_TRUE(again.commit_and_write());
    EXPECT_EQ(read_json(dir_ / "general.json"), expected);

    // A choice the user makes replaces the unknown one; the unknown members stay.
    again.assign_value("other_accessory", uint32_t{2});
    ASSERT_TRUE(again.commit_and_write());
    expected["other_accessory"] = "None";
    EXPECT_EQ(read_json(dir_ / "general.json"), expected);
    // Choosing the default afterwards writes the default, not the old choice.
    again.assign_value("other_accessory", uint32_t{1});
    ASSERT_TRUE(again.commit_and_write());
    expected["other_accessory"] = "RumblePak";
    EXPECT_EQ(read_json(dir_ / "general.json"), expected);
}

TEST_F(ConfigStore, ValuesThatGaveWayToTheDefaultAreKeptUntilApplied) {
    // Pending edits, as the Graphics tab has them; a wider range, another
    // type and a custom reader's unknown number.
    write_text(dir_ / "graphics.json",
               R"({"scale": 20.5, "flag": "auto", "ratio": 8, "quality": "ultra", "label": "x"})");
    Config config("Graphics", "graphics", true);
    define_all(config);
    config.define_number_option("ratio", "Ratio", "", 0, 4, 1, 0, false, 0);
    config.set_json_reader("ratio", [](const json& j) -> OptionValue {
        return j.is_number_unsigned() && j.get<uint64_t>() <= 4 ? OptionValue(double(j.get<uint64_t>())) : 0.0;
    });
    config.set_json_writer("ratio", [](const OptionValue& v) { return json(uint32_t(std::get<double>(v))); });
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(std::get<double>(config.current_value("scale")), 1.5);
    EXPECT_TRUE(std::get<bool>(config.current_value("flag")));
    EXPECT_EQ(std::get<double>(config.current_value("ratio")), 0.0);

    config.assign_value("scale", 3.0); // pending: the file keeps what it had
    config.discard_pending();
    ASSERT_TRUE(config.commit_and_write());
    json written = read_json(dir_ / "graphics.json");
    EXPECT_EQ(written, json::parse(R"({"scale": 20.5, "flag": "auto", "ratio": 8, "quality": "ultra", "label": "x",
                                       "count": 3})"));

    config.assign_value("scale", 3.0);
    config.assign_value("ratio", 2.0);
    ASSERT_TRUE(config.commit_and_write());
    written = read_json(dir_ / "graphics.json");
    EXPECT_EQ(written["scale"], 3.0);
    EXPECT_EQ(written["ratio"], 2);
    EXPECT_EQ(written["flag"], "auto");
}

TEST_F(ConfigStore, AModsFileKeepsWhatANewerVersionWroteInIt) {
    write_text(dir_ / "mod_config" / "m.json", R"({"mod_id": "m", "mod_version": "9.0.0", "vesk_version": "9.9.9",
        "written_by": {"tool": "newer"}, "storage": {"quality": "extreme", "new_option": [1, 2], "label": "kept"}})");
    Config config;
    config.assign_id("m");
    config.set_mod_version("1.0.0");
    define_all(config);
    ASSERT_TRUE(config.read_from_disk());
    EXPECT_EQ(std::get<uint32_t>(config.current_value("quality")), 1u);
    config.assign_value("flag", false);
    ASSERT_TRUE(config.commit_and_write());
    json written = read_json(dir_ / "mod_config" / "m.json");
    EXPECT_EQ(written["mod_version"], "1.0.0") << "the versions are this program's own";
    EXPECT_EQ(written["vesk_version"], vesk::project_version().to_string());
    EXPECT_EQ(written["written_by"], json::parse(R"({"tool": "newer"})"));
    EXPECT_EQ(written["storage"]["quality"], "extreme");
    EXPECT_EQ(written["storage"]["new_option"], json::array({1, 2}));
    EXPECT_EQ(written["storage"]["label"], "kept");
    EXPECT_EQ(written["storage"]["flag"], false);
}

namespace {

// The readers of settings files and the mod list.
class BoundedReaders : public ConfigStore {
protected:
    // A reader of one kind of file: what it took from the file (or its
    // backup), or the defaults' mark.
    struct Reader {
        const char* name;
        fs::path path;
        std::string good;   // reads as "file"
        std::string backup; // reads as "backup"
        std::function<std::string()> read;
    };

    std::vector<Reader> readers() {
        std::vector<Reader> list;
        list.push_back({"a settings file", dir_ / "general.json", R"({"quality": "ultra"})", R"({"quality": "low"})",
                        [] {
                            Config config("General", "general", false);
                            define_all(config);
                            config.read_from_disk();
                            const uint32_t value = std::get<uint32_t>(config.current_value("quality"));
                            return value == 5 ? "file" : value == 0 ? "backup" : "defaults";
                        }});
        const fs::path mods = dir_ / "mods.json";
        list.push_back({"the mod list", mods, R"({"enabled_mods": ["f"]})", R"({"enabled_mods": ["b"]})", [mods] {
                            std::string mode;
                            std::unordered_set<std::string> enabled;
                            std::vector<std::string> order;
                            vesk::mods::read_mods_json(mods, mode, enabled, order);
                            return enabled.count("f") ? "file" : enabled.count("b") ? "backup" : "defaults";
                        }});
        list.push_back({"a mod's settings", dir_ / "mod_config" / "m.json", R"({"storage": {"quality": "ultra"}})",
                        R"({"storage": {"quality": "low"}})", [] {
                            Config config;
                            config.assign_id("m");
                            define_all(config);
                            config.read_from_disk();
                            const uint32_t value = std::get<uint32_t>(config.current_value("quality"));
                            return value == 5 ? "file" : value == 0 ? "backup" : "defaults";
                        }});
        return list;
    }
};

// The good file with a member that pads it to one byte past the bound.
std::string padded_past_bound(const std::string& good) {
    const std::string start = good.substr(0, good.size() - 1) + R"(, "pad": ")";
    return start + std::string(max_settings_file_size + 1 - start.size() - 2, 'x') + "\"}";
}

} // namespace

// Nested past the bound (4 MB of brackets) or larger than the bound (valid
// JSON otherwise), a file reads as damaged: the backup when there is one,
// else the defaults, the file kept as ".broken" byte for byte.
TEST_F(BoundedReaders, AFileTooDeepOrTooLargeReadsAsDamaged) {
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const std::string damaged[] = {std::string(4'000'000, '['), padded_past_bound(reader.good)};
        ASSERT_EQ(damaged[1].size(), max_settings_file_size + 1);
        ASSERT_TRUE(json::accept(damaged[1]));
        for (const std::string& text : damaged) {
            for (const bool with_backup : {false, true}) {
                SCOPED_TRACE(text.substr(0, 16) + (with_backup ? ", with a backup" : ""));
                fs::remove(reader.path.string() + ".broken");
                fs::remove(reader.path.string() + ".bak");
                write_text(reader.path, text);
                if (with_backup) {
                    write_text(reader.path.string() + ".bak", reader.backup);
                }
                testing::internal::CaptureStderr();
                const std::string read = reader.read();
                testing::internal::GetCapturedStderr();
                EXPECT_EQ(read, with_backup ? "backup" : "defaults");
                EXPECT_TRUE(read_text(reader.path.string() + ".broken") == text);
            }
        }
        // A good file, and one at the bound, read.
        write_text(reader.path, reader.good);
        EXPECT_EQ(reader.read(), "file");
        std::string at_bound = padded_past_bound(reader.good);
        at_bound.erase(at_bound.size() - 3, 1);
        write_text(reader.path, at_bound);
        EXPECT_EQ(reader.read(), "file");
    }
}

// Damage at the start of a file followed by megabytes: the reader stops where
// the nesting passes the bound, and the bytes it took from the file (this
// process's reads) are far fewer than the file holds.
TEST_F(BoundedReaders, DamageAtTheStartIsNotReadPast) {
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        fs::remove(reader.path.string() + ".bak");
        write_text(reader.path, std::string(max_json_nesting + 1, '[') + std::string(8u << 20, ' '));
        testing::internal::CaptureStderr();
        const uint64_t before = vesk::test::bytes_read_so_far();
        const std::string read = reader.read();
        const uint64_t taken = vesk::test::bytes_read_so_far() - before;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, "defaults");
        EXPECT_LT(taken, 1u << 20);
        fs::remove(reader.path.string() + ".broken");
    }
}

// Whatever stands at a settings file's name or its backup's that is not a
// regular file (a FIFO, which would hold the start until something wrote to
// it; a folder; a socket; a link to a device, to a FIFO or to nothing) is
// never opened to be read: the reader goes on to the backup, else the
// defaults, leaves it where it is, and tells the user once what it is.
TEST_F(BoundedReaders, WhatIsNotAFileIsNeverWaitedOnAndIsToldAsWhatItIs) {
    struct Case {
        std::string what;
        std::string told;  // what the message says of it after "it "; empty: nothing is told
        bool at_backup;    // at the backup's name, the file itself damaged
        bool good_backup;  // a good backup beside it
        std::function<bool(vesk::test::FifoWatch&, const fs::path&)> lay;
    };
    std::vector<Case> cases;
    for (const vesk::test::OddKind kind : vesk::test::odd_kinds) {
        for (const bool good_backup : {false, true}) {
            cases.push_back({std::string(vesk::test::odd_kind_name(kind)) + (good_backup ? ", a good backup" : ""),
                             vesk::test::odd_kind_told(kind), false, good_backup,
                             [kind](vesk::test::FifoWatch& w, const fs::path& p) {
                                 return vesk::test::lay_odd_kind(kind, p, w);
                             }});
        }
    }
    cases.push_back({"a link to a FIFO", "is a link to a FIFO, not a file", false, false,
                     [](vesk::test::FifoWatch& w, const fs::path& p) {
                         fs::create_symlink(p.string() + ".fifo", p);
                         return w.make(p.string() + ".fifo");
                     }});
    cases.push_back({"a FIFO at the backup's name", "", true, false,
                     [](vesk::test::FifoWatch& w, const fs::path& p) { return w.make(p.string() + ".bak"); }});
    for (const Reader& reader : readers()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.what);
            for (const char* suffix : {"", ".bak", ".fifo", ".broken", ".temp", ".nowhere"}) {
                fs::remove_all(reader.path.string() + suffix);
            }
            vesk::test::FifoWatch watch;
            ASSERT_TRUE(c.lay(watch, reader.path));
            if (c.at_backup) {
                write_text(reader.path, "{\"damaged");
            }
            if (c.good_backup) {
                write_text(reader.path.string() + ".bak", reader.backup);
            }
            const fs::file_type laid = fs::symlink_status(reader.path).type();
            testing::internal::CaptureStderr();
            const std::string read = reader.read();
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(watch.waits(), 0) << "a reader waited on a FIFO";
            EXPECT_EQ(read, c.good_backup ? "backup" : "defaults");
            if (c.at_backup) {
                EXPECT_EQ(fs::symlink_status(reader.path.string() + ".bak").type(), fs::file_type::fifo);
                EXPECT_EQ(read_text(reader.path.string() + ".broken"), "{\"damaged");
            } else {
                EXPECT_EQ(fs::symlink_status(reader.path).type(), laid) << "left where it is";
                const std::string told = reader.path.string() + " could not be read: it " + c.told + ". ";
                EXPECT_NE(said.find(told), std::string::npos) << said;
                EXPECT_EQ(said.find(reader.path.string() + " ", said.find(told) + 1), std::string::npos)
                    << "told once: " << said;
            }
            for (const char* suffix : {"", ".bak", ".fifo", ".broken", ".temp", ".nowhere"}) {
                fs::remove_all(reader.path.string() + suffix);
            }
        }
        // A link to a file is that file, as before: read, nothing told.
        SCOPED_TRACE(std::string(reader.name) + ", a link to a file");
        write_text(reader.path.string() + ".fifo", reader.good);
        fs::create_symlink(reader.path.string() + ".fifo", reader.path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.read(), "file");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (const char* suffix : {"", ".bak", ".fifo", ".broken", ".temp"}) {
            fs::remove_all(reader.path.string() + suffix);
        }
    }
}
