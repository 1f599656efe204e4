#include "vesk/mods/manifest.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "vesk/config/config.h"
#include "vesk/printable_text.h"

using json = nlohmann::json;

namespace vesk::mods {

namespace {

using config::OptionKind;

bool is_id_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_id_char(char c) { return is_id_start(c) || (c >= '0' && c <= '9'); }

bool valid_dependency_id(std::string_view id) {
    if (id == "*" || id == ".") {
        return true;
    }
    if (id.empty() || !is_id_start(id[0])) {
        return false;
    }
    for (char c : id) {
        if (!is_id_char(c)) {
            return false;
        }
    }
    return true;
}

int32_t truncate_to_i32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

double number_of(const json& value) {
    if (value.is_number_unsigned()) {
        return static_cast<double>(value.get<uint64_t>());
    }
    if (value.is_number_integer()) {
        return static_cast<double>(value.get<int64_t>());
    }
    return value.get<double>();
}

enum class Need { Required, Optional };

// Reads a string member; a missing required member gives missing, a member of
// another type gives wrong_type; the key is the detail either way.
ModOpenStatus read_string(const json& object, const char* key, Need need, std::string& out, std::string& detail,
                          ModOpenStatus missing, ModOpenStatus wrong_type) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (need == Need::Required) {
            detail = key;
            return missing;
        }
        return ModOpenStatus::Good;
    }
    if (!it->is_string()) {
        detail = key;
        return wrong_type;
    }
    out = it->get<std::string>();
    return ModOpenStatus::Good;
}

bool string_array(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) {
        return false;
    }
    std::vector<std::string> result;
    for (const json& element : value) {
        if (!element.is_string()) {
            return false;
        }
        result.push_back(element.get<std::string>());
    }
    out = std::move(result);
    return true;
}

ModOpenStatus read_version(const json& object, const char* key, Version& out, std::string& detail,
                           ModOpenStatus invalid) {
    std::string text;
    ModOpenStatus status = read_string(object, key, Need::Required, text, detail, ModOpenStatus::ManifestFieldMissing,
                                       ModOpenStatus::ManifestFieldWrongType);
    if (status != ModOpenStatus::Good) {
        return status;
    }
    if (!Version::parse(text, out)) {
        detail = text;
        return invalid;
    }
    return ModOpenStatus::Good;
}

ModOpenStatus read_dependencies(const json& object, const char* key, bool optional, ModDescriptor& descriptor,
                                std::string& detail) {
    auto it = object.find(key);
    if (it == object.end()) {
        return ModOpenStatus::Good;
    }
    std::vector<std::string> texts;
    if (!string_array(*it, texts)) {
        detail = key;
        return ModOpenStatus::ManifestFieldWrongType;
    }
    for (const std::string& text : texts) {
        std::optional<Dependency> dependency = parse_dependency_string(text);
        if (!dependency) {
            detail = text;
            return ModOpenStatus::DependencyTextInvalid;
        }
        dependency->optional = optional;
        descriptor.dependencies_by_id.emplace(dependency->mod_id, descriptor.dependencies.size());
        descriptor.dependencies.push_back(std::move(*dependency));
    }
    return ModOpenStatus::Good;
}

