// Particle buffer: adds up to the last slot, ageing and moving (kind 14's
// shrinking horizontal step), removal by refilling from the end, the stored
// velocity units, a buffer used before its reset; and its draw: frames and
// colours by age, one colour command per run, the left-edge clip, the kind-14
// circle, culling.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effect_particle_draw.h"
#include "records/effects.h"
#include "records/hud.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using particle_draw_test::DrawFixture;
using particle_draw_test::Frame;
using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t B = ParticleBuffer::at;
constexpr uint32_t pos = 0x80520000, vel = 0x80520010;

std::vector<std::string> g_log;
void log_base(uint8_t*, CpuContext* c) { g_log.push_back("base " + std::to_string(vesk::gc::reg_u32(c, vesk::reg::a0))); }
void log_free(uint8_t*, CpuContext* c) { g_log.push_back("free " + std::to_string(vesk::gc::reg_u32(c, vesk::reg::a0))); }

class Particles : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement base_{ovl1_func_8016C4C0, log_base}, free_{func_8003C380, log_free};

    void SetUp() override {
        g_log.clear();
        write_f32(0x801186E0, 1.0f);
        write_f32(0x801186E4, 100.0f);
        call_on(ovl1_func_80167338, {B});
    }
    void call_on(TranslatedFunction f, std::initializer_list<vesk::gc::Arg> args) { vesk::gc::call(rdram, &ctx, f, args); }
    void add(uint32_t kind, uint32_t size, float vx, float vy, float vz, float x = 1.0f, float y = 2.0f, float z = 3.0f) {
        write_f32(pos, x), write_f32(pos + 4, y), write_f32(pos + 8, z);
        write_f32(vel, vx), write_f32(vel + 4, vy), write_f32(vel + 8, vz);
        call_on(ovl1_func_80167274, {B, kind, size, pos, vel});
    }
    void update(float dt) { call_on(ovl1_func_80167158, {B, vesk::f32_to_bits(dt)}); }
    uint32_t live() { return (read_u32(B + ParticleBuffer::end) - (B + ParticleBuffer::slots)) / Particle::size; }
    uint32_t slot(uint32_t i) { return B + ParticleBuffer::slots + Particle::size * i; }
    int16_t velocity(uint32_t i, uint32_t axis) { return static_cast<int16_t>(read_u16(slot(i) + Particle::velocity + 2 * axis)); }
};

TEST_F(Particles, AddStoresTheParticle) {
    add(0x107, 0x214, 1.5f, -2.25f, 3.0f, 7.0f, 8.0f, 9.0f);
    ASSERT_EQ(live(), 1u);
    EXPECT_F32_BITS(read_f32(slot(0)), 7.0f);
    EXPECT_F32_BITS(read_f32(slot(0) + 8), 9.0f);
    EXPECT_EQ(velocity(0, 0), 150);
    EXPECT_EQ(velocity(0, 1), -225);
    EXPECT_EQ(velocity(0, 2), 300);
    EXPECT_EQ(read_u8(slot(0) + Particle::life), 31);
    EXPECT_EQ(read_u8(slot(0) + Particle::kind), 7);      // low byte of a1
    EXPECT_EQ(read_u8(slot(0) + Particle::size_byte), 0x14); // low byte of a2
}

TEST_F(Particles, VelocitiesKeepTheLow16BitsOfTheTruncatedProduct) {
    struct Case { float v; int16_t stored; };
    // 400.7 * 100 = 40070 (wraps to 40070 - 65536); -1.999 * 100 truncates toward zero; out of range gives INT_MIN's low half.
    const Case cases[] = {{400.7f, static_cast<int16_t>(40070 - 65536)}, {-1.999f, -199}, {0.004f, 0}, {3.0e9f, 0}, {-700.0f, -4464}};
    for (const Case& c : cases) {
        SetUp();
        add(1, 1, c.v, 0.0f, 0.0f);
        EXPECT_EQ(velocity(0, 0), c.stored) << c.v;
    }
}

