#include "translated_functions.h"
#include "vesk/testkit.h"

#include <vector>

namespace {

constexpr uint32_t ticks = 0x8007A590, retraces = 0x8007A594, pad0 = 0x8007AF00;
constexpr uint32_t dl = 0x80300000;

struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};

class PrimitivesTest : public vesk::test::GameTest {
protected:
    std::vector<Cmd> list() {
        std::vector<Cmd> out;
        for (uint32_t p = dl; p < result_u32(); p += 8) out.push_back({read_u32(p), read_u32(p + 4)});
        return out;
    }
    uint32_t edge(uint32_t p) {
        set_args({p});
        call(&ovl0_func_80126188);
        return result_u32();
    }
    static Cmd fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        return {0xF6000000 | x1 << 14 | y1 << 2, x0 << 14 | y0 << 2};
    }
};

} // namespace

TEST_F(PrimitivesTest, NewButtonsCachedPerRetrace) {
    write_u32(retraces, 7);
    write_u16(pad0 + 6, 0x8000 | 0x1000);
    EXPECT_EQ(edge(1), 0x9000u);
    write_u16(pad0 + 6, 0x8000 | 0x1000 | 0x4000);
    EXPECT_EQ(edge(1), 0x9000u); // same frame: the stored edge, not a new one
    EXPECT_EQ(read_u32(0x80223500), 2u);
    write_u32(retraces, 8);
    EXPECT_EQ(edge(1), 0x4000u);
    EXPECT_EQ(read_u32(0x80223500), 1u);
    write_u32(retraces, 9);
    EXPECT_EQ(edge(1), 0u); // held across frames: reported once
    set_args({1});
    call(&ovl0_func_801264D4);
    EXPECT_EQ(edge(1), 0xD000u); // forgotten: reported again in the same frame
    EXPECT_EQ(edge(0), 0u);
}

TEST_F(PrimitivesTest, HeldButtonsAndPadMask) {
    const uint16_t held[4] = {0x8000, 0x4000, 0xC000, 0x0010};
    for (uint32_t i = 0; i < 4; ++i) write_u16(pad0 + 6 * i, held[i]);
    struct Case {
        uint32_t mask, pads;
    } cases[] = {{0x8000, 0b0101}, {0x4000, 0b0110}, {0x0010, 0b1000}, {0x1000, 0}, {0xFFFF, 0b1111}};
    for (const Case& c : cases) {
        set_args({c.mask});
        call(&ovl0_func_80126434);
        EXPECT_EQ(result_u32(), c.pads) << c.mask;
    }
    set_args({2});
    call(&ovl0_func_801264B0);
    EXPECT_EQ(result_u32(), 0xC000u);
}

TEST_F(PrimitivesTest, StickRepeatsEverySixteenTicks) {
    write_u8(pad0 + 2, static_cast<uint8_t>(-80));
    write_u32(ticks, 100);
    write_u32(0x80131C80, 100);
    std::vector<uint32_t> fired;
    for (uint32_t t = 100; t < 150; ++t) {
        write_u32(ticks, t);
        set_args({0});
        call(&ovl0_func_80126274);
        if (result_u32()) fired.push_back(t);
    }
    EXPECT_EQ(fired, (std::vector<uint32_t>{116, 132, 148}));
    // Thresholds of the four directions.
    struct Case {
        TranslatedFunction f;
        uint32_t at;
        int8_t value;
        uint32_t fires;
    } cases[] = {
        {&ovl0_func_80126274, 2, -40, 0}, {&ovl0_func_80126274, 2, -41, 1}, {&ovl0_func_801262E4, 2, 40, 0},
        {&ovl0_func_801262E4, 2, 41, 1},  {&ovl0_func_80126354, 3, 41, 1},  {&ovl0_func_80126354, 3, 40, 0},
        {&ovl0_func_801263C4, 3, -41, 1}, {&ovl0_func_801263C4, 3, -40, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t a = 0x80131C80; a < 0x80131CC0; a += 4) write_u32(a, 0);
        write_u16(pad0 + 2, 0);
        write_u8(pad0 + c.at, static_cast<uint8_t>(c.value));
        write_u32(ticks, 1000);
        set_args({0});
        call(c.f);
        EXPECT_EQ(result_u32(), c.fires) << int(c.value);
    }
}

TEST_F(PrimitivesTest, WaitsOfNothingReturnAtOnce) {
    write_u32(ticks, 500);
    set_args({0});
    call(&ovl0_func_801264FC);
    EXPECT_EQ(result_u32(), 0u);
    // A target that wraps past 2^32 lies below the tick count.
    write_u32(ticks, 0xFFFFFFF0u);
    set_args({0x20});
    call(&ovl0_func_801264FC);
    EXPECT_EQ(result_u32(), 0u);
}

