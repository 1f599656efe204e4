// Resample: 64-phase, 4-tap interpolation stepping through the input by pitch.

#include <immintrin.h>

#include "asp_simd.h"

namespace vd::asp {
namespace {

using namespace simd;

constexpr uint32_t table_bytes = 64 * 8;
constexpr uint32_t max_outputs = vesk::rsp::dmem_size / 2;

// Byte ranges [a, a + n) and [b, b + m) of DMEM, neither wrapping, share no byte.
bool apart(uint32_t a, uint32_t n, uint32_t b, uint32_t m) {
    return fits(a, n) && fits(b, m) && (a + n <= b || b + m <= a);
}

// Each phase's four taps, each beside the rounding constant, so that one
// multiply-add per tap pair gives s * t + 0x4000.
struct Taps {
    __m128i phase[64];
    uint8_t raw[table_bytes];
    bool valid = false;

    // The table rarely changes between commands: rebuilt only when DMEM differs.
    void load() {
        const uint8_t* table = dmem + addr::resample_table;
        if (valid && std::memcmp(raw, table, table_bytes) == 0) return;
        std::memcpy(raw, table, table_bytes);
        valid = true;
        const __m128i round = _mm_set1_epi16(0x4000);
        for (uint32_t ph = 0; ph < 64; ++ph) {
            const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(raw + 8 * ph));
            phase[ph] = _mm_unpacklo_epi16(_mm_shufflelo_epi16(r, 0xB1), round);
        }
    }
};
thread_local Taps cached_taps;

// Output n (count a multiple of 8) reads the sample pairs from (acc >> 16) on,
// with the taps of phase (acc >> 10) & 63, for acc = frac + n step. Kept apart
// from the handler so that the loop has its registers to itself.
[[VD_ASP_KEEP_APART]] void interpolate(const uint32_t* paired, const uint8_t* tap_bytes, uint32_t acc, uint32_t step,
                                uint32_t count, int16_t* result) {
    const __m128i ones = _mm_set1_epi16(1);
    auto product = [&] {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(paired + (acc >> 16)));
        const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(tap_bytes + ((acc >> 6) & 0x3F0)));
        acc += step;
        // The four VMULF products, as 32-bit lanes (32768 where both were -32768).
        return _mm_srai_epi32(_mm_madd_epi16(x, t), 15);
    };
    for (uint32_t n = 0; n < count; n += 8) {
        // Products saturate one by one, then each pair, then the two pair sums.
        __m128i pairs[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i first = product();
            pairs[k] = _mm_madd_epi16(_mm_packs_epi32(first, product()), ones);
        }
        const __m128i lo = _mm_madd_epi16(_mm_packs_epi32(pairs[0], pairs[1]), ones);
        const __m128i hi = _mm_madd_epi16(_mm_packs_epi32(pairs[2], pairs[3]), ones);
        _mm_store_si128(reinterpret_cast<__m128i*>(result + n), _mm_packs_epi32(lo, hi));
    }
}

// The same on 256-bit vectors: outputs n and n + 1 side by side, one per half.
[[gnu::target("avx2"), VD_ASP_KEEP_APART]] void interpolate_wide(const uint32_t* paired, const uint8_t* tap_bytes,
                                                          uint32_t acc, uint32_t step, uint32_t count,
                                                          int16_t* result) {
    const __m256i ones = _mm256_set1_epi16(1);
    for (uint32_t n = 0; n < count; n += 8) {
        __m256i products[4];
        for (int k = 0; k < 4; ++k) {
            const uint32_t a0 = acc, a1 = acc + step;
            acc += 2 * step;
            const __m256i x = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(paired + (a0 >> 16)))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(paired + (a1 >> 16))), 1);
            const __m256i t = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tap_bytes + ((a0 >> 6) & 0x3F0)))),
                _mm_load_si128(reinterpret_cast<const __m128i*>(tap_bytes + ((a1 >> 6) & 0x3F0))), 1);
            products[k] = _mm256_srai_epi32(_mm256_madd_epi16(x, t), 15);
        }
        // Halves: outputs n, n + 2, n + 4, n + 6 and n + 1, n + 3, n + 5, n + 7.
        const __m256i pairs01 = _mm256_madd_epi16(_mm256_packs_epi32(products[0], products[1]), ones);
        const __m256i pairs23 = _mm256_madd_epi16(_mm256_packs_epi32(products[2], products[3]), ones);
        const __m256i sums = _mm256_madd_epi16(_mm256_packs_epi32(pairs01, pairs23), ones);
        const __m128i even = _mm256_castsi256_si128(sums), odd = _mm256_extracti128_si256(sums, 1);
        _mm_store_si128(reinterpret_cast<__m128i*>(result + n),
                        _mm_packs_epi32(_mm_unpacklo_epi32(even, odd), _mm_unpackhi_epi32(even, odd)));
    }
}

} // namespace

