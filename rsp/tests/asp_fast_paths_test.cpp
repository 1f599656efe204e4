// The audio handlers against a plain one-sample-at-a-time copy of them, kept
// here as the reference: random DMEM, parameters and state records, both run
// from the same start, every DMEM and state byte compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "asp_internal.h"
#include "vesk/rsp.h"
#include "vesk/testkit.h"

namespace ref {

using vesk::rsp::dmem_ld_s16;
using vesk::rsp::dmem_ld_u16;
using vesk::rsp::dmem_ld_u32;
using vesk::rsp::dmem_ld_u8;
using vesk::rsp::dmem_st_u16;
using vesk::rsp::dmem_st_u8;
namespace addr = vd::asp::addr;

int32_t clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }
int64_t floor_shift(int64_t v, int n) { return v >> n; }
int64_t vmulf_acc(int32_t a, int32_t b) { return 2 * static_cast<int64_t>(a) * b + 0x8000; }
int64_t vmacf_acc(int64_t acc, int32_t a, int32_t b) { return acc + 2 * static_cast<int64_t>(a) * b; }
int32_t acc_result(int64_t acc) {
    int64_t a48 = static_cast<int64_t>(static_cast<uint64_t>(acc) << 16) >> 16;
    return clamp16(floor_shift(a48, 16));
}
int32_t vmulf(int32_t a, int32_t b) { return acc_result(vmulf_acc(a, b)); }

uint32_t resolve_segment(uint32_t w1) { return dmem_ld_u32(addr::segments + 4 * (w1 >> 24)) + (w1 & 0xFFFFFF); }

uint32_t physical(uint32_t dram) { return dram & 0xFFFFF8u; }
void dma_read(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n) {
    const uint32_t src = vesk::rdram_base_vram + physical(dram);
    for (uint32_t i = 0; i < n; ++i) dmem_st_u8(dmem_addr + i, vesk::ld_u8(rdram, src + i));
}
void dma_write(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n) {
    const uint32_t dst = vesk::rdram_base_vram + physical(dram);
    for (uint32_t i = 0; i < n; ++i) vesk::st_u8(rdram, dst + i, dmem_ld_u8(dmem_addr + i));
}
void dmem_copy(uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dmem_st_u8(dst + i, dmem_ld_u8(src + i));
}
void dmem_fill(uint32_t dst, uint8_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dmem_st_u8(dst + i, v);
}

namespace adpcm_ref {


void adpcm(uint8_t* rdram, uint32_t w0, uint32_t w1) {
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

    uint16_t masks[4];
    int32_t mults[4];
    for (uint32_t j = 0; j < 4; ++j) {
        masks[j] = dmem_ld_u16(addr::adpcm_masks + 2 * j);
        mults[j] = dmem_ld_s16(addr::adpcm_multipliers + 2 * j);
    }
    const int64_t q = dmem_ld_s16(addr::constants + 8);
    const int64_t rw = dmem_ld_s16(addr::constants + 10);

    int32_t p2 = dmem_ld_s16(out + 28);
    int32_t p1 = dmem_ld_s16(out + 30);
    const uint32_t frames = (count + 31) / 32;
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t frame = in + 9 * f;
        const uint32_t header = dmem_ld_u8(frame);
        const uint32_t scale = header >> 4;
        const uint32_t book = addr::codebook + 32 * (header & 0xF);

        int32_t r[16];
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t h = (static_cast<uint32_t>(dmem_ld_u8(frame + 1 + 2 * k)) << 8) | dmem_ld_u8(frame + 2 + 2 * k);
            for (uint32_t j = 0; j < 4; ++j) {
                const int32_t raw = static_cast<int16_t>(static_cast<uint16_t>((h & masks[j]) * static_cast<uint32_t>(mults[j])));
                if (12 - static_cast<int32_t>(scale) > 0) {
                    const int64_t m = 0x8000u >> ((11 - scale) & 31);
                    r[4 * k + j] = static_cast<int32_t>(floor_shift(raw * m, 16));
                } else {
                    r[4 * k + j] = raw;
                }
            }
        }

        int32_t c1[8], c2[8];
        for (uint32_t i = 0; i < 8; ++i) {
            c1[i] = dmem_ld_s16(book + 2 * i);
            c2[i] = dmem_ld_s16(book + 16 + 2 * i);
        }

        for (uint32_t g = 0; g < 2; ++g) {
            const int32_t* rg = r + 8 * g;
            int32_t y[8];
            for (uint32_t i = 0; i < 8; ++i) {
                int64_t p = static_cast<int64_t>(c1[i]) * p2 + static_cast<int64_t>(c2[i]) * p1 + rw * rg[i];
                for (uint32_t j = 0; j < i; ++j) p += static_cast<int64_t>(c2[i - 1 - j]) * rg[j];
                // The accumulator keeps only the low 32 bits of the sum.
                const int64_t x = static_cast<int32_t>(static_cast<uint32_t>(p));
                y[i] = clamp16(floor_shift(x * q, 16));
            }
            const uint32_t dst = out + 32 + 32 * f + 16 * g;
            for (uint32_t i = 0; i < 8; ++i) dmem_st_u16(dst + 2 * i, static_cast<uint16_t>(y[i]));
            p2 = y[6];
            p1 = y[7];
        }
    }

    dma_write(rdram, state_addr, out + 32 * frames, 32);
}

} // namespace adpcm_ref

