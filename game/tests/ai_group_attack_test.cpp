#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

using ai_test::count_calls;

constexpr uint32_t run_end = 0xF0, fire_end = 0xDC;

class AiGroupAttackTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(10.0f);
        floats(0x80114334, {0.125f});
        // hold speed; brake gain, low, high; slide gain, low, high; aim gain, low, high
        floats(0x80113E50, {1.0f, 0.5f, -1.0f, 1.0f, 0.25f, -0.5f, 0.5f, 2.0f, -0.75f, 0.75f});
        // run, run fire, hold times; angle step, scale; behind distance, speed; out of range; restart run,
        // fire; blocked speed; fire time; re-hold time; in range; target moved; goal near
        floats(0x80113EB4, {5.0f, 3.0f, 2.0f, 0.5f, 2.0f, 16.0f, 0.375f, 1.5f, 4.0f, 2.5f, 0.625f, 1.0f, 6.0f,
                            0.5f, 49.0f, 4.0f});
        fake(ovl1_func_80170240, "allied", 2);
        fake(ovl1_func_80134D80, "nearest_any", 2, [this](uint8_t*, CpuContext* x) {
            vesk::gc::set_reg(x, vesk::reg::v0, nearest_obj);
        });
        fake(ovl1_func_80156908, "aim", 1);
        fake(ovl1_func_80156F3C, "steer2", 1);
        fake(ovl1_func_80156D40, "steer", 1);
        fake(ovl1_func_801339E0, "allies", 3);
        fake(ovl1_func_80156B74, "trigger", 1);
        fake(ovl1_func_80155A9C, "follow", 1);
        fake(ovl1_func_8015847C, "snapshot", 1);
        fake(ovl1_func_801585D0, "unroute", 1);
        fake(ovl1_func_80158608, "replan", 1);
        fake(ovl1_func_8012E09C, "ground", 0, [](uint8_t*, CpuContext* x) { vesk::set_f32(x, 0, 1.5f); });
        write_f32(class_record(1) + 0x120, 2.0f);
        second = object(3, 7, {0.0f, 0.0f, 4.0f});
        write_u32(second + GameObj::controls, controls_at + 0x100);
        write_u32(second + GameObj::weapons, weapons_at);
        first = make(u);
        t = make(second);
        nearest_obj = 0x80475000;
        take_trace();
    }
    uint32_t make(uint32_t unit) {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80142D44, {x, unit, target}), x);
        return x;
    }
    Lines run(TranslatedFunction f, uint32_t task, int32_t status) {
        write_u32(task + T::status, static_cast<uint32_t>(status));
        write_u32(task + T::request, 0xFFFFFFFFu);
        take_trace();
        vesk::gc::call(rdram, &ctx, f, {task});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string n = l.substr(0, l.find(' '));
            if (n != "allied" && n != "nearest_any" && n != "ground" && n != "aim") out.push_back(n);
        }
        return out;
    }
    Lines update(uint32_t task, int32_t status) { return run(ovl1_func_801426C8, task, status); }
    int32_t request(uint32_t task) { return static_cast<int32_t>(read_u32(task + T::request)); }
    uint32_t second = 0, first = 0, t = 0, nearest_obj = 0;
};

TEST_F(AiGroupAttackTest, ConstructionJoinsTheGroup) {
    EXPECT_EQ(read_u32(t + T::vtable), 0x80113EF4u);
    EXPECT_EQ(read_u32(t + T::status), 1u);
    EXPECT_EQ(request(t), 1);
    EXPECT_EQ(read_u32(t + T::flag20), 1u);
    EXPECT_F32_BITS(read_f32(t + T::forward_gain), 0.125f);
    EXPECT_EQ(read_u32(t + T::group), read_u32(first + T::group));
    EXPECT_EQ(read_u32(read_u32(t + T::group) + GroupRec::count), 2u);
    const uint32_t g = read_u32(t + T::group);
    write_u32(t + T::status, 15);
    vesk::gc::call(rdram, &ctx, ovl1_func_80142CE0, {t, 3u});
    EXPECT_EQ(count_calls(trace(), "unroute"), 1);
    EXPECT_EQ(read_u32(g + GroupRec::count), 1u);
    write_u32(first + T::status, 5);
    vesk::gc::call(rdram, &ctx, ovl1_func_80142CE0, {first, 3u});
    EXPECT_EQ(count_calls(trace(), "unroute"), 1);
    EXPECT_EQ(read_u32(GroupList::count), 0u);
}

