#include <cmath>
#include <map>

#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, barrel = 0x80482000, owner = 0x80483000, info = 0x80484000,
                   root = 0x80485000, target = 0x80486000, target_node = 0x80487000, missile = 0x80488000,
                   owner_vtable = 0x80489000, script = 0x8048A000, script_vtable = 0x8048B000, tinfo = 0x8048C000;

std::map<uint32_t, uint32_t> g_objects; // handle -> object
uint32_t g_missile;
void fake_resolve(uint8_t*, CpuContext* ctx) {
    auto it = g_objects.find(a(ctx, 0));
    vesk::gc::set_reg(ctx, vesk::reg::v0, it == g_objects.end() ? 0 : it->second);
}
void fake_create(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = a(ctx, 1);
    logf("create " + hex(a(ctx, 0)) + " " + hex(a(ctx, 2)) + " at " + hex(vesk::ld_u32(rdram, m + 0x24)) + " " +
         hex(vesk::ld_u32(rdram, m + 0x28)) + " " + hex(vesk::ld_u32(rdram, m + 0x2C)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_missile);
}
void fake_script(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, script); }
void script_created(uint8_t*, CpuContext* ctx) { logf("created " + hex(a(ctx, 1))); }
void owner_ammo(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_s32(rdram, a(ctx, 0) + 0x188, vesk::ld_s32(rdram, a(ctx, 0) + 0x188) + static_cast<int32_t>(a(ctx, 1)));
    logf("ammo " + std::to_string(static_cast<int32_t>(a(ctx, 1))));
}
void fake_quiet(uint8_t*, CpuContext*) {}

class GuidedLauncherTest : public WeaponTest {
protected:
    void SetUp() override {
        g_objects.clear();
        g_missile = missile;
        for (uint32_t i = 0; i < 12; ++i) {
            const float v = (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f;
            write_f32(barrel + 0x18 + 4 * i, v);
            write_f32(inst + 0x18 + 4 * i, v);
        }
        write_f32(barrel + 0x3C, 1.0f); // the barrel sits at (1, 2, 3) in the owner's frame
        write_f32(barrel + 0x40, 2.0f);
        write_f32(barrel + 0x44, 3.0f);
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::ordnance, info);
        write_u32(inst + WeaponInstance::node, barrel);
        write_u32(inst + WeaponInstance::root, root);
        write_u32(inst + 0xA0, owner);
        write_f32(inst + 0x94, 0.25f);
        write_f32(rec + 0x28, 100.0f);
        write_f32(rec + 0x2C, 2.0f);
        write_u16(info + 0x32, 3);
        write_f32(0x8011E670, 1.0f);
        write_f32(0x8011E678, 50.0f);
        write_f32(0x8011E67C, 1.0f);
        write_f32(0x8011E680, 10.0f);
        write_f32(0x8011E684, 0.5f);
        write_u32(owner + 0x14, owner_vtable);
        write_u32(owner + 0x188, 10);
        write_u32(owner + 0xE8, 2);
        write_u32(owner + 0xD4, 5);
        write_u32(owner + 0xD8, 0x211);
        write_f32(owner + 0xA4, 1.0f);
        write_f32(owner + 0xA8, 0.0f);
        write_f32(owner + 0xAC, -2.0f);
        write_u32(missile + 0xD4, 9);
        write_u32(missile + 0xD8, 0x40);
        write_u32(target + 0xD4, 7);
        write_u32(target + 0xD8, 0x13);
        write_u32(target + 0x6C, target_node);
        write_u32(target + 0x70, tinfo);
        write_f32(target_node + SceneNode::radius, 2.0f);
        g_objects[(7u << 9) | 0x13] = target;
        write_u32(owner + 0x194, (7u << 9) | 0x13);
        slot(rdram, owner_vtable, 10, place(owner_ammo));
        write_u32(script + 4, script_vtable);
        slot(rdram, script_vtable, 5, place(script_created));
    }
    uint32_t candidate(float x, float y, float z) {
        write_f32(target + 0x80, x + 1.0f);
        write_f32(target + 0x84, y + 2.0f);
        write_f32(target + 0x88, z + 3.0f);
        return vcall_result(ovl1_func_801A82D0, {inst, 0});
    }
    void fire(float t = 0.25f) {
        set_args({inst, vesk::f32_to_bits(t)});
        call(ovl1_func_801A8414);
        EXPECT_EQ(read_u32(inst + 0xA8), 0u);
    }
    void lock() {
        write_u32(inst + 0x84, (7u << 9) | 0x13);
        write_f32(inst + 0x8C, 3.0f);
        write_u32(inst + 0x98, 2);
    }
    ScopedFunctionReplacement resolve_{ovl1_func_80170358, fake_resolve}, create_{ovl1_func_8017BAD4, fake_create},
        script_{ovl1_func_80132E30, fake_script}, rumble_{ovl1_func_8012401C, fake_quiet}, sound_{func_80036DC0, fake_quiet};
};

