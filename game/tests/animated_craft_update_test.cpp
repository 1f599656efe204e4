#include "object_fixture.h"

#include <cmath>

namespace objtest {
namespace {

using vesk::f32_to_bits;

constexpr uint32_t body = 0x80448000;
constexpr uint32_t player_obj = 0x801CABF4;

float g_ground = 0.0f;
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    st_f32(rdram, arg(ctx, 2), g_ground);
    st_f32(rdram, arg(ctx, 3), 0.0f);
    st_f32(rdram, arg(ctx, 3) + 4, 1.0f);
    st_f32(rdram, arg(ctx, 3) + 8, 0.0f);
}

class UpdateTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_ground = -100.0f;
        fakes.replace(ovl1_func_8012E2DC, fake_terrain);
        fakes.record(ovl1_func_80127B4C, "focus", 0, 0x80281400);
        fakes.record(ovl1_func_801262A0, "camera", 2);
        fakes.record(ovl1_func_8015B878, "flash", 1);
        fakes.record(ovl1_func_801AF48C, "sound", 4, 1);
        fakes.record(ovl1_func_801226D4, "turn", 4);
        fakes.record(ovl1_func_80131BC4, "event", 5);
        fakes.record(ovl1_func_801857EC, "cells", 2);
        fakes.record(func_8003190C, "centre", 3);
        fakes.record(ovl1_func_801AB65C, "drop_weapon", 1);
        vt = logging_vtable(1);
        cls = make_class(1, 0x1D, 4);
        const Walker wk = walker(2, cls, vt, body, 0x1C0);
        node = wk.node;
        o = wk.object;
        for (uint32_t i = 0; i < 39; ++i) write_f32(o + 0x1C0 + 4 * i, 0.0f);
        write_u32(o + GameObj::hp, 10);
        write_f32(node + 0x40, 5.0f);
        // gravity and the constants the free regime reads
        write_f32(0x80110150 + 4, -10.0f);
        write_f32(0x80118EF0, -3.0f);
        write_f32(0x80118EF4, 1.0f), write_f32(0x80118EF8, 60.0f);
        write_f32(0x80118F58, 0.5f);
        write_f32(0x80118F50, -2.0f), write_f32(0x80118F54, 2.0f);
        write_f32(0x80118F0C, 1.0f), write_f32(0x80118F10, 2.0f);
        write_f32(0x80118F60, 1.0f), write_f32(0x80118F64, 7.0f), write_f32(0x80118F68, 9.0f);
    }
    void update(float dt) { run(ovl1_func_801712E0, {o, f32_to_bits(dt)}); }
    uint32_t vt = 0, cls = 0, node = 0, o = 0;
};

TEST_F(UpdateTest, DeadPathDropsWeaponsAndHandsOver) {
    const uint32_t set = 0x8044A000;
    for (uint32_t k = 0; k < WeaponSlotSet::size; k += 4) write_u32(set + k, 0);
    write_u32(set + WeaponSlotSet::weapons + 0, 0x8044B000);
    write_u32(set + WeaponSlotSet::weapons + 8, 0x8044C000); // not fitted: kept
    write_u32(set + WeaponSlotSet::fitted, 0x1 | 0x2);       // slot 1 fitted without a weapon
    struct Case {
        int32_t hp;
        uint32_t flags, controller;
        const char* slot;
    } cases[] = {{0, 0x200, 1, "v4"}, {-1, 0x200, 1, "v32"}, {5, 0, 0, "v4"}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u32(o + GameObj::weapons, c.hp == 0 ? set : 0);
        write_u32(node + SceneNode::flags, c.flags);
        write_u32(o + GameObj::controller, c.controller);
        write_u32(o + GameObj::hp, static_cast<uint32_t>(c.hp));
        write_u32(player_obj, o);
        write_u32(0x801FB634, 9);
        update(0.1f);
        std::vector<std::string> want;
        if (c.hp == 0) want.push_back(call_text("drop_weapon", {0x8044B000}));
        want.push_back(call_text("camera", {entry_at(2), 4}));
        want.push_back(std::string(c.slot) + " " + call_text("", {o}).substr(1));
        std::vector<std::string> got = fakes.calls();
        if (!got.empty()) got.back() = heads({got.back()})[0];
        EXPECT_EQ(got, want) << c.hp;
        EXPECT_EQ(read_u32(0x801FB634), 0u);
        EXPECT_EQ(read_u32(o + GameObj::weapons), 0u);
    }
    EXPECT_EQ(read_u32(set + WeaponSlotSet::fitted), 0x2u);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::weapons), 0u);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::weapons + 8), 0x8044C000u);
    EXPECT_EQ(heap().freed.back(), set);
}

