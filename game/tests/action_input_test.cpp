#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t layout = 0x80200000;
constexpr uint32_t pad_data = 0x8007AF00;

uint32_t action(uint32_t player, uint32_t k) { return 0x800C0AD0 + 92 * player + 4 * k; }
uint32_t binding(uint32_t player, uint32_t k) { return 0x800C0500 + 368 * player + 16 * k; }

class ActionInputTest : public vesk::test::GameTest {
protected:
    // Layout entry k: source, action index, analog flag. Unset entries read
    // nothing and feed action 22.
    void entry(uint32_t k, uint32_t source, uint8_t index, uint8_t analog) {
        write_u32(layout + 12 * k, source);
        write_u8(layout + 12 * k + 4, index);
        write_u8(layout + 12 * k + 5, analog);
    }
    void load(uint32_t player) {
        set_args({layout, player});
        call(&func_80034564);
    }
    void pad(uint32_t player, uint16_t buttons, int8_t x, int8_t y) {
        write_u16(pad_data + 6 * player, buttons);
        write_u8(pad_data + 6 * player + 2, static_cast<uint8_t>(x));
        write_u8(pad_data + 6 * player + 3, static_cast<uint8_t>(y));
    }
    void update(uint32_t player) {
        set_args({player});
        call(&func_80034360);
    }
    uint8_t pressed(uint32_t player, uint32_t k) { return read_u8(action(player, k)); }
    int8_t value(uint32_t player, uint32_t k) { return static_cast<int8_t>(read_u8(action(player, k) + 1)); }

    void SetUp() override {
        for (uint32_t k = 0; k < 23; ++k) entry(k, 0, 22, 0);
    }
};

} // namespace

TEST_F(ActionInputTest, LoadingALayoutPointsBindingsAtTheirActions) {
    entry(0, 0x8000, 3, 0);
    entry(1, 64, 5, 1);
    load(2);
    EXPECT_EQ(read_u32(binding(2, 0)), 0x8000u);
    EXPECT_EQ(read_u32(binding(2, 0) + 4), action(2, 3));
    EXPECT_EQ(read_u32(binding(2, 0) + 8), action(2, 3) + 1);
    EXPECT_EQ(read_u8(binding(2, 1) + 12), 1);
    EXPECT_EQ(read_u32(binding(2, 1) + 4), action(2, 5));
    EXPECT_EQ(read_u32(binding(1, 0)), 0u) << "other players untouched";

    set_args({0x40});
    call(&func_800344B4);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(read_u16(action(p, 0) + 2), 0x40);
        EXPECT_EQ(read_u16(action(p, 22) + 2), 0x40 + 22);
    }
    // The code comes from action entry a1, not from the entry the binding feeds.
    uint32_t word = 0x80200400;
    set_args({2, 1, 0, word});
    call(&func_800344F0);
    EXPECT_EQ(result_s32(), 0x41);
    EXPECT_EQ(read_u32(word), 64u);
    for (int32_t bad : {23, -1}) {
        write_u32(word, 0xAAAAAAAA);
        set_args({2, static_cast<uint32_t>(bad), 0, word});
        call(&func_800344F0);
        EXPECT_EQ(result_s32(), -1);
        EXPECT_EQ(read_u32(word), 0xAAAAAAAAu);
    }
}

TEST_F(ActionInputTest, StickValuesPassADeadZoneAndDoubleUpTo127) {
    entry(0, 64, 0, 1);  // stick x
    entry(1, 128, 1, 1); // stick y
    load(0);
    struct Case {
        int8_t stick;
        int8_t value;
    } cases[] = {{0, 0}, {8, 0}, {-8, 0}, {9, 2}, {-9, -2}, {40, 64}, {71, 126}, {72, 127}, {127, 127}, {-100, -127}, {-128, -127}};
    for (const Case& c : cases) {
        pad(0, 0, c.stick, c.stick);
        write_u8(action(0, 0), 0x55);
        update(0);
        EXPECT_EQ(value(0, 0), c.value) << int(c.stick);
        EXPECT_EQ(value(0, 1), c.value) << int(c.stick);
        EXPECT_EQ(pressed(0, 0), 0x55) << "analog bindings leave the pressed byte";
    }
    // Inverted y: up gives a negative value.
    write_u8(0x8006A1DC + 0, 1);
    pad(0, 0, 0, 40);
    update(0);
    EXPECT_EQ(value(0, 1), -64);
}

TEST_F(ActionInputTest, APressCountsOnceWhileHeldCountsEveryUpdate) {
    entry(0, 0x8000, 4, 0);
    load(1);
    const uint8_t expected_pressed[] = {127, 0, 0};
    for (uint8_t p : expected_pressed) {
        pad(1, 0x8000, 0, 0);
        update(1);
        EXPECT_EQ(pressed(1, 4), p);
        EXPECT_EQ(value(1, 4), 127);
    }
    pad(1, 0, 0, 0);
    update(1);
    EXPECT_EQ(pressed(1, 4), 0);
    EXPECT_EQ(value(1, 4), 0);
    pad(1, 0x8000, 0, 0);
    update(1);
    EXPECT_EQ(pressed(1, 4), 127) << "pressed again after a release";
}

TEST_F(ActionInputTest, LaterBindingsWinAndOtherSourcesRepeatThePreviousAnalogValue) {
    entry(0, 0x0001, 2, 0);
    entry(1, 0x0002, 2, 0); // same action, later: its result stays
    entry(2, 64, 6, 1);
    entry(3, 0x1234, 7, 1); // neither axis: repeats binding 2's value once more through the curve
    entry(4, 0x0999, 8, 1);
    load(0);
    pad(0, 0x0001, 40, 0);
    update(0);
    EXPECT_EQ(pressed(0, 2), 0);
    EXPECT_EQ(value(0, 2), 0);
    EXPECT_EQ(value(0, 6), 64);
    EXPECT_EQ(value(0, 7), 112); // (64 - 8) * 2
    EXPECT_EQ(value(0, 8), 127);
}
