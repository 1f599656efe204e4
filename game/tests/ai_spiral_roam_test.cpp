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

constexpr uint32_t due = 0xF0, total = 0x11C, grow = 0x120, shrink = 0x124, asked = 0x128, radius = 0x12C;
constexpr uint32_t angle = 0x130, step = 0x134, centre = 0x138;

class AiSpiralRoamTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        floats(0x80112CF0, {0.5f, 6.0f});                   // interval, full turn
        floats(0x801132B0, {4.0f, 1.0f, 2.0f, 1.0f});       // step, to angle, growth, step decrease
        fake(func_80032720, "sincos", 2, [this](uint8_t* m, CpuContext* c) {
            const float a = vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a1));
            angles.push_back(a);
            vesk::st_f32(m, vesk::gc::reg_u32(c, vesk::reg::a0), a / 8.0f);
            vesk::st_f32(m, vesk::gc::reg_u32(c, vesk::reg::a0) + 4, a / 16.0f);
        });
        place(u, {10.0f, 3.0f, 20.0f});
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x144u});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013EB9C, {t, u}), t);
        out = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {12u});
        write_u32(weapons_at + 0x2C, 0);
        write_u32(weapons_at + 0x30, 0);
        write_u32(weapons_at + 0x34, 0);
        take_trace();
    }
    uint32_t next() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E794, {t, out}); }
    void expect_out(vesk::Vec3 v) {
        EXPECT_F32_BITS(read_f32(out), v.x);
        EXPECT_F32_BITS(read_f32(out + 4), v.y);
        EXPECT_F32_BITS(read_f32(out + 8), v.z);
    }
    uint32_t t = 0, out = 0;
    std::vector<float> angles;
};

TEST_F(AiSpiralRoamTest, ConstructionAroundTheUnit) {
    EXPECT_EQ(read_u32(t + T::vtable), 0x80112CF8u);
    EXPECT_EQ(read_u32(t + T::status), 6u);
    EXPECT_F32_BITS(read_f32(t + due), 100.0f);
    EXPECT_EQ(read_u32(t + total), 15u);
    EXPECT_F32_BITS(read_f32(t + grow), 2.0f);
    EXPECT_F32_BITS(read_f32(t + shrink), 1.0f);
    EXPECT_EQ(read_u32(t + asked), 0u);
    EXPECT_F32_BITS(read_f32(t + radius), 2.0f);
    EXPECT_F32_BITS(read_f32(t + angle), 0.0f);
    EXPECT_F32_BITS(read_f32(t + step), 4.0f);
    EXPECT_F32_BITS(read_f32(t + centre), 10.0f);
    EXPECT_F32_BITS(read_f32(t + centre + 4), 3.0f);
    EXPECT_F32_BITS(read_f32(t + centre + 8), 20.0f);
}