TEST_F(UpdateTest, FreeRegimeStepIsBitExact) {
    write_f32(o + GameObj::vx, 1.0f);
    write_f32(o + GameObj::vy, 2.0f);
    write_f32(node + 0x3C, 3.0f);
    write_f32(body + 0xC4, 0.5f); // turn input
    for (uint32_t i = 0; i < 13; ++i) write_f32(o + 0x228 + 4 * i, static_cast<float>(i) * 0.25f);
    const float dt = 0.1f;
    update(dt);
    const float h = 0.5f * dt;
    // yaw: tau = m * (w10 - w9) + w9, torque.y = clamp(t - omega.y / tau) * w11
    const float w9 = 9 * 0.25f, w10 = 10 * 0.25f, w11 = 11 * 0.25f;
    const float tau = 0.0f * (w10 - w9) + w9;
    const float ty = (0.5f - 0.0f / tau) * w11;
    EXPECT_F32_BITS(read_f32(o + 0xCC), ty);
    EXPECT_F32_BITS(read_f32(o + 0xB4), (0.0f + ty * h) + ty * h);
    const float vy1 = 2.0f + -10.0f * h;
    const float py = 5.0f + vy1 * dt;
    const float vy = vy1 + -10.0f * h;
    EXPECT_F32_BITS(read_f32(node + 0x40), py);
    EXPECT_F32_BITS(read_f32(o + GameObj::vy), vy);
    EXPECT_F32_BITS(read_f32(node + 0x3C), 3.0f + 1.0f * dt);
    EXPECT_F32_BITS(read_f32(o + GameObj::speed), std::sqrt((1.0f * 1.0f + vy * vy) + 0.0f));
    EXPECT_F32_BITS(read_f32(o + GameObj::speed_derived), 7.0f);
    EXPECT_EQ(read_u32(body + 0x104), 0u); // still above the falling threshold
    const std::vector<std::string> tail = fakes.calls({"cells", "centre", "v41"});
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail[0], call_text("cells", {o, f32_to_bits(dt)}));
    EXPECT_EQ(tail[2], call_text("v41", {o, f32_to_bits(dt)}));
}

TEST_F(UpdateTest, ZeroStepMovesNothingButContactStillHolds) {
    write_f32(o + GameObj::vx, 1.0f);
    write_f32(o + GameObj::vy, -2.0f);
    g_ground = 5.0f; // exactly at the ground
    update(0.0f);
    EXPECT_F32_BITS(read_f32(node + 0x3C), 0.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::vx), 1.0f);
    EXPECT_EQ(read_u32(body + 0x104), 0x80u); // landed
    EXPECT_F32_BITS(read_f32(o + GameObj::vy), 0.0f); // along the normal taken out
    EXPECT_F32_BITS(read_f32(node + 0x40), 5.0f);
}

TEST_F(UpdateTest, GroundFreeFallingLanding) {
    write_u32(body + 0x104, 0x80);
    g_ground = 4.0f; // below: leaves the ground
    update(0.1f);
    EXPECT_EQ(read_u32(body + 0x104), 0u);
    write_f32(o + GameObj::vy, -5.0f); // sinking fast: falling
    update(0.1f);
    EXPECT_EQ(read_u32(body + 0x104), 0x4u);
    g_ground = 10.0f; // landing
    update(0.1f);
    EXPECT_EQ(read_u32(body + 0x104), 0x80u);
    EXPECT_F32_BITS(read_f32(node + 0x40), 10.0f);
}

