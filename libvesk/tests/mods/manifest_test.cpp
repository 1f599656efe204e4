#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vesk/config/config.h"
#include "vesk/mods/manifest.h"

using json = nlohmann::json;
using namespace vesk::mods;
using vesk::config::Config;
using vesk::config::OptionKind;
using vesk::config::OptionValue;

namespace {

json base_manifest() {
    return json::parse(R"({
        "game_id": "vd",
        "id": "good_mod",
        "display_name": "Good Mod",
        "version": "1.2.3",
        "authors": ["Someone"],
        "minimum_vesk_version": "0.1.0"
    })");
}

std::vector<char> bytes_of(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

ModOpenStatus parse(const json& manifest, std::string& detail, Config* config = nullptr,
                    ModDescriptor* out = nullptr) {
    ModDescriptor descriptor;
    ModOpenStatus status = parse_descriptor(descriptor, bytes_of(manifest.dump()), detail, config);
    if (out) {
        *out = std::move(descriptor);
    }
    return status;
}

json with_options(json options) {
    json manifest = base_manifest();
    manifest["config_schema"] = {{"options", std::move(options)}};
    return manifest;
}

} // namespace

TEST(ModManifest, TextsThatAreNotManifestsSayWhere) {
    struct Case {
        const char* text;
        ModOpenStatus status;
        const char* detail_start; // the place counted by hand
    };
    const Case cases[] = {
        {"", ModOpenStatus::ManifestUnparsable, "at line 1, column 1: "},
        {R"({"id": "x"} // comment)", ModOpenStatus::ManifestUnparsable, "at line 1, column 13: "},
        {R"({"id": /* c */ "x"})", ModOpenStatus::ManifestUnparsable, "at line 1, column 8: "},
        {R"({"id": "x")", ModOpenStatus::ManifestUnparsable, "at line 1, column 11: "},
        {"{\n  \"id\": \"x\",\n}", ModOpenStatus::ManifestUnparsable, "at line 3, column 1: "},
        {"[]", ModOpenStatus::ManifestSchemaInvalid, "the top level is of type array, not an object"},
        {"3", ModOpenStatus::ManifestSchemaInvalid, "the top level is of type number, not an object"},
    };
    for (const Case& c : cases) {
        ModDescriptor descriptor;
        std::string detail = "untouched";
        EXPECT_EQ(parse_descriptor(descriptor, bytes_of(c.text), detail, nullptr), c.status) << c.text;
        EXPECT_EQ(detail.rfind(c.detail_start, 0), 0u) << c.text << ": " << detail;
    }
}