TEST_F(Particles, The512thAddFillsTheLastSlotAndThe513thWritesNothing) {
    write_u32(B + ParticleBuffer::end, slot(511));
    write_u32(B + ParticleBuffer::size, 0x5A5A5A5A); // whatever follows the record
    add(3, 4, 1.0f, 1.0f, 1.0f, 5.0f, 6.0f, 7.0f);
    EXPECT_EQ(read_u32(B + ParticleBuffer::end), B + 0x3028);
    EXPECT_F32_BITS(read_f32(slot(511)), 5.0f);
    add(3, 4, 1.0f, 1.0f, 1.0f, 8.0f, 8.0f, 8.0f);
    EXPECT_EQ(read_u32(B + ParticleBuffer::end), B + 0x3028);
    EXPECT_F32_BITS(read_f32(slot(511)), 5.0f);
    EXPECT_EQ(read_u32(B + ParticleBuffer::size), 0x5A5A5A5Au);
}

TEST_F(Particles, Kind14MovesByItsLifeLeftHorizontallyAndSteadilyVertically) {
    add(14, 20, 1.5f, -2.25f, 3.0f, 1.0f, 2.0f, 3.0f);
    add(1, 20, 1.5f, -2.25f, 3.0f, 1.0f, 2.0f, 3.0f);
    const float dt = 0.3f, k = dt * 1.0f;
    float x14 = 1.0f, z14 = 3.0f, x1 = 1.0f, y = 2.0f;
    for (int life = 30; life >= 0; --life) {
        update(dt);
        const float h = k * static_cast<float>(life);
        x14 = x14 + 150.0f * h, z14 = z14 + 300.0f * h;
        x1 = x1 + 150.0f * k, y = y + -225.0f * k;
        ASSERT_EQ(live(), 2u);
        EXPECT_F32_BITS(read_f32(slot(0)), x14) << life;
        EXPECT_F32_BITS(read_f32(slot(0) + 8), z14) << life;
        EXPECT_F32_BITS(read_f32(slot(0) + 4), y) << life;
        EXPECT_F32_BITS(read_f32(slot(1)), x1) << life;
        EXPECT_F32_BITS(read_f32(slot(1) + 4), y) << life;
    }
    EXPECT_EQ(read_u8(slot(0) + Particle::life), 0);
    update(dt); // the 32nd update removes both
    EXPECT_EQ(live(), 0u);
}

TEST_F(Particles, ARemovalRefillsTheHoleFromTheEndAndAgesTheMovedOne) {
    add(1, 1, 0.0f, 1.0f, 0.0f, 10.0f); // A, expires
    add(1, 1, 0.0f, 1.0f, 0.0f, 20.0f); // B, lives
    add(1, 1, 0.0f, 1.0f, 0.0f, 30.0f); // C, expires
    write_u8(slot(0) + Particle::life, 0);
    write_u8(slot(1) + Particle::life, 3);
    write_u8(slot(2) + Particle::life, 0);
    write_u32(slot(2) + 0x14, 0xC0FFEE00); // the three loose bytes travel along
    update(0.5f);
    // A's hole takes C, which expires too; then it takes B, which is aged and moved.
    ASSERT_EQ(live(), 1u);
    EXPECT_F32_BITS(read_f32(slot(0)), 20.0f);
    EXPECT_EQ(read_u8(slot(0) + Particle::life), 2);
    EXPECT_F32_BITS(read_f32(slot(0) + 4), 2.0f + 100.0f * 0.5f);
    // The last particle expiring is copied onto itself and the walk ends.
    update(0.5f), update(0.5f);
    EXPECT_EQ(live(), 1u);
    update(0.5f);
    EXPECT_EQ(live(), 0u);
}

TEST_F(Particles, ABufferUsedBeforeItsResetCountsAsEmpty) {
    for (uint32_t stray : {0u, B + 0x3040, B + 0x29, B + 0x10}) {
        write_u32(B + ParticleBuffer::end, stray);
        write_u32(0x80000000, 0x11111111);
        update(0.5f);
        EXPECT_EQ(read_u32(B + ParticleBuffer::end), B + ParticleBuffer::slots) << stray;
        write_u32(B + ParticleBuffer::end, stray);
        add(2, 3, 1.0f, 1.0f, 1.0f, 4.0f);
        EXPECT_EQ(read_u32(B + ParticleBuffer::end), slot(1)) << stray;
        EXPECT_F32_BITS(read_f32(slot(0)), 4.0f);
        EXPECT_EQ(read_u32(0x80000000), 0x11111111u);
    }
}

