// The audio library's envelope mixer: the last component of every voice. It
// applies the voice's time-stamped updates at their sample times and, between
// them, ramps, pans and splits the voice into the dry and wet pairs.
#include <cmath>

#include "sdk/audio_commands.h"

namespace {

using namespace audio_cmd;

// EnvelopeMixer (76 bytes, after its AudioFilter header).
constexpr uint32_t state = 0x14, pan = 0x18, volume = 0x1A, left_volume = 0x1C, right_volume = 0x1E, dry = 0x20,
                   wet = 0x22, left_fraction = 0x24, left_rate = 0x26, left_target = 0x28, right_fraction = 0x2A,
                   right_rate = 0x2C, right_target = 0x2E, segment_position = 0x30, segment_length = 0x34,
                   new_mix = 0x38, updates = 0x3C, last_update = 0x40, unused = 0x44, running = 0x48;
constexpr uint32_t kind_mixer = 4;
// Ramp-rate constants: K0-K9 (8 bytes apart) and the log table T0-T7.
constexpr uint32_t ramp_k = 0x80029130, ramp_log = 0x800290F0;
// frexp constants of func_80046F98.
constexpr uint32_t split_limit = 0x800290D8, split_scale = 0x800290E0, split_floor = 0x800290E8;

int32_t panned(uint8_t* rdram, uint32_t e, int32_t g) { return (g * ld_s16(rdram, e + volume)) >> 15; }

double k(uint8_t* rdram, int i) { return ld_f64(rdram, ramp_k + 8u * static_cast<uint32_t>(i)); }

// A rate and its fraction for one side, over the whole segment.
void side_rate(uint8_t* rdram, CpuContext* ctx, uint32_t e, uint32_t vol, uint32_t target, uint32_t rate,
               uint32_t fraction) {
    const int16_t r = static_cast<int16_t>(call_u32(
        rdram, ctx, func_8004709C,
        {static_cast<double>(ld_s16(rdram, e + vol)), static_cast<double>(ld_s16(rdram, e + target)),
         ld_u32(rdram, e + segment_length), e + fraction}));
    st_s16(rdram, e + rate, r);
}

int16_t volume_after(uint8_t* rdram, CpuContext* ctx, uint32_t e, uint32_t vol, uint32_t rate, uint32_t fraction) {
    const float v = call_f32(rdram, ctx, func_8004731C,
                             {static_cast<float>(ld_s16(rdram, e + vol)), ld_u32(rdram, e + segment_position),
                              static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + rate))),
                              static_cast<uint32_t>(ld_u16(rdram, e + fraction))});
    return static_cast<int16_t>(trunc_to_s32(v));
}

void not_zero(uint8_t* rdram, uint32_t e, uint32_t field) {
    if (ld_s16(rdram, e + field) == 0) st_s16(rdram, e + field, 1);
}

int32_t square(int32_t v) { return static_cast<int32_t>(mul32(static_cast<uint32_t>(v), static_cast<uint32_t>(v))) >> 15; }

void set_mix(uint8_t* rdram, uint32_t e, int32_t m) {
    st_s16(rdram, e + dry, gain(rdram, m));
    st_s16(rdram, e + wet, gain(rdram, 127 - m));
}

uint32_t sub_frame(uint8_t* rdram, CpuContext* ctx, uint32_t e, uint32_t in, uint32_t out, int32_t s, uint32_t clock,
                   uint32_t slot) {
    return call_u32(rdram, ctx, func_80046CC4, {e, in, out, static_cast<uint32_t>(s), clock, slot});
}

} // namespace

// Make an envelope mixer: stopped, unity volumes, no updates.
VESK_FUNC(func_800457DC) {
    const uint32_t e = reg_u32(ctx, a0), heap = reg_u32(ctx, a1);
    call(rdram, ctx, func_800473A0, {e, 0x800466F0u, 0x80046BF0u, kind_mixer});
    st_u32(rdram, e + state, call_u32(rdram, ctx, func_80040040, {0u, 0u, heap, 1u, 80u}));
    st_s32(rdram, e + new_mix, 1);
    st_s32(rdram, e + running, 0);
    st_s16(rdram, e + volume, 1);
    st_s16(rdram, e + left_target, 1);
    st_s16(rdram, e + right_target, 1);
    st_s16(rdram, e + left_volume, 1);
    st_s16(rdram, e + right_volume, 1);
    st_s16(rdram, e + dry, 0);
    st_s16(rdram, e + wet, 0);
    st_s16(rdram, e + left_rate, 1);
    st_u16(rdram, e + left_fraction, 0);
    st_s16(rdram, e + right_rate, 1);
    st_u16(rdram, e + right_fraction, 0);
    st_s32(rdram, e + segment_position, 0);
    st_s32(rdram, e + segment_length, 0);
    st_s16(rdram, e + pan, 0);
    st_u32(rdram, e + updates, 0);
    st_u32(rdram, e + last_update, 0);
    st_u32(rdram, e + unused, 0);
}

