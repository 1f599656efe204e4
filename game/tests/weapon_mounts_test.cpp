#include <cmath>

#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, owner = 0x80490000, owner_node = 0x80491000,
                   root = 0x80492000, xf = 0x80493000, entry = 0x80494000, entry_node = 0x80495000,
                   ordnance = 0x80496000;

std::vector<float> g_local; // the mount offset handed to the composition
void fake_compose(uint8_t* rdram, CpuContext* ctx) {
    logf("compose " + hex(a(ctx, 0)) + " " + hex(a(ctx, 2)));
    g_local.clear();
    for (uint32_t i = 0; i < 12; ++i) g_local.push_back(vesk::ld_f32(rdram, a(ctx, 1) + 4 * i));
}
void fake_world(uint8_t*, CpuContext* ctx) { logf("world " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2))); }
void fake_inverse(uint8_t*, CpuContext* ctx) { logf("inverse " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }

class WeaponMountsTest : public WeaponTest {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < 12; ++i) write_f32(ModelDraw::identity_xf + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        // every table entry belongs to model 99 unless a test places one
        for (uint32_t i = 0; i < MountPoint::count; ++i) write_u16(MountPoint::of(i), 99);
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::ordnance, ordnance);
        write_u16(inst + WeaponInstance::mount, 0xFFFF);
        write_u32(inst + WeaponInstance::root, root);
        write_u32(rec + WeaponClass::mount_kind, 0x46);
        write_u16(rec + WeaponClass::class_id, 0x20);
        write_u32(root + SceneNode::object, owner);
        write_u32(owner + weapon_owner::node, owner_node);
        write_u8(owner_node + SceneNode::graphics_id, 5);
        write_f32(weapon_data::player_mount_x, 0.75f);
    }
    void point(uint32_t i, int16_t model, uint8_t kind, uint8_t run, float x, float y, float z) {
        const uint32_t e = MountPoint::of(i);
        write_u16(e, static_cast<uint16_t>(model));
        write_u8(e + 2, kind);
        write_u8(e + 3, run);
        write_f32(e + 4, x);
        write_f32(e + 8, y);
        write_f32(e + 12, z);
    }
    int16_t shoot() {
        set_args({xf, root, inst});
        call(ovl1_func_801AB254);
        return static_cast<int16_t>(read_u16(inst + WeaponInstance::mount));
    }
    ScopedFunctionReplacement compose_{func_8003137C, fake_compose};
};

TEST_F(WeaponMountsTest, RunOfThreeStepsAndWraps) {
    point(10, 5, 0x46, 0, 1.0f, 2.0f, 3.0f);
    point(11, 5, 0x46, 1, 4.0f, 5.0f, 6.0f);
    point(12, 5, 0x46, 2, 7.0f, 8.0f, 9.0f);
    point(13, 5, 0x46, 0, 10.0f, 11.0f, 12.0f);
    std::vector<int16_t> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(shoot());
    EXPECT_EQ(seen, (std::vector<int16_t>{10, 11, 12, 10, 11}));
    EXPECT_EQ(read_u8(root + 0x59), 11);
    EXPECT_EQ(read_u8(root + 0x5A), 0xFF);
    ASSERT_EQ(g_local.size(), 12u);
    EXPECT_F32_BITS(g_local[9], -4.0f);
    EXPECT_F32_BITS(g_local[10], 5.0f);
    EXPECT_F32_BITS(g_local[11], 6.0f);
    EXPECT_EQ(g.log.back(), "compose " + hex(xf) + " " + hex(xf));
}

TEST_F(WeaponMountsTest, SingleEntryIsNeverStepped) {
    point(40, 5, 0x46, 0, 1.0f, 1.0f, 1.0f);
    point(41, 5, 0x46, 0, 2.0f, 2.0f, 2.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shoot(), 40);
}

