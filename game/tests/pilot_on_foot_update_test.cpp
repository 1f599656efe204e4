#include "object_fixture.h"

#include <cmath>

#include "main/math_common.h"
#include "records/craft.h"
#include "records/pilot_on_foot.h"

namespace objtest {
namespace {

using P = PilotOnFoot;
using vesk::f32_to_bits;

constexpr uint32_t body = 0x80448000;
constexpr uint32_t gravity = 0x80110150;

float g_ground = -100.0f;
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    st_f32(rdram, arg(ctx, 2), g_ground);
    st_vec3(rdram, arg(ctx, 3), {0.0f, 1.0f, 0.0f});
    vesk::set_f32(ctx, 0, g_ground);
}
void fake_normalise(uint8_t* rdram, CpuContext* ctx) { st_vec3(rdram, arg(ctx, 0), ld_vec3(rdram, arg(ctx, 1))); }
// The contact event: the vector and the normal it was handed.
void fake_event(uint8_t* rdram, CpuContext* ctx) {
    const vesk::Vec3 u = ld_vec3(rdram, arg(ctx, 2)), n = ld_vec3(rdram, arg(ctx, 3));
    log(call_text("event", {arg(ctx, 0), arg(ctx, 1), f32_to_bits(u.x), f32_to_bits(u.y), f32_to_bits(u.z),
                            f32_to_bits(n.y), vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10)}));
}

class PilotUpdateTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_ground = -100.0f;
        fakes.replace(ovl1_func_8012E2DC, fake_terrain);
        fakes.replace(func_80031750, fake_normalise);
        fakes.replace(ovl1_func_80131BC4, fake_event);
        fakes.record(ovl1_func_801AF48C, "sound", 7);
        fakes.record(func_80036DC0, "jump", 7);
        fakes.record(ovl1_func_801226D4, "turn", 4);
        fakes.record(ovl1_func_801859BC, "tail", 2);
        cls = make_class(1, 0x2E, 4);
        const Walker wk = walker(2, cls, logging_vtable(1), body, P::block_a);
        o = wk.object, node = wk.node;
        for (uint32_t i = 0; i < 39; ++i) write_f32(o + P::block_a + 4 * i, 0.0f);
        for (uint32_t k = 0; k < 12; ++k) write_f32(node + SceneNode::local + 4 * k, (k == 0 || k == 4 || k == 8) ? 1.0f : 0.0f);
        write_f32(node + SceneNode::position + 4, 5.0f);
        for (uint32_t a = 0x8011C8B0; a <= 0x8011C90C; a += 4) write_f32(a, 0.0f);
        write_f32(gravity, 0.0f), write_f32(gravity + 4, 0.0f), write_f32(gravity + 8, 0.0f);
        write_f32(0x8011C8B4, 1.0f); // k = 1 / dt
        write_f32(0x8011C8C0, 1.0f); // input magnitude cap
        write_f32(0x8011C8C8, 1.0f), write_f32(0x8011C8CC, 2.0f); // animation speed code 2
        write_f32(0x8011C8D0, 0.375f); // footstep parameter
        write_f32(0x8011C8E8, 0.625f); // jump parameter
        write_f32(0x8011C908, 0.5f);   // half step
        write_f32(cls + P::class_walk_rate, 0.5f);
    }
    void update(float dt) { run(ovl1_func_801927B0, {o, f32_to_bits(dt)}); }
    void flags(uint32_t f) { write_u32(body + CraftBody::flags, f); }
    int32_t read_s32(uint32_t at) { return static_cast<int32_t>(read_u32(at)); }
    uint32_t body_flags() { return read_u32(body + CraftBody::flags); }
    void velocity(float x, float y, float z) {
        write_f32(o + GameObj::velocity, x), write_f32(o + GameObj::velocity + 4, y), write_f32(o + GameObj::velocity + 8, z);
    }
    uint32_t cls = 0, o = 0, node = 0;
};

