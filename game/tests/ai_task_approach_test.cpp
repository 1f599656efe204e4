#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

constexpr uint32_t vtable = 0x80117800;

class TaskApproachTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // Arrived 4 (2 away), wait 2, re-plan beyond 100 (10), route gives way within 50,
        // target may move 25 from the goal, re-plan within 9 of the goal.
        floats(0x801177E8, {4.0f, 2.0f, 100.0f, 50.0f, 25.0f, 9.0f});
        write_f32(0x80117860, 0.5f);
        map(0x801550F4, ovl1_func_801550F4);
        map(0x801550A8, ovl1_func_801550A8);
        map(0x80154D40, ovl1_func_80154D40);
        map(0x8015504C, ovl1_func_8015504C);
        set_slot(vtable, 8, 0x801550F4);
        set_slot(vtable, 9, 0x801550A8);
        set_slot(vtable, 10, 0x80154D40);
        set_slot(vtable, 11, 0x8015504C);
        fake(ovl1_func_801562F4, "brake", 1);
        fake_motion_steps();
        fake(ovl1_func_801577A8, "formation", 1);
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801551B4, {t, u, target}), t);
        take_trace();
    }
    // One update; the lines of the task's own callees.
    Lines update() {
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_801558B0, {t});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string name = l.substr(0, l.find(' '));
            if (name == "nearest" || name == "pick") continue;
            out.push_back(name);
        }
        return out;
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t status() { return static_cast<int32_t>(read_u32(t + T::status)); }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    uint32_t t = 0;
};

TEST_F(TaskApproachTest, Construction) {
    EXPECT_EQ(read_u32(t + T::vtable), vtable);
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(read_u32(t + T::target), (6u << 9) | 2u);
    EXPECT_F32_BITS(read_f32(t + T::offset_x), 0.0f);
    EXPECT_F32_BITS(read_f32(t + T::offset_z), 0.0f);
}

TEST_F(TaskApproachTest, FarTargetRoutesThenApproachesAndActsAfterTheWait) {
    // Target 20 away: the first update enters status 1, which asks for 4.
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(request(), 4);
    // The second update is the first step of status 4: too far, a route.
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(status(), 4);
    EXPECT_EQ(request(), 2);
    EXPECT_F32_BITS(read_f32(t + T::goal + 8), 20.0f);
    EXPECT_EQ(update(), (Lines{"replan", "stuck", "follow"}));
    EXPECT_EQ(status(), 2);
    EXPECT_EQ(update(), (Lines{"stuck", "follow"}));
    // The target moves more than 5 from the goal: the route is planned again.
    place(target, {0.0f, 0.0f, 26.0f});
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 2);
    EXPECT_F32_BITS(read_f32(t + T::goal + 8), 26.0f);
    EXPECT_EQ(update(), (Lines{"unroute", "replan", "stuck", "follow"}));
    // The unit within 3 of the goal while the target is still farther than the route allows.
    place(u, {0.0f, 0.0f, 22.5f});
    floats(t + T::goal, {0.0f, 0.0f, 25.0f});
    place(target, {0.0f, 0.0f, 29.75f});
    EXPECT_EQ(update(), (Lines{"stuck"}));
    EXPECT_EQ(request(), 2);
    EXPECT_F32_BITS(read_f32(t + T::goal + 8), 29.75f);
    // Near the target: the approach.
    place(u, {0.0f, 0.0f, 26.0f});
    EXPECT_EQ(update(), (Lines{"unroute", "replan"}));
    EXPECT_EQ(request(), 4);
    EXPECT_EQ(update(), (Lines{"unroute", "stuck", "formation"})); // leaving the route deletes it
    EXPECT_EQ(status(), 4);
    // Close: wait, braking, then act.
    place(u, {0.0f, 0.0f, 30.0f});
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 6);
    EXPECT_F32_BITS(read_f32(t + T::valueF0), 102.0f);
    EXPECT_EQ(update(), (Lines{"brake"}));
    set_time(102.0f);
    EXPECT_EQ(update(), (Lines{"brake"}));
    EXPECT_EQ(read_u32(controls_at + 0xE4), 0u);
    set_time(102.5f);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(read_u32(controls_at + 0xE4), 1u);
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(status(), 13);
}

TEST_F(TaskApproachTest, ACloseTargetWaitsAtOnce) {
    place(u, {0.0f, 0.0f, 19.0f});
    update();
    update();
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(update(), (Lines{"brake"}));
    EXPECT_EQ(status(), 6);
}

TEST_F(TaskApproachTest, StuckGoesThroughTheEvasionBackToTheApproach) {
    place(u, {0.0f, 0.0f, 12.0f}); // 8 away: approach
    update();
    set_result("stuck", 1);
    EXPECT_EQ(update(), (Lines{"stuck"}));
    EXPECT_EQ(request(), 3);
    set_result("stuck", 0);
    EXPECT_EQ(update(), (Lines{"clear_evasion", "evade"}));
    EXPECT_EQ(status(), 3);
    behave("evade", [this](uint8_t* m, CpuContext*) { st_s32(m, t + T::request, 1); });
    EXPECT_EQ(update(), (Lines{"evade"}));
    EXPECT_EQ(update(), (Lines{"snapshot"})); // leaving 3; entering 1 asks for 4
    EXPECT_EQ(request(), 4);
    EXPECT_EQ(update(), (Lines{"stuck", "formation"}));
    EXPECT_EQ(status(), 4);
}

TEST_F(TaskApproachTest, StatusFiveDoesNothingAndAVanishedTargetFinishes) {
    write_s32(t + T::status, 5);
    write_s32(t + T::request, -1);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(calls_of("nearest"), 1);
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(read_u32(controls_at + 0xE4), 0u);
}

TEST_F(TaskApproachTest, DeletionLeavesTheStatusFirst) {
    struct Case {
        int32_t status;
        Lines calls;
    } cases[] = {{2, {"unroute"}}, {3, {"snapshot"}}, {4, {}}};
    auto names = [](const Lines& l) {
        Lines out;
        for (const std::string& s : l) out.push_back(s.substr(0, s.find(' ')));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        vesk::gc::call(rdram, &ctx, ovl1_func_801551B4, {x, u, target});
        write_s32(x + T::status, c.status);
        write_u32(u + GameObj::target, 0x99);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80155164, {x, 1u});
        EXPECT_EQ(names(trace_of({"unroute", "snapshot"})), c.calls);
        EXPECT_EQ(read_u32(x + T::status), 13u);
        EXPECT_EQ(read_u32(u + GameObj::target), 0u);
        EXPECT_TRUE(freed(x));
    }
}

TEST_F(TaskApproachTest, TheSteeringStepFlagsOnlyAnExactForward) {
    fake(ovl1_func_80155D2C, "routesteer", 1);
    for (float fwd : {0.5f, 0.49999997f, 1.0f}) {
        behave("routesteer", [fwd](uint8_t* m, CpuContext*) { st_f32(m, controls_at + 0xD0, fwd); });
        vesk::gc::call(rdram, &ctx, ovl1_func_8015504C, {t});
        EXPECT_EQ(flag(), fwd == 0.5f ? 1 : 0);
    }
}

TEST_F(TaskApproachTest, Registration) {
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_80155020, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be810 407 80155208"}));
    trace_memory = true;
    const uint32_t made = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80155208, {});
    EXPECT_EQ(trace_of({"new"}).front(), "new f4 -> " + hex(made));
    EXPECT_EQ(read_u32(made + T::vtable), vtable);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801551FC, {}), 0x801BE810u);
}

} // namespace
