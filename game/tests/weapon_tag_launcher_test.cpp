#include <map>

#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, top = 0x80482000, owner = 0x80483000, node = 0x80484000,
                   missile_class = 0x80485000, dart_class = 0x80486000, owner_vtable = 0x80487000, dart = 0x80488000,
                   dart_node = 0x80489000, target = 0x8048A000, target_node = 0x8048B000, dart_rec = 0x8048C000;
constexpr uint32_t countdown = 0x801FB340;

std::map<uint32_t, uint32_t> g_objects;
uint32_t g_spawned;
std::vector<uint32_t> g_turns;
void fake_resolve(uint8_t*, CpuContext* ctx) {
    auto it = g_objects.find(a(ctx, 0));
    vesk::gc::set_reg(ctx, vesk::reg::v0, it == g_objects.end() ? 0 : it->second);
}
void fake_spawn(uint8_t*, CpuContext* ctx) {
    const uint32_t o = 0x804A0000 + 0x100 * g_spawned++;
    logf("spawn " + hex(a(ctx, 0)) + " " + hex(o));
    vesk::gc::set_reg(ctx, vesk::reg::v0, o);
}
void fake_home(uint8_t*, CpuContext* ctx) { logf("home " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void fake_turn(uint8_t* rdram, CpuContext* ctx) {
    g_turns.push_back(a(ctx, 3));
    for (uint32_t i = 0; i < 0x30; i += 4) vesk::st_u32(rdram, a(ctx, 0) + i, vesk::ld_u32(rdram, a(ctx, 1) + i));
}
void fake_quiet(uint8_t*, CpuContext*) {}
void fake_rumble(uint8_t*, CpuContext* ctx) { logf("rumble " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void fake_sound(uint8_t*, CpuContext* ctx) { logf("sound " + hex(a(ctx, 1))); }
void owner_ammo(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_s32(rdram, a(ctx, 0) + 0x188, vesk::ld_s32(rdram, a(ctx, 0) + 0x188) + static_cast<int32_t>(a(ctx, 1)));
    logf("ammo " + std::to_string(static_cast<int32_t>(a(ctx, 1))));
}
void fake_compose(uint8_t*, CpuContext* ctx) { logf("compose " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2))); }
void fake_inverse(uint8_t*, CpuContext* ctx) { logf("inverse " + hex(a(ctx, 1))); }
void fake_base(uint8_t*, CpuContext* ctx) { logf("base " + hex(a(ctx, 0))); }

class TagLauncherTest : public WeaponTest {
protected:
    void SetUp() override {
        g_objects.clear();
        g_spawned = 0;
        g_turns.clear();
        call(ovl1_func_801AB510);
        write_u32(rec + 0x2C, dart_class);
        write_u32(rec + WeaponClass::ordnance, missile_class);
        write_u32(rec + WeaponClass::instance_value, 1);
        write_f32(rec + 0x30, 3.0f);
        write_f32(rec + 0x34, 1.0f);
        write_f32(rec + 0x38, 0.25f);
        write_u32(rec + 0x3C, 3);
        write_u32(rec + 0x40, 2);
        write_u32(rec + 0x44, 4);
        write_u16(rec + 0x28, 0x68);
        write_u16(rec + 0x12, 0x4F);
        write_u32(top + SceneNode::object, owner);
        write_u32(missile_class + 0x24, 1);
        write_u32(dart_class + 0x24, 2);
        write_u32(owner + 0x14, owner_vtable);
        write_u32(owner + 0x188, 100);
        slot(rdram, owner_vtable, 10, place(owner_ammo));
        set_args({inst, node, rec});
        call(ovl1_func_801AA4D8);
        write_u32(inst + WeaponInstance::root, top); // the node's root
        write_u32(inst + 0x94, owner);               // as the first pass leaves it
        write_u32(target + 0xD4, 3);
        write_u32(target + 0xD8, 0x21);
        write_u32(target + 0x6C, target_node);
        g_objects[(3u << 9) | 0x21] = target;
        write_u32(dart + 0x94, 0);
        g.log.clear();
    }
    void first() {
        set_args({inst});
        call(ovl1_func_801AA3B8);
    }
    void second(float dt) {
        set_args({inst, vesk::f32_to_bits(dt)});
        call(ovl1_func_801A9C78);
    }
    void stick() {
        write_u32(inst + 0x9C, dart);
        write_u32(dart + 0x94, (3u << 9) | 0x21);
    }
    std::vector<std::string> only(const char* w) {
        std::vector<std::string> v;
        for (const std::string& s : g.log)
            if (s.rfind(w, 0) == 0) v.push_back(s);
        return v;
    }
    ScopedFunctionReplacement resolve_{ovl1_func_80170358, fake_resolve}, spawn_{ovl1_func_801A088C, fake_spawn},
        home_{ovl1_func_8019EE7C, fake_home}, turn_{ovl1_func_801226D4, fake_turn}, mount_{ovl1_func_801AB254, fake_quiet},
        rumble_{ovl1_func_8012401C, fake_rumble}, sound_{func_80036DC0, fake_sound}, refresh_{ovl1_func_801AB590, fake_quiet};
};

TEST_F(TagLauncherTest, FirstMissileLeavesWhenTheStepsPassTheDelay) {
    stick();
    first();
    EXPECT_EQ(read_u32(inst + 0xA0), target);
    EXPECT_EQ(read_u32(inst + 0x78), 4u);
    EXPECT_EQ(read_u32(inst + 0x90), 3u);
    std::vector<int> frames;
    for (int f = 1; f <= 6; ++f) {
        const uint32_t before = g_spawned;
        second(0.3f);
        if (g_spawned > before) frames.push_back(f);
    }
    // -1.0 + 0.3 x 4 > 0 in the fourth frame
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 4);
    EXPECT_EQ(only("home").front(), "home 804a0000 " + hex(target));
}

TEST_F(TagLauncherTest, LongStepFiresSeveralEachWithItsOwnTime) {
    stick();
    first();
    write_f32(inst + 0x8C, 0.0f);
    second(0.6f);
    // clock 0.6, 0.35, 0.1: three missiles, the last one adds the cool-down
    ASSERT_EQ(g_spawned, 3u);
    std::vector<float> at;
    for (float c = 0.0f + 0.6f; at.size() < 3; c = c - 0.25f) at.push_back(c);
    for (int i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(0x804A0000 + 0x100 * i + 0xC), at[i] - 0.6f);
        EXPECT_EQ(g_turns[i], vesk::f32_to_bits(at[i]) ^ 0x80000000u);
    }
    EXPECT_EQ(read_u32(inst + 0x90), 0u);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), (at[2] - 0.25f) - 3.0f);
    EXPECT_EQ(only("ammo").size(), 3u);
    EXPECT_TRUE(only("sound").empty()); // bursts play no firing sound
}

