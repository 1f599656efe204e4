#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using S = StateController;
using R = ThreatResponseController;

namespace {

class HuntingTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        floats(0x801134C4, {50.0f, 60.0f, 100.0f, 400.0f, 5.0f});
        write_f32(0x80115960, 2.0f); // a waiting leader's hit window
        write_f32(0x80116E50, 3.0f); // the recent-threat window
        write_f32(0x80116E48, 0.25f); // aim limits of the direct attack built in place
        write_f32(0x80116E4C, 0.0625f); // and by its constructor
        self = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C798, {}); // class 16
        write_u32(self + S::unit, u);
        task_vt = fake_vtable("job", 12);
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_8013F7E0, "threat_order", 2, {}, 1);
        fake(ovl1_func_8014A70C, "base_apply", 1);
        fake(ovl1_func_80133908, "release", 1);
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_80152848, "choose_again", 1);
        fake(ovl1_func_80152BD0, "hunt", 2, [this](uint8_t* m, CpuContext* c) {
            const uint32_t t = vesk::gc::call_u32(m, c, func_8003C2A0, {HuntTask::size});
            vesk::st_u32(m, t + UnitTask::vtable, task_vt);
            vesk::gc::set_reg(c, vesk::reg::v0, t);
        });
        for (auto [fn, name] : {std::pair<TranslatedFunction, const char*>{ovl1_func_8014EC28, "formation"},
                                {ovl1_func_8014C0EC, "gated"}})
            fake(fn, name, 3, [this](uint8_t* m, CpuContext* c) {
                vesk::st_u32(m, vesk::gc::reg_u32(c, vesk::reg::a0) + UnitTask::vtable, task_vt);
            });
        fake(ovl1_func_8013F718, "base_test", 2, {}, 1);
        take_trace();
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    void call(TranslatedFunction f) { vesk::gc::call(rdram, &ctx, f, {self}); }
    uint32_t self = 0, task_vt = 0;
};

TEST_F(HuntingTest, CommandTwentyHuntsOtherCommandsGoToTheThreatResponse) {
    auto order = [&](uint32_t c) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014CB30, {self, c}); };
    EXPECT_EQ(order(0), 0u);
    EXPECT_EQ(trace(), Lines{});
    EXPECT_EQ(order(20), 1u);
    EXPECT_EQ(s32(self + S::requested), 16);
    EXPECT_EQ(trace_of({"voice", "threat_order"}), (Lines{"voice " + hex(u) + " 13 0"}));
    for (uint32_t c : {3u, 5u, 6u, 19u, 21u}) {
        take_trace();
        EXPECT_EQ(order(c), 1u);
        EXPECT_EQ(trace(), (Lines{"threat_order " + hex(self) + " " + hex(c)}));
    }
}

TEST_F(HuntingTest, ApplyOrderKeepsTheSavedEngagementForTheHunt) {
    write_u32(u + GameObj::order + OrderRec::path, 0x80455000);
    write_s32(self + S::requested, 16);
    write_s32(self + R::saved_state, 7);
    write_u32(self + R::saved_target, 0x44);
    write_s32(self + S::path_release, 1);
    call(ovl1_func_8014CAF0);
    EXPECT_EQ(read_u32(self + S::path), 0x80455000u);
    EXPECT_EQ(s32(self + S::path_release), 0);
    EXPECT_EQ(s32(self + R::saved_state), 7);
    EXPECT_EQ(read_u32(self + R::saved_target), 0x44u);
    EXPECT_EQ(calls_of("base_apply"), 0);
    write_s32(self + S::requested, 4);
    call(ovl1_func_8014CAF0);
    EXPECT_EQ(trace_of({"base_apply"}), (Lines{"base_apply " + hex(self)}));
}

TEST_F(HuntingTest, TheHuntEndsWhenTheTaskIsDoneAndHasNothingMoreToChoose) {
    write_u32(self + S::path, 0x80455000);
    write_f32(controls_at + 0xC4, 1.0f);
    write_f32(controls_at + 0xC8, 1.0f);
    call(ovl1_func_8014C8B8);
    EXPECT_EQ(trace_of({"hunt"}), (Lines{"hunt " + hex(u) + " 80455000"}));
    EXPECT_EQ(turn(), 0.0f);
    EXPECT_EQ(pitch(), 0.0f);
    const uint32_t t = read_u32(self + S::task);
    struct Case {
        uint32_t finished, again, release;
        int32_t command;
        bool ends;
    } cases[] = {{0, 0, 1, 3, false}, {1, 1, 1, 3, false}, {1, 0, 1, 3, true},
                 {1, 0, 0, 3, true},  {1, 0, 1, 20, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.finished * 4 + k.again * 2 + k.release);
        write_s32(self + S::requested, 0);
        write_s32(self + S::path_release, static_cast<int32_t>(k.release));
        write_s32(u + GameObj::current_command, k.command);
        set_result("job.6", k.finished);
        set_result("choose_again", k.again);
        take_trace();
        call(ovl1_func_8014C7BC);
        EXPECT_EQ(s32(self + S::requested), k.ends ? 3 : 0);
        EXPECT_EQ(trace_of({"job.7"}), k.ends ? Lines{} : Lines{"job.7 " + hex(t)});
        EXPECT_EQ(trace_of({"release"}), k.ends && k.release ? Lines{"release 80455000"} : Lines{});
        EXPECT_EQ(trace_of({"clear_order"}), k.ends && k.command == 3 ? Lines{"clear_order " + hex(u)} : Lines{});
    }
    for (TranslatedFunction exit : {ovl1_func_8014C874, ovl1_func_8014C95C, ovl1_func_8014C330}) {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x10u});
        write_u32(x + UnitTask::vtable, task_vt);
        write_u32(self + S::task, x);
        take_trace();
        call(exit);
        EXPECT_EQ(trace(), (Lines{"job.1 " + hex(x) + " 3"}));
        EXPECT_EQ(read_u32(self + S::task), 0u);
        take_trace();
        call(exit);
        EXPECT_EQ(trace(), Lines{});
    }
}

