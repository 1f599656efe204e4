#include <cmath>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

namespace {

constexpr uint32_t flag_at = 0x80470A00, steer_at = 0x80470A10, grid_at = 0x804F0000;

class AiAvoidanceTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_801B3E04, "alive", 1, {}, 1);
        fake(ovl1_func_801701AC, "hostile", 2);
        fake(ovl1_func_80170358, "resolve", 1, [](uint8_t*, CpuContext* c) {
            const uint32_t h = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::gc::set_reg(c, vesk::reg::v0, h == 0 ? 0 : GameObj::of(h & 0x1FF));
        });
        grid_query(ovl1_func_801B1ECC, 4);
        for (uint32_t i = 0; i < 3; ++i) {
            unit(i, 10 + i);
            scene_node(i, GameObj::of(i), 2);
            write_f32(GameObj::of(i) + 0xDC, 1.0f);
        }
        u = GameObj::of(0);
        o = GameObj::of(1);
        write_f32(0x801109C8, 100.0f); // expiry
        write_f32(0x801109CC, 2.0f);   // contact limit
        write_f32(0x801FB5A8, 1.0f);
    }
    void timer(uint32_t a, uint32_t b) { vesk::gc::call(rdram, &ctx, ovl1_func_8013567C, {a, b, flag_at}); }
    uint32_t predict(float t) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80135870, {u, o, t}); }
    void place(uint32_t x, float px, float pz, float vx, float vz) {
        write_f32(x + GameObj::x, px);
        write_f32(x + GameObj::z, pz);
        write_f32(x + GameObj::vx, vx);
        write_f32(x + GameObj::vz, vz);
        write_f32(x + GameObj::speed, vx * vx + vz * vz > 0 ? 1.0f : 0.0f);
    }
    uint32_t u = 0, o = 0;
};

TEST_F(AiAvoidanceTest, ContactTimer) {
    set_time(10.0f);
    write_u32(flag_at, 7);
    timer(u, o);
    EXPECT_EQ(read_u32(flag_at), 0u); // the first contact starts at 0
    set_time(11.5f);
    timer(u, o);
    EXPECT_EQ(read_u32(flag_at), 0u);
    set_time(12.5f);
    timer(u, o);
    EXPECT_EQ(read_u32(flag_at), 1u); // 2.5 accumulated
    write_u32(flag_at, 7);
    timer(o, u); // (B, A) is a pair of its own
    EXPECT_EQ(read_u32(flag_at), 0u);
    // Every entry taken by other pairs: the flag stays unwritten.
    for (uint32_t i = 0; i < 40; ++i) {
        write_u32(0x802D50F0 + 28 * i, 0x1000 + i);
        write_f32(0x802D50F0 + 28 * i + 0xC, 12.5f);
    }
    write_u32(flag_at, 7);
    timer(u, GameObj::of(2));
    EXPECT_EQ(read_u32(flag_at), 7u);
    // Expired entries are cleared at the next call.
    set_time(200.0f);
    timer(u, GameObj::of(2));
    EXPECT_EQ(read_u32(flag_at), 0u);
    EXPECT_EQ(read_u32(0x802D50F0 + 28), 0u);
}

TEST_F(AiAvoidanceTest, CollisionPrediction) {
    place(u, 0, 0, 0, 0);
    place(o, 1.5f, 0, 0, 0);
    EXPECT_EQ(predict(5.0f), 1u); // overlapping, standing still
    place(o, 10, 0, 0, 0);
    place(u, 0, 0, 0, 1);
    write_f32(o + GameObj::vz, 1.0f);
    write_f32(o + GameObj::speed, 1.0f);
    EXPECT_EQ(predict(100.0f), 0u); // parallel movers: A = 0
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80135870, {0u, o, 1.0f}), 0u);
}

TEST_F(AiAvoidanceTest, PredictionOfAnApproach) {
    write_f32(0x801109D0, 1e-6f);
    write_f32(0x801109D4, 1.0f);
    write_f32(0x801109D8, -1.0f);
    write_f32(0x801109DC, 0.5f); // approach angle within (-0.5, 0.5)
    write_f32(0x801109E0, -0.5f);
    write_f32(0x801109E4, 4.0f);
    // Head-on at closing speed 2 from 10 apart, R = 2: A = 4, B = -40, C = 96,
    // disc = 64, so t = 4 and 6.
    place(u, 0, 0, 1, 0);
    place(o, 10, 0, -1, 0);
    write_f32(u + GameObj::speed, 10.0f); // the speed bound never decides below
    write_f32(o + GameObj::speed, 10.0f);
    EXPECT_EQ(predict(5.0f), 1u);
    EXPECT_EQ(predict(4.0f), 1u);
    EXPECT_EQ(predict(3.9f), 0u);
    // Moving apart: the angle is pi.
    place(u, 0, 0, -1, 0);
    place(o, 10, 0, 1, 0);
    write_f32(u + GameObj::speed, 10.0f);
    write_f32(o + GameObj::speed, 10.0f);
    EXPECT_EQ(predict(100.0f), 0u);
}

