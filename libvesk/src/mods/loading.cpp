// Loading the enabled mods for one game run: selection, the ROM patch,
// dependency checks, placement of code in console memory, code handles,
// symbol resolution and unloading.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "vesk/cartridge.h"
#include "vesk/function_patch.h"
#include "vesk/game.h"
#include "vesk/memory.h"
#include "vesk/mods/bps.h"
#include "vesk/mods/events.h"
#include "vesk/mods/exports.h"
#include "vesk/mods/hooks.h"
#include "vesk/mods/registry.h"
#include "vesk/printable_text.h"
#include "vesk/sections.h"
#include "xelto/live_generator.h"
#include "xelto/symbols.h"

namespace vesk {

BasePatchedFunctions collect_base_patched_functions() {
    BasePatchedFunctions out;
    for (const auto& [section, function] : replaced_functions()) {
        const FuncEntry* entry = patch_section_function(section, function);
        if (entry && entry->func) out[reinterpret_cast<uintptr_t>(entry->func)] = PatchedFunctionRef{section, function};
    }
    return out;
}

} // namespace vesk

namespace vesk::mods {

namespace {

constexpr uint64_t usable_end = uint64_t(rdram_base_vram) + rdram_usable_size;

bool in_usable_memory(uint64_t address, uint64_t size) {
    return address >= rdram_base_vram && address <= usable_end && size <= usable_end - address;
}

std::string code_failure_text(ModCodeStatus status, const std::string& detail) {
    std::string text = code_status_text(status);
    if (!detail.empty()) text += ":" + detail;
    return text;
}

std::string hex_text(const char* format, uint32_t value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// For each section, one past the last link address it covers: its bytes,
// its zero fill and every function the symbol file puts in it.
std::vector<uint64_t> section_ends(const Xelto::ModSymbols& symbols) {
    std::vector<uint64_t> ends;
    for (const Xelto::ModSection& section : symbols.sections)
        ends.push_back(uint64_t(section.address) + section.size + section.bss_size);
    for (const Xelto::ModFunction& function : symbols.functions) {
        if (function.section_index < ends.size())
            ends[function.section_index] = std::max(ends[function.section_index],
                                                    uint64_t(function.address) + 4 * uint64_t(function.words.size()));
    }
    return ends;
}

std::string hex_location(uint32_t section_rom, uint32_t vram) {
    char text[64];
    std::snprintf(text, sizeof text, "section: 0x%x func: 0x%08x", section_rom, vram);
    return text;
}

// The 12-byte jump over the start of a game function.
bool redirect_function(void* func, TranslatedFunction target) {
    return write_code_bytes(func, jump_patch_bytes(reinterpret_cast<const void*>(target)), nullptr);
}

} // namespace

bool LoadedMod::find_export(const std::string& name, GenericFunction& out) const {
    auto local = exports_by_name.find(name);
    if (local != exports_by_name.end() && code_handle) {
        out = code_handle->function_at(local->second);
        return true;
    }
    auto native = native_exports.find(name);
    if (native != native_exports.end()) {
        out = reinterpret_cast<TranslatedFunction>(native->second);
        return true;
    }
    return false;
}

bool LoadedMod::find_event(const std::string& name, uint64_t& out) const {
    auto it = events_by_name.find(name);
    if (it == events_by_name.end() || !code_handle) return false;
    out = it->second + code_handle->first_event_index();
    return true;
}

void ModRegistry::check_dependencies(LoadedMod& mod, std::vector<DependencyProblem>& out) {
    out.clear();
    if (!mod.manifest.dependencies.empty()) mod.runtime_toggleable = false;
    for (const Dependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) continue;
        auto found = loaded_mod_index.find(dependency.mod_id);
        if (found == loaded_mod_index.end()) {
            out.push_back({ModLoadStatus::DependencyMissing, dependency.mod_id});
            continue;
        }
        LoadedMod& other = opened_mods[found->second];
        const Version& have = other.manifest.version;
        const Version& want = dependency.version;
        const bool met = have.major != want.major   ? have.major > want.major
                         : have.minor != want.minor ? have.minor > want.minor
                                                    : have.patch >= want.patch;
        if (!met) {
            out.push_back({ModLoadStatus::DependencyVersionWrong,
                           "requires mod \"" + dependency.mod_id + "\" " + std::to_string(want.major) + "." +
                               std::to_string(want.minor) + "." + std::to_string(want.patch) + ", got " +
                               std::to_string(have.major) + "." + std::to_string(have.minor) + "." +
                               std::to_string(have.patch)});
        }
        other.runtime_toggleable = false;
    }
}

ModCodeStatus ModRegistry::load_mod_code(uint8_t* rdram, const std::unordered_map<uint32_t, uint16_t>& section_map,
                                         LoadedMod& mod, int32_t load_address, bool hooks_allowed,
                                         int32_t& size_out, std::string* detail) {
    auto refuse = [&](std::string text) {
        if (detail) *detail = std::move(text);
        return ModCodeStatus::SymbolsUnparsable;
    };
    bool has_syms = false, has_code = false;
    std::string syms_refused, code_refused;
    std::vector<char> syms =
        mod.manifest.file_handle->load_entry("mod_syms.bin", has_syms, max_mod_entry_size, &syms_refused);
    std::vector<char> code =
        mod.manifest.file_handle->load_entry("mod_binary.bin", has_code, max_mod_entry_size, &code_refused);
    // A file that is there but refused is told with why.
    if (!syms_refused.empty()) return refuse("mod_syms.bin: " + syms_refused);
    if (has_syms && !has_code) {
        if (detail && !code_refused.empty()) *detail = "mod_binary.bin: " + code_refused;
        return ModCodeStatus::SymbolsWithoutCode;
    }
    if (has_code && !has_syms) return ModCodeStatus::CodeWithoutSymbols;

    Xelto::ModSymbols& symbols = *mod.symbols;
    const auto* code_bytes = reinterpret_cast<const uint8_t*>(code.data());
    std::string problem;
    if (Xelto::read_mod_symbol_file(reinterpret_cast<const uint8_t*>(syms.data()), syms.size(), code_bytes,
                                    code.size(), section_map, symbols, &problem) != Xelto::ModSymbolsReadResult::Good) {
        return refuse(problem);
    }
    if (!hooks_allowed && !symbols.hooks.empty()) return ModCodeStatus::HooksNotAvailable;

    mod.exports_by_name.clear();
    mod.events_by_name.clear();
    for (uint64_t function_index : symbols.exports) {
        mod.exports_by_name.emplace(symbols.functions[function_index].name, static_cast<size_t>(function_index));
    }
    for (size_t i = 0; i < symbols.events.size(); ++i) mod.events_by_name.emplace(symbols.events[i].name, i);

    for (const auto& [id, index] : symbols.dependency_index_by_id) {
        if (id != "*" && id != "." && !mod.manifest.dependencies_by_id.count(id))
            return ModCodeStatus::DependencyNotDeclared;
    }

    // Calls to imports and raised events go through tables sized by what the
    // file declares: an index past them would reach an unbound target or
    // another mod's event.
    const size_t section_count = symbols.sections.size();
    for (size_t i = 0; i < section_count; ++i) {
        for (const Xelto::ModReloc& reloc : symbols.sections[i].relocs) {
            if (reloc.target_section == Xelto::ImportSectionMarker && reloc.symbol_index >= symbols.imports.size())
                return refuse(hex_text("relocation at 0x%08X", reloc.address) + " names import " +
                              std::to_string(reloc.symbol_index) + ", but the mod's import count is " +
                              std::to_string(symbols.imports.size()));
            if (reloc.target_section == Xelto::EventSectionMarker && reloc.symbol_index >= symbols.events.size())
                return refuse(hex_text("relocation at 0x%08X", reloc.address) + " names event " +
                              std::to_string(reloc.symbol_index) + ", but the mod's event count is " +
                              std::to_string(symbols.events.size()));
        }
    }

    // Placement, checked against usable console memory before any byte is
    // written. Fixed sections stay where they are, so the others go around them.
    std::vector<uint32_t> addresses(section_count);
    const std::vector<uint64_t> ends = section_ends(symbols);
    std::vector<std::pair<uint64_t, uint64_t>> fixed; // [start, end)
    for (size_t i = 0; i < section_count; ++i) {
        const Xelto::ModSection& section = symbols.sections[i];
        if (!section.fixed_address) continue;
        const uint64_t start = section.address, end = ends[i];
        for (const auto& [other_start, other_end] : fixed) {
            if (start < other_end && other_start < end)
                return refuse(hex_text("fixed section at 0x%08X", section.address) +
                              " overlaps another fixed section of the mod");
        }
        fixed.emplace_back(start, end);
    }
    uint64_t running = static_cast<uint32_t>(load_address);
    for (size_t i = 0; i < section_count; ++i) {
        const Xelto::ModSection& section = symbols.sections[i];
        if (section.fixed_address) {
            addresses[i] = section.address;
            continue;
        }
        const uint64_t span = uint64_t(section.size) + section.bss_size;
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& [start, end] : fixed) {
                if (running < end && start < running + std::max<uint64_t>(span, 1)) {
                    running = (end + 15) & ~uint64_t(15);
                    moved = true;
                }
            }
        }
        if (!in_usable_memory(running, span))
            return refuse("section " + std::to_string(i) + " of " + std::to_string(span) +
                          " bytes does not fit in console memory");
        addresses[i] = static_cast<uint32_t>(running);
        running = ((running + span + 15) & ~uint64_t(15)) + 1024;
    }

    // A high/low pair builds an address the code then reads or writes: it must
    // land in one of the mod's sections or in console memory.
    auto in_own_sections = [&](uint32_t target) {
        for (size_t k = 0; k < section_count; ++k) {
            const uint64_t start = addresses[k];
            if (target >= start && target - start <= ends[k] - symbols.sections[k].address)
                return true;
        }
        return false;
    };
    auto outside = [&](uint32_t address) { return !in_own_sections(address) && !in_usable_memory(address, 1); };
    // The instruction word a relocation patches, as the code file holds it.
    auto instruction_at = [&](const Xelto::ModSection& section, uint32_t address, uint32_t& word) {
        const uint32_t offset = address - section.address;
        if (offset % 4 != 0 || uint64_t(offset) + 4 > section.size) return false;
        const uint8_t* p = code_bytes + uint64_t(section.file_offset) + offset;
        word = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        return true;
    };
    const std::span<SectionTableEntry> game_sections = section_table();
    for (size_t i = 0; i < section_count; ++i) {
        // The latest high half set in each register within the function, as
        // (relocation, target): a low half against the same section based on
        // that register completes the address.
        struct High {
            const Xelto::ModReloc* reloc = nullptr;
            uint32_t target = 0;
        };
        std::array<High, 32> highs{};
        std::vector<uint32_t> function_starts;
        for (const Xelto::ModFunction& function : symbols.functions)
            if (function.section_index == i) function_starts.push_back(function.address);
        std::sort(function_starts.begin(), function_starts.end());
        auto function_of = [&](uint32_t address) {
            return std::upper_bound(function_starts.begin(), function_starts.end(), address) - function_starts.begin();
        };
        ptrdiff_t current_function = -1;
        for (const Xelto::ModReloc& reloc : symbols.sections[i].relocs) {
            if (reloc.type != Xelto::R_MIPS_HI16 && reloc.type != Xelto::R_MIPS_LO16) continue;
            if (reloc.target_section >= Xelto::SectionMarkerFloor) continue;
            uint32_t base = 0;
            if (!reloc.is_reference) {
                if (reloc.target_section >= section_count)
                    return refuse(hex_text("relocation at 0x%08X", reloc.address) +
                                  " names a section that is not there");
                base = addresses[reloc.target_section];
            } else if (reloc.target_section < game_sections.size()) {
                base = game_sections[reloc.target_section].ram;
            } else {
                return refuse(hex_text("relocation at 0x%08X", reloc.address) + " names an unknown game section");
            }
            const uint32_t target = base + reloc.target_offset;
            if (outside(target))
                return refuse(hex_text("relocation at 0x%08X", reloc.address) +
                              hex_text(" points at 0x%08X, outside the mod and console memory", target));
            // Each half is patched from its own target, so two valid targets
            // can still build an address that is neither.
            uint32_t instruction = 0;
            if (!instruction_at(symbols.sections[i], reloc.address, instruction)) continue;
            if (const ptrdiff_t function = function_of(reloc.address); function != current_function) {
                highs.fill(High{});
                current_function = function;
            }
            if (reloc.type == Xelto::R_MIPS_HI16) {
                highs[(instruction >> 16) & 31] = {&reloc, target};
                continue;
            }
            const High& high = highs[(instruction >> 21) & 31];
            if (high.reloc == nullptr || high.reloc->target_section != reloc.target_section ||
                high.reloc->is_reference != reloc.is_reference)
                continue;
            const uint32_t upper = high.target - uint32_t(int32_t(int16_t(high.target & 0xFFFF)));
            const uint32_t built = upper + uint32_t(int32_t(int16_t(target & 0xFFFF)));
            if (outside(built))
                return refuse(hex_text("relocations at 0x%08X", high.reloc->address) +
                              hex_text(" and 0x%08X", reloc.address) +
                              hex_text(" build 0x%08X, outside the mod and console memory", built));
        }
    }

    // Data relocations: the 32-bit words that hold addresses into the mod's
    // sections, worked out and checked before anything is written.
    std::vector<std::pair<uint32_t, uint32_t>> data_words; // (address, relocated word)
    std::unordered_map<uint32_t, size_t> data_word_index;
    for (size_t i = 0; i < section_count; ++i) {
        const Xelto::ModSection& section = symbols.sections[i];
        for (const Xelto::ModReloc& reloc : section.relocs) {
            if (reloc.type != Xelto::R_MIPS_32 || reloc.is_reference) continue;
            if (reloc.target_section >= section_count)
                return refuse(hex_text("relocation at 0x%08X", reloc.address) + " names a section that is not there");
            const uint32_t offset = reloc.address - section.address;
            const uint64_t word = uint64_t(addresses[i]) + offset;
            // Inside this section's own bytes, aligned, and in usable memory.
            if (offset % 4 != 0 || uint64_t(offset) + 4 > section.size || !in_usable_memory(word, 4))
                return refuse(hex_text("relocated word at 0x%08X", reloc.address) +
                              " is unaligned or outside its section");
            const uint32_t delta = addresses[reloc.target_section] - symbols.sections[reloc.target_section].address;
            const auto [at, fresh] = data_word_index.try_emplace(static_cast<uint32_t>(word), data_words.size());
            if (fresh) {
                uint32_t original = 0;
                if (section.fixed_address) {
                    original = ld_u32(rdram, static_cast<uint32_t>(word));
                } else {
                    instruction_at(section, reloc.address, original);
                }
                data_words.emplace_back(static_cast<uint32_t>(word), original);
            }
            data_words[at->second].second += delta;
        }
    }
    for (const auto& [address, value] : data_words) {
        if (outside(value))
            return refuse(hex_text("relocated word at 0x%08X", address) +
                          hex_text(" holds 0x%08X, outside the mod and console memory", value));
    }

    for (size_t i = 0; i < section_count; ++i) {
        const Xelto::ModSection& section = symbols.sections[i];
        if (section.fixed_address) continue;
        // The reader checked that the bytes lie inside the code file.
        for (uint32_t k = 0; k < section.size; ++k)
            st_u8(rdram, addresses[i] + k, code_bytes[uint64_t(section.file_offset) + k]);
        for (uint32_t k = 0; k < section.bss_size; ++k) st_u8(rdram, addresses[i] + section.size + k, 0);
    }
    for (const auto& [address, value] : data_words) st_u32(rdram, address, value);

    mod.section_load_addresses = std::move(addresses);
    size_out = static_cast<int32_t>(running - static_cast<uint32_t>(load_address));
    event_count += symbols.events.size();
    for (const Xelto::ModHook& hook : symbols.hooks) {
        HookTarget target{hook.original_section_vrom, hook.original_vram, (hook.flags & Xelto::ModHookFlagReturn) != 0};
        hook_slots_by_target.emplace(target, hook_slots_by_target.size());
    }
    symbols.code_bytes.assign(code_bytes, code_bytes + code.size());
    return ModCodeStatus::Good;
}

