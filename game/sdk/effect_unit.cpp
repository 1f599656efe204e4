// The audio library's effect unit: one circular delay line and a few sections
// that read it, filter, feed back and add into the wet output. All the work is
// audio commands; these routines place them and keep the positions.
#include <cmath>
#include <utility>

#include "sdk/audio_commands.h"

namespace {

using namespace audio_cmd;

// EffectUnit (44 bytes, after its AudioFilter header).
constexpr uint32_t delay_line = 0x14, input_position = 0x18, length = 0x1C, sections = 0x20, section_count = 0x24,
                   effect_param = 0x28;
constexpr uint32_t kind_effect = 5;
// EffectSection (40 bytes).
constexpr uint32_t section_size = 40;
constexpr uint32_t in_offset = 0x00, out_offset = 0x04, feed_forward = 0x08, feedback = 0x0A, out_gain = 0x0C,
                   chorus_step = 0x10, chorus_phase = 0x14, chorus_drift = 0x18, chorus_depth = 0x1C,
                   low_pass = 0x20, chorus = 0x24;
// The chorus resampler's fields the unit uses.
constexpr uint32_t chorus_state = 0x14, chorus_fraction = 0x20, chorus_first = 0x24;
// LowPassFilter (48 bytes).
constexpr uint32_t lp_cutoff = 0x00, lp_gain = 0x02, lp_coefs = 0x08, lp_state = 0x28, lp_first = 0x2C;
// DMEM work buffers.
constexpr uint32_t work1 = 0x000, work2 = 0x140, chorus_buffer = 0x280;

// Presets by effect kind, and the constants the routines read.
constexpr uint32_t preset_1 = 0x8006C150, preset_2 = 0x8006C1B8, preset_3 = 0x8006C268, preset_4 = 0x8006C290,
                   preset_5 = 0x8006C240, preset_other = 0x8006C2B8;
constexpr uint32_t lp_scale_setup = 0x80029050, lp_scale_make = 0x80029068;
constexpr uint32_t depth_divisor_make = 0x80029070, unsigned_bias_make = 0x80029078;
constexpr uint32_t depth_divisor_param = 0x80029110, unsigned_bias_param = 0x80029118;
constexpr uint32_t chorus_centre = 0x800291E0;
constexpr uint32_t phase_limit = 0x800292A8, phase_wrap = 0x800292B0, phase_offset = 0x800292B8;

uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t heap, uint32_t count, uint32_t size) {
    return call_u32(rdram, ctx, func_80040040, {0u, 0u, heap, count, size});
}

uint32_t phys(uint8_t* rdram, CpuContext* ctx, uint32_t vaddr) { return call_u32(rdram, ctx, func_80049450, {vaddr}); }

// The coefficients of a one-pole low-pass from its cut-off value.
void low_pass_setup(uint8_t* rdram, uint32_t f, uint32_t scale_at) {
    const int32_t h = ld_s16(rdram, f + lp_cutoff) >> 1;
    st_s16(rdram, f + lp_gain, static_cast<int16_t>(0x4000 - h));
    for (uint32_t i = 0; i < 8; ++i) st_s16(rdram, f + lp_coefs + 2 * i, 0);
    st_s16(rdram, f + lp_coefs + 16, static_cast<int16_t>(h));
    const double scale = ld_f64(rdram, scale_at);
    const double step = static_cast<double>(h) / scale;
    double c = step;
    for (uint32_t i = 9; i < 16; ++i) {
        c = c * step;
        st_s16(rdram, f + lp_coefs + 2 * i, static_cast<int16_t>(trunc_to_s32(c * scale)));
    }
}

// Depth in samples from thousandths of the section's span (an unsigned length).
float chorus_depth_of(uint8_t* rdram, uint32_t s, int32_t v, uint32_t divisor_at, uint32_t bias_at) {
    const uint32_t span = sub32(ld_u32(rdram, s + out_offset), ld_u32(rdram, s + in_offset));
    double l = static_cast<double>(static_cast<int32_t>(span));
    if (static_cast<int32_t>(span) < 0) l += ld_f64(rdram, bias_at);
    return static_cast<float>(static_cast<double>(static_cast<float>(v)) / ld_f64(rdram, divisor_at) * l);
}

