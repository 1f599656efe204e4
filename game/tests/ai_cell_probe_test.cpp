#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai_harness.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t out = 0x80470500;

class AiCellProbeTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_801B1BC0, "pass", 2, [this](uint8_t*, CpuContext* c) {
            const int32_t x = vesk::gc::reg_s32(c, vesk::reg::a0), z = vesk::gc::reg_s32(c, vesk::reg::a1);
            vesk::gc::set_reg(c, vesk::reg::v0, blocked.count({x, z}) ? 0u : 0x40000000u);
        });
        const int32_t ring[8] = {1, 2, 2, 3, 3, 0, 0, 1}; // clockwise around the cell
        for (uint32_t i = 0; i < 8; ++i) write_u32(0x801BE1D0 + 4 * i, static_cast<uint32_t>(ring[i]));
        write_f32(0x80110A58, 1.0f);
        write_f32(0x80110A5C, 1.0f);
        write_f32(0x80110A60, 0.25f);
        write_f32(0x80110A64, 1.0f);
        write_f32(0x80110A68, 1.0f);
        write_f32(0x80110A6C, 0.5f);
        write_f32(0x80110A70, 3.0f);
        write_f32(0x80110A74, 5.0f);
        write_f32(0x80110A78, 7.0f);
        const float steps[4] = {10.0f, 11.0f, -12.0f, -13.0f};
        for (uint32_t h = 0; h < 4; ++h) write_f32(0x80110B48 + 4 * h, steps[h]);
        u = unit(1, 3);
        write_f32(u + GameObj::x, 5.5f);
        write_f32(u + GameObj::z, 5.5f);
    }
    // Ring cells for heading +z around (5, 5).
    static std::pair<int32_t, int32_t> ring_cell(int k) {
        static const std::pair<int32_t, int32_t> cells[8] = {{5, 6}, {6, 6}, {6, 5}, {6, 4}, {5, 4}, {4, 4}, {4, 5}, {4, 6}};
        return cells[k];
    }
    void block(const std::vector<int>& ks) {
        for (int k : ks) blocked.insert(ring_cell(k));
    }
    void probe(float tx, float tz, float r) {
        vesk::gc::call(rdram, &ctx, ovl1_func_8013782C,
                       {u, vesk::f32_to_bits(tx), 0u, vesk::f32_to_bits(tz), vesk::f32_to_bits(r), out});
    }
    void vec(float x, float y, float z) {
        write_f32(out, x);
        write_f32(out + 4, y);
        write_f32(out + 8, z);
    }
    std::set<std::pair<int32_t, int32_t>> blocked;
    uint32_t u = 0;
};

TEST_F(AiCellProbeTest, NoBlockedCellLeavesTheVector) {
    vec(1.5f, 2.5f, -3.5f);
    probe(5.5f, 9.0f, 0.5f);
    EXPECT_EQ(read_f32(out), 1.5f);
    EXPECT_EQ(read_f32(out + 4), 2.5f);
    EXPECT_EQ(read_f32(out + 8), -3.5f);
    // The eight cells from the one ahead, clockwise.
    Lines expected;
    for (int k = 0; k < 8; ++k) expected.push_back("pass " + hex(ring_cell(k).first) + " " + hex(ring_cell(k).second));
    EXPECT_EQ(trace_of({"pass"}), expected);
}

TEST_F(AiCellProbeTest, ADiagonalTargetHeadsAlongZ) {
    probe(8.5f, 8.5f, 0.5f);
    EXPECT_EQ(trace_of({"pass"}).at(0), "pass 5 6");
    take_trace();
    probe(8.5f, 7.5f, 0.5f); // |dx| > |dz|: +x
    EXPECT_EQ(trace_of({"pass"}).at(0), "pass 6 5");
    take_trace();
    probe(5.5f, 2.5f, 0.5f); // -z
    EXPECT_EQ(trace_of({"pass"}).at(0), "pass 5 4");
}

