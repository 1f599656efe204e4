#include "translated_functions.h"
#include "vesk/testkit.h"

#include <vector>

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t knots = 0x80000400;
constexpr uint32_t points = 0x80250000, out = 0x80260000;

// Cox-de Boor in the routine's single steps: ((t - k_i) / L) x N.
float basis(const std::vector<int32_t>& kn, uint32_t i, uint32_t k, float t) {
    if (k == 1) return static_cast<float>(kn[i]) <= t && t < static_cast<float>(kn[i + 1]) ? 1.0f : 0.0f;
    const float l = static_cast<float>(kn[i + k - 1] - kn[i]);
    const float r = static_cast<float>(kn[i + k] - kn[i + 1]);
    const float left = l != 0.0f ? (t - static_cast<float>(kn[i])) / l * basis(kn, i, k - 1, t) : 0.0f;
    const float right = r != 0.0f ? (static_cast<float>(kn[i + k]) - t) / r * basis(kn, i + 1, k - 1, t) : 0.0f;
    if (l != 0.0f && r != 0.0f) return left + right;
    return l != 0.0f ? left : right;
}

class CameraPathTest : public vesk::test::GameTest {
protected:
    void SetUp() override { write_f32(0x80110CD0, 1.0f); }
    void control_points(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t c = 0; c < 6; ++c) write_f32(points + 24 * i + 4 * c, 0.37f * (i + 1) * (c + 2) - 1.5f * c);
    }
    void sample(int32_t n, int32_t k, int32_t m) {
        set_args({static_cast<uint32_t>(n), static_cast<uint32_t>(k), points, out, static_cast<uint32_t>(m)});
        call(&ovl0_func_80126C58);
    }
    std::vector<int32_t> read_knots(uint32_t count) {
        std::vector<int32_t> v;
        for (uint32_t j = 0; j < count; ++j) v.push_back(static_cast<int32_t>(read_u32(knots + 4 * j)));
        return v;
    }
    void check_samples(int32_t n, int32_t k, int32_t m, std::vector<int32_t> kn) {
        kn.push_back(0); // knot[n + k]: only ever multiplied by zero
        const float step = static_cast<float>(n - k + 2) / static_cast<float>(m - 1);
        float t = 0.0f;
        for (int32_t s = 0; s < m - 1; ++s) {
            for (uint32_t c = 0; c < 6; ++c) {
                float acc = 0.0f;
                for (int32_t i = 0; i <= n; ++i)
                    acc = acc + basis(kn, static_cast<uint32_t>(i), static_cast<uint32_t>(k), t) *
                                    read_f32(points + 24 * static_cast<uint32_t>(i) + 4 * c);
                EXPECT_F32_BITS(read_f32(out + 24 * static_cast<uint32_t>(s) + 4 * c), acc) << s << " " << c;
            }
            t = t + step;
        }
        for (uint32_t c = 0; c < 6; ++c)
            EXPECT_EQ(read_u32(out + 24 * static_cast<uint32_t>(m - 1) + 4 * c),
                      read_u32(points + 24 * static_cast<uint32_t>(n) + 4 * c));
    }
};

} // namespace

TEST_F(CameraPathTest, ThreePointsOrderThree) {
    control_points(3);
    sample(2, 3, 40);
    EXPECT_EQ(read_knots(5), (std::vector<int32_t>{0, 0, 0, 1, 1}));
    check_samples(2, 3, 40, read_knots(5));
    // t = 0 starts on the first point.
    for (uint32_t c = 0; c < 6; ++c) EXPECT_F32_BITS(read_f32(out + 4 * c), read_f32(points + 4 * c));
}

TEST_F(CameraPathTest, FourPointsOrderThree) {
    control_points(4);
    sample(3, 3, 7);
    EXPECT_EQ(read_knots(6), (std::vector<int32_t>{0, 0, 0, 1, 2, 2}));
    check_samples(3, 3, 7, read_knots(6));
}