TEST_F(PrimitivesTest, CopiesSevenWords) {
    for (uint32_t i = 0; i < 8; ++i) write_u32(0x80250000 + 4 * i, 0x11111111u * (i + 1));
    write_u32(0x80251000 + 28, 0xABCDEF01u);
    set_args({0x80251000, 0x80250000});
    call(&ovl0_func_80126474);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(read_u32(0x80251000 + 4 * i), 0x11111111u * (i + 1));
    EXPECT_EQ(read_u32(0x80251000 + 28), 0xABCDEF01u);
}

TEST_F(PrimitivesTest, ArrowSpriteClippedAtTheLeftEdge) {
    // Sprite 2 (bit 4): texels (8, 16), 12 x 10.
    write_u32(0x80131CC0 + 16, 8);
    write_u32(0x80131CC4 + 16, 16);
    write_u32(0x80131CE0 + 16, 12);
    write_u32(0x80131CE4 + 16, 10);
    set_args({dl, static_cast<uint32_t>(-5), 20, 0x80, 4});
    call(&ovl0_func_80125D10);
    const auto l = list();
    ASSERT_EQ(l.size(), 22u);
    EXPECT_EQ(result_u32(), dl + 176);
    EXPECT_EQ(l[8], (Cmd{0xFA000000, 0x80808080}));
    EXPECT_EQ(l[10], (Cmd{0xFD700000, 0x80131D00}));
    EXPECT_EQ(l[18], (Cmd{0xE4000000 | 7u << 14 | 30u << 2, 0u << 14 | 20u << 2}));
    EXPECT_EQ(l[19], (Cmd{0xE1000000, (13u * 32) << 16 | (16u * 32)}));
    EXPECT_EQ(l[21], (Cmd{0xE7000000, 0}));
    // Above the screen the rows are cut instead.
    set_args({dl, 3, static_cast<uint32_t>(-4), 0x80, 4});
    call(&ovl0_func_80125D10);
    EXPECT_EQ(list()[18], (Cmd{0xE4000000 | 15u << 14 | 6u << 2, 3u << 14}));
    EXPECT_EQ(list()[19], (Cmd{0xE1000000, (8u * 32) << 16 | (20u * 32)}));
}

TEST_F(PrimitivesTest, OutlineRectangles) {
    set_args({dl, 10, 10, 20, 20});
    call(&ovl0_func_8012672C);
    const auto l = list();
    EXPECT_EQ(result_u32(), dl + 72);
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[3], (Cmd{0xFA000000, 0x460505B4}));
    EXPECT_EQ(l[4], fill(10, 10, 20, 11));
    EXPECT_EQ(l[5], fill(10, 19, 20, 20));
    EXPECT_EQ(l[6], fill(10, 10, 11, 20));
    EXPECT_EQ(l[7], fill(19, 10, 20, 20));
    set_args({dl, static_cast<uint32_t>(-3), 10, 20, 20});
    call(&ovl0_func_8012672C);
    EXPECT_EQ(list()[6], fill(0, 10, 0, 20)); // x0 + 1 = -2 clamps too
}

TEST_F(PrimitivesTest, PanelColourDepthAndFixedRightEdge) {
    const uint32_t colour[4] = {0x80, 0x10, 0x20, 0x30}; // alpha, red, green, blue
    for (uint32_t i = 0; i < 4; ++i) write_u32(0x80131F38 + 4 * i, colour[i]);
    set_args({dl, 12, 30, 999, 200, 0});
    call(&ovl0_func_80126530);
    auto l = list();
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[1], (Cmd{0xE200001C, 0x00404240}));
    EXPECT_EQ(l[4], (Cmd{0xFA000000, 0x10203080}));
    EXPECT_EQ(l[6], (Cmd{0xF64FC3C0, 0x004F0000}));
    EXPECT_EQ(l[8], fill(12, 30, 318, 200));
    write_f32(0x800A4170, 1000.0f);
    write_u32(0x80131F4C, 3);
    write_u32(0x800A416C, 5);
    set_args({dl, static_cast<uint32_t>(-1), 30, 0, 200, 1});
    call(&ovl0_func_80126530);
    l = list();
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[2], (Cmd{0xE2001D00, 4}));
    const int32_t z = static_cast<int32_t>(1000.0f / 3.0f) + 5; // 338
    EXPECT_EQ(l[3], (Cmd{0xEE000000, static_cast<uint32_t>(z) << 16}));
    EXPECT_EQ(l[10], fill(0, 30, 318, 200));
}
