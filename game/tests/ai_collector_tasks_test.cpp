#include <cmath>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using F = FollowTask;
using S = ScrapCollector;

namespace {

class CollectorTasksTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        floats(0x801176CC, {0.75f, 2.0f, 3.0f, 0.5f, 4.0f});
        floats(0x80117528, {16.0f, 1.5f, 0.25f});
        write_f32(0x80028788, 1.0f); // the normalising routine's unit length
        fake(ovl1_func_80151B28, "follow.ctor", 4);
        fake(ovl1_func_80151354, "follow.step", 1, {}, 7);
        fake(ovl1_func_801562F4, "brake", 1);
        fake(ovl1_func_801572E4, "core", 3);
        fake(ovl1_func_801B4904, "add_scrap", 2);
        fake(ovl1_func_80151F30, "move.dtor", 2);
        fake(ovl1_func_8015211C, "move.default", 1);
        scrap = object(3, 7, {3.0f, 0.0f, 4.0f});
        depot = object(4, 8, {-5.0f, 0.0f, 0.0f});
        write_u8(class_record(3) + ObjClassInfo::category, 0x26);
        write_u8(class_record(3) + 0x29, 5);
        write_u8(class_record(4) + ObjClassInfo::category, 0x22);
        write_u32(depot + GameObj::team_rec, 0x801FBB5C);
        write_u16(u + S::capacity, 10);
        write_u16(u + S::cargo, 2);
        t = task_record();
        write_u32(t + T::target, handle(3));
        write_u32(t + T::target_obj, scrap);
        set_slot(task_vtable, F::slot_at_target, fake_at("at_target", 1, {}, 9));
    }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args = {}) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    uint16_t cargo() { return vesk::ld_u16(rdram, u + S::cargo); }
    uint32_t t = 0, scrap = 0, depot = 0;
};

TEST_F(CollectorTasksTest, ConstructorsTakeTheirRadiiAndVtables) {
    struct Case {
        TranslatedFunction ctor;
        uint32_t radius_bits, vtable, reach;
    } cases[] = {
        {ovl1_func_80153F84, 0x41F00000, 0x80117534, 0x801176D0},
        {ovl1_func_80154014, 0x40C00000, 0x801175A4, 0x801176D4},
        {ovl1_func_8015414C, 0x42200000, 0x80117614, 0x801176DC},
    };
    for (const Case& c : cases) {
        const uint32_t x = u32(func_8003C2A0, {F::size});
        take_trace();
        EXPECT_EQ(u32(c.ctor, {x, u, scrap}), x);
        EXPECT_EQ(trace_of({"follow.ctor"}), (Lines{"follow.ctor " + hex(x) + " " + hex(u) + " " + hex(scrap) + " " + hex(c.radius_bits)}));
        EXPECT_EQ(read_u32(x + T::vtable), c.vtable);
        EXPECT_F32_BITS(read_f32(x + T::reach), read_f32(c.reach));
        if (c.vtable == 0x801175A4) {
            EXPECT_F32_BITS(read_f32(x + F::forced_deadline), 0.0f);
            EXPECT_F32_BITS(read_f32(x + T::turn_gain), 0.5f);
        }
    }
}

TEST_F(CollectorTasksTest, RepairVisitBrakesUntilRepaired) {
    write_f32(u + GameObj::hp_ratio, 0.5f);
    EXPECT_EQ(u32(ovl1_func_80153F38, {t}), 0u);
    EXPECT_EQ(calls_of("brake"), 1);
    EXPECT_EQ(request(), -1);
    write_f32(u + GameObj::hp_ratio, 0.75f);
    EXPECT_EQ(u32(ovl1_func_80153F38, {t}), 0u);
    EXPECT_EQ(calls_of("brake"), 1);
    EXPECT_EQ(request(), 13);
}

