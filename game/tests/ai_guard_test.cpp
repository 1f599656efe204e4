#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

constexpr uint32_t hit_rec = 0x80469100;
constexpr uint32_t player_obj = 0x801CABF4, player_team = 0x801CABF0;

class AiGuardTest : public ai_test::TaskHarness {
protected:
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t read_s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    void SetUp() override {
        set_time(100.0f);
        // Hit windows 2 (foe) and 3 (hostile), search delay 1 + 4 x random; engage delay 6, set-up speed 0.5.
        floats(0x80114E50, {2.0f, 4.0f, 1.0f, 3.0f});
        floats(0x80115548, {6.0f, 0.5f});
        write_f32(0x800B8CE0 + 4 * 8, 0.25f);
        random_index(7);
        write_u32(player_obj, 0);
        write_u32(player_team, 1);
        write_u32(u + GameObj::team, 2);
        write_u32(target + GameObj::team, 3);
        write_f32(u + 0x160, -50.0f);
        g = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x8Cu});
        for (uint32_t k = 0; k < 0x8C; k += 4) write_u32(g + k, 0);
        write_u32(g + 4, 0x80115154);
        write_u32(g + 0xC, u);
        write_u32(g + 0x30, u);
        write_u32(g + 0x14, 1);
        write_u32(g + 0x18, 4);
        write_f32(g + 0x6C, 400.0f); // reach 20
        fake(ovl1_func_8017020C, "allied", 2, [this](uint8_t*, CpuContext* x) {
            vesk::gc::set_reg(x, vesk::reg::v0, vesk::gc::reg_s32(x, vesk::reg::a1) == ally ? 1 : 0);
        });
        fake(ovl1_func_80134214, "survey", 2, [this](uint8_t* r, CpuContext* x) {
            survey_radius = vesk::ld_f32(r, vesk::gc::reg_u32(x, vesk::reg::a1));
            vesk::gc::set_reg(x, vesk::reg::v0, survey_result);
        });
        fake(ovl1_func_8017026C, "apparent", 2);
        take_trace();
    }
    uint32_t respond() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80146B80, {g}); }
    uint32_t engage(int32_t s) {
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_801485E4, {g, static_cast<uint32_t>(s)});
    }
    size_t n_calls(const char* p) const { return trace_of({p}).size(); }
    uint32_t g = 0, survey_result = 0;
    int32_t ally = 99;
    float survey_radius = 0;
};

TEST_F(AiGuardTest, TheReachFiguresComeBeforeTheSquare) {
    fake(ovl1_func_8014A88C, "sc.attach", 3);
    pick_range = 50.0f;
    pick_factor = 3.0f;
    vesk::gc::call(rdram, &ctx, ovl1_func_8014886C, {g, 0x80468000u, u});
    EXPECT_EQ(trace_of({"sc.attach", "pick"}),
              (Lines{"sc.attach " + hex(g) + " 80468000 " + hex(u),
                     "pick " + hex(u) + " " + hex(g + 0x6C) + " " + hex(g + 0x70) + " " + hex(g + 0x74)}));
    EXPECT_F32_BITS(read_f32(g + 0x78), 50.0f / 3.0f);
    EXPECT_F32_BITS(read_f32(g + 0x7C), 3.0f / 50.0f);
    EXPECT_F32_BITS(read_f32(g + 0x6C), 2500.0f);
    // After loading the same, then the base's fix-up.
    fake(ovl1_func_8014A8D4, "sc.fixup", 1, {}, 5);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014872C, {g}), 1u);
    EXPECT_F32_BITS(read_f32(g + 0x6C), 2500.0f);
}

