#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using S = StateController;

namespace {

class BaseStatesTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        write_f32(0x801158A8, 0.5f); // idle split on the unit's +0xA8
        write_f32(0x801158A4, 25.0f); // served within 5 of the candidate
        floats(0x801156D4, {400.0f, 100.0f, 900.0f, 225.0f}); // A with/without a helper, B with/without
        task_vt = fake_vtable("job", 12);
        for (auto [fn, name, n] : {std::tuple<TranslatedFunction, const char*, int>{ovl1_func_80157EBC, "idle2", 2},
                                   {ovl1_func_80158248, "idle", 2},
                                   {ovl1_func_80158088, "waiting", 2},
                                   {ovl1_func_801551B4, "target_task", 3},
                                   {ovl1_func_801516A8, "approach", 3},
                                   {ovl1_func_80150B00, "move_to", 3},
                                   {ovl1_func_80152050, "course", 4},
                                   {ovl1_func_8014EC28, "formation", 3},
                                   {ovl1_func_801502A4, "escort", 3},
                                   {ovl1_func_8014F330, "loiter", 3}})
            fake(fn, name, n, [this](uint8_t* m, CpuContext* c) {
                const uint32_t t = vesk::gc::reg_u32(c, vesk::reg::a0);
                vesk::st_u32(m, t + UnitTask::vtable, task_vt);
                vesk::gc::set_reg(c, vesk::reg::v0, t);
            });
        fake(ovl1_func_8015316C, "scatter", 3, [this](uint8_t* m, CpuContext* c) {
            const uint32_t t = vesk::gc::call_u32(m, c, func_8003C2A0, {ScatterTask::size});
            vesk::st_u32(m, t + UnitTask::vtable, task_vt);
            vesk::gc::set_reg(c, vesk::reg::v0, t);
        });
        fake(ovl1_func_80152DDC, "choose_again", 1);
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_80133908, "release", 1);
        fake(ovl1_func_8016FCC0, "queue", 3);
        fake(ovl1_func_8016FC40, "order_to", 4);
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_80138D88, "candidate", 1);
        fake(ovl1_func_8013310C, "two_point", 3, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0));
        });
        fake(ovl1_func_80133E68, "seen", 4);
        fake(ovl1_func_801B4A14, "slot", 2, [this](uint8_t*, CpuContext* c) {
            const uint32_t i = vesk::gc::reg_u32(c, vesk::reg::a1);
            vesk::gc::set_reg(c, vesk::reg::v0, slots.count(i) ? slots[i] : 0);
        });
        self = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x80u});
        for (uint32_t k = 0; k < 0x80; k += 4) write_u32(self + k, 0);
        write_u32(self + S::unit, u);
        write_u32(u + GameObj::team_rec, 0x801FB9E0);
        path = course(7, {{0.0f, 0.0f}, {10.0f, 0.0f}});
        write_u32(self + S::path, path);
        take_trace();
    }
    void call(TranslatedFunction f) { vesk::gc::call(rdram, &ctx, f, {self}); }
    uint32_t task() { return read_u32(self + S::task); }
    int32_t requested() { return static_cast<int32_t>(read_u32(self + S::requested)); }
    void command(int32_t c) { write_u32(u + GameObj::current_command, static_cast<uint32_t>(c)); }
    // The names of the calls, the allocator's "new N" with them when asked.
    Lines names() {
        Lines out;
        for (const std::string& l : trace()) out.push_back(l.substr(0, l.find(' ')));
        return out;
    }
    uint32_t self = 0, task_vt = 0, path = 0;
    std::map<uint32_t, uint32_t> slots;
};

struct StateRow {
    int32_t state;
    TranslatedFunction enter, update, exit;
    const char* ctor;
    uint32_t size;
    std::vector<int32_t> clears; // commands whose order the end clears
    bool release;                // the course is released on the end
};

