#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xelto/symbols.h"

using namespace Xelto;

namespace {

// Writes symbol files record by record; counts in the header are taken from
// what was added unless a test overrides them.
struct SymFile {
    struct Func {
        uint32_t offset, size;
    };
    struct Reloc {
        uint32_t offset, type, third, target;
    };
    struct Section {
        uint32_t flags = 3, file_offset = 0, address = 0x80000000, size = 0x100, bss = 0;
        std::vector<Func> funcs;
        std::vector<Reloc> relocs;
    };
    std::string strings;
    std::vector<Section> sections;
    std::vector<std::array<uint32_t, 3>> deps, imports, dep_events, exports;
    std::vector<std::array<uint32_t, 4>> replacements, hooks;
    std::vector<std::array<uint32_t, 2>> callbacks, events;
    uint32_t version = 1;
    int64_t string_size_override = -1;

    std::pair<uint32_t, uint32_t> str(const std::string& s) {
        uint32_t start = static_cast<uint32_t>(strings.size());
        strings += s;
        return {start, static_cast<uint32_t>(s.size())};
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        std::string padded = strings;
        while (padded.size() % 4) padded.push_back('\0');
        out.insert(out.end(), {'X', 'L', 'T', 'O', 'S', 'Y', 'M', 'S'});
        u32(version);
        u32(static_cast<uint32_t>(sections.size()));
        u32(static_cast<uint32_t>(deps.size()));
        u32(static_cast<uint32_t>(imports.size()));
        u32(static_cast<uint32_t>(dep_events.size()));
        u32(static_cast<uint32_t>(replacements.size()));
        u32(static_cast<uint32_t>(exports.size()));
        u32(static_cast<uint32_t>(callbacks.size()));
        u32(static_cast<uint32_t>(events.size()));
        u32(static_cast<uint32_t>(hooks.size()));
        u32(string_size_override >= 0 ? static_cast<uint32_t>(string_size_override)
                                      : static_cast<uint32_t>(padded.size()));
        out.insert(out.end(), padded.begin(), padded.end());
        for (const Section& s : sections) {
            for (uint32_t v : {s.flags, s.file_offset, s.address, s.size, s.bss,
                               static_cast<uint32_t>(s.funcs.size()), static_cast<uint32_t>(s.relocs.size())})
                u32(v);
            for (const Func& f : s.funcs) u32(f.offset), u32(f.size);
            for (const Reloc& r : s.relocs) u32(r.offset), u32(r.type), u32(r.third), u32(r.target);
        }
        for (auto& r : deps) for (uint32_t v : r) u32(v);
        for (auto& r : imports) for (uint32_t v : r) u32(v);
        for (auto& r : dep_events) for (uint32_t v : r) u32(v);
        for (auto& r : replacements) for (uint32_t v : r) u32(v);
        for (auto& r : exports) for (uint32_t v : r) u32(v);
        for (auto& r : callbacks) for (uint32_t v : r) u32(v);
        for (auto& r : events) for (uint32_t v : r) u32(v);
        for (auto& r : hooks) for (uint32_t v : r) u32(v);
        return out;
    }
};

const std::unordered_map<uint32_t, uint16_t> game_sections = {{0x1000, 7}, {0x2000, 9}};

struct ReadOutcome {
    ModSymbolsReadResult result;
    std::string stdout_text;
};

ReadOutcome read(const std::vector<uint8_t>& syms, const std::vector<uint8_t>& code, ModSymbols& out) {
    testing::internal::CaptureStdout();
    ModSymbolsReadResult r =
        read_mod_symbol_file(syms.data(), syms.size(), code.data(), code.size(), game_sections, out);
    return {r, testing::internal::GetCapturedStdout()};
}

ReadOutcome read(const SymFile& f, const std::vector<uint8_t>& code = std::vector<uint8_t>(0x100)) {
    ModSymbols out;
    ReadOutcome o = read(f.bytes(), code, out);
    if (o.result != ModSymbolsReadResult::Good) {
        EXPECT_TRUE(out.sections.empty());
        EXPECT_TRUE(out.functions.empty());
        EXPECT_TRUE(out.dependency_ids.empty());
    }
    return o;
}

void expect_empty(const ModSymbols& s) {
    EXPECT_TRUE(s.sections.empty());
    EXPECT_TRUE(s.functions.empty());
    EXPECT_TRUE(s.functions_by_address.empty());
    EXPECT_TRUE(s.dependency_ids.empty());
    EXPECT_TRUE(s.imports.empty());
    EXPECT_TRUE(s.exports.empty());
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(s.hooks.empty());
    EXPECT_FALSE(s.calls_by_address_lookup);
}

} // namespace

