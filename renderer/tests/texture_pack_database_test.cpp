#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "temp_dir.h"
#include "texture_pack_support.h"
#include "textures/ilvo_file_system.h"
#include "textures/ilvo_replacement_database.h"

namespace Ilvo {
namespace {

using ilvo_test::TempDir;
using nlohmann::json;
using Op = ReplacementOperation;
using Shift = ReplacementShift;

ReplacementDatabase read(const std::string &text) { return json::parse(text).get<ReplacementDatabase>(); }

TEST(PackDatabase, ConfigurationDefaults) {
    struct Case {
        const char *text;
        ReplacementAutoPath autoPath;
        Op operation;
        Shift shift;
        uint32_t hashVersion;
    };
    const Case cases[] = {
        {"{}", ReplacementAutoPath::Ilvo, Op::Stream, Shift::Half, 5},
        {R"({"configuration":{}})", ReplacementAutoPath::Ilvo, Op::Stream, Shift::None, 1},
        {R"({"configuration":{"configurationVersion":2}})", ReplacementAutoPath::Ilvo, Op::Stream, Shift::None, 1},
        {R"({"configuration":{"configurationVersion":3}})", ReplacementAutoPath::Ilvo, Op::Stream, Shift::Half, 1},
        {R"({"configuration":{"autoPath":"rice","defaultOperation":"stall","defaultShift":"auto","hashVersion":4}})",
         ReplacementAutoPath::Rice, Op::Stall, Shift::Auto, 4},
        {R"({"configuration":{"autoPath":"RICE","defaultOperation":7,"defaultShift":null}})", ReplacementAutoPath::Ilvo,
         Op::Preload, Shift::None, 1},
    };
    for (const Case &c : cases) {
        const ReplacementDatabase db = read(c.text);
        EXPECT_EQ(db.configuration.autoPath, c.autoPath) << c.text;
        EXPECT_EQ(db.configuration.defaultOperation, c.operation) << c.text;
        EXPECT_EQ(db.configuration.defaultShift, c.shift) << c.text;
        EXPECT_EQ(db.configuration.hashVersion, c.hashVersion) << c.text;
        EXPECT_EQ(db.configuration.configurationVersion, 3u) << c.text;
    }
}

TEST(PackDatabase, EntriesHashesAndEnumTexts) {
    const ReplacementDatabase db = read(R"({"textures":[
        {"path":"a","hashes":{"ilvov1":"00ab"}},
        {"hashes":{"ilvov1":"1","ilvo":"2","rice":"r"},"operation":"sometimes","shift":"half"},
        {"path":"c"}]})");
    ASSERT_EQ(db.textures.size(), 3u);
    EXPECT_EQ(db.textures[0].hashes.ilvo, "00ab");
    EXPECT_EQ(db.textures[0].operation, Op::Auto);
    EXPECT_EQ(db.textures[1].hashes.ilvo, "2");
    EXPECT_EQ(db.textures[1].hashes.rice, "r");
    EXPECT_EQ(db.textures[1].operation, Op::Preload); // an unknown text is the first value, not Auto
    EXPECT_EQ(db.textures[1].shift, Shift::Half);
    EXPECT_EQ(db.textures[2].hashes.ilvo, "");
}

TEST(PackDatabase, WrongTypesThrow) {
    for (const char *text : {"[]", R"({"textures":{}})", R"({"textures":[1]})", R"({"configuration":[]})",
                             R"({"textures":[{"path":5}]})", R"({"configuration":{"hashVersion":"5"}})"}) {
        EXPECT_THROW(read(text), json::type_error) << text;
    }
}

