#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using A = AttackTask;

namespace {

class AttackTasksTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f, 0.5f);
        // 1015: leave the attack beyond 30, target moved 5 from the goal, goal reached within 2.
        floats(0x80115964, {900.0f, 25.0f, 4.0f});
        // 1016: leave beyond 30, reverse drive -0.25, run-down rate 2, floor 0.5, moved 5, reached 2.
        floats(0x80115970, {900.0f, -0.25f, 2.0f, 0.5f, 25.0f, 4.0f});
        // Attack steering 3, gated limits 0.125, gated steering 1.5, direct limits 0.0625.
        floats(0x80116E3C, {3.0f, 0.125f, 1.5f});
        write_f32(0x80116E4C, 0.0625f);
        for (auto [a, f] : {std::pair<uint32_t, TranslatedFunction>{0x8014C414u, ovl1_func_8014C414}, {0x8014C3C8u, ovl1_func_8014C3C8},
                            {0x8014B860u, ovl1_func_8014B860}, {0x8014C000u, ovl1_func_8014C000},
                            {0x8014BFB4u, ovl1_func_8014BFB4}, {0x8014BAD8u, ovl1_func_8014BAD8}})
            map(a, f);
        set_slot(A::direct_vtable, 8, 0x8014C414);
        set_slot(A::direct_vtable, 9, 0x8014C3C8);
        set_slot(A::direct_vtable, 10, 0x8014B860);
        set_slot(A::gated_vtable, 8, 0x8014C000);
        set_slot(A::gated_vtable, 9, 0x8014BFB4);
        set_slot(A::gated_vtable, 10, 0x8014BAD8);
        fake(ovl1_func_80156908, "aim", 1);
        fake_motion_steps();
        fake(ovl1_func_80156F3C, "hold", 1);
        fake(ovl1_func_80134D80, "live", 2);
        fake(ovl1_func_80170240, "allied", 2);
        fake(ovl1_func_801339E0, "line", 3);
        fake(ovl1_func_80156B74, "trigger", 1);
        place(u, {0.0f, 0.0f, 0.0f});
        place(target, {0.0f, 0.0f, 20.0f});
        take_trace();
    }
    uint32_t direct() {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {A::direct_size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C4D4, {x, u, target}), x);
        return x;
    }
    uint32_t gated() {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {A::gated_size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C0EC, {x, u, target}), x);
        return x;
    }
    // One step of the task base: the names of the calls, the weapon pick left out.
    Lines step(uint32_t x) {
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_801558B0, {x});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string n = l.substr(0, l.find(' '));
            if (n != "pick" && n != "allied") out.push_back(n);
        }
        return out;
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t status(uint32_t x) { return static_cast<int32_t>(read_u32(x + T::status)); }
    int32_t request(uint32_t x) { return static_cast<int32_t>(read_u32(x + T::request)); }
    void put(uint32_t x, int32_t s) {
        write_s32(x + T::status, s);
        write_s32(x + T::request, -1);
    }
};

TEST_F(AttackTasksTest, ConstructionAndTheFirstStepAttackWhereTheUnitStands) {
    const uint32_t d = direct(), g = gated();
    EXPECT_EQ(read_u32(d + T::vtable), A::direct_vtable);
    EXPECT_EQ(read_u32(g + T::vtable), A::gated_vtable);
    for (uint32_t x : {d, g}) {
        EXPECT_EQ(status(x), 1);
        EXPECT_EQ(request(x), 5);
        EXPECT_EQ(read_u32(x + T::target), handle(2));
    }
    EXPECT_F32_BITS(read_f32(d + T::tolerance_h), 0.0625f);
    EXPECT_F32_BITS(read_f32(d + T::tolerance_v), 0.0625f);
    EXPECT_F32_BITS(read_f32(g + T::tolerance_h), 0.125f);
    EXPECT_F32_BITS(read_f32(g + T::tolerance_v), 0.125f);
    EXPECT_F32_BITS(read_f32(g + T::standoff), 1.5f);
    EXPECT_EQ(read_u32(g + A::permitted), 1u);
    EXPECT_EQ(read_u32(g + A::permit_after), 0u);
    EXPECT_F32_BITS(read_f32(g + A::attack_since), 100.0f);

    // Entering 5 from the first request; the gated one takes its attack steering.
    set_time(101.0f, 0.5f);
    step(d);
    step(g);
    EXPECT_EQ(status(d), 5);
    EXPECT_EQ(status(g), 5);
    // 3 on entry, then one run-down of 2 x 0.5 while the aim fails.
    EXPECT_F32_BITS(read_f32(g + T::standoff), 2.0f);
    EXPECT_F32_BITS(read_f32(g + A::attack_since), 101.0f);

    // After an unstick, entering 1 turns into 5 at once, without a request.
    for (uint32_t x : {d, g}) {
        write_s32(x + T::status, 3);
        write_s32(x + T::request, 1);
        write_f32(x + T::standoff, 9.0f);
    }
    step(d);
    step(g);
    EXPECT_EQ(status(d), 5);
    EXPECT_EQ(status(g), 5);
    EXPECT_EQ(request(d), -1);
    EXPECT_F32_BITS(read_f32(d + T::standoff), 9.0f);
    EXPECT_F32_BITS(read_f32(g + T::standoff), 2.0f);
}

