#include "vesk/mods/registry.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include <nlohmann/json.hpp>

#include "vesk/files/regular_file.h"
#include "vesk/game.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/printable_text.h"
#include "xelto/symbols.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace vesk::mods {

void on_code_content_enabled(ModRegistry& registry, LoadedMod& mod) {
    auto it = registry.loaded_mod_index.find(mod.manifest.mod_id);
    if (it != registry.loaded_mod_index.end()) {
        registry.code_load_list.push_back(it->second);
    }
}

bool parse_mod_config_storage(const std::string& mod_id, config::Config& config) {
    return config.read_from_disk([&mod_id](const json& document) {
        if (!document.is_object()) {
            return false;
        }
        auto id = document.find("mod_id");
        auto storage = document.find("storage");
        return id != document.end() && id->is_string() && id->get_ref<const std::string&>() == mod_id &&
               storage != document.end() && storage->is_object();
    });
}

bool ModRegistry::register_container_type(const std::string& extension, std::vector<size_t> types,
                                          bool requires_manifest) {
    for (size_t index : types) {
        if (index >= content_types.size()) {
            return false;
        }
    }
    if (extension.find('.') != std::string::npos) {
        return false;
    }
    std::string key = "." + extension;
    if (container_types.count(key)) {
        return false;
    }
    container_types.emplace(key, ModContainerType{std::move(types), requires_manifest});
    return true;
}

void ModRegistry::add_game(const std::string& mod_game_id) {
    if (mod_game_id.empty()) {
        return;
    }
    game_indices.emplace(mod_game_id, game_indices.size());
}

void ModRegistry::set_mods_json_path(const fs::path& path) { mods_json_path = path; }
void ModRegistry::set_mod_config_folder(const fs::path& path) { mod_config_folder = path; }

// A file or folder named as the installer names a package it is putting in
// place ("a.vkm.new") or the one it replaces ("a.vkm.old"), with a token of
// its own or not: never a second mod, whoever left it there.
bool ModRegistry::installer_leftover(const fs::path& path) const {
    return installer_copy_name(path) && container_types.count(path.stem().extension().string()) != 0;
}

std::vector<ModOpenFailure> ModRegistry::scan_folder(const fs::path& folder) {
    clear_opened();
    std::vector<ModOpenFailure> failures;

    // Sorted by name so that the first-run order and duplicate handling do not
    // depend on the file system.
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    for (const fs::directory_entry& entry : entries) {
        const fs::path& path = entry.path();
        std::error_code type_ec;
        bool is_file = entry.is_regular_file(type_ec);
        bool is_folder = !type_ec && entry.is_directory(type_ec);
        if (type_ec) {
            is_file = is_folder = false;
        }
        std::string stem = path.stem().string();
        std::string extension = path.extension().string();
        ModContainerType container;
        const auto found = is_file ? container_types.find(extension) : container_types.end();
        if (is_file && found != container_types.end()) {
            container = found->second;
        } else if (is_folder && !installer_leftover(path)) {
            container = ModContainerType{{}, true};
        } else {
            std::printf("Skipping non-mod %s\n", printable(stem + extension).c_str());
            if (!is_file && !is_folder && container_types.count(extension) != 0) {
                // Named as a mod but no file (a FIFO, a socket, a link to
                // nothing): never opened, and said where the mods are listed.
                failures.push_back(ModOpenFailure{path, ModOpenStatus::NotFileNorFolder, "it " + is_not_a_file(path)});
            }
            if ((is_file || is_folder) && installer_leftover(path)) {
                // No install of the program's left it (the start settled
                // those): said where the mods are listed, with what to do.
                const std::string what = extension.rfind(".new", 0) == 0 ? "stages " + stem + " under this name"
                                                             : "keeps a replaced " + stem + " under this name";
                failures.push_back(ModOpenFailure{path, ModOpenStatus::NamedAsInstallerCopy,
                                                  "the installer " + what + "; rename the " +
                                                      (is_folder ? "folder" : "file") + " to open it"});
            }
            continue;
        }
        std::printf("Opening mod %s\n", printable(stem).c_str());
        std::string detail;
        ModOpenStatus status = open_mod(path, detail, container.content_types, container.requires_manifest);
        if (status != ModOpenStatus::Good) {
            failures.push_back(ModOpenFailure{path, status, detail});
        }
    }
    std::fflush(stdout);

    for (const auto& [id, image] : embedded_mods) {
        if (mod_index_by_id.count(id)) {
            continue;
        }
        std::string detail;
        ModOpenStatus status = open_mod_from_memory(image.first, image.second, detail, {}, true);
        if (status != ModOpenStatus::Good) {
            failures.push_back(ModOpenFailure{id, status, detail});
        }
    }
    return failures;
}

