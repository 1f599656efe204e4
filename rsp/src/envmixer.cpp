// EnvelopeMix: per-lane exponential volume ramps into dry and wet buses.

#include <immintrin.h>

#include <algorithm>

#include "asp_simd.h"

namespace vd::asp {
namespace {

using namespace simd;

struct Lane {
    int32_t v; // signed integer part
    uint32_t f; // unsigned fraction
};

struct Channel {
    int32_t target;
    int32_t rate_hi;
    uint32_t rate_lo;
    Lane lanes[8];
};

// 16.16 product saturated to the integer range.
Lane from_product(int64_t p) {
    const int64_t v = floor_shift(p, 16);
    if (v > 32767) return {32767, 0xFFFF};
    if (v < -32768) return {-32768, 0};
    return {static_cast<int32_t>(v), static_cast<uint32_t>(p & 0xFFFF)};
}

Lane step(const Lane& l, const Channel& c) {
    const int64_t p = static_cast<int64_t>(l.v) * c.rate_hi * 65536 + static_cast<int64_t>(l.v) * c.rate_lo +
                      static_cast<int64_t>(l.f) * c.rate_hi + ((static_cast<int64_t>(l.f) * c.rate_lo) >> 16);
    return from_product(p);
}

void stop_at_target(Lane& l, const Channel& c) {
    if (c.rate_hi > 0) {
        if (static_cast<uint16_t>(l.v) >= static_cast<uint16_t>(c.target)) l.v = c.target;
    } else {
        if (c.target > l.v) l.v = c.target;
    }
}

void start_lanes(Channel& c, int32_t volume) {
    const Lane first = step({volume, 0}, c);
    const int64_t d = clamp16(first.v - volume);
    const int64_t e = first.f;
    for (uint32_t k = 0; k < 8; ++k) {
        const int64_t share = dmem_ld_u16(addr::envmix_first_step + 2 * k);
        const int64_t mult = dmem_ld_s16(addr::envmix_ones + 2 * k);
        const int64_t a = ((e * share) >> 16) + d * share + mult * volume * 65536;
        c.lanes[k] = from_product(a);
        stop_at_target(c.lanes[k], c);
    }
}

void set_rate(Channel& c, uint32_t rate) {
    c.rate_hi = static_cast<int16_t>(rate >> 16);
    c.rate_lo = rate & 0xFFFF;
}

// One channel's eight ramps in pair-swapped lane order (see asp_simd.h).
struct Ramp {
    __m128i v, f;
    __m128i rate_hi, rate_lo, rate_hi_negative, target;
    bool upward;

    // Once every lane sits on the target and, whatever its fraction, the next
    // step lands it there again, v stays put and only the fraction moves:
    // plainly, or pinned by saturation.
    enum class Rest { never, plain, high, low };
    Rest rest_kind;
    bool resting = false;
    __m128i target_rate_lo; // low half of target * rate_lo

    // Lanes in pair-swapped order, as the state record holds them.
    Ramp(const Channel& c, __m128i v_lanes, __m128i f_lanes)
        : v(v_lanes), f(f_lanes), rate_hi(splat16(c.rate_hi)), rate_lo(splat16(static_cast<int32_t>(c.rate_lo))),
          rate_hi_negative(splat16(c.rate_hi < 0 ? -1 : 0)), target(splat16(c.target)), upward(c.rate_hi > 0),
          rest_kind(rest_of(c)), target_rate_lo(_mm_mullo_epi16(target, rate_lo)) {
        // Resting is a property of the lanes alone, so a ramp may start at rest.
        resting = rest_kind != Rest::never && _mm_movemask_epi8(_mm_cmpeq_epi16(v, target)) == 0xFFFF;
    }
    explicit Ramp(const Channel& c) : Ramp(c, swapped(c, &Lane::v), swapped(c, &Lane::f)) {}

    template <typename T>
    static __m128i swapped(const Channel& c, T Lane::*part) {
        alignas(16) int16_t xs[8];
        for (uint32_t k = 0; k < 8; ++k) xs[k ^ 1] = static_cast<int16_t>(c.lanes[k].*part);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(xs));
    }

    // What a step does to a lane at the target, for the lowest and highest fraction;
    // the step is monotonic in the fraction, so agreeing ends bind every fraction.
    static Rest rest_of(const Channel& c) {
        const int64_t rate = static_cast<int32_t>((static_cast<uint32_t>(c.rate_hi) << 16) | c.rate_lo);
        Rest kind[2];
        int64_t whole[2];
        for (int e = 0; e < 2; ++e) {
            const int64_t v = static_cast<int64_t>(c.target) * 65536 + (e ? 0xFFFF : 0);
            const int64_t q = floor_shift(floor_shift(v * rate, 16), 16);
            kind[e] = q > 32767 ? Rest::high : q < -32768 ? Rest::low : Rest::plain;
            Lane l{static_cast<int32_t>(std::clamp<int64_t>(q, -32768, 32767)), 0};
            stop_at_target(l, c);
            if (l.v != c.target) return Rest::never;
            whole[e] = q;
        }
        if (kind[0] != kind[1]) return Rest::never;
        // Upward stops compare as unsigned: keep to one side of zero.
        if (kind[0] == Rest::plain && c.rate_hi > 0 && (whole[0] < 0) != (whole[1] < 0)) return Rest::never;
        return kind[0];
    }

