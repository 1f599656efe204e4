#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using SC = StateController;

namespace {

using ai_test::count_calls;

constexpr uint32_t redirected = 0x80, base_unit = 0x84;

class AiPilotTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(50.0f);
        fake(ovl1_func_8013F9EC, "trc.ctor", 1, [this](uint8_t*, CpuContext* c) {
            vesk::gc::call(rdram, c, ovl1_func_8014A970, {vesk::gc::reg_u32(c, vesk::reg::a0)});
        });
        fake(ovl1_func_8013F9A0, "trc.dtor", 2);
        fake(ovl1_func_8013F488, "trc.idle_enter", 1);
        fake(ovl1_func_8013F6AC, "range", 1, {}, 1);
        fake(ovl1_func_8014A5C8, "idle_update", 1);
        fake(ovl1_func_80134E94, "craft_search", 3);
        fake(ovl1_func_80150B00, "move_to", 3, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0));
        });
        fake(ovl1_func_801B47F4, "pilots", 2);
        c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80140464, {});
        write_u32(c + SC::unit, u);
        write_u32(u + GameObj::team_rec, team_record(1));
        for (uint32_t i = 0; i < 4; ++i) write_u32(team_record(1) + 4 * i, 0);
        floats(0x801134E0, {30.0f, 40.0f});
        take_trace();
    }
    void call1(vesk::gc::Callee f) { vesk::gc::call(rdram, &ctx, f, {c}); }
    uint32_t c = 0;
};

TEST_F(AiPilotTest, ConstructionOfBothClasses) {
    EXPECT_EQ(read_u32(c + 4), 0x801137B8u);
    EXPECT_EQ(read_u32(c + SC::requested), 3u);
    EXPECT_EQ(read_u32(c + redirected), 0u);
    EXPECT_EQ(read_u32(c + base_unit), 0u);
    const uint32_t c5 = vesk::gc::call_u32(rdram, &ctx, ovl1_func_801403AC, {});
    EXPECT_EQ(read_u32(c5 + 4), 0x801135E8u);
    EXPECT_EQ(read_u32(c5 + SC::requested), 3u);
    EXPECT_EQ(read_u32(c5 + redirected), 0u);
    EXPECT_EQ(read_u32(c5 + base_unit), 0u);
    EXPECT_EQ(count_calls(trace(), "trc.ctor"), 1);
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014006C, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be370 4 80140464", "register 801be37c 5 801403ac",
                                             "register 801be388 3ed 80140360", "register 801be394 3ee 8014021c"}));
}

TEST_F(AiPilotTest, TheBaseUnitIsTheFirstOfSlotsOneToThree) {
    const uint32_t a = 0x80471000, b = 0x80472000;
    struct Case {
        uint32_t s0, s1, s2, s3, base;
    } cases[] = {{a, 0, 0, 0, 0}, {0, a, b, 0, a}, {0, 0, b, a, b}, {0, 0, 0, b, b}, {b, 0, 0, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(hex(k.base));
        const uint32_t words[4] = {k.s0, k.s1, k.s2, k.s3};
        for (uint32_t i = 0; i < 4; ++i) write_u32(team_record(1) + 4 * i, words[i]);
        write_u32(c + SC::requested, 0);
        write_u32(c + redirected, 1);
        take_trace();
        call1(ovl1_func_801406F4);
        EXPECT_EQ(read_u32(c + base_unit), k.base);
        EXPECT_EQ(read_u32(c + SC::requested), k.base != 0 ? 16u : 0u);
        EXPECT_EQ(trace_of({"trc.idle_enter"}), (Lines{"trc.idle_enter " + hex(c)}));
        EXPECT_EQ(read_u32(c + redirected), 0u);
    }
    // A unit without a team record has no base unit.
    write_u32(team_record(1) + 4, a);
    write_u32(u + GameObj::team_rec, 0);
    write_u32(c + SC::requested, 0);
    call1(ovl1_func_801406F4);
    EXPECT_EQ(read_u32(c + base_unit), 0u);
    EXPECT_EQ(read_u32(c + SC::requested), 0u);
}

TEST_F(AiPilotTest, WithABaseTheControllerNeverEngages) {
    struct Case {
        int32_t state;
        uint32_t base, range, result;
    } cases[] = {{3, 0x80471000, 1, 0}, {3, 0, 1, 1}, {3, 0, 0, 0}, {4, 0, 1, 0}, {16, 0, 1, 0}, {7, 0, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        write_u32(team_record(1) + 4, k.base);
        set_result("range", k.range);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80140778, {c, static_cast<uint32_t>(k.state)}), k.result);
        EXPECT_EQ(count_calls(trace(), "range"), k.state == 3 && k.base == 0 ? 1 : 0);
        if (k.state == 3) { EXPECT_EQ(read_u32(c + base_unit), k.base); }
    }
}