TEST(SymbolFile, EmptyHeaderReadsAsEmptyContext) {
    SymFile f;
    ModSymbols out;
    out.dependency_ids.push_back("stale");
    ReadOutcome o = read(f.bytes(), {}, out);
    EXPECT_EQ(o.result, ModSymbolsReadResult::Good);
    EXPECT_EQ(o.stdout_text, "");
    EXPECT_EQ(f.bytes().size(), 52u);
    expect_empty(out);
}

TEST(SymbolFile, MagicVersionAndShortFiles) {
    std::vector<uint8_t> good = SymFile{}.bytes();
    ModSymbols out;
    EXPECT_EQ(read(std::vector<uint8_t>(good.begin(), good.begin() + 11), {}, out).result,
              ModSymbolsReadResult::NotSymbolFile);
    for (size_t i = 0; i < 8; ++i) {
        std::vector<uint8_t> bad = good;
        bad[i] ^= 0x20;
        EXPECT_EQ(read(bad, {}, out).result, ModSymbolsReadResult::NotSymbolFile) << i;
    }
    SymFile v2;
    v2.version = 2;
    EXPECT_EQ(read(v2).result, ModSymbolsReadResult::UnknownVersion);
    ReadOutcome twelve = read(std::vector<uint8_t>(good.begin(), good.begin() + 12), {}, out);
    EXPECT_EQ(twelve.result, ModSymbolsReadResult::CorruptSymbols);
    EXPECT_EQ(twelve.stdout_text, "");
    EXPECT_EQ(read_mod_symbol_file(nullptr, 0, nullptr, 0, game_sections, out), ModSymbolsReadResult::NotSymbolFile);
}

TEST(SymbolFile, TrailingBytesAreCorruptWithoutMessage) {
    std::vector<uint8_t> b = SymFile{}.bytes();
    b.push_back(0);
    ModSymbols out;
    ReadOutcome o = read(b, {}, out);
    EXPECT_EQ(o.result, ModSymbolsReadResult::CorruptSymbols);
    EXPECT_EQ(o.stdout_text, "");
}

TEST(SymbolFile, StringDataSizeNotMultipleOfFour) {
    SymFile f;
    f.string_size_override = 6;
    ReadOutcome o = read(f);
    EXPECT_EQ(o.result, ModSymbolsReadResult::CorruptSymbols);
    EXPECT_EQ(o.stdout_text, "String data size of 6 is not a multiple of 4\n");
}

