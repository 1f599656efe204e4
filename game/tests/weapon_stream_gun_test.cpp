#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, owner = 0x80490000, root = 0x80492000,
                   ordnance = 0x80496000, owner_vtable = 0x80498000;

void fake_spawn(uint8_t*, CpuContext* ctx) {
    logf("spawn " + hex(a(ctx, 0)) + " " + hex(a(ctx, 2)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0x804A0000);
}
void fake_mount(uint8_t*, CpuContext* ctx) { logf("mount " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2))); }
void fake_sound(uint8_t* rdram, CpuContext* ctx) {
    std::string s = "sound";
    for (int i = 0; i < 7; ++i) s += " " + hex(vesk::gc::arg_u32(rdram, ctx, i));
    logf(s);
    vesk::gc::set_reg(ctx, vesk::reg::v0, 7);
}
void fake_silence(uint8_t*, CpuContext* ctx) { logf("silence " + hex(a(ctx, 0))); }
void fake_detach(uint8_t*, CpuContext* ctx) { logf("detach " + hex(a(ctx, 0))); }
void owner_ammo(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_s32(rdram, a(ctx, 0) + 0x188, vesk::ld_s32(rdram, a(ctx, 0) + 0x188) + static_cast<int32_t>(a(ctx, 1)));
    logf("ammo " + std::to_string(static_cast<int32_t>(a(ctx, 1))));
}

class StreamGunTest : public WeaponTest {
protected:
    void SetUp() override {
        call(ovl1_func_801AB510);
        write_u32(root + SceneNode::object, owner);
        set_args({inst, root, rec});
        call(ovl1_func_801ABA84);
        EXPECT_EQ(read_u32(inst + 0x8C), 0xFFFFFFFFu);
        write_u32(inst + WeaponInstance::ordnance, ordnance);
        write_u16(rec + WeaponClass::sound, 1);
        write_u32(ordnance + 0x24, 10);
        write_u32(owner + 0x14, owner_vtable);
        write_u32(owner + 0x188, 1);
        slot(rdram, owner_vtable, 10, place(owner_ammo));
        write_f32(0x8011EAB0, 0.5f);
        write_f32(0x8011EAB4, 0.5f);
        write_u32(0x8006B1B4, 24);
        set_args({inst});
        call(ovl1_func_801AB9C8); // the first pass finds the owner
        EXPECT_EQ(read_u32(inst + 0x84), owner);
        g.log.clear();
    }
    void fire(bool request, float dt) {
        if (request) {
            set_args({inst});
            call(ovl1_func_801ABA20);
            EXPECT_EQ(result_u32(), 1u);
        }
        set_args({inst, vesk::f32_to_bits(dt)});
        call(ovl1_func_801AB7F0);
        EXPECT_EQ(read_u32(inst + 0x88), 0u);
    }
    ScopedFunctionReplacement spawn_{ovl1_func_801A088C, fake_spawn}, mount_{ovl1_func_801AB254, fake_mount},
        sound_{func_80036DC0, fake_sound}, silence_{func_80036A90, fake_silence}, detach_{func_800371D0, fake_detach};
};

TEST_F(StreamGunTest, ShortAmmunitionShortensTheFireTime) {
    fire(true, 0.2f);
    const float t = 1.0f / 10.0f;
    EXPECT_F32_BITS(read_f32(0x804A0000 + 0xC), t - 0.2f);
    EXPECT_EQ(g.log, (std::vector<std::string>{"sound " + hex(root + 0x18) + " 79 0 50 " + hex(inst + 0x8C) + " 3f000000 96",
                                               "mount " + hex(root) + " " + hex(inst), "ammo -2",
                                               "spawn " + hex(ordnance) + " " + hex(root)}));
}

TEST_F(StreamGunTest, ASpawnThatMakesNothingWritesNowhere) {
    ScopedFunctionReplacement none(ovl1_func_801A088C, [](uint8_t*, CpuContext* c) { logf("spawn"); vesk::gc::set_reg(c, vesk::reg::v0, 0); });
    fire(true, 0.2f);
    EXPECT_EQ(std::count(g.log.begin(), g.log.end(), "spawn"), 1);
    EXPECT_EQ(std::count(g.log.begin(), g.log.end(), "ammo -2"), 1);
}

TEST_F(StreamGunTest, SoundRunsWhileRequestedAndStopsAfter) {
    write_u32(owner + 0x188, 100);
    fire(true, 0.1f);
    fire(true, 0.1f);
    EXPECT_EQ(read_u32(inst + 0x8C), 7u);
    g.log.clear();
    fire(false, 0.1f);
    EXPECT_EQ(g.log, std::vector<std::string>{"silence 7"});
    EXPECT_EQ(read_u32(inst + 0x8C), 0xFFFFFFFFu);
    // out of ammunition ends it like a release
    fire(true, 0.1f);
    write_u32(owner + 0x188, 0);
    g.log.clear();
    fire(true, 0.1f);
    EXPECT_EQ(g.log, std::vector<std::string>{"silence 7"});
}

TEST_F(StreamGunTest, DestroyingWhileFiringLeavesTheSoundPlaying) {
    write_u32(owner + 0x188, 100);
    fire(true, 0.1f);
    g.log.clear();
    set_args({inst, 0});
    call(ovl1_func_801ABA38);
    EXPECT_EQ(g.log, std::vector<std::string>{"detach 7"});
    EXPECT_EQ(read_u32(inst + WeaponInstance::vtable), WeaponInstance::base_vtable);
    // an idle weapon detaches nothing
    write_u32(inst + 0x8C, 0xFFFFFFFFu);
    g.log.clear();
    set_args({inst, 0});
    call(ovl1_func_801ABA38);
    EXPECT_TRUE(g.log.empty());
}

TEST_F(StreamGunTest, FreeOrdnanceFiresWithoutAnAmmunitionTest) {
    write_u32(ordnance + 0x24, 0);
    write_u32(owner + 0x188, 0);
    fire(true, 0.2f);
    EXPECT_EQ(g.log.back(), "spawn " + hex(ordnance) + " " + hex(root));
    EXPECT_EQ(g.log[2], "ammo 0");
    EXPECT_F32_BITS(read_f32(0x804A0000 + 0xC), 0.0f);
    // no ordnance fires nothing
    write_u32(inst + WeaponInstance::ordnance, 0);
    g.log.clear();
    fire(true, 0.2f);
    EXPECT_EQ(g.log, std::vector<std::string>{"silence 7"});
}

} // namespace