float chorus_step_of(int32_t v, int32_t rate) {
    return static_cast<float>(static_cast<double>(static_cast<float>(v) / 1000.0f) * 2.0 / static_cast<double>(rate));
}

uint32_t preset_of(uint8_t* rdram, uint32_t c) {
    switch (ld_u8(rdram, c + SynthConfig::effect_kind)) {
    case 1: return preset_1;
    case 2: return preset_2;
    case 3: return preset_3;
    case 4: return preset_4;
    case 5: return preset_5;
    case 6: return ld_u32(rdram, c + SynthConfig::custom_preset);
    default: return preset_other;
    }
}

uint32_t store(uint8_t* rdram, CpuContext* ctx, uint32_t x, uint32_t p, uint32_t b, uint32_t n, uint32_t slot) {
    return call_u32(rdram, ctx, func_800480E0, {x, p, b, n, slot});
}
uint32_t load(uint8_t* rdram, CpuContext* ctx, uint32_t x, uint32_t p, uint32_t b, uint32_t n, uint32_t slot) {
    return call_u32(rdram, ctx, func_80047F70, {x, p, b, n, slot});
}

// A stretch of the delay line: its start (wrapped once from below), and the
// bytes before the end when it runs past it (none otherwise).
struct Stretch {
    uint32_t p, split;
    bool wraps;
};
Stretch stretch(uint8_t* rdram, uint32_t x, uint32_t p, uint32_t n) {
    const uint32_t start = ld_u32(rdram, x + delay_line), bytes = 2 * ld_u32(rdram, x + length);
    if (p < start) p += bytes;
    const uint32_t end = start + bytes;
    if (end < p + 2 * n) return {p, (end - p) & ~1u, true};
    return {p, 0, false};
}

} // namespace

// Make the effect of auxiliary bus a1 and hand it to the main bus.
VESK_FUNC(func_80048BE0) {
    const uint32_t s = reg_u32(ctx, a0), c = reg_u32(ctx, a2), heap = reg_u32(ctx, a3);
    const int32_t bus_number = static_cast<int16_t>(reg_u32(ctx, a1));
    const uint32_t bus = add32(ld_u32(rdram, s + Synth::aux_buses), mul32(static_cast<uint32_t>(bus_number), 76));
    const uint32_t unit = bus + 0x20;
    call(rdram, ctx, func_80045344, {unit, c, heap});
    call(rdram, ctx, func_80047B54, {unit, filter_op::set_source, bus});
    param(rdram, ctx, ld_u32(rdram, s + Synth::main_bus), filter_op::add_source, unit);
    ret_u32(ctx, unit);
}

// Make a unit from the preset the configuration's effect kind names.
VESK_FUNC(func_80045344) {
    const uint32_t x = reg_u32(ctx, a0), c = reg_u32(ctx, a1), heap = reg_u32(ctx, a2);
    call(rdram, ctx, func_800473A0, {x, 0x800477E0u, 0x80047B54u, kind_effect});
    st_u32(rdram, x + AudioFilter::pull, 0x800477E0u);
    st_u32(rdram, x + effect_param, 0x80047B68u);
    const uint32_t p = preset_of(rdram, c);
    const auto word = [&](uint32_t i) { return ld_s32(rdram, p + 4 * i); };
    const uint8_t count = static_cast<uint8_t>(word(0));
    st_u8(rdram, x + section_count, count);
    const uint32_t len = static_cast<uint32_t>(word(1));
    st_u32(rdram, x + length, len);
    const uint32_t table = alloc(rdram, ctx, heap, count, section_size);
    st_u32(rdram, x + sections, table);
    const uint32_t line = alloc(rdram, ctx, heap, len, 2);
    st_u32(rdram, x + delay_line, line);
    st_u32(rdram, x + input_position, line);
    // A 16-bit counter clears it: longer lines are not supported.
    for (uint32_t i = 0; i < len && i < 0x10000; ++i) st_s16(rdram, line + 2 * i, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = table + section_size * i, j = 2 + 8 * i;
        st_u32(rdram, s + in_offset, static_cast<uint32_t>(word(j)));
        st_u32(rdram, s + out_offset, static_cast<uint32_t>(word(j + 1)));
        st_s16(rdram, s + feedback, static_cast<int16_t>(word(j + 2)));
        st_s16(rdram, s + feed_forward, static_cast<int16_t>(word(j + 3)));
        st_s16(rdram, s + out_gain, static_cast<int16_t>(word(j + 4)));
        if (word(j + 5) != 0) {
            st_f32(rdram, s + chorus_step, chorus_step_of(word(j + 5), ld_s32(rdram, c + SynthConfig::output_rate)));
            st_f32(rdram, s + chorus_depth,
                   chorus_depth_of(rdram, s, word(j + 6), depth_divisor_make, unsigned_bias_make));
            st_s32(rdram, s + chorus_drift, 0);
            st_f32(rdram, s + chorus_phase, 1.0f);
            const uint32_t r = alloc(rdram, ctx, heap, 1, 52);
            st_u32(rdram, s + chorus, r);
            st_u32(rdram, r + chorus_state, alloc(rdram, ctx, heap, 1, 32));
            st_f32(rdram, r + chorus_fraction, 0.0f);
            st_s32(rdram, r + chorus_first, 1);
        } else {
            st_u32(rdram, s + chorus, 0);
        }
        if (word(j + 7) != 0) {
            const uint32_t f = alloc(rdram, ctx, heap, 1, 48);
            st_u32(rdram, s + low_pass, f);
            st_u32(rdram, f + lp_state, alloc(rdram, ctx, heap, 1, 8));
            st_s16(rdram, f + lp_cutoff, static_cast<int16_t>(word(j + 7)));
            st_s32(rdram, f + lp_first, 1);
            low_pass_setup(rdram, f, lp_scale_make);
        } else {
            st_u32(rdram, s + low_pass, 0);
        }
    }
}