TEST_F(AiGroupAttackTest, PlacesOnTheCircleByJoiningOrder) {
    std::vector<float> angles;
    fake(func_80032720, "sincos", 2, [&](uint8_t* m, CpuContext* x) {
        const float a = vesk::bits_to_f32(vesk::gc::reg_u32(x, vesk::reg::a1));
        angles.push_back(a);
        vesk::st_f32(m, vesk::gc::reg_u32(x, vesk::reg::a0), a == 0.0f ? 0.0f : 0.5f);
        vesk::st_f32(m, vesk::gc::reg_u32(x, vesk::reg::a0) + 4, a == 0.0f ? 1.0f : 0.75f);
    });
    fake(ovl1_func_80136A6C, "predict", 3, [](uint8_t* m, CpuContext* x) {
        vesk::st_vec3(m, vesk::gc::reg_u32(x, vesk::reg::a0), {3.0f, 1.0f, 7.0f});
    });
    write_f32(first + T::standoff, 8.0f);
    write_f32(t + T::standoff, 8.0f);
    EXPECT_EQ(run(ovl1_func_80142458, first, 15), (Lines{"predict", "sincos", "unit1.26", "replan"}));
    EXPECT_F32_BITS(read_f32(first + T::goal), 3.0f);
    EXPECT_F32_BITS(read_f32(first + T::goal + 4), 1.0f);
    EXPECT_F32_BITS(read_f32(first + T::goal + 8), 7.0f + 8.0f);
    EXPECT_EQ(trace_of({"predict"}), (Lines{"predict " + hex(first + 0x2C) + " " + hex(target) + " 40000000"}));
    run(ovl1_func_80142458, t, 15);
    EXPECT_EQ(angles, (std::vector<float>{0.0f, (1.0f * 0.5f) * 2.0f}));
    EXPECT_F32_BITS(read_f32(t + T::goal), 3.0f + 0.5f * 8.0f);
    EXPECT_F32_BITS(read_f32(t + T::goal + 8), 7.0f + 0.75f * 8.0f);
    // The approach aims at the predicted point itself.
    EXPECT_EQ(run(ovl1_func_80142458, t, 2), (Lines{"predict", "unit3.26", "replan"}));
    EXPECT_F32_BITS(read_f32(t + T::goal), 3.0f);
}

TEST_F(AiGroupAttackTest, TheRaisedCheckPutsTheHeightsBack) {
    const uint32_t weapon_node = 0x80476000;
    write_u32(first + T::weapon, weapon_node);
    struct Case {
        float node_y, weapon_y;
        bool weapon;
    } cases[] = {{1.0f, 0.5f, true}, {6.25f, 4.0f, true}, {3.5f, 0.0f, false}, {-2.0f, 1.0f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.node_y);
        write_u32(first + T::weapon, k.weapon ? weapon_node : 0);
        write_f32(node + 0x40, k.node_y);
        write_f32(weapon_node + 0x40, k.weapon_y);
        float seen_node = 0, seen_weapon = 0;
        behave("aim", [&](uint8_t* m, CpuContext* x) {
            seen_node = vesk::ld_f32(m, node + 0x40);
            seen_weapon = vesk::ld_f32(m, weapon_node + 0x40);
            vesk::gc::set_reg(x, vesk::reg::v0, 7);
        });
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80142BE4, {first}), 7u);
        const float d = (1.5f + 2.0f) - k.node_y;
        EXPECT_F32_BITS(seen_node, 3.5f);
        EXPECT_F32_BITS(seen_weapon, k.weapon ? k.weapon_y + d : k.weapon_y);
        EXPECT_F32_BITS(read_f32(node + 0x40), k.node_y);
        EXPECT_F32_BITS(read_f32(weapon_node + 0x40), k.weapon_y);
    }
}

