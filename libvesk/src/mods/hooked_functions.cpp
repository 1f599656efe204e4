#include "vesk/mods/hooked_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "vesk/function_patch.h"
#include "vesk/sections.h"
#include "xelto/symbols.h"

namespace vesk::mods {

namespace {

std::string location_text(uint32_t section_rom, uint32_t vram) {
    char location[64];
    std::snprintf(location, sizeof location, "section: 0x%x func: 0x%08x", section_rom, vram);
    return location;
}

ModLoadFailure hook_failure(ModCodeStatus status, uint32_t section_rom, uint32_t vram) {
    return ModLoadFailure{"", ModLoadStatus::CodeLoadFailed, code_status_text(status) + ":" + location_text(section_rom, vram)};
}

ModLoadFailure internal_failure() {
    return ModLoadFailure{"", ModLoadStatus::CodeLoadFailed, code_status_text(ModCodeStatus::LoaderInternal)};
}

// The walk shared by game sections and the base program's patch sections.
struct SectionSource {
    const std::unordered_map<uint32_t, uint16_t>& map;
    uint32_t (*ram)(uint16_t);
    std::span<const RelocEntry> (*relocs)(uint16_t);
    bool (*find)(uint16_t, uint32_t, FuncEntry&);
    const BasePatchedFunctions* base_patched; // null: nothing counts as base-patched
    bool game;
};

// failed_slot, when given, receives the slot of the point that failed.
std::vector<ModLoadFailure> collect(const std::vector<HookedPoint>& points, const SectionSource& source,
                                    HookedCodeList& out, uint64_t* failed_slot = nullptr) {
    bool have_section = false, have_function = false, function_patched = false;
    uint16_t section = 0;
    uint32_t current_vram = 0;
    PatchedFunctionRef patched_ref;
    std::span<const RelocEntry> relocs;
    size_t cursor = 0;
    for (const HookedPoint& point : points) {
        const HookTarget& t = point.target;
        if (failed_slot) *failed_slot = point.slot;
        if (!have_section || t.section_rom != out.sections.back().rom) {
            auto found = source.map.find(t.section_rom);
            if (found == source.map.end()) return {hook_failure(ModCodeStatus::HookedFunctionMissing, t.section_rom, t.function_vram)};
            section = found->second;
            relocs = source.relocs(section);
            out.sections.push_back(HookedSection{t.section_rom, source.ram(section), section, out.functions.size(),
                                                 out.relocs.size(), source.game && !relocs.empty()});
            cursor = 0;
            have_section = true;
            have_function = false;
        }
        if (!have_function || t.function_vram != current_vram) {
            const uint32_t offset = t.function_vram - out.sections.back().ram;
            FuncEntry entry{};
            if (!source.find(section, offset, entry))
                return {hook_failure(ModCodeStatus::HookedFunctionMissing, t.section_rom, t.function_vram)};
            if (entry.rom_size == 0)
                return {hook_failure(ModCodeStatus::FunctionNotHookable, t.section_rom, t.function_vram)};
            function_patched = false;
            if (source.base_patched) {
                auto patched = source.base_patched->find(reinterpret_cast<uintptr_t>(entry.func));
                if (patched != source.base_patched->end()) {
                    function_patched = true;
                    patched_ref = patched->second;
                }
            }
            if (!function_patched) {
                out.functions.push_back(HookedFunction{offset, entry.rom_size});
                out.redirected.push_back(entry.func);
                while (cursor < relocs.size() && relocs[cursor].offset < offset) ++cursor;
                while (cursor < relocs.size() && uint64_t(relocs[cursor].offset) < uint64_t(offset) + entry.rom_size) {
                    const RelocEntry& r = relocs[cursor++];
                    out.relocs.push_back(HookedReloc{r.offset, r.target_section, r.target_section_offset, r.type});
                }
            }
            current_vram = t.function_vram;
            have_function = true;
        }
        if (function_patched) {
            out.patched_hooks.push_back(PatchedFunctionHook{patched_ref, t, point.slot});
        } else {
            const size_t index = out.functions.size() - 1;
            (t.at_return ? out.return_hooks : out.entry_hooks)[index] = static_cast<size_t>(point.slot);
        }
    }
    return {};
}

uint32_t game_section_ram(uint16_t s) { return section_ram(s); }
std::span<const RelocEntry> game_section_relocs(uint16_t s) { return section_relocs(s); }
bool game_find(uint16_t s, uint32_t offset, FuncEntry& out) { return find_section_func(s, offset, out); }
uint32_t patch_ram(uint16_t s) { return static_cast<uint32_t>(patch_section_address(s)); }
std::span<const RelocEntry> patch_relocs(uint16_t s) { return patch_section_relocs(s); }
bool patch_find(uint16_t s, uint32_t offset, FuncEntry& out) { return find_patch_section_func(s, offset, out); }

// False when a function's bytes lie outside the code view.
bool build_symbols(const HookedCodeList& list, std::span<const uint8_t> code, Xelto::ModSymbols& out) {
    out = Xelto::ModSymbols{};
    out.code_bytes.assign(code.begin(), code.end());
    out.section_function_indices.resize(list.sections.size());
    bool inside = true;
    for (size_t i = 0; i < list.sections.size(); ++i) {
        const HookedSection& hs = list.sections[i];
        const size_t function_end = i + 1 < list.sections.size() ? list.sections[i + 1].first_function : list.functions.size();
        const size_t reloc_end = i + 1 < list.sections.size() ? list.sections[i + 1].first_reloc : list.relocs.size();
        Xelto::ModSection section;
        section.file_offset = hs.rom;
        section.address = hs.ram;
        section.name = "patch_section_" + std::to_string(i);
        section.relocatable = hs.relocatable;
        for (size_t r = hs.first_reloc; r < reloc_end; ++r) {
            const HookedReloc& hr = list.relocs[r];
            Xelto::ModReloc reloc;
            reloc.address = hs.ram + hr.offset;
            reloc.target_offset = hr.target_offset;
            reloc.symbol_index = hr.target_section == Xelto::EventSectionMarker ? hr.target_offset : 0;
            reloc.target_section = static_cast<uint16_t>(hr.target_section);
            reloc.type = static_cast<uint8_t>(hr.type);
            reloc.is_reference = true;
            section.relocs.push_back(reloc);
        }
        out.sections.push_back(std::move(section));
        for (size_t k = hs.first_function; k < function_end; ++k) {
            const HookedFunction& hf = list.functions[k];
            Xelto::ModFunction function;
            function.address = hs.ram + hf.offset;
            function.file_offset = hs.rom + hf.offset;
            function.name = "patch_function_" + std::to_string(k);
            function.section_index = static_cast<uint16_t>(i);
            const uint64_t start = uint64_t(hs.rom) + hf.offset;
            if (start + hf.size > code.size() || hf.size % 4 != 0) {
                inside = false;
            } else {
                function.words.resize(hf.size / 4);
                std::memcpy(function.words.data(), code.data() + start, hf.size);
            }
            out.section_function_indices[i].push_back(k);
            out.functions_by_address[function.address].push_back(k);
            out.functions.push_back(std::move(function));
        }
    }
    return inside;
}

} // namespace

std::vector<ModLoadFailure> collect_hooked_functions(const std::vector<HookedPoint>& points,
                                                     const std::unordered_map<uint32_t, uint16_t>& section_map,
                                                     const BasePatchedFunctions& base_patched, HookedCodeList& out) {
    return collect(points, SectionSource{section_map, &game_section_ram, &game_section_relocs, &game_find, &base_patched, true},
                   out);
}

std::vector<ModLoadFailure> collect_hooked_patch_functions(const std::vector<HookedPoint>& points,
                                                           const std::unordered_map<uint32_t, uint16_t>& patch_map,
                                                           HookedCodeList& out) {
    return collect(points, SectionSource{patch_map, &patch_ram, &patch_relocs, &patch_find, nullptr, false}, out);
}

void build_hooked_symbols(const HookedCodeList& list, std::span<const uint8_t> code, Xelto::ModSymbols& out) {
    build_symbols(list, code, out);
}

std::unique_ptr<LiveVeskilerCodeHandle> compile_and_redirect(const HookedCodeList& list, std::span<const uint8_t> code,
                                                             std::vector<std::pair<uintptr_t, PatchBytes>>* saved,
                                                             size_t* unwritable) {
    if (unwritable) *unwritable = no_index;
    Xelto::ModSymbols symbols;
    if (!build_symbols(list, code, symbols)) return nullptr;
    symbols.calls_by_address_lookup = true;
    std::vector<size_t> section_indices;
    for (const HookedSection& section : list.sections) section_indices.push_back(section.section_index);
    auto handle = std::make_unique<LiveVeskilerCodeHandle>(symbols, runtime_code_links(0), list.entry_hooks,
                                                           list.return_hooks, std::move(section_indices), true);
    if (!handle->is_ready()) return nullptr;
    std::string detail;
    if (handle->resolve_game_references(symbols, detail) != ModCodeStatus::Good) return nullptr;
    std::vector<std::pair<uintptr_t, PatchBytes>> written;
    for (size_t k = 0; k < list.functions.size(); ++k) {
        TranslatedFunction target = std::get<TranslatedFunction>(handle->function_at(k));
        PatchBytes previous{};
        if (!write_code_bytes(reinterpret_cast<void*>(list.redirected[k]),
                              jump_patch_bytes(reinterpret_cast<const void*>(target)), &previous)) {
            // A function left as it was would run without its hooks: the pass
            // fails, and nothing may jump into the code freed with it.
            for (auto it = written.rbegin(); it != written.rend(); ++it)
                write_code_bytes(reinterpret_cast<void*>(it->first), it->second, nullptr);
            if (unwritable) *unwritable = k;
            return nullptr;
        }
        written.emplace_back(reinterpret_cast<uintptr_t>(list.redirected[k]), previous);
    }
    if (saved) saved->insert(saved->end(), written.begin(), written.end());
    return handle;
}

std::vector<ModLoadFailure> ModRegistry::compile_hooked_game_functions(
    const std::vector<HookedPoint>& points, const std::unordered_map<uint32_t, uint16_t>& section_map,
    const BasePatchedFunctions& base_patched, const uint8_t* rom, size_t rom_size) {
    // The user is told which mod asked for the hook: the first one registered
    // on the slot of the point that failed.
    auto slot_mod = [&](uint64_t slot) -> size_t {
        if (slot >= hook_slots.size() || hook_slots[slot].callbacks.empty()) return no_index;
        return static_cast<size_t>(hook_slots[slot].callbacks.front().mod_index);
    };
    auto mod_id = [&](size_t index) { return index < opened_mods.size() ? opened_mods[index].manifest.mod_id : ""; };
    auto named = [&](std::vector<ModLoadFailure> failures, uint64_t slot) {
        for (ModLoadFailure& failure : failures) failure.mod_id = mod_id(slot_mod(slot));
        return failures;
    };
    // A pass fails as a whole: every mod with a hook in it fails, in load
    // order. A redirect that could not be written is named with its function.
    auto pass_failure = [&](const HookedCodeList& list, size_t unwritable) {
        std::string detail = code_status_text(ModCodeStatus::LoaderInternal);
        if (unwritable < list.functions.size()) {
            auto section = std::find_if(list.sections.rbegin(), list.sections.rend(),
                                        [&](const HookedSection& s) { return s.first_function <= unwritable; });
            detail = "The game code to hook could not be made writable";
            if (section != list.sections.rend())
                detail += ":" + location_text(section->rom, section->ram + list.functions[unwritable].offset);
        }
        std::set<size_t> mods;
        for (const auto* hooks : {&list.entry_hooks, &list.return_hooks})
            for (const auto& [function, slot] : *hooks)
                if (slot < hook_slots.size())
                    for (const HookCallbackEntry& entry : hook_slots[slot].callbacks)
                        mods.insert(static_cast<size_t>(entry.mod_index));
        std::vector<ModLoadFailure> failures;
        for (size_t mod : mods) failures.push_back({mod_id(mod), ModLoadStatus::CodeLoadFailed, detail});
        if (failures.empty()) failures.push_back({"", ModLoadStatus::CodeLoadFailed, detail});
        return failures;
    };

    HookedCodeList first;
    uint64_t failed_slot = 0;
    std::vector<ModLoadFailure> failures =
        collect(points, SectionSource{section_map, &game_section_ram, &game_section_relocs, &game_find, &base_patched, true},
                first, &failed_slot);
    if (!failures.empty()) return named(std::move(failures), failed_slot);
    if (!first.functions.empty()) {
        size_t unwritable = no_index;
        std::unique_ptr<LiveVeskilerCodeHandle> code =
            compile_and_redirect(first, {rom, rom_size}, &hook_redirects, &unwritable);
        if (!code) return pass_failure(first, unwritable);
        hooked_game_code = std::move(code);
    }
    if (first.patched_hooks.empty()) return {};

    std::vector<HookedPoint> second_points;
    for (const PatchedFunctionHook& hook : first.patched_hooks) {
        const FuncEntry* function = patch_section_function(hook.function.patch_section, hook.function.function_index);
        if (!function) return named({internal_failure()}, hook.slot);
        HookTarget target{static_cast<uint32_t>(patch_section_rom(hook.function.patch_section)),
                          static_cast<uint32_t>(patch_section_address(hook.function.patch_section)) + function->offset,
                          hook.target.at_return};
        second_points.push_back({target, hook.slot});
    }
    std::sort(second_points.begin(), second_points.end(), [](const HookedPoint& a, const HookedPoint& b) {
        if (a.target.section_rom != b.target.section_rom) return a.target.section_rom < b.target.section_rom;
        return a.target.function_vram < b.target.function_vram;
    });
    const std::unordered_map<uint32_t, uint16_t> patch_map = replacement_registry();
    HookedCodeList second;
    failures = collect(second_points, SectionSource{patch_map, &patch_ram, &patch_relocs, &patch_find, nullptr, false},
                       second, &failed_slot);
    if (!failures.empty()) return named(std::move(failures), failed_slot);
    size_t unwritable = no_index;
    std::unique_ptr<LiveVeskilerCodeHandle> code = compile_and_redirect(second, patch_data(), &hook_redirects, &unwritable);
    if (!code) return pass_failure(second, unwritable);
    hooked_patch_code = std::move(code);
    return {};
}

} // namespace vesk::mods
