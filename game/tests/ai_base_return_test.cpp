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

using ai_test::count_calls;

class AiBaseReturnTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(40.0f);
        floats(0x80114B98, {12.5f});
        fake(ovl1_func_8013F9EC, "trc.ctor", 1, [this](uint8_t*, CpuContext* x) {
            vesk::gc::call(rdram, x, ovl1_func_8014A970, {vesk::gc::reg_u32(x, vesk::reg::a0)});
        });
        fake(ovl1_func_8013F9A0, "trc.dtor", 2);
        fake(ovl1_func_8013F488, "trc.idle_enter", 1);
        fake(ovl1_func_8013F6AC, "range", 1, {}, 1);
        fake(ovl1_func_8013F7E0, "trc.order", 2, {}, 5);
        fake(ovl1_func_8014A5C8, "idle_update", 1);
        fake(ovl1_func_8014A70C, "base_apply", 1);
        c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144F38, {});
        write_u32(c + SC::unit, u);
        write_u32(u + GameObj::team_rec, team_record(1));
        for (uint32_t i = 0; i < 4; ++i) write_u32(team_record(1) + 4 * i, 0);
        take_trace();
    }
    void call1(vesk::gc::Callee f) { vesk::gc::call(rdram, &ctx, f, {c}); }
    uint32_t c = 0;
};

TEST_F(AiBaseReturnTest, ConstructionOfBothClasses) {
    EXPECT_EQ(read_u32(c + 4), 0x801147F0u);
    EXPECT_EQ(read_u32(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144ED4, {}) + 4), 0x80114620u);
    EXPECT_EQ(count_calls(trace(), "trc.ctor"), 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144F2C, {}), 0x801BE420u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144EC8, {}), 0x801BE42Cu);
}

TEST_F(AiBaseReturnTest, IdleEndsOnlyOnceGameTimeIsPastTheTimeOut) {
    call1(ovl1_func_80145354);
    EXPECT_F32_BITS(read_f32(c + SC::value5c), 52.5f);
    EXPECT_EQ(trace_of({"trc."}), (Lines{"trc.idle_enter " + hex(c)}));
    write_u32(c + SC::requested, 0);
    for (float now : {40.0f, 52.5f}) {
        set_time(now);
        take_trace();
        call1(ovl1_func_80145314);
        EXPECT_EQ(read_u32(c + SC::requested), 0u);
        EXPECT_EQ(count_calls(trace(), "idle_update"), 1);
    }
    set_time(52.500004f);
    take_trace();
    call1(ovl1_func_80145314);
    EXPECT_EQ(read_u32(c + SC::requested), 16u);
    EXPECT_EQ(count_calls(trace(), "idle_update"), 0);
}

TEST_F(AiBaseReturnTest, Order25TakesTheOrdersTargetAndRoute) {
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014541C, {c, 25u}), 1u);
    EXPECT_EQ(read_u32(c + SC::requested), 17u);
    EXPECT_EQ(count_calls(trace(), "trc.order"), 0);
    for (uint32_t command : {0u, 5u, 24u}) {
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014541C, {c, command}), 5u);
        EXPECT_EQ(trace_of({"trc.order"}), (Lines{"trc.order " + hex(c) + " " + hex(command)}));
    }
    write_u32(u + GameObj::order + OrderRec::target, 0x1234);
    write_u32(u + GameObj::order + OrderRec::path, 0x80477000);
    write_u32(c + SC::word24, 7);
    write_u32(c + SC::requested, 17);
    take_trace();
    call1(ovl1_func_801453D4);
    EXPECT_EQ(read_u32(c + SC::target), 0x1234u);
    EXPECT_EQ(read_u32(c + SC::path), 0x80477000u);
    EXPECT_EQ(read_u32(c + SC::word24), 7u);
    EXPECT_EQ(count_calls(trace(), "base_apply"), 0);
    write_u32(c + SC::requested, 8);
    write_u32(c + SC::target, 0);
    call1(ovl1_func_801453D4);
    EXPECT_EQ(count_calls(trace(), "base_apply"), 1);
    EXPECT_EQ(read_u32(c + SC::target), 0u);
}

