#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using E = EscortTask;

namespace {

constexpr uint32_t arrays = 0x804F3000; // the slot arrays, 0x40 apart

class EscortTaskTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // Leave the slot beyond 20, reach the object within 2, the object moved 5 from the
        // goal, goal reached within 3; the flagged forward 0.5; column factors 3 (enter) and 7
        // (after a load); the first forward offset 11.
        floats(0x80117080, {400.0f, 4.0f, 25.0f, 9.0f});
        floats(0x801170F0, {0.5f, 3.0f, 7.0f, 11.0f});
        // For n escorts, member i's slot is (n + i / 10, -(n + i / 10)).
        for (uint32_t n = 1; n <= 4; ++n) {
            write_u32(E::slot_table + 4 * (n - 1), arrays + 0x40 * n);
            for (uint32_t i = 0; i < n; ++i) {
                const float v = static_cast<float>(n) + static_cast<float>(i) / 10.0f;
                floats(arrays + 0x40 * n + 8 * i, {v, -v});
            }
        }
        map(0x8015005C, ovl1_func_8015005C);
        map(0x80150010, ovl1_func_80150010);
        map(0x8014FD20, ovl1_func_8014FD20);
        map(0x8014FFB4, ovl1_func_8014FFB4);
        set_slot(E::class_vtable, 8, 0x8015005C);
        set_slot(E::class_vtable, 9, 0x80150010);
        set_slot(E::class_vtable, 10, 0x8014FD20);
        set_slot(E::class_vtable, 11, 0x8014FFB4);
        fake_motion_steps();
        fake(ovl1_func_801577A8, "formation", 1);
        fake(ovl1_func_801562F4, "brake", 1);
        fake(ovl1_func_80155D2C, "steer", 1);
        take_trace();
    }
    uint32_t make(uint32_t unit, uint32_t object) {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {E::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801502A4, {x, unit, object}), x);
        return x;
    }
    void destroy(uint32_t x) { vesk::gc::call(rdram, &ctx, ovl1_func_80150240, {x, 3u}); }
    // The names of the calls one update makes, the weapon pick left out.
    Lines names(TranslatedFunction f, uint32_t x) {
        take_trace();
        vesk::gc::call(rdram, &ctx, f, {x});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string name = l.substr(0, l.find(' '));
            if (name != "pick") out.push_back(name);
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
    void expect_goal(uint32_t x, vesk::Vec3 g) {
        EXPECT_F32_BITS(read_f32(x + T::goal), g.x);
        EXPECT_F32_BITS(read_f32(x + T::goal + 4), g.y);
        EXPECT_F32_BITS(read_f32(x + T::goal + 8), g.z);
    }
    uint32_t changed(uint32_t rec, uint32_t unit) {
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014F988, {rec, unit});
    }
};

TEST_F(EscortTaskTest, BuiltWithAnObjectJoinsItsRecordAndStartsInStatusOne) {
    const uint32_t x = make(u, target);
    EXPECT_EQ(read_u32(x + T::vtable), E::class_vtable);
    EXPECT_EQ(status(x), 1);
    EXPECT_EQ(request(x), 1);
    EXPECT_EQ(read_u32(x + T::target), handle(2));
    EXPECT_EQ(read_u32(x + E::side), 0u);
    EXPECT_F32_BITS(read_f32(x + E::forward), 11.0f);
    const uint32_t rec = read_u32(x + E::record);
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(read_u32(rec + EscortRec::object), handle(2));
    EXPECT_EQ(read_u32(rec + EscortRec::count), 1u);
    EXPECT_EQ(read_u32(EscortList::count), 1u);

    // A second escort of the same object shares the record and marks the first changed.
    vesk::gc::call(rdram, &ctx, ovl1_func_8014FA04, {rec, u});
    const uint32_t b = object(3, 7, {});
    const uint32_t y = make(b, target);
    EXPECT_EQ(read_u32(y + E::record), rec);
    EXPECT_EQ(read_u32(rec + EscortRec::count), 2u);
    EXPECT_EQ(changed(rec, u), 1u);
    EXPECT_EQ(read_u32(EscortList::count), 1u);
}

