#include "hooks.h"
#include "section_table.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t module_area = 0x8010FFE0, mission_slot = 0x801FD150;
constexpr uint32_t blob4 = 0x1D0440, blob5 = 0x1D14D8;

class ModuleTrackingTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        vesk::set_section_tables(fixture_sections, fixture_section_count, fixture_section_slot_count);
        vesk::reset_overlays();
        vd::reset_overlay_tracking();
        // The mission table: every blob's ROM start, some with the bus base, in
        // reverse order, and the rest of the 94 entries repeating the last one.
        for (uint32_t i = 0; i < 94; ++i) {
            uint32_t section = i < 44 ? 47 - i : 47;
            uint32_t rom = fixture_sections[section].rom;
            write_u32(0x801F9C90 + 4 * i, (i % 3 == 0) ? (0xB0000000u | rom) : rom);
        }
    }
    void read(uint32_t ram, uint32_t rom) { vd::track_overlay_load(rdram, ram, rom); }
    TranslatedFunction at(uint32_t vram) { return vesk::try_get_function(vram); }
};

} // namespace

TEST_F(ModuleTrackingTest, ModulesReplaceEachOtherAndPauseSavesTheBlob) {
    testing::internal::CaptureStderr();
    read(module_area, 0xB0045540); // front end
    EXPECT_EQ(vd::loaded_module(), 0);
    EXPECT_EQ(at(module_area), &ovl0_func_8010FFE0);
    read(mission_slot, blob4); // ignored while the front end runs
    EXPECT_EQ(at(mission_slot), nullptr);

    read(module_area, 0xDFDB0); // in-game module
    EXPECT_EQ(at(module_area), &ovl1_func_8010FFE0);
    read(mission_slot, blob4);
    EXPECT_EQ(at(mission_slot), &ovl3_func_801FD150);
    read(module_area, 0xDFDB0); // again: nothing
    read(mission_slot, blob4);  // the same blob: nothing

    read(module_area, 0x1CCF20); // pause screen: the blob goes away
    EXPECT_EQ(vd::loaded_module(), 2);
    EXPECT_EQ(at(module_area), &ovl2_func_8010FFE0);
    EXPECT_EQ(at(mission_slot), nullptr);

    read(module_area, 0xDFDB0); // back in game: the blob comes back without a read
    EXPECT_EQ(at(mission_slot), &ovl3_func_801FD150);
    read(mission_slot, blob5); // another mission
    EXPECT_EQ(at(mission_slot), &ovl4_func_801FD150);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[vd] module 0 loaded\n[vd] module 1 loaded\n[vd] mission blob 0x1D0440 loaded\n[vd] module 2 loaded\n"
              "[vd] module 1 loaded\n[vd] mission blob 0x1D0440 registered again\n[vd] mission blob 0x1D14D8 loaded\n");
}

TEST_F(ModuleTrackingTest, PauseToFrontEndForgetsTheBlob) {
    testing::internal::CaptureStderr();
    read(module_area, 0xDFDB0);
    read(mission_slot, blob4);
    read(module_area, 0x1CCF20);
    read(module_area, 0x45540);
    read(module_area, 0xDFDB0);
    EXPECT_EQ(at(mission_slot), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("registered again"), std::string::npos);
}

TEST_F(ModuleTrackingTest, UnknownBlobIsOnlyReported) {
    read(module_area, 0xDFDB0);
    testing::internal::CaptureStderr();
    read(mission_slot, 0x1D0444);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[vd] read into the mission slot from unknown ROM 0x1D0444\n");
    EXPECT_EQ(at(mission_slot), nullptr);
    read(module_area, 0x12345); // not a module
    EXPECT_EQ(vd::loaded_module(), 1);
}

TEST_F(ModuleTrackingTest, LastBlobEndsAtTheEndOfTheGameData) {
    read(module_area, 0xDFDB0);
    testing::internal::CaptureStderr();
    read(mission_slot, 0x22D518); // section 47 spans to 0x22DDE8 and loads whole
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(vesk::loaded_sections().empty());
    EXPECT_EQ(vesk::loaded_sections().back().position, 47);
}
