#include <string>
#include <tuple>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t marker = 0x80469F00;
constexpr uint32_t owner = 0x80468000;

class AiEscortedTest : public ai_test::TaskHarness {
protected:
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t read_s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    void SetUp() override {
        set_time(100.0f);
        // Rising above 0.5 (also the first idle's time), idle 2, watch 3, route marker 77,
        // call-out 4, hit window 5, rally beyond 100 (squared), rally reached within 4, service within 9,
        // reload delay 6.
        write_f32(0x801143F0, 0.5f);
        write_f32(0x801143F4, 2.0f);
        write_f32(0x801143F8, 3.0f);
        write_f32(0x801143FC, 77.0f);
        write_f32(0x80114400, 4.0f);
        floats(0x8011442C, {5.0f, 100.0f, 4.0f, 9.0f});
        write_f32(0x80114510, 6.0f);
        write_u32(u + GameObj::team, 2);
        write_u32(u + GameObj::team_rec, team_record(2));
        for (uint32_t i = 0; i < 90; ++i) write_u32(team_record(2) + 4 * i, 0);
        write_f32(u + 0x150, -50.0f);
        write_f32(u + 0x160, -50.0f);
        // The escort list lives on the default heap: the arena here.
        fake(func_8002C5CC, "heap", 1, [](uint8_t* r, CpuContext* x) {
            vesk::gc::set_reg(x, vesk::reg::v0, vesk::gc::call_u32(r, x, func_8003C2A0, {vesk::gc::reg_u32(x, vesk::reg::a0)}));
        });
        fake(func_8002C5F4, "heap.free", 1);
        e = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x58u});
        for (uint32_t k = 0; k < 0x58; k += 4) write_u32(e + k, 0);
        write_u32(e + 4, 0x80114474);
        write_u32(e + 0xC, u);
        write_u32(e + 0x24, u);
        write_u32(e + 0x48, 2);
        write_u32(e + 0x18, 10);
        write_u32(e + 0x1C, 10);
        write_u32(e + 0x50, vesk::gc::call_u32(rdram, &ctx, ovl1_func_8012B10C, {}));
        task_vt = fake_vtable("t", 8, 1);
        set_slot(task_vt, 1, fake_at("t.destroy", 2));
        auto maker = [this](uint8_t* r, CpuContext* x) {
            const uint32_t t = vesk::gc::reg_u32(x, vesk::reg::a0);
            vesk::st_u32(r, t + 4, task_vt);
            vesk::gc::set_reg(x, vesk::reg::v0, t);
        };
        for (auto [f, name, n] : {std::tuple<TranslatedFunction, const char*, int>{ovl1_func_80157EBC, "idle_a", 2},
                                  {ovl1_func_80158248, "idle_b", 2}, {ovl1_func_80152050, "course", 4},
                                  {ovl1_func_80151F80, "to_point", 4}, {ovl1_func_801502A4, "escort", 3},
                                  {ovl1_func_801551B4, "target_task", 3}})
            fake(f, name, n, maker);
        fake(ovl1_func_80154B68, "poi", 1, [this](uint8_t* r, CpuContext* x) {
            const uint32_t t = vesk::gc::call_u32(r, x, func_8003C2A0, {0x68u});
            vesk::st_u32(r, t + 4, task_vt);
            vesk::st_u32(r, t + 0x44, 0);
            vesk::gc::set_reg(x, vesk::reg::v0, t);
        });
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_8016FE28, "promote", 1, [](uint8_t* r, CpuContext* x) {
            vesk::st_u32(r, vesk::gc::reg_u32(x, vesk::reg::a0) + GameObj::pending + OrderRec::command, 0);
        });
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_8016FA88, "order_target", 1, {}, target);
        fake(ovl1_func_8016FC40, "call_out", 4);
        fake(ovl1_func_80133E68, "nearest_of", 4, [this](uint8_t*, CpuContext* x) {
            vesk::gc::set_reg(x, vesk::reg::v0, nearest);
        });
        fake(ovl1_func_80138D88, "candidate", 1);
        fake(ovl1_func_801B77FC, "marker", 3, {}, marker);
        fake(ovl1_func_801B77F4, "marker.on", 2);
        fake(ovl1_func_801B77EC, "marker.off", 2);
        fake(ovl1_func_8013A08C, "attach", 3);
        take_trace();
    }
    uint32_t handler(uint32_t command) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80143544, {e, command}); }
    void update() { vesk::gc::call(rdram, &ctx, ovl1_func_80144488, {e}); }
    void work() { vesk::gc::call(rdram, &ctx, ovl1_func_80143B68, {e}); }
    void enter(int32_t s) {
        write_s32(e + 0x18, s);
        vesk::gc::call(rdram, &ctx, ovl1_func_801437FC, {e});
    }
    void add(uint32_t o) { vesk::gc::call(rdram, &ctx, ovl1_func_801443EC, {e, o}); }
    uint32_t count() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_801443CC, {e}); }
    uint32_t e = 0, task_vt = 0, nearest = 0;
};

