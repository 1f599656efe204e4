#include "vesk/sections.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "function_map.h"
#include "vesk/memory.h"

namespace vesk {

int32_t* section_addresses = nullptr;

namespace {

SectionTableEntry* g_table = nullptr;
size_t g_count = 0;
size_t g_slots = 0;
SectionTableEntry* g_extra_table = nullptr;
size_t g_extra_count = 0;

detail::FunctionMap g_code;
std::vector<LoadedSection> g_loaded;
std::vector<int32_t> g_section_addresses;
std::unordered_map<uint32_t, uint16_t> g_rom_to_position;

std::map<std::string, TranslatedFunction> g_base_exports;
std::map<std::string, ModExportFunction> g_mod_exports;
std::map<std::string, int32_t> g_base_events;

const std::unordered_map<uint32_t, uint16_t> g_no_patches;
// Mod-code region: addresses 0x8F000000-0x8FFFFFFF. Nothing fills it here.
std::unordered_map<uint32_t, TranslatedFunction> g_mod_code_region;

[[noreturn]] void default_missing_handler(uint32_t) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(1);
}
MissingFunctionHandler g_missing = default_missing_handler;

} // namespace

void set_section_tables(SectionTableEntry* table, size_t count, size_t slot_count) {
    g_table = table;
    g_count = count;
    g_slots = slot_count;
    g_section_addresses.assign(slot_count, 0);
    section_addresses = g_section_addresses.data();
    for (size_t i = 0; i < count; ++i)
        if (table[i].index < slot_count) g_section_addresses[table[i].index] = static_cast<int32_t>(table[i].ram);
}

void set_extra_section_table(SectionTableEntry* table, size_t count) {
    g_extra_table = table;
    g_extra_count = count;
}

std::span<SectionTableEntry> section_table() { return {g_table, g_count}; }

size_t section_slot_count() { return g_slots; }

const std::vector<LoadedSection>& loaded_sections() { return g_loaded; }

void reset_overlays() {
    g_code.clear();
    g_loaded.clear();
    g_section_addresses.assign(g_slots, 0);
    section_addresses = g_section_addresses.data();
    if (g_table)
        std::sort(g_table, g_table + g_count,
                  [](const SectionTableEntry& a, const SectionTableEntry& b) { return a.rom < b.rom; });
    g_rom_to_position.clear();
    for (size_t i = 0; i < g_count; ++i) {
        if (g_table[i].index < g_slots) g_section_addresses[g_table[i].index] = static_cast<int32_t>(g_table[i].ram);
        g_rom_to_position[g_table[i].rom] = static_cast<uint16_t>(i);
    }
}

void load_overlay_range(uint32_t rom, uint32_t ram, uint32_t size) {
    if (g_count == 0) return;
    SectionTableEntry* begin = g_table;
    SectionTableEntry* end = g_table + g_count;
    uint32_t range_end = rom + size;
    SectionTableEntry* first =
        std::lower_bound(begin, end, rom, [](const SectionTableEntry& s, uint32_t v) { return s.rom < v; });
    SectionTableEntry* last = std::upper_bound(
        begin, end, range_end, [](uint32_t v, const SectionTableEntry& s) { return s.rom + s.size > v; });
    for (SectionTableEntry* s = first; s < last; ++s) {
        uint32_t load = s->rom + ram - rom;
        for (size_t f = 0; f < s->num_funcs; ++f) g_code.insert(load + s->funcs[f].offset, s->funcs[f].func);
        g_loaded.push_back({load, static_cast<uint16_t>(s - begin)});
        if (s->index < g_slots) g_section_addresses[s->index] = static_cast<int32_t>(load);
    }
}

