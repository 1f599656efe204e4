#pragma once
// Eight-lane helpers for the audio handlers. DMEM keeps every 32-bit word in
// host order, so the halfword at an address A = 4k + 2i sits at byte 4k + 2(1-i):
// sixteen bytes read from a word-aligned address hold eight halfwords with each
// neighbouring pair swapped. Handlers whose work is lane-by-lane keep that
// "pair-swapped" order throughout; the others turn it around once per block.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "asp_internal.h"

// A loop kept out of its caller, so that it has the registers to itself;
// Clang knows no noipa, and noinline is its nearest.
#if defined(__clang__)
#define VD_ASP_KEEP_APART gnu::noinline
#else
#define VD_ASP_KEEP_APART gnu::noipa
#endif

namespace vd::asp::simd {

using vesk::rsp::dmem;
using vesk::rsp::dmem_size;

// True when [a, a + n) lies inside DMEM without wrapping.
inline bool fits(uint32_t a, uint32_t n) { return a < dmem_size && n <= dmem_size - a; }

inline __m128i load16(uint32_t a) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + a)); }
inline void store16(uint32_t a, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(dmem + a), v); }

// Pair-swapped order to lane order and back (the same exchange).
inline __m128i swap_pairs(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1); }

inline __m128i splat16(int32_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }

// VMULF per lane: clamp16((2ab + 0x8000) >> 16), i.e. (ab + 0x4000) >> 15 with
// -32768 * -32768 saturating to 32767.
inline __m128i vmulf(__m128i a, __m128i b) {
    const __m128i lo = _mm_mullo_epi16(a, b);
    const __m128i hi = _mm_mulhi_epi16(a, b);
    const __m128i one = _mm_set1_epi16(1);
    __m128i r = _mm_add_epi16(_mm_slli_epi16(hi, 1), _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(lo, 14), one), 1));
    const __m128i min = _mm_set1_epi16(-32768);
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi16(a, min), _mm_cmpeq_epi16(b, min));
    return _mm_xor_si128(r, both); // 0x8000 -> 0x7FFF where both were -32768
}

// VMULF then VMACF: clamp16((2oc + 0x8000 + 2xg) >> 16) per lane, for a gain g
// that is itself a VMULF result: those never reach -32768, so the pair sum of
// the 16-bit products cannot wrap. The (c, g) pairs can be made once per gain.
struct MacWeights {
    __m128i lo, hi;
    MacWeights() = default;
    MacWeights(__m128i c, __m128i g) : lo(_mm_unpacklo_epi16(c, g)), hi(_mm_unpackhi_epi16(c, g)) {}
};
inline __m128i mul_mac(__m128i o, __m128i x, const MacWeights& w) {
    const __m128i round = _mm_set1_epi32(0x4000);
    const __m128i s_lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(o, x), w.lo), round), 15);
    const __m128i s_hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(o, x), w.hi), round), 15);
    return _mm_packs_epi32(s_lo, s_hi);
}
inline __m128i mul_mac(__m128i o, __m128i c, __m128i x, __m128i g) { return mul_mac(o, x, MacWeights(c, g)); }

// The same for any gain: where all four are -32768 the pair sum wraps, and the
// result saturates up instead.
inline __m128i mul_mac_any(__m128i o, __m128i c, __m128i x, __m128i g) {
    const __m128i min = _mm_set1_epi16(-32768);
    const __m128i all = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(o, min), _mm_cmpeq_epi16(c, min)),
                                      _mm_and_si128(_mm_cmpeq_epi16(x, min), _mm_cmpeq_epi16(g, min)));
    return _mm_xor_si128(mul_mac(o, c, x, g), all);
}

// Eight outputs i = 0..7, each the 32-bit wrapping sum
//   u[i] h0 + w[i] h1 + (sum over j <= i of t[7 + i - j] x[j]),
// taken as multiply-adds of neighbouring pairs: per half (outputs 0-3 and 4-7)
// one register per pair of inputs and one for the (h0, h1) pair.
struct Recursion {
    __m128i pairs[2][4];
    __m128i history[2];

