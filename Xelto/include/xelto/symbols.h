#pragma once
// The symbol context of one body of MIPS code (a mod's, or the hooked game
// functions') and the reader of a mod's symbol file ("mod_syms.bin") with its
// code file ("mod_binary.bin").
//
// Symbol file: little-endian u32 fields. Header (52 bytes): magic "XLTOSYMS",
// version 1, counts of sections, dependencies, imports, dependency events,
// replacements, exports, callbacks, events, hooks, then the string data size.
// Then the string data, each section header (28 bytes) with its function
// (8 bytes) and relocation (16 bytes) records, and the remaining record blocks
// in header order. The file ends exactly after the last hook record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Xelto {

// Relocation targets that are not sections of the mod or of the game.
constexpr uint16_t EventSectionMarker = 0xFFFC;
constexpr uint16_t ImportSectionMarker = 0xFFFD;
// Section indices from here upward are markers, never real sections.
constexpr uint16_t SectionMarkerFloor = 65500;

// Relocation types, numbered as in the MIPS ELF ABI.
constexpr uint8_t R_MIPS_32 = 2;
constexpr uint8_t R_MIPS_26 = 4;
constexpr uint8_t R_MIPS_HI16 = 5;
constexpr uint8_t R_MIPS_LO16 = 6;

struct ModReloc {
    uint32_t address = 0;        // section address + offset of the relocated word
    uint32_t target_offset = 0;  // offset in the target section; 0 for imports and events
    uint32_t symbol_index = 0;   // import or event index; 0 otherwise
    uint16_t target_section = 0; // mod section, game section, or a marker
    uint8_t type = 0;
    bool is_reference = false;   // game section, import or event
};

struct ModSection {
    uint32_t file_offset = 0;
    uint32_t address = 0;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<ModReloc> relocs; // ascending address
    std::string name;
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
};

struct ModFunction {
    uint32_t address = 0;
    uint32_t file_offset = 0;
    std::vector<uint32_t> words; // big-endian instruction words as read from the file
    std::string name;            // export name, empty when not exported
    uint16_t section_index = 0;
};

struct ModImport {
    std::string name;
    uint64_t dependency_index = 0;
};

struct ModDependencyEvent {
    uint64_t dependency_index = 0;
    std::string name;
};

struct ModReplacement {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};

struct ModCallback {
    uint64_t function_index = 0;
    uint64_t dependency_event_index = 0;
};

struct ModEvent {
    std::string name;
};

struct ModHook {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0; // bit 0: runs on return rather than on entry
};

constexpr uint32_t ModHookFlagReturn = 1;

struct ModSymbols {
    std::vector<ModSection> sections;
    std::vector<ModFunction> functions;
    std::unordered_map<uint32_t, std::vector<size_t>> functions_by_address;
    std::vector<uint8_t> code_bytes; // the whole code file, stored by the loader

    std::vector<std::string> dependency_ids;
    std::unordered_map<std::string, size_t> dependency_index_by_id;
    std::vector<ModImport> imports;
    std::vector<std::unordered_map<std::string, size_t>> import_index_by_name;       // per dependency
    std::vector<ModDependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, size_t>> dependency_event_index_by_name; // per dependency
    std::vector<ModReplacement> replacements;
    std::vector<uint64_t> exports;
    std::vector<ModCallback> callbacks;
    std::vector<ModEvent> events;
    std::vector<ModHook> hooks;

    std::vector<std::vector<size_t>> section_function_indices; // filled for game code only
    bool calls_by_address_lookup = false;

    ModSymbols() = default;
    ModSymbols(ModSymbols&&) = default;
    ModSymbols& operator=(ModSymbols&&) = default;
    ModSymbols(const ModSymbols&) = default;
    ModSymbols& operator=(const ModSymbols&) = default;

    // False, adding nothing, when the id is already present.
    bool add_dependency(const std::string& id);
    void add_import(const std::string& name, size_t dependency_index);
    // False when the dependency index is not held; an existing name gives its index.
    bool add_dependency_event(const std::string& name, size_t dependency_index, size_t& out_index);
    bool add_callback(size_t dependency_event_index, size_t function_index);
    void add_event(const std::string& name);
};

enum class ModSymbolsReadResult {
    Good = 0,
    NotSymbolFile = 1,
    UnknownVersion = 2,
    CorruptSymbols = 3,
    CodeFileTooShort = 4,
};

// Reads both files into out. On any result but Good, out is left empty and
// problem (when given) says what is wrong and where. Parse errors (result 3)
// also print one line to standard output.
ModSymbolsReadResult read_mod_symbol_file(const uint8_t* syms, size_t syms_size, const uint8_t* code,
                                          size_t code_size,
                                          const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom,
                                          ModSymbols& out, std::string* problem = nullptr);

bool parse_symbol_file_v1(const uint8_t* data, size_t size,
                          const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, ModSymbols& out);

} // namespace Xelto