TEST_F(TagLauncherTest, RequestDuringTheCoolDownIsDropped) {
    write_f32(inst + 0x8C, -2.0f);
    write_u32(inst + 0x98, 1);
    second(0.5f);
    EXPECT_EQ(read_u32(inst + 0x98), 0u);
    EXPECT_EQ(g_spawned, 0u);
    // an idle launcher keeps no stored time
    second(5.0f);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), 0.0f);
}

TEST_F(TagLauncherTest, RequestShootsADart) {
    write_u32(inst + 0x98, 1);
    second(0.5f);
    EXPECT_EQ(only("spawn"), std::vector<std::string>{"spawn " + hex(dart_class) + " 804a0000"});
    EXPECT_EQ(only("sound"), std::vector<std::string>{"sound 68"});
    EXPECT_EQ(only("ammo"), std::vector<std::string>{"ammo -2"});
    EXPECT_EQ(read_u32(inst + 0x9C), 0x804A0000u);
    EXPECT_EQ(read_u32(0x804A0000 + 0xC8), inst);
    EXPECT_F32_BITS(read_f32(0x804A0000 + 0xC), 0.5f - 0.5f);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), 0.5f - 3.0f);
    // out but flying: the launcher shows it and has no target
    first();
    EXPECT_EQ(read_u32(inst + 0x78), 2u);
    EXPECT_EQ(read_u32(inst + 0xA0), 0u);
}

