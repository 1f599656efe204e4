#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bps_writer.h"
#include "mod_package.h"
#include "vesk_test_paths.h"
#include "zip_builder.h"
#include "vesk/cartridge.h"
#include "vesk/game.h"
#include "vesk/mods/events.h"
#include "vesk/mods/hooks.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"
#include "vesk/testkit.h"
#include "xelto/symbols.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace vesk::mods;
using namespace vesk::test;

namespace {

std::string manifest(const std::string& id, json extra = json::object()) {
    json m = {{"game_id", "vd"},  {"id", id},           {"display_name", id + " name"}, {"version", "1.0.0"},
              {"authors", {"A"}}, {"minimum_vesk_version", "0.0.0"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return m.dump();
}

// One mod function returning a0 + imm in v0.
std::vector<uint32_t> add_function(int imm) { return {mips::addiu(2, 4, imm), mips::jr_ra, mips::nop, mips::nop}; }

// A symbol file with one section holding the given functions back to back.
SymbolFile one_section(const std::vector<std::vector<uint32_t>>& functions, std::string& code) {
    SymbolFile file;
    SymbolFile::Section section;
    for (const auto& words : functions) {
        section.funcs.push_back({static_cast<uint32_t>(code.size()), static_cast<uint32_t>(words.size() * 4)});
        code += code_words(words);
    }
    section.size = static_cast<uint32_t>(code.size());
    file.sections.push_back(section);
    return file;
}

std::array<uint8_t, 16> first_bytes(TranslatedFunction f) {
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), reinterpret_cast<const void*>(f), out.size());
    return out;
}

class ModLoadingTest : public GameTest {
public:
    void SetUp() override {
        previous_dir_ = vesk::app_data_dir();
        previous_version_ = vesk::project_version();
        vesk::set_project_version(vesk::Version{0, 1, 0, ""});
        vesk::set_app_data_dir(dir_.path());
        fs::create_directories(mods_);
        fs::create_directories(dir_ / "mod_config");
        install_test_game_section();
        vesk::set_rom(std::vector<uint8_t>(0x4000, 0));
        fresh_registry();
        game_.mod_game_id = "vd";
    }
    void TearDown() override {
        registry_.reset();
        restore_fixture_sections();
        vesk::set_app_data_dir(previous_dir_);
        vesk::set_project_version(previous_version_);
    }

    void fresh_registry() {
        registry_.reset();
        fs::remove_all(mods_);
        fs::create_directories(mods_);
        registry_ = std::make_unique<ModRegistry>();
        registry_->add_game("vd");
        registry_->set_mods_json_path(dir_ / "mods.json");
        registry_->set_mod_config_folder(dir_ / "mod_config");
    }

    void add_package(const std::string& file, const std::string& id, const ZipEntries& more, json extra = json::object()) {
        ZipEntries entries{{"mod.json", manifest(id, std::move(extra))}};
        entries.insert(entries.end(), more.begin(), more.end());
        ASSERT_TRUE(write_zip(mods_ / file, entries));
    }
    void add_code_mod(const std::string& file, const std::string& id, const SymbolFile& syms, const std::string& code,
                      json extra = json::object()) {
        add_package(file, id, {{"mod_syms.bin", syms.bytes()}, {"mod_binary.bin", code}}, std::move(extra));
    }

    std::vector<ModLoadFailure> load() {
        testing::internal::CaptureStdout();
        registry_->scan_folder(mods_);
        for (const LoadedMod& mod : registry_->opened_mods) registry_->set_enabled(mod.manifest.mod_id, true, false);
        std::vector<ModLoadFailure> failures = registry_->load_enabled_mods(game_, "", rdram, 0x81000000, size_);
        stdout_ = testing::internal::GetCapturedStdout();
        return failures;
    }

    ScratchDir dir_;
    fs::path mods_ = dir_ / "mods";
    fs::path previous_dir_;
    vesk::Version previous_version_;
    std::unique_ptr<ModRegistry> registry_;
    vesk::GameEntry game_;
    uint32_t size_ = 0xFFFF;
    std::string stdout_;
};

} // namespace

TEST_F(ModLoadingTest, ReplacementRunsTheModCodeAndUnloadingRestoresTheFunction) {
    std::string code;
    SymbolFile syms = one_section({add_function(0x55)}, code);
    syms.replacements.push_back({0, test_section_rom, test_section_ram, 0});
    add_code_mod("replacer.vkm", "replacer", syms, code);

    TranslatedFunction game = test_game_function(0);
    const std::array<uint8_t, 16> before = first_bytes(game);
    ASSERT_TRUE(load().empty());
    EXPECT_NE(stdout_.find("Loading mod replacer\n"), std::string::npos);
    EXPECT_EQ(size_, 0x410u) << "16 bytes, raised to 16, plus the 1024-byte gap";

    ctx.r[4] = 10;
    call(game);
    EXPECT_EQ(ctx.r[2], 10u + 0x55) << "the game function runs the MIPS code";
    EXPECT_EQ(ctx.r[3], 0u) << "not the host body";
    ctx.r[4] = 1;
    call(get_function(0x81000000));
    EXPECT_EQ(ctx.r[2], 1u + 0x55) << "the mod function is reached by its placed address";
    EXPECT_EQ(registry_->active_game, 0u);
    ASSERT_EQ(registry_->patched_functions.size(), 1u);
    EXPECT_EQ(registry_->patched_functions.begin()->second.original_bytes, before);

    // A second load while a replacement is in force changes nothing.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(registry_->load_enabled_mods(game_, "", rdram, 0x81000000, size_).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mods already loaded!\n");

    registry_->unload_mods();
    EXPECT_EQ(first_bytes(game), before);
    ctx.r[4] = 10;
    call(game);
    EXPECT_EQ(ctx.r[2], 11u);
    EXPECT_EQ(ctx.r[3], 0x1111u);
    EXPECT_EQ(registry_->active_game, no_index);
}

