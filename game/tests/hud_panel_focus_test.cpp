// Overhead view focus: following and placing, the removal broadcast, the
// camera matrix, the reset with and without a player, the availability test
// and the ground point under a screen position.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "records/camera.h"
#include "records/hud.h"
#include "records/missions.h"
#include "records/objects.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t F = 0x801C0990, E2 = 0x80510000, OBJ = 0x80511000, NODE = 0x80512000, M = 0x80513000;
constexpr uint32_t V = 0x80514000, OUT = 0x80515000;

std::vector<std::string> g_log;
float g_height = 0.0f;
uint32_t g_pitch = 0;
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
uint32_t a(CpuContext* c, int i) { return vesk::gc::reg_u32(c, vesk::reg::a0 + i); }
void fake_height(uint8_t*, CpuContext* c) {
    char b[64];
    std::snprintf(b, sizeof b, "height %g %g", vesk::get_f32(c, 12), vesk::get_f32(c, 14));
    g_log.push_back(b);
    vesk::set_f32(c, 0, g_height);
}
void fake_sincos(uint8_t* rdram, CpuContext* c) {
    g_pitch = a(c, 1);
    vesk::st_f32(rdram, a(c, 0), 0.75f);
    vesk::st_f32(rdram, a(c, 0) + 4, 0.5f);
}
void fake_ctor(uint8_t*, CpuContext* c) { g_log.push_back("element " + hex(a(c, 0))); }
void fake_dtor(uint8_t*, CpuContext* c) { g_log.push_back("element dtor " + hex(a(c, 0)) + " " + hex(a(c, 1))); }
void fake_enrol(uint8_t*, CpuContext* c) {
    g_log.push_back("enrol " + hex(a(c, 0)) + " " + std::to_string(a(c, 1)) + " " + std::to_string(a(c, 2)));
}

class Focus : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement h_{ovl1_func_8012E09C, fake_height}, sc_{func_80032720, fake_sincos},
        c_{ovl1_func_80163080, fake_ctor}, d_{ovl1_func_80163210, fake_dtor}, e_{ovl1_func_8016446C, fake_enrol};

    void SetUp() override {
        g_log.clear(), g_height = 0.0f;
        write_f32(OBJ + GameObj::x, 11.0f), write_f32(OBJ + GameObj::y, 12.0f), write_f32(OBJ + GameObj::z, 13.0f);
        write_u32(OBJ + GameObj::node, NODE);
        write_u32(OBJ + GameObj::entry, 0x80516000);
        write_u32(NODE + 0x60, OBJ);
        write_u32(ObjPool::player, 0);
    }
    void run(TranslatedFunction f, std::initializer_list<vesk::gc::Arg> args) { vesk::gc::call(rdram, &ctx, f, args); }
    uint32_t followed(uint32_t e) { return read_u32(e + 0x2C); }
};

TEST_F(Focus, FollowingAndPlacing) {
    run(ovl1_func_801615C4, {NODE});
    EXPECT_EQ(followed(F), OBJ);
    EXPECT_F32_BITS(read_f32(F + 0x34), 11.0f);
    EXPECT_F32_BITS(read_f32(F + 0x3C), 13.0f);
    run(ovl1_func_801615C4, {0u}); // no node: only the followed object goes
    EXPECT_EQ(followed(F), 0u);
    EXPECT_F32_BITS(read_f32(F + 0x34), 11.0f);
    run(ovl1_func_801615C4, {NODE});
    g_height = 4.5f;
    write_f32(0x80520000, 0), write_f32(0x80520004, 0);
    set_f32(&ctx, 12, 7.0f), set_f32(&ctx, 14, -2.0f);
    call(ovl1_func_80161638);
    EXPECT_EQ(followed(F), 0u);
    EXPECT_F32_BITS(read_f32(F + 0x34), 7.0f);
    EXPECT_F32_BITS(read_f32(F + 0x38), 4.5f);
    EXPECT_F32_BITS(read_f32(F + 0x3C), -2.0f);
    EXPECT_EQ(g_log.back(), "height 7 -2");
    run(ovl1_func_801615FC, {0x80520000u, 0x80520004u});
    EXPECT_F32_BITS(read_f32(0x80520000), 7.0f);
    EXPECT_F32_BITS(read_f32(0x80520004), -2.0f);
    // The same on another element.
    run(ovl1_func_8016181C, {E2, OBJ});
    EXPECT_EQ(followed(E2), OBJ);
    run(ovl1_func_801617D4, {E2, vesk::f32_to_bits(1.0f), vesk::f32_to_bits(2.0f)});
    EXPECT_EQ(followed(E2), 0u);
    EXPECT_EQ(g_log.back(), "height 1 2");
    run(ovl1_func_801619F8, {OUT, E2});
    EXPECT_F32_BITS(read_f32(OUT + 8), 2.0f);
}

