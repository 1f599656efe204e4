// The audio library's resampler: asks its sample loader for as many input
// samples as the pitch ratio needs and writes one resample command a pull.
#include <bit>

#include "sdk/audio_commands.h"

namespace {

// Resampler (52 bytes, after its AudioFilter header).
constexpr uint32_t state = 0x14, ratio = 0x18, unity = 0x1C, fraction = 0x20, first = 0x24, running = 0x30;
constexpr uint32_t kind_resampler = 1;
constexpr uint32_t ratio_limit = 0x80029180; // f64
constexpr uint32_t ratio_ceiling = 0x3FFFFEB0; // 1.99996
constexpr uint32_t work_position = 0x140;

using audio_cmd::source_param;

} // namespace

// Make a resampler: ratio 1, waiting for its first resample.
VESK_FUNC(func_80045944) {
    const uint32_t r = reg_u32(ctx, a0), heap = reg_u32(ctx, a1);
    call(rdram, ctx, func_800473A0, {r, 0x80047530u, 0x8004771Cu, kind_resampler});
    st_u32(rdram, r + state, call_u32(rdram, ctx, func_80040040, {0u, 0u, heap, 1u, 32u}));
    st_f32(rdram, r + ratio, 1.0f);
    st_f32(rdram, r + fraction, 0.0f);
    st_s32(rdram, r + first, 1);
    st_s32(rdram, r + running, 0);
    st_s32(rdram, r + unity, 0);
    st_s32(rdram, r + 0x28, 0);
    st_s32(rdram, r + 0x2C, 0);
}

// Resampler parameters; what it does not handle goes on to the loader.
VESK_FUNC(func_8004771C) {
    const uint32_t r = reg_u32(ctx, a0), op = reg_u32(ctx, a1), value = reg_u32(ctx, a2);
    switch (op) {
    case filter_op::set_source:
        st_u32(rdram, r + AudioFilter::source, value);
        break;
    case filter_op::reset:
        st_f32(rdram, r + fraction, 0.0f);
        st_s32(rdram, r + first, 1);
        st_s32(rdram, r + running, 0);
        st_s32(rdram, r + unity, 0);
        source_param(rdram, ctx, r, filter_op::reset, 0);
        break;
    case filter_op::set_pitch:
        st_u32(rdram, r + ratio, value);
        break;
    case filter_op::set_unity_pitch:
        st_s32(rdram, r + unity, 1);
        break;
    case filter_op::start:
        st_s32(rdram, r + running, 1);
        source_param(rdram, ctx, r, filter_op::start, 0);
        break;
    default:
        source_param(rdram, ctx, r, op, value);
        break;
    }
    ret_u32(ctx, 0);
}

// Resampler pull: n output samples at the position the caller names.
VESK_FUNC(func_80047530) {
    const uint32_t r = reg_u32(ctx, a0), out_position = reg_u32(ctx, a1), clock = reg_u32(ctx, a3);
    const int32_t n = reg_s32(ctx, a2);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const uint32_t local = frame.at(0x20);
    st_s16(rdram, local, static_cast<int16_t>(work_position));
    if (n == 0) {
        ret_u32(ctx, slot);
        return;
    }
    const uint32_t src = ld_u32(rdram, r + AudioFilter::source);
    const uint32_t q = static_cast<uint16_t>(ld_s16(rdram, out_position));
    const uint32_t bytes = static_cast<uint32_t>(2 * n) & 0xFFFF;
    if (ld_s32(rdram, r + unity) != 0) {
        slot = call_u32(rdram, ctx, ld_u32(rdram, src + AudioFilter::pull),
                        {src, local, static_cast<uint32_t>(n), clock, slot});
        st_u32(rdram, slot, 0x0A000000u | (static_cast<uint16_t>(ld_s16(rdram, local)) & 0xFFFFFFu));
        st_u32(rdram, slot + 4, (q << 16) | bytes);
        ret_u32(ctx, slot + 8);
        return;
    }
    float p = ld_f32(rdram, r + ratio);
    if (static_cast<double>(p) > ld_f64(rdram, ratio_limit)) p = std::bit_cast<float>(ratio_ceiling);
    p = static_cast<float>(trunc_to_s32(p * 32768.0f)) / 32768.0f;
    st_f32(rdram, r + ratio, p);
    const float f = static_cast<float>(n) * p + ld_f32(rdram, r + fraction);
    const int32_t m = trunc_to_s32(f);
    st_f32(rdram, r + fraction, f - static_cast<float>(m));
    slot = call_u32(rdram, ctx, ld_u32(rdram, src + AudioFilter::pull), {src, local, static_cast<uint32_t>(m), clock, slot});
    st_u32(rdram, slot, 0x08000000u | static_cast<uint16_t>(ld_s16(rdram, local)));
    st_u32(rdram, slot + 4, (q << 16) | bytes);
    const uint32_t increment = static_cast<uint32_t>(trunc_to_s32(p * 32768.0f)) & 0xFFFF;
    st_u32(rdram, slot + 8, 0x05000000u | ((ld_u32(rdram, r + first) & 0xFF) << 16) | increment);
    st_u32(rdram, slot + 12, call_u32(rdram, ctx, func_80049450, {ld_u32(rdram, r + state)}));
    st_s32(rdram, r + first, 0);
    ret_u32(ctx, slot + 16);
}