TEST_F(Particles, ConstructorsAndDestructor) {
    write_u32(B + ParticleBuffer::end, 0x1234);
    call_on(ovl1_func_80167104, {});
    EXPECT_EQ(g_log, (std::vector<std::string>{"base " + std::to_string(B)}));
    EXPECT_EQ(read_u32(B + UpdateItem::vtable), ParticleBuffer::vtable_address);
    EXPECT_EQ(read_u32(B + ParticleBuffer::end), 0x1234u); // left for the reset
    constexpr uint32_t other = 0x80530000;
    call_on(ovl1_func_80167344, {other});
    EXPECT_EQ(result_u32(), other);
    EXPECT_EQ(read_u32(other + UpdateItem::vtable), ParticleBuffer::vtable_address);
    g_log.clear();
    write_u32(other + UpdateItem::vtable, 0);
    call_on(ovl1_func_80167308, {other, 2});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(read_u32(other + UpdateItem::vtable), ParticleBuffer::vtable_address);
    call_on(ovl1_func_80167308, {other, 3});
    EXPECT_EQ(g_log, (std::vector<std::string>{"free " + std::to_string(other)}));
    write_u32(B + UpdateItem::vtable, 0);
    call_on(ovl1_func_8016713C, {});
    EXPECT_EQ(read_u32(B + UpdateItem::vtable), ParticleBuffer::vtable_address);
}

// The draw.

std::vector<float> g_remainder_args;
void fake_remainder(uint8_t*, CpuContext* c) {
    g_remainder_args.push_back(vesk::get_f32(c, 12));
    g_remainder_args.push_back(vesk::get_f32(c, 14));
    vesk::set_f32(c, 0, 0.125f);
}
void fake_cos(uint8_t*, CpuContext* c) { vesk::set_f32(c, 0, vesk::get_f32(c, 12) == 0.125f ? 0.5f : -99.0f); }
void fake_sin(uint8_t*, CpuContext* c) { vesk::set_f32(c, 0, vesk::get_f32(c, 12) == 0.125f ? 0.25f : -99.0f); }

class ParticleDraw : public DrawFixture {
protected:
    static constexpr uint32_t colours = 0x80530000;
    ScopedFunctionReplacement rem_{func_80057320, fake_remainder}, cos_{func_8002CDF4, fake_cos}, sin_{func_8002C7E0, fake_sin};

    ParticleDraw() {
        g_remainder_args.clear();
        write_f32(0x80118650, 0.25f);  // angle per age step
        write_f32(0x80118654, 10.0f);  // late radius factor
        write_f32(0x80118658, 0.5f);   // radius scale
        write_f32(0x8011865C, 6.25f);  // period
        write_f32(0x80118660, 0.5f);   // size scale
        write_f32(0x80118664, 100.0f); // projection
        // Kind 1's word at 0x801C8EF8 is also the colour taken as current at the start.
        for (uint32_t kind = 0; kind < 8; ++kind) write_u32(0x801C8EF4 + 4 * kind, 0x10000000u + kind);
        write_u32(0x801C90B4 + 4 * 9, colours);
        write_u32(0x801C90B4 + 4 * 14, colours);
        for (uint32_t k = 0; k < 16; ++k) write_u32(colours + 4 * k, 0x20000000u + k);
        write_u32(B + ParticleBuffer::end, B + ParticleBuffer::slots);
    }
    // A particle placed directly in view space.
    void particle(float x, float y, float z, uint32_t life, uint32_t kind, uint32_t size) {
        const uint32_t p = read_u32(B + ParticleBuffer::end);
        write_f32(p, x), write_f32(p + 4, y), write_f32(p + 8, z);
        write_u8(p + Particle::life, static_cast<uint8_t>(life));
        write_u8(p + Particle::kind, static_cast<uint8_t>(kind));
        write_u8(p + Particle::size_byte, static_cast<uint8_t>(size));
        write_u32(B + ParticleBuffer::end, p + Particle::size);
    }
    void draw() { vesk::gc::call(rdram, &ctx, ovl1_func_80166BD0, {B}); }
    static std::vector<Frame> with(std::initializer_list<std::vector<Frame>> parts) {
        std::vector<Frame> v{{0xDE000000u, 0x801C8E80u}};
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    }
};

