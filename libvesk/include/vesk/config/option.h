#pragma once
// Option values and definitions of a configuration group, the lookups in an
// enum option's choices and the tables of option dependencies.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vesk::config {

// Alternatives in index order: none, enum value, number, string, bool.
using OptionValue = std::variant<std::monostate, uint32_t, double, std::string, bool>;

enum class OptionKind : uint32_t {
    Enum = 1,
    Number = 2,
    String = 3,
    Bool = 4,
};

struct EnumChoice {
    uint32_t value = 0;
    std::string key;  // stored in configuration files and named in manifests
    std::string name; // shown to the user
};

struct EnumOptionDef {
    std::vector<EnumChoice> choices; // display order
    uint32_t default_value = 0;      // the value of one choice
};

struct NumberOptionDef {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    int32_t precision = 0; // digits after the point; 0 = whole numbers
    bool percent = false;
    double default_value = 0.0;
};

struct StringOptionDef {
    std::string default_value;
};

struct BoolOptionDef {
    bool default_value = false;
};

struct OptionDef {
    std::string id;
    std::string name;
    std::string description;
    bool hidden = false;
    OptionKind kind = OptionKind::Enum;
    std::variant<EnumOptionDef, NumberOptionDef, StringOptionDef, BoolOptionDef> data;

    // Each throws std::bad_variant_access when the kind and the data disagree.
    const EnumOptionDef& enum_def() const;
    const NumberOptionDef& number_def() const;
    const StringOptionDef& string_def() const;
    const BoolOptionDef& bool_def() const;
    EnumOptionDef& enum_def();
    NumberOptionDef& number_def();
    StringOptionDef& string_def();
    BoolOptionDef& bool_def();

    // The default as a value of the option's kind; none for an unknown kind.
    OptionValue default_value() const;
};

// Equality as change callbacks see it: same alternative and same content.
bool option_values_equal(const OptionValue& a, const OptionValue& b);

using EnumChoiceIter = std::vector<EnumChoice>::const_iterator;

// Keys compare byte for byte with ASCII letters folded; the first match wins.
bool enum_keys_equal(std::string_view a, std::string_view b);
EnumChoiceIter find_enum_key(const std::vector<EnumChoice>& choices, std::string_view key);
inline EnumChoiceIter find_option(const std::vector<EnumChoice>& choices, std::string_view key) {
    return find_enum_key(choices, key);
}
EnumChoiceIter find_enum_value(const std::vector<EnumChoice>& choices, uint32_t value);

// True when neither the key (letters folded) nor the value is taken yet.
bool enum_choice_is_new(const std::vector<EnumChoice>& choices, std::string_view key, uint32_t value);
inline bool choice_is_new(const std::vector<EnumChoice>& choices, std::string_view key, uint32_t value) {
    return enum_choice_is_new(choices, key, value);
}

// For each source option, the options whose state follows it, and for each
// (dependent, source) pair the source values at which the rule applies.
// Options are named by index in their group's option table.
class DependencyMap {
public:
    struct PairHash {
        size_t operator()(const std::pair<size_t, size_t>& p) const noexcept {
            return std::hash<size_t>()(p.first) ^ (std::hash<size_t>()(p.second) * 0x9E3779B97F4A7C15ull);
        }
    };

    // Records that dependent follows source; replaces an earlier list of the same pair.
    void add(size_t dependent, size_t source, std::vector<OptionValue> values);

    // For every dependent of source: whether value equals one of the pair's values
    // (a NaN matches nothing, 0.0 matches -0.0). Empty when source has no dependents.
    std::unordered_map<size_t, bool> evaluate(size_t source, const OptionValue& value) const;

    bool empty() const { return dependents.empty(); }

    // The sources a dependent follows, in index order.
    const std::set<size_t>& sources_of(size_t dependent) const;
    // Whether value is one of the (dependent, source) pair's values.
    bool matches_value(size_t dependent, size_t source, const OptionValue& value) const;

    std::unordered_map<size_t, std::unordered_set<size_t>> dependents;
    std::unordered_map<size_t, std::set<size_t>> sources;
    std::unordered_map<std::pair<size_t, size_t>, std::vector<OptionValue>, PairHash> matches; // (dependent, source)
};

// A group's schema: options in definition order (index = position).
struct OptionTable {
    std::vector<OptionDef> options;
    std::unordered_map<std::string, size_t> index_by_id;
    DependencyMap disabled; // grey-out rules
    DependencyMap hidden;   // hide rules
};

} // namespace vesk::config