TEST_F(ModLoadingTest, PlacementGapsAndDataRelocations) {
    // Sections of 0x10 and 0x21 bytes; the second starts with a word that
    // holds the address of the first section's word 1.
    SymbolFile syms;
    SymbolFile::Section a, b;
    a.address = 0x80000000;
    a.size = 0x10;
    b.address = 0x80000100;
    b.file_offset = 0x10;
    b.size = 0x21;
    b.relocs.push_back({0, Xelto::R_MIPS_32, 4, reloc_to_local(0)});
    syms.sections = {a, b};
    std::string code = code_words({0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x80000004});
    code.resize(0x31, '\x7A');
    add_code_mod("placed.vkm", "placed", syms, code);

    ASSERT_TRUE(load().empty());
    EXPECT_EQ(size_, 0x840u);
    const LoadedMod& mod = registry_->opened_mods[0];
    EXPECT_EQ(mod.section_load_addresses, (std::vector<uint32_t>{0x81000000, 0x81000410}));
    EXPECT_EQ(read_u32(0x81000000), 0x01020304u) << "console byte order";
    EXPECT_EQ(read_u32(0x81000410), 0x81000004u) << "R_MIPS_32 moved by the first section's displacement";
    EXPECT_EQ(read_u8(0x81000410 + 0x20), 0x7Au);
}

TEST_F(ModLoadingTest, PlacementRefusesWhatWouldLeaveUsableMemory) {
    SymbolFile syms;
    SymbolFile::Section a;
    a.size = 4;
    a.bss = 0x30000000; // past the end of usable memory from 0x81000000
    syms.sections = {a};
    add_code_mod("huge.vkm", "huge", syms, code_words({1}));
    std::vector<ModLoadFailure> failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].status, ModLoadStatus::CodeLoadFailed);
    EXPECT_EQ(failures[0].detail,
              "Failed to parse mod symbol file:section 0 of 805306372 bytes does not fit in console memory");
    EXPECT_EQ(read_u32(0x81000000), 0u) << "nothing was written";
}

TEST_F(ModLoadingTest, CodeStatusMatrix) {
    struct Case {
        const char* name;
        std::function<void(ModLoadingTest&)> setup;
        const char* failing_mod;
        const char* detail;
    };
    const Case cases[] = {
        {"symbols without code",
         [](ModLoadingTest& t) { std::string c; t.add_package("m.vkm", "m", {{"mod_syms.bin", one_section({}, c).bytes()}}); },
         "m", "Mod has a symbol file but no binary file"},
        {"symbol file cut short",
         [](ModLoadingTest& t) {
             std::string c;
             const std::string syms = one_section({add_function(1)}, c).bytes();
             t.add_package("m.vkm", "m", {{"mod_syms.bin", syms.substr(0, 20)}, {"mod_binary.bin", c}});
         },
         "m", "Failed to parse mod symbol file:The symbol file is 20 bytes, shorter than its 52-byte header"},
        {"code file shorter than the symbols say",
         [](ModLoadingTest& t) {
             std::string c;
             const std::string syms = one_section({add_function(1)}, c).bytes();
             t.add_package("m.vkm", "m", {{"mod_syms.bin", syms}, {"mod_binary.bin", c.substr(0, 8)}});
         },
         "m", "Failed to parse mod symbol file:section 0 needs the code file's bytes up to offset 16, the code file "
              "has 8"},
        {"undeclared dependency",
         [](ModLoadingTest& t) {
             std::string c;
             SymbolFile s = one_section({add_function(1)}, c);
             s.dependency("*");
             s.dependency(".");
             s.dependency("other");
             t.add_code_mod("m.vkm", "m", s, c);
         },
         "m", "Dependency is present in mod symbols but not in the manifest"},
        {"import not found",
         [](ModLoadingTest& t) {
             std::string c;
             SymbolFile s = one_section({add_function(1)}, c);
             s.import("no_such_export", s.dependency("*"));
             t.add_code_mod("m.vkm", "m", s, c);
         },
         "m", "Imported function not found:*:no_such_export"},
        {"callback event not found",
         [](ModLoadingTest& t) {
             std::string c;
             SymbolFile s = one_section({add_function(1)}, c);
             s.callbacks.push_back({s.dependency_event("no_event", s.dependency("*")), 0});
             t.add_code_mod("m.vkm", "m", s, c);
         },
         "m", "Event for callback not found:*:no_event"},
        {"replaced function missing",
         [](ModLoadingTest& t) {
             std::string c;
             SymbolFile s = one_section({add_function(1)}, c);
             s.replacements.push_back({0, test_section_rom, test_section_ram + 0x10, 0});
             t.add_code_mod("m.vkm", "m", s, c);
         },
         "m", "Function to be replaced does not exist:section: 0x1000 func: 0x80100010"},
        {"hooks without a ROM",
         [](ModLoadingTest& t) {
             std::string c;
             SymbolFile s = one_section({add_function(1)}, c);
             s.hooks.push_back({0, test_section_rom, test_section_ram, 0});
             t.add_code_mod("m.vkm", "m", s, c);
             vesk::set_rom({});
         },
         "m", "Function hooks are currently unavailable in this project"},
        {"conflicting replacements",
         [](ModLoadingTest& t) {
             for (const char* id : {"a", "b"}) {
                 std::string c;
                 SymbolFile s = one_section({add_function(1)}, c);
                 s.replacements.push_back({0, test_section_rom, test_section_ram, 0});
                 t.add_code_mod(std::string(id) + ".vkm", id, s, c);
             }
         },
         "b", "Conflicts with other mod:a"},
    };
    const std::array<uint8_t, 16> before = first_bytes(test_game_function(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_registry();
        vesk::set_rom(std::vector<uint8_t>(0x4000, 0));
        c.setup(*this);
        std::vector<ModLoadFailure> failures = load();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].mod_id, c.failing_mod);
        EXPECT_EQ(failures[0].status, ModLoadStatus::CodeLoadFailed);
        EXPECT_EQ(failures[0].detail, c.detail);
        // All or nothing: the load is undone.
        EXPECT_TRUE(registry_->patched_functions.empty());
        EXPECT_TRUE(registry_->hook_slots_by_target.empty());
        EXPECT_TRUE(registry_->loaded_mod_index.empty());
        EXPECT_TRUE(hook_slots.empty());
        EXPECT_TRUE(event_table.empty());
        EXPECT_EQ(registry_->active_game, no_index);
        EXPECT_EQ(first_bytes(test_game_function(0)), before);
    }
}

