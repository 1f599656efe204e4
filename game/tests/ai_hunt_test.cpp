#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using T = UnitTask;
using M = MoveTask;
using H = HuntTask;

namespace {

class HuntTaskTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        floats(0x801173BC, {10.0f, 1.0e9f, 25.0f}); // window, empty slot, near (squared)
        floats(0x80117430, {-100.0f, -200.0f});
        fake(ovl1_func_8017020C, "allied", 2, {}, 0);
        fake(ovl1_func_801B4A40, "team", 1, [](uint8_t*, CpuContext* c) { c->r[2] = c->r[4]; });
        fake(ovl1_func_801B4A14, "member", 2, [this](uint8_t*, CpuContext* c) {
            const uint32_t k = static_cast<uint32_t>(c->r[4]), s = static_cast<uint32_t>(c->r[5]);
            c->r[2] = (k == 2 && s < enemies.size()) ? static_cast<int64_t>(static_cast<int32_t>(enemies[s])) : 0;
        });
        fake(func_800572CC, "random", 0, [this](uint8_t*, CpuContext* c) { c->r[2] = random; });
        write_u32(0x801F7084, 0);
        write_u32(0x801F7088, 0);
        write_u32(0x801CABE8, 0x804E0000);
        write_u32(0x804E0004, 0);
        write_u32(0x804E0008, 0);
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {H::size});
    }
    // Enemy i of team 2 at (x, 0, 0), seen by team 1.
    uint32_t enemy(uint32_t i, float x, int32_t kind = 0) {
        const uint32_t e = object(10 + i, 20 + i, {x, 0.0f, 0.0f});
        write_u32(e + GameObj::team, 2);
        write_u32(e + GameObj::seen_now, 1u << 1);
        write_u32(read_u32(e + GameObj::node) + 0x54, static_cast<uint32_t>(kind));
        enemies.push_back(e);
        return e;
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    float choose_x() {
        write_u32(t + T::unit, u);
        const uint32_t out = 0x804E9000;
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80152424, {t, out}), 1u);
        return read_f32(out);
    }
    std::vector<uint32_t> enemies;
    int32_t random = 0;
    uint32_t t = 0;
};

TEST_F(HuntTaskTest, FiveNearestWithASixthNearerPushingTheFarthestOut) {
    for (uint32_t i = 0; i < 5; ++i) enemy(i, 10.0f * static_cast<float>(i + 1));
    enemy(5, 6.0f);
    write_s32(t + H::count, 0);
    const float expected[] = {6.0f, 10.0f, 20.0f, 30.0f, 40.0f};
    for (int32_t r = 0; r < 5; ++r) {
        random = r + 5; // r + 5 mod 5
        EXPECT_F32_BITS(choose_x(), expected[r]) << r;
    }
}

TEST_F(HuntTaskTest, FewerThanFiveAndNearEnemiesOfTheThreeKindsPassedOver) {
    enemy(0, 3.0f, 2); // near, kind 2: passed over
    enemy(1, 4.0f, 5); // near, kind 5: passed over
    enemy(2, 4.5f, 3); // near, other kind: kept
    enemy(3, 30.0f, 7); // far: kept whatever the kind
    random = 7;
    EXPECT_F32_BITS(choose_x(), 30.0f); // 7 mod 2 = 1
    random = -2;
    EXPECT_F32_BITS(choose_x(), 4.5f); // signed remainder 0
}

TEST_F(HuntTaskTest, FiveChoicesInsideTheWindowGoToARandomObject) {
    enemy(0, 10.0f);
    const uint32_t o = object(30, 40, {7.0f, 0.0f, 9.0f});
    write_u32(0x804E9100, target);
    write_u32(0x804E9104, o);
    write_u32(0x801F7084, 0x804E9100);
    write_u32(0x801F7088, 0x804E9108);
    write_s32(t + H::count, 5);
    for (uint32_t i = 0; i < 5; ++i) write_f32(t + H::times + 4 * i, 95.0f);
    random = 3;
    EXPECT_F32_BITS(choose_x(), 7.0f); // 3 mod 2 = 1
    write_f32(t + H::times, 89.0f); // the oldest left the window
    EXPECT_F32_BITS(choose_x(), 10.0f);
}

TEST_F(HuntTaskTest, ChoiceRecordsTimesAndBuildsACourse) {
    enemy(0, 10.0f);
    vesk::st_vec3(rdram, 0x804E9200, {0.0f, 0.0f, 500.0f}); // its course ends far outside 9999 of the enemy
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80152A58, {t, u, 0x804E9200u}), t);
    EXPECT_EQ(read_u32(t + T::vtable), H::class_vtable);
    EXPECT_EQ(read_u32(t + H::from), u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + H::count)), 1);
    EXPECT_F32_BITS(read_f32(t + H::times), 100.0f);
    EXPECT_F32_BITS(read_f32(t + H::times + 4), -100.0f);
    const uint32_t c = read_u32(t + M::course);
    EXPECT_F32_BITS(read_f32(read_u32(c + PathRec::points) + 8), 10.0f);
    // A sixth choice drops the oldest time.
    for (int i = 0; i < 5; ++i) {
        set_time(101.0f + static_cast<float>(i));
        vesk::gc::call(rdram, &ctx, ovl1_func_80152848, {t});
    }
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + H::count)), 5);
    EXPECT_F32_BITS(read_f32(t + H::times), 101.0f);
    EXPECT_F32_BITS(read_f32(t + H::times + 16), 105.0f);
}

TEST_F(HuntTaskTest, FailedChoiceDropsAMadeCourseAndKeepsAGivenOne) {
    const uint32_t given = course(3, {{0.0f, 0.0f}, {5.0f, 5.0f}});
    vesk::gc::call(rdram, &ctx, ovl1_func_80152ACC, {t, u, given});
    EXPECT_EQ(read_u32(t + M::course), given);
    EXPECT_F32_BITS(read_f32(t + H::times + 4), -200.0f);
    write_u32(t + M::own_course, 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80152848, {t}), 0u);
    EXPECT_EQ(read_u32(t + M::course), 0u);
}

TEST_F(HuntTaskTest, ModeThreeRouteEndsOneTimeInAThousand) {
    write_s32(t + T::status, 2);
    const uint32_t r = course(0, {{0.0f, 0.0f}});
    write_u32(t + T::route, r);
    struct Case {
        uint32_t mode;
        int32_t random;
        uint32_t done;
    } cases[] = {{3, 2000, 1}, {3, 1001, 0}, {0, 2000, 0}, {3, 0, 1}};
    for (const Case& k : cases) {
        write_u32(r + PathRec::mode, k.mode);
        random = k.random;
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801529D4, {t}), k.done) << k.mode << " " << k.random;
    }
    write_s32(t + T::status, 13);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801529D4, {t}), 1u);
}

} // namespace
