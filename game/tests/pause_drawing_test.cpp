// The pause screen's backdrop picture and bar meter.
#include <gtest/gtest.h>

#include <vector>

#include "records/pause.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t list = 0x80320000;
constexpr uint32_t picture = 0x80250000;

class PauseDrawingTest : public vesk::test::GameTest {
protected:
    std::vector<uint32_t> cmd(uint32_t i) { return {read_u32(list + 8 * i), read_u32(list + 8 * i + 4)}; }
    using W = std::vector<uint32_t>;
};

TEST_F(PauseDrawingTest, BackdropPictureCoversTheScreenTileByTile) {
    set_args({list, picture});
    call(&ovl2_func_80111670);
    EXPECT_EQ(result_u32(), list + 3296) << "9 + 400 + 3 commands";
    EXPECT_EQ(cmd(0), (W{0xE7000000, 0}));
    EXPECT_EQ(cmd(1), (W{0xE200001C, 0x0C084000}));
    EXPECT_EQ(cmd(6), (W{0xE3001A01, 0xC0}));
    EXPECT_EQ(cmd(8), (W{0xE3000C00, 0}));
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t r = i / 5, c = i % 5, at = 9 + 10 * i;
        EXPECT_EQ(cmd(at), (W{0xFD100000, picture + 4096 * i + 0x80000000u})) << i;
        EXPECT_EQ(cmd(at + 3), (W{0xF3000000, 0x077FF080}));
        EXPECT_EQ(cmd(at + 6), (W{0xF2000000, 0x000FC07C}));
        // 10.2 corners: lower-right in the first word, upper-left in the second.
        EXPECT_EQ(cmd(at + 7), (W{0xE4000000 | (256 * (c + 1)) << 12 | 128 * (r + 1), (256 * c) << 12 | 128 * r}));
        EXPECT_EQ(cmd(at + 8), (W{0xE1000000, 0}));
        EXPECT_EQ(cmd(at + 9), (W{0xF1000000, 0x04000400}));
    }
    EXPECT_EQ(cmd(9 + 70 + 7), (W{0xE4300100, 0x00200080})) << "tile 7: (128, 32)-(192, 64)";
    EXPECT_EQ(cmd(409), (W{0xE7000000, 0}));
    EXPECT_EQ(cmd(410), (W{0xE3001801, 0x40}));
    EXPECT_EQ(cmd(411), (W{0xE3000A01, 0x00100000}));
}

class MeterTest : public PauseDrawingTest {
protected:
    void SetUp() override {
        write_f32(0x80110ECC, 8.0f);
        write_f32(0x80110ED0, 2.0f);
        write_u32(PauseVars::gradient, 0x80260000);
    }
    uint32_t meter(int32_t x, int32_t y, int32_t v) {
        set_args({list, static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(v)});
        call(&ovl2_func_80112BB4);
        return (result_u32() - list) / 8;
    }
};

TEST_F(MeterTest, ValueZeroOrLessWritesOnlyPrologueAndSync) {
    for (int32_t v : {0, -5}) {
        EXPECT_EQ(meter(20, 100, v), 13u) << v;
        EXPECT_EQ(cmd(5), (W{0xFD900000, 0x80260000 + 0x80000000u}));
        EXPECT_EQ(cmd(11), (W{0xF2000000, 0x0003C03C}));
        EXPECT_EQ(cmd(12), (W{0xE7000000, 0}));
    }
}

TEST_F(MeterTest, BarsGrowAndColourBySlot) {
    // n = trunc(3 * 8 / 2) = 12: bars at t = 0, 4, 8 with heights 0, 2, 8.
    EXPECT_EQ(meter(20, 100, 3), 12u + 3 * 5 + 1);
    EXPECT_EQ(cmd(12), (W{0xE7000000, 0}));
    EXPECT_EQ(cmd(13), (W{0xFA000000, 0x0000F0B4}));
    EXPECT_EQ(cmd(14), (W{0xE4000000 | 84 << 12 | 400, 80 << 12 | 400})) << "height 0";
    EXPECT_EQ(cmd(18), (W{0xFA000000, 0x0401E8B4}));
    EXPECT_EQ(cmd(19), (W{0xE4064190, 0x00060188})) << "(24, 98)-(25, 100)";
    EXPECT_EQ(cmd(20), (W{0xE1000000, 0}));
    EXPECT_EQ(cmd(21), (W{0xF1000000, 0x04000080}));
    EXPECT_EQ(cmd(24), (W{0xE4000000 | 116 << 12 | 400, 112 << 12 | 368}));
    EXPECT_EQ(cmd(27), (W{0xE7000000, 0}));
}

TEST_F(MeterTest, BarAboveTheScreenIsCutAndItsTextureAdvanced) {
    // Foot at y = 5: the bar of height 8 starts 3 pixels above the screen.
    meter(0, 5, 3);
    EXPECT_EQ(cmd(24), (W{0xE4000000 | 36 << 12 | 20, 32 << 12 | 0}));
    EXPECT_EQ(cmd(25), (W{0xE1000000, 12})) << "3 pixels at 1/8 texel: 0.375 in 10.5";
}

TEST_F(MeterTest, BlueWrapsAfterThirtyBars) {
    // n = 128: bars k = 0 to 31.
    EXPECT_EQ(meter(0, 200, 32), 12u + 32 * 5 + 1);
    EXPECT_EQ(cmd(12 + 5 * 30 + 1), (W{0xFA000000, 120u << 24 | 40u << 16 | 0x00u << 8 | 0xB4}));
    EXPECT_EQ(cmd(12 + 5 * 31 + 1), (W{0xFA000000, 124u << 24 | 41u << 16 | 0xF8u << 8 | 0xB4}));
}

} // namespace