TEST(PackDatabase, UnsignedFieldsOutOfRangeThrow) {
    for (const char *value : {"2.67e52", "-1", "4294967296", "-1e300", "4294967296.0", "18446744073709551615"}) {
        for (const char *key : {"hashVersion", "configurationVersion"}) {
            const std::string text = std::string(R"({"configuration":{")") + key + "\":" + value + "}}";
            EXPECT_THROW(read(text), json::type_error) << text;
        }
    }
    // The ends of the range, and a float within it, still read.
    EXPECT_EQ(read(R"({"configuration":{"hashVersion":4294967295}})").configuration.hashVersion, 4294967295u);
    EXPECT_EQ(read(R"({"configuration":{"hashVersion":0}})").configuration.hashVersion, 0u);
    EXPECT_EQ(read(R"({"configuration":{"hashVersion":4.0}})").configuration.hashVersion, 4u);
}

TEST(PackDatabase, WriterKeyOrderAndOmittedAuto) {
    ReplacementDatabase db = read(R"({"configuration":{}, "shiftFilters":[{"wildcard":"ui\\*.png"}],
        "textures":[{"path":"p","hashes":{"ilvo":"0a"},"shift":"none"}], "extraFiles":["x.txt"]})");
    EXPECT_EQ(db.shiftFilters[0].wildcard, "ui/*.png");
    EXPECT_EQ(db.shiftFilters[0].shift, Shift::Half);
    const std::string expected = R"({
    "configuration": {
        "autoPath": "ilvo",
        "configurationVersion": 3,
        "defaultOperation": "stream",
        "defaultShift": "none",
        "hashVersion": 1
    },
    "extraFiles": [
        "x.txt"
    ],
    "operationFilters": [],
    "shiftFilters": [
        {
            "shift": "half",
            "wildcard": "ui/*.png"
        }
    ],
    "textures": [
        {
            "hashes": {
                "ilvo": "0a",
                "rice": ""
            },
            "path": "p",
            "shift": "none"
        }
    ]
}
)";
    EXPECT_EQ(writeReplacementDatabase(db), expected);
    // And it reads back to the same text.
    EXPECT_EQ(writeReplacementDatabase(read(expected)), expected);
}

TEST(PackDatabase, HashIndexAndReplacements) {
    ReplacementDatabase db = read(R"({"textures":[{"path":"a","hashes":{"ilvo":"ff"}},{"path":"b","hashes":{"ilvo":"FF"}}]})");
    EXPECT_EQ(db.hashIndex.at(0xFF), 1u);
    EXPECT_EQ(db.getReplacement(0xFF).path, "b");
    EXPECT_EQ(db.getReplacement(0x1234).path, "");
    EXPECT_EQ(db.getReplacement(0x1234).operation, Op::Auto);
    ReplacementTexture changed;
    changed.path = "c";
    changed.hashes.ilvo = "00000000000000ff";
    EXPECT_EQ(db.addReplacement(changed), 1u);
    EXPECT_EQ(db.textures.size(), 2u);
    EXPECT_EQ(db.textures[1].path, "c");
    changed.hashes.ilvo = "10";
    EXPECT_EQ(db.addReplacement(changed), 2u);
    EXPECT_EQ(db.textures.size(), 3u);
}

TEST(PackDatabase, HashTexts) {
    EXPECT_EQ(ReplacementDatabase::hashToString(0xAB), "00000000000000ab");
    EXPECT_EQ(ReplacementDatabase::hashToString(0xFFFFFFFFFFFFFFFFull), "ffffffffffffffff");
    EXPECT_EQ(ReplacementDatabase::stringToHash("  0x1F"), 0x1Fu);
    EXPECT_EQ(ReplacementDatabase::stringToHash("abz9"), 0xABu);
    EXPECT_EQ(ReplacementDatabase::stringToHash("zz"), 0u);
    EXPECT_EQ(ReplacementDatabase::stringToHash("1ffffffffffffffff"), 0xFFFFFFFFFFFFFFFFull);
}