// Mixer parameters: queue updates, reset and start the chain, pass the rest on.
VESK_FUNC(func_80046BF0) {
    const uint32_t e = reg_u32(ctx, a0), op = reg_u32(ctx, a1), value = reg_u32(ctx, a2);
    switch (op) {
    case filter_op::set_source:
        st_u32(rdram, e + AudioFilter::source, value);
        break;
    case filter_op::add_update: {
        const uint32_t last = ld_u32(rdram, e + last_update);
        st_u32(rdram, last != 0 ? last + ParamUpdate::next : e + updates, value);
        st_u32(rdram, e + last_update, value);
        break;
    }
    case filter_op::reset:
        st_s32(rdram, e + new_mix, 1);
        st_s32(rdram, e + running, 0);
        st_s16(rdram, e + volume, 1);
        source_param(rdram, ctx, e, filter_op::reset, value);
        break;
    case filter_op::start:
        st_s32(rdram, e + running, 1);
        source_param(rdram, ctx, e, filter_op::start, value);
        break;
    default:
        source_param(rdram, ctx, e, op, value);
        break;
    }
    ret_u32(ctx, 0);
}

// A parameter routine that hands every operation to the source.
VESK_FUNC(func_80046C9C) {
    source_param(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2));
    ret_u32(ctx, 0);
}

// Mixer pull: the due updates in list order, a sub-frame between each two.
VESK_FUNC(func_800466F0) {
    const uint32_t e = reg_u32(ctx, a0);
    int32_t n = reg_s32(ctx, a2);
    const uint32_t clock = reg_u32(ctx, a3);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const uint32_t in = frame.at(0x20), out = frame.at(0x22);
    st_s16(rdram, in, 0);
    st_s16(rdram, out, 0);
    uint32_t t = clock;
    for (uint32_t u; (u = ld_u32(rdram, e + updates)) != 0;) {
        const uint32_t time = ld_u32(rdram, u + ParamUpdate::time);
        const int32_t s = static_cast<int32_t>(sub32(time, t));
        t = time;
        if (n < s) break;
        const uint32_t op = static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, u + ParamUpdate::op)));
        const uint32_t data = ld_u32(rdram, u + ParamUpdate::data);
        switch (op) {
        case filter_op::free_voice:
            st_s32(rdram, data + PhysVoice::steal_delay, 0);
            call(rdram, ctx, func_80045174, {ld_u32(rdram, Synth::current), data});
            break;
        case filter_op::set_volume:
        case filter_op::set_pan:
        case filter_op::set_effect_mix:
            slot = sub_frame(rdram, ctx, e, in, out, s, clock, slot);
            if (ld_s32(rdram, e + segment_position) < ld_s32(rdram, e + segment_length)) {
                st_s16(rdram, e + left_volume, volume_after(rdram, ctx, e, left_volume, left_rate, left_fraction));
                st_s16(rdram, e + right_volume, volume_after(rdram, ctx, e, right_volume, right_rate, right_fraction));
            } else {
                const int32_t p = ld_s16(rdram, e + pan);
                st_s16(rdram, e + left_target, static_cast<int16_t>(panned(rdram, e, gain(rdram, p))));
                st_s16(rdram, e + right_target, static_cast<int16_t>(panned(rdram, e, gain(rdram, 127 - p))));
                st_s32(rdram, e + segment_position, ld_s32(rdram, e + segment_length));
                st_s16(rdram, e + left_volume, ld_s16(rdram, e + left_target));
                st_s16(rdram, e + right_volume, ld_s16(rdram, e + right_target));
            }
            not_zero(rdram, e, left_volume);
            not_zero(rdram, e, right_volume);
            if (op == filter_op::set_pan) {
                st_s16(rdram, e + pan, static_cast<int16_t>(data));
            } else if (op == filter_op::set_volume) {
                st_s32(rdram, e + segment_position, 0);
                st_s16(rdram, e + volume, static_cast<int16_t>(square(static_cast<int32_t>(data))));
                st_s32(rdram, e + segment_length, ld_s32(rdram, u + ParamUpdate::more));
            } else {
                set_mix(rdram, e, static_cast<int32_t>(data));
            }
            st_s32(rdram, e + new_mix, 1);
            break;
        case filter_op::start_with_params: {
            if (ld_s16(rdram, u + ParamUpdate::unity) != 0) param(rdram, ctx, e, filter_op::set_unity_pitch, 0);
            param(rdram, ctx, e, filter_op::set_wave_table, ld_u32(rdram, u + ParamUpdate::wave));
            param(rdram, ctx, e, filter_op::start, 0);
            const int32_t ramp = ld_s32(rdram, u + ParamUpdate::ramp);
            st_s32(rdram, e + new_mix, 1);
            st_s32(rdram, e + segment_position, 0);
            st_s32(rdram, e + segment_length, ramp);
            st_s16(rdram, e + volume, static_cast<int16_t>(square(ld_s16(rdram, u + ParamUpdate::more))));
            const int32_t p = ld_u8(rdram, u + ParamUpdate::pan);
            st_s16(rdram, e + pan, static_cast<int16_t>(p));
            set_mix(rdram, e, ld_u8(rdram, u + ParamUpdate::mix));
            if (ramp != 0) {
                st_s16(rdram, e + left_volume, 1);
                st_s16(rdram, e + right_volume, 1);
            } else {
                st_s16(rdram, e + left_volume, static_cast<int16_t>(panned(rdram, e, gain(rdram, p))));
                st_s16(rdram, e + right_volume, static_cast<int16_t>(panned(rdram, e, gain(rdram, 127 - p))));
            }
            source_param(rdram, ctx, e, filter_op::set_pitch, data);
            break;
        }
        case filter_op::start_voice:
            if (ld_s16(rdram, u + ParamUpdate::unity) != 0) param(rdram, ctx, e, filter_op::set_unity_pitch, 0);
            param(rdram, ctx, e, filter_op::set_wave_table, data);
            param(rdram, ctx, e, filter_op::start, 0);
            break;
        case filter_op::stop_voice:
            slot = sub_frame(rdram, ctx, e, in, out, s, clock, slot);
            param(rdram, ctx, e, filter_op::reset, 0);
            break;
        default:
            slot = sub_frame(rdram, ctx, e, in, out, s, clock, slot);
            param(rdram, ctx, e, op, data);
            break;
        }
        n -= s;
        st_s16(rdram, out, static_cast<int16_t>(ld_s16(rdram, out) + 2 * s));
        const uint32_t next = ld_u32(rdram, u + ParamUpdate::next);
        st_u32(rdram, e + updates, next);
        if (next == 0) st_u32(rdram, e + last_update, 0);
        call(rdram, ctx, func_80045108, {u});
    }
    slot = sub_frame(rdram, ctx, e, in, out, n, clock, slot);
    if (ld_s32(rdram, e + segment_position) > ld_s32(rdram, e + segment_length))
        st_s32(rdram, e + segment_position, ld_s32(rdram, e + segment_length));
    ret_u32(ctx, slot);
}