namespace resample_ref {


void resample(uint8_t* rdram, uint32_t w0, uint32_t w1) {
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
    uint32_t frac = dmem_ld_u16(addr::state + 8);
    uint32_t pos = 0;
    for (uint32_t n = 0; n < outputs; ++n) {
        const uint32_t taps = addr::resample_table + 8 * (frac >> 10);
        const uint32_t s = base + 2 * pos;
        const int32_t p0 = vmulf(dmem_ld_s16(s), dmem_ld_s16(taps));
        const int32_t p1 = vmulf(dmem_ld_s16(s + 2), dmem_ld_s16(taps + 2));
        const int32_t p2 = vmulf(dmem_ld_s16(s + 4), dmem_ld_s16(taps + 4));
        const int32_t p3 = vmulf(dmem_ld_s16(s + 6), dmem_ld_s16(taps + 6));
        const int32_t y = clamp16(clamp16(p0 + p1) + clamp16(p2 + p3));
        dmem_st_u16(static_cast<uint32_t>(out) + 2 * n, static_cast<uint16_t>(y));
        frac += 2 * pitch;
        pos += frac >> 16;
        frac &= 0xFFFF;
    }

    dmem_copy(addr::state, base + 2 * pos, 8);
    dmem_st_u16(addr::state + 8, static_cast<uint16_t>(frac));
    const int32_t d = start + 2 * static_cast<int32_t>(pos) - in;
    const int32_t r = d & 15;
    dmem_st_u16(addr::state + 10, static_cast<uint16_t>(r ? 16 - r : 0));
    dmem_copy(addr::state + 16, static_cast<uint32_t>(in + d - r), 16);

    dma_write(rdram, state_addr, addr::state, 32);
}

} // namespace resample_ref

namespace envmixer_ref {

namespace {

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

// One bus sample: what the bus holds scaled by C, plus the input at gain g.
inline int32_t mix_sample(int32_t o, int32_t c, int32_t x, int32_t g) {
    return acc_result(vmacf_acc(vmulf_acc(o, c), x, g));
}

} // namespace

void envmixer(uint8_t* rdram, uint32_t w0, uint32_t w1) {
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
        for (uint32_t k = 0; k < 8; ++k) {
            left.lanes[k] = {dmem_ld_s16(addr::state + 2 * k), dmem_ld_u16(addr::state + 16 + 2 * k)};
            right.lanes[k] = {dmem_ld_s16(addr::state + 32 + 2 * k), dmem_ld_u16(addr::state + 48 + 2 * k)};
        }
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

    uint32_t in = dmem_ld_u16(addr::in_buf);
    uint32_t dry_l = dmem_ld_u16(addr::out_buf);
    uint32_t dry_r = dmem_ld_u16(addr::aux1);
    uint32_t wet_l = aux ? dmem_ld_u16(addr::aux2) : addr::discard;
    uint32_t wet_r = aux ? dmem_ld_u16(addr::aux3) : addr::discard;
    const uint32_t wet_stride = aux ? 16 : 0;

    for (uint32_t g = 0; g < groups; ++g) {
        if (g > 0 || !init) {
            for (uint32_t k = 0; k < 8; ++k) {
                left.lanes[k] = step(left.lanes[k], left);
                stop_at_target(left.lanes[k], left);
                right.lanes[k] = step(right.lanes[k], right);
                stop_at_target(right.lanes[k], right);
            }
        }
        int32_t x[8], o_dl[8], o_dr[8], o_wl[8], o_wr[8];
        for (uint32_t k = 0; k < 8; ++k) {
            x[k] = dmem_ld_s16(in + 2 * k);
            o_dl[k] = dmem_ld_s16(dry_l + 2 * k);
            o_dr[k] = dmem_ld_s16(dry_r + 2 * k);
            o_wl[k] = dmem_ld_s16(wet_l + 2 * k);
            o_wr[k] = dmem_ld_s16(wet_r + 2 * k);
        }
        for (uint32_t k = 0; k < 8; ++k) {
            const int32_t vl = left.lanes[k].v;
            const int32_t vr = right.lanes[k].v;
            o_dl[k] = mix_sample(o_dl[k], c_const, x[k], vmulf(vl, dry));
            o_dr[k] = mix_sample(o_dr[k], c_const, x[k], vmulf(vr, dry));
            o_wl[k] = mix_sample(o_wl[k], c_const, x[k], vmulf(vl, wet));
            o_wr[k] = mix_sample(o_wr[k], c_const, x[k], vmulf(vr, wet));
        }
        for (uint32_t k = 0; k < 8; ++k) {
            dmem_st_u16(dry_l + 2 * k, static_cast<uint16_t>(o_dl[k]));
            dmem_st_u16(dry_r + 2 * k, static_cast<uint16_t>(o_dr[k]));
            dmem_st_u16(wet_l + 2 * k, static_cast<uint16_t>(o_wl[k]));
        }
        for (uint32_t k = 0; k < 8; ++k) dmem_st_u16(wet_r + 2 * k, static_cast<uint16_t>(o_wr[k]));
        in += 16;
        dry_l += 16;
        dry_r += 16;
        wet_l += wet_stride;
        wet_r += wet_stride;
    }

    for (uint32_t k = 0; k < 8; ++k) {
        dmem_st_u16(addr::state + 2 * k, static_cast<uint16_t>(left.lanes[k].v));
        dmem_st_u16(addr::state + 16 + 2 * k, static_cast<uint16_t>(left.lanes[k].f));
        dmem_st_u16(addr::state + 32 + 2 * k, static_cast<uint16_t>(right.lanes[k].v));
        dmem_st_u16(addr::state + 48 + 2 * k, static_cast<uint16_t>(right.lanes[k].f));
    }
    const uint32_t p = addr::state + 64;
    dmem_st_u16(p, static_cast<uint16_t>(left.target));
    dmem_st_u16(p + 2, static_cast<uint16_t>(left.rate_hi));
    dmem_st_u16(p + 4, static_cast<uint16_t>(left.rate_lo));
    dmem_st_u16(p + 6, static_cast<uint16_t>(right.target));
    dmem_st_u16(p + 8, static_cast<uint16_t>(right.rate_hi));
    dmem_st_u16(p + 10, static_cast<uint16_t>(right.rate_lo));
    dmem_st_u16(p + 12, static_cast<uint16_t>(dry));
    dmem_st_u16(p + 14, static_cast<uint16_t>(wet));
    dma_write(rdram, state_addr, addr::state, 80);
}

} // namespace envmixer_ref