TEST_F(AiBaseReturnTest, OnlyTheIdleStateGivesWayToAThreat) {
    for (int32_t s = 0; s <= 18; ++s) {
        SCOPED_TRACE(s);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80145384, {c, static_cast<uint32_t>(s)}), s == 3 ? 1u : 0u);
        EXPECT_EQ(count_calls(trace(), "range"), s == 3 ? 1 : 0);
    }
    set_result("range", 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80145384, {c, 3u}), 0u);
}

TEST_F(AiBaseReturnTest, WithoutABaseTheReturnEndsAndTheStateFallsBackToIdle) {
    map(0x801589F4, ovl1_func_801589F4);
    set_slot(0x80114558, 6, 0x801589F4);
    for (bool no_record : {false, true}) {
        SCOPED_TRACE(no_record);
        if (no_record) {
            write_u32(team_record(1) + 4, target);
            write_u32(u + GameObj::team_rec, 0);
        }
        write_u32(c + SC::requested, 0);
        call1(ovl1_func_801450F8);
        const uint32_t task = read_u32(c + SC::task);
        EXPECT_EQ(read_u32(task + T::vtable), 0x80114558u);
        EXPECT_EQ(read_u32(task + T::status), 13u);
        EXPECT_EQ(read_u32(task + T::target), 0u);
        call1(ovl1_func_80144F5C);
        EXPECT_EQ(read_u32(c + SC::requested), 3u);
    }
}

TEST_F(AiBaseReturnTest, TheStateOperationsMakeStepAndDeleteTheirTasks) {
    // The base unit is the first of slots 1 to 3.
    write_u32(team_record(1) + 0, 0x80478000);
    write_u32(team_record(1) + 8, target);
    fake(ovl1_func_80150B00, "move_to", 3, [](uint8_t*, CpuContext* x) {
        vesk::gc::set_reg(x, vesk::reg::v0, vesk::gc::reg_u32(x, vesk::reg::a0));
    });
    fake(ovl1_func_80144DC8, "follow_attack", 3, [](uint8_t*, CpuContext* x) {
        vesk::gc::set_reg(x, vesk::reg::v0, vesk::gc::reg_u32(x, vesk::reg::a0));
    });
    write_u32(c + SC::target, handle(2));
    for (auto f : {ovl1_func_801450F8, ovl1_func_80145000, ovl1_func_80145228, ovl1_func_801452C0}) {
        take_trace();
        call1(f);
        const uint32_t task = read_u32(c + SC::task);
        const Lines made = trace_of({"move_to", "follow_attack"});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].substr(made[0].find(' ')), " " + hex(task) + " " + hex(u) + " " + hex(target));
    }
    const uint32_t vt = fake_vtable("bt", 8);
    for (auto f : {ovl1_func_80144F5C, ovl1_func_80145054, ovl1_func_80145184}) {
        const uint32_t task = 0x80479000;
        write_u32(task + T::vtable, vt);
        write_u32(c + SC::task, task);
        write_u32(c + SC::requested, 0);
        set_result("bt.6", 0);
        take_trace();
        call1(f);
        EXPECT_EQ(trace_of({"bt."}), (Lines{"bt.6 " + hex(task), "bt.7 " + hex(task)}));
        set_result("bt.6", 1);
        take_trace();
        call1(f);
        EXPECT_EQ(trace_of({"bt."}), (Lines{"bt.6 " + hex(task)}));
        EXPECT_EQ(read_u32(c + SC::requested), 3u);
    }
    for (auto f : {ovl1_func_80144FBC, ovl1_func_801450B4, ovl1_func_801451E4, ovl1_func_8014527C}) {
        const uint32_t task = 0x80479000;
        write_u32(c + SC::task, task);
        take_trace();
        call1(f);
        EXPECT_EQ(trace_of({"bt."}), (Lines{"bt.1 " + hex(task) + " 3"}));
        EXPECT_EQ(read_u32(c + SC::task), 0u);
        call1(f);
        EXPECT_EQ(trace_of({"bt."}).size(), 1u);
    }
    // The destructor body leaves the state first.
    fake(ovl1_func_80148E88, "leave", 1);
    write_u32(c + SC::state, 16);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80145524, {c, 3u});
    EXPECT_EQ(trace(), (Lines{"leave " + hex(c), "trc.dtor " + hex(c) + " 3"}));
    EXPECT_EQ(read_u32(c + 4), 0x801149C0u);
    EXPECT_EQ(read_u32(c + SC::state), 0u);
}

} // namespace