// At z = 50: q = 2; size 10: w = 0.5 * 10 * 2 = 10, h = 7.5: W = 40, H = 28;
// depth trunc(2 * 1000) + 100 = 2100; at (20, -10): x = 240, y = 140.
constexpr uint32_t depth = 2100u << 16;

TEST_F(ParticleDraw, FrameAndColourFollowTheAge) {
    particle(20.0f, -10.0f, 50.0f, 31, 9, 10); // age 0: frame 0, colour 0 of kind 9
    particle(20.0f, -10.0f, 50.0f, 0, 9, 10);  // age 31: frame 15
    particle(20.0f, -10.0f, 50.0f, 13, 3, 10); // kind 3: its own word; age 18: frame 9
    draw();
    EXPECT_EQ(commands(), with({{{0xEE000000u, depth}, {0xFA000000u, 0x20000000u}},
                                rect(200, 112, 280, 168, 0, 0, 0x8000 / 40, 0x8000 / 28),
                                {{0xEE000000u, depth}, {0xFA000000u, 0x2000000Fu}},
                                rect(200, 112, 280, 168, 3 << 9, 0xC << 7, 819, 1170),
                                {{0xEE000000u, depth}, {0xFA000000u, 0x10000003u}},
                                rect(200, 112, 280, 168, 1 << 9, 0x8 << 7, 819, 1170)}));
}

TEST_F(ParticleDraw, EqualColoursShareOneCommand) {
    write_u32(0x801C8EF8, 0x10000002u); // already current: no command at all
    particle(20.0f, -10.0f, 50.0f, 31, 2, 10);
    particle(20.0f, -10.0f, 50.0f, 20, 2, 10);
    particle(20.0f, -10.0f, 50.0f, 31, 4, 10);
    particle(20.0f, -10.0f, 50.0f, 31, 4, 10);
    draw();
    const auto r0 = rect(200, 112, 280, 168, 0, 0, 819, 1170), r5 = rect(200, 112, 280, 168, 1 << 9, 1 << 9, 819, 1170);
    EXPECT_EQ(commands(), with({{{0xEE000000u, depth}}, r0, {{0xEE000000u, depth}}, r5,
                                {{0xEE000000u, depth}, {0xFA000000u, 0x10000004u}}, r0, {{0xEE000000u, depth}}, r0}));
}

TEST_F(ParticleDraw, TheLeftAndTopEdgesClip) {
    // x = -220 + 200 = -20: xl = -60 is written 0 and s moves by -((-60 * 819) >> 7) = 384.
    // y = -140 + 160 = 20: yl = -8 is written 0 and t moves by -((-8 * 1170) >> 7) = 74.
    particle(-110.0f, -70.0f, 50.0f, 31, 1, 10);
    draw();
    EXPECT_EQ(commands(), with({{{0xEE000000u, depth}}, // kind 1's colour is current already
                                {{0xE4000000u | 20u << 12 | 48u, 0u}, {0xE1000000u, 384u << 16 | 74u}, {0xF1000000u, 819u << 16 | 1170u}}}));
}

