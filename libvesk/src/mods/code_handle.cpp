#include "vesk/mods/code_handle.h"

#include <dlfcn.h>

#include <cstdio>
#include <sstream>
#include <utility>

#include "nuvoline/threads.h"
#include "vesk/mods/events.h"
#include "vesk/mods/hooks.h"
#include "vesk/mods/registry.h"
#include "vesk/sections.h"
#include "xelto/live_generator.h"
#include "xelto/symbols.h"
#include "xelto/translate.h"

namespace fs = std::filesystem;

namespace vesk::mods {

ModCodeLinks runtime_code_links(uint32_t base_event_index) {
    ModCodeLinks links;
    links.base_event_index = base_event_index;
    links.trigger_event = &vesk_trigger_event;
    links.get_function = &get_function;
    links.cop0_status_write = &cop0_status_write;
    links.cop0_status_read = &cop0_status_read;
    links.switch_error = &switch_error;
    links.do_break = &do_break;
    links.reference_section_addresses = vesk::section_addresses;
    return links;
}

// ---- native libraries -----------------------------------------------------

NativeLibrary::~NativeLibrary() {
    if (handle) dlclose(handle);
}

NativeLibrary::NativeLibrary(NativeLibrary&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), api_version(other.api_version) {}

NativeLibrary& NativeLibrary::operator=(NativeLibrary&& other) noexcept {
    if (this != &other) {
        if (handle) dlclose(handle);
        handle = std::exchange(other.handle, nullptr);
        api_version = other.api_version;
    }
    return *this;
}

void* NativeLibrary::symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

void open_native_library(NativeLibrary& library, const fs::path& path) {
    const fs::path absolute = fs::absolute(path);
    // RTLD_LOCAL keeps one mod's cells apart from another's of the same name;
    // libraries it depends on are found next to it through its own run path.
    library.handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) return;
    auto* version = static_cast<const int32_t*>(dlsym(library.handle, "vesk_api_version"));
    library.api_version = version ? *version : -1;
}

ModCodeStatus api_version_status(int32_t version, std::string& detail) {
    if (version == 1) return ModCodeStatus::Good;
    if (version == -1) return ModCodeStatus::ApiVersionMissing;
    detail = std::to_string(static_cast<uint32_t>(version));
    return ModCodeStatus::ApiVersionUnsupported;
}

ModCodeStatus open_manifest_library(LoadedMod& mod, const NativeLibraryEntry& entry, std::string& detail) {
    const std::string file_name = entry.name + ".so";
    const fs::path path = mod.manifest.path.parent_path() / file_name;
    NativeLibrary library;
    open_native_library(library, path);
    mod.native_library_handles.push_back(std::move(library));
    const NativeLibrary& opened = mod.native_library_handles.back();
    if (!opened.handle) {
        detail = file_name;
        return ModCodeStatus::LibraryLoadFailed;
    }
    std::string version_text;
    ModCodeStatus status = api_version_status(opened.api_version, version_text);
    if (status != ModCodeStatus::Good) {
        detail = version_text.empty() ? file_name : file_name + ":" + version_text;
        return status;
    }
    for (const std::string& name : entry.exports) {
        if (mod.native_exports.count(name)) {
            detail = name;
            return ModCodeStatus::ExportDuplicated;
        }
        void* address = opened.symbol(name.c_str());
        if (!address) {
            detail = file_name + ":" + name;
            return ModCodeStatus::NativeExportMissing;
        }
        mod.native_exports.emplace(name, reinterpret_cast<uintptr_t>(address));
    }
    return ModCodeStatus::Good;
}

std::string reference_missing_detail(uint16_t section, uint32_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "section: %x func offset: 0x%x", unsigned(section), unsigned(offset));
    return text;
}

// ---- live translation -------------------------------------------------------

LiveVeskilerCodeHandle::LiveVeskilerCodeHandle(const Xelto::ModSymbols& symbols, const ModCodeLinks& links,
                                               std::unordered_map<size_t, size_t> entry_hooks,
                                               std::unordered_map<size_t, size_t> return_hooks,
                                               std::vector<size_t> section_index_remap, bool game_sections) {
    if (!game_sections) {
        section_count = symbols.sections.size();
        section_addresses = std::make_unique<int32_t[]>(section_count ? section_count : 1);
    }
    base_event_index = links.base_event_index;

    Xelto::LiveGeneratorParams params;
    params.base_event_index = links.base_event_index;
    params.cop0_status_write = links.cop0_status_write;
    params.cop0_status_read = links.cop0_status_read;
    params.switch_error = links.switch_error;
    params.do_break = links.do_break;
    params.get_function = links.get_function;
    params.syscall_handler = nullptr;
    params.idle_loop_handler = &nuvoline::idle_forever;
    params.trigger_event = links.trigger_event;
    params.reference_section_addresses = links.reference_section_addresses;
    params.local_section_addresses = game_sections ? links.reference_section_addresses : section_addresses.get();
    params.run_hook = &run_hook;
    params.entry_hooks = std::move(entry_hooks);
    params.return_hooks = std::move(return_hooks);
    params.section_index_remap = std::move(section_index_remap);

    Xelto::LiveGenerator generator(symbols.functions.size(), params);
    bool all = true;
    for (size_t i = 0; i < symbols.functions.size() && all; ++i) {
        std::ostringstream discarded;
        all = Xelto::compile_mod_function(generator, symbols, i, discarded, {}, true);
    }
    compiled = std::make_unique<Xelto::LiveCompiledCode>(generator.finish());
    good = all && compiled->good;
}

