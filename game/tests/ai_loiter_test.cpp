#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using L = LoiterTask;

namespace {

class LoiterTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // Loiter time and circle margin 5, full turn 6.25, reach margin 3 (r = 2 + 3 + 1 = 6),
        // arrival margin 1 (within 5 of the goal), near the point within 2, facing length 2,
        // avoidance radius 8, the forward that raises the flag 0.5.
        floats(0x80117000, {5.0f, 6.25f, 3.0f, 1.0f, 4.0f, 2.0f, 8.0f, 0.5f});
        write_f32(u + GameObj::radius, 1.0f);
        write_f32(target + GameObj::radius, 2.0f);
        map(0x8014ED80, ovl1_func_8014ED80);
        map(0x8014F294, ovl1_func_8014F294);
        map(0x8014EF30, ovl1_func_8014EF30);
        set_slot(L::class_vtable, 8, 0x8014ED80);
        set_slot(L::class_vtable, 9, 0x8014F294);
        set_slot(L::class_vtable, 10, 0x8014EF30);
        fake_motion_steps();
        fake(func_800572CC, "rand", 0, {}, 7);
        fake(func_80057320, "fmod", 0, [this](uint8_t*, CpuContext* c) {
            fmod_args = {vesk::get_f32(c, 12), vesk::get_f32(c, 14)};
            vesk::set_f32(c, 0, 0.75f);
        });
        fake(func_80032720, "sincos", 2, [this](uint8_t* m, CpuContext* c) {
            sincos_angle = vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a1));
            vesk::st_f32(m, vesk::gc::reg_u32(c, vesk::reg::a0), 0.5f);
            vesk::st_f32(m, vesk::gc::reg_u32(c, vesk::reg::a0) + 4, 0.75f);
        });
        fake(ovl1_func_801572E4, "core", 0, [this](uint8_t* m, CpuContext* c) {
            core_v = vesk::ld_vec3(m, vesk::gc::reg_u32(c, vesk::reg::a1));
            core_f = vesk::ld_vec3(m, vesk::gc::reg_u32(c, vesk::reg::a2));
            vesk::st_f32(m, controls_at + 0xD0, core_forward);
        });
        t = make(target);
        take_trace();
    }
    uint32_t make(uint32_t goal_object) {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {L::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014F330, {x, u, goal_object}), x);
        return x;
    }
    // One step of the task base; the names of the task's own callees.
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
    void expect_goal(vesk::Vec3 g) {
        EXPECT_F32_BITS(read_f32(t + T::goal), g.x);
        EXPECT_F32_BITS(read_f32(t + T::goal + 4), g.y);
        EXPECT_F32_BITS(read_f32(t + T::goal + 8), g.z);
    }
    // Straight into status s with nothing requested.
    void put(int32_t s) {
        write_s32(t + T::status, s);
        write_s32(t + T::request, -1);
    }

    uint32_t t = 0;
    std::pair<float, float> fmod_args{};
    float sincos_angle = 0.0f, core_forward = 0.0f;
    vesk::Vec3 core_v{}, core_f{};
};

TEST_F(LoiterTest, ConstructionAndClassFunctions) {
    EXPECT_EQ(read_u32(t + T::vtable), L::class_vtable);
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(read_u32(t + T::target), (6u << 9) | 2u);

    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014F268, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be640 3fa 8014f37c"}));
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014F370, {}), 0x801BE640u);

    // The factory's and the default constructor's objects wait for the object stream.
    trace_memory = true;
    const uint32_t made = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014F37C, {});
    EXPECT_EQ(trace_of({"new"}).front(), "new f4 -> " + hex(made));
    EXPECT_EQ(read_u32(made + T::vtable), L::class_vtable);
    EXPECT_EQ(read_u32(made + T::status), 13u);
    EXPECT_EQ(read_u32(made + T::target), 0u);
    const uint32_t plain = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {L::size});
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014F3BC, {plain}), plain);
    EXPECT_EQ(read_u32(plain + T::vtable), L::class_vtable);
    EXPECT_EQ(read_u32(plain + T::status), 13u);
    EXPECT_EQ(read_u32(plain + T::target), 0u);
}

