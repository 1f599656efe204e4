#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using T = UnitTask;
using M = MoveTask;
using F = FollowTask;
using FO = FollowObjectTask;

namespace {

class FollowTaskTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        floats(0x801171D4, {49.0f, 3.5f, 0.75f}); // approach reach (squared), point reach, turn gain
        write_f32(0x801173A0, 2.0f);               // approach hold
        map(0x801521F8, ovl1_func_801521F8);
        map(0x80151878, ovl1_func_80151878);
        set_slot(FO::follow_vtable, 13, 0x801521F8);
        set_slot(FO::approach_vtable, 13, 0x80151878);
        fake(ovl1_func_801572E4, "steer", 3);
        fake(func_80031750, "normalise", 2);
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {F::size});
        place(target, {0.0f, 0.0f, 20.0f});
    }
    uint32_t check() {
        take_trace();
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80151354, {t});
    }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    uint32_t t = 0;
};

TEST_F(FollowTaskTest, FollowSquaresItsReachAndApproachUsesItAsStored) {
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80151B28, {t, u, target, 0x40400000u}), t); // 3
    EXPECT_EQ(read_u32(t + T::vtable), FO::follow_vtable);
    EXPECT_F32_BITS(read_f32(t + F::radius2), 9.0f);
    EXPECT_EQ(read_u32(t + T::target), (6u << 9) | 2u);
    EXPECT_EQ(read_u32(t + M::own_course), 1u);
    EXPECT_F32_BITS(read_f32(t + M::destination + 8), 20.0f);
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801516A8, {t, u, target}), t);
    EXPECT_EQ(read_u32(t + T::vtable), FO::approach_vtable);
    EXPECT_F32_BITS(read_f32(t + F::radius2), 49.0f);
    EXPECT_F32_BITS(read_f32(t + T::reach), 3.5f);
    EXPECT_F32_BITS(read_f32(t + T::turn_gain), 0.75f);
}

TEST_F(FollowTaskTest, WithoutObjectTheTaskFinishes) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80151B28, {t, u, 0u, 0x40400000u});
    EXPECT_EQ(request(), T::finished);
    EXPECT_F32_BITS(read_f32(t + M::destination + 8), 0.0f); // the course ends at the unit
}

TEST_F(FollowTaskTest, PlainFollowWaitsWithinReachAndKeepsTheFirstArrival) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80151B28, {t, u, target, 0x40A00000u}); // reach 5
    place(u, {0.0f, 0.0f, 10.0f});
    EXPECT_EQ(check(), 1u);
    EXPECT_F32_BITS(read_f32(t + FO::distance2), 100.0f);
    EXPECT_EQ(read_u32(t + F::inside), 0u);
    place(u, {0.0f, 0.0f, 16.0f});
    EXPECT_EQ(check(), 0u); // no course following, no controls
    EXPECT_EQ(read_u32(t + F::inside), 1u);
    EXPECT_F32_BITS(read_f32(t + F::inside_since), 100.0f);
    EXPECT_EQ(read_u32(t + T::nearest), 0u);
    set_time(104.0f);
    place(u, {0.0f, 0.0f, 10.0f});
    EXPECT_EQ(check(), 1u); // out of reach: the course again
    EXPECT_EQ(read_u32(t + T::ignore), target);
    place(u, {0.0f, 0.0f, 17.0f});
    EXPECT_EQ(check(), 0u);
    EXPECT_F32_BITS(read_f32(t + F::inside_since), 100.0f);
}

TEST_F(FollowTaskTest, VanishedObjectFinishes) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80151B28, {t, u, target, 0x40A00000u});
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(request(), T::finished);
}

TEST_F(FollowTaskTest, ApproachEndsAfterTheHoldTestedOnlyWithinReach) {
    vesk::gc::call(rdram, &ctx, ovl1_func_801516A8, {t, u, target}); // reach 7
    place(u, {0.0f, 0.0f, 15.0f});
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(calls_of("steer"), 1);
    EXPECT_EQ(request(), 1);
    set_time(102.0f); // not past 100 + 2
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(request(), 1);
    set_time(103.0f);
    place(u, {0.0f, 0.0f, 0.0f}); // pushed out of reach: the end is not tested
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(request(), 1);
    place(u, {0.0f, 0.0f, 15.0f});
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(request(), T::finished);
}

TEST_F(FollowTaskTest, ApproachTurnsAlongTheOffsetFromTheNodePosition) {
    vesk::gc::call(rdram, &ctx, ovl1_func_801516A8, {t, u, target});
    place(u, {1.0f, 2.0f, 15.0f});
    check();
    ASSERT_EQ(calls_of("steer"), 1);
    // The vector handed to the steering is the object less the node's position.
    const auto lines = trace_of({"normalise"});
    ASSERT_EQ(lines.size(), 1u);
    const uint32_t v = static_cast<uint32_t>(std::stoul(lines[0].substr(lines[0].rfind(' ') + 1), nullptr, 16));
    EXPECT_F32_BITS(read_f32(v), -1.0f);
    EXPECT_F32_BITS(read_f32(v + 4), -2.0f);
    EXPECT_F32_BITS(read_f32(v + 8), 5.0f);
}

TEST_F(FollowTaskTest, ReaderFieldOrder) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80151B28, {t, u, target, 0x40A00000u});
    use_stream();
    stream.f(4.0f).u32(ai_test::ScriptedStream::flag, 1).f(7.5f).ref(0x11);
    stream.fail_at = 3;
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80151204, {t, ai_test::ScriptedStream::address}), 0u);
    EXPECT_F32_BITS(read_f32(t + F::radius2), 4.0f);
    EXPECT_EQ(read_u32(t + F::inside), 1u);
    EXPECT_F32_BITS(read_f32(t + F::inside_since), 7.5f);
}

} // namespace