TEST_F(CollectorTasksTest, PickupUpdateAndTheForcedPickup) {
    // Far from the scrap: the follow step.
    place(u, {20.0f, 0.0f, 20.0f});
    EXPECT_EQ(u32(ovl1_func_80153BC8, {t}), 7u);
    EXPECT_F32_BITS(read_f32(t + F::forced_deadline), 0.0f);
    // Within the forced-pickup distance (never within the follow radius): the timer starts.
    place(u, {0.0f, 9.0f, 1.0f}); // 9 + 9 = 18 > 16
    u32(ovl1_func_80153BC8, {t});
    EXPECT_F32_BITS(read_f32(t + F::forced_deadline), 0.0f);
    place(u, {0.5f, 9.0f, 1.0f}); // 6.25 + 9 < 16
    EXPECT_EQ(u32(ovl1_func_80153BC8, {t}), 7u);
    EXPECT_F32_BITS(read_f32(t + F::forced_deadline), 101.5f);
    // Before the deadline: following; after it the at-target step runs with +0x120 cleared.
    write_f32(t + F::inside_since, 50.0f);
    set_time(101.5f);
    EXPECT_EQ(u32(ovl1_func_80153BC8, {t}), 7u);
    EXPECT_EQ(calls_of("at_target"), 0);
    set_time(101.75f);
    EXPECT_EQ(u32(ovl1_func_80153BC8, {t}), 9u);
    EXPECT_EQ(calls_of("at_target"), 1);
    EXPECT_F32_BITS(read_f32(t + F::inside_since), 0.0f);
    // With the real at-target step the cleared time means the pickup happens.
    map(0x80153CB8, ovl1_func_80153CB8);
    set_slot(task_vtable, F::slot_at_target, 0x80153CB8);
    EXPECT_EQ(u32(ovl1_func_80153BC8, {t}), 0u);
    EXPECT_EQ(cargo(), 7u);
    EXPECT_EQ(request(), 13);
}

TEST_F(CollectorTasksTest, PickupOfAScrapThatIsGone) {
    write_u32(scrap + GameObj::serial, 99);
    EXPECT_EQ(u32(ovl1_func_80153BC8, {t}), 0u);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(calls_of("follow.step"), 0);
}

TEST_F(CollectorTasksTest, PickupAfterTheDwell) {
    struct Case {
        const char* name;
        uint16_t cargo, capacity;
        bool in_use;
        uint8_t category;
        uint16_t word1b0;
        uint16_t cargo_after;
        int entry20;
    } cases[] = {
        {"adds its value", 2, 10, true, 0x26, 0, 7, 1},
        {"clamped to the capacity", 8, 10, true, 0x26, 0, 10, 1},
        {"at capacity: unchanged, still done", 10, 10, true, 0x26, 0, 10, 1},
        {"the sum kept to 16 bits", 0xFFFE, 0xFFFF, true, 0x26, 0, 3, 1},
        {"not in use", 2, 10, false, 0x26, 0, 2, 0},
        {"not scrap", 2, 10, true, 0x25, 0, 2, 0},
        {"+0x1B0 set: no entry +0x20", 2, 10, true, 0x26, 1, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u16(u + S::cargo, c.cargo);
        write_u16(u + S::capacity, c.capacity);
        write_u32(ObjPool::in_use_of(3), c.in_use ? 1 : 0);
        write_u8(class_record(3) + ObjClassInfo::category, c.category);
        write_u16(scrap + 0x1B0, c.word1b0);
        write_u32(t + T::request, 0xFFFFFFFFu);
        write_f32(t + F::inside_since, 99.0f); // 99 + 0.25 < 100
        const int before = calls_of("unit3.4");
        EXPECT_EQ(u32(ovl1_func_80153CB8, {t}), 0u);
        EXPECT_EQ(cargo(), c.cargo_after);
        EXPECT_EQ(calls_of("unit3.4") - before, c.entry20);
        EXPECT_EQ(request(), 13);
        EXPECT_EQ(calls_of("core"), 0);
    }
    write_u32(t + T::target_obj, 0);
    write_u32(t + T::request, 0xFFFFFFFFu);
    u32(ovl1_func_80153CB8, {t});
    EXPECT_EQ(request(), 13);
}

TEST_F(CollectorTasksTest, PickupClosesInBeforeTheDwell) {
    write_f32(t + F::inside_since, 99.9f);
    place(u, {0.0f, 0.0f, 0.0f});
    write_f32(node + 0x3C, 1.0f); // the node's matrix position is what counts
    u32(ovl1_func_80153CB8, {t});
    EXPECT_EQ(request(), -1);
    EXPECT_EQ(read_u32(u + GameObj::target), handle(3));
    EXPECT_EQ(calls_of("unit1.26"), 1);
    const Lines core = trace_of({"core"});
    ASSERT_EQ(core.size(), 1u);
    // The desired velocity is the offset (2, 0, 4); the facing its unit vector.
    const std::string& line = core[0]; // "core TASK VELOCITY FACING"
    const uint32_t v = std::stoul(line.substr(line.find(' ', 5) + 1, 8), nullptr, 16);
    const uint32_t w = std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16);
    EXPECT_F32_BITS(read_f32(v), 2.0f);
    EXPECT_F32_BITS(read_f32(v + 8), 4.0f);
    const float k = 1.0f / std::sqrt((2.0f * 2.0f + 0.0f * 0.0f) + 4.0f * 4.0f);
    EXPECT_F32_BITS(read_f32(w), 2.0f * k);
    EXPECT_F32_BITS(read_f32(w + 8), 4.0f * k);
    // A unit with its word +0x1A0 set is not told to face.
    write_u32(u + 0x1A0, 1);
    u32(ovl1_func_80153CB8, {t});
    EXPECT_EQ(calls_of("unit1.26"), 1);
}