TEST(SymbolFile, SectionFlagCombinations) {
    struct Case {
        uint32_t flags;
        const char* message;
    } cases[] = {
        {0, ""},
        {3, ""},
        {0xFFFFFFFF, ""},
        {1, "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {2, "A globally loaded section must have a fixed address\n"},
    };
    for (const Case& c : cases) {
        SymFile f;
        f.sections.push_back({});
        f.sections[0].flags = c.flags;
        ReadOutcome o = read(f);
        EXPECT_EQ(o.stdout_text, c.message) << c.flags;
        EXPECT_EQ(o.result, *c.message ? ModSymbolsReadResult::CorruptSymbols : ModSymbolsReadResult::Good);
    }
}

TEST(SymbolFile, SectionsFunctionsAndRelocations) {
    SymFile f;
    f.sections.resize(3);
    f.sections[0].address = 0x80100000;
    f.sections[0].file_offset = 0x10;
    f.sections[0].size = 0x20;
    f.sections[0].funcs = {{0, 8}, {8, 4}};
    f.sections[0].relocs = {{0, 4, 1, 0xFFFFFFFE}, {4, 5, 0x20, 0x80000002}, {4, 6, 0x20, 0x80000002},
                            {8, 2, 0x44, 0x2000}, {8, 4, 3, 0xFFFFFFFD}};
    f.sections[2].address = 0x80100000; // same address as section 0's first function
    f.sections[2].funcs = {{0, 4}};
    std::vector<uint8_t> code(0x100);
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i);

    ModSymbols out;
    ReadOutcome o = read(f.bytes(), code, out);
    ASSERT_EQ(o.result, ModSymbolsReadResult::Good) << o.stdout_text;
    ASSERT_EQ(out.sections.size(), 3u);
    EXPECT_EQ(out.sections[2].name, "mod_section_2");
    EXPECT_TRUE(out.sections[0].relocatable);
    EXPECT_TRUE(out.sections[0].fixed_address);
    EXPECT_TRUE(out.sections[0].globally_loaded);
    ASSERT_EQ(out.functions.size(), 3u);
    EXPECT_EQ(out.functions[1].address, 0x80100008u);
    EXPECT_EQ(out.functions[1].file_offset, 0x18u);
    EXPECT_EQ(out.functions[2].section_index, 2);
    ASSERT_EQ(out.functions[0].words.size(), 2u);
    // Entries keep file order, so a byte swap gives the big-endian word.
    EXPECT_EQ(__builtin_bswap32(out.functions[0].words[0]), 0x10111213u);
    EXPECT_EQ(__builtin_bswap32(out.functions[1].words[0]), 0x18191A1Bu);
    EXPECT_EQ(out.functions_by_address.at(0x80100000), (std::vector<size_t>{0, 2}));

    const auto& r = out.sections[0].relocs;
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].target_section, ImportSectionMarker);
    EXPECT_EQ(r[0].symbol_index, 1u);
    EXPECT_EQ(r[0].target_offset, 0u);
    EXPECT_TRUE(r[0].is_reference);
    EXPECT_EQ(r[1].target_section, 2);
    EXPECT_EQ(r[1].target_offset, 0x20u);
    EXPECT_FALSE(r[1].is_reference);
    EXPECT_EQ(r[1].type, R_MIPS_HI16);
    EXPECT_EQ(r[1].address, 0x80100004u);
    EXPECT_EQ(r[3].target_section, 9); // game section by ROM address
    EXPECT_EQ(r[3].target_offset, 0x44u);
    EXPECT_TRUE(r[3].is_reference);
    EXPECT_EQ(r[4].target_section, EventSectionMarker);
    EXPECT_EQ(r[4].symbol_index, 3u);
}

TEST(SymbolFile, RelocationTargetChecks) {
    struct Case {
        size_t sections;
        SymFile::Reloc reloc;
        const char* message;
    } cases[] = {
        {3, {0, 4, 0, 0x80000002}, ""},
        {2, {0, 4, 0, 0x80000002}, "Reloc 0 in section 0 references local section 2, but only 2 exist\n"},
        {1, {0, 4, 0, 0x3000},
         "Reloc 0 in section 0 has a target section vrom (00003000) that doesn't match any original section\n"},
        {1, {0x100, 4, 0, 0x80000000}, "Reloc 0 in section 0 lies beyond the section's size of 256\n"},
        {1, {0xFD, 4, 0, 0x80000000}, "Reloc 0 in section 0 lies beyond the section's size of 256\n"},
    };
    for (const Case& c : cases) {
        SymFile f;
        f.sections.resize(c.sections);
        f.sections[0].relocs = {c.reloc};
        ReadOutcome o = read(f);
        EXPECT_EQ(o.stdout_text, c.message);
        EXPECT_EQ(o.result, *c.message ? ModSymbolsReadResult::CorruptSymbols : ModSymbolsReadResult::Good);
    }
}

TEST(SymbolFile, SectionsBeyondTheMarkersAreRefused) {
    // Section 65532 would read as the event marker: a jal relocated against it
    // would raise an event instead of calling.
    for (size_t count : {size_t(65500), size_t(65533)}) {
        SymFile f;
        f.sections.resize(count);
        for (SymFile::Section& s : f.sections) s.flags = 0, s.size = 0;
        f.sections[0].size = 8;
        f.sections[0].funcs = {{0, 8}};
        f.sections[0].relocs = {{0, 4, 0, 0x80000000u | uint32_t(count - 1)}};
        ReadOutcome o = read(f, std::vector<uint8_t>(8));
        if (count == 65500) {
            EXPECT_EQ(o.result, ModSymbolsReadResult::Good);
            EXPECT_EQ(o.stdout_text, "");
        } else {
            EXPECT_EQ(o.result, ModSymbolsReadResult::CorruptSymbols);
            EXPECT_EQ(o.stdout_text, "The symbol file has 65533 sections, more than the 65500 a mod can have\n");
        }
    }
}

TEST(SymbolFile, UnsortedRelocationsAreRefused) {
    SymFile f;
    f.sections.resize(1);
    f.sections[0].relocs = {{8, 4, 0, 0x80000000}, {4, 4, 0, 0x80000000}};
    ReadOutcome o = read(f);
    EXPECT_EQ(o.result, ModSymbolsReadResult::CorruptSymbols);
    EXPECT_EQ(o.stdout_text, "Reloc 1 in section 0 is out of order\n");
}

