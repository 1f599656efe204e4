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

TEST_F(AiAvoidanceTest, NoPushesLeaveTheVector) {
    place(u, 0, 0, 0, 0);
    place(o, 1, 0, 0, 0);
    grid(grid_at, 1, 1, {{0, 0, {(11u << 9) | 1}}});
    write_u32(ai_world::craft_grid, grid_at);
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

} // namespace