TEST_F(AiEscortedTest, TheOrderTableWithItsVoices) {
    struct Case {
        uint32_t command;
        int32_t code;
        int32_t requested;
        uint32_t result;
    };
    const Case cases[] = {{0, -1, 99, 0},  {2, 21, 1, 1},  {3, 10, 2, 1},  {5, 12, 3, 1},  {7, 10, 2, 1},
                          {10, 15, 6, 1},  {11, 21, 5, 1}, {17, 17, 7, 1}, {18, 18, 9, 1}, {19, 10, 4, 1},
                          {4, -1, 99, 1},  {6, -1, 99, 1}, {8, -1, 99, 1}, {9, -1, 99, 1}, {12, -1, 99, 1},
                          {16, -1, 99, 1}, {20, -1, 99, 1}, {31, -1, 99, 1}};
    for (const Case& k : cases) {
        write_s32(e + 0x1C, 99);
        take_trace();
        EXPECT_EQ(handler(k.command), k.result) << k.command;
        EXPECT_EQ(read_s32(e + 0x1C), k.requested) << k.command;
        EXPECT_EQ(trace(), k.code < 0 ? Lines{} : Lines{"voice " + hex(u) + " " + hex(k.code) + " 0"}) << k.command;
    }
}

TEST_F(AiEscortedTest, Command1AnswersByStateAndTheWatchObject) {
    const uint32_t poi = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x68u});
    struct Case {
        int32_t state;
        uint32_t task, word;
        uint32_t code;
    };
    for (const Case& k : {Case{2, 0, 0, 1}, Case{4, poi, 2, 4}, Case{4, poi, 3, 5}, Case{4, poi, 7, 9}, Case{4, 0, 2, 9},
                          Case{3, poi, 2, 9}}) {
        write_s32(e + 0x18, k.state);
        write_u32(e + 0x54, k.task);
        write_u32(poi + 0x44, k.word);
        write_s32(e + 0x1C, 99);
        take_trace();
        EXPECT_EQ(handler(1), 0u);
        EXPECT_EQ(read_s32(e + 0x1C), 99);
        EXPECT_EQ(trace(), (Lines{"voice " + hex(u) + " " + hex(k.code) + " 0", "promote " + hex(u)}))
            << k.state << " " << k.word;
    }
}

TEST_F(AiEscortedTest, AnUnlistedCommandEndsInState10WithoutATask) {
    enter(3);
    write_s32(e + 0x18, 3);
    const uint32_t old = read_u32(e + 0x54);
    ASSERT_NE(old, 0u);
    write_u32(u + GameObj::pending + OrderRec::command, 13);
    take_trace();
    update();
    EXPECT_EQ(read_s32(e + 0x18), 10);
    EXPECT_EQ(read_u32(e + 0x54), 0u);
    EXPECT_EQ(trace_of({"t.", "clear_order", "promote"}),
              (Lines{"t.destroy " + hex(old) + " 3", "clear_order " + hex(u), "promote " + hex(u)}));
    take_trace();
    update();
    EXPECT_TRUE(trace_of({"t.", "idle", "poi"}).empty());
}