TEST_F(ModLoadingTest, CodeFileWithoutSymbolFile) {
    // Not a code mod by content, so only a direct call reaches it.
    add_package("m.vkm", "m", {{"mod_binary.bin", "abcd"}});
    ASSERT_TRUE(load().empty());
    int32_t placed = -1;
    EXPECT_EQ(registry_->load_mod_code(rdram, vesk::section_index_map(), registry_->opened_mods[0], 0x81000000, true,
                                       placed),
              ModCodeStatus::CodeWithoutSymbols);
    EXPECT_EQ(code_status_text(ModCodeStatus::CodeWithoutSymbols), "Mod has a binary file but no symbol file");
}

// A mod's code or patch file whose data gives another size than its record
// says is refused, and the failure says which file and why.
TEST_F(ModLoadingTest, FilesWhoseDataIsNotWhatTheyRecordAreNamedWithWhy) {
    std::string code;
    const SymbolFile syms = one_section({add_function(3)}, code);
    struct Case {
        const char* lying; // the entry whose record says one byte more than it holds
        ModLoadStatus status;
        std::string detail;
    };
    const Case cases[] = {
        {"mod_syms.bin", ModLoadStatus::CodeLoadFailed,
         "Failed to parse mod symbol file:mod_syms.bin: it records " + std::to_string(syms.bytes().size() + 1) +
             " bytes for " + std::to_string(syms.bytes().size()) + " bytes of stored data"},
        {"mod_binary.bin", ModLoadStatus::CodeLoadFailed,
         "Mod has a symbol file but no binary file:mod_binary.bin: it records " + std::to_string(code.size() + 1) +
             " bytes for " + std::to_string(code.size()) + " bytes of stored data"},
        {"patch.bps", ModLoadStatus::RomPatchInvalid, "patch.bps: it records 5 bytes for 4 bytes of stored data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lying);
        fresh_registry();
        const bool patch = std::string(c.lying) == "patch.bps";
        if (patch) {
            add_package("m.vkm", "m", {{"patch.bps", "BPS1"}});
        } else {
            add_code_mod("m.vkm", "m", syms, code);
        }
        std::string bytes = read_text(mods_ / "m.vkm");
        const std::string content =
            patch ? "BPS1" : std::string(c.lying) == "mod_syms.bin" ? syms.bytes() : code;
        ASSERT_TRUE(set_recorded(bytes, c.lying, Recorded::Size, static_cast<uint32_t>(content.size() + 1)));
        write_text(mods_ / "m.vkm", bytes);
        const std::vector<ModLoadFailure> failures = load();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].mod_id, "m");
        EXPECT_EQ(failures[0].status, c.status);
        EXPECT_EQ(failures[0].detail, c.detail);
        registry_->unload_mods();
    }
}

TEST_F(ModLoadingTest, BasePatchedFunctionsNeedTheForceFlag) {
    std::string code;
    SymbolFile syms = one_section({add_function(3)}, code);
    syms.replacements.push_back({0, test_section_rom, test_section_ram, 0});
    add_code_mod("m.vkm", "m", syms, code);
    ASSERT_TRUE(load().empty());
    registry_->unload_mods();

    const vesk::BasePatchedFunctions base{{reinterpret_cast<uintptr_t>(test_game_function(0)), {0, 0}}};
    LoadedMod& mod = registry_->opened_mods[0];
    std::string detail;
    EXPECT_EQ(registry_->resolve_mod_code(mod, 0, base, detail), ModCodeStatus::BasePatchedFunction);
    EXPECT_EQ(detail, "section: 0x1000 func: 0x80100000");
    EXPECT_TRUE(registry_->patched_functions.empty());

    mod.symbols->replacements[0].flags = 1;
    detail.clear();
    EXPECT_EQ(registry_->resolve_mod_code(mod, 0, base, detail), ModCodeStatus::Good);
    ctx.r[4] = 1;
    call(test_game_function(0));
    EXPECT_EQ(ctx.r[2], 4u);
    registry_->unload_mods();
}

TEST_F(ModLoadingTest, AllOrNothingAcrossMods) {
    std::string code_a, code_b;
    SymbolFile a = one_section({add_function(1)}, code_a);
    a.replacements.push_back({0, test_section_rom, test_section_ram, 0});
    a.event("ready");
    add_code_mod("a.vkm", "a", a, code_a);
    SymbolFile b = one_section({add_function(2)}, code_b);
    b.import("missing", b.dependency("a"));
    add_code_mod("b.vkm", "b", b, code_b, {{"dependencies", {"a:1.0.0"}}});

    const std::array<uint8_t, 16> before = first_bytes(test_game_function(0));
    std::vector<ModLoadFailure> failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_id, "b");
    EXPECT_EQ(failures[0].detail, "Imported function not found:a:missing");
    EXPECT_EQ(first_bytes(test_game_function(0)), before) << "a's replacement was undone";
    EXPECT_EQ(registry_->event_count, vesk::base_event_count());
    EXPECT_TRUE(registry_->call_shims.empty());

    // A load after the failure starts from scratch.
    registry_->set_enabled("b", false, false);
    failures = registry_->load_enabled_mods(game_, "", rdram, 0x81000000, size_);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(registry_->event_count, vesk::base_event_count() + 1);
    EXPECT_EQ(event_table.size(), vesk::base_event_count() + 1);
    registry_->unload_mods();
}

TEST_F(ModLoadingTest, ImportsBetweenModsAndEventsOfOtherMods) {
    // a exports "twice", b imports it and calls it; b registers on a's event.
    std::string code_a, code_b;
    SymbolFile a = one_section({add_function(0x10)}, code_a);
    a.export_function(0, "twice");
    a.event("first");
    a.event("second");
    add_code_mod("a.vkm", "a", a, code_a);
    SymbolFile b = one_section({mips::calling_function(), add_function(0x20)}, code_b);
    b.sections[0].relocs.push_back({8, Xelto::R_MIPS_26, b.import("twice", b.dependency("a")), reloc_to_import});
    b.callbacks.push_back({b.dependency_event("second", 0), 1});
    add_code_mod("b.vkm", "b", b, code_b, {{"dependencies", {"a:1.0.0"}}});

    ASSERT_TRUE(load().empty());
    ctx.r[29] = 0x80700000;
    ctx.r[4] = 5;
    const uint32_t b_base = registry_->opened_mods[1].section_load_addresses[0];
    call(get_function(b_base));
    EXPECT_EQ(ctx.r[2], 5u + 0x10) << "b's call reached a's export";

    const size_t second = vesk::base_event_count() + 1;
    ASSERT_EQ(event_table.size(), vesk::base_event_count() + 2);
    ASSERT_EQ(event_table[second].size(), 1u);
    EXPECT_EQ(event_table[second][0].mod_index, 1u);
    uint64_t found = 0;
    EXPECT_TRUE(registry_->opened_mods[0].find_event("second", found));
    EXPECT_EQ(found, second);
    EXPECT_FALSE(registry_->opened_mods[0].runtime_toggleable) << "a is a required dependency";
    registry_->unload_mods();
}