TEST_F(BaseStatesTest, EachStateBuildsItsTaskStepsItAndEndsClearingItsOwnCommand) {
    const std::vector<StateRow> rows = {
        {4, ovl1_func_8014A4D4, ovl1_func_8014A3F4, ovl1_func_8014A490, "course", 0x118, {3}, true},
        {5, ovl1_func_8014A3B0, ovl1_func_8014A2B4, ovl1_func_8014A36C, "scatter", 0x124, {3}, true},
        {7, ovl1_func_8014A110, ovl1_func_8014A03C, ovl1_func_8014A0CC, "formation", 0x100, {4}, false},
        {8, ovl1_func_80149FD8, ovl1_func_80149F10, ovl1_func_80149F94, "escort", 0xF4, {5, 6}, false},
        {9, ovl1_func_80149E98, ovl1_func_80149DD8, ovl1_func_80149E54, "loiter", 0xF4, {15}, false},
        {12, ovl1_func_80149CFC, ovl1_func_80149C3C, ovl1_func_80149CB8, "target_task", 0xF4, {17}, false},
    };
    write_u32(self + S::path_release, 1);
    for (const StateRow& r : rows) {
        for (int32_t c = 1; c <= 24; ++c) {
            SCOPED_TRACE(std::to_string(r.state) + " command " + std::to_string(c));
            write_u32(self + S::target, r.state == 4 ? 0 : handle(2));
            write_u32(self + S::requested, 0);
            trace_memory = true;
            take_trace();
            call(r.enter);
            trace_memory = false;
            ASSERT_NE(task(), 0u);
            EXPECT_EQ(trace_of({"new"}).front(), "new " + hex(r.size) + " -> " + hex(task()));
            EXPECT_EQ(calls_of(r.ctor) > 0, true);
            // Not finished: stepped.
            set_result("job.6", 0);
            take_trace();
            call(r.update);
            EXPECT_EQ(trace_of({"job.7"}), (Lines{"job.7 " + hex(task())}));
            EXPECT_EQ(requested(), 0);
            // Finished: the state ends, the order cleared only on its own command.
            set_result("job.6", 1);
            command(c);
            take_trace();
            call(r.update);
            EXPECT_EQ(requested(), 3);
            const bool own = std::find(r.clears.begin(), r.clears.end(), c) != r.clears.end();
            EXPECT_EQ(trace_of({"clear_order"}), own ? Lines{"clear_order " + hex(u)} : Lines{});
            EXPECT_EQ(trace_of({"release"}).size(), r.release ? 1u : 0u);
            EXPECT_EQ(trace_of({"job.7"}), Lines{});
            // The exit deletes the task.
            const uint32_t t = task();
            take_trace();
            call(r.exit);
            EXPECT_EQ(trace_of({"job.1"}), (Lines{"job.1 " + hex(t) + " 3"}));
            EXPECT_EQ(task(), 0u);
            take_trace();
            call(r.exit);
            EXPECT_EQ(trace_of({"job.1"}), Lines{});
        }
    }
}

TEST_F(BaseStatesTest, TheEndOfAnAttackIsReportedAndAnEscortOrLoiterGetsTheTarget) {
    write_u32(self + S::target, handle(2));
    call(ovl1_func_8014A110);
    EXPECT_EQ(trace_of({"formation"}), (Lines{"formation " + hex(task()) + " " + hex(u) + " " + hex(target)}));
    set_result("job.6", 1);
    take_trace();
    call(ovl1_func_8014A03C);
    EXPECT_EQ(trace_of({"voice"}), (Lines{"voice " + hex(u) + " 18 " + hex(handle(2))}));
    // The escort clears the controls; the loiter without a target idles.
    write_f32(controls_at + 0xC4, 1.0f);
    write_f32(controls_at + 0xC8, 1.0f);
    take_trace();
    call(ovl1_func_80149FD8);
    EXPECT_EQ(trace_of({"escort"}), (Lines{"escort " + hex(task()) + " " + hex(u) + " " + hex(target)}));
    EXPECT_EQ(turn(), 0.0f);
    EXPECT_EQ(pitch(), 0.0f);
    write_u32(self + S::target, 0);
    take_trace();
    call(ovl1_func_80149E98);
    EXPECT_EQ(trace_of({"idle", "loiter"}), (Lines{"idle " + hex(task()) + " " + hex(u)}));
    // A target task for a handle that no longer resolves gets no object.
    write_u32(self + S::target, 0x7777);
    take_trace();
    call(ovl1_func_80149CFC);
    EXPECT_EQ(trace_of({"target_task"}), (Lines{"target_task " + hex(task()) + " " + hex(u) + " 0"}));
}

