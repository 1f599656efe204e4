// Camera paths of the opening sequence: clamped uniform B-splines sampled
// once per frame into tables of six-float points, and the look-at transform.
#include "translated_functions.h"

namespace {

constexpr uint32_t knots = 0x80000400; // the DMA staging area, free while the paths are built
constexpr uint32_t point_size = 24;    // PathPoint: six floats

float knot(uint8_t* rdram, uint32_t v, uint32_t j) { return static_cast<float>(ld_s32(rdram, v + 4 * j)); }

} // namespace

// Samples the B-spline of order a1 through the a0 + 1 points at a2 into the
// stack-word count of points at a3; the last sample is the last point.
VESK_FUNC(ovl0_func_80126C58) {
    const int32_t n = reg_s32(ctx, a0), k = reg_s32(ctx, a1);
    const uint32_t points = reg_u32(ctx, a2), out = reg_u32(ctx, a3);
    const int32_t m = arg_s32(rdram, ctx, 4);
    for (int32_t j = 0; j < n + k; ++j) {
        const int32_t v = j < k ? 0 : j <= n ? j - k + 1 : n - k + 2;
        st_s32(rdram, knots + 4 * static_cast<uint32_t>(j), v);
    }
    const float step = static_cast<float>(n - k + 2) / static_cast<float>(m - 1);
    float t = 0.0f;
    for (int32_t s = 0; s < m - 1; ++s) {
        float acc[6] = {0, 0, 0, 0, 0, 0};
        for (int32_t i = 0; i <= n; ++i) {
            const float b = call_f32(rdram, ctx, ovl0_func_80126A70,
                                     {static_cast<uint32_t>(i), static_cast<uint32_t>(k), knots, t});
            const uint32_t p = points + point_size * static_cast<uint32_t>(i);
            for (uint32_t c = 0; c < 6; ++c) acc[c] = acc[c] + b * ld_f32(rdram, p + 4 * c);
        }
        const uint32_t o = out + point_size * static_cast<uint32_t>(s);
        for (uint32_t c = 0; c < 6; ++c) st_f32(rdram, o + 4 * c, acc[c]);
        t = t + step;
    }
    if (m >= 1) {
        const uint32_t last = points + point_size * static_cast<uint32_t>(n);
        const uint32_t o = out + point_size * static_cast<uint32_t>(m - 1);
        for (uint32_t c = 0; c < 6; ++c) st_u32(rdram, o + 4 * c, ld_u32(rdram, last + 4 * c));
    }
}

// Basis function N(a0, a1)(t) over the integer knots at a2, t in a3.
VESK_FUNC(ovl0_func_80126A70) {
    const uint32_t i = reg_u32(ctx, a0), k = reg_u32(ctx, a1), v = reg_u32(ctx, a2);
    const float t = reg_f32_bits(ctx, a3);
    if (k == 1) {
        const bool inside = knot(rdram, v, i) <= t && t < knot(rdram, v, i + 1);
        ret_f32(ctx, inside ? ld_f32(rdram, 0x80110CD0) : 0.0f);
        return;
    }
    const float l = static_cast<float>(ld_s32(rdram, v + 4 * (i + k - 1)) - ld_s32(rdram, v + 4 * i));
    const float r = static_cast<float>(ld_s32(rdram, v + 4 * (i + k)) - ld_s32(rdram, v + 4 * (i + 1)));
    float result = 0.0f;
    if (l != 0.0f) {
        const float left = (t - knot(rdram, v, i)) / l * call_f32(rdram, ctx, ovl0_func_80126A70, {i, k - 1, v, t});
        result = left;
        if (r != 0.0f) {
            const float right =
                (knot(rdram, v, i + k) - t) / r * call_f32(rdram, ctx, ovl0_func_80126A70, {i + 1, k - 1, v, t});
            result = left + right;
        }
    } else if (r != 0.0f) {
        result = (knot(rdram, v, i + k) - t) / r * call_f32(rdram, ctx, ovl0_func_80126A70, {i + 1, k - 1, v, t});
    }
    ret_f32(ctx, result);
}

// Orientation transform at a0 looking from the eye at a1 towards the target
// at a2 (y flipped), up along the module's reference vector.
VESK_FUNC(ovl0_func_80125CA4) {
    const uint32_t out = reg_u32(ctx, a0), eye = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    StackFrame frame(ctx, 0x38);
    const uint32_t d = frame.at(0x18), u = frame.at(0x24);
    st_f32(rdram, d, ld_f32(rdram, target) - ld_f32(rdram, eye));
    st_f32(rdram, d + 4, -(ld_f32(rdram, target + 4) - ld_f32(rdram, eye + 4)));
    st_f32(rdram, d + 8, ld_f32(rdram, target + 8) - ld_f32(rdram, eye + 8));
    st_f32(rdram, u, 0.0f);
    st_f32(rdram, u + 4, ld_f32(rdram, 0x80110CC0));
    st_f32(rdram, u + 8, 0.0f);
    call(rdram, ctx, func_800319A0, {out, d, u});
}
