#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

class TaskAimTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        t = task_record();
        set_time(100.0f);
        floats(0x80117974, {2.0f, 1.0f, 0.75f});
        write_f32(t + T::range2, 2500.0f);
        // Weapon 0 hangs on node 10 (identity at the origin) with its own transform at (1, 2, 3).
        const uint32_t mount = scene_node(10);
        floats(mount + 0x18, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
        write_u32(weapon[0] + 0x08, mount);
        floats(weapon[0] + 0x18, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3});
        aim_at({1.0f, 2.0f, 13.0f});
        behave("segment", [this](uint8_t* m, CpuContext* c) {
            const uint32_t v = vesk::gc::reg_u32(c, vesk::reg::a1), s = vesk::gc::reg_u32(c, vesk::reg::a2);
            seen_v = vesk::ld_vec3(m, v);
            seen_span = ld_f32(m, s);
            c->r[vesk::reg::v0] = hit;
        });
    }
    // The weapon's aim point for the target.
    void aim_at(vesk::Vec3 p) {
        behave("w0.aim", [p](uint8_t* m, CpuContext* c) { vesk::st_vec3(m, vesk::gc::reg_u32(c, vesk::reg::a1), p); });
    }
    uint32_t line_of_fire() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80156908, {t}); }
    void trigger() { vesk::gc::call(rdram, &ctx, ovl1_func_80156B74, {t}); }
    vesk::Vec3 seen_v{};
    float seen_span = 0;
    uint32_t hit = 0;
    uint32_t t = 0;
};

TEST_F(TaskAimTest, LineOfFireThroughTheChosenWeapon) {
    write_u32(t + T::weapon, weapon[0]);
    EXPECT_EQ(line_of_fire(), 1u);
    const std::string aim = trace_of({"w0.aim"}).at(0);
    EXPECT_EQ(aim.rfind("w0.aim " + hex(weapon[0]) + " ", 0), 0u);
    EXPECT_EQ(aim.substr(aim.rfind(' ') + 1), hex(target));
    EXPECT_F32_BITS(read_f32(t + T::aim_point), 0.0f);
    EXPECT_F32_BITS(read_f32(t + T::aim_point + 8), 10.0f);
    EXPECT_F32_BITS(read_f32(t + T::aim_dist2), 100.0f);
    EXPECT_F32_BITS(read_f32(t + T::aim_dir + 8), 1.0f);
    EXPECT_EQ(trace_of({"segment"}).at(0).rfind("segment " + hex(weapon[0] + 0x3C) + " ", 0), 0u);
    EXPECT_F32_BITS(seen_v.z, 10.0f);
    EXPECT_F32_BITS(seen_span, 0.75f);
    hit = 1;
    EXPECT_EQ(line_of_fire(), 0u);
}

TEST_F(TaskAimTest, OutOfRangeStoresTheFiguresAndReturnsZero) {
    write_u32(t + T::weapon, weapon[0]);
    write_f32(t + T::range2, 99.0f);
    EXPECT_EQ(line_of_fire(), 0u);
    EXPECT_F32_BITS(read_f32(t + T::aim_dist2), 100.0f);
    EXPECT_F32_BITS(read_f32(t + T::aim_dir + 8), 1.0f);
    EXPECT_EQ(calls_of("segment"), 0);
}

TEST_F(TaskAimTest, ATargetAtTheWeaponsOriginKeepsTheDirection) {
    write_u32(t + T::weapon, weapon[0]);
    aim_at({1.0f, 2.0f, 3.0f});
    floats(t + T::aim_dir, {0.25f, 0.5f, 0.75f});
    line_of_fire();
    EXPECT_F32_BITS(read_f32(t + T::aim_dist2), 0.0f);
    EXPECT_F32_BITS(read_f32(t + T::aim_dir), 0.25f);
    EXPECT_F32_BITS(read_f32(t + T::aim_dir + 8), 0.75f);
}

TEST_F(TaskAimTest, NoTargetNoAim) {
    write_u32(t + T::target_obj, 0);
    EXPECT_EQ(line_of_fire(), 0u);
    EXPECT_EQ(calls_of("w0.aim"), 0);
}