TEST_F(UpdateTest, ModeCycle) {
    const uint32_t set = 0x8044A000, w = 0x8044B000, wcls = 0x8044B100;
    for (uint32_t k = 0; k < WeaponSlotSet::size; k += 4) write_u32(set + k, 0);
    write_u32(set + WeaponSlotSet::weapons, w);
    write_u32(w, wcls);
    write_f32(0x80118F08, 1.0f);
    write_f32(cls + 0x1BC, 0.5f);
    g_ground = 5.0f;
    struct Case {
        const char* what;
        int32_t phase;
        bool k63, contact;
        uint8_t shown;
        float speed, vx, vz;
        uint8_t code, variant;
        int32_t phase_after;
    } cases[] = {
        {"0 airborne", 0, false, false, 0, 0, 0, 0, 0, 6, 0},
        {"0 weapon", 0, true, true, 0, 0, 0, 0, 0x26, 0, 1},
        {"0 resting", 0, false, true, 0, 1.0f, 0, 0, 0, 2, 0},
        {"0 forward", 0, false, true, 0, 2.0f, 0, 3.0f, 4, 4, 0},
        {"0 back", 0, false, true, 0, 2.0f, 0, -3.0f, 5, 4, 0},
        {"0 sideways", 0, false, true, 0, 2.0f, 3.0f, 0, 4, 7, 0},
        {"1 showing", 1, false, true, 4, 0, 0, 0, 0x26, 0, 1},
        // The shown code is the low nibble (AND 0xE); the high nibble is its rate.
        {"1 code 6 at rate 3", 1, false, true, 0x36, 0, 0, 0, 0x26, 0, 1},
        {"1 code 6 at rate 2", 1, false, true, 0x26, 0, 0, 0, 0x26, 0, 1},
        {"1 done: code 10 at rate 3", 1, false, true, 0x3A, 0, 0, 0, 0, 3, 2},
        {"1 done: code 1", 1, false, true, 0x21, 0, 0, 0, 0, 3, 2},
        {"2 weapon", 2, true, true, 0, 0, 0, 0, 0, 3, 2},
        {"2 no weapon", 2, false, true, 0, 0, 0, 0, 0x26, 1, 3},
        {"3 showing", 3, false, true, 9, 0, 0, 0, 0x26, 1, 3},
        {"3 done", 3, false, true, 10, 0, 0, 0, 0, 2, 0},
        {"3 code 4 at rate 2", 3, false, true, 0x24, 0, 0, 0, 0x26, 1, 3},
        {"3 done: code 12 at rate 2", 3, false, true, 0x2C, 0, 0, 0, 0, 2, 0},
        {"5 other", 5, false, true, 7, 0, 0, 0, 7, 6, 5},
    };
    for (const Case& c : cases) {
        o = place(2, 12, node, cls, vt);
        write_u32(o + GameObj::controller, 1);
        write_u32(o + 0x1A8, body);
        write_u32(o + GameObj::weapons, set);
        write_u32(set + WeaponSlotSet::fitted, 1);
        write_u32(set + WeaponSlotSet::announced, 1);
        write_u8(wcls + 4, c.k63 ? 63 : 12);
        write_u32(o + 0x1A0, static_cast<uint32_t>(c.phase));
        write_u32(body + 0x104, c.contact ? 0x80u : 0u);
        write_u8(node + SceneNode::anim_code, c.shown);
        write_u8(node + SceneNode::anim_state, 6);
        write_f32(o + GameObj::speed, c.speed);
        write_f32(o + GameObj::vx, c.vx), write_f32(o + GameObj::vy, 0), write_f32(o + GameObj::vz, c.vz);
        for (uint32_t r = 0; r < 9; ++r) write_f32(node + 0x18 + 4 * r, r % 4 == 0 ? 1.0f : 0.0f);
        write_f32(node + 0x40, c.contact ? 5.0f : 6.0f);
        g_ground = c.contact ? 5.0f : 4.0f;
        update(0.0f);
        const float k = c.phase == 0 && (c.variant == 4 || c.variant == 7) ? 0.5f * 3.0f : 0.0f;
        const int32_t packed = c.code + 16 * static_cast<int32_t>((1.0f + k) * 2.0f);
        EXPECT_EQ(read_u8(node + SceneNode::anim_code), static_cast<uint8_t>(packed)) << c.what;
        EXPECT_EQ(read_u8(node + SceneNode::anim_state), c.variant) << c.what;
        EXPECT_EQ(static_cast<int32_t>(read_u32(o + 0x1A0)), c.phase_after) << c.what;
    }
}

