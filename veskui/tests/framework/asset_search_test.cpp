// Where the program finds its assets folder: the search over given inputs,
// and the inputs this process gives it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/ui_program.h"

namespace {

namespace fs = std::filesystem;
using veskui::AssetSearchInputs;
using veskui::find_asset_folder;

class TempTree {
public:
    TempTree() {
        root = fs::temp_directory_path() / ("vesk_asset_search_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~TempTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A folder, with the style sheet in it when asked.
    fs::path folder(const std::string& name, bool with_sheet) {
        const fs::path f = root / name;
        fs::create_directories(f);
        if (with_sheet) std::ofstream(f / "vesk.rcss") << "body { }";
        return f;
    }
    fs::path root;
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

class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& f) : previous(fs::current_path()) { fs::current_path(f); }
    ~WorkingFolder() { fs::current_path(previous); }
    fs::path previous;
};

// The five places, laid out as a user's machine would have them.
struct Places {
    fs::path env, beside, relocated, installed, working;
    AssetSearchInputs inputs;
};

Places make_places(TempTree& tree, const std::string& holding) {
    const auto has = [&](char c) { return holding.find(c) != std::string::npos; };
    Places p;
    p.env = tree.folder("dev/assets", has('E'));
    p.beside = tree.folder("moved/bin/assets", has('B'));
    p.relocated = tree.folder("moved/share/vdvesk/assets", has('R'));
    p.installed = tree.folder("usr/share/vdvesk/assets", has('I'));
    p.working = tree.folder("home/assets", has('W'));
    p.inputs.env_folder = p.env;
    p.inputs.program_file = tree.root / "moved/bin/vdvesk";
    p.inputs.installed_from_program = "../share/vdvesk/assets";
    p.inputs.installed_folder = p.installed;
    p.inputs.working_folder = tree.root / "home";
    return p;
}

TEST(AssetSearch, TheFirstFolderHoldingTheStyleSheetWins) {
    struct Row {
        const char* holding;  // which places hold vesk.rcss
        char winner;          // 0: none
    };
    const Row rows[] = {
        {"EBRIW", 'E'}, {"BRIW", 'B'}, {"RIW", 'R'}, {"IW", 'I'}, {"W", 'W'}, {"", 0},
        {"E", 'E'},     {"BW", 'B'},   {"RW", 'R'},  {"I", 'I'},
    };
    for (const Row& row : rows) {
        TempTree tree;
        const Places p = make_places(tree, row.holding);
        const fs::path expected = row.winner == 'E'   ? p.env
                                  : row.winner == 'B' ? p.beside
                                  : row.winner == 'R' ? p.relocated
                                  : row.winner == 'I' ? p.installed
                                  : row.winner == 'W' ? p.working
                                                      : fs::path();
        const veskui::AssetSearchResult r = find_asset_folder(p.inputs);
        EXPECT_EQ(r.folder, expected) << "holding " << row.holding;
        const std::vector<fs::path> order = {p.env, p.beside, p.relocated, p.installed, p.working};
        EXPECT_EQ(r.looked_in, order) << "holding " << row.holding;
    }
}

TEST(AssetSearch, AFolderWithoutTheStyleSheetFileDoesNotCount) {
    TempTree tree;
    Places p = make_places(tree, "W");
    fs::create_directories(p.env / "vesk.rcss");  // a folder of that name
    std::ofstream(p.beside / "Exo2.ttf") << "font";  // fonts without the sheet
    p.inputs.env_folder = tree.root / "nowhere";     // named, but not there
    const veskui::AssetSearchResult r = find_asset_folder(p.inputs);
    EXPECT_EQ(r.folder, p.working);
    EXPECT_EQ(r.looked_in.front(), tree.root / "nowhere");
}

TEST(AssetSearch, UnknownInputsAreSkippedAndEachFolderIsListedOnce) {
    TempTree tree;
    Places p = make_places(tree, "");
    p.inputs.env_folder.clear();
    p.inputs.program_file.clear();
    p.inputs.installed_folder = p.working;  // the same folder twice
    EXPECT_EQ(find_asset_folder(p.inputs).looked_in, (std::vector<fs::path>{p.working}));

    // No working folder (it was removed): the relative folder, as before.
    p.inputs.working_folder.clear();
    p.inputs.installed_folder.clear();
    EXPECT_EQ(find_asset_folder(p.inputs).looked_in, (std::vector<fs::path>{"assets"}));

    // A relative variable names a folder under the working folder; a
    // trailing separator names the same folder.
    Places q = make_places(tree, "E");
    q.inputs.env_folder = "../dev/assets/";
    const veskui::AssetSearchResult r = find_asset_folder(q.inputs);
    EXPECT_EQ(r.folder, q.env);
}

TEST(AssetSearch, TheMessageNamesEveryFolderLookedIn) {
    TempTree tree;
    const Places p = make_places(tree, "");
    const veskui::AssetSearchResult r = find_asset_folder(p.inputs);
    ASSERT_TRUE(r.folder.empty());
    const std::string text = veskui::missing_assets_message(r);
    size_t at = 0;
    for (const fs::path& f : {p.env, p.beside, p.relocated, p.installed, p.working}) {
        const size_t found = text.find("\n  " + f.string() + "\n", at);
        EXPECT_NE(found, std::string::npos) << f << " in\n" << text;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_NE(text.find("vesk.rcss"), std::string::npos) << text;
    EXPECT_NE(text.find("VDVESK_ASSETS"), std::string::npos) << text;
}

TEST(AssetSearch, TheProcessGivesItsVariableProgramFileAndFolders) {
    TempTree tree;
    const fs::path dev = tree.folder("dev", true);
    EnvVar env("VDVESK_ASSETS", dev.c_str());
    WorkingFolder work(tree.root);
    const AssetSearchInputs in = veskui::current_asset_search_inputs();
    EXPECT_EQ(in.env_folder, dev);
    EXPECT_EQ(in.program_file.filename(), "veskui_tests");
    EXPECT_TRUE(in.program_file.is_absolute());
    EXPECT_EQ(in.installed_from_program, fs::path("../share/vdvesk/assets"));
    EXPECT_TRUE(in.installed_folder.is_absolute());
    EXPECT_EQ(in.installed_folder.lexically_relative(in.installed_folder.parent_path().parent_path().parent_path()),
              fs::path("share/vdvesk/assets"));
    EXPECT_EQ(in.working_folder, fs::current_path());

    EXPECT_EQ(veskui::get_asset_path("icons/X.svg"), dev / "icons/X.svg");
    EXPECT_EQ(veskui::get_asset_path(""), dev / "");
}

TEST(AssetSearch, AssetPathsFallBackToTheWorkingFolder) {
    TempTree tree;
    EnvVar env("VDVESK_ASSETS", nullptr);
    WorkingFolder work(tree.root);
    const veskui::AssetSearchResult none = find_asset_folder(veskui::current_asset_search_inputs());
    if (!none.folder.empty()) GTEST_SKIP() << "this machine has an installed assets folder: " << none.folder;
    EXPECT_EQ(veskui::get_asset_path("vesk.rcss"), fs::path("assets") / "vesk.rcss");

    tree.folder("assets", true);
    EXPECT_EQ(veskui::get_asset_path("vesk.rcss"), tree.root / "assets" / "vesk.rcss");
}

}  // namespace