    // One step; true when v may have moved.
    bool advance() {
        if (!resting) {
            step();
            resting = rest_kind != Rest::never && _mm_movemask_epi8(_mm_cmpeq_epi16(v, target)) == 0xFFFF;
            return true;
        }
        rest();
        return false;
    }

    // A step at rest: only the fraction moves.
    void rest() {
        if (rest_kind == Rest::plain) {
            // The low half of target * rate + floor(f * rate / 2^16).
            f = _mm_add_epi16(_mm_add_epi16(target_rate_lo, _mm_mullo_epi16(f, rate_hi)), _mm_mulhi_epu16(f, rate_lo));
        } else {
            f = rest_kind == Rest::high ? _mm_set1_epi16(-1) : _mm_setzero_si128();
        }
    }

    // (v:f) times the 16.16 rate, saturated to 32 bits, then held at the target.
    // The product splits into 16-bit pieces: p = C*2^16 + A + B + T.
    void step() {
        const __m128i zero = _mm_setzero_si128();
        const __m128i t = _mm_mulhi_epu16(f, rate_lo);
        const __m128i lo_a = _mm_mullo_epi16(v, rate_lo);
        const __m128i hi_a = _mm_sub_epi16(_mm_mulhi_epu16(v, rate_lo), _mm_and_si128(_mm_srai_epi16(v, 15), rate_lo));
        const __m128i lo_b = _mm_mullo_epi16(f, rate_hi);
        const __m128i hi_b = _mm_sub_epi16(_mm_mulhi_epu16(f, rate_hi), _mm_and_si128(rate_hi_negative, f));
        const __m128i lo_c = _mm_mullo_epi16(v, rate_hi);
        const __m128i hi_c = _mm_mulhi_epi16(v, rate_hi);
        const __m128i low = _mm_add_epi16(_mm_add_epi16(lo_a, lo_b), t);
        auto high = [&](__m128i la, __m128i lb, __m128i tt, __m128i c, __m128i ha, __m128i hb) {
            const __m128i carry = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(la, lb), tt), 16);
            const __m128i sa = _mm_srai_epi32(ha, 16), sb = _mm_srai_epi32(hb, 16);
            return _mm_add_epi32(_mm_add_epi32(c, carry), _mm_add_epi32(sa, sb));
        };
        const __m128i q_lo = high(_mm_unpacklo_epi16(lo_a, zero), _mm_unpacklo_epi16(lo_b, zero),
                                  _mm_unpacklo_epi16(t, zero), _mm_unpacklo_epi16(lo_c, hi_c),
                                  _mm_unpacklo_epi16(zero, hi_a), _mm_unpacklo_epi16(zero, hi_b));
        const __m128i q_hi = high(_mm_unpackhi_epi16(lo_a, zero), _mm_unpackhi_epi16(lo_b, zero),
                                  _mm_unpackhi_epi16(t, zero), _mm_unpackhi_epi16(lo_c, hi_c),
                                  _mm_unpackhi_epi16(zero, hi_a), _mm_unpackhi_epi16(zero, hi_b));
        const __m128i max32 = _mm_set1_epi32(32767), min32 = _mm_set1_epi32(-32768);
        const __m128i over = _mm_packs_epi32(_mm_cmpgt_epi32(q_lo, max32), _mm_cmpgt_epi32(q_hi, max32));
        const __m128i under = _mm_packs_epi32(_mm_cmplt_epi32(q_lo, min32), _mm_cmplt_epi32(q_hi, min32));
        v = _mm_packs_epi32(q_lo, q_hi);
        f = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(over, under), low), over);
        if (upward) {
            const __m128i reached = _mm_cmpeq_epi16(_mm_subs_epu16(target, v), zero);
            v = _mm_or_si128(_mm_and_si128(reached, target), _mm_andnot_si128(reached, v));
        } else {
            v = _mm_max_epi16(v, target);
        }
    }
};

// The five buses' groups can be read and written sixteen bytes at a time when
// each is word-aligned, none wraps, and any two are a multiple of 16 apart, so
// that two groups either coincide or do not touch.
bool whole_groups(const uint32_t (&a)[5], const uint32_t (&stride)[5], uint32_t groups) {
    for (uint32_t i = 0; i < 5; ++i) {
        if ((a[i] & 3) != 0 || (a[i] & 15) != (a[0] & 15)) return false;
        if (!fits(a[i], stride[i] ? 16 * groups : 16)) return false;
    }
    return true;
}