// One element of "options"; the key that failed is the detail.
ModOpenStatus read_option(const json& element, config::OptionDef& def, std::string& detail) {
    constexpr auto missing = ModOpenStatus::ConfigSchemaFieldMissing;
    constexpr auto wrong = ModOpenStatus::ConfigSchemaFieldWrongType;
    if (!element.is_object()) {
        detail = "id";
        return missing;
    }
    ModOpenStatus status;
    if ((status = read_string(element, "id", Need::Required, def.id, detail, missing, wrong)) != ModOpenStatus::Good ||
        (status = read_string(element, "name", Need::Required, def.name, detail, missing, wrong)) !=
            ModOpenStatus::Good ||
        (status = read_string(element, "description", Need::Optional, def.description, detail, missing, wrong)) !=
            ModOpenStatus::Good) {
        return status;
    }
    std::string type;
    if ((status = read_string(element, "type", Need::Required, type, detail, missing, wrong)) != ModOpenStatus::Good) {
        return status;
    }
    auto kind = option_kind_names().find(type);
    if (kind == option_kind_names().end()) {
        detail = "type";
        return wrong;
    }
    def.kind = kind->second;
    def.hidden = false;

    switch (def.kind) {
    case OptionKind::Enum: {
        config::EnumOptionDef data;
        if (auto options = element.find("options"); options != element.end()) {
            std::vector<std::string> keys;
            if (!string_array(*options, keys)) {
                detail = "options";
                return wrong;
            }
            for (size_t i = 0; i < keys.size(); ++i) {
                if (!config::enum_choice_is_new(data.choices, keys[i], static_cast<uint32_t>(i))) {
                    detail = "options";
                    return ModOpenStatus::EnumStringsDuplicated;
                }
                data.choices.push_back(config::EnumChoice{static_cast<uint32_t>(i), keys[i], keys[i]});
            }
        }
        if (auto value = element.find("default"); value != element.end()) {
            if (!value->is_string()) {
                detail = "default";
                return wrong;
            }
            auto choice = config::find_enum_key(data.choices, value->get_ref<const std::string&>());
            if (choice == data.choices.end()) {
                detail = "default";
                return ModOpenStatus::ConfigSchemaDefaultInvalid;
            }
            data.default_value = choice->value;
        }
        def.data = std::move(data);
        break;
    }
    case OptionKind::Number: {
        config::NumberOptionDef data;
        for (auto [key, target] : {std::pair{"min", &data.min}, std::pair{"max", &data.max},
                                   std::pair{"step", &data.step}, std::pair{"default", &data.default_value}}) {
            if (auto value = element.find(key); value != element.end()) {
                if (!value->is_number()) {
                    detail = key;
                    return wrong;
                }
                *target = number_of(*value);
            }
        }
        if (auto value = element.find("precision"); value != element.end()) {
            if (!value->is_number()) {
                detail = "precision";
                return wrong;
            }
            data.precision = truncate_to_i32(number_of(*value));
        }
        if (auto value = element.find("percent"); value != element.end()) {
            if (!value->is_boolean()) {
                detail = "percent";
                return wrong;
            }
            data.percent = value->get<bool>();
        }
        def.data = data;
        break;
    }
    case OptionKind::String: {
        config::StringOptionDef data;
        if ((status = read_string(element, "default", Need::Optional, data.default_value, detail, missing, wrong)) !=
            ModOpenStatus::Good) {
            return status;
        }
        def.data = std::move(data);
        break;
    }
    case OptionKind::Bool: {
        config::BoolOptionDef data;
        if (auto value = element.find("default"); value != element.end()) {
            if (!value->is_boolean()) {
                detail = "default";
                return wrong;
            }
            data.default_value = value->get<bool>();
        }
        def.data = data;
        break;
    }
    }
    return ModOpenStatus::Good;
}

// "disabled_from" or "hidden_from" of one option: false when present and invalid.
bool read_option_dependency(const json& element, const char* key, size_t option_index, config::Config& config,
                            config::DependencyMap& table) {
    auto it = element.find(key);
    if (it == element.end()) {
        return true;
    }
    const json& rule = *it;
    if (!rule.is_object()) {
        return false;
    }
    auto id = rule.find("id");
    if (id == rule.end() || !id->is_string() || !config.contains_option(id->get<std::string>())) {
        return false;
    }
    auto matches = rule.find("matches");
    if (matches == rule.end()) {
        return false;
    }
    size_t source = config.index_of(id->get<std::string>());
    const config::OptionDef& source_def = config.option_at(source);
    std::vector<config::OptionValue> values;
    if (source_def.kind == OptionKind::Bool && matches->is_boolean()) {
        values.emplace_back(matches->get<bool>());
    } else if (source_def.kind == OptionKind::Enum && matches->is_array()) {
        const auto& choices = source_def.enum_def().choices;
        for (const json& match : *matches) {
            if (!match.is_string()) {
                break;
            }
            auto choice = config::find_enum_key(choices, match.get_ref<const std::string&>());
            if (choice == choices.end()) {
                break;
            }
            values.emplace_back(choice->value);
        }
    }
    if (values.empty()) {
        return false;
    }
    table.add(option_index, source, std::move(values));
    return true;
}

