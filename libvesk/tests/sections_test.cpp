#include <unistd.h>

#include <cstdio>

#include "section_table.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using namespace vesk;

namespace {
constexpr uint32_t main_rom = 0x1000, main_ram = 0x80028400, main_size = 0x44540;
constexpr uint32_t front_rom = 0x45540, ingame_rom = 0xDFDB0, overlay_ram = 0x8010FFE0;
constexpr uint32_t front_size = 0x9A870, ingame_size = 0xED170;
constexpr uint32_t blob4_rom = 0x1D0440, blob4_size = 0x1098, blob5_size = 0x2DE8, mission_ram = 0x801FD150;
} // namespace

class SectionsTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        set_section_tables(fixture_sections, fixture_section_count, fixture_section_slot_count);
        set_missing_function_handler(nullptr);
        reset_overlays();
    }
    // A handler a test installed (in this process, around a death test) and
    // the modules it loaded go with it.
    void TearDown() override {
        set_missing_function_handler(nullptr);
        reset_overlays();
    }
    static void boot() { load_overlay_range(main_rom, main_ram, main_size); }
};

TEST_F(SectionsTest, MainSegmentEntryIsFoundAfterBoot) {
    boot();
    EXPECT_EQ(get_function(0x80028400), &func_80028400);
    call(get_function(0x80028430));
    EXPECT_EQ(section_addresses[0], static_cast<int32_t>(main_ram));
}

TEST_F(SectionsTest, ModuleLoadsAtItsExactSizeAndNotOneByteShort) {
    load_overlay_range(front_rom, overlay_ram, front_size - 1);
    EXPECT_TRUE(loaded_sections().empty());
    EXPECT_EQ(try_get_function(0x8010FFE0), nullptr);

    load_overlay_range(front_rom, overlay_ram, front_size);
    ASSERT_EQ(loaded_sections().size(), 1u);
    EXPECT_EQ(loaded_sections()[0].position, 1);
    EXPECT_EQ(try_get_function(0x8010FFE0), &ovl0_func_8010FFE0);
    EXPECT_EQ(try_get_function(0x80110000), &ovl0_func_80110000);
    EXPECT_EQ(try_get_function(0x801FD140), nullptr); // section 2 stays out
}

TEST_F(SectionsTest, TwoConsecutiveBlobsLoadTheirSizeApart) {
    load_overlay_range(blob4_rom, 0x80300000, blob4_size + blob5_size);
    ASSERT_EQ(loaded_sections().size(), 2u);
    EXPECT_EQ(try_get_function(0x80300000), &ovl3_func_801FD150);
    EXPECT_EQ(try_get_function(0x80300000 + blob4_size), &ovl4_func_801FD150);
    EXPECT_EQ(try_get_function(0x80300000 + blob4_size + 0x10), &ovl4_func_801FD160);
    EXPECT_EQ(section_addresses[4], 0x80300000);
    EXPECT_EQ(section_addresses[5], static_cast<int32_t>(0x80300000 + blob4_size));
}

TEST_F(SectionsTest, UnloadingTheModuleLeavesTheAdjacentBlob) {
    load_overlay_range(ingame_rom, overlay_ram, ingame_size);
    load_overlay_range(blob4_rom, mission_ram, blob4_size);
    unload_overlay_range(overlay_ram, ingame_size);
    EXPECT_EQ(try_get_function(0x8010FFE0), nullptr);
    EXPECT_EQ(try_get_function(0x801FD140), nullptr);
    EXPECT_EQ(try_get_function(mission_ram), &ovl3_func_801FD150);
    ASSERT_EQ(loaded_sections().size(), 1u);
    EXPECT_EQ(loaded_sections()[0].position, 4);
}

TEST_F(SectionsTest, UnloadRestoresTheSectionSlot) {
    load_overlay_range(ingame_rom, 0x80400000, ingame_size);
    EXPECT_EQ(section_addresses[2], 0x80400000);
    unload_overlay_range(0x80400000, ingame_size);
    EXPECT_EQ(section_addresses[2], static_cast<int32_t>(overlay_ram));
    EXPECT_TRUE(loaded_sections().empty());
}

TEST_F(SectionsTest, UnloadingAnEmptyRangeDoesNothing) {
    boot();
    unload_overlay_range(overlay_ram, ingame_size);
    EXPECT_EQ(loaded_sections().size(), 1u);
    EXPECT_EQ(try_get_function(0x80028400), &func_80028400);
}

