#pragma once
// The runtime's, the UI's and the mod exports' way to the one mod registry.
// Each function holds the mod registry lock for its whole call unless noted.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk/mods/registry.h"

namespace vesk::mods {

// The run's registry, created on first use and never destroyed.
ModRegistry& registry();
// The mod registry lock.
std::mutex& registry_lock();

// Scans the mods folder, prints "Error opening mod %s: %s (%s)" for each
// failure on standard output and standard error, then applies "mods.json"
// (outside the lock).
void rescan_mod_folder();
// The start's first look at the mods folder: what installs the program ended
// during left there is settled (finish_interrupted_installs), then the folder
// is scanned as rescan_mod_folder does. Returns what the user is to be told
// of the first.
std::vector<std::string> open_mods_folder_at_start();
// The packages the last rescan_mod_folder could not open, with their reasons.
std::vector<ModOpenFailure> last_scan_failures();
void clear_mod_list();
std::filesystem::path mods_directory(); // takes no lock

std::string mod_display_name(size_t index);
std::filesystem::path mod_file_path(size_t index);
// The dependency id and the function name of one of the mod's imports, from
// its symbol context; empty strings for an import the context does not hold.
std::pair<std::string, std::string> mod_import_names(size_t index, size_t import_index);
// 0 met, 1 not declared, 2 not loaded, 3 loaded version too low.
uint32_t dependency_is_met(size_t index, const std::string& dependency_id);
void set_mod_enabled(const std::string& mod_id, bool enabled);
bool mod_is_enabled(const std::string& mod_id);
bool mod_is_auto_enabled(const std::string& mod_id);
bool mod_is_auto_enabled(const ModSummary& summary);
// Whether a registered game takes mods that name this game id.
bool game_takes_mods(const std::string& mod_game_id);
bool mod_version_deprecated(const std::string& mod_id, const Version& version);
uint32_t mod_deprecation_reason(const std::string& mod_id);
std::string deprecation_reason_text(uint32_t reason); // takes no lock
// The references and the pointer stay valid until the next rescan or clear.
const config::OptionTable& mod_option_table(const std::string& mod_id);
config::Config* mod_config(const std::string& mod_id);
const std::vector<char>& mod_thumbnail(const std::string& mod_id);
// The entry the thumbnail's bytes came from ("thumb.dds" or "thumb.png"); empty
// when the mod has none.
std::string mod_thumbnail_file(const std::string& mod_id);
config::OptionValue mod_option_value(size_t index, const std::string& option_id);
bool set_mod_option_value(const std::string& mod_id, const std::string& option_id, const config::OptionValue& value);
std::string last_game_mode();
std::string mod_id_for_file(const std::string& file_name);
std::filesystem::path mod_file_for_id(const std::string& mod_id);
size_t mod_order_position(const std::string& mod_id);
std::optional<ModSummary> mod_summary(const std::string& mod_id);
std::vector<ModSummary> mod_summaries_for_game(const std::string& game_id);
uint32_t game_mode_count(const std::string& game_id, bool include_disabled);
Version mod_version(size_t index);
std::string mod_id_at(size_t index);
void move_mod_in_order(const std::string& game_id, const std::string& mod_id, size_t position);

// For the stop sequence: writes every change still waiting for the save
// thread and ends it, since the program exits without destructors.
void flush_mod_saves();
// For the start of the stop: writes every change still waiting for the save
// thread; later changes are still saved.
void write_pending_mod_saves();

} // namespace vesk::mods