namespace polef_ref {


void polef(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count == 0) return;
    const bool init = (w0 >> 16) & 1;
    const int64_t gain = static_cast<int16_t>(w0);
    const int64_t feedback_gain = (4 * w0) & 0xFFFF;
    const uint32_t state_addr = resolve_segment(w1);
    const uint32_t in = dmem_ld_u16(addr::in_buf);
    const uint32_t out = dmem_ld_u16(addr::out_buf);

    int64_t a[8], b[8], bs[8];
    for (uint32_t k = 0; k < 8; ++k) {
        a[k] = dmem_ld_s16(addr::codebook + 2 * k);
        b[k] = dmem_ld_s16(addr::codebook + 16 + 2 * k);
        bs[k] = floor_shift(b[k] * feedback_gain, 16);
        dmem_st_u16(addr::codebook + 16 + 2 * k, static_cast<uint16_t>(bs[k]));
    }

    int64_t y1 = 0, y2 = 0;
    if (!init) {
        dma_read(rdram, state_addr, addr::state, 8);
        y1 = dmem_ld_s16(addr::state + 4);
        y2 = dmem_ld_s16(addr::state + 6);
    }

    const uint32_t groups = (count + 15) / 16;
    for (uint32_t g = 0; g < groups; ++g) {
        int64_t x[8];
        for (uint32_t i = 0; i < 8; ++i) x[i] = dmem_ld_s16(in + 16 * g + 2 * i);
        int32_t y[8];
        for (uint32_t i = 0; i < 8; ++i) {
            int64_t s = a[i] * y1 + b[i] * y2 + x[i] * gain;
            for (uint32_t j = 0; j < i; ++j) s += bs[i - 1 - j] * x[j];
            const int64_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(s));
            y[i] = clamp16(floor_shift(wrapped, 14));
        }
        for (uint32_t i = 0; i < 8; ++i) dmem_st_u16(out + 16 * g + 2 * i, static_cast<uint16_t>(y[i]));
        y1 = y[6];
        y2 = y[7];
    }

    dma_write(rdram, state_addr, out + 16 * groups - 8, 8);
}

} // namespace polef_ref

namespace quad_ref {

using vd::asp::g_vec;
using vd::asp::VReg;

uint32_t rel_buffer(uint32_t offset) { return (offset + 0x5C0) & 0xFFFF; }

void quad_load(VReg& r, uint32_t a) {
    const uint32_t n = 16 - (a & 15);
    for (uint32_t j = 0; j < n; ++j) r.b[j] = dmem_ld_u8(a + j);
}

void quad_store(const VReg& r, uint32_t a) {
    const uint32_t n = 16 - (a & 15);
    for (uint32_t j = 0; j < n; ++j) dmem_st_u8(a + j, r.b[j]);
}

void interleave(uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count == 0) return;
    const uint32_t left = rel_buffer(w1 >> 16);
    const uint32_t right = rel_buffer(w1 & 0xFFFF);
    const uint32_t out = dmem_ld_u16(addr::out_buf);
    VReg& l = g_vec.v[1];
    VReg& r = g_vec.v[2];
    VReg lo, hi;
    for (uint32_t k = 0; k < (count + 15) / 16; ++k) {
        quad_load(l, left + 16 * k);
        quad_load(r, right + 16 * k);
        for (int e = 0; e < 4; ++e) {
            lo.set_lane(2 * e, l.lane(e));
            lo.set_lane(2 * e + 1, r.lane(e));
            hi.set_lane(2 * e, l.lane(e + 4));
            hi.set_lane(2 * e + 1, r.lane(e + 4));
        }
        quad_store(lo, out + 32 * k);
        quad_store(hi, out + 32 * k + 16);
    }
}

