// DecodeAdpcm: 9-byte frames of 16 four-bit residuals, second-order prediction.

#include <immintrin.h>

#include <bit>

#include "asp_simd.h"

namespace vd::asp {
namespace {

using namespace simd;

// Output i of a group of eight is the 32-bit wrapping sum
//   c1[i] p2 + c2[i] p1 + rw r[i] + sum over j < i of c2[i-1-j] r[j].
struct Predictor {
    __m128i book[2] = {}; // the 16 coefficients as they sit in DMEM
    Recursion sums;
    int32_t rw = 0;
    bool valid = false;

    void build(__m128i raw0, __m128i raw1, int32_t rw_value) {
        book[0] = raw0;
        book[1] = raw1;
        rw = rw_value;
        valid = true;
        const __m128i c1 = swap_pairs(raw0), c2 = swap_pairs(raw1);
        // Zeros before, rw at 7, c2 after.
        alignas(16) int16_t t[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(t), _mm_slli_si128(_mm_cvtsi32_si128(rw_value & 0xFFFF), 14));
        _mm_store_si128(reinterpret_cast<__m128i*>(t + 8), c2);
        sums.build(c1, c2, t);
    }

    bool same(__m128i raw0, __m128i raw1, int32_t rw_value) const {
        if (!valid || rw != rw_value) return false;
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi32(raw0, book[0]), _mm_cmpeq_epi32(raw1, book[1]));
        return _mm_movemask_epi8(eq) == 0xFFFF;
    }
};

// floor(x * q / 65536) for 32-bit x: the high half times q plus the high part
// of the unsigned low half times q; for q = 2^k simply x >> (16 - k).
struct Scale {
    __m128i q_high, q16, q_negative, count;
    int shift = -1; // 16 - k when q = 2^k

    explicit Scale(int32_t q_value)
        : q_high(_mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(q_value) << 16))), q16(splat16(q_value)),
          q_negative(splat16(q_value < 0 ? -1 : 0)) {
        if (q_value > 0 && (q_value & (q_value - 1)) == 0)
            shift = 16 - std::countr_zero(static_cast<uint32_t>(q_value));
        count = _mm_cvtsi32_si128(shift < 0 ? 0 : shift);
    }
    __m128i apply(__m128i x) const {
        if (shift >= 0) return _mm_sra_epi32(x, count);
        const __m128i high = _mm_madd_epi16(x, q_high);
        __m128i low = _mm_sub_epi16(_mm_mulhi_epu16(x, q16), _mm_and_si128(x, q_negative));
        low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
        return _mm_add_epi32(high, low);
    }
};

// Weights per book slot, kept from command to command; each use checks them
// against the book as DMEM holds it then.
thread_local Predictor predictors[16];

constexpr uint32_t max_frames = vesk::rsp::dmem_size / 32;

// The one-pass frame loop below on 256-bit vectors: a frame's two groups of
// residuals and their input sums at once, each 128-bit half one group; the
// history chain stays as it is.
template <bool shift_only>
[[gnu::target("avx2"), VD_ASP_KEEP_APART]] void frames_wide(const uint8_t* b, uint32_t frames, const Predictor* slots, __m128i p,
                                         uint32_t first_out, __m128i mask_v, __m128i mult_v, const Scale& scale_q) {
    // Residual words as big-endian pairs of the eight bytes: group 0 takes words 0 and 1, group 1 words 2 and 3.
    const __m256i spread = _mm256_setr_epi8(1, 0, 1, 0, 1, 0, 1, 0, 3, 2, 3, 2, 3, 2, 3, 2, //
                                            5, 4, 5, 4, 5, 4, 5, 4, 7, 6, 7, 6, 7, 6, 7, 6);
    const __m256i mask = _mm256_broadcastsi128_si256(mask_v), mult = _mm256_broadcastsi128_si256(mult_v);
    const __m128i count = scale_q.count;
    for (uint32_t f = 0; f < frames; ++f, b += 9) {
        const uint32_t scale = b[0] >> 4;
        uint64_t w;
        std::memcpy(&w, b + 1, 8);
        const __m256i h = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<int64_t>(w)), spread);
        const __m128i shift = _mm_cvtsi32_si128(scale < 12 ? static_cast<int>(12 - scale) : 0);
        const __m256i r = _mm256_sra_epi16(_mm256_mullo_epi16(_mm256_and_si256(h, mask), mult), shift);
        const Recursion& sums = slots[b[0] & 0xF].sums;
        __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
        // Pair m of each group beside its weights for outputs 0-3 (s0) and 4-7 (s1).
#define VD_ADPCM_PAIR(m, imm)                                                                      \
    {                                                                                              \
        const __m256i x = _mm256_shuffle_epi32(r, imm);                                            \
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(x, _mm256_broadcastsi128_si256(sums.pairs[0][m]))); \
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(x, _mm256_broadcastsi128_si256(sums.pairs[1][m]))); \
    }
        VD_ADPCM_PAIR(0, 0x00)
        VD_ADPCM_PAIR(1, 0x55)
        VD_ADPCM_PAIR(2, 0xAA)
        VD_ADPCM_PAIR(3, 0xFF)