TEST_F(TagLauncherTest, SpawnsThatMakeNothingLeaveNoDartAndNoMissile) {
    ScopedFunctionReplacement none(ovl1_func_801A088C, [](uint8_t*, CpuContext* c) { logf("spawn"); vesk::gc::set_reg(c, vesk::reg::v0, 0); });
    write_u32(inst + 0x98, 1);
    second(0.5f);
    EXPECT_EQ(only("spawn").size(), 1u);
    EXPECT_EQ(read_u32(inst + 0x9C), 0u);
    stick();
    first();
    for (int f = 1; f <= 6; ++f) second(0.3f);
    EXPECT_GT(only("spawn").size(), 1u); // missiles were asked for
    EXPECT_TRUE(only("home").empty());   // and none was given a target
}

TEST_F(TagLauncherTest, NewTagReloadsARunningBurst) {
    stick();
    first();
    write_f32(inst + 0x8C, 0.1f);
    second(0.0f);
    EXPECT_EQ(read_u32(inst + 0x90), 2u);
    const uint32_t other = 0x8048D000;
    g_objects[(4u << 9) | 1] = other;
    write_u32(dart + 0x94, (4u << 9) | 1);
    first();
    EXPECT_EQ(read_u32(inst + 0xA0), other);
    EXPECT_EQ(read_u32(inst + 0x90), 3u);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), -1.0f);
}

TEST_F(TagLauncherTest, DeadTargetStillGetsTheLoadedMissiles) {
    stick();
    first();
    g_objects.clear();
    first();
    EXPECT_EQ(read_u32(inst + 0xA0), 0u);
    EXPECT_EQ(read_u32(inst + 0x78), 2u);
    write_f32(inst + 0x8C, 0.1f);
    second(0.0f);
    EXPECT_EQ(only("home"), std::vector<std::string>{"home 804a0000 0"});
}

TEST_F(TagLauncherTest, PlayersLauncherCountsItsRumbleDownTwice) {
    write_u32(top + SceneNode::flags, SceneNode::flag_player);
    write_u8(owner + 0x66, 2);
    write_u32(countdown, 6);
    second(0.1f);
    EXPECT_EQ(static_cast<int32_t>(read_u32(countdown)), 4);
    stick();
    first();
    write_f32(inst + 0x8C, 0.1f);
    second(0.0f);
    EXPECT_EQ(only("rumble"), (std::vector<std::string>{"rumble 0 3f333333", "rumble 1 3f333333"}));
    EXPECT_EQ(read_u32(countdown), 5u);
}

TEST_F(TagLauncherTest, DartSticksRidesAndEnds) {
    ScopedFunctionReplacement compose(func_8003137C, fake_compose), inverse(func_80031860, fake_inverse),
        hit(ovl1_func_8019CF74, fake_base), update(ovl1_func_801A0A10, fake_base);
    write_u32(dart + 0x08, dart_rec);
    write_u32(dart + 0x10, dart_node);
    write_f32(dart_rec + 0x64, 1.0f);
    write_u32(dart_node + SceneNode::flags, SceneNode::flag_destroyed | 0x10);
    set_args({dart, target});
    call(ovl1_func_801AA1CC);
    EXPECT_EQ(read_u32(dart_node + SceneNode::flags), 0x10u);
    EXPECT_EQ(read_u32(dart + 0x94), (3u << 9) | 0x21);
    EXPECT_F32_BITS(read_f32(dart + 0x7C), 1.0f);
    ASSERT_EQ(g.log.size(), 3u);
    EXPECT_EQ(g.log[0], "base " + hex(dart));
    EXPECT_EQ(g.log[1], "inverse " + hex(target_node + 0x18));
    EXPECT_EQ(g.log[2].substr(0, 25), "compose " + hex(dart + 0x98) + " " + hex(dart_node + 0x18));
    g.log.clear();
    set_args({dart, vesk::f32_to_bits(0.75f)});
    call(ovl1_func_801AA26C);
    EXPECT_EQ(g.log, std::vector<std::string>{"compose " + hex(dart_node + 0x18) + " " + hex(dart + 0x98) + " " + hex(target_node + 0x18)});
    set_args({dart, vesk::f32_to_bits(0.75f)});
    call(ovl1_func_801AA26C);
    EXPECT_NE(read_u32(dart_node + SceneNode::flags) & SceneNode::flag_destroyed, 0u);
    // a dart that flies is plain ordnance
    g.log.clear();
    write_u32(dart + 0x94, 0);
    set_args({dart, vesk::f32_to_bits(0.75f)});
    call(ovl1_func_801AA26C);
    EXPECT_EQ(g.log, std::vector<std::string>{"base " + hex(dart)});
}

