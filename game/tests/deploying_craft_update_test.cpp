#include "craft_harness.h"

#include <cmath>

#include "main/math_common.h"
#include "records/deploying_craft.h"

namespace crafttest {
namespace {

using D = DeployingCraft;
using namespace rotation_fakes;
using vesk::f32_to_bits;

constexpr uint32_t gravity = 0x80110150;
constexpr uint32_t eye = 0x801BD144 + 0x140;
[[maybe_unused]] constexpr uint32_t identity_xf = 0x80058738;

float g_ground = 0.0f;
// Terrain: height g_ground, normal (0, 1, 0).
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    if (arg(ctx, 2) != 0) st_f32(rdram, arg(ctx, 2), g_ground);
    if (arg(ctx, 3) != 0) st_vec3(rdram, arg(ctx, 3), {0.0f, 1.0f, 0.0f});
    vesk::set_f32(ctx, 0, g_ground);
}
void fake_height(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, g_ground); }

// The three-angle rotation: logged, identity rotation, position words left alone.
void fake_three(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("three", {arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    for (uint32_t i = 0; i < 9; ++i) st_f32(rdram, arg(ctx, 0) + 4 * i, (i % 4) == 0 ? 1.0f : 0.0f);
}

class DeployingUpdateTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        g_ground = 0.0f;
        c = make_craft(1);
        body = read_u32(c + Craft::body);
        node = read_u32(c + GameObj::node);
        cls = read_u32(c + GameObj::class_info);
        identity(node + SceneNode::local);
        write_vec3(node + SceneNode::position, 5.0f, 0.25f, 7.0f);
        write_u16(cls + D::class_deploy_sound, 0x31);
        write_u16(cls + D::class_undeploy_sound, 0x32);
        fakes.replace(ovl1_func_8012E2DC, fake_terrain);
        fakes.replace(ovl1_func_8012E09C, fake_height);
        fakes.replace(func_800322C8, fake_rot);
        fakes.replace(func_80032358, fake_rot);
        fakes.replace(func_800320D0, fake_three);
        fakes.replace(func_80031860, fake_inverse);
        fakes.replace(func_80031750, fake_normalise);
        fakes.replace(func_80032720, fake_sincos);
        fakes.record(ovl1_func_801226D4, "turn", 4);
        fakes.record(ovl1_func_801AF48C, "sound", 7);
        fakes.record(ovl1_func_80189374, "engine", 2);
        fakes.record(ovl1_func_801898DC, "quiet", 1);
        fakes.record(ovl1_func_801859BC, "tail", 2);
        fakes.record(ovl1_func_80187BE0, "drive", 2);
        for (uint32_t a = 0x8011C6C0; a <= 0x8011C730; a += 4) write_f32(a, 0.0f);
        write_vec3(gravity, 0.0f, 0.0f, 0.0f);
        write_f32(0x8011C6C0, 0.5f);  // half step, and the near-ground margin
        write_f32(0x8011C6C4, 0.25f); // deploy sound parameter
        write_f32(0x8011C6C8, 0.75f); // undeploy sound parameter
        write_f32(0x8011C72C, 0.01f); // rest limit
        write_f32(0x8011C730, 100.0f); // hearing distance squared
        write_vec3(eye, 0.0f, 0.0f, 0.0f);
        write_vec3(c + GameObj::position, 1.0f, 2.0f, 3.0f);
        write_f32(c + D::turn_rate, 1.0f);
        write_f32(c + D::deploy_time, 1.0f);
        write_f32(c + D::undeploy_time, 0.5f);
        write_s32(c + D::at_rest, 1);
        write_s32(c + D::barrel_count, 0);
        write_u32(c + D::turret, 0);
        write_u32(c + D::toggle, 0);
    }
    void identity(uint32_t t) {
        for (uint32_t i = 0; i < 12; ++i) write_f32(t + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
    }
    void write_vec3(uint32_t at, float x, float y, float z) {
        write_f32(at, x);
        write_f32(at + 4, y);
        write_f32(at + 8, z);
    }
    void write_s32(uint32_t at, int32_t v) { write_u32(at, static_cast<uint32_t>(v)); }
    uint32_t part(uint32_t i, char letter) {
        const uint32_t n = node_at(i);
        for (uint32_t off = 0; off < 0x80; off += 4) write_u32(n + off, 0);
        st_s32(rdram, n + SceneNode::kind, D::part_kind);
        write_u8(n + D::part_letter, static_cast<uint8_t>(letter));
        identity(n + SceneNode::local);
        return n;
    }
    void request() { write_u32(body + CraftBody::hold, 1); }
    void frame(float dt) { run(ovl1_func_80190B2C, {c, f32_to_bits(dt)}); }
    int32_t state() { return read_s32(c + Craft::mode); }
    std::vector<uint32_t> words(uint32_t at, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(read_u32(at + 4 * i));
        return v;
    }
    uint32_t c = 0, body = 0, node = 0, cls = 0;
};

// The whole cycle as (request, frames, state and timer after each), dt 0.25, no parts.
TEST_F(DeployingUpdateTest, DeployCycle) {
    struct Row { bool req; int32_t want; float timer; bool selection_reset; };
    const Row rows[] = {
        {false, 0, 0.125f, false}, // mobile: the driven craft moves it
        {true, 1, 1.0f, false},    // deploy starts; the timer counts from the next frame
        {false, 1, 0.75f, false},
        {false, 1, 0.5f, false},
        {false, 1, 0.25f, false},
        {false, 2, 0.0f, true},    // deployed
        {false, 2, 0.0f, false},
        {true, 3, 0.5f, false},    // undeploy: parts at rest, the animation starts at once
        {false, 3, 0.25f, false},
        {false, 0, 0.0f, true},    // mobile again
        {false, 0, 0.0f, false},
    };
    write_f32(c + D::timer, 0.125f);
    int i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(i++);
        if (r.req) request();
        write_s32(c + GameObj::command_selected, 5);
        fakes.clear_calls();
        frame(0.25f);
        EXPECT_EQ(state(), r.want);
        EXPECT_F32_BITS(read_f32(c + D::timer), r.timer);
        EXPECT_EQ(read_s32(c + GameObj::command_selected), r.selection_reset ? 0 : 5);
        EXPECT_EQ(read_u32(body + CraftBody::hold), 0u);
        EXPECT_EQ(read_s32(c + D::toggle), 0);
        const bool mobile = r.want == 0;
        EXPECT_EQ(fakes.calls({"drive"}).size(), mobile ? 1u : 0u);
        EXPECT_EQ(fakes.calls({"tail"}).size(), mobile ? 0u : 1u);
    }
}

