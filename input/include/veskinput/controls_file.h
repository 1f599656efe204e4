#pragma once
// The controls file: every profile with its bindings and every controller
// record, as JSON, written through a temporary file with a ".bak" copy.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "veskinput/controllers.h"
#include "veskinput/profiles.h"

namespace veskinput {

// "controls.json" in the application folder.
std::filesystem::path controls_file_path(const std::filesystem::path& app_folder);

// True when the new file is in place; on failure the previous file stays.
bool save_controls(const std::filesystem::path& path);
// Creates the single-player profiles and reads the file (or its ".bak").
// True when a current-layout or older-layout file was read through. Never throws
// for anything in the file.
bool load_controls(const std::filesystem::path& path);

// Reads the mapping object `member` of `parent` into a profile; inputs the
// object lacks get the defaults of `device`. False when there is no such member.
bool read_profile_mappings(const nlohmann::json& parent, int32_t profile, InputDevice device, const std::string& member);

// `out` is set only on success; a top level that is not an object counts as a failure.
bool read_json_file(const std::filesystem::path& path, nlohmann::json& out);
bool write_json_file(const std::filesystem::path& path, const nlohmann::json& value);

nlohmann::json binding_to_json(const InputField& field);
// Null for anything that is not a binding object of a known type with ids in range.
std::optional<InputField> binding_from_json(const nlohmann::json& value);
nlohmann::json device_to_json(InputDevice device);
// "Keyboard", or "Controller" and the older "Gamepad"; null for anything else.
std::optional<InputDevice> device_from_json(const nlohmann::json& value);
nlohmann::json controller_info_to_json(const ControllerInfo& info);
// All five members are required; the key is computed.
std::optional<ControllerInfo> controller_info_from_json(const nlohmann::json& value);

} // namespace veskinput