#undef VD_ADPCM_PAIR
        const __m128i s00 = _mm256_castsi256_si128(s0), s10 = _mm256_extracti128_si256(s0, 1);
        const __m128i s01 = _mm256_castsi256_si128(s1), s11 = _mm256_extracti128_si256(s1, 1);
        // Outputs 6 and 7 once more, twice over, so that the saturating pack of
        // them alone is the next group's history: one step less in the chain.
        const __m256i s1_top = _mm256_shuffle_epi32(s1, 0xEE);
        const __m128i s01_top = _mm256_castsi256_si128(s1_top), s11_top = _mm256_extracti128_si256(s1_top, 1);
        const __m128i h0 = sums.history[0], h1 = sums.history[1], h1_top = _mm_shuffle_epi32(h1, 0xEE);
        auto apply = [&](__m128i x) { return shift_only ? _mm_sra_epi32(x, count) : scale_q.apply(x); };
        const __m128i top0 = apply(_mm_add_epi32(s01_top, _mm_madd_epi16(p, h1_top)));
        const __m128i y0 = _mm_packs_epi32(apply(_mm_add_epi32(s00, _mm_madd_epi16(p, h0))),
                                           apply(_mm_add_epi32(s01, _mm_madd_epi16(p, h1))));
        p = _mm_packs_epi32(top0, top0);
        const __m128i top1 = apply(_mm_add_epi32(s11_top, _mm_madd_epi16(p, h1_top)));
        const __m128i y1 = _mm_packs_epi32(apply(_mm_add_epi32(s10, _mm_madd_epi16(p, h0))),
                                           apply(_mm_add_epi32(s11, _mm_madd_epi16(p, h1))));
        p = _mm_packs_epi32(top1, top1);
        store16(first_out + 32 * f, swap_pairs(y0));
        store16(first_out + 32 * f + 16, swap_pairs(y1));
    }
}

} // namespace

