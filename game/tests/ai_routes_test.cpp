#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t regions = 0x80471000;

class AiRouteTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_801B1BC0, "pass", 2, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, state(vesk::gc::reg_s32(c, vesk::reg::a0), vesk::gc::reg_s32(c, vesk::reg::a1)));
        });
        // The cell walk stops at `stop_at` (when set) and lowers the limit to it.
        fake(ovl1_func_8012D610, "walk", 4, [this](uint8_t* r, CpuContext* c) {
            const uint32_t d = vesk::gc::reg_u32(c, vesk::reg::a1), lim = vesk::gc::reg_u32(c, vesk::reg::a3);
            log("dir " + hex(vesk::ld_u32(r, d)) + " " + hex(vesk::ld_u32(r, d + 4)) + " " + hex(vesk::ld_u32(r, d + 8)) +
                " ref " + hex(vesk::ld_u32(r, 0x802D5550)));
            const bool stops = stop_at >= 0.0f;
            if (stops && stop_at < vesk::ld_f32(r, lim)) vesk::st_f32(r, lim, stop_at);
            vesk::gc::set_reg(c, vesk::reg::v0, stops ? 1 : 0);
        });
        fake(ovl1_func_801B01A0, "region_search", 0, [this](uint8_t*, CpuContext* c) {
            log("regions " + hex(vesk::f32_to_bits(vesk::get_f32(c, 12))) + " " + hex(vesk::f32_to_bits(vesk::get_f32(c, 14))) +
                " " + hex(vesk::gc::reg_u32(c, vesk::reg::a2)) + " " + hex(vesk::gc::reg_u32(c, vesk::reg::a3)));
            vesk::gc::set_reg(c, vesk::reg::v0, static_cast<uint32_t>(route));
        });
        fake(ovl1_func_801B1A78, "arrays", 4, [this](uint8_t* r, CpuContext* c) {
            vesk::st_u32(r, vesk::gc::reg_u32(c, vesk::reg::a0), regions);
            vesk::st_u32(r, vesk::gc::reg_u32(c, vesk::reg::a1), region_count);
            vesk::gc::set_reg(c, vesk::reg::v0, 1);
        });
        write_f32(0x80110A1C, 1.0f);
        write_f32(0x80110A20, 1.0f);
        write_f32(0x80110A24, 1.0f);
        write_f32(0x80110A28, 1.0f);
        write_f32(0x80110A2C, -1.0f);
        write_f32(0x80110A30, 0.25f);
    }
    void region(uint32_t i, float x, float z, int16_t next, int16_t low = 5, int16_t high = 7) {
        const uint32_t r = regions + 24 * i;
        write_u16(r + 0, static_cast<uint16_t>(low));
        write_u16(r + 4, static_cast<uint16_t>(high));
        write_u16(r + 0xA, static_cast<uint16_t>(next));
        write_f32(r + 0x10, x);
        write_f32(r + 0x14, z);
        region_count = std::max(region_count, i + 1);
    }
    uint32_t plan(float sx, float sz, float gx, float gz) {
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80136CF4, {sx, sz, gx, gz});
    }
    std::vector<std::pair<float, float>> points(uint32_t c) {
        std::vector<std::pair<float, float>> v;
        const uint32_t p = read_u32(c + PathRec::points);
        for (uint32_t i = 0; i < read_u32(c + PathRec::count); ++i) v.push_back({read_f32(p + 8 * i), read_f32(p + 8 * i + 4)});
        return v;
    }
    using P = std::vector<std::pair<float, float>>;
    std::function<uint32_t(int32_t, int32_t)> state = [](int32_t, int32_t) { return 0x40000000u; };
    float stop_at = -1.0f;
    int32_t route = 0;
    uint32_t region_count = 0;
};

TEST_F(AiRouteTest, AClearLineIsTheStartAndTheGoal) {
    const uint32_t c = plan(1, 2, 9, 8);
    EXPECT_EQ(points(c), (P{{1, 2}, {9, 8}}));
    EXPECT_EQ(read_u32(c + PathRec::mode), 0u);
    EXPECT_EQ(courses(), std::vector<uint32_t>{c});
    EXPECT_EQ(calls_of("region_search"), 0);
    // The walk runs from the goal toward the start, against free ground.
    EXPECT_EQ(trace_of({"dir"}), (Lines{"dir " + hex(vesk::f32_to_bits(-8.0f)) + " 0 " + hex(vesk::f32_to_bits(-6.0f)) + " ref 40000000"}));
}

TEST_F(AiRouteTest, NoRegionRouteGivesTheModeThreeFallback) {
    stop_at = 0.5f; // the line is not clear
    route = -1;
    const uint32_t c = plan(1, 2, 9, 8);
    EXPECT_EQ(points(c), (P{{1, 2}, {9, 8}}));
    EXPECT_EQ(read_u32(c + PathRec::mode), 3u);
    EXPECT_EQ(trace_of({"regions "}), (Lines{"regions " + hex(vesk::f32_to_bits(1.0f)) + " " + hex(vesk::f32_to_bits(2.0f)) + " " +
                                            hex(vesk::f32_to_bits(9.0f)) + " " + hex(vesk::f32_to_bits(8.0f))}));
}

TEST_F(AiRouteTest, ABlockedGoalMovesBackTowardTheStart) {
    state = [](int32_t x, int32_t) { return x >= 5 ? 0u : 0x40000000u; };
    stop_at = 0.5f;
    route = -1;
    const uint32_t c = plan(1, 2, 9, 8);
    // G + 0.5 (S - G) = (5, 5); the walk back compares with the blocked state.
    EXPECT_EQ(points(c), (P{{1, 2}, {5, 5}}));
    EXPECT_EQ(trace_of({"dir"}).at(0).substr(trace_of({"dir"}).at(0).size() - 5), "ref 0");
    // When the walk back meets no free cell the goal stays.
    stop_at = -1.0f;
    EXPECT_EQ(points(plan(1, 2, 9, 8)), (P{{1, 2}, {9, 8}}));
}