TEST_F(BaseStatesTest, IdleSplitsOnTheUnitsWordAndRebuildsAMissingTask) {
    struct Case {
        float value;
        const char* ctor;
    } cases[] = {{0.5f, "idle"}, {0.50000006f, "idle2"}, {0.25f, "idle"}, {std::nanf(""), "idle"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        write_f32(u + 0xA8, k.value);
        command(2);
        take_trace();
        call(ovl1_func_8014A668);
        EXPECT_EQ(trace_of({"idle", "clear_order"}),
                  (Lines{"clear_order " + hex(u), std::string(k.ctor) + " " + hex(task()) + " " + hex(u)}));
        EXPECT_F32_BITS(read_f32(self + S::idle_time), 100.0f);
    }
    command(3);
    take_trace();
    call(ovl1_func_8014A668);
    EXPECT_EQ(calls_of("clear_order"), 4);
    write_u32(self + S::task, 0);
    take_trace();
    call(ovl1_func_8014A5C8);
    EXPECT_EQ(names(), (Lines{"idle", "job.7"}));
    EXPECT_NE(task(), 0u);
    set_result("job.6", 1); // idle never ends itself
    take_trace();
    call(ovl1_func_8014A5C8);
    EXPECT_EQ(names(), (Lines{"job.7"}));
    EXPECT_EQ(requested(), 0);
}

TEST_F(BaseStatesTest, MoveBuildsByTheTargetsClass) {
    const uint32_t info = class_record(2);
    struct Case {
        const char* what;
        uint32_t target;
        int32_t group;
        uint8_t category;
        uint32_t flag;
        std::string call;
    } cases[] = {
        {"group 3, category 0x58", handle(2), 3, 0x58, 1, "move_to"},
        {"group 3, another category", handle(2), 3, 0x57, 1, "approach"},
        {"another group", handle(2), 4, 0x12, 1, "move_to"},
        {"an unresolved target", 0x7777, 3, 0x12, 1, "course 0"},
        {"no target", 0, 3, 0x12, 1, "course 1"},
        {"no target, flag 0", 0, 3, 0x12, 0, "course 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        write_u32(info + ObjClassInfo::group, static_cast<uint32_t>(k.group));
        write_u8(info + ObjClassInfo::category, k.category);
        write_u32(self + S::target, k.target);
        write_u32(self + S::course_flag, k.flag);
        trace_memory = true;
        take_trace();
        call(ovl1_func_8014A4D4);
        trace_memory = false;
        const Lines made = trace_of({"move_to", "approach", "course", "new"});
        ASSERT_EQ(made.size(), 2u);
        const std::string t = hex(task());
        if (k.call == "move_to") EXPECT_EQ(made, (Lines{"new 118 -> " + t, "move_to " + t + " " + hex(u) + " " + hex(target)}));
        else if (k.call == "approach") EXPECT_EQ(made, (Lines{"new 128 -> " + t, "approach " + t + " " + hex(u) + " " + hex(target)}));
        else EXPECT_EQ(made, (Lines{"new 118 -> " + t, "course " + t + " " + hex(u) + " " + hex(path) + " " + k.call.substr(7)}));
    }
}

TEST_F(BaseStatesTest, ScatterEndsOnlyWhenChooseAgainFindsNothing) {
    call(ovl1_func_8014A3B0);
    EXPECT_EQ(trace_of({"scatter"}), (Lines{"scatter " + hex(u) + " " + hex(path) + " 6"}));
    command(3);
    struct Case {
        uint32_t finished, again;
        bool ends;
    } cases[] = {{0, 0, false}, {1, 1, false}, {1, 0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.finished * 2 + k.again);
        write_u32(self + S::requested, 0);
        set_result("job.6", k.finished);
        set_result("choose_again", k.again);
        take_trace();
        call(ovl1_func_8014A2B4);
        EXPECT_EQ(requested(), k.ends ? 3 : 0);
        EXPECT_EQ(calls_of("clear_order"), k.ends ? 1 : 0);
        EXPECT_EQ(trace_of({"job.7"}).size(), k.ends ? 0u : 1u);
    }
}

TEST_F(BaseStatesTest, TheTimedCourseEndsAtTheOrdersTimeAndQueuesTheAttack) {
    call(ovl1_func_8014A264);
    EXPECT_EQ(trace_of({"course"}), (Lines{"course " + hex(task()) + " " + hex(u) + " " + hex(path) + " 1"}));
    write_u32(self + S::target, handle(2));
    write_f32(u + GameObj::order + OrderRec::param, 100.5f);
    set_result("job.6", 1); // not asked
    command(3);
    take_trace();
    call(ovl1_func_8014A164);
    EXPECT_EQ(names(), (Lines{"job.7"}));
    write_f32(u + GameObj::order + OrderRec::param, 100.0f);
    take_trace();
    call(ovl1_func_8014A164);
    EXPECT_EQ(requested(), 3);
    EXPECT_EQ(trace_of({"clear_order", "queue"}),
              (Lines{"clear_order " + hex(u), "queue " + hex(u) + " 4 " + hex(target)}));
    // A gone target: the state ends without the attack.
    write_u32(target + GameObj::serial, 9);
    take_trace();
    call(ovl1_func_8014A164);
    EXPECT_EQ(trace_of({"queue"}), Lines{});
}

TEST_F(BaseStatesTest, ServiceRequestsSearchTheirSlotsOrOrderTheSlotThreeUnit) {
    struct Side {
        TranslatedFunction enter, update;
        uint32_t first;
        float with_helper, without;
        uint32_t command, category;
    } sides[] = {{ovl1_func_80149448, ovl1_func_801495C4, 60, 400.0f, 100.0f, 10, 23},
                 {ovl1_func_801496C0, ovl1_func_8014983C, 65, 900.0f, 225.0f, 11, 9}};
    const uint32_t a = object(3, 7, {}), b = object(4, 8, {}), beyond = object(5, 9, {0.0f, 0.0f, 1.0f});
    const uint32_t helper = object(6, 10, {});
    for (const Side& sd : sides) {
        SCOPED_TRACE(sd.first);
        // Two at the same distance: the lower slot wins; one below the limit needed.
        const float r = sd.first == 60 ? 10.0f : 15.0f; // r² is the limit without a helper
        place(a, {0.6f * r, 0.0f, 0.8f * r});
        place(b, {-0.8f * r, 0.0f, 0.6f * r});
        write_u32(helper + 0x148, 0);
        slots = {{sd.first + 1, b}, {sd.first + 3, a}, {sd.first + 5, beyond}};
        write_u32(self + S::requested, 0);
        call(sd.enter);
        EXPECT_EQ(requested(), 3); // r² is not below the limit
        place(a, {0.6f * r, 0.0f, 0.8f * r - 0.1f});
        place(b, {-(0.8f * r - 0.1f), 0.0f, 0.6f * r});
        write_u32(self + S::requested, 0);
        call(sd.enter);
        EXPECT_EQ(requested(), 9);
        EXPECT_EQ(read_u32(self + S::target), handle(4));
        Lines asked;
        for (uint32_t i = 0; i < 5; ++i) asked.push_back("slot 801fb9e0 " + hex(sd.first + i));
        // A usable slot-3 unit widens the search and is ordered here when nothing is found.
        write_u32(helper + 0x148, 2);
        slots = {{3, helper}};
        write_u32(self + S::requested, 0);
        write_u32(self + S::target, 0x55);
        take_trace();
        call(sd.enter);
        const Lines searched = trace_of({"slot"});
        ASSERT_EQ(searched.size(), 6u);
        EXPECT_EQ(searched[0], "slot 801fb9e0 3");
        EXPECT_EQ(Lines(searched.begin() + 1, searched.end()), asked);
        EXPECT_EQ(trace_of({"order_to", "waiting"}),
                  (Lines{"order_to " + hex(helper) + " " + hex(sd.command) + " " + hex(u + 0x80) + " 0",
                         "waiting " + hex(task()) + " " + hex(u)}));
        EXPECT_EQ(read_u32(self + S::target), 0u);
        EXPECT_EQ(requested(), 0);
        // A slot-3 unit without bit 1 is not usable.
        write_u32(helper + 0x148, 4);
        write_u32(self + S::task, 0);
        call(sd.enter);
        EXPECT_EQ(requested(), 3);
        EXPECT_EQ(task(), 0u);
        // The update without a task searches and steps nothing when nothing is seen.
        take_trace();
        call(sd.update);
        EXPECT_EQ(trace_of({"seen"}), (Lines{"seen " + hex(u) + " " + hex(sd.category) + " ffffffff 4cbebc20"}));
        EXPECT_EQ(trace_of({"job.7"}), Lines{});
        // With a target but no task: nothing.
        write_u32(self + S::target, 0x55);
        take_trace();
        call(sd.update);
        EXPECT_EQ(trace(), Lines{});
        // Seen: an approach task replaces the waiting one and is stepped.
        write_u32(self + S::target, 0);
        set_result("seen", target);
        const uint32_t old = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0xF4u});
        write_u32(old + UnitTask::vtable, task_vt);
        write_u32(self + S::task, old);
        take_trace();
        call(sd.update);
        EXPECT_EQ(names(), (Lines{"seen", "job.1", "approach", "job.7"}));
        EXPECT_EQ(read_u32(self + S::target), handle(2));
        // Finished with a target: the state ends, the order stays.
        set_result("job.6", 1);
        command(static_cast<int32_t>(sd.command));
        take_trace();
        call(sd.update);
        EXPECT_EQ(requested(), 3);
        EXPECT_EQ(calls_of("clear_order"), 0);
        set_result("job.6", 0);
        set_result("seen", 0);
    }
    // A unit without a team record has empty unit slots.
    write_u32(u + GameObj::team_rec, 0);
    write_u32(self + S::requested, 0);
    take_trace();
    call(ovl1_func_80149448);
    EXPECT_EQ(trace_of({"slot"}), Lines{});
    EXPECT_EQ(requested(), 3);
    // The two exits delete the task.
    for (TranslatedFunction exit : {ovl1_func_80149D50, ovl1_func_80149D94}) {
        const uint32_t t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0xF4u});
        write_u32(t + UnitTask::vtable, task_vt);
        write_u32(self + S::task, t);
        take_trace();
        call(exit);
        EXPECT_EQ(trace(), (Lines{"job.1 " + hex(t) + " 3"}));
        EXPECT_EQ(task(), 0u);
    }
}

