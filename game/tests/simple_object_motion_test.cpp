#include "simple_object_harness.h"

#include <cmath>

namespace simpletest {
namespace {

using vesk::f32_to_bits;

class SimpleMotionTest : public SimpleObjectTest {
protected:
    void SetUp() override {
        SimpleObjectTest::SetUp();
        // every module constant of the step a power of two, distinct
        plant_powers(0x8011CFD0, 0x8011D048, -6);
        write_f32(0x8011D00C, 0.5f);
        write_f32(0x8011D010, 0.5f);
        write_f32(0x8011D040, 0.5f);
        o = make_simple(1);
        node = node_of(o);
        body = body_of(o);
    }
    void step(float dt) { run(ovl1_func_80194860, {o, f32_to_bits(dt)}); }
    float k(uint32_t at) { return read_f32(at); }
    uint32_t o = 0, node = 0, body = 0;
};

TEST_F(SimpleMotionTest, DestroyedNodeIsRemovedBeforeAnyMotion) {
    write_u32(node + SceneNode::flags, SceneNode::flag_destroyed);
    set3(o + GameObj::velocity, 1.0f, 2.0f, 3.0f);
    step(0.5f);
    EXPECT_EQ(heads(fakes.calls()), std::vector<std::string>{call_text("s4", {o})});
    EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 4), 2.0f);
    EXPECT_F32_BITS(read_f32(o + SimpleObj::force + 4), 0.0f);
}

// Hover over a flat plane: only the height integrates; velocity damped.
TEST_F(SimpleMotionTest, HoverKeepsXAndZAndDampsVelocity) {
    terrain().height = 1.0f;
    set3(node + SceneNode::position, 3.0f, 2.0f, -4.0f);
    set3(o + GameObj::velocity, 1.0f, 0.5f, -2.0f);
    write_f32(body + SimpleBody::turn, 0.25f);
    const float dt = 0.125f;
    step(dt);
    EXPECT_F32_BITS(read_f32(node + SceneNode::position), 3.0f);
    EXPECT_F32_BITS(read_f32(node + SceneNode::position + 8), -4.0f);
    // reference
    const float n[3] = {0.0f, 1.0f, 0.0f};
    const float g[3] = {0.0f, -8.0f, 0.0f};
    float f[3] = {g[0], g[1], g[2]};
    const float lift = k(0x8011D034) - k(0x8011D030) * ((2.0f - k(0x8011D02C)) - 1.0f) * n[1];
    if (lift > 0.0f)
        for (int i = 0; i < 3; ++i) f[i] = f[i] + lift * n[i];
    const float v0[3] = {1.0f, 0.5f, -2.0f};
    for (int i = 0; i < 3; ++i) f[i] = f[i] + -k(0x8011D038) * v0[i];
    const float kk = dt * k(0x8011D040);
    float v[3];
    for (int i = 0; i < 3; ++i) v[i] = v0[i] + kk * f[i];
    const float y = 2.0f + dt * v[1];
    for (int i = 0; i < 3; ++i) v[i] = v[i] + kk * f[i];
    for (int i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 4 * i), v[i]);
    for (int i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(o + SimpleObj::force + 4 * i), f[i]);
    EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4), y);
    // yaw torque from the turn demand: spin.y = 2 * kk * (0.25 * c3C) from rest
    const float ty = 0.0f + 0.25f * k(0x8011D03C);
    EXPECT_F32_BITS(read_f32(o + SimpleObj::spin + 4), (0.0f + kk * ty) + kk * ty);
    const float speed = std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    EXPECT_F32_BITS(read_f32(o + GameObj::speed), speed);
    EXPECT_F32_BITS(read_f32(o + GameObj::speed_derived),
                    speed > k(0x8011D048) ? k(0x8011D02C) / speed : k(0x8011D044));
    EXPECT_EQ(read_u8(node + SceneNode::mode), 0u);
    EXPECT_TRUE(terrain().probes.empty());
    // the world centre follows the node
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 4), y);
    // force reset: a second step starts from gravity again
    step(dt);
    EXPECT_NE(read_f32(o + SimpleObj::force + 4), f[1] * 2.0f);
}

TEST_F(SimpleMotionTest, ArmedTurnsSteeredOnlyBelowTheThreshold) {
    terrain().height = -1000.0f;
    write_f32(0x8011CFD0, -2.0f);
    struct Case {
        float vy;
        uint32_t flags_after;
    } cases[] = {{-1.0f, 0xC}, {-2.0f, 0xC}, {-3.0f, 0x5}};
    for (const Case& c : cases) {
        write_u32(body + SimpleBody::flags, 0xC);
        set3(o + GameObj::velocity, 0.0f, c.vy, 0.0f);
        set3(o + SimpleObj::spin, 0.0f, 0.0f, 0.0f);
        set3(node + SceneNode::position, 0.0f, 10.0f, 0.0f);
        step(0.125f);
        EXPECT_EQ(read_u32(body + SimpleBody::flags), c.flags_after) << c.vy;
        // this step is still ballistic: gravity only
        EXPECT_F32_BITS(read_f32(o + SimpleObj::force + 4), -8.0f);
        EXPECT_F32_BITS(read_f32(o + SimpleObj::force), 0.0f);
        EXPECT_EQ(read_u8(node + SceneNode::mode), c.flags_after == 0x5 ? 6u : 0u);
    }
}

