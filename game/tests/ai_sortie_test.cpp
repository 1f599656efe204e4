#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t sortie_vtable = 0x80110C4C;

class SortieTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // No reload point beyond 1e6, act within 2, goal moved beyond 3, near the goal within 1, reload within 2.
        floats(0x80110C38, {1.0e6f, 4.0f, 9.0f, 1.0f, 4.0f});
        map(0x8013A330, ovl1_func_8013A330);
        map(0x8013A870, ovl1_func_8013A870);
        map(0x8013A594, ovl1_func_8013A594);
        set_slot(sortie_vtable, 8, 0x8013A330);
        set_slot(sortie_vtable, 9, 0x8013A870);
        set_slot(sortie_vtable, 10, 0x8013A594);
        fake_motion_steps();
        fake(ovl1_func_80134D80, "nearest_live", 2, {}, 0x1234);
        fake(ovl1_func_80181DEC, "refill", 1);
        fake(ovl1_func_801701E0, "hostile", 2, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, hostile.count(vesk::gc::reg_u32(c, vesk::reg::a0)) ? 1 : 0);
        });
        write_u32(u + GameObj::team_rec, team_record(1));
        write_u32(team_record(1) + 4, 0);
        active_objects({});
        t = make(target);
        take_trace();
    }
    uint32_t make(uint32_t goal_object) {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013A930, {x, u, goal_object}), x);
        return x;
    }
    // One step; the names of the task's callees and the unit's slots.
    Lines update() {
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_801558B0, {t});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string name = l.substr(0, l.find(' '));
            if (name == "pick" || name == "nearest_live" || name == "hostile") continue;
            out.push_back(name);
        }
        return out;
    }
    int32_t status() { return static_cast<int32_t>(read_u32(t + T::status)); }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    void put(int32_t s) {
        write_u32(t + T::status, static_cast<uint32_t>(s));
        write_u32(t + T::request, 0xFFFFFFFFu);
    }
    void load(int32_t n) { write_u32(u + 0x220, static_cast<uint32_t>(n)); }
    void expect_goal(vesk::Vec3 g) {
        EXPECT_F32_BITS(read_f32(t + T::goal), g.x);
        EXPECT_F32_BITS(read_f32(t + T::goal + 4), g.y);
        EXPECT_F32_BITS(read_f32(t + T::goal + 8), g.z);
    }
    // A reload candidate in pool slot i: category 13 unless given.
    uint32_t candidate(uint32_t i, vesk::Vec3 p, uint8_t category = 13) {
        const uint32_t o = object(i, 0x40 + i, p);
        write_u8(class_record(i) + ObjClassInfo::category, category);
        write_u32(o + GameObj::class_info, class_record(i));
        return o;
    }

    uint32_t t = 0;
    std::map<uint32_t, int> hostile;
};

TEST_F(SortieTest, ConstructionAndClassFunctions) {
    EXPECT_EQ(read_u32(t + T::vtable), sortie_vtable);
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(request(), 2);
    expect_goal({0.0f, 0.0f, 20.0f});
    EXPECT_EQ(read_u32(t + T::target), handle(2));

    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013A814, {});
    EXPECT_EQ(trace_of({"register"}),
              (Lines{"register 801be220 8 8013aa94", "register 801be22c 9 8013aa30", "register 801be238 3e8 8013a9b0"}));
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013A9A4, {}), 0x801BE238u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013AA88, {}), 0x801BE220u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013AA24, {}), 0x801BE22Cu);
    const uint32_t made = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013A9B0, {});
    EXPECT_EQ(read_u32(made + T::vtable), sortie_vtable);
    EXPECT_EQ(read_u32(made + T::status), 13u);
    const uint32_t plain = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013ACA8, {plain}), plain);
    EXPECT_EQ(read_u32(plain + T::vtable), sortie_vtable);
    EXPECT_EQ(read_u32(plain + T::request), 13u);
}

TEST_F(SortieTest, WithoutATargetItFinishesWithoutAnyUnitAction) {
    t = make(0);
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(status(), 13);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(trace_of({"unit1."}), Lines{});
}

TEST_F(SortieTest, ANewTaskApproachesFirstAndWithNoLoadActsAndReturns) {
    load(0);
    EXPECT_EQ(update(), (Lines{"replan", "stuck", "follow"}));
    EXPECT_EQ(status(), 2);
    place(u, {0.0f, 0.0f, 18.5f}); // 1.5 from the target: within reach
    EXPECT_EQ(update(), (Lines{"unit1.26"}));
    EXPECT_EQ(request(), 5);
    EXPECT_EQ(update(), (Lines{"unroute", "unit1.27"}));
    EXPECT_EQ(status(), 5);
    EXPECT_EQ(request(), 14);
    // The reload trip: no slot-1 unit and no list object, so no reload point.
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(read_u32(controls_at + 0xE4), 1u);
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(update(), (Lines{"unroute"}));
    EXPECT_EQ(status(), 13);
}

