#include "fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "framework/ui_base_styles.h"
#include "framework/ui_program.h"
#include "framework/ui_theme.h"
#include "framework/ui_typography.h"

using namespace veskui;
namespace fs = std::filesystem;

namespace {

std::optional<Color> parse(const std::string& text) {
    PropertyParserColorHack parser;
    Rml::Property p(7, Rml::Unit::NUMBER);
    if (!parser.ParseValue(p, text, {})) {
        // A failed parse leaves the property as it was.
        EXPECT_EQ(p.unit, Rml::Unit::NUMBER) << text;
        EXPECT_EQ(p.value.Get<int>(), 7) << text;
        return std::nullopt;
    }
    EXPECT_EQ(p.unit, Rml::Unit::COLOUR);
    Rml::Colourb c = p.value.Get<Rml::Colourb>();
    return Color{c.red, c.green, c.blue, c.alpha};
}

TEST(ThemeColours, TableNamesAndDefaults) {
    // Independent spot checks of the default table.
    struct Row {
        uint32_t index;
        const char* name;
        Color value;
    };
    const Row rows[] = {
        {0, "Background1", {2, 7, 18, 255}},     {4, "ModalOverlay", {2, 7, 18, 229}},   {10, "TextInactive", {255, 255, 255, 153}},
        {16, "Primary", {29, 93, 226, 255}},     {22, "PrimaryA50", {29, 93, 226, 128}}, {25, "SecondaryL", {255, 215, 148, 255}},
        {42, "DangerD", {163, 16, 0, 255}},      {56, "Border", {255, 255, 255, 51}},   {63, "ElevatedBorderHard", {182, 194, 221, 255}},
        {64, "Transparent", {0, 0, 0, 0}},       {72, "AA80", {51, 51, 255, 204}},      {79, "BW05", {13, 13, 13, 255}},
        {85, "Player1", {0, 185, 253, 255}},     {92, "Player8", {255, 186, 118, 255}},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(get_theme_color_name(ThemeColor(row.index)), row.name);
        EXPECT_EQ(get_theme_color(ThemeColor(row.index)), row.value) << row.name;
    }
    EXPECT_EQ(static_cast<uint32_t>(ThemeColor::Secondary), 24u);
    EXPECT_EQ(static_cast<uint32_t>(ThemeColor::Success), 48u);
    EXPECT_EQ(static_cast<uint32_t>(ThemeColor::White), 73u);
    EXPECT_STREQ(get_theme_color_name(ThemeColor(93)), "");
    EXPECT_EQ(get_theme_color(ThemeColor(93)), Color{});
    set_theme_color(ThemeColor(93), {1, 2, 3, 4});  // ignored
    EXPECT_EQ(get_theme_color(ThemeColor(93)), Color{});
    EXPECT_EQ(theme_border_width, 1.1f);
}

TEST(ThemeTypography, PresetsAndBodyRule) {
    EXPECT_EQ(get_typography(Typography{5}).letter_spacing, 2.8f);
    EXPECT_EQ(get_typography(Typography{0}).font_size, 68.0f);
    EXPECT_EQ(get_typography(Typography{9}).font_weight, 400u);  // past the table: body text
    register_primary_font("Exo2.ttf", "Exo 2");
    EXPECT_EQ(get_primary_font_file(), "Exo2.ttf");
    const std::string& text = make_base_body_style();
    const std::string body =
        "body {\n  width: 100%;\n  height: 100%;\n  color: Text;\n  font-size: 20dp;\n  letter-spacing: 0dp;\n  line-height: 20dp;\n"
        "  font-style: normal;\n  font-weight: 400;\n  font-family: \"Exo 2\";\n}\n\n";
    ASSERT_GE(text.size(), body.size());
    EXPECT_EQ(text.substr(0, body.size()), body);
    const std::string first = "*, *:before, *:after {\n  box-sizing: border-box;\n}\n";
    EXPECT_EQ(text.substr(body.size(), first.size()), first);
    // Fixed at its first use.
    register_primary_font("Other.ttf", "Other");
    EXPECT_EQ(&make_base_body_style(), &text);
    EXPECT_EQ(make_base_body_style().find("Other"), std::string::npos);
    register_primary_font("Exo2.ttf", "Exo 2");
}

TEST(ThemeColourParser, Cases) {
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {"Primary", Color{29, 93, 226, 255}},
        {"primary", Color{29, 93, 226, 255}},
        {"PRIMARY", Color{29, 93, 226, 255}},
        {"PrimaryA50", Color{29, 93, 226, 128}},
        {"rgba(255, 0, 0, 0.5)", Color{255, 0, 0, 127}},
        {"rgb(100%, 0%, 50%)", Color{255, 0, 127, 255}},
        {"rgba(255, 0, 0)", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(300, -5, 20)", Color{255, 0, 20, 255}},
        {"rgb 1, 2, 3", std::nullopt},
        {"rgb(1, 2, 3", Color{1, 2, 3, 255}},
        {"rgba(0, 0, 0, 50%)", Color{0, 0, 0, 127}},
        {"#0F8", Color{0, 255, 136, 255}},
        {"#f80", Color{255, 136, 0, 255}},
        {"#f808", Color{255, 136, 0, 136}},
        {"#12345678", Color{0x12, 0x34, 0x56, 0x78}},
        {"#123456", Color{0x12, 0x34, 0x56, 255}},
        {"#12345", std::nullopt},
        {"#12", std::nullopt},
        {"#gg0000", std::nullopt},
        {"", std::nullopt},
        {"bluish", std::nullopt},
        {"whitesmoke", Color{245, 245, 245, 255}},
        {"Grey", Color{128, 128, 128, 255}},
        {"transparent", Color{0, 0, 0, 0}},
        {"white", Color{255, 255, 255, 255}},  // the theme's White, same value
        {"player3", Color{253, 194, 0, 255}},
    };
    for (const Case& c : cases) {
        std::optional<Color> got = parse(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.text;
        }
    }
}

class ThemeUiTest : public fwtest::UiTest {};

TEST_F(ThemeUiTest, InstalledParserServesRcssAndKeepsStartUpValues) {
    Color saved = get_theme_color(ThemeColor::Danger);
    install_color_parser();
    set_theme_color(ThemeColor::Danger, {1, 2, 3, 4});
    Rml::PropertyDictionary dict;
    ASSERT_TRUE(Rml::StyleSheetProperties::ParsePropertyDeclaration(dict, "background-color", "danger"));
    Rml::Colourb c = dict.GetProperty(Rml::PropertyId::BackgroundColor)->value.Get<Rml::Colourb>();
    EXPECT_EQ(c, Rml::Colourb(255, 53, 31, 255));  // the value at installation
    EXPECT_FALSE(Rml::StyleSheetProperties::ParsePropertyDeclaration(dict, "color", "bluish"));
    ASSERT_TRUE(Rml::StyleSheetProperties::ParsePropertyDeclaration(dict, "color", "rgba(0, 0, 255, 0.5)"));
    EXPECT_EQ(dict.GetProperty(Rml::PropertyId::Color)->value.Get<Rml::Colourb>(), Rml::Colourb(0, 0, 255, 127));

    // Style setters and the colour element read the table when they run.
    Style style;
    style.set_color(ThemeColor::Danger);
    EXPECT_EQ(style.get_properties().at(Rml::PropertyId::Color).value.Get<Rml::Colourb>(), Rml::Colourb(1, 2, 3, 4));
    set_theme_color(ThemeColor::Danger, saved);
}

TEST_F(ThemeUiTest, ColourElementTakesAThemeColourByAttributeName) {
    register_color_element();
    Rml::ElementDocument* doc = engine->CreateDocument("body");
    struct Case {
        const char* attribute;
        std::optional<Rml::Colourb> colour;
    };
    const Case cases[] = {
        {"success", Rml::Colourb(40, 238, 32, 255)}, {"primary", Rml::Colourb(29, 93, 226, 255)},
        {"danger", Rml::Colourb(255, 53, 31, 255)},  {"warning", Rml::Colourb(255, 254, 0, 255)},
        {"secondary", Rml::Colourb(247, 158, 8, 255)}, {"Success", std::nullopt},
        {"info", std::nullopt},
    };
    for (const Case& c : cases) {
        Rml::ElementPtr made = doc->CreateElement("vesk-color");
        ASSERT_NE(dynamic_cast<ElementColor*>(made.get()), nullptr);
        EXPECT_EQ(made->GetLocalProperty(Rml::PropertyId::Display)->value.Get<int>(), static_cast<int>(Rml::Style::Display::Inline));
        made->SetAttribute(c.attribute, std::string("whatever"));
        const Rml::Property* colour = made->GetLocalProperty(Rml::PropertyId::Color);
        ASSERT_EQ(colour != nullptr, c.colour.has_value()) << c.attribute;
        if (colour) {
            EXPECT_EQ(colour->value.Get<Rml::Colourb>(), *c.colour) << c.attribute;
        }
    }
}

TEST_F(ThemeUiTest, EveryDocumentGetsTheBaseStylesAfterItsOwn) {
    register_primary_font("Exo2.ttf", "Exo 2");
    install_color_parser();
    fs::path rcss = fs::temp_directory_path() / ("vesk_theme_" + std::to_string(getpid()) + ".rcss");
    {
        std::ofstream out(rcss);
        out << "div.own { color: Danger; }\n";
    }
    load_stylesheets(rcss.string());
    fs::remove(rcss);
    Rml::SharedStyleSheetContainer base = get_base_style_sheet_container();
    ASSERT_TRUE(base);
    // One rule per selector: the body rule, 36 fixed ones, then the program's.
    ASSERT_EQ(base->GetNumRules(), 38u);
    EXPECT_EQ(base->GetRules().back().properties.GetProperty(Rml::PropertyId::Color)->value.Get<Rml::Colourb>(),
              Rml::Colourb(255, 53, 31, 255));

    // Without a sheet of its own.
    Rml::ElementDocument* plain = engine->CreateDocument("body");
    ASSERT_TRUE(plain->GetStyleSheetContainer());
    EXPECT_EQ(plain->GetStyleSheetContainer()->GetNumRules(), 38u);
    plain->UpdateDocument();
    EXPECT_EQ(plain->GetComputedValues().color, Rml::Colourb(242, 242, 242, 255));  // body: Text

    // With one: its rules first, then the base ones.
    Rml::ElementDocument* own = engine->CreateDocument("body");
    auto sheet = std::make_shared<Rml::StyleSheetContainer>();
    sheet->LoadStyleSheetFromString("p { color: red; }");
    own->SetStyleSheetContainer(sheet);
    InitializeBaseRcssPlugin().OnDocumentLoad(own);
    ASSERT_EQ(own->GetStyleSheetContainer()->GetNumRules(), 39u);
    EXPECT_EQ(own->GetStyleSheetContainer()->GetRules().front().properties.GetProperty(Rml::PropertyId::Color)->value.Get<Rml::Colourb>(),
              Rml::Colourb(255, 0, 0, 255));

    // A missing program file leaves the base styles alone; the plug-in is
    // registered once.
    load_stylesheets((fs::temp_directory_path() / "vesk_no_such.rcss").string());
    EXPECT_EQ(get_base_style_sheet_container()->GetNumRules(), 37u);
    size_t registered = 0;
    for (Rml::Plugin* p : Rml::GetPlugins()) {
        registered += dynamic_cast<InitializeBaseRcssPlugin*>(p) != nullptr;
    }
    EXPECT_EQ(registered, 1u);
}

// Runs a test body in a fresh temporary working folder.
class WorkingFolder {
public:
    WorkingFolder() {
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("vesk_app_folder_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~WorkingFolder() {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    fs::path previous;
    fs::path folder;
};

class EnvVar {
public:
    EnvVar(const char* name_, const char* value) : name(name_) {
        if (const char* old = std::getenv(name)) saved = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (saved) setenv(name, saved->c_str(), 1);
        else unsetenv(name);
    }
    const char* name;
    std::optional<std::string> saved;
};

TEST(ProgramIdentity, UnsetNamesThrowWithTheirTexts) {
    // Whatever other tests set, an empty value reads as unset.
    programconfig::set_program_name("");
    programconfig::set_program_id("");
    try {
        programconfig::get_program_name();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Program name has not been set. Run veskui::programconfig::set_program_name(...) first.");
    }
    try {
        programconfig::get_program_id();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Program ID has not been set. Run veskui::programconfig::set_program_id(...) first.");
    }
    EXPECT_THROW(get_app_folder_path(), std::runtime_error);  // no portable.txt here, so the id is needed
}

TEST(ProgramIdentity, PortableTxtAsFileElseDataFolderPlusId) {
    WorkingFolder work;
    EnvVar xdg("XDG_DATA_HOME", "/data/xdg");
    programconfig::set_program_id("vdvesk");
    EXPECT_EQ(get_app_folder_path(), fs::path("/data/xdg/vdvesk"));
    programconfig::set_program_id("v\xc3\xa4sk");  // UTF-8 passes through
    EXPECT_EQ(get_app_folder_path(), fs::path("/data/xdg/v\xc3\xa4sk"));
    programconfig::set_program_id("vdvesk");

    // Only a file (or a link to one) marks a portable start; anything else of
    // that name is left alone, and the user is told why the start is not portable.
    struct Case {
        const char* what;
        std::function<void()> make;
        bool portable;
        const char* told = ""; // what the message says it is
    };
    const Case cases[] = {
        {"a file", [] { std::ofstream("portable.txt") << "ignored"; }, true},
        {"an empty file", [] { std::ofstream("portable.txt"); }, true},
        {"a link to a file",
         [] {
             std::ofstream("marker") << "x";
             fs::create_symlink("marker", "portable.txt");
         },
         true},
        {"a folder", [] { fs::create_directory("portable.txt"); }, false, "is a folder, not a file"},
        {"a pipe", [] { ASSERT_EQ(mkfifo("portable.txt", 0644), 0); }, false, "is a FIFO, not a file"},
        {"a link to a folder",
         [] {
             fs::create_directory("folder");
             fs::create_symlink("folder", "portable.txt");
         },
         false, "is a link to a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        testing::internal::CaptureStderr();
        fs::path folder;
        EXPECT_NO_THROW(folder = get_app_folder_path());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(folder, c.portable ? fs::current_path() : fs::path("/data/xdg/vdvesk"));
        if (c.portable) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(std::string("portable.txt in the working folder ") + c.told + "; the settings"),
                      std::string::npos)
                << said;
        }
        for (const char* name : {"portable.txt", "marker", "folder"}) {
            fs::remove(name);
        }
    }
    EXPECT_EQ(get_app_folder_path(), fs::path("/data/xdg/vdvesk"));
    EXPECT_FALSE(fs::exists("/data/xdg/vdvesk"));  // computed, never created
}

// Without an absolute XDG_DATA_HOME the data folder is under HOME, and only
// an absolute HOME: a relative one would follow the working folder.
TEST(ProgramIdentity, OnlyAnAbsoluteHomeGivesADataFolder) {
    WorkingFolder work;
    programconfig::set_program_id("vdvesk");
    struct Case {
        const char* xdg;
        const char* home;
        fs::path folder;
    };
    const Case cases[] = {
        {nullptr, "/home/someone", "/home/someone/.local/share/vdvesk"},
        {"relative/xdg", "/home/someone", "/home/someone/.local/share/vdvesk"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {nullptr, "relative/home", ""},
        {nullptr, ".", ""},
        {"relative/xdg", "home", ""},
        {"/data/xdg", "relative/home", "/data/xdg/vdvesk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(get_app_folder_path(), c.folder);
    }
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST(ProgramIdentity, APortableTxtThatCannotBeReadIsNotPortableAndSaysSoOnce) {
    WorkingFolder work;
    EnvVar xdg("XDG_DATA_HOME", "/data/xdg");
    programconfig::set_program_id("vdvesk");
    fs::create_symlink("portable.txt", "portable.txt"); // a link to itself: its status cannot be read
    testing::internal::CaptureStderr();
    fs::path folder;
    EXPECT_NO_THROW(folder = get_app_folder_path());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(folder, fs::path("/data/xdg/vdvesk"));
    const size_t first = said.find("portable.txt in the working folder cannot be read");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("portable.txt", first + 1), std::string::npos) << said;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("portable.txt")));
}

TEST(ProgramIdentity, AssetPathsAreRelativeWhenNoAssetsFolderIsFound) {
    WorkingFolder work;
    EnvVar assets("VDVESK_ASSETS", nullptr);
    if (!find_asset_folder(current_asset_search_inputs()).folder.empty()) GTEST_SKIP() << "an installed assets folder";
    EXPECT_EQ(get_asset_path("vesk.rcss"), fs::path("assets") / "vesk.rcss");
    EXPECT_EQ(get_asset_path("icons/X.svg"), fs::path("assets") / "icons/X.svg");
    EXPECT_TRUE(get_asset_path("icons/X.svg").is_relative());
}

class ScriptedDialogs : public FileDialogsBackend {
public:
    std::optional<fs::path> open_one() override { return one; }
    std::optional<std::vector<fs::path>> open_many() override { return many; }
    std::optional<fs::path> one;
    std::optional<std::vector<fs::path>> many;
};

TEST(FileDialogs, CancelAndChoiceCallBackOnce) {
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* script = scripted.get();
    auto previous = set_file_dialogs_backend(std::move(scripted));

    int calls = 0;
    open_file_dialog([&](bool ok, fs::path path) {
        ++calls;
        EXPECT_FALSE(ok);
        EXPECT_TRUE(path.empty());
    });
    open_file_dialog_multiple([&](bool ok, std::vector<fs::path> paths) {
        ++calls;
        EXPECT_FALSE(ok);
        EXPECT_TRUE(paths.empty());
    });
    EXPECT_EQ(calls, 2);

    script->one = fs::path("/roms/game.z64");
    script->many = std::vector<fs::path>{"/mods/a.vkm", "/mods/b.vkm"};
    open_file_dialog([&](bool ok, fs::path path) {
        ++calls;
        EXPECT_TRUE(ok);
        EXPECT_EQ(path, fs::path("/roms/game.z64"));
    });
    open_file_dialog_multiple([&](bool ok, std::vector<fs::path> paths) {
        ++calls;
        EXPECT_TRUE(ok);
        EXPECT_EQ(paths, (std::vector<fs::path>{"/mods/a.vkm", "/mods/b.vkm"}));
    });
    EXPECT_EQ(calls, 4);
    set_file_dialogs_backend(std::move(previous));
}

} // namespace
