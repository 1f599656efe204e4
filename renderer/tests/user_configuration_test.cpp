#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/ilvo_application_paths.h"
#include "core/ilvo_user_configuration.h"
#include "../../libvesk/tests/files/fifo_watch.h"
#include "../../libvesk/tests/files/odd_kinds.h"
#include "temp_dir.h"
#include "vesk/files/backed_up_file.h"

using Ilvo::ConfigurationJSON;
using Ilvo::UserConfiguration;
using UC = Ilvo::UserConfiguration;

namespace {

const char* const defaultFile = R"({
    "configuration": {
        "antialiasing": "None",
        "aspectRatio": "Original",
        "aspectTarget": 1.7777777910232544,
        "developerMode": false,
        "displayBuffering": 0,
        "downsampleMultiplier": 1,
        "extAspectRatio": "Original",
        "extAspectTarget": 1.7777777910232544,
        "filtering": "AntiAliasedPixelScaling",
        "graphicsAPI": "Automatic",
        "hardwareResolve": "Automatic",
        "idleWorkActive": true,
        "internalColorFormat": "Automatic",
        "refreshRate": "Original",
        "refreshRateTarget": 60,
        "resolution": "WindowIntegerScale",
        "resolutionMultiplier": 2.0,
        "threePointFiltering": true,
        "upscale2D": "ScaledOnly"
    }
}
)";

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

TEST(IlvoUserConfiguration, Defaults) {
    const UserConfiguration c;
    EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::Automatic);
    EXPECT_EQ(c.resolution, UC::Resolution::WindowIntegerScale);
    EXPECT_EQ(c.displayBuffering, UC::DisplayBuffering::Double);
    EXPECT_EQ(c.resolutionMultiplier, 2.0);
    EXPECT_EQ(c.aspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.extAspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.filtering, UC::Filtering::AntiAliasedPixelScaling);
    EXPECT_EQ(c.upscale2D, UC::Upscale2D::ScaledOnly);
    EXPECT_EQ(c.refreshRateTarget, 60);
    EXPECT_TRUE(c.threePointFiltering);
    EXPECT_TRUE(c.idleWorkActive);
    EXPECT_FALSE(c.developerMode);
    UserConfiguration validated = c;
    validated.validate();
    EXPECT_EQ(validated, c);
}

