#include <cmath>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using Lines = std::vector<std::string>;
using T = UnitTask;
using M = MoveTask;

namespace {

class MoveTaskTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // Reuse within 100 (wide 10000), pick within 1e6, fast above 5, target left 25,
        // leg end 16, pair A far 6.25 near 4, pair B near 1 far 2.25, widen x4.
        floats(0x80117190, {100.0f, 10000.0f});
        floats(0x801171A0, {1.0e6f, 5.0f, 25.0f, 16.0f, 6.25f, 4.0f, 1.0f, 2.25f, 4.0f});
        map(0x80151D78, ovl1_func_80151D78);
        map(0x80151D08, ovl1_func_80151D08);
        map(0x80150E24, ovl1_func_80150E24);
        map(0x80151CB4, ovl1_func_80151CB4);
        for (auto [k, fn] : {std::pair{8u, 0x80151D78u}, {9u, 0x80151D08u}, {10u, 0x80150E24u}, {12u, 0x80151CB4u}})
            set_slot(M::class_vtable, k, fn);
        fake(ovl1_func_801562F4, "brake", 1);
        fake(ovl1_func_801584C0, "stuck", 1);
        fake(ovl1_func_80155A9C, "follow", 1);
        fake(ovl1_func_80156494, "evade", 1);
        fake(ovl1_func_80158608, "replan", 1);
        fake(ovl1_func_801585D0, "unroute", 1);
        fake(ovl1_func_801584B8, "clear_evasion", 1);
        fake(ovl1_func_8015847C, "snapshot", 1, [](uint8_t* r, CpuContext* c) {
            const uint32_t self = c->r[4] & 0xFFFFFFFFu;
            const uint32_t unit = vesk::ld_u32(r, self + T::unit);
            vesk::st_vec3(r, self + T::snapshot, vesk::ld_vec3(r, unit + GameObj::position));
        });
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {M::size});
        for (uint32_t k = 0; k < M::size; k += 4) write_u32(t + k, 0);
    }
    void follow(uint32_t course, uint32_t flag) {
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80152050, {t, u, course, flag}), t);
    }
    // The leg's route with its last point current.
    void at_route_end() {
        const uint32_t r = course(0, {{0.0f, 0.0f}});
        write_u32(t + T::route, r);
        write_u32(t + T::point, 0);
    }
    void enter(int32_t s) {
        write_s32(t + T::status, s);
        vesk::gc::call(rdram, &ctx, ovl1_func_80151D78, {t});
    }
    Lines update(int32_t s) {
        write_s32(t + T::status, s);
        write_s32(t + T::request, -1);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80150E24, {t});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string name = l.substr(0, l.find(' '));
            if (name == "nearest") continue;
            out.push_back(name);
        }
        return out;
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    int32_t index() { return static_cast<int32_t>(read_u32(t + M::index)); }
    float goal_z() { return read_f32(t + T::goal + 8); }
    uint32_t t = 0;
};

TEST_F(MoveTaskTest, FollowConstructorTakesTheLastPointAsDestination) {
    const uint32_t c = course(7, {{1.0f, 2.0f}, {3.0f, 4.0f}});
    follow(c, 1);
    EXPECT_EQ(read_u32(t + T::vtable), M::class_vtable);
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(read_u32(t + M::course), c);
    EXPECT_EQ(read_u32(t + M::own_course), 0u);
    EXPECT_EQ(read_u32(t + M::near_pair), 1u);
    EXPECT_EQ(read_u32(t + M::widen), 0u);
    EXPECT_F32_BITS(read_f32(t + M::destination), 3.0f);
    EXPECT_F32_BITS(read_f32(t + M::destination + 8), 4.0f);
    EXPECT_EQ(read_u32(t + T::handle3), 0u); // the order's path is 0, not this course
}

TEST_F(MoveTaskTest, ThreePointCourseIsReachedPointByPoint) {
    follow(course(1, {{0.0f, 10.0f}, {0.0f, 20.0f}, {0.0f, 30.0f}}), 0); // pair B, widened: far 9
    enter(1);
    EXPECT_EQ(request(), 2);
    EXPECT_EQ(index(), 0); // behind point 0
    EXPECT_F32_BITS(goal_z(), 10.0f);
    at_route_end();
    place(u, {0.0f, 0.0f, 7.0f}); // 9 from the goal: not yet
    EXPECT_EQ(update(2), (Lines{"stuck", "follow"}));
    place(u, {0.0f, 0.0f, 8.0f}); // 4 < 9
    EXPECT_EQ(update(2), Lines{});
    EXPECT_EQ(index(), 1);
    EXPECT_EQ(request(), 2);
    EXPECT_F32_BITS(goal_z(), 20.0f);
    place(u, {0.0f, 0.0f, 19.5f}); // 0.25 < near 1 and not blocked: the stuck clock restarts
    EXPECT_EQ(update(2), (Lines{"blocked", "snapshot"}));
    EXPECT_EQ(index(), 2);
    place(u, {0.0f, 0.0f, 29.0f});
    update(2);
    EXPECT_EQ(request(), T::finished);
}

