#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, owner = 0x80490000, root = 0x80492000,
                   inst_vtable = 0x80498000, owner_vtable = 0x80499000, proto = 0x80460000;

int g_active;
void effect_active(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(g_active)); }
void effect_start(uint8_t*, CpuContext*) {
    logf("start");
    g_active = 1;
}
void effect_frame(uint8_t*, CpuContext* ctx) { logf("frame " + hex(a(ctx, 1))); }
void effect_stop(uint8_t*, CpuContext*) {
    logf("stop");
    g_active = 0;
}
void owner_ammo(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = a(ctx, 0);
    vesk::st_s32(rdram, o + 0x188, vesk::ld_s32(rdram, o + 0x188) + static_cast<int32_t>(a(ctx, 1)));
    logf("ammo " + std::to_string(static_cast<int32_t>(a(ctx, 1))));
}
void fake_sound(uint8_t* rdram, CpuContext* ctx) {
    std::string s = "sound";
    for (int i = 0; i < 7; ++i) s += " " + hex(vesk::gc::arg_u32(rdram, ctx, i));
    logf(s);
    vesk::gc::set_reg(ctx, vesk::reg::v0, 7);
}
void fake_stop_sound(uint8_t*, CpuContext* ctx) { logf("silence " + hex(a(ctx, 0))); }

class ChargeWeaponTest : public WeaponTest {
protected:
    void SetUp() override {
        g_active = 0;
        call(ovl1_func_801AB510);
        write_u32(rec + 0x28, 100);
        write_f32(rec + 0x2C, 0.5f);
        write_u32(rec + 0x34, 3);
        write_u16(rec + 0x12, 0x44);
        write_u16(rec + 0x30, 0x45);
        write_u16(rec + 0x32, 0x46);
        write_u32(root + SceneNode::object, owner);
        write_u32(owner + 0x14, owner_vtable);
        write_u32(owner + 0x188, 1000);
        slot(rdram, owner_vtable, 10, place(owner_ammo));
        slot(rdram, inst_vtable, 12, place(effect_active));
        slot(rdram, inst_vtable, 13, place(effect_start));
        slot(rdram, inst_vtable, 14, place(effect_frame));
        slot(rdram, inst_vtable, 15, place(effect_stop));
        write_f32(0x8011E810, 1.0f);
        write_f32(0x8011E814, 2.0f);
        write_f32(0x8011E818, 3.0f);
        // the instance as its constructor leaves it, rest value 4
        write_u32(rec + WeaponClass::instance_value, 4);
        set_args({inst, root, rec});
        call(ovl1_func_801A9790);
        write_u32(inst + WeaponInstance::vtable, inst_vtable);
        write_u32(inst + 0x8C, owner); // as the first pass leaves it
        g.log.clear();
    }
    void frame(float t) {
        set_args({inst, vesk::f32_to_bits(t)});
        call(ovl1_func_801A9420);
    }
    void refresh(float t) {
        set_args({inst, vesk::f32_to_bits(t)});
        call(ovl1_func_801A96B4);
    }
    void trigger(bool on) {
        set_args({inst});
        call(on ? ovl1_func_801A9738 : ovl1_func_801A9730);
    }
    ScopedFunctionReplacement sound_{func_80036DC0, fake_sound}, silence_{func_80036A90, fake_stop_sound};
};

TEST_F(ChargeWeaponTest, ConstructorRemapsTheSoundsWithARunningResult) {
    struct Case {
        uint32_t run, start, stop;
        uint16_t run2, start2, stop2;
    } cases[] = {
        {0x22D, 0x21E, 0x231, 0x44, 0x4B, 0x4B}, {0x230, 0x100, 0x999, 0, 0, 0},
        {0x22F, 0x100, 0x999, 0x44, 0x44, 0x44}, {0x230, 0x219, 0x999, 0, 0x44, 0x44},
        {0x22D, 0x21C, 0x22E, 0x44, 0x44, 0x44}, {0x230, 0x21E, 0x230, 0, 0x4B, 0x44},
        {0x22F, 0x21E, 0x999, 0x44, 0x4B, 0x4B},
    };
    uint32_t id = 0x70;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        g.params[id] = {{0x1E, c.start}, {0xF5, c.run}, {0xF6, c.stop}};
        const uint32_t r = 0x80470000 + 0x40 * (id - 0x70);
        EXPECT_EQ(vcall_result(ovl1_func_801A9800, {r, proto, id}), r);
        EXPECT_EQ(read_u16(r + 0x30), c.run2);
        EXPECT_EQ(read_u16(r + 0x12), c.start2);
        EXPECT_EQ(read_u16(r + 0x32), c.stop2);
        EXPECT_EQ(read_u32(r + 0x24), 0x8011E8A0u);
        EXPECT_EQ(g.open_cursors, 0);
        ++id;
    }
}

TEST_F(ChargeWeaponTest, ConstructorDividesTheTotalChargeTime) {
    write_u32(proto + 0x28, 100);
    write_f32(proto + 0x2C, 9.0f);
    write_u32(proto + 0x34, 2);
    g.params[0x80] = {{0x1F, vesk::f32_to_bits(2.0f)}, {0xF7, 3}, {0xD9, 250}};
    const uint32_t r = vcall_result(ovl1_func_801A9800, {0x80470000, proto, 0x80});
    EXPECT_F32_BITS(read_f32(r + 0x2C), 0.5f);
    EXPECT_EQ(read_u32(r + 0x34), 3u);
    EXPECT_EQ(read_u32(r + 0x28), 250u);
    // the prototype's values where the tags are missing
    const uint32_t r2 = vcall_result(ovl1_func_801A9800, {0x80470100, proto, 0x81});
    EXPECT_F32_BITS(read_f32(r2 + 0x2C), 9.0f / 3.0f);
    EXPECT_EQ(read_u32(r2 + 0x28), 100u);
}