ModOpenStatus ModRegistry::open_mod(const fs::path& path, std::string& detail, const std::vector<size_t>& types,
                                    bool requires_manifest) {
    ModDescriptor descriptor;
    descriptor.path = path;
    detail.clear();
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        if (fs::exists(fs::symlink_status(path, ec))) {
            detail = "it " + is_not_a_file(path); // a link to nothing or a link loop
            return ModOpenStatus::NotFileNorFolder;
        }
        return ModOpenStatus::ModMissing;
    }
    ModOpenStatus status = ModOpenStatus::Good;
    if (fs::is_regular_file(st)) {
        descriptor.file_handle = std::make_unique<ZipModFileHandle>(path, status);
    } else if (fs::is_directory(st)) {
        descriptor.file_handle = std::make_unique<LooseModFileHandle>(path, status);
    } else {
        detail = "it " + is_not_a_file(path);
        return ModOpenStatus::NotFileNorFolder;
    }
    if (status == ModOpenStatus::NotFileNorFolder) {
        detail = "it " + is_not_a_file(path); // swapped since the look
    }
    if (status != ModOpenStatus::Good) {
        return status;
    }
    return open_mod_from_handle(std::move(descriptor), detail, types, requires_manifest);
}

ModOpenStatus ModRegistry::open_mod_from_memory(const void* data, size_t size, std::string& detail,
                                                const std::vector<size_t>& types, bool requires_manifest) {
    ModDescriptor descriptor;
    detail.clear();
    ModOpenStatus status = ModOpenStatus::Good;
    descriptor.file_handle = std::make_unique<ZipModFileHandle>(data, size, status);
    if (status != ModOpenStatus::Good) {
        return ModOpenStatus::BadZip;
    }
    return open_mod_from_handle(std::move(descriptor), detail, types, requires_manifest);
}