TEST(IlvoUserConfiguration, ValidateClampsEveryField) {
    struct Case {
        const char* what;
        std::function<void(UserConfiguration&)> set;
        std::function<void(UserConfiguration&)> expect;
    };
    const std::vector<Case> cases = {
        {"api high", [](UC& c) { c.graphicsAPI = static_cast<UC::GraphicsAPI>(9); },
         [](UC& c) { c.graphicsAPI = UC::GraphicsAPI::Automatic; }},
        {"api low", [](UC& c) { c.graphicsAPI = static_cast<UC::GraphicsAPI>(-5); },
         [](UC& c) { c.graphicsAPI = UC::GraphicsAPI::D3D12; }},
        {"metal", [](UC& c) { c.graphicsAPI = UC::GraphicsAPI::Metal; },
         [](UC& c) { c.graphicsAPI = UC::GraphicsAPI::Automatic; }},
        {"resolution", [](UC& c) { c.resolution = static_cast<UC::Resolution>(3); },
         [](UC& c) { c.resolution = UC::Resolution::Manual; }},
        {"buffering", [](UC& c) { c.displayBuffering = static_cast<UC::DisplayBuffering>(2); },
         [](UC& c) { c.displayBuffering = UC::DisplayBuffering::Triple; }},
        {"antialiasing", [](UC& c) { c.antialiasing = static_cast<UC::Antialiasing>(-1); },
         [](UC& c) { c.antialiasing = UC::Antialiasing::None; }},
        {"aspect ratios", [](UC& c) {
             c.aspectRatio = static_cast<UC::AspectRatio>(7);
             c.extAspectRatio = static_cast<UC::AspectRatio>(-7);
             c.upscale2D = static_cast<UC::Upscale2D>(3);
         },
         [](UC& c) {
             c.aspectRatio = UC::AspectRatio::Manual;
             c.extAspectRatio = UC::AspectRatio::Original;
             c.upscale2D = UC::Upscale2D::All;
         }},
        {"multiplier high", [](UC& c) { c.resolutionMultiplier = 100.0; }, [](UC& c) { c.resolutionMultiplier = 32.0; }},
        {"multiplier low", [](UC& c) { c.resolutionMultiplier = -1.0; }, [](UC& c) { c.resolutionMultiplier = 0.0; }},
        {"multiplier NaN", [](UC& c) { c.resolutionMultiplier = std::nan(""); },
         [](UC& c) { c.resolutionMultiplier = 2.0; }},
        {"downsample", [](UC& c) { c.downsampleMultiplier = 0; }, [](UC& c) { c.downsampleMultiplier = 1; }},
        {"downsample high", [](UC& c) { c.downsampleMultiplier = 33; }, [](UC& c) { c.downsampleMultiplier = 32; }},
        {"filtering", [](UC& c) { c.filtering = static_cast<UC::Filtering>(3); },
         [](UC& c) { c.filtering = UC::Filtering::AntiAliasedPixelScaling; }},
        {"aspect targets", [](UC& c) {
             c.aspectTarget = 0.0;
             c.extAspectTarget = 1000.0;
         },
         [](UC& c) {
             c.aspectTarget = 0.10000000149011612;
             c.extAspectTarget = 100.0;
         }},
        {"refresh", [](UC& c) {
             c.refreshRate = static_cast<UC::RefreshRate>(3);
             c.refreshRateTarget = 5;
         },
         [](UC& c) {
             c.refreshRate = UC::RefreshRate::Manual;
             c.refreshRateTarget = 10;
         }},
        {"refresh high", [](UC& c) { c.refreshRateTarget = 5000; }, [](UC& c) { c.refreshRateTarget = 1000; }},
        {"formats", [](UC& c) {
             c.internalColorFormat = static_cast<UC::InternalColorFormat>(4);
             c.hardwareResolve = static_cast<UC::HardwareResolve>(-2);
         },
         [](UC& c) {
             c.internalColorFormat = UC::InternalColorFormat::Automatic;
             c.hardwareResolve = UC::HardwareResolve::Disabled;
         }},
        {"bools untouched", [](UC& c) {
             c.threePointFiltering = false;
             c.developerMode = true;
         },
         [](UC& c) {
             c.threePointFiltering = false;
             c.developerMode = true;
         }},
    };
    for (const Case& c : cases) {
        UserConfiguration actual, expected;
        c.set(actual);
        actual.validate();
        c.expect(expected);
        EXPECT_EQ(actual, expected) << c.what;
    }
}

struct JsonCase {
    const char* what;
    std::string text;
    bool ok;
    std::function<void(UserConfiguration&)> expect; // applied to the defaults; null for defaults
};

