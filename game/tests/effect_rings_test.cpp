// Expanding rings: the add (and a full list), growth and expiry in the timed pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dl_hooks.h"
#include "records/display.h"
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

namespace {

std::vector<std::string> g_ring_log;
uint32_t ra(CpuContext* c, int i) { return static_cast<uint32_t>(c->r[vesk::reg::a0 + i]); }
void log3(const char* what, CpuContext* c) {
    char s[80];
    std::snprintf(s, sizeof s, "%s %08x %08x %08x", what, ra(c, 0), ra(c, 1), ra(c, 2));
    g_ring_log.push_back(s);
}
void ring_cull(uint8_t*, CpuContext* c) {
    log3("cull", c);
    c->r[vesk::reg::v0] = 0;
}
void ring_scaled(uint8_t*, CpuContext* c) { log3("scaled", c); }
void ring_product(uint8_t*, CpuContext* c) { log3("product", c); }
void ring_fixed(uint8_t*, CpuContext* c) { log3("fixed", c); }

class RingDraw : public Rings {
protected:
    static constexpr uint32_t fr = 0x80610000, view = 0x80611000, dl0 = 0x80640000, mtx0 = 0x80650000;
    vesk::test::ScopedFunctionReplacement r1{&func_800304F4, &ring_cull};
    vesk::test::ScopedFunctionReplacement r2{&func_8002D6CC, &ring_scaled};
    vesk::test::ScopedFunctionReplacement r3{&func_8002D424, &ring_product};
    vesk::test::ScopedFunctionReplacement r5{&func_8002D5A4, &ring_fixed};
    RingDraw() {
        g_ring_log.clear();
        vd::reset_display_list_hooks();
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_u32(fr + FrameRecord::list_a_ptr, dl0);
        write_u32(fr + FrameRecord::matrix_ptr, mtx0);
        write_f32(0x801185C0, 0.5f);
        write_f32(0x801185C4, 100.0f);
        write_f32(0x801185C8, 4.0f);
        write_u32(count, 0);
    }
    ~RingDraw() override { vd::reset_display_list_hooks(); }
};

TEST_F(RingDraw, NoRingStillUntagsAndStoresThePointers) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80166808, {list, 0u});
    const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
    EXPECT_EQ(end, dl0 + 16); // the "no group" command
    EXPECT_EQ(read_u32(fr + FrameRecord::matrix_ptr), mtx0);
    EXPECT_TRUE(g_ring_log.empty());
}

TEST_F(RingDraw, NegativeRadiusDrawsFlatAndCullsWithTheMagnitude) {
    add(-8.0f, -8.0f, 1.0f);
    write_f32(slot(0) + 0x18, 0.5f); // s = 127 - 50 = 77
    vesk::gc::call(rdram, &ctx, ovl1_func_80166810, {list, 0u});
    ASSERT_EQ(g_ring_log.size(), 3u);
    char s[80];
    std::snprintf(s, sizeof s, "cull %08x %08x %08x", view, slot(0), b(8.0f));
    EXPECT_EQ(g_ring_log[0], s);
    std::snprintf(s, sizeof s, "scaled %08x %08x", 0x800B83B0u, b(2.0f));
    EXPECT_EQ(g_ring_log[1].substr(0, 24), s);
    const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
    // Words before the untag: matrix load, colour, list call.
    const uint32_t p = end - 16 - 24;
    EXPECT_EQ(read_u32(p), 0xDA380003u);
    EXPECT_EQ(read_u32(p + 4), mtx0);
    EXPECT_EQ(read_u32(p + 8), 0xFA000000u);
    EXPECT_EQ(read_u32(p + 12), 0xFF000000u | (77u << 16) | (77u + 64));
    EXPECT_EQ(read_u32(p + 16), 0xDE000000u);
    EXPECT_EQ(read_u32(p + 20), 0x80064DD8u);
    EXPECT_EQ(read_u32(fr + FrameRecord::matrix_ptr), mtx0 + 64);
}

TEST_F(RingDraw, PositiveRadiusFacesTheCamera) {
    add(8.0f, 8.0f, 1.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80166810, {list, 0u});
    ASSERT_EQ(g_ring_log.size(), 4u);
    EXPECT_EQ(g_ring_log[2].substr(0, 16), "product 800b83f0");
    const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
    const uint32_t p = end - 16 - 24;
    EXPECT_EQ(read_u32(p + 12), 0xFF000000u | (0xFFu << 16) | 0xFF); // s 127 ^ 0x80
    EXPECT_EQ(read_u32(p + 20), 0x80065318u);
}

} // namespace