TEST_F(SortieTest, ActingHoldsStillUntilTheLoadIsSpent) {
    load(2);
    put(5);
    write_f32(controls_at + 0xD0, 1.0f);
    write_f32(controls_at + 0xC4, 1.0f);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), -1);
    EXPECT_EQ(read_f32(controls_at + 0xD0), 0.0f);
    EXPECT_EQ(read_f32(controls_at + 0xC4), 0.0f);
    load(-1);
    EXPECT_EQ(update(), (Lines{"unit1.27"}));
    EXPECT_EQ(request(), 14);
    // The target lost while acting ends the task.
    put(5);
    write_u32(target + GameObj::serial, 99);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
}

TEST_F(SortieTest, ApproachStuckRefreshOrFollow) {
    put(2);
    write_f32(t + T::goal + 8, 20.0f);
    struct Case {
        uint32_t stuck;
        vesk::Vec3 unit, target;
        Lines calls;
        int32_t request;
    } cases[] = {
        {1, {0, 0, 0}, {0, 0, 20}, {"stuck"}, 3},
        {0, {0, 0, 0}, {0, 0, 20}, {"stuck", "follow"}, -1},
        {0, {0, 0, 0}, {0, 0, 23}, {"stuck", "follow"}, -1},   // moved 3: not beyond
        {0, {0, 0, 0}, {0, 0, 23.1f}, {"stuck"}, 2},           // moved beyond 3
        {0, {0, 0, 19}, {0, 0, 21.5f}, {"stuck", "follow"}, -1}, // 1 from the goal: not within
        {0, {0, 0, 19.1f}, {0, 0, 21.5f}, {"stuck"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.z * 10 + c.unit.z);
        put(2);
        floats(t + T::goal, {0.0f, 0.0f, 20.0f});
        set_result("stuck", c.stuck);
        place(u, c.unit);
        place(target, c.target);
        EXPECT_EQ(update(), c.calls);
        EXPECT_EQ(request(), c.request);
        if (c.request == 2) expect_goal(c.target);
        EXPECT_EQ(read_u32(t + T::nearest), 0x1234u);
    }
}

TEST_F(SortieTest, ResumingWithNoLoadHeadsForTheStoredHandle) {
    load(0);
    put(5);
    write_u32(t + T::request, 1);
    write_u32(u + 0x2C, 4);
    EXPECT_EQ(update(), (Lines{"replan", "follow"}));
    EXPECT_EQ(status(), 14); // straight in: no reload point is chosen
    EXPECT_EQ(read_u32(t + T::target), handle(2));
    EXPECT_EQ(read_u32(u + 0x2C), 4u);
    EXPECT_EQ(trace_of({"hostile"}), Lines{});
    expect_goal({0.0f, 0.0f, 20.0f});
    place(u, {0.0f, 0.0f, 18.6f});
    EXPECT_EQ(update(), (Lines{"refill"}));
    EXPECT_EQ(request(), 13);

    // With a load it approaches; without a target it is finished.
    load(3);
    put(5);
    write_u32(t + T::request, 1);
    EXPECT_EQ(update(), (Lines{"replan", "unit1.26"}));
    write_u32(target + GameObj::serial, 99);
    put(5);
    write_u32(t + T::request, 1);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(status(), 13);
}

TEST_F(SortieTest, TheReloadPointTiesAndSkips) {
    place(u, {0.0f, 0.0f, 0.0f});
    const uint32_t base = candidate(3, {3.0f, 0.0f, 4.0f});
    const uint32_t a = candidate(4, {0.0f, 0.0f, 5.0f}), b = candidate(5, {5.0f, 0.0f, 0.0f});
    const uint32_t nearer_hostile = candidate(6, {1.0f, 0.0f, 0.0f});
    const uint32_t nearer_other = candidate(7, {0.0f, 0.0f, 1.0f}, 12);
    hostile[nearer_hostile] = 1;
    struct Case {
        bool slot_one;
        std::vector<uint32_t> list;
        uint32_t chosen;
    } cases[] = {
        {true, {a, b}, base},                                // the slot-1 unit over list objects at 5
        {false, {a, b}, a},                                  // the earlier of equal distances
        {false, {b, a}, b},
        {false, {nearer_hostile, nearer_other, b, a}, b},     // hostile and other categories skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        write_u32(team_record(1) + 4, c.slot_one ? base : 0);
        write_u32(0x804E0000 + 4, 0x804E0010);
        write_u32(0x804E0000 + 8, 0x804E0010 + 4 * static_cast<uint32_t>(c.list.size()));
        for (size_t i = 0; i < c.list.size(); ++i) write_u32(0x804E0010 + 4 * static_cast<uint32_t>(i), c.list[i]);
        write_u32(ObjPool::active_list, 0x804E0000);
        write_u32(u + 0x2C, 7);
        write_u32(t + T::target, handle(2));
        put(5);
        write_u32(t + T::request, 14);
        update();
        EXPECT_EQ(read_u32(t + T::target), handle((c.chosen - GameObj::of(0)) / GameObj::size));
        EXPECT_EQ(read_u32(u + 0x2C), 8u);
        expect_goal(vesk::ld_vec3(rdram, c.chosen + GameObj::position));
        EXPECT_EQ(trace_of({"replan"}).size(), 1u);
        EXPECT_EQ(request(), -1);
    }
}

TEST_F(SortieTest, AUnitWithoutATeamRecordStillWalksTheList) {
    write_u32(u + GameObj::team_rec, 0);
    const uint32_t a = candidate(4, {0.0f, 0.0f, 5.0f});
    write_u32(0x804E0000 + 4, 0x804E0010);
    write_u32(0x804E0000 + 8, 0x804E0014);
    write_u32(0x804E0010, a);
    write_u32(ObjPool::active_list, 0x804E0000);
    put(5);
    write_u32(t + T::request, 14);
    update();
    EXPECT_EQ(read_u32(t + T::target), handle(4));
    // Nothing within the starting distance: no reload point.
    write_f32(0x80110C38, 25.0f);
    put(5);
    write_u32(t + T::request, 14);
    update();
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(read_u32(controls_at + 0xE4), 1u);
}

class SortieControllerTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_80149210, "base.order", 2, {}, 1);
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_8016FE28, "promote", 1);
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_80148E88, "leave", 1);
        fake(ovl1_func_8014A928, "sc.dtor", 2);
        fake(ovl1_func_8013A930, "sortie", 3, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0));
        });
        fake(ovl1_func_80170358, "resolve", 1);
        u = unit(0, 5);
        o = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013AA94, {});
        write_u32(o + SC::unit, u);
        task_vt = fake_vtable("task", 12);
        task = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        write_u32(task + 4, task_vt);
        take_trace();
    }
    uint32_t u = 0, o = 0, task = 0, task_vt = 0;
};

