#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "mission_world.h"
#include "records/mission.h"
#include "records/ingame.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t script = 0x80488000;
constexpr uint32_t timer = 0x801BFAA0;
uint32_t g_idle;

uint32_t a(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
void message(uint8_t*, CpuContext* ctx) {
    mission_test::current().record("msg " + std::to_string(a(ctx, 0)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0xFFFFFFFF);
}
void idle(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, g_idle); }
void cancel(uint8_t*, CpuContext* ctx) { mission_test::current().record(text("cancel", {a(ctx, 0)})); }
void clear(uint8_t*, CpuContext*) { mission_test::current().record("clear"); }
void objective(uint8_t*, CpuContext* ctx) {
    mission_test::current().record("objective " + std::to_string(a(ctx, 1)) + text("", {a(ctx, 2)}));
}
void show(uint8_t*, CpuContext* ctx) { mission_test::current().record("show " + std::to_string(a(ctx, 1))); }
void hide(uint8_t*, CpuContext* ctx) { mission_test::current().record("hide " + std::to_string(a(ctx, 1))); }
void win(uint8_t*, CpuContext* ctx) {
    char b[64];
    std::snprintf(b, sizeof b, "win %u %g", a(ctx, 1), vesk::get_f32(ctx, 12));
    mission_test::current().record(b);
}
void lose(uint8_t*, CpuContext* ctx) {
    char b[64];
    std::snprintf(b, sizeof b, "lose %u %g", a(ctx, 1), vesk::get_f32(ctx, 12));
    mission_test::current().record(b);
}

class Section4Test : public mission_test::InterfaceWorld {
public:
    Section4Test() {
        g_idle = 0;
        for (uint32_t k = 0x801FD160; k <= 0x801FD19C; k += 4) write_f32(k, 1.0f);
        write_f32(0x801FD160, 100.0f);  // first reminder
        write_f32(0x801FD164, 100.0f);  // reminders
        write_f32(0x801FD168, 0.75f);   // clock tick
        write_f32(0x801FD178, 5.0f);    // pause
        write_f32(0x801FD180, 0.5f);    // radius scale
        write_f32(0x801FD188, 400.0f);  // near target A (squared)
        write_f32(0x801FD18C, 3.0f);    // win delay
        write_f32(0x801FD190, 1000.0f); // failure time
        write_f32(0x801FD194, 200.0f);  // clock limit
        write_f32(0x801FD198, 4.0f);
        write_f32(0x801FD19C, 6.0f);
        write_f32(0x801FD218, 10.0f); // course radius
        player = make_obj({.slot = 1, .serial = 2, .x = -500.0f, .z = -500.0f});
        car = make_obj({.slot = 2, .serial = 3, .x = 900.0f, .z = 900.0f});
        write_u16(car + GameObj::label, 70);
        ta = make_obj({.slot = 3, .serial = 4, .kind = 3, .x = 2000.0f, .z = 0.0f});
        write_u16(ta + GameObj::label, 60);
        tb = make_obj({.slot = 4, .serial = 5, .kind = 3, .x = 2100.0f, .z = 0.0f});
        write_u16(tb + GameObj::label, 69);
        write_u32(ObjPool::player, player);
        make_path(1, {{0.0f, 0.0f}, {100.0f, 0.0f}, {200.0f, 0.0f}});
        make_path(2, {{200.0f, 0.0f}, {300.0f, 0.0f}});
        make_path(3, {{300.0f, 0.0f}, {400.0f, 0.0f}, {500.0f, 0.0f}});
        make_path(4, {{1000.0f, 0.0f}, {1100.0f, 0.0f}});
        set_args({script});
        call(ovl3_func_801FE0A4);
    }
    // The player drives the object o, placed at (x, z).
    void drive(uint32_t o, float x, float z) {
        write_u32(ObjPool::player, o);
        write_f32(o + GameObj::position, x);
        write_f32(o + GameObj::position + 8, z);
    }
    std::vector<std::string> frame(float t) {
        write_f32(LevelTimer::game_time, t);
        set_args({script});
        call(ovl3_func_801FD25C);
        return take_calls();
    }
    uint32_t field(uint32_t off) { return read_u32(script + off); }
    // Through the start in the right vehicle.
    void start_in_the_car() {
        frame(1.0f);
        drive(car, 0.0f, 0.0f);
        frame(2.0f);
        ASSERT_EQ(field(0x50), 1u);
    }
    uint32_t player, car, ta, tb;
    ScopedFunctionReplacement f1{ovl1_func_801695D0, message}, f2{ovl1_func_801695B0, idle},
        f3{ovl1_func_80169584, cancel}, f4{ovl1_func_80161090, clear}, f5{ovl1_func_8016103C, objective},
        f6{ovl1_func_80163B0C, show}, f7{ovl1_func_80163DE4, hide}, f8{ovl1_func_80131EC8, win},
        f9{ovl1_func_80131EF8, lose};
};

TEST_F(Section4Test, TheFirstFrameSetsUpTheMission) {
    const auto calls = frame(1.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"msg 530", "clear", "objective 348 ffffff", "objective 350 ffffff"}));
    EXPECT_EQ(field(0xD8), handle(car));
    EXPECT_EQ(field(0xDC), handle(ta));
    EXPECT_EQ(field(0xE0), handle(tb));
    EXPECT_EQ(field(0xF4), routes[1]);
    EXPECT_EQ(field(0x100), routes[4]);
    EXPECT_F32_BITS(read_f32(script + 0xBC), 1.0f + 100.0f);
    EXPECT_F32_BITS(read_f32(script + 0xC0), 10.0f);
    EXPECT_EQ(field(0x118), 0xFFFFFFFFu);
}