TEST_F(AiRouteTest, ThreeRegionsAlongOneXGetACornerAndEdgeOffsets) {
    stop_at = 0.5f;
    region(0, 5, 1, 1);
    region(1, 5, 2, 2);
    region(2, 5, 3, -1);
    const uint32_t c = plan(0, 0, 5, 3);
    EXPECT_EQ(points(c), (P{{0, 0}, {5.25f, 1}, {5.25f, 2}, {5.25f, 2}, {5.25f, 3}}));
    // Along the highest column the offset goes the other way.
    region(0, 6, 1, 1, 3, 6);
    region(1, 6, 2, -1, 3, 6);
    EXPECT_EQ(points(plan(0, 0, 6, 2)), (P{{0, 0}, {5.75f, 1}, {5.75f, 2}}));
}

TEST_F(AiRouteTest, AFirstRegionAtTheStartsXWritesNothingPastTheCourse) {
    stop_at = 0.5f;
    region(0, 5, 1, 1);
    region(1, 5, 2, -1);
    const uint32_t c = plan(5, 0, 5, 2);
    ASSERT_EQ(read_u32(c + PathRec::count), 3u);
    EXPECT_EQ(points(c), (P{{5.25f, 0}, {5.25f, 1}, {5.25f, 1}}));
    EXPECT_EQ(read_u32(read_u32(c + PathRec::points) + 24), poison);
    EXPECT_EQ(read_u32(read_u32(c + PathRec::points) + 28), poison);
}

TEST_F(AiRouteTest, StraightLineTest) {
    struct Case {
        uint32_t goal_state;
        float stop;
        uint32_t expected;
    };
    for (const Case& k : {Case{0x40000000, -1, 1}, Case{0x40000000, 0.3f, 0}, Case{0x04000000, -1, 0}, Case{0, -1, 0}}) {
        state = [k](int32_t, int32_t) { return k.goal_state; };
        stop_at = k.stop;
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80138C74, {1.0f, 2.0f, 3.0f, 4.0f}), k.expected) << hex(k.goal_state);
        EXPECT_EQ(read_u32(0x802D5550), k.goal_state);
    }
    // The callback stops at the first cell of another state.
    write_u32(0x802D5550, 0x40000000);
    state = [](int32_t x, int32_t) { return x == 3 ? 0u : 0x40000000u; };
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80138D5C, {2u, 0u}), 0u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80138D5C, {3u, 0u}), 1u);
}

TEST_F(AiRouteTest, RaysAlongTheAxes) {
    const uint32_t t = 0x80471800;
    const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9};
    for (uint32_t k = 0; k < 12; ++k) write_f32(t + 4 * k, rows[k]);
    write_f32(0x80110A48, 4.0f);
    stop_at = 2.5f;
    auto h = [](float v) { return hex(vesk::f32_to_bits(v)); };
    struct Case {
        uint32_t dir;
        float x, z;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{1, 1, 0}, Case{2, -0.0f, -1}, Case{3, -1, -0.0f}, Case{9, 0, 1}}) {
        take_trace();
        EXPECT_EQ(vesk::gc::call_f32(rdram, &ctx, ovl1_func_80137220, {t, c.dir}), 2.5f);
        const float y = c.dir == 2 || c.dir == 3 ? -0.0f : 0.0f;
        EXPECT_EQ(trace_of({"dir"}), (Lines{"dir " + h(c.x) + " " + h(y) + " " + h(c.z) + " ref 0"})) << c.dir;
    }
    stop_at = -1.0f;
    write_f32(0x80110B58, 6.0f);
    EXPECT_EQ(vesk::gc::call_f32(rdram, &ctx, ovl1_func_80138A40, {t}), 6.0f);
    EXPECT_EQ(trace_of({"walk"}).back().substr(5, 8), hex(t + 0x24));
}

TEST_F(AiRouteTest, UnitRouteAndReachability) {
    fake(ovl1_func_801B1C1C, "set_clearance", 0, [this](uint8_t*, CpuContext* c) {
        log("clearance " + hex(vesk::f32_to_bits(vesk::get_f32(c, 12))));
    });
    write_f32(0x80110B60, 1.5f);
    write_f32(0x80110B64, 2.5f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80138BE8, {0u, 0u, 0u}), 0u);
    const uint32_t u = unit(1, 4);
    scene_node(1, u, 4);
    write_f32(u + GameObj::x, 1);
    write_f32(u + GameObj::z, 2);
    const uint32_t c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80138BE8, {u, 9.0f, 8.0f});
    EXPECT_EQ(points(c), (P{{1, 2}, {9, 8}}));
    EXPECT_EQ(trace_of({"clearance "}), (Lines{"clearance " + hex(vesk::f32_to_bits(2.5f))}));
    write_f32(0x80110B44, 2.0f);
    route = 0;
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80138898, {1.0f, 2.0f, 3.0f, 4.0f}), 1u);
    EXPECT_EQ(trace_of({"regions "}).back(), "regions " + hex(vesk::f32_to_bits(2.0f)) + " " + hex(vesk::f32_to_bits(4.0f)) + " " +
                                                hex(vesk::f32_to_bits(6.0f)) + " " + hex(vesk::f32_to_bits(8.0f)));
    route = -2;
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80138898, {1.0f, 2.0f, 3.0f, 4.0f}), 0u);
}

} // namespace