// Unit parameters: only its source.
VESK_FUNC(func_80047B54) {
    if (reg_u32(ctx, a1) == filter_op::set_source) st_u32(rdram, reg_u32(ctx, a0) + AudioFilter::source, reg_u32(ctx, a2));
    ret_u32(ctx, 0);
}

// Unit pull: the wet pair folded to mono into the delay line, the sections,
// and their sum in both wet buffers.
VESK_FUNC(func_800477E0) {
    const uint32_t x = reg_u32(ctx, a0), position = reg_u32(ctx, a1), clock = reg_u32(ctx, a3);
    const uint32_t n = reg_u32(ctx, a2);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    uint32_t b1 = work1, b2 = work2, prev = 0;
    slot = pull(rdram, ctx, ld_u32(rdram, x + AudioFilter::source), position, n, clock, slot);
    slot = set_buffer(rdram, slot, 0, 0, 2 * n);
    slot = mix(rdram, slot, 0xDA83, wet_left, wet_left);
    slot = mix(rdram, slot, 0x5A82, wet_right, wet_left);
    const uint32_t input = ld_u32(rdram, x + input_position);
    slot = store(rdram, ctx, x, input, wet_left, n, slot);
    slot = clear(rdram, slot, wet_right, 2 * n);
    const uint32_t count = ld_u8(rdram, x + section_count), table = ld_u32(rdram, x + sections);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = table + section_size * i;
        const uint32_t in = input - 2 * ld_u32(rdram, s + in_offset), out = input - 2 * ld_u32(rdram, s + out_offset);
        if (in == prev) std::swap(b1, b2);
        else slot = load(rdram, ctx, x, in, b1, n, slot);
        slot = call_u32(rdram, ctx, func_80047D58, {x, s, b2, n, slot});
        const bool has_chorus = ld_u32(rdram, s + chorus) != 0;
        const uint32_t filter = ld_u32(rdram, s + low_pass);
        if (const int16_t g = ld_s16(rdram, s + feed_forward); g != 0) {
            slot = mix(rdram, slot, static_cast<uint16_t>(g), b1, b2);
            if (!has_chorus && filter == 0) slot = store(rdram, ctx, x, out, b2, n, slot);
        }
        if (const int16_t g = ld_s16(rdram, s + feedback); g != 0) {
            slot = mix(rdram, slot, static_cast<uint16_t>(g), b2, b1);
            slot = store(rdram, ctx, x, in, b1, n, slot);
        }
        if (filter != 0) slot = call_u32(rdram, ctx, func_80048250, {filter, b2, n, slot});
        if (!has_chorus) slot = store(rdram, ctx, x, out, b2, n, slot);
        if (const int16_t g = ld_s16(rdram, s + out_gain); g != 0)
            slot = mix(rdram, slot, static_cast<uint16_t>(g), b2, wet_right);
        prev = input + 2 * ld_u32(rdram, s + out_offset);
    }
    uint32_t next = input + 2 * n;
    const uint32_t bytes = 2 * ld_u32(rdram, x + length);
    if (next > ld_u32(rdram, x + delay_line) + bytes) next -= bytes;
    st_u32(rdram, x + input_position, next);
    slot = copy(rdram, slot, wet_right, wet_left, 2 * n);
    ret_u32(ctx, slot);
}