TEST_F(Focus, TheRemovalIgnoresOtherEntries) {
    run(ovl1_func_8016181C, {E2, OBJ});
    run(ovl1_func_80161848, {E2, 0x80517000u});
    EXPECT_EQ(followed(E2), OBJ);
    run(ovl1_func_80161848, {E2, 0x80516000u});
    EXPECT_EQ(followed(E2), 0u);
    run(ovl1_func_80161848, {E2, 0x80516000u}); // nothing followed: nothing read
    EXPECT_EQ(followed(E2), 0u);
}

TEST_F(Focus, CameraMatrixLooksDownAtTheFocus) {
    write_f32(0x80118118, 100.0f), write_f32(0x8011811C, 40.0f);
    for (uint32_t e : {F, E2}) {
        write_f32(e + 0x34, 10.0f), write_f32(e + 0x38, 20.0f), write_f32(e + 0x3C, 30.0f);
        write_f32(e + 0x40, 1.0f), write_f32(e + 0x44, 0.0f), write_f32(e + 0x48, 0.0f);
    }
    run(ovl1_func_80161488, {M});
    EXPECT_EQ(g_pitch, 0x3F5F66F3u);
    const float want[12] = {0.0f, 0.0f, -1.0f, 0.75f, 0.5f, 0.0f, 0.5f, -0.75f, 0.0f, 10.0f - 100.0f * 0.5f, 20.0f + 75.0f, 30.0f};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(read_f32(M + 4 * i), want[i]) << i;
    run(ovl1_func_801616AC, {E2, M});
    EXPECT_F32_BITS(read_f32(M + 36), 10.0f - 40.0f * 0.5f);
    EXPECT_F32_BITS(read_f32(M + 40), 20.0f - 40.0f * -0.75f);
}

TEST_F(Focus, ResetOnThePlayerOrTheMiddleOfTheLevel) {
    write_f32(0x80118120, 0.9f), write_f32(0x80118124, 0.5f), write_f32(0x80118128, 1.0f);
    write_u32(E2 + 0x08, 5), write_u32(E2 + 0x0C, 6);
    write_u32(ObjPool::player, OBJ);
    write_f32(0x80028788, 1.0f); // the normalising routine's numerator
    write_f32(NODE + 0x30, 3.0f), write_f32(NODE + 0x34, 9.0f), write_f32(NODE + 0x38, -4.0f);
    run(ovl1_func_80161870, {E2});
    EXPECT_EQ(read_u32(E2 + 0x08), 0u);
    EXPECT_EQ(read_u32(E2 + 0x0C), 0u);
    EXPECT_F32_BITS(read_f32(E2 + 0x30), 0.9f);
    EXPECT_EQ(followed(E2), OBJ);
    EXPECT_F32_BITS(read_f32(E2 + 0x38), 12.0f);
    // (3, 0, -4) normalised by the game's routine.
    EXPECT_F32_BITS(read_f32(E2 + 0x44), 0.0f);
    EXPECT_F32_BITS(read_f32(E2 + 0x40), 3.0f * (1.0f / 5.0f));
    EXPECT_F32_BITS(read_f32(E2 + 0x48), -4.0f * (1.0f / 5.0f));
    // Without a player.
    write_u32(ObjPool::player, 0);
    write_f32(0x801BE20C, 100.0f), write_f32(0x801BE210, 300.0f), write_f32(0x801BE214, -50.0f), write_f32(0x801BE218, 10.0f);
    g_height = 7.0f;
    run(ovl1_func_80161870, {E2});
    EXPECT_EQ(followed(E2), 0u);
    EXPECT_F32_BITS(read_f32(E2 + 0x34), (100.0f + 300.0f) * 0.5f);
    EXPECT_F32_BITS(read_f32(E2 + 0x38), 7.0f);
    EXPECT_F32_BITS(read_f32(E2 + 0x3C), (-50.0f + 10.0f) * 0.5f);
    EXPECT_F32_BITS(read_f32(E2 + 0x40), 0.0f);
    EXPECT_F32_BITS(read_f32(E2 + 0x48), 1.0f);
}

TEST_F(Focus, AvailabilityWordByteAndBit) {
    struct Case { uint32_t word; uint8_t cheat, flags; uint32_t on; };
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0xFE, 0}, {0, 0, 3, 1}};
    for (const Case& c : cases) {
        write_u32(0x801C035C, c.word), write_u8(0x8006A1C3, c.cheat), write_u8(0x80202E3F, c.flags);
        ctx.r[vesk::reg::v1] = 77;
        call(ovl1_func_80160AA8);
        EXPECT_EQ(result_u32(), c.on) << c.word << " " << int(c.cheat) << " " << int(c.flags);
        EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::v1]), c.on);
    }
}

