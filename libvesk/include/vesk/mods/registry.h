#pragma once
// The one registry of the run's mods: opened packages, the games they serve,
// which are enabled and in which order they apply, "mods.json" and the
// configuration-save thread.
//
// Lock order: the mod registry lock (registry_lock(), held by the interface
// functions), then ModRegistry::mutex, then ModRegistry::config_mutex.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "vesk/config/config.h"
#include "vesk/function_patch.h"
#include "vesk/mods/code_handle.h"
#include "vesk/mods/hooks.h"
#include "vesk/mods/manifest.h"
#include "vesk/mods/status.h"
#include "vesk/version.h"

namespace vesk {
struct GameEntry;

// A game function whose host code is also a function of one of the base
// program's own patch sections.
struct PatchedFunctionRef {
    uint16_t patch_section = 0;
    uint64_t function_index = 0;
};
// Host address of a game function -> where the base program patches it.
using BasePatchedFunctions = std::unordered_map<uintptr_t, PatchedFunctionRef>;
BasePatchedFunctions collect_base_patched_functions();
} // namespace vesk

namespace Xelto {
struct ModSymbols;
}

namespace vesk::mods {

class ModRegistry;
struct LoadedMod;

inline constexpr size_t no_index = std::numeric_limits<size_t>::max();

struct ModContentType {
    std::string file_name; // entry that marks this content
    bool runtime_toggleable = true;
    void (*on_enabled)(ModRegistry&, LoadedMod&) = nullptr;
    void (*on_disabled)(ModRegistry&, LoadedMod&) = nullptr;
    void (*on_reordered)(ModRegistry&) = nullptr;
};

struct ModContainerType {
    std::vector<size_t> content_types; // empty: every content type
    bool requires_manifest = true;
};

struct DeprecationEntry {
    uint32_t reason = 0; // 0 none, 1 integrated, 2 this version causes issues, 3 the mod causes issues
    Version version;     // -1.-1.-1 with no suffix covers every version
};

struct ModOpenFailure {
    std::filesystem::path path; // or the id of a mod held in memory
    ModOpenStatus status = ModOpenStatus::Good;
    std::string detail;
};

struct ModLoadFailure {
    std::string mod_id;
    ModLoadStatus status = ModLoadStatus::Good;
    std::string detail;
};

// A game function a mod replaced, with the bytes the jump overwrote.
struct PatchedFunction {
    std::array<uint8_t, 16> original_bytes{};
    std::string mod_id;
};

// A call shim the registry owns (code block and its entry point).
struct OwnedCallShim {
    void* code = nullptr;
    TranslatedFunction entry = nullptr;
};

// A hooked point that no mod replacement carries, for re-translation.
struct HookedPoint {
    HookTarget target;
    uint64_t slot = 0;
};

struct DependencyProblem {
    ModLoadStatus status = ModLoadStatus::Good;
    std::string detail;
};

// Owner of a mod's symbol context. The live translator links against this
// library, not the other way round: the context is created and destroyed here
// from the translator's header alone.
using ModSymbolsOwner = std::unique_ptr<Xelto::ModSymbols, void (*)(Xelto::ModSymbols*)>;
// A new, empty symbol context.
ModSymbolsOwner new_mod_symbols();

// Members are destroyed in reverse order: the configuration before the
// manifest, whose file handle closes last.
struct LoadedMod {
    ModDescriptor manifest;
    config::Config config;
    std::unique_ptr<ModCodeHandle> code_handle; // set by code loading
    ModSymbolsOwner symbols = new_mod_symbols(); // code loading reads the symbol file into it
    std::vector<uint32_t> section_load_addresses;
    std::vector<size_t> content_types;
    std::vector<char> thumbnail;
    std::string thumbnail_file; // the entry the bytes came from; empty with none
    std::unordered_map<std::string, size_t> exports_by_name;
    std::unordered_map<std::string, uintptr_t> native_exports;
    std::unordered_map<std::string, size_t> events_by_name;
    std::vector<NativeLibrary> native_library_handles;
    std::vector<size_t> game_indices;
    bool runtime_toggleable = true;

