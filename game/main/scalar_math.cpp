// Single-precision sine, the look-at matrix with its reflection record, and two
// small pieces of the in-game render pass.
#include <cmath>

#include "math_common.h"

using namespace gmath;

namespace {

Vec3 scaled_to(uint8_t* rdram, CpuContext* ctx, Vec3 v, float length) {
    float n = sqrt_of(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
    float k = length / n;
    return {v.x * k, v.y * k, v.z * k};
}

// One byte of the reflection record: v * scale truncated, or 127 at the limit.
uint8_t reflection_byte(uint8_t* rdram, float v, uint32_t pair) {
    float s = v * ld_f32(rdram, pair);
    if (s >= ld_f32(rdram, pair + 4)) return 127;
    return static_cast<uint8_t>(trunc_to_s32(s));
}

} // namespace

// sinf
VESK_FUNC(func_8002C7E0) {
    float x = get_f32(ctx, 12);
    uint32_t b = (f32_to_bits(x) >> 22) & 0x1FF;
    if (b <= 0xE5) {
        ret_f32(ctx, x);
        return;
    }
    float xr = x;
    int32_t n = 0;
    if (b >= 0xFF) {
        if (b >= 0x136) {
            ret_f32(ctx, ld_f32(rdram, std::isnan(x) ? 0x80029200 : 0x800285C0));
            return;
        }
        float q = static_cast<float>(static_cast<double>(x) * ld_f64(rdram, 0x800285A8));
        if (q >= 0.0f)
            q = q + ld_f32(rdram, 0x800285C4);
        else
            q = q - ld_f32(rdram, 0x800285C8);
        n = trunc_to_s32(q);
        double dn = static_cast<double>(n);
        float t = static_cast<float>(static_cast<double>(x) - dn * ld_f64(rdram, 0x800285B0));
        xr = static_cast<float>(static_cast<double>(t) - dn * ld_f64(rdram, 0x800285B8));
    }
    float z = xr * xr;
    double dz = static_cast<double>(z);
    double p = ((ld_f64(rdram, 0x800285A0) * dz + ld_f64(rdram, 0x80028598)) * dz + ld_f64(rdram, 0x80028590)) * dz +
               ld_f64(rdram, 0x80028588);
    float result = xr + (z * xr) * static_cast<float>(p);
    if (n & 1) result = -result;
    ret_f32(ctx, result);
}

// Look-at matrix into a0 and the two-direction reflection record into a1.
VESK_FUNC(func_8002C974) {
    uint32_t m = reg_u32(ctx, a0), rec = reg_u32(ctx, a1);
    Vec3 eye{reg_f32_bits(ctx, a2), reg_f32_bits(ctx, a3), arg_f32_bits(rdram, ctx, 4)};
    Vec3 target{arg_f32_bits(rdram, ctx, 5), arg_f32_bits(rdram, ctx, 6), arg_f32_bits(rdram, ctx, 7)};
    Vec3 up{arg_f32_bits(rdram, ctx, 8), arg_f32_bits(rdram, ctx, 9), arg_f32_bits(rdram, ctx, 10)};

    float one = ld_f32(rdram, 0x800285CC);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) st_f32(rdram, m + 16 * r + 4 * c, r == c ? one : 0.0f);

    Vec3 l = scaled_to(rdram, ctx, {target.x - eye.x, target.y - eye.y, target.z - eye.z}, ld_f32(rdram, 0x800285D0));
    float unit = ld_f32(rdram, 0x800285D4);
    Vec3 xa = scaled_to(rdram, ctx, cross(up, l), unit);
    Vec3 ya = scaled_to(rdram, ctx, cross(l, xa), unit);

    const Vec3 cols[3] = {xa, ya, l};
    for (uint32_t c = 0; c < 3; ++c) {
        st_f32(rdram, m + 4 * c, cols[c].x);
        st_f32(rdram, m + 16 + 4 * c, cols[c].y);
        st_f32(rdram, m + 32 + 4 * c, cols[c].z);
        st_f32(rdram, m + 48 + 4 * c, -((eye.x * cols[c].x + eye.y * cols[c].y) + eye.z * cols[c].z));
        st_f32(rdram, m + 16 * c + 12, 0.0f);
    }
    st_f32(rdram, m + 60, ld_f32(rdram, 0x80028608));

    for (uint32_t i = 0; i < 8; ++i) st_u8(rdram, rec + i, 0);
    st_u8(rdram, rec + 8, reflection_byte(rdram, xa.x, 0x800285D8));
    st_u8(rdram, rec + 9, reflection_byte(rdram, xa.y, 0x800285E0));
    st_u8(rdram, rec + 10, reflection_byte(rdram, xa.z, 0x800285E8));
    const uint8_t second[8] = {0, 0x80, 0, 0, 0, 0x80, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) st_u8(rdram, rec + 0x10 + i, second[i]);
    st_u8(rdram, rec + 0x18, reflection_byte(rdram, ya.x, 0x800285F0));
    st_u8(rdram, rec + 0x19, reflection_byte(rdram, ya.y, 0x800285F8));
    st_u8(rdram, rec + 0x1A, reflection_byte(rdram, ya.z, 0x80028600));
}

// Keep the two words the level scene pass hands on.
VESK_FUNC(func_80030984) {
    st_u32(rdram, 0x800B8C9C, reg_u32(ctx, a0));
    st_u32(rdram, 0x800B8CA0, reg_u32(ctx, a1));
}

// Draw the level scene for a camera when one is pending.
VESK_FUNC(func_80030998) {
    uint32_t camera = reg_u32(ctx, a0);
    if (ld_u32(rdram, 0x800B8C80) == 0) return;
    st_u32(rdram, 0x800B8C80, 0);
    uint32_t view = ld_u32(rdram, camera + 0x17C);
    st_u32(rdram, 0x800A47A8, view);
    StackFrame frame(ctx, 0x20);
    st_u32(rdram, frame.at(0x10), ld_u32(rdram, 0x800B8C9C));
    // Integer words with f12 and f14 and t0 besides: outside the convention
    // the call helper places, so the registers are set by hand.
    set_arg(ctx, 0, 0x800B8C90);
    set_arg(ctx, 2, ld_u32(rdram, 0x800B8C98));
    set_arg(ctx, 3, ld_u32(rdram, 0x800B8CA0));
    set_reg(ctx, t0, view);
    set_f32(ctx, 12, ld_f32(rdram, 0x800B8C90));
    set_f32(ctx, 14, ld_f32(rdram, 0x800B8C94));
    ovl1_func_801BB858(rdram, ctx);
    ovl1_func_801BC588(rdram, ctx);
}