TEST_F(BaseStatesTest, TheCandidateStateGoesAlongATwoPointCourse) {
    const uint32_t c = object(3, 7, {3.0f, 0.0f, 4.0f});
    set_result("candidate", c);
    trace_memory = true;
    call(ovl1_func_80149BB4);
    trace_memory = false;
    const uint32_t p = read_u32(self + S::path);
    EXPECT_EQ(trace_of({"two_point", "course"}),
              (Lines{"two_point " + hex(p) + " " + hex(u + 0x80) + " " + hex(c + 0x80),
                     "course " + hex(task()) + " " + hex(u) + " " + hex(p) + " 0"}));
    EXPECT_EQ(trace_of({"new"})[0], "new 1c -> " + hex(p));
    take_trace();
    call(ovl1_func_80149A88);
    EXPECT_EQ(names(), (Lines{"job.6", "job.7"}));
    // Finished 5 from the candidate: not served; closer: served.
    set_result("job.6", 1);
    command(18);
    call(ovl1_func_80149A88);
    EXPECT_EQ(read_u32(u + 0x1B0), 0u);
    EXPECT_EQ(requested(), 3);
    place(c, {3.0f, 0.0f, 3.9f});
    call(ovl1_func_80149A88);
    EXPECT_EQ(read_u32(u + 0x1B0), 1u);
    EXPECT_EQ(calls_of("clear_order"), 2);
    take_trace();
    call(ovl1_func_80149B68);
    EXPECT_EQ(names(), (Lines{"job.1", "release"}));
    EXPECT_EQ(task(), 0u);
    // No candidate: no task, and the first update ends.
    set_result("candidate", 0);
    write_u32(self + S::requested, 0);
    call(ovl1_func_80149BB4);
    EXPECT_EQ(task(), 0u);
    call(ovl1_func_80149A88);
    EXPECT_EQ(requested(), 3);
    take_trace();
    call(ovl1_func_80149B68);
    EXPECT_EQ(trace(), Lines{});
}

