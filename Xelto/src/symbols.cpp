#include "xelto/symbols.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace Xelto {

bool ModSymbols::add_dependency(const std::string& id) {
    if (dependency_index_by_id.count(id)) return false;
    size_t index = dependency_ids.size();
    dependency_ids.push_back(id);
    dependency_index_by_id.emplace(id, index);
    import_index_by_name.resize(dependency_ids.size());
    dependency_event_index_by_name.resize(dependency_ids.size());
    return true;
}

void ModSymbols::add_import(const std::string& name, size_t dependency_index) {
    if (dependency_index >= import_index_by_name.size()) import_index_by_name.resize(dependency_index + 1);
    import_index_by_name[dependency_index][name] = imports.size();
    imports.push_back(ModImport{name, dependency_index});
}

bool ModSymbols::add_dependency_event(const std::string& name, size_t dependency_index, size_t& out_index) {
    if (dependency_index >= dependency_ids.size()) return false;
    auto& map = dependency_event_index_by_name[dependency_index];
    auto it = map.find(name);
    if (it != map.end()) {
        out_index = it->second;
        return true;
    }
    out_index = dependency_events.size();
    dependency_events.push_back(ModDependencyEvent{dependency_index, name});
    map.emplace(name, out_index);
    return true;
}

bool ModSymbols::add_callback(size_t dependency_event_index, size_t function_index) {
    callbacks.push_back(ModCallback{function_index, dependency_event_index});
    return true;
}

void ModSymbols::add_event(const std::string& name) { events.push_back(ModEvent{name}); }