ModOpenStatus ModRegistry::open_mod_from_handle(ModDescriptor descriptor, std::string& detail,
                                                const std::vector<size_t>& types, bool requires_manifest) {
    config::Config config;
    bool has_manifest = false;
    std::string refused;
    std::vector<char> manifest =
        descriptor.file_handle->load_entry("mod.json", has_manifest, max_manifest_size, &refused);
    if (!has_manifest && (!refused.empty() || descriptor.file_handle->has_entry("mod.json"))) {
        // Present but unreadable or too large: never open the mod as one without a manifest.
        detail = refused.empty() ? "mod.json" : "mod.json: " + refused;
        return ModOpenStatus::ReadFailure;
    }
    if (!has_manifest && !descriptor.path.empty()) {
        // A folder mod's manifest that is no file (a FIFO, a link): never read.
        std::error_code ec;
        const fs::path entry = descriptor.path / "mod.json";
        if (fs::is_directory(descriptor.path, ec) && fs::exists(fs::symlink_status(entry, ec))) {
            // A folder mod's files are read only when they are no links.
            detail = fs::is_regular_file(fs::status(entry, ec)) ? "mod.json is a link, not a file"
                                                                 : "mod.json " + is_not_a_file(entry);
            return ModOpenStatus::ReadFailure;
        }
    }
    if (has_manifest) {
        ModOpenStatus status = parse_descriptor(descriptor, manifest, detail, &config);
        if (status != ModOpenStatus::Good) {
            return status;
        }
    } else if (requires_manifest) {
        return ModOpenStatus::ManifestMissing;
    } else {
        std::vector<std::pair<size_t, std::string>> games;
        for (const auto& [game_id, index] : game_indices) {
            games.emplace_back(index, game_id);
        }
        std::sort(games.begin(), games.end());
        for (auto& game : games) {
            descriptor.mod_game_ids.push_back(game.second);
        }
        descriptor.mod_id = descriptor.path.stem().string();
        descriptor.display_name = descriptor.mod_id;
        descriptor.authors = {"Unknown"};
        descriptor.version = Version{0, 0, 0, ""};
        descriptor.minimum_vesk_version = Version{0, 0, 0, ""};
        descriptor.enabled_by_default = true;
        descriptor.custom_gamemode = false;
        // The id names the configuration file.
        if (!config::is_safe_file_stem(descriptor.mod_id)) {
            detail = "id";
            return ModOpenStatus::ManifestSchemaInvalid;
        }
    }

    {
        std::lock_guard lock(mutex);
        if (!opened_ids.insert(descriptor.mod_id).second) {
            detail = descriptor.mod_id;
            return ModOpenStatus::ModDuplicated;
        }
    }

    std::vector<size_t> games;
    for (const std::string& game_id : descriptor.mod_game_ids) {
        auto it = game_indices.find(game_id);
        if (it == game_indices.end()) {
            detail = game_id;
            return ModOpenStatus::OtherGame;
        }
        games.push_back(it->second);
    }

    std::vector<size_t> found_types;
    std::vector<size_t> candidates = types;
    if (candidates.empty()) {
        candidates.resize(content_types.size());
        std::iota(candidates.begin(), candidates.end(), size_t{0});
    }
    for (size_t index : candidates) {
        if (index < content_types.size() && descriptor.file_handle->has_entry(content_types[index].file_name)) {
            found_types.push_back(index);
        }
    }

    config.assign_id(descriptor.mod_id);
    config.set_mod_version(descriptor.version.to_string());
    parse_mod_config_storage(descriptor.mod_id, config);

    // A thumbnail past its cap, or one that cannot be read, is left out and
    // told; the mod opens without it. Its entry is kept, so that a refusal of
    // its bytes names the right file.
    std::string thumbnail_file;
    std::vector<char> thumbnail;
    std::string told;
    for (const char* file : {"thumb.dds", "thumb.png"}) {
        bool exists = false;
        thumbnail = descriptor.file_handle->load_entry(file, exists, max_thumbnail_size, &refused);
        if (exists) {
            thumbnail_file = file;
            break;
        }
        if (!refused.empty()) {
            told += "Mod \"" + printable(descriptor.mod_id) + "\": " + file + " refused: " + refused + ".\n";
        }
    }
    if (thumbnail.empty()) {
        thumbnail_file.clear();
    }
    tell_thumbnail_refusals(descriptor.path, told);

    add_opened_mod(std::move(descriptor), std::move(config), std::move(games), std::move(found_types),
                   std::move(thumbnail), std::move(thumbnail_file));
    return ModOpenStatus::Good;
}

void ModRegistry::tell_thumbnail_refusals(const fs::path& mod_path, const std::string& told) {
    // A mod from memory has no path to know it by again.
    if (!mod_path.empty()) {
        std::string& last = told_thumbnails[mod_path.string()];
        if (last == told) {
            return;
        }
        last = told;
    }
    if (!told.empty()) {
        std::fputs(told.c_str(), stderr);
    }
}

ModSymbolsOwner new_mod_symbols() {
    return ModSymbolsOwner(new Xelto::ModSymbols(), [](Xelto::ModSymbols* symbols) { delete symbols; });
}

void ModRegistry::add_opened_mod(ModDescriptor descriptor, config::Config config, std::vector<size_t> games,
                                 std::vector<size_t> types, std::vector<char> thumbnail,
                                 std::string thumbnail_file) {
    std::lock_guard lock(mutex);
    size_t index = opened_mods.size();
    mod_index_by_id[descriptor.mod_id] = index;
    mod_index_by_file[descriptor.path.filename().string()] = index;
    LoadedMod mod;
    mod.manifest = std::move(descriptor);
    mod.config = std::move(config);
    mod.content_types = std::move(types);
    mod.thumbnail = std::move(thumbnail);
    mod.thumbnail_file = std::move(thumbnail_file);
    mod.game_indices = std::move(games);
    mod.runtime_toggleable = true;
    for (size_t type : mod.content_types) {
        if (!content_types[type].runtime_toggleable) {
            mod.runtime_toggleable = false;
        }
    }
    opened_mods.push_back(std::move(mod));
    mod_order.push_back(index);
}

