// Debris: the halved room in high resolution and with four players, bursts of
// at most 40 that draw their random numbers whether or not they fit, ageing
// out at 512, the single terrain contact per update, a buffer used before its
// reset, and the draw's frames, shared colour commands and left-edge clip.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effect_particle_draw.h"
#include "records/audio.h"
#include "records/effects.h"
#include "records/hud.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using particle_draw_test::DrawFixture;
using particle_draw_test::Frame;
using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t B = DebrisBuffer::at;
constexpr uint32_t pos = 0x80520000, vel = 0x80520010;

std::vector<uint32_t> g_randoms; // cycled
uint32_t g_random_calls = 0;
void fake_random(uint8_t*, CpuContext* c) {
    vesk::gc::set_reg(c, vesk::reg::v0, g_randoms.empty() ? 0 : g_randoms[g_random_calls % g_randoms.size()]);
    ++g_random_calls;
}

struct Contact {
    bool hit = false;
    float t = 0.0f;
    float n[3] = {0, 1, 0};
};
Contact g_contact;
uint32_t g_contact_calls = 0;
float g_contact_span = 0.0f;
void fake_contact(uint8_t* rdram, CpuContext* c) {
    ++g_contact_calls;
    const uint32_t span = vesk::gc::reg_u32(c, vesk::reg::a2), n = vesk::gc::reg_u32(c, vesk::reg::a3);
    g_contact_span = vesk::ld_f32(rdram, span);
    if (g_contact.hit) {
        vesk::st_f32(rdram, span, g_contact.t);
        for (int i = 0; i < 3; ++i) vesk::st_f32(rdram, n + 4 * i, g_contact.n[i]);
    }
    vesk::gc::set_reg(c, vesk::reg::v0, g_contact.hit ? 1 : 0);
}

void constants(uint8_t* rdram) {
    vesk::st_f32(rdram, 0x801186F0, 16.0f);   // age and velocity units per second
    vesk::st_f32(rdram, 0x801186F4, 2.0f);    // gravity
    vesk::st_f32(rdram, 0x801186F8, 0.0625f); // stored to world velocity
    vesk::st_f32(rdram, 0x801186FC, 0.5f);    // kept along the contact
    vesk::st_f32(rdram, 0x80118700, 100.0f);  // projection
    vesk::st_f32(rdram, 0x8011877C, 16.0f);   // world to stored velocity
    vesk::st_f32(rdram, 0x80118780, 1.0f);    // pieces per amount
    vesk::st_f32(rdram, 0x80118784, 2.0f);    // horizontal spread
    vesk::st_f32(rdram, 0x80118788, 32768.0f);
    vesk::st_f32(rdram, 0x8011878C, 4.0f);    // vertical spread
    vesk::st_f32(rdram, 0x80118790, 8.0f);    // lift
}

class Debris : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement random_{func_800572CC, fake_random}, contact_{ovl1_func_8012D140, fake_contact};

    void SetUp() override {
        g_randoms.clear(), g_random_calls = 0, g_contact = {}, g_contact_calls = 0;
        constants(rdram);
        write_u8(DisplayState::at + DisplayState::hires, 0);
        write_u8(Session::game_mode, 0);
        vesk::gc::call(rdram, &ctx, ovl1_func_80167D24, {B});
    }
    uint32_t slot(uint32_t i) { return B + DebrisBuffer::slots + DebrisParticle::size * i; }
    uint32_t live() { return (read_u32(B + DebrisBuffer::end) - slot(0)) / DebrisParticle::size; }
    void add(float vx, float vy, float vz, float x = 1.0f) {
        write_f32(pos, x), write_f32(pos + 4, 2.0f), write_f32(pos + 8, 3.0f);
        write_f32(vel, vx), write_f32(vel + 4, vy), write_f32(vel + 8, vz);
        vesk::gc::call(rdram, &ctx, ovl1_func_80167ACC, {B, pos, vel});
    }
    void burst(float amount, uint32_t a0 = 0) {
        write_f32(pos, 1.0f), write_f32(pos + 4, 2.0f), write_f32(pos + 8, 3.0f);
        write_f32(vel, 1.0f), write_f32(vel + 4, 2.0f), write_f32(vel + 8, 3.0f);
        vesk::gc::call(rdram, &ctx, ovl1_func_80167B8C, {a0, pos, vel, vesk::f32_to_bits(amount)});
    }
    void update(float dt) { vesk::gc::call(rdram, &ctx, ovl1_func_80167380, {B, vesk::f32_to_bits(dt)}); }
    int16_t s16(uint32_t a) { return static_cast<int16_t>(read_u16(a)); }
};

