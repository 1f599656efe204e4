#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using T = UnitTask;
using M = MoveTask;
using S = SeekCandidateTask;

namespace {

class SeekTaskTest : public ai_test::TaskHarness {
protected:
    static constexpr uint32_t list = 0x804E8000;
    void SetUp() override {
        set_time(100.0f, 0.5f);
        // First pick and re-pick radii, crowding 36, steer within 4 .. 100, slow below 1, forward x3.
        floats(0x80117100, {1.0e6f, 1.0e6f, 36.0f, 4.0f, 1.0f, 100.0f, 3.0f});
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_8018CA18, "upkeep", 1, {}, 1);
        fake(ovl1_func_801572E4, "steer", 3);
        a = object(3, 7, {0.0f, 10.0f, 3.0f}); // near in x/z, far in 3-D
        b = object(4, 8, {0.0f, 0.0f, 5.0f});
        candidates({target, a, b});
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {S::size});
    }
    void candidates(std::initializer_list<uint32_t> os) {
        uint32_t p = list;
        for (uint32_t o : os) write_u32(p, o), p += 4;
        write_u32(S::candidates_begin, list);
        write_u32(S::candidates_end, p);
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    uint32_t check() {
        take_trace();
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8015054C, {t});
    }
    std::vector<std::string> voices() { return trace_of({"voice"}); }
    int steers() { return static_cast<int>(trace_of({"steer"}).size()); }
    static bool says(const std::string& line, const char* code) {
        const std::string tail = std::string(" ") + code + " 0";
        return line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    void at_route_end() {
        write_u32(t + T::route, course(0, {{0.0f, 0.0f}}));
        write_u32(t + T::point, 0);
    }
    uint32_t t = 0, a = 0, b = 0;
};

TEST_F(SeekTaskTest, NearestFreeCandidateByThreeDimensionalDistance) {
    write_u32(b + S::busy, 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80150420, {t, u}), t);
    EXPECT_EQ(read_u32(t + T::target), handle(3)); // a: 109 in 3-D, the target 400
    ASSERT_EQ(voices().size(), 1u);
    EXPECT_TRUE(says(voices()[0], "f"));
    EXPECT_EQ(read_u32(t + S::chosen), 0u);
}

TEST_F(SeekTaskTest, BusyCandidateIsReplacedByTheNearestFreeOne) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80150420, {t, u});
    EXPECT_EQ(read_u32(t + T::target), handle(4)); // b: 25 < a: 109 < target: 400
    write_u32(b + S::busy, 1);
    write_s32(t + T::status, 2);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(read_u32(t + T::target), handle(3)); // a: 109 beats the target's 400
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + T::status)), 1);
    EXPECT_EQ(request(), 1);
    EXPECT_F32_BITS(read_f32(t + M::destination + 4), 10.0f);
    // None free: the warning of no candidate, finished.
    write_u32(a + S::busy, 1);
    write_u32(target + S::busy, 1);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(request(), T::finished);
    ASSERT_EQ(voices().size(), 1u);
    EXPECT_TRUE(says(voices()[0], "e"));
}

TEST_F(SeekTaskTest, TaskBuiltForOneObjectEndsWhenItIsTaken) {
    vesk::gc::call(rdram, &ctx, ovl1_func_801509EC, {t, u, a});
    EXPECT_EQ(read_u32(t + S::chosen), handle(3));
    write_u32(a + S::busy, 1);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(request(), T::finished);
    EXPECT_EQ(read_u32(t + T::target), handle(3));
}

TEST_F(SeekTaskTest, WarningOncePerOnsetAndNoArrivalWhileItHolds) {
    vesk::gc::call(rdram, &ctx, ovl1_func_801509EC, {t, u, target}); // target at (0, 20)
    const uint32_t other = object(5, 9, {0.0f, 0.0f, 16.0f});
    set_result("nearest", other);
    at_route_end();
    place(u, {0.0f, 0.0f, 19.0f}); // the candidate within reach, slow
    place(other, {0.0f, 0.0f, 17.0f}); // dTN 9, dUT 1 > dUN 4? no: not crowded
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(request(), T::finished);
    write_s32(t + T::request, -1);
    place(u, {0.0f, 0.0f, 15.0f}); // dTN 9 < 36, dUT 25 > dUN 4, dUN < 36
    EXPECT_EQ(check(), 1u);
    ASSERT_EQ(voices().size(), 1u);
    EXPECT_TRUE(says(voices()[0], "1a"));
    EXPECT_EQ(read_u32(t + S::warned), 1u);
    EXPECT_EQ(steers(), 0);
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(voices().size(), 0u); // still holding: no second warning
    EXPECT_EQ(steers(), 0);
    EXPECT_EQ(trace_of({"upkeep"}).size(), 0u);
    place(other, {0.0f, 0.0f, 40.0f}); // gone away: 25 from the candidate, steering again
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(read_u32(t + S::warned), 0u);
    EXPECT_EQ(steers(), 1);
}

TEST_F(SeekTaskTest, SteersDirectlyBetweenTheRadiiAndArrivesOnlyWhenSlowAndTaken) {
    vesk::gc::call(rdram, &ctx, ovl1_func_801509EC, {t, u, target});
    at_route_end();
    struct Case {
        float z, speed;
        uint32_t upkeep;
        uint32_t result;
        int steer;
        int32_t request;
    } cases[] = {
        {9.0f, 0.0f, 1, 1, 0, -1},  // 121: the course
        {10.0f, 0.0f, 1, 1, 0, -1}, // 100: the course
        {11.0f, 0.0f, 1, 0, 1, -1}, // 81: steering
        {18.0f, 0.0f, 1, 0, 1, -1}, // 4: steering
        {19.0f, 0.5f, 1, 0, 0, 13}, // 1, slow, taken
        {19.0f, 1.0f, 1, 0, 1, -1}, // not slow
        {19.0f, 0.5f, 0, 0, 1, -1}, // not taken
    };
    for (const Case& k : cases) {
        write_s32(t + T::request, -1);
        write_u32(t + S::warned, 0);
        place(u, {0.0f, 0.0f, k.z});
        write_f32(u + GameObj::speed, k.speed);
        set_result("upkeep", k.upkeep);
        EXPECT_EQ(check(), k.result) << k.z;
        EXPECT_EQ(steers(), k.steer) << k.z;
        EXPECT_EQ(request(), k.request) << k.z;
        if (k.steer == 1) {
            EXPECT_F32_BITS(read_f32(t + T::lateral_gain), 0.5f);
            EXPECT_F32_BITS(read_f32(t + T::forward_gain), 1.5f);
        }
    }
}

} // namespace