TEST_F(MoveTaskTest, ArrivalRadiiByPairAndWidening) {
    struct Case {
        uint32_t pair, widen;
        float x; // distance from the goal
        bool reached;
    } cases[] = {
        {1, 0, 2.4f, true}, {1, 0, 2.5f, false}, {1, 1, 4.9f, true}, {1, 1, 5.0f, false},
        {0, 0, 1.4f, true}, {0, 0, 1.5f, false}, {0, 1, 2.9f, true}, {0, 1, 3.0f, false},
    };
    for (const Case& k : cases) {
        follow(course(1, {{0.0f, 0.0f}, {0.0f, 50.0f}}), 0);
        write_u32(t + M::near_pair, k.pair);
        write_u32(t + M::widen, k.widen);
        write_f32(t + T::goal, 0.0f);
        write_f32(t + T::goal + 8, 0.0f);
        at_route_end();
        place(u, {k.x, 0.0f, 0.0f});
        update(2);
        EXPECT_EQ(index(), k.reached ? 1 : 0) << k.pair << " " << k.widen << " " << k.x;
    }
}

TEST_F(MoveTaskTest, OnePointCourseEndsAtOnceAndALoopStartsAgain) {
    const uint32_t c = course(1, {{0.0f, 0.0f}});
    follow(c, 0);
    enter(1);
    EXPECT_EQ(index(), 0);
    at_route_end();
    update(2);
    EXPECT_EQ(request(), T::finished);
    write_u32(c + PathRec::mode, 2);
    update(2);
    EXPECT_EQ(request(), 2);
    EXPECT_EQ(index(), 0);
    const uint32_t loop = course(2, {{0.0f, 0.0f}, {0.0f, 10.0f}});
    write_u32(loop + PathRec::mode, 2);
    follow(loop, 0);
    write_u32(t + M::index, 1);
    write_f32(t + T::goal + 8, 10.0f);
    place(u, {0.0f, 0.0f, 10.0f});
    at_route_end();
    update(2);
    EXPECT_EQ(index(), 0);
    EXPECT_F32_BITS(goal_z(), 0.0f);
}

TEST_F(MoveTaskTest, CoursePointByTheDotRule) {
    struct Case {
        float x, z;
        int32_t index;
    } cases[] = {{1.0f, 11.0f, 2}, {1.0f, 9.0f, 1}, {0.0f, 10.0f, 2}, {0.0f, -5.0f, 0}, {0.0f, 25.0f, 2}};
    for (const Case& k : cases) {
        follow(course(1, {{0.0f, 0.0f}, {0.0f, 10.0f}, {0.0f, 20.0f}}), 0);
        place(u, {k.x, 0.0f, k.z});
        enter(1);
        EXPECT_EQ(index(), k.index) << k.x << " " << k.z;
    }
}

TEST_F(MoveTaskTest, NoCourseOrNoPointsFinishesAtTheStart) {
    follow(0, 0);
    enter(1);
    EXPECT_EQ(request(), T::finished);
    follow(course(1, {}), 0);
    enter(1);
    EXPECT_EQ(request(), T::finished);
    EXPECT_EQ(calls_of("snapshot"), 0);
}