TEST_F(SortieControllerTest, OrderHandler) {
    EXPECT_EQ(read_u32(o + 4), 0x80110E6Cu);
    struct Case {
        int32_t state;
        uint32_t command;
        bool with_task;
        int32_t task_status;
        Lines calls;
        uint32_t v0;
    } cases[] = {
        {7, 0, true, 5, {}, 0},
        {3, 0, true, 5, {}, 0},
        {7, 1, true, 5, {"voice " + hex(u) + " 5 0", "promote " + hex(u)}, 0},
        {7, 1, true, 2, {"voice " + hex(u) + " 9 0", "promote " + hex(u)}, 0},
        {7, 1, false, 5, {"voice " + hex(u) + " 9 0", "promote " + hex(u)}, 0},
        {3, 1, true, 5, {"base.order " + hex(o) + " 1"}, 1},
        {7, 4, true, 5, {"base.order " + hex(o) + " 4"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 100 + static_cast<int32_t>(c.command));
        write_u32(o + SC::state, static_cast<uint32_t>(c.state));
        write_u32(o + SC::requested, 0);
        write_u32(o + SC::task, c.with_task ? task : 0);
        write_u32(task + T::status, static_cast<uint32_t>(c.task_status));
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013ABCC, {o, c.command}), c.v0);
        EXPECT_EQ(trace(), c.calls);
        EXPECT_EQ(read_u32(o + SC::requested), 0u);
    }
}

TEST_F(SortieControllerTest, StateSevenRunsTheTaskAndIdlesAfterIt) {
    write_u32(o + SC::target, 0x0A05);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013AB78, {o});
    const uint32_t made = read_u32(o + SC::task);
    EXPECT_EQ(trace_of({"resolve", "sortie"}), (Lines{"resolve a05", "sortie " + hex(made) + " " + hex(u) + " 0"}));
    write_u32(o + SC::task, task);
    set_result("task.6", 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013AAFC, {o});
    EXPECT_EQ(trace(), (Lines{"task.6 " + hex(task), "task.7 " + hex(task)}));
    set_result("task.6", 1);
    for (uint32_t command : {4u, 3u}) {
        write_u32(u + GameObj::current_command, command);
        write_u32(o + SC::requested, 0);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013AAFC, {o});
        EXPECT_EQ(trace_of({"clear_order"}), command == 4 ? Lines{"clear_order " + hex(u)} : Lines{});
        EXPECT_EQ(read_u32(o + SC::requested), 3u);
    }
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013AAB8, {o});
    EXPECT_EQ(trace(), (Lines{"task.1 " + hex(task) + " 3"}));
    EXPECT_EQ(read_u32(o + SC::task), 0u);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013AAB8, {o});
    EXPECT_EQ(trace().size(), 1u);

    // The destructors: leave the state, state 0, the base's.
    write_u32(o + SC::state, 7);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013ACF8, {o, 3u});
    EXPECT_EQ(trace(), (Lines{"leave " + hex(o), "sc.dtor " + hex(o) + " 3"}));
    EXPECT_EQ(read_u32(o + SC::state), 0u);
    EXPECT_EQ(read_u32(o + 4), 0x8011102Cu);
}

} // namespace