void cmd_adpcm(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t flags = (w0 >> 16) & 0xFF;
    const uint32_t in = dmem_ld_u16(addr::in_buf);
    const uint32_t out = dmem_ld_u16(addr::out_buf);
    const uint32_t count = dmem_ld_u16(addr::count);
    const uint32_t state_addr = resolve_segment(w1);

    if (flags & 1)
        dmem_fill(out, 0, 32);
    else if (flags & 2)
        dma_read(rdram, dmem_ld_u32(addr::loop_state), out, 32);
    else
        dma_read(rdram, state_addr, out, 32);

    alignas(16) int16_t masks[8], mults[8];
    for (uint32_t j = 0; j < 4; ++j) {
        masks[j] = masks[j + 4] = dmem_ld_s16(addr::adpcm_masks + 2 * j);
        mults[j] = mults[j + 4] = dmem_ld_s16(addr::adpcm_multipliers + 2 * j);
    }
    const __m128i mask_v = _mm_load_si128(reinterpret_cast<const __m128i*>(masks));
    const __m128i mult_v = _mm_load_si128(reinterpret_cast<const __m128i*>(mults));
    const Scale scale_q(dmem_ld_s16(addr::constants + 8));
    const int32_t rw = dmem_ld_s16(addr::constants + 10);

    // (p2, p1) as a pair in every 32-bit lane: the last two outputs so far.
    __m128i p = Recursion::pair(dmem_ld_s16(out + 28), dmem_ld_s16(out + 30));
    const uint32_t frames = (count + 31) / 32;
    const uint32_t first_out = (out + 32) & vesk::rsp::dmem_mask;
    const bool whole_stores = (first_out & 3) == 0 && fits(first_out, 32 * frames);
    // Frame by frame as the microcode goes: each frame's bytes and book are read
    // after the previous frame's samples are written.
    // When the samples written cannot reach the compressed input, all of the
    // input can be read at once.
    const uint32_t in_at = in & vesk::rsp::dmem_mask, lead = in_at & 3;
    const uint32_t in_bytes = 9 * frames;
    const bool input_apart = frames <= max_frames && fits(in_at - lead, lead + in_bytes + 8) &&
                             fits(first_out, 32 * frames) &&
                             (first_out + 32 * frames <= in_at || in_at + in_bytes <= first_out);
    alignas(16) uint8_t input[9 * max_frames + 16];
    if (input_apart) read_bytes(input, in_at - lead, lead + in_bytes + 8);

    // The residuals of frame f, scaled, lanes 0-7 of each group.
    auto residuals = [&](const uint8_t* b, __m128i (&r)[2]) {
        const uint32_t scale = b[0] >> 4;
        // The four big-endian residual words, lane 3 first.
        uint64_t w;
        std::memcpy(&w, b + 1, 8);
        const __m128i h = _mm_cvtsi64_si128(static_cast<int64_t>(__builtin_bswap64(w)));
        const __m128i h01 = _mm_unpacklo_epi64(_mm_shufflelo_epi16(h, 0xFF), _mm_shufflelo_epi16(h, 0xAA));
        const __m128i h23 = _mm_unpacklo_epi64(_mm_shufflelo_epi16(h, 0x55), _mm_shufflelo_epi16(h, 0x00));
        const __m128i shift = _mm_cvtsi32_si128(scale < 12 ? static_cast<int>(12 - scale) : 0);
        r[0] = _mm_sra_epi16(_mm_mullo_epi16(_mm_and_si128(h01, mask_v), mult_v), shift);
        r[1] = _mm_sra_epi16(_mm_mullo_epi16(_mm_and_si128(h23, mask_v), mult_v), shift);
    };
    Predictor* const slots = predictors;
    auto predictor = [&](uint32_t index) -> Predictor& {
        const uint32_t book = addr::codebook + 32 * index;
        const __m128i raw0 = load16(book), raw1 = load16(book + 16);
        Predictor& pred = slots[index];
        if (!pred.same(raw0, raw1, rw)) pred.build(raw0, raw1, rw);
        return pred;
    };

    // When neither the input nor the books can change under the output, every
    // frame's input part is known before the first sample: only the history
    // chain is left serial.
    const uint32_t out_end = first_out + 32 * frames;
    const bool books_apart = out_end <= addr::codebook || first_out >= addr::codebook + 16 * 32;
    if (input_apart && whole_stores && books_apart) {
        // One pass: each frame's input part does not wait for the chain, so the
        // next frames' sums are worked out while the history chain is waiting.
        // The books the frames name are checked against DMEM first, so that the
        // pass itself calls nothing and keeps the history in a register.
        uint32_t used = 0;
        for (uint32_t f = 0; f < frames; ++f) used |= 1u << (input[lead + 9 * f] & 0xF);
        for (; used != 0; used &= used - 1) predictor(static_cast<uint32_t>(std::countr_zero(used)));
        if (wide_vectors()) {
            if (scale_q.shift >= 0)
                frames_wide<true>(input + lead, frames, slots, p, first_out, mask_v, mult_v, scale_q);
            else
                frames_wide<false>(input + lead, frames, slots, p, first_out, mask_v, mult_v, scale_q);
            dma_write(rdram, state_addr, out + 32 * frames, 32);
            return;
        }
        auto run = [&](auto apply) {
            const uint8_t* b = input + lead;
            for (uint32_t f = 0; f < frames; ++f, b += 9) {
                __m128i r[2];
                residuals(b, r);
                const Recursion& sums = slots[b[0] & 0xF].sums;
                const __m128i s00 = sums.input_sums(0, r[0]), s01 = sums.input_sums(1, r[0]);
                const __m128i s10 = sums.input_sums(0, r[1]), s11 = sums.input_sums(1, r[1]);
                const __m128i h0 = sums.history[0], h1 = sums.history[1];
                const __m128i y0 = _mm_packs_epi32(apply(_mm_add_epi32(s00, _mm_madd_epi16(p, h0))),
                                                   apply(_mm_add_epi32(s01, _mm_madd_epi16(p, h1))));
                p = _mm_shuffle_epi32(y0, 0xFF);
                const __m128i y1 = _mm_packs_epi32(apply(_mm_add_epi32(s10, _mm_madd_epi16(p, h0))),
                                                   apply(_mm_add_epi32(s11, _mm_madd_epi16(p, h1))));
                p = _mm_shuffle_epi32(y1, 0xFF);
                store16(first_out + 32 * f, swap_pairs(y0));
                store16(first_out + 32 * f + 16, swap_pairs(y1));
            }
        };
        if (scale_q.shift >= 0) {
            const __m128i count = scale_q.count;
            run([count](__m128i x) { return _mm_sra_epi32(x, count); });
        } else {
            run([&scale_q](__m128i x) { return scale_q.apply(x); });
        }
        dma_write(rdram, state_addr, out + 32 * frames, 32);
        return;
    }

    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t own[16];
        const uint8_t* b = input + lead + 9 * f;
        if (!input_apart) {
            read_bytes(own, in + 9 * f, 9);
            b = own;
        }
        __m128i r[2];
        residuals(b, r);
        Predictor& pred = predictor(b[0] & 0xF);
        const __m128i sums[2][2] = {{pred.sums.input_sums(0, r[0]), pred.sums.input_sums(1, r[0])},
                                    {pred.sums.input_sums(0, r[1]), pred.sums.input_sums(1, r[1])}};

        for (uint32_t g = 0; g < 2; ++g) {
            const __m128i y = _mm_packs_epi32(scale_q.apply(pred.sums.with_history(0, sums[g][0], p)),
                                              scale_q.apply(pred.sums.with_history(1, sums[g][1], p)));
            const uint32_t dst = out + 32 + 32 * f + 16 * g;
            if (whole_stores) {
                store16(dst & vesk::rsp::dmem_mask, swap_pairs(y));
            } else {
                alignas(16) int16_t ys[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(ys), y);
                for (uint32_t i = 0; i < 8; ++i) dmem_st_u16(dst + 2 * i, static_cast<uint16_t>(ys[i]));
            }
            // Outputs 6 and 7 are the top lane pair: the next group's history, kept in vector registers.
            p = _mm_shuffle_epi32(y, 0xFF);
        }
    }

    dma_write(rdram, state_addr, out + 32 * frames, 32);
}

} // namespace vd::asp