TEST_F(HuntingTest, TheEngageTaskFollowsTheSavedState) {
    write_u32(self + S::target, handle(2));
    for (int32_t saved : {8, 3, 7, 16}) {
        for (bool gated : {false, true}) {
            SCOPED_TRACE(std::to_string(saved) + (gated ? " gated" : " plain"));
            write_s32(self + R::saved_state, saved);
            trace_memory = true;
            take_trace();
            call(gated ? ovl1_func_8014C274 : ovl1_func_8014C9A0);
            trace_memory = false;
            const uint32_t t = read_u32(self + S::task);
            const Lines made = trace_of({"new"});
            ASSERT_FALSE(made.empty());
            if (saved == 8) {
                EXPECT_EQ(made.front(), "new f4 -> " + hex(t));
                EXPECT_EQ(read_u32(t + UnitTask::vtable), AttackTask::direct_vtable);
                EXPECT_EQ(s32(t + UnitTask::status), 1);
                EXPECT_EQ(s32(t + UnitTask::request), 5);
                EXPECT_EQ(read_u32(t + UnitTask::target), handle(2));
                const float limit = gated ? 0.25f : 0.0625f;
                EXPECT_F32_BITS(read_f32(t + UnitTask::tolerance_h), limit);
                EXPECT_F32_BITS(read_f32(t + UnitTask::tolerance_v), limit);
            } else {
                EXPECT_EQ(made.front(), "new 100 -> " + hex(t));
                EXPECT_EQ(trace_of({"formation", "gated"}),
                          (Lines{std::string(gated ? "gated " : "formation ") + hex(t) + " " + hex(u) + " " + hex(target)}));
            }
        }
    }
    // The attack-state enters of the two sets.
    take_trace();
    call(ovl1_func_8014CA2C);
    call(ovl1_func_8014C374);
    EXPECT_EQ(trace_of({"formation", "gated"}).size(), 2u);
    EXPECT_EQ(trace_of({"gated"}).size(), 1u);
    // The update of 15.
    const uint32_t t = read_u32(self + S::task);
    write_s32(self + S::requested, 0);
    take_trace();
    call(ovl1_func_8014C8FC);
    EXPECT_EQ(trace_of({"job.7"}), (Lines{"job.7 " + hex(t)}));
    set_result("job.6", 1);
    call(ovl1_func_8014C8FC);
    EXPECT_EQ(s32(self + S::requested), 3);
    EXPECT_EQ(calls_of("voice") + calls_of("clear_order"), 0);
}

TEST_F(HuntingTest, InterruptTests) {
    const uint32_t threat = object(4, 8, {3.0f, 0.0f, 4.0f}); // 25 from the unit
    write_u32(self + R::threat, threat);
    write_f32(u + GameObj::hit_times + 0x10, 98.5f);
    const uint32_t t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x100u});
    write_u32(self + S::task, t);
    auto test = [&](int32_t s) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014B760, {self, static_cast<uint32_t>(s)}); };
    // 8: not engaged and the task not in 4: 0 without the base test.
    write_s32(t + UnitTask::status, 2);
    EXPECT_EQ(test(8), 0u);
    EXPECT_EQ(trace_of({"base_test"}), Lines{});
    write_s32(t + UnitTask::status, 4);
    EXPECT_EQ(test(8), 1u);
    write_s32(t + UnitTask::status, 2);
    write_s32(self + R::saved_state, 8);
    EXPECT_EQ(test(8), 1u);
    EXPECT_EQ(trace_of({"base_test"}), (Lines{"base_test " + hex(self) + " 8", "base_test " + hex(self) + " 8"}));
    write_s32(self + R::saved_state, 0);
    // 7: a waiting formation task asks range and a hit within 2.
    write_s32(t + UnitTask::status, 6);
    take_trace();
    EXPECT_EQ(test(7), 1u);
    write_f32(u + GameObj::hit_times + 0x10, 98.0f);
    EXPECT_EQ(test(7), 0u);
    write_f32(u + GameObj::hit_times + 0x10, 98.5f);
    place(threat, {6.0f, 0.0f, 8.0f});
    EXPECT_EQ(test(7), 0u);
    EXPECT_EQ(trace_of({"base_test"}), Lines{});
    write_s32(t + UnitTask::status, 7);
    EXPECT_EQ(test(7), 1u);
    EXPECT_EQ(trace_of({"base_test"}), (Lines{"base_test " + hex(self) + " 7"}));
    // 16: the range alone.
    write_f32(u + GameObj::hit_times + 0x10, -100.0f);
    EXPECT_EQ(test(16), 0u);
    place(threat, {5.9f, 0.0f, 8.0f});
    EXPECT_EQ(test(16), 1u);
    // Others: the base test.
    take_trace();
    test(3);
    test(11);
    EXPECT_EQ(trace_of({"base_test"}), (Lines{"base_test " + hex(self) + " 3", "base_test " + hex(self) + " b"}));
    // The recent-threat test.
    write_f32(u + GameObj::hit_times + 0x10, 97.5f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014CA80, {self}), 1u);
    write_f32(u + GameObj::hit_times + 0x10, 97.0f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014CA80, {self}), 0u);
}

