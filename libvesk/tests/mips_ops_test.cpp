#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vesk/mips_ops.h"

using namespace vesk;

namespace {
constexpr uint64_t all_ones = ~0ull;

struct DivCase {
    const char* what;
    HiLo (*op)(uint32_t, uint32_t);
    uint32_t n, d;
    uint64_t hi, lo;
};

const DivCase div_cases[] = {
    {"div 7/2", div32, 7, 2, 1, 3},
    {"div -7/2 truncates", div32, static_cast<uint32_t>(-7), 2, sext32(static_cast<uint32_t>(-1)), sext32(static_cast<uint32_t>(-3))},
    {"div INT_MIN/-1", div32, 0x80000000u, 0xFFFFFFFFu, 0, 0xFFFFFFFF80000000ull},
    {"div -5/0", div32, static_cast<uint32_t>(-5), 0, sext32(static_cast<uint32_t>(-5)), 1},
    {"div 5/0", div32, 5, 0, 5, all_ones},
    {"div 0/0", div32, 0, 0, 0, all_ones},
    {"divu 0xFFFFFFFF/2", divu32, 0xFFFFFFFFu, 2, 1, 0x7FFFFFFF},
    {"divu by 0", divu32, 0x80000001u, 0, 0xFFFFFFFF80000001ull, all_ones},
    {"divu 0x80000000/1 sign-extends lo", divu32, 0x80000000u, 1, 0, 0xFFFFFFFF80000000ull},
};
} // namespace

TEST(MipsDivision, ThirtyTwoBitEdgeValues) {
    for (const DivCase& c : div_cases) {
        HiLo r = c.op(c.n, c.d);
        EXPECT_EQ(r.hi, c.hi) << c.what;
        EXPECT_EQ(r.lo, c.lo) << c.what;
    }
}

TEST(MipsDivision, SixtyFourBitEdgeValues) {
    HiLo r = ddiv(static_cast<uint64_t>(INT64_MIN), static_cast<uint64_t>(-1));
    EXPECT_EQ(r.lo, static_cast<uint64_t>(INT64_MIN));
    EXPECT_EQ(r.hi, 0u);
    r = ddiv(static_cast<uint64_t>(-9), 0);
    EXPECT_EQ(r.hi, static_cast<uint64_t>(-9));
    EXPECT_EQ(r.lo, 1u);
    r = ddiv(9, 0);
    EXPECT_EQ(r.lo, all_ones);
    r = ddivu(all_ones, 0);
    EXPECT_EQ(r.hi, all_ones);
    EXPECT_EQ(r.lo, all_ones);
    r = ddivu(all_ones, 16);
    EXPECT_EQ(r.lo, all_ones >> 4);
    EXPECT_EQ(r.hi, 15u);
}

TEST(MipsMultiply, ProductsSplitIntoSignExtendedHalves) {
    HiLo r = mult(0xFFFFFFFFu, 0xFFFFFFFFu); // -1 * -1
    EXPECT_EQ(r.hi, 0u);
    EXPECT_EQ(r.lo, 1u);
    r = multu(0xFFFFFFFFu, 0xFFFFFFFFu); // 0xFFFFFFFE00000001
    EXPECT_EQ(r.hi, 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(r.lo, 1u);
    r = mult(0x80000000u, 2);
    EXPECT_EQ(r.hi, all_ones);
    EXPECT_EQ(r.lo, 0u);
    r = dmultu(all_ones, 2);
    EXPECT_EQ(r.hi, 1u);
    EXPECT_EQ(r.lo, all_ones - 1);
    r = dmult(all_ones, 2);
    EXPECT_EQ(r.hi, all_ones);
    EXPECT_EQ(r.lo, all_ones - 1);
}

TEST(MipsShifts, CountsUseTheirLowBits) {
    EXPECT_EQ(sll32(1, 33), 2u);
    EXPECT_EQ(srl32(0x80000000u, 32), 0x80000000u);
    EXPECT_EQ(sra32(0x80000000u, 31), 0xFFFFFFFFu);
    EXPECT_EQ(sll64(1, 64), 1u);
    EXPECT_EQ(sra64(0x8000000000000000ull, 63), all_ones);
}

TEST(MipsArithmetic, WrapsAndSignExtends) {
    EXPECT_EQ(add32(0x7FFFFFFF, 1), 0x80000000u);
    EXPECT_EQ(sext32(0x80000000u), 0xFFFFFFFF80000000ull);
    EXPECT_EQ(sext32(0x7FFFFFFFu), 0x7FFFFFFFull);
    EXPECT_TRUE(slt32(0x80000000u, 0));
    EXPECT_EQ(neg32(0x80000000u), 0x80000000u);
}

namespace {
struct ConvCase {
    double v;
    int32_t trunc32;
    int64_t trunc64;
};
const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();
const ConvCase conv_cases[] = {
    {2.9, 2, 2},
    {-2.9, -2, -2},
    {0.0, 0, 0},
    {-0.0, 0, 0},
    {2147483647.0, INT32_MAX, 2147483647},
    {2147483647.9, INT32_MAX, 2147483647},
    {2147483648.0, INT32_MIN, 2147483648LL},
    {-2147483648.0, INT32_MIN, -2147483648LL},
    {-2147483648.9, INT32_MIN, -2147483648LL},
    {-2147483649.0, INT32_MIN, -2147483649LL},
    {1e19, INT32_MIN, INT64_MIN},
    {-1e19, INT32_MIN, INT64_MIN},
    {inf, INT32_MIN, INT64_MIN},
    {-inf, INT32_MIN, INT64_MIN},
    {nan_, INT32_MIN, INT64_MIN},
};
} // namespace

TEST(MipsConversion, TruncationAndOutOfRange) {
    for (const ConvCase& c : conv_cases) {
        EXPECT_EQ(trunc_to_s32(c.v), c.trunc32) << c.v;
        EXPECT_EQ(trunc_to_s64(c.v), c.trunc64) << c.v;
    }
}

TEST(MipsConversion, RoundingFollowsTheHostModeAndTheSameRange) {
    EXPECT_EQ(round_to_s32(2.5), 2); // to nearest even
    EXPECT_EQ(round_to_s32(3.5), 4);
    EXPECT_EQ(round_to_s32(-2147483648.4), INT32_MIN);
    EXPECT_EQ(round_to_s32(2147483647.6), INT32_MIN);
    EXPECT_EQ(round_to_s32(nan_), INT32_MIN);
    EXPECT_EQ(round_to_s64(nan_), INT64_MIN);
}

TEST(MipsFloatBits, RoundTrip) {
    EXPECT_EQ(f32_to_bits(1.0f), 0x3F800000u);
    EXPECT_EQ(bits_to_f32(0xBF800000u), -1.0f);
    EXPECT_EQ(f64_to_bits(-2.0), 0xC000000000000000ull);
}