TEST_F(ParticleDraw, Kind14CirclesSideways) {
    // Age 0 sits on its position; ages 11 and on keep the radius 0.5 * 10.
    particle(20.0f, -10.0f, 50.0f, 31, 14, 10);
    particle(20.0f, -10.0f, 50.0f, 20, 14, 10);
    particle(20.0f, -10.0f, 50.0f, 2, 14, 10);
    particle(20.0f, -10.0f, 50.0f, 21, 14, 10); // age 10: radius 5 as well
    draw();
    const std::vector<float> rem = {0.0f, 6.25f, 2.75f, 6.25f, 7.25f, 6.25f, 2.5f, 6.25f};
    EXPECT_EQ(g_remainder_args, rem);
    const auto& t = particle_draw_test::transformed();
    ASSERT_EQ(t.size(), 12u);
    const float r = 0.5f * 10.0f;
    EXPECT_F32_BITS(vesk::bits_to_f32(t[0]), (20.0f + 0.0f * 0.5f) + 0.0f * 0.25f);
    for (int i = 1; i < 4; ++i) {
        EXPECT_F32_BITS(vesk::bits_to_f32(t[3 * i]), (20.0f + r * 0.5f) + r * 0.25f) << i;
        EXPECT_F32_BITS(vesk::bits_to_f32(t[3 * i + 1]), -10.0f);
        EXPECT_F32_BITS(vesk::bits_to_f32(t[3 * i + 2]), 50.0f);
    }
}

TEST_F(ParticleDraw, AKindWithoutAColourArrayKeepsTheColour) {
    write_u32(0x801C90B4 + 4 * 12, 0);          // no array
    write_u32(0x801C90B4 + 4 * 13, 0x3F800000); // a float, not a pointer
    particle(20.0f, -10.0f, 50.0f, 31, 12, 10);
    particle(20.0f, -10.0f, 50.0f, 31, 13, 10);
    draw();
    const auto r0 = rect(200, 112, 280, 168, 0, 0, 819, 1170);
    EXPECT_EQ(commands(), with({{{0xEE000000u, depth}}, r0, {{0xEE000000u, depth}}, r0}));
}

TEST_F(ParticleDraw, CulledAndEmptyParticlesWriteNothing) {
    particle(20.0f, -10.0f, 0.5f, 31, 1, 10);    // nearer than near
    particle(20.0f, -10.0f, 1000.0f, 31, 1, 10); // at far
    particle(160.0f, 0.0f, 50.0f, 31, 1, 10);    // |X| - w = 310: off the side
    particle(0.0f, 105.0f, 50.0f, 31, 1, 10);    // |Y| - h = 202.5: off the top
    particle(20.0f, -10.0f, 50.0f, 31, 1, 0);    // size 0: W = 0
    draw();
    EXPECT_EQ(commands(), with({}));
}

TEST_F(ParticleDraw, HighResolutionDoublesTheSize) {
    write_u8(DisplayState::at + DisplayState::shift_x, 1);
    particle(20.0f, -10.0f, 50.0f, 31, 3, 10); // w = 20, h = 15: W 80, H 60
    draw();
    EXPECT_EQ(commands(), with({{{0xEE000000u, depth}, {0xFA000000u, 0x10000003u}},
                                rect(160, 80, 320, 200, 0, 0, 0x8000 / 80, 0x8000 / 60)}));
}

TEST_F(ParticleDraw, WideWindowsAlignTheRectangles) {
    vd::set_aspect_scale(1.5f);
    particle(20.0f, -10.0f, 50.0f, 31, 3, 10);
    draw();
    const auto c = commands();
    ASSERT_GE(c.size(), 9u);
    EXPECT_EQ(c[0], (Frame{0xDE000000u, 0x801C8E80u}));
    EXPECT_EQ(c[1].w0, 0xE0494C64u); // the wide-viewport opening
    EXPECT_EQ(c[5], (Frame{0xEE000000u, depth}));
    EXPECT_NE(c[7].w0 >> 24, 0xE4u); // rewritten into the aligned rectangle
    EXPECT_EQ(c.back(), (Frame{0x64000018u, 0u}));
}

TEST_F(ParticleDraw, AnEndPointerOutsideTheSlotsDrawsNothing) {
    write_u32(B + ParticleBuffer::end, 0);
    draw();
    EXPECT_EQ(commands(), with({}));
    EXPECT_TRUE(particle_draw_test::transformed().empty());
}

TEST_F(ParticleDraw, TheSecondEntryRunsTheDraw) {
    particle(20.0f, -10.0f, 50.0f, 31, 3, 10);
    vesk::gc::call(rdram, &ctx, ovl1_func_80166BC8, {B});
    EXPECT_EQ(commands().size(), 6u);
}

} // namespace