TEST_F(ChargeWeaponTest, ThreeStepsOfHalfASecondStartTheEffectAtOneAndAHalf) {
    trigger(true);
    std::vector<int32_t> values;
    for (int i = 1; i <= 6; ++i) {
        frame(0.25f);
        values.push_back(static_cast<int32_t>(read_u32(inst + WeaponInstance::value)));
        if (i < 6) { EXPECT_EQ(g_active, 0) << i; }
    }
    EXPECT_EQ(values, (std::vector<int32_t>{4, 5, 5, 6, 6, 7}));
    EXPECT_EQ(g_active, 1);
    EXPECT_EQ(g.log, (std::vector<std::string>{"start", "sound " + hex(root + 0x18) + " 44 0 50 " + hex(inst + 0x98) + " 3f800000 96",
                                               "sound " + hex(root + 0x18) + " 45 0 50 " + hex(inst + 0x98) + " 40000000 96",
                                               "ammo -25", "frame 3e800000"}));
    EXPECT_EQ(read_u32(inst + 0x98), 7u);
    // fully charged: no more steps, the drain goes on
    g.log.clear();
    frame(0.25f);
    EXPECT_EQ(g.log, (std::vector<std::string>{"ammo -25", "frame 3e800000"}));
}

TEST_F(ChargeWeaponTest, NoStepsNeverCharge) {
    write_u32(rec + 0x34, 0);
    trigger(true);
    for (int i = 0; i < 20; ++i) frame(0.25f);
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(read_u32(inst + 0x94), 0u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 4u);
}

TEST_F(ChargeWeaponTest, DrainOfAHundredASecondAtThirtyFrames) {
    trigger(true);
    write_u32(inst + 0x94, 3);
    g_active = 1;
    const float t = 1.0f / 30.0f;
    for (int i = 0; i < 30; ++i) frame(t);
    EXPECT_EQ(read_u32(owner + 0x188), 1000u - 90u);
    EXPECT_EQ(g.log[0], "ammo -3");
}

TEST_F(ChargeWeaponTest, RefreshLetsGoWhenAFramesDrainExceedsTheAmmunition) {
    const float t = 1.0f / 30.0f;
    trigger(true);
    write_u32(inst + 0x8C, 0);
    write_u32(owner + 0x188, 4);
    refresh(t);
    EXPECT_EQ(read_u32(inst + 0x8C), owner); // the owner from the root
    EXPECT_EQ(read_u32(inst + 0x84), 1u);
    write_u32(owner + 0x188, 3);
    refresh(t);
    EXPECT_EQ(read_u32(inst + 0x84), 0u); // 3.33 a frame is more than 3
    // without an owning object there is nothing to pay with
    trigger(true);
    write_u32(inst + 0x8C, 0);
    write_u32(root + SceneNode::object, 0);
    refresh(t);
    EXPECT_EQ(read_u32(inst + 0x84), 0u);
}

TEST_F(ChargeWeaponTest, ReleaseResetsAndStopsTheEffectAndItsSound) {
    trigger(true);
    write_u32(inst + 0x94, 3);
    write_f32(inst + 0x88, 0.2f);
    write_u32(inst + WeaponInstance::value, 7);
    write_u32(inst + 0x98, 5);
    g_active = 1;
    trigger(false);
    frame(0.25f);
    EXPECT_EQ(g.log, (std::vector<std::string>{"stop", "silence 5",
                                               "sound " + hex(root + 0x18) + " 46 0 50 " + hex(inst + 0x98) + " 40400000 96"}));
    EXPECT_F32_BITS(read_f32(inst + 0x88), 0.0f);
    EXPECT_EQ(read_u32(inst + 0x94), 0u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 4u);
    EXPECT_EQ(read_u32(inst + 0x98), 7u);
    // idle: nothing more
    g.log.clear();
    frame(0.25f);
    EXPECT_TRUE(g.log.empty());
}

TEST_F(ChargeWeaponTest, StealthFlagOnOffAndOnDestruction) {
    write_u32(root + SceneNode::flags, 0x10);
    set_args({inst});
    call(ovl1_func_801A80E4);
    EXPECT_EQ(result_u32(), 0u);
    call(ovl1_func_801A80D0);
    EXPECT_EQ(read_u32(root + SceneNode::flags), 0x11u);
    call(ovl1_func_801A80E4);
    EXPECT_EQ(result_u32(), 1u);
    call(ovl1_func_801A80B8);
    EXPECT_EQ(read_u32(root + SceneNode::flags), 0x10u);
    // a destroyed active device leaves its owner trackable
    call(ovl1_func_801A80D0);
    set_args({inst, 0});
    call(ovl1_func_801A80F4);
    EXPECT_EQ(read_u32(root + SceneNode::flags), 0x10u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::vtable), WeaponInstance::base_vtable);
}

TEST_F(ChargeWeaponTest, BaseEffectIsNeverActive) {
    set_args({inst});
    call(ovl1_func_801A97F4);
    EXPECT_EQ(result_u32(), 0u);
}

} // namespace

namespace {

TEST_F(ChargeWeaponTest, ActiveEffectWithoutAnOwnerDrainsNothing) {
    trigger(true);
    write_u32(inst + 0x94, 3);
    write_u32(inst + 0x8C, 0);
    g_active = 1;
    frame(0.25f);
    EXPECT_EQ(g.log, std::vector<std::string>{"frame 3e800000"});
}

} // namespace