// Pose states and animations: (pose, shown code, controller, ground) -> (pose, number, code, phase).
TEST_F(PilotUpdateTest, PoseStatesAndAnimations) {
    struct Row {
        const char* name;
        int32_t pose;
        uint8_t shown;
        bool ctl, ground;
        int32_t want_pose;
        uint8_t number, code;
        bool phase_zero;
    };
    const Row rows[] = {
        {"standing still with a controller", 0, 0x20, true, true, 0, 2, 0x20, true},
        {"the player's pilot lands", 0, 0x20, false, true, 1, 0, 0x46, true},
        {"one-shot 0 running", 1, 0x46, false, true, 1, 0, 0x46, false},
        {"one-shot 0 finished", 1, 0x4A, false, true, 2, 3, 0x20, false},
        {"mode 0 counts as finished", 1, 0x40, false, true, 2, 3, 0x20, false},
        {"static pose without a controller", 2, 0x20, false, true, 2, 3, 0x20, false},
        {"static pose, a controller takes over", 2, 0x20, true, true, 3, 1, 0x46, true},
        {"one-shot 1 running holds its phase", 3, 0x46, true, true, 3, 1, 0x46, true},
        {"one-shot 1 over", 3, 0x4E, true, true, 0, 2, 0x20, false},
        {"in the air", 0, 0x46, true, false, 0, 9, 0x20, false},
        {"in the air without a controller", 0, 0x46, false, false, 0, 9, 0x20, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        write_u32(o + P::pose, static_cast<uint32_t>(r.pose));
        write_u8(node + SceneNode::anim_code, r.shown);
        write_u8(node + SceneNode::anim_state, 9);
        write_u16(node + SceneNode::anim_phase, 0x123);
        write_u32(o + GameObj::controller, r.ctl ? 0x8044F000 : 0);
        flags(r.ground ? P::flag_ground : 0);
        g_ground = r.ground ? 5.0f : -100.0f;
        write_f32(node + SceneNode::position + 4, 5.0f);
        velocity(0.0f, 0.0f, 0.0f);
        write_f32(o + GameObj::speed, 0.0f);
        update(0.5f);
        EXPECT_EQ(read_s32(o + P::pose), r.want_pose);
        EXPECT_EQ(read_u8(node + SceneNode::anim_state), r.number);
        EXPECT_EQ(read_u8(node + SceneNode::anim_code), r.code);
        EXPECT_EQ(read_u16(node + SceneNode::anim_phase), r.phase_zero ? 0u : 0x123u);
    }
}

// The player's pilot without a controller: 0, 1 on touching the ground, 2 once the one-shot ends, then 2.
TEST_F(PilotUpdateTest, PlayersPilotWithoutAController) {
    write_u32(o + GameObj::controller, 0);
    flags(P::flag_ground);
    g_ground = 5.0f;
    std::vector<int32_t> poses;
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 5; ++i) {
        if (i == 2) write_u8(node + SceneNode::anim_code, 0x4A); // the one-shot has played
        update(0.5f);
        poses.push_back(read_s32(o + P::pose));
        numbers.push_back(read_u8(node + SceneNode::anim_state));
    }
    EXPECT_EQ(poses, (std::vector<int32_t>{1, 1, 2, 2, 2}));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 0, 3, 3, 3}));
}

// Walking: the larger velocity component picks walk (4) or side-step (7), its sign the mode, its size the speed code.
TEST_F(PilotUpdateTest, WalkAnimationSpeedCode) {
    write_f32(0x8011C8C4, 0.5f);
    flags(P::flag_ground);
    g_ground = 5.0f;
    struct Row { float vx, vz; uint8_t number, code; };
    const Row rows[] = {
        {0.0f, -3.0f, 4, 0x55},  // (1 + 0.5 * 3) * 2 = 5, backwards
        {0.0f, 1.0f, 4, 0x34},
        {2.0f, 0.5f, 7, 0x44},
        {-2.0f, 2.0f, 7, 0x45},  // equal sizes: side-step
        {0.0f, 20.0f, 4, 0xF4},  // code 22 saturates at 15
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.vx * 10 + r.vz);
        write_u32(o + P::pose, 0);
        write_f32(o + GameObj::speed, 1.0f);
        velocity(r.vx, 0.0f, r.vz);
        write_f32(node + SceneNode::position + 4, 5.0f);
        update(0.5f);
        EXPECT_EQ(read_u8(node + SceneNode::anim_state), r.number);
        EXPECT_EQ(read_u8(node + SceneNode::anim_code), r.code);
    }
}