ModCodeStatus ModRegistry::check_fixed_sections(const LoadedMod& mod, std::string& detail) const {
    const Xelto::ModSymbols& symbols = *mod.symbols;
    auto overlaps = [](uint64_t a, uint64_t a_end, uint64_t b, uint64_t b_end) { return a < b_end && b < a_end; };
    const std::vector<uint64_t> ends = section_ends(symbols);
    for (size_t i = 0; i < symbols.sections.size(); ++i) {
        const Xelto::ModSection& section = symbols.sections[i];
        if (!section.fixed_address) continue;
        const uint64_t start = section.address, end = ends[i];
        const std::string where = hex_text("fixed section at 0x%08X", section.address);

        // Another mod of this load: a function it replaces, or one of its sections.
        for (size_t index : code_load_list) {
            const LoadedMod& other = opened_mods[index];
            if (&other == &mod) continue;
            const Xelto::ModSymbols& theirs = *other.symbols;
            const std::vector<uint64_t> their_ends = section_ends(theirs);
            for (const Xelto::ModReplacement& replacement : theirs.replacements) {
                if (replacement.original_vram >= start && replacement.original_vram < end) {
                    detail = other.manifest.mod_id;
                    return ModCodeStatus::ConflictWithMod;
                }
            }
            for (size_t k = 0; k < theirs.sections.size() && k < other.section_load_addresses.size(); ++k) {
                const uint64_t at = other.section_load_addresses[k];
                if (overlaps(start, end, at, at + (their_ends[k] - theirs.sections[k].address))) {
                    detail = other.manifest.mod_id;
                    return ModCodeStatus::ConflictWithMod;
                }
            }
        }

        // Game code: its sections where they are linked and where they are loaded,
        // and any function the runtime already finds at one of the section's addresses.
        bool game = false;
        for (const SectionTableEntry& entry : section_table())
            game = game || overlaps(start, end, entry.ram, uint64_t(entry.ram) + entry.size);
        for (const LoadedSection& loaded : loaded_sections()) {
            const SectionTableEntry& entry = section_table()[loaded.position];
            game = game || overlaps(start, end, loaded.loaded_ram, uint64_t(loaded.loaded_ram) + entry.size);
        }
        for (const Xelto::ModFunction& function : symbols.functions)
            game = game || (function.section_index == i && try_get_function(function.address) != nullptr);
        if (game) {
            detail = where + " overlaps game code";
            return ModCodeStatus::SymbolsUnparsable;
        }
    }
    return ModCodeStatus::Good;
}

