#include "vesk/mods/interface.h"

#include <cstdio>
#include <set>

#include "vesk/mods/installer_copies.h"
#include "vesk/printable_text.h"
#include "vesk/runtime.h"
#include "xelto/symbols.h"

namespace fs = std::filesystem;

namespace vesk::mods {

namespace {
using Lock = std::lock_guard<std::mutex>;
} // namespace

ModRegistry& registry() {
    static ModRegistry* instance = new ModRegistry();
    return *instance;
}

std::mutex& registry_lock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

fs::path mods_directory() { return app_data_dir() / "mods"; }

namespace {
// The last scan's failures, for the mod menu; guarded by the registry lock.
std::vector<ModOpenFailure>& scan_failures() {
    static auto* failures = new std::vector<ModOpenFailure>();
    return *failures;
}
} // namespace

std::vector<ModOpenFailure> last_scan_failures() {
    Lock lock(registry_lock());
    return scan_failures();
}

void rescan_mod_folder() {
    std::vector<ModOpenFailure> failures;
    {
        Lock lock(registry_lock());
        failures = registry().scan_folder(mods_directory());
        scan_failures() = failures;
    }
    for (const ModOpenFailure& failure : failures) {
        // The name and the detail come from the user's files.
        const std::string line = "Error opening mod " + printable(failure.path.string()) + ": " +
                                 open_status_text(failure.status) + " (" + printable(failure.detail) + ")";
        std::printf("%s\n", line.c_str());
        // Standard error too, with the scan's other problems (the mod list's).
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    registry().apply_mods_json();
}

std::vector<std::string> open_mods_folder_at_start() {
    std::vector<std::string> notes = finish_interrupted_installs(mods_directory());
    rescan_mod_folder();
    return notes;
}

void clear_mod_list() {
    Lock lock(registry_lock());
    registry().clear_opened();
}

std::string mod_display_name(size_t index) {
    Lock lock(registry_lock());
    return registry().opened_mods[index].manifest.display_name;
}

fs::path mod_file_path(size_t index) {
    Lock lock(registry_lock());
    return registry().opened_mods[index].manifest.path;
}

std::pair<std::string, std::string> mod_import_names(size_t index, size_t import_index) {
    Lock lock(registry_lock());
    const Xelto::ModSymbols* symbols = registry().opened_mods[index].symbols.get();
    // An import the context does not hold names nothing.
    if (!symbols || import_index >= symbols->imports.size()) return {};
    const Xelto::ModImport& import = symbols->imports[import_index];
    std::string dependency;
    if (import.dependency_index < symbols->dependency_ids.size())
        dependency = symbols->dependency_ids[import.dependency_index];
    return {dependency, import.name};
}

uint32_t dependency_is_met(size_t index, const std::string& dependency_id) {
    Lock lock(registry_lock());
    ModRegistry& r = registry();
    const ModDescriptor& manifest = r.opened_mods[index].manifest;
    auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) {
        return 1;
    }
    auto loaded = r.loaded_mod_index.find(dependency_id);
    if (loaded == r.loaded_mod_index.end()) {
        return 2;
    }
    if (r.opened_mods[loaded->second].manifest.version < manifest.dependencies[declared->second].version) {
        return 3;
    }
    return 0;
}

void set_mod_enabled(const std::string& mod_id, bool enabled) {
    Lock lock(registry_lock());
    registry().set_enabled(mod_id, enabled, true);
}

bool mod_is_enabled(const std::string& mod_id) {
    Lock lock(registry_lock());
    return registry().is_enabled(mod_id);
}

bool mod_is_auto_enabled(const std::string& mod_id) {
    Lock lock(registry_lock());
    return registry().is_auto_enabled(mod_id);
}

bool mod_is_auto_enabled(const ModSummary& summary) { return mod_is_auto_enabled(summary.mod_id); }

bool game_takes_mods(const std::string& mod_game_id) {
    Lock lock(registry_lock());
    return registry().game_indices.count(mod_game_id) != 0;
}

bool mod_version_deprecated(const std::string& mod_id, const Version& version) {
    Lock lock(registry_lock());
    return registry().is_version_deprecated(mod_id, version);
}

uint32_t mod_deprecation_reason(const std::string& mod_id) {
    Lock lock(registry_lock());
    return registry().deprecation_reason(mod_id);
}

std::string deprecation_reason_text(uint32_t reason) {
    switch (reason) {
    case 1:
        return "This mod has already been integrated into the game";
    case 2:
        return "This version of the mod is known to cause issues. Please update it";
    case 3:
        return "This mod is known to cause issues. Please uninstall it";
    default:
        return "Reason is unknown";
    }
}

const config::OptionTable& mod_option_table(const std::string& mod_id) {
    Lock lock(registry_lock());
    ModRegistry& r = registry();
    size_t index = r.mod_index(mod_id);
    return index == no_index ? r.empty_option_table : r.opened_mods[index].config.schema();
}

config::Config* mod_config(const std::string& mod_id) {
    Lock lock(registry_lock());
    ModRegistry& r = registry();
    size_t index = r.mod_index(mod_id);
    return index == no_index ? nullptr : &r.opened_mods[index].config;
}

const std::vector<char>& mod_thumbnail(const std::string& mod_id) {
    Lock lock(registry_lock());
    ModRegistry& r = registry();
    size_t index = r.mod_index(mod_id);
    return index == no_index ? r.empty_thumbnail : r.opened_mods[index].thumbnail;
}

std::string mod_thumbnail_file(const std::string& mod_id) {
    Lock lock(registry_lock());
    ModRegistry& r = registry();
    size_t index = r.mod_index(mod_id);
    return index == no_index ? std::string() : r.opened_mods[index].thumbnail_file;
}

config::OptionValue mod_option_value(size_t index, const std::string& option_id) {
    Lock lock(registry_lock());
    return registry().mod_option_value(index, option_id);
}

bool set_mod_option_value(const std::string& mod_id, const std::string& option_id,
                          const config::OptionValue& value) {
    Lock lock(registry_lock());
    return registry().set_mod_option_value(mod_id, option_id, value);
}

std::string last_game_mode() {
    Lock lock(registry_lock());
    std::lock_guard inner(registry().mutex);
    return registry().latest_game_mode;
}

std::string mod_id_for_file(const std::string& file_name) {
    Lock lock(registry_lock());
    ModRegistry& r = registry();
    auto it = r.mod_index_by_file.find(file_name);
    return it == r.mod_index_by_file.end() ? std::string() : r.opened_mods[it->second].manifest.mod_id;
}

fs::path mod_file_for_id(const std::string& mod_id) {
    Lock lock(registry_lock());
    ModRegistry& r = registry();
    size_t index = r.mod_index(mod_id);
    return index == no_index ? fs::path() : r.opened_mods[index].manifest.path;
}

size_t mod_order_position(const std::string& mod_id) {
    Lock lock(registry_lock());
    ModRegistry& r = registry();
    size_t index = r.mod_index(mod_id);
    return index == no_index ? no_index : r.mod_order_position(index);
}

std::optional<ModSummary> mod_summary(const std::string& mod_id) {
    Lock lock(registry_lock());
    return registry().mod_summary(mod_id);
}

std::vector<ModSummary> mod_summaries_for_game(const std::string& game_id) {
    Lock lock(registry_lock());
    return registry().mod_summaries_for_game(game_id);
}

uint32_t game_mode_count(const std::string& game_id, bool include_disabled) {
    Lock lock(registry_lock());
    return registry().game_mode_count(game_id, include_disabled);
}

Version mod_version(size_t index) {
    Lock lock(registry_lock());
    return registry().opened_mods[index].manifest.version;
}

std::string mod_id_at(size_t index) {
    Lock lock(registry_lock());
    return registry().opened_mods[index].manifest.mod_id;
}

void move_mod_in_order(const std::string& game_id, const std::string& mod_id, size_t position) {
    Lock lock(registry_lock());
    registry().move_mod_in_order(game_id, mod_id, position);
}

void flush_mod_saves() { registry().flush_and_stop_saves(); }

void write_pending_mod_saves() { registry().flush_saves(); }

} // namespace vesk::mods