TEST_F(Debris, AddStoresPositionVelocityAndAge) {
    add(1.5f, -2.0f, 0.999f, 7.0f);
    ASSERT_EQ(live(), 1u);
    EXPECT_F32_BITS(read_f32(slot(0)), 7.0f);
    EXPECT_EQ(s16(slot(0) + DebrisParticle::velocity), 24);
    EXPECT_EQ(s16(slot(0) + DebrisParticle::velocity + 2), -32);
    EXPECT_EQ(s16(slot(0) + DebrisParticle::velocity + 4), 15); // 15.98 truncated
    EXPECT_EQ(s16(slot(0) + DebrisParticle::age), -128);
}

TEST_F(Debris, RoomIsHalvedInHighResolutionAndWithFourPlayers) {
    struct Case { uint8_t hires, mode; uint32_t room; };
    const Case cases[] = {{0, 0, 160}, {1, 0, 80}, {0, 4, 80}, {0, 3, 160}};
    for (const Case& c : cases) {
        SetUp();
        write_u8(DisplayState::at + DisplayState::hires, c.hires);
        write_u8(Session::game_mode, c.mode);
        write_u32(B + DebrisBuffer::end, slot(c.room - 1));
        add(0, 0, 0, 5.0f);
        EXPECT_EQ(live(), c.room);
        if (c.room < DebrisBuffer::capacity) write_u32(slot(c.room), 0x77777777); // past 160 lies the end pointer
        add(0, 0, 0, 6.0f);
        EXPECT_EQ(live(), c.room) << int(c.hires) << " " << int(c.mode);
        if (c.room < DebrisBuffer::capacity) { EXPECT_EQ(read_u32(slot(c.room)), 0x77777777u); }
    }
}

TEST_F(Debris, BurstOfAtMost40DrawsSixNumbersPerPiece) {
    g_randoms = {16384, 0, 8192, 0, 0, 16384};
    burst(45.0f, 0x1234); // a0 is not read: the singleton takes them
    EXPECT_EQ(live(), 40u);
    EXPECT_EQ(g_random_calls, 240u);
    // vx = (16384 * 2 / 32768 + 1) - 0 = 2, vy = ((1 + 2) - 0) + 8 = 11, vz = (0 + 3) - 1 = 2, in units of 1/16.
    EXPECT_EQ(s16(slot(39) + DebrisParticle::velocity), 32);
    EXPECT_EQ(s16(slot(39) + DebrisParticle::velocity + 2), 176);
    EXPECT_EQ(s16(slot(39) + DebrisParticle::velocity + 4), 32);
    // Nearly full: 10 fit, the numbers are drawn all the same.
    SetUp();
    write_u32(B + DebrisBuffer::end, slot(150));
    burst(45.0f);
    EXPECT_EQ(live(), 160u);
    EXPECT_EQ(g_random_calls, 240u);
    // Nothing for an amount under one piece.
    for (float a : {0.5f, 0.0f, -3.0f}) {
        SetUp();
        burst(a);
        EXPECT_EQ(live(), 0u);
        EXPECT_EQ(g_random_calls, 0u);
    }
}

