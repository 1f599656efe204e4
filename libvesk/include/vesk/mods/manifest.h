#pragma once
// A mod's manifest ("mod.json") read into a descriptor, and the mod's option
// schema defined in its configuration.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk/config/option.h"
#include "vesk/mods/file_handle.h"
#include "vesk/mods/status.h"
#include "vesk/version.h"

namespace vesk::config {
class Config;
}

namespace vesk::mods {

struct Dependency {
    std::string mod_id;
    Version version; // lowest acceptable version
    bool optional = false;
};

struct NativeLibraryEntry {
    std::string name;                 // base name of the library
    std::vector<std::string> exports; // functions the mod takes from it
};

struct ModDescriptor {
    std::filesystem::path path; // package file or folder; empty for a mod in memory
    std::vector<std::string> mod_game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies; // required first, then optional
    std::unordered_map<std::string, size_t> dependencies_by_id;
    Version minimum_vesk_version;
    Version version;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
    std::vector<NativeLibraryEntry> native_libraries;
    std::unique_ptr<ModFileHandle> file_handle;

    ModDescriptor() = default;
    ModDescriptor(ModDescriptor&&) = default;
    ModDescriptor& operator=(ModDescriptor&&) = default;
};

// "Enum", "Number", "String", "Bool".
const std::map<std::string, config::OptionKind>& option_kind_names();

// "id" or "id:version"; the id is "*", "." or [A-Za-z_][A-Za-z0-9_]*.
std::optional<Dependency> parse_dependency_string(std::string_view text);

// The most of a key, text or value from a manifest that a failure quotes.
inline constexpr size_t max_detail_bytes = 320;

// Reads the manifest into descriptor (path and file_handle are left alone) and,
// with a configuration, defines the mod's options in it. On failure detail names
// the key, text or value that failed, made printable and cut to an excerpt of
// max_detail_bytes; on success detail is untouched.
ModOpenStatus parse_descriptor(ModDescriptor& descriptor, const std::vector<char>& manifest, std::string& detail,
                               config::Config* config);

} // namespace vesk::mods