// Change one preset word of a made unit: 2 + 8 x section + field.
VESK_FUNC(func_80047B68) {
    const uint32_t x = reg_u32(ctx, a0);
    const int32_t c = reg_s32(ctx, a1) - 2;
    const int32_t v = ld_s32(rdram, reg_u32(ctx, a2));
    const int32_t e = c % 8;
    const uint32_t s = ld_u32(rdram, x + sections) + section_size * static_cast<uint32_t>(c / 8);
    switch (e) {
    case 0: st_u32(rdram, s + in_offset, static_cast<uint32_t>(v) & ~7u); break;
    case 1: st_u32(rdram, s + out_offset, static_cast<uint32_t>(v) & ~7u); break;
    case 2: st_s16(rdram, s + feedback, static_cast<int16_t>(v)); break;
    case 3: st_s16(rdram, s + feed_forward, static_cast<int16_t>(v)); break;
    case 4: st_s16(rdram, s + out_gain, static_cast<int16_t>(v)); break;
    case 5:
        st_f32(rdram, s + chorus_step,
               chorus_step_of(v, ld_s32(rdram, ld_u32(rdram, Synth::current) + Synth::output_rate)));
        break;
    case 6:
        st_f32(rdram, s + chorus_depth, chorus_depth_of(rdram, s, v, depth_divisor_param, unsigned_bias_param));
        break;
    case 7:
        if (const uint32_t f = ld_u32(rdram, s + low_pass); f != 0) {
            st_s16(rdram, f + lp_cutoff, static_cast<int16_t>(v));
            call(rdram, ctx, func_800452A0, {f});
        }
        break;
    default: break;
    }
    ret_u32(ctx, 0);
}

// Store n samples from DMEM b into the delay line at p, in two pieces across the end.
VESK_FUNC(func_800480E0) {
    const uint32_t x = reg_u32(ctx, a0), b = reg_u32(ctx, a2), n = reg_u32(ctx, a3);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    const Stretch st = stretch(rdram, x, reg_u32(ctx, a1), n);
    if (!st.wraps) {
        slot = set_buffer(rdram, slot, 0, b, 2 * n);
        slot = put(rdram, slot, 0x06000000u, phys(rdram, ctx, st.p));
    } else {
        const uint32_t rest = (n - st.split / 2) & 0x7FFF;
        slot = set_buffer(rdram, slot, 0, b, st.split);
        slot = put(rdram, slot, 0x06000000u, phys(rdram, ctx, st.p));
        slot = set_buffer(rdram, slot, 0, b + st.split, 2 * rest);
        slot = put(rdram, slot, 0x06000000u, phys(rdram, ctx, ld_u32(rdram, x + delay_line)));
        slot = set_buffer(rdram, slot, 0, 0, 2 * n);
    }
    ret_u32(ctx, slot);
}

// Load n samples from the delay line at p into DMEM b.
VESK_FUNC(func_80047F70) {
    const uint32_t x = reg_u32(ctx, a0), b = reg_u32(ctx, a2), n = reg_u32(ctx, a3);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    const Stretch st = stretch(rdram, x, reg_u32(ctx, a1), n);
    if (!st.wraps) {
        slot = set_buffer(rdram, slot, b, 0, 2 * n);
        slot = put(rdram, slot, 0x04000000u, phys(rdram, ctx, st.p));
    } else {
        const uint32_t rest = n - st.split / 2;
        slot = set_buffer(rdram, slot, b, 0, st.split);
        slot = put(rdram, slot, 0x04000000u, phys(rdram, ctx, st.p));
        slot = set_buffer(rdram, slot, b + st.split, 0, 2 * rest);
        slot = put(rdram, slot, 0x04000000u, phys(rdram, ctx, ld_u32(rdram, x + delay_line)));
    }
    slot = set_buffer(rdram, slot, 0, 0, 2 * n);
    ret_u32(ctx, slot);
}