    // u and w in lane order; t holds 16 weights, of which t[7 .. 14] count.
    void build(__m128i u, __m128i w, const int16_t* t) {
        // Lane l of pairs[half][m] weighs inputs 2m and 2m + 1 for output 4 half + l.
        for (int half = 0; half < 2; ++half)
            for (int m = 0; m < 4; ++m) {
                const int s = 6 + 4 * half - 2 * m;
                pairs[half][m] = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + s + 1)),
                                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + s)));
            }
        history[0] = _mm_unpacklo_epi16(u, w);
        history[1] = _mm_unpackhi_epi16(u, w);
    }

    // The inputs' part of one half's four sums (x in lane order).
    __m128i input_sums(int half, __m128i x) const {
        const __m128i a = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(x, 0x00), pairs[half][0]),
                                        _mm_madd_epi16(_mm_shuffle_epi32(x, 0x55), pairs[half][1]));
        const __m128i b = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(x, 0xAA), pairs[half][2]),
                                        _mm_madd_epi16(_mm_shuffle_epi32(x, 0xFF), pairs[half][3]));
        return _mm_add_epi32(a, b);
    }
    // Adds the (h0, h1) pair's part.
    __m128i with_history(int half, __m128i sums, __m128i h) const {
        return _mm_add_epi32(sums, _mm_madd_epi16(h, history[half]));
    }
    static __m128i pair(int32_t h0, int32_t h1) {
        return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(h1) << 16) | (static_cast<uint32_t>(h0) & 0xFFFF)));
    }
};

// Signed halfwords in lane order from any even or odd DMEM address, wrapping
// as single accesses do.
inline void read_s16s(int16_t* dst, uint32_t a, uint32_t n) {
    a &= vesk::rsp::dmem_mask;
    if ((a & 1) == 0 && fits(a, 2 * n)) {
        const int16_t* p = reinterpret_cast<const int16_t*>(dmem);
        const uint32_t h = a >> 1;
        uint32_t i = 0;
        if ((h & 1) == 0) {
            for (; i + 8 <= n; i += 8)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), swap_pairs(load16(a + 2 * i)));
        }
        for (; i < n; ++i) dst[i] = p[(h + i) ^ 1];
        return;
    }
    for (uint32_t i = 0; i < n; ++i) dst[i] = dmem_ld_s16(a + 2 * i);
}

// Halfwords in lane order to DMEM, stored in increasing address order.
inline void write_s16s(uint32_t a, const int16_t* src, uint32_t n) {
    a &= vesk::rsp::dmem_mask;
    if ((a & 1) == 0 && fits(a, 2 * n)) {
        int16_t* p = reinterpret_cast<int16_t*>(dmem);
        const uint32_t h = a >> 1;
        uint32_t i = 0;
        if ((h & 1) == 0) {
            for (; i + 8 <= n; i += 8)
                store16(a + 2 * i, swap_pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
        }
        for (; i < n; ++i) p[(h + i) ^ 1] = src[i];
        return;
    }
    for (uint32_t i = 0; i < n; ++i) dmem_st_u16(a + 2 * i, static_cast<uint16_t>(src[i]));
}

// Bytes in address order.
inline void read_bytes(uint8_t* dst, uint32_t a, uint32_t n) {
    a &= vesk::rsp::dmem_mask;
    if ((a & 3) == 0 && fits(a, (n + 3) & ~3u)) {
        uint32_t i = 0;
        for (; i + 16 <= n; i += 16) {
            // Each word reversed: halves exchanged, then the bytes of each half.
            const __m128i h = swap_pairs(load16(a + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_slli_epi16(h, 8), _mm_srli_epi16(h, 8)));
        }
        for (; i < n; i += 4) {
            uint32_t w;
            std::memcpy(&w, dmem + a + i, 4);
            w = __builtin_bswap32(w);
            std::memcpy(dst + i, &w, 4);
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i) dst[i] = dmem_ld_u8(a + i);
}

} // namespace vd::asp::simd