TEST_F(AiGuardTest, TheEngageTest) {
    struct Case {
        uint32_t on;
        int32_t state;
        bool players_team;
        uint32_t slot28;
        float z;   // target distance (reach 20)
        float hit; // the unit's last hostile hit
        uint32_t want;
    };
    const Case cases[] = {
        {1, 4, true, 1, 10, -50, 1}, {1, 4, true, 2, 10, -50, 0}, {1, 4, true, 1, 20, -50, 0},
        {1, 4, true, 1, 30, 99, 0},  {1, 4, false, 2, 10, -50, 1}, {1, 4, false, 0, 10, 98, 1},
        {1, 4, false, 0, 300, 98, 1}, {1, 4, false, 0, 300, 97, 0}, {1, 4, false, 0, 10, -50, 0},
        {0, 4, false, 1, 10, 99, 0}, {0, 3, false, 1, 10, -50, 1}, {0, 3, true, 1, 10, -50, 1},
    };
    write_u32(g + 0x64, target);
    for (const Case& k : cases) {
        write_u32(g + 0x14, k.on);
        write_u32(player_team, k.players_team ? 2 : 1);
        set_result("unit1.28", k.slot28);
        place(target, {0.0f, 0.0f, k.z});
        write_f32(u + 0x160, k.hit);
        EXPECT_EQ(engage(k.state), k.want) << k.on << " " << k.state << " " << k.players_team << " " << k.slot28 << " "
                                           << k.z << " " << k.hit;
    }
}

TEST_F(AiGuardTest, AFreshFoeComesFirstAndIsEngagedAtAnyDistance) {
    const uint32_t foe = object(3, 9, {0.0f, 0.0f, 500.0f});
    write_u32(u + 0x20, hit_rec);
    write_u8(hit_rec + 4, 63);
    write_f32(u + 0x160, 99.0f);
    write_u32(u + 0x16C, handle(3));
    survey_result = target;
    write_u32(g + 0x20, 0x1234);
    EXPECT_EQ(respond(), 1u);
    EXPECT_EQ(n_calls("survey"), 0u);
    EXPECT_EQ(read_u32(g + 0x64), foe);
    EXPECT_EQ(read_u32(g + 0x1C), 15u);
    EXPECT_EQ(read_u32(g + 0x24), 4u);
    EXPECT_EQ(read_u32(g + 0x28), 0x1234u);
    EXPECT_EQ(read_u32(g + 0x20), handle(3));
    EXPECT_EQ(read_u32(g + 0x68), 0u);
    // An old hit (or another record kind) leaves it to the search.
    for (auto [kind, when] : {std::pair<uint8_t, float>{63, 98.0f}, {62, 99.5f}}) {
        write_u32(g + 0x24, 0);
        write_u32(g + 0x1C, 0);
        write_u8(hit_rec + 4, kind);
        write_f32(u + 0x160, when);
        set_result("unit1.28", 1);
        place(target, {0.0f, 0.0f, 5.0f});
        take_trace();
        EXPECT_EQ(respond(), 1u);
        EXPECT_EQ(n_calls("survey"), 1u);
        EXPECT_F32_BITS(survey_radius, 400.0f);
        EXPECT_EQ(read_u32(g + 0x64), target);
    }
}

TEST_F(AiGuardTest, AFruitlessSearchWaitsARandomTime) {
    survey_result = 0;
    EXPECT_EQ(respond(), 0u);
    EXPECT_EQ(read_u32(0x800589A0), 8u);
    EXPECT_F32_BITS(read_f32(g + 0x2C), (100.0f + 1.0f) + 4.0f * 0.25f);
    set_time(101.5f);
    take_trace();
    EXPECT_EQ(respond(), 0u);
    EXPECT_EQ(n_calls("survey"), 0u);
}

TEST_F(AiGuardTest, EngagedThreatTurnedAllyIsLeft) {
    write_u32(g + 0x18, 15);
    write_u32(g + 0x24, 7);
    write_u32(g + 0x28, 0xE03);
    write_u32(g + 0x20, handle(2));
    set_result("unit1.28", 1);
    place(target, {0.0f, 0.0f, 5.0f});
    EXPECT_EQ(respond(), 0u); // still a foe in reach: stays engaged
    EXPECT_EQ(read_u32(g + 0x24), 7u);
    ally = 3;
    EXPECT_EQ(respond(), 1u);
    EXPECT_EQ(read_u32(g + 0x64), 0u);
    EXPECT_EQ(read_u32(g + 0x1C), 7u);
    EXPECT_EQ(read_u32(g + 0x24), 0u);
    EXPECT_EQ(read_u32(g + 0x20), 0xE03u);
}

