#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vesk/config/option.h"
#include "vesk/version.h"

using namespace vesk::config;

namespace {
const double nan_value = std::numeric_limits<double>::quiet_NaN();
}

TEST(ConfigDependencyMap, UnknownSourceGivesEmptyResult) {
    DependencyMap map;
    map.add(1, 0, {true});
    EXPECT_TRUE(map.evaluate(7, true).empty());
    EXPECT_EQ(map.dependents.size(), 1u);
}

TEST(ConfigDependencyMap, EvaluateTable) {
    struct Case {
        const char* what;
        std::vector<OptionValue> rule;
        OptionValue value;
        bool matched;
    };
    const Case cases[] = {
        {"enum equal", {uint32_t{2}}, uint32_t{2}, true},
        {"enum other", {uint32_t{2}}, uint32_t{3}, false},
        {"number is another kind than enum", {uint32_t{2}}, 2.0, false},
        {"number equal", {2.5}, 2.5, true},
        {"negative zero matches zero", {0.0}, -0.0, true},
        {"NaN rule never matches", {nan_value}, nan_value, false},
        {"NaN value never matches", {1.0}, nan_value, false},
        {"string equal", {std::string("abc")}, std::string("abc"), true},
        {"string is exact", {std::string("abc")}, std::string("ABC"), false},
        {"string prefix", {std::string("abc")}, std::string("ab"), false},
        {"bool", {true}, true, true},
        {"bool other", {true}, false, false},
        {"none equals none", {std::monostate{}}, std::monostate{}, true},
        {"none against bool", {std::monostate{}}, false, false},
        {"second of several", {uint32_t{1}, 3.0, uint32_t{3}}, uint32_t{3}, true},
        {"empty list", {}, true, false},
    };
    for (const Case& c : cases) {
        DependencyMap map;
        map.add(4, 1, c.rule);
        auto result = map.evaluate(1, c.value);
        ASSERT_EQ(result.size(), 1u) << c.what;
        EXPECT_EQ(result.at(4), c.matched) << c.what;
    }
}

TEST(ConfigDependencyMap, EachSourceKeepsItsOwnValues) {
    DependencyMap map;
    map.add(5, 0, {true});        // 5 follows bool option 0 ...
    map.add(5, 1, {uint32_t{2}}); // ... and enum option 1
    EXPECT_TRUE(map.evaluate(0, true).at(5));
    EXPECT_FALSE(map.evaluate(0, false).at(5));
    EXPECT_TRUE(map.evaluate(1, uint32_t{2}).at(5));
    EXPECT_FALSE(map.evaluate(1, uint32_t{1}).at(5));

    map.add(5, 0, {false}); // the same pair again replaces its values
    EXPECT_TRUE(map.evaluate(0, false).at(5));
    EXPECT_FALSE(map.evaluate(0, true).at(5));
}

TEST(ConfigDependencyMap, OneSourceManyDependents) {
    DependencyMap map;
    map.add(2, 0, {uint32_t{1}});
    map.add(3, 0, {uint32_t{0}});
    auto result = map.evaluate(0, uint32_t{1});
    ASSERT_EQ(result.size(), 2u);
    EXPECT_TRUE(result.at(2));
    EXPECT_FALSE(result.at(3));
}

TEST(ConfigEnumLookup, KeysFoldAsciiLettersOnly) {
    std::vector<EnumChoice> choices = {{0, "Low", "Low"}, {1, "HIGH", "High"}, {2, "", "Empty"}, {3, "x_1", "X"}};
    EXPECT_EQ(find_enum_key(choices, "high")->value, 1u);
    EXPECT_EQ(find_enum_key(choices, "hig"), choices.end());
    EXPECT_EQ(find_enum_key(choices, "LOW")->value, 0u);
    EXPECT_EQ(find_enum_key(choices, "")->value, 2u);
    EXPECT_EQ(find_enum_key(choices, "X_1")->value, 3u);
    EXPECT_EQ(find_enum_key(choices, "x-1"), choices.end());
    EXPECT_EQ(find_option(choices, "HiGh")->value, 1u);
    EXPECT_EQ(find_enum_value(choices, 3)->key, "x_1");
    EXPECT_EQ(find_enum_value(choices, 9), choices.end());
}

TEST(ConfigEnumLookup, FirstOfEqualKeysWins) {
    std::vector<EnumChoice> choices = {{4, "same", ""}, {5, "SAME", ""}};
    EXPECT_EQ(find_enum_key(choices, "Same")->value, 4u);
}

TEST(ConfigEnumLookup, ChoiceIsNew) {
    std::vector<EnumChoice> choices = {{0, "Low", ""}};
    EXPECT_TRUE(enum_choice_is_new({}, "Low", 0));
    EXPECT_TRUE(enum_choice_is_new(choices, "High", 1));
    EXPECT_FALSE(enum_choice_is_new(choices, "High", 0)); // value taken
    EXPECT_FALSE(enum_choice_is_new(choices, "LOW", 1));  // key taken, other case
    EXPECT_FALSE(choice_is_new(choices, "low", 1));
}

TEST(ConfigOptionDef, KindAndDataMustAgree) {
    OptionDef def{"x", "X", "", false, OptionKind::Number, BoolOptionDef{true}};
    EXPECT_THROW(def.number_def(), std::bad_variant_access);
    EXPECT_THROW(def.bool_def(), std::bad_variant_access);
    EXPECT_THROW(def.default_value(), std::bad_variant_access);
    OptionDef good{"y", "Y", "", false, OptionKind::Bool, BoolOptionDef{true}};
    EXPECT_TRUE(std::get<bool>(good.default_value()));
}

TEST(ConfigVersion, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        int32_t major, minor, patch;
        const char* suffix;
    };
    const Case cases[] = {
        {"0.1.0", true, 0, 1, 0, ""},
        {"1.2.3-beta", true, 1, 2, 3, "-beta"},
        {"1.2.3+4", true, 1, 2, 3, "+4"},
        {"65535.65535.65535", true, 65535, 65535, 65535, ""},
        {"", false, 0, 0, 0, ""},
        {"1.2", false, 0, 0, 0, ""},
        {"1..3", false, 0, 0, 0, ""},
        {"1.2.x", false, 0, 0, 0, ""},
        {"1.2.3x", false, 0, 0, 0, ""},
        {"a.2.3", false, 0, 0, 0, ""},
        {"70000.0.0", false, 0, 0, 0, ""},
        {"1.2.", false, 0, 0, 0, ""},
        {"1.2.3.4", false, 0, 0, 0, ""},
        {"-1.2.3", false, 0, 0, 0, ""},
        {"99999999999.0.0", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        vesk::Version v{7, 8, 9, "-keep"};
        EXPECT_EQ(vesk::Version::parse(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.major, c.major) << c.text;
            EXPECT_EQ(v.minor, c.minor) << c.text;
            EXPECT_EQ(v.patch, c.patch) << c.text;
            EXPECT_EQ(v.suffix, c.suffix) << c.text;
            EXPECT_EQ(v.to_string(), c.text);
        } else {
            EXPECT_EQ(v.to_string(), "7.8.9-keep") << c.text;
        }
    }
}

TEST(ConfigVersion, DefaultPrintsMinusOnesAndSuffixIsNotCompared) {
    EXPECT_EQ(vesk::Version{}.to_string(), "-1.-1.-1");
    vesk::Version a{1, 2, 3, "-a"}, b{1, 2, 3, "+b"}, c{1, 3, 0, ""};
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a < c);
    EXPECT_TRUE(c > b);
    EXPECT_FALSE(a < b);
}