ModCodeStatus ModRegistry::create_code_handle(LoadedMod& mod, uint32_t first_event_index, std::string& detail) {
    const Xelto::ModSymbols& symbols = *mod.symbols;
    std::unordered_map<size_t, size_t> entry_hooks, return_hooks;
    for (const Xelto::ModReplacement& replacement : symbols.replacements) {
        for (bool at_return : {false, true}) {
            auto slot = hook_slots_by_target.find({replacement.original_section_vrom, replacement.original_vram, at_return});
            if (slot == hook_slots_by_target.end()) continue;
            (at_return ? return_hooks : entry_hooks)[replacement.func_index] = slot->second;
            if (slot->second < hook_slot_in_replacement.size()) hook_slot_in_replacement[slot->second] = true;
        }
    }

    const ModCodeLinks links = runtime_code_links(first_event_index);
    const std::string name = mod.manifest.path.filename().string();
    const std::string offline_suffix = ".offline.vkm";
    const bool offline = name.size() >= offline_suffix.size() &&
                         name.compare(name.size() - offline_suffix.size(), offline_suffix.size(), offline_suffix) == 0;

    if (!offline) {
        mod.code_handle.reset();
        mod.code_handle = std::make_unique<LiveVeskilerCodeHandle>(symbols, links, std::move(entry_hooks),
                                                                   std::move(return_hooks), std::vector<size_t>{},
                                                                   false);
        if (!mod.code_handle->is_ready()) {
            mod.code_handle.reset();
            detail.clear();
            return ModCodeStatus::VeskileFailed;
        }
    } else {
        if (!entry_hooks.empty() || !return_hooks.empty()) return ModCodeStatus::OfflineFunctionHooked;
        std::filesystem::path library_path = mod.manifest.path;
        library_path.replace_extension(".so");
        mod.code_handle.reset();
        mod.code_handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, symbols, links);
        if (!mod.code_handle->is_ready()) {
            mod.code_handle.reset();
            detail = std::filesystem::absolute(library_path).string();
            return ModCodeStatus::OfflineLibraryLoadFailed;
        }
        std::string version_detail;
        ModCodeStatus status = api_version_status(mod.code_handle->api_version(), version_detail);
        if (status != ModCodeStatus::Good) {
            detail = library_path.filename().string();
            if (!version_detail.empty()) detail += ":" + version_detail;
            return status;
        }
    }

    for (const NativeLibraryEntry& entry : mod.manifest.native_libraries) {
        ModCodeStatus status = open_manifest_library(mod, entry, detail);
        if (status != ModCodeStatus::Good) return status;
    }

    const size_t mod_index = static_cast<size_t>(&mod - opened_mods.data());
    for (size_t i = 0; i < symbols.functions.size(); ++i) {
        const Xelto::ModFunction& function = symbols.functions[i];
        if (function.section_index >= symbols.sections.size()) {
            detail = hex_text("function at 0x%08X", function.address) + " names a section that is not there";
            return ModCodeStatus::SymbolsUnparsable;
        }
        const uint32_t vram = function.address - symbols.sections[function.section_index].address +
                              mod.section_load_addresses.at(function.section_index);
        const TranslatedFunction previous = try_get_function(vram);
        if (previous) {
            // Only this mod's own earlier function at the same address may give way.
            auto owner = std::find_if(added_function_addresses.rbegin(), added_function_addresses.rend(),
                                      [&](const AddedFunctionAddress& a) { return a.vram == vram && a.added == previous; });
            if (owner == added_function_addresses.rend()) {
                detail = hex_text("function at 0x%08X overlaps game code", vram);
                return ModCodeStatus::SymbolsUnparsable;
            }
            if (owner->mod_index != mod_index) {
                detail = owner->mod_index < opened_mods.size() ? opened_mods[owner->mod_index].manifest.mod_id : "";
                return ModCodeStatus::ConflictWithMod;
            }
        }
        const TranslatedFunction added = std::get<TranslatedFunction>(mod.code_handle->function_at(i));
        add_function_address(vram, added);
        added_function_addresses.push_back({vram, added, previous, mod_index});
    }
    return ModCodeStatus::Good;
}