TEST_F(LoiterTest, DeletionLeavesTheStatusFirst) {
    struct Case {
        int32_t status;
        Lines calls;
    } cases[] = {{2, {"unroute"}}, {3, {"snapshot"}}, {6, {}}, {1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const uint32_t x = make(target);
        write_s32(x + T::status, c.status);
        write_u32(u + GameObj::target, 0x99);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8014F2E0, {x, 1u});
        Lines names;
        for (const std::string& s : trace_of({"unroute", "snapshot"})) names.push_back(s.substr(0, s.find(' ')));
        EXPECT_EQ(names, c.calls);
        EXPECT_EQ(read_u32(x + T::status), 13u);
        EXPECT_EQ(read_u32(u + GameObj::target), 0u);
        EXPECT_TRUE(freed(x));
    }
}

TEST_F(LoiterTest, ANearUnitLoitersAtOnceOnAPointOfTheCircle) {
    place(u, {0.0f, 0.0f, 16.0f}); // 4 from the target: within r = 6
    place(target, {0.0f, 3.0f, 20.0f});
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(update(), (Lines{"rand", "fmod", "sincos", "avoid", "probe", "core"}));
    EXPECT_EQ(status(), 6);
    EXPECT_EQ(request(), -1);
    EXPECT_EQ(fmod_args, (std::pair<float, float>{7.0f, 6.25f}));
    EXPECT_F32_BITS(sincos_angle, 0.75f);
    // R = 2 + 5 + 1 = 8 about the target: (8 * 0.5, 3, 20 + 8 * 0.75).
    expect_goal({4.0f, 3.0f, 26.0f});
    EXPECT_F32_BITS(read_f32(t + L::give_up), 105.0f);
    EXPECT_EQ(read_u32(t + T::target_obj), target);
    EXPECT_EQ(trace_of({"nearest"}), (Lines{"nearest " + hex(u) + " 0"}));
}

TEST_F(LoiterTest, AFarUnitRoutesToTheTargetAndLoitersOnArrival) {
    update();
    EXPECT_EQ(update(), (Lines{"rand", "fmod", "sincos"})); // 20 away: out of reach
    EXPECT_EQ(request(), 2);
    expect_goal({0.0f, 0.0f, 20.0f});
    EXPECT_EQ(update(), (Lines{"replan", "stuck", "follow"}));
    EXPECT_EQ(status(), 2);
    // Arrival within r - 1 = 5 of the goal, not at 5.
    place(u, {0.0f, 0.0f, 15.0f});
    EXPECT_EQ(update(), (Lines{"stuck", "follow"}));
    EXPECT_EQ(request(), -1);
    place(u, {0.0f, 0.0f, 15.5f});
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(update(), (Lines{"unroute", "rand", "fmod", "sincos", "avoid", "probe", "core"}));
    EXPECT_EQ(status(), 6);
    // The target walks off beyond r: routed to again.
    place(target, {0.0f, 0.0f, 21.6f});
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 2);
    expect_goal({0.0f, 0.0f, 21.6f});
}

TEST_F(LoiterTest, TheTimerKeepsThePointUntilGameTimeIsPastIt) {
    place(u, {0.0f, 0.0f, 16.0f});
    update();
    update();
    set_time(105.0f);
    EXPECT_EQ(update(), (Lines{"avoid", "probe", "core"}));
    EXPECT_EQ(request(), -1);
    set_time(105.00001f);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(update(), (Lines{"rand", "fmod", "sincos", "avoid", "probe", "core"}));
    EXPECT_F32_BITS(read_f32(t + L::give_up), 105.00001f + 5.0f);
}

