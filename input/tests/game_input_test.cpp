#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "veskinput/game_input.h"

using namespace veskinput;

namespace {

struct GlyphCase {
    InputField field;
    std::string expected;
};

class VeskinputGlyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(VeskinputGlyphs, DisplayText) {
    EXPECT_EQ(binding_display_text(GetParam().field), GetParam().expected);
}

constexpr uint32_t kKeyboard = 1;
constexpr uint32_t kButton = 3;
constexpr uint32_t kAxis = 4;

INSTANTIATE_TEST_SUITE_P(
    Table, VeskinputGlyphs,
    ::testing::Values(
        GlyphCase{{0, 0}, ""},
        GlyphCase{{kKeyboard, 4}, "\xEF\xBC\xA1"},           // A, fullwidth
        GlyphCase{{kKeyboard, 29}, "\xEF\xBC\xBA"},          // Z
        GlyphCase{{kKeyboard, 39}, "\xEF\xBC\x90"},          // 0 comes after 9
        GlyphCase{{kKeyboard, 30}, "\xEF\xBC\x91"},          // 1
        GlyphCase{{kKeyboard, 58}, "\xE2\x91\xA0"},          // F1
        GlyphCase{{kKeyboard, 69}, "\xE2\x91\xAB"},          // F12
        GlyphCase{{kKeyboard, 104}, "F13"},
        GlyphCase{{kKeyboard, 115}, "F24"},
        GlyphCase{{kKeyboard, 79}, "\xE2\x8F\xB5"},          // Right arrow
        GlyphCase{{kKeyboard, 44}, "\xE2\x90\xBA"},          // Space
        GlyphCase{{kKeyboard, 225}, "L\xE2\x90\xA9"},        // Left Shift
        GlyphCase{{kKeyboard, 229}, "R\xE2\x90\xA9"},        // Right Shift
        GlyphCase{{kKeyboard, 45}, "UNKNOWN"},               // minus
        GlyphCase{{kKeyboard, 224}, "UNKNOWN"},              // Left Control
        GlyphCase{{kKeyboard, -1}, "UNKNOWN"},
        GlyphCase{{kButton, 0}, "\xE2\x86\xA7"},
        GlyphCase{{kButton, 20}, "\xE2\x87\xA7"},
        GlyphCase{{kButton, 16}, "\xE2\x89\xB6"},
        GlyphCase{{kButton, 21}, "UNKNOWN"},
        GlyphCase{{kButton, -1}, "UNKNOWN"},
        GlyphCase{{kAxis, 1}, "\xE2\x87\x80"},
        GlyphCase{{kAxis, -1}, "\xE2\x86\xBC"},
        GlyphCase{{kAxis, -2}, "\xE2\x86\xBE"},
        GlyphCase{{kAxis, 6}, "\xE2\x86\x97"},
        GlyphCase{{kAxis, -6}, "\xE2\x87\x9D"},
        GlyphCase{{kAxis, 0}, "UNKNOWN"},
        GlyphCase{{kAxis, 7}, "UNKNOWN"},
        GlyphCase{{kAxis, INT32_MIN}, "UNKNOWN"},
        GlyphCase{{2, 4}, "UNKNOWN"},
        GlyphCase{{5, 0}, "UNKNOWN"}));

TEST(VeskinputGameInputs, NamesAndDescriptions) {
    EXPECT_EQ(get_input_enum_name(GameInput::Y_AXIS_POS), "Y_AXIS_POS");
    EXPECT_EQ(get_input_enum_name(GameInput::TAB_RIGHT_MENU), "TAB_RIGHT_MENU");
    EXPECT_EQ(get_input_name(GameInput::X_AXIS_NEG), "Left");
    EXPECT_EQ(get_input_name(GameInput::DPAD_UP), "D-Pad Up");
    EXPECT_EQ(get_input_name(GameInput::ACCEPT_MENU), "Accept (Menu)");
    EXPECT_EQ(get_input_description(GameInput::A), "");
    EXPECT_EQ(get_input_description(GameInput::TOGGLE_MENU), "Open or close this configuration menu from in game.");
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        EXPECT_EQ(find_input_by_enum_name(get_input_enum_name(static_cast<GameInput>(i))), static_cast<GameInput>(i));
    }
    EXPECT_EQ(find_input_by_enum_name("GYRO"), GameInput::COUNT);
}

TEST(VeskinputGameInputs, OutOfRangeInputThrows) {
    const auto bad = static_cast<GameInput>(24);
    EXPECT_THROW(get_input_name(bad), std::out_of_range);
    EXPECT_THROW(get_input_enum_name(bad), std::out_of_range);
    EXPECT_THROW(get_input_description(static_cast<GameInput>(0xFFFFFFFFu)), std::out_of_range);
    EXPECT_FALSE(is_menu_input(bad));
    EXPECT_EQ(get_input_button_bit(bad), 0);
}

TEST(VeskinputGameInputs, Flags) {
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        EXPECT_EQ(is_input_clearable(input), i != 18 && i != 19) << i;
        EXPECT_EQ(is_menu_input(input), i >= 18) << i;
        EXPECT_FALSE(is_input_disabled(input)) << i;
    }
}

TEST(VeskinputGameInputs, ButtonBitsCoverTheMaskOnce) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const uint16_t bit = get_input_button_bit(static_cast<GameInput>(i));
        EXPECT_EQ(seen & bit, 0u) << i;
        seen |= bit;
        if (i < 4 || i >= 18) {
            EXPECT_EQ(bit, 0) << i;
        }
    }
    // Every bit but 0x0040 and 0x0080.
    EXPECT_EQ(seen, 0xFF3Fu);
    EXPECT_EQ(get_input_button_bit(GameInput::A), 0x8000);
    EXPECT_EQ(get_input_button_bit(GameInput::L), 0x0020);
    EXPECT_EQ(get_input_button_bit(GameInput::C_RIGHT), 0x0001);
}

} // namespace
