#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

class TaskEvasionTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        t = task_record();
        set_time(100.0f);
        floats(0x80117908, {-0.5f, 0.5f, 0.9f});
        floats(0x80117934, {0.1f, 2.0f, 10.0f, 3.0f, 1.5f, 4.0f, 0.7f, 5.0f, 0.6f, 6.0f, 7.0f, -0.6f, 2.5f, 0.2f,
                            0.35f, -0.4f});
        set_result("blocked", 1);
    }
    void step() { vesk::gc::call(rdram, &ctx, ovl1_func_80156494, {t}); }
    int32_t state() { return static_cast<int32_t>(read_u32(t + T::evasion)); }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    float deadline() { return read_f32(t + T::deadline); }
    void set_state(int32_t s, float dl) {
        write_u32(t + T::evasion, static_cast<uint32_t>(s));
        write_f32(t + T::deadline, dl);
    }
    void controls(float turn_, float lat, float fwd, int32_t fl) {
        floats(controls_at + 0xC4, {turn_, 0.0f, lat, fwd});
        write_u32(controls_at + 0xD4, static_cast<uint32_t>(fl));
    }
    uint32_t t = 0;
};

TEST_F(TaskEvasionTest, NotBlockedAtTheStartDrivesOnThenRequestsStatusOne) {
    set_result("blocked", 0);
    controls(0.5f, 0.25f, 0.5f, 1);
    step();
    EXPECT_EQ(state(), 6);
    EXPECT_F32_BITS(deadline(), 101.5f);
    EXPECT_F32_BITS(turn(), 0.0f);
    EXPECT_F32_BITS(forward(), 0.1f);
    EXPECT_F32_BITS(lateral(), 0.25f); // state 0 leaves it
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(calls_of("ray"), 0);
    step();
    EXPECT_F32_BITS(forward(), -0.4f);
    EXPECT_F32_BITS(lateral(), 0.0f);
    EXPECT_EQ(request(), -1);
    set_time(101.5f); // not later than the deadline yet
    step();
    EXPECT_EQ(request(), -1);
    set_time(101.75f);
    step();
    EXPECT_EQ(request(), 1);
}

TEST_F(TaskEvasionTest, TheStartPicksTheNearestSide) {
    struct Case {
        const char* name;
        float rays[4];
        float normal_y;
        int32_t state;
    } cases[] = {
        {"no ray below the bound", {10.0f, 10.0f, 11.0f, 100.0f}, 1.0f, 5},
        {"flat: nearest +X", {8.0f, 4.0f, 6.0f, 9.0f}, 1.0f, 2},
        {"equal distances keep the earlier", {8.0f, 4.0f, 4.0f, 4.0f}, 1.0f, 2},
        {"flat: nearest -X", {8.0f, 7.0f, 6.0f, 1.0f}, 1.0f, 4},
        {"slope, obstacle beyond the bound", {100.0f, 5.0f, 100.0f, 100.0f}, 0.8f, 5},
        {"slope, obstacle near", {2.0f, 5.0f, 100.0f, 100.0f}, 0.8f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; ++i) ray_free[i] = c.rays[i];
        normal = {0.0f, c.normal_y, c.normal_y == 1.0f ? 0.0f : 0.6f};
        set_state(0, 0.0f);
        take_trace();
        step();
        EXPECT_EQ(state(), c.state);
        EXPECT_F32_BITS(deadline(), 102.0f);
        const std::string m = hex(node + 0x18);
        EXPECT_EQ(trace_of({"ray"}), (Lines{"ray " + m + " 0", "ray " + m + " 1", "ray " + m + " 2", "ray " + m + " 3"}));
    }
}

TEST_F(TaskEvasionTest, PushesOfStatesOneToFour) {
    struct Case {
        int32_t state;
        float turn_, lat, fwd;
        int32_t fl;
        float late_deadline;
    } cases[] = {
        {1, 0.0f, 0.0f, 0.7f, 1, 104.0f},
        {2, 0.0f, 0.6f, 0.0f, 0, 105.0f},
        {3, 0.0f, 0.0f, -0.4f, 0, 106.0f},
        {4, 0.0f, -0.6f, 0.0f, 0, 107.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        set_state(c.state, 101.0f);
        controls(9.0f, 9.0f, 9.0f, 7);
        set_result("blocked", 1);
        step();
        EXPECT_EQ(state(), c.state);
        EXPECT_F32_BITS(turn(), c.turn_);
        EXPECT_F32_BITS(lateral(), c.lat);
        EXPECT_F32_BITS(forward(), c.fwd);
        EXPECT_EQ(flag(), c.fl);
        // Free again: status 1 requested, controls as they were.
        write_u32(t + T::request, 0xFFFFFFFFu);
        set_result("blocked", 0);
        controls(9.0f, 9.0f, 9.0f, 7);
        step();
        EXPECT_EQ(request(), 1);
        EXPECT_F32_BITS(forward(), 9.0f);
        // Time up: the last resort with this state's own deadline.
        write_u32(t + T::request, 0xFFFFFFFFu);
        set_state(c.state, 99.0f);
        step();
        EXPECT_EQ(state(), 5);
        EXPECT_F32_BITS(deadline(), c.late_deadline);
        EXPECT_EQ(request(), -1);
    }
}

TEST_F(TaskEvasionTest, TheLastResort) {
    // On a slope: turn downhill, drive while the turn is small.
    normal = {0.6f, 0.8f, 0.0f};
    set_state(5, 103.0f);
    controls(0.1f, 0.5f, 0.0f, 1);
    step();
    EXPECT_EQ(trace_of({"unit1.38"}), (Lines{"unit1.38 " + hex(u) + " 3f19999a 0"}));
    EXPECT_F32_BITS(forward(), 0.35f);
    EXPECT_F32_BITS(lateral(), 0.5f);
    EXPECT_EQ(flag(), 0);
    controls(-0.2f, 0.5f, 0.0f, 1); // |turn| not below the bound
    step();
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_EQ(state(), 5);
    // On flat ground: drive on.
    normal = {0.0f, 1.0f, 0.0f};
    step();
    EXPECT_EQ(state(), 6);
    EXPECT_F32_BITS(deadline(), 102.5f);
    // Late, or free: status 1.
    set_state(5, 99.0f);
    step();
    EXPECT_EQ(request(), 1);
    write_u32(t + T::request, 0xFFFFFFFFu);
    set_state(5, 103.0f);
    set_result("blocked", 0);
    step();
    EXPECT_EQ(request(), 1);
}

TEST_F(TaskEvasionTest, PitchEveryCallAndNothingElseFromStateSeven) {
    normal = {0.0f, 0.6f, 0.4f};
    set_state(7, 0.0f);
    controls(1.0f, 2.0f, 3.0f, 1);
    step();
    EXPECT_F32_BITS(pitch(), -0.4f);
    EXPECT_F32_BITS(turn(), 1.0f);
    EXPECT_F32_BITS(lateral(), 2.0f);
    EXPECT_F32_BITS(forward(), 3.0f);
    EXPECT_EQ(flag(), 1);
    EXPECT_EQ(request(), -1);
    EXPECT_EQ(calls_of("blocked"), 0);
    normal = {0.0f, 0.0f, 1.0f}; // steeper than the clamp
    step();
    EXPECT_F32_BITS(pitch(), -0.5f);
}

} // namespace