TEST_F(AiGroupAttackTest, TheStartChoosesTheRunOrThePosition) {
    struct Case {
        uint32_t aim, s29;
        bool unarmed, gone;
        int32_t request;
    } cases[] = {{1, 1, false, false, 5}, {1, 0, false, false, 15}, {0, 1, false, false, 15},
                 {1, 1, true, false, 13}, {1, 1, false, true, 13}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.aim * 10 + k.s29);
        set_result("aim", k.aim);
        set_result("unit1.29", k.s29);
        write_u32(u + GameObj::weapons, k.unarmed ? 0 : weapons_at);
        write_u32(target + GameObj::serial, k.gone ? 9 : 6);
        write_u32(first + T::wordA4, 0x99);
        run(ovl1_func_80142458, first, 1);
        EXPECT_EQ(request(first), k.request);
        EXPECT_EQ(read_u32(first + T::target_obj), k.gone ? 0u : target);
        if (!k.unarmed && !k.gone) { EXPECT_EQ(read_u32(first + T::wordA4), k.aim); }
    }
}

TEST_F(AiGroupAttackTest, TheAttackRunTimersLeadToHoldAndToANewApproach) {
    write_f32(first + T::range2, 100.0f);
    write_f32(first + T::aim_dist2, 20.0f);
    set_result("aim", 1);
    set_result("unit1.28", 0);
    set_result("unit1.29", 1);
    run(ovl1_func_80142458, first, 5);
    EXPECT_F32_BITS(read_f32(first + run_end), 15.0f);
    EXPECT_F32_BITS(read_f32(first + fire_end), 13.0f);
    // Moving on (+0x20 = 0): the timers run; an ally in the way blocks the shot.
    write_u32(first + T::flag20, 0);
    set_result("allies", 1);
    set_time(12.0f);
    EXPECT_EQ(update(first, 5), (Lines{"unit1.28", "unit1.29", "unit1.28", "unit1.29", "steer", "allies"}));
    EXPECT_F32_BITS(read_f32(controls_at + 0xCC), 0.625f);
    EXPECT_EQ(request(first), -1);
    // No ally: a shot, and the approach timer moves on.
    set_result("allies", 0);
    EXPECT_EQ(update(first, 5), (Lines{"unit1.28", "unit1.29", "unit1.28", "unit1.29", "steer", "allies", "trigger"}));
    EXPECT_F32_BITS(read_f32(first + fire_end), 13.0f);
    // Without shots the approach time passes: a new approach.
    set_result("aim", 0);
    set_time(13.5f);
    update(first, 5);
    EXPECT_EQ(request(first), 2);
    // The run time passes: hold.
    set_time(15.5f);
    update(first, 5);
    EXPECT_EQ(request(first), 14);
    // Stopped (+0x20 = 1) the timers restart instead.
    write_u32(first + T::flag20, 1);
    update(first, 5);
    EXPECT_F32_BITS(read_f32(first + run_end), 15.5f + 4.0f);
    EXPECT_F32_BITS(read_f32(first + fire_end), 15.5f + 2.5f);
    EXPECT_EQ(request(first), -1);
    // Out of range: back to the position.
    write_f32(first + T::aim_dist2, 150.25f);
    update(first, 5);
    EXPECT_EQ(request(first), 15);
    // The hold: its timer, then the position again.
    run(ovl1_func_80142458, first, 14);
    EXPECT_F32_BITS(read_f32(first + run_end), 17.5f);
    set_result("unit1.28", 1);
    write_u32(first + T::flag20, 0);
    EXPECT_EQ(update(first, 14), (Lines{"unit1.28", "unit1.28"}));
    EXPECT_EQ(request(first), -1);
    set_time(17.75f);
    update(first, 14);
    EXPECT_EQ(request(first), 15);
}

TEST_F(AiGroupAttackTest, WithoutAMemberAheadTheRunPacksUpEveryFrame) {
    set_result("unit1.28", 1);
    write_u32(first + T::flag20, 0);
    write_u32(t + T::flag20, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(update(first, 5), (Lines{"unit1.28", "unit1.28", "unit1.27"}));
        EXPECT_EQ(request(first), -1);
    }
    // The second member follows the first; close behind it slows down.
    set_result("unit3.28", 1);
    EXPECT_EQ(update(t, 5), (Lines{"unit3.28", "unit3.28", "steer2", "unit3.27"})); // 16 is not below 16
    place(second, {0.0f, 0.0f, 3.5f});
    write_f32(controls_at + 0x100 + 0xCC, 9.0f);
    EXPECT_EQ(update(t, 5), (Lines{"unit3.28", "unit3.28", "steer2"}));
    EXPECT_F32_BITS(read_f32(controls_at + 0x100 + 0xCC), 0.375f);
}