namespace {

constexpr size_t header_size = 52;
constexpr size_t section_header_size = 28;
constexpr size_t func_record_size = 8;
constexpr size_t reloc_record_size = 16;

// Reads little-endian records from the file while checking every extent
// against the bytes that remain, in 64 bits.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t offset() const { return offset_; }
    size_t size() const { return size_; }
    bool fits(uint64_t count, uint64_t record_size) const {
        uint64_t remaining = size_ - offset_;
        return record_size == 0 || count <= remaining / record_size;
    }
    uint32_t u32_at(size_t at) const {
        return static_cast<uint32_t>(data_[at]) | (static_cast<uint32_t>(data_[at + 1]) << 8) |
               (static_cast<uint32_t>(data_[at + 2]) << 16) | (static_cast<uint32_t>(data_[at + 3]) << 24);
    }
    // Caller has checked fits().
    uint32_t next() {
        uint32_t v = u32_at(offset_);
        offset_ += 4;
        return v;
    }
    void skip(size_t n) { offset_ += n; }
    const uint8_t* data() const { return data_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

void keep(std::string& problem, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    problem = text;
    while (!problem.empty() && problem.back() == '\n') problem.pop_back();
}

// Prints a parse problem and keeps it (without its line break) for the caller.
[[gnu::format(printf, 2, 3)]] void say(std::string& problem, const char* format, ...) {
    va_list args;
    va_start(args, format);
    keep(problem, format, args);
    va_end(args);
    std::fputs((problem + "\n").c_str(), stdout);
}

// Keeps a parse problem for the caller only: these have no line of their own.
[[gnu::format(printf, 2, 3)]] void note(std::string& problem, const char* format, ...) {
    va_list args;
    va_start(args, format);
    keep(problem, format, args);
    va_end(args);
}

bool name_in_range(uint32_t start, uint32_t size, size_t string_size) {
    return static_cast<uint64_t>(start) + size <= string_size;
}

} // namespace

// Where a function's words lie in the code file, before they are read.
struct FunctionExtent {
    uint64_t file_offset; // the full sum of the section's and the function's offsets
    uint32_t words;
};

static bool parse_v1(const uint8_t* data, size_t size, const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom,
              ModSymbols& out, std::vector<FunctionExtent>& extents, std::string& problem) {
    if (data == nullptr || size < header_size) {
        note(problem, "The symbol file is %zu bytes, shorter than its %zu-byte header\n", size, header_size);
        return false;
    }
    Cursor c(data, size);
    c.skip(12);
    const size_t num_sections = c.next();
    const size_t num_dependencies = c.next();
    const size_t num_imports = c.next();
    const size_t num_dependency_events = c.next();
    const size_t num_replacements = c.next();
    const size_t num_exports = c.next();
    const size_t num_callbacks = c.next();
    const size_t num_events = c.next();
    const size_t num_hooks = c.next();
    const size_t string_size = c.next();

    if (string_size % 4 != 0) {
        say(problem, "String data size of %zu is not a multiple of 4\n", string_size);
        return false;
    }
    if (!c.fits(string_size, 1)) {
        note(problem, "String data of %zu bytes at offset %zu runs past the end of the file\n", string_size,
             c.offset());
        return false;
    }
    const char* strings = reinterpret_cast<const char*>(data + c.offset());
    c.skip(string_size);
    auto string_at = [&](uint32_t start, uint32_t len) { return std::string(strings + start, len); };

    // Every section needs at least its header: refuse hostile counts before allocating.
    if (!c.fits(num_sections, section_header_size)) {
        note(problem, "Failed to read sections (count: %zu) at offset %zu\n", num_sections, c.offset());
        return false;
    }
    // Section indices from the marker floor up name events and imports, and a
    // function keeps its section in 16 bits: more sections cannot be told apart.
    if (num_sections > SectionMarkerFloor) {
        say(problem, "The symbol file has %zu sections, more than the %u a mod can have\n", num_sections,
            static_cast<unsigned>(SectionMarkerFloor));
        return false;
    }
    out.sections.resize(num_sections);

    for (size_t i = 0; i < num_sections; ++i) {
        if (!c.fits(1, section_header_size)) {
            note(problem, "Section %zu's header at offset %zu runs past the end of the file\n", i, c.offset());
            return false;
        }
        ModSection& section = out.sections[i];
        const uint32_t flags = c.next();
        section.file_offset = c.next();
        section.address = c.next();
        section.size = c.next();
        section.bss_size = c.next();
        const size_t num_funcs = c.next();
        const size_t num_relocs = c.next();
        section.name = "mod_section_" + std::to_string(i);
        section.relocatable = true;
        section.fixed_address = (flags & 1) != 0;
        section.globally_loaded = (flags & 2) != 0;
        if (section.fixed_address && !section.globally_loaded) {
            say(problem, "Fixed address sections that aren't globally loaded aren't currently supported\n");
            return false;
        }
        if (section.globally_loaded && !section.fixed_address) {
            say(problem, "A globally loaded section must have a fixed address\n");
            return false;
        }
        if (!c.fits(num_funcs, func_record_size)) {
            say(problem, "Failed to read funcs (count: %d)\n", static_cast<int>(num_funcs));
            return false;
        }
        const size_t reloc_start = c.offset() + num_funcs * func_record_size;
        if ((size - reloc_start) / reloc_record_size < num_relocs) {
            say(problem, "Failed to read relocs (count: %d)\n", static_cast<int>(num_relocs));
            return false;
        }

        out.functions.reserve(out.functions.size() + num_funcs);
        for (size_t k = 0; k < num_funcs; ++k) {
            const uint32_t func_offset = c.next();
            const uint32_t func_size = c.next();
            const uint64_t file_offset = static_cast<uint64_t>(func_offset) + section.file_offset;
            if (file_offset % 4 != 0) {
                say(problem, "Function %zu in section %zu file offset is not a multiple of 4\n", k, i);
                return false;
            }
            if (func_size % 4 != 0) {
                say(problem, "Function %zu in section %zu size is not a multiple of 4\n", k, i);
                return false;
            }
            ModFunction func;
            func.address = section.address + func_offset;
            func.file_offset = static_cast<uint32_t>(file_offset);
            func.section_index = static_cast<uint16_t>(i);
            // The words are allocated only once the code file has been checked
            // against the sizes, so a hostile size cannot exhaust memory here.
            const size_t index = out.functions.size();
            out.functions.push_back(std::move(func));
            out.functions_by_address[out.functions.back().address].push_back(index);
            extents.push_back({file_offset, func_size / 4});
        }

        section.relocs.reserve(num_relocs);
        uint32_t previous_offset = 0;
        for (size_t j = 0; j < num_relocs; ++j) {
            const uint32_t reloc_offset = c.next();
            const uint32_t type_word = c.next();
            const uint32_t third = c.next();
            const uint32_t target = c.next();
            // Translation walks relocations with a cursor: they must ascend and
            // lie inside the section's bytes.
            if (j > 0 && reloc_offset < previous_offset) {
                say(problem, "Reloc %zu in section %zu is out of order\n", j, i);
                return false;
            }
            if (section.size < 4 || reloc_offset > section.size - 4) {
                say(problem, "Reloc %zu in section %zu lies beyond the section's size of %u\n", j, i, section.size);
                return false;
            }
            previous_offset = reloc_offset;
            ModReloc reloc;
            reloc.address = section.address + reloc_offset;
            reloc.type = static_cast<uint8_t>(type_word & 0xFF);
            if (target == 0xFFFFFFFDu) {
                reloc.target_section = EventSectionMarker;
                reloc.symbol_index = third;
                reloc.is_reference = true;
            } else if (target == 0xFFFFFFFEu) {
                reloc.target_section = ImportSectionMarker;
                reloc.symbol_index = third;
                reloc.is_reference = true;
            } else if (target & 0x80000000u) {
                const uint32_t local = target & 0xFFFF;
                if (local >= num_sections) {
                    say(problem, "Reloc %zu in section %zu references local section %u, but only %zu exist\n", j,
                                 i, local, num_sections);
                    return false;
                }
                reloc.target_section = static_cast<uint16_t>(local);
                reloc.target_offset = third;
                reloc.is_reference = false;
            } else {
                auto it = sections_by_vrom.find(target);
                if (it == sections_by_vrom.end()) {
                    say(problem, "Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any "
                                 "original section\n",
                                 j, i, target);
                    return false;
                }
                reloc.target_section = it->second;
                reloc.target_offset = third;
                reloc.is_reference = true;
            }
            section.relocs.push_back(reloc);
        }
    }

    const size_t num_functions = out.functions.size();

    if (!c.fits(num_dependencies, 12)) {
        say(problem, "Failed to read dependencies (count: %zu)\n", num_dependencies);
        return false;
    }
    for (size_t i = 0; i < num_dependencies; ++i) {
        c.skip(4);
        const uint32_t start = c.next();
        const uint32_t len = c.next();
        if (!name_in_range(start, len, string_size)) {
            say(problem, "Dependency %zu has a name start of %u and size of %u, which extend beyond the string "
                         "data's total size of %zu\n",
                         i, start, len, string_size);
            return false;
        }
        // Imports and events index per-dependency tables by the header's count,
        // so a repeated id would leave them pointing past what is held.
        if (!out.add_dependency(string_at(start, len))) {
            say(problem, "Dependency %zu is listed twice\n", i);
            return false;
        }
    }

    if (!c.fits(num_imports, 12)) {
        say(problem, "Failed to read imports (count: %zu)\n", num_imports);
        return false;
    }
    for (size_t i = 0; i < num_imports; ++i) {
        const uint32_t start = c.next();
        const uint32_t len = c.next();
        const uint32_t dependency = c.next();
        if (!name_in_range(start, len, string_size)) {
            say(problem, "Import %zu has a name start of %u and size of %u, which extend beyond the string data's "
                         "total size of %zu\n",
                         i, start, len, string_size);
            return false;
        }
        if (dependency >= num_dependencies) {
            say(problem, "Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", i,
                         dependency, num_dependencies);
            return false;
        }
        out.add_import(string_at(start, len), dependency);
    }

    if (!c.fits(num_dependency_events, 12)) {
        say(problem, "Failed to read dependency events (count: %zu)\n", num_dependency_events);
        return false;
    }
    for (size_t i = 0; i < num_dependency_events; ++i) {
        const uint32_t start = c.next();
        const uint32_t len = c.next();
        const uint32_t dependency = c.next();
        if (!name_in_range(start, len, string_size)) {
            say(problem, "Dependency event %zu has a name start of %u and size of %u, which extend beyond the "
                         "string data's total size of %zu\n",
                         i, start, len, string_size);
            return false;
        }
        size_t index = 0;
        if (!out.add_dependency_event(string_at(start, len), dependency, index)) {
            say(problem, "Dependency event %zu belongs to dependency %u, but only %zu dependencies were specified\n",
                         i, dependency, out.dependency_ids.size());
            return false;
        }
    }

    if (!c.fits(num_replacements, 16)) {
        say(problem, "Failed to read replacements (count: %zu)\n", num_replacements);
        return false;
    }
    out.replacements.reserve(num_replacements);
    for (size_t i = 0; i < num_replacements; ++i) {
        ModReplacement r;
        r.func_index = c.next();
        r.original_section_vrom = c.next();
        r.original_vram = c.next();
        r.flags = c.next();
        if (r.func_index >= num_functions) {
            say(problem, "Replacement %zu uses function %u, but only %zu functions were specified\n", i, r.func_index,
                         num_functions);
            return false;
        }
        out.replacements.push_back(r);
    }

    if (!c.fits(num_exports, 12)) {
        say(problem, "Failed to read exports (count: %zu)\n", num_exports);
        return false;
    }
    out.exports.resize(num_exports);
    for (size_t i = 0; i < num_exports; ++i) {
        const uint32_t func_index = c.next();
        const uint32_t start = c.next();
        const uint32_t len = c.next();
        if (func_index >= num_functions) {
            say(problem, "Export %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                         func_index, num_functions);
            return false;
        }
        if (!name_in_range(start, len, string_size)) {
            say(problem, "Export %zu has a name start of %u and size of %u, which extend beyond the string data's "
                         "total size of %zu\n",
                         i, start, len, string_size);
            return false;
        }
        std::string name = string_at(start, len);
        ModFunction& func = out.functions[func_index];
        if (!func.name.empty()) {
            say(problem, "Function %u is exported twice (%s and %s)\n", func_index, func.name.c_str(), name.c_str());
            return false;
        }
        out.exports[i] = func_index;
        func.name = std::move(name);
    }

    if (!c.fits(num_callbacks, 8)) {
        say(problem, "Failed to read callbacks (count: %zu)\n", num_callbacks);
        return false;
    }
    for (size_t i = 0; i < num_callbacks; ++i) {
        const uint32_t event_index = c.next();
        const uint32_t func_index = c.next();
        // Checked against what is held: repeated event names are merged.
        if (event_index >= num_dependency_events || event_index >= out.dependency_events.size()) {
            say(problem, "Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                         "specified\n",
                         i, event_index, out.dependency_events.size() < num_dependency_events
                                             ? out.dependency_events.size()
                                             : num_dependency_events);
            return false;
        }
        if (func_index >= num_functions) {
            say(problem, "Callback %zu uses function %u, but only %zu functions were specified\n", i, func_index,
                         num_functions);
            return false;
        }
        if (!out.add_callback(event_index, func_index)) {
            say(problem, "Failed to add callback %zu\n", i);
            return false;
        }
    }

    if (!c.fits(num_events, 8)) {
        say(problem, "Failed to read events (count: %zu)\n", num_events);
        return false;
    }
    for (size_t i = 0; i < num_events; ++i) {
        const uint32_t start = c.next();
        const uint32_t len = c.next();
        if (!name_in_range(start, len, string_size)) {
            say(problem, "Event %zu has a name start of %u and size of %u, which extend beyond the string data's "
                         "total size of %zu\n",
                         i, start, len, string_size);
            return false;
        }
        out.add_event(string_at(start, len));
    }

    if (!c.fits(num_hooks, 16)) {
        say(problem, "Failed to read hooks (count: %zu)\n", num_hooks);
        return false;
    }
    out.hooks.reserve(num_hooks);
    for (size_t i = 0; i < num_hooks; ++i) {
        ModHook h;
        h.func_index = c.next();
        h.original_section_vrom = c.next();
        h.original_vram = c.next();
        h.flags = c.next();
        if (h.func_index >= num_functions) {
            say(problem, "Hook %zu uses function %u, but only %zu functions were specified\n", i, h.func_index,
                         num_functions);
            return false;
        }
        out.hooks.push_back(h);
    }

    if (c.offset() != size) {
        note(problem, "%zu bytes follow the last record at offset %zu\n", size - c.offset(), c.offset());
        return false;
    }
    return true;
}

bool parse_symbol_file_v1(const uint8_t* data, size_t size,
                          const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, ModSymbols& out) {
    std::vector<FunctionExtent> extents;
    std::string problem;
    if (!parse_v1(data, size, sections_by_vrom, out, extents, problem)) return false;
    for (size_t i = 0; i < out.functions.size(); ++i) {
        // The stored offset is 32 bits: a larger sum can name no byte of a code file.
        if (extents[i].file_offset > UINT32_MAX) {
            std::printf("Function %zu file offset 0x%llX is beyond any code file\n", i,
                        static_cast<unsigned long long>(extents[i].file_offset));
            out = ModSymbols{};
            return false;
        }
        out.functions[i].words.assign(extents[i].words, 0);
    }
    return true;
}

ModSymbolsReadResult read_mod_symbol_file(const uint8_t* syms, size_t syms_size, const uint8_t* code,
                                          size_t code_size,
                                          const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom,
                                          ModSymbols& out, std::string* problem) {
    std::string why;
    const auto fail = [&](ModSymbolsReadResult result) {
        out = ModSymbols{};
        if (problem) *problem = why;
        return result;
    };
    out = ModSymbols{};
    if (syms == nullptr || syms_size < 12 || std::memcmp(syms, "XLTOSYMS", 8) != 0) {
        why = "the symbol file does not begin with XLTOSYMS";
        return fail(ModSymbolsReadResult::NotSymbolFile);
    }
    const uint32_t version = Cursor(syms, syms_size).u32_at(8);
    if (version != 1) {
        why = "the symbol file has version " + std::to_string(version) + " at offset 8, where only 1 is known";
        return fail(ModSymbolsReadResult::UnknownVersion);
    }

    std::vector<FunctionExtent> extents;
    if (!parse_v1(syms, syms_size, sections_by_vrom, out, extents, why)) {
        return fail(ModSymbolsReadResult::CorruptSymbols);
    }

    // Every section's bytes, then every function's, lie inside the code file;
    // the sums are taken in 64 bits so that none wraps to a small offset.
    for (size_t i = 0; i < out.sections.size(); ++i) {
        const ModSection& section = out.sections[i];
        const uint64_t end = static_cast<uint64_t>(section.file_offset) + section.size;
        if (end > code_size || (section.size != 0 && code == nullptr)) {
            why = "section " + std::to_string(i) + " needs the code file's bytes up to offset " + std::to_string(end) +
                  ", the code file has " + std::to_string(code_size);
            return fail(ModSymbolsReadResult::CodeFileTooShort);
        }
    }
    for (size_t i = 0; i < out.functions.size(); ++i) {
        ModFunction& func = out.functions[i];
        const FunctionExtent& extent = extents[i];
        const uint64_t end = extent.file_offset + 4ull * extent.words;
        if (end > code_size || (extent.words != 0 && code == nullptr)) {
            why = "function " + std::to_string(i) + " needs the code file's bytes up to offset " + std::to_string(end) +
                  ", the code file has " + std::to_string(code_size);
            return fail(ModSymbolsReadResult::CodeFileTooShort);
        }
        func.words.resize(extent.words);
        if (extent.words != 0) std::memcpy(func.words.data(), code + extent.file_offset, 4ull * extent.words);
    }
    return ModSymbolsReadResult::Good;
}

} // namespace Xelto