LiveVeskilerCodeHandle::~LiveVeskilerCodeHandle() = default;

void LiveVeskilerCodeHandle::bind_import(size_t import_index, GenericFunction target) {
    compiled->bind_import(import_index, std::get<TranslatedFunction>(target));
}

ModCodeStatus LiveVeskilerCodeHandle::resolve_game_references(const Xelto::ModSymbols&, std::string& detail) {
    for (size_t k = 0; k < compiled->reference_call_count(); ++k) {
        auto [section, offset] = compiled->reference_call_details(k);
        TranslatedFunction target = vesk::function_by_section_offset(static_cast<int16_t>(section), offset);
        if (!target) {
            detail = reference_missing_detail(section, offset);
            return ModCodeStatus::ReferenceSymbolMissing;
        }
        compiled->set_reference_call_target(k, target);
    }
    return ModCodeStatus::Good;
}

void LiveVeskilerCodeHandle::set_section_load_address(size_t section_index, int32_t address) {
    if (section_addresses && section_index < section_count) section_addresses[section_index] = address;
}

GenericFunction LiveVeskilerCodeHandle::function_at(size_t function_index) const {
    return compiled->functions.at(function_index);
}

// ---- offline (native) mods ----------------------------------------------------

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const fs::path& path, const Xelto::ModSymbols& symbols,
                                                   const ModCodeLinks& links) {
    good = true;
    open_native_library(library, path);
    if (!library.handle) {
        good = false;
        return;
    }
    functions.assign(symbols.functions.size(), nullptr);
    for (size_t i = 0; i < symbols.functions.size(); ++i) {
        const std::string& name = symbols.functions[i].name;
        const std::string lookup = name.empty() ? "mod_func_" + std::to_string(i) : name;
        void* found = library.symbol(lookup.c_str());
        if (!found) {
            good = false;
            return;
        }
        functions[i] = reinterpret_cast<TranslatedFunction>(found);
    }
    auto cell = [&](const char* name) {
        void* found = library.symbol(name);
        if (!found) good = false;
        return found;
    };
    imported_funcs = static_cast<TranslatedFunction*>(cell("imported_funcs"));
    reference_symbol_funcs = static_cast<TranslatedFunction*>(cell("reference_symbol_funcs"));
    base_event_index = static_cast<uint32_t*>(cell("base_event_index"));
    trigger_event_cell = static_cast<void**>(cell("vesk_trigger_event"));
    get_function_cell = static_cast<void**>(cell("get_function"));
    cop0_status_write_cell = static_cast<void**>(cell("cop0_status_write"));
    cop0_status_read_cell = static_cast<void**>(cell("cop0_status_read"));
    switch_error_cell = static_cast<void**>(cell("switch_error"));
    do_break_cell = static_cast<void**>(cell("do_break"));
    reference_section_addresses_cell = static_cast<void**>(cell("reference_section_addresses"));
    section_addresses = static_cast<int32_t*>(cell("section_addresses"));
    if (!good) return;
    *base_event_index = links.base_event_index;
    *trigger_event_cell = reinterpret_cast<void*>(links.trigger_event);
    *get_function_cell = reinterpret_cast<void*>(links.get_function);
    *cop0_status_write_cell = reinterpret_cast<void*>(links.cop0_status_write);
    *cop0_status_read_cell = reinterpret_cast<void*>(links.cop0_status_read);
    *switch_error_cell = reinterpret_cast<void*>(links.switch_error);
    *do_break_cell = reinterpret_cast<void*>(links.do_break);
    *reference_section_addresses_cell = static_cast<void*>(links.reference_section_addresses);
}

void DynamicLibraryCodeHandle::bind_import(size_t import_index, GenericFunction target) {
    imported_funcs[import_index] = std::get<TranslatedFunction>(target);
}

ModCodeStatus DynamicLibraryCodeHandle::resolve_game_references(const Xelto::ModSymbols& symbols,
                                                                std::string& detail) {
    size_t k = 0;
    for (const Xelto::ModSection& section : symbols.sections) {
        for (const Xelto::ModReloc& reloc : section.relocs) {
            if (reloc.type != Xelto::R_MIPS_26 || !reloc.is_reference ||
                reloc.target_section == Xelto::ImportSectionMarker ||
                reloc.target_section == Xelto::EventSectionMarker)
                continue;
            TranslatedFunction target =
                vesk::function_by_section_offset(static_cast<int16_t>(reloc.target_section), reloc.target_offset);
            if (!target) {
                detail = reference_missing_detail(reloc.target_section, reloc.target_offset);
                return ModCodeStatus::ReferenceSymbolMissing;
            }
            reference_symbol_funcs[k++] = target;
        }
    }
    return ModCodeStatus::Good;
}

uint32_t DynamicLibraryCodeHandle::first_event_index() const { return *base_event_index; }

void DynamicLibraryCodeHandle::set_section_load_address(size_t section_index, int32_t address) {
    section_addresses[section_index] = address;
}

GenericFunction DynamicLibraryCodeHandle::function_at(size_t function_index) const {
    return functions.at(function_index);
}

} // namespace vesk::mods
