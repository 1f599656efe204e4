// Lightning storm: the zigzag chain, branch growth with its limits and drift
// rules, the new origin, strikes and flashes in the timed update (also in
// camera mode 3, which draws nothing), the line commands with their widths and
// strips, and configure (four players, no bolts, more bolts than fit).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "records/audio.h"
#include "records/camera.h"
#include "records/display.h"
#include "records/effects.h"
#include "records/ingame.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t S = LightningStorm::at;
constexpr uint32_t bolt = S + LightningStorm::bolts;
constexpr uint32_t fr = 0x80500000, view = 0x80501000, dl0 = 0x80540000, vx0 = 0x80548000, R = 0x80502000;
constexpr uint32_t header = 0x80520000;

std::deque<uint32_t> g_randoms;
uint32_t g_random_calls = 0;
std::vector<std::string> g_sounds;
void fake_random(uint8_t*, CpuContext* c) {
    uint32_t v = 0;
    if (!g_randoms.empty()) v = g_randoms.front(), g_randoms.pop_front();
    ++g_random_calls;
    vesk::gc::set_reg(c, vesk::reg::v0, v);
}
void fake_sound(uint8_t*, CpuContext* c) {
    g_sounds.push_back(std::to_string(vesk::gc::reg_u32(c, vesk::reg::a0)) + " " +
                       std::to_string(vesk::gc::reg_u32(c, vesk::reg::a1)));
    vesk::gc::set_reg(c, vesk::reg::v0, 0);
}

struct V3 {
    float x, y, z;
};

class Storm : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement random_{func_800572CC, fake_random}, sound_{func_80036CB4, fake_sound};

    void SetUp() override {
        g_randoms.clear(), g_random_calls = 0, g_sounds.clear();
        write_f32(0x801187A0, 32768.0f); // shape random divisor
        write_f32(0x801187A4, 1.0f);     // jag and offset
        write_f32(0x801187A8, 2.0f);
        write_f32(0x801187AC, 4.0f);
        write_f32(0x801187B0, 8.0f);
        write_f32(0x801187B4, 0.5f);     // width scale
        write_f32(0x801187B8, 2.0f);     // vertex scale
        write_f32(0x80118834, 2.0f);     // spread
        write_f32(0x80118838, 16384.0f);
        write_f32(0x8011883C, 1.0f);
        write_f32(0x80118840, 300.0f);   // sky height
        write_f32(0x80118844, 32768.0f);
        write_f32(0x80118848, 0.5f);     // seconds per header unit
        write_u8(Session::game_mode, 0);
        write_u32(ingame::camera_mode, 0);
        write_u32(ingame::main_view + ViewRec::view_record, R);
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_u8(DisplayState::at + DisplayState::shift_x, 0);
        write_u32(fr + FrameRecord::list_b_ptr, dl0);
        write_u32(fr + FrameRecord::vertex_ptr, vx0);
        write_f32(view, 10.0f), write_f32(view + 4, 20.0f), write_f32(view + 8, 30.0f);
    }
    void run(TranslatedFunction f, std::initializer_list<vesk::gc::Arg> args) { vesk::gc::call(rdram, &ctx, f, args); }
    uint32_t vertex(uint32_t i) { return bolt + LightningBolt::vertices + 12 * i; }
    V3 v(uint32_t i) { return {read_f32(vertex(i)), read_f32(vertex(i) + 4), read_f32(vertex(i) + 8)}; }
    void set_vertex(uint32_t i, V3 p) { write_f32(vertex(i), p.x), write_f32(vertex(i) + 4, p.y), write_f32(vertex(i) + 8, p.z); }
    uint32_t segments() { return read_u8(bolt + LightningBolt::segment_count); }
    uint32_t vertices() { return read_u8(bolt + LightningBolt::vertex_count); }
    void counts(uint32_t s, uint32_t n) {
        write_u8(bolt + LightningBolt::segment_count, static_cast<uint8_t>(s));
        write_u8(bolt + LightningBolt::vertex_count, static_cast<uint8_t>(n));
    }
    void grow(uint32_t start, int32_t steps, int32_t dir, uint32_t branches, int32_t depth, float h) {
        run(ovl1_func_80167D30, {S, bolt, start, static_cast<uint32_t>(steps), static_cast<uint32_t>(dir), branches,
                                 static_cast<uint32_t>(depth), vesk::f32_to_bits(h)});
    }
};