TEST_F(Debris, AgeingOutRefillsFromTheEndInTheSamePass) {
    add(0, 0, 0, 10.0f), add(0, 0, 0, 20.0f), add(0, 0, 0, 30.0f);
    vesk::st_s16(rdram, slot(0) + DebrisParticle::age, 511);
    vesk::st_s16(rdram, slot(1) + DebrisParticle::age, 100);
    vesk::st_s16(rdram, slot(2) + DebrisParticle::age, 510);
    update(0.0625f); // age step 1: 511 goes, 510 stays at 511
    ASSERT_EQ(live(), 2u);
    EXPECT_F32_BITS(read_f32(slot(0)), 30.0f);
    EXPECT_EQ(s16(slot(0) + DebrisParticle::age), 511);
    EXPECT_EQ(s16(slot(1) + DebrisParticle::age), 101);
    EXPECT_EQ(g_contact_calls, 2u);
    update(0.0625f);
    EXPECT_EQ(live(), 1u);
    EXPECT_F32_BITS(read_f32(slot(0)), 20.0f);
}

TEST_F(Debris, FallsAndGlancesOffTheTerrainOncePerUpdate) {
    add(2.0f, -1.0f, 3.0f, 0.0f); // stored (32, -16, 48)
    write_f32(slot(0) + 4, 10.0f);
    const float dt = 1.0f;
    // Gravity step trunc(1 * 2 * 16) = 32 stored units.
    const int16_t vy = -16 - 32;
    float w[3] = {32 * 0.0625f, vy * 0.0625f, 48 * 0.0625f};
    g_contact = {true, 0.25f, {0.6f, 0.8f, 0.0f}};
    update(dt);
    EXPECT_EQ(g_contact_calls, 1u);
    EXPECT_F32_BITS(g_contact_span, dt);
    float p[3] = {0.0f + w[0] * 0.25f, 10.0f + w[1] * 0.25f, 3.0f + w[2] * 0.25f};
    const float dot = (w[1] * 0.8f + w[0] * 0.6f) + w[2] * 0.0f;
    const float n[3] = {0.6f, 0.8f, 0.0f};
    for (int i = 0; i < 3; ++i) w[i] = 0.5f * w[i] - dot * n[i];
    for (int i = 0; i < 3; ++i) p[i] = p[i] + w[i] * (dt - 0.25f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(slot(0) + 4 * i), p[i]) << i;
        EXPECT_EQ(s16(slot(0) + DebrisParticle::velocity + 2 * i), static_cast<int16_t>(static_cast<int32_t>(w[i] * 16.0f))) << i;
    }
    // No contact: the whole step along w, with gravity again.
    g_contact.hit = false;
    const int16_t s[3] = {s16(slot(0) + 12), static_cast<int16_t>(s16(slot(0) + 14) - 32), s16(slot(0) + 16)};
    update(dt);
    for (int i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(slot(0) + 4 * i), p[i] + (s[i] * 0.0625f) * dt) << i;
}

TEST_F(Debris, ABufferUsedBeforeItsResetCountsAsEmpty) {
    write_u32(0x80000000, 0x11111111);
    for (uint32_t stray : {0u, B + 0xCC0, B + 0x2A}) {
        write_u32(B + DebrisBuffer::end, stray);
        update(1.0f);
        EXPECT_EQ(live(), 0u);
        EXPECT_EQ(g_contact_calls, 0u);
        write_u32(B + DebrisBuffer::end, stray);
        add(0, 0, 0, 4.0f);
        EXPECT_EQ(live(), 1u);
        EXPECT_F32_BITS(read_f32(slot(0)), 4.0f);
    }
    EXPECT_EQ(read_u32(0x80000000), 0x11111111u);
}

// The draw.

class DebrisDraw : public DrawFixture {
protected:
    DebrisDraw() {
        constants(rdram);
        write_f32(view + ViewRecord::size_factor, 10.0f);
        for (uint32_t f = 0; f < 16; ++f) write_u32(0x801CA618 + 4 * f, 0x30000000u + f);
        write_u32(B + DebrisBuffer::end, B + DebrisBuffer::slots);
    }
    void piece(float x, float y, float z, int16_t age) {
        const uint32_t p = read_u32(B + DebrisBuffer::end);
        write_f32(p, x), write_f32(p + 4, y), write_f32(p + 8, z);
        vesk::st_s16(rdram, p + DebrisParticle::age, age);
        write_u32(B + DebrisBuffer::end, p + DebrisParticle::size);
    }
    void draw() { vesk::gc::call(rdram, &ctx, ovl1_func_8016765C, {B}); }
    static std::vector<Frame> with(std::initializer_list<std::vector<Frame>> parts) {
        std::vector<Frame> v{{0xDE000000u, 0x801CA5A0u}};
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        v.push_back({0xE3001A01u, 0u});
        return v;
    }
};