ModOpenStatus read_config_schema(const json& schema, std::string& detail, config::Config* config) {
    if (!schema.is_object()) {
        detail = "config_schema";
        return ModOpenStatus::ManifestFieldWrongType;
    }
    auto options = schema.find("options");
    if (options == schema.end()) {
        detail = "options";
        return ModOpenStatus::ConfigSchemaFieldMissing;
    }
    if (!options->is_array()) {
        detail = "options";
        return ModOpenStatus::ManifestFieldWrongType;
    }
    size_t first_index = config ? config->schema().options.size() : 0;
    for (const json& element : *options) {
        config::OptionDef def;
        ModOpenStatus status = read_option(element, def, detail);
        if (status != ModOpenStatus::Good) {
            return status;
        }
        if (config) {
            config->push_option(std::move(def));
        }
    }
    if (!config) {
        return ModOpenStatus::Good;
    }
    for (size_t i = 0; i < options->size(); ++i) {
        const json& element = (*options)[i];
        if (!read_option_dependency(element, "disabled_from", first_index + i, *config, config->schema().disabled)) {
            detail = "disabled_from";
            return ModOpenStatus::DisableDependencyInvalid;
        }
        if (!read_option_dependency(element, "hidden_from", first_index + i, *config, config->schema().hidden)) {
            detail = "hidden_from";
            return ModOpenStatus::HideDependencyInvalid;
        }
    }
    return ModOpenStatus::Good;
}

// "at line L, column C: " for a byte offset, counted as the parser's own
// messages count (both from 1).
std::string place_of(const std::vector<char>& text, size_t offset) {
    const size_t end = std::min(offset, text.size());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return "at line " + std::to_string(line) + ", column " + std::to_string(end - line_start + 1) + ": ";
}

// "[json.exception.out_of_range.406] number overflow ..." without the bracket.
std::string without_exception_id(const std::string& what) {
    if (!what.empty() && what[0] == '[') {
        const size_t close = what.find("] ");
        if (close != std::string::npos) {
            return what.substr(close + 2);
        }
    }
    return what;
}

} // namespace

const std::map<std::string, OptionKind>& option_kind_names() {
    static const std::map<std::string, OptionKind> names = {
        {"Enum", OptionKind::Enum},
        {"Number", OptionKind::Number},
        {"String", OptionKind::String},
        {"Bool", OptionKind::Bool},
    };
    return names;
}

std::optional<Dependency> parse_dependency_string(std::string_view text) {
    Dependency dependency;
    size_t colon = text.find(':');
    std::string_view id = text.substr(0, colon);
    if (colon != std::string_view::npos) {
        if (!Version::parse(text.substr(colon + 1), dependency.version)) {
            return std::nullopt;
        }
    } else {
        dependency.version = Version{0, 0, 0, ""};
    }
    if (!valid_dependency_id(id)) {
        return std::nullopt;
    }
    dependency.mod_id = std::string(id);
    return dependency;
}