TEST(PackResolve, Wildcards) {
    struct Case {
        const char *text, *pattern;
        bool match;
    };
    const Case cases[] = {
        {"anything/at/all.png", "*", true}, {"x", "", false},  {"", "", true},     {"", "**", true},
        {"", "?", false},                   {"abc", "a?c", true}, {"ac", "a?c", false}, {"dir/x.png", "*.png", true},
        {"dir/x.dds", "*.png", false},      {"ui/x.png", "ui/*", true}, {"hud/x.png", "ui/*", false},
        {"a*c", "a*c", true},               {"aXbXc", "a*b*c", true}, {"ABC", "abc", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReplacementDatabase::wildcardMatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
    }
}

// Glob matching written from its definition: '?' one character, '*' any run.
bool naiveMatch(const std::string &text, size_t i, const std::string &pattern, size_t j) {
    if (j == pattern.size()) {
        return i == text.size();
    }
    if (pattern[j] == '*') {
        for (size_t k = i; k <= text.size(); k++) {
            if (naiveMatch(text, k, pattern, j + 1)) {
                return true;
            }
        }
        return false;
    }
    return i < text.size() && (pattern[j] == '?' || pattern[j] == text[i]) && naiveMatch(text, i + 1, pattern, j + 1);
}

// Every text over {a, b} and pattern over {a, b, ?, *} up to a length, and
// paths of the shapes packs use: the same answers as the definition.
TEST(PackResolve, WildcardsAgreeWithTheDefinition) {
    auto all = [](const std::string &alphabet, size_t longest) {
        std::vector<std::string> out{""};
        for (size_t start = 0, length = 1; length <= longest; length++) {
            const size_t end = out.size();
            for (size_t k = start; k < end; k++) {
                for (char c : alphabet) {
                    out.push_back(out[k] + c);
                }
            }
            start = end;
        }
        return out;
    };
    const std::vector<std::string> texts = all("ab", 6);
    const std::vector<std::string> patterns = all("ab?*", 5);
    size_t checked = 0;
    for (const std::string &text : texts) {
        for (const std::string &pattern : patterns) {
            ASSERT_EQ(ReplacementDatabase::wildcardMatch(text, pattern), naiveMatch(text, 0, pattern, 0))
                << text << " ~ " << pattern;
            checked++;
        }
    }
    EXPECT_EQ(checked, 127u * 1365u);
    const std::pair<const char *, const char *> paths[] = {
        {"ui/hud/radar_01.png", "ui/*/radar_??.png"}, {"ui/hud/radar_1.png", "ui/*/radar_??.png"},
        {"textures/a/b/c.dds", "*/b/*"},             {"textures/a/b/c.dds", "textures/*.png"},
        {"aaaaaaaaaaaaaaaaaaab", "*a*a*a*a*b"},      {"aaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*b"},
        {"mississippi", "m*iss*ppi"},                 {"mississippi", "m*iss*ppx"},
    };
    for (const auto &[text, pattern] : paths) {
        EXPECT_EQ(ReplacementDatabase::wildcardMatch(text, pattern), naiveMatch(text, 0, pattern, 0))
            << text << " ~ " << pattern;
    }
    // A '*' in the text is taken by a '*' of the pattern as that character.
    EXPECT_TRUE(ReplacementDatabase::wildcardMatch("a*c", "a*c"));
    EXPECT_FALSE(ReplacementDatabase::wildcardMatch("a*Xc", "a*c"));
}

// Long filters and paths would cost their product per match.
TEST(PackResolve, FiltersAndPathsPastTheLimitsTakePartInNoFilter) {
    const std::string longFilter = "ui/" + std::string(300, '?') + "*";
    ReplacementDatabase db = read(json{{"configuration", {{"defaultOperation", "stream"}}},
                                       {"operationFilters",
                                        {{{"wildcard", "*"}, {"operation", "stall"}},
                                         {{"wildcard", longFilter}, {"operation", "preload"}}}},
                                       {"textures",
                                        {{{"path", "ui/" + std::string(400, 'x')}, {"hashes", {{"ilvo", "aa"}}}},
                                         {{"path", std::string(1100, 'y')}, {"hashes", {{"ilvo", "bb"}}}},
                                         {{"path", "short"}, {"hashes", {{"ilvo", "cc"}}}}}}}
                                      .dump());
    // Within its limit the long filter would match the first path.
    EXPECT_TRUE(ReplacementDatabase::wildcardMatch("ui/" + std::string(400, 'x') + ".png", longFilter));
    TempDir dir;
    const auto archive = dir.path() / "p.zip";
    test::writeFile(archive, test::buildZip({{"ui/" + std::string(400, 'x') + ".png", "a"},
                                             {std::string(1100, 'y') + ".png", "b"},
                                             {"short.png", "c"}}));
    auto zip = FileSystemZip::create(archive, "");
    ASSERT_NE(zip, nullptr);
    ReplacementResolvedMap map;
    testing::internal::CaptureStderr();
    db.resolvePaths(*zip, 3, map);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(0xAA).operation, Op::Stall) << "the long filter is not applied";
    EXPECT_EQ(map.at(0xBB).operation, Op::Stream) << "a long path keeps the default";
    EXPECT_EQ(map.at(0xCC).operation, Op::Stall);
    // Each line names the pack by its path, and what it is about.
    const std::string longPath = std::string(1100, 'y') + ".png";
    EXPECT_EQ(messages, "Texture pack " + archive.string() +
                            ": 1 filter is longer than 256 bytes and is not applied: " + toldPackName(longFilter) +
                            " (304 bytes).\nTexture pack " + archive.string() +
                            ": 1 path is longer than 1024 bytes and takes part in no filter: " +
                            toldPackName(longPath) + " (1104 bytes).\n");
}