// Five buses stepping 16 bytes a group can take two groups at once when any
// two either start together or do not meet over the groups left: then no group
// reads what an earlier group of another bus wrote.
bool pairs_apart(const uint32_t (&a)[5], uint32_t bytes) {
    for (uint32_t i = 0; i < 5; ++i)
        for (uint32_t j = i + 1; j < 5; ++j)
            if (a[i] != a[j] && a[i] + bytes > a[j] && a[j] + bytes > a[i]) return false;
    return true;
}

// The groups after both ramps rest, two at a time: the same sums as mul_mac on
// 256-bit vectors, each 128-bit half one group. Returns the groups mixed.
[[gnu::target("avx2")]] uint32_t mix_resting_pairs(uint32_t (&a)[5], uint32_t groups, const MacWeights (&w)[4],
                                                   Ramp& l, Ramp& r) {
    const __m256i round = _mm256_set1_epi32(0x4000);
    __m256i lo[4], hi[4];
    for (int b = 0; b < 4; ++b) {
        lo[b] = _mm256_broadcastsi128_si256(w[b].lo);
        hi[b] = _mm256_broadcastsi128_si256(w[b].hi);
    }
    // Locals, so that the stores into DMEM do not make them reload.
    Ramp left = l, right = r;
    uint8_t* const at[5] = {dmem + a[0], dmem + a[1], dmem + a[2], dmem + a[3], dmem + a[4]};
    const uint32_t pairs = groups / 2;
    for (uint32_t n = 0; n < pairs; ++n) {
        left.rest();
        right.rest();
        left.rest();
        right.rest();
        const uint32_t off = 32 * n;
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at[0] + off));
        __m256i o[4];
        for (int b = 0; b < 4; ++b) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at[b + 1] + off));
            const __m256i s_lo =
                _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v, x), lo[b]), round), 15);
            const __m256i s_hi =
                _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v, x), hi[b]), round), 15);
            o[b] = _mm256_packs_epi32(s_lo, s_hi);
        }
        for (int b = 0; b < 4; ++b) _mm256_storeu_si256(reinterpret_cast<__m256i*>(at[b + 1] + off), o[b]);
    }
    l.f = left.f;
    r.f = right.f;
    for (uint32_t& x_at : a) x_at += 32 * pairs;
    return 2 * pairs;
}

} // namespace