TEST_F(CameraPathTest, KnotPastTheEndIsIgnored) {
    control_points(4);
    write_u32(knots + 4 * 6, 0x7FFF);
    sample(3, 3, 9);
    std::vector<uint32_t> first;
    for (uint32_t i = 0; i < 9 * 6; ++i) first.push_back(read_u32(out + 4 * i));
    write_u32(knots + 4 * 6, static_cast<uint32_t>(-50));
    sample(3, 3, 9);
    for (uint32_t i = 0; i < 9 * 6; ++i) EXPECT_EQ(read_u32(out + 4 * i), first[i]) << i;
}

TEST_F(CameraPathTest, OneSampleIsTheLastPoint) {
    control_points(3);
    write_u32(out + 24, 0xDEADBEEF);
    sample(2, 3, 1);
    for (uint32_t c = 0; c < 6; ++c) EXPECT_EQ(read_u32(out + 4 * c), read_u32(points + 48 + 4 * c));
    EXPECT_EQ(read_u32(out + 24), 0xDEADBEEFu);
}

TEST_F(CameraPathTest, BasisIntervalsAreHalfOpen) {
    const int32_t kn[] = {0, 0, 0, 1, 2, 2, 2};
    for (uint32_t j = 0; j < 7; ++j) write_u32(0x80270000 + 4 * j, static_cast<uint32_t>(kn[j]));
    write_f32(0x80110CD0, 1.0f);
    struct Case {
        uint32_t i, k;
        float t, expected;
    } cases[] = {{2, 1, 1.0f, 0.0f}, {3, 1, 1.0f, 1.0f}, {0, 1, 0.0f, 0.0f}, {0, 2, 0.0f, 0.0f},
                 {2, 2, 0.5f, 0.5f}, {1, 3, 0.5f, basis({0, 0, 0, 1, 2, 2, 2}, 1, 3, 0.5f)}};
    for (const Case& c : cases) {
        vesk::gc::call(rdram, &ctx, &ovl0_func_80126A70, {c.i, c.k, 0x80270000u, c.t});
        EXPECT_F32_BITS(result_f32(), c.expected) << c.i << " " << c.k << " " << c.t;
    }
}

namespace {
float seen[6];
void fake_orient(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < 3; ++i) {
        seen[i] = vesk::ld_f32(rdram, vesk::gc::arg_u32(rdram, ctx, 1) + 4 * i);
        seen[3 + i] = vesk::ld_f32(rdram, vesk::gc::arg_u32(rdram, ctx, 2) + 4 * i);
    }
    vesk::st_u32(rdram, vesk::gc::arg_u32(rdram, ctx, 0), 0x600D);
}
} // namespace

TEST_F(CameraPathTest, LookAtFlipsTheVerticalDirection) {
    ScopedFunctionReplacement o{&func_800319A0, fake_orient};
    write_f32(0x80110CC0, 1.0f);
    const float eye[3] = {1.0f, 2.0f, 3.0f}, target[3] = {4.5f, -6.0f, 10.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        write_f32(0x80250000 + 4 * i, eye[i]);
        write_f32(0x80250010 + 4 * i, target[i]);
    }
    const auto sp0 = ctx.r[vesk::reg::sp];
    set_args({0x80251000, 0x80250000, 0x80250010});
    call(&ovl0_func_80125CA4);
    EXPECT_EQ(ctx.r[vesk::reg::sp], sp0);
    EXPECT_EQ(read_u32(0x80251000), 0x600Du);
    EXPECT_F32_BITS(seen[0], 3.5f);
    EXPECT_F32_BITS(seen[1], 8.0f);
    EXPECT_F32_BITS(seen[2], 7.0f);
    EXPECT_F32_BITS(seen[3], 0.0f);
    EXPECT_F32_BITS(seen[4], 1.0f);
    EXPECT_F32_BITS(seen[5], 0.0f);
}