TEST_F(EscortTaskTest, WithoutAnObjectOrAHandleItIsFinishedWithoutARecord) {
    const uint32_t ghost = object(3, 0, {}); // serial 0: no handle
    for (uint32_t o : {0u, ghost}) {
        SCOPED_TRACE(o);
        const uint32_t x = make(u, o);
        EXPECT_EQ(status(x), 13);
        EXPECT_EQ(read_u32(x + E::record), 0u);
        EXPECT_EQ(read_u32(EscortList::count), 0u);
        destroy(x);
        EXPECT_TRUE(freed(x));
    }
}

TEST_F(EscortTaskTest, FixedOffsetsUseNoRecord) {
    const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {E::size});
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8015033C, {x, u, target, 2.5f, -4.25f}), x);
    EXPECT_EQ(read_u32(x + T::vtable), E::class_vtable);
    EXPECT_EQ(status(x), 1);
    EXPECT_EQ(request(x), 1);
    EXPECT_F32_BITS(read_f32(x + E::side), 2.5f);
    EXPECT_F32_BITS(read_f32(x + E::forward), -4.25f);
    EXPECT_EQ(read_u32(x + E::record), 0u);
    EXPECT_EQ(read_u32(EscortList::count), 0u);
    // Entering status 4 and the after-load hook leave the fixed slot as it is.
    put(x, 4);
    vesk::gc::call(rdram, &ctx, ovl1_func_8015005C, {x});
    vesk::gc::call(rdram, &ctx, ovl1_func_8015019C, {x});
    EXPECT_F32_BITS(read_f32(x + E::side), 2.5f);
    EXPECT_F32_BITS(read_f32(x + E::forward), -4.25f);
}

TEST_F(EscortTaskTest, SlotsFromTheTableForUpToFourAndAColumnBeyond) {
    std::vector<uint32_t> units{u};
    for (uint32_t i = 1; i < 6; ++i) units.push_back(object(3 + i, 7 + i, {}));
    for (uint32_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        reset_ai_globals();
        std::vector<uint32_t> tasks;
        for (uint32_t i = 0; i < n; ++i) tasks.push_back(make(units[i], target));
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t x = tasks[i];
            const uint32_t unit = read_u32(x + T::unit);
            const uint32_t rec = read_u32(x + E::record);
            EXPECT_EQ(changed(rec, unit), 1u);
            put(x, 4);
            vesk::gc::call(rdram, &ctx, ovl1_func_8015005C, {x});
            EXPECT_EQ(changed(rec, unit), 0u);
            const float v = static_cast<float>(n) + static_cast<float>(i) / 10.0f;
            const float column = 3.0f * static_cast<float>(i + 1);
            EXPECT_F32_BITS(read_f32(x + E::side), n < 5 ? v : 0.0f);
            EXPECT_F32_BITS(read_f32(x + E::forward), n < 5 ? -v : column);
            // Entering again with the flag clear keeps what is there.
            write_f32(x + E::side, 99.0f);
            vesk::gc::call(rdram, &ctx, ovl1_func_8015005C, {x});
            EXPECT_F32_BITS(read_f32(x + E::side), 99.0f);
            // After a load the slot is computed regardless, with the other column factor.
            vesk::gc::call(rdram, &ctx, ovl1_func_8015019C, {x});
            EXPECT_F32_BITS(read_f32(x + E::side), n < 5 ? v : 0.0f);
            EXPECT_F32_BITS(read_f32(x + E::forward), n < 5 ? -v : 7.0f * static_cast<float>(i + 1));
            EXPECT_EQ(changed(rec, unit), 0u);
        }
    }
}

TEST_F(EscortTaskTest, LeavingMarksTheOthersAndTheLastTakesTheRecord) {
    const uint32_t a = make(u, target);
    const uint32_t b = make(object(3, 7, {}), target);
    const uint32_t c = make(object(4, 8, {}), target);
    const uint32_t rec = read_u32(a + E::record);
    for (uint32_t x : {a, b, c}) vesk::gc::call(rdram, &ctx, ovl1_func_8014FA04, {rec, read_u32(x + T::unit)});
    const uint32_t bu = read_u32(b + T::unit), cu = read_u32(c + T::unit);
    destroy(a);
    EXPECT_TRUE(freed(a));
    EXPECT_EQ(read_u32(rec + EscortRec::count), 2u);
    EXPECT_EQ(changed(rec, bu), 1u);
    EXPECT_EQ(changed(rec, cu), 1u);
    // Positions count from the first node: b is now first.
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014F914, {rec, bu}), 0u);
    put(c, 4);
    vesk::gc::call(rdram, &ctx, ovl1_func_8015005C, {c});
    EXPECT_F32_BITS(read_f32(c + E::side), 2.0f + 1.0f / 10.0f);
    // The escorted object dies: the record stays while members remain.
    write_u32(target + GameObj::serial, 9);
    destroy(b);
    EXPECT_EQ(read_u32(EscortList::count), 1u);
    EXPECT_FALSE(freed(rec));
    destroy(c);
    EXPECT_EQ(read_u32(EscortList::count), 0u);
    EXPECT_TRUE(freed(rec));
}