// One sub-frame: pull the resampler, route into the pairs, ramp and mix.
VESK_FUNC(func_80046CC4) {
    const uint32_t e = reg_u32(ctx, a0), in_at = reg_u32(ctx, a1), out_at = reg_u32(ctx, a2);
    const int32_t s = reg_s32(ctx, a3);
    const uint32_t clock = arg_u32(rdram, ctx, 4);
    uint32_t slot = arg_u32(rdram, ctx, 5);
    if (s == 0 || ld_s32(rdram, e + running) == 0) {
        ret_u32(ctx, slot);
        return;
    }
    slot = pull(rdram, ctx, ld_u32(rdram, e + AudioFilter::source), in_at, static_cast<uint32_t>(s), clock, slot);
    const uint32_t i = static_cast<uint16_t>(ld_s16(rdram, in_at)), o = static_cast<uint16_t>(ld_s16(rdram, out_at));
    const uint32_t bytes = 2u * static_cast<uint32_t>(s);
    slot = set_buffer(rdram, slot, i, (dry_left + o) & 0xFFFF, bytes);
    slot = put(rdram, slot, 0x08, 0x08, dry_right + o, (((wet_left + o) & 0xFFFF) << 16) | ((wet_right + o) & 0xFFFF));
    uint32_t flags = 0x08;
    if (ld_s32(rdram, e + new_mix) != 0) {
        st_s32(rdram, e + new_mix, 0);
        const int32_t p = ld_s16(rdram, e + pan);
        st_s16(rdram, e + left_target, static_cast<int16_t>(panned(rdram, e, gain(rdram, p))));
        side_rate(rdram, ctx, e, left_volume, left_target, left_rate, left_fraction);
        st_s16(rdram, e + right_target, static_cast<int16_t>(panned(rdram, e, gain(rdram, 127 - p))));
        side_rate(rdram, ctx, e, right_volume, right_target, right_rate, right_fraction);
        const auto rate = [&](uint32_t r, uint32_t f) { return (static_cast<uint32_t>(ld_u16(rdram, e + r)) << 16) | ld_u16(rdram, e + f); };
        slot = put(rdram, slot, 0x09, 0x06, ld_u16(rdram, e + left_volume), 0);
        slot = put(rdram, slot, 0x09, 0x04, ld_u16(rdram, e + right_volume), 0);
        slot = put(rdram, slot, 0x09, 0x02, ld_u16(rdram, e + left_target), rate(left_rate, left_fraction));
        slot = put(rdram, slot, 0x09, 0x00, ld_u16(rdram, e + right_target), rate(right_rate, right_fraction));
        slot = put(rdram, slot, 0x09, 0x08, ld_u16(rdram, e + dry), ld_u16(rdram, e + wet));
        flags = 0x09;
    }
    slot = put(rdram, slot, 0x03, flags, 0, call_u32(rdram, ctx, func_80049450, {ld_u32(rdram, e + state)}));
    st_s16(rdram, in_at, static_cast<int16_t>(i + bytes));
    st_s32(rdram, e + segment_position, ld_s32(rdram, e + segment_position) + s);
    ret_u32(ctx, slot);
}