TEST_F(AiCellProbeTest, RuleTable) {
    struct Case {
        std::vector<int> cells;
        float r;
        float x, z; // the vector afterwards, from (1, 2, 3)
    };
    // Not near (r^2 >= 1): rules 1-4, 7, 8 write step + offset (-0.25, 0, -0.25); near, or rules 5 and 6, add the step.
    const Case cases[] = {
        {{0, 1, 7}, 2.0f, -13.0f + -0.25f, 0.0f + -0.25f},        // rule 1, vx = +0: turn 3
        {{0, 1, 7, 3, 4, 5, 6}, 2.0f, -13.25f, -0.25f},          // rule 1 whatever the rest
        {{0, 1, 7}, 0.5f, 1.0f + -13.0f, 3.0f},                  // rule 1, near: added
        {{1, 2}, 2.0f, 1.0f + -13.0f, 3.0f},                     // rule 5: d + 3, added
        {{1, 2}, 0.5f, 1.0f + -13.0f, 3.0f},
        {{1, 7}, 2.0f, 0.0f + -0.25f, 10.0f + -0.25f},           // rule 4: straight, written over
        {{1, 7}, 0.5f, 1.0f, 3.0f + 10.0f},
    };
    for (const Case& c : cases) {
        blocked.clear();
        block(c.cells);
        vec(1.0f, 2.0f, 3.0f);
        probe(5.5f, 9.0f, c.r);
        EXPECT_EQ(read_f32(out), c.x) << c.cells.size() << " " << c.r;
        EXPECT_EQ(read_f32(out + 8), c.z) << c.cells.size() << " " << c.r;
    }
}

TEST_F(AiCellProbeTest, NoRuleGivesAPushAwayFromNearbyCells) {
    block({3}); // (6, 4): mask 0x08 fits no rule
    vec(1.0f, 2.0f, 3.0f);
    probe(5.5f, 9.0f, 2.0f);
    // W = P - centre of (6, 4) = (-1, 0, 1), s = 2 <= 4.
    const float wx = 5.5f - (6.0f * 1.0f + 0.5f), wz = 5.5f - (4.0f * 1.0f + 0.5f);
    const float s = wx * wx + 0.0f * 0.0f + wz * wz;
    const float g = 7.0f / std::sqrt(s), h = 5.0f / s;
    EXPECT_F32_BITS(read_f32(out), 1.0f + (0.0f + wx * g * h));
    EXPECT_F32_BITS(read_f32(out + 8), 3.0f + (0.0f + wz * g * h));
    // Beyond the radius nothing is pushed.
    vec(1.0f, 2.0f, 3.0f);
    probe(5.5f, 9.0f, 1.0f);
    EXPECT_EQ(read_f32(out), 1.0f);
    EXPECT_EQ(read_f32(out + 8), 3.0f);
}

TEST_F(AiCellProbeTest, TurnByVelocityReadsTheSignBits) {
    struct Case {
        int32_t d;
        uint32_t vx, vz; // bit patterns
        uint32_t h;      // heading of the step written
    };
    const Case cases[] = {
        {0, 0x00000000, 0, 3}, {0, 0x80000000, 0, 3}, {0, 0x3F800000, 0, 1},
        {2, 0x00000000, 0, 3}, {2, 0x80000000, 0, 3}, {2, 0x3F800000, 0, 1}, // turn 1 swapped to 3: 2 + 1 = 3
        {1, 0, 0x00000000, 2}, {1, 0, 0x80000000, 2}, {1, 0, 0x3F800000, 0},
        {3, 0, 0x00000000, 2}, {3, 0, 0x3F800000, 0},
    };
    const uint32_t a = 0x80470600;
    for (const Case& c : cases) {
        write_u32(u + GameObj::vx, c.vx);
        write_u32(u + GameObj::vz, c.vz);
        for (uint32_t k = 0; k < 3; ++k) write_u32(a + 4 * k, 0);
        const uint32_t v = vesk::gc::call_u32(rdram, &ctx, ovl1_func_801388EC,
                                              {0x83u, 0x83u, 0x04u, 0xFFFFFFFFu, static_cast<uint32_t>(c.d), u, a});
        EXPECT_EQ(v, 1u);
        const float steps[4] = {10.0f, 11.0f, -12.0f, -13.0f};
        const uint32_t at = c.h % 2 == 0 ? a + 8 : a;
        EXPECT_EQ(read_f32(at), steps[c.h]) << c.d << " " << hex(c.vx) << " " << hex(c.vz);
    }
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801388EC, {0x87u, 0x83u, 0x04u, 0u, 0u, u, a}), 0u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801388EC, {0x03u, 0x83u, 0x04u, 0u, 0u, u, a}), 0u);
}

} // namespace
