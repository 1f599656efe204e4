#include <gtest/gtest.h>

#include <set>

#include "section_table.h"

TEST(GameSectionTable, HasFortyEightSectionsInRomOrderWithoutGaps) {
    ASSERT_EQ(game_section_count, 48u);
    ASSERT_EQ(game_section_slot_count, 48u);
    EXPECT_EQ(game_sections[0].rom, 0x1000u);
    for (size_t i = 0; i < game_section_count; ++i) {
        EXPECT_EQ(game_sections[i].index, i);
        EXPECT_EQ(game_sections[i].num_relocs, 0u);
        if (i + 1 < game_section_count) {
            EXPECT_EQ(game_sections[i].rom + game_sections[i].size, game_sections[i + 1].rom) << i;
        }
    }
    const SectionTableEntry& last = game_sections[game_section_count - 1];
    EXPECT_EQ(last.rom + last.size, 0x22DDE8u);
}

TEST(GameSectionTable, FunctionOffsetsAreUniqueSortedAndInsideTheirSection) {
    // How many functions the game has per section at most.
    const size_t most[4] = {581, 205, 3642, 16};
    for (size_t i = 0; i < game_section_count; ++i) {
        const SectionTableEntry& s = game_sections[i];
        size_t limit = i < 4 ? most[i] : 18u;
        EXPECT_LE(s.num_funcs, limit) << i;
        std::set<uint32_t> seen;
        for (size_t f = 0; f < s.num_funcs; ++f) {
            const FuncEntry& e = s.funcs[f];
            EXPECT_LT(e.offset, s.size) << i;
            EXPECT_EQ(e.offset % 4, 0u) << i;
            EXPECT_TRUE(seen.insert(e.offset).second) << i << " offset " << e.offset;
            EXPECT_NE(e.func, nullptr);
            if (f + 1 < s.num_funcs) {
                EXPECT_LT(e.offset, s.funcs[f + 1].offset);
                if (e.rom_size) {
                    EXPECT_EQ(e.offset + e.rom_size, s.funcs[f + 1].offset);
                }
            } else if (e.rom_size) {
                EXPECT_EQ(e.offset + e.rom_size, s.size);
            }
        }
    }
}