TEST_F(AttackTasksTest, TheDirectTaskFiresInTheFrameTheAimFirstSucceedsTheGatedOneFrameLater) {
    const uint32_t d = direct(), g = gated();
    for (uint32_t x : {d, g}) put(x, 2);
    set_result("aim", 1);
    EXPECT_EQ(step(d), (Lines{"live", "aim", "line", "trigger"}));
    EXPECT_EQ(request(d), 5);
    EXPECT_EQ(step(g), (Lines{"live", "aim"}));
    EXPECT_EQ(request(g), 5);
    EXPECT_EQ(step(d), (Lines{"unroute", "live", "aim", "hold", "line", "trigger"}));
    EXPECT_EQ(step(g), (Lines{"unroute", "live", "aim", "stuck", "hold", "line", "trigger"}));
    EXPECT_EQ(trace_of({"line"}), (Lines{"line " + hex(u) + " " + hex(read_u32(g + T::aim_dist2)) + " 3e99999a"}));
    // An ally in the line of fire holds the trigger.
    set_result("line", 1);
    EXPECT_EQ(step(d), (Lines{"live", "aim", "hold", "line"}));
}

TEST_F(AttackTasksTest, ApproachWhileTheAimFails) {
    struct Case {
        const char* what;
        vesk::Vec3 unit_at, goal;
        uint32_t stuck;
        Lines tail;
        int32_t request;
        bool goal_is_target;
    } cases[] = {
        {"stuck", {0, 0, 0}, {0, 0, 19}, 1, {"stuck"}, 3, false},
        {"the target moved", {0, 0, 0}, {0, 0, 14.9f}, 0, {"stuck"}, 2, true},
        {"the goal reached", {0, 0, 18}, {0, 0, 19}, 0, {"stuck"}, 2, false},
        {"on the way", {0, 0, 0}, {0, 0, 19}, 0, {"stuck", "follow"}, -1, false},
    };
    const uint32_t d = direct(), g = gated();
    for (const Case& k : cases) {
        for (uint32_t x : {d, g}) {
            SCOPED_TRACE(std::string(k.what) + (x == d ? " direct" : " gated"));
            place(u, k.unit_at);
            put(x, 2);
            vesk::st_vec3(rdram, x + T::goal, k.goal);
            set_result("stuck", k.stuck);
            Lines want{"live", "aim"};
            want.insert(want.end(), k.tail.begin(), k.tail.end());
            EXPECT_EQ(step(x), want);
            EXPECT_EQ(request(x), k.request);
            const vesk::Vec3 expect = k.goal_is_target ? vesk::Vec3{0.0f, 0.0f, 20.0f} : k.goal;
            EXPECT_F32_BITS(read_f32(x + T::goal + 8), expect.z);
        }
    }
}

TEST_F(AttackTasksTest, GatedSteeringRunsDownToItsFloorWhileTheAimFails) {
    const uint32_t g = gated();
    put(g, 5);
    write_f32(g + T::standoff, 2.0f);
    place(u, {0.0f, 0.0f, 0.0f}); // 20 from the target: still near
    float expect = 2.0f;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(step(g), (Lines{"live", "aim", "stuck", "hold"}));
        expect = expect - 2.0f * 0.5f;
        if (expect < 0.5f) expect = 0.5f;
        EXPECT_F32_BITS(read_f32(g + T::standoff), expect);
    }
    // With the aim it stays; a reverse drive is replaced.
    set_result("aim", 1);
    write_f32(controls_at + 0xD0, -1.0f);
    step(g);
    EXPECT_F32_BITS(read_f32(g + T::standoff), 0.5f);
    EXPECT_F32_BITS(forward(), -0.25f);
    write_f32(controls_at + 0xD0, 0.0f);
    step(g);
    EXPECT_F32_BITS(forward(), 0.0f);
    // Stuck in 5: unstick.
    set_result("stuck", 1);
    EXPECT_EQ(step(g), (Lines{"live", "aim", "stuck", "line", "trigger"}));
    EXPECT_EQ(request(g), 3);
}

TEST_F(AttackTasksTest, LeavingTheAttackWhenTheTargetIsFar) {
    const uint32_t d = direct(), g = gated();
    place(u, {0.0f, 0.0f, -10.5f}); // 30.5 from the target
    for (uint32_t x : {d, g}) {
        put(x, 5);
        write_f32(x + T::standoff, 2.0f);
        step(x);
        EXPECT_EQ(request(x), 2);
        EXPECT_F32_BITS(read_f32(x + T::goal + 8), 20.0f);
    }
    EXPECT_F32_BITS(read_f32(g + T::standoff), 2.0f); // no run-down on the way out
    place(u, {0.0f, 0.0f, -10.0f});                    // exactly 30: held
    put(d, 5);
    EXPECT_EQ(step(d), (Lines{"live", "aim", "hold"}));
}

