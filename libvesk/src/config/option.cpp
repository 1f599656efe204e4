#include "vesk/config/option.h"

namespace vesk::config {

namespace {

template <typename T, size_t Index>
T& def_of(std::variant<EnumOptionDef, NumberOptionDef, StringOptionDef, BoolOptionDef>& data, OptionKind kind,
          OptionKind expected) {
    if (kind != expected) {
        throw std::bad_variant_access();
    }
    return std::get<Index>(data);
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

EnumOptionDef& OptionDef::enum_def() { return def_of<EnumOptionDef, 0>(data, kind, OptionKind::Enum); }
NumberOptionDef& OptionDef::number_def() { return def_of<NumberOptionDef, 1>(data, kind, OptionKind::Number); }
StringOptionDef& OptionDef::string_def() { return def_of<StringOptionDef, 2>(data, kind, OptionKind::String); }
BoolOptionDef& OptionDef::bool_def() { return def_of<BoolOptionDef, 3>(data, kind, OptionKind::Bool); }
const EnumOptionDef& OptionDef::enum_def() const { return const_cast<OptionDef*>(this)->enum_def(); }
const NumberOptionDef& OptionDef::number_def() const { return const_cast<OptionDef*>(this)->number_def(); }
const StringOptionDef& OptionDef::string_def() const { return const_cast<OptionDef*>(this)->string_def(); }
const BoolOptionDef& OptionDef::bool_def() const { return const_cast<OptionDef*>(this)->bool_def(); }

OptionValue OptionDef::default_value() const {
    switch (kind) {
    case OptionKind::Enum:
        return enum_def().default_value;
    case OptionKind::Number:
        return number_def().default_value;
    case OptionKind::String:
        return string_def().default_value;
    case OptionKind::Bool:
        return bool_def().default_value;
    }
    return std::monostate{};
}

bool option_values_equal(const OptionValue& a, const OptionValue& b) {
    if (a.index() != b.index()) {
        return false;
    }
    switch (a.index()) {
    case 1:
        return std::get<1>(a) == std::get<1>(b);
    case 2:
        return std::get<2>(a) == std::get<2>(b); // NaN equals nothing; -0.0 equals 0.0
    case 3:
        return std::get<3>(a) == std::get<3>(b);
    case 4:
        return std::get<4>(a) == std::get<4>(b);
    default:
        return true;
    }
}

bool enum_keys_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

EnumChoiceIter find_enum_key(const std::vector<EnumChoice>& choices, std::string_view key) {
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        if (enum_keys_equal(it->key, key)) {
            return it;
        }
    }
    return choices.end();
}

EnumChoiceIter find_enum_value(const std::vector<EnumChoice>& choices, uint32_t value) {
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        if (it->value == value) {
            return it;
        }
    }
    return choices.end();
}

bool enum_choice_is_new(const std::vector<EnumChoice>& choices, std::string_view key, uint32_t value) {
    return find_enum_key(choices, key) == choices.end() && find_enum_value(choices, value) == choices.end();
}

void DependencyMap::add(size_t dependent, size_t source, std::vector<OptionValue> values) {
    dependents[source].insert(dependent);
    sources[dependent].insert(source);
    matches[{dependent, source}] = std::move(values);
}

const std::set<size_t>& DependencyMap::sources_of(size_t dependent) const {
    static const std::set<size_t> none;
    auto it = sources.find(dependent);
    return it == sources.end() ? none : it->second;
}

bool DependencyMap::matches_value(size_t dependent, size_t source, const OptionValue& value) const {
    auto values = matches.find({dependent, source});
    if (values == matches.end()) {
        return false;
    }
    for (const OptionValue& candidate : values->second) {
        if (option_values_equal(candidate, value)) {
            return true;
        }
    }
    return false;
}

std::unordered_map<size_t, bool> DependencyMap::evaluate(size_t source, const OptionValue& value) const {
    std::unordered_map<size_t, bool> result;
    auto it = dependents.find(source);
    if (it == dependents.end()) {
        return result;
    }
    for (size_t dependent : it->second) {
        bool matched = matches_value(dependent, source, value);
        result.emplace(dependent, matched);
    }
    return result;
}

} // namespace vesk::config
