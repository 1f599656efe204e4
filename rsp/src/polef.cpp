// PoleFilter: two-pole recursive filter with an input gain, eight outputs per group.

#include "asp_simd.h"

namespace vd::asp {

using namespace simd;

void cmd_polef(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count == 0) return;
    const bool init = (w0 >> 16) & 1;
    const int32_t gain = static_cast<int16_t>(w0);
    const int64_t feedback_gain = (4 * w0) & 0xFFFF;
    const uint32_t state_addr = resolve_segment(w1);
    const uint32_t in = dmem_ld_u16(addr::in_buf);
    const uint32_t out = dmem_ld_u16(addr::out_buf);

    // Output i: a[i] y1 + b[i] y2 + gain x[i] + sum over j < i of bs[i-1-j] x[j],
    // where bs is b scaled by the feedback gain (and written back over b).
    alignas(16) int16_t a[8], b[8], t[16] = {};
    for (uint32_t k = 0; k < 8; ++k) {
        a[k] = dmem_ld_s16(addr::codebook + 2 * k);
        b[k] = dmem_ld_s16(addr::codebook + 16 + 2 * k);
        const int16_t bs = static_cast<int16_t>(floor_shift(b[k] * feedback_gain, 16));
        dmem_st_u16(addr::codebook + 16 + 2 * k, static_cast<uint16_t>(bs));
        t[8 + k] = bs;
    }
    t[7] = static_cast<int16_t>(gain);
    Recursion rec;
    rec.build(_mm_load_si128(reinterpret_cast<const __m128i*>(a)), _mm_load_si128(reinterpret_cast<const __m128i*>(b)), t);

    int32_t y1 = 0, y2 = 0;
    if (!init) {
        dma_read(rdram, state_addr, addr::state, 8);
        y1 = dmem_ld_s16(addr::state + 4);
        y2 = dmem_ld_s16(addr::state + 6);
    }
    __m128i h = Recursion::pair(y1, y2);

    // Group by group, each read before it is written, as the microcode goes.
    const uint32_t groups = (count + 15) / 16;
    const uint32_t i0 = in & vesk::rsp::dmem_mask, o0 = out & vesk::rsp::dmem_mask;
    const bool whole = (i0 & 3) == 0 && (o0 & 3) == 0 && fits(i0, 16 * groups) && fits(o0, 16 * groups);
    alignas(16) int16_t lanes[8];
    for (uint32_t g = 0; g < groups; ++g) {
        __m128i x;
        if (whole) {
            x = swap_pairs(load16(i0 + 16 * g));
        } else {
            for (uint32_t i = 0; i < 8; ++i) lanes[i] = dmem_ld_s16(in + 16 * g + 2 * i);
            x = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        }
        const __m128i lo = _mm_srai_epi32(rec.with_history(0, rec.input_sums(0, x), h), 14);
        const __m128i hi = _mm_srai_epi32(rec.with_history(1, rec.input_sums(1, x), h), 14);
        const __m128i y = _mm_packs_epi32(lo, hi);
        if (whole) {
            store16(o0 + 16 * g, swap_pairs(y));
        } else {
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), y);
            for (uint32_t i = 0; i < 8; ++i) dmem_st_u16(out + 16 * g + 2 * i, static_cast<uint16_t>(lanes[i]));
        }
        h = _mm_shuffle_epi32(y, 0xFF); // outputs 6 and 7

    }

    dma_write(rdram, state_addr, out + 16 * groups - 8, 8);
}

} // namespace vd::asp
