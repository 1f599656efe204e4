#include <cmath>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t ds = 0x800A4748, view = 0x800A3F88, vp = 0x80057B00;

void fake_sine(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, std::sin(vesk::get_f32(ctx, 12))); }
void fake_cosine(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, std::cos(vesk::get_f32(ctx, 12))); }

class CameraTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        // K1-K14.
        const float k[14] = {1.0f, 1.0f, 20000.0f, 57.2957795f, 360.0f, 1.0f, 3.14159265f,
                             180.0f, 0.5f, 0.0174532925f, 1.25f, 2.0f, 1.0f, 65536.0f};
        for (uint32_t i = 0; i < 14; ++i) write_f32(0x80028544 + 4 * i, k[i]);
        for (uint32_t i = 0; i < 14; ++i) K[i] = k[i];
        write_f32(0x8005810C, 0.0174532925f);
        write_f32(0x80028614, 1.0f);
        write_f32(0x80028618, 1.0f);
        write_f32(0x8002861C, 1.0f);
        write_f32(0x80028620, 0.0174532925f);
        write_f32(0x80028624, 1.0f);
        write_f32(0x80028628, 65536.0f);
        write_f32(0x80028640, 0.0174532925f);
        write_f64(0x80029210, 3.141592653589793 / 180.0);
        write_f64(0x80029218, 2.0);
        write_f64(0x80029220, 131072.0);
        write_f32(ds + 0x34, 1.25f);
        write_f32(ds + 0x38, 0.75f);
        write_f32(view + 0x04, 30.0f);
        write_f32(view + 0x10, 40.0f); // yaw
        write_f32(view + 0x1C, 320.0f);
        write_f32(view + 0x24, 1.5f);
        write_f32(view + 0x28, 60.0f);
        write_f32(view + 0x2C, 10.0f);
        write_f32(view + 0x30, 2000.0f);
        write_u32(view + 0x18, vp);
        write_u16(vp, 640);
        write_u16(vp + 2, 480);
        write_u16(vp + 8, 0x1234);
        write_u16(vp + 10, 0x5678);
        write_u32(view + 0x10C, 0x80301000);
        write_u32(view + 0x110, 0x80301100);
    }
    float K[14];
};

TEST_F(CameraTest, FootprintAndFogTerms) {
    vesk::test::ScopedFunctionReplacement sine(&func_8002C7E0, &fake_sine);
    vesk::test::ScopedFunctionReplacement cosine(&func_8002CDF4, &fake_cosine);
    set_args({view, 0});
    call(&func_8002B8FC);

    const float fov = 60.0f, aspect = 1.25f, zoom = 1.5f, near_d = 10.0f, far_d = 2000.0f;
    float t = K[8] * (K[6] * fov / K[7]);
    float hw = aspect / (zoom * (std::cos(t) / std::sin(t)));
    float w = 2.0f * hw, r = w / 320.0f;
    EXPECT_F32_BITS(read_f32(view + 0x50), hw);
    EXPECT_F32_BITS(read_f32(view + 0x4C), w);
    EXPECT_F32_BITS(read_f32(view + 0x48), r);
    EXPECT_F32_BITS(read_f32(view + 0x40), K[5] / r);
    EXPECT_F32_BITS(read_f32(view + 0x44), K[5] / r * 0.75f);
    EXPECT_F32_BITS(read_f32(view + 0x3C), 0.0f);
    float nw = w * near_d, fw = far_d * w;
    EXPECT_F32_BITS(read_f32(view + 0x54), nw);
    EXPECT_F32_BITS(read_f32(view + 0x58), fw);
    nw *= K[10];
    fw *= K[10];
    float h = 40.0f * 0.0174532925f, s = std::sin(h), c = std::cos(h), nn = near_d - K[11];
    const float pts[8] = {-nw * c - nn * s, nn * c - nw * s, nw * c - nn * s, nn * c + nw * s,
                          -fw * c - far_d * s, far_d * c - fw * s, fw * c - far_d * s, far_d * c + fw * s};
    float mn[2] = {pts[0], pts[1]}, mx[2] = {pts[0], pts[1]};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_F32_BITS(read_f32(view + 0x5C + 4 * i), pts[i]) << i;
        mn[i & 1] = std::min(mn[i & 1], pts[i]);
        mx[i & 1] = std::max(mx[i & 1], pts[i]);
    }
    EXPECT_F32_BITS(read_f32(view + 0x7C), mn[0]);
    EXPECT_F32_BITS(read_f32(view + 0x80), mn[1]);
    EXPECT_F32_BITS(read_f32(view + 0x84), mx[0]);
    EXPECT_F32_BITS(read_f32(view + 0x88), mx[1]);
    EXPECT_F32_BITS(read_f32(view + 0x34), -s);
    EXPECT_F32_BITS(read_f32(view + 0x38), c);

    float g = K[13] / (K[12] - near_d / far_d);
    EXPECT_EQ(static_cast<int32_t>(read_u32(view + 0x1E4)), static_cast<int32_t>(g));
    EXPECT_F32_BITS(read_f32(view + 0x1E8), near_d * -g);
    EXPECT_EQ(read_u16(view + 0x1E0), 0x1234);
    EXPECT_EQ(read_u16(view + 0x1E2), 0x5678);
    EXPECT_F32_BITS(read_f32(view + 0x1D8), 640.0f);
    EXPECT_F32_BITS(read_f32(view + 0x1DC), 480.0f);
    // 131072 / (10 + 2000) and 131072 / (10 + 20000).
    EXPECT_EQ(read_u16(view + 0x114), 65u);
    EXPECT_EQ(read_u16(view + 0x116), 6u);
    // The projection's scale element carries the zoom: cot(30 degrees) / aspect x zoom.
    float half = static_cast<float>(60.0 * (3.141592653589793 / 180.0)) * 0.5f;
    float cot = std::cos(half) / std::sin(half);
    EXPECT_F32_BITS(read_f32(view + 0x8C + 0x14), cot * 1.5f) << "no camera rotation: R is the identity";
}

TEST_F(CameraTest, LookingDownWeighsTheCameraHeight) {
    vesk::test::ScopedFunctionReplacement sine(&func_8002C7E0, &fake_sine);
    vesk::test::ScopedFunctionReplacement cosine(&func_8002CDF4, &fake_cosine);
    write_f32(view + 0x0C, -30.0f);
    set_args({view, 0});
    call(&func_8002B8FC);
    float w = read_f32(view + 0x4C);
    float s = std::fabs(std::sin(-30.0f * K[9]));
    EXPECT_F32_BITS(read_f32(view + 0x3C), s);
    EXPECT_F32_BITS(read_f32(view + 0x54), (10.0f + s * 30.0f) * w);
}

} // namespace