// A footstep each time the phase crosses a half, only while moving sideways.
TEST_F(PilotUpdateTest, FootstepsPerHalfCycle) {
    write_u32(o + P::pose, 1);
    struct Row { uint16_t phase; float side; uint32_t node_flags; bool sound; int32_t half; };
    const Row rows[] = {
        {0x100, 1.0f, 0, false, 0},
        {0x200, 1.0f, 0, true, 1},
        {0x3FF, 1.0f, 0, false, 1},
        {0x1FF, 1.0f, SceneNode::flag_player, true, 0},
        {0x200, 0.0f, 0, false, 0}, // standing still sideways: no step
        {0x200, -0.5f, SceneNode::flag_player, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.phase);
        write_u8(node + SceneNode::anim_code, 0x46);
        write_u16(node + SceneNode::anim_phase, r.phase);
        write_u32(node + SceneNode::flags, r.node_flags);
        velocity(r.side, 0.0f, 0.0f);
        write_f32(node + SceneNode::position + 4, 5.0f);
        fakes.clear_calls();
        update(0.5f);
        std::vector<std::string> want;
        if (r.sound)
            want.push_back(call_text("sound", {o, 0x26, 0, r.node_flags ? 0xFFFFFFF1u : 0x55u, 0, f32_to_bits(0.375f), 0xC8}));
        EXPECT_EQ(fakes.calls({"sound"}), want);
        EXPECT_EQ(read_s32(o + P::step_half), r.half);
    }
}

// A jump only on the ground and only with a jump strength; the force along the lifted normal.
TEST_F(PilotUpdateTest, JumpOnlyOnTheGroundWithStrength) {
    struct Row { uint32_t fl; int32_t request; float b12; bool jumps; };
    const Row rows[] = {
        {P::flag_ground, 1, 3.0f, true},
        {P::flag_ground, 0, 3.0f, false},
        {P::flag_ground, -1, 3.0f, false},
        {P::flag_ground, 1, 0.0f, false},
        {P::flag_ground, 1, -1.0f, false},
        {P::flag_canopy, 1, 3.0f, false},
        {0, 1, 3.0f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fl * 10 + r.request);
        write_u32(o + P::pose, 0);
        write_u8(node + SceneNode::anim_code, 0);
        flags(r.fl);
        write_u32(body + P::jump, static_cast<uint32_t>(r.request));
        write_f32(o + P::block_b + 0x30, r.b12);
        write_f32(o + P::block_c + 0x30, r.b12);
        velocity(0.0f, 0.0f, 0.0f);
        write_f32(node + SceneNode::position + 4, 5.0f);
        fakes.clear_calls();
        update(0.5f);
        std::vector<std::string> want;
        if (r.jumps) want.push_back(call_text("jump", {node + SceneNode::local, 0x51, 0, 0x50, 0, f32_to_bits(0.625f), 0x96}));
        EXPECT_EQ(fakes.calls({"jump"}), want);
        // k = 1 / 0.5; force = n' * b12 * k
        EXPECT_F32_BITS(read_f32(o + 0xBC + 4), r.jumps ? 0.0f + (1.0f * 3.0f) * 2.0f : 0.0f);
    }
}

// The yaw torque follows the turn input only while the turn response is above 0, with each regime's clamp.
TEST_F(PilotUpdateTest, YawTorqueKeptWhileResponseNotAboveZero) {
    write_f32(0x8011C8D8, -1.0f), write_f32(0x8011C8DC, 0.25f);  // ground
    write_f32(0x8011C8EC, -1.0f), write_f32(0x8011C8F0, 0.125f); // canopy
    write_f32(0x8011C900, -1.0f), write_f32(0x8011C904, 0.375f); // free fall
    write_f32(0x8011C8B0, -50.0f);
    write_f32(body + CraftBody::steering, 0.5f);
    struct Row { uint32_t fl; float t; float want; };
    const Row rows[] = {
        {P::flag_ground, 2.0f, 0.25f * 3.0f}, {P::flag_canopy, 2.0f, 0.125f * 3.0f}, {0, 2.0f, 0.375f * 3.0f},
        {P::flag_ground, 0.0f, 7.5f},         {P::flag_canopy, -1.0f, 7.5f},         {0, 0.0f, 7.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fl * 10 + r.t);
        write_u32(o + P::pose, 0);
        flags(r.fl);
        for (uint32_t blk : {P::block_b, P::block_c}) {
            write_f32(o + blk + 0x24, r.t);
            write_f32(o + blk + 0x28, r.t);
            write_f32(o + blk + 0x2C, 3.0f);
        }
        write_f32(o + 0xCC, 7.5f);
        write_f32(o + Craft::spin + 4, 0.0f);
        velocity(0.0f, 0.0f, 0.0f);
        write_f32(node + SceneNode::position + 4, 5.0f);
        update(0.5f);
        EXPECT_F32_BITS(read_f32(o + 0xCC), r.want);
    }
}

