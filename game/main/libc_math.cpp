// The game's C library: integer absolute value, random numbers and its own
// single- and double-precision maths. Constants are read from the game image.
#include <cmath>

#include "translated_functions.h"

namespace {

constexpr uint32_t random_seed = 0x8010FFD0;

// atan continued fraction: w / (1 + w^2/(3 + 4w^2/(5 + ... + 196w^2/29))),
// innermost term first; lead is the outermost denominator.
template <typename T>
T atan_fraction(T w, T lead) {
    T w2 = w * w;
    T v = T(29);
    for (int k = 14; k >= 1; --k) {
        T d = k == 1 ? lead : T(2 * k - 1);
        v = d + (T(k * k) * w2) / v;
    }
    return w / v;
}

} // namespace

// abs
VESK_FUNC(func_80057150) {
    int32_t x = reg_s32(ctx, a0);
    ret_u32(ctx, x >= 0 ? static_cast<uint32_t>(x) : neg32(static_cast<uint32_t>(x)));
}

// srand
VESK_FUNC(func_800572C0) { st_u32(rdram, random_seed, reg_u32(ctx, a0)); }

// rand: 0 to 32767
VESK_FUNC(func_800572CC) {
    uint32_t seed = ld_u32(rdram, random_seed) * 20077u + 12345u;
    st_u32(rdram, random_seed, seed);
    ret_u32(ctx, (seed >> 16) & 0x7FFF);
}

// fmodf with a truncated 32-bit quotient
VESK_FUNC(func_80057320) {
    float x = get_f32(ctx, 12), y = get_f32(ctx, 14);
    if (y == 0.0f) {
        ret_f32(ctx, 0.0f);
        return;
    }
    int32_t q = trunc_to_s32(x / y);
    ret_f32(ctx, x - static_cast<float>(q) * y);
}

// acosf
VESK_FUNC(func_80057440) {
    float x = get_f32(ctx, 12);
    if (std::fabs(x) > 1.0f) {
        ret_f32(ctx, 0.0f);
        return;
    }
    float arg = 1.0f - x * x;
    float r = std::sqrt(arg);
    if (std::isnan(r)) r = call_f32(rdram, ctx, func_800494B0, {arg});
    if (r == 0.0f) {
        ret_f32(ctx, x > 0.0f ? 0.0f : bits_to_f32(0x40490FDB));
        return;
    }
    double a = call_f64(rdram, ctx, func_80057510, {static_cast<double>(x), static_cast<double>(r)});
    ret_f32(ctx, static_cast<float>(ld_f64(rdram, 0x80029530) - a));
}

// atan2 in double precision, y in f12 and x in f14
VESK_FUNC(func_80057510) {
    double y = get_f64(ctx, 12), x = get_f64(ctx, 14);
    if (y == 0.0 && x == 0.0) {
        ret_f64(ctx, 0.0);
        return;
    }
    if (x == 0.0) {
        ret_f64(ctx, ld_f64(rdram, y > 0.0 ? 0x80029548 : 0x80029540));
        return;
    }
    double one = ld_f64(rdram, 0x80029558);
    double z = y / x;
    double w = std::fabs(z) <= ld_f64(rdram, 0x80029550) ? z : 1.0 / z;
    double a = atan_fraction<double>(w, one);
    if (z > one)
        a = ld_f64(rdram, 0x80029560) - a;
    else if (z < ld_f64(rdram, 0x80029568))
        a = ld_f64(rdram, 0x80029570) - a;
    if (!(x > 0.0)) a = y > 0.0 ? a + ld_f64(rdram, 0x80029580) : a - ld_f64(rdram, 0x80029578);
    ret_f64(ctx, a);
}

// atanf(x) = atan2f(x, 1)
VESK_FUNC(func_800576E0) { call(rdram, ctx, func_80057710, {get_f32(ctx, 12), 1.0f}); }

// atan2f, y in f12 and x in f14
VESK_FUNC(func_80057710) {
    float y = get_f32(ctx, 12), x = get_f32(ctx, 14);
    if (y == 0.0f && x == 0.0f) {
        ret_f32(ctx, 0.0f);
        return;
    }
    if (x == 0.0f) {
        ret_f32(ctx, bits_to_f32(y > 0.0f ? 0x3FC90FDB : 0xBFC90FDB));
        return;
    }
    float z = y / x;
    float w = std::fabs(z) <= 1.0f ? z : 1.0f / z;
    float a = atan_fraction<float>(w, 1.0f);
    if (z > 1.0f)
        a = static_cast<float>(ld_f64(rdram, 0x80029590) - static_cast<double>(a));
    else if (z < -1.0f)
        a = static_cast<float>(ld_f64(rdram, 0x80029598) - static_cast<double>(a));
    if (!(x > 0.0f)) {
        if (y > 0.0f)
            a = static_cast<float>(static_cast<double>(a) + ld_f64(rdram, 0x800295A8));
        else
            a = static_cast<float>(static_cast<double>(a) - ld_f64(rdram, 0x800295A0));
    }
    ret_f32(ctx, a);
}

// expf by range reduction and a series that runs until it stops changing the sum.
// A NaN gives itself: its series would never stop (NaN never equals the sum).
VESK_FUNC(func_800578F0) {
    float x = get_f32(ctx, 12);
    if (std::isnan(x)) {
        ret_f32(ctx, x);
        return;
    }
    float a = std::fabs(x);
    if (static_cast<double>(a) < ld_f64(rdram, 0x800295B8)) {
        ret_f32(ctx, 1.0f);
        return;
    }
    int32_t n = trunc_to_s32(static_cast<double>(a) / ld_f64(rdram, 0x800295C0));
    if (n >= 1025) {
        ret_f32(ctx, x < 0.0f ? 0.0f : ld_f32(rdram, 0x800295B0));
        return;
    }
    float r = static_cast<float>(static_cast<double>(a) - ld_f64(rdram, 0x800295C8) * static_cast<double>(n));
    float s = 1.0f + r;
    if (s != 1.0f) {
        float term = r;
        for (int k = 2;; ++k) {
            term = term * (r / static_cast<float>(k));
            float next = s + term;
            if (next == s) break;
            s = next;
        }
    } else {
        s = 1.0f;
    }
    for (int32_t i = 0; i < n; ++i) s = static_cast<float>(static_cast<double>(s) * 2.0);
    ret_f32(ctx, x >= 0.0f ? s : 1.0f / s);
}

// floorf through a 32-bit integer
VESK_FUNC(func_80057A20) {
    float x = get_f32(ctx, 12);
    ret_f32(ctx, static_cast<float>(trunc_to_s32(std::floor(static_cast<double>(x)))));
}