TEST_F(ModLoadingTest, HookedGameFunctionIsTranslatedAgainFromTheRom) {
    // The ROM's MIPS code of the first test function: v0 = a0 + 0x77.
    std::vector<uint8_t> rom(0x4000, 0);
    const std::string words = code_words({mips::addiu(2, 4, 0x77), mips::jr_ra, mips::nop, mips::nop});
    std::memcpy(rom.data() + test_section_rom, words.data(), words.size());
    vesk::set_rom(std::move(rom));
    vesk::load_overlay_range(test_section_rom, test_section_ram, 0x100);

    // Entry hook stores a0, return hook stores v0, both at 0x80300000.
    const uint32_t lui_t0 = (15u << 26) | (8u << 16) | 0x8030;
    std::string code;
    SymbolFile syms = one_section({{lui_t0, mips::sw(4, 0, 8), mips::jr_ra, mips::nop},
                                   {lui_t0, mips::sw(2, 4, 8), mips::jr_ra, mips::nop}},
                                  code);
    syms.hooks.push_back({0, test_section_rom, test_section_ram, 0});
    syms.hooks.push_back({1, test_section_rom, test_section_ram, 1});
    add_code_mod("hooker.vkm", "hooker", syms, code);

    TranslatedFunction game = test_game_function(0);
    const std::array<uint8_t, 16> before = first_bytes(game);
    ASSERT_TRUE(load().empty());
    ASSERT_EQ(hook_slots.size(), 2u);
    for (TranslatedFunction f : {game, get_function(test_section_ram)}) {
        write_u32(0x80300000, 0);
        write_u32(0x80300004, 0);
        ctx.r[4] = 5;
        call(f);
        EXPECT_EQ(ctx.r[2], 5u + 0x77) << "the ROM's code runs";
        EXPECT_EQ(read_u32(0x80300000), 5u) << "entry hook";
        EXPECT_EQ(read_u32(0x80300004), 5u + 0x77) << "return hook";
    }
    registry_->unload_mods();
    EXPECT_EQ(first_bytes(game), before) << "the redirect is undone with the load";
}

TEST_F(ModLoadingTest, OfflineModsUseTheLibraryBesideThePackage) {
    // One exported function, found in the library by its name.
    std::string code;
    SymbolFile syms = one_section({add_function(1)}, code);
    syms.export_function(0, "named_func");
    syms.replacements.push_back({0, test_section_rom, test_section_ram, 0});
    add_code_mod("native.offline.vkm", "native", syms, code);
    fs::copy_file(NATIVE_MOD_full, mods_ / "native.offline.so");
    ASSERT_TRUE(load().empty());
    call(test_game_function(0));
    EXPECT_EQ(ctx.r[2], 0x1234u) << "the library's function replaced the game function";
    registry_->unload_mods();

    // No library: status 6 with its full path.
    fresh_registry();
    add_code_mod("native.offline.vkm", "native", syms, code);
    std::vector<ModLoadFailure> failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].detail,
              "Failed to load offline mod library:" + fs::absolute(mods_ / "native.offline.so").string());

    // Another case of the suffix is translated live.
    fresh_registry();
    add_code_mod("native.OFFLINE.vkm", "native", syms, code);
    ASSERT_TRUE(load().empty());
    call(test_game_function(0));
    EXPECT_EQ(ctx.r[2], 1u);
    registry_->unload_mods();

    // A replaced function that another mod hooks cannot go to a library.
    fresh_registry();
    add_code_mod("native.offline.vkm", "native", syms, code);
    fs::copy_file(NATIVE_MOD_full, mods_ / "native.offline.so");
    std::string hook_code;
    SymbolFile hooker = one_section({add_function(2)}, hook_code);
    hooker.hooks.push_back({0, test_section_rom, test_section_ram, 0});
    add_code_mod("hooker.vkm", "hooker", hooker, hook_code);
    failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_id, "native");
    EXPECT_EQ(failures[0].detail, "Offline veskiled mod has a function hooked by another mod");
}

TEST_F(ModLoadingTest, InvalidGameIsTheOnlyFailure) {
    vesk::GameEntry other;
    other.mod_game_id = "zz";
    uint32_t size = 7;
    std::vector<ModLoadFailure> failures = registry_->load_enabled_mods(other, "", rdram, 0x81000000, size);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_id, "zz");
    EXPECT_EQ(failures[0].status, ModLoadStatus::GameInvalid);
    EXPECT_EQ(load_status_text(failures[0].status), "Invalid game");
    EXPECT_EQ(failures[0].detail, "");
    EXPECT_EQ(size, 0u);
}

TEST_F(ModLoadingTest, NoEnabledModLoadsNothing) {
    ASSERT_TRUE(load().empty());
    EXPECT_EQ(size_, 0u);
    EXPECT_EQ(event_table.size(), vesk::base_event_count());
    EXPECT_TRUE(hook_slots.empty());
    EXPECT_EQ(registry_->active_game, 0u);
}

TEST_F(ModLoadingTest, RomPatchStage) {
    // Two ROM patch mods: only the later one is named.
    add_package("p1.vkm", "p1", {{"patch.bps", "BPS1"}});
    add_package("p2.vkm", "p2", {{"patch.bps", "BPS1"}});
    std::vector<ModLoadFailure> failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_id, "p2");
    EXPECT_EQ(failures[0].status, ModLoadStatus::RomPatchConflicting);
    EXPECT_EQ(failures[0].detail, "conflicts with p1 name");

    fresh_registry();
    add_package("p1.vkm", "p1", {{"patch.bps", "BPS1"}});
    failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].status, ModLoadStatus::RomPatchInvalid);
    EXPECT_EQ(failures[0].detail, "the patch ends inside its header");
    EXPECT_EQ(vesk::rom_span().size(), 0x4000u) << "the ROM is untouched";
}