void ModRegistry::clear_opened() {
    // The mods' code goes with them: nothing may still lead into it.
    if (!patched_functions.empty() || !hook_redirects.empty() || !added_function_addresses.empty()) unload_mods();
    std::scoped_lock lock(mutex, config_mutex);
    mod_index_by_id.clear();
    mod_index_by_file.clear();
    opened_mods.clear();
    mod_order.clear();
    order_position.clear();
    opened_ids.clear();
    enabled_mods.clear();
    auto_enabled_mods.clear();
}

ModLoadStatus ModRegistry::begin_mod_load(LoadedMod& mod, std::string& detail) {
    mod.section_load_addresses.clear();
    if (project_version() < mod.manifest.minimum_vesk_version) {
        detail = printable(mod.manifest.minimum_vesk_version.to_string());
        return ModLoadStatus::ProjectTooOld;
    }
    for (size_t type : mod.content_types) {
        if (content_types[type].on_enabled) {
            content_types[type].on_enabled(*this, mod);
        }
    }
    return ModLoadStatus::Good;
}

bool ModRegistry::is_version_deprecated(const std::string& mod_id, const Version& version) const {
    auto it = deprecations.find(mod_id);
    if (it == deprecations.end() || it->second.reason == 0) {
        return false;
    }
    const Version& v = it->second.version;
    if (v.major == -1 && v.minor == -1 && v.patch == -1 && v.suffix.empty()) {
        return true;
    }
    return version <= v;
}

uint32_t ModRegistry::deprecation_reason(const std::string& mod_id) const {
    auto it = deprecations.find(mod_id);
    return it == deprecations.end() ? 0 : it->second.reason;
}

bool ModRegistry::is_enabled(const std::string& mod_id) const { return enabled_mods.count(mod_id) != 0; }
bool ModRegistry::is_auto_enabled(const std::string& mod_id) const { return auto_enabled_mods.count(mod_id) != 0; }

size_t ModRegistry::game_index_for(const std::string& game_id, bool& any) const {
    any = game_id.empty();
    if (any) {
        return no_index;
    }
    auto it = game_indices.find(game_id);
    return it == game_indices.end() ? no_index : it->second;
}

bool ModRegistry::serves(const LoadedMod& mod, size_t game_index) const {
    return std::find(mod.game_indices.begin(), mod.game_indices.end(), game_index) != mod.game_indices.end();
}

uint32_t ModRegistry::game_mode_count(const std::string& game_id, bool include_disabled) const {
    bool any = false;
    size_t game = game_index_for(game_id, any);
    uint32_t count = 0;
    for (const LoadedMod& mod : opened_mods) {
        if (!mod.manifest.custom_gamemode || !(any || serves(mod, game))) {
            continue;
        }
        if (include_disabled || is_enabled(mod.manifest.mod_id) || is_auto_enabled(mod.manifest.mod_id)) {
            ++count;
        }
    }
    return count;
}

void ModRegistry::run_content_callbacks(LoadedMod& mod, bool enabled) {
    for (size_t type : mod.content_types) {
        auto callback = enabled ? content_types[type].on_enabled : content_types[type].on_disabled;
        if (callback) {
            callback(*this, mod);
        }
    }
}

void ModRegistry::walk_dependencies(const std::string& start, std::unordered_set<std::string>& into,
                                    bool callbacks) {
    std::vector<std::string> stack{start};
    while (!stack.empty()) {
        std::string id = std::move(stack.back());
        stack.pop_back();
        auto found = mod_index_by_id.find(id);
        if (found == mod_index_by_id.end()) {
            continue;
        }
        // Copy: callbacks may touch the registry.
        std::vector<Dependency> dependencies = opened_mods[found->second].manifest.dependencies;
        for (const Dependency& dependency : dependencies) {
            if (dependency.optional || into.count(dependency.mod_id) ||
                is_version_deprecated(dependency.mod_id, dependency.version)) {
                continue;
            }
            into.insert(dependency.mod_id);
            stack.push_back(dependency.mod_id);
            auto open = mod_index_by_id.find(dependency.mod_id);
            if (callbacks && active_game != no_index && open != mod_index_by_id.end()) {
                run_content_callbacks(opened_mods[open->second], true);
            }
        }
    }
}