TEST_F(DeployingUpdateTest, DeployStartSoundAnimationAndInputs) {
    for (uint32_t off : {CraftBody::steering, CraftBody::pitch, CraftBody::lateral, CraftBody::forward})
        write_f32(body + off, 0.5f);
    write_f32(c + Craft::spin + 4, 0.375f);
    write_u16(node + SceneNode::anim_phase, 0x100);
    write_f32(c + D::deploy_time, 1.5f);
    request();
    frame(0.25f);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{call_text("sound", {c, 0x31, 0, 0x50, 0, f32_to_bits(0.25f), 0x96})});
    EXPECT_EQ(read_u8(node + SceneNode::anim_code), (3u << 4) | 8u);
    EXPECT_EQ(read_u8(node + SceneNode::anim_state), 3u);
    EXPECT_EQ(read_u16(node + SceneNode::anim_phase), 0x300u);
    for (uint32_t off : {CraftBody::steering, CraftBody::pitch, CraftBody::lateral, CraftBody::forward})
        EXPECT_EQ(read_f32(body + off), 0.0f) << off;
    EXPECT_F32_BITS(read_f32(c + D::last_turn), 0.375f);
    EXPECT_F32_BITS(read_f32(c + D::timer), 1.5f);
    // and the undeploy sound when it leaves the deployed state
    write_s32(c + Craft::mode, 2);
    request();
    fakes.clear_calls();
    frame(0.25f);
    EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{call_text("sound", {c, 0x32, 0, 0x50, 0, f32_to_bits(0.75f), 0x96})});
}