TEST_F(MoveTaskTest, FastTargetThatLeftIsChasedAtOnce) {
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80150B00, {t, u, target}), t);
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(read_u32(t + M::object), target);
    const uint32_t first = read_u32(t + M::course);
    place(target, {0.0f, 0.0f, 26.0f}); // 36 from the destination
    write_f32(target + GameObj::speed, 5.5f);
    write_u32(t + T::route, 0);
    EXPECT_EQ(update(2), Lines{"snapshot"});
    EXPECT_EQ(request(), 2);
    EXPECT_NE(read_u32(t + M::course), first);
    EXPECT_F32_BITS(read_f32(t + M::destination + 8), 26.0f);
    // Slow, it is not chased while the leg's route runs.
    place(target, {0.0f, 0.0f, 40.0f});
    write_f32(target + GameObj::speed, 5.0f);
    write_f32(t + T::goal + 8, 30.0f);
    EXPECT_EQ(update(2), (Lines{"stuck", "follow"}));
    // ... but at the end of the route, near its goal, with the target out of range.
    at_route_end();
    place(u, {0.0f, 0.0f, 27.0f});
    EXPECT_EQ(update(2), Lines{"snapshot"});
    EXPECT_F32_BITS(read_f32(t + M::destination + 8), 40.0f);
    EXPECT_EQ(read_u32(t + T::route), 0u);
}

TEST_F(MoveTaskTest, VanishedTargetFinishesAndClearsTheHandle) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80150B00, {t, u, target});
    write_u32(target + GameObj::serial, 9);
    update(2);
    EXPECT_EQ(request(), T::finished);
    EXPECT_EQ(read_u32(t + T::target), 0u);
}

TEST_F(MoveTaskTest, RegisteredCourseReusedWithinTheRadius) {
    // Target at (0, 20): a course without points, one ending 200 away, two ending 50 away.
    course(4, {});
    course(1, {{0.0f, 0.0f}, {0.0f, 34.1421356f}});
    const uint32_t a = course(2, {{5.0f, 0.0f}, {5.0f, 25.0f}});
    course(3, {{0.0f, 0.0f}, {-5.0f, 15.0f}});
    floats(0x80117190, {40.0f, 100.0f});
    const size_t registered = courses().size();
    write_u8(class_record(2) + ObjClassInfo::category, 0x16);
    vesk::gc::call(rdram, &ctx, ovl1_func_80150B00, {t, u, target});
    EXPECT_EQ(read_u32(t + M::course), a); // the first of the two equal ones
    EXPECT_EQ(read_u32(t + M::own_course), 1u);
    EXPECT_EQ(courses().size(), registered); // nothing made
    // An ordinary target searches within 40 only: a new course.
    write_u8(class_record(2) + ObjClassInfo::category, 0x15);
    vesk::gc::call(rdram, &ctx, ovl1_func_80150B00, {t, u, target});
    const uint32_t made = read_u32(t + M::course);
    EXPECT_EQ(courses().size(), registered + 1);
    EXPECT_EQ(courses().back(), made);
    EXPECT_F32_BITS(read_f32(read_u32(made + PathRec::points) + 12), 20.0f);
}

TEST_F(MoveTaskTest, NoTargetFinishesWithoutCourse) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80150B00, {t, u, 0u});
    EXPECT_EQ(request(), T::finished);
    EXPECT_EQ(read_u32(t + M::course), 0u);
}

TEST_F(MoveTaskTest, CheckAnsweringZeroSkipsTheTargetCheck) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80150B00, {t, u, target});
    set_slot(M::class_vtable, 12, fake_at("check", 1, {}, 0));
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(update(2), Lines{"check"});
    EXPECT_EQ(request(), -1);
    EXPECT_NE(read_u32(t + T::target), 0u);
}

TEST_F(MoveTaskTest, LeaveClearsTwoControlWordsAndTheRoute) {
    follow(course(1, {{0.0f, 0.0f}}), 0);
    write_u32(controls_at + 0xCC, 0x3F800000u);
    write_u32(controls_at + 0xD4, 1);
    write_s32(t + T::status, 2);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80151D08, {t});
    EXPECT_EQ(read_u32(controls_at + 0xCC), 0u);
    EXPECT_EQ(read_u32(controls_at + 0xD4), 0u);
    EXPECT_EQ(calls_of("unroute"), 1);
}

TEST_F(MoveTaskTest, ReaderStopsAtTheFirstFailure) {
    use_stream();
    stream.ref(0x11).u32(ai_test::ScriptedStream::int32, 2).u32(ai_test::ScriptedStream::flag, 1);
    stream.u32(ai_test::ScriptedStream::flag, 1).v3(1.0f, 2.0f, 3.0f);
    stream.fail_at = 3;
    write_u32(t + M::near_pair, 7);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80151E4C, {t, ai_test::ScriptedStream::address}), 0u);
    EXPECT_EQ(index(), 2);
    EXPECT_EQ(read_u32(t + M::own_course), 1u);
    EXPECT_EQ(read_u32(t + M::near_pair), 7u);
}

} // namespace