void mixer(uint32_t w0, uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count == 0) return;
    const int32_t gain = static_cast<int16_t>(w0);
    const int32_t c6 = dmem_ld_s16(addr::constants + 12);
    const uint32_t in = rel_buffer(w1 >> 16);
    const uint32_t mixed = rel_buffer(w1 & 0xFFFF);
    VReg* const m_regs[2] = {&g_vec.v[27], &g_vec.v[26]};
    VReg* const i_regs[2] = {&g_vec.v[29], &g_vec.v[28]};
    VReg out;
    for (uint32_t step = 0; step < (count + 31) / 32; ++step) {
        for (int half = 0; half < 2; ++half) {
            const uint32_t off = 32 * step + 16 * half;
            quad_load(*m_regs[half], mixed + off);
            quad_load(*i_regs[half], in + off);
        }
        for (int half = 0; half < 2; ++half) {
            for (int e = 0; e < 8; ++e) {
                int64_t acc = vmulf_acc(m_regs[half]->lane(e), c6);
                acc = vmacf_acc(acc, i_regs[half]->lane(e), gain);
                out.set_lane(e, acc_result(acc));
            }
            quad_store(out, mixed + 32 * step + 16 * half);
        }
    }
}

} // namespace quad_ref

} // namespace ref

namespace {

using vesk::rsp::dmem;
namespace addr = vd::asp::addr;

constexpr uint32_t area = 0x80300000u; // state records and loop states
constexpr uint32_t area_phys = 0x00300000u;
constexpr uint32_t area_size = 0x2000;
constexpr int trials = 1500;

struct Snapshot {
    std::vector<uint8_t> dmem_bytes;
    std::vector<uint8_t> area_bytes;
    vd::asp::VectorState vec;
};

class AspFastPathTest : public vesk::test::GameTest {
protected:
    std::mt19937 rng{20261215};
    uint32_t rnd(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    bool coin() { return rng() & 1; }

    // Random halfwords, one in four of them an edge value of the fixed-point rules.
    uint16_t value() {
        static constexpr uint16_t edges[] = {0x8000, 0x7FFF, 0, 1, 0xFFFF, 0x8001, 0x4000, 0xC000};
        return rnd(4) == 0 ? edges[rnd(std::size(edges))] : static_cast<uint16_t>(rng());
    }
    void randomise() {
        for (uint32_t a = 0; a < vesk::rsp::dmem_size; a += 2) vesk::rsp::dmem_st_u16(a, value());
        for (uint32_t i = 0; i < area_size; i += 2) write_u16(area + i, value());
        for (auto& reg : vd::asp::g_vec.v)
            for (uint8_t& b : reg.b) b = static_cast<uint8_t>(rng());
        vesk::rsp::dmem_st_u32(addr::segments, 0);
    }
    Snapshot take() {
        Snapshot s{std::vector<uint8_t>(dmem, dmem + vesk::rsp::dmem_size), std::vector<uint8_t>(area_size),
                   vd::asp::g_vec};
        for (uint32_t i = 0; i < area_size; ++i) s.area_bytes[i] = read_u8(area + i);
        return s;
    }
    void restore(const Snapshot& s) {
        std::memcpy(dmem, s.dmem_bytes.data(), vesk::rsp::dmem_size);
        for (uint32_t i = 0; i < area_size; ++i) write_u8(area + i, s.area_bytes[i]);
        vd::asp::g_vec = s.vec;
    }
    static std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return "first differing byte at " + std::to_string(i);
        return "";
    }
    // Runs both from the same start; false (with a failure) when they part.
    template <class Fast, class Reference>
    bool same_result(Fast fast, Reference reference, int trial) {
        const Snapshot start = take();
        fast();
        const Snapshot got = take();
        restore(start);
        reference();
        const Snapshot want = take();
        EXPECT_EQ(first_difference(got.dmem_bytes, want.dmem_bytes), "") << "DMEM, trial " << trial;
        EXPECT_EQ(first_difference(got.area_bytes, want.area_bytes), "") << "state records, trial " << trial;
        const bool same_vec = std::memcmp(&got.vec, &want.vec, sizeof got.vec) == 0;
        EXPECT_TRUE(same_vec) << "vector registers, trial " << trial;
        return got.dmem_bytes == want.dmem_bytes && got.area_bytes == want.area_bytes && same_vec;
    }