// Steered descent with zero forward demand: the backward gain; no vertical steering.
TEST_F(SimpleMotionTest, SteeredZeroForwardUsesBackwardGain) {
    terrain().height = -1000.0f;
    write_f32(0x8011CFFC, 1.0e9f); // no cap
    for (float fwd : {0.0f, 0.5f}) {
        write_u32(body + SimpleBody::flags, 0x5);
        write_f32(body + SimpleBody::forward, fwd);
        write_f32(body + SimpleBody::lateral, 0.0f);
        set3(o + GameObj::velocity, 0.0f, 1.0f, 0.0f);
        set3(o + SimpleObj::spin, 0.0f, 0.0f, 0.0f);
        set3(node + SceneNode::position, 0.0f, 10.0f, 0.0f);
        const float dt = 0.25f;
        step(dt);
        const float gain = fwd > 0.0f ? k(0x8011CFF0) : k(0x8011CFEC);
        const float r = k(0x8011CFF8) / dt;
        // Z row (0, 0, 1): target z = fwd * gain
        const float az = (fwd * gain - 0.0f) * r;
        EXPECT_F32_BITS(read_f32(o + SimpleObj::force + 8), 0.0f + az);
        EXPECT_F32_BITS(read_f32(o + SimpleObj::force + 4), -8.0f + 0.0f * r);
        const float kk = dt * k(0x8011D010);
        EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 8), (0.0f + kk * az) + kk * az);
    }
}

TEST_F(SimpleMotionTest, SteeringWithZeroTimeStepChangesNothing) {
    write_u32(body + SimpleBody::flags, 0x5);
    write_f32(body + SimpleBody::forward, 0.5f);
    set3(o + GameObj::velocity, 0.5f, 1.0f, 0.0f);
    step(0.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::velocity), 0.5f);
    EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 8), 0.0f);
    EXPECT_F32_BITS(read_f32(o + SimpleObj::force + 8), 0.0f);
}

// Six probes at the box-face centres; the earliest hit shortens the step and hovers next.
TEST_F(SimpleMotionTest, ProbesShortenTheStepAndLand) {
    // box (-2, -1, -4) .. (2, 1, 4), node at y 10, falling at 8 per second
    set3(node + SceneNode::position, 1.0f, 10.0f, 2.0f);
    set3(o + GameObj::velocity, 0.0f, -8.0f, 0.0f);
    terrain().height = 8.0f; // the -Y face (y 9) reaches it after 1/8 s
    write_u32(body + SimpleBody::flags, 0x5 | 0x8);
    const float dt = 0.5f;
    step(dt);
    const std::vector<std::vector<float>> want = {{1.0f, 10.0f, 6.0f}, {-1.0f, 10.0f, 2.0f}, {3.0f, 10.0f, 2.0f},
                                                  {1.0f, 10.0f, -2.0f}, {1.0f, 9.0f, 2.0f}, {1.0f, 11.0f, 2.0f}};
    EXPECT_EQ(terrain().probes, want);
    EXPECT_EQ(read_u32(body + SimpleBody::flags), 0u);
    // integrated as airborne over t = 1/8
    const float t = 0.125f, kk = t * k(0x8011D010);
    float fy = -8.0f;
    if (-8.0f < 0.0f) fy = fy + k(0x8011D008) * -8.0f * -8.0f;
    const float v1 = -8.0f + kk * fy;
    EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4), 10.0f + t * v1);
    EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 4), v1 + kk * fy);
    EXPECT_EQ(read_u8(node + SceneNode::mode), 0u);
    // without a hit the full step
    terrain() = {};
    terrain().height = -1000.0f;
    set3(node + SceneNode::position, 1.0f, 10.0f, 2.0f);
    set3(o + GameObj::velocity, 0.0f, 0.0f, 0.0f);
    write_u32(body + SimpleBody::flags, 0x4);
    step(dt);
    const float k2 = dt * k(0x8011D010);
    EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4), 10.0f + dt * (0.0f + k2 * -8.0f));
    EXPECT_EQ(read_u32(body + SimpleBody::flags), 0x4u);
}

// An armed object that lands keeps 0x8 and loses only 0x4.
TEST_F(SimpleMotionTest, ArmedLandingKeepsTheArmedBit) {
    set3(node + SceneNode::position, 0.0f, 10.0f, 0.0f);
    set3(o + GameObj::velocity, 0.0f, -1.0f, 0.0f);
    write_f32(0x8011CFD0, -5.0f);
    terrain().height = 9.0f;
    write_u32(body + SimpleBody::flags, 0xC);
    step(0.5f);
    EXPECT_EQ(read_u32(body + SimpleBody::flags), 0x8u);
}

// An object attached under another node: the centre from the node's local point in world space.
TEST_F(SimpleMotionTest, NoWorldEntryUsesTheNodePoint) {
    write_u32(o + GameObj::entry, 0);
    set3(node + SceneNode::centre, 0.0f, 0.0f, 0.0f);
    set3(node + SceneNode::position, 4.0f, 5.0f, 6.0f);
    terrain().height = -1000.0f;
    write_u32(body + SimpleBody::flags, 0x4);
    step(0.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position), 4.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 8), 6.0f);
}

} // namespace
} // namespace simpletest