TEST(PackResolve, ExtensionRemoval) {
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a/B.DDS"), "a/B");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a/B.Png"), "a/B");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a/B.jpg"), "a/B.jpg");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("png"), "png");
}

TEST(PackResolve, FilterOrder) {
    ReplacementDatabase db = read(R"({"operationFilters":[{"wildcard":"*","operation":"preload"},
                                                          {"wildcard":"ui/*","operation":"stall"}]})");
    EXPECT_EQ(db.resolveOperation("ui/x.png", Op::Auto), Op::Stall);
    EXPECT_EQ(db.resolveOperation("hud/x.png", Op::Auto), Op::Preload);
    EXPECT_EQ(db.resolveOperation("ui/x.png", Op::Stream), Op::Stream);
    EXPECT_EQ(db.resolveShift("ui/x.png", Shift::Auto), Shift::Half);
}

class PackResolveFolder : public ::testing::Test {
protected:
    void file(const std::string &relative) { test::writeFile(root / relative, "x"); }
    ReplacementResolvedMap resolve(const ReplacementDatabase &db, std::unordered_set<std::string> *preload = nullptr) {
        FileSystemDirectory folder(root);
        ReplacementResolvedMap map;
        db.resolvePaths(folder, 7, map, preload);
        return map;
    }
    TempDir dir;
    std::filesystem::path root = dir.path() / "pack";
};

TEST_F(PackResolveFolder, IlvoNamesAreLowerCaseKeysBeforeTheFirstDot) {
    file("0123456789ABCDEF.dds");
    file("x/00000000000000aa.extra.PNG");
    file("00000000000000bb.dds.txt");
    file("00000000000000cc.jpg");
    const auto map = resolve(read(R"({"textures":[
        {"hashes":{"ilvo":"0123456789abcdef"}}, {"hashes":{"ilvo":"0123456789ABCDEF"}},
        {"hashes":{"ilvo":"00000000000000aa"}}, {"hashes":{"ilvo":"00000000000000bb"}},
        {"hashes":{"ilvo":"00000000000000cc"}}]})"));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(0x0123456789ABCDEFull).relativePath, "0123456789ABCDEF.dds");
    EXPECT_EQ(map.at(0x0123456789ABCDEFull).directoryIndex, 7u);
    EXPECT_EQ(map.at(0xAA).relativePath, "x/00000000000000aa.extra.PNG");
}