ModCodeStatus ModRegistry::resolve_mod_code(LoadedMod& mod, size_t mod_index, const BasePatchedFunctions& base_patched,
                                            std::string& detail) {
    const Xelto::ModSymbols& symbols = *mod.symbols;
    ModCodeHandle& handle = *mod.code_handle;
    ModCodeStatus status = handle.resolve_game_references(symbols, detail);
    if (status != ModCodeStatus::Good) return status;

    std::vector<std::string> dependency_names(symbols.dependency_ids.size());
    for (const auto& [id, index] : symbols.dependency_index_by_id) {
        if (index < dependency_names.size()) dependency_names[index] = id;
    }
    auto name_of = [&](uint64_t index) { return index < dependency_names.size() ? dependency_names[index] : std::string(); };
    auto add_shim = [&](Xelto::ShimTarget target, uint64_t constant) -> TranslatedFunction {
        Xelto::CallShim shim = Xelto::build_call_shim(target, constant);
        if (!shim.entry) return nullptr;
        call_shims.push_back(OwnedCallShim{shim.code, shim.entry});
        return shim.entry;
    };

    for (size_t i = 0; i < symbols.imports.size(); ++i) {
        const Xelto::ModImport& import = symbols.imports[i];
        const std::string d = name_of(import.dependency_index);
        const std::string& n = import.name;
        GenericFunction target;
        bool found = false;
        if (d == "*") {
            if (TranslatedFunction base = lookup_base_export(n)) {
                target = base;
                found = true;
            } else if (ModExportFunction per_mod = lookup_mod_export(n)) {
                TranslatedFunction shim = add_shim(per_mod, mod_index);
                if (!shim) {
                    detail = "Failed to create a call shim for " + d + ":" + n;
                    return ModCodeStatus::LoaderInternal;
                }
                target = shim;
                found = true;
            }
        } else if (d == ".") {
            found = mod.find_export(n, target);
        } else if (auto loaded = loaded_mod_index.find(d); loaded != loaded_mod_index.end()) {
            found = opened_mods[loaded->second].find_export(n, target);
        } else if (mod.manifest.dependencies_by_id.count(d)) {
            TranslatedFunction shim =
                add_shim(&unmet_dependency_handler, (uint64_t(i) << 32) | (mod_index & 0xFFFFFFFFu));
            if (!shim) {
                detail = "Failed to create a call shim for " + d + ":" + n;
                return ModCodeStatus::LoaderInternal;
            }
            target = shim;
            found = true;
        } else {
            detail = "Failed to find import dependency while loading code: " + d;
            return ModCodeStatus::LoaderInternal;
        }
        if (!found) {
            detail = d + ":" + n;
            return ModCodeStatus::ImportMissing;
        }
        handle.bind_import(i, target);
    }

    for (const Xelto::ModCallback& callback : symbols.callbacks) {
        const Xelto::ModDependencyEvent& event = symbols.dependency_events.at(callback.dependency_event_index);
        const std::string d = name_of(event.dependency_index);
        const std::string& e = event.name;
        uint64_t event_index = 0;
        bool found = false;
        if (d == "*") {
            int32_t base = lookup_base_event(e);
            found = base >= 0;
            event_index = static_cast<uint64_t>(base);
        } else if (d == ".") {
            found = mod.find_event(e, event_index);
        } else if (auto loaded = loaded_mod_index.find(d); loaded != loaded_mod_index.end()) {
            found = opened_mods[loaded->second].find_event(e, event_index);
        } else {
            auto declared = mod.manifest.dependencies_by_id.find(d);
            if (declared != mod.manifest.dependencies_by_id.end() &&
                mod.manifest.dependencies[declared->second].optional)
                continue;
            detail = "Failed to find callback dependency while loading code: " + d;
            return ModCodeStatus::LoaderInternal;
        }
        if (!found) {
            detail = d + ":" + e;
            return ModCodeStatus::CallbackEventMissing;
        }
        if (event_index >= event_table.size()) {
            detail = d + ":" + e;
            return ModCodeStatus::CallbackEventMissing;
        }
        add_event_callback(event_index, mod_index, handle.function_at(callback.function_index));
    }

    for (const Xelto::ModHook& hook : symbols.hooks) {
        auto slot = hook_slots_by_target.find(
            {hook.original_section_vrom, hook.original_vram, (hook.flags & Xelto::ModHookFlagReturn) != 0});
        if (slot == hook_slots_by_target.end() || slot->second >= hook_slots.size()) {
            detail = "Failed to register hook";
            return ModCodeStatus::LoaderInternal;
        }
        add_hook_entry(slot->second, mod_index, handle.function_at(hook.func_index));
    }

    for (size_t i = 0; i < symbols.sections.size(); ++i) {
        handle.set_section_load_address(i, static_cast<int32_t>(mod.section_load_addresses.at(i)));
    }

    for (const Xelto::ModReplacement& replacement : symbols.replacements) {
        TranslatedFunction game = function_by_section_vrom(replacement.original_section_vrom, replacement.original_vram);
        if (!game) {
            detail = hex_location(replacement.original_section_vrom, replacement.original_vram);
            return ModCodeStatus::ReplacedFunctionMissing;
        }
        const uintptr_t host = reinterpret_cast<uintptr_t>(game);
        if (!(replacement.flags & 1) && base_patched.count(host)) {
            detail = hex_location(replacement.original_section_vrom, replacement.original_vram);
            return ModCodeStatus::BasePatchedFunction;
        }
        if (auto earlier = patched_functions.find(host); earlier != patched_functions.end()) {
            detail = earlier->second.mod_id;
            return ModCodeStatus::ConflictWithMod;
        }
        PatchedFunction record;
        std::memcpy(record.original_bytes.data(), reinterpret_cast<const void*>(host), record.original_bytes.size());
        record.mod_id = mod.manifest.mod_id;
        patched_functions.emplace(host, std::move(record));
        if (!redirect_function(reinterpret_cast<void*>(host),
                               std::get<TranslatedFunction>(handle.function_at(replacement.func_index)))) {
            patched_functions.erase(host);
            detail = "Failed to patch a game function";
            return ModCodeStatus::LoaderInternal;
        }
    }
    return ModCodeStatus::Good;
}