TEST_F(HuntingTest, RegistrationFactoriesAndDestructors) {
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014BEB0, {});
    EXPECT_EQ(trace_of({"register"}),
              (Lines{"register 801be530 10 8014c798", "register 801be53c 11 8014c718", "register 801be548 e 8014c6c8",
                     "register 801be554 f 8014c664", "register 801be560 28 8014c600", "register 801be56c 29 8014c580",
                     "register 801be578 3f7 8014c534", "register 801be584 14 8014c250", "register 801be590 15 8014c1ec",
                     "register 801be59c 3f8 8014c16c"}));
    struct Factory {
        TranslatedFunction f;
        uint32_t vtable;
    } factories[] = {{ovl1_func_8014C798, 0x80116A9C}, {ovl1_func_8014C718, 0x801168CC}, {ovl1_func_8014C6C8, 0x8011652C},
                     {ovl1_func_8014C664, 0x8011635C}, {ovl1_func_8014C600, 0x8011618C}, {ovl1_func_8014C580, 0x80115FBC},
                     {ovl1_func_8014C250, 0x80115BBC}, {ovl1_func_8014C1EC, 0x801159EC}};
    for (const Factory& k : factories) {
        trace_memory = true;
        take_trace();
        const uint32_t o = vesk::gc::call_u32(rdram, &ctx, k.f, {});
        trace_memory = false;
        EXPECT_EQ(trace_of({"new"}).front(), "new 80 -> " + hex(o));
        EXPECT_EQ(read_u32(o + UnitController::vtable), k.vtable);
        EXPECT_F32_BITS(read_f32(o + R::engage2), 100.0f); // the threat-response values
    }
    for (auto [f, d] : {std::pair<TranslatedFunction, uint32_t>{ovl1_func_8014C78C, 0x801BE530}, {ovl1_func_8014C70C, 0x801BE53C},
                        {ovl1_func_8014C6BC, 0x801BE548}, {ovl1_func_8014C658, 0x801BE554}, {ovl1_func_8014C5F4, 0x801BE560},
                        {ovl1_func_8014C574, 0x801BE56C}, {ovl1_func_8014C244, 0x801BE584}, {ovl1_func_8014C1E0, 0x801BE590}})
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, f, {}), d);
    fake(ovl1_func_8013F9A0, "threat_dtor", 2);
    fake(ovl1_func_80148E88, "leave_state", 1);
    for (TranslatedFunction d : {ovl1_func_8014CB8C, ovl1_func_8014CC40, ovl1_func_8014CC8C, ovl1_func_8014CCD8,
                                 ovl1_func_8014CD58, ovl1_func_8014CDA4, ovl1_func_8014CDF0, ovl1_func_8014CE3C,
                                 ovl1_func_8014CE88, ovl1_func_8014CED4, ovl1_func_8014CF20}) {
        const uint32_t o = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C718, {});
        write_u32(o + S::unit, u);
        write_s32(o + S::state, 5);
        take_trace();
        vesk::gc::call(rdram, &ctx, d, {o, 3u});
        EXPECT_EQ(trace(), (Lines{"leave_state " + hex(o), "threat_dtor " + hex(o) + " 3"}));
        EXPECT_EQ(read_u32(o + UnitController::vtable), 0x80116C6Cu);
        EXPECT_EQ(s32(o + S::state), 0);
    }
    // The grid search.
    fake(ovl1_func_801345FC, "grid_survey", 2, {}, 0x1234);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C6EC, {self, 0x80470100u}), 0x1234u);
    EXPECT_EQ(trace_of({"grid_survey"}), (Lines{"grid_survey " + hex(u) + " 80470100"}));
}

} // namespace