    void set16(uint32_t a, uint32_t v) { vesk::rsp::dmem_st_u16(a, static_cast<uint16_t>(v)); }
    void set32(uint32_t a, uint32_t v) { vesk::rsp::dmem_st_u32(a, v); }
    // A state record's console address: 8-aligned, with room for 80 bytes.
    uint32_t state_record() { return area_phys + 8 * rnd((area_size - 128) / 8); }
    // Buffers as the game lays them out (16-aligned, inside the audio area) or anywhere at all.
    uint32_t tidy_buffer(uint32_t bytes) { return 0x5C0 + 16 * rnd((0x1000 - 0x5C0 - bytes) / 16); }
    uint32_t any_buffer() { return coin() ? rnd(0x1000) : rnd(0x10000); }
    // Small coefficients keep most sums off the clamps in the tidy half.
    void tidy_s16s(uint32_t a, uint32_t n, int32_t range) {
        for (uint32_t i = 0; i < n; ++i) set16(a + 2 * i, static_cast<uint32_t>(static_cast<int32_t>(rnd(2 * range + 1)) - range));
    }
    void envmixer_trials();
    void adpcm_trials();
    void resample_trials();
};

// Picks one form of the loops that have a 256-bit one, for as long as it lives.
class VectorForm {
public:
    explicit VectorForm(bool wide) : was_(vd::asp::set_wide_vectors(wide)) {}
    ~VectorForm() { vd::asp::set_wide_vectors(was_); }
    VectorForm(const VectorForm&) = delete;
    VectorForm& operator=(const VectorForm&) = delete;

private:
    bool was_;
};

void AspFastPathTest::adpcm_trials() {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const bool tidy = t % 2 == 0;
        const uint32_t w0 = (static_cast<uint32_t>(1u) << 24) | (rnd(4) << 16);
        const uint32_t w1 = state_record();
        set32(addr::loop_state, state_record());
        if (tidy) {
            const uint32_t frames = 1 + rnd(16);
            const uint32_t out = tidy_buffer(32 + 32 * frames);
            uint32_t in = tidy_buffer(9 * frames + 16);
            if (coin()) in += rnd(16); // compressed frames start anywhere
            set16(addr::in_buf, in);
            set16(addr::out_buf, out);
            set16(addr::count, 32 * frames - (coin() ? rnd(32) : 0));
            set16(addr::constants + 8, 32);
            set16(addr::constants + 10, 2048);
            const uint16_t masks[8] = {0xF000, 0x0F00, 0x00F0, 0x000F, 1, 16, 256, 4096};
            for (uint32_t j = 0; j < 8; ++j) set16(addr::adpcm_masks + 2 * j, masks[j]);
            tidy_s16s(addr::codebook, 16 * 16, 3000);
        } else {
            set16(addr::in_buf, any_buffer());
            set16(addr::out_buf, any_buffer());
            set16(addr::count, coin() ? rnd(0x400) : rnd(0x10000));
        }
        if (!same_result([&] { vd::asp::cmd_adpcm(rdram, w0, w1); },
                         [&] { ref::adpcm_ref::adpcm(rdram, w0, w1); }, t))
            return;
    }
}

TEST_F(AspFastPathTest, AdpcmMatchesTheReference) { adpcm_trials(); }

TEST_F(AspFastPathTest, AdpcmMatchesTheReferenceOnNarrowVectors) {
    VectorForm narrow(false);
    adpcm_trials();
}

// Frames the one-pass loops take (input and books out of the output's way), at
// the clamps and for every shift, from each byte offset of the input.
TEST_F(AspFastPathTest, AdpcmFramesMatchOnBothVectorWidthsAtTheEdges) {
    if (!vd::asp::wide_vectors_available()) GTEST_SKIP() << "no 256-bit vectors here";
    // Powers of two scale by a shift alone; the others take the general product.
    const uint16_t qs[] = {32, 1, 0x4000, 3000, 0x8000, 0xFFFF};
    const uint16_t rws[] = {2048, 0x7FFF, 0x8000};
    enum Data { random, highest, lowest, edges };
    const uint32_t frame_counts[] = {1, 2, 7, 16};
    int t = 0;
    for (const uint16_t q : qs)
        for (const uint16_t rw : rws)
            for (const Data data : {random, highest, lowest, edges})
                for (const uint32_t frames : frame_counts) {
                    randomise();
                    set16(addr::constants + 8, q);
                    set16(addr::constants + 10, rw);
                    const uint16_t masks[8] = {0xF000, 0x0F00, 0x00F0, 0x000F, 1, 16, 256, 4096};
                    for (uint32_t j = 0; j < 8; ++j) set16(addr::adpcm_masks + 2 * j, masks[j]);
                    const uint32_t in = 0xC00 + static_cast<uint32_t>(t % 4); // any byte offset
                    const uint32_t out = 0x800 + (t / 4 % 2 ? 4u : 0u);
                    set16(addr::in_buf, in);
                    set16(addr::out_buf, out);
                    set16(addr::count, 32 * frames - (t % 3 == 0 ? 17 : 0));
                    const uint32_t w1 = state_record();
                    const uint32_t record = area + (w1 - area_phys);
                    const uint16_t book = data == highest ? 0x7FFF : data == lowest ? 0x8000 : 0;
                    const uint8_t residual = data == highest ? 0x77 : data == lowest ? 0x88 : 0;
                    for (uint32_t i = 0; i < 16 * 16; ++i)
                        set16(addr::codebook + 2 * i, book ? book : data == edges ? value() : rng());
                    for (uint32_t f = 0; f < frames; ++f) {
                        // Every shift and book in turn.
                        vesk::rsp::dmem_st_u8(in + 9 * f, static_cast<uint8_t>(((f + t) % 16) << 4 | (f * 7 + t) % 16));
                        for (uint32_t k = 1; k < 9; ++k)
                            vesk::rsp::dmem_st_u8(in + 9 * f + k, residual ? residual : static_cast<uint8_t>(rng()));
                    }
                    if (book) {
                        write_u16(record + 28, book);
                        write_u16(record + 30, book);
                    }
                    const uint32_t w0 = 1u << 24;
                    const Snapshot start = take();
                    for (const bool wide : {false, true}) {
                        restore(start);
                        VectorForm form(wide);
                        if (!same_result([&] { vd::asp::cmd_adpcm(rdram, w0, w1); },
                                         [&] { ref::adpcm_ref::adpcm(rdram, w0, w1); }, t)) {
                            ADD_FAILURE() << "q " << q << ", rw " << rw << ", data " << data << ", frames " << frames
                                          << ", wide " << wide;
                            return;
                        }
                    }
                    ++t;
                }
}

