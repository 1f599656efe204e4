#include <gtest/gtest.h>

#include "cheats.h"
#include "hooks.h"
#include "vesk/testkit.h"

namespace {

using namespace vd::cheats;

class Cheats : public vesk::test::GameTest {
protected:
    void SetUp() override {
        reset_cheats();
        vd::reset_overlay_tracking(); // no module loaded: the module area is off limits
    }
    void TearDown() override { reset_cheats(); }
    void apply() { apply_cheat_codes(rdram, &ctx); }
    size_t row(const char* id) {
        const auto& table = cheat_table();
        for (size_t i = 0; i < table.size(); i++) {
            if (table[i].id == id) {
                return i;
            }
        }
        ADD_FAILURE() << id;
        return 0;
    }
};

TEST_F(Cheats, TheTable) {
    const auto& table = cheat_table();
    ASSERT_EQ(table.size(), 21u);
    EXPECT_EQ(table[0].id, "free_buildings");
    EXPECT_EQ(table[20].id, "gs_sniper_shots");
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(table[i].tab, 0u) << i;
        EXPECT_NE(table[i].flag_address, 0) << i;
        EXPECT_TRUE(table[i].codes.empty()) << i;
    }
    for (size_t i = 8; i < 21; i++) {
        EXPECT_EQ(table[i].tab, 1u) << i;
        EXPECT_EQ(table[i].flag_address, 0) << i;
        EXPECT_EQ(table[i].codes.size(), 2u) << i;
    }
    EXPECT_EQ(table[row("gs_infinite_scrap")].description,
              "A GameShark code: not part of the game, so expect glitches, and turn it off if something goes "
              "wrong.<br/><br/>GameShark code: <b>811FBCC6 FFFF</b>");
    EXPECT_EQ(table[row("gs_sniper_shots")].description.rfind("On foot. A GameShark code", 0), 0u);
    const auto& options = cheat_options();
    ASSERT_EQ(options.size(), 21u);
    EXPECT_EQ(options[3].id, table[3].id);
    EXPECT_EQ(options[3].description, table[3].description);
}

TEST_F(Cheats, DescriptionsOfSeveralPairs) {
    const CheatDef def = make_gameshark_cheat("x", "X", "", {"80000001", "0001", "80000002", "0002"});
    EXPECT_NE(def.description.find("<b>80000001 0001<br/>80000002 0002</b>"), std::string::npos);
    const CheatDef combo = make_combo_cheat("y", "Y", "Text.", 0x8006A1C0, "hold L");
    EXPECT_EQ(combo.description, "Text.<br/><br/>Code: <b>hold L</b>");
}

TEST_F(Cheats, AFlagIsHeldWhileOnAndClearedOnce) {
    const size_t armor = row("infinite_armor");
    const uint32_t flag = static_cast<uint32_t>(cheat_table()[armor].flag_address);
    set_cheat_enabled(armor, true);
    apply();
    EXPECT_EQ(read_u8(flag), 1);
    write_u8(flag, 0); // the game clears it: the next apply sets it again
    apply();
    EXPECT_EQ(read_u8(flag), 1);
    set_cheat_enabled(armor, false);
    apply();
    EXPECT_EQ(read_u8(flag), 0);
    write_u8(flag, 7); // set by the game itself: left alone now
    apply();
    EXPECT_EQ(read_u8(flag), 7);
}

TEST_F(Cheats, GameSharkWritesOutsideTheModuleAreaAlways) {
    set_cheat_enabled(row("gs_commander_us"), true);
    apply();
    EXPECT_EQ(read_u8(0x8006A1EC), 0x11);
    // Inside the module area nothing is written while the in-game module is not loaded.
    set_cheat_enabled(row("gs_infinite_scrap"), true);
    apply();
    EXPECT_EQ(read_u8(0x801FBCC6), 0);
    EXPECT_EQ(read_u8(0x801FBCC7), 0);
    // Codes are not undone when turned off.
    set_cheat_enabled(row("gs_commander_us"), false);
    write_u8(0x8006A1EC, 0x11);
    apply();
    EXPECT_EQ(read_u8(0x8006A1EC), 0x11);
}

TEST_F(Cheats, CodeKindsAndTheGuardAcrossTheAreaEdge) {
    const std::vector<CheatDef> rows = {
        make_gameshark_cheat("a", "A", "", {"80100000", "1234"}),         // 80: low byte only
        make_gameshark_cheat("b", "B", "", {"82100010", "FFFF"}),         // another kind: nothing
        make_gameshark_cheat("c", "C", "", {"8110FFDF", "ABCD"}),         // 16 bits across the area's start
        make_gameshark_cheat("d", "D", "", {"80100020", "01", "8010"}),   // the odd last string is ignored
    };
    for (size_t i = 0; i < rows.size(); i++) {
        set_cheat_enabled(i, true);
    }
    apply_cheat_rows(rdram, rows);
    EXPECT_EQ(read_u8(0x80100000), 0x34);
    EXPECT_EQ(read_u8(0x80100010), 0);
    EXPECT_EQ(read_u8(0x8010FFDF), 0xAB); // below the area
    EXPECT_EQ(read_u8(0x8010FFE0), 0);    // inside it, not in the in-game module
    EXPECT_EQ(read_u8(0x80100020), 0x01);

    EXPECT_TRUE(cheat_write_allowed(0x8010FFDF, -1));
    EXPECT_FALSE(cheat_write_allowed(0x8010FFE0, 0));
    EXPECT_FALSE(cheat_write_allowed(0x802D96AF, 2));
    EXPECT_TRUE(cheat_write_allowed(0x802D96B0, 0));
    EXPECT_TRUE(cheat_write_allowed(0x8010FFE0, 1));
    EXPECT_TRUE(cheat_write_allowed(0x802D96AF, 1));
}

TEST_F(Cheats, RowsFromSixtyFourOnAreNeverApplied) {
    std::vector<CheatDef> rows(65, make_gameshark_cheat("x", "X", "", {"80100100", "05"}));
    rows[64] = make_gameshark_cheat("late", "Late", "", {"80100200", "09"});
    set_cheat_enabled(64, true); // ignored
    apply_cheat_rows(rdram, rows);
    EXPECT_EQ(read_u8(0x80100200), 0);
}

} // namespace
