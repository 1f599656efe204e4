#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using T = UnitTask;
using M = MoveTask;
using R = RoamTask;

namespace {

class RoamTaskTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        write_f32(0x801171D0, 4.0f); // goal neighbourhood (squared)
        floats(0x801171A0, {1.0e6f, 5.0f, 25.0f, 16.0f, 6.25f, 4.0f, 1.0f, 2.25f, 4.0f});
        for (auto [a, fn] : {std::pair<uint32_t, TranslatedFunction>{0x80151D78u, ovl1_func_80151D78}, {0x80151D08u, ovl1_func_80151D08},
                             {0x80150E24u, ovl1_func_80150E24}, {0x80151548u, ovl1_func_80151548},
                             {0x80151AF8u, ovl1_func_80151AF8}, {0x801521F0u, ovl1_func_801521F0}})
            map(a, fn);
        for (auto [k, fn] : {std::pair{8u, 0x80151D78u}, {9u, 0x80151D08u}, {10u, 0x80150E24u}, {12u, 0x80151548u},
                             {13u, 0x80151AF8u}, {14u, 0x801521F0u}})
            set_slot(R::class_vtable, k, fn);
        fake(ovl1_func_8015847C, "snapshot", 1);
        fake(ovl1_func_80158608, "replan", 1);
        fake(ovl1_func_801585D0, "unroute", 1);
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {R::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80151A14, {t, u}), t);
    }
    void step() { vesk::gc::call(rdram, &ctx, ovl1_func_801558B0, {t}); }
    uint32_t check() {
        take_trace();
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80151548, {t});
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t status() { return static_cast<int32_t>(read_u32(t + T::status)); }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    uint32_t t = 0;
};

TEST_F(RoamTaskTest, Construction) {
    EXPECT_EQ(read_u32(t + T::vtable), R::class_vtable);
    EXPECT_EQ(status(), 6);
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(read_u32(t + M::near_pair), 1u);
    EXPECT_EQ(read_u32(t + M::course), 0u);
    EXPECT_EQ(read_u32(t + R::seen_route), 0u);
}

TEST_F(RoamTaskTest, PlainRoamEndsOnItsFirstStep) {
    step();
    EXPECT_EQ(status(), 6);
    EXPECT_EQ(request(), T::finished);
    step();
    EXPECT_EQ(status(), T::finished);
}

TEST_F(RoamTaskTest, GivenDestinationMakesACourseAndKeepsTheIndex) {
    set_slot(R::class_vtable, 13, fake_at("next", 2, [](uint8_t* r, CpuContext* c) {
        const uint32_t p = static_cast<uint32_t>(c->r[5]);
        vesk::st_vec3(r, p, {30.0f, 1.0f, 40.0f});
        c->r[2] = 1;
    }));
    write_u32(t + M::index, 3);
    write_f32(t + M::destination, 7.0f);
    write_s32(t + T::status, 6);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(request(), 1);
    const uint32_t c = read_u32(t + M::course);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(read_u32(t + M::own_course), 1u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + M::index)), 3);
    const uint32_t pts = read_u32(c + PathRec::points);
    EXPECT_F32_BITS(read_f32(pts + 8), 30.0f);
    EXPECT_F32_BITS(read_f32(pts + 12), 40.0f);
    EXPECT_F32_BITS(read_f32(t + M::destination), 7.0f); // not consulted, not written
}

TEST_F(RoamTaskTest, RefusedRouteSendsItBackToChoosingInTheSameFrame) {
    const uint32_t accept = fake_at("accept", 1, {}, 0);
    set_slot(R::class_vtable, 14, accept);
    write_s32(t + T::status, 2);
    write_s32(t + T::request, -1);
    write_f32(t + T::goal + 8, 50.0f);
    const uint32_t route = course(0, {{0.0f, 50.0f}});
    write_u32(t + T::route, route);
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(read_u32(t + R::seen_route), route);
    // The same route is not tested again.
    write_s32(t + T::request, -1);
    check();
    EXPECT_EQ(calls_of("accept"), 1);
    EXPECT_EQ(request(), -1);
}

TEST_F(RoamTaskTest, NearTheLegGoalItChoosesAgain) {
    write_s32(t + T::status, 2);
    write_s32(t + T::request, -1);
    write_f32(t + T::goal, 1.0f);
    write_f32(t + T::goal + 8, 1.5f); // 3.25 < 4
    write_f32(t + M::destination, 100.0f);
    write_u32(t + T::nearest, 0x1234);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(read_u32(t + T::nearest), 0u);
    write_s32(t + T::request, -1);
    write_f32(t + T::goal + 8, 2.0f); // 5
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(request(), -1);
}

} // namespace