TEST(IlvoUserConfiguration, ReadCases) {
    auto wrap = [](const std::string& inner) { return "{\"configuration\": {" + inner + "}}"; };
    const std::vector<JsonCase> cases = {
        {"empty object", "{}", true, nullptr},
        {"empty configuration", wrap(""), true, nullptr},
        {"unknown api name", wrap("\"graphicsAPI\": \"OpenGL\""), true,
         [](UC& c) { c.graphicsAPI = UC::GraphicsAPI::D3D12; }},
        {"api as number", wrap("\"graphicsAPI\": 1"), true, [](UC& c) { c.graphicsAPI = UC::GraphicsAPI::D3D12; }},
        {"api Vulkan", wrap("\"graphicsAPI\": \"Vulkan\""), true,
         [](UC& c) { c.graphicsAPI = UC::GraphicsAPI::Vulkan; }},
        {"metal validated", wrap("\"graphicsAPI\": \"Metal\""), true, nullptr},
        {"enum strings", wrap("\"antialiasing\": \"MSAA4X\", \"upscale2D\": \"All\", \"hardwareResolve\": \"Enabled\""),
         true,
         [](UC& c) {
             c.antialiasing = UC::Antialiasing::MSAA4X;
             c.upscale2D = UC::Upscale2D::All;
             c.hardwareResolve = UC::HardwareResolve::Enabled;
         }},
        {"bool as number", wrap("\"threePointFiltering\": 1"), false, nullptr},
        {"int as string", wrap("\"refreshRateTarget\": \"60\""), false, nullptr},
        {"int as bool", wrap("\"downsampleMultiplier\": true"), false, nullptr},
        {"double as string", wrap("\"aspectTarget\": \"wide\""), false, nullptr},
        {"truncated int", wrap("\"refreshRateTarget\": 59.9"), true, [](UC& c) { c.refreshRateTarget = 59; }},
        {"refresh low", wrap("\"refreshRateTarget\": 5"), true, [](UC& c) { c.refreshRateTarget = 10; }},
        {"refresh high", wrap("\"refreshRateTarget\": 5000"), true, [](UC& c) { c.refreshRateTarget = 1000; }},
        {"refresh huge", wrap("\"refreshRateTarget\": 1e20"), true, [](UC& c) { c.refreshRateTarget = 1000; }},
        {"refresh huge unsigned", wrap("\"refreshRateTarget\": 18446744073709551615"), true,
         [](UC& c) { c.refreshRateTarget = 1000; }},
        {"multiplier high", wrap("\"resolutionMultiplier\": 100"), true, [](UC& c) { c.resolutionMultiplier = 32.0; }},
        {"multiplier low", wrap("\"resolutionMultiplier\": -1"), true, [](UC& c) { c.resolutionMultiplier = 0.0; }},
        {"downsample zero", wrap("\"downsampleMultiplier\": 0"), true, [](UC& c) { c.downsampleMultiplier = 1; }},
        {"aspect zero", wrap("\"aspectTarget\": 0"), true, [](UC& c) { c.aspectTarget = 0.10000000149011612; }},
        {"buffering integer", wrap("\"displayBuffering\": 1"), true,
         [](UC& c) { c.displayBuffering = UC::DisplayBuffering::Triple; }},
        {"unknown keys", wrap("\"colour\": \"blue\", \"developerMode\": true"), true,
         [](UC& c) { c.developerMode = true; }},
        {"empty file", "", false, nullptr},
        {"white space", "  \n\t ", false, nullptr},
        {"comment", "// settings\n{}", false, nullptr},
        {"trailing text ignored", wrap("\"developerMode\": true") + " trailing garbage", true,
         [](UC& c) { c.developerMode = true; }},
        {"root not an object", "[1, 2]", false, nullptr},
        {"configuration not an object", "{\"configuration\": 5}", false, nullptr},
        {"truncated", "{\"configuration\": {\"developerMode\": tr", false, nullptr},
    };
    for (const JsonCase& c : cases) {
        UserConfiguration config;
        config.developerMode = true; // must be replaced whatever happens
        config.refreshRateTarget = 33;
        std::istringstream in(c.text);
        testing::internal::CaptureStderr();
        const bool ok = ConfigurationJSON::read(config, in);
        const std::string err = testing::internal::GetCapturedStderr();
        config.validate();
        UserConfiguration expected;
        if (c.expect) {
            c.expect(expected);
        }
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(config, expected) << c.what;
        if (c.ok) {
            EXPECT_EQ(err, "") << c.what;
        } else {
            EXPECT_EQ(err.rfind("JSON parsing error: ", 0), 0u) << c.what << ": " << err;
            EXPECT_EQ(err.back(), '\n') << c.what;
        }
    }
}