TEST_F(Focus, SmallAccessors) {
    set_f32(&ctx, 12, 0.625f);
    call(ovl1_func_801615B8);
    call(ovl1_func_801615A8);
    EXPECT_F32_BITS(result_f32(), 0.625f);
    run(ovl1_func_80161A6C, {E2, vesk::f32_to_bits(1.5f)});
    run(ovl1_func_80161A60, {E2});
    EXPECT_F32_BITS(result_f32(), 1.5f);
    write_f32(OUT, 0.25f), write_f32(OUT + 4, 99.0f), write_f32(OUT + 8, -0.5f);
    run(ovl1_func_80161690, {OUT});
    run(ovl1_func_80161440, {OUT + 0x20});
    EXPECT_F32_BITS(read_f32(OUT + 0x20), 0.25f);
    EXPECT_F32_BITS(read_f32(OUT + 0x24), 0.0f);
    EXPECT_F32_BITS(read_f32(OUT + 0x28), -0.5f);
    run(ovl1_func_80161A1C, {E2, OUT});
    run(ovl1_func_80161A30, {OUT + 0x40, E2});
    EXPECT_F32_BITS(read_f32(OUT + 0x40), 0.25f);
    EXPECT_F32_BITS(read_f32(OUT + 0x44), -0.5f);
    write_u32(0x801C09DC + 4, 0x1234), write_u32(0x801C09DC + 8 * 26 + 4, 0x1234);
    call(ovl1_func_80161968);
    EXPECT_EQ(read_u32(0x801C09DC + 4), 0u);
    EXPECT_EQ(read_u32(0x801C09DC + 8 * 26 + 4), 0u);
}

TEST_F(Focus, ConstructionEnrolsInTheOverheadMode) {
    call(ovl1_func_801613D4);
    EXPECT_EQ(read_u32(F + HudElement::vtable), 0x801180D0u);
    run(ovl1_func_801619B4, {E2});
    EXPECT_EQ(result_u32(), E2);
    call(ovl1_func_8016141C);
    run(ovl1_func_80161A74, {E2, 1u});
    EXPECT_EQ(g_log, (std::vector<std::string>{"element " + hex(F), "enrol " + hex(F) + " 3 0", "element " + hex(E2),
                                               "enrol " + hex(E2) + " 3 0", "element dtor " + hex(F) + " 2",
                                               "element dtor " + hex(E2) + " 1"}));
}

uint32_t g_hit = 0;
void fake_terrain(uint8_t* rdram, CpuContext* c) {
    if (g_hit) vesk::st_f32(rdram, a(c, 2), vesk::ld_f32(rdram, a(c, 2)) * 0.5f);
    vesk::gc::set_reg(c, vesk::reg::v0, g_hit);
}

TEST_F(Focus, GroundPointUnderTheScreen) {
    ScopedFunctionReplacement t{ovl1_func_8012D140, fake_terrain};
    write_f32(V + ViewRec::cx, 160.0f), write_f32(V + ViewRec::cy, 120.0f);
    write_f32(V + ViewRec::scale_x, 2.0f), write_f32(V + ViewRec::scale_y, 4.0f);
    write_f32(0x801180CC, 1.0f);
    // Camera rotation: identity, so the world direction is the view direction.
    for (uint32_t i = 0; i < 12; ++i) write_f32(V + ViewRec::world_to_camera + 4 * i, i % 4 == 0 && i < 9 ? 1.0f : 0.0f);
    write_f32(V + ViewRec::eye, 5.0f), write_f32(V + ViewRec::eye + 4, 80.0f), write_f32(V + ViewRec::eye + 8, -3.0f);
    // Screen (200, -40): direction ((200 - 160) / 2, (-40 - 120) / 4, 1) = (20, -40, 1); t = 2.
    const uint32_t xy = (200u << 16) | (static_cast<uint32_t>(-40) & 0xFFFF);
    g_hit = 0;
    run(ovl1_func_80161250, {OUT, xy, V});
    EXPECT_F32_BITS(read_f32(OUT), 5.0f + 20.0f * 2.0f);
    EXPECT_F32_BITS(read_f32(OUT + 4), 80.0f + -40.0f * 2.0f);
    EXPECT_F32_BITS(read_f32(OUT + 8), -3.0f + 1.0f * 2.0f);
    g_hit = 1; // the terrain shortens the ray
    run(ovl1_func_80161250, {OUT, xy, V});
    EXPECT_F32_BITS(read_f32(OUT), 5.0f + 20.0f * 1.0f);
    // A level direction: the eye.
    run(ovl1_func_80161250, {OUT, (200u << 16) | 120u, V});
    EXPECT_F32_BITS(read_f32(OUT + 4), 80.0f);
}

} // namespace
