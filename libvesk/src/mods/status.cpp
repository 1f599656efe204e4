#include "vesk/mods/status.h"

#include <array>
#include <string_view>

namespace vesk::mods {

namespace {

constexpr std::array<std::string_view, 22> open_texts = {
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum vesk version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
    "Named as the mod installer names its copies",
};

constexpr std::array<std::string_view, 8> load_texts = {
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

constexpr std::array<std::string_view, 24> code_texts = {
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to veskile mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base vesk",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline veskiled mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

} // namespace

std::string open_status_text(ModOpenStatus status) {
    auto value = static_cast<uint32_t>(status);
    if (value < open_texts.size()) {
        return std::string(open_texts[value]);
    }
    return "Unknown mod opening error: " + std::to_string(static_cast<int32_t>(value));
}

std::string load_status_text(ModLoadStatus status) {
    auto value = static_cast<uint32_t>(status);
    if (value < load_texts.size()) {
        return std::string(load_texts[value]);
    }
    return "Unknown mod loading error " + std::to_string(static_cast<int32_t>(value));
}

std::string code_status_text(ModCodeStatus status) {
    auto value = static_cast<uint32_t>(status);
    // Defined for the listed values only; anything else is the loader's own fault.
    if (value < code_texts.size()) {
        return std::string(code_texts[value]);
    }
    return std::string(code_texts[static_cast<uint32_t>(ModCodeStatus::LoaderInternal)]);
}

} // namespace vesk::mods