TEST(IlvoUserConfiguration, WritingTheDefaultsGivesTheExactFile) {
    std::ostringstream out;
    EXPECT_TRUE(ConfigurationJSON::write(UserConfiguration(), out));
    EXPECT_EQ(out.str(), defaultFile);
}

TEST(IlvoUserConfiguration, OutOfTableEnumsAreWrittenAsTheFirstString) {
    UserConfiguration c;
    c.graphicsAPI = static_cast<UC::GraphicsAPI>(7);
    c.filtering = static_cast<UC::Filtering>(-1);
    nlohmann::json j;
    Ilvo::to_json(j, c);
    EXPECT_EQ(j["graphicsAPI"], "D3D12");
    EXPECT_EQ(j["filtering"], "Nearest");
    EXPECT_EQ(j.size(), 19u);
}

TEST(IlvoUserConfiguration, WriteAndReadRoundTrip) {
    UserConfiguration c;
    c.graphicsAPI = UC::GraphicsAPI::Vulkan;
    c.resolution = UC::Resolution::Manual;
    c.displayBuffering = UC::DisplayBuffering::Triple;
    c.antialiasing = UC::Antialiasing::MSAA8X;
    c.resolutionMultiplier = 3.25;
    c.downsampleMultiplier = 4;
    c.aspectRatio = UC::AspectRatio::Expand;
    c.aspectTarget = 2.3333333333333335;
    c.extAspectRatio = UC::AspectRatio::Manual;
    c.extAspectTarget = 16.0 / 9.0;
    c.threePointFiltering = false;
    c.refreshRate = UC::RefreshRate::Manual;
    c.refreshRateTarget = 144;
    c.internalColorFormat = UC::InternalColorFormat::High;
    c.hardwareResolve = UC::HardwareResolve::Disabled;
    c.idleWorkActive = false;
    c.developerMode = true;
    std::stringstream s;
    ASSERT_TRUE(ConfigurationJSON::write(c, s));
    UserConfiguration back;
    ASSERT_TRUE(ConfigurationJSON::read(back, s));
    EXPECT_EQ(back, c);
}

TEST(IlvoUserConfiguration, WriteToAStreamThatFailsReportsFailure) {
    std::ofstream closed; // never opened
    EXPECT_FALSE(ConfigurationJSON::write(UserConfiguration(), closed));
}

TEST(IlvoUserConfiguration, MultisampleCounts) {
    const std::pair<int32_t, uint32_t> cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 1}, {-1, 1}};
    for (auto [value, count] : cases) {
        EXPECT_EQ(UC::msaaSampleCountOf(static_cast<UC::Antialiasing>(value)), count) << value;
    }
    UserConfiguration c;
    c.antialiasing = UC::Antialiasing::MSAA4X;
    EXPECT_EQ(c.msaaSampleCount(), 4u);
}

TEST(IlvoUserConfiguration, GraphicsAPIResolution) {
    using API = UC::GraphicsAPI;
    EXPECT_FALSE(UC::isGraphicsAPISupported(API::Metal));
    EXPECT_TRUE(UC::isGraphicsAPISupported(API::D3D12));
    EXPECT_TRUE(UC::isGraphicsAPISupported(API::Automatic));

    const UC::Host windows{true, false}, wine{true, true}, posix{false, false};
    struct Case {
        API requested;
        UC::Host host;
        API expected;
    };
    const Case cases[] = {
        {API::Automatic, windows, API::D3D12}, {API::Automatic, wine, API::Vulkan},
        {API::Vulkan, windows, API::Vulkan},   {API::D3D12, wine, API::D3D12},
        {API::Automatic, posix, API::Vulkan},  {API::D3D12, posix, API::Vulkan},
        {API::Vulkan, posix, API::Vulkan},     {API::Metal, posix, API::Metal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UC::resolveGraphicsAPIFor(c.requested, c.host), c.expected)
            << static_cast<int>(c.requested) << " " << c.host.hasD3D12 << c.host.underWine;
    }

    // This build has no Direct3D 12 back end.
    EXPECT_EQ(UC::resolveGraphicsAPI(API::Automatic), API::Vulkan);
    EXPECT_EQ(UC::resolveGraphicsAPI(API::D3D12), API::Vulkan);
    EXPECT_EQ(UC::resolveGraphicsAPI(API::Vulkan), API::Vulkan);
    ASSERT_NE(UC::graphicsAPINote(API::D3D12), nullptr);
    EXPECT_NE(std::string(UC::graphicsAPINote(API::D3D12)).find("Vulkan is used"), std::string::npos);
    EXPECT_EQ(UC::graphicsAPINote(API::Vulkan), nullptr);
    EXPECT_EQ(UC::graphicsAPINote(API::Automatic), nullptr);
    EXPECT_STREQ(Ilvo::toString(API::Automatic), "Automatic");
}