void unload_overlay_range(uint32_t ram, uint32_t size) {
    uint32_t end = ram + size;
    for (size_t i = 0; i < g_loaded.size();) {
        const SectionTableEntry& s = g_table[g_loaded[i].position];
        uint32_t a = g_loaded[i].loaded_ram;
        if (a + s.size <= ram || end <= a) {
            ++i;
            continue;
        }
        if (a < ram || end < a + s.size) {
            std::fprintf(stderr,
                         "Cannot partially unload section\n  rom: 0x%08X size: 0x%08X loaded_addr: 0x%08X\n"
                         "  unloaded_ram: 0x%08X unloaded_size : 0x%08X\n",
                         s.rom, s.size, a, ram, size);
            std::fflush(stderr);
            std::quick_exit(1);
        }
        for (size_t f = 0; f < s.num_funcs; ++f) g_code.erase(a + s.funcs[f].offset);
        if (s.index < g_slots) g_section_addresses[s.index] = static_cast<int32_t>(s.ram);
        g_loaded.erase(g_loaded.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void add_function_address(uint32_t vram, TranslatedFunction func) { g_code.insert(vram, func); }

void remove_function_address(uint32_t vram) { g_code.erase(vram); }

TranslatedFunction try_get_function(uint32_t vram) { return g_code.find(vram); }

void set_missing_function_handler(MissingFunctionHandler handler) {
    g_missing = handler ? handler : default_missing_handler;
}

bool find_section_func(uint16_t position, uint32_t offset, FuncEntry& out) {
    if (position >= g_count) return false;
    const SectionTableEntry& s = g_table[position];
    if (offset >= s.size) return false;
    for (size_t f = 0; f < s.num_funcs; ++f) {
        if (s.funcs[f].offset == offset) {
            out = s.funcs[f];
            return true;
        }
    }
    return false;
}

TranslatedFunction function_by_section_offset(int16_t position, uint32_t offset) {
    if (position >= 0) {
        FuncEntry e;
        if (find_section_func(static_cast<uint16_t>(position), offset, e)) return e.func;
    }
    if (position == mod_code_region_position && offset >= 0x8F000000u && offset <= 0x8FFFFFFFu) {
        auto it = g_mod_code_region.find(offset);
        return it == g_mod_code_region.end() ? nullptr : it->second;
    }
    return nullptr;
}

TranslatedFunction function_by_section_vrom(uint32_t section_rom, uint32_t vram) {
    auto it = g_rom_to_position.find(section_rom);
    if (it == g_rom_to_position.end()) return nullptr;
    return function_by_section_offset(static_cast<int16_t>(it->second), vram - g_table[it->second].ram);
}

const std::unordered_map<uint32_t, uint16_t>& section_index_map() { return g_rom_to_position; }

uint32_t section_ram(uint16_t position) { return g_table[position].ram; }

std::span<const RelocEntry> section_relocs(uint16_t position) {
    if (position >= g_count) return {};
    return {g_table[position].relocs, g_table[position].num_relocs};
}

void add_base_export(const std::string& name, TranslatedFunction func) { g_base_exports.emplace(name, func); }
TranslatedFunction lookup_base_export(const std::string& name) {
    auto it = g_base_exports.find(name);
    return it == g_base_exports.end() ? nullptr : it->second;
}
void add_mod_export(const std::string& name, ModExportFunction func) { g_mod_exports.emplace(name, func); }
ModExportFunction lookup_mod_export(const std::string& name) {
    auto it = g_mod_exports.find(name);
    return it == g_mod_exports.end() ? nullptr : it->second;
}
int32_t lookup_base_event(const std::string& name) {
    auto it = g_base_events.find(name);
    return it == g_base_events.end() ? -1 : it->second;
}
size_t base_event_count() { return g_base_events.size(); }

const std::unordered_map<uint32_t, uint16_t>& replacement_registry() { return g_no_patches; }
int64_t patch_section_address(size_t) { return -1; }
int64_t patch_section_rom(size_t) { return -1; }
const FuncEntry* patch_section_function(size_t, size_t) { return nullptr; }
bool find_patch_section_func(size_t, uint32_t, FuncEntry&) { return false; }
std::span<const RelocEntry> patch_section_relocs(size_t) { return {}; }
std::span<const uint8_t> patch_data() { return {}; }
std::vector<std::pair<uint16_t, size_t>> replaced_functions() { return {}; }
void copy_patch_data(uint8_t* rdram, uint32_t vram) {
    std::span<const uint8_t> data = patch_data();
    for (size_t i = 0; i < data.size(); ++i) st_u8(rdram, vram + static_cast<uint32_t>(i), data[i]);
}

} // namespace vesk

extern "C" TranslatedFunction get_function(uint32_t vram) {
    TranslatedFunction f = vesk::g_code.find(vram);
    if (f != nullptr) [[likely]]
        return f;
    std::fprintf(stderr, "Failed to find function at 0x%08X\n", vram);
    std::fflush(stderr);
    vesk::g_missing(vram);
    // A handler must not come back; end here if one does.
    std::quick_exit(1);
}