TEST_F(ModLoadingTest, RomPatchesAreCheckedBeforeAndAfterAndRefusalsSayWhy) {
    std::vector<uint8_t> rom(0x4000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + 3);
    // Four bytes at 0x100 replaced, four appended.
    std::vector<uint8_t> target = rom;
    std::memcpy(target.data() + 0x100, "VESK", 4);
    target.insert(target.end(), {'T', 'A', 'I', 'L'});
    vesk::test::BpsWriter good;
    good.header(rom.size(), target.size()).source_read(0x100).target_read("VESK").source_copy(0x4000 - 0x104, 0x104)
        .target_read("TAIL");
    std::vector<uint8_t> damaged = good.finish(rom, target);
    damaged[8] ^= 1;
    const uint64_t gib64 = uint64_t(64) << 30;
    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
        std::string detail_start; // empty: applies
    };
    const Case cases[] = {
        {"good", good.finish(rom, target), ""},
        {"another ROM", good.finish_with(vesk::test::naive_crc32(rom) ^ 1, vesk::test::naive_crc32(target)),
         "the patch is for another ROM: this ROM's checksum is "},
        {"wrong target checksum", good.finish_with(vesk::test::naive_crc32(rom), 0), "the patched ROM's checksum is "},
        {"damaged file", damaged, "the patch file is damaged: its checksum is "},
        {"64 GiB target", vesk::test::BpsWriter().header(rom.size(), gib64).target_read("x").finish(rom, {'x'}),
         "the patch claims a patched ROM of 68719476736 bytes, more than it can make"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_registry();
        vesk::set_rom(std::vector<uint8_t>(rom));
        add_package("patch.vkm", "patcher", {{"patch.bps", std::string(c.patch.begin(), c.patch.end())}});
        std::vector<ModLoadFailure> failures = load();
        const std::span<const uint8_t> now = vesk::rom_span();
        if (c.detail_start.empty()) {
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.end()), target);
        } else {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].mod_id, "patcher");
            EXPECT_EQ(failures[0].status, ModLoadStatus::RomPatchInvalid);
            EXPECT_EQ(failures[0].detail.rfind(c.detail_start, 0), 0u) << failures[0].detail;
            EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.end()), rom) << "the ROM is untouched";
        }
        registry_->unload_mods();
    }
}