TEST_F(AiGuardTest, EngagingThePlayerKeepsTestingThePlayer) {
    write_u32(player_obj, target);
    survey_result = target;
    set_result("unit1.28", 1);
    place(target, {0.0f, 0.0f, 5.0f});
    EXPECT_EQ(respond(), 1u);
    EXPECT_EQ(read_u32(g + 0x68), 1u);
    // Broken off for another order: the player is tested again without a search.
    write_u32(g + 0x24, 0);
    write_u32(g + 0x18, 4);
    take_trace();
    EXPECT_EQ(respond(), 1u);
    EXPECT_EQ(n_calls("survey"), 0u);
    write_u32(g + 0x24, 0);
    place(target, {0.0f, 0.0f, 50.0f});
    survey_result = 0;
    take_trace();
    EXPECT_EQ(respond(), 0u);
    EXPECT_EQ(read_u32(g + 0x68), 0u);
    EXPECT_EQ(n_calls("survey"), 1u);
}

TEST_F(AiGuardTest, IdleSetsUpAtOnceOrAfterTheWait) {
    fake(ovl1_func_8014A668, "base.idle_enter", 1);
    fake(ovl1_func_8014A5C8, "base.idle_update", 1);
    write_f32(u + GameObj::vy, 0.5f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80148578, {g});
    EXPECT_EQ(trace_of({"unit1", "base"}), (Lines{"unit1.26 " + hex(u), "base.idle_enter " + hex(g)}));
    write_f32(u + GameObj::vy, 0.75f);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80148578, {g});
    EXPECT_EQ(trace_of({"unit1", "base"}), (Lines{"base.idle_enter " + hex(g)}));
    EXPECT_F32_BITS(read_f32(g + 0x84), 100.5f);
    struct Case {
        float time;
        uint32_t slot29, word;
        bool sets_up;
    };
    for (const Case& k : {Case{100.5f, 1, 0, false}, Case{101.0f, 0, 0, false}, Case{101.0f, 1, 1, false},
                          Case{101.0f, 1, 0, true}}) {
        set_time(k.time);
        set_result("unit1.29", k.slot29);
        write_u32(controls_at + 0xE0, k.word);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_801484E4, {g});
        Lines want{"unit1.29 " + hex(u)};
        if (k.sets_up) want.push_back("unit1.26 " + hex(u));
        want.push_back("base.idle_update " + hex(g));
        EXPECT_EQ(trace_of({"unit1", "base"}), want) << k.time << " " << k.slot29 << " " << k.word;
    }
}

class AiGuardTaskTest : public ai_test::TaskHarness {
protected:
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t read_s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    void SetUp() override {
        set_time(100.0f);
        t = task_record();
        fake(ovl1_func_80156908, "aim", 1, [this](uint8_t*, CpuContext* x) { vesk::gc::set_reg(x, vesk::reg::v0, aim); });
        fake(ovl1_func_801339E0, "lof", 3, [this](uint8_t*, CpuContext* x) { vesk::gc::set_reg(x, vesk::reg::v0, lof); });
        fake(ovl1_func_80156B74, "trigger", 1);
        fake(ovl1_func_80156D40, "steer", 1);
        fake(ovl1_func_80156F3C, "variant", 1);
        fake(ovl1_func_80134D80, "near", 2);
        fake(ovl1_func_8014D8E8, "ahead", 2);
        fake(ovl1_func_801584C0, "stuck", 1);
        fake(ovl1_func_80170240, "allied2", 2, [this](uint8_t*, CpuContext* x) {
            vesk::gc::set_reg(x, vesk::reg::v0, allied);
        });
        take_trace();
    }
    size_t n_calls(const char* p) const { return trace_of({p}).size(); }
    uint32_t t = 0, aim = 0, lof = 0, allied = 0;
};

