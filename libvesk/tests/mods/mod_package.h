#pragma once
// Test-written mod packages: a symbol file built record by record, the code
// file beside it, hand-encoded MIPS words, and a small game section table of
// host functions that mods can replace and hook.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vesk/cpu_context.h"
#include "section_table.h"
#include "vesk/sections.h"

namespace vesk::test {

// Little-endian u32 records in the order the reader takes them.
struct SymbolFile {
    struct Func {
        uint32_t offset, size;
    };
    struct Reloc {
        uint32_t offset, type, third, target;
    };
    struct Section {
        uint32_t flags = 0, file_offset = 0, address = 0x80000000, size = 0, bss = 0;
        std::vector<Func> funcs;
        std::vector<Reloc> relocs;
    };
    std::string strings;
    std::vector<Section> sections;
    std::vector<std::array<uint32_t, 3>> deps, imports, dep_events, exports;
    std::vector<std::array<uint32_t, 4>> replacements, hooks;
    std::vector<std::array<uint32_t, 2>> callbacks, events;

    std::pair<uint32_t, uint32_t> str(const std::string& s) {
        uint32_t start = static_cast<uint32_t>(strings.size());
        strings += s;
        return {start, static_cast<uint32_t>(s.size())};
    }
    uint32_t dependency(const std::string& id) {
        auto [s, n] = str(id);
        deps.push_back({0, s, n});
        return static_cast<uint32_t>(deps.size() - 1);
    }
    uint32_t import(const std::string& name, uint32_t dep) {
        auto [s, n] = str(name);
        imports.push_back({s, n, dep});
        return static_cast<uint32_t>(imports.size() - 1);
    }
    uint32_t dependency_event(const std::string& name, uint32_t dep) {
        auto [s, n] = str(name);
        dep_events.push_back({s, n, dep});
        return static_cast<uint32_t>(dep_events.size() - 1);
    }
    void event(const std::string& name) {
        auto [s, n] = str(name);
        events.push_back({s, n});
    }
    void export_function(uint32_t func, const std::string& name) {
        auto [s, n] = str(name);
        exports.push_back({func, s, n});
    }

    std::string bytes() const {
        std::string out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
        };
        std::string padded = strings;
        while (padded.size() % 4) padded.push_back('\0');
        out += "XLTOSYMS";
        u32(1);
        for (size_t n : {sections.size(), deps.size(), imports.size(), dep_events.size(), replacements.size(),
                         exports.size(), callbacks.size(), events.size(), hooks.size(), padded.size()})
            u32(static_cast<uint32_t>(n));
        out += padded;
        for (const Section& s : sections) {
            for (uint32_t v : {s.flags, s.file_offset, s.address, s.size, s.bss, static_cast<uint32_t>(s.funcs.size()),
                               static_cast<uint32_t>(s.relocs.size())})
                u32(v);
            for (const Func& f : s.funcs) u32(f.offset), u32(f.size);
            for (const Reloc& r : s.relocs) u32(r.offset), u32(r.type), u32(r.third), u32(r.target);
        }
        for (auto* block : {&deps, &imports, &dep_events}) for (auto& r : *block) for (uint32_t v : r) u32(v);
        for (auto& r : replacements) for (uint32_t v : r) u32(v);
        for (auto& r : exports) for (uint32_t v : r) u32(v);
        for (auto& r : callbacks) for (uint32_t v : r) u32(v);
        for (auto& r : events) for (uint32_t v : r) u32(v);
        for (auto& r : hooks) for (uint32_t v : r) u32(v);
        return out;
    }
};

// Code file bytes: words high byte first, as the console holds them.
inline std::string code_words(const std::vector<uint32_t>& words) {
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(w >> (24 - 8 * i)));
    return out;
}

// A few MIPS encodings.
namespace mips {
constexpr uint32_t nop = 0;
constexpr uint32_t jr_ra = 0x03E00008;
constexpr uint32_t addiu(int rt, int rs, int imm) { return (9u << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(imm) & 0xFFFF); }
constexpr uint32_t sw(int rt, int offset, int base) { return (43u << 26) | (uint32_t(base) << 21) | (uint32_t(rt) << 16) | (uint32_t(offset) & 0xFFFF); }
constexpr uint32_t lw(int rt, int offset, int base) { return (35u << 26) | (uint32_t(base) << 21) | (uint32_t(rt) << 16) | (uint32_t(offset) & 0xFFFF); }
constexpr uint32_t jal(uint32_t target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFF); }
// A function that calls whatever its jal is relocated to, then returns.
inline std::vector<uint32_t> calling_function() {
    return {addiu(29, 29, -24), sw(31, 20, 29), jal(0), nop, lw(31, 20, 29), addiu(29, 29, 24), jr_ra, nop};
}
} // namespace mips

// Relocation targets as the symbol file writes them.
constexpr uint32_t reloc_to_import = 0xFFFFFFFEu;
constexpr uint32_t reloc_to_event = 0xFFFFFFFDu;
constexpr uint32_t reloc_to_local(uint32_t section) { return 0x80000000u | section; }

// One game section at ROM 0x1000 (console 0x80100000) with two host functions
// at offsets 0 and 0x20, and a host-only function at 0x40.
constexpr uint32_t test_section_rom = 0x1000;
constexpr uint32_t test_section_ram = 0x80100000;
namespace detail {

// Aligned and long enough that the 12-byte jump stays inside each one.
__attribute__((noinline, aligned(64))) inline void game_first(uint8_t*, CpuContext* ctx) {
    ctx->r[2] = ctx->r[4] + 1;
    ctx->r[3] = 0x1111;
    ctx->r[5] = 0x2222;
}
__attribute__((noinline, aligned(64))) inline void game_second(uint8_t*, CpuContext* ctx) {
    ctx->r[2] = ctx->r[4] + 2;
    ctx->r[3] = 0x3333;
    ctx->r[5] = 0x4444;
}
__attribute__((noinline, aligned(64))) inline void game_host_only(uint8_t*, CpuContext* ctx) {
    ctx->r[2] = 7;
    ctx->r[3] = 0x5555;
}

inline FuncEntry test_funcs[] = {
    {&game_first, 0x00, 0x20},
    {&game_second, 0x20, 0x20},
    {&game_host_only, 0x40, 0},
};
inline SectionTableEntry test_table[] = {
    {test_section_rom, test_section_ram, 0x100, test_funcs, 3, nullptr, 0, 0},
};

} // namespace detail

inline void install_test_game_section() {
    using namespace detail;
    set_section_tables(test_table, 1, 1);
    reset_overlays();
}

inline void restore_fixture_sections() {
    set_section_tables(fixture_sections, fixture_section_count, fixture_section_slot_count);
    reset_overlays();
}

inline TranslatedFunction test_game_function(int which) { return detail::test_funcs[which].func; }


} // namespace vesk::test