TEST_F(Section4Test, TheStartInTheWrongVehicle) {
    frame(1.0f);
    drive(player, 3.0f, 4.0f);
    auto calls = frame(2.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel ffffffff", "msg 544", "show 0", "show 2", "show 1", "show 7",
                                              "show 3"}));
    EXPECT_EQ(read_u32(timer + 0x20), 300u);
    EXPECT_EQ(read_u32(timer + 0x24), 240u);
    EXPECT_EQ(read_u32(timer + 0x2C), 1u);
    EXPECT_EQ(read_u32(timer + 0x30), 1u);
    EXPECT_F32_BITS(read_f32(timer + 0x18), 0.75f);
    EXPECT_EQ(field(0x50), 1u);
    EXPECT_EQ(field(0x38), 1u);
    // Route 1 waits for the label-70 vehicle.
    drive(player, 150.0f, 0.0f);
    frame(3.0f);
    EXPECT_EQ(field(0x128), 0u);
    drive(car, 150.0f, 0.0f);
    frame(4.0f);
    EXPECT_EQ(field(0x128), 1u);
}

TEST_F(Section4Test, RoutesAdvanceAndATwoPointRouteEndsOnItsFirstAdvance) {
    start_in_the_car();
    drive(car, 150.0f, 0.0f);
    frame(3.0f);
    EXPECT_EQ(field(0x128), 1u);
    EXPECT_EQ(field(0x54), 0u); // three points: finished on reaching the last
    drive(car, 250.0f, 0.0f);
    frame(3.5f);
    EXPECT_EQ(field(0x54), 1u);
    EXPECT_EQ(field(0x128), 0u);
    EXPECT_EQ(field(0x58), 0u); // equally far from both points of route 2
    // Route 2 has two points: its first advance finishes it.
    drive(car, 260.0f, 0.0f);
    const auto next = frame(4.0f);
    EXPECT_EQ(field(0x58), 1u);
    EXPECT_TRUE(has(next, "msg 533"));
    EXPECT_EQ(field(0x128), 0u);
}

TEST_F(Section4Test, AfterThePauseTheCourseRadiusIsScaledOnce) {
    start_in_the_car();
    for (uint32_t f : {0x54u, 0x58u, 0x70u}) write_u32(script + f, 1);
    write_f32(script + 0xC4, 10.0f);
    frame(9.0f);
    EXPECT_F32_BITS(read_f32(script + 0xC0), 10.0f);
    const auto calls = frame(11.0f);
    EXPECT_TRUE(has(calls, "msg 534"));
    EXPECT_TRUE(has(calls, "msg 536"));
    EXPECT_F32_BITS(read_f32(script + 0xC0), 10.0f * 0.5f);
    frame(12.0f);
    frame(13.0f);
    EXPECT_F32_BITS(read_f32(script + 0xC0), 5.0f);
}