TEST(IlvoApplicationPaths, DataFolderFollowsTheXdgRules) {
    using Ilvo::ApplicationPaths;
    ilvo_test::TempDir temp;
    {
        ilvo_test::ScopedEnv data("XDG_DATA_HOME", temp.path().c_str());
        EXPECT_EQ(ApplicationPaths::appDataPath("ilvo"), temp.path() / "ilvo");
    }
    {
        ilvo_test::ScopedEnv data("XDG_DATA_HOME", "relative/path");
        ilvo_test::ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(ApplicationPaths::appDataPath("ilvo"), std::filesystem::path("/home/someone/.local/share/ilvo"));
    }
    {
        ilvo_test::ScopedEnv data("XDG_DATA_HOME", "");
        ilvo_test::ScopedEnv home("HOME", "/home/other");
        EXPECT_EQ(ApplicationPaths::appDataPath("ilvo"), std::filesystem::path("/home/other/.local/share/ilvo"));
    }
}

TEST(IlvoApplicationPaths, FilesBelowTheDataFolder) {
    Ilvo::ApplicationPaths paths;
    EXPECT_TRUE(paths.isEmpty());
    paths.setDataPath("/data/ilvo");
    EXPECT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.gamesPath, std::filesystem::path("/data/ilvo/games"));
    EXPECT_EQ(paths.userConfigPath, std::filesystem::path("/data/ilvo/ilvo.json"));
    EXPECT_EQ(paths.imguiPath, std::filesystem::path("/data/ilvo/ilvo-imgui.ini"));
    EXPECT_EQ(paths.logPath, std::filesystem::path("/data/ilvo/ilvo.log"));
    paths.setDataPath({});
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_TRUE(paths.userConfigPath.empty());

    const Ilvo::ApplicationConfiguration app;
    EXPECT_EQ(app.appId, std::filesystem::path("ilvo"));
    EXPECT_TRUE(app.detectDataPath);
    EXPECT_FALSE(app.useConfigurationFile);
}

TEST(IlvoConfigurationFile, MissingThenSavedThenLoaded) {
    using Ilvo::ConfigurationFile;
    ilvo_test::TempDir temp;
    const auto path = temp.path() / "nested" / "ilvo" / "ilvo.json";
    UserConfiguration c;
    EXPECT_EQ(ConfigurationFile::load(path, c), ConfigurationFile::LoadResult::Missing);
    EXPECT_EQ(c, UserConfiguration());

    ASSERT_TRUE(ConfigurationFile::save(path, c));
    EXPECT_EQ(slurp(path), defaultFile);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".temp"));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".bak")); // nothing was there to keep

    c.refreshRateTarget = 75;
    ASSERT_TRUE(ConfigurationFile::save(path, c));
    UserConfiguration back;
    EXPECT_EQ(ConfigurationFile::load(path, back), ConfigurationFile::LoadResult::Loaded);
    EXPECT_EQ(back.refreshRateTarget, 75);
    // The file before the last save is kept beside it.
    EXPECT_EQ(slurp(path.string() + ".bak"), defaultFile);
}