TEST_F(TagLauncherTest, DestroyedLauncherLeavesItsDartRunning) {
    stick();
    write_u32(dart + 0xC8, inst);
    set_args({inst, 0});
    call(ovl1_func_801AA4A4);
    EXPECT_EQ(read_u32(dart + 0xC8), 0u);
    ScopedFunctionReplacement end(ovl1_func_801A0FBC, fake_base);
    set_args({dart});
    call(ovl1_func_801AA30C);
    EXPECT_EQ(g.log, std::vector<std::string>{"base " + hex(dart)});
}

TEST_F(TagLauncherTest, OlderDartNoLongerUnlinksTheNewer) {
    write_u32(inst + 0x98, 1);
    second(0.5f); // dart 1
    write_f32(inst + 0x8C, 0.5f);
    write_u32(inst + 0x98, 1);
    second(0.0f); // dart 2
    const uint32_t d1 = 0x804A0000, d2 = 0x804A0100;
    EXPECT_EQ(read_u32(inst + 0x9C), d2);
    EXPECT_EQ(read_u32(d1 + 0xC8), 0u);
    EXPECT_EQ(read_u32(d2 + 0xC8), inst);
    ScopedFunctionReplacement end(ovl1_func_801A0FBC, fake_quiet);
    set_args({d1});
    call(ovl1_func_801AA30C);
    EXPECT_EQ(read_u32(inst + 0x9C), d2);
    // even a stale link leaves a launcher naming another dart alone
    write_u32(d1 + 0xC8, inst);
    set_args({d1});
    call(ovl1_func_801AA30C);
    EXPECT_EQ(read_u32(inst + 0x9C), d2);
    set_args({d2});
    call(ovl1_func_801AA30C);
    EXPECT_EQ(read_u32(inst + 0x9C), 0u);
}

TEST_F(TagLauncherTest, BuildReadsTheTagsInOrder) {
    ScopedFunctionReplacement ord(ovl1_func_801A0644, fake_quiet);
    const uint32_t proto = 0x8048E000;
    write_f32(proto + 0x30, 7.0f);
    write_f32(proto + 0x34, 8.0f);
    write_f32(proto + 0x38, 9.0f);
    write_u32(proto + 0x3C, 10);
    write_u32(proto + 0x40, 0x12345);
    write_u32(proto + 0x44, 0x6789A);
    g.params[0xA0] = {{0xF9, vesk::f32_to_bits(1.5f)}, {0x77, 0x33}};
    const uint32_t r = vcall_result(ovl1_func_801A9B40, {proto, 0xA0});
    EXPECT_EQ(read_u32(r + 0x24), 0x8011E980u);
    EXPECT_F32_BITS(read_f32(r + 0x30), 7.0f);
    EXPECT_F32_BITS(read_f32(r + 0x34), 1.5f);
    EXPECT_F32_BITS(read_f32(r + 0x38), 9.0f);
    EXPECT_EQ(read_u32(r + 0x3C), 10u);
    EXPECT_EQ(read_u32(r + 0x40), 0x2345u);
    EXPECT_EQ(read_u32(r + 0x44), 0x33u);
    EXPECT_EQ(read_u16(r + 0x28), 0x68);
    EXPECT_EQ(read_u16(r + 0x12), 0x4F);
    EXPECT_EQ(g.open_cursors, 0);
}

} // namespace