// A section's output into DMEM b: straight from the line, or through the chorus.
VESK_FUNC(func_80047D58) {
    const uint32_t x = reg_u32(ctx, a0), s = reg_u32(ctx, a1), b = reg_u32(ctx, a2), n = reg_u32(ctx, a3);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    const uint32_t input = ld_u32(rdram, x + input_position);
    const uint32_t r = ld_u32(rdram, s + chorus);
    if (r == 0) {
        ret_u32(ctx, load(rdram, ctx, x, input - 2 * ld_u32(rdram, s + out_offset), b, n, slot));
        return;
    }
    const int32_t span = static_cast<int32_t>(sub32(ld_u32(rdram, s + out_offset), ld_u32(rdram, s + in_offset)));
    const float m = call_f32(rdram, ctx, func_800482EC, {s, n});
    const float d = static_cast<float>(trunc_to_s32(m / static_cast<float>(span) * 32768.0f)) / 32768.0f;
    const float ratio = static_cast<float>(ld_f64(rdram, chorus_centre) - static_cast<double>(d));
    const float f = static_cast<float>(static_cast<int32_t>(n)) * ratio + ld_f32(rdram, r + chorus_fraction);
    const int32_t k = trunc_to_s32(f);
    st_f32(rdram, r + chorus_fraction, f - static_cast<float>(k));
    const uint32_t q = add32(input, 2 * sub32(ld_u32(rdram, s + chorus_drift), ld_u32(rdram, s + out_offset)));
    const uint32_t a = (q >> 1) & 3;
    slot = load(rdram, ctx, x, q - 2 * a, chorus_buffer, static_cast<uint32_t>(k) + a, slot);
    slot = set_buffer(rdram, slot, chorus_buffer + 2 * a, b, 2 * n);
    slot = put(rdram, slot, 0x05, ld_u32(rdram, r + chorus_first), static_cast<uint32_t>(trunc_to_s32(ratio * 32768.0f)),
               phys(rdram, ctx, ld_u32(rdram, r + chorus_state)));
    st_s32(rdram, r + chorus_first, 0);
    st_s32(rdram, s + chorus_drift, ld_s32(rdram, s + chorus_drift) + k - static_cast<int32_t>(n));
    ret_u32(ctx, slot);
}

// The chorus modulation after n more samples: a triangle of the phase.
VESK_FUNC(func_800482EC) {
    const uint32_t s = reg_u32(ctx, a0);
    const int32_t n = reg_s32(ctx, a1);
    float p = ld_f32(rdram, s + chorus_step) * static_cast<float>(n) + ld_f32(rdram, s + chorus_phase);
    if (static_cast<double>(p) > ld_f64(rdram, phase_limit))
        p = static_cast<float>(static_cast<double>(p) - ld_f64(rdram, phase_wrap));
    st_f32(rdram, s + chorus_phase, p);
    ret_f32(ctx, static_cast<float>(std::fabs(static_cast<double>(p)) - ld_f64(rdram, phase_offset)) *
                     ld_f32(rdram, s + chorus_depth));
}

// Low-pass DMEM b in place with a filter's coefficients and state.
VESK_FUNC(func_80048250) {
    const uint32_t f = reg_u32(ctx, a0), b = reg_u32(ctx, a1), n = reg_u32(ctx, a2);
    uint32_t slot = reg_u32(ctx, a3);
    slot = set_buffer(rdram, slot, b, b, 2 * n);
    slot = put(rdram, slot, 0x0B000020u, phys(rdram, ctx, f + lp_coefs));
    slot = put(rdram, slot, 0x0E, ld_u32(rdram, f + lp_first), ld_u16(rdram, f + lp_gain),
               phys(rdram, ctx, ld_u32(rdram, f + lp_state)));
    st_s32(rdram, f + lp_first, 0);
    ret_u32(ctx, slot);
}

// Set a low-pass up again from its cut-off.
VESK_FUNC(func_800452A0) { low_pass_setup(rdram, reg_u32(ctx, a0), lp_scale_setup); }