// Duration codes of 16 and more keep their low four bits in the high nibble.
TEST_F(DeployingUpdateTest, TransitionTimeOfEightOrMore) {
    struct Row { int32_t from; float time; uint8_t code; uint8_t number; };
    const Row rows[] = {{0, 7.9f, 0xF8, 3}, {0, 8.0f, 0x08, 3}, {0, 8.5f, 0x18, 3}, {2, 8.0f, 0x06, 4}, {2, 9.75f, 0x36, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.time);
        write_s32(c + Craft::mode, r.from);
        write_f32(c + D::deploy_time, r.time);
        write_f32(c + D::undeploy_time, r.time);
        write_u16(node + SceneNode::anim_phase, 0x80);
        request();
        frame(0.25f);
        EXPECT_EQ(read_u8(node + SceneNode::anim_code), r.code);
        EXPECT_EQ(read_u8(node + SceneNode::anim_state), r.number);
        EXPECT_EQ(read_u16(node + SceneNode::anim_phase), 0x380u);
    }
}

TEST_F(DeployingUpdateTest, HoveringAboveTheMarginNeverCompletes) {
    write_s32(c + Craft::mode, 1);
    write_f32(c + D::timer, 0.25f);
    struct Row { float y; int32_t want; float timer; };
    // margin 0.5 above the ground at 2
    g_ground = 2.0f;
    const Row rows[] = {{2.5f, 1, 0.25f}, {3.0f, 1, 0.25f}, {2.5f, 1, 0.25f}, {2.375f, 2, 0.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        write_f32(node + SceneNode::position + 4, r.y);
        frame(0.25f);
        EXPECT_EQ(state(), r.want);
        EXPECT_F32_BITS(read_f32(c + D::timer), r.timer);
    }
}

// A toggle while deploying waits for the end: one deployed frame, then undeploying.
TEST_F(DeployingUpdateTest, ToggleWhileDeployingGivesOneDeployedFrame) {
    write_s32(c + Craft::mode, 1);
    write_f32(c + D::timer, 0.5f);
    write_u8(node + SceneNode::anim_code, 0x28); // still running
    request();
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        frame(0.25f);
        seen.push_back(state());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 3}));
    EXPECT_EQ(read_s32(c + D::toggle), 0);
}

// A toggle once the animation has finished reverses the transition in the same frame.
TEST_F(DeployingUpdateTest, EarlyCompletionReversesAtOnce) {
    struct Row { int32_t from; uint8_t code; bool req; int32_t want; };
    const Row rows[] = {
        {1, 0x0A, true, 3},  // deploying, animation over: deployed, then undeploying
        {1, 0x0E, true, 3},
        {1, 0x28, true, 1},  // still animating: waits
        {3, 0x0A, true, 1},  // undeploying, animation over: mobile, then deploying
        {3, 0x0A, false, 3}, // without a toggle nothing completes early
        {1, 0x0A, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from * 100 + r.code);
        write_s32(c + Craft::mode, r.from);
        write_u32(c + D::toggle, 0);
        write_f32(c + D::timer, 5.0f);
        write_s32(c + D::at_rest, 1);
        write_u8(node + SceneNode::anim_code, r.code);
        if (r.req) request();
        frame(0.25f);
        EXPECT_EQ(state(), r.want);
    }
}

TEST_F(DeployingUpdateTest, WeaponsUsableOnlyWhileDeployed) {
    const uint32_t set = 0x80499000;
    for (uint32_t off = 0; off < WeaponSlotSet::size; off += 4) write_u32(set + off, 0);
    write_u32(set + WeaponSlotSet::fitted, 0x13);
    write_u32(c + GameObj::weapons, set);
    struct Row { int32_t from; bool req; float timer; uint32_t want; };
    const Row rows[] = {
        {0, false, 1.0f, 0}, {1, false, 1.0f, 0}, {1, false, 0.25f, 0x13}, // the frame it deploys
        {2, false, 1.0f, 0x13}, {2, true, 1.0f, 0},                         // the frame it leaves
        {3, false, 1.0f, 0}, {0, true, 1.0f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from);
        write_s32(c + Craft::mode, r.from);
        write_f32(c + D::timer, r.timer);
        write_u32(set + WeaponSlotSet::snapshot, 0xFF);
        if (r.req) request();
        frame(0.25f);
        EXPECT_EQ(read_u32(set + WeaponSlotSet::snapshot), r.want);
    }
}

