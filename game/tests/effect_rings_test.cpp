// Expanding rings: the add (and a full list), growth and expiry in the timed pass.
#include <gtest/gtest.h>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t list = 0x801C5460, count = list + 0x1E8, centre = 0x80600000;
uint32_t slot(uint32_t i) { return list + 0x28 + 28 * i; }
uint32_t b(float f) { return vesk::f32_to_bits(f); }

class Rings : public vesk::test::GameTest {
protected:
    Rings() {
        write_f32(0x80118644, 1.0f);
        write_f32(0x80118648, 1.0f);
        write_f32(centre, 1.5f);
        write_f32(centre + 4, -2.0f);
        write_f32(centre + 8, 3.0f);
    }
    uint32_t add(float start, float end, float duration) {
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80166B48, {list, centre, b(start), b(end), b(duration)});
    }
    void update(float dt) { vesk::gc::call(rdram, &ctx, ovl1_func_80166A70, {list, b(dt)}); }
};

TEST_F(Rings, AddFillsASlotAndTheSeventeenthIsDropped) {
    EXPECT_EQ(add(2.0f, 10.0f, 3.0f), slot(0));
    EXPECT_F32_BITS(read_f32(slot(0) + 0x00), 1.5f);
    EXPECT_F32_BITS(read_f32(slot(0) + 0x08), 3.0f);
    EXPECT_F32_BITS(read_f32(slot(0) + 0x0C), 2.0f);
    EXPECT_F32_BITS(read_f32(slot(0) + 0x10), (10.0f - 2.0f) / 3.0f);
    EXPECT_F32_BITS(read_f32(slot(0) + 0x14), 1.0f / 3.0f);
    EXPECT_F32_BITS(read_f32(slot(0) + 0x18), 0.0f);
    for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(add(1.0f, 2.0f, 1.0f), slot(i));
    EXPECT_EQ(add(1.0f, 2.0f, 1.0f), 17u);
    EXPECT_EQ(read_u32(count), 16u);
    EXPECT_F32_BITS(read_f32(slot(15) + 0x0C), 1.0f);
}

TEST_F(Rings, TwoExpireInOnePassTheSecondInTheLastSlot) {
    add(1.0f, 5.0f, 1.0f);   // slot 0: expires (rate 1, dt 1)
    add(3.0f, 4.0f, 4.0f);   // slot 1: lives
    add(-2.0f, -6.0f, 0.5f); // slot 2, the last: expires
    update(1.0f);
    EXPECT_EQ(read_u32(count), 1u);
    // slot 0 now holds the old slot 1, advanced once
    EXPECT_F32_BITS(read_f32(slot(0) + 0x18), 0.0f + 1.0f * (1.0f / 4.0f));
    EXPECT_F32_BITS(read_f32(slot(0) + 0x0C), 3.0f + 1.0f * ((4.0f - 3.0f) / 4.0f));
}

TEST_F(Rings, AnExpiringRingsRadiusIsNotAdvanced) {
    add(1.0f, 5.0f, 2.0f);
    update(2.5f); // fraction 1.25 >= 1: expires
    EXPECT_EQ(read_u32(count), 0u);
    EXPECT_F32_BITS(read_f32(slot(0) + 0x0C), 1.0f); // copied over itself, unchanged
    EXPECT_F32_BITS(read_f32(slot(0) + 0x18), 0.0f + 2.5f * (1.0f / 2.0f));
}

} // namespace