TEST(IlvoConfigurationFile, AMissingFileLeavesTheSettingsAlone) {
    using Ilvo::ConfigurationFile;
    ilvo_test::TempDir temp;
    UserConfiguration c;
    c.refreshRateTarget = 90;
    EXPECT_EQ(ConfigurationFile::load(temp.path() / "ilvo.json", c), ConfigurationFile::LoadResult::Missing);
    EXPECT_EQ(c.refreshRateTarget, 90);
}

TEST(IlvoConfigurationFile, ABrokenFileFallsBackToTheKeptCopy) {
    using Ilvo::ConfigurationFile;
    ilvo_test::TempDir temp;
    const auto path = temp.path() / "ilvo.json";
    UserConfiguration c;
    c.refreshRateTarget = 75;
    ASSERT_TRUE(ConfigurationFile::save(path, c));
    c.refreshRateTarget = 90;
    ASSERT_TRUE(ConfigurationFile::save(path, c)); // ".bak" now holds 75
    const std::string broken = "{\"configuration\": ";
    spit(path, broken);

    UserConfiguration back;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConfigurationFile::load(path, back), ConfigurationFile::LoadResult::Loaded);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(back.refreshRateTarget, 75);
    EXPECT_NE(err.find("ilvo.json.bak"), std::string::npos) << err;
    EXPECT_NE(err.find("kept as " + path.string() + ".broken"), std::string::npos) << err;
    EXPECT_EQ(slurp(path.string() + ".broken"), broken);

    // The next saves never copy the unreadable file over the kept copy.
    const std::string kept = slurp(path.string() + ".bak");
    ASSERT_TRUE(ConfigurationFile::save(path, back));
    EXPECT_EQ(slurp(path.string() + ".bak"), kept);
    EXPECT_EQ(slurp(path.string() + ".broken"), broken);
    ASSERT_TRUE(ConfigurationFile::save(path, back));
    EXPECT_NE(slurp(path.string() + ".bak"), broken);
    EXPECT_EQ(slurp(path.string() + ".broken"), broken);
}

TEST(IlvoConfigurationFile, BrokenFileIsKeptBeforeItIsReplaced) {
    using Ilvo::ConfigurationFile;
    ilvo_test::TempDir temp;
    const auto path = temp.path() / "ilvo.json";
    const std::string broken = "{\"configuration\": {\"refreshRateTarget\": 90,, }";
    spit(path, broken);

    UserConfiguration c;
    c.developerMode = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConfigurationFile::load(path, c), ConfigurationFile::LoadResult::Invalid);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("JSON parsing error: "), std::string::npos);
    EXPECT_EQ(c, UserConfiguration());
    // Moved out of the way, byte for byte, at the first free name.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_EQ(slurp(path.string() + ".broken"), broken);

    ASSERT_TRUE(ConfigurationFile::save(path, c));
    EXPECT_EQ(slurp(path), defaultFile);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".bak")) << "nothing to back up";
    EXPECT_EQ(slurp(path.string() + ".broken"), broken);

    // What stands at ".broken" (an earlier unreadable file, or the user's) is never replaced.
    spit(path, broken + "again");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConfigurationFile::load(path, c), ConfigurationFile::LoadResult::Invalid);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(path.string() + ".broken.2"), std::string::npos);
    EXPECT_EQ(slurp(path.string() + ".broken"), broken);
    EXPECT_EQ(slurp(path.string() + ".broken.2"), broken + "again");
}