TEST_F(AiAvoidanceTest, NoPushesLeaveTheVector) {
    place(u, 0, 0, 0, 0);
    place(o, 1, 0, 0, 0);
    grid(grid_at, 1, 1, {{0, 0, {(11u << 9) | 1}}});
    write_u32(level_settings::object_grid, grid_at);
    write_f32(steer_at, 1.5f);
    write_f32(steer_at + 4, 2.5f);
    write_f32(steer_at + 8, -3.5f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80136084, {u, 0u, 10.0f, 5.0f, 0.0f, 5.0f, steer_at, 0u});
    EXPECT_EQ(read_f32(steer_at), 1.5f);
    EXPECT_EQ(read_f32(steer_at + 8), -3.5f);
    // The distance-weighted push switched on moves it away from the object.
    write_u32(0x801FB598, 1);
    write_f32(0x801109E8, 1.0f);
    write_f32(0x801109F0, 0.1f);
    write_f32(0x801109F4, 0.1f);
    write_f32(0x801FB5B4, 1.0f);
    write_f32(0x801FB5C0, 10.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80136084, {u, 0u, 10.0f, 5.0f, 0.0f, 5.0f, steer_at, 0u});
    // A = (-1, 0, 0), d' = 1, gap = max(1 - 2, 0.1) = 0.1, w = (1 / 1) * 1 * (10 - 0.1)^2.
    const float t = 1.0f / 0.1f - 1.0f / 10.0f;
    const float w = (1.0f / 1.0f) * 1.0f * (t * t);
    EXPECT_F32_BITS(read_f32(steer_at), 1.5f + (0.0f + -1.0f * w));
    // Beyond the search radius (3-D) nothing is pushed.
    write_f32(steer_at, 1.5f);
    write_f32(o + GameObj::y, 20.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80136084, {u, 0u, 10.0f, 5.0f, 0.0f, 5.0f, steer_at, 0u});
    EXPECT_EQ(read_f32(steer_at), 1.5f);
}

TEST_F(AiAvoidanceTest, InTheWayCorridor) {
    write_f32(0x801FB5A0, 1.5f); // corridor: R = 2, so |l| <= 3
    write_f32(u + GameObj::speed, 1.0f);
    struct Case {
        float ox, oz, sy, sz, k;
        uint32_t want;
    };
    // Unit at the origin, steer point (0, sy, sz).
    const Case cases[] = {
        {1, 3, 0, 10, 5, 1},      // l = 1, f = 3
        {3, 3, 0, 10, 5, 1},      // l exactly on the corridor's edge
        {3.5f, 3, 0, 10, 5, 0},   // l = 3.5: beside the corridor
        {-3.5f, 3, 0, 10, 5, 0},  // the other side
        {0, -1, 0, 10, 5, 0},     // behind the unit
        {0, 6, 0, 10, 5, 0},      // farther than k * speed
        {1, 2.5f, 0, 2, 10, 0},   // beyond the steer point: E.E = 7.25 > 4
        {1, 2.5f, 3, 2, 10, 1},   // the steer point's height lengthens |D3|: 7.25 <= 13
    };
    for (const Case& c : cases) {
        write_f32(o + GameObj::x, c.ox);
        write_f32(o + GameObj::z, c.oz);
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80135C94, {u, o, c.k, 0.0f, c.sy, c.sz}), c.want)
            << c.ox << "," << c.oz << " S.y " << c.sy << " S.z " << c.sz;
    }
    write_f32(u + GameObj::speed, 0.0f); // a standing unit sweeps nothing
    write_f32(o + GameObj::x, 1.0f);
    write_f32(o + GameObj::z, 3.0f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80135C94, {u, o, -5.0f, 0.0f, 0.0f, 10.0f}), 0u);
    write_f32(u + GameObj::speed, 1.0f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80135C94, {u, 0u, 5.0f, 0.0f, 0.0f, 10.0f}), 0u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80135C94, {0u, o, 5.0f, 0.0f, 0.0f, 10.0f}), 0u);
}

