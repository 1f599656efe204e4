#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using T = UnitTask;
using M = MoveTask;
using SC = ScatterTask;

namespace {

class ScatterTaskTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        for (uint32_t i = 0; i < 8; ++i) {
            write_f32(SC::table_a + 4 * i, static_cast<float>(i));
            write_f32(SC::table_b + 4 * i, static_cast<float>(10 + i));
        }
        fake(func_800572CC, "random", 0, {}, 11); // 11 mod 8 = 3
        fake(ovl1_func_801B7864, "query", 0, [this](uint8_t* r, CpuContext* c) {
            const uint32_t sp = static_cast<uint32_t>(c->r[29]);
            const int d = static_cast<int>(vesk::bits_to_f32(static_cast<uint32_t>(c->r[7])));
            asked.push_back(d);
            EXPECT_F32_BITS(vesk::bits_to_f32(vesk::ld_u32(r, sp + 0x10)), static_cast<float>(10 + d));
            team_seen = vesk::ld_u32(r, sp + 0x1C);
            param_seen = vesk::ld_u32(r, sp + 0x20);
            x_seen = vesk::bits_to_f32(static_cast<uint32_t>(c->r[4]));
            c->r[2] = 0;
            if (d == answer_for) {
                vesk::st_f32(r, vesk::ld_u32(r, sp + 0x14), 40.0f);
                vesk::st_f32(r, vesk::ld_u32(r, sp + 0x18), 50.0f);
                c->r[2] = 1;
            }
        });
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {SC::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80152FDC, {t, u, target + GameObj::position, 6u}), t);
    }
    std::vector<int> asked;
    int answer_for = -1;
    uint32_t team_seen = 0, param_seen = 0;
    float x_seen = 0.0f;
    uint32_t t = 0;
};

TEST_F(ScatterTaskTest, Construction) {
    EXPECT_EQ(read_u32(t + T::vtable), SC::class_vtable);
    EXPECT_EQ(read_u32(t + SC::param), 6u);
    EXPECT_EQ(read_u32(t + SC::reference), u);
    EXPECT_EQ(read_u32(t + SC::direction), 3u);
    EXPECT_EQ(read_u32(t + M::own_course), 1u);
}

TEST_F(ScatterTaskTest, QueriesFanOutAndLeaveTheIndexAtDPlusFour) {
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80152DDC, {t}), 0u);
    EXPECT_EQ(asked, (std::vector<int>{3, 4, 2, 5, 1, 6, 0, 7}));
    EXPECT_EQ(read_u32(t + SC::direction), 7u);
    EXPECT_EQ(read_u32(t + M::course), 0u); // a course it made is given up
    EXPECT_EQ(team_seen, 1u);
    EXPECT_EQ(param_seen, 6u);
}

TEST_F(ScatterTaskTest, GivenCourseStaysAfterAFailedChoice) {
    const uint32_t given = course(3, {{0.0f, 0.0f}, {5.0f, 5.0f}});
    vesk::gc::call(rdram, &ctx, ovl1_func_80153054, {t, u, given, 6u});
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80152DDC, {t}), 0u);
    EXPECT_EQ(read_u32(t + M::course), given);
}

TEST_F(ScatterTaskTest, FoundPointGivesACourseFromTheReferenceObject) {
    write_u32(t + SC::reference, target);
    place(target, {-3.0f, 0.0f, 8.0f});
    answer_for = 5; // d + 2
    write_u32(t + T::status, 13);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80152DDC, {t}), 1u);
    EXPECT_EQ(asked, (std::vector<int>{3, 4, 2, 5}));
    EXPECT_F32_BITS(x_seen, -3.0f);
    const uint32_t c = read_u32(t + M::course);
    const uint32_t p = read_u32(c + PathRec::points);
    EXPECT_F32_BITS(read_f32(p), -3.0f);
    EXPECT_F32_BITS(read_f32(p + 4), 8.0f);
    EXPECT_F32_BITS(read_f32(p + 8), 40.0f);
    EXPECT_F32_BITS(read_f32(p + 12), 50.0f);
    EXPECT_EQ(read_u32(t + T::status), 1u);
    EXPECT_EQ(read_u32(t + T::request), 1u);
    EXPECT_EQ(read_u32(t + M::own_course), 1u);
}

} // namespace