TEST_F(CollectorTasksTest, Delivery) {
    write_u32(t + T::target_obj, depot);
    struct Case {
        const char* name;
        uint8_t category;
        uint32_t answer;
        uint16_t cargo;
        bool delivered;
        int asks;
    } cases[] = {
        {"a depot that refuses", 0x22, 0, 6, false, 1},
        {"a depot that takes it", 0x22, 1, 6, true, 1},
        {"another drop-off is not asked", 0x30, 0, 6, true, 0},
        {"cargo 0 still goes", 0x30, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u8(class_record(4) + ObjClassInfo::category, c.category);
        set_result("unit4.28", c.answer);
        write_u16(u + S::cargo, c.cargo);
        write_u32(t + T::request, 0xFFFFFFFFu);
        const int asked = calls_of("unit4.28");
        take_trace();
        EXPECT_EQ(u32(ovl1_func_801540B4, {t}), 0u);
        EXPECT_EQ(calls_of("unit4.28") - asked, c.asks);
        EXPECT_EQ(request(), 13);
        if (c.delivered) {
            EXPECT_EQ(cargo(), 0u);
            EXPECT_EQ(trace_of({"add_scrap"}), (Lines{"add_scrap 801fbb5c " + hex(c.cargo)}));
        } else {
            EXPECT_EQ(cargo(), c.cargo);
            EXPECT_EQ(trace_of({"add_scrap"}), Lines{});
        }
    }
}

TEST_F(CollectorTasksTest, BoilerplateOfTheThreeClasses) {
    struct Case {
        TranslatedFunction factory, default_ctor, dtor, descriptor_of;
        uint32_t vtable, descriptor;
    } cases[] = {
        {ovl1_func_80153FD4, ovl1_func_80154BCC, ovl1_func_80154C00, ovl1_func_80153FC8, 0x80117534, 0x801BE7FC},
        {ovl1_func_80154074, ovl1_func_80154C1C, ovl1_func_80154C50, ovl1_func_80154068, 0x801175A4, 0x801BE7F0},
        {ovl1_func_8015419C, ovl1_func_80154C6C, ovl1_func_80154CA0, ovl1_func_80154190, 0x80117614, 0x801BE7E4},
    };
    for (const Case& c : cases) {
        trace_memory = true;
        take_trace();
        const uint32_t x = u32(c.factory);
        trace_memory = false;
        EXPECT_EQ(trace(), (Lines{"new 128 -> " + hex(x), "move.default " + hex(x)}));
        EXPECT_EQ(read_u32(x + T::vtable), c.vtable);
        write_u32(x + T::vtable, 0x1234);
        EXPECT_EQ(u32(c.default_ctor, {x}), x);
        EXPECT_EQ(read_u32(x + T::vtable), c.vtable);
        write_u32(x + T::vtable, 0x5678);
        take_trace();
        vesk::gc::call(rdram, &ctx, c.dtor, {x, 3u});
        EXPECT_EQ(trace(), (Lines{"move.dtor " + hex(x) + " 3"}));
        EXPECT_EQ(read_u32(x + T::vtable), 0x5678u); // no vtable of its own
        EXPECT_EQ(u32(c.descriptor_of), c.descriptor);
    }
}

} // namespace
