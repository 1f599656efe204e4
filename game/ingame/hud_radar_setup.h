#pragma once
// The radar's projection, which the radar display and the command HUD's link
// lines both rebuild with their own tuning floats: the display range snapped
// to multiples of 140, the radar view record's eye, heading and matrices, and
// the local matrices that place offsets and the field-of-vision lines.
#include <cstdint>

#include "translated_functions.h"

#include "records/display.h"
#include "records/objects.h"

namespace radar {

constexpr uint32_t view = 0x800A4558; // the fourth ViewRecord
constexpr uint32_t viewport_low = 0x801BEED0, viewport_high = 0x801BEEE0;
constexpr uint32_t main_heading = ViewRecord::first + 0x10;

inline void put(uint8_t* rdram, uint32_t& dl, uint32_t w0, uint32_t w1) {
    st_u32(rdram, dl, w0);
    st_u32(rdram, dl + 4, w1);
    dl += 8;
}

// Addresses of the tuning floats, by role.
struct Tuning {
    uint32_t range_mul, range_div, threshold, half, ortho, depth, scale;
};

struct Setup {
    float R, S;
    uint32_t viewport; // the viewport record
    uint32_t B, P;     // field-of-vision and offset matrices in the caller's frame
};

// Scissor from the main view's rectangle, scaled by f.
inline void scissor(uint8_t* rdram, uint32_t& dl, uint32_t rect, float f) {
    auto w = [&](uint32_t ox, uint32_t oy) {
        const uint32_t x = static_cast<uint32_t>(trunc_to_s32(static_cast<float>(ld_s16(rdram, rect + ox)) * f));
        const uint32_t y = static_cast<uint32_t>(trunc_to_s32(static_cast<float>(ld_s16(rdram, rect + oy)) * f));
        return ((x << 12) & 0xFFF000) | (y & 0xFFF);
    };
    put(rdram, dl, 0xED000000u | w(0x10, 0x12), w(0x14, 0x16));
}

// Steps 3 to 5 of the radar; `mats` is 0x180 bytes of the caller's frame.
inline Setup set_up(uint8_t* rdram, CpuContext* ctx, const Tuning& t, uint32_t player, uint32_t sensor, uint32_t mats) {
    auto f = [&](uint32_t a) { return ld_f32(rdram, a); };
    auto bits = [](float v) { return f32_to_bits(v); };
    Setup s{};
    float R = f(sensor);
    int32_t n = trunc_to_s32(R * f(t.range_mul) / f(t.range_div));
    const int32_t m = 140 * (n / 140);
    float S;
    if (n != m) {
        n = static_cast<float>(n - m) <= f(t.threshold) ? m : m + 140;
        S = static_cast<float>(n);
        R = S * f(t.range_div) / f(t.range_mul);
    } else {
        S = R * f(t.range_mul) / f(t.range_div);
    }
    s.R = R, s.S = S;
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, view + o, ld_u32(rdram, player + GameObj::position + o));
    st_u32(rdram, view + 0x10, ld_u32(rdram, main_heading));
    const uint32_t O = mats, A = mats + 0x40, B = mats + 0x80, P = mats + 0xC0, out = mats + 0x100;
    const uint32_t M = view + ViewRecord::matrix_1, W = view + ViewRecord::view_matrix;
    const float k = f(t.half) * R;
    call(rdram, ctx, func_800494C0, {O, bits(-k), bits(k), bits(-k), bits(k), bits(-k), bits(k), ld_u32(rdram, t.ortho)});
    call(rdram, ctx, func_8002D1F4, {A, bits(0.0f), ld_u32(rdram, main_heading), bits(0.0f)});
    call(rdram, ctx, func_8002D1F4, {B, bits(-45.0f), bits(0.0f), bits(0.0f)});
    call(rdram, ctx, func_8002D424, {B, O, B});
    call(rdram, ctx, func_8002D424, {A, B, M});
    call(rdram, ctx, func_8002D348, {M, ld_u32(rdram, view + ViewRecord::projection_1)});
    const uint32_t vp = ld_u8(rdram, DisplayState::at + DisplayState::hires) != 0 ? viewport_high : viewport_low;
    s.viewport = vp;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 3; ++c) st_f32(rdram, A + 16 * r + 4 * c, 0.0f);
    st_f32(rdram, A, static_cast<float>(10 * ld_s16(rdram, vp)));
    st_f32(rdram, A + 20, static_cast<float>(-10 * ld_s16(rdram, vp + 2)));
    st_f32(rdram, A + 40, f(t.depth));
    call(rdram, ctx, func_8002D424, {M, A, W});
    call(rdram, ctx, func_8002D424, {B, A, B});
    const float c = f(t.scale);
    st_f32(rdram, A, f(A) * c);
    st_f32(rdram, A + 20, f(A + 20) * c);
    call(rdram, ctx, func_8002D424, {M, A, P});
    call(rdram, ctx, func_8002D504,
         {W, bits(-f(player + GameObj::x)), bits(-f(player + GameObj::y)), bits(-f(player + GameObj::z)), out, out + 4, out + 8});
    for (uint32_t i = 0; i < 12; i += 4) st_f32(rdram, W + 0x30 + i, f(W + 0x30 + i) + f(out + i));
    const float tx = static_cast<float>(ld_s16(rdram, vp + 8)), ty = static_cast<float>(ld_s16(rdram, vp + 10));
    st_f32(rdram, W + 0x30, f(W + 0x30) + tx), st_f32(rdram, W + 0x34, f(W + 0x34) + ty);
    st_f32(rdram, B + 0x30, f(B + 0x30) + tx), st_f32(rdram, B + 0x34, f(B + 0x34) + ty);
    st_f32(rdram, P + 0x30, f(P + 0x30) + c * tx), st_f32(rdram, P + 0x34, f(P + 0x34) + c * ty);
    s.B = B, s.P = P;
    return s;
}

} // namespace radar
