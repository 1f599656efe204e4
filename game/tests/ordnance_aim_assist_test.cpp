// Aim assist: locks, the cone, the range and the lock slot of each player.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "object_fixture.h"
#include "records/mission.h"
#include "records/ordnance.h"

namespace {

using namespace objtest;

void fake_hostile(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 1; }
void fake_cos(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, 0.6f); } // cos of the cone

class AimAssistTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_801701E0, fake_hostile);
        fakes.replace(func_8002CDF4, fake_cos);
        write_f32(AimAssist::max_dist_sq, 10000.0f);
        write_f32(AimAssist::cone, 1.0f);
        for (uint32_t i = 0; i < 4; ++i) write_u32(AimAssist::locks + 4 * i, 0);
        write_u32(ObjPool::player, 0);
        cls = make_class(0);
        shooter = object(0, 0, 0, 0);
        write_u8(shooter + GameObj::player_number, 1);
        // forward +z
        write_f32(make_node(0) + SceneNode::local + 0x18, 0.0f);
        write_f32(node_at(0) + SceneNode::local + 0x20, 1.0f);
        write_u32(shooter + GameObj::node, node_at(0));
    }
    uint32_t object(uint32_t slot, float x, float y, float z) {
        const uint32_t o = place(slot, slot + 1, node_at(slot + 10), cls);
        write_f32(o + GameObj::position, x);
        write_f32(o + GameObj::position + 4, y);
        write_f32(o + GameObj::position + 8, z);
        return o;
    }
    // Direction starts as (9, 9, 9); the transform's position is the origin.
    vesk::Vec3 aim(uint32_t s) {
        st_vec3(rdram, dir, {9.0f, 9.0f, 9.0f});
        vesk::gc::call(rdram, &ctx, ovl1_func_8019D9EC, {dir, s, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u});
        return ld_vec3(rdram, dir);
    }
    static constexpr uint32_t dir = 0x80480F00;
    uint32_t cls = 0, shooter = 0;
};

void expect_dir(vesk::Vec3 v, float x, float y, float z) {
    EXPECT_F32_BITS(v.x, x);
    EXPECT_F32_BITS(v.y, y);
    EXPECT_F32_BITS(v.z, z);
}

TEST_F(AimAssistTest, HeldLockWinsOverANearerHostile) {
    const uint32_t far = object(1, 0.0f, 0.0f, 50.0f), near = object(2, 0.0f, 3.0f, 4.0f);
    set_active({shooter, far, near});
    write_u32(AimAssist::locks, far);
    expect_dir(aim(shooter), 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(read_u32(AimAssist::locks), far);
}

TEST_F(AimAssistTest, NearestInConeLocksAndALeavingLockIsNotReplacedInThatCall) {
    const uint32_t a = object(1, 0.0f, 3.0f, 4.0f), b = object(2, 0.0f, 0.0f, 20.0f);
    set_active({shooter, a, b});
    expect_dir(aim(shooter), 0.0f, 3.0f / 5.0f, 4.0f / 5.0f);
    EXPECT_EQ(read_u32(AimAssist::locks), a);
    write_f32(a + GameObj::position + 8, -4.0f); // behind the shooter
    expect_dir(aim(shooter), 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(read_u32(AimAssist::locks), 0u);
    expect_dir(aim(shooter), 0.0f, 0.0f, 1.0f); // the next shot locks anew
    EXPECT_EQ(read_u32(AimAssist::locks), b);
    write_f32(b + GameObj::position + 8, 100.0f); // out of range
    expect_dir(aim(shooter), 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(read_u32(AimAssist::locks), 0u);
}

TEST_F(AimAssistTest, ConeBoundaryKeepsButDoesNotTake) {
    const uint32_t a = object(1, 4.0f, 0.0f, 3.0f); // c = 3/5 = cos of the cone
    set_active({shooter, a});
    expect_dir(aim(shooter), 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(read_u32(AimAssist::locks), 0u);
    write_u32(AimAssist::locks, a);
    expect_dir(aim(shooter), 4.0f / 5.0f, 0.0f, 3.0f / 5.0f);
    EXPECT_EQ(read_u32(AimAssist::locks), a);
}

TEST_F(AimAssistTest, LockSlotByPlayer) {
    const uint32_t a = object(1, 0.0f, 0.0f, 10.0f);
    set_active({shooter, a});
    struct Case {
        uint32_t player_number;
        bool is_player;
        int slot; // -1: untouched
    };
    for (Case c : {Case{3, false, 2}, Case{5, false, -1}, Case{0, false, -1}, Case{0, true, 0}, Case{4, false, 3}}) {
        for (uint32_t i = 0; i < 4; ++i) write_u32(AimAssist::locks + 4 * i, 0);
        write_u8(shooter + GameObj::player_number, static_cast<uint8_t>(c.player_number));
        write_u32(ObjPool::player, c.is_player ? shooter : 0);
        const vesk::Vec3 v = aim(shooter);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read_u32(AimAssist::locks + 4 * i), i == c.slot ? a : 0u) << c.player_number << " " << i;
        EXPECT_F32_BITS(v.z, c.slot < 0 ? 9.0f : 1.0f);
    }
}

TEST_F(AimAssistTest, NullShooterAndShooterWithoutNode) {
    set_active({shooter, object(1, 0.0f, 0.0f, 10.0f)});
    expect_dir(aim(0), 9.0f, 9.0f, 9.0f);
    write_u32(shooter + GameObj::node, 0);
    expect_dir(aim(shooter), 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(read_u32(AimAssist::locks), 0u);
}

TEST_F(AimAssistTest, ALockOnARemovedObjectIsDropped) {
    const uint32_t gone = object(1, 0.0f, 0.0f, 10.0f), b = object(2, 0.0f, 0.0f, 30.0f);
    set_active({shooter, b});
    write_u32(AimAssist::locks, gone);
    expect_dir(aim(shooter), 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(read_u32(AimAssist::locks), b);
}

} // namespace
