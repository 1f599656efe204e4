#include <cmath>

#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::f32_to_bits;

namespace {

constexpr uint32_t mtx = 0x80300000, fixed_mtx = 0x80300100, norm = 0x80300200, bg = 0x80300300;

void fake_sine(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, std::sin(vesk::get_f32(ctx, 12))); }
void fake_cosine(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, std::cos(vesk::get_f32(ctx, 12))); }

class GraphicsUtilsTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_f32(0x80028614, 1.0f);                  // the identity's one
        write_f32(0x80028628, 65536.0f);               // float to fixed
        write_f64(0x80029210, 3.141592653589793 / 180.0);
        write_f64(0x80029218, 2.0);
        write_f64(0x80029220, 131072.0);
    }
    float el(uint32_t m, int i, int j) { return read_f32(m + 16 * i + 4 * j); }
    void perspective(float n, float f, uint32_t norm_addr = norm) {
        vesk::gc::call(rdram, &ctx, func_80049740, {mtx, norm_addr, 60.0f, 1.5f, n, f, 1.0f});
    }
};

TEST_F(GraphicsUtilsTest, OrthographicUnitBoxIsTheIdentityWithDepthFlipped) {
    write_u32(mtx + 0x20, 0x12345678); // overwritten through the identity
    vesk::gc::call(rdram, &ctx, func_800494C0, {mtx, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // -(r + l) is -0, so row 3 keeps negative zeros.
            float want = i == j ? (i == 2 ? -1.0f : 1.0f) : i == 3 ? -0.0f : 0.0f;
            EXPECT_F32_BITS(el(mtx, i, j), want) << i << "," << j;
        }
}

TEST_F(GraphicsUtilsTest, OrthographicElementsAndScale) {
    float l = 0, r = 320, b = 240, t = 0, n = 10, f = 1000, s = 2;
    vesk::gc::call(rdram, &ctx, func_800494C0, {mtx, l, r, b, t, n, f, s});
    EXPECT_F32_BITS(el(mtx, 0, 0), 2.0f / (r - l) * s);
    EXPECT_F32_BITS(el(mtx, 1, 1), 2.0f / (t - b) * s);
    EXPECT_F32_BITS(el(mtx, 2, 2), -2.0f / (f - n) * s);
    EXPECT_F32_BITS(el(mtx, 3, 0), -(r + l) / (r - l) * s);
    EXPECT_F32_BITS(el(mtx, 3, 1), -(t + b) / (t - b) * s);
    EXPECT_F32_BITS(el(mtx, 3, 2), -(f + n) / (f - n) * s);
    EXPECT_F32_BITS(el(mtx, 3, 3), s);
    EXPECT_F32_BITS(el(mtx, 0, 1), 0.0f);
}

TEST_F(GraphicsUtilsTest, FixedFormIsTheConversionOfTheFloatForm) {
    vesk::gc::call(rdram, &ctx, func_800494C0, {mtx, 0.0f, 320.0f, 240.0f, 0.0f, 10.0f, 1000.0f, 1.0f});
    vesk::gc::call(rdram, &ctx, func_8002D348, {mtx, fixed_mtx + 0x40});
    vesk::gc::call(rdram, &ctx, func_800495F0, {fixed_mtx, 0.0f, 320.0f, 240.0f, 0.0f, 10.0f, 1000.0f, 1.0f});
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(read_u32(fixed_mtx + i), read_u32(fixed_mtx + 0x40 + i)) << i;
    vesk::gc::call(rdram, &ctx, func_80049E80, {mtx, 2.0f, 3.0f, 4.0f});
    vesk::gc::call(rdram, &ctx, func_8002D348, {mtx, fixed_mtx + 0x40});
    vesk::gc::call(rdram, &ctx, func_80049EE0, {fixed_mtx, 2.0f, 3.0f, 4.0f});
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(read_u32(fixed_mtx + i), read_u32(fixed_mtx + 0x40 + i)) << i;
    EXPECT_EQ(read_u32(fixed_mtx), 0x00020000u); // (0,0) = 2, (0,1) = 0: integer halves
}

TEST_F(GraphicsUtilsTest, PerspectiveNormalisation) {
    struct Case {
        float n, f;
        uint16_t want;
    } cases[] = {
        {1.0f, 1.0f, 0xFFFF},          // sum at the threshold
        {0.5f, 1.0f, 0xFFFF},          // below it
        {1.0f, 3.0f, 32768},           // 131072 / 4
        {1.5f, 1.0f, 52428},           // truncated
        {60000.0f, 80000.0f, 1},       // the quotient truncates to 0
    };
    for (const Case& c : cases) {
        write_u16(norm, 0x5555);
        perspective(c.n, c.f);
        EXPECT_EQ(read_u16(norm), c.want) << c.n << " " << c.f;
    }
    // 65536 exactly: its low 16 bits are 0.
    write_f64(0x80029220, 65536.0 * 4.0);
    perspective(1.0f, 3.0f);
    EXPECT_EQ(read_u16(norm), 1);
    write_u16(norm, 0x5555);
    perspective(1.0f, 3.0f, 0); // no normalisation wanted
    EXPECT_EQ(read_u16(norm), 0x5555);
}

TEST_F(GraphicsUtilsTest, PerspectiveElements) {
    float n = 10.0f, f = 1000.0f;
    perspective(n, f);
    EXPECT_F32_BITS(el(mtx, 2, 2), (n + f) / (n - f));
    EXPECT_F32_BITS(el(mtx, 2, 3), -1.0f);
    EXPECT_F32_BITS(el(mtx, 3, 2), 2.0f * n * f / (n - f));
    EXPECT_F32_BITS(el(mtx, 3, 3), 0.0f);
    EXPECT_F32_BITS(el(mtx, 0, 0), el(mtx, 1, 1) / 1.5f);
}

TEST_F(GraphicsUtilsTest, ZeroAnglesGiveTheIdentityWithTheTranslation) {
    write_f32(0x8006C410, 0.0174532925f);
    vesk::test::ScopedFunctionReplacement sine(&func_8002C7E0, &fake_sine);
    vesk::test::ScopedFunctionReplacement cosine(&func_8002CDF4, &fake_cosine);
    vesk::gc::call(rdram, &ctx, func_80049AC0, {mtx, 0.0f, 0.0f, 0.0f, 1.0f, 5.0f, -6.0f, 7.0f});
    // -sin(0) x 1 is a negative zero.
    const float want[4][4] = {{1, 0, -0.0f, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, -6, 7, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_F32_BITS(el(mtx, i, j), want[i][j]) << i << "," << j;
}

TEST_F(GraphicsUtilsTest, BackgroundRecords) {
    struct Case {
        uint16_t image_w, frame_w, mode;
        uint8_t format, size;
        uint16_t w1c, w1e, w20, w22, w24, w26;
    } cases[] = {
        // 16-bit image 320 wide, block load.
        {1280, 0, 0x33, 0, 2, 80, 24, 1919, 26, 160, 3840},
        // Colour-indexed 8-bit, 256 wide, block load: W = 32, q = 8.
        {1024, 0, 0x33, 2, 1, 32, 32, 1023, 64, 64, 2048},
        // Strip load: F = 1280 >> 4 + 3 = 83, q = 512 / 83 = 6, W = 80; v = 160 * 24.
        {1280, 1280, 0, 0, 2, 83, 24, 3840, 23, 160, 0},
    };
    for (const Case& c : cases) {
        write_u16(bg + 2, c.image_w);
        write_u16(bg + 6, c.frame_w);
        write_u16(bg + 0x14, c.mode);
        write_u8(bg + 0x16, c.format);
        write_u8(bg + 0x17, c.size);
        set_args({bg});
        call(&func_80049F60);
        SCOPED_TRACE(c.image_w * 10 + c.mode);
        EXPECT_EQ(read_u16(bg + 0x1C), c.w1c);
        EXPECT_EQ(read_u16(bg + 0x1E), c.w1e);
        EXPECT_EQ(read_u16(bg + 0x20), c.w20);
        EXPECT_EQ(read_u16(bg + 0x22), c.w22);
        EXPECT_EQ(read_u16(bg + 0x24), c.w24);
        EXPECT_EQ(read_u16(bg + 0x26), c.w26);
    }
}

TEST_F(GraphicsUtilsTest, BackgroundOfZeroWidthBreaks) {
    write_u16(bg + 2, 8);
    write_u16(bg + 0x14, 0x33);
    write_u8(bg + 0x17, 2); // 8 >> 4 = 0
    set_args({bg});
    VESK_EXPECT_EXIT_STDOUT(call(&func_80049F60), 1, "Encountered break");
}

} // namespace