TEST_F(Storm, AChainBoltHasTenVerticesAndNineNarrowingSegments) {
    write_f32(bolt, 5.0f), write_f32(bolt + 4, 100.0f), write_f32(bolt + 8, -5.0f);
    g_randoms = {0x1000, 0x0155, 24576, 0x0123, 0x0077};
    run(ovl1_func_80168030, {S, bolt});
    EXPECT_EQ(g_random_calls, 5u);
    ASSERT_EQ(vertices(), 10u);
    ASSERT_EQ(segments(), 9u);
    EXPECT_EQ(read_u8(bolt + LightningBolt::shape), 0);
    const float c = static_cast<float>(2 * 24576) / 32768.0f - 1.0f;
    const float H = (100.0f * c * 2.0f + 8.0f) / 4.0f;
    const uint32_t mx = (0x1000u << 16) + 0x123, mz = (0x155u << 16) + 0x77;
    V3 p{5.0f, 100.0f, -5.0f};
    for (uint32_t k = 1; k <= 9; ++k) {
        const uint32_t bit = 1u << (k - 1);
        p = {p.x + ((mx & bit) ? 1.0f : -1.0f), p.y - H, p.z + ((mz & bit) ? 1.0f : -1.0f)};
        EXPECT_F32_BITS(v(k).x, p.x) << k;
        EXPECT_F32_BITS(v(k).y, p.y) << k;
        EXPECT_F32_BITS(v(k).z, p.z) << k;
        EXPECT_EQ(read_u8(bolt + LightningBolt::segments + 2 * (k - 1)), k);
        EXPECT_EQ(read_u8(bolt + LightningBolt::segments + 2 * (k - 1) + 1), 150 - 10 * k);
    }
    EXPECT_F32_BITS(v(0).y, 100.0f);
}

TEST_F(Storm, ABranchingTreeGrowsFromTheOrigin) {
    write_f32(bolt + 4, 100.0f);
    // depth 2, one sub-branch; the sub-branch's number 0 gives (10 - 5) / 4 = 1 step: its root only.
    g_randoms = {0x4000, 0, 0};
    run(ovl1_func_80168030, {S, bolt});
    EXPECT_EQ(read_u8(bolt + LightningBolt::shape), 1);
    EXPECT_EQ(vertices(), 12u);
    EXPECT_EQ(segments(), 9u);
}

TEST_F(Storm, BranchesDriftByTheirDirection) {
    write_f32(bolt + LightningBolt::drift_x, 1.0f), write_f32(bolt + LightningBolt::drift_z, 0.5f);
    set_vertex(0, {0.0f, 100.0f, 0.0f});
    counts(0, 1);
    // Root (direction 0): mask 0x155 -> +1 on even steps; its sub-branch r = 0x7FFE: even, direction +1,
    // from root + 5 with (10 - 5) / 4 + (0x7FFE * 10 >> 16) = 5 steps; mask 0x0A -> 2 on steps 2 and 4.
    g_randoms = {0, 0, 0x155, 0, 0x7FFE, 0, 0, 0x0A, 0};
    grow(0, 10, 0, 1, 2, 3.0f);
    ASSERT_EQ(vertices(), 1u + 10u + 5u);
    ASSERT_EQ(segments(), 9u + 4u);
    V3 p{0.0f, 100.0f, 0.0f};
    EXPECT_F32_BITS(v(1).x, p.x); // the root copy
    for (uint32_t i = 1; i < 10; ++i) {
        const float f = (0x155u & (1u << (i - 1))) ? 1.0f : -1.0f;
        p = {p.x + f * 1.0f, p.y - 3.0f, p.z + f * 0.5f};
        EXPECT_F32_BITS(v(1 + i).x, p.x) << i;
        EXPECT_F32_BITS(v(1 + i).y, p.y) << i;
        EXPECT_F32_BITS(v(1 + i).z, p.z) << i;
        EXPECT_EQ(read_u8(bolt + LightningBolt::segments + 2 * (i - 1)), 1 + i);
        EXPECT_EQ(read_u8(bolt + LightningBolt::segments + 2 * (i - 1) + 1), 50);
    }
    V3 q = v(6); // root + 5
    EXPECT_F32_BITS(v(11).x, q.x);
    for (uint32_t i = 1; i < 5; ++i) {
        const float f = (0x0Au & (1u << (i - 1))) ? 2.0f : 1.0f;
        q = {q.x + f * 1.0f, q.y - 3.0f, q.z + f * 0.5f};
        EXPECT_F32_BITS(v(11 + i).x, q.x) << i;
        EXPECT_F32_BITS(v(11 + i).z, q.z) << i;
    }
    // A branch with a direction gives its sub-branches direction 0 again: odd or even, +-1 by the mask.
    counts(0, 1);
    g_randoms = {0, 0, 0, 0, 0x7FFF, 0, 0, 0x1, 0};
    grow(0, 10, -1, 1, 2, 3.0f);
    EXPECT_F32_BITS(v(2).x, v(1).x - 1.0f); // direction -1, bit clear
    EXPECT_F32_BITS(v(12).x, v(11).x + 1.0f); // sub-branch: bit 0 set, +1
    EXPECT_F32_BITS(v(13).x, v(12).x - 1.0f); // bit 1 clear, -1
}