TEST_F(AiPilotTest, OneRedirectPerEntryOfStateThreeOrSixteen) {
    const uint32_t craft = 0x80473000;
    std::vector<float> radii;
    std::vector<uint32_t> left_out;
    behave("craft_search", [&](uint8_t* m, CpuContext* x) {
        radii.push_back(vesk::ld_f32(m, vesk::gc::reg_u32(x, vesk::reg::a1)));
        left_out.push_back(vesk::gc::reg_u32(x, vesk::reg::a2));
        vesk::gc::set_reg(x, vesk::reg::v0, craft);
    });
    write_u32(u + 0x1A4, handle(2));
    const uint32_t old_vt = fake_vtable("old", 8);
    behave("move_to", [&](uint8_t* m, CpuContext* x) {
        vesk::st_u32(m, vesk::gc::reg_u32(x, vesk::reg::a0) + T::vtable, old_vt);
        vesk::gc::set_reg(x, vesk::reg::v0, vesk::gc::reg_u32(x, vesk::reg::a0));
    });
    const uint32_t old = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
    write_u32(old + T::vtable, old_vt);
    write_u32(c + SC::task, old);
    call1(ovl1_func_8013FA60);
    EXPECT_EQ(trace_of({"craft_search", "old.", "move_to", "idle_update"}),
              (Lines{trace_of({"craft_search"}).at(0), "old.1 " + hex(old) + " 3",
                     trace_of({"move_to"}).at(0), "idle_update " + hex(c)}));
    const uint32_t move = read_u32(c + SC::task);
    EXPECT_NE(move, old);
    EXPECT_EQ(trace_of({"move_to"}).at(0), "move_to " + hex(move) + " " + hex(u) + " " + hex(craft));
    EXPECT_EQ(read_u32(c + redirected), 1u);
    // No second search until the state is entered again.
    take_trace();
    call1(ovl1_func_8013FA60);
    EXPECT_EQ(count_calls(trace(), "craft_search"), 0);
    call1(ovl1_func_801406F4);
    call1(ovl1_func_8013FA60);
    EXPECT_EQ(count_calls(trace(), "craft_search"), 1);
    // The homeward state: its own radius, its own entry.
    write_u32(team_record(1) + 4, 0x80471000);
    take_trace();
    call1(ovl1_func_80140664);
    EXPECT_EQ(read_u32(c + redirected), 0u);
    EXPECT_EQ(read_u32(c + base_unit), 0x80471000u);
    const uint32_t home = read_u32(c + SC::task);
    EXPECT_EQ(trace_of({"move_to"}), (Lines{"move_to " + hex(home) + " " + hex(u) + " 80471000"}));
    EXPECT_EQ(read_u32(home + T::vtable), 0x80113580u);
    write_u32(home + T::vtable, old_vt);
    call1(ovl1_func_8013FB60);
    call1(ovl1_func_8013FB60);
    EXPECT_EQ(count_calls(trace(), "craft_search"), 1);
    EXPECT_EQ(radii, (std::vector<float>{30.0f, 30.0f, 40.0f}));
    EXPECT_EQ(left_out, (std::vector<uint32_t>{target, target, target}));
}