TEST_F(WeaponMountsTest, FirstShotSearchesAndFlashesWithoutStepping) {
    point(7, 5, 0x47, 0, 0.0f, 0.0f, 0.0f);  // another kind
    point(8, 6, 0x46, 0, 0.0f, 0.0f, 0.0f);  // another model
    point(9, 5, 0x46, 0, 1.5f, -2.0f, 0.25f);
    point(10, 5, 0x46, 1, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(shoot(), 9);
    EXPECT_EQ(read_u8(root + 0x59), 9);
    EXPECT_EQ(read_u8(root + 0x5A), 0xFF);
    EXPECT_F32_BITS(g_local[9], -1.5f);
    EXPECT_F32_BITS(g_local[10], -2.0f);
    EXPECT_F32_BITS(g_local[11], 0.25f);
    // the rotation stays the identity
    EXPECT_F32_BITS(g_local[0], 1.0f);
    EXPECT_F32_BITS(g_local[1], 0.0f);
}

TEST_F(WeaponMountsTest, NoEntryOfTheKindUsesTheOwnerTransform) {
    point(9, 5, 0x47, 0, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(shoot(), -1);
    EXPECT_EQ(shoot(), -1);
    EXPECT_EQ(read_u8(root + 0x5A), 0);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(g_local[i], (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
}

TEST_F(WeaponMountsTest, PlayerWeaponOfClassC9) {
    write_u32(root + SceneNode::flags, SceneNode::flag_player);
    write_u16(rec + WeaponClass::class_id, 0xC9);
    // by the attachment-point search: the first kind-0x28 entry after the mount point
    point(20, 5, 0x46, 0, 3.0f, 4.0f, 5.0f);
    point(21, 7, 0x46, 0, 0.0f, 0.0f, 0.0f);
    point(22, 7, 0x28, 0, 2.5f, 0.0f, 0.0f);
    point(23, 5, 0x28, 0, 9.0f, 0.0f, 0.0f);
    EXPECT_EQ(shoot(), 20);
    EXPECT_F32_BITS(g_local[9], 2.5f - 0.75f);
    EXPECT_F32_BITS(g_local[10], 4.0f);
    EXPECT_F32_BITS(g_local[11], 5.0f);
    // a mount point that is itself of kind 0x28: that point, no search
    write_u16(inst + WeaponInstance::mount, 30);
    point(30, 5, 0x28, 0, 6.0f, 1.0f, 2.0f);
    point(31, 5, 0x28, 0, 100.0f, 0.0f, 0.0f);
    EXPECT_EQ(shoot(), 30);
    EXPECT_F32_BITS(g_local[9], 6.0f - 0.75f);
    // another class of the player's: the mount point's mirrored x
    write_u16(rec + WeaponClass::class_id, 0xCA);
    EXPECT_EQ(shoot(), 30);
    EXPECT_F32_BITS(g_local[9], -6.0f);
}

TEST_F(WeaponMountsTest, RootWithoutAnOwnerKeepsTheOwnerTransform) {
    point(9, 5, 0x46, 0, 1.0f, 1.0f, 1.0f);
    write_u32(root + SceneNode::object, 0);
    EXPECT_EQ(shoot(), -1);
    EXPECT_F32_BITS(g_local[9], 0.0f);
}

TEST_F(WeaponMountsTest, OwnerTransformWithAndWithoutAWorldEntry) {
    ScopedFunctionReplacement world(ovl1_func_8012948C, fake_world), inverse(func_80031860, fake_inverse);
    write_u32(owner + weapon_owner::world_entry, entry);
    write_u32(entry + WorldEntry::node, entry_node);
    set_args({inst});
    call(ovl1_func_801AB590);
    EXPECT_EQ(g.log, (std::vector<std::string>{"world " + hex(inst + 0x18) + " " + hex(entry_node) + " 0",
                                               "inverse " + hex(inst + 0x48) + " " + hex(inst + 0x18)}));
    g.log.clear();
    write_u32(owner + weapon_owner::world_entry, 0);
    set_args({inst});
    call(ovl1_func_801AB590);
    EXPECT_EQ(g.log, (std::vector<std::string>{"inverse " + hex(inst + 0x48) + " " + hex(inst + 0x18)}));
}

TEST_F(WeaponMountsTest, BaseAimPointIsTheTargetPosition) {
    write_f32(owner + 0x80, 1.0f);
    write_f32(owner + 0x84, -2.0f);
    write_f32(owner + 0x88, 3.5f);
    set_args({inst, xf, owner});
    call(ovl1_func_801AB554);
    EXPECT_F32_BITS(read_f32(xf), 1.0f);
    EXPECT_F32_BITS(read_f32(xf + 4), -2.0f);
    EXPECT_F32_BITS(read_f32(xf + 8), 3.5f);
}

// The ballistic launch vector, step by step in single precision.
const float K[9] = {0.01f, 9.8f, 0.5f, 2.0f, 1.0f, 0.001f, 0.0001f, 4.9f, 1.0f};
struct Vec {
    float x, y, z;
};
Vec reference(Vec p, Vec t, float s) {
    const float dx = t.x - p.x, dy = t.y - p.y, dz = t.z - p.z;
    float h = dx * dx + dz * dz;
    float A = (dy * dy) / (h + K[0]);
    if (A == 0.0f) A = A + K[0];
    const float b = s * s - K[1] * dy;
    const float w = dy >= 0.0f ? K[2] : K[3];
    const float D = b * b - (K[4] * A) * (w * h);
    const float r = D > 0.0f ? (b - std::sqrt(D)) / (2.0f * A) : b / (2.0f * A);
    if (h == 0.0f) h = h + K[5];
    float F = std::sqrt(r / h);
    if (F == 0.0f) F = F + K[6];
    Vec o{F * dx, dy * F + K[7] / F, F * dz};
    if (o.x == 0.0f && o.y == 0.0f && o.z == 0.0f) o.y = K[8];
    return o;
}

class BallisticTest : public WeaponMountsTest {
protected:
    void SetUp() override {
        WeaponMountsTest::SetUp();
        for (uint32_t i = 0; i < 9; ++i) write_f32(weapon_data::ballistic_k + 4 * i, K[i]);
        write_f32(ordnance + 0x2C, 30.0f);
        write_f32(inst + 0x3C, 1.0f);
        write_f32(inst + 0x40, 2.0f);
        write_f32(inst + 0x44, 3.0f);
    }
    Vec launch(Vec t) {
        write_f32(entry, t.x);
        write_f32(entry + 4, t.y);
        write_f32(entry + 8, t.z);
        set_args({inst, xf, entry});
        call(ovl1_func_801AC440);
        return {read_f32(xf), read_f32(xf + 4), read_f32(xf + 8)};
    }
};

TEST_F(BallisticTest, ThreeTargets) {
    const Vec p{1.0f, 2.0f, 3.0f};
    struct Case {
        const char* name;
        Vec t;
    } cases[] = {{"straight above", {1.0f, 12.0f, 3.0f}}, {"own position", {1.0f, 2.0f, 3.0f}},
                 {"general", {41.0f, 12.0f, -27.0f}}, {"below", {-20.0f, -30.0f, 8.0f}}};
    for (const Case& c : cases) {
        const Vec got = launch(c.t), want = reference(p, c.t, 30.0f);
        EXPECT_F32_BITS(got.x, want.x) << c.name;
        EXPECT_F32_BITS(got.y, want.y) << c.name;
        EXPECT_F32_BITS(got.z, want.z) << c.name;
    }
    // at the weapon itself: F is K6 and only the lift is left
    const Vec own = launch(p);
    EXPECT_F32_BITS(own.x, 0.0f);
    EXPECT_F32_BITS(own.y, K[7] / K[6]);
    EXPECT_F32_BITS(own.z, 0.0f);
}

TEST_F(BallisticTest, AimPointsAddTheOriginOrNot) {
    write_f32(owner + 0x80, 41.0f);
    write_f32(owner + 0x84, 12.0f);
    write_f32(owner + 0x88, -27.0f);
    const Vec want = reference({1.0f, 2.0f, 3.0f}, {41.0f, 12.0f, -27.0f}, 30.0f);
    set_args({inst, xf, owner});
    call(ovl1_func_801AC68C);
    EXPECT_F32_BITS(read_f32(xf), want.x);
    EXPECT_F32_BITS(read_f32(xf + 8), want.z);
    set_args({inst, xf, owner});
    call(ovl1_func_801AC60C);
    EXPECT_F32_BITS(read_f32(xf), want.x + 1.0f);
    EXPECT_F32_BITS(read_f32(xf + 4), want.y + 2.0f);
    EXPECT_F32_BITS(read_f32(xf + 8), want.z + 3.0f);
    set_args({inst, xf, owner + 0x80});
    call(ovl1_func_801AC43C);
    EXPECT_F32_BITS(read_f32(xf + 4), want.y);
}

} // namespace