// Free fall: a canopy request marks the rise, falling faster than c8B0 opens the canopy.
TEST_F(PilotUpdateTest, CanopyPhases) {
    write_f32(0x8011C8B0, -2.0f);
    struct Row { uint32_t fl; uint32_t request; float vy; uint32_t want; };
    const Row rows[] = {
        {0, 0, -5.0f, 0},
        {0, 1, -1.0f, P::flag_rising},
        {0, 1, -5.0f, P::flag_canopy},
        {P::flag_rising, 0, -1.0f, P::flag_rising},
        {P::flag_rising, 0, -2.5f, P::flag_canopy},
        {P::flag_rising | 0x1, 0, -2.5f, P::flag_canopy | 0x1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fl * 100 + r.request);
        flags(r.fl);
        write_u32(body + P::canopy, r.request);
        velocity(0.0f, r.vy, 0.0f);
        write_f32(node + SceneNode::position + 4, 5.0f);
        update(0.5f);
        EXPECT_EQ(body_flags(), r.want);
        EXPECT_EQ(read_u32(body + P::canopy), 0u);
    }
}

// Landing: placed exactly on the terrain, the velocity into it removed, the contact only when v + c90C R1 points in.
TEST_F(PilotUpdateTest, LandingExactlyOnTheTerrain) {
    g_ground = 4.9f;
    struct Row { uint32_t fl; float c90c; bool event; uint32_t want_flags; };
    const Row rows[] = {
        {P::flag_canopy | P::flag_rising | 0x1, 1.0f, true, P::flag_ground | 0x1},
        {P::flag_canopy, 5.0f, false, P::flag_ground},
        {P::flag_ground | P::flag_rising, 1.0f, true, P::flag_ground | P::flag_rising}, // already down: flags kept
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.c90c);
        write_f32(0x8011C90C, r.c90c);
        flags(r.fl);
        velocity(1.0f, -3.0f, 0.5f);
        write_f32(node + SceneNode::position + 4, 5.0f);
        fakes.clear_calls();
        update(0.5f);
        EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4), 4.9f);
        EXPECT_EQ(body_flags(), r.want_flags);
        // n = (0, 1, 0): v.y goes, x and z stay
        EXPECT_F32_BITS(read_f32(o + GameObj::velocity), 1.0f - 0.0f * 0.0f);
        EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 4), -3.0f - 1.0f * ((1.0f * 0.0f + -3.0f * 1.0f) + 0.5f * 0.0f));
        EXPECT_F32_BITS(read_f32(o + GameObj::speed), std::sqrt((1.0f * 1.0f + 0.0f * 0.0f) + 0.5f * 0.5f));
        std::vector<std::string> want;
        if (r.event)
            want.push_back(call_text("event", {node, 0, f32_to_bits(1.0f + 0.0f * r.c90c), f32_to_bits(-3.0f + 1.0f * r.c90c),
                                               f32_to_bits(0.5f + 0.0f * r.c90c), f32_to_bits(1.0f), 0}));
        EXPECT_EQ(fakes.calls({"event"}), want);
    }
    // above the terrain: off the ground
    flags(P::flag_ground | P::flag_rising);
    g_ground = 0.0f;
    velocity(0.0f, 0.0f, 0.0f);
    update(0.5f);
    EXPECT_EQ(body_flags(), P::flag_rising);
}