// A manifest nested past the bound is unparsable and says so; the parse
// stops there. Nested to the bound it reads.
TEST(ModManifest, AManifestNestedPastTheBoundIsUnparsable) {
    const size_t n = vesk::config::max_json_nesting;
    // The manifest is the first level, the arrays in "later" the others.
    const auto with_later = [](size_t levels) {
        std::string text = base_manifest().dump();
        text.insert(text.size() - 1, R"(,"later":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']'));
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        ModOpenStatus status;
        const char* detail;
    };
    const Case cases[] = {
        {"4 MB of brackets", std::string(4'000'000, '['), ModOpenStatus::ManifestUnparsable,
         "nested deeper than 512 levels"},
        {"a member a level past the bound", with_later(n + 1), ModOpenStatus::ManifestUnparsable,
         "nested deeper than 512 levels"},
        {"a member at the bound", with_later(n), ModOpenStatus::Good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModDescriptor descriptor;
        std::string detail;
        EXPECT_EQ(parse_descriptor(descriptor, bytes_of(c.text), detail, nullptr), c.status);
        EXPECT_EQ(detail, c.detail);
    }
}

TEST(ModManifest, NumbersOutOfRangeAreUnparsableAndSayWhatAndWhere) {
    struct Case {
        const char* text;
        const char* detail; // columns counted by hand, from 1, at the number's first character
    };
    const Case cases[] = {
        {R"({"game_id":"vd","id":1e400})", "at line 1, column 22: number overflow parsing '1e400'"},
        {"{\n  \"game_id\": \"vd\",\n  \"weight\": -1E+400\n}",
         "at line 3, column 13: number overflow parsing '-1E+400'"},
        {R"({"config_schema":{"options":[{"default":123456789e999}]}})",
         "at line 1, column 41: number overflow parsing '123456789e999'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool with_config : {false, true}) {
            ModDescriptor descriptor;
            Config config;
            std::string detail;
            EXPECT_EQ(parse_descriptor(descriptor, bytes_of(c.text), detail, with_config ? &config : nullptr),
                      ModOpenStatus::ManifestUnparsable);
            EXPECT_EQ(detail, c.detail);
        }
    }
    // The largest finite numbers still read.
    json manifest = with_options(json::array({{{"id", "n"}, {"name", "N"}, {"type", "Number"}}}));
    std::string text = manifest.dump();
    text.replace(text.find(R"("type")"), 0, R"("max":1.7976931348623157e308,"min":-1e308,"precision":1e300,)");
    ModDescriptor descriptor;
    Config config;
    std::string detail;
    ASSERT_EQ(parse_descriptor(descriptor, bytes_of(text), detail, &config), ModOpenStatus::Good) << detail;
    EXPECT_EQ(config.option_by_id("n").number_def().max, 1.7976931348623157e308);
    EXPECT_EQ(config.option_by_id("n").number_def().precision, 2147483647);
}

TEST(ModManifest, KeyTable) {
    struct Case {
        const char* key;
        json value; // null: remove the key
        bool remove;
        ModOpenStatus status;
        const char* detail;
    };
    const auto good = ModOpenStatus::Good;
    const auto missing = ModOpenStatus::ManifestFieldMissing;
    const auto wrong = ModOpenStatus::ManifestFieldWrongType;
    const Case cases[] = {
        {"game_id", nullptr, true, missing, "game_id"},
        {"game_id", 3, false, wrong, "game_id"},
        {"id", nullptr, true, missing, "id"},
        {"id", true, false, wrong, "id"},
        {"id", "../escape", false, ModOpenStatus::ManifestSchemaInvalid, "id"},
        {"id", "a/b", false, ModOpenStatus::ManifestSchemaInvalid, "id"},
        {"id", "..", false, ModOpenStatus::ManifestSchemaInvalid, "id"},
        {"id", "/abs", false, ModOpenStatus::ManifestSchemaInvalid, "id"},
        {"id", "", false, ModOpenStatus::ManifestSchemaInvalid, "id"},
        {"id", "any-text.with dots", false, good, ""},
        {"display_name", nullptr, true, missing, "display_name"},
        {"display_name", json::array(), false, wrong, "display_name"},
        {"description", 1, false, wrong, "description"},
        {"short_description", false, false, wrong, "short_description"},
        {"version", nullptr, true, missing, "version"},
        {"version", 1.2, false, wrong, "version"},
        {"version", "1.2", false, ModOpenStatus::VersionTextInvalid, "1.2"},
        {"authors", nullptr, true, missing, "authors"},
        {"authors", "Someone", false, wrong, "authors"},
        {"authors", json::array({"a", 2}), false, wrong, "authors"},
        {"minimum_vesk_version", nullptr, true, missing, "minimum_vesk_version"},
        {"minimum_vesk_version", 0, false, wrong, "minimum_vesk_version"},
        {"minimum_vesk_version", "0.1", false, ModOpenStatus::MinimumVersionTextInvalid, "0.1"},
        {"enabled_by_default", "yes", false, wrong, "enabled_by_default"},
        {"custom_gamemode", 1, false, wrong, "custom_gamemode"},
        {"dependencies", "other", false, wrong, "dependencies"},
        {"dependencies", json::array({"ok", "bad-id"}), false, ModOpenStatus::DependencyTextInvalid, "bad-id"},
        // What the detail quotes is printable: a NUL, a line feed, an escape sequence, a bell.
        {"dependencies", json::array({std::string("a\0b\ncd\x1b[31m", 11)}), false,
         ModOpenStatus::DependencyTextInvalid, "a\\x00b\\ncd\\x1B[31m"},
        {"minimum_vesk_version", "0.1\a", false, ModOpenStatus::MinimumVersionTextInvalid, "0.1\\x07"},
        {"optional_dependencies", json::array({1}), false, wrong, "optional_dependencies"},
        {"optional_dependencies", json::array({"x:"}), false, ModOpenStatus::DependencyTextInvalid, "x:"},
        {"native_libraries", json::array(), false, wrong, "native_libraries"},
        {"native_libraries", {{"lib", "f"}}, false, wrong, "native_libraries"},
        {"native_libraries", {{"../lib", {"f"}}}, false, ModOpenStatus::ManifestSchemaInvalid, "native_libraries"},
        {"native_libraries", {{"sub/lib", {"f"}}}, false, ModOpenStatus::ManifestSchemaInvalid, "native_libraries"},
        {"config_schema", json::array(), false, wrong, "config_schema"},
        {"config_schema", json::object(), false, ModOpenStatus::ConfigSchemaFieldMissing, "options"},
        {"config_schema", {{"options", json::object()}}, false, wrong, "options"},
        {"unknown_key", 5, false, good, ""},
    };
    for (const Case& c : cases) {
        json manifest = base_manifest();
        if (c.remove) {
            manifest.erase(c.key);
        } else {
            manifest[c.key] = c.value;
        }
        std::string detail;
        Config config;
        EXPECT_EQ(parse(manifest, detail, &config), c.status) << c.key << " " << c.value.dump();
        EXPECT_EQ(detail, c.detail) << c.key << " " << c.value.dump();
    }
}

TEST(ModManifest, FieldsAndDefaults) {
    json manifest = base_manifest();
    manifest["description"] = "Long";
    manifest["dependencies"] = {"base_mod:1.0.0", "other"};
    manifest["optional_dependencies"] = {"base_mod:2.0.0-rc"};
    manifest["native_libraries"] = {{"zlib", {"inflate"}}, {"alpha", json::array()}};
    std::string detail = "untouched";
    ModDescriptor d;
    ASSERT_EQ(parse(manifest, detail, nullptr, &d), ModOpenStatus::Good);
    EXPECT_EQ(detail, "untouched");
    EXPECT_EQ(d.mod_game_ids, std::vector<std::string>{"vd"});
    EXPECT_EQ(d.mod_id, "good_mod");
    EXPECT_EQ(d.display_name, "Good Mod");
    EXPECT_EQ(d.description, "Long");
    EXPECT_EQ(d.short_description, "");
    EXPECT_EQ(d.version.to_string(), "1.2.3");
    EXPECT_EQ(d.minimum_vesk_version.to_string(), "0.1.0");
    EXPECT_TRUE(d.enabled_by_default);
    EXPECT_FALSE(d.custom_gamemode);
    ASSERT_EQ(d.dependencies.size(), 3u);
    EXPECT_FALSE(d.dependencies[0].optional);
    EXPECT_EQ(d.dependencies[1].version.to_string(), "0.0.0");
    EXPECT_TRUE(d.dependencies[2].optional);
    EXPECT_EQ(d.dependencies[2].version.suffix, "-rc");
    EXPECT_EQ(d.dependencies_by_id.at("base_mod"), 0u) << "a repeated id keeps its first index";
    ASSERT_EQ(d.native_libraries.size(), 2u);
    EXPECT_EQ(d.native_libraries[0].name, "alpha") << "members in key order";
    EXPECT_EQ(d.native_libraries[1].exports, std::vector<std::string>{"inflate"});
}

TEST(ModManifest, DependencyStrings) {
    struct Case {
        const char* text;
        bool ok;
        const char* id;
        const char* version;
    };
    const Case cases[] = {
        {"*", true, "*", "0.0.0"},
        {".", true, ".", "0.0.0"},
        {"abc", true, "abc", "0.0.0"},
        {"_a1", true, "_a1", "0.0.0"},
        {"a:1.2.3", true, "a", "1.2.3"},
        {"a:1.2.3+b", true, "a", "1.2.3+b"},
        {"*:2.0.0", true, "*", "2.0.0"},
        {"", false, "", ""},
        {"a-b", false, "", ""},
        {"a.b", false, "", ""},
        {"1abc", false, "", ""},
        {"x:", false, "", ""},
        {":1.0.0", false, "", ""},
        {"a:1.0", false, "", ""},
        {"a:1.0.0:2", false, "", ""},
        {"**", false, "", ""},
    };
    for (const Case& c : cases) {
        auto dependency = parse_dependency_string(c.text);
        ASSERT_EQ(dependency.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(dependency->mod_id, c.id) << c.text;
            EXPECT_EQ(dependency->version.to_string(), c.version) << c.text;
        }
    }
}

TEST(ModManifest, OptionTable) {
    struct Case {
        const char* what;
        json option;
        ModOpenStatus status;
        const char* detail;
    };
    const auto missing = ModOpenStatus::ConfigSchemaFieldMissing;
    const auto wrong = ModOpenStatus::ConfigSchemaFieldWrongType;
    const Case cases[] = {
        {"not an object", 5, missing, "id"},
        {"no id", {{"name", "N"}, {"type", "Bool"}}, missing, "id"},
        {"id not string", {{"id", 1}, {"name", "N"}, {"type", "Bool"}}, wrong, "id"},
        {"no name", {{"id", "o"}, {"type", "Bool"}}, missing, "name"},
        {"description type", {{"id", "o"}, {"name", "N"}, {"description", 1}, {"type", "Bool"}}, wrong, "description"},
        {"no type", {{"id", "o"}, {"name", "N"}}, missing, "type"},
        {"type case", {{"id", "o"}, {"name", "N"}, {"type", "bool"}}, wrong, "type"},
        {"type not string", {{"id", "o"}, {"name", "N"}, {"type", 4}}, wrong, "type"},
        {"enum options type", {{"id", "o"}, {"name", "N"}, {"type", "Enum"}, {"options", "a"}}, wrong, "options"},
        {"enum option element", {{"id", "o"}, {"name", "N"}, {"type", "Enum"}, {"options", {"a", 1}}}, wrong,
         "options"},
        {"enum duplicate case", {{"id", "o"}, {"name", "N"}, {"type", "Enum"}, {"options", {"Low", "LOW"}}},
         ModOpenStatus::EnumStringsDuplicated, "options"},
        {"enum bad default",
         {{"id", "o"}, {"name", "N"}, {"type", "Enum"}, {"options", {"Low"}}, {"default", "High"}},
         ModOpenStatus::ConfigSchemaDefaultInvalid, "default"},
        {"enum default type", {{"id", "o"}, {"name", "N"}, {"type", "Enum"}, {"options", {"Low"}}, {"default", 0}},
         wrong, "default"},
        {"number min", {{"id", "o"}, {"name", "N"}, {"type", "Number"}, {"min", "0"}}, wrong, "min"},
        {"number precision", {{"id", "o"}, {"name", "N"}, {"type", "Number"}, {"precision", true}}, wrong,
         "precision"},
        {"number percent", {{"id", "o"}, {"name", "N"}, {"type", "Number"}, {"percent", 1}}, wrong, "percent"},
        {"string default", {{"id", "o"}, {"name", "N"}, {"type", "String"}, {"default", 1}}, wrong, "default"},
        {"bool default", {{"id", "o"}, {"name", "N"}, {"type", "Bool"}, {"default", "true"}}, wrong, "default"},
    };
    for (const Case& c : cases) {
        std::string detail;
        Config config;
        EXPECT_EQ(parse(with_options(json::array({c.option})), detail, &config), c.status) << c.what;
        EXPECT_EQ(detail, c.detail) << c.what;
    }
}

TEST(ModManifest, OptionsAreDefinedInTheConfiguration) {
    json options = json::array({
        {{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Off", "Low", "High"}}, {"default", "HIGH"}},
        {{"id", "empty_enum"}, {"name", "E"}, {"type", "Enum"}},
        {{"id", "speed"}, {"name", "Speed"}, {"type", "Number"}, {"min", 1}, {"max", 9.5}, {"step", 0.5},
         {"precision", 1.9}, {"percent", true}, {"default", 2}},
        {{"id", "bare"}, {"name", "Bare"}, {"type", "Number"}},
        {{"id", "text"}, {"name", "Text"}, {"type", "String"}, {"default", "hi"}},
        {{"id", "on"}, {"name", "On"}, {"description", "d"}, {"type", "Bool"}, {"default", true}},
    });
    std::string detail;
    Config config;
    ASSERT_EQ(parse(with_options(options), detail, &config), ModOpenStatus::Good) << detail;
    ASSERT_EQ(config.schema().options.size(), 6u);
    const auto& mode = config.option_by_id("mode").enum_def();
    ASSERT_EQ(mode.choices.size(), 3u);
    EXPECT_EQ(mode.choices[1].key, "Low");
    EXPECT_EQ(mode.choices[1].name, "Low");
    EXPECT_EQ(mode.choices[2].value, 2u);
    EXPECT_EQ(mode.default_value, 2u);
    EXPECT_EQ(std::get<uint32_t>(config.current_value("mode")), 2u);
    EXPECT_TRUE(config.option_by_id("empty_enum").enum_def().choices.empty());
    EXPECT_EQ(config.option_by_id("empty_enum").enum_def().default_value, 0u);
    const auto& speed = config.option_by_id("speed").number_def();
    EXPECT_EQ(speed.min, 1.0);
    EXPECT_EQ(speed.max, 9.5);
    EXPECT_EQ(speed.step, 0.5);
    EXPECT_EQ(speed.precision, 1);
    EXPECT_TRUE(speed.percent);
    EXPECT_EQ(speed.default_value, 2.0);
    const auto& bare = config.option_by_id("bare").number_def();
    EXPECT_EQ(bare.min, 0.0);
    EXPECT_EQ(bare.max, 0.0);
    EXPECT_EQ(bare.precision, 0);
    EXPECT_FALSE(bare.percent);
    EXPECT_EQ(std::get<std::string>(config.current_value("text")), "hi");
    EXPECT_EQ(config.option_by_id("on").description, "d");
    EXPECT_FALSE(config.option_by_id("on").hidden);
}

TEST(ModManifest, OptionDependencyTable) {
    const json source_options = json::array({
        {{"id", "flag"}, {"name", "Flag"}, {"type", "Bool"}},
        {{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Off", "Low", "High"}}},
        {{"id", "num"}, {"name", "Num"}, {"type", "Number"}},
        {{"id", "str"}, {"name", "Str"}, {"type", "String"}},
    });
    struct Case {
        const char* what;
        json rule;
        bool ok;
    };
    const Case cases[] = {
        {"bool", {{"id", "flag"}, {"matches", true}}, true},
        {"enum", {{"id", "mode"}, {"matches", {"low", "HIGH"}}}, true},
        {"enum stops at unknown", {{"id", "mode"}, {"matches", {"Low", "nope", "High"}}}, true},
        {"enum first unknown", {{"id", "mode"}, {"matches", {"nope", "Low"}}}, false},
        {"number source", {{"id", "num"}, {"matches", 1}}, false},
        {"string source", {{"id", "str"}, {"matches", {"a"}}}, false},
        {"bool with array", {{"id", "flag"}, {"matches", {true}}}, false},
        {"unknown id", {{"id", "none"}, {"matches", true}}, false},
        {"id not string", {{"id", 1}, {"matches", true}}, false},
        {"no matches", {{"id", "flag"}}, false},
        {"not an object", "flag", false},
    };
    for (const char* key : {"disabled_from", "hidden_from"}) {
        bool hide = std::string(key) == "hidden_from";
        for (const Case& c : cases) {
            json options = source_options;
            options.push_back({{"id", "dep"}, {"name", "Dep"}, {"type", "Bool"}, {key, c.rule}});
            std::string detail;
            Config config;
            ModOpenStatus expected = c.ok ? ModOpenStatus::Good
                                          : (hide ? ModOpenStatus::HideDependencyInvalid
                                                  : ModOpenStatus::DisableDependencyInvalid);
            EXPECT_EQ(parse(with_options(options), detail, &config), expected) << key << " " << c.what;
            if (!c.ok) {
                EXPECT_EQ(detail, key) << c.what;
                // Without a configuration the second pass is skipped.
                std::string unchecked;
                EXPECT_EQ(parse(with_options(options), unchecked, nullptr), ModOpenStatus::Good) << c.what;
            }
        }
    }
}

TEST(ModManifest, OptionDependenciesDriveTheConfiguration) {
    json options = json::array({
        {{"id", "dep"}, {"name", "Dep"}, {"type", "Bool"},
         {"disabled_from", {{"id", "mode"}, {"matches", {"Low", "High"}}}},
         {"hidden_from", {{"id", "flag"}, {"matches", true}}}},
        {{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Off", "Low", "High"}}},
        {{"id", "flag"}, {"name", "Flag"}, {"type", "Bool"}},
    });
    std::string detail;
    Config config;
    ASSERT_EQ(parse(with_options(options), detail, &config), ModOpenStatus::Good);
    config.assign_value("mode", uint32_t{2});
    EXPECT_TRUE(config.option_greyed(0));
    config.assign_value("mode", uint32_t{0});
    EXPECT_FALSE(config.option_greyed(0));
    config.assign_value("flag", true);
    EXPECT_TRUE(config.option_concealed(0));
}

// A manifest the parser refuses at a byte that is no UTF-8: the detail,
// which quotes what it last read, shows that byte as its escape.
TEST(ModManifest, AFailureAtAByteThatIsNoTextQuotesItPrintable) {
    const std::string broken = R"({"game_id": "vd", "version": ")" + std::string("1.0.0-\xC3\x1b") + R"("})";
    ModDescriptor descriptor;
    std::string detail;
    EXPECT_EQ(parse_descriptor(descriptor, bytes_of(broken), detail, nullptr), ModOpenStatus::ManifestUnparsable);
    for (const char c : detail) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) << detail;
    }
}

// A manifest that quotes a megabyte where it fails (an unreadable token, a
// version or dependency text) tells at most an excerpt of it, with the
// place: the start and the end of what it quotes, never all of it.
TEST(ModManifest, AFailureQuotesAtMostAnExcerpt) {
    const std::string piece = "v" + std::string(1 << 20, '9') + "-w"; // no version, no id
    const auto with = [](const char* key, const json& value) {
        json manifest = base_manifest();
        manifest[key] = value;
        return manifest.dump();
    };
    struct Case {
        const char* what;
        std::string text;
        ModOpenStatus status;
        std::string head, tail; // how the detail begins and ends
    };
    const std::string unclosed = R"({"game_id": "vd", "id": ")" + piece + "\n";
    const Case cases[] = {
        {"a megabyte string cut by a line break", unclosed, ModOpenStatus::ManifestUnparsable,
         // Where the parser stopped: past the line break.
         "at line 2, column 0: syntax error while parsing value", "-w<U+000A>'"},
        {"a megabyte version", with("version", piece), ModOpenStatus::VersionTextInvalid, "v999", "9-w"},
        {"a megabyte least version", with("minimum_vesk_version", piece), ModOpenStatus::MinimumVersionTextInvalid,
         "v999", "9-w"},
        {"a megabyte dependency", with("dependencies", json::array({piece})), ModOpenStatus::DependencyTextInvalid,
         "v999", "9-w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModDescriptor descriptor;
        std::string detail;
        EXPECT_EQ(parse_descriptor(descriptor, bytes_of(c.text), detail, nullptr), c.status);
        EXPECT_LE(detail.size(), max_detail_bytes) << detail.substr(0, 400);
        EXPECT_EQ(detail.substr(0, c.head.size()), c.head) << detail.substr(0, 400);
        ASSERT_GE(detail.size(), c.tail.size());
        EXPECT_EQ(detail.substr(detail.size() - c.tail.size()), c.tail) << detail.substr(0, 400);
    }
}