TEST_F(ModLoadingTest, DependencyVersionTable) {
    struct Case {
        const char* found;
        bool met;
    };
    const Case cases[] = {{"1.2.3", true},  {"1.3.0", true},  {"2.0.0", true},
                          {"1.2.2", false}, {"1.1.9", false}, {"0.9.9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        fresh_registry();
        add_package("dep.vkm", "dep", {}, {{"version", c.found}});
        add_package("user.vkm", "user", {}, {{"dependencies", {"dep:1.2.3", "gone:1.0.0"}}, {"optional_dependencies", {"maybe:9.0.0"}}});
        std::vector<ModLoadFailure> failures = load();
        std::vector<std::string> details;
        for (const ModLoadFailure& f : failures) details.push_back(std::to_string(uint32_t(f.status)) + " " + f.detail);
        std::vector<std::string> expected;
        if (!c.met) expected.push_back(std::string("4 requires mod \"dep\" 1.2.3, got ") + c.found);
        expected.push_back("3 gone");
        EXPECT_EQ(details, expected) << "every problem, in manifest order";
        EXPECT_FALSE(registry_->opened_mods[registry_->mod_index("dep")].runtime_toggleable);
    }

    // An optional dependency alone: no problem, but no switching while running.
    fresh_registry();
    add_package("solo.vkm", "solo", {}, {{"optional_dependencies", {"absent"}}});
    ASSERT_TRUE(load().empty());
    EXPECT_FALSE(registry_->opened_mods[0].runtime_toggleable);
}

TEST(ModUnmetDependency, CallingTheImportEndsTheProgram) {
    auto body = []() {
        ScratchDir dir;
        fs::create_directories(dir / "mods");
        vesk::set_app_data_dir(dir.path());
        vesk::set_project_version(vesk::Version{0, 1, 0, ""});
        install_test_game_section();
        vesk::set_rom(std::vector<uint8_t>(16, 0));
        std::string code;
        SymbolFile syms = one_section({mips::calling_function()}, code);
        syms.sections[0].relocs.push_back(
            {8, Xelto::R_MIPS_26, syms.import("set_time", syms.dependency("clock_mod")), reloc_to_import});
        json extra = {{"display_name", "Example"}, {"optional_dependencies", {"clock_mod"}}};
        write_zip(dir / "mods" / "example.vkm",
                  {{"mod.json", manifest("example", extra)}, {"mod_syms.bin", syms.bytes()}, {"mod_binary.bin", code}});
        ModRegistry& r = registry();
        r.add_game("vd");
        std::unique_lock lock(registry_lock());
        r.scan_folder(dir / "mods");
        r.set_enabled("example", true, false);
        vesk::GameEntry game;
        game.mod_game_id = "vd";
        ConsoleMemory memory;
        uint32_t size = 0;
        if (!r.load_enabled_mods(game, "", memory.get(), 0x81000000, size).empty()) std::exit(3);
        if (r.call_shims.size() != 1) std::exit(4);
        CpuContext ctx{};
        ctx.r[29] = 0x80700000;
        TranslatedFunction f = get_function(0x81000000);
        lock.unlock(); // the handler takes the lock for the names
        f(memory.get(), &ctx);
        std::exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(1),
                "Fatal error in mod \"Example\": Called function \"set_time\" in unmet optional dependency "
                "\"clock_mod\"\\.\n");
}

namespace {

// MIPS words checked against the cross assembler (-march=vr4300 -mabi=32).
constexpr uint32_t lui_at_400a = 0x3C01400A, ori_at_6666 = 0x34216666, lui_at_6666 = 0x3C016666;
constexpr uint32_t mtc1_at_f1 = 0x44810800, mtc1_at_f0 = 0x44810000, mtc1_zero_f0 = 0x44800000;
constexpr uint32_t lui_at_401c = 0x3C01401C, lui_t0_8030 = 0x3C088030, sdc1_f0_t0 = 0xF5000000;
constexpr uint32_t lui_t0 = 0x3C080000, lw_v0_t0 = 0x8D020000;

} // namespace

TEST_F(ModLoadingTest, ReturnHookReadsTheWholeDoubleTheHookedFunctionReturned) {
    // The ROM's code of the first test function returns 3.3 in the f0/f1 pair.
    std::vector<uint8_t> rom(0x4000, 0);
    const std::string words = code_words(
        {lui_at_400a, ori_at_6666, mtc1_at_f1, lui_at_6666, ori_at_6666, mips::jr_ra, mtc1_at_f0, mips::nop});
    std::memcpy(rom.data() + test_section_rom, words.data(), words.size());
    vesk::set_rom(std::move(rom));
    vesk::load_overlay_range(test_section_rom, test_section_ram, 0x100);
    register_hook_exports();

    // The return hook puts 7.0 in f0 first, then asks for the return value and
    // stores f0 at 0x80300000.
    std::string code;
    SymbolFile syms = one_section({{mips::addiu(29, 29, -24), mips::sw(31, 20, 29), lui_at_401c, mtc1_at_f1,
                                    mips::jal(0), mtc1_zero_f0, lui_t0_8030, sdc1_f0_t0, mips::lw(31, 20, 29),
                                    mips::jr_ra, mips::addiu(29, 29, 24), mips::nop}},
                                  code);
    syms.sections[0].relocs.push_back(
        {0x10, Xelto::R_MIPS_26, syms.import("veskhook_get_return_double", syms.dependency("*")), reloc_to_import});
    syms.hooks.push_back({0, test_section_rom, test_section_ram, 1});
    add_code_mod("hooker.vkm", "hooker", syms, code);
    ASSERT_TRUE(load().empty());

    ctx.r[29] = 0x80700000;
    call(test_game_function(0));
    EXPECT_EQ(ctx.f[0], 0x400A666666666666ull) << "the caller gets 3.3";
    EXPECT_EQ(read_u32(0x80300000), 0x400A6666u) << "the hook read 3.3, high word first";
    EXPECT_EQ(read_u32(0x80300004), 0x66666666u);
    registry_->unload_mods();
}

TEST_F(ModLoadingTest, RelocationsNamingWhatTheModDoesNotHaveAreRefused) {
    struct Case {
        const char* name;
        std::function<void(SymbolFile&)> setup;
        std::vector<uint32_t> words;
        const char* detail; // empty: loads
    };
    const std::vector<uint32_t> calling = mips::calling_function();
    const std::vector<uint32_t> loading = {lui_t0, lw_v0_t0, mips::jr_ra, mips::nop};
    const Case cases[] = {
        {"import past the imports",
         [](SymbolFile& s) { s.sections[0].relocs.push_back({8, Xelto::R_MIPS_26, 57, reloc_to_import}); }, calling,
         "Failed to parse mod symbol file:relocation at 0x80000008 names import 57, but the mod's import count is 0"},
        {"event of a mod that declares none",
         [](SymbolFile& s) { s.sections[0].relocs.push_back({8, Xelto::R_MIPS_26, 0, reloc_to_event}); }, calling,
         "Failed to parse mod symbol file:relocation at 0x80000008 names event 0, but the mod's event count is 0"},
        {"event past the declared ones",
         [](SymbolFile& s) {
             s.event("only");
             s.sections[0].relocs.push_back({8, Xelto::R_MIPS_26, 9, reloc_to_event});
         },
         calling, "Failed to parse mod symbol file:relocation at 0x80000008 names event 9, but the mod's event count is 1"},
        {"high/low pair far past the section",
         [](SymbolFile& s) {
             s.sections[0].relocs.push_back({0, Xelto::R_MIPS_HI16, 0x7FFF0000, reloc_to_local(0)});
             s.sections[0].relocs.push_back({4, Xelto::R_MIPS_LO16, 0x7FFF0000, reloc_to_local(0)});
         },
         loading,
         "Failed to parse mod symbol file:relocation at 0x80000000 points at 0x00FF0000, outside the mod and console "
         "memory"},
        {"high/low pair whose halves are each valid but together leave console memory",
         [](SymbolFile& s) {
             // 0x9FFF8000 has the high half 0xA000 (its low half is negative).
             s.sections[0].relocs.push_back({0, Xelto::R_MIPS_HI16, 0x1EFF8000, reloc_to_local(0)});
             s.sections[0].relocs.push_back({4, Xelto::R_MIPS_LO16, 0, reloc_to_local(0)});
         },
         loading,
         "Failed to parse mod symbol file:relocations at 0x80000000 and 0x80000004 build 0xA0000000, outside the mod "
         "and console memory"},
        {"high/low pair inside the section",
         [](SymbolFile& s) {
             s.sections[0].relocs.push_back({0, Xelto::R_MIPS_HI16, 4, reloc_to_local(0)});
             s.sections[0].relocs.push_back({4, Xelto::R_MIPS_LO16, 4, reloc_to_local(0)});
         },
         loading, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_registry();
        std::string code;
        SymbolFile syms = one_section({c.words}, code);
        c.setup(syms);
        add_code_mod("m.vkm", "m", syms, code);
        std::vector<ModLoadFailure> failures = load();
        if (*c.detail == '\0') {
            ASSERT_TRUE(failures.empty());
            call(get_function(0x81000000));
            EXPECT_EQ(ctx.r[2], uint64_t(int64_t(int32_t(lw_v0_t0)))) << "the word at the relocated address";
            registry_->unload_mods();
            continue;
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].mod_id, "m");
        EXPECT_EQ(failures[0].status, ModLoadStatus::CodeLoadFailed);
        EXPECT_EQ(failures[0].detail, c.detail);
        EXPECT_EQ(vesk::try_get_function(0x81000000), nullptr) << "no code of the mod is reachable";
    }
}

// Halves in different functions are not one address: each function sets up
// its own high half.
TEST_F(ModLoadingTest, HalvesInDifferentFunctionsAreNotPaired) {
    std::string code;
    SymbolFile syms = one_section(
        {{lui_t0, mips::jr_ra, mips::nop, mips::nop}, {mips::addiu(2, 8, 0), mips::jr_ra, mips::nop, mips::nop}}, code);
    // Together they would build 0xA0000000: the second function's low half is
    // based on t0, which the first function's high half set.
    syms.sections[0].relocs.push_back({0, Xelto::R_MIPS_HI16, 0x1EFF8000, reloc_to_local(0)});
    syms.sections[0].relocs.push_back({16, Xelto::R_MIPS_LO16, 0, reloc_to_local(0)});
    add_code_mod("m.vkm", "m", syms, code);
    ASSERT_TRUE(load().empty());
    registry_->unload_mods();

    // In one function, with the low half based on the high half's register, they are.
    fresh_registry();
    code.clear();
    syms = one_section({{lui_t0, mips::addiu(2, 8, 0), mips::jr_ra, mips::nop}}, code);
    syms.sections[0].relocs.push_back({0, Xelto::R_MIPS_HI16, 0x1EFF8000, reloc_to_local(0)});
    syms.sections[0].relocs.push_back({4, Xelto::R_MIPS_LO16, 0, reloc_to_local(0)});
    add_code_mod("m.vkm", "m", syms, code);
    const std::vector<ModLoadFailure> failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].detail,
              "Failed to parse mod symbol file:relocations at 0x80000000 and 0x80000004 build 0xA0000000, outside the "
              "mod and console memory");
}

