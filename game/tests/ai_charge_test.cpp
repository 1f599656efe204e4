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

class AiChargeTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_80170240, "allied", 2);
        fake(ovl1_func_80156908, "aim", 1);
        fake(ovl1_func_80156D40, "steer", 1);
        fake(ovl1_func_801339E0, "allies", 3);
        fake(ovl1_func_80156B74, "trigger", 1);
        pick_range = 7.5f;
        pick_weapon = 0x80123450;
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        vesk::gc::call(rdram, &ctx, ovl1_func_8013E294, {t, u, target});
        take_trace();
    }
    Lines update() {
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013E158, {t});
        Lines out;
        for (const std::string& l : trace()) out.push_back(l.substr(0, l.find(' ')));
        return out;
    }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    uint32_t t = 0;
};

TEST_F(AiChargeTest, ConstructionChargesWithTheSquaredReach) {
    EXPECT_EQ(read_u32(t + T::vtable), 0x80112750u);
    EXPECT_EQ(read_u32(t + T::status), 5u);
    EXPECT_EQ(request(), -1);
    EXPECT_EQ(read_u32(t + T::target), handle(2));
    EXPECT_F32_BITS(read_f32(t + T::range2), 7.5f * 7.5f);
    EXPECT_EQ(read_u32(t + T::weapon), 0x80123450u);
}

TEST_F(AiChargeTest, EachFinishEndsTheUpdateAtOnce) {
    struct Case {
        const char* what;
        bool gone, allied, unarmed;
        Lines calls;
    } cases[] = {
        {"target gone", true, false, false, {}},
        {"allied", false, true, false, {"allied"}},
        {"no weapons", false, false, true, {"allied"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_u32(t + T::request, 0xFFFFFFFFu);
        write_u32(target + GameObj::serial, c.gone ? 9 : 6);
        write_u32(u + GameObj::weapons, c.unarmed ? 0 : weapons_at);
        set_result("allied", c.allied ? 1 : 0);
        set_result("aim", 1);
        EXPECT_EQ(update(), c.calls);
        EXPECT_EQ(request(), 13);
        EXPECT_EQ(read_u32(t + T::target_obj), c.gone ? 0u : target);
    }
}

TEST_F(AiChargeTest, NoShotWithoutAClearLineOrWithAnAllyAhead) {
    write_f32(t + T::aim_dist2, 12.0f);
    struct Case {
        uint32_t status, aim, ally;
        Lines calls;
    } cases[] = {
        {5, 0, 0, {"allied", "aim", "steer"}},
        {5, 1, 1, {"allied", "aim", "steer", "allies"}},
        {5, 1, 2, {"allied", "aim", "steer", "allies", "trigger"}}, // only 1 means an ally
        {5, 1, 0, {"allied", "aim", "steer", "allies", "trigger"}},
        {4, 1, 0, {"allied", "aim", "allies", "trigger"}}, // no steering outside status 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status * 100 + c.aim * 10 + c.ally);
        write_u32(t + T::status, c.status);
        set_result("aim", c.aim);
        set_result("allies", c.ally);
        EXPECT_EQ(update(), c.calls);
        EXPECT_EQ(request(), -1);
    }
    EXPECT_EQ(trace_of({"allies"}), (Lines{"allies " + hex(u) + " " + hex(0x41400000) + " 3e99999a"}));
}

TEST_F(AiChargeTest, NothingOnceFinished) {
    write_u32(t + T::status, 13);
    EXPECT_EQ(update(), Lines{});
}

TEST_F(AiChargeTest, TheControllerStateStartsTheActionAndOwnsTheTask) {
    const uint32_t c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E40C, {});
    EXPECT_EQ(read_u32(c + 4), 0x80112970u);
    EXPECT_EQ(read_u32(c + SC::value2c), 0u);
    EXPECT_EQ(read_u32(c + SC::requested), 3u);
    const uint32_t c2 = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E398, {});
    EXPECT_EQ(read_u32(c2 + 4), 0x801127B0u);
    write_u32(c + SC::unit, u);
    write_u32(c + SC::target, handle(2));
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013E4C4, {c});
    EXPECT_EQ(trace_of({"unit1."}), (Lines{"unit1.26 " + hex(u)}));
    const uint32_t task = read_u32(c + SC::task);
    EXPECT_EQ(read_u32(task + T::vtable), 0x80112750u);
    EXPECT_EQ(read_u32(task + T::target), handle(2));
    // Deleted through its slot 1 with 3 on leaving.
    const uint32_t vt = fake_vtable("charge", 12);
    write_u32(task + T::vtable, vt);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013E480, {c});
    EXPECT_EQ(trace_of({"charge."}), (Lines{"charge.1 " + hex(task) + " 3"}));
    EXPECT_EQ(read_u32(c + SC::task), 0u);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013E480, {c});
    EXPECT_EQ(trace_of({"charge."}), Lines{});
    // The slot 37 pass-on.
    set_result("unit1.37", 0x55);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E440, {c}), 0x55u);
    EXPECT_EQ(trace_of({"unit1.37"}), (Lines{"unit1.37 " + hex(u) + " 0"}));
}

TEST_F(AiChargeTest, RegistrationAndTaskDestruction) {
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013E0FC, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be310 1 8013e40c", "register 801be31c 2 8013e398",
                                             "register 801be328 3eb 8013e308"}));
    const uint32_t made = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E308, {});
    EXPECT_EQ(read_u32(made + T::vtable), 0x80112750u);
    write_u32(u + GameObj::task, 0x77);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013E244, {t, 3u});
    EXPECT_EQ(read_u32(t + T::status), 13u);
    EXPECT_EQ(read_u32(u + GameObj::task), 0u);
    EXPECT_TRUE(freed(t));
}

} // namespace