TEST_F(AiAvoidanceTest, SidewaysPush) {
    write_f32(0x80028788, 1.0f); // the normaliser's numerator
    write_f32(0x801FB59C, 2.0f); // gain
    write_f32(0x801FB5A0, 1.5f); // closeness factor
    write_f32(0x801FB5A4, 10.0f); // look-ahead
    constexpr uint32_t acc = 0x80470A40;
    struct Case {
        float dx, dz, v, r, rsum;
        uint32_t want;
        bool pushed;
    };
    // P = (0, 0, 0), Q = (1, 0, 1).
    const Case cases[] = {
        {3, 4, 1, 5, 4, 1, true},    // n = 5 <= 6
        {3, 4, 1, 1, 4, 1, false},   // Q outside the search radius: counts, no push
        {0, 0, 1, 5, 4, 0, false},   // n = 0: steer point on the unit
        {3, 4, 1, 5, 3, 0, false},   // n = 5 > R * 1.5 = 4.5
        {3, 4, 0.4f, 5, 4, 0, false}, // 10 * v = 4 < n
        {3, 4, 0, 5, 4, 0, false},   // a standing unit
    };
    for (const Case& c : cases) {
        write_f32(acc, 0.25f);
        write_f32(acc + 4, 0.5f);
        write_f32(acc + 8, -0.75f);
        const uint32_t got = vesk::gc::call_u32(
            rdram, &ctx, ovl1_func_80135EA8,
            {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, c.dx, 7.0f, c.dz, c.v, c.r, acc, c.rsum});
        EXPECT_EQ(got, c.want) << c.dx << "," << c.dz << " v " << c.v << " R " << c.rsum;
        float ex = 0.25f, ey = 0.5f, ez = -0.75f;
        if (c.pushed) {
            // N = (D.z, 0, -D.x) normalised, times s = ((n - lim) / lim) * gain.
            const float nx = c.dz, nz = -c.dx;
            const float n = std::sqrt(nx * nx + nz * nz), lim = c.rsum * 1.5f;
            const float s = ((n - lim) / lim) * 2.0f;
            const float k = 1.0f / std::sqrt((nx * nx + 0.0f * 0.0f) + nz * nz);
            ex = ex + (nx * k) * s;
            ey = ey + (0.0f * k) * s;
            ez = ez + (nz * k) * s;
        }
        EXPECT_F32_BITS(read_f32(acc), ex);
        EXPECT_F32_BITS(read_f32(acc + 4), ey);
        EXPECT_F32_BITS(read_f32(acc + 8), ez);
    }
}

TEST_F(AiAvoidanceTest, FasterCreatedLaterIsNotAvoided) {
    // u (serial 10) at the origin, o (serial 11) at (1, 0, 0), both in one cell.
    place(u, 0, 0, 0, 0);
    place(o, 1, 0, 0, 0);
    grid(grid_at, 1, 1, {{0, 0, {(10u << 9) | 0, (11u << 9) | 1}}});
    write_u32(level_settings::object_grid, grid_at);
    write_u32(0x801FB598, 1);
    write_f32(0x801109E8, 1.0f);
    write_f32(0x801109EC, 0.5f); // moving above this
    write_f32(0x801109F0, 0.1f);
    write_f32(0x801109F4, 0.1f);
    write_f32(0x801FB5B4, 1.0f);
    write_f32(0x801FB5C0, 10.0f);
    const float t = 1.0f / 0.1f - 1.0f / 10.0f;
    const float w = (1.0f / 1.0f) * 1.0f * (t * t);
    auto steer_from = [&](uint32_t who) {
        write_f32(steer_at, 1.5f);
        write_f32(steer_at + 4, 2.5f);
        write_f32(steer_at + 8, -3.5f);
        vesk::gc::call(rdram, &ctx, ovl1_func_80136084, {who, 0u, 10.0f, 5.0f, 0.0f, 5.0f, steer_at, 0u});
        return read_f32(steer_at);
    };
    write_f32(u + GameObj::speed, 1.0f);
    write_f32(o + GameObj::speed, 1.0f);
    EXPECT_EQ(steer_from(u), 1.5f); // the newer mover is not avoided by the older
    EXPECT_F32_BITS(steer_from(o), 1.5f + (0.0f + 1.0f * w)); // the older is avoided by the newer
    write_f32(o + GameObj::speed, 0.5f); // not above the limit: avoided
    EXPECT_F32_BITS(steer_from(u), 1.5f + (0.0f + -1.0f * w));
    // A slow older object is avoided too, and the older's speed never matters.
    write_f32(u + GameObj::speed, 0.0f);
    EXPECT_F32_BITS(steer_from(o), 1.5f + (0.0f + 1.0f * w));
}

} // namespace