TEST_F(UpdateTest, CameraModeThreeKeepsTheCycleStill) {
    const uint32_t set = 0x8044A000, w = 0x8044B000, wcls = 0x8044B100;
    for (uint32_t k = 0; k < WeaponSlotSet::size; k += 4) write_u32(set + k, 0);
    write_u32(set + WeaponSlotSet::weapons, w);
    write_u32(set + WeaponSlotSet::fitted, 1);
    write_u32(set + WeaponSlotSet::announced, 1);
    write_u32(w, wcls);
    write_u8(wcls + 4, 63);
    write_u32(o + GameObj::weapons, set);
    write_u32(body + 0x104, 0x80);
    g_ground = 5.0f;
    write_u32(0x801BD140, 3);
    write_u32(player_obj, o);
    update(0.0f);
    EXPECT_EQ(read_u32(o + 0x1A0), 0u);
    EXPECT_TRUE(fakes.calls({"camera", "flash"}).empty());
    // another camera mode: the weapon starts the cycle and the player's camera switches
    write_u32(0x801BD140, 1);
    write_f32(0x801DFA14, 1.5f), write_f32(0x801DFA1C, 2.5f);
    update(0.0f);
    EXPECT_EQ(read_u32(o + 0x1A0), 1u);
    EXPECT_EQ(fakes.calls({"camera", "flash"}),
              (std::vector<std::string>{call_text("camera", {0x80281400, 0}), call_text("flash", {0x801BFAE0})}));
    EXPECT_F32_BITS(read_f32(0x801BD128), 1.5f);
    EXPECT_F32_BITS(read_f32(0x8027D0C0), -2.5f);
}

TEST_F(UpdateTest, AnimationSumAndStepSounds) {
    write_u32(body + 0x104, 0x80);
    g_ground = 5.0f;
    write_f32(0x80118F08, 1.0f);
    write_f32(cls + 0x1BC, 4.0f);
    write_f32(o + GameObj::speed, 2.0f);
    write_f32(o + GameObj::vx, 3.0f); // sideways: k = 12, (1 + 12) * 2 = 26 -> 4 + 416 >= 256
    for (uint32_t r = 0; r < 9; ++r) write_f32(node + 0x18 + 4 * r, r % 4 == 0 ? 1.0f : 0.0f);
    write_u32(node + SceneNode::flags, SceneNode::flag_player);
    write_u32(o + 0x1B8, 0);
    st_s16(rdram, node + SceneNode::anim_phase, 0x200);
    update(0.0f);
    EXPECT_EQ(read_u8(node + SceneNode::anim_code), 0xF4u);
    EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{call_text("sound", {o, 0x67, 0, 0xFFFFFFF1})});
    EXPECT_EQ(read_u32(o + 0x1B8), 1u);
    // the same half again: no sound; back below 0x200: the other crossing
    fakes.clear_calls();
    write_f32(o + GameObj::vx, 3.0f);
    update(0.0f);
    st_s16(rdram, node + SceneNode::anim_phase, 0x1FF);
    write_f32(o + GameObj::vx, 3.0f);
    write_u32(node + SceneNode::flags, 0);
    update(0.0f);
    EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{call_text("sound", {o, 0x67, 0, 85})});
    // no lateral speed: no step sound
    fakes.clear_calls();
    st_s16(rdram, node + SceneNode::anim_phase, 0x300);
    write_f32(o + GameObj::vx, 0.0f);
    write_f32(o + GameObj::vz, 3.0f);
    update(0.0f);
    EXPECT_TRUE(fakes.calls({"sound"}).empty());
}