TEST_F(AiPilotTest, TheHomewardStateStepsItsTaskUntilItFinishes) {
    set_result("craft_search", 0);
    const uint32_t vt = fake_vtable("home", 13);
    const uint32_t task = 0x80474000;
    write_u32(task + T::vtable, vt);
    write_u32(c + SC::task, task);
    write_u32(c + SC::requested, 0);
    call1(ovl1_func_8013FB60);
    EXPECT_EQ(trace_of({"home."}), (Lines{"home.6 " + hex(task), "home.7 " + hex(task)}));
    set_result("home.6", 1);
    take_trace();
    call1(ovl1_func_80140488);
    EXPECT_EQ(trace_of({"home."}), (Lines{"home.6 " + hex(task)}));
    EXPECT_EQ(read_u32(c + SC::requested), 3u);
    write_u32(c + SC::task, 0);
    take_trace();
    call1(ovl1_func_80140488);
    EXPECT_EQ(trace_of({"home."}), Lines{});
    // The idle update: the search, the base check, the base idle step.
    write_u32(c + SC::requested, 0);
    write_u32(team_record(1) + 8, 0x80471000);
    call1(ovl1_func_8013FA60);
    EXPECT_EQ(read_u32(c + SC::requested), 16u);
    EXPECT_EQ(read_u32(c + base_unit), 0x80471000u);
}

TEST_F(AiPilotTest, ArrivalTakesTheUnitOutAndGivesTheTeamAPilot) {
    floats(0x80113B5C, {25.0f});
    const uint32_t task = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80140360, {});
    EXPECT_EQ(read_u32(task + T::vtable), 0x80113580u);
    write_u32(task + T::status, 2);
    write_u32(task + T::request, 0xFFFFFFFFu);
    write_u32(task + T::target, handle(2));
    write_u32(task + T::unit, u);
    write_u32(task + T::target_obj, 0x99);
    write_u32(task + T::nearest, 0x99);
    place(u, {0.0f, 0.0f, 15.0f}); // 5 from the target: not below 25
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014025C, {task}), 1u);
    EXPECT_EQ(read_u32(task + T::target_obj), 0u);
    EXPECT_EQ(read_u32(task + T::nearest), 0u);
    place(u, {0.0f, 0.0f, 15.5f});
    const uint32_t flags = read_u32(node + SceneNode::flags);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014025C, {task}), 0u);
    EXPECT_EQ(read_u32(node + SceneNode::flags), flags | 0x200u);
    EXPECT_EQ(trace_of({"pilots"}), (Lines{"pilots " + hex(team_record(1)) + " 1"}));
    EXPECT_EQ(read_u32(task + T::request), 0xFFFFFFFFu);
    // A vanished base ends the task; a finished one does nothing.
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014025C, {task}), 0u);
    EXPECT_EQ(read_u32(task + T::request), 13u);
    write_u32(task + T::status, 13);
    write_u32(task + T::request, 0xFFFFFFFFu);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014025C, {task}), 0u);
    EXPECT_EQ(read_u32(task + T::request), 0xFFFFFFFFu);
    EXPECT_EQ(count_calls(trace(), "pilots"), 1);
}

class AiPackAttackTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        floats(0x801134FC, {1000.0f, 100.0f, 3.0f, 500.0f, 16.0f, 0.25f, 0.75f, 49.0f, 4.0f});
        floats(0x80113B58, {6.5f});
        fake(ovl1_func_80170240, "allied", 2);
        fake(ovl1_func_80134D80, "nearest_any", 2, {}, 0x80475000);
        fake(ovl1_func_80156908, "aim", 1);
        fake(ovl1_func_80156F3C, "steer2", 1);
        fake(ovl1_func_801577A8, "close_steer", 1);
        fake(ovl1_func_801339E0, "allies", 3);
        fake(ovl1_func_80156B74, "trigger", 1);
        fake(ovl1_func_801584C0, "stuck", 1);
        fake(ovl1_func_80155A9C, "follow", 1);
        fake(ovl1_func_80156494, "evade", 1);
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        vesk::gc::call(rdram, &ctx, ovl1_func_80140190, {t, u, target});
        ahead_unit = object(3, 7, {0.0f, 0.0f, 0.0f});
        ahead_task = task_record();
        entry = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {8u});
        write_u32(entry, ahead_unit);
        write_u32(entry + 4, ahead_task);
        fake(ovl1_func_8014D8E8, "ahead", 2, [this](uint8_t*, CpuContext* x) {
            vesk::gc::set_reg(x, vesk::reg::v0, has_ahead ? entry : 0);
        });
        take_trace();
    }
    Lines update(int32_t status) {
        write_u32(t + T::status, static_cast<uint32_t>(status));
        write_u32(t + T::request, 0xFFFFFFFFu);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013FD98, {t});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string n = l.substr(0, l.find(' '));
            if (n != "allied" && n != "nearest_any") out.push_back(n);
        }
        return out;
    }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    uint32_t t = 0, ahead_unit = 0, ahead_task = 0, entry = 0;
    bool has_ahead = true;
};

TEST_F(AiPackAttackTest, ConstructionJoinsTheTargetsGroupAndDestructionLeavesIt) {
    EXPECT_EQ(read_u32(t + T::vtable), 0x80113520u);
    EXPECT_EQ(read_u32(t + T::status), 1u);
    EXPECT_EQ(read_u32(t + T::request), 1u);
    EXPECT_F32_BITS(read_f32(t + T::standoff), 6.5f);
    const uint32_t g = read_u32(t + T::group);
    EXPECT_EQ(read_u32(g + GroupRec::object), handle(2));
    EXPECT_EQ(read_u32(g + GroupRec::count), 1u);
    EXPECT_EQ(read_u32(GroupList::count), 1u);
    fake(ovl1_func_801585D0, "unroute", 1);
    write_u32(t + T::status, 2);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014012C, {t, 3u});
    EXPECT_EQ(count_calls(trace(), "unroute"), 1);
    EXPECT_EQ(read_u32(GroupList::count), 0u);
    EXPECT_TRUE(freed(g));
    EXPECT_TRUE(freed(t));
}

TEST_F(AiPackAttackTest, TheMemberAheadIsFollowedOnlyWhileItApproaches) {
    struct Case {
        bool ahead;
        int32_t ahead_status;
        Lines calls;
        int32_t request;
    } cases[] = {{true, 2, {"ahead", "close_steer"}, -1},
                 {true, 5, {"ahead"}, 2},
                 {true, 4, {"ahead"}, 2},
                 {false, 2, {"ahead"}, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ahead_status);
        has_ahead = k.ahead;
        write_u32(ahead_task + T::status, static_cast<uint32_t>(k.ahead_status));
        write_u32(t + T::target_obj, target);
        EXPECT_EQ(update(4), k.calls);
        EXPECT_EQ(request(), k.request);
        EXPECT_EQ(read_u32(t + T::target_obj), k.request == -1 ? ahead_unit : target);
    }
}

TEST_F(AiPackAttackTest, TheAttackSpeedWithAndWithoutAnAllyInTheLine) {
    place(u, {0.0f, 0.0f, 0.0f});
    struct Case {
        bool ahead;
        float ahead_z;
        uint32_t ally;
        float speed;
        bool fires;
    } cases[] = {
        {true, 2.0f, 0, 0.25f, true},   // close behind (4 < 16): the close speed
        {true, 2.0f, 1, 0.25f, false},
        {true, 4.0f, 0, 0.0f, true},    // not close (16): stopped while firing
        {true, 4.0f, 1, 0.75f, false},  // an ally in the line: the blocked speed, no shot
        {false, 0.0f, 0, 0.0f, true},   // no member ahead: the distance 500
        {false, 0.0f, 1, 0.75f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ahead_z * 10 + k.ally + (k.ahead ? 100 : 0));
        has_ahead = k.ahead;
        place(ahead_unit, {0.0f, 0.0f, k.ahead_z});
        set_result("aim", 1);
        set_result("allies", k.ally);
        write_f32(controls_at + 0xCC, 9.0f);
        Lines want{"aim", "steer2", "allies", "ahead"};
        if (k.fires) want.push_back("trigger");
        EXPECT_EQ(update(5), want);
        EXPECT_F32_BITS(lateral(), k.speed);
        EXPECT_EQ(request(), -1);
    }
    // The line of fire lost: back to the approach.
    set_result("aim", 0);
    EXPECT_EQ(update(5), Lines{"aim"});
    EXPECT_EQ(request(), 2);
}