TEST_F(TaskAimTest, WithoutAChosenWeaponTheFiguresComeFromTheModelAndNoSlotIsRead) {
    const uint32_t entry = 0x804F3800;
    write_u32(entry, node);
    write_u32(u + GameObj::entry, entry);
    write_f32(controls_at + 0xC8, 0.5f);
    fake(func_80032358, "rotx", 2, [](uint8_t* m, CpuContext* c) {
        const uint32_t out = vesk::gc::reg_u32(c, vesk::reg::a0);
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i) st_f32(m, out + 4 * i, id[i]);
    });
    place(u, {0.0f, 0.0f, 5.0f});
    write_u32(weapons_at + WeaponSlotSet::weapons, 0xDEAD0000u); // never read
    EXPECT_EQ(line_of_fire(), 0u);
    EXPECT_EQ(trace_of({"rotx"}).at(0).substr(trace_of({"rotx"}).at(0).rfind(' ') + 1), "3f800000"); // 2 x 0.5
    EXPECT_F32_BITS(read_f32(t + T::aim_point + 8), 15.0f);
    EXPECT_F32_BITS(read_f32(t + T::aim_dist2), 225.0f);
    EXPECT_EQ(calls_of("segment"), 0);
    EXPECT_EQ(calls_of("w0.aim"), 0);
}

class TaskTriggerTest : public TaskAimTest {
protected:
    void SetUp() override {
        TaskAimTest::SetUp();
        floats(t + T::aim_dir, {0.1f, -0.1f, 1.0f});
        floats(t + T::tolerance_h, {0.2f, 0.2f});
        write_u32(weapons_at + WeaponSlotSet::fitted, 0x3);
        write_u32(weapons_at + WeaponSlotSet::per_frame, 0x1);
        write_u32(u + GameObj::mount_mask, 0x1);
    }
    Lines fire() {
        take_trace();
        trigger();
        return trace_of({"w0.", "w1.", "w2."});
    }
    std::string w(int i, int k) { return "w" + std::to_string(i) + "." + std::to_string(k) + " " + hex(weapon[i]); }
};

TEST_F(TaskTriggerTest, StartsKeepsAndStopsSlotBySlot) {
    EXPECT_EQ(fire(), (Lines{w(0, 7), w(0, 2)}));
    EXPECT_EQ(read_u32(weapons_at + WeaponSlotSet::firing), 0x1u);
    EXPECT_EQ(read_u32(u + GameObj::target), (6u << 9) | 2u);
    EXPECT_EQ(fire(), (Lines{w(0, 2)}));
    write_u32(u + GameObj::mount_mask, 0x3); // slot 1 enabled between two good-aim calls
    EXPECT_EQ(fire(), (Lines{w(1, 7), w(0, 2)}));
    write_u32(weapons_at + WeaponSlotSet::per_frame, 0x3);
    EXPECT_EQ(fire(), (Lines{w(0, 2), w(1, 2)}));
    write_u32(u + GameObj::mount_mask, 0x2); // slot 0 disabled
    EXPECT_EQ(fire(), (Lines{w(0, 8), w(1, 2)}));
    EXPECT_EQ(read_u32(weapons_at + WeaponSlotSet::firing), 0x2u);
}

TEST_F(TaskTriggerTest, OnlyStrictlyInsideTheTolerances) {
    struct Case {
        float ex, ey, ez;
        bool fires;
    } cases[] = {
        {0.1f, -0.1f, 1.0f, true},  {0.2f, 0.0f, 1.0f, false}, {-0.2f, 0.0f, 1.0f, false},
        {0.0f, 0.2f, 1.0f, false},  {0.0f, -0.2f, 1.0f, false}, {0.0f, 0.0f, 0.0f, false},
        {0.0f, 0.0f, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ex) + " " + std::to_string(c.ey) + " " + std::to_string(c.ez));
        write_u32(weapons_at + WeaponSlotSet::firing, 0);
        write_u32(u + GameObj::target, 0x77);
        floats(t + T::aim_dir, {c.ex, c.ey, c.ez});
        EXPECT_EQ(fire().empty(), !c.fires);
        EXPECT_EQ(read_u32(u + GameObj::target), c.fires ? (6u << 9) | 2u : 0x77u);
    }
}

TEST_F(TaskTriggerTest, NothingForAUnitWithoutWeaponsAndHandleZeroForSerialZero) {
    write_u32(u + GameObj::weapons, 0);
    write_u32(u + GameObj::target, 0x77);
    EXPECT_EQ(fire(), Lines{});
    EXPECT_EQ(read_u32(u + GameObj::target), 0x77u);
    write_u32(u + GameObj::weapons, weapons_at);
    write_u32(target + GameObj::serial, 0);
    fire();
    EXPECT_EQ(read_u32(u + GameObj::target), 0u);
}

} // namespace