TEST_F(UpdateTest, WithoutABodyNothingMoves) {
    write_u32(o + 0x1A8, 0);
    write_f32(o + GameObj::vx, 1.0f);
    update(0.1f);
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_F32_BITS(read_f32(node + 0x3C), 0.0f);
    run(ovl1_func_80172BF0, {o});
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(UpdateTest, GroundRegimeStepIsBitExact) {
    const float w[13] = {0.5f, 2.0f, 0.25f, 0.75f, 1.5f, 6.0f, 3.0f, 4.0f, 100.0f, 0.5f, 0.25f, 2.0f, 0.0f};
    for (uint32_t i = 0; i < 13; ++i) write_f32(o + 0x1F4 + 4 * i, w[i]); // block 2: phase 0 on the ground
    write_f32(0x80118F1C, 1.5f);                                          // its aim gain
    write_f32(0x80118F28, -10.0f), write_f32(0x80118F2C, 10.0f);
    write_f32(0x80118F04, 100.0f);
    write_f32(0x80118F08, 1000.0f); // resting animation
    write_u32(body + 0x104, 0x80);
    const float t = 0.2f, a = 0.3f, s = 0.4f, f = 0.5f;
    write_f32(body + 0xC4, t), write_f32(body + 0xC8, a), write_f32(body + 0xCC, s), write_f32(body + 0xD0, f);
    const float om0[3] = {0.1f, 0.2f, 0.3f};
    for (uint32_t i = 0; i < 3; ++i) write_f32(o + 0xB0 + 4 * i, om0[i]);
    write_f32(o + GameObj::vx, 1.0f), write_f32(o + GameObj::vz, 2.0f);
    g_ground = 5.0f;
    const float dt = 0.1f;
    update(dt);

    // The same steps in the same single-precision order.
    const float r = 1.0f / dt;
    const float m0 = s * s + f * f;
    const float m = m0 < 100.0f ? m0 : 100.0f;
    float tx = -w[0] * om0[0], tz = -w[0] * om0[2];
    tx = tx - w[1] * 0.0f;
    tz = tz + w[1] * 0.0f;
    tx = tx + (a * w[2] * w[1] * 1.5f - w[1] * w[3] * f);
    tz = tz + w[1] * w[4] * s;
    const float tau = m * (w[10] - w[9]) + w[9];
    float ty = t - om0[1] / tau;
    ty = (ty < -10.0f ? -10.0f : (ty > 10.0f ? 10.0f : ty)) * w[11];
    const float fs = f * w[5], ss = s * w[7];
    float tv[3] = {0.0f * fs + 1.0f * ss, 0.0f * fs + 0.0f * ss, 1.0f * fs + 0.0f * ss};
    const float tn = (tv[0] * 0.0f + tv[1] * 1.0f) + tv[2] * 0.0f;
    tv[0] = tv[0] - 0.0f * tn, tv[1] = tv[1] - 1.0f * tn, tv[2] = tv[2] - 0.0f * tn;
    const float v0[3] = {1.0f, 0.0f, 2.0f};
    const float acc[3] = {(tv[0] - v0[0]) * r, (tv[1] - v0[1]) * r, (tv[2] - v0[2]) * r};
    const float force[3] = {0.0f + acc[0], -10.0f + acc[1], 0.0f + acc[2]};
    EXPECT_F32_BITS(read_f32(o + 0xC8), tx);
    EXPECT_F32_BITS(read_f32(o + 0xCC), ty);
    EXPECT_F32_BITS(read_f32(o + 0xD0), tz);
    EXPECT_F32_BITS(read_f32(o + 0xBC), force[0]);
    EXPECT_F32_BITS(read_f32(o + 0xC4), force[2]);
    const float h = 0.5f * dt;
    const float tq[3] = {tx, ty, tz};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(o + 0xB0 + 4 * i), (om0[i] + tq[i] * h) + tq[i] * h) << i;
    const float vx1 = v0[0] + force[0] * h, vz1 = v0[2] + force[2] * h;
    EXPECT_F32_BITS(read_f32(node + 0x3C), 0.0f + vx1 * dt);
    EXPECT_F32_BITS(read_f32(node + 0x44), 0.0f + vz1 * dt);
    EXPECT_F32_BITS(read_f32(o + GameObj::vx), vx1 + force[0] * h);
    EXPECT_F32_BITS(read_f32(o + GameObj::vz), vz1 + force[2] * h);
    EXPECT_F32_BITS(read_f32(node + 0x40), 5.0f);
    EXPECT_EQ(fakes.calls({"event"}).size(), 1u);
}

} // namespace
} // namespace objtest