TEST_F(AiEscortedTest, TheFirstUpdateLeavesAndReentersState0) {
    for (auto [vy, state, maker] : {std::tuple<float, int32_t, const char*>{0.75f, 1, "idle_a"}, {0.5f, 4, "poi"}}) {
        write_f32(u + GameObj::vy, vy);
        write_u32(e + 0x50, 0);
        vesk::gc::call(rdram, &ctx, ovl1_func_801445AC, {e, owner, u});
        EXPECT_EQ(read_s32(e + 0x18), 0);
        EXPECT_EQ(read_s32(e + 0x1C), 0);
        EXPECT_EQ(read_u32(e + 0x44), 1u);
        EXPECT_EQ(read_u32(e + 0x48), 2u);
        EXPECT_NE(read_u32(e + 0x50), 0u);
        take_trace();
        update();
        EXPECT_EQ(read_s32(e + 0x18), state) << vy;
        EXPECT_EQ(read_s32(e + 0x1C), 10) << vy;
        EXPECT_EQ(trace_of({"clear_order"}).front(), "clear_order " + hex(u));
        EXPECT_EQ(trace_of({maker}).size(), 1u) << vy;
        if (state == 1) {
            EXPECT_F32_BITS(read_f32(e + 0x40), 100.5f);
        }
    }
}

TEST_F(AiEscortedTest, TheEscortPassDropsTheGoneAndSkipsPastARemoval) {
    write_u32(u + GameObj::serial, 5);
    const uint32_t a = object(3, 7, {0, 0, 0}), b = object(4, 8, {0, 0, 0}), c = object(5, 9, {0, 0, 0});
    add(c);
    add(b);
    add(a); // list order a, b, c
    EXPECT_EQ(count(), 3u);
    write_u32(a + GameObj::serial, 70); // a is gone
    vesk::gc::call(rdram, &ctx, ovl1_func_80143400, {e});
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(read_u32(b + GameObj::order + OrderRec::command), 0u); // moved to index 0, skipped
    EXPECT_EQ(read_u32(c + GameObj::order + OrderRec::command), 5u);
    EXPECT_EQ(read_u32(c + GameObj::order + OrderRec::target), handle(1));
    vesk::gc::call(rdram, &ctx, ovl1_func_80143400, {e});
    EXPECT_EQ(read_u32(b + GameObj::order + OrderRec::command), 5u);
    EXPECT_EQ(read_u32(b + GameObj::order + OrderRec::target), handle(1));

    // Without a handle of its own every escort it visits is handed command 5 and dropped.
    write_u32(u + GameObj::serial, 0);
    const uint32_t d = object(6, 10, {0, 0, 0});
    add(d); // d, b, c
    vesk::gc::call(rdram, &ctx, ovl1_func_80143400, {e});
    EXPECT_EQ(count(), 1u);
    for (uint32_t o : {d, c}) {
        EXPECT_EQ(read_u32(o + GameObj::order + OrderRec::target), 0u);
        EXPECT_EQ(read_u32(o + GameObj::pending + OrderRec::command), 5u);
        EXPECT_EQ(read_u32(o + GameObj::pending + OrderRec::target), 0u);
    }
    EXPECT_EQ(read_u32(b + GameObj::pending + OrderRec::command), 0u);
}