TEST_F(SectionsTest, AddedAddressesReplaceAndLiveUntilReset) {
    boot();
    add_function_address(0x80028400, &func_80028450);
    EXPECT_EQ(try_get_function(0x80028400), &func_80028450);
    add_function_address(0x81000000, &func_80028450);
    reset_overlays();
    EXPECT_EQ(try_get_function(0x81000000), nullptr);
}

TEST_F(SectionsTest, LookupBySectionAndOffset) {
    EXPECT_EQ(function_by_section_offset(0, 0), &func_80028400);
    EXPECT_EQ(function_by_section_offset(0, 4), nullptr);
    EXPECT_EQ(function_by_section_offset(mod_code_region_position, 0x8F000000), nullptr);
    EXPECT_EQ(function_by_section_offset(48, 0), nullptr);
    EXPECT_EQ(function_by_section_vrom(front_rom, 0x80110000), &ovl0_func_80110000);
    EXPECT_EQ(function_by_section_vrom(0x1234, 0x80110000), nullptr);
    EXPECT_EQ(section_ram(4), mission_ram);
    EXPECT_TRUE(section_relocs(0).empty());
    EXPECT_TRUE(section_relocs(99).empty());
    ASSERT_EQ(section_index_map().size(), 48u);
    EXPECT_EQ(section_index_map().at(ingame_rom), 2);
}

TEST_F(SectionsTest, FunctionSizesReachTheNextFunctionOrTheSectionEnd) {
    FuncEntry e;
    ASSERT_TRUE(find_section_func(0, 0, e));
    EXPECT_EQ(e.rom_size, 0x10u);
    ASSERT_TRUE(find_section_func(0, 0x40, e));
    EXPECT_EQ(e.rom_size, 0u); // host replacement
    ASSERT_TRUE(find_section_func(0, 0x50, e));
    EXPECT_EQ(e.rom_size, 0x10u);
    ASSERT_TRUE(find_section_func(0, 0x80, e)); // the last one
    EXPECT_EQ(e.rom_size, main_size - 0x80);
    EXPECT_FALSE(find_section_func(0, main_size, e));
    EXPECT_FALSE(find_section_func(60, 0, e));
}

TEST_F(SectionsTest, FirstExportRegistrationWins) {
    add_base_export("fixture_export", &func_80028400);
    add_base_export("fixture_export", &func_80028450);
    EXPECT_EQ(lookup_base_export("fixture_export"), &func_80028400);
    EXPECT_EQ(lookup_base_export("nothing"), nullptr);
    EXPECT_EQ(lookup_mod_export("nothing"), nullptr);
    EXPECT_EQ(lookup_base_event("nothing"), -1);
    EXPECT_EQ(base_event_count(), 0u);
}

TEST_F(SectionsTest, PatchCodeIsEmpty) {
    EXPECT_TRUE(replacement_registry().empty());
    EXPECT_EQ(patch_section_address(0), -1);
    EXPECT_EQ(patch_section_rom(0), -1);
    EXPECT_EQ(patch_section_function(0, 0), nullptr);
    FuncEntry e;
    EXPECT_FALSE(find_patch_section_func(0, 0, e));
    EXPECT_TRUE(patch_data().empty());
    EXPECT_TRUE(replaced_functions().empty());
    copy_patch_data(rdram, 0x80801000);
    EXPECT_EQ(read_u32(0x80801000), 0u);
}

using SectionsDeathTest = SectionsTest;

namespace {
void report_missing(uint32_t vram) {
    std::fprintf(stderr, "handler saw 0x%08X\n", vram);
    std::fflush(stderr);
    _exit(3);
}
} // namespace

TEST_F(SectionsDeathTest, MissReachesTheMissingFunctionHandler) {
    boot();
    set_missing_function_handler(report_missing);
    EXPECT_EXIT(get_function(0x8010FFE0), ::testing::ExitedWithCode(3),
                "Failed to find function at 0x8010FFE0\nhandler saw 0x8010FFE0");
}

TEST_F(SectionsDeathTest, PartialUnloadEndsTheProcess) {
    load_overlay_range(front_rom, overlay_ram, front_size);
    EXPECT_EXIT(unload_overlay_range(0x80110000, 0x100), ::testing::ExitedWithCode(1),
                "Cannot partially unload section\n  rom: 0x00045540 size: 0x0009A870 loaded_addr: 0x8010FFE0\n"
                "  unloaded_ram: 0x80110000 unloaded_size : 0x00000100\n");
}

TEST_F(SectionsDeathTest, CalledButUnwrittenFunctionEndsTheProcessNamingIt) {
    EXPECT_EXIT(call(&func_80028410), ::testing::ExitedWithCode(1), "func_80028420");
}
