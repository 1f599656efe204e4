// The game's integer division routines: 64-bit quotient and remainder by
// long division in 32-bit words and 16-bit half-word steps, and the
// quotient-and-remainder records of the C library.
#include "translated_functions.h"

namespace {

// Bit-length tables (entry b = significant bits of b), one per routine.
constexpr uint32_t bits_udiv = 0x80028AA0, bits_umod = 0x80028BA0, bits_sdiv = 0x80028CA0;

uint32_t leading_zeros(uint8_t* rdram, uint32_t table, uint32_t x) {
    uint32_t a = x < 0x10000u ? (x < 0x100u ? 0 : 8) : (x < 0x1000000u ? 16 : 24);
    return 32 - (ld_u8(rdram, table + (x >> a)) + a);
}

// (n1:n0) / d with n1 < d and d normalised: two half-word steps, each
// estimated from d's high half and corrected at most twice.
void divide_words(uint32_t n1, uint32_t n0, uint32_t d, uint32_t& q, uint32_t& r) {
    const uint32_t d1 = d >> 16, d0 = d & 0xFFFF;
    uint32_t q1 = n1 / d1, r1 = n1 - q1 * d1;
    uint32_t m = q1 * d0;
    r1 = (r1 << 16) | (n0 >> 16);
    if (r1 < m) {
        --q1, r1 += d;
        if (r1 >= d && r1 < m) --q1, r1 += d;
    }
    r1 -= m;
    uint32_t q0 = r1 / d1, r0 = r1 - q0 * d1;
    m = q0 * d0;
    r0 = (r0 << 16) | (n0 & 0xFFFF);
    if (r0 < m) {
        --q0, r0 += d;
        if (r0 >= d && r0 < m) --q0, r0 += d;
    }
    r0 -= m;
    q = (q1 << 16) | q0;
    r = r0;
}

// n / d and n % d for d != 0.
void divide(uint8_t* rdram, uint32_t table, uint64_t n, uint64_t d, uint64_t* quotient, uint64_t* remainder) {
    uint32_t n1 = static_cast<uint32_t>(n >> 32), n0 = static_cast<uint32_t>(n);
    uint32_t d1 = static_cast<uint32_t>(d >> 32), d0 = static_cast<uint32_t>(d);
    uint32_t q1 = 0, q0 = 0, r0 = 0, r1 = 0;
    if (d1 == 0) {
        const uint32_t bm = leading_zeros(rdram, table, d0);
        if (d0 > n1) {
            if (bm) {
                d0 <<= bm;
                n1 = (n1 << bm) | (n0 >> (32 - bm));
                n0 <<= bm;
            }
            divide_words(n1, n0, d0, q0, n0);
        } else {
            uint32_t n2;
            if (bm == 0) {
                n1 -= d0;
                q1 = 1;
            } else {
                const uint32_t b = 32 - bm;
                d0 <<= bm;
                n2 = n1 >> b;
                n1 = (n1 << bm) | (n0 >> b);
                n0 <<= bm;
                divide_words(n2, n1, d0, q1, n1);
            }
            divide_words(n1, n0, d0, q0, n0);
        }
        r0 = n0 >> bm;
    } else if (d1 > n1) {
        r0 = n0;
        r1 = n1;
    } else {
        const uint32_t bm = leading_zeros(rdram, table, d1);
        if (bm == 0) {
            if (n1 > d1 || n0 >= d0) {
                q0 = 1;
                const uint64_t rest = n - d;
                n1 = static_cast<uint32_t>(rest >> 32);
                n0 = static_cast<uint32_t>(rest);
            }
            r0 = n0;
            r1 = n1;
        } else {
            const uint32_t b = 32 - bm;
            d1 = (d1 << bm) | (d0 >> b);
            d0 <<= bm;
            const uint32_t n2 = n1 >> b;
            n1 = (n1 << bm) | (n0 >> b);
            n0 <<= bm;
            divide_words(n2, n1, d1, q0, n1);
            const uint64_t prod = static_cast<uint64_t>(q0) * d0;
            const uint64_t top = (static_cast<uint64_t>(n1) << 32) | n0;
            uint64_t m = prod;
            if ((prod >> 32) > n1 || ((prod >> 32) == n1 && static_cast<uint32_t>(prod) > n0)) {
                --q0;
                m = prod - ((static_cast<uint64_t>(d1) << 32) | d0);
            }
            const uint64_t rest = top - m;
            r0 = (static_cast<uint32_t>(rest) >> bm) | (static_cast<uint32_t>(rest >> 32) << b);
            r1 = static_cast<uint32_t>(rest >> 32) >> bm;
        }
    }
    if (quotient) *quotient = (static_cast<uint64_t>(q1) << 32) | q0;
    if (remainder) *remainder = (static_cast<uint64_t>(r1) << 32) | r0;
}

uint64_t pair(CpuContext* ctx, int hi, int lo) {
    return (static_cast<uint64_t>(reg_u32(ctx, hi)) << 32) | reg_u32(ctx, lo);
}

} // namespace