TEST_F(EscortTaskTest, DestructionLeavesTheStatusFirst) {
    struct Case {
        int32_t status;
        Lines calls;
    } cases[] = {{2, {"unroute"}}, {3, {"snapshot"}}, {4, {}}, {1, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        const uint32_t x = make(u, target);
        write_s32(x + T::status, k.status);
        take_trace();
        destroy(x);
        Lines got;
        for (const std::string& s : trace_of({"unroute", "snapshot"})) got.push_back(s.substr(0, s.find(' ')));
        EXPECT_EQ(got, k.calls);
        EXPECT_EQ(read_u32(u + GameObj::target), 0u);
        EXPECT_TRUE(freed(x));
        EXPECT_EQ(read_u32(EscortList::count), 0u);
    }
}

TEST_F(EscortTaskTest, EnterAndLeaveByStatus) {
    struct Case {
        int32_t status;
        Lines enter, leave;
        int32_t request;
    } cases[] = {
        {1, {}, {}, 4},
        {2, {"replan"}, {"unroute"}, -1},
        {3, {"clear_evasion"}, {"snapshot"}, -1},
        {13, {}, {}, -1},
    };
    const uint32_t x = make(u, target);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        put(x, k.status);
        EXPECT_EQ(names(ovl1_func_8015005C, x), k.enter);
        EXPECT_EQ(request(x), k.request);
        EXPECT_EQ(names(ovl1_func_80150010, x), k.leave);
    }
}

TEST_F(EscortTaskTest, UpdateByStatusAndDistance) {
    struct Case {
        const char* what;
        int32_t status;
        vesk::Vec3 unit_at, goal;
        uint32_t stuck;
        Lines calls;
        int32_t request;
        bool regoal;
    } cases[] = {
        // Travelling: the object is at (0, 3, 20).
        {"within reach of the object", 2, {0, 0, 18.5f}, {50, 0, 50}, 0, {"nearest"}, 4, false},
        {"at exactly the reach", 2, {0, 0, 18}, {0, 0, 22}, 0, {"nearest", "stuck", "follow"}, -1, false},
        {"the object left the goal", 2, {0, 0, 0}, {0, 0, 14.9f}, 1, {"nearest"}, 2, true},
        {"stuck", 2, {0, 0, 0}, {0, 0, 16}, 1, {"nearest", "stuck"}, 3, false},
        {"the goal reached", 2, {0, 0, 16}, {0, 0, 17.5f}, 0, {"nearest", "stuck"}, 2, true},
        {"on the way", 2, {0, 0, 0}, {0, 0, 16}, 0, {"nearest", "stuck", "follow"}, -1, false},
        // Holding.
        {"too far from the object", 4, {0, 0, -0.5f}, {9, 9, 9}, 0, {"nearest"}, 2, true},
        {"stuck in the slot", 4, {0, 0, 0}, {9, 9, 9}, 1, {"nearest", "stuck"}, 3, false},
        {"in the slot", 4, {0, 0, 0}, {9, 9, 9}, 0, {"nearest", "stuck", "formation"}, -1, false},
        {"unstick", 3, {0, 0, 0}, {9, 9, 9}, 0, {"nearest", "evade"}, -1, false},
        {"start", 1, {0, 0, 0}, {9, 9, 9}, 0, {"nearest", "brake"}, -1, false},
    };
    const uint32_t x = make(u, target);
    place(target, {0.0f, 3.0f, 20.0f});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        place(u, k.unit_at);
        put(x, k.status);
        write_f32(x + T::goal, k.goal.x);
        write_f32(x + T::goal + 4, k.goal.y);
        write_f32(x + T::goal + 8, k.goal.z);
        set_result("stuck", k.stuck);
        write_u32(x + T::target_obj, 0);
        EXPECT_EQ(names(ovl1_func_8014FD20, x), k.calls);
        EXPECT_EQ(request(x), k.request);
        EXPECT_EQ(read_u32(x + T::target_obj), target);
        expect_goal(x, k.regoal ? vesk::Vec3{0.0f, 3.0f, 20.0f} : k.goal);
    }
    EXPECT_EQ(trace_of({"nearest"}), (Lines{"nearest " + hex(u) + " 0"}));
}