void cmd_resample(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t flags = (w0 >> 16) & 0xFF;
    const uint32_t pitch = w0 & 0xFFFF;
    const uint32_t state_addr = resolve_segment(w1);
    const int32_t in = dmem_ld_s16(addr::in_buf);
    const int32_t out = dmem_ld_s16(addr::out_buf);
    const int32_t count = dmem_ld_s16(addr::count);

    if (flags & 1)
        dmem_fill(addr::state, 0, 10);
    else
        dma_read(rdram, state_addr, addr::state, 32);

    int32_t start = in;
    if (flags & 2) {
        dmem_copy(static_cast<uint32_t>(in - 16), addr::state + 16, 16);
        start = in - dmem_ld_u16(addr::state + 10);
    }
    // History samples sit just before the input so the taps can look back.
    const uint32_t base = static_cast<uint32_t>(start - 8);
    dmem_copy(base, addr::state, 8);

    const uint32_t outputs = 8 * (count > 16 ? static_cast<uint32_t>((count + 15) / 16) : 1u);
    const uint32_t frac0 = dmem_ld_u16(addr::state + 8);
    uint32_t frac = frac0;
    uint32_t pos = 0;

    // The position and phase of output n follow from frac + 2 pitch n. When the
    // outputs touch neither the input they read nor the table, all reads can come first.
    const uint32_t last = frac0 + 2 * pitch * (outputs - 1);
    const uint32_t reads = (last >> 16) + 4;
    const uint32_t b = base & vesk::rsp::dmem_mask, o = static_cast<uint32_t>(out) & vesk::rsp::dmem_mask;
    const bool fast = outputs <= max_outputs && 2 * reads <= vesk::rsp::dmem_size &&
                      apart(o, 2 * outputs, b, 2 * reads) && apart(o, 2 * outputs, addr::resample_table, table_bytes);
    if (fast) {
        alignas(16) int16_t result[max_outputs];
        Taps& taps = cached_taps;
        taps.load();
        const __m128i ones = _mm_set1_epi16(1);
        // Each sample beside a one: four neighbours load as one partner for a phase's taps.
        alignas(16) uint32_t paired[max_outputs + 8];
        const uint32_t whole = (reads + 7) & ~7u;
        if ((b & 3) == 0 && fits(b, 2 * whole)) {
            // Word-aligned: eight samples per quad, pair-swapped.
            for (uint32_t i = 0; i < whole; i += 8) {
                const __m128i x = swap_pairs(load16(b + 2 * i));
                _mm_store_si128(reinterpret_cast<__m128i*>(paired + i), _mm_unpacklo_epi16(x, ones));
                _mm_store_si128(reinterpret_cast<__m128i*>(paired + i + 4), _mm_unpackhi_epi16(x, ones));
            }
        } else {
            alignas(16) int16_t samples[max_outputs + 8];
            read_s16s(samples, b, reads);
            for (uint32_t i = 0; i < reads; ++i) paired[i] = static_cast<uint16_t>(samples[i]) | 0x10000u;
        }
        const uint8_t* const tap_bytes = reinterpret_cast<const uint8_t*>(taps.phase);

        if (wide_vectors())
            interpolate_wide(paired, tap_bytes, frac0, 2 * pitch, outputs, result);
        else
            interpolate(paired, tap_bytes, frac0, 2 * pitch, outputs, result);
        write_s16s(o, result, outputs);
        const uint32_t end = frac0 + 2 * pitch * outputs;
        pos = end >> 16;
        frac = end & 0xFFFF;
    }
    if (!fast) {
        frac = frac0;
        pos = 0;
        for (uint32_t n = 0; n < outputs; ++n) {
            const uint32_t taps = addr::resample_table + 8 * (frac >> 10);
            const uint32_t s = base + 2 * pos;
            const int32_t p0 = vd::asp::vmulf(dmem_ld_s16(s), dmem_ld_s16(taps));
            const int32_t p1 = vd::asp::vmulf(dmem_ld_s16(s + 2), dmem_ld_s16(taps + 2));
            const int32_t p2 = vd::asp::vmulf(dmem_ld_s16(s + 4), dmem_ld_s16(taps + 4));
            const int32_t p3 = vd::asp::vmulf(dmem_ld_s16(s + 6), dmem_ld_s16(taps + 6));
            const int32_t y = clamp16(clamp16(p0 + p1) + clamp16(p2 + p3));
            dmem_st_u16(static_cast<uint32_t>(out) + 2 * n, static_cast<uint16_t>(y));
            frac += 2 * pitch;
            pos += frac >> 16;
            frac &= 0xFFFF;
        }
    }

    const int32_t d = start + 2 * static_cast<int32_t>(pos) - in;
    const int32_t r = d & 15;
    const uint32_t lead = r ? 16 - static_cast<uint32_t>(r) : 0;
    const uint32_t last_four = (base + 2 * pos) & vesk::rsp::dmem_mask;
    if ((last_four & 3) == 0 && last_four + 8 <= vesk::rsp::dmem_size &&
        (last_four + 8 <= addr::state || last_four >= addr::state + 16)) {
        // The record's first 16 bytes as one store, so that the transfer below
        // reads whole stores back instead of waiting on small ones.
        uint32_t kept;
        std::memcpy(&kept, dmem + addr::state + 12, 4);
        const __m128i word = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>((frac << 16) | lead)),
                                                _mm_cvtsi32_si128(static_cast<int32_t>(kept)));
        store16(addr::state,
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dmem + last_four)), word));
    } else {
        dmem_copy(addr::state, base + 2 * pos, 8);
        dmem_st_u16(addr::state + 8, static_cast<uint16_t>(frac));
        dmem_st_u16(addr::state + 10, static_cast<uint16_t>(lead));
    }
    dmem_copy(addr::state + 16, static_cast<uint32_t>(in + d - r), 16);

    dma_write(rdram, state_addr, addr::state, 32);
}

} // namespace vd::asp