    // The host function of an exported mod function or a native export.
    bool find_export(const std::string& name, GenericFunction& out) const;
    // The global index of one of the mod's events.
    bool find_event(const std::string& name, uint64_t& out) const;
};

struct ModSummary {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;
    bool runtime_toggleable = true;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
};

// Work for the configuration-save thread.
struct ModConfigQueueSaveMod {
    std::string mod_id;
};
struct ModConfigQueueSave {};
struct ModConfigQueueEnd {};
struct ModConfigSetLatestGamemode {};
// Writes whatever is gathered, then ends the thread: the stop sequence.
struct ModConfigQueueFlushEnd {};
// Writes whatever is gathered at once, without waiting for the delay.
struct ModConfigQueueFlush {};
using ModConfigQueue = std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd,
                                    ModConfigSetLatestGamemode, ModConfigQueueFlushEnd, ModConfigQueueFlush>;

// true when value is an array of strings (out then holds them); false for a
// non-array (out untouched) or a non-string element (out emptied).
bool json_to_string_array(const nlohmann::json& value, std::vector<std::string>& out);

// kept (when given) receives the members this version does not read, as
// JSON texts; write_mods_json writes them back beside its own.
bool read_mods_json(const std::filesystem::path& path, std::string& latest_game_mode,
                    std::unordered_set<std::string>& enabled, std::vector<std::string>& order,
                    std::map<std::string, std::string>* kept = nullptr);
bool write_mods_json(const std::filesystem::path& path, const std::string& latest_game_mode,
                     const std::unordered_set<std::string>& enabled, const std::vector<std::string>& order,
                     const std::map<std::string, std::string>& kept = {});

class ModRegistry {
public:
    ModRegistry();
    ~ModRegistry();
    ModRegistry(const ModRegistry&) = delete;
    ModRegistry& operator=(const ModRegistry&) = delete;

    bool register_container_type(const std::string& extension, std::vector<size_t> content_types,
                                 bool requires_manifest);
    void add_game(const std::string& mod_game_id);
    void set_mods_json_path(const std::filesystem::path& path);
    void set_mod_list_path(const std::filesystem::path& path) { set_mods_json_path(path); }
    void set_mod_config_folder(const std::filesystem::path& path);

    // Opens every package of folder; prints "Skipping non-mod" and "Opening mod"
    // lines and returns the packages that failed.
    std::vector<ModOpenFailure> scan_folder(const std::filesystem::path& folder);
    ModOpenStatus open_mod(const std::filesystem::path& path, std::string& detail,
                           const std::vector<size_t>& content_types, bool requires_manifest);
    ModOpenStatus open_mod_from_memory(const void* data, size_t size, std::string& detail,
                                       const std::vector<size_t>& content_types, bool requires_manifest);
    void clear_opened();
    ModLoadStatus begin_mod_load(LoadedMod& mod, std::string& detail);

    // Enabling and order.
    void set_enabled(const std::string& mod_id, bool enabled, bool save);
    void apply_mods_json();
    void move_mod_in_order(const std::string& game_id, const std::string& mod_id, size_t position);
    void set_latest_game_mode(const std::string& game_mode);
    bool is_version_deprecated(const std::string& mod_id, const Version& version) const;
    uint32_t deprecation_reason(const std::string& mod_id) const;
    bool is_enabled(const std::string& mod_id) const;
    bool is_auto_enabled(const std::string& mod_id) const;
    bool is_mod_enabled(const ModSummary& summary) const { return is_enabled(summary.mod_id); }
    bool is_mod_auto_enabled(const ModSummary& summary) const { return is_auto_enabled(summary.mod_id); }
    uint32_t game_mode_count(const std::string& game_id, bool include_disabled) const;

    // Queries.
    std::optional<ModSummary> mod_summary(const std::string& mod_id) const;
    std::optional<ModSummary> get_mod_summary(const std::string& mod_id) const { return mod_summary(mod_id); }
    std::vector<ModSummary> mod_summaries_for_game(const std::string& game_id) const;
    std::vector<ModSummary> get_mod_summaries(const std::string& game_id) const {
        return mod_summaries_for_game(game_id);
    }
    size_t mod_index(const std::string& mod_id) const; // no_index when not open
    size_t mod_order_position(size_t index) const;
    std::vector<std::string> mod_order_ids() const;
    config::OptionValue mod_option_value(size_t index, const std::string& option_id) const;
    // The UI's way to change a mod option: under the config mutex, then a
    // deferred write of the mod's file.
    bool set_mod_option_value(const std::string& mod_id, const std::string& option_id,
                              const config::OptionValue& value);

    // Loads the enabled mods of the game; an empty list means success. All or
    // nothing: the first stage with a problem undoes the whole load.
    std::vector<ModLoadFailure> load_enabled_mods(const GameEntry& game, const std::string& game_mode,
                                                  uint8_t* rdram, uint32_t load_address, uint32_t& size);
    // Restores replaced functions and empties the load's tables.
    void unload_mods();
    void check_dependencies(LoadedMod& mod, std::vector<DependencyProblem>& out);
    // detail, when given, receives what made the symbol file unusable.
    ModCodeStatus load_mod_code(uint8_t* rdram, const std::unordered_map<uint32_t, uint16_t>& section_map,
                                LoadedMod& mod, int32_t load_address, bool hooks_allowed, int32_t& size_out,
                                std::string* detail = nullptr);
    // A fixed-address section must not cover game code, a function another
    // mod replaces, or another section of this load.
    ModCodeStatus check_fixed_sections(const LoadedMod& mod, std::string& detail) const;
    ModCodeStatus create_code_handle(LoadedMod& mod, uint32_t first_event_index, std::string& detail);
    ModCodeStatus resolve_mod_code(LoadedMod& mod, size_t mod_index, const BasePatchedFunctions& base_patched,
                                   std::string& detail);
    std::vector<ModLoadFailure> compile_hooked_game_functions(const std::vector<HookedPoint>& points,
                                                              const std::unordered_map<uint32_t, uint16_t>& section_map,
                                                              const BasePatchedFunctions& base_patched,
                                                              const uint8_t* rom, size_t rom_size);