TEST_F(Storm, GrowthAtTheLimitsIsRefusedWhole) {
    struct Case { uint32_t s, n; int32_t steps; bool grows; };
    const Case cases[] = {{45, 5, 5, false}, {44, 5, 5, true}, {0, 40, 9, false}, {0, 40, 8, true},
                          {50, 1, 1, false}, {0, 50, 0, false}, {10, 10, 3, true}};
    for (const Case& c : cases) {
        SetUp();
        counts(c.s, c.n);
        if (c.n < 50) set_vertex(c.n, {7.0f, 7.0f, 7.0f});
        grow(0, c.steps, 0, 0, 1, 1.0f);
        if (c.grows) {
            EXPECT_EQ(vertices(), c.n + static_cast<uint32_t>(c.steps)) << c.s << " " << c.n;
            EXPECT_EQ(g_random_calls, 4u);
        } else {
            EXPECT_EQ(vertices(), c.n) << c.s << " " << c.n;
            EXPECT_EQ(segments(), c.s);
            EXPECT_EQ(g_random_calls, 0u);
            if (c.n < 50) { EXPECT_F32_BITS(v(c.n).x, 7.0f); } // no root copy
        }
    }
    // Depth 0 adds nothing either.
    SetUp();
    counts(0, 1);
    grow(0, 5, 0, 0, 0, 1.0f);
    EXPECT_EQ(vertices(), 1u);
}

TEST_F(Storm, ANewOriginInTheSkyAroundTheCamera) {
    write_f32(R, 100.0f), write_f32(R + 4, 50.0f), write_f32(R + 8, 200.0f);
    write_f32(R + ViewRecord::heading_x, 0.5f), write_f32(R + ViewRecord::heading_z, -0.25f);
    write_f32(StormSettings::at + StormSettings::distance, 3.0f);
    g_randoms = {8192, 16384};
    run(ovl1_func_801684CC, {S, bolt, ingame::main_view});
    const float F = 2.0f * 3.0f;
    const float dx = ((static_cast<float>(2 * 8192) / 16384.0f - 1.0f) - 2.0f) * F + 0.5f * F;
    const float dz = ((static_cast<float>(2 * 16384) / 16384.0f - 1.0f) - 2.0f) * F + -0.25f * F;
    EXPECT_F32_BITS(read_f32(bolt), 100.0f + dx);
    EXPECT_F32_BITS(read_f32(bolt + 4), 50.0f + 300.0f);
    EXPECT_F32_BITS(read_f32(bolt + 8), 200.0f + dz);
    EXPECT_F32_BITS(read_f32(bolt + LightningBolt::drift_x), -0.25f);
    EXPECT_F32_BITS(read_f32(bolt + LightningBolt::drift_z), 0.5f);
}