TEST_F(AttackTasksTest, GatedPermission) {
    const uint32_t g = gated();
    put(g, 5);
    set_result("aim", 1);
    struct Case {
        float after;
        float time;
        bool fires;
    } cases[] = {{0.0f, 100.0f, true}, {100.0f, 100.0f, false}, {99.5f, 100.0f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.after);
        write_u32(g + A::permitted, 0);
        write_f32(g + A::permit_after, k.after);
        set_time(k.time, 0.5f);
        const Lines l = step(g);
        EXPECT_EQ(l.back() == "trigger", k.fires);
        EXPECT_EQ(read_u32(g + A::permitted), k.fires ? 1u : 0u);
        if (k.fires) { EXPECT_EQ(read_u32(g + A::permit_after), 0u); }
    }
}

TEST_F(AttackTasksTest, AGoneAlliedOrUnarmedTargetEndsBoth) {
    for (int which = 0; which < 3; ++which) {
        for (bool is_gated : {false, true}) {
            SCOPED_TRACE(std::to_string(which) + (is_gated ? " gated" : " direct"));
            const uint32_t x = is_gated ? gated() : direct();
            put(x, 5);
            set_result("allied", which == 1 ? 1 : 0);
            write_u32(u + GameObj::weapons, which == 2 ? 0 : weapons_at);
            if (which == 0) write_u32(target + GameObj::serial, 9);
            EXPECT_EQ(step(x), Lines{});
            EXPECT_EQ(trace_of({"allied"}).size(), which == 0 ? 0u : 1u);
            EXPECT_EQ(request(x), 13);
            write_u32(target + GameObj::serial, 6);
        }
    }
    write_u32(u + GameObj::weapons, weapons_at);
    set_result("allied", 0);
    EXPECT_EQ(trace_of({"allied"}), (Lines{"allied " + hex(target) + " " + hex(u)}));
}

TEST_F(AttackTasksTest, EnterLeaveAndDestruction) {
    for (bool is_gated : {false, true}) {
        SCOPED_TRACE(is_gated);
        const TranslatedFunction enter = is_gated ? ovl1_func_8014C000 : ovl1_func_8014C414;
        const TranslatedFunction leave = is_gated ? ovl1_func_8014BFB4 : ovl1_func_8014C3C8;
        const uint32_t x = is_gated ? gated() : direct();
        put(x, 2);
        take_trace();
        vesk::gc::call(rdram, &ctx, enter, {x});
        vesk::gc::call(rdram, &ctx, leave, {x});
        put(x, 3);
        vesk::gc::call(rdram, &ctx, enter, {x});
        vesk::gc::call(rdram, &ctx, leave, {x});
        EXPECT_EQ(trace_of({"replan", "unroute", "clear_evasion", "snapshot"}),
                  (Lines{"replan " + hex(x), "unroute " + hex(x), "clear_evasion " + hex(x), "snapshot " + hex(x)}));
        put(x, 2);
        write_u32(u + GameObj::target, 0x99);
        take_trace();
        vesk::gc::call(rdram, &ctx, is_gated ? ovl1_func_8014C09C : ovl1_func_8014C484, {x, 3u});
        EXPECT_EQ(trace_of({"unroute"}), (Lines{"unroute " + hex(x)}));
        EXPECT_EQ(read_u32(u + GameObj::target), 0u);
        EXPECT_TRUE(freed(x));
    }
}

TEST_F(AttackTasksTest, FactoriesDefaultConstructorsAndDescriptors) {
    const uint32_t d = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C534, {});
    EXPECT_EQ(read_u32(d + T::vtable), A::direct_vtable);
    EXPECT_EQ(status(d), 13);
    trace_memory = true;
    const uint32_t g = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C16C, {});
    EXPECT_EQ(trace_of({"new"}).front(), "new 100 -> " + hex(g));
    EXPECT_EQ(read_u32(g + T::vtable), A::gated_vtable);
    // The object stream has no reader for the gated fields: they start at 0.
    EXPECT_EQ(read_u32(g + A::permitted), 0u);
    EXPECT_EQ(read_u32(g + A::attack_since), 0u);
    EXPECT_EQ(read_u32(g + A::permit_after), 0u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C528, {}), 0x801BE578u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014C160, {}), 0x801BE59Cu);
    const uint32_t p = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {A::gated_size});
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014CC0C, {p}), p);
    EXPECT_EQ(read_u32(p + T::vtable), A::gated_vtable);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014CD24, {p}), p);
    EXPECT_EQ(read_u32(p + T::vtable), A::direct_vtable);
}

} // namespace