// What is not a file at the renderer's settings name (a FIFO, which would
// hold the renderer's start, a folder, a socket, a link to a device, to
// nothing or to itself) is never opened to be read: the settings stay as
// they are (or come from the kept copy), it is named, and it is left where
// it is; a save then fails and says why. A file the parser refuses tells
// only an excerpt of the token it met, however long.
TEST(IlvoConfigurationFile, WhatIsNotAFileIsNotReadAndAParseErrorIsShort) {
    using Ilvo::ConfigurationFile;
    for (const vesk::test::OddKind kind : vesk::test::odd_kinds) {
        for (const bool kept_copy : {false, true}) { // a good ".bak" beside it
            SCOPED_TRACE(std::string(vesk::test::odd_kind_name(kind)) + (kept_copy ? ", with the kept copy" : ""));
            ilvo_test::TempDir temp;
            const auto path = temp.path() / "ilvo.json";
            if (kept_copy) {
                UserConfiguration kept;
                kept.refreshRateTarget = 75;
                ASSERT_TRUE(ConfigurationFile::save(path, kept));
                std::filesystem::rename(path, path.string() + ".bak");
            }
            vesk::test::FifoWatch watch;
            ASSERT_TRUE(vesk::test::lay_odd_kind(kind, path, watch));
            UserConfiguration settings;
            settings.refreshRateTarget = 90;
            testing::internal::CaptureStderr();
            EXPECT_EQ(ConfigurationFile::load(path, settings),
                      kept_copy ? ConfigurationFile::LoadResult::Loaded : ConfigurationFile::LoadResult::Missing);
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(watch.waits(), 0);
            EXPECT_EQ(settings.refreshRateTarget, kept_copy ? 75 : 90);
            const std::string told = vesk::test::odd_kind_told(kind);
            EXPECT_NE(err.find(path.string() + " was not read: it " + told), std::string::npos) << err;
            EXPECT_TRUE(vesk::test::odd_kind_stands(kind, path));
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path.string() + ".broken")));

            testing::internal::CaptureStderr();
            EXPECT_FALSE(ConfigurationFile::save(path, settings));
            err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(watch.waits(), 0);
            EXPECT_NE(err.find("Could not write " + path.string() + ": it " + told), std::string::npos) << err;
            EXPECT_TRUE(vesk::test::odd_kind_stands(kind, path));
        }
    }
    ilvo_test::TempDir temp;
    const auto path = temp.path() / "ilvo.json";
    spit(path, "{\"configuration\": {\"refreshRateTarget\": \"" + std::string(1 << 20, 'x') + "\n\"}}");
    UserConfiguration settings;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConfigurationFile::load(path, settings), ConfigurationFile::LoadResult::Invalid);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("JSON parsing error: "), std::string::npos);
    EXPECT_LT(err.size(), 1000u) << err.substr(0, 2000);
}

// A save that fails leaves the old file whole, and the user's own file at the
// temporary name as it was: only the save's own temporary file goes.
TEST(IlvoConfigurationFile, FailedSaveLeavesTheOldFileWholeAndTheUsersFile) {
    using Ilvo::ConfigurationFile;
    struct Restore {
        ~Restore() { vesk::set_write_fault_for_testing({}); }
    } restore;
    for (const vesk::WriteStep step : {vesk::WriteStep::MakeTemp, vesk::WriteStep::PutInPlace}) {
        SCOPED_TRACE(static_cast<int>(step));
        ilvo_test::TempDir temp;
        const auto path = temp.path() / "ilvo.json";
        spit(path, defaultFile);
        spit(path.string() + ".temp", "my own words");
        vesk::set_write_fault_for_testing(
            [&](const std::filesystem::path& target, vesk::WriteStep s) { return target == path && s == step; });
        UserConfiguration c;
        c.refreshRateTarget = 120;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ConfigurationFile::save(path, c));
        const std::string err = testing::internal::GetCapturedStderr();
        vesk::set_write_fault_for_testing({});
        EXPECT_NE(err.find("Could not write"), std::string::npos);
        EXPECT_EQ(slurp(path), defaultFile);
        EXPECT_EQ(slurp(path.string() + ".temp"), "my own words");
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
            names.insert(entry.path().filename().string());
        }
        // The backup is made before the new file goes in place.
        std::set<std::string> expected = {"ilvo.json", "ilvo.json.temp"};
        if (step == vesk::WriteStep::PutInPlace) expected.insert("ilvo.json.bak");
        EXPECT_EQ(names, expected);
    }
}

} // namespace