// Ramp rate: the 16.16 factor per 8 samples that takes v to g in k samples.
VESK_FUNC(func_8004709C) {
    double v = get_f64(ctx, 12), g = get_f64(ctx, 14);
    const int32_t count = arg_s32(rdram, ctx, 4);
    const uint32_t fraction_at = arg_u32(rdram, ctx, 5);
    if (count == 0) {
        const bool up = g >= v;
        st_u16(rdram, fraction_at, up ? 0xFFFF : 0);
        ret_s32(ctx, up ? 0x7FFF : 0);
        return;
    }
    const double w = k(rdram, 0) / static_cast<double>(count);
    if (g < k(rdram, 0)) g = k(rdram, 0);
    if (v <= 0) v = k(rdram, 0);
    const double a = g / v;
    int32_t m = trunc_to_s32(k(rdram, 1) * w);
    double x = std::fabs(a);
    int32_t e = 0;
    while (x >= k(rdram, 2)) x = x * k(rdram, 3), ++e;
    while (x < k(rdram, 4)) x = x + x, --e;
    if (a < 0) x = -x;
    const int32_t j = trunc_to_s32(k(rdram, 5) * x);
    const double t = ld_f64(rdram, ramp_log + 8u * static_cast<uint32_t>(j - 8));
    const double y = (t + static_cast<double>(e)) * k(rdram, 6) / k(rdram, 7);
    double p = k(rdram, 8);
    if (m != 0) {
        double b = y + k(rdram, 8);
        // Counted as unsigned so that a negative count cannot spin for ever.
        for (uint32_t um = static_cast<uint32_t>(m); um != 0; um >>= 1) {
            if (um & 1) p = p * b;
            b = b * b;
        }
    }
    double q = p * p;
    q = q * q;
    q = q * q;
    const int16_t r = static_cast<int16_t>(trunc_to_s32(q));
    st_u16(rdram, fraction_at, static_cast<uint16_t>(trunc_to_s32((q - static_cast<double>(r)) * k(rdram, 9))));
    ret_s32(ctx, r);
}

// Volume after n samples of a ramp: u times the rate to the power n / 8.
VESK_FUNC(func_8004731C) {
    const float u = get_f32(ctx, 12);
    int32_t n8 = reg_s32(ctx, a1) >> 3;
    if (n8 == 0) {
        ret_f32(ctx, u);
        return;
    }
    const int32_t r = static_cast<int16_t>(reg_u32(ctx, a2));
    const uint32_t f = reg_u32(ctx, a3) & 0xFFFF;
    float m = (static_cast<float>(static_cast<int32_t>(sll32(static_cast<uint32_t>(r), 16))) + static_cast<float>(f)) *
              (1.0f / 65536.0f);
    float acc = 1.0f;
    for (int round = 0; round < 32; ++round) {
        if (n8 & 1) acc = acc * m;
        n8 >>= 1;
        if (n8 == 0) break;
        m = m * m;
    }
    ret_f32(ctx, acc * u);
}

// Split a double into a mantissa in [floor, limit) and a power of two (a2).
VESK_FUNC(func_80046F98) {
    const double a = get_f64(ctx, 12);
    const uint32_t exponent_at = reg_u32(ctx, a2);
    double x = std::fabs(a);
    int32_t e = 0;
    // Zero and non-finite values have no such split; they come back as they are.
    if (x != 0 && std::isfinite(x)) {
        while (x >= ld_f64(rdram, split_limit)) x = x * ld_f64(rdram, split_scale), ++e;
        while (x < ld_f64(rdram, split_floor)) x = x + x, --e;
    }
    st_s32(rdram, exponent_at, e);
    ret_f64(ctx, a < 0 ? -x : x);
}

// Multiply by 2 to the power a2 & 31.
VESK_FUNC(func_80047078) { ret_f64(ctx, std::ldexp(get_f64(ctx, 12), static_cast<int>(reg_u32(ctx, a2) & 31))); }