// Landing: spring, friction, damping and righting, then the half steps.
TEST_F(DeployingUpdateTest, LandingStepIsBitExact) {
    write_vec3(gravity, 0.0f, -10.0f, 0.0f);
    write_f32(0x8011C6CC, 8.0f), write_f32(0x8011C6D0, -2.0f), write_f32(0x8011C6D4, 3.0f), write_f32(0x8011C6D8, 0.5f);
    write_f32(0x8011C6DC, 1.0f), write_f32(0x8011C6E4, 1.0f), write_f32(0x8011C6F0, 0.75f);
    write_f32(c + DrivenCraft::skid_brake, 0.5f);
    write_f32(c + DrivenCraft::damping, 2.0f);
    write_f32(c + DrivenCraft::stiffness, 4.0f);
    write_vec3(node + SceneNode::local, 1.0f, 0.25f, 0.0f);       // R0
    write_vec3(node + SceneNode::local + 0x18, 0.0f, 0.5f, 1.0f); // R2
    write_vec3(c + GameObj::velocity, 1.0f, -2.0f, 0.5f);
    write_vec3(c + Craft::spin, 0.5f, 1.0f, -0.25f);
    write_f32(c + DrivenCraft::airborne, 9.0f);
    write_s32(c + Craft::mode, 1);
    write_f32(c + D::timer, 5.0f);
    const float dt = 0.25f, hdt = 0.5f * dt;
    frame(dt);
    // reference
    const float d = 0.25f - 0.0f;
    const float s = (3.0f - 8.0f * 1.0f * d) + -2.0f * ((0.0f * 1.0f + 1.0f * -2.0f) + 0.0f * 0.5f);
    float F[3] = {0.0f, -10.0f + s, 0.0f};
    float u[3] = {1.0f + F[0] * dt, -2.0f + F[1] * dt, 0.5f + F[2] * dt};
    u[1] = u[1] * 0.5f;
    const float ul = std::sqrt((u[0] * u[0] + u[1] * u[1]) + u[2] * u[2]);
    const float k1 = 1.0f / dt, k2 = 0.5f * 1.0f / ul;
    const float kk = k1 < k2 ? k1 : k2;
    for (int i = 0; i < 3; ++i) F[i] = F[i] + u[i] * -kk;
    const float v0[3] = {1.0f, -2.0f, 0.5f}, p0[3] = {5.0f, 0.25f, 7.0f};
    for (int i = 0; i < 3; ++i) {
        const float v1 = v0[i] + F[i] * hdt;
        EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4 * i), p0[i] + v1 * dt) << i;
        EXPECT_F32_BITS(read_f32(c + GameObj::velocity + 4 * i), v1 + F[i] * hdt) << i;
        EXPECT_F32_BITS(read_f32(c + 0xBC + 4 * i), F[i]) << i;
    }
    const float w0[3] = {0.5f, 1.0f, -0.25f};
    float T[3] = {-0.5f * 2.0f, -1.0f * 2.0f, 0.25f * 2.0f};
    T[0] = T[0] - ((0.0f * 0.0f + 0.5f * 1.0f) + 1.0f * 0.0f) * 4.0f;
    T[2] = T[2] + ((1.0f * 0.0f + 0.25f * 1.0f) + 0.0f * 0.0f) * 4.0f;
    for (int i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(c + 0xC8 + 4 * i), T[i]) << i;
        EXPECT_F32_BITS(read_f32(c + Craft::spin + 4 * i), (w0[i] + T[i] * hdt) + T[i] * hdt) << i;
    }
    EXPECT_EQ(fakes.calls({"turn"}), std::vector<std::string>{call_text("turn", {node + SceneNode::local, node + SceneNode::local,
                                                                                  c + Craft::spin, f32_to_bits(dt)})});
    EXPECT_F32_BITS(read_f32(c + DrivenCraft::engine), 0.75f);
    EXPECT_F32_BITS(read_f32(c + DrivenCraft::airborne), 0.0f);
}