// At z = 50: q = 2, h = 20, v = 15: 80 by 60 quarter pixels around (240, 140); depth 2100.
constexpr uint32_t depth = 2100u << 16;

TEST_F(DebrisDraw, FramesFollowTheAgeAndShareColourCommands) {
    piece(20.0f, -10.0f, 50.0f, -128); // frame 0
    piece(20.0f, -10.0f, 50.0f, 10);   // frame 0 again: no colour command
    piece(20.0f, -10.0f, 0.5f, 100);   // culled: does not reset the colour
    piece(20.0f, -10.0f, 50.0f, 31);   // frame 0
    piece(20.0f, -10.0f, 50.0f, 320);  // frame 10
    draw();
    const auto r0 = DrawFixture::rect(160, 80, 320, 200, 0, 0, 409, 546);
    EXPECT_EQ(commands(), with({{{0xEE000000u, depth}, {0xFA000000u, 0x30000000u}}, r0, {{0xEE000000u, depth}}, r0,
                                {{0xEE000000u, depth}}, r0, {{0xEE000000u, depth}, {0xFA000000u, 0x3000000Au}},
                                DrawFixture::rect(160, 80, 320, 200, 1024, 1024, 409, 546)}));
}

TEST_F(DebrisDraw, TheLeftEdgeClips) {
    // cx = -220 + 200 = -20: ulx = -100 is written 0, s moves by -((-100 * 409) >> 7) = 320.
    piece(-110.0f, -10.0f, 50.0f, 100);
    draw();
    EXPECT_EQ(commands(), with({{{0xEE000000u, depth}, {0xFA000000u, 0x30000003u}},
                                {{0xE4000000u | 60u << 12 | 200u, 80u}, {0xE1000000u, (1536u + 320u) << 16}, {0xF1000000u, 409u << 16 | 546u}}}));
}

TEST_F(DebrisDraw, OffScreenAndBehindDrawNothing) {
    piece(20.0f, -10.0f, 1000.0f, 0); // at far
    piece(20.0f, -10.0f, 0.99f, 0);   // before near
    piece(170.0f, 0.0f, 50.0f, 0);    // |sx| - h = 320
    piece(0.0f, 108.0f, 50.0f, 0);    // |sy| - v = 201
    draw();
    EXPECT_EQ(commands(), with({}));
    write_u32(B + DebrisBuffer::end, 0); // before the reset
    write_u32(fr + FrameRecord::list_a_ptr, dl0);
    draw();
    EXPECT_EQ(commands(), with({}));
}

TEST_F(DebrisDraw, HighResolutionDoublesTheSize) {
    write_u8(DisplayState::at + DisplayState::shift_x, 1);
    piece(20.0f, -10.0f, 50.0f, 0); // h = 40, v = 30
    draw();
    EXPECT_EQ(commands(), with({{{0xEE000000u, depth}, {0xFA000000u, 0x30000000u}},
                                DrawFixture::rect(80, 20, 400, 260, 0, 0, 0x8000 / 160, 0x8000 / 120)}));
}

TEST_F(DebrisDraw, ConstructorAndReset) {
    write_u32(B + DebrisBuffer::end, 0x4444);
    ScopedFunctionReplacement base{ovl1_func_8016C4C0, [](uint8_t*, CpuContext*) {}};
    vesk::gc::call(rdram, &ctx, ovl1_func_80167A94, {0u});
    EXPECT_EQ(read_u32(B + UpdateItem::vtable), DebrisBuffer::vtable_address);
    EXPECT_EQ(read_u32(B + DebrisBuffer::end), 0x4444u);
    vesk::gc::call(rdram, &ctx, ovl1_func_80167D24, {B});
    EXPECT_EQ(read_u32(B + DebrisBuffer::end), B + 0x28);
}

} // namespace