TEST_F(Storm, StrikesAndFlashesGoOnInCameraMode3WhichDrawsNothing) {
    write_u32(S + LightningStorm::count, 1);
    write_f32(StormSettings::at + StormSettings::flash, 0.75f);
    write_f32(StormSettings::at + StormSettings::dark_min, 2.0f);
    write_f32(StormSettings::at + StormSettings::dark_range, 4.0f);
    write_u32(ingame::camera_mode, 3);
    run(ovl1_func_801686EC, {S, vesk::f32_to_bits(0.25f)});
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"89 0"}));
    EXPECT_EQ(read_u8(bolt + LightningBolt::visible), 1);
    EXPECT_F32_BITS(read_f32(bolt + LightningBolt::timer), (0.0f - 0.25f) + 0.75f);
    EXPECT_EQ(vertices(), 10u); // all-zero numbers: a chain
    run(ovl1_func_8016864C, {S, view});
    EXPECT_EQ(read_u32(fr + FrameRecord::list_b_ptr), dl0);
    // Still lit: nothing happens.
    run(ovl1_func_801686EC, {S, vesk::f32_to_bits(0.25f)});
    EXPECT_EQ(read_u8(bolt + LightningBolt::visible), 1);
    // The flash ends: dark for 2 + 4 * r / 32768.
    g_randoms = {16384};
    run(ovl1_func_801686EC, {S, vesk::f32_to_bits(0.5f)});
    EXPECT_EQ(read_u8(bolt + LightningBolt::visible), 0);
    EXPECT_F32_BITS(read_f32(bolt + LightningBolt::timer), 2.0f + 4.0f * 16384.0f / 32768.0f);
    EXPECT_EQ(g_sounds.size(), 1u);
    // Out of mode 3 a lit bolt draws.
    write_u32(ingame::camera_mode, 0);
    write_u8(bolt + LightningBolt::visible, 1);
    run(ovl1_func_8016864C, {S, view});
    EXPECT_GT(read_u32(fr + FrameRecord::list_b_ptr), dl0);
}

class StormDraw : public Storm {
protected:
    std::vector<std::pair<uint32_t, uint32_t>> commands() {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t p = dl0; p < read_u32(fr + FrameRecord::list_b_ptr); p += 8) v.push_back({read_u32(p), read_u32(p + 4)});
        return v;
    }
    void segment(uint32_t e, uint32_t index, uint32_t width) {
        write_u8(bolt + LightningBolt::segments + 2 * e, static_cast<uint8_t>(index));
        write_u8(bolt + LightningBolt::segments + 2 * e + 1, static_cast<uint8_t>(width));
    }
    static uint32_t line(uint32_t j, uint32_t width) { return 0x08000000u | (2 * j) << 16 | (2 * (j + 1)) << 8 | width; }
};

TEST_F(StormDraw, LinesNarrowAlongTheChain) {
    for (uint32_t i = 0; i < 10; ++i) set_vertex(i, {10.0f + i, 20.0f - 10.0f * i, 30.5f});
    for (uint32_t k = 1; k <= 9; ++k) segment(k - 1, k, 150 - 10 * k);
    counts(9, 10);
    run(ovl1_func_80168240, {S, bolt});
    // Q = 0.5 * 2: widths 140 .. 60; each line (previous + this) / 2 - 3.
    std::vector<std::pair<uint32_t, uint32_t>> want = {{0xDE000000u, 0x801CA660u}, {0x01020040u, vx0}};
    int32_t prev = 140;
    for (uint32_t k = 1; k <= 9; ++k) {
        const int32_t w = 150 - 10 * static_cast<int32_t>(k);
        want.push_back({line(k - 1, static_cast<uint32_t>((prev + w) / 2 - 3)), 0});
        prev = w;
    }
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), vx0 + 16 * 10);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(static_cast<int16_t>(read_u16(vx0 + 16 * i)), static_cast<int16_t>(2 * i)) << i;
        EXPECT_EQ(static_cast<int16_t>(read_u16(vx0 + 16 * i + 2)), static_cast<int16_t>(-20 * static_cast<int32_t>(i)));
        EXPECT_EQ(static_cast<int16_t>(read_u16(vx0 + 16 * i + 4)), 1); // trunc(0.5 * 2)
    }
}

TEST_F(StormDraw, ANewStripReloadsItsVerticesAndNarrowLinesAreZero) {
    write_f32(0x801187B4, 0.01f); // Q = 0.02: widths 2 or 3, the average minus 3 below zero
    for (uint32_t i = 0; i < 8; ++i) set_vertex(i, {10.0f, 20.0f, 30.0f + i});
    segment(0, 1, 140), segment(1, 2, 130), segment(2, 5, 120), segment(3, 6, 110);
    counts(4, 8);
    const uint32_t other = bolt + LightningBolt::size; // not the first slot: no set-up call
    for (uint32_t o = 0; o < LightningBolt::size; o += 4) write_u32(other + o, read_u32(bolt + o));
    run(ovl1_func_80168240, {S, other});
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {0x01020040u, vx0}, {line(0, 0), 0}, {line(1, 0), 0}, {0x01020040u, vx0 + 48}, {line(0, 0), 0}, {line(1, 0), 0}};
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), vx0 + 16 * 6);
    EXPECT_EQ(static_cast<int16_t>(read_u16(vx0 + 48 + 4)), 8);  // vertex 4: (34 - 30) * 2
    EXPECT_EQ(static_cast<int16_t>(read_u16(vx0 + 64 + 4)), 10); // vertex 5
}