void AspFastPathTest::resample_trials() {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const bool tidy = t % 2 == 0;
        const uint32_t w0 = (static_cast<uint32_t>(5u) << 24) | (rnd(4) << 16) | rnd(0x10000);
        const uint32_t w1 = state_record();
        if (tidy) {
            const uint32_t count = 16 * (1 + rnd(20));
            set16(addr::out_buf, tidy_buffer(count));
            set16(addr::in_buf, 0x5E0 + 16 * rnd(0x40) + (coin() ? 0 : 2 * rnd(8)));
            set16(addr::count, count);
            write_u16(area + (w1 - area_phys) + 10, static_cast<uint16_t>(2 * rnd(8)));
            tidy_s16s(addr::resample_table, 4 * 64, 20000);
        } else {
            set16(addr::in_buf, any_buffer());
            set16(addr::out_buf, any_buffer());
            set16(addr::count, coin() ? rnd(0x200) : rnd(0x10000));
        }
        if (!same_result([&] { vd::asp::cmd_resample(rdram, w0, w1); },
                         [&] { ref::resample_ref::resample(rdram, w0, w1); }, t))
            return;
    }
}

TEST_F(AspFastPathTest, ResampleMatchesTheReference) { resample_trials(); }

TEST_F(AspFastPathTest, ResampleMatchesTheReferenceOnNarrowVectors) {
    VectorForm narrow(false);
    resample_trials();
}

// Outputs the read-ahead loops take (output apart from input and table), with
// products and sums at the clamps, every pitch range and each input alignment.
TEST_F(AspFastPathTest, ResampleOutputsMatchOnBothVectorWidthsAtTheEdges) {
    if (!vd::asp::wide_vectors_available()) GTEST_SKIP() << "no 256-bit vectors here";
    const uint16_t pitches[] = {0x0001, 0x4000, 0x8000, 0x8A00, 0xFFFF};
    enum Data { random, highest, lowest, mixed };
    const uint16_t counts[] = {0x10, 0x30, 0x2E, 0x140};
    int t = 0;
    for (const uint16_t pitch : pitches)
        for (const Data data : {random, highest, lowest, mixed})
            for (const uint16_t count : counts)
                for (const uint32_t flags : {0u, 1u, 2u}) {
                    randomise();
                    // Taps of -32768 against samples of -32768 give the one product that saturates.
                    for (uint32_t i = 0; i < 4 * 64; ++i)
                        set16(addr::resample_table + 2 * i,
                              data == highest ? 0x7FFF : data == lowest ? 0x8000 : data == mixed ? value() : rng());
                    const uint32_t in = 0x800 + 2 * static_cast<uint32_t>(t % 8); // word-aligned or not
                    for (uint32_t a = 0x700; a < 0xF80; a += 2)
                        set16(a, data == highest ? 0x7FFF : data == lowest ? 0x8000 : data == mixed ? value() : rng());
                    set16(addr::in_buf, in);
                    set16(addr::out_buf, 0x600);
                    set16(addr::count, count);
                    const uint32_t w1 = state_record();
                    write_u16(area + (w1 - area_phys) + 10, static_cast<uint16_t>(2 * (t % 8)));
                    const uint32_t w0 = (5u << 24) | (flags << 16) | pitch;
                    const Snapshot start = take();
                    for (const bool wide : {false, true}) {
                        restore(start);
                        VectorForm form(wide);
                        if (!same_result([&] { vd::asp::cmd_resample(rdram, w0, w1); },
                                         [&] { ref::resample_ref::resample(rdram, w0, w1); }, t)) {
                            ADD_FAILURE() << "pitch " << pitch << ", data " << data << ", count " << count
                                          << ", flags " << flags << ", wide " << wide;
                            return;
                        }
                    }
                    ++t;
                }
}