// Deployed: on the terrain, the root turns by r dt, its children back, the turret part with it.
TEST_F(DeployingUpdateTest, DeployedTurretTurn) {
    write_f32(0x8011C6F4, 1.0f);
    write_s32(c + Craft::mode, 2);
    write_vec3(c + GameObj::velocity, 1.0f, 2.0f, 3.0f);
    write_f32(c + GameObj::speed, 4.0f);
    write_vec3(c + 0xBC, 5.0f, 6.0f, 7.0f);
    write_f32(0x8011C704, 0.625f);
    const uint32_t child = part(20, 'q'), turret = part(21, 'Y');
    write_u32(node + SceneNode::first_child, child);
    write_u32(child + SceneNode::first_child, turret);
    write_u32(c + D::turret, turret);
    write_f32(c + D::turn_rate, 2.0f);
    write_f32(c + D::last_turn, 0.25f);
    write_f32(body + CraftBody::steering, -0.5f); // r = 1
    g_ground = 0.125f;
    frame(0.5f);
    EXPECT_EQ(state(), 2);
    EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4), 0.125f);
    EXPECT_F32_BITS(read_f32(c + D::last_turn), 1.0f);
    EXPECT_F32_BITS(read_f32(c + 0xCC), gmath::neg(0.0f) * 0.0f + (1.0f - 0.25f) * (1.0f / 0.5f));
    EXPECT_EQ(read_s32(c + D::at_rest), 0);
    const uint32_t Y = 0x80498000, Yi = 0x80498040;
    write_rot(rdram, Y, 0.5f);
    write_rot(rdram, Yi, -0.5f);
    for (uint32_t k = 0; k < 9; ++k) {
        EXPECT_EQ(read_f32(node + SceneNode::local + 4 * k), read_f32(Y + 4 * k)) << k;
        EXPECT_EQ(read_f32(child + SceneNode::local + 4 * k), read_f32(Yi + 4 * k)) << k;
        EXPECT_EQ(read_f32(turret + SceneNode::local + 4 * k), read_f32(Y + 4 * k)) << k;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(read_f32(c + GameObj::velocity + 4 * k), 0.0f);
        EXPECT_EQ(read_f32(c + 0xBC + 4 * k), 0.0f);
    }
    EXPECT_EQ(read_f32(c + GameObj::speed), 0.0f);
    EXPECT_F32_BITS(read_f32(c + DrivenCraft::engine), 0.625f);
}

// Barrels servo toward the asked elevation: e = -s R1.y + c R1.z, times dt and the rate.
TEST_F(DeployingUpdateTest, DeployedBarrelsServo) {
    write_f32(0x8011C6F4, 1.0f);
    write_f32(0x8011C6FC, 2.0f);
    write_f32(0x8011C700, 3.0f);
    write_s32(c + Craft::mode, 2);
    write_f32(body + CraftBody::pitch, 0.25f);
    const uint32_t b0 = part(40, 'X'), b1 = part(41, 'X');
    write_f32(b1 + SceneNode::local + 0x10, 0.5f);
    write_f32(b1 + SceneNode::local + 0x14, 0.75f);
    write_u32(c + D::barrels, b0);
    write_u32(c + D::barrels + 4, b1);
    write_s32(c + D::barrel_count, 2);
    frame(0.5f);
    EXPECT_EQ(fakes.calls({"sincos"}), std::vector<std::string>{"sincos " + std::to_string(0.5f)});
    const float e0 = gmath::neg(0.6f) * 1.0f + 0.8f * 0.0f;
    const float e1 = gmath::neg(0.6f) * 0.5f + 0.8f * 0.75f;
    EXPECT_F32_BITS(read_f32(b0 + SceneNode::local + 8), (e0 * 0.5f) * 3.0f);
    EXPECT_F32_BITS(read_f32(b1 + SceneNode::local + 8), 0.0f + ((e1 * 0.5f) * 3.0f) * 1.0f);
    EXPECT_EQ(read_s32(c + D::at_rest), 0);
}

