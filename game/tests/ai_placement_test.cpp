#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t box = 0x80470800, placement = 0x80470840, entry = 0x80470900, grid_at = 0x804F0000;

class AiPlacementTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_80138838, "blocked", 2, [this](uint8_t*, CpuContext* c) {
            const std::pair<int32_t, int32_t> cell{vesk::gc::reg_s32(c, vesk::reg::a0), vesk::gc::reg_s32(c, vesk::reg::a1)};
            vesk::gc::set_reg(c, vesk::reg::v0, blocked_cells.count(cell) ? 1 : 0);
        });
        fake(ovl1_func_80130D1C, "height", 2, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, static_cast<uint32_t>(heights(vesk::gc::reg_s32(c, vesk::reg::a0))));
        });
        fake(ovl1_func_801B3E04, "alive", 1, {}, 1);
        fake(ovl1_func_80170358, "resolve", 1, [](uint8_t* r, CpuContext* c) {
            const uint32_t h = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::gc::set_reg(c, vesk::reg::v0, h == 0 ? 0 : GameObj::of(h & 0x1FF));
            (void)r;
        });
        grid_query(ovl1_func_801B1D48, 5);
        write_f32(0x80110A4C, 1.0f);
        write_f32(0x80110A50, 1.0f);
        write_f32(0x80110A54, 0.0f);
        const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (uint32_t k = 0; k < 12; ++k) write_f32(placement + 4 * k, identity[k]);
        o = unit(1, 5);
        write_u32(o + GameObj::entry, entry);
        write_f32(entry + 0x14, 1.0f);
        grid(grid_at, 1, 1, {{0, 0, {(5u << 9) | 1}}});
        write_u32(ObjPool::grid, grid_at);
        group(4);
        place(100, 100);
    }
    void footprint(float x0, float z0, float x1, float z1) {
        const float v[6] = {x0, 0, z0, x1, 0, z1};
        for (uint32_t k = 0; k < 6; ++k) write_f32(box + 4 * k, v[k]);
    }
    void group(int32_t g) { write_u32(class_record(1) + ObjClassInfo::group, static_cast<uint32_t>(g)); }
    void place(float x, float z) {
        write_f32(o + GameObj::x, x);
        write_f32(o + GameObj::z, z);
    }
    uint32_t fits() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80137340, {box, placement}); }

    std::set<std::pair<int32_t, int32_t>> blocked_cells;
    std::function<int32_t(int32_t)> heights = [](int32_t) { return 100; };
    uint32_t o = 0;
};

TEST_F(AiPlacementTest, OneCellIsAlwaysFlat) {
    heights = [](int32_t) { return 4000; };
    footprint(0.2f, 0.2f, 0.8f, 0.8f);
    EXPECT_EQ(fits(), 1u);
    EXPECT_EQ(trace_of({"height"}), (Lines{"height 0 0"}));
}

TEST_F(AiPlacementTest, ABlockedCellAnswersBeforeLaterHeights) {
    footprint(0.0f, 0.0f, 2.5f, 2.5f);
    blocked_cells = {{1, 0}};
    EXPECT_EQ(fits(), 0u);
    EXPECT_EQ(trace_of({"height", "blocked"}), (Lines{"blocked 0 0", "height 0 0", "blocked 1 0"}));
    EXPECT_EQ(calls_of("grid.query"), 0);
}

TEST_F(AiPlacementTest, FlatnessAtAVarianceOf100) {
    footprint(0.0f, 0.0f, 1.5f, 0.5f); // two cells
    struct Case {
        int32_t a, b;
        uint32_t fits;
    };
    for (const Case& c : {Case{100, 114, 1}, Case{100, 115, 0}, Case{300, 286, 1}, Case{300, 285, 0}}) {
        heights = [c](int32_t col) { return col == 0 ? c.a : c.b; };
        EXPECT_EQ(fits(), c.fits) << c.a << " " << c.b;
    }
}

TEST_F(AiPlacementTest, ObjectsOnTheWidenedEdgeDoNotBlock) {
    footprint(0.0f, 0.0f, 0.5f, 0.5f);
    group(2);
    struct Case {
        float x, z;
        uint32_t fits;
    };
    for (const Case& c : {Case{1.5f, 0.25f, 1}, Case{1.4f, 0.25f, 0}, Case{-1.0f, 0.25f, 1}, Case{-0.9f, 0.25f, 0},
                          Case{0.25f, 1.5f, 1}, Case{0.25f, -0.99f, 0}}) {
        place(c.x, c.z);
        EXPECT_EQ(fits(), c.fits) << c.x << " " << c.z;
    }
}

TEST_F(AiPlacementTest, OnlyThePlacingGroupsAndCategory44Block) {
    footprint(0.0f, 0.0f, 0.5f, 0.5f);
    place(0.25f, 0.25f);
    struct Case {
        int32_t group;
        uint8_t category;
        uint32_t fits;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{1, 43, 1}, Case{4, 45, 1}, Case{6, 0, 1}, Case{2, 0, 0}, Case{3, 0, 0},
                          Case{5, 0, 0}, Case{7, 0, 0}, Case{0, 44, 0}}) {
        group(c.group);
        write_u8(class_record(1) + ObjClassInfo::category, c.category);
        EXPECT_EQ(fits(), c.fits) << c.group << " " << int(c.category);
    }
    // A dead grid entry is passed over.
    group(2);
    set_result("alive", 0);
    EXPECT_EQ(fits(), 1u);
}

} // namespace
