#pragma once
// The way code loading reaches a code mod's functions: a handle over code the
// live translator produced, or over a native library that ships the mod
// already translated. Also one opened native library.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vesk/cpu_context.h"
#include "vesk/mods/status.h"

namespace Xelto {
struct ModSymbols;
struct LiveCompiledCode;
} // namespace Xelto

namespace vesk::mods {

struct LoadedMod;
struct NativeLibraryEntry;

// A callable slot holding one translated function.
using GenericFunction = std::variant<TranslatedFunction>;

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool is_ready() const = 0;
    virtual int32_t api_version() const = 0;
    virtual void bind_import(size_t import_index, GenericFunction target) = 0;
    virtual ModCodeStatus resolve_game_references(const Xelto::ModSymbols& symbols, std::string& detail) = 0;
    virtual uint32_t first_event_index() const = 0;
    virtual void set_section_load_address(size_t section_index, int32_t address) = 0;
    virtual GenericFunction function_at(size_t function_index) const = 0;
};

// The runtime entry points every handle receives.
struct ModCodeLinks {
    uint32_t base_event_index = 0;
    void (*trigger_event)(uint8_t* rdram, CpuContext* ctx, uint32_t event_index) = nullptr;
    TranslatedFunction (*get_function)(uint32_t vram) = nullptr;
    void (*cop0_status_write)(CpuContext* ctx, uint32_t value) = nullptr;
    int64_t (*cop0_status_read)(CpuContext* ctx) = nullptr;
    void (*switch_error)(const char* function_name, uint32_t vram, uint32_t table_vram) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    int32_t* reference_section_addresses = nullptr;
};

// The runtime's own entry points with the given first event index.
ModCodeLinks runtime_code_links(uint32_t base_event_index);

// One opened shared library; closed when destroyed.
class NativeLibrary {
public:
    NativeLibrary() = default;
    ~NativeLibrary();
    NativeLibrary(NativeLibrary&& other) noexcept;
    NativeLibrary& operator=(NativeLibrary&& other) noexcept;
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    void* symbol(const char* name) const;

    void* handle = nullptr;   // null when loading failed
    int32_t api_version = -1; // -1 when the library exports no "vesk_api_version"
};

// Opens path (made absolute; std::filesystem::filesystem_error when that fails)
// and reads its API version.
void open_native_library(NativeLibrary& library, const std::filesystem::path& path);

// 0 for version 1, 22 for none (-1), 23 with the version as unsigned decimal otherwise.
ModCodeStatus api_version_status(int32_t version, std::string& detail);

// Opens one of the libraries a mod's manifest lists and adds its exports to
// the mod's native export map.
ModCodeStatus open_manifest_library(LoadedMod& mod, const NativeLibraryEntry& entry, std::string& detail);

// Mod code translated by the live translator while the mod loads; also the
// hooked game functions (game_sections set: the runtime's section table).
class LiveVeskilerCodeHandle final : public ModCodeHandle {
public:
    LiveVeskilerCodeHandle(const Xelto::ModSymbols& symbols, const ModCodeLinks& links,
                           std::unordered_map<size_t, size_t> entry_hooks,
                           std::unordered_map<size_t, size_t> return_hooks, std::vector<size_t> section_index_remap,
                           bool game_sections);
    ~LiveVeskilerCodeHandle() override;

    bool is_ready() const override { return good; }
    int32_t api_version() const override { return 1; }
    void bind_import(size_t import_index, GenericFunction target) override;
    ModCodeStatus resolve_game_references(const Xelto::ModSymbols& symbols, std::string& detail) override;
    uint32_t first_event_index() const override { return base_event_index; }
    void set_section_load_address(size_t section_index, int32_t address) override;
    GenericFunction function_at(size_t function_index) const override;

    uint32_t base_event_index = 0;
    std::unique_ptr<Xelto::LiveCompiledCode> compiled;
    bool good = false;
    std::unique_ptr<int32_t[]> section_addresses; // null with game_sections
    size_t section_count = 0;
};

// A mod shipped as a native library that follows the library contract.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& path, const Xelto::ModSymbols& symbols,
                             const ModCodeLinks& links);

    bool is_ready() const override { return library.handle != nullptr && good; }
    int32_t api_version() const override { return library.api_version; }
    void bind_import(size_t import_index, GenericFunction target) override;
    ModCodeStatus resolve_game_references(const Xelto::ModSymbols& symbols, std::string& detail) override;
    uint32_t first_event_index() const override;
    void set_section_load_address(size_t section_index, int32_t address) override;
    GenericFunction function_at(size_t function_index) const override;

    bool good = false;
    NativeLibrary library;
    std::vector<TranslatedFunction> functions;
    // The library's cells, in lookup order.
    TranslatedFunction* imported_funcs = nullptr;
    TranslatedFunction* reference_symbol_funcs = nullptr;
    uint32_t* base_event_index = nullptr;
    void** trigger_event_cell = nullptr;
    void** get_function_cell = nullptr;
    void** cop0_status_write_cell = nullptr;
    void** cop0_status_read_cell = nullptr;
    void** switch_error_cell = nullptr;
    void** do_break_cell = nullptr;
    void** reference_section_addresses_cell = nullptr;
    int32_t* section_addresses = nullptr;
};

// "section: <hex section> func offset: 0x<hex offset>", the detail of a game
// reference that the runtime does not hold.
std::string reference_missing_detail(uint16_t section, uint32_t offset);

} // namespace vesk::mods