void AspFastPathTest::envmixer_trials() {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const bool tidy = t % 2 == 0;
        const uint32_t w0 = (static_cast<uint32_t>(3u) << 24) | (rnd(16) << 16);
        const uint32_t w1 = state_record();
        const uint32_t bufs[5] = {addr::in_buf, addr::out_buf, addr::aux1, addr::aux2, addr::aux3};
        if (t % 4 == 2) {
            // Mostly full-scale negatives: the products that wrap or saturate.
            for (uint32_t a = 0; a < vesk::rsp::dmem_size; a += 2)
                if (rnd(4)) set16(a, 0x8000);
            for (uint32_t i = 0; i < area_size; i += 2)
                if (rnd(4)) write_u16(area + i, 0x8000);
            set32(addr::segments, 0); // state records stay in the compared area
            const uint32_t record = area + (w1 - area_phys);
            // Unit rates and full-scale gains in the record, so that volumes stay at -32768.
            for (uint32_t k : {66u, 72u}) write_u16(record + k, 1);
            for (uint32_t k : {68u, 74u}) write_u16(record + k, 0);
            for (uint32_t k : {76u, 78u}) write_u16(record + k, 0x7FFF);
            set16(addr::dry_gain, 0x7FFF);
            set16(addr::wet_gain, 0x7FFF);
            set16(addr::vol_left, 0x8000);
            set16(addr::vol_right, 0x8000);
        }
        if (tidy) {
            const uint32_t count = 16 * (1 + rnd(20));
            // Word-aligned throughout, sometimes not all at the same offset in their 16 bytes.
            // Or all close together, overlapping by a few words.
            const uint32_t layout = rnd(4), base = tidy_buffer(count + 64);
            for (uint32_t b : bufs)
                set16(b, layout == 0 ? tidy_buffer(count + 32) + 4 * rnd(4) : layout == 1 ? base + 4 * rnd(8)
                                                                                        : tidy_buffer(count + 32));
            set16(addr::count, count);
            if (rnd(3) == 0) set16(addr::constants + 12, 0x7FFF);
            if (t % 4 == 0) {
                // Ramps near unit rate that reach their targets and rest there.
                const uint32_t record = area + (w1 - area_phys);
                for (int ch = 0; ch < 2; ++ch) {
                    const uint32_t rate = 0xE000 + rnd(0x4000);
                    const uint16_t tgt = static_cast<uint16_t>(coin() ? rnd(0x8000) : rng());
                    set16(ch ? addr::vol_right : addr::vol_left, rnd(0x8000));
                    set16(ch ? addr::target_right : addr::target_left, tgt);
                    set32(ch ? addr::rate_right : addr::rate_left, rate);
                    write_u16(record + 64 + 6 * ch, tgt);
                    write_u16(record + 66 + 6 * ch, static_cast<uint16_t>(rate >> 16));
                    write_u16(record + 68 + 6 * ch, static_cast<uint16_t>(rate));
                    for (uint32_t k = 0; k < 8; ++k)
                        write_u16(record + 32 * ch + 2 * k, static_cast<uint16_t>(coin() ? tgt + rnd(64) - 32 : rng()));
                }
            }
            for (uint32_t k = 0; k < 8; ++k) {
                set16(addr::envmix_ones + 2 * k, 1);
                set16(addr::envmix_first_step + 2 * k, 0x2000 * k);
            }
        } else {
            for (uint32_t b : bufs) set16(b, any_buffer());
            set16(addr::count, coin() ? rnd(0x200) : rnd(0x10000));
        }
        if (!same_result([&] { vd::asp::cmd_envmixer(rdram, w0, w1); },
                         [&] { ref::envmixer_ref::envmixer(rdram, w0, w1); }, t))
            return;
    }
}

TEST_F(AspFastPathTest, EnvMixerMatchesTheReference) { envmixer_trials(); }

TEST_F(AspFastPathTest, EnvMixerMatchesTheReferenceOnNarrowVectors) {
    VectorForm narrow(false);
    envmixer_trials();
}

// Ramps at rest from the start, so that every group after the first goes
// through the fixed-gain loops, in each layout and at the clamps.
TEST_F(AspFastPathTest, EnvMixerRestingGroupsMatchOnBothVectorWidths) {
    if (!vd::asp::wide_vectors_available()) GTEST_SKIP() << "no 256-bit vectors here";
    struct Rest {
        uint16_t target, rate_hi, rate_lo;
    };
    const Rest rests[] = {{0x4000, 1, 0}, {0x7FFF, 2, 0}, {0x8000, 2, 0}, {0x1234, 0, 0xF000}};
    struct Layout {
        const char* name;
        uint16_t in, dry_l, dry_r, wet_l, wet_r;
    };
    const Layout layouts[] = {
        {"apart", 0x600, 0x780, 0x900, 0xA80, 0xC00},
        {"apart, off 16-byte lines", 0x604, 0x784, 0x904, 0xA84, 0xC04},
        {"dry buses one buffer, wet left on the input", 0x600, 0x780, 0x780, 0x600, 0xC00},
        {"dry right one group after dry left", 0x600, 0x780, 0x790, 0xA80, 0xC00},
        {"input one group after wet right", 0x610, 0x780, 0x900, 0xA80, 0x600},
    };
    const uint16_t counts[] = {0x20, 0x30, 0x28, 0x140, 0x130};
    const uint16_t gains[][2] = {{0x7FFF, 0x7FFF}, {0x8000, 0x8000}, {0x1234, 0xC000}};
    const uint16_t fills[] = {0x7FFF, 0x8000, 0x0001, 0};
    int t = 0;
    for (const Rest& rest : rests)
        for (const Layout& layout : layouts)
            for (const uint16_t count : counts)
                for (const auto& gain : gains)
                    for (const uint16_t fill : fills) {
                        randomise();
                        // Buffers at one edge value, or random where the fill is 0.
                        if (fill != 0)
                            for (uint32_t a = 0x600; a < 0xF80; a += 2) set16(a, rnd(3) ? fill : value());
                        set16(addr::in_buf, layout.in);
                        set16(addr::out_buf, layout.dry_l);
                        set16(addr::aux1, layout.dry_r);
                        set16(addr::aux2, layout.wet_l);
                        set16(addr::aux3, layout.wet_r);
                        set16(addr::count, count);
                        set16(addr::constants + 12, t % 2 ? 0x7FFF : value());
                        const uint32_t w1 = state_record();
                        const uint32_t record = area + (w1 - area_phys);
                        for (uint32_t ch = 0; ch < 2; ++ch) {
                            for (uint32_t k = 0; k < 8; ++k) write_u16(record + 32 * ch + 2 * k, rest.target);
                            write_u16(record + 64 + 6 * ch, rest.target);
                            write_u16(record + 66 + 6 * ch, rest.rate_hi);
                            write_u16(record + 68 + 6 * ch, rest.rate_lo);
                        }
                        write_u16(record + 76, gain[0]);
                        write_u16(record + 78, gain[1]);
                        const uint32_t w0 = (3u << 24) | (8u << 16);
                        const Snapshot start = take();
                        for (const bool wide : {false, true}) {
                            restore(start);
                            VectorForm form(wide);
                            if (!same_result([&] { vd::asp::cmd_envmixer(rdram, w0, w1); },
                                             [&] { ref::envmixer_ref::envmixer(rdram, w0, w1); }, t)) {
                                ADD_FAILURE() << layout.name << ", count " << count << ", wide " << wide;
                                return;
                            }
                        }
                        ++t;
                    }
}

