// EnvelopeMix: per-lane exponential volume ramps into dry and wet buses.

#include "asp_internal.h"

namespace vd::asp {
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

} // namespace vd::asp
