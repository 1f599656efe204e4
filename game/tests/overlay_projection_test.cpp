#include <string>
#include <vector>

#include "overlay_fixture.h"

using namespace overlay_test;
using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;

namespace {

class ProjectionTest : public OverlayTest {
protected:
    ProjectionTest() {
        // Identity world-to-camera transform.
        for (uint32_t i = 0; i < 12; ++i) write_f32(view + 0x198 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_f32(0x8011F530, 1.0f);
        write_f32(0x8011F534, 1000.0f);
        write_f32(0x8011F538, 256.0f);
        write_f32(0x8011F53C, -1000.0f);
        write_s16(view + 0x1E0, 640);
        write_s16(view + 0x1E2, 480);
        write_u16(DisplayState::at + DisplayState::height, 240);
    }
    std::pair<int16_t, int16_t> project(float x, float y, float z, TranslatedFunction f = ovl1_func_801B9780) {
        vesk::st_vec3(rdram, 0x80480010, {x, y, z});
        set_args({0x80480000, 0x80480010});
        call(f);
        return {s16(0x80480000), s16(0x80480002)};
    }
};

TEST_F(ProjectionTest, PointAheadOfTheCamera) {
    const float k = 256.0f / 7.9f;
    const int16_t x = static_cast<int16_t>((static_cast<int32_t>(3.3f * k) + 640) >> 2);
    const int16_t y = static_cast<int16_t>((static_cast<int32_t>(-1.7f * k) + 480) >> 2);
    EXPECT_EQ(project(3.3f, -1.7f, 7.9f), std::make_pair(x, y));
}

TEST_F(ProjectionTest, NearerThanTheNearDepth) {
    EXPECT_EQ(project(0.25f, 0.125f, 0.5f), project(0.25f, 0.125f, 1.0f));
    EXPECT_EQ(project(0.25f, 0.125f, 0.5f), std::make_pair(int16_t((64 + 640) >> 2), int16_t((32 + 480) >> 2)));
}

TEST_F(ProjectionTest, BehindTheCamera) {
    EXPECT_EQ(project(10.0f, 5.0f, -20.0f), std::make_pair(int16_t(192), int16_t(340)));
    EXPECT_EQ(project(10.0f, -30.0f, -20.0f), std::make_pair(int16_t(192), int16_t(-10)));
}

TEST_F(ProjectionTest, HighResolutionHalvesAfterTheQuarterPixelShift) {
    shifts(1, 1);
    EXPECT_EQ(project(10.0f, 5.0f, 20.0f), std::make_pair(int16_t(96), int16_t(68)));
}

TEST_F(ProjectionTest, EarlyEntrySetsRaThenProjects) {
    ctx.r[vesk::reg::s2] = 0x10000;
    EXPECT_EQ(project(10.0f, 5.0f, 20.0f, ovl1_func_801B977C), std::make_pair(int16_t(192), int16_t(136)));
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::ra]), 0x1746Fu);
}

std::vector<std::string> g_log;
bool g_projection_ok;

class ShadowTest : public OverlayTest {
protected:
    ShadowTest() {
        g_log.clear();
        g_projection_ok = true;
        for (uint32_t i = 0; i < 9; ++i) write_f32(0x801FD114 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_f32(0x8011F574, 2.0f);
        write_f32(0x8011F578, 0.5f);
        write_f32(0x8011F57C, 4.0f);
        vesk::st_vec3(rdram, view, {100.0f, 10.0f, 200.0f});
    }
    ScopedFunctionReplacement height{ovl1_func_8012E09C, [](uint8_t*, CpuContext* ctx) {
                                         g_log.push_back("h " + std::to_string(vesk::get_f32(ctx, 12)) + " " +
                                                         std::to_string(vesk::get_f32(ctx, 14)));
                                         vesk::gc::ret_f32(ctx, 7.0f);
                                     }},
        onto{func_80032478, [](uint8_t* rdram, CpuContext* ctx) {
                 const uint32_t o = reg_u32(ctx, vesk::reg::a0);
                 for (uint32_t i = 0; i < 12; ++i) vesk::st_f32(rdram, o + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
                 vesk::gc::set_reg(ctx, vesk::reg::v0, g_projection_ok ? 1 : 0);
             }},
        fixed{func_800326A0, [](uint8_t* rdram, CpuContext* ctx) {
                  const uint32_t t = reg_u32(ctx, vesk::reg::a0);
                  g_log.push_back("matrix " + std::to_string(vesk::ld_f32(rdram, t + 0x24)) + " " +
                                  std::to_string(vesk::ld_f32(rdram, t + 0x28)) + " " +
                                  std::to_string(vesk::ld_f32(rdram, t + 0x2C)) + " at " +
                                  std::to_string(reg_u32(ctx, vesk::reg::a1) == matrices));
              }};
    void shadow(float x, float y, float z, int32_t size) {
        set_float_arg(12, x);
        set_float_arg(14, y);
        ctx.r[vesk::reg::a2] = vesk::sext32(vesk::f32_to_bits(z));
        ctx.r[vesk::reg::a3] = vesk::sext32(static_cast<uint32_t>(size));
        vesk::st_u32(rdram, static_cast<uint32_t>(ctx.r[vesk::reg::sp]) + 0x10, 0x00C08040);
        call(ovl1_func_801BB858);
    }
};

TEST_F(ShadowTest, FourCommandsInOrder) {
    shadow(103.0f, 12.0f, 205.0f, 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"h 103.000000 203.000000", "h 105.000000 207.000000", "h 101.000000 207.000000",
                                               "matrix 24.000000 16.000000 40.000000 at 1"}));
    const uint32_t p = read_u32(frame + FrameRecord::list_a_branch);
    EXPECT_EQ(p, top_down - 32);
    EXPECT_EQ(words(p, top_down), (std::vector<uint32_t>{0xFA000000, 0xC0804080, 0xDA380003, matrices, 0x01004008, vertices,
                                                         0x06040006, 0x00020004}));
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), vertices + 64);
    EXPECT_EQ(read_u32(frame + FrameRecord::matrix_ptr), matrices + 64);
    // Size 5 has half 2: corners at -8 and 8 in the scaled units.
    const int16_t corners[4][4] = {{-8, -8, 0, 0}, {8, -8, 0x7C0, 0}, {8, 8, 0x7C0, 0x7C0}, {-8, 8, 0, 0x7C0}};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t v = vertices + 16 * k;
        EXPECT_EQ(s16(v), corners[k][0]) << k;
        EXPECT_EQ(s16(v + 2), 0) << k;
        EXPECT_EQ(s16(v + 4), corners[k][1]) << k;
        EXPECT_EQ(s16(v + 8), corners[k][2]) << k;
        EXPECT_EQ(s16(v + 0xA), corners[k][3]) << k;
    }
    EXPECT_F32_BITS(read_f32(0x802D9690), 103.0f);
    EXPECT_F32_BITS(read_f32(0x801FD114 + 0x2C), 205.0f);
}

TEST_F(ShadowTest, FailedPlaneProjectionTakesNothing) {
    g_projection_ok = false;
    shadow(103.0f, 12.0f, 205.0f, 6);
    EXPECT_EQ(read_u32(frame + FrameRecord::list_a_branch), top_down);
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), vertices);
    EXPECT_EQ(read_u32(frame + FrameRecord::matrix_ptr), matrices);
    EXPECT_EQ(g_log.size(), 3u);
}

} // namespace