void ModRegistry::unload_mods() {
    for (const auto& [host, record] : patched_functions) {
        // The jump covers only the first 12 bytes; the rest never changed.
        PatchBytes original{};
        std::memcpy(original.data(), record.original_bytes.data(), original.size());
        write_code_bytes(reinterpret_cast<void*>(host), original, nullptr);
    }
    patched_functions.clear();
    // Latest first, so an address entered twice ends as it was before the load.
    for (auto it = added_function_addresses.rbegin(); it != added_function_addresses.rend(); ++it) {
        if (try_get_function(it->vram) != it->added) continue; // replaced since; not ours any more
        if (it->previous) add_function_address(it->vram, it->previous);
        else remove_function_address(it->vram);
    }
    added_function_addresses.clear();
    // Latest first, so a function redirected twice ends with its own bytes.
    for (auto it = hook_redirects.rbegin(); it != hook_redirects.rend(); ++it)
        write_code_bytes(reinterpret_cast<void*>(it->first), it->second, nullptr);
    hook_redirects.clear();
    loaded_mod_index.clear();
    hook_slots_by_target.clear();
    hook_slot_in_replacement.clear();
    for (OwnedCallShim& owned : call_shims) {
        Xelto::CallShim shim{owned.code, owned.entry};
        Xelto::free_call_shim(shim);
    }
    call_shims.clear();
    clear_event_table();
    clear_hook_slots();
    event_count = base_event_count();
    active_game = no_index;
}