TEST_F(AspFastPathTest, PoleFilterMatchesTheReference) {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const bool tidy = t % 2 == 0;
        const uint32_t w0 = (14u << 24) | (rnd(2) << 16) | value();
        const uint32_t w1 = state_record();
        if (tidy) {
            const uint32_t count = 16 * (1 + rnd(20));
            set16(addr::in_buf, tidy_buffer(count));
            set16(addr::out_buf, coin() ? tidy_buffer(count) : tidy_buffer(count) + 4 * rnd(4));
            set16(addr::count, count);
            tidy_s16s(addr::codebook, 16, 20000);
        } else {
            set16(addr::in_buf, any_buffer());
            set16(addr::out_buf, any_buffer());
            set16(addr::count, coin() ? rnd(0x200) : rnd(0x10000));
        }
        if (!same_result([&] { vd::asp::cmd_polef(rdram, w0, w1); }, [&] { ref::polef_ref::polef(rdram, w0, w1); }, t))
            return;
    }
}

TEST_F(AspFastPathTest, MixAndInterleaveMatchTheReference) {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const bool tidy = t % 2 == 0;
        const uint32_t count = coin() ? 32 * (1 + rnd(20)) - (coin() ? rnd(32) : 0) : rnd(0x10000);
        // Relative offsets: 16-aligned inside the buffers, or anything.
        auto offset = [&] { return tidy ? 16 * rnd((0x1000 - 0x5C0 - 2 * count % 0x800) / 16) : rnd(0x10000); };
        set16(addr::count, tidy ? count % 0x300 : count);
        set16(addr::out_buf, tidy ? 0x5C0 + offset() : rnd(0x10000));
        const uint32_t w1 = (offset() << 16) | offset();
        const uint32_t w0 = static_cast<uint32_t>(value());
        if (rnd(4) == 0) set16(addr::constants + 12, 0x8000);
        const bool mix = coin();
        if (!same_result([&] { mix ? vd::asp::cmd_mixer(w0, w1) : vd::asp::cmd_interleave(w1); },
                         [&] { mix ? ref::quad_ref::mixer(w0, w1) : ref::quad_ref::interleave(w1); }, t))
            return;
    }
}

TEST_F(AspFastPathTest, CopiesFillsAndTransfersMatchByteByByte) {
    for (int t = 0; t < 4 * trials; ++t) {
        randomise();
        // Near each other, so that copies overlap both ways; near the end, so that some wrap.
        const uint32_t src = coin() ? rnd(0x1000) : 0xF80 + rnd(0x80);
        const uint32_t dst = coin() ? (src + rnd(40) - 20) & 0xFFF : rnd(0x1000);
        const uint32_t n = coin() ? 4 * rnd(17) : rnd(70);
        const uint8_t v = static_cast<uint8_t>(rng());
        const uint32_t dram = state_record() + (coin() ? rnd(8) : 0);
        const uint32_t where = rnd(4);
        if (!same_result(
                [&] {
                    if (where == 0) vd::asp::dmem_copy(dst, src, n);
                    if (where == 1) vd::asp::dmem_fill(dst, v, n);
                    if (where == 2) vd::asp::dma_read(rdram, dram, dst, n);
                    if (where == 3) vd::asp::dma_write(rdram, dram, dst, n);
                },
                [&] {
                    if (where == 0) ref::dmem_copy(dst, src, n);
                    if (where == 1) ref::dmem_fill(dst, v, n);
                    if (where == 2) ref::dma_read(rdram, dram, dst, n);
                    if (where == 3) ref::dma_write(rdram, dram, dst, n);
                },
                t))
            return;
    }
}

} // namespace
