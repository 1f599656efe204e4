// The SDK's matrix builders: orthographic and perspective projections,
// orientation with position, and scale, each as a float matrix and as the
// console's fixed-point matrix built through a float one on the stack.
#include "main/math_common.h"

using namespace gmath;

namespace {

void set_el(uint8_t* rdram, uint32_t m, int i, int j, float v) { setf(rdram, m + 16 * i + 4 * j, v); }

void scale_all(uint8_t* rdram, uint32_t m, float s) {
    for (uint32_t k = 0; k < 16; ++k) setf(rdram, m + 4 * k, f(rdram, m + 4 * k) * s);
}

// The fixed form: the float builder into a matrix in this frame with the same
// arguments (n words), then the conversion into the caller's matrix.
void fixed_form(uint8_t* rdram, CpuContext* ctx, TranslatedFunction float_form, uint32_t words) {
    uint32_t out = reg_u32(ctx, a0);
    uint32_t caller_sp = reg_u32(ctx, sp);
    StackFrame frame(ctx, 0x70);
    uint32_t tmp = frame.at(0x28);
    for (uint32_t i = 4; i < words; ++i) st_u32(rdram, frame.at(4 * i), ld_u32(rdram, caller_sp + 4 * i));
    set_arg(ctx, 0, tmp);
    float_form(rdram, ctx);
    call(rdram, ctx, func_8002D348, {tmp, out});
}

// Double to unsigned as the compiled conversion does it: values from 2^31 go
// through the signed conversion of the value less 2^31.
uint32_t double_to_u32(double v) {
    if (v >= 2147483648.0) return static_cast<uint32_t>(trunc_to_s32(v - 2147483648.0)) | 0x80000000u;
    return static_cast<uint32_t>(trunc_to_s32(v));
}

} // namespace

// orthographic projection (float)
VESK_FUNC(func_800494C0) {
    uint32_t m = reg_u32(ctx, a0);
    float l = reg_f32_bits(ctx, a1), r = reg_f32_bits(ctx, a2), b = reg_f32_bits(ctx, a3);
    float t = arg_f32_bits(rdram, ctx, 4), n = arg_f32_bits(rdram, ctx, 5), fa = arg_f32_bits(rdram, ctx, 6);
    float s = arg_f32_bits(rdram, ctx, 7);
    call(rdram, ctx, func_8002CE68, {m});
    set_el(rdram, m, 0, 0, 2.0f / (r - l));
    set_el(rdram, m, 1, 1, 2.0f / (t - b));
    set_el(rdram, m, 2, 2, -2.0f / (fa - n));
    set_el(rdram, m, 3, 0, neg(r + l) / (r - l));
    set_el(rdram, m, 3, 1, neg(t + b) / (t - b));
    set_el(rdram, m, 3, 2, neg(fa + n) / (fa - n));
    set_el(rdram, m, 3, 3, 1.0f);
    scale_all(rdram, m, s);
}

// orthographic projection (fixed)
VESK_FUNC(func_800495F0) { fixed_form(rdram, ctx, func_800494C0, 8); }

// perspective projection (float), with the perspective normalisation
VESK_FUNC(func_80049740) {
    uint32_t m = reg_u32(ctx, a0), norm = reg_u32(ctx, a1);
    float fovy = reg_f32_bits(ctx, a2), aspect = reg_f32_bits(ctx, a3);
    float n = arg_f32_bits(rdram, ctx, 4), fa = arg_f32_bits(rdram, ctx, 5), s = arg_f32_bits(rdram, ctx, 6);
    call(rdram, ctx, func_8002CE68, {m});
    float rad = static_cast<float>(static_cast<double>(fovy) * ld_f64(rdram, 0x80029210));
    float half = rad * 0.5f;
    float c = cos_of(rdram, ctx, half);
    float cot = c / sin_of(rdram, ctx, half);
    set_el(rdram, m, 0, 0, cot / aspect);
    set_el(rdram, m, 1, 1, cot);
    set_el(rdram, m, 2, 2, (n + fa) / (n - fa));
    set_el(rdram, m, 2, 3, -1.0f);
    set_el(rdram, m, 3, 2, 2.0f * n * fa / (n - fa));
    set_el(rdram, m, 3, 3, 0.0f);
    scale_all(rdram, m, s);
    if (norm != 0) {
        double sum = static_cast<double>(n) + static_cast<double>(fa);
        uint16_t v;
        if (ld_f64(rdram, 0x80029218) >= sum) {
            v = 0xFFFF;
        } else {
            v = static_cast<uint16_t>(double_to_u32(ld_f64(rdram, 0x80029220) / sum));
            if (v == 0) v = 1;
        }
        st_u16(rdram, norm, v);
    }
}

// perspective projection (fixed)
VESK_FUNC(func_800498F0) { fixed_form(rdram, ctx, func_80049740, 7); }

// orientation from three angles in degrees, uniform scale, then the position
VESK_FUNC(func_80049AC0) {
    uint32_t m = reg_u32(ctx, a0);
    float k = f(rdram, 0x8006C410);
    float r = reg_f32_bits(ctx, a1) * k, p = reg_f32_bits(ctx, a2) * k, h = reg_f32_bits(ctx, a3) * k;
    float s = arg_f32_bits(rdram, ctx, 4);
    float x = arg_f32_bits(rdram, ctx, 5), y = arg_f32_bits(rdram, ctx, 6), z = arg_f32_bits(rdram, ctx, 7);
    call(rdram, ctx, func_8002CE68, {m});
    float sr = sin_of(rdram, ctx, r), cr = cos_of(rdram, ctx, r);
    float sp_ = sin_of(rdram, ctx, p), cp = cos_of(rdram, ctx, p);
    float sh = sin_of(rdram, ctx, h), ch = cos_of(rdram, ctx, h);
    const float rows[4][4] = {
        {cp * ch * s, cp * sh * s, neg(sp_) * s, 0.0f},
        {(sr * sp_ * ch - cr * sh) * s, (sr * sp_ * sh + cr * ch) * s, sr * cp * s, 0.0f},
        {(cr * sp_ * ch + sr * sh) * s, (cr * sp_ * sh - sr * ch) * s, cr * cp * s, 0.0f},
        {x, y, z, 1.0f},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) set_el(rdram, m, i, j, rows[i][j]);
}

// orientation and position (fixed)
VESK_FUNC(func_80049C98) { fixed_form(rdram, ctx, func_80049AC0, 8); }

// scale (float)
VESK_FUNC(func_80049E80) {
    uint32_t m = reg_u32(ctx, a0);
    float x = reg_f32_bits(ctx, a1), y = reg_f32_bits(ctx, a2), z = reg_f32_bits(ctx, a3);
    call(rdram, ctx, func_8002CE68, {m});
    set_el(rdram, m, 0, 0, x);
    set_el(rdram, m, 1, 1, y);
    set_el(rdram, m, 2, 2, z);
    set_el(rdram, m, 3, 3, 1.0f);
}

// scale (fixed)
VESK_FUNC(func_80049EE0) { fixed_form(rdram, ctx, func_80049E80, 4); }
