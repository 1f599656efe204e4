#pragma once
// Game functions that mods hook, translated again from the ROM with calls of
// run_hook at the hooked points; their ahead-of-time host code jumps to the
// new code from then on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "vesk/cpu_context.h"
#include "vesk/mods/registry.h"

namespace vesk::mods {

struct HookedSection {
    uint32_t rom = 0;
    uint32_t ram = 0;
    uint16_t section_index = 0;
    uint64_t first_function = 0;
    uint64_t first_reloc = 0;
    bool relocatable = false;
};

struct HookedFunction {
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct HookedReloc {
    uint32_t offset = 0;
    uint32_t target_section = 0;
    uint32_t target_offset = 0;
    uint32_t type = 0;
};

struct PatchedFunctionHook {
    PatchedFunctionRef function;
    HookTarget target;
    uint64_t slot = 0;
};

struct HookedCodeList {
    std::vector<HookedSection> sections;
    std::vector<HookedFunction> functions;
    std::vector<HookedReloc> relocs;
    std::vector<TranslatedFunction> redirected;
    std::unordered_map<size_t, size_t> entry_hooks;
    std::unordered_map<size_t, size_t> return_hooks;
    std::vector<PatchedFunctionHook> patched_hooks;
};

// points sorted by section ROM address, then function address.
std::vector<ModLoadFailure> collect_hooked_functions(const std::vector<HookedPoint>& points,
                                                     const std::unordered_map<uint32_t, uint16_t>& section_map,
                                                     const BasePatchedFunctions& base_patched, HookedCodeList& out);
std::vector<ModLoadFailure> collect_hooked_patch_functions(const std::vector<HookedPoint>& points,
                                                           const std::unordered_map<uint32_t, uint16_t>& patch_map,
                                                           HookedCodeList& out);
// code is the ROM image (or the base program's patch code); functions that
// would read past it get no words.
void build_hooked_symbols(const HookedCodeList& list, std::span<const uint8_t> code, Xelto::ModSymbols& out);
// Null when compiling, binding or writing a redirect failed; then no game
// function is left redirected, and unwritable, when given, holds the index
// in list.functions of the function whose code could not be made writable
// (no_index when something else failed).
// Each redirect's host address and overwritten bytes are appended to saved.
std::unique_ptr<LiveVeskilerCodeHandle> compile_and_redirect(const HookedCodeList& list, std::span<const uint8_t> code,
                                                             std::vector<std::pair<uintptr_t, PatchBytes>>* saved,
                                                             size_t* unwritable = nullptr);

} // namespace vesk::mods