TEST_F(AiGuardTaskTest, TheAttackTaskEndsOnAnAllyOrAnUnarmedUnit) {
    write_u32(t + T::status, 5);
    allied = 1;
    vesk::gc::call(rdram, &ctx, ovl1_func_80147EB4, {t});
    EXPECT_EQ(read_s32(t + T::request), 13);
    EXPECT_EQ(n_calls("aim"), 0u);
    allied = 0;
    write_u32(t + T::request, 0xFFFFFFFF);
    write_u32(u + GameObj::weapons, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_80147EB4, {t});
    EXPECT_EQ(read_s32(t + T::request), 13);
    EXPECT_EQ(n_calls("aim"), 0u);
    // A gone target.
    write_u32(t + T::request, 0xFFFFFFFF);
    write_u32(t + T::target, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_80147EB4, {t});
    EXPECT_EQ(read_s32(t + T::request), 13);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
}

TEST_F(AiGuardTaskTest, TheAttackTaskFiresWhenAimedAndNoAllyIsInTheWay) {
    write_f32(t + T::aim_dist2, 25.0f);
    write_f32(t + T::tolerance_h, 0.5f);
    struct Case {
        uint32_t aim, lof;
        int32_t status;
        bool fires;
    };
    for (const Case& k : {Case{0, 0, 5, false}, Case{1, 0, 5, true}, Case{1, 1, 5, false}, Case{3, 2, 5, true},
                          Case{1, 0, 6, true}}) {
        aim = k.aim;
        lof = k.lof;
        write_u32(t + T::status, static_cast<uint32_t>(k.status));
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80147EB4, {t});
        Lines want{"aim " + hex(t)};
        if (k.status == 5) want.push_back("steer " + hex(t));
        if (k.aim) want.push_back("lof " + hex(u) + " 41c80000 3f000000");
        if (k.fires) want.push_back("trigger " + hex(t));
        EXPECT_EQ(trace_of({"aim", "steer", "lof", "trigger"}), want) << k.aim << " " << k.lof << " " << k.status;
        EXPECT_EQ(read_u32(t + T::target_obj), target);
    }
}

TEST_F(AiGuardTaskTest, TheAttackTaskStartsInStatus5) {
    fake(ovl1_func_80158820, "task.ctor", 3);
    write_f32(0x80115544, 0.125f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014800C, {t, u, target}), t);
    EXPECT_EQ(read_u32(t + 4), 0x80114F34u);
    EXPECT_EQ(read_s32(t + T::status), 5);
    EXPECT_F32_BITS(read_f32(t + T::tolerance_h), 0.125f);
    EXPECT_F32_BITS(read_f32(t + T::tolerance_v), 0.125f);
    // Entering status 5 notes the pitch input.
    write_f32(controls_at + 0xC8, 0.375f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80147F94, {t});
    EXPECT_F32_BITS(read_f32(t + 0x98), 0.375f);
}

class AiGuardFormationTest : public AiGuardTaskTest {
protected:
    void SetUp() override {
        AiGuardTaskTest::SetUp();
        write_u32(t + T::handle2, handle(2));
        write_f32(0x80114E68, 100.0f); // within 10 a follower counts as close
        // The group: unit 1 (this task), then units 3 and 4 with tasks of their own.
        group = 0x80469800;
        const uint32_t s = group + 0x100;
        write_u32(group + GroupRec::sentinel, s);
        uint32_t prev = s;
        uint32_t nodes[3];
        for (uint32_t i = 0; i < 3; ++i) nodes[i] = group + 0x110 + 0x10 * i;
        member_unit[0] = u;
        member_task[0] = t;
        for (uint32_t i = 1; i < 3; ++i) {
            member_unit[i] = object(2 + i, 10 + i, {0.0f, 0.0f, 0.0f});
            member_task[i] = group + 0x200 + 0x100 * i;
            for (uint32_t k = 0; k < 0xF4; k += 4) write_u32(member_task[i] + k, 0);
        }
        for (uint32_t i = 0; i < 3; ++i) {
            write_u32(prev, nodes[i]);
            write_u32(nodes[i] + 4, prev);
            write_u32(nodes[i] + 8, member_unit[i]);
            write_u32(nodes[i] + 12, member_task[i]);
            prev = nodes[i];
        }
        write_u32(prev, s);
        write_u32(s + 4, prev);
        write_u32(t + T::group, group);
        take_trace();
    }
    uint32_t group = 0, member_unit[3]{}, member_task[3]{};
};

