#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

[[maybe_unused]] constexpr uint32_t inst = 0x80480000, rec = 0x80481000, owner = 0x80490000, owner_node = 0x80491000,
                   root = 0x80492000, ordnance = 0x80496000, node = 0x80497000, owner_vtable = 0x80498000;

void fake_spawn(uint8_t*, CpuContext* ctx) {
    logf("spawn " + hex(a(ctx, 0)) + " " + hex(a(ctx, 2)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0x804A0000);
}
void fake_compose(uint8_t*, CpuContext* ctx) { logf("compose " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2))); }
void fake_pitch(uint8_t*, CpuContext* ctx) { logf("pitch " + hex(a(ctx, 1))); }
void fake_mount(uint8_t*, CpuContext* ctx) { logf("mount " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2))); }
void fake_rumble(uint8_t*, CpuContext* ctx) { logf("rumble " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void fake_sound(uint8_t* rdram, CpuContext* ctx) {
    std::string s = "sound";
    for (int i = 0; i < 7; ++i) s += " " + hex(vesk::gc::arg_u32(rdram, ctx, i));
    logf(s);
    vesk::gc::set_reg(ctx, vesk::reg::v0, 7);
}
void owner_ammo(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_s32(rdram, a(ctx, 0) + 0x188, vesk::ld_s32(rdram, a(ctx, 0) + 0x188) + static_cast<int32_t>(a(ctx, 1)));
    logf("ammo " + std::to_string(static_cast<int32_t>(a(ctx, 1))));
}

class RocketLauncherTest : public WeaponTest {
protected:
    void SetUp() override {
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::ordnance, ordnance);
        write_u32(inst + WeaponInstance::node, node);
        write_u32(inst + WeaponInstance::root, root);
        write_u32(inst + 0x88, owner);
        write_u16(rec + WeaponClass::sound, 1);
        write_f32(rec + 0x28, 1.0f);
        write_f32(rec + 0x2C, 0.5f);
        write_u32(ordnance + 0x24, 2);
        write_u32(root + SceneNode::object, owner);
        write_u32(owner + 0x14, owner_vtable);
        write_u32(owner + 0x188, 100);
        slot(rdram, owner_vtable, 10, place(owner_ammo));
        write_f32(0x8011E540, 0.5f);
    }
    void fire(float t, bool request) {
        write_u32(inst + 0x8C, request ? 1 : 0);
        set_args({inst, vesk::f32_to_bits(t)});
        call(ovl1_func_801A7A70);
    }
    size_t spawned() {
        size_t n = 0;
        for (const std::string& s : g.log) n += s.rfind("spawn", 0) == 0;
        return n;
    }
    ScopedFunctionReplacement spawn_{ovl1_func_801A088C, fake_spawn}, compose_{func_8003137C, fake_compose},
        pitch_{func_80032358, fake_pitch}, mount_{ovl1_func_801AB254, fake_mount}, rumble_{ovl1_func_8012401C, fake_rumble},
        sound_{func_80036DC0, fake_sound};
};

TEST_F(RocketLauncherTest, RequestsEveryFrameFireOneIntervalApart) {
    std::vector<int> fired;
    for (int f = 1; f <= 12; ++f) {
        const size_t before = spawned();
        fire(0.25f, true);
        if (spawned() > before) fired.push_back(f);
        EXPECT_EQ(read_u32(inst + 0x8C), 0u);
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(read_u32(owner + 0x188), 94u);
    EXPECT_F32_BITS(read_f32(0x804A0000 + 0xC), 0.25f - 0.25f);
}

TEST_F(RocketLauncherTest, ShotSteps) {
    write_u32(root + SceneNode::flags, SceneNode::flag_player);
    fire(0.25f, true);
    // the matrix is a1 of the first composition
    const std::string m = g.log[3].substr(8, 8);
    EXPECT_EQ(g.log, (std::vector<std::string>{
                         "rumble 0 3f800000", "sound " + hex(root + 0x18) + " 43 0 41 0 3f000000 96", "ammo -2",
                         "compose " + m + " " + hex(node + 0x18) + " " + hex(inst + 0x18), "pitch bf000000",
                         g.log[5], "mount " + hex(root) + " " + hex(inst), "spawn " + hex(ordnance) + " " + hex(root)}));
    EXPECT_EQ(g.log[5].substr(0, 8), "compose ");
    EXPECT_EQ(static_cast<int32_t>(read_u32(0x801FB110)), 4);
}

TEST_F(RocketLauncherTest, ElevationZeroTurnsByMinusZero) {
    write_f32(rec + 0x2C, 0.0f);
    fire(0.25f, true);
    EXPECT_EQ(g.log[3], "pitch 80000000");
}

TEST_F(RocketLauncherTest, RequestWhileReloadingIsDropped) {
    write_f32(inst + 0x84, -0.5f);
    fire(0.25f, true);
    EXPECT_TRUE(g.log.empty());
    EXPECT_F32_BITS(read_f32(inst + 0x84), -0.25f);
    EXPECT_EQ(read_u32(inst + 0x8C), 0u);
    // idle: a positive accumulator drops to 0
    fire(0.5f, false);
    EXPECT_F32_BITS(read_f32(inst + 0x84), 0.0f);
}

TEST_F(RocketLauncherTest, TooLittleAmmunitionStillCostsAnInterval) {
    write_u32(owner + 0x188, 1);
    write_u32(root + SceneNode::flags, SceneNode::flag_player);
    fire(0.25f, true);
    EXPECT_TRUE(g.log.empty());
    EXPECT_F32_BITS(read_f32(inst + 0x84), 0.25f - 1.0f);
    // no owner, or no ordnance, is the same
    for (int k = 0; k < 2; ++k) {
        write_u32(owner + 0x188, 100);
        write_f32(inst + 0x84, 0.0f);
        if (k == 0) write_u32(inst + 0x88, 0);
        else write_u32(inst + WeaponInstance::ordnance, 0);
        fire(0.25f, true);
        EXPECT_TRUE(g.log.empty());
        EXPECT_F32_BITS(read_f32(inst + 0x84), 0.25f - 1.0f);
    }
}

TEST_F(RocketLauncherTest, EarlyEntryRegisterEffects) {
    write_f32(inst + 0x84, -1.0f);
    write_u32(inst + 0x8C, 1);
    ctx.r[vesk::reg::s1] = 0xFFFFF0F0;
    ctx.r[vesk::reg::s3] = 0x6F72;
    ctx.r[vesk::reg::s0] = 0x55;
    set_args({inst, 0x3F800000});
    call(ovl1_func_801A7A68);
    EXPECT_EQ(ctx.r[vesk::reg::s0], 0x3000); // 0xF0F0 AND 0x3904
    // the frame time was the pattern 1: the reload hardly moved and the request was dropped
    EXPECT_F32_BITS(read_f32(inst + 0x84), -1.0f + vesk::bits_to_f32(1));
    EXPECT_EQ(read_u32(inst + 0x8C), 0u);
    ctx.r[vesk::reg::s3] = 0x6F73;
    write_f32(inst + 0x84, 0.0f);
    write_u32(inst + 0x8C, 0);
    set_args({inst, 0x3F800000});
    call(ovl1_func_801A7A68);
    EXPECT_F32_BITS(read_f32(inst + 0x84), 0.0f); // a frame time of 0
}

TEST_F(RocketLauncherTest, RequestAndRefresh) {
    write_f32(LevelTimer::game_time, 3.5f);
    set_args({inst});
    call(ovl1_func_801A7D40);
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(read_u32(inst + 0x8C), 1u);
    EXPECT_F32_BITS(read_f32(inst + 0x7C), 3.5f);
    call(ovl1_func_801A7D2C);
    EXPECT_EQ(result_u32(), 1u);
    call(ovl1_func_801A7D38);
    EXPECT_EQ(read_u32(inst + 0x8C), 0u);
    write_u32(inst + 0x88, 0);
    set_args({inst});
    call(ovl1_func_801A7CE8);
    EXPECT_EQ(read_u32(inst + 0x88), owner);
}

} // namespace