void ModRegistry::set_enabled(const std::string& mod_id, bool enabled, bool save) {
    std::lock_guard lock(mutex);
    auto found = mod_index_by_id.find(mod_id);
    if (found == mod_index_by_id.end()) {
        return;
    }
    LoadedMod& mod = opened_mods[found->second];
    bool running = active_game != no_index;
    if (running && (!mod.runtime_toggleable || !serves(mod, active_game))) {
        return;
    }
    if (is_version_deprecated(mod_id, mod.manifest.version)) {
        return;
    }
    if (enabled) {
        if (enabled_mods.insert(mod_id).second) {
            if (running) {
                run_content_callbacks(mod, true);
            }
            walk_dependencies(mod_id, auto_enabled_mods, true);
        }
    } else if (enabled_mods.erase(mod_id) != 0) {
        if (running) {
            run_content_callbacks(mod, false);
        }
        std::unordered_set<std::string> still_needed;
        for (const std::string& id : enabled_mods) {
            walk_dependencies(id, still_needed, false);
        }
        if (running) {
            for (const std::string& id : auto_enabled_mods) {
                auto open = mod_index_by_id.find(id);
                if (!still_needed.count(id) && open != mod_index_by_id.end()) {
                    run_content_callbacks(opened_mods[open->second], false);
                }
            }
        }
        auto_enabled_mods = std::move(still_needed);
    }
    if (save) {
        post(ModConfigQueueSave{});
    }
}

void ModRegistry::rebuild_order_positions() {
    order_position.assign(opened_mods.size(), no_index);
    for (size_t p = 0; p < mod_order.size(); ++p) {
        if (mod_order[p] < order_position.size()) {
            order_position[mod_order[p]] = p;
        }
    }
}

void ModRegistry::apply_mods_json() {
    std::unordered_set<std::string> saved_enabled;
    std::vector<std::string> saved_order;
    std::string game_mode;
    fs::path path;
    {
        std::lock_guard lock(mutex);
        path = mods_json_path;
        game_mode = latest_game_mode;
    }
    std::map<std::string, std::string> kept;
    bool read = !path.empty() && read_mods_json(path, game_mode, saved_enabled, saved_order, &kept);

    std::vector<bool> listed;
    {
        std::lock_guard lock(mutex);
        if (read) {
            latest_game_mode = game_mode;
            mods_json_kept = std::move(kept);
        }
        size_t n = opened_mods.size();
        std::vector<size_t> key(n);
        std::iota(key.begin(), key.end(), size_t{0});
        listed.assign(n, false);
        for (size_t p = 0; p < saved_order.size(); ++p) {
            auto found = mod_index_by_id.find(saved_order[p]);
            if (found != mod_index_by_id.end()) {
                key[found->second] = n + p;
                listed[found->second] = true;
            }
        }
        mod_order.resize(n);
        std::iota(mod_order.begin(), mod_order.end(), size_t{0});
        std::sort(mod_order.begin(), mod_order.end(), [&key](size_t a, size_t b) { return key[a] < key[b]; });
        rebuild_order_positions();
    }

    std::vector<std::string> to_enable;
    {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < opened_mods.size(); ++i) {
            const ModDescriptor& manifest = opened_mods[i].manifest;
            if (saved_enabled.count(manifest.mod_id) || (!listed[i] && manifest.enabled_by_default)) {
                to_enable.push_back(manifest.mod_id);
            }
        }
    }
    for (const std::string& id : to_enable) {
        set_enabled(id, true, false);
    }
}

