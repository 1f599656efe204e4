#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using S = ScrapCollector;

namespace {

class CollectorUnstickTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // Pitch limits, probe forward and time, ray limit, flat y, far obstacle, drive-out
        // time, escape inputs, turn time, escape left, turn tolerance, turning forward, drive forward.
        floats(0x801174D0, {-0.5f, 0.5f});
        floats(0x801174F4, {0.1f, 2.0f, 10.0f, 0.9f, 3.0f, 1.5f, 0.7f, 0.6f, 4.0f, -0.6f, 0.2f, 0.35f, -0.4f});
        c = 0x804F3000;
        for (uint32_t k = 0; k < S::size; k += 4) write_u32(c + k, 0);
        write_u32(c + S::unit, u);
        write_u32(c + S::request, 8);
        set_result("blocked", 1);
    }
    void step() { vesk::gc::call(rdram, &ctx, ovl1_func_801537A4, {c}); }
    int32_t sub() { return static_cast<int32_t>(read_u32(c + S::substate)); }
    int32_t request() { return static_cast<int32_t>(read_u32(c + S::request)); }
    void set_sub(int32_t s, float deadline) {
        write_u32(c + S::substate, static_cast<uint32_t>(s));
        write_f32(c + S::deadline, deadline);
    }
    void controls(float t, float l, float fw, int32_t fl) {
        floats(controls_at + 0xC4, {t, 0.0f, l, fw});
        write_u32(controls_at + 0xD4, static_cast<uint32_t>(fl));
    }
    uint32_t c = 0;
};

TEST_F(CollectorUnstickTest, AFreeUnitDrivesOutThenGoesBackToTheSearch) {
    set_result("blocked", 0);
    step();
    EXPECT_EQ(sub(), 6);
    EXPECT_F32_BITS(read_f32(c + S::deadline), 101.5f);
    EXPECT_F32_BITS(forward(), 0.1f);
    EXPECT_EQ(calls_of("ray"), 0);
    controls(1.0f, 1.0f, 1.0f, 0);
    step();
    EXPECT_F32_BITS(forward(), -0.4f);
    EXPECT_EQ(flag(), 1);
    EXPECT_F32_BITS(turn(), 0.0f);
    EXPECT_F32_BITS(lateral(), 0.0f);
    EXPECT_EQ(request(), 8);
    set_time(101.6f);
    step();
    EXPECT_EQ(request(), 0);
}

TEST_F(CollectorUnstickTest, TheProbePicksADirection) {
    struct Case {
        const char* name;
        float rays[4];
        float normal_y;
        int32_t sub;
    } cases[] = {
        {"every ray at the limit", {10.0f, 10.0f, 10.0f, 10.0f}, 1.0f, 5},
        {"flat: the nearest however far", {9.5f, 9.9f, 9.7f, 9.6f}, 1.0f, 1},
        {"ties keep the earlier", {8.0f, 3.0f, 3.0f, 9.0f}, 1.0f, 2},
        {"steep, the nearest beyond the far bound", {9.0f, 8.0f, 4.0f, 9.0f}, 0.8f, 5},
        {"steep, the nearest close", {9.0f, 8.0f, 9.0f, 2.0f}, 0.8f, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int i = 0; i < 4; ++i) ray_free[i] = k.rays[i];
        normal = {0.0f, k.normal_y, k.normal_y == 1.0f ? 0.0f : 0.6f};
        set_sub(0, 0.0f);
        take_trace();
        step();
        EXPECT_EQ(sub(), k.sub);
        EXPECT_F32_BITS(read_f32(c + S::deadline), 102.0f);
        const std::string m = hex(node + 0x18);
        EXPECT_EQ(trace_of({"ray"}), (Lines{"ray " + m + " 0", "ray " + m + " 1", "ray " + m + " 2", "ray " + m + " 3"}));
    }
}

TEST_F(CollectorUnstickTest, EscapesAndTheirDeadline) {
    struct Case {
        int32_t sub;
        float t, l, fw;
        int32_t fl;
    } cases[] = {{1, 0.0f, 0.0f, 0.7f, 1}, {2, 0.0f, 0.6f, 0.0f, 0}, {3, 0.0f, 0.0f, -0.4f, 1}, {4, 0.0f, -0.6f, 0.0f, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sub);
        set_sub(k.sub, 101.0f);
        controls(9.0f, 9.0f, 9.0f, 7);
        set_result("blocked", 1);
        step();
        EXPECT_F32_BITS(turn(), k.t);
        EXPECT_F32_BITS(lateral(), k.l);
        EXPECT_F32_BITS(forward(), k.fw);
        EXPECT_EQ(flag(), k.fl);
        set_result("blocked", 0);
        step();
        EXPECT_EQ(request(), 0);
        write_u32(c + S::request, 8);
        // At the deadline: the downhill turn for its own time, not the search.
        set_sub(k.sub, 99.0f);
        step();
        EXPECT_EQ(sub(), 5);
        EXPECT_F32_BITS(read_f32(c + S::deadline), 104.0f);
        EXPECT_EQ(request(), 8);
    }
}

TEST_F(CollectorUnstickTest, TurnDownhill) {
    normal = {0.6f, 0.8f, 0.0f};
    set_sub(5, 103.0f);
    controls(0.1f, 0.5f, 0.0f, 1);
    step();
    EXPECT_EQ(trace_of({"unit1.38"}), (Lines{"unit1.38 " + hex(u) + " 3f19999a 0"}));
    EXPECT_F32_BITS(forward(), 0.35f);
    EXPECT_EQ(flag(), 0);
    controls(0.2f, 0.5f, 0.0f, 1); // not below the tolerance
    step();
    EXPECT_F32_BITS(forward(), 0.0f);
    set_result("blocked", 0);
    step();
    EXPECT_EQ(request(), 0);
    write_u32(c + S::request, 8);
    set_result("blocked", 1);
    set_sub(5, 99.0f);
    step();
    EXPECT_EQ(request(), 0);
}

TEST_F(CollectorUnstickTest, PitchInEverySubState) {
    normal = {0.0f, 0.6f, 0.4f};
    for (int32_t s : {0, 1, 5, 6, 7, -1}) {
        SCOPED_TRACE(s);
        write_f32(controls_at + 0xC8, 9.0f);
        set_sub(s, 200.0f);
        step();
        EXPECT_F32_BITS(pitch(), -0.4f);
    }
    normal = {0.0f, 0.0f, 1.0f};
    set_sub(9, 0.0f);
    controls(1.0f, 2.0f, 3.0f, 1);
    step();
    EXPECT_F32_BITS(pitch(), -0.5f);
    EXPECT_F32_BITS(forward(), 3.0f);
    EXPECT_EQ(request(), 8);
}

} // namespace
