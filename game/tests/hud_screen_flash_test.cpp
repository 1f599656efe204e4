// The screen flash: its step into the fade level, and adding and clearing.
#include <cmath>
#include <limits>

#include "hud_harness.h"
#include "records/display.h"

namespace {

using hud_test::Harness;
using F = FlashRec;

constexpr uint32_t flash = 0x80410000;
constexpr uint32_t fade = DisplayState::at + DisplayState::fade;
constexpr uint32_t rgb = DisplayState::at + DisplayState::fade_rgb;

class ScreenFlashTest : public Harness {
protected:
    ScreenFlashTest() {
        // The element's step reads 0x80117DC4.., the main flash's step 0x80117DB8..
        write_f32(0x80117DC4, 0.5f);
        write_f32(0x80117DC8, 300.0f);
        write_f32(0x80117DCC, 255.0f);
        write_f32(0x80117DB8, 0.25f);
        write_f32(0x80117DBC, 100.0f);
        write_f32(0x80117DC0, 250.0f);
        set_args({flash});
        call(ovl1_func_8015B8BC);
        EXPECT_EQ(result_u32(), flash);
    }
    void set(uint32_t f, float intensity, float rate, uint8_t r, uint8_t g, uint8_t b) {
        write_f32(f + F::intensity, intensity);
        write_f32(f + F::rate, rate);
        write_u8(f + F::red, r);
        write_u8(f + F::green, g);
        write_u8(f + F::blue, b);
    }
    void step() {
        set_args({flash});
        call(ovl1_func_8015B7AC);
    }
};

TEST_F(ScreenFlashTest, TheStepTurnsTheIntensityIntoTheFadeLevel) {
    struct Case {
        float intensity;
        int32_t k;
    };
    // At the threshold the level still comes from the scale; above it, 192.
    const Case cases[] = {{0.5f, static_cast<int32_t>(0.5f * 300.0f)}, {0.3f, static_cast<int32_t>(0.3f * 300.0f)},
                          {0.50001f, 192}, {7.0f, 192}, {0.001f, static_cast<int32_t>(0.001f * 300.0f)}};
    write_f32(0x802D50CC, 0.01f);
    for (const Case& c : cases) {
        set(flash, c.intensity, 2.0f, 10, 20, 30);
        write_f32(fade, -1.0f);
        step();
        EXPECT_EQ(read_f32(fade), static_cast<float>(255 - c.k)) << c.intensity;
        float left = c.intensity - 0.01f * 2.0f;
        if (left < 0.0f) left = 0.0f;
        EXPECT_EQ(read_f32(flash + F::intensity), left) << c.intensity;
        EXPECT_EQ(read_u8(rgb), 10);
        EXPECT_EQ(read_u8(rgb + 1), 20);
        EXPECT_EQ(read_u8(rgb + 2), 30);
    }
}

TEST_F(ScreenFlashTest, AStepThroughZeroUsesTheOldIntensityAndStoresZero) {
    write_f32(0x802D50CC, 0.1f);
    set(flash, 0.2f, 10.0f, 1, 2, 3);
    step();
    EXPECT_EQ(read_f32(fade), static_cast<float>(255 - static_cast<int32_t>(0.2f * 300.0f)));
    EXPECT_EQ(read_u32(flash + F::intensity), 0u);
    // Then only the idle level, with the last colour left.
    write_u8(rgb, 99);
    step();
    EXPECT_EQ(read_f32(fade), 255.0f);
    EXPECT_EQ(read_u8(rgb), 99);
}

TEST_F(ScreenFlashTest, ANegativeOrNanIntensityWritesOnlyTheIdleLevel) {
    for (float a : {-0.5f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        set(flash, a, 1.0f, 5, 6, 7);
        write_f32(fade, 1.0f);
        write_u8(rgb, 0xEE);
        step();
        EXPECT_EQ(read_f32(fade), 255.0f) << a;
        EXPECT_EQ(read_u8(rgb), 0xEE);
        const uint32_t bits = read_u32(flash + F::intensity);
        EXPECT_EQ(bits, vesk::f32_to_bits(a)) << a;
    }
}

TEST_F(ScreenFlashTest, TheMainFlashUsesItsOwnConstants) {
    write_f32(0x802D50CC, 0.0f);
    set(F::at, 0.25f, 0.0f, 1, 2, 3);
    call(ovl1_func_8015B6BC);
    EXPECT_EQ(read_f32(fade), static_cast<float>(255 - static_cast<int32_t>(0.25f * 100.0f)));
    set(F::at, 0.26f, 0.0f, 1, 2, 3);
    call(ovl1_func_8015B6BC);
    EXPECT_EQ(read_f32(fade), 63.0f);
    set(F::at, -1.0f, 0.0f, 1, 2, 3);
    call(ovl1_func_8015B6BC);
    EXPECT_EQ(read_f32(fade), 250.0f);
}

TEST_F(ScreenFlashTest, AddAccumulatesTheIntensityAndReplacesRateAndColour) {
    set(flash, 0.5f, 3.0f, 1, 2, 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8015B890,
                   {flash, vesk::gc::arg_bits(0.25f), vesk::gc::arg_bits(8.0f), 0x1FFu, 0x110u, 0x22u});
    EXPECT_EQ(read_f32(flash + F::intensity), 0.75f);
    EXPECT_EQ(read_f32(flash + F::rate), 8.0f);
    EXPECT_EQ(read_u8(flash + F::red), 0xFF);
    EXPECT_EQ(read_u8(flash + F::green), 0x10);
    EXPECT_EQ(read_u8(flash + F::blue), 0x22);
    set(F::at, 1.0f, 3.0f, 1, 2, 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8015B780, {0.125f, 4.0f, 40u, 50u, 60u});
    EXPECT_EQ(read_f32(F::at + F::intensity), 1.125f);
    EXPECT_EQ(read_f32(F::at + F::rate), 4.0f);
    EXPECT_EQ(read_u8(F::at + F::red), 40);
    EXPECT_EQ(read_u8(F::at + F::green), 50);
    EXPECT_EQ(read_u8(F::at + F::blue), 60);
    set_args({flash});
    call(ovl1_func_8015B878);
    call(ovl1_func_8015B69C);
    for (uint32_t f : {flash, F::at}) {
        EXPECT_EQ(read_u32(f + F::intensity), 0u);
        EXPECT_EQ(read_u32(f + F::rate), 0u);
        EXPECT_EQ(read_u8(f + F::red) | read_u8(f + F::green) | read_u8(f + F::blue), 0);
    }
}

TEST_F(ScreenFlashTest, ConstructionEnrolsInModeZeroWithKeyFive) {
    call(ovl1_func_8015B630);
    EXPECT_EQ(read_u32(F::at + HudElement::vtable), F::vtable_address);
    EXPECT_EQ(hud_list(update_list_of(0), true), (std::vector<uint32_t>{flash, F::at}));
    EXPECT_EQ(hud_list(draw_list(0), true), (std::vector<uint32_t>{flash, F::at}));
    for (uint32_t l : {draw_list(0), update_list_of(0)}) {
        const uint32_t first = read_u32(read_u32(l + HudList::head) + HudListNode::next);
        EXPECT_EQ(read_u32(read_u32(first + HudListNode::value) + HudSlot::key), 5u);
    }
    for (uint32_t m = 1; m < 11; ++m) EXPECT_TRUE(hud_list(draw_list(m), true).empty());
    call(ovl1_func_8015B678);
    set_args({flash, 2});
    call(ovl1_func_8015B900);
    EXPECT_TRUE(hud_list(draw_list(0), true).empty());
    EXPECT_TRUE(hud_list(read_u32(hud::main_list), false).empty());
    EXPECT_TRUE(hud_test::leaves_registers(rdram, ctx, ovl1_func_8015B868, stack_top - 0x100));
    EXPECT_TRUE(hud_test::leaves_registers(rdram, ctx, ovl1_func_8015B870, stack_top - 0x100));
}

} // namespace