TEST_F(LoiterTest, WithoutATargetTheGoalIsTheUnitAndTheTaskEnds) {
    place(u, {1.0f, 2.0f, 3.0f});
    update();
    write_u32(target + GameObj::serial, 9); // the handle no longer resolves
    write_u32(t + T::target_obj, target);
    EXPECT_EQ(update(), Lines{});
    expect_goal({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
    EXPECT_EQ(read_u32(t + T::target), 0u);
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(status(), 13);

    // Built without one: it finishes on its first update.
    t = make(0);
    EXPECT_EQ(read_u32(t + T::target), 0u);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 6);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(calls_of("nearest"), 0);
}

TEST_F(LoiterTest, SteeringFacesTheUnitsWayNearThePointAndTheHeadingFarFromIt) {
    rows(u, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    write_u32(t + T::ignore, 0x1234); // an update clears it before the steering; here it is passed on
    struct Case {
        vesk::Vec3 goal;
        vesk::Vec3 facing;
    } cases[] = {
        {{1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},                              // D = 3: the unit's own facing
        {{3.0f, 0.0f, 4.0f}, {3.0f * (2.0f / 5.0f), 0.0f, 4.0f * (2.0f / 5.0f)}}, // D = 25: heading, length 2
        {{0.0f, 2.0f, 0.0f}, {0.0f, 2.0f * (2.0f / 2.0f), 0.0f}},              // D = 4 is not below 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal.x);
        floats(t + T::goal, {c.goal.x, c.goal.y, c.goal.z});
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8014F0CC, {t});
        const Lines tr = trace_of({"avoid", "probe"});
        ASSERT_EQ(tr.size(), 2u);
        const std::string g = hex(vesk::f32_to_bits(c.goal.x)) + " " + hex(vesk::f32_to_bits(c.goal.y)) + " " +
                              hex(vesk::f32_to_bits(c.goal.z));
        const std::string avoid = "avoid " + hex(u) + " 1234 41000000 " + g + " ";
        const std::string probe = "probe " + hex(u) + " " + g + " 41000000 ";
        EXPECT_EQ(tr[0].substr(0, avoid.size()), avoid);
        EXPECT_EQ(tr[0].substr(tr[0].size() - 2), " 0");
        EXPECT_EQ(tr[1].substr(0, probe.size()), probe);
        EXPECT_F32_BITS(core_v.x, c.goal.x);
        EXPECT_F32_BITS(core_v.y, c.goal.y);
        EXPECT_F32_BITS(core_v.z, c.goal.z);
        EXPECT_F32_BITS(core_f.x, c.facing.x);
        EXPECT_F32_BITS(core_f.y, c.facing.y);
        EXPECT_F32_BITS(core_f.z, c.facing.z);
    }
}

TEST_F(LoiterTest, SteeringRaisesTheFlagOnlyOnTheExactForwardAndNeverClearsIt) {
    floats(t + T::goal, {3.0f, 0.0f, 4.0f});
    struct Case {
        float forward;
        int32_t before, after;
    } cases[] = {{0.5f, 0, 1}, {0.49999997f, 0, 0}, {1.0f, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forward);
        core_forward = c.forward;
        write_s32(controls_at + 0xD4, c.before);
        vesk::gc::call(rdram, &ctx, ovl1_func_8014F0CC, {t});
        EXPECT_EQ(flag(), c.after);
    }
}

TEST_F(LoiterTest, AStuckLoitererRecoversThroughTheEvasion) {
    update();
    update();
    update(); // routing
    set_result("stuck", 1);
    EXPECT_EQ(update(), (Lines{"stuck"}));
    EXPECT_EQ(request(), 3);
    set_result("stuck", 0);
    EXPECT_EQ(update(), (Lines{"unroute", "clear_evasion", "evade"}));
    EXPECT_EQ(status(), 3);
    behave("evade", [this](uint8_t* m, CpuContext*) { vesk::st_s32(m, t + T::request, 1); });
    EXPECT_EQ(update(), (Lines{"evade"}));
    EXPECT_EQ(update(), (Lines{"snapshot"})); // leaving 3; entering 1 asks for 6
    EXPECT_EQ(request(), 6);
}

TEST_F(LoiterTest, OtherStatusesOnlyRefreshTheTarget) {
    put(1);
    write_u32(t + T::ignore, 0x55);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(read_u32(t + T::ignore), 0u);
    EXPECT_EQ(read_u32(t + T::target_obj), target);
    EXPECT_EQ(calls_of("nearest"), 1);
}

} // namespace