TEST_F(AiEscortedTest, Team1NeverDrivesItsListAndSetsNoMarker) {
    write_u32(u + GameObj::team, 1);
    write_u32(e + 0x50, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_801445AC, {e, owner, u});
    EXPECT_EQ(trace_of({"marker"}), (Lines{"marker " + hex(e) + " 1 " + hex(u)}));
    const uint32_t b = object(4, 8, {0, 0, 0});
    add(b);
    vesk::gc::call(rdram, &ctx, ovl1_func_80143400, {e});
    EXPECT_EQ(read_u32(b + GameObj::order + OrderRec::command), 0u);
    EXPECT_EQ(count(), 1u);
    fake(ovl1_func_8013A17C, "uc.dtor", 2);
    write_u32(marker + 0x2C, 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_801440C0, {e, 3u});
    EXPECT_EQ(read_u32(marker + 0x2C), 0u);
    EXPECT_TRUE(trace_of({"marker"}).empty());

    // Another team: the marker is set up and let go.
    write_u32(u + GameObj::team, 2);
    write_u32(e + 0x50, 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_801445AC, {e, owner, u});
    EXPECT_EQ(trace_of({"marker"}), (Lines{"marker " + hex(e) + " 2 " + hex(u), "marker.on " + hex(marker) + " 2"}));
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80144210, {e, 3u});
    EXPECT_EQ(read_u32(marker + 0x2C), 1u);
    EXPECT_EQ(trace_of({"marker"}), (Lines{"marker.off " + hex(marker) + " 2"}));
}

TEST_F(AiEscortedTest, TheRallyOrder) {
    const uint32_t rec = team_record(2);
    const uint32_t order[] = {1, 2, 3, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (uint32_t i = 0; i < 30; ++i) {
        const uint32_t o = 0x80460000 + 0x100 * i;
        write_f32(o + GameObj::x, static_cast<float>(i));
        write_u32(rec + 4 * i, o);
    }
    for (uint32_t slot : order) {
        write_u32(e + 0x54, 0);
        enter(8);
        EXPECT_F32_BITS(read_f32(e + 0x28), static_cast<float>(slot));
        EXPECT_NE(read_u32(e + 0x54), 0u);
        write_u32(rec + 4 * slot, 0);
    }
    // Slots 0, 4 and 25 up are never asked.
    write_s32(e + 0x1C, 10);
    enter(8);
    EXPECT_EQ(read_u32(e + 0x54), 0u);
    EXPECT_EQ(read_s32(e + 0x1C), 1);
    // Without a team record there is none either.
    write_u32(rec + 4, 0x80460100);
    write_u32(u + GameObj::team_rec, 0);
    write_s32(e + 0x1C, 10);
    enter(8);
    EXPECT_EQ(read_s32(e + 0x1C), 1);
}

TEST_F(AiEscortedTest, State4GoesTo8OnlyWhenHitAndTheRallyUnitIsFar) {
    const uint32_t rally = 0x80460100;
    write_u32(team_record(2) + 4, rally);
    enter(4);
    struct Case {
        float timer, hostile, player, rally_x;
        bool rallies;
    };
    for (const Case& k : {Case{99, 97, -50, 20, true}, Case{99, -50, 96, 20, true}, Case{100, 97, -50, 20, false},
                          Case{99, 95, -50, 20, false}, Case{99, 97, -50, 10, false}, Case{99, 97, 97, 11, true}}) {
        write_f32(e + 0x40, k.timer);
        write_f32(u + 0x160, k.hostile);
        write_f32(u + 0x150, k.player);
        write_f32(rally + GameObj::x, k.rally_x);
        write_s32(e + 0x1C, 10);
        take_trace();
        work();
        EXPECT_EQ(read_s32(e + 0x1C), k.rallies ? 8 : 10) << k.timer << " " << k.hostile << " " << k.rally_x;
        EXPECT_EQ(trace_of({"t.7"}).size(), k.rallies ? 0u : 1u);
    }
}

TEST_F(AiEscortedTest, State6EndsWhenTheHealthRatioRises) {
    enter(6);
    EXPECT_F32_BITS(read_f32(e + 0x40), 100.0f);
    write_f32(u + GameObj::hp_ratio, 0.5f);
    enter(6);
    write_s32(e + 0x1C, 10);
    take_trace();
    work();
    EXPECT_EQ(read_s32(e + 0x1C), 10);
    EXPECT_EQ(trace_of({"unit1.37"}), Lines{"unit1.37 " + hex(u) + " 0"});
    write_f32(u + GameObj::hp_ratio, 0.625f);
    work();
    EXPECT_EQ(read_s32(e + 0x1C), 4);
    // The timer (no slot-3 unit: no call-out delay) also ends it.
    write_s32(e + 0x1C, 10);
    write_f32(e + 0x14, 0.625f);
    set_time(100.5f);
    write_f32(e + 0x40, 100.0f);
    work();
    EXPECT_EQ(read_s32(e + 0x1C), 4);
    // An object of category 23 becomes the goal.
    nearest = target;
    write_s32(e + 0x1C, 10);
    take_trace();
    work();
    EXPECT_EQ(read_s32(e + 0x1C), 2);
    EXPECT_EQ(trace_of({"nearest_of"}), Lines{"nearest_of " + hex(u) + " 17 ffffffff 4cbebc20"});
    EXPECT_F32_BITS(read_f32(e + 0x30), 20.0f);
}

TEST_F(AiEscortedTest, AfterALoadInState4TheTimerRestartsAndTheListIsEmpty) {
    fake(ovl1_func_80197F80, "remap", 1, [](uint8_t*, CpuContext* x) {
        vesk::gc::set_reg(x, vesk::reg::v0, vesk::gc::reg_u32(x, vesk::reg::a0) + 1);
    });
    fake(ovl1_func_801B4600, "root.fixup", 1, {}, 1);
    write_u32(e + 0x50, 0);
    write_s32(e + 0x18, 4);
    write_u32(e + 0x20, 0x600);
    write_f32(e + 0x40, 1.0f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144534, {e}), 1u);
    EXPECT_F32_BITS(read_f32(e + 0x40), 106.0f);
    EXPECT_EQ(read_u32(e + 0x20), 0x601u);
    EXPECT_NE(read_u32(e + 0x50), 0u);
    EXPECT_EQ(count(), 0u);
    write_s32(e + 0x18, 3);
    write_f32(e + 0x40, 1.0f);
    vesk::gc::call_u32(rdram, &ctx, ovl1_func_80144534, {e});
    EXPECT_F32_BITS(read_f32(e + 0x40), 1.0f);
}

