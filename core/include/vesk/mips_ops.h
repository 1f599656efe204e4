#pragma once
// What C++ leaves undefined and the console defines: wrapping 32-bit arithmetic,
// shift counts, division by zero, float-to-integer conversion and the layout of
// singles and doubles in the floating-point cells. Translated game code and the
// live translator share these rules.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vesk/cpu_context.h"

namespace vesk {

// 32-bit value into a 64-bit register cell, sign-extended.
constexpr uint64_t sext32(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }
constexpr uint32_t lo32(uint64_t v) { return static_cast<uint32_t>(v); }

constexpr uint32_t add32(uint32_t a, uint32_t b) { return a + b; }
constexpr uint32_t sub32(uint32_t a, uint32_t b) { return a - b; }
constexpr uint32_t mul32(uint32_t a, uint32_t b) { return a * b; }
constexpr uint32_t neg32(uint32_t a) { return 0u - a; }

// The console uses only the low five bits of a 32-bit shift count.
constexpr uint32_t sll32(uint32_t v, uint32_t n) { return v << (n & 31); }
constexpr uint32_t srl32(uint32_t v, uint32_t n) { return v >> (n & 31); }
constexpr uint32_t sra32(uint32_t v, uint32_t n) {
    return static_cast<uint32_t>(static_cast<int32_t>(v) >> (n & 31));
}
// 64-bit shifts use six bits.
constexpr uint64_t sll64(uint64_t v, uint32_t n) { return v << (n & 63); }
constexpr uint64_t srl64(uint64_t v, uint32_t n) { return v >> (n & 63); }
constexpr uint64_t sra64(uint64_t v, uint32_t n) {
    return static_cast<uint64_t>(static_cast<int64_t>(v) >> (n & 63));
}

constexpr bool slt32(uint32_t a, uint32_t b) { return static_cast<int32_t>(a) < static_cast<int32_t>(b); }

// hi/lo as the register cells hold them.
struct HiLo {
    uint64_t hi;
    uint64_t lo;
};

constexpr HiLo mult(uint32_t a, uint32_t b) {
    int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int64_t>(static_cast<int32_t>(b));
    return {sext32(static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32)), sext32(static_cast<uint32_t>(p))};
}
constexpr HiLo multu(uint32_t a, uint32_t b) {
    uint64_t p = static_cast<uint64_t>(a) * static_cast<uint64_t>(b);
    return {sext32(static_cast<uint32_t>(p >> 32)), sext32(static_cast<uint32_t>(p))};
}
inline HiLo dmult(uint64_t a, uint64_t b) {
    __int128 p = static_cast<__int128>(static_cast<int64_t>(a)) * static_cast<__int128>(static_cast<int64_t>(b));
    return {static_cast<uint64_t>(static_cast<unsigned __int128>(p) >> 64), static_cast<uint64_t>(p)};
}
inline HiLo dmultu(uint64_t a, uint64_t b) {
    unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
}

// Division never traps: by zero hi = dividend, lo = 1 for a negative signed
// dividend and -1 otherwise; INT_MIN / -1 gives INT_MIN remainder 0.
constexpr HiLo div32(uint32_t n, uint32_t d) {
    int64_t sn = static_cast<int32_t>(n);
    int64_t sd = static_cast<int32_t>(d);
    if (sd == 0) return {sext32(n), sn < 0 ? 1ull : ~0ull};
    int64_t q = sn / sd;
    int64_t r = sn % sd;
    return {sext32(static_cast<uint32_t>(r)), sext32(static_cast<uint32_t>(q))};
}
constexpr HiLo divu32(uint32_t n, uint32_t d) {
    if (d == 0) return {sext32(n), ~0ull};
    return {sext32(n % d), sext32(n / d)};
}
constexpr HiLo ddiv(uint64_t n, uint64_t d) {
    int64_t sn = static_cast<int64_t>(n);
    int64_t sd = static_cast<int64_t>(d);
    if (sn == INT64_MIN && sd == -1) sd = 1;
    if (sd == 0) return {n, sn < 0 ? 1ull : ~0ull};
    return {static_cast<uint64_t>(sn % sd), static_cast<uint64_t>(sn / sd)};
}
constexpr HiLo ddivu(uint64_t n, uint64_t d) {
    if (d == 0) return {n, ~0ull};
    return {n % d, n / d};
}

// Float to integer by truncation; NaN and out-of-range give the most negative value.
inline int32_t trunc_to_s32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
inline int64_t trunc_to_s64(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(v);
}
// Conversion in the current host rounding mode (cvt.w.*), same out-of-range rule.
inline int32_t round_to_s32(double v) {
    if (std::isnan(v)) return INT32_MIN;
    double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}
inline int64_t round_to_s64(double v) {
    if (std::isnan(v)) return INT64_MIN;
    double r = std::nearbyint(v);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// round.w and round.l: to nearest with ties to even, whatever the rounding mode.
inline double round_half_even(double v) {
    const double r = std::round(v); // ties away from zero
    return std::fabs(v - std::trunc(v)) == 0.5 ? 2.0 * std::round(v * 0.5) : r;
}

constexpr float bits_to_f32(uint32_t b) { return __builtin_bit_cast(float, b); }
constexpr uint32_t f32_to_bits(float f) { return __builtin_bit_cast(uint32_t, f); }
constexpr double bits_to_f64(uint64_t b) { return __builtin_bit_cast(double, b); }
constexpr uint64_t f64_to_bits(double d) { return __builtin_bit_cast(uint64_t, d); }

// Floating-point registers. Even singles are the low word of their cell; odd
// singles go through odd_float_base so that FR = 0 pairs them with the cell below.
// The words alias the 64-bit cells, hence may_alias.
typedef uint32_t __attribute__((may_alias)) fpr_word_t;
inline fpr_word_t* fpr_word(CpuContext* ctx, int n) {
    if (n & 1) return reinterpret_cast<fpr_word_t*>(ctx->odd_float_base) + 2 * (n - 1);
    return reinterpret_cast<fpr_word_t*>(&ctx->f[n]);
}
inline uint32_t get_f32_bits(CpuContext* ctx, int n) { return *fpr_word(ctx, n); }
inline void set_f32_bits(CpuContext* ctx, int n, uint32_t b) { *fpr_word(ctx, n) = b; }
inline float get_f32(CpuContext* ctx, int n) { return bits_to_f32(get_f32_bits(ctx, n)); }
inline void set_f32(CpuContext* ctx, int n, float v) { set_f32_bits(ctx, n, f32_to_bits(v)); }
inline double get_f64(CpuContext* ctx, int n) { return bits_to_f64(ctx->f[n]); }
inline void set_f64(CpuContext* ctx, int n, double v) { ctx->f[n] = f64_to_bits(v); }

} // namespace vesk