std::vector<ModLoadFailure> ModRegistry::load_enabled_mods(const GameEntry& game, const std::string& game_mode,
                                                           uint8_t* rdram, uint32_t load_address, uint32_t& size) {
    std::vector<ModLoadFailure> failures;
    auto stop = [&]() {
        unload_mods();
        return failures;
    };
    size = 0;
    event_count = base_event_count();
    code_load_list.clear();

    const bool hooks_allowed = !rom_span().empty();
    const BasePatchedFunctions base_patched = collect_base_patched_functions();

    auto game_it = game_indices.find(game.mod_game_id);
    if (game_it == game_indices.end()) {
        failures.push_back({game.mod_game_id, ModLoadStatus::GameInvalid, ""});
        return failures;
    }
    if (!patched_functions.empty()) {
        std::printf("Mods already loaded!\n");
        std::fflush(stdout);
        return failures;
    }
    // A load in force that replaced nothing: start from scratch.
    if (active_game != no_index) unload_mods();
    loaded_mod_index.clear();
    hook_slots_by_target.clear();

    // Selection.
    std::vector<size_t> selection;
    for (size_t index = 0; index < opened_mods.size(); ++index) {
        LoadedMod& mod = opened_mods[index];
        const std::string& id = mod.manifest.mod_id;
        if (!serves(mod, game_it->second)) continue;
        if (!is_enabled(id) && !is_auto_enabled(id)) continue;
        if (mod.manifest.custom_gamemode && game_mode != id) continue;
        selection.push_back(index);
        loaded_mod_index[id] = index;
        std::printf("Loading mod %s\n", printable(id).c_str());
        std::string detail;
        ModLoadStatus status = begin_mod_load(mod, detail);
        if (status != ModLoadStatus::Good) failures.push_back({id, status, detail});
    }
    std::fflush(stdout);
    if (!failures.empty()) return stop();

    // At most one ROM patch.
    size_t patch_mod = no_index;
    for (size_t index : selection) {
        const LoadedMod& mod = opened_mods[index];
        if (std::find(mod.content_types.begin(), mod.content_types.end(), rom_patch_content_type) ==
            mod.content_types.end())
            continue;
        if (patch_mod == no_index) {
            patch_mod = index;
        } else {
            failures.push_back({mod.manifest.mod_id, ModLoadStatus::RomPatchConflicting,
                                "conflicts with " + opened_mods[patch_mod].manifest.display_name});
        }
    }
    if (!failures.empty()) return stop();
    if (patch_mod != no_index) {
        LoadedMod& mod = opened_mods[patch_mod];
        bool exists = false;
        std::string refused;
        std::vector<char> patch =
            mod.manifest.file_handle->load_entry("patch.bps", exists, max_mod_entry_size, &refused);
        if (!exists) {
            failures.push_back({mod.manifest.mod_id, ModLoadStatus::RomPatchInvalid,
                                refused.empty() ? "Internal error" : "patch.bps: " + refused});
            return stop();
        }
        std::vector<uint8_t> patched;
        std::string reason;
        if (apply_bps_patch(rom_span(), {reinterpret_cast<const uint8_t*>(patch.data()), patch.size()}, patched,
                            reason) != 0) {
            failures.push_back({mod.manifest.mod_id, ModLoadStatus::RomPatchInvalid, reason});
            return stop();
        }
        set_rom(std::move(patched));
    }

    std::vector<DependencyProblem> problems;
    for (size_t index : selection) {
        check_dependencies(opened_mods[index], problems);
        for (DependencyProblem& problem : problems)
            failures.push_back({opened_mods[index].manifest.mod_id, problem.status, std::move(problem.detail)});
    }
    if (!failures.empty()) return stop();

    // Placement.
    std::vector<uint32_t> first_event(opened_mods.size(), 0);
    const std::unordered_map<uint32_t, uint16_t>& section_map = section_index_map();
    uint32_t running = load_address;
    for (size_t index : code_load_list) {
        LoadedMod& mod = opened_mods[index];
        const uint64_t events_before = event_count;
        int32_t placed = 0;
        std::string detail;
        ModCodeStatus status =
            load_mod_code(rdram, section_map, mod, static_cast<int32_t>(running), hooks_allowed, placed, &detail);
        if (status != ModCodeStatus::Good) {
            failures.push_back({mod.manifest.mod_id, ModLoadStatus::CodeLoadFailed, code_failure_text(status, detail)});
            continue;
        }
        size += static_cast<uint32_t>(placed);
        running += static_cast<uint32_t>(placed);
        first_event[index] = static_cast<uint32_t>(events_before);
    }
    if (!failures.empty()) return stop();
    for (size_t index : code_load_list) {
        std::string detail;
        ModCodeStatus status = check_fixed_sections(opened_mods[index], detail);
        if (status != ModCodeStatus::Good)
            failures.push_back({opened_mods[index].manifest.mod_id, ModLoadStatus::CodeLoadFailed,
                                code_failure_text(status, detail)});
    }
    if (!failures.empty()) return stop();

    resize_event_table(event_count);
    resize_hook_slots(hook_slots_by_target.size());
    hook_slot_in_replacement.assign(hook_slots_by_target.size(), false);

    for (size_t index : code_load_list) {
        std::string detail;
        ModCodeStatus status = create_code_handle(opened_mods[index], first_event[index], detail);
        if (status != ModCodeStatus::Good)
            failures.push_back({opened_mods[index].manifest.mod_id, ModLoadStatus::CodeLoadFailed,
                                code_failure_text(status, detail)});
    }
    if (!failures.empty()) return stop();

    for (size_t index : code_load_list) {
        std::string detail;
        ModCodeStatus status = resolve_mod_code(opened_mods[index], index, base_patched, detail);
        if (status != ModCodeStatus::Good)
            failures.push_back({opened_mods[index].manifest.mod_id, ModLoadStatus::CodeLoadFailed,
                                code_failure_text(status, detail)});
    }
    if (!failures.empty()) return stop();

    std::vector<HookedPoint> points;
    for (const auto& [target, slot] : hook_slots_by_target) {
        set_hook_slot_kind(slot, target.at_return);
        if (!hook_slot_in_replacement[slot]) points.push_back({target, slot});
    }
    if (!points.empty()) {
        std::sort(points.begin(), points.end(), [](const HookedPoint& a, const HookedPoint& b) {
            if (a.target.section_rom != b.target.section_rom) return a.target.section_rom < b.target.section_rom;
            return a.target.function_vram < b.target.function_vram;
        });
        // The ROM as it is now: a patch of this load is already in place.
        std::span<const uint8_t> rom = rom_span();
        failures = compile_hooked_game_functions(points, section_map, base_patched, rom.data(), rom.size());
        if (!failures.empty()) return stop();
    }

    sort_event_callbacks(*this);
    sort_hook_entries(*this);
    active_game = game_it->second;
    return failures;
}

} // namespace vesk::mods