// The word an R_MIPS_32 relocation leaves is an address the code will use.
TEST_F(ModLoadingTest, DataRelocationsThatLeaveConsoleMemoryAreRefused) {
    struct Case {
        uint32_t stored;  // the data word in the code file
        uint32_t offset;  // where the relocation points in the data section
        const char* detail; // empty: loads, with the word moved by 0x01000000
    };
    const Case cases[] = {
        {0x9F000000, 0, "Failed to parse mod symbol file:relocated word at 0x81000410 holds 0xA0000000, outside the mod "
                        "and console memory"},
        {0x7EFFFFFF, 4, "Failed to parse mod symbol file:relocated word at 0x81000414 holds 0x7FFFFFFF, outside the mod "
                        "and console memory"},
        {0x1F000000, 0, "Failed to parse mod symbol file:relocated word at 0x81000410 holds 0x20000000, outside the mod "
                        "and console memory"},
        {0x80000004, 0, ""},
        {0x9EFFFFFF, 4, ""}, // the last byte of console memory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fresh_registry();
        std::string code;
        SymbolFile syms = one_section({add_function(1)}, code);
        SymbolFile::Section data;
        data.address = 0x80000100;
        data.file_offset = static_cast<uint32_t>(code.size());
        data.size = 8;
        data.relocs.push_back({c.offset, Xelto::R_MIPS_32, 0, reloc_to_local(0)});
        syms.sections.push_back(data);
        const uint32_t words[2] = {c.offset == 0 ? c.stored : 0x11111111u, c.offset == 4 ? c.stored : 0x22222222u};
        code += code_words({words[0], words[1]});
        add_code_mod("m.vkm", "m", syms, code);
        std::vector<ModLoadFailure> failures = load();
        const uint32_t at = 0x81000410 + c.offset;
        if (*c.detail == '\0') {
            ASSERT_TRUE(failures.empty());
            EXPECT_EQ(read_u32(at), c.stored + 0x01000000u);
            registry_->unload_mods();
            continue;
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].mod_id, "m");
        EXPECT_EQ(failures[0].status, ModLoadStatus::CodeLoadFailed);
        EXPECT_EQ(failures[0].detail, c.detail);
        EXPECT_EQ(read_u32(at), 0u) << "nothing was written";
        EXPECT_EQ(vesk::try_get_function(0x81000000), nullptr);
    }
}

TEST_F(ModLoadingTest, CodePastTheLastInstructionRunsOnIntoTheNextFunction) {
    // Function 0 has no jump: the console runs on into function 1.
    std::string code;
    SymbolFile syms = one_section({{mips::addiu(2, 4, 1)}, {mips::addiu(2, 2, 0x10), mips::jr_ra, mips::nop}}, code);
    add_code_mod("m.vkm", "m", syms, code);
    ASSERT_TRUE(load().empty());
    ctx.r[4] = 5;
    call(get_function(0x81000000));
    EXPECT_EQ(ctx.r[2], 5u + 1 + 0x10);
    registry_->unload_mods();

    // The last function of a section has nothing after it: the program stops
    // with the address it looked for instead of running into stray bytes.
    fresh_registry();
    code.clear();
    syms = one_section({{mips::addiu(2, 4, 1)}}, code);
    add_code_mod("m.vkm", "m", syms, code);
    ASSERT_TRUE(load().empty());
    EXPECT_EXIT(call(get_function(0x81000000)), testing::ExitedWithCode(1), "Failed to find function at 0x81000004");
    registry_->unload_mods();
}

TEST_F(ModLoadingTest, HookedFunctionOfZeroBytesRunsOnIntoTheNextGameFunction) {
    vesk::set_rom(std::vector<uint8_t>(0x4000, 0)); // the ROM's code: nops only
    vesk::load_overlay_range(test_section_rom, test_section_ram, 0x100);
    std::string code;
    SymbolFile syms = one_section({{lui_t0_8030, mips::sw(4, 0, 8), mips::jr_ra, mips::nop}},
                                  code);
    syms.hooks.push_back({0, test_section_rom, test_section_ram, 0});
    add_code_mod("hooker.vkm", "hooker", syms, code);
    ASSERT_TRUE(load().empty());
    ctx.r[4] = 9;
    call(test_game_function(0));
    EXPECT_EQ(read_u32(0x80300000), 9u) << "the entry hook ran";
    EXPECT_EQ(ctx.r[2], 9u + 2) << "then the second game function, which follows the first";
    EXPECT_EQ(ctx.r[3], 0x3333u);
    registry_->unload_mods();
}