namespace {

ModOpenStatus read_descriptor(ModDescriptor& descriptor, const std::vector<char>& manifest, std::string& detail,
                              config::Config* config) {
    json document;
    config::JsonParseFailure failure;
    if (!config::parse_json_bounded(std::string_view(manifest.data(), manifest.size()), document, &failure)) {
        const size_t at = failure.message.find("at line ");
        if (failure.kind != config::JsonParseFailure::Kind::Syntax) {
            // Too deep: the parse stopped before building more.
            detail = failure.message;
        } else if (at != std::string::npos) {
            // "at line 3, column 1: syntax error while parsing object key - ..."
            detail = failure.message.substr(at);
        } else {
            // A number too large for a double, and whatever else the parser
            // refuses without a place of its own: say where it is.
            detail = place_of(manifest, failure.offset) + without_exception_id(failure.message);
        }
        return ModOpenStatus::ManifestUnparsable;
    }
    if (!document.is_object()) {
        detail = std::string("the top level is of type ") + document.type_name() + ", not an object";
        return ModOpenStatus::ManifestSchemaInvalid;
    }
    constexpr auto missing = ModOpenStatus::ManifestFieldMissing;
    constexpr auto wrong = ModOpenStatus::ManifestFieldWrongType;
    ModOpenStatus status;

    std::string game_id;
    if ((status = read_string(document, "game_id", Need::Required, game_id, detail, missing, wrong)) !=
        ModOpenStatus::Good) {
        return status;
    }
    descriptor.mod_game_ids.push_back(game_id);

    if ((status = read_string(document, "id", Need::Required, descriptor.mod_id, detail, missing, wrong)) !=
        ModOpenStatus::Good) {
        return status;
    }
    // The id names the mod's configuration file and save folder.
    if (!config::is_safe_file_stem(descriptor.mod_id)) {
        detail = "id";
        return ModOpenStatus::ManifestSchemaInvalid;
    }
    if ((status = read_string(document, "display_name", Need::Required, descriptor.display_name, detail, missing,
                              wrong)) != ModOpenStatus::Good ||
        (status = read_string(document, "description", Need::Optional, descriptor.description, detail, missing,
                              wrong)) != ModOpenStatus::Good ||
        (status = read_string(document, "short_description", Need::Optional, descriptor.short_description, detail,
                              missing, wrong)) != ModOpenStatus::Good ||
        (status = read_version(document, "version", descriptor.version, detail,
                               ModOpenStatus::VersionTextInvalid)) != ModOpenStatus::Good) {
        return status;
    }

    auto authors = document.find("authors");
    if (authors == document.end()) {
        detail = "authors";
        return missing;
    }
    if (!string_array(*authors, descriptor.authors)) {
        descriptor.authors.clear();
        detail = "authors";
        return wrong;
    }

    if ((status = read_version(document, "minimum_vesk_version", descriptor.minimum_vesk_version, detail,
                               ModOpenStatus::MinimumVersionTextInvalid)) != ModOpenStatus::Good) {
        return status;
    }

    descriptor.enabled_by_default = true;
    for (auto [key, target] : {std::pair{"enabled_by_default", &descriptor.enabled_by_default},
                               std::pair{"custom_gamemode", &descriptor.custom_gamemode}}) {
        if (auto value = document.find(key); value != document.end()) {
            if (!value->is_boolean()) {
                detail = key;
                return wrong;
            }
            *target = value->get<bool>();
        }
    }

    if ((status = read_dependencies(document, "dependencies", false, descriptor, detail)) != ModOpenStatus::Good ||
        (status = read_dependencies(document, "optional_dependencies", true, descriptor, detail)) !=
            ModOpenStatus::Good) {
        return status;
    }

    if (auto libraries = document.find("native_libraries"); libraries != document.end()) {
        if (!libraries->is_object()) {
            detail = "native_libraries";
            return wrong;
        }
        for (auto it = libraries->begin(); it != libraries->end(); ++it) {
            NativeLibraryEntry entry;
            entry.name = it.key();
            if (!string_array(it.value(), entry.exports)) {
                descriptor.native_libraries.clear();
                detail = "native_libraries";
                return wrong;
            }
            // The name becomes a file name beside the package.
            if (!config::is_safe_file_stem(entry.name)) {
                descriptor.native_libraries.clear();
                detail = "native_libraries";
                return ModOpenStatus::ManifestSchemaInvalid;
            }
            descriptor.native_libraries.push_back(std::move(entry));
        }
    }

    if (auto schema = document.find("config_schema"); schema != document.end()) {
        if ((status = read_config_schema(*schema, detail, config)) != ModOpenStatus::Good) {
            return status;
        }
    }
    return ModOpenStatus::Good;
}

} // namespace

ModOpenStatus parse_descriptor(ModDescriptor& descriptor, const std::vector<char>& manifest, std::string& detail,
                               config::Config* config) {
    const ModOpenStatus status = read_descriptor(descriptor, manifest, detail, config);
    // A key or text quoted from the file can be megabytes long and hold any
    // bytes: the user sees a printable excerpt, on the Mods tab, in the
    // installer's messages and in every scan's output.
    if (status != ModOpenStatus::Good) {
        detail = config::excerpt(printable(detail), max_detail_bytes);
    }
    return status;
}

} // namespace vesk::mods
