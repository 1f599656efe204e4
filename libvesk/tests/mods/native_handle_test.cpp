#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "mod_package.h"
#include "vesk/mods/code_handle.h"
#include "vesk/mods/manifest.h"
#include "vesk/mods/registry.h"
#include "vesk/testkit.h"
#include "vesk_test_paths.h"
#include "xelto/symbols.h"
#include "../files/scratch_dir.h"

namespace fs = std::filesystem;
using namespace vesk::mods;
using namespace vesk::test;

namespace {

// Thirteen functions: 0 named, 1 to 12 unnamed (looked up as mod_func_N).
Xelto::ModSymbols native_symbols() {
    Xelto::ModSymbols symbols;
    symbols.sections.resize(2);
    symbols.functions.resize(13);
    symbols.functions[0].name = "named_func";
    return symbols;
}

template <typename T>
T cell(const char* path, const char* name) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    T value = *static_cast<T*>(dlsym(library, name));
    dlclose(library);
    return value;
}

} // namespace

TEST(NativeCodeHandle, ReadyLibraryGetsItsCellsAndFunctions) {
    ModCodeLinks links = runtime_code_links(9);
    DynamicLibraryCodeHandle handle(NATIVE_MOD_full, native_symbols(), links);
    ASSERT_TRUE(handle.is_ready());
    EXPECT_EQ(handle.api_version(), 1);
    std::string detail;
    EXPECT_EQ(api_version_status(handle.api_version(), detail), ModCodeStatus::Good);
    EXPECT_EQ(handle.first_event_index(), 9u);
    EXPECT_EQ(cell<void*>(NATIVE_MOD_full, "get_function"), reinterpret_cast<void*>(&get_function));
    EXPECT_EQ(cell<void*>(NATIVE_MOD_full, "vesk_trigger_event"), reinterpret_cast<void*>(links.trigger_event));

    CpuContext ctx{};
    std::get<TranslatedFunction>(handle.function_at(0))(nullptr, &ctx);
    EXPECT_EQ(ctx.r[2], 0x1234u) << "a named function by its name";
    std::get<TranslatedFunction>(handle.function_at(12))(nullptr, &ctx);
    EXPECT_EQ(ctx.r[2], 12u) << "function 12 as mod_func_12";

    handle.set_section_load_address(1, 0x81000410);
    int32_t* sections = static_cast<int32_t*>(dlsym(handle.library.handle, "section_addresses"));
    EXPECT_EQ(sections[1], 0x81000410);
}

TEST(NativeCodeHandle, MissingSectionAddressesIsNotReadyAndWritesNoCell) {
    DynamicLibraryCodeHandle handle(NATIVE_MOD_NO_SECTION_ADDRESSES, native_symbols(), runtime_code_links(9));
    EXPECT_FALSE(handle.is_ready());
    EXPECT_EQ(cell<uint32_t>(NATIVE_MOD_NO_SECTION_ADDRESSES, "base_event_index"), 0u);
    EXPECT_EQ(cell<void*>(NATIVE_MOD_NO_SECTION_ADDRESSES, "get_function"), nullptr);
    EXPECT_EQ(cell<void*>(NATIVE_MOD_NO_SECTION_ADDRESSES, "do_break"), nullptr);
}

TEST(NativeCodeHandle, ApiVersionRule) {
    struct Case {
        const char* path;
        ModCodeStatus status;
        const char* detail;
    };
    for (const Case& c : {Case{NATIVE_MOD_API_VERSION_2, ModCodeStatus::ApiVersionUnsupported, "2"},
                          Case{NATIVE_MOD_NO_API_VERSION, ModCodeStatus::ApiVersionMissing, ""}}) {
        SCOPED_TRACE(c.path);
        DynamicLibraryCodeHandle handle(c.path, native_symbols(), runtime_code_links(0));
        std::string detail;
        EXPECT_EQ(api_version_status(handle.api_version(), detail), c.status);
        EXPECT_EQ(detail, c.detail);
    }
    std::string detail;
    EXPECT_EQ(api_version_status(-2, detail), ModCodeStatus::ApiVersionUnsupported);
    EXPECT_EQ(detail, "4294967294");
}

TEST(NativeCodeHandle, GameReferencesSkipImportAndEventRelocations) {
    install_test_game_section();
    Xelto::ModSymbols symbols = native_symbols();
    auto reloc = [](uint16_t section, uint32_t offset, bool reference) {
        Xelto::ModReloc r;
        r.type = Xelto::R_MIPS_26;
        r.target_section = section;
        r.target_offset = offset;
        r.is_reference = reference;
        return r;
    };
    symbols.sections[0].relocs = {reloc(Xelto::ImportSectionMarker, 0, true), reloc(0, 0x20, true),
                                  reloc(Xelto::EventSectionMarker, 0, true), reloc(1, 0, false)};
    symbols.sections[1].relocs = {reloc(0, 0, true)};
    DynamicLibraryCodeHandle handle(NATIVE_MOD_full, symbols, runtime_code_links(0));
    ASSERT_TRUE(handle.is_ready());
    std::string detail;
    EXPECT_EQ(handle.resolve_game_references(symbols, detail), ModCodeStatus::Good);
    EXPECT_EQ(handle.reference_symbol_funcs[0], test_game_function(1));
    EXPECT_EQ(handle.reference_symbol_funcs[1], test_game_function(0));

    symbols.sections[1].relocs = {reloc(26, 0x1A0, true)};
    EXPECT_EQ(handle.resolve_game_references(symbols, detail), ModCodeStatus::ReferenceSymbolMissing);
    EXPECT_EQ(detail, "section: 1a func offset: 0x1a0");
    restore_fixture_sections();
}

TEST(NativeCodeHandle, ManifestLibraries) {
    ScratchDir dir;
    fs::copy_file(NATIVE_MOD_full, dir / "extra.so");
    fs::copy_file(NATIVE_MOD_API_VERSION_2, dir / "extra2.so");
    fs::copy_file(NATIVE_MOD_NO_API_VERSION, dir / "extra3.so");
    struct Case {
        NativeLibraryEntry entry;
        ModCodeStatus status;
        const char* detail;
    };
    const Case cases[] = {
        {{"extra", {"named_func", "mod_func_3"}}, ModCodeStatus::Good, ""},
        {{"extra", {"named_func", "nope"}}, ModCodeStatus::NativeExportMissing, "extra.so:nope"},
        {{"extra", {"named_func", "named_func"}}, ModCodeStatus::ExportDuplicated, "named_func"},
        {{"absent", {}}, ModCodeStatus::LibraryLoadFailed, "absent.so"},
        {{"extra2", {}}, ModCodeStatus::ApiVersionUnsupported, "extra2.so:2"},
        {{"extra3", {}}, ModCodeStatus::ApiVersionMissing, "extra3.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.name);
        LoadedMod mod;
        mod.manifest.path = dir / "m.vkm";
        std::string detail;
        EXPECT_EQ(open_manifest_library(mod, c.entry, detail), c.status);
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(mod.native_library_handles.size(), 1u) << "kept, loaded or not";
    }
    LoadedMod mod;
    mod.manifest.path = dir / "m.vkm";
    std::string detail;
    ASSERT_EQ(open_manifest_library(mod, {"extra", {"mod_func_3"}}, detail), ModCodeStatus::Good);
    GenericFunction f;
    ASSERT_TRUE(mod.find_export("mod_func_3", f));
    CpuContext ctx{};
    std::get<TranslatedFunction>(f)(nullptr, &ctx);
    EXPECT_EQ(ctx.r[2], 3u);
}