TEST_F(GuidedLauncherTest, CandidateTable) {
    struct Case {
        const char* name;
        float x, y, z;
        bool chosen;
    } cases[] = {
        {"behind the barrel", 0.0f, 0.0f, -1.0f, false},
        {"beyond the range", 0.0f, 0.0f, 101.0f, false},
        {"its size overlapping the axis", 1.5f, 1.0f, 1.0f, true},
        {"inside the cone", 4.0f, 0.0f, 20.0f, true},
        {"outside the cone", 15.0f, 0.0f, 20.0f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(candidate(c.x, c.y, c.z), c.chosen ? target : 0u) << c.name;
    // overlapping the axis counts at any cone angle
    write_f32(inst + 0x94, 0.0f);
    EXPECT_EQ(candidate(1.5f, 1.0f, 1.0f), target);
    // no target: no candidate
    write_u32(owner + 0x194, 0);
    EXPECT_EQ(candidate(0.0f, 0.0f, 5.0f), 0u);
}

TEST_F(GuidedLauncherTest, ReleaseLaunchesAheadOfTheBarrel) {
    lock();
    write_f32(inst + 0x88, 0.5f);
    fire();
    EXPECT_EQ(g.log, (std::vector<std::string>{"ammo -3", "create " + hex(info) + " 2 at 3f800000 40000000 40800000",
                                               "created " + hex(missile)}));
    EXPECT_F32_BITS(read_f32(missile + 0xA4), 1.0f + 0.0f * 50.0f);
    EXPECT_F32_BITS(read_f32(missile + 0xA8), 0.0f + 0.0f * 50.0f);
    EXPECT_F32_BITS(read_f32(missile + 0xAC), -2.0f + 1.0f * 50.0f);
    const float len = std::sqrt(1.0f * 1.0f + 0.0f * 0.0f + 48.0f * 48.0f);
    EXPECT_F32_BITS(read_f32(missile + 0x94), len);
    EXPECT_F32_BITS(read_f32(missile + 0x98), 10.0f / len);
    EXPECT_EQ(read_u32(missile + 0x194), (7u << 9) | 0x13);
    EXPECT_EQ(read_u32(missile + 0x19C), (5u << 9) | 0x11);
    EXPECT_EQ(read_u32(owner + 0x194), (9u << 9) | 0x40);
    EXPECT_EQ(read_u32(inst + 0x84), 0u);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), 0.0f);
    EXPECT_EQ(read_u32(inst + 0x98), 0u);
    EXPECT_F32_BITS(read_f32(inst + 0x88), 0.75f - 2.0f);
}

TEST_F(GuidedLauncherTest, DeadTargetGivesAMissileWithoutTarget) {
    lock();
    g_objects.clear();
    fire();
    EXPECT_EQ(read_u32(missile + 0x194), 0u);
    EXPECT_EQ(read_u32(owner + 0x194), (9u << 9) | 0x40);
}

TEST_F(GuidedLauncherTest, TooLittleAmmunitionClearsTheLockAndCharges) {
    lock();
    write_u32(owner + 0x188, 2);
    fire();
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(read_u32(inst + 0x84), 0u);
    EXPECT_F32_BITS(read_f32(inst + 0x88), 0.25f - 2.0f);
    // no missile class is the same
    lock();
    write_u32(owner + 0x188, 10);
    write_u32(inst + WeaponInstance::ordnance, 0);
    write_f32(inst + 0x88, 0.0f);
    fire();
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(read_u32(inst + 0x84), 0u);
}

TEST_F(GuidedLauncherTest, HoldingTheTriggerKeepsTheLock) {
    lock();
    write_u32(inst + 0xA8, 1);
    write_f32(inst + 0x88, 0.5f);
    fire();
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(read_u32(inst + 0x84), (7u << 9) | 0x13);
    EXPECT_F32_BITS(read_f32(inst + 0x88), 0.0f);
    // reloading keeps it too, until the reload is over
    write_f32(inst + 0x88, -1.0f);
    fire();
    EXPECT_EQ(read_u32(inst + 0x84), (7u << 9) | 0x13);
    EXPECT_TRUE(g.log.empty());
}

TEST_F(GuidedLauncherTest, CreationFailureStillClearsTheLock) {
    lock();
    g_missile = 0;
    fire();
    EXPECT_EQ(g.log.size(), 2u); // the cost and the attempt
    EXPECT_EQ(read_u32(owner + 0x194), (7u << 9) | 0x13);
    EXPECT_EQ(read_u32(inst + 0x84), 0u);
}

TEST_F(GuidedLauncherTest, LockProgressByClassWeight) {
    write_f32(tinfo + 0x4C, 0.0f);
    write_f32(inst + 0x8C, 1.0f);
    set_args({inst, target, vesk::f32_to_bits(0.5f)});
    call(ovl1_func_801A8A98);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), 1.0f);
    write_f32(tinfo + 0x4C, 3.0f);
    set_args({inst, target, vesk::f32_to_bits(0.5f)});
    call(ovl1_func_801A8A98);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), 1.0f + 3.0f * 0.5f);
}

} // namespace