TEST(SymbolFile, FunctionAlignment) {
    struct Case {
        uint32_t section_file_offset, func_offset, size;
        const char* message;
    } cases[] = {
        {2, 2, 4, ""}, // the sum is aligned
        {0, 2, 4, "Function 0 in section 0 file offset is not a multiple of 4\n"},
        {0, 0, 6, "Function 0 in section 0 size is not a multiple of 4\n"},
    };
    for (const Case& c : cases) {
        SymFile f;
        f.sections.resize(1);
        f.sections[0].file_offset = c.section_file_offset;
        f.sections[0].size = 0x20;
        f.sections[0].funcs = {{c.func_offset, c.size}};
        ReadOutcome o = read(f);
        EXPECT_EQ(o.stdout_text, c.message);
        EXPECT_EQ(o.result, *c.message ? ModSymbolsReadResult::CorruptSymbols : ModSymbolsReadResult::Good);
    }
}

TEST(SymbolFile, CodeFileOneByteShort) {
    SymFile f;
    f.sections.resize(1);
    f.sections[0].file_offset = 0x20;
    f.sections[0].size = 0x10;
    f.sections[0].funcs = {{0, 8}, {8, 8}};
    EXPECT_EQ(read(f, std::vector<uint8_t>(0x30)).result, ModSymbolsReadResult::Good);
    EXPECT_EQ(read(f, std::vector<uint8_t>(0x2F)).result, ModSymbolsReadResult::CodeFileTooShort);
    EXPECT_EQ(read(f, std::vector<uint8_t>(0x2F)).stdout_text, "");
}

TEST(SymbolFile, OffsetsAreCheckedInFullAgainstTheCodeFile) {
    // A section offset of 0xFFFFFFFC with a function at 8: the sum wraps to 4
    // in 32 bits and must not be read from there.
    SymFile wraps;
    wraps.sections.resize(1);
    wraps.sections[0].file_offset = 0xFFFFFFFC;
    wraps.sections[0].size = 0x10;
    wraps.sections[0].funcs = {{8, 4}};
    ModSymbols out;
    ReadOutcome o = read(wraps.bytes(), std::vector<uint8_t>(0x100), out);
    EXPECT_EQ(o.result, ModSymbolsReadResult::CodeFileTooShort);
    EXPECT_EQ(o.stdout_text, "");
    expect_empty(out);
    // Without a code file the offset cannot be stored either.
    const std::vector<uint8_t> b = wraps.bytes();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(parse_symbol_file_v1(b.data(), b.size(), game_sections, out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Function 0 file offset 0x100000004 is beyond any code file\n");
    expect_empty(out);

    // Each section's bytes lie inside the code file, functions or not.
    struct Case {
        uint32_t file_offset, size;
        ModSymbolsReadResult result;
    } cases[] = {
        {0xE0, 0x20, ModSymbolsReadResult::Good},
        {0xE4, 0x20, ModSymbolsReadResult::CodeFileTooShort},
        {0x100, 0, ModSymbolsReadResult::Good},
        {0x104, 0, ModSymbolsReadResult::CodeFileTooShort},
        {0xFFFFFFF0, 0x20, ModSymbolsReadResult::CodeFileTooShort},
    };
    for (const Case& c : cases) {
        SymFile f;
        f.sections.resize(1);
        f.sections[0].file_offset = c.file_offset;
        f.sections[0].size = c.size;
        EXPECT_EQ(read(f).result, c.result) << std::hex << c.file_offset << " " << c.size;
    }
}

TEST(SymbolFile, NamesDependenciesImportsAndEvents) {
    SymFile f;
    f.sections.resize(1);
    f.sections[0].funcs = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};
    auto a = f.str("modA");
    auto b = f.str("modB");
    auto imp = f.str("do_thing");
    auto ev = f.str("on_frame");
    auto ex = f.str("exported");
    auto own = f.str("my_event");
    f.deps = {{0, a.first, a.second}, {0, b.first, b.second}};
    f.imports = {{imp.first, imp.second, 1}, {imp.first, imp.second, 1}};
    f.dep_events = {{ev.first, ev.second, 0}, {ev.first, ev.second, 0}, {ev.first, ev.second, 1}};
    f.replacements = {{2, 0x1000, 0x80001000, 1}};
    f.exports = {{3, ex.first, ex.second}};
    f.callbacks = {{1, 2}};
    f.events = {{own.first, own.second}, {static_cast<uint32_t>(f.strings.size()), 0}};
    f.hooks = {{1, 0x2000, 0x80002000, 1}};
    ModSymbols out;
    ReadOutcome o = read(f.bytes(), std::vector<uint8_t>(0x100), out);
    ASSERT_EQ(o.result, ModSymbolsReadResult::Good) << o.stdout_text;
    EXPECT_EQ(out.dependency_ids, (std::vector<std::string>{"modA", "modB"}));
    EXPECT_EQ(out.dependency_index_by_id.at("modB"), 1u);
    ASSERT_EQ(out.imports.size(), 2u);
    EXPECT_EQ(out.import_index_by_name.size(), 2u);
    EXPECT_EQ(out.import_index_by_name[1].at("do_thing"), 1u); // newest wins
    ASSERT_EQ(out.dependency_events.size(), 2u);               // repeated name merged
    EXPECT_EQ(out.dependency_event_index_by_name[1].at("on_frame"), 1u);
    EXPECT_EQ(out.replacements[0].original_vram, 0x80001000u);
    EXPECT_EQ(out.exports, (std::vector<uint64_t>{3}));
    EXPECT_EQ(out.functions[3].name, "exported");
    EXPECT_EQ(out.functions[0].name, "");
    ASSERT_EQ(out.callbacks.size(), 1u);
    EXPECT_EQ(out.callbacks[0].dependency_event_index, 1u);
    EXPECT_EQ(out.callbacks[0].function_index, 2u);
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].name, "my_event");
    EXPECT_EQ(out.events[1].name, ""); // empty name at the end of the strings passes
    EXPECT_EQ(out.hooks[0].flags, ModHookFlagReturn);
}