void ModRegistry::move_mod_in_order(const std::string& game_id, const std::string& mod_id, size_t position) {
    std::lock_guard lock(mutex);
    auto found = mod_index_by_id.find(mod_id);
    if (found == mod_index_by_id.end()) {
        return;
    }
    size_t v = found->second;
    bool any = false;
    size_t game = game_index_for(game_id, any);
    auto counts = [&](size_t index) { return any || serves(opened_mods[index], game); };
    // A mod outside the named game has no place among its mods.
    if (!counts(v)) {
        return;
    }
    // The mods of the game are reordered among the slots they occupy, so the
    // mods of other games keep their exact places.
    std::vector<size_t> slots;
    std::vector<size_t> members;
    for (size_t j = 0; j < mod_order.size(); ++j) {
        if (counts(mod_order[j])) {
            slots.push_back(j);
            if (mod_order[j] != v) {
                members.push_back(mod_order[j]);
            }
        }
    }
    if (slots.size() == members.size()) {
        // Not in the order yet: it joins at the end.
        mod_order.push_back(v);
        slots.push_back(mod_order.size() - 1);
    }
    members.insert(members.begin() + static_cast<ptrdiff_t>(std::min(position, members.size())), v);
    for (size_t k = 0; k < slots.size(); ++k) {
        mod_order[slots[k]] = members[k];
    }
    rebuild_order_positions();
    LoadedMod& mod = opened_mods[v];
    for (size_t type : mod.content_types) {
        if (content_types[type].on_reordered) {
            content_types[type].on_reordered(*this);
        }
    }
    post(ModConfigQueueSave{});
}

void ModRegistry::set_latest_game_mode(const std::string& game_mode) {
    {
        std::lock_guard lock(mutex);
        latest_game_mode = game_mode;
    }
    post(ModConfigSetLatestGamemode{});
}

size_t ModRegistry::mod_index(const std::string& mod_id) const {
    auto it = mod_index_by_id.find(mod_id);
    return it == mod_index_by_id.end() ? no_index : it->second;
}

size_t ModRegistry::mod_order_position(size_t index) const {
    return index < order_position.size() ? order_position[index] : no_index;
}

std::vector<std::string> ModRegistry::mod_order_ids() const {
    std::vector<std::string> ids;
    for (size_t index : mod_order) {
        if (index < opened_mods.size()) {
            ids.push_back(opened_mods[index].manifest.mod_id);
        }
    }
    return ids;
}

namespace {
ModSummary summary_of(const LoadedMod& mod) {
    const ModDescriptor& m = mod.manifest;
    return ModSummary{m.mod_id,       m.display_name, m.description,          m.short_description,
                      m.version,      m.authors,      m.dependencies,         mod.runtime_toggleable,
                      m.enabled_by_default, m.custom_gamemode};
}
} // namespace

std::optional<ModSummary> ModRegistry::mod_summary(const std::string& mod_id) const {
    size_t index = mod_index(mod_id);
    if (index == no_index) {
        return std::nullopt;
    }
    return summary_of(opened_mods[index]);
}

std::vector<ModSummary> ModRegistry::mod_summaries_for_game(const std::string& game_id) const {
    bool any = false;
    size_t game = game_index_for(game_id, any);
    std::vector<ModSummary> result;
    for (size_t index : mod_order) {
        if (index < opened_mods.size() && (any || serves(opened_mods[index], game))) {
            result.push_back(summary_of(opened_mods[index]));
        }
    }
    return result;
}

config::OptionValue ModRegistry::mod_option_value(size_t index, const std::string& option_id) const {
    if (index >= opened_mods.size()) {
        return std::monostate{};
    }
    std::lock_guard lock(config_mutex);
    return opened_mods[index].config.current_value(option_id);
}

bool ModRegistry::set_mod_option_value(const std::string& mod_id, const std::string& option_id,
                                       const config::OptionValue& value) {
    size_t index = mod_index(mod_id);
    if (index == no_index) {
        return false;
    }
    {
        std::lock_guard lock(config_mutex);
        config::Config& config = opened_mods[index].config;
        if (!config.contains_option(option_id)) {
            return false;
        }
        config.assign_value(option_id, value);
    }
    post(ModConfigQueueSaveMod{mod_id});
    return true;
}

} // namespace vesk::mods