TEST_F(Section4Test, FiveWarningsLoseOnceTheBoxIsIdle) {
    start_in_the_car();
    drive(car, 50.0f, 500.0f); // off the course
    int warnings = 0;
    for (int i = 0; i < 5; ++i) {
        const auto calls = frame(10.0f + 2.0f * i);
        warnings += has(calls, "msg 532");
    }
    EXPECT_EQ(warnings, 5);
    // The fifth warning starts the failure path on the same frame.
    EXPECT_EQ(field(0x74), 1u);
    EXPECT_EQ(field(0x124), 0u);
    EXPECT_F32_BITS(read_f32(script + 0xBC), 1000.0f);
    auto calls = frame(30.0f);
    EXPECT_FALSE(has(calls, "lose 245 36"));
    g_idle = 1;
    calls = frame(31.0f);
    EXPECT_TRUE(has(calls, "lose 245 37"));
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_FALSE(has(frame(32.0f), "lose 245 38")); // reported once
}

TEST_F(Section4Test, WarningsShowTheRedObjective) {
    start_in_the_car();
    write_u32(script + 0x124, 5);
    const auto calls = frame(3.0f);
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"clear", "objective 349 ff0000", "msg 545"}));
}

TEST_F(Section4Test, AClockOverrunLosesUnlessTheClockStopped) {
    start_in_the_car();
    write_u32(timer + 0x1C, 201);
    auto calls = frame(5.0f);
    EXPECT_TRUE(has(calls, "lose 245 9"));
    EXPECT_EQ(field(0x74), 1u);
    EXPECT_FALSE(has(frame(6.0f), "lose 245 10"));
}

TEST_F(Section4Test, TheClockStopsAtTheEndOfRouteFour) {
    start_in_the_car();
    drive(car, 1000.0f, 0.0f);
    frame(3.0f); // route 4 begun
    EXPECT_EQ(field(0x5C), 1u);
    drive(car, 1060.0f, 0.0f);
    const auto calls = frame(4.0f);
    EXPECT_EQ(field(0x48), 1u);
    EXPECT_EQ(read_u32(timer + 0x2C), 0u);
    EXPECT_TRUE(has(calls, "msg 538"));
    EXPECT_EQ(read_u16(ta + GameObj::objective_value), 0x77u);
    EXPECT_EQ(read_u32(ObjPool::objectives), ta);
    // The frozen clock never overruns: the counter no longer ticks.
    write_u32(timer + 0x1C, 150);
    EXPECT_FALSE(has(frame(5.0f), "lose 245 9"));
}

TEST_F(Section4Test, OneTargetLostMarksTheOtherAndBothGoneWin) {
    start_in_the_car();
    write_u32(node(ta) + SceneNode::flags, SceneNode::flag_destroyed);
    auto calls = frame(3.0f);
    EXPECT_TRUE(has(calls, "msg 541"));
    EXPECT_EQ(read_u16(tb + GameObj::objective_value), 0x71u);
    EXPECT_EQ(field(0x4C), 1u);
    write_u32(node(tb) + SceneNode::flags, SceneNode::flag_destroyed);
    calls = frame(4.0f);
    EXPECT_TRUE(has(calls, "msg 543"));
    EXPECT_FALSE(has(calls, "win 246 7"));
    g_idle = 1;
    calls = frame(5.0f);
    EXPECT_TRUE(has(calls, "win 246 8"));
    // The clock runs on, but its overrun after the win was met loses nothing.
    write_u32(timer + 0x1C, 201);
    EXPECT_FALSE(has(frame(6.0f), "lose 245 10"));
    EXPECT_EQ(field(0x74), 0u);
}

TEST_F(Section4Test, RouteFourBegunDuringRouteThreeNeverReadsPastItsPoints) {
    start_in_the_car();
    for (uint32_t f : {0x54u, 0x58u}) write_u32(script + f, 1);
    write_u32(script + 0x128, 1);
    drive(car, 1000.0f, 0.0f);
    frame(3.0f); // route 4 begun: the index is 0 again
    drive(car, 1090.0f, 0.0f);
    frame(4.0f); // route 4 finished at index 1, route 3 stepped on index 1 (not past)
    write_u32(script + 0x128, 2); // the shared index at route 3's last point
    write_u32(script + 0x70, 0);
    frame(5.0f);
    EXPECT_EQ(field(0x70), 1u); // counted as finished
}

TEST_F(Section4Test, AMissingRouteIsNeverReachedNorAdvanced) {
    routes.erase(1);
    routes.erase(4);
    frame(1.0f);
    drive(car, 0.0f, 0.0f);
    frame(2.0f);
    EXPECT_EQ(field(0x50), 0u);
    drive(car, 1000.0f, 0.0f);
    frame(3.0f);
    EXPECT_EQ(field(0x5C), 0u);
    write_u32(script + 0x50, 1);
    frame(4.0f);
    EXPECT_EQ(field(0x54), 0u);
}

} // namespace