// One ground step: damping, righting, lean, drive limited to b8, the half steps.
TEST_F(PilotUpdateTest, GroundControlStepIsBitExact) {
    write_f32(gravity + 4, -10.0f);
    write_f32(0x8011C8D8, -4.0f), write_f32(0x8011C8DC, 4.0f);
    write_f32(0x8011C8E0, 1.0f);
    write_f32(0x8011C8C4, 100.0f); // standing animation
    g_ground = 0.0f;
    write_f32(node + SceneNode::position + 4, 0.5f);
    flags(P::flag_ground);
    write_u32(o + P::pose, 0);
    const float b[13] = {2.0f, 4.0f, 0.5f, 0.25f, 0.75f, 3.0f, 1.5f, 2.5f, 6.0f, 1.0f, 2.0f, 1.5f, 0.0f};
    for (uint32_t i = 0; i < 13; ++i) write_f32(o + P::block_b + 4 * i, b[i]);
    const float R0[3] = {1.0f, 0.25f, 0.0f}, R2[3] = {0.0f, 0.5f, 1.0f};
    for (uint32_t i = 0; i < 3; ++i) write_f32(node + SceneNode::local + 4 * i, R0[i]), write_f32(node + SceneNode::local + 0x18 + 4 * i, R2[i]);
    const float turn = 0.5f, lean = 0.25f, strafe = 0.5f, fwd = -0.5f;
    write_f32(body + CraftBody::steering, turn);
    write_f32(body + CraftBody::pitch, lean);
    write_f32(body + CraftBody::lateral, strafe);
    write_f32(body + CraftBody::forward, fwd);
    const float w[3] = {0.5f, 1.0f, -0.25f}, v[3] = {1.0f, 2.0f, 0.5f};
    for (uint32_t i = 0; i < 3; ++i) write_f32(o + Craft::spin + 4 * i, w[i]);
    velocity(v[0], v[1], v[2]);
    const float dt = 0.25f, h = 0.5f * dt, k = 1.0f / dt;
    float pos[3];
    for (uint32_t i = 0; i < 3; ++i) pos[i] = read_f32(node + SceneNode::position + 4 * i);
    update(dt);
    // reference
    const float n[3] = {0.0f, 1.0f, 0.0f};
    const auto dot = [](const float* a, const float* c) { return (a[0] * c[0] + a[1] * c[1]) + a[2] * c[2]; };
    float T[3];
    T[0] = gmath::neg(b[0]) * w[0];
    T[2] = gmath::neg(b[0]) * w[2];
    T[0] = T[0] - dot(R2, n) * b[1];
    T[2] = T[2] + dot(R0, n) * b[1];
    T[0] = T[0] + (2.0f * lean * b[1] * b[2] - b[1] * b[3] * fwd);
    T[2] = T[2] + b[1] * b[4] * strafe;
    const float m = fwd * fwd + strafe * strafe;
    const float tr = b[9] + (b[10] - b[9]) * m;
    float e = turn - w[1] / tr;
    e = e < -4.0f ? -4.0f : e > 4.0f ? 4.0f : e;
    T[1] = e * b[11];
    float tw[3];
    for (int i = 0; i < 3; ++i) tw[i] = R2[i] * (b[6] * fwd) + R0[i] * (b[7] * strafe);
    const float tn = dot(tw, n);
    for (int i = 0; i < 3; ++i) tw[i] = tw[i] - n[i] * tn;
    float D[3];
    for (int i = 0; i < 3; ++i) D[i] = (tw[i] - v[i]) * k;
    const float dd = dot(D, D);
    ASSERT_GT(dd, b[8] * b[8]);
    const float s = b[8] * (1.0f / std::sqrt(dd));
    const float G[3] = {0.0f, -10.0f, 0.0f};
    float F[3];
    for (int i = 0; i < 3; ++i) F[i] = G[i] + D[i] * s;
    for (int i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(o + 0xC8 + 4 * i), T[i]) << i;
        EXPECT_F32_BITS(read_f32(o + 0xBC + 4 * i), F[i]) << i;
        EXPECT_F32_BITS(read_f32(o + Craft::spin + 4 * i), (w[i] + T[i] * h) + T[i] * h) << i;
    }
    float vv[3];
    for (int i = 0; i < 3; ++i) {
        const float v1 = v[i] + F[i] * h;
        pos[i] = pos[i] + v1 * dt;
        vv[i] = v1 + F[i] * h;
    }
    ASSERT_GT(pos[1], 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4 * i), pos[i]) << i;
        EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 4 * i), vv[i]) << i;
    }
    EXPECT_F32_BITS(read_f32(o + GameObj::speed), std::sqrt(dot(vv, vv)));
    EXPECT_EQ(body_flags(), 0u); // it left the ground
    EXPECT_EQ(fakes.calls({"turn", "tail"}),
              (std::vector<std::string>{call_text("turn", {node + SceneNode::local, node + SceneNode::local, o + Craft::spin, f32_to_bits(dt)}),
                                        call_text("tail", {o, f32_to_bits(dt)})}));
}