TEST(SymbolFile, ParseMessagesForBadRecords) {
    struct Case {
        const char* name;
        void (*edit)(SymFile&);
        const char* message;
    } cases[] = {
        {"dep name", [](SymFile& f) { f.deps = {{0, 2, 3}}; },
         "Dependency 0 has a name start of 2 and size of 3, which extend beyond the string data's total size of 4\n"},
        {"dep name wrap", [](SymFile& f) { f.deps = {{0, 0xFFFFFFFF, 2}}; },
         "Dependency 0 has a name start of 4294967295 and size of 2, which extend beyond the string data's total "
         "size of 4\n"},
        {"dep twice", [](SymFile& f) { f.deps = {{0, 0, 1}, {0, 0, 1}}; }, "Dependency 1 is listed twice\n"},
        {"import name", [](SymFile& f) { f.imports = {{4, 1, 0}}; },
         "Import 0 has a name start of 4 and size of 1, which extend beyond the string data's total size of 4\n"},
        {"import dep", [](SymFile& f) { f.imports = {{0, 1, 0}}; },
         "Import 0 belongs to dependency 0, but only 0 dependencies were specified\n"},
        {"dep event name", [](SymFile& f) { f.dep_events = {{0, 5, 0}}; },
         "Dependency event 0 has a name start of 0 and size of 5, which extend beyond the string data's total size "
         "of 4\n"},
        {"dep event dep", [](SymFile& f) { f.dep_events = {{0, 1, 0}}; },
         "Dependency event 0 belongs to dependency 0, but only 0 dependencies were specified\n"},
        {"replacement index", [](SymFile& f) { f.replacements = {{1, 0x1000, 0, 0}}; },
         "Replacement 0 uses function 1, but only 1 functions were specified\n"},
        {"export index", [](SymFile& f) { f.exports = {{1, 0, 1}}; },
         "Export 0 has a function index of 1, but the symbol file only has 1 functions\n"},
        {"export name", [](SymFile& f) { f.exports = {{0, 3, 2}}; },
         "Export 0 has a name start of 3 and size of 2, which extend beyond the string data's total size of 4\n"},
        {"callback event", [](SymFile& f) { f.callbacks = {{0, 0}}; },
         "Callback 0 is connected to dependency event 0, but only 0 dependency events were specified\n"},
        {"callback func",
         [](SymFile& f) {
             f.deps = {{0, 0, 1}};
             f.dep_events = {{0, 1, 0}};
             f.callbacks = {{0, 5}};
         },
         "Callback 0 uses function 5, but only 1 functions were specified\n"},
        {"event name", [](SymFile& f) { f.events = {{1, 4}}; },
         "Event 0 has a name start of 1 and size of 4, which extend beyond the string data's total size of 4\n"},
        {"hook index", [](SymFile& f) { f.hooks = {{9, 0x1000, 0, 0}}; },
         "Hook 0 uses function 9, but only 1 functions were specified\n"},
    };
    for (const Case& c : cases) {
        SymFile f;
        f.str("abcd");
        f.sections.resize(1);
        f.sections[0].funcs = {{0, 4}};
        c.edit(f);
        ReadOutcome o = read(f);
        EXPECT_EQ(o.result, ModSymbolsReadResult::CorruptSymbols) << c.name;
        EXPECT_EQ(o.stdout_text, c.message) << c.name;
    }
}

