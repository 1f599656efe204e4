#include <cmath>

#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, owner = 0x80490000, root = 0x80492000, barrel = 0x80493000,
                   info = 0x80494000, point = 0x80495000, team = 0x80496000, made = 0x804A0000, made_vtable = 0x804A1000,
                   made_record = 0x804A2000, script = 0x804B0000, script_vtable = 0x804B1000;

struct V3 {
    float x, y, z;
};
V3 g_v;
uint32_t g_made;
int32_t g_room;
void fake_inverse_rotate(uint8_t* rdram, CpuContext* ctx) {
    g_v = {vesk::ld_f32(rdram, a(ctx, 1)), vesk::ld_f32(rdram, a(ctx, 1) + 4), vesk::ld_f32(rdram, a(ctx, 1) + 8)};
    logf("local " + hex(a(ctx, 2)));
}
void fake_aim(uint8_t*, CpuContext* ctx) { logf("aim " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
// The barrel matrix in the world: rows (1,0,0), (0,0.8,-0.6), (0,0.6,0.8) at (1,2,3).
void fake_compose(uint8_t* rdram, CpuContext* ctx) {
    const float m[12] = {1, 0, 0, 0, 0.8f, -0.6f, 0, 0.6f, 0.8f, 1, 2, 3};
    for (int i = 0; i < 12; ++i) vesk::st_f32(rdram, a(ctx, 0) + 4 * i, m[i]);
}
void fake_create(uint8_t* rdram, CpuContext* ctx) {
    std::string s = "create";
    for (int i : {0, 2, 3, 4, 5}) s += " " + hex(vesk::gc::arg_u32(rdram, ctx, i));
    const uint32_t t = a(ctx, 1);
    s += " row1 " + hex(vesk::ld_u32(rdram, t + 0xC)) + " " + hex(vesk::ld_u32(rdram, t + 0x10)) + " " + hex(vesk::ld_u32(rdram, t + 0x14));
    s += " row2 " + hex(vesk::ld_u32(rdram, t + 0x18)) + " " + hex(vesk::ld_u32(rdram, t + 0x1C)) + " " + hex(vesk::ld_u32(rdram, t + 0x20));
    logf(s);
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_made);
}
void fake_order(uint8_t*, CpuContext* ctx) { logf("order " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2)) + " " + hex(a(ctx, 3))); }
void fake_script(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, script); }
void script_created(uint8_t*, CpuContext* ctx) { logf("created " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void made_launched(uint8_t*, CpuContext* ctx) { logf("launched " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void fake_room(uint8_t*, CpuContext* ctx) {
    logf("room " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(g_room));
}
void fake_rumble(uint8_t*, CpuContext* ctx) { logf("rumble " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void fake_sound(uint8_t* rdram, CpuContext* ctx) {
    logf("sound " + hex(a(ctx, 1)) + " " + hex(a(ctx, 3)) + " " + hex(vesk::gc::arg_u32(rdram, ctx, 4)));
}

// Distinct values, so that two constants read in each other's place show.
const float K[6] = {9.8f, 0.5f, 1.5f, 2.0f, 0.25f, 4.9f};

// The launch vector, step by step in single precision.
V3 reference(V3 d, float top) {
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    float w = K[1] * std::sqrt(K[0] * dist);
    if (w > top) w = top;
    const float F = d.x * d.x + d.z * d.z;
    const float a = w * w - d.y * K[0];
    const float G = K[3] + d.y * d.y / F;
    const float D = a * a - G * K[4] * (F * K[2]);
    const float u = D > 0.0f ? (a - std::sqrt(D)) / (2.0f * G) : a / (2.0f * G);
    const float H = std::sqrt(u / F);
    return {d.x * H, d.y * H + K[5] / H, d.z * H};
}

class LobLauncherTest : public WeaponTest {
protected:
    void SetUp() override {
        g_made = made;
        g_room = 0;
        for (int i = 0; i < 6; ++i) write_f32(0x8011E480 + 4 * i, K[i]);
        write_f32(0x8011E498, 6.0f);
        write_f32(0x8011E49C, 0.125f);
        write_f32(0x8011E4A0, 1.0f);
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::node, barrel);
        write_u32(inst + WeaponInstance::root, root);
        write_f32(inst + 0x3C, 10.0f);
        write_f32(inst + 0x40, 0.0f);
        write_f32(inst + 0x44, -5.0f);
        write_u32(inst + 0x88, owner);
        write_u32(inst + 0x8C, point);
        write_u32(inst + 0x90, info);
        write_f32(rec + 0x28, 2.0f);
        write_f32(rec + 0x2C, 100.0f);
        write_u32(root + SceneNode::flags, 0x00050000);
        write_u32(owner + 0xF0, team);
        write_u32(info + 0x1C, 3);
        write_u32(info + 0xAC, 2);
        write_u32(info + 0xB0, 6);
        write_u32(made + 0x14, made_vtable);
        write_u32(made + 0x1A0, made_record);
        write_u32(made_record + 0x104, 0x1);
        write_u32(script + 4, script_vtable);
        slot(rdram, made_vtable, 18, place(made_launched));
        slot(rdram, script_vtable, 5, place(script_created));
        target(40.0f, 5.0f, 35.0f);
    }
    void target(float x, float y, float z) {
        write_f32(point, x);
        write_f32(point + 4, y);
        write_f32(point + 8, z);
    }
    void launch(float t = 0.25f) {
        write_u32(inst + 0x94, 1);
        set_args({inst, vesk::f32_to_bits(t)});
        call(ovl1_func_801A70E0);
        EXPECT_EQ(read_u32(inst + 0x94), 0u);
    }
    std::vector<std::string> starting(const char* w) {
        std::vector<std::string> v;
        for (const std::string& s : g.log)
            if (s.rfind(w, 0) == 0) v.push_back(s);
        return v;
    }
    ScopedFunctionReplacement local_{func_800316D4, fake_inverse_rotate}, aim_{func_80030EFC, fake_aim},
        compose_{func_8003137C, fake_compose}, create_{ovl1_func_8017BAD4, fake_create}, order_{ovl1_func_8016FC40, fake_order},
        script_{ovl1_func_80132E30, fake_script}, room_{ovl1_func_801B49DC, fake_room}, rumble_{ovl1_func_8012401C, fake_rumble},
        sound_{func_80036DC0, fake_sound};
};

TEST_F(LobLauncherTest, LaunchVectorOfAGeneralPoint) {
    launch();
    const V3 want = reference({30.0f, 5.0f, 40.0f}, 100.0f);
    EXPECT_F32_BITS(g_v.x, want.x);
    EXPECT_F32_BITS(g_v.y, want.y);
    EXPECT_F32_BITS(g_v.z, want.z);
    EXPECT_EQ(starting("local"), std::vector<std::string>{"local " + hex(inst + 0x18)});
    EXPECT_EQ(starting("aim"), std::vector<std::string>{"aim " + hex(barrel + 0x18) + " " + hex(barrel + 0x3C)});
}

TEST_F(LobLauncherTest, FarPointIsCappedAtTheTopSpeed) {
    write_f32(rec + 0x2C, 10.0f);
    target(610.0f, -50.0f, 795.0f);
    launch();
    const V3 d{600.0f, -50.0f, 800.0f};
    const V3 want = reference(d, 10.0f);
    EXPECT_F32_BITS(g_v.x, want.x);
    // D < 0 here: u = a / 2G
    const float F = d.x * d.x + d.z * d.z, a = 10.0f * 10.0f - d.y * K[0], G = K[3] + d.y * d.y / F;
    EXPECT_LT(a * a - G * K[4] * (F * K[2]), 0.0f);
    const float H = std::sqrt((a / (2.0f * G)) / F);
    EXPECT_F32_BITS(g_v.z, d.z * H);
    // the new object moves along the barrel at the capped speed
    EXPECT_F32_BITS(read_f32(made + 0xA8), 0.6f * 10.0f);
    EXPECT_F32_BITS(read_f32(made + 0xAC), 0.8f * 10.0f);
}

TEST_F(LobLauncherTest, ObjectOfKindThreeIsOrderedAndReported) {
    write_f32(inst + 0x84, 0.5f);
    launch(0.25f);
    EXPECT_EQ(starting("create "), std::vector<std::string>{"create " + hex(info) + " 5 0 ffffffff 0 row1 80000000 bf19999a bf4ccccd row2 0 3f4ccccd bf19999a"});
    EXPECT_EQ(read_u32(made_record + 0x104), 0xDu);
    EXPECT_EQ(starting("order"), std::vector<std::string>{"order " + hex(made) + " 3 " + hex(point) + " 0"});
    EXPECT_EQ(starting("created"), std::vector<std::string>{"created " + hex(script) + " " + hex(made)});
    EXPECT_EQ(starting("launched"), std::vector<std::string>{"launched " + hex(made) + " 3f400000"});
    EXPECT_EQ(starting("room"), std::vector<std::string>{"room " + hex(team) + " 2 6"});
    EXPECT_EQ(starting("rumble").size(), 0u); // not a player's launcher
    EXPECT_EQ(starting("sound"), std::vector<std::string>{"sound 43 50 0"});
    EXPECT_F32_BITS(read_f32(inst + 0x84), 0.75f - 2.0f);
    // speed and its ratio
    const V3 want = reference({30.0f, 5.0f, 40.0f}, 100.0f);
    const float dist = std::sqrt(30.0f * 30.0f + 5.0f * 5.0f + 40.0f * 40.0f);
    const float w = std::min(K[1] * std::sqrt(K[0] * dist), 100.0f);
    const float vx = 0.0f * w, vy = 0.6f * w, vz = 0.8f * w;
    const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
    EXPECT_F32_BITS(read_f32(made + 0x94), len);
    EXPECT_F32_BITS(read_f32(made + 0x98), 6.0f / len);
    (void)want;
}

TEST_F(LobLauncherTest, OtherKindsGetNoOrder) {
    write_u32(info + 0x1C, 1);
    launch();
    EXPECT_TRUE(starting("order").empty());
    EXPECT_EQ(read_u32(made_record + 0x104), 1u);
}

TEST_F(LobLauncherTest, FullTeamDropsTheRequest) {
    write_u32(root + SceneNode::flags, 0x10);
    g_room = -1;
    launch();
    EXPECT_EQ(g.log, std::vector<std::string>{"room " + hex(team) + " 2 6"});
    EXPECT_F32_BITS(read_f32(inst + 0x84), 0.25f);
    // no limit: no test
    g.log.clear();
    write_u32(info + 0xAC, 0xFFFFFFFFu);
    launch();
    EXPECT_TRUE(starting("room").empty());
    EXPECT_FALSE(starting("create ").empty());
}

TEST_F(LobLauncherTest, CreationFailureSkipsTheObjectSteps) {
    g_made = 0;
    launch();
    EXPECT_FALSE(starting("create ").empty());
    EXPECT_TRUE(starting("order").empty());
    EXPECT_TRUE(starting("created").empty());
    EXPECT_TRUE(starting("launched").empty());
    EXPECT_F32_BITS(read_f32(inst + 0x84), 0.25f - 2.0f);
}

TEST_F(LobLauncherTest, NoPointOrReloadingDropsTheRequest) {
    write_u32(inst + 0x8C, 0);
    launch();
    write_u32(inst + 0x8C, point);
    write_f32(inst + 0x84, -1.0f);
    launch();
    EXPECT_TRUE(g.log.empty());
    EXPECT_F32_BITS(read_f32(inst + 0x84), -0.75f);
}

TEST_F(LobLauncherTest, PointStraightAboveGivesIeeeResults) {
    target(10.0f, 30.0f, -5.0f);
    launch();
    EXPECT_FALSE(std::isfinite(g_v.x) && std::isfinite(g_v.y) && std::isfinite(g_v.z));
}

TEST_F(LobLauncherTest, PlayerRefreshFollowsTheTarget) {
    write_u32(0x801CABF4, owner);
    const uint32_t tgt = 0x804C0000, pt = 0x804C1000;
    struct Case {
        uint32_t target, point, want;
    } cases[] = {{tgt, pt, tgt + 0x80}, {0, pt, pt}, {0, 0, 0}};
    for (const Case& c : cases) {
        write_u32(0x801CA89C, c.target);
        write_u32(0x801CA898, c.point);
        set_args({inst});
        call(ovl1_func_801A76AC);
        EXPECT_EQ(read_u32(inst + 0x8C), c.want);
    }
    // another owner keeps its point
    write_u32(0x801CABF4, 0x80400000);
    write_u32(inst + 0x8C, point);
    set_args({inst});
    call(ovl1_func_801A76AC);
    EXPECT_EQ(read_u32(inst + 0x8C), point);
}

TEST_F(LobLauncherTest, Setters) {
    set_args({inst, 0x12345678});
    call(ovl1_func_801A772C);
    EXPECT_EQ(read_u32(inst + 0x90), 0x12345678u);
    set_args({inst, 0x87654321});
    call(ovl1_func_801A7734);
    EXPECT_EQ(read_u32(inst + 0x8C), 0x87654321u);
    set_args({inst});
    call(ovl1_func_801A7750);
    EXPECT_EQ(result_u32(), 1u);
    call(ovl1_func_801A773C);
    EXPECT_EQ(result_u32(), 1u);
    call(ovl1_func_801A7748);
    EXPECT_EQ(read_u32(inst + 0x94), 0u);
}

} // namespace