TEST_F(StormDraw, ALongStripReloadsAfter31Lines) {
    for (uint32_t i = 0; i < 41; ++i) set_vertex(i, {10.0f, 20.0f, 30.0f + i});
    for (uint32_t e = 0; e < 40; ++e) segment(e, e + 1, 50);
    counts(40, 41);
    run(ovl1_func_80168240, {S, bolt});
    const auto c = commands();
    ASSERT_EQ(c.size(), 1u + 1u + 31u + 1u + 9u);
    EXPECT_EQ(c[32].first, line(30, 47));
    EXPECT_EQ(c[33], (std::pair<uint32_t, uint32_t>{0x01020040u, vx0 + 16 * 32}));
    EXPECT_EQ(c[34].first, line(0, 47));
    EXPECT_EQ(static_cast<int16_t>(read_u16(vx0 + 16 * 32 + 4)), 62); // vertex 31 starts the reload
}

TEST_F(Storm, Configure) {
    write_u16(header + 0x5A, 1);
    write_u16(header + 0x5C, 10), write_u16(header + 0x5E, 4), write_u16(header + 0x60, 3), write_u16(header + 0x62, 250);
    write_u32(S + LightningStorm::count, 7);
    write_u32(StormSettings::at, 9);
    // Four players: nothing.
    write_u8(Session::game_mode, 4);
    run(ovl1_func_801688F4, {header});
    EXPECT_EQ(read_u32(S + LightningStorm::count), 7u);
    EXPECT_EQ(read_u32(StormSettings::at), 9u);
    write_u8(Session::game_mode, 0);
    run(ovl1_func_801688F4, {header});
    EXPECT_EQ(read_u32(S + LightningStorm::count), 1u);
    EXPECT_EQ(read_u32(StormSettings::at + StormSettings::bolts), 1u);
    EXPECT_F32_BITS(read_f32(StormSettings::at + StormSettings::dark_min), 10.0f * 0.5f);
    EXPECT_F32_BITS(read_f32(StormSettings::at + StormSettings::dark_range), -6.0f * 0.5f);
    EXPECT_F32_BITS(read_f32(StormSettings::at + StormSettings::flash), 3.0f * 0.5f);
    EXPECT_F32_BITS(read_f32(StormSettings::at + StormSettings::distance), 250.0f);
    // No bolts: only the settings' count.
    write_u16(header + 0x5A, 0), write_u16(header + 0x60, 9);
    run(ovl1_func_801688F4, {header});
    EXPECT_EQ(read_u32(StormSettings::at + StormSettings::bolts), 0u);
    EXPECT_EQ(read_u32(S + LightningStorm::count), 1u);
    EXPECT_F32_BITS(read_f32(StormSettings::at + StormSettings::flash), 1.5f);
}

TEST_F(Storm, AHeaderAskingForThreeBoltsGetsTheOneThatFits) {
    write_u16(header + 0x5A, 3);
    run(ovl1_func_801688F4, {header});
    EXPECT_EQ(read_u32(S + LightningStorm::count), 1u);
    EXPECT_EQ(read_u32(StormSettings::at + StormSettings::bolts), 1u);
    // Even a count raised past the room runs over the one bolt only.
    run(ovl1_func_8016863C, {S});
    run(ovl1_func_8016863C, {S});
    EXPECT_EQ(read_u32(S + LightningStorm::count), 3u);
    constexpr uint32_t next = 0x802D5AA0;
    for (uint32_t o = 0; o < 0x600; o += 4) write_u32(next + o, 0xBEEF0000u + o);
    write_u32(ingame::camera_mode, 0);
    run(ovl1_func_801686EC, {S, vesk::f32_to_bits(0.25f)});
    run(ovl1_func_8016864C, {S, view});
    EXPECT_EQ(g_sounds.size(), 1u);
    for (uint32_t o = 0; o < 0x600; o += 4) ASSERT_EQ(read_u32(next + o), 0xBEEF0000u + o) << o;
}

TEST_F(Storm, StaticConstructor) {
    ScopedFunctionReplacement base{ovl1_func_8016C4C0, [](uint8_t*, CpuContext*) {}};
    run(ovl1_func_80168494, {0u});
    EXPECT_EQ(read_u32(S + 0x24), LightningStorm::vtable_address);
}

} // namespace
