#include <cmath>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

using ai_test::hex;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t steer_at = 0x80469000;
constexpr uint32_t grid_at = 0x804E8000;

class AiHomingTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        // Speed limit 40, edge margin 5, gain numerator 2, overhead factor 3, gain 0.5,
        // steering clamped to [-0.8, 0.6].
        floats(0x80114BD0, {40.0f, 5.0f, 2.0f, 3.0f, 0.5f, -0.8f, 0.6f});
        floats(0x80294D80, {0.0f, 1000.0f, 0.0f, 1000.0f});
        write_f32(0x801BE45C, 100.0f);
        place(u, {500.0f, 10.0f, 500.0f});
        write_u32(u + 0x1A0, steer_at);
        write_f32(steer_at + 0xC4, 9.0f);
        write_f32(u + 0xB4, 0.0f);
        c = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x14u});
        write_u32(c + UnitController::unit, u);
        fake(ovl1_func_80170358, "resolve", 1, [this](uint8_t*, CpuContext* x) {
            const uint32_t h = vesk::gc::reg_u32(x, vesk::reg::a0);
            uint32_t o = 0;
            for (uint32_t i = 1; i < 12; ++i)
                if (h != 0 && handle(i) == h && present[i]) o = GameObj::of(i);
            vesk::gc::set_reg(x, vesk::reg::v0, o);
        });
        // Teams 1 and 3 are the unit's allies.
        fake(ovl1_func_8017020C, "allied", 2, [](uint8_t*, CpuContext* x) {
            const int32_t t = vesk::gc::reg_s32(x, vesk::reg::a1);
            vesk::gc::set_reg(x, vesk::reg::v0, t == 1 || t == 3 ? 1 : 0);
        });
        grid_query(ovl1_func_801B1ECC, 4);
        take_trace();
    }
    uint32_t foe(uint32_t i, vesk::Vec3 p, uint32_t team = 2, uint32_t apparent = 2) {
        const uint32_t o = i == 2 ? target : object(i, 20 + i, p);
        place(o, p);
        write_u32(o + GameObj::team, team);
        write_u32(o + GameObj::apparent_team, apparent);
        present[i] = true;
        return o;
    }
    void cells(std::vector<uint32_t> handles) {
        write_u32(level_settings::object_grid, grid(grid_at, 2, 1, {{0, 0, handles}}));
    }
    void update() { vesk::gc::call(rdram, &ctx, ovl1_func_80145560, {c}); }
    float steering() { return read_f32(steer_at + 0xC4); }
    bool removed() { return (read_u32(node + SceneNode::flags) & 0x200) != 0; }
    uint32_t c = 0;
    bool present[12]{};
};

TEST_F(AiHomingTest, RemovedAboveTheSpeedLimitOrStrictlyInsideTheMargin) {
    struct Case {
        float speed, x, z;
        bool removed;
    };
    cells({});
    for (const Case& k : {Case{40.0f, 500, 500, false}, Case{40.5f, 500, 500, true}, Case{0, 5.0f, 500, false},
                          Case{0, 4.9f, 500, true}, Case{0, 995.0f, 500, false}, Case{0, 995.5f, 500, true},
                          Case{0, 500, 5.0f, false}, Case{0, 500, 4.0f, true}, Case{0, 500, 995.0f, false},
                          Case{0, 500, 996.0f, true}}) {
        write_u32(node + SceneNode::flags, 0);
        write_f32(u + GameObj::speed, k.speed);
        place(u, {k.x, 0.0f, k.z});
        take_trace();
        update();
        EXPECT_EQ(removed(), k.removed) << k.speed << " " << k.x << " " << k.z;
        if (k.removed) { EXPECT_TRUE(trace().empty()); }
    }
}