TEST_F(AiGuardFormationTest, TheFollowedUnitsAttackSendsItToTheTarget) {
    const uint32_t f = member_unit[1], ctl = 0x80469700;
    write_u32(t + T::target, handle(3));
    struct Case {
        bool controller, task;
        int32_t status;
        uint32_t result;
        int32_t request;
        uint32_t target_after;
    };
    for (const Case& k : {Case{false, false, 0, 1, 1, handle(3)}, Case{true, false, 0, 1, 1, handle(3)},
                          Case{true, true, 5, 1, 2, handle(2)}, Case{true, true, 8, 1, 2, handle(2)},
                          Case{true, true, 7, 0, -1, handle(3)}, Case{true, true, 10, 0, -1, handle(3)},
                          Case{true, true, 4, 0, -1, handle(3)}}) {
        write_u32(t + T::target, handle(3));
        write_s32(t + T::request, -1);
        write_u32(f + GameObj::controller, k.controller ? ctl : 0);
        write_u32(ctl + 0x34, k.task ? member_task[1] : 0);
        write_s32(member_task[1] + T::status, k.status);
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80147C5C, {t}), k.result) << k.status;
        EXPECT_EQ(read_s32(t + T::request), k.request) << k.status;
        EXPECT_EQ(read_u32(t + T::target), k.target_after) << k.status;
    }
}

TEST_F(AiGuardFormationTest, Status10IsNeverLeftByItself) {
    write_u32(t + T::target, handle(2));
    write_s32(t + T::status, 10);
    for (uint32_t a : {0u, 1u}) {
        aim = a;
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_801474A4, {t});
        EXPECT_EQ(read_s32(t + T::request), -1);
        EXPECT_EQ(n_calls("variant"), 1u);
        EXPECT_EQ(read_u32(t + T::wordA4), a);
    }
}

TEST_F(AiGuardFormationTest, TheWaitTestPassesOverFollowersAlreadyClose) {
    write_s32(member_task[1] + T::status, 12);
    write_u32(member_task[1] + T::target, handle(1));
    write_s32(member_task[2] + T::status, 4);
    write_u32(member_task[2] + T::target, handle(2)); // follows another unit
    place(member_unit[2], {0.0f, 0.0f, 50.0f});
    struct Case {
        float z;
        uint32_t result;
    };
    for (const Case& k : {Case{9.0f, 1}, Case{10.0f, 0}, Case{30.0f, 0}}) {
        place(member_unit[1], {0.0f, 0.0f, k.z});
        write_s32(t + T::request, -1);
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801471D8, {t}), k.result) << k.z;
        EXPECT_EQ(read_s32(t + T::request), k.result ? 2 : -1) << k.z;
    }
}

TEST_F(AiGuardFormationTest, RestoredIn7Or9ItWaitsForItsTargetToGo) {
    write_u32(t + T::target, handle(2));
    for (int32_t s : {7, 9}) {
        write_s32(t + T::status, s);
        write_s32(t + T::request, -1);
        aim = 1;
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_801474A4, {t});
        EXPECT_EQ(read_s32(t + T::request), -1) << s;
        EXPECT_EQ(trace_of({"aim", "variant", "steer", "trigger"}), Lines{}) << s;
    }
    write_u32(t + T::target, 0);
    write_u32(t + T::handle2, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_801474A4, {t});
    EXPECT_EQ(read_s32(t + T::request), 13);
}

} // namespace