TEST_F(AiPackAttackTest, TheApproachAndItsExits) {
    floats(0x80113518, {49.0f, 4.0f});
    vesk::st_vec3(rdram, t + T::goal, {0.0f, 0.0f, 20.0f});
    place(u, {0.0f, 0.0f, 0.0f});
    struct Case {
        uint32_t aim, stuck;
        float target_z, unit_z;
        Lines calls;
        int32_t request;
    } cases[] = {
        {1, 0, 20.0f, 0.0f, {"aim"}, 5},
        {0, 1, 20.0f, 0.0f, {"aim", "stuck"}, 3},
        {0, 0, 27.5f, 0.0f, {"aim", "stuck"}, 2},   // the target moved off the goal
        {0, 0, 20.0f, 18.5f, {"aim", "stuck"}, 2},  // the unit near the goal
        {0, 0, 27.0f, 18.0f, {"aim", "stuck", "follow"}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target_z + k.unit_z);
        set_result("aim", k.aim);
        set_result("stuck", k.stuck);
        place(target, {0.0f, 0.0f, k.target_z});
        place(u, {0.0f, 0.0f, k.unit_z});
        EXPECT_EQ(update(2), k.calls);
        EXPECT_EQ(request(), k.request);
    }
    EXPECT_EQ(update(3), Lines{"evade"});
    // A target that is gone asks for the end.
    write_u32(target + GameObj::serial, 9);
    update(4);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
}

TEST_F(AiPackAttackTest, EnteringTheStatuses) {
    fake(ovl1_func_80158608, "replan", 1);
    fake(ovl1_func_801584B8, "clear_evasion", 1);
    auto enter = [&](int32_t s) {
        write_u32(t + T::status, static_cast<uint32_t>(s));
        write_u32(t + T::request, 0xFFFFFFFFu);
        for (uint32_t o : {0xC4u, 0xC8u, 0xCCu, 0xD0u, 0xD4u}) write_f32(controls_at + o, 1.0f);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013FC50, {t});
        EXPECT_EQ(read_u32(controls_at + 0xC4), 0u);
        EXPECT_EQ(read_u32(controls_at + 0xD4), 0u);
        EXPECT_F32_BITS(lateral(), 1.0f);
    };
    enter(1);
    EXPECT_EQ(request(), 4);
    place(target, {1.0f, 2.0f, 3.0f});
    enter(2);
    EXPECT_EQ(count_calls(trace(), "replan"), 1);
    EXPECT_F32_BITS(read_f32(t + T::goal + 4), 2.0f);
    enter(3);
    EXPECT_EQ(count_calls(trace(), "clear_evasion"), 1);
    // Status 4: far from the member ahead (above 100) goes to the approach.
    place(u, {0.0f, 0.0f, 0.0f});
    place(ahead_unit, {0.0f, 0.0f, 10.5f});
    enter(4);
    EXPECT_EQ(request(), 2);
    place(ahead_unit, {0.0f, 0.0f, 10.0f});
    write_u32(t + T::offset_x, 0x99);
    enter(4);
    EXPECT_EQ(request(), -1);
    EXPECT_EQ(read_u32(t + T::offset_x), 0u);
    EXPECT_F32_BITS(read_f32(t + T::offset_z), 3.0f);
    has_ahead = false; // 1000 without one
    enter(4);
    EXPECT_EQ(request(), 2);
}

} // namespace
