#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, owner = 0x80490000, owner_node = 0x80491000,
                   root = 0x80492000, ordnance = 0x80496000, gun_node = 0x80497000, owner_vtable = 0x80498000,
                   target = 0x804B0000, target_vtable = 0x804B1000, entry = 0x804B2000, target_node = 0x804B3000;
constexpr uint32_t rumble_countdown = 0x801FB098, tint_index = 0x801FB090;

struct Bullet {
    float x, y, z;
    uint32_t at;
};
std::vector<Bullet> g_bullets;
std::vector<uint32_t> g_turns; // a3 of each turn-back

void fake_spawn(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = a(ctx, 1);
    const uint32_t b = 0x804A0000 + 0x100 * static_cast<uint32_t>(g_bullets.size());
    logf("spawn " + hex(a(ctx, 0)) + " " + hex(a(ctx, 2)));
    g_bullets.push_back({vesk::ld_f32(rdram, m + 0x24), vesk::ld_f32(rdram, m + 0x28), vesk::ld_f32(rdram, m + 0x2C), b});
    vesk::gc::set_reg(ctx, vesk::reg::v0, b);
}
// Turn-back by the owner's rotation: the test's owner does not rotate, so the base stands.
void fake_turn(uint8_t* rdram, CpuContext* ctx) {
    g_turns.push_back(a(ctx, 3));
    logf("turn " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2)));
    for (uint32_t i = 0; i < 0x30; i += 4) vesk::st_u32(rdram, a(ctx, 0) + i, vesk::ld_u32(rdram, a(ctx, 1) + i));
}
void fake_rumble(uint8_t*, CpuContext* ctx) { logf("rumble " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void fake_sound(uint8_t* rdram, CpuContext* ctx) {
    std::string s = "sound";
    for (int i = 0; i < 7; ++i) s += " " + hex(vesk::gc::arg_u32(rdram, ctx, i));
    logf(s);
    vesk::gc::set_reg(ctx, vesk::reg::v0, 7);
}
void fake_tint(uint8_t* rdram, CpuContext* ctx) {
    std::string s = "tint";
    for (int i = 0; i < 6; ++i) s += " " + hex(vesk::gc::arg_u32(rdram, ctx, i));
    logf(s);
}
void owner_ammo(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = a(ctx, 0);
    vesk::st_s32(rdram, o + 0x188, vesk::ld_s32(rdram, o + 0x188) + static_cast<int32_t>(a(ctx, 1)));
    logf("ammo " + std::to_string(static_cast<int32_t>(a(ctx, 1))));
}

std::vector<std::string> only(const char* word) {
    std::vector<std::string> v;
    for (const std::string& s : g.log)
        if (s.rfind(word, 0) == 0) v.push_back(s);
    return v;
}

class RapidGunTest : public WeaponTest {
protected:
    void SetUp() override {
        g_bullets.clear();
        g_turns.clear();
        for (uint32_t i = 0; i < 12; ++i) write_f32(ModelDraw::identity_xf + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        for (uint32_t i = 0; i < MountPoint::count; ++i) write_u16(MountPoint::of(i), 99);
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::ordnance, ordnance);
        write_u32(inst + WeaponInstance::node, gun_node);
        write_u32(inst + WeaponInstance::root, root);
        write_u16(inst + WeaponInstance::mount, 0xFFFF);
        write_u32(inst + 0x88, owner);
        write_u32(inst + 0x8C, 1);
        write_u32(inst + 0x90, 0xFFFFFFFFu);
        write_u16(rec + WeaponClass::sound, 1);
        write_u32(rec + WeaponClass::mount_kind, 0x46);
        write_f32(rec + 0x28, 0.03f);
        write_u32(ordnance + 0x24, 1);
        write_u32(root + SceneNode::object, owner);
        // R's matrix: identity rotation at (10, 20, 30)
        for (uint32_t i = 0; i < 12; ++i) write_f32(root + 0x18 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_f32(root + 0x3C, 10.0f);
        write_f32(root + 0x40, 20.0f);
        write_f32(root + 0x44, 30.0f);
        write_u32(owner + weapon_owner::vtable, owner_vtable);
        write_u32(owner + weapon_owner::node, owner_node);
        write_u8(owner_node + SceneNode::graphics_id, 5);
        write_u32(owner + 0x188, 100);
        write_f32(owner + 0xA4, 1.0f);
        write_f32(owner + 0xA8, 2.0f);
        write_f32(owner + 0xAC, -3.0f);
        slot(rdram, owner_vtable, 10, place(owner_ammo));
        write_f32(0x8011E3A0, 0.625f);
        for (uint32_t i = 0; i < 90; ++i) write_u8(0x8011E404 + i, static_cast<uint8_t>(i));
    }
    void fire(float t) {
        set_args({inst, vesk::f32_to_bits(t)});
        call(ovl1_func_801A6AE0);
    }
    float acc() { return read_f32(inst + 0x84); }
    ScopedFunctionReplacement spawn_{ovl1_func_801A088C, fake_spawn}, turn_{ovl1_func_801226D4, fake_turn},
        rumble_{ovl1_func_8012401C, fake_rumble}, sound_{func_80036DC0, fake_sound}, tint_{ovl1_func_8015B890, fake_tint};
};

TEST_F(RapidGunTest, FourBulletsInATenthOfASecond) {
    fire(0.1f);
    // the accumulator steps the routine takes, and each bullet's own overdue time
    std::vector<float> at;
    for (float x = 0.0f + 0.1f; x > 0.0f; x = x - 0.03f) at.push_back(x);
    ASSERT_EQ(at.size(), 4u);
    ASSERT_EQ(g_bullets.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_F32_BITS(g_bullets[i].x, 10.0f - at[i] * 1.0f);
        EXPECT_F32_BITS(g_bullets[i].y, 20.0f - at[i] * 2.0f);
        EXPECT_F32_BITS(g_bullets[i].z, 30.0f - at[i] * -3.0f);
        EXPECT_F32_BITS(read_f32(g_bullets[i].at + 0xC), at[i] - 0.1f);
        EXPECT_EQ(g_turns[i], vesk::f32_to_bits(at[i]) ^ 0x80000000u);
    }
    EXPECT_F32_BITS(acc(), at[3] - 0.03f);
    EXPECT_EQ(read_u32(owner + 0x188), 96u);
    EXPECT_EQ(only("spawn"), std::vector<std::string>(4, "spawn " + hex(ordnance) + " " + hex(root)));
    EXPECT_EQ(only("turn"), std::vector<std::string>(4, "turn " + hex(root + 0x18) + " " + hex(owner + 0xB0)));
    EXPECT_EQ(only("sound"), std::vector<std::string>{"sound " + hex(root + 0x18) + " 40 0 50 " + hex(inst + 0x90) + " 3f200000 96"});
    EXPECT_EQ(read_u32(inst + 0x90), 7u);
    EXPECT_EQ(read_u32(inst + 0x8C), 0u);
    EXPECT_TRUE(only("rumble").empty()); // no player's weapon
    // the sound runs: the next burst starts none
    g.log.clear();
    write_u32(inst + 0x8C, 1);
    fire(0.1f);
    EXPECT_TRUE(only("sound").empty());
    EXPECT_FALSE(only("spawn").empty());
}

// A spawn that makes nothing (no node left for the shot) costs the shot and writes nowhere.
TEST_F(RapidGunTest, ASpawnThatMakesNothingStillSpendsTheBurst) {
    ScopedFunctionReplacement none(ovl1_func_801A088C, [](uint8_t*, CpuContext* c) { logf("spawn"); vesk::gc::set_reg(c, vesk::reg::v0, 0); });
    fire(0.1f);
    EXPECT_EQ(only("spawn").size(), 4u);
    EXPECT_EQ(read_u32(owner + 0x188), 96u);
}

TEST_F(RapidGunTest, RunsOutInTheMiddleOfABurst) {
    write_u32(owner + 0x188, 2);
    fire(0.1f);
    EXPECT_EQ(g_bullets.size(), 2u);
    EXPECT_GT(acc(), 0.0f); // kept until the next idle frame
    fire(0.1f);
    EXPECT_EQ(g_bullets.size(), 2u);
    EXPECT_F32_BITS(acc(), 0.0f);
}

TEST_F(RapidGunTest, TooLittleAmmunition) {
    write_u32(root + SceneNode::flags, SceneNode::flag_player);
    write_u32(owner + 0x188, 0);
    write_f32(inst + 0x84, 0.05f);
    fire(0.1f);
    EXPECT_TRUE(g.log.empty());
    EXPECT_F32_BITS(acc(), 0.0f);
    // a reload still running is left alone
    write_u32(inst + 0x8C, 1);
    write_f32(inst + 0x84, -0.5f);
    fire(0.1f);
    EXPECT_F32_BITS(acc(), -0.5f + 0.1f);
    EXPECT_EQ(read_u32(inst + 0x8C), 0u);
}

TEST_F(RapidGunTest, NoOwnerOrNoOrdnanceFiresNothing) {
    write_u32(inst + 0x88, 0);
    fire(0.1f);
    write_u32(inst + 0x88, owner);
    write_u32(inst + 0x8C, 1);
    write_u32(inst + WeaponInstance::ordnance, 0);
    fire(0.1f);
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(read_u32(owner + 0x188), 100u);
}

TEST_F(RapidGunTest, ReloadingWithAmmunitionRumblesAndSoundsWithoutABullet) {
    write_u32(root + SceneNode::flags, SceneNode::flag_player);
    write_f32(inst + 0x84, -0.5f);
    fire(0.1f);
    EXPECT_TRUE(g_bullets.empty());
    EXPECT_EQ(only("rumble"), std::vector<std::string>{"rumble 0 3ecccccd"});
    EXPECT_EQ(only("sound"), std::vector<std::string>{"sound " + hex(root + 0x18) + " 40 0 41 " + hex(inst + 0x90) + " 3f200000 96"});
    // with a sound running no new one starts
    g.log.clear();
    write_u32(inst + 0x8C, 1);
    fire(0.1f);
    EXPECT_EQ(only("rumble"), std::vector<std::string>{"rumble 0 3ecccccd"});
    EXPECT_TRUE(only("sound").empty());
    // a class without the firing-sound flag never sounds
    g.log.clear();
    write_u32(inst + 0x90, 0xFFFFFFFFu);
    write_u16(rec + WeaponClass::sound, 0);
    write_u32(inst + 0x8C, 1);
    fire(0.1f);
    EXPECT_TRUE(only("sound").empty());
}

TEST_F(RapidGunTest, RumbleCountdown) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t player;
        uint32_t request;
        int32_t before, after;
        std::vector<std::string> calls;
    } cases[] = {
        {"the player's own weapon counts twice", SceneNode::flag_player, 1, 0, 10, 8, {}},
        {"reaching 0 stops once", SceneNode::flag_player, 0, 0, 1, 0, {"rumble 0 0"}},
        {"reaching 0 on the second count", SceneNode::flag_player, 2, 0, 2, 0, {"rumble 1 0"}},
        {"below 0 is silent", SceneNode::flag_player, 1, 0, 0, -2, {}},
        {"another's weapon does not count", 0, 0, 0, 5, 5, {}},
        {"a shot reloads and asks both controllers", SceneNode::flag_player, 3, 1, 1, 3,
         {"rumble 0 0", "rumble 0 3ecccccd", "rumble 2 3ecccccd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.log.clear();
        write_u32(root + SceneNode::flags, c.flags);
        write_u8(owner + 0x66, c.player);
        write_u32(inst + 0x8C, c.request);
        write_u32(inst + 0x90, 5); // a sound runs
        write_u32(rumble_countdown, static_cast<uint32_t>(c.before));
        fire(0.01f);
        EXPECT_EQ(only("rumble"), c.calls);
        EXPECT_EQ(static_cast<int32_t>(read_u32(rumble_countdown)), c.after);
    }
}

TEST_F(RapidGunTest, TintIndexStepsAndWrapsForThePlayersGunOnly) {
    write_u32(root + SceneNode::flags, SceneNode::flag_player);
    write_u16(gun_node + SceneNode::class_id, 0xE7);
    write_u32(tint_index, 28);
    fire(0.1f);
    EXPECT_EQ(only("tint"), (std::vector<std::string>{"tint 801bfae0 3f800000 40a00000 54 55 56",
                                                     "tint 801bfae0 3f800000 40a00000 57 58 59",
                                                     "tint 801bfae0 3f800000 40a00000 0 1 2",
                                                     "tint 801bfae0 3f800000 40a00000 3 4 5"}));
    EXPECT_EQ(read_u32(tint_index), 2u);
    // another gun type, or another's gun, leaves it alone
    g.log.clear();
    write_u16(gun_node + SceneNode::class_id, 0xE6);
    write_u32(inst + 0x8C, 1);
    fire(0.1f);
    write_u16(gun_node + SceneNode::class_id, 0xE7);
    write_u32(root + SceneNode::flags, 0);
    write_u32(inst + 0x8C, 1);
    fire(0.1f);
    EXPECT_TRUE(only("tint").empty());
    EXPECT_EQ(read_u32(tint_index), 2u);
}

uint32_t g_attached;
void target_slot7(uint8_t*, CpuContext* ctx) {
    logf("slot7 " + hex(a(ctx, 0)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_attached);
}
void fake_node_world(uint8_t* rdram, CpuContext* ctx) {
    logf("world " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2)));
    vesk::st_f32(rdram, a(ctx, 0) + 0x24, 1.0f);
}
void fake_attachment(uint8_t* rdram, CpuContext* ctx) {
    logf("attach " + hex(a(ctx, 1)));
    vesk::st_f32(rdram, a(ctx, 0) + 0x24, 7.0f);
    vesk::st_f32(rdram, a(ctx, 0) + 0x28, 8.0f);
    vesk::st_f32(rdram, a(ctx, 0) + 0x2C, 9.0f);
}

TEST_F(WeaponTest, AimedGunAimPoint) {
    ScopedFunctionReplacement world(ovl1_func_8012948C, fake_node_world), attach(ovl1_func_80126350, fake_attachment);
    const uint32_t out = 0x804C0000;
    write_u32(target + 0x14, target_vtable);
    slot(rdram, target_vtable, 7, place(target_slot7), 4);
    write_f32(target + 0x80, 1.5f);
    write_f32(target + 0x84, 2.5f);
    write_f32(target + 0x88, 3.5f);
    write_u32(target + 0x68, entry);
    write_u32(entry, target_node);
    struct Case {
        uint32_t attached, entry;
        float x, y, z;
    } cases[] = {{0, entry, 1.5f, 2.5f, 3.5f}, {1, entry, 7.0f, 8.0f, 9.0f}, {1, 0, 1.5f, 2.5f, 3.5f}};
    for (const Case& c : cases) {
        g.log.clear();
        g_attached = c.attached;
        write_u32(target + 0x68, c.entry);
        set_args({inst, out, target});
        call(ovl1_func_801A91B8);
        EXPECT_F32_BITS(read_f32(out), c.x);
        EXPECT_F32_BITS(read_f32(out + 4), c.y);
        EXPECT_F32_BITS(read_f32(out + 8), c.z);
        EXPECT_EQ(g.log.front(), "slot7 " + hex(target + 4));
        if (c.attached != 0 && c.entry != 0)
            EXPECT_EQ(g.log, (std::vector<std::string>{"slot7 " + hex(target + 4), "world " + hex(target_node) + " 0",
                                                       "attach " + hex(target_node)}));
        else
            EXPECT_EQ(g.log.size(), 1u);
    }
}

} // namespace