// Under the canopy: world-up righting, no doubled lean, horizontal drive and the drag along R1.
TEST_F(PilotUpdateTest, CanopyControlStepIsBitExact) {
    write_f32(0x8011C8EC, -4.0f), write_f32(0x8011C8F0, 4.0f);
    write_f32(0x8011C8F4, 1.0f);
    write_f32(0x8011C8FC, 0.5f);
    flags(P::flag_canopy);
    write_u32(o + P::pose, 0);
    const float b[13] = {2.0f, 4.0f, 0.5f, 0.25f, 0.75f, 3.0f, 1.5f, 2.5f, 100.0f, 1.0f, 2.0f, 1.5f, 9.0f};
    for (uint32_t i = 0; i < 13; ++i) write_f32(o + P::block_c + 4 * i, b[i]);
    const float R0[3] = {1.0f, 0.25f, 0.0f}, R1[3] = {0.0f, 1.0f, 0.5f}, R2[3] = {0.0f, 0.5f, 1.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        write_f32(node + SceneNode::local + 4 * i, R0[i]);
        write_f32(node + SceneNode::local + 0x0C + 4 * i, R1[i]);
        write_f32(node + SceneNode::local + 0x18 + 4 * i, R2[i]);
    }
    const float turn = 0.5f, lean = 0.25f, strafe = 0.5f, fwd = 0.75f;
    write_f32(body + CraftBody::steering, turn);
    write_f32(body + CraftBody::pitch, lean);
    write_f32(body + CraftBody::lateral, strafe);
    write_f32(body + CraftBody::forward, fwd);
    write_u32(body + P::jump, 1); // no jump in the air
    const float w[3] = {0.5f, 1.0f, -0.25f}, v[3] = {1.0f, 2.0f, 0.5f};
    for (uint32_t i = 0; i < 3; ++i) write_f32(o + Craft::spin + 4 * i, w[i]);
    velocity(v[0], v[1], v[2]);
    write_f32(o + GameObj::speed, 3.0f);
    const float dt = 0.25f, k = 1.0f / dt;
    update(dt);
    const auto dot = [](const float* a, const float* c) { return (a[0] * c[0] + a[1] * c[1]) + a[2] * c[2]; };
    float T[3];
    T[0] = gmath::neg(b[0]) * w[0];
    T[2] = gmath::neg(b[0]) * w[2];
    T[0] = T[0] - R2[1] * b[1];
    T[2] = T[2] + R0[1] * b[1];
    T[0] = T[0] + (lean * b[1] * b[2] - b[1] * b[3] * fwd);
    T[2] = T[2] + b[1] * b[4] * strafe;
    const float m = fwd * fwd + strafe * strafe;
    const float tr = b[9] + (b[10] - b[9]) * m;
    float e = turn - w[1] / tr;
    e = e < -4.0f ? -4.0f : e > 4.0f ? 4.0f : e;
    T[1] = e * b[11];
    float D[3];
    for (int i = 0; i < 3; ++i) D[i] = ((R2[i] * (b[5] * fwd) + R0[i] * (b[7] * strafe)) - v[i]) * k;
    D[1] = 0.0f;
    ASSERT_LE(dot(D, D), b[8] * b[8]);
    const float q = dot(v, R1) * 0.5f * 3.0f;
    ASSERT_GT(q, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(o + 0xC8 + 4 * i), T[i]) << i;
        EXPECT_F32_BITS(read_f32(o + 0xBC + 4 * i), (0.0f + D[i]) + R1[i] * q) << i;
    }
    EXPECT_TRUE(fakes.calls({"jump"}).empty());
}

// Without a body only the craft tail runs.
TEST_F(PilotUpdateTest, NoBodyOnlyTheTail) {
    write_u32(o + Craft::body, 0);
    write_f32(node + SceneNode::position + 4, 5.0f);
    velocity(1.0f, 1.0f, 1.0f);
    update(0.5f);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("tail", {o, f32_to_bits(0.5f)})});
    EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4), 5.0f);
}

} // namespace
} // namespace objtest