TEST(SymbolFile, ExportedTwice) {
    SymFile f;
    f.sections.resize(1);
    f.sections[0].funcs = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};
    auto a = f.str("a");
    auto b = f.str("b");
    f.exports = {{3, a.first, a.second}, {3, b.first, b.second}};
    ReadOutcome o = read(f);
    EXPECT_EQ(o.result, ModSymbolsReadResult::CorruptSymbols);
    EXPECT_EQ(o.stdout_text, "Function 3 is exported twice (a and b)\n");
}

// Counts that claim more records than the file holds are refused before
// anything is allocated (this must not exhaust memory or read out of bounds).
TEST(SymbolFile, HostileCountsAreRefused) {
    struct Case {
        size_t field; // header offset of the count
        const char* message;
    } cases[] = {
        {12, ""},
        {16, "Failed to read dependencies (count: 4294967295)\n"},
        {20, "Failed to read imports (count: 4294967295)\n"},
        {24, "Failed to read dependency events (count: 4294967295)\n"},
        {28, "Failed to read replacements (count: 4294967295)\n"},
        {32, "Failed to read exports (count: 4294967295)\n"},
        {36, "Failed to read callbacks (count: 4294967295)\n"},
        {40, "Failed to read events (count: 4294967295)\n"},
        {44, "Failed to read hooks (count: 4294967295)\n"},
        {48, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = SymFile{}.bytes();
        std::memset(b.data() + c.field, 0xFF, 4);
        if (c.field == 48) b[48] = 0xFC; // a multiple of 4 that is far too large
        ModSymbols out;
        ReadOutcome o = read(b, {}, out);
        EXPECT_EQ(o.result, ModSymbolsReadResult::CorruptSymbols) << c.field;
        EXPECT_EQ(o.stdout_text, c.message) << c.field;
    }

    SymFile f;
    f.sections.resize(1);
    f.sections[0].funcs = {{0, 4}};
    std::vector<uint8_t> b = f.bytes();
    // Function and relocation counts of the section header.
    std::vector<uint8_t> funcs = b;
    std::memset(funcs.data() + 52 + 20, 0xFF, 4);
    ModSymbols out;
    EXPECT_EQ(read(funcs, {}, out).stdout_text, "Failed to read funcs (count: -1)\n");
    std::vector<uint8_t> relocs = b;
    std::memset(relocs.data() + 52 + 24, 0xFF, 4);
    EXPECT_EQ(read(relocs, {}, out).stdout_text, "Failed to read relocs (count: -1)\n");
    // A huge function size must fail on the code file, not on allocation.
    std::vector<uint8_t> huge = b;
    std::memset(huge.data() + 52 + 28 + 4, 0xFF, 4);
    huge[52 + 28 + 4] = 0xFC;
    EXPECT_EQ(read(huge, std::vector<uint8_t>(16), out).result, ModSymbolsReadResult::CodeFileTooShort);
    expect_empty(out);
}

TEST(SymbolFile, ContextAddOperations) {
    ModSymbols s;
    EXPECT_TRUE(s.add_dependency("x"));
    EXPECT_FALSE(s.add_dependency("x"));
    size_t index = 99;
    EXPECT_FALSE(s.add_dependency_event("e", 1, index));
    EXPECT_EQ(index, 99u);
    EXPECT_TRUE(s.add_dependency_event("e", 0, index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(s.add_dependency_event("e", 0, index));
    EXPECT_EQ(s.dependency_events.size(), 1u);
    ModSymbols moved = std::move(s);
    s = ModSymbols{};
    EXPECT_EQ(moved.dependency_ids.size(), 1u);
    expect_empty(s);
}