void cmd_envmixer(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t flags = (w0 >> 16) & 0xFF;
    const bool init = flags & 1;
    const bool aux = flags & 8;
    const uint32_t state_addr = resolve_segment(w1);
    const int32_t count = dmem_ld_s16(addr::count);
    const int32_t c_const = dmem_ld_s16(addr::constants + 12);

    Channel left{}, right{};
    int32_t dry, wet;
    uint32_t groups = count > 0 ? static_cast<uint32_t>((count + 15) / 16) : 0;
    if (init) {
        left.target = dmem_ld_s16(addr::target_left);
        set_rate(left, dmem_ld_u32(addr::rate_left));
        right.target = dmem_ld_s16(addr::target_right);
        set_rate(right, dmem_ld_u32(addr::rate_right));
        dry = dmem_ld_s16(addr::dry_gain);
        wet = dmem_ld_s16(addr::wet_gain);
        start_lanes(left, dmem_ld_s16(addr::vol_left));
        start_lanes(right, dmem_ld_s16(addr::vol_right));
        if (groups < 2) groups = 2;
    } else {
        dma_read(rdram, state_addr, addr::state, 80);
        const uint32_t p = addr::state + 64;
        left.target = dmem_ld_s16(p);
        left.rate_hi = dmem_ld_s16(p + 2);
        left.rate_lo = dmem_ld_u16(p + 4);
        right.target = dmem_ld_s16(p + 6);
        right.rate_hi = dmem_ld_s16(p + 8);
        right.rate_lo = dmem_ld_u16(p + 10);
        dry = dmem_ld_s16(p + 12);
        wet = dmem_ld_s16(p + 14);
        if (groups < 1) groups = 1;
    }

    // The state record is word-aligned: its lanes load in pair-swapped order.
    Ramp l = init ? Ramp(left) : Ramp(left, load16(addr::state), load16(addr::state + 16));
    Ramp r = init ? Ramp(right) : Ramp(right, load16(addr::state + 32), load16(addr::state + 48));
    const uint32_t wet_stride = aux ? 16 : 0;
    // in, dry left, dry right, wet left, wet right
    // Masked one by one: a vector pass over the fresh array would wait for its stores.
    constexpr uint32_t m = vesk::rsp::dmem_mask;
    uint32_t a[5] = {dmem_ld_u16(addr::in_buf) & m, dmem_ld_u16(addr::out_buf) & m, dmem_ld_u16(addr::aux1) & m,
                     aux ? dmem_ld_u16(addr::aux2) & m : addr::discard, aux ? dmem_ld_u16(addr::aux3) & m : addr::discard};
    const uint32_t stride[5] = {16, 16, 16, wet_stride, wet_stride};
    const bool whole = whole_groups(a, stride, groups);

    const __m128i c = splat16(c_const), dry_gain = splat16(dry), wet_gain = splat16(wet);
    MacWeights gain[4];
    auto set_gains = [&] {
        gain[0] = MacWeights(c, vmulf(l.v, dry_gain));
        gain[1] = MacWeights(c, vmulf(r.v, dry_gain));
        gain[2] = MacWeights(c, vmulf(l.v, wet_gain));
        gain[3] = MacWeights(c, vmulf(r.v, wet_gain));
    };
    set_gains();
    auto advance = [&](uint32_t g) {
        if (g == 0 && init) return;
        const bool moved_l = l.advance();
        const bool moved_r = r.advance();
        if (moved_l || moved_r) set_gains();
    };
    if (whole) {
        auto mix = [&](const MacWeights& g0, const MacWeights& g1, const MacWeights& g2, const MacWeights& g3) {
            const __m128i x = load16(a[0]);
            const __m128i o0 = mul_mac(load16(a[1]), x, g0);
            const __m128i o1 = mul_mac(load16(a[2]), x, g1);
            const __m128i o2 = mul_mac(load16(a[3]), x, g2);
            const __m128i o3 = mul_mac(load16(a[4]), x, g3);
            store16(a[1], o0);
            store16(a[2], o1);
            store16(a[3], o2);
            store16(a[4], o3);
            a[0] += 16;
            a[1] += 16;
            a[2] += 16;
            a[3] += wet_stride;
            a[4] += wet_stride;
        };
        uint32_t g = 0;
        for (; g < groups; ++g) {
            // Once both ramps rest, the gains hold for the rest of the command.
            if (l.resting && r.resting && (g > 0 || !init)) break;
            advance(g);
            mix(gain[0], gain[1], gain[2], gain[3]);
        }
        if (aux && groups - g >= 2 && wide_vectors() && pairs_apart(a, 16 * (groups - g)))
            g += mix_resting_pairs(a, groups - g, gain, l, r);
        const MacWeights g0 = gain[0], g1 = gain[1], g2 = gain[2], g3 = gain[3];
        for (; g < groups; ++g) {
            l.rest();
            r.rest();
            mix(g0, g1, g2, g3);
        }
    } else {
        alignas(16) int16_t buf[5][8];
        for (uint32_t g = 0; g < groups; ++g) {
            advance(g);
            for (int b = 0; b < 5; ++b)
                for (uint32_t k = 0; k < 8; ++k) buf[b][k ^ 1] = dmem_ld_s16(a[b] + 2 * k);
            const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(buf[0]));
            for (int b = 0; b < 4; ++b) {
                __m128i* o = reinterpret_cast<__m128i*>(buf[b + 1]);
                _mm_store_si128(o, mul_mac(_mm_load_si128(o), x, gain[b]));
            }
            // The order single stores take: three buses lane by lane, then the fourth.
            for (uint32_t k = 0; k < 8; ++k)
                for (int b = 1; b < 4; ++b) dmem_st_u16(a[b] + 2 * k, static_cast<uint16_t>(buf[b][k ^ 1]));
            for (uint32_t k = 0; k < 8; ++k) dmem_st_u16(a[4] + 2 * k, static_cast<uint16_t>(buf[4][k ^ 1]));
            for (int b = 0; b < 5; ++b) a[b] = (a[b] + stride[b]) & vesk::rsp::dmem_mask;
        }
    }

    // The state record is word-aligned, so the lanes go back in their stored order.
    store16(addr::state, l.v);
    store16(addr::state + 16, l.f);
    store16(addr::state + 32, r.v);
    store16(addr::state + 48, r.f);
    // The eight parameters as one store: the transfer below then reads back
    // whole stores rather than waiting for eight small ones.
    auto h = [](int32_t v) { return static_cast<short>(v); };
    store16(addr::state + 64,
            swap_pairs(_mm_setr_epi16(h(left.target), h(left.rate_hi), h(static_cast<int32_t>(left.rate_lo)),
                                      h(right.target), h(right.rate_hi), h(static_cast<int32_t>(right.rate_lo)), h(dry),
                                      h(wet))));
    dma_write(rdram, state_addr, addr::state, 80);
}

} // namespace vd::asp