TEST_F(ModLoadingTest, HookFailuresNameTheMod) {
    std::string code;
    SymbolFile syms = one_section({add_function(1)}, code);
    syms.hooks.push_back({0, test_section_rom, test_section_ram + 0x10, 0});
    add_code_mod("hooker.vkm", "hooker", syms, code);
    std::vector<ModLoadFailure> failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_id, "hooker");
    EXPECT_EQ(failures[0].detail, "Function to be hooked does not exist:section: 0x1000 func: 0x80100010");
}

// Two mods hook two game functions in one pass, and the second function's
// code cannot be made writable (a read-only mapping of a file stands for it):
// the load fails for both mods, each told why, and the first function keeps
// its own code.
TEST_F(ModLoadingTest, AHookPassWhoseGameCodeCannotBeWrittenNamesEveryModInIt) {
    std::vector<uint8_t> rom(0x4000, 0);
    for (uint32_t offset : {0x00u, 0x20u}) {
        const std::string words = code_words({mips::addiu(2, 4, 0x77), mips::jr_ra, mips::nop, mips::nop});
        std::memcpy(rom.data() + test_section_rom + offset, words.data(), words.size());
    }
    vesk::set_rom(std::move(rom));
    write_text(dir_ / "read_only", std::string(4096, '\0'));
    const int fd = ::open((dir_ / "read_only").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(page, MAP_FAILED);
    FuncEntry funcs[] = {vesk::test::detail::test_funcs[0], {reinterpret_cast<TranslatedFunction>(page), 0x20, 0x20}};
    SectionTableEntry table[] = {{test_section_rom, test_section_ram, 0x100, funcs, 2, nullptr, 0, 0}};
    vesk::set_section_tables(table, 1, 1);
    vesk::reset_overlays();

    for (const char* id : {"a", "b"}) {
        std::string code;
        SymbolFile syms = one_section({add_function(1)}, code);
        syms.hooks.push_back({0, test_section_rom, test_section_ram + (id[0] == 'a' ? 0x00u : 0x20u), 0});
        add_code_mod(std::string(id) + ".vkm", id, syms, code);
    }
    const std::array<uint8_t, 16> before = first_bytes(test_game_function(0));
    std::vector<ModLoadFailure> failures = load();
    std::vector<std::string> ids;
    for (const ModLoadFailure& failure : failures) {
        ids.push_back(failure.mod_id);
        EXPECT_EQ(failure.status, ModLoadStatus::CodeLoadFailed);
        EXPECT_EQ(failure.detail, "The game code to hook could not be made writable:section: 0x1000 func: 0x80100020");
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(first_bytes(test_game_function(0)), before);
    install_test_game_section();
    ::munmap(page, 4096);
}

TEST_F(ModLoadingTest, FixedSectionsKeepOffGameCodeAndOtherSections) {
    auto fixed_mod = [](uint32_t address, std::string& code) {
        SymbolFile s = one_section({add_function(0x30)}, code);
        s.sections[0].flags = 3; // fixed address, globally loaded
        s.sections[0].address = address;
        s.sections[0].funcs[0].offset = 0;
        return s;
    };
    struct Case {
        const char* name;
        bool other_replaces;
        const char* failing_mod;
        const char* detail;
    };
    const Case cases[] = {
        {"on a game function", false, "m", "Failed to parse mod symbol file:fixed section at 0x80100000 overlaps game code"},
        {"on a function another mod replaces", true, "m", "Conflicts with other mod:a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_registry();
        vesk::load_overlay_range(test_section_rom, test_section_ram, 0x100);
        if (c.other_replaces) {
            std::string a_code;
            SymbolFile a = one_section({add_function(1)}, a_code);
            a.replacements.push_back({0, test_section_rom, test_section_ram, 0});
            add_code_mod("a.vkm", "a", a, a_code);
        }
        std::string code;
        add_code_mod("m.vkm", "m", fixed_mod(test_section_ram, code), code);
        std::vector<ModLoadFailure> failures = load();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].mod_id, c.failing_mod);
        EXPECT_EQ(failures[0].detail, c.detail);
        EXPECT_EQ(get_function(test_section_ram), test_game_function(0)) << "the game function stays in the table";
    }

    // A relocatable section goes around the mod's own fixed one.
    fresh_registry();
    std::string code;
    SymbolFile syms = fixed_mod(0x81000000, code);
    SymbolFile::Section moved;
    moved.file_offset = static_cast<uint32_t>(code.size());
    moved.size = 0x10;
    moved.funcs.push_back({0, 0x10});
    code += code_words(add_function(0x40));
    syms.sections.push_back(moved);
    add_code_mod("m.vkm", "m", syms, code);
    ASSERT_TRUE(load().empty());
    EXPECT_EQ(registry_->opened_mods[0].section_load_addresses, (std::vector<uint32_t>{0x81000000, 0x81000010}));
    ctx.r[4] = 1;
    call(get_function(0x81000000));
    EXPECT_EQ(ctx.r[2], 1u + 0x30);
    call(get_function(0x81000010));
    EXPECT_EQ(ctx.r[2], 1u + 0x40);
    registry_->unload_mods();
    EXPECT_EQ(vesk::try_get_function(0x81000000), nullptr) << "unloading takes the mod's addresses out";
    EXPECT_EQ(vesk::try_get_function(0x81000010), nullptr);
}

TEST_F(ModLoadingTest, AFailedLoadLeavesNoFunctionAddressBehind) {
    std::string code;
    SymbolFile syms = one_section({add_function(0x30)}, code);
    syms.sections[0].flags = 3;
    syms.sections[0].address = 0x8F000000;
    syms.import("missing", syms.dependency("*"));
    add_code_mod("m.vkm", "m", syms, code);
    std::vector<ModLoadFailure> failures = load();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].detail, "Imported function not found:*:missing");
    EXPECT_EQ(vesk::try_get_function(0x8F000000), nullptr);

    // A rescan frees the code of a load in force; the table must not lead into it.
    fresh_registry();
    syms.imports.clear();
    add_code_mod("m.vkm", "m", syms, code);
    ASSERT_TRUE(load().empty());
    ASSERT_NE(vesk::try_get_function(0x8F000000), nullptr);
    testing::internal::CaptureStdout();
    registry_->scan_folder(mods_);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(vesk::try_get_function(0x8F000000), nullptr);
}