TEST_F(AiGroupAttackTest, TheNearestFieldLeavesOutTheTarget) {
    set_result("unit1.28", 1);
    for (uint32_t n : {0x80475000u, target, 0u}) {
        nearest_obj = n;
        update(first, 5);
        EXPECT_EQ(read_u32(first + T::nearest), n == target ? 0u : n);
    }
}

TEST_F(AiGroupAttackTest, TheApproachAndThePositionSteps) {
    vesk::st_vec3(rdram, first + T::goal, {0.0f, 0.0f, 20.0f});
    write_f32(first + T::range2, 100.0f);
    place(u, {0.0f, 0.0f, 0.0f});
    struct Case {
        int32_t status;
        uint32_t s28, aim;
        float b4, target_z, unit_z;
        Lines tail;
        int32_t request;
    } cases[] = {
        {2, 1, 1, 49.0f, 20.0f, 0.0f, {}, 5},             // 100 x 0.5 above 49
        {2, 1, 1, 50.0f, 20.0f, 0.0f, {"follow"}, -1},
        {15, 1, 1, 10.0f, 20.0f, 0.0f, {"follow"}, -1},   // no run from the position
        {2, 1, 0, 10.0f, 27.5f, 0.0f, {}, 15},            // the target left the goal
        {15, 1, 0, 10.0f, 20.0f, 18.5f, {}, 2},           // near the goal: the approach
        {2, 0, 0, 10.0f, 20.0f, 0.0f, {}, -1},            // slot 28 not 1: the holding step
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status * 100 + k.b4);
        set_result("unit1.28", k.s28);
        set_result("aim", k.aim);
        write_f32(first + T::aim_dist2, k.b4);
        place(target, {0.0f, 0.0f, k.target_z});
        place(u, {0.0f, 0.0f, k.unit_z});
        write_u32(first + T::flag20, 0);
        Lines want{"unit1.28"};
        if (k.s28 == 0) want.push_back("unit1.29");
        want.push_back("unit1.28");
        for (const std::string& s : k.tail) want.push_back(s);
        EXPECT_EQ(update(first, k.status), want);
        EXPECT_EQ(request(first), k.request);
    }
}

TEST_F(AiGroupAttackTest, TheHoldingStepBrakesAndAims) {
    struct Case {
        float speed;
        vesk::Vec3 v;
        float aim;
    } cases[] = {{0.5f, {1.0f, 2.0f, 3.0f}, 0.25f}, {1.0f, {1.0f, 0.5f, -3.0f}, -0.5f}, {2.0f, {-4.0f, 0.0f, 1.0f}, 0.125f}};
    rows(u, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}); // X = -z, Z = +x
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        write_f32(u + GameObj::speed, k.speed);
        vesk::st_vec3(rdram, u + GameObj::velocity, k.v);
        write_f32(first + T::aim_dir, k.aim);
        write_f32(controls_at + 0xD4, 9.0f);
        vesk::gc::call(rdram, &ctx, ovl1_func_801422AC, {first});
        auto clampf = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
        if (k.speed < 1.0f) {
            EXPECT_EQ(read_u32(controls_at + 0xD0), 0u);
            EXPECT_EQ(read_u32(controls_at + 0xCC), 0u);
        } else {
            const float vz = (k.v.x * 1.0f + k.v.y * 0.0f) + k.v.z * 0.0f;
            const float vx = (k.v.x * 0.0f + k.v.y * 0.0f) + k.v.z * -1.0f;
            EXPECT_F32_BITS(forward(), clampf(-vz * 0.5f, -1.0f, 1.0f));
            EXPECT_F32_BITS(lateral(), clampf(-vx * 0.25f, -0.5f, 0.5f));
        }
        EXPECT_F32_BITS(turn(), clampf(k.aim * 2.0f, -0.75f, 0.75f));
        EXPECT_EQ(read_u32(controls_at + 0xD4), 0u);
    }
}

} // namespace