TEST_F(BaseStatesTest, TheStopStateHoldsEveryFrameAndClearsOnlyWhenTheUnitAnswers) {
    call(ovl1_func_80149A44);
    EXPECT_EQ(trace_of({"unit1.27"}), (Lines{"unit1.27 " + hex(u)}));
    rows(u, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.6f, 0.0f, 0.8f});
    command(7);
    for (uint32_t answer : {0u, 1u}) {
        SCOPED_TRACE(answer);
        set_result("unit1.29", answer);
        take_trace();
        call(ovl1_func_80149968);
        EXPECT_EQ(trace_of({"unit1.38", "unit1.37", "clear_order"}).size(), answer ? 3u : 2u);
        EXPECT_EQ(trace_of({"unit1.38"}), (Lines{"unit1.38 " + hex(u) + " " + hex(vesk::f32_to_bits(0.6f)) + " " +
                                                 hex(vesk::f32_to_bits(0.8f))}));
        EXPECT_EQ(trace_of({"unit1.37"}), (Lines{"unit1.37 " + hex(u) + " 0"}));
    }
    command(3);
    take_trace();
    call(ovl1_func_80149968);
    EXPECT_EQ(calls_of("clear_order"), 1);
    EXPECT_EQ(requested(), 0);
    // The empty operations.
    for (TranslatedFunction fn : {ovl1_func_80149938, ovl1_func_80149940, ovl1_func_80149948, ovl1_func_80149950,
                                  ovl1_func_80149958, ovl1_func_80149960, ovl1_func_80149A70, ovl1_func_80149A78,
                                  ovl1_func_80149A80, ovl1_func_80149A3C})
        call(fn);
    EXPECT_EQ(requested(), 0);
}

} // namespace