    // The save thread.
    void post(ModConfigQueue item);
    // How long the thread waits after the last item before writing (1 s).
    void set_save_delay(std::chrono::milliseconds delay);
    // Writes what is gathered and ends the thread; later posts are not written.
    void flush_and_stop_saves();
    // Writes what is gathered now, to the paths set now, and returns once it
    // is written (at once when the saves have stopped). Before the paths
    // change: a save still waiting would land in the new place.
    void flush_saves();
    uint64_t mods_json_writes() const;
    uint64_t mod_config_writes() const;
    // Waits until at least count batches have been written; false on timeout.
    bool wait_for_batches(uint64_t count, std::chrono::milliseconds timeout) const;

    std::vector<ModContentType> content_types;
    std::unordered_map<std::string, ModContainerType> container_types;
    std::unordered_map<std::string, size_t> game_indices;
    std::unordered_map<std::string, std::pair<const void*, size_t>> embedded_mods;
    std::vector<LoadedMod> opened_mods;
    std::unordered_map<std::string, size_t> mod_index_by_id;
    std::unordered_map<std::string, size_t> mod_index_by_file;
    std::vector<size_t> mod_order;
    std::vector<size_t> order_position;
    mutable std::mutex mutex;
    std::unordered_set<std::string> opened_ids;
    std::unordered_set<std::string> enabled_mods;
    std::unordered_set<std::string> auto_enabled_mods;
    std::unordered_map<std::string, DeprecationEntry> deprecations;
    std::unordered_map<std::string, size_t> loaded_mod_index;
    std::filesystem::path mods_json_path;
    std::filesystem::path mod_config_folder;
    mutable std::mutex config_mutex;
    std::vector<size_t> code_load_list;
    config::OptionTable empty_option_table;
    std::vector<char> empty_thumbnail;
    // The refused thumbnail last told for each package or folder (by its
    // path): a rescan tells it again only when it changed.
    std::unordered_map<std::string, std::string> told_thumbnails;
    uint64_t event_count = 0;
    size_t code_content_type = 0;
    size_t rom_patch_content_type = 0;
    size_t active_game = no_index;
    std::string latest_game_mode;
    std::map<std::string, std::string> mods_json_kept; // members of mods.json this version does not read

    // The load in force (empty when none).
    std::unordered_map<uintptr_t, PatchedFunction> patched_functions;
    std::unordered_map<HookTarget, uint64_t, HookTargetHash> hook_slots_by_target;
    std::vector<bool> hook_slot_in_replacement;
    std::vector<OwnedCallShim> call_shims;
    // Re-translated hooked game functions, and the bytes their redirects
    // overwrote: unloading puts those back, so that no game function jumps
    // into hooks whose slots are gone.
    std::unique_ptr<ModCodeHandle> hooked_game_code;
    std::unique_ptr<ModCodeHandle> hooked_patch_code;
    std::vector<std::pair<uintptr_t, PatchBytes>> hook_redirects;
    // Every console address this load entered in the runtime's function table
    // (with what was there before), so that unloading takes each out again.
    struct AddedFunctionAddress {
        uint32_t vram = 0;
        TranslatedFunction added = nullptr;
        TranslatedFunction previous = nullptr;
        size_t mod_index = no_index;
    };
    std::vector<AddedFunctionAddress> added_function_addresses;

private:
    struct SaveQueue;
    ModOpenStatus open_mod_from_handle(ModDescriptor descriptor, std::string& detail,
                                       const std::vector<size_t>& content_types, bool requires_manifest);
    void add_opened_mod(ModDescriptor descriptor, config::Config config, std::vector<size_t> game_indices,
                        std::vector<size_t> content_types, std::vector<char> thumbnail,
                        std::string thumbnail_file);
    // Writes the lines that tell a mod's refused thumbnails, unless they were
    // the last told for the same path.
    void tell_thumbnail_refusals(const std::filesystem::path& mod_path, const std::string& told);
    bool serves(const LoadedMod& mod, size_t game_index) const;
    bool installer_leftover(const std::filesystem::path& path) const;
    size_t game_index_for(const std::string& game_id, bool& any) const;
    void walk_dependencies(const std::string& start, std::unordered_set<std::string>& into, bool callbacks);
    void rebuild_order_positions();
    void run_content_callbacks(LoadedMod& mod, bool enabled);
    void save_thread_body();
    void write_batch(std::set<std::string>& pending_mods, bool& write_list);

    std::unique_ptr<SaveQueue> save_queue;
    std::thread save_thread;
};

// The on_enabled function of the code content type.
void on_code_content_enabled(ModRegistry& registry, LoadedMod& mod);

// Loads a mod's stored option values into its configuration.
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config);

} // namespace vesk::mods