// Unsigned 64-bit quotient: a0:a1 / a2:a3.
VESK_FUNC(func_8004AE40) {
    const uint64_t n = pair(ctx, a0, a1), d = pair(ctx, a2, a3);
    if (d == 0) do_break(0x8004AFB4);
    uint64_t q;
    divide(rdram, bits_udiv, n, d, &q, nullptr);
    ret_u64(ctx, q);
}

// Unsigned 64-bit remainder.
VESK_FUNC(func_8004B3D0) {
    const uint64_t n = pair(ctx, a0, a1), d = pair(ctx, a2, a3);
    if (d == 0) do_break(0x8004B484);
    uint64_t r;
    divide(rdram, bits_umod, n, d, nullptr, &r);
    ret_u64(ctx, r);
}

// Signed 64-bit quotient, truncated toward zero.
VESK_FUNC(func_8004BA90) {
    uint64_t n = pair(ctx, a0, a1), d = pair(ctx, a2, a3);
    bool negate = false;
    if (static_cast<int64_t>(n) < 0) {
        negate = !negate;
        n = 0 - n;
    }
    if (static_cast<int64_t>(d) < 0) {
        negate = !negate;
        d = 0 - d;
    }
    if (d == 0) do_break(0x8004BC4C);
    uint64_t q;
    divide(rdram, bits_sdiv, n, d, &q, nullptr);
    ret_u64(ctx, negate ? 0 - q : q);
}

// Signed 64-bit quotient and remainder: a0 record, a2:a3 dividend, sp+16:sp+20 divisor.
VESK_FUNC(func_8004B954) {
    const uint32_t record = reg_u32(ctx, a0);
    const uint64_t n = pair(ctx, a2, a3);
    const uint64_t d = (static_cast<uint64_t>(arg_u32(rdram, ctx, 4)) << 32) | arg_u32(rdram, ctx, 5);
    int64_t q = static_cast<int64_t>(call_u64(rdram, ctx, func_8004BA90, {arg_u64(n), arg_u64(d)}));
    int64_t r = static_cast<int64_t>(n - static_cast<uint64_t>(q) * d);
    if (q < 0 && r > 0) {
        q = static_cast<int64_t>(static_cast<uint64_t>(q) + 1);
        r = static_cast<int64_t>(static_cast<uint64_t>(r) - d);
    }
    st_u64(rdram, record, static_cast<uint64_t>(q));
    st_u64(rdram, record + 8, static_cast<uint64_t>(r));
    ret_u32(ctx, record);
}

// Signed 32-bit quotient and remainder: a0 record, a1 dividend, a2 divisor.
VESK_FUNC(func_8004B8D0) {
    const uint32_t record = reg_u32(ctx, a0);
    const int32_t n = reg_s32(ctx, a1), d = reg_s32(ctx, a2);
    if (d == 0) do_break(0x8004B8DC);
    if (d == -1 && n == INT32_MIN) do_break(0x8004B8F4);
    int32_t q = n / d;
    int32_t r = n - q * d;
    if (q < 0 && r > 0) {
        ++q;
        r -= d;
    }
    st_s32(rdram, record, q);
    st_s32(rdram, record + 4, r);
    ret_u32(ctx, record);
}

// The break trap.
VESK_FUNC(func_8004C07C) { do_break(0x8004C07C); }