TEST_F(EscortTaskTest, TheObjectGoneFinishesAndStatusThirteenDoesNothing) {
    const uint32_t x = make(u, target);
    put(x, 4);
    write_u32(x + T::target_obj, target);
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(names(ovl1_func_8014FD20, x), Lines{});
    EXPECT_EQ(read_u32(x + T::target_obj), 0u);
    EXPECT_EQ(request(x), 13);
    write_u32(target + GameObj::serial, 6);
    put(x, 13);
    write_u32(x + T::target_obj, 0x1234);
    EXPECT_EQ(names(ovl1_func_8014FD20, x), Lines{});
    EXPECT_EQ(read_u32(x + T::target_obj), 0x1234u);
    EXPECT_EQ(request(x), -1);
}

TEST_F(EscortTaskTest, SteeringRaisesTheFlagAtTheFlaggedForward) {
    const uint32_t x = make(u, target);
    struct Case {
        float forward;
        int32_t flag;
    } cases[] = {{0.5f, 1}, {0.49999997f, 0}, {-0.5f, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.forward);
        write_f32(controls_at + 0xD0, k.forward);
        write_u32(controls_at + 0xD4, 7);
        EXPECT_EQ(names(ovl1_func_8014FFB4, x), Lines{"steer"});
        EXPECT_EQ(flag(), k.flag);
    }
}

TEST_F(EscortTaskTest, TheBaseStepTakesItFromStartToTheSlot) {
    const uint32_t b = object(3, 7, {});
    make(b, target);
    const uint32_t x = make(u, target); // the second escort: slot 1 of 2
    place(u, {0.0f, 0.0f, 15.0f});
    place(target, {0.0f, 0.0f, 20.0f});
    EXPECT_EQ(names(ovl1_func_801558B0, x), Lines{});
    EXPECT_EQ(status(x), 1);
    EXPECT_EQ(request(x), 4);
    EXPECT_EQ(names(ovl1_func_801558B0, x), (Lines{"nearest", "stuck", "formation"}));
    EXPECT_EQ(status(x), 4);
    EXPECT_F32_BITS(read_f32(x + E::side), 2.0f + 1.0f / 10.0f);
    EXPECT_F32_BITS(read_f32(x + E::forward), -(2.0f + 1.0f / 10.0f));
    // The object drives off: routed to it, re-planned on entry.
    place(target, {0.0f, 0.0f, 40.0f});
    EXPECT_EQ(names(ovl1_func_801558B0, x), Lines{"nearest"});
    EXPECT_EQ(request(x), 2);
    EXPECT_EQ(names(ovl1_func_801558B0, x), (Lines{"replan", "nearest", "stuck", "follow"}));
    EXPECT_EQ(status(x), 2);
}

TEST_F(EscortTaskTest, RegistrationAndTheListsSetUpAndTearDown) {
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014FF88, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be6c0 3fb 801503a8"}));

    write_u32(EscortList::sentinel, 0);
    write_u32(EscortList::count, 5);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014FB78, {});
    const uint32_t s = read_u32(EscortList::sentinel);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(read_u32(s + RingNode::next), s);
    EXPECT_EQ(read_u32(s + RingNode::prev), s);
    EXPECT_EQ(read_u32(EscortList::count), 0u);

    const uint32_t x = make(u, target);
    const uint32_t y = make(object(3, 7, {}), object(4, 8, {}));
    const uint32_t r1 = read_u32(x + E::record), r2 = read_u32(y + E::record);
    const uint32_t n1 = read_u32(s + RingNode::next), n2 = read_u32(n1 + RingNode::next);
    EXPECT_EQ(read_u32(EscortList::count), 2u);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014FA78, {});
    EXPECT_TRUE(freed(n1));
    EXPECT_TRUE(freed(n2));
    EXPECT_TRUE(freed(s));
    EXPECT_FALSE(freed(r1));
    EXPECT_FALSE(freed(r2));
    EXPECT_EQ(read_u32(EscortList::sentinel), 0u);
    EXPECT_EQ(read_u32(EscortList::count), 0u);
}

} // namespace