TEST_F(AiSpiralRoamTest, TheFirstThreeDestinationsWidenAndTheAngleWraps) {
    place(u, {50.0f, 0.0f, 50.0f}); // the centre stays where the task was made
    // radius 2, 4, 6; angle 0, 4, then 4 + 3 = 7 wrapped to 1 at the full turn 6.
    struct Step {
        float time, a, r;
    } steps[] = {{100.0f, 0.0f, 2.0f}, {100.5f, 4.0f, 4.0f}, {101.0f, 1.0f, 6.0f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        set_time(s.time);
        EXPECT_EQ(next(), 1u);
        EXPECT_F32_BITS(angles.back(), s.a);
        expect_out({10.0f + (s.a / 16.0f) * s.r, 3.0f, 20.0f + (s.a / 8.0f) * s.r});
        EXPECT_F32_BITS(read_f32(t + due), s.time + 0.5f);
    }
    EXPECT_EQ(read_u32(t + asked), 3u);
    EXPECT_F32_BITS(read_f32(t + radius), 8.0f);
    EXPECT_F32_BITS(read_f32(t + angle), 3.0f);
    EXPECT_F32_BITS(read_f32(t + step), 1.0f);
}

TEST_F(AiSpiralRoamTest, BeforeTheDueTimeTheUnitStays) {
    next();
    set_time(100.25f);
    place(u, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(next(), 1u);
    expect_out({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(read_u32(t + asked), 1u);
    EXPECT_EQ(angles.size(), 1u);
}

TEST_F(AiSpiralRoamTest, TheSixteenthRequestAnswersNoneButCountsOn) {
    write_u32(t + asked, 15);
    set_time(200.0f);
    EXPECT_EQ(next(), 0u);
    EXPECT_EQ(read_u32(t + asked), 16u);
    EXPECT_F32_BITS(read_f32(t + due), 200.5f);
    EXPECT_TRUE(angles.empty());
}

TEST_F(AiSpiralRoamTest, WithoutWeaponsNoDestination) {
    write_u32(u + GameObj::weapons, 0);
    EXPECT_EQ(next(), 0u);
    EXPECT_EQ(read_u32(t + asked), 0u);
    // Through the roam task's check the task then finishes at its first request.
    map(0x8013E794, ovl1_func_8013E794);
    set_slot(0x80112CF8, 13, 0x8013E794);
    vesk::gc::call(rdram, &ctx, ovl1_func_80151548, {t});
    EXPECT_EQ(read_u32(t + T::request), 13u);
}

TEST_F(AiSpiralRoamTest, TheFirstMountFollowsTheTriggerEdges) {
    struct Case {
        uint32_t trigger, active, ready;
        Lines calls;
        uint32_t active_after;
    } cases[] = {
        {1, 0, 1, {"w0.7", "w0.2"}, 1},          // rising edge, then fired while ready
        {1, 1, 0, {}, 1},                        // held, not ready: no shot
        {1, 1, 1, {"w0.2"}, 1},                  // held and ready
        {0x1F, 0, 0x1F, {"w0.7", "w0.2"}, 1},    // only bit 0 of the trigger word counts
        {0, 1, 1, {"w0.8"}, 0},                  // falling edge, nothing fires
        {0, 6, 6, {"w1.8", "w2.8"}, 0},          // active bits of other mounts fall as well
        {2, 0, 3, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger * 100 + c.active * 10 + c.ready);
        write_u32(weapons_at + 0x2C, c.trigger);
        write_u32(weapons_at + 0x30, c.active);
        write_u32(weapons_at + 0x34, c.ready);
        take_trace();
        next();
        Lines w;
        for (const std::string& l : trace_of({"w"})) w.push_back(l.substr(0, l.find(' ')));
        EXPECT_EQ(w, c.calls);
        EXPECT_EQ(read_u32(weapons_at + 0x30), c.active_after);
    }
}

TEST_F(AiSpiralRoamTest, LongRoutesAndModeThreeAreRefused) {
    struct Case {
        uint32_t mode;
        float side;
        uint32_t accepted;
    } cases[] = {{0, 3.0f, 1}, {0, 3.5f, 0}, {0, 0.0f, 1}, {3, 0.0f, 0}, {2, 3.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + static_cast<int>(c.side));
        // (0,0) -> (0,s) -> (6,s) -> (6,0): 6 + 2s against the straight 6.
        const uint32_t r = course(0, {{0.0f, 0.0f}, {0.0f, c.side}, {6.0f, c.side}, {6.0f, 0.0f}});
        write_u32(r + PathRec::mode, c.mode);
        write_u32(t + T::route, r);
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E8D8, {t}), c.accepted);
    }
}

TEST_F(AiSpiralRoamTest, TheControllerAnswersOrder26AndStepsItsTask) {
    fake(ovl1_func_80149210, "base_order", 2, {}, 7);
    fake(ovl1_func_801B4A70, "voice", 3);
    fake(ovl1_func_8016FDE0, "clear_order", 1);
    const uint32_t c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013ECF8, {});
    EXPECT_EQ(read_u32(c + 4), 0x80112F30u);
    EXPECT_EQ(read_u32(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013ECAC, {}) + 4), 0x80112D70u);
    write_u32(c + SC::unit, u);
    struct Case {
        uint32_t command, result, requested;
    } cases[] = {{0, 0, 3}, {26, 1, 16}, {5, 7, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        write_u32(c + SC::requested, 3);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013EE34, {c, k.command}), k.result);
        EXPECT_EQ(read_u32(c + SC::requested), k.requested);
        EXPECT_EQ(count_calls(trace(), "voice"), 0);
        EXPECT_EQ(count_calls(trace(), "base_order"), k.command == 5 ? 1 : 0);
    }
    // State 16: the task made on entry, stepped until it finishes, then idle;
    // an order 26 still current is cleared.
    vesk::gc::call(rdram, &ctx, ovl1_func_8013EDFC, {c});
    const uint32_t task = read_u32(c + SC::task);
    EXPECT_EQ(read_u32(task + T::vtable), 0x80112CF8u);
    const uint32_t vt = fake_vtable("spiral", 15);
    write_u32(task + T::vtable, vt);
    write_u32(c + SC::requested, 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013ED38, {c});
    EXPECT_EQ(trace_of({"spiral.", "clear_order"}), (Lines{"spiral.6 " + hex(task), "spiral.7 " + hex(task)}));
    EXPECT_EQ(read_u32(c + SC::requested), 0u);
    set_result("spiral.6", 1);
    for (uint32_t command : {26u, 25u}) {
        write_u32(u + GameObj::current_command, command);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013ED38, {c});
        EXPECT_EQ(read_u32(c + SC::requested), 3u);
        EXPECT_EQ(count_calls(trace(), "clear_order"), command == 26 ? 1 : 0);
        EXPECT_EQ(count_calls(trace(), "spiral.7"), 0);
    }
    vesk::gc::call(rdram, &ctx, ovl1_func_8013EDB8, {c});
    EXPECT_EQ(trace_of({"spiral.1"}), (Lines{"spiral.1 " + hex(task) + " 3"}));
    EXPECT_EQ(read_u32(c + SC::task), 0u);
}

TEST_F(AiSpiralRoamTest, ReadStopsAtTheFirstFailure) {
    use_stream();
    stream.u32(ai_test::ScriptedStream::int32, 9).f(1.5f).f(0.25f).u32(ai_test::ScriptedStream::int32, 4);
    stream.f(3.0f).f(2.0f).f(0.75f).v3(1.0f, 2.0f, 3.0f);
    stream.fail_at = 8; // the roam task's first field
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E9E8, {t, ai_test::ScriptedStream::address}), 0u);
    EXPECT_EQ(read_u32(t + total), 9u);
    EXPECT_F32_BITS(read_f32(t + grow), 1.5f);
    EXPECT_F32_BITS(read_f32(t + shrink), 0.25f);
    EXPECT_EQ(read_u32(t + asked), 4u);
    EXPECT_F32_BITS(read_f32(t + radius), 3.0f);
    EXPECT_F32_BITS(read_f32(t + angle), 2.0f);
    EXPECT_F32_BITS(read_f32(t + step), 0.75f);
    EXPECT_F32_BITS(read_f32(t + centre + 8), 3.0f);
    EXPECT_EQ(stream.next, 9u);
}

TEST_F(AiSpiralRoamTest, Registration) {
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013EB20, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be340 1a 8013ecf8", "register 801be34c 1b 8013ecac",
                                             "register 801be358 3ec 8013ec60"}));
}

} // namespace
