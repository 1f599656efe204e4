#pragma once
// The static table of translated code sections, the map from console address to
// host function, the table of current section load addresses, and the registries
// of functions and events offered to mods by name.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk/cpu_context.h"

struct FuncEntry {
    TranslatedFunction func;
    uint32_t offset;   // from the section start
    uint32_t rom_size; // MIPS bytes translated; 0 = host replacement
};

struct RelocEntry {
    uint32_t offset;
    uint32_t target_section_offset;
    uint16_t target_section;
    uint8_t type;
};

struct SectionTableEntry {
    uint32_t rom;
    uint32_t ram;
    uint32_t size;
    FuncEntry* funcs;
    size_t num_funcs;
    RelocEntry* relocs;
    size_t num_relocs;
    size_t index; // slot in section_addresses
};

// Called with the address when get_function finds nothing; must not return.
using MissingFunctionHandler = void (*)(uint32_t vram);

// A function a mod exports to other mods: (rdram, context, mod index).
using ModExportFunction = void (*)(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);

namespace vesk {

// Position -2 names the mod code region in function_by_section_offset.
constexpr int16_t mod_code_region_position = -2;

void set_section_tables(SectionTableEntry* table, size_t count, size_t slot_count);
// A second one-entry table a port may pass; kept and never used.
void set_extra_section_table(SectionTableEntry* table, size_t count);
std::span<SectionTableEntry> section_table();

void reset_overlays();
void load_overlay_range(uint32_t rom, uint32_t ram, uint32_t size);
void unload_overlay_range(uint32_t ram, uint32_t size);
void add_function_address(uint32_t vram, TranslatedFunction func);
// Takes an address out of the function table again (mod code being unloaded).
void remove_function_address(uint32_t vram);

// Looks up without the missing-function path; null on a miss.
TranslatedFunction try_get_function(uint32_t vram);

void set_missing_function_handler(MissingFunctionHandler handler);

bool find_section_func(uint16_t position, uint32_t offset, FuncEntry& out);
TranslatedFunction function_by_section_offset(int16_t position, uint32_t offset);
TranslatedFunction function_by_section_vrom(uint32_t section_rom, uint32_t vram);
const std::unordered_map<uint32_t, uint16_t>& section_index_map();
uint32_t section_ram(uint16_t position);
std::span<const RelocEntry> section_relocs(uint16_t position);

// Current load address per section slot; an unloaded section shows its own ram.
extern int32_t* section_addresses;
size_t section_slot_count();

struct LoadedSection {
    uint32_t loaded_ram;
    uint16_t position;
};
const std::vector<LoadedSection>& loaded_sections();

void add_base_export(const std::string& name, TranslatedFunction func);
TranslatedFunction lookup_base_export(const std::string& name);
void add_mod_export(const std::string& name, ModExportFunction func);
ModExportFunction lookup_mod_export(const std::string& name);
int32_t lookup_base_event(const std::string& name);
size_t base_event_count();

// Patch code: this program's translation ships none, so these give empty answers.
const std::unordered_map<uint32_t, uint16_t>& replacement_registry();
int64_t patch_section_address(size_t i);
int64_t patch_section_rom(size_t i);
const FuncEntry* patch_section_function(size_t i, size_t j);
bool find_patch_section_func(size_t i, uint32_t offset, FuncEntry& out);
std::span<const RelocEntry> patch_section_relocs(size_t i);
std::span<const uint8_t> patch_data();
std::vector<std::pair<uint16_t, size_t>> replaced_functions();
void copy_patch_data(uint8_t* rdram, uint32_t vram);

} // namespace vesk