TEST_F(AiEscortedTest, AnOrderWithoutCourseLeavesTheGoal) {
    write_f32(e + 0x28, 1.0f);
    write_f32(e + 0x30, 2.0f);
    write_s32(e + 0x1C, 2);
    write_u32(u + GameObj::order + OrderRec::path, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_801436E4, {e});
    EXPECT_F32_BITS(read_f32(e + 0x28), 1.0f);
    EXPECT_EQ(read_u32(e + 0x44), 1u);
    const uint32_t path = 0x80468800;
    write_s32(path + 4, 0);
    write_u32(u + GameObj::order + OrderRec::path, path);
    vesk::gc::call(rdram, &ctx, ovl1_func_801436E4, {e});
    EXPECT_F32_BITS(read_f32(e + 0x28), 1.0f);
    write_f32(0x801143C4, 3.5f);
    write_s32(path + 4, 2);
    write_u32(path + 8, 0x80468900);
    floats(0x80468900, {4.0f, 5.0f, 6.0f, 7.0f});
    vesk::gc::call(rdram, &ctx, ovl1_func_801436E4, {e});
    EXPECT_F32_BITS(read_f32(e + 0x28), 6.0f);
    EXPECT_F32_BITS(read_f32(e + 0x2C), 3.5f);
    EXPECT_F32_BITS(read_f32(e + 0x30), 7.0f);
}

} // namespace