// The three-angle rotation takes minus the half-stepped spin times dt.
TEST_F(DeployingUpdateTest, DeployedAttitudeRotation) {
    write_s32(c + Craft::mode, 2);
    write_f32(c + DrivenCraft::damping, 2.0f);
    write_vec3(c + Craft::spin, 0.5f, 1.0f, -0.25f);
    const float dt = 0.25f, hdt = 0.5f * dt;
    frame(dt);
    const float w[3] = {0.5f, 1.0f, -0.25f};
    float w1[3], T[3];
    for (int i = 0; i < 3; ++i) T[i] = gmath::neg(w[i]) * 2.0f, w1[i] = w[i] + T[i] * hdt;
    EXPECT_EQ(fakes.calls({"three"}), std::vector<std::string>{call_text("three", {f32_to_bits(gmath::neg(w1[0]) * dt),
                                                                                    f32_to_bits(gmath::neg(w1[1]) * dt),
                                                                                    f32_to_bits(gmath::neg(w1[2]) * dt)})});
    for (int i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(c + Craft::spin + 4 * i), w1[i] + T[i] * hdt) << i;
}

// Undeploying: the timer waits until the turret rate and the last barrel step are below the limit.
TEST_F(DeployingUpdateTest, UndeployTimerWaitsForRest) {
    write_f32(0x8011C708, 1.0f); // f = 1 / dt
    write_f32(0x8011C728, 1.0f);
    write_s32(c + Craft::mode, 3);
    write_s32(c + D::at_rest, 0);
    write_f32(c + D::timer, 0.5f);
    const uint32_t turret = part(21, 'Y'), barrel = part(22, 'X');
    write_u32(c + D::turret, turret);
    write_u32(c + D::barrels, barrel);
    write_s32(c + D::barrel_count, 1);
    write_f32(c + D::turn_rate, 1.0f);
    struct Row { float r2x, r2z, r1z; float t; int32_t rest; float timer; };
    const Row rows[] = {
        {0.5f, 1.0f, 0.0f, 1.0f, 0, 0.5f},         // 0.5 * 4 clamped to the rate
        {-0.5f, -1.0f, 0.0f, -1.0f, 0, 0.5f},      // facing back: full rate
        {0.001f, 1.0f, 0.5f, 0.004f, 0, 0.5f},     // turret nearly home, a barrel still moving
        {0.001f, 1.0f, 0.0f, 0.004f, 1, 0.5f},     // both below the limit: at rest, the timer from the next frame
        {0.5f, 1.0f, 0.5f, 0.004f, 1, 0.25f},      // at rest: the parts are left alone
    };
    int i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(i++);
        identity(turret + SceneNode::local);
        write_f32(turret + SceneNode::local + 0x18, r.r2x);
        write_f32(turret + SceneNode::local + 0x20, r.r2z);
        identity(barrel + SceneNode::local);
        write_f32(barrel + SceneNode::local + 0x14, r.r1z);
        write_u8(node + SceneNode::anim_code, 0);
        frame(0.25f);
        EXPECT_EQ(state(), 3);
        EXPECT_F32_BITS(read_f32(c + D::last_turn), r.t);
        EXPECT_EQ(read_s32(c + D::at_rest), r.rest);
        EXPECT_F32_BITS(read_f32(c + D::timer), r.timer);
    }
}

// A deployed craft with no parts starts the undeploy animation at the toggle and the timer runs at once.
TEST_F(DeployingUpdateTest, NoPartsUndeployAtOnce) {
    write_s32(c + Craft::mode, 2);
    write_s32(c + D::at_rest, 1);
    write_u16(node + SceneNode::anim_phase, 0x400);
    request();
    frame(0.25f);
    EXPECT_EQ(state(), 3);
    EXPECT_EQ(read_u8(node + SceneNode::anim_code), (1u << 4) | 6u);
    EXPECT_EQ(read_u8(node + SceneNode::anim_state), 4u);
    EXPECT_EQ(read_u16(node + SceneNode::anim_phase), 0u);
    EXPECT_F32_BITS(read_f32(c + D::timer), 0.5f);
    frame(0.25f);
    EXPECT_F32_BITS(read_f32(c + D::timer), 0.25f);
}