TEST_F(PackResolveFolder, RiceKeys) {
    file("GAME#1A2B3C4D#0#2_all.png");
    file("NOUNDERSCORE#12345678#0.png");
    const auto map = resolve(read(R"({"configuration":{"autoPath":"rice"},"textures":[
        {"hashes":{"rice":"1a2b3c4d#0#2"}}, {"hashes":{"rice":"12345678#0"}}]})"));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(0).relativePath, "GAME#1A2B3C4D#0#2_all.png"); // no ilvo hash: hash 0
}

TEST_F(PackResolveFolder, ExplicitPathsPreferDdsAndNeverFallBack) {
    file("textures/a.dds");
    file("textures/b.png");
    file("0000000000000003.png");
    const auto map = resolve(read(R"({"textures":[
        {"path":"textures/a.png","hashes":{"ilvo":"1"}},
        {"path":"textures\\b","hashes":{"ilvo":"2"}},
        {"path":"textures/none","hashes":{"ilvo":"0000000000000003"}},
        {"path":"../escape","hashes":{"ilvo":"4"}}]})"));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(1).relativePath, "textures/a.dds");
    EXPECT_EQ(map.at(2).relativePath, "textures/b.png");
}

TEST_F(PackResolveFolder, FirstResolvedEntryWinsAndPreloadsAreCollected) {
    file("ui/one.png");
    file("hud/two.png");
    std::unordered_set<std::string> preload;
    const auto map = resolve(read(R"({"operationFilters":[{"wildcard":"*","operation":"preload"},
                                                          {"wildcard":"ui/*","operation":"stall"}],
        "textures":[{"path":"missing","hashes":{"ilvo":"5"}}, {"path":"ui/one","hashes":{"ilvo":"5"}},
                    {"path":"hud/two","hashes":{"ilvo":"5"}}, {"path":"hud/two","hashes":{"ilvo":"6"}},
                    {"path":"hud/two","hashes":{"ilvo":"7"},"operation":"stream"}]})"),
                             &preload);
    EXPECT_EQ(map.at(5).relativePath, "ui/one.png");
    EXPECT_EQ(map.at(5).operation, Op::Stall);
    EXPECT_EQ(map.at(5).originalOperation, Op::Auto);
    EXPECT_EQ(map.at(6).operation, Op::Preload);
    EXPECT_EQ(map.at(7).operation, Op::Stream);
    EXPECT_EQ(preload, (std::unordered_set<std::string>{"hud/two.png"}));
}

TEST_F(PackResolveFolder, ResolveOperationsAfterADefaultChange) {
    file("a.png");
    ReplacementDatabase db = read(R"({"textures":[{"path":"a","hashes":{"ilvo":"1"}}]})");
    auto map = resolve(db);
    EXPECT_EQ(map.at(1).operation, Op::Stream);
    db.configuration.defaultOperation = Op::Stall;
    db.configuration.defaultShift = Shift::None;
    db.resolveOperations(map);
    db.resolveShifts(map);
    EXPECT_EQ(map.at(1).operation, Op::Stall);
    EXPECT_EQ(map.at(1).shift, Shift::None);
}

TEST(PackResolveZip, ZipPacksResolveToo) {
    TempDir dir;
    test::writeFile(dir.path() / "p.zip", test::buildZip({{"t\\00000000000000aa.dds", "x"}, {"t/b.png", "y", 8}}));
    auto zip = FileSystemZip::create(dir.path() / "p.zip", "");
    ASSERT_NE(zip, nullptr);
    ReplacementResolvedMap map;
    read(R"({"textures":[{"hashes":{"ilvo":"00000000000000aa"}},{"path":"t/b","hashes":{"ilvo":"bb"}}]})")
        .resolvePaths(*zip, 0, map);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(0xAA).relativePath, "t/00000000000000aa.dds");
    EXPECT_EQ(map.at(0xBB).relativePath, "t/b.png");
}

} // namespace
} // namespace Ilvo
