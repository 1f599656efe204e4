// The placement marker: its points from a box, its colours and the ground indicator.
#include <string>
#include <vector>

#include "hud_harness.h"

namespace {

using hud_test::Harness;
using vesk::test::EngineFakes;
using M = PlacementMarker;

constexpr uint32_t marker = M::at;
constexpr uint32_t box = 0x80440000, transform = 0x80440100;

std::vector<float> g_at_transform;
void fake_transform(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    EngineFakes::current().log(vesk::test::call_text(
        "transform", {reg_u32(ctx, vesk::reg::a0), reg_u32(ctx, vesk::reg::a1), reg_u32(ctx, vesk::reg::a2),
                      reg_u32(ctx, vesk::reg::a3)}));
    g_at_transform.clear();
    for (uint32_t o = M::points; o < M::extent + 4; o += 4) g_at_transform.push_back(vesk::ld_f32(rdram, marker + o));
}

class PlacementMarkerTest : public Harness {
protected:
    PlacementMarkerTest() {
        fakes.rdram = rdram;
        fakes.replace(func_80031D5C, fake_transform);
        fakes.record(func_80030984, "indicator", 2);
        call(ovl1_func_80169AF0);
    }
    void set_box(float x0, float z0, float x1, float z1) {
        const float v[6] = {x0, 99.0f, z0, x1, -99.0f, z1};
        for (uint32_t i = 0; i < 6; ++i) write_f32(box + 4 * i, v[i]);
        set_args({marker, box, transform});
        call(ovl1_func_80169BB8);
    }
    EngineFakes fakes;
};

TEST_F(PlacementMarkerTest, TheStaticConstructorKeepsTheBaseDefaults) {
    EXPECT_EQ(read_u32(marker + UpdateItem::vtable), M::vtable_address);
    EXPECT_EQ(read_u32(marker + UpdateItem::flags), 0x70000000u);
    EXPECT_EQ(read_u32(marker + M::colour), 0u);
    EXPECT_EQ(update_list(), std::vector<uint32_t>{marker});
}

TEST_F(PlacementMarkerTest, ADegenerateBoxGivesOnePointAndSizeZero) {
    const float k = 0.75f;
    write_f32(M::factor, k);
    set_box(3.5f, -2.25f, 3.5f, -2.25f);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{vesk::test::call_text(
                                 "transform", {marker + 0x28, marker + 0x28, 5, transform})}));
    const std::vector<float> expected = {3.5f, k, -2.25f, 3.5f, k, -2.25f, 3.5f, k, -2.25f, 3.5f, k, -2.25f,
                                         (3.5f + 3.5f) * k, 0.0f, (-2.25f + -2.25f) * k, 0.0f};
    ASSERT_EQ(g_at_transform.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_F32_BITS(g_at_transform[i], expected[i]) << i;
}

TEST_F(PlacementMarkerTest, TheCornersCentreAndSizeOfABox) {
    const float k = 0.3f;
    write_f32(M::factor, k);
    set_box(1.1f, 2.0f, 5.7f, 4.9f);
    const std::vector<float> expected = {1.1f, k,    2.0f, 1.1f, k, 4.9f, 5.7f, k, 4.9f, 5.7f, k, 2.0f,
                                         (5.7f + 1.1f) * k, 0.0f, (4.9f + 2.0f) * k, (5.7f - 1.1f) * k};
    ASSERT_EQ(g_at_transform.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_F32_BITS(g_at_transform[i], expected[i]) << i;
    set_box(0.0f, 0.0f, 1.0f, 2.5f); // the z extent is the larger
    EXPECT_F32_BITS(read_f32(marker + M::extent), 2.5f * k);
}

TEST_F(PlacementMarkerTest, TheIndicatorGetsTheColourOnlyInAPlacementView) {
    struct Case {
        uint32_t colour, flag;
        const char* call;
    };
    for (const Case& c : {Case{0xFF0000, 0, "indicator ff00 a"}, Case{0, 1, "indicator ff00 a"},
                          Case{0xFF0000, 1, "indicator ff0000 1e"}, Case{0xFFFF00, 7, "indicator ffff00 1e"}}) {
        fakes.clear_calls();
        write_u32(marker + M::colour, c.colour);
        write_u32(0x80202DA0, c.flag);
        set_args({marker});
        call(ovl1_func_80169B28);
        EXPECT_EQ(fakes.calls(), std::vector<std::string>{c.call});
    }
}

TEST_F(PlacementMarkerTest, ResetAndTheColourSetters) {
    write_u32(marker + M::colour, 0x123);
    set_args({marker});
    call(ovl1_func_80169B6C);
    EXPECT_EQ(read_u32(marker + M::colour), 0u);
    EXPECT_EQ(read_u32(marker + M::colour_ok), 0x00FF00u);
    EXPECT_EQ(read_u32(marker + M::colour_warn), 0xFFFF00u);
    EXPECT_EQ(read_u32(marker + M::colour_bad), 0xFF0000u);
    struct Case {
        TranslatedFunction f;
        uint32_t colour;
    };
    for (const Case& c : {Case{ovl1_func_80169B90, 0xFF0000}, Case{ovl1_func_80169B9C, 0xFFFF00},
                          Case{ovl1_func_80169BAC, 0x00FF00}}) {
        set_args({marker});
        call(c.f);
        EXPECT_EQ(read_u32(marker + M::colour), c.colour);
    }
}

} // namespace