// Coming to rest in the undeploying state starts the undeploy animation.
TEST_F(DeployingUpdateTest, RestStartsTheUndeployAnimation) {
    write_s32(c + Craft::mode, 3);
    write_s32(c + D::at_rest, 0);
    write_f32(c + D::undeploy_time, 2.0f);
    write_u16(node + SceneNode::anim_phase, 0x100);
    frame(0.25f);
    EXPECT_EQ(read_s32(c + D::at_rest), 1);
    EXPECT_EQ(read_u8(node + SceneNode::anim_code), (4u << 4) | 6u);
    EXPECT_EQ(read_u8(node + SceneNode::anim_state), 4u);
    EXPECT_EQ(read_u16(node + SceneNode::anim_phase), 0x300u);
}

// A zero time step in the deployed and undeploying states changes no motion.
TEST_F(DeployingUpdateTest, ZeroStepChangesNoMotion) {
    write_f32(0x8011C6F4, 2.0f), write_f32(0x8011C708, 2.0f);
    write_f32(0x8011C6FC, 2.0f), write_f32(0x8011C700, 3.0f), write_f32(0x8011C728, 1.0f);
    write_f32(0x8011C71C, 60.0f);
    const uint32_t child = part(20, 'q'), turret = part(21, 'Y'), barrel = part(22, 'X');
    write_u32(node + SceneNode::first_child, child);
    write_u32(child + SceneNode::first_child, turret);
    write_u32(c + D::turret, turret);
    write_u32(c + D::barrels, barrel);
    write_s32(c + D::barrel_count, 1);
    write_f32(turret + SceneNode::local + 0x18, 0.5f);
    write_f32(barrel + SceneNode::local + 0x14, 0.5f);
    write_f32(body + CraftBody::steering, -0.5f);
    write_f32(body + CraftBody::pitch, 0.25f);
    write_vec3(c + Craft::spin, 0.5f, 1.0f, -0.25f);
    for (int32_t st : {2, 3}) {
        SCOPED_TRACE(st);
        write_s32(c + Craft::mode, st);
        write_s32(c + D::at_rest, 0);
        write_f32(c + D::last_turn, 0.25f);
        // deployed it is held still; undeploying it drifts
        write_vec3(c + GameObj::velocity, st == 2 ? 0.0f : 1.0f, 0.0f, st == 2 ? 0.0f : 0.5f);
        write_f32(node + SceneNode::position + 4, 0.0f);
        const auto xf = [&]() {
            std::vector<uint32_t> w;
            for (uint32_t n : {node, child, turret, barrel})
                for (uint32_t x : words(n + SceneNode::local, 12)) w.push_back(x);
            return w;
        };
        const std::vector<uint32_t> before = xf(), spin = words(c + Craft::spin, 3), vel = words(c + GameObj::velocity, 3);
        frame(0.0f);
        EXPECT_EQ(xf(), before);
        EXPECT_EQ(words(c + Craft::spin, 3), spin);
        EXPECT_EQ(words(c + GameObj::velocity, 3), vel);
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(read_f32(c + 0xC8 + 4 * k))) << k;
            EXPECT_TRUE(std::isfinite(read_f32(c + 0xBC + 4 * k))) << k;
        }
        EXPECT_EQ(read_s32(c + D::at_rest), 0);
        EXPECT_EQ(state(), st);
    }
    EXPECT_F32_BITS(read_f32(c + D::last_turn), 0.25f); // the undeploying frame decided nothing
}

TEST_F(DeployingUpdateTest, EngineSoundsWithinHearingAndTheTail) {
    write_s32(c + Craft::mode, 2);
    struct Row { float x; uint32_t flags; const char* want; };
    const Row rows[] = {{1.0f, 0, "engine"}, {20.0f, 0, "quiet"}, {1.0f, SceneNode::flag_destroyed, nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        write_vec3(c + GameObj::position, r.x, 0.0f, 0.0f);
        write_u32(node + SceneNode::flags, r.flags);
        fakes.clear_calls();
        frame(0.25f);
        std::vector<std::string> want;
        if (r.want && std::string(r.want) == "engine") want.push_back(call_text("engine", {c, f32_to_bits(0.25f)}));
        if (r.want && std::string(r.want) == "quiet") want.push_back(call_text("quiet", {c}));
        want.push_back(call_text("tail", {c, f32_to_bits(0.25f)}));
        EXPECT_EQ(fakes.calls({"engine", "quiet", "tail"}), want);
    }
}

} // namespace
} // namespace crafttest