TEST_F(AiHomingTest, SteersSidewaysOntoTheTarget) {
    const uint32_t t = foe(2, {0, 0, 0});
    write_u32(u + GameObj::target, handle(2));
    rows(u, {0.6f, 0.0f, 0.8f}, {0.0f, 1.0f, 0.0f}, {-0.8f, 0.0f, 0.6f});
    struct Case {
        vesk::Vec3 p;
        float bias;
    };
    for (const Case& k : {Case{{503.0f, 40.0f, 504.0f}, 0.1f}, Case{{500.0f, 90.0f, 500.0f}, 0.0f},
                          Case{{500.0f, 0.0f, 520.0f}, -0.5f}, Case{{480.0f, 0.0f, 500.0f}, 0.5f},
                          Case{{499.0f, 0.0f, 500.5f}, 0.25f}}) {
        place(t, k.p);
        write_f32(u + 0xB4, k.bias);
        update();
        const float dx = k.p.x - 500.0f, dz = k.p.z - 500.0f;
        const float lateral = 0.6f * dx + 0.8f * dz;
        const float h = dx * dx + dz * dz;
        const float f = h != 0.0f ? 2.0f / std::sqrt(h) : 3.0f;
        float want = lateral * 0.5f * f - k.bias;
        want = want < -0.8f ? -0.8f : (want > 0.6f ? 0.6f : want);
        EXPECT_F32_BITS(steering(), want) << k.p.x << " " << k.p.z;
    }
    // The search does not run while the target holds.
    EXPECT_EQ(calls_of("grid.query"), 0);
}

TEST_F(AiHomingTest, NoSteeringRecordNoWrite) {
    foe(2, {510.0f, 0.0f, 500.0f});
    write_u32(u + GameObj::target, handle(2));
    write_u32(u + 0x1A0, 0);
    update();
    EXPECT_F32_BITS(steering(), 9.0f);
    write_u32(u + GameObj::target, 0);
    cells({});
    update();
    EXPECT_F32_BITS(steering(), 9.0f);
}

TEST_F(AiHomingTest, TheSearchTakesTheNearestFoeStrictlyInsideTheRadius) {
    // Squared 3-D distances from (500, 10, 500): 2 at exactly 100; 3 and 4 at 50 (3 first);
    // 5 team 0, 6 allied, 7 apparent ally, 8 excluded by its node, all nearer.
    foe(2, {600.0f, 10.0f, 500.0f});
    foe(3, {530.0f, 50.0f, 500.0f});
    foe(4, {500.0f, 50.0f, 530.0f});
    foe(5, {501.0f, 10.0f, 500.0f}, 0, 2);
    foe(6, {502.0f, 10.0f, 500.0f}, 3, 2);
    foe(7, {503.0f, 10.0f, 500.0f}, 2, 1);
    const uint32_t o8 = foe(8, {504.0f, 10.0f, 500.0f});
    write_u32(read_u32(o8 + GameObj::node) + SceneNode::flags, 1);
    cells({handle(2), handle(5), handle(3), handle(6), handle(4), handle(7), handle(8), 0x12345});
    update();
    EXPECT_EQ(read_u32(u + GameObj::target), handle(3));
    EXPECT_F32_BITS(steering(), 0.0f);
    std::vector<std::string> want;
    for (uint32_t t : {2, 2, 2, 2, 3, 2, 2, 2, 1}) want.push_back("allied " + hex(u) + " " + hex(t));
    EXPECT_EQ(trace_of({"allied"}), want);
}

TEST_F(AiHomingTest, NothingAtTheRadiusOrWithARadiusOfZero) {
    foe(2, {600.0f, 10.0f, 500.0f});
    cells({handle(2)});
    write_u32(u + GameObj::target, 0x999);
    update();
    EXPECT_EQ(read_u32(u + GameObj::target), 0u);
    write_f32(0x801BE45C, 0.0f);
    place(GameObj::of(2), {500.0f, 10.0f, 500.0f});
    update();
    EXPECT_EQ(read_u32(u + GameObj::target), 0u);
}

TEST_F(AiHomingTest, AttachPromotesAndTheDataWordEntryRuns) {
    fake(ovl1_func_8013A08C, "attach", 3);
    fake(ovl1_func_8016FE28, "promote", 1);
    vesk::gc::call(rdram, &ctx, ovl1_func_801459D8, {c, 0x80468000u, u});
    EXPECT_EQ(trace(), (Lines{"attach " + hex(c) + " 80468000 " + hex(u), "promote " + hex(u)}));
    // The entry ahead of the update leaves s4 = t3 + 0x685A and runs the update.
    write_f32(u + GameObj::speed, 50.0f);
    ctx.r[vesk::reg::t3] = 0x1000;
    ctx.r[vesk::reg::s4] = 7;
    vesk::gc::set_reg(&ctx, vesk::reg::a0, c);
    ovl1_func_8014555C(rdram, &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::s4]), 0x785Au);
    EXPECT_TRUE(removed());
}

} // namespace
