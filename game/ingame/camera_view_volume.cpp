#include "translated_functions.h"

#include "main/math_common.h"
#include "records/camera.h"

namespace {

// ViewRecord fields the view set-up writes and reads.
constexpr uint32_t dv_eye = 0x00, dv_viewport = 0x18, dv_zoom = 0x24, dv_fov = 0x28, dv_near = 0x2C, dv_far = 0x30;
// Viewport: s16 x0, y0, x1, y1.
constexpr uint32_t vp_x0 = 0x10, vp_y0 = 0x12, vp_x1 = 0x14, vp_y1 = 0x16;
constexpr uint32_t aspect_value = 0x800A477C;

float f(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }

float clamp(uint8_t* rdram, float v, uint32_t lo, uint32_t hi) {
    if (v < f(rdram, lo)) v = f(rdram, lo);
    if (v > f(rdram, hi)) v = f(rdram, hi);
    return v;
}

uint32_t display_view(uint8_t* rdram, uint32_t v) { return ld_u32(rdram, v + ViewRec::view_record); }
uint32_t viewport(uint8_t* rdram, uint32_t v) { return ld_u32(rdram, display_view(rdram, v) + dv_viewport); }
int32_t half_span(uint8_t* rdram, uint32_t p, uint32_t lo, uint32_t hi) {
    return (ld_s16(rdram, p + hi) - ld_s16(rdram, p + lo)) / 2;
}

// Corners of the viewport at depth d, camera space.
void corners(uint8_t* rdram, uint32_t v, uint32_t out, float d) {
    const uint32_t xs[4] = {ViewRec::vp_x0, ViewRec::vp_x1, ViewRec::vp_x1, ViewRec::vp_x0};
    const uint32_t ys[4] = {ViewRec::vp_y0, ViewRec::vp_y0, ViewRec::vp_y1, ViewRec::vp_y1};
    for (uint32_t i = 0; i < 4; ++i) {
        st_f32(rdram, out + 12 * i, (f(rdram, v + xs[i]) - f(rdram, v + ViewRec::cx)) * d / f(rdram, v + ViewRec::scale_x));
        st_f32(rdram, out + 12 * i + 4, (f(rdram, v + ys[i]) - f(rdram, v + ViewRec::cy)) * d / f(rdram, v + ViewRec::scale_y));
        st_f32(rdram, out + 12 * i + 8, d);
    }
}

} // namespace

// View set-up: field of view, far distance and viewport, then the zoom.
VESK_FUNC(ovl1_func_8012AA98) {
    const uint32_t v = reg_u32(ctx, a0);
    const float fov = clamp(rdram, arg_f32_bits(rdram, ctx, 1), 0x80110424, 0x80110428);
    const float far = clamp(rdram, arg_f32_bits(rdram, ctx, 2), 0x8011042C, 0x80110430);
    const uint32_t zoom = reg_u32(ctx, a3);
    const uint32_t d = display_view(rdram, v);
    st_f32(rdram, d + dv_far, far);
    st_u32(rdram, d + dv_near, ld_u32(rdram, 0x80110438));
    st_f32(rdram, d + dv_fov, fov / f(rdram, 0x8011043C));
    {
        StackFrame frame(ctx, 0x18);
        const uint32_t sc = frame.at(0x10);
        call(rdram, ctx, func_80032720, {sc, f32_to_bits(fov * f(rdram, 0x80110434))});
        st_f32(rdram, v + ViewRec::tan_fov, f(rdram, sc) / f(rdram, sc + 4));
    }
    const uint32_t p = ld_u32(rdram, d + dv_viewport);
    st_f32(rdram, v + ViewRec::far_dist, far);
    st_f32(rdram, v + ViewRec::cx, static_cast<float>(half_span(rdram, p, vp_x0, vp_x1)));
    st_f32(rdram, v + ViewRec::cy, static_cast<float>(half_span(rdram, p, vp_y0, vp_y1)));
    st_u32(rdram, v + ViewRec::aspect, ld_u32(rdram, aspect_value));
    st_f32(rdram, v + ViewRec::vp_x0, static_cast<float>(ld_s16(rdram, p + vp_x0)));
    st_f32(rdram, v + ViewRec::vp_y0, static_cast<float>(ld_s16(rdram, p + vp_y0)));
    st_f32(rdram, v + ViewRec::vp_x1, static_cast<float>(ld_s16(rdram, p + vp_x1)));
    st_f32(rdram, v + ViewRec::vp_y1, static_cast<float>(ld_s16(rdram, p + vp_y1)));
    call(rdram, ctx, ovl1_func_8012AC2C, {v, zoom});
}

// Zoom: the scales, the corner radii and the camera-space volume.
VESK_FUNC(ovl1_func_8012AC2C) {
    const uint32_t v = reg_u32(ctx, a0);
    const float z = clamp(rdram, arg_f32_bits(rdram, ctx, 1), 0x80110440, 0x80110444);
    st_f32(rdram, display_view(rdram, v) + dv_zoom, z);
    st_f32(rdram, v + ViewRec::zoom, z);
    const uint32_t p = viewport(rdram, v);
    const float hw = static_cast<float>(half_span(rdram, p, vp_x0, vp_x1));
    const float t = f(rdram, v + ViewRec::tan_fov);
    st_f32(rdram, v + ViewRec::scale_x, z * hw / t);
    st_f32(rdram, v + ViewRec::scale_y, f(rdram, v + ViewRec::aspect) * gmath::neg(z * hw) / t);
    const float far = f(rdram, v + ViewRec::far_dist), ff = far * far, tt = t * t, k = f(rdram, 0x80110448);
    st_f32(rdram, v + ViewRec::far_radius, gmath::sqrt_of(rdram, ctx, ff + ff * tt));
    st_f32(rdram, v + ViewRec::near_radius, gmath::sqrt_of(rdram, ctx, k * tt + k));
    call(rdram, ctx, ovl1_func_8012A2F0,
         {v, static_cast<uint32_t>(ld_s16(rdram, p + vp_x0)), static_cast<uint32_t>(ld_s16(rdram, p + vp_y0)),
          static_cast<uint32_t>(ld_s16(rdram, p + vp_x1)), static_cast<uint32_t>(ld_s16(rdram, p + vp_y1))});
}

// Camera-space corners and planes, every plane turned to face the far corners' centre.
VESK_FUNC(ovl1_func_8012A2F0) {
    const uint32_t v = reg_u32(ctx, a0);
    const uint32_t nc = v + ViewRec::near_corners, fc = v + ViewRec::far_corners, pl = v + ViewRec::planes;
    corners(rdram, v, nc, f(rdram, 0x80110410));
    float depth = f(rdram, v + ViewRec::far_dist);
    if (depth >= f(rdram, 0x80110414)) depth = f(rdram, 0x80110414);
    corners(rdram, v, fc, depth);
    StackFrame frame(ctx, 0x20);
    const uint32_t origin = frame.at(0x10);
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, origin + i, 0);
    const uint32_t pts[6][3] = {{origin, fc, fc + 36},      {origin, fc + 12, fc + 24}, {origin, fc, fc + 12},
                                {origin, fc + 24, fc + 36}, {fc, fc + 12, fc + 24},     {nc, nc + 12, nc + 24}};
    for (uint32_t i = 0; i < 6; ++i) call(rdram, ctx, func_80031C2C, {pl + 16 * i, pts[i][0], pts[i][1], pts[i][2]});
    float m[3];
    for (uint32_t a = 0; a < 3; ++a)
        m[a] = (((f(rdram, fc + 4 * a) + f(rdram, fc + 12 + 4 * a)) + f(rdram, fc + 24 + 4 * a)) + f(rdram, fc + 36 + 4 * a)) *
               f(rdram, 0x80110418);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t q = pl + 16 * i;
        if (((f(rdram, q) * m[0] + f(rdram, q + 4) * m[1]) + f(rdram, q + 8) * m[2]) + f(rdram, q + 12) < 0.0f)
            for (uint32_t j = 0; j < 16; j += 4) st_f32(rdram, q + j, gmath::neg(f(rdram, q + j)));
    }
}

// Placement: eye, far corners and bounding sphere in the world, and the inverse transform.
VESK_FUNC(ovl1_func_8012A66C) {
    const uint32_t v = reg_u32(ctx, a0), m = reg_u32(ctx, a1);
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, v + ViewRec::eye + i, ld_u32(rdram, m + 0x24 + i));
    call(rdram, ctx, func_80031D5C, {v + ViewRec::far_world, v + ViewRec::far_corners, 4u, m});
    float lo[3], hi[3], c[3];
    for (uint32_t a = 0; a < 3; ++a) lo[a] = hi[a] = f(rdram, v + ViewRec::eye + 4 * a);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t a = 0; a < 3; ++a) {
            const float x = f(rdram, v + ViewRec::far_world + 12 * i + 4 * a);
            if (x < lo[a]) lo[a] = x;
            if (x > hi[a]) hi[a] = x;
        }
    for (uint32_t a = 0; a < 3; ++a) {
        c[a] = (lo[a] + hi[a]) * f(rdram, 0x8011041C);
        st_f32(rdram, v + ViewRec::sphere_centre + 4 * a, c[a]);
    }
    float best = 0.0f;
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t pt = i == 0 ? v + ViewRec::eye : v + ViewRec::far_world + 12 * (i - 1);
        const float dx = f(rdram, pt) - c[0], dy = f(rdram, pt + 4) - c[1], dz = f(rdram, pt + 8) - c[2];
        const float d2 = (dx * dx + dy * dy) + dz * dz;
        if (i == 0 || d2 > best) best = d2;
    }
    st_f32(rdram, v + ViewRec::sphere_radius, gmath::sqrt_of(rdram, ctx, best));
    call(rdram, ctx, func_80031860, {v + ViewRec::world_to_camera, m});
    const uint32_t d = display_view(rdram, v);
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, d + dv_eye + i, ld_u32(rdram, v + ViewRec::eye + i));
}

// Sphere against the view volume: 1 outside, 0 inside, negative when crossing.
VESK_FUNC(ovl1_func_8012A8D8) {
    const uint32_t v = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    const float r = arg_f32_bits(rdram, ctx, 2);
    const float sx = f(rdram, s), sy = f(rdram, s + 4), sz = f(rdram, s + 8);
    const uint32_t order[6] = {5, 4, 0, 1, 2, 3};
    uint32_t all = 0;
    for (uint32_t i : order) {
        const uint32_t q = v + ViewRec::planes + 16 * i;
        float e, rr;
        if (i >= 4) {
            e = f(rdram, q + 8) * sz + f(rdram, q + 12);
            rr = r;
        } else {
            e = ((f(rdram, q) * sx + f(rdram, q + 4) * sy) + f(rdram, q + 8) * sz) + f(rdram, q + 12);
            rr = r * f(rdram, 0x80110420);
        }
        const uint32_t bits = (e - rr < 0.0f ? 1u : 0u) + (e + rr < 0.0f ? 2u : 0u);
        if (bits == 3) {
            ret_s32(ctx, 1);
            return;
        }
        all |= bits;
    }
    ret_s32(ctx, -static_cast<int32_t>(all));
}

// A world point in the view's camera space.
VESK_FUNC(ovl1_func_8012A9DC) {
    const uint32_t out = reg_u32(ctx, a0), v = reg_u32(ctx, a1), z = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x20);
    const uint32_t p = frame.at(0x10);
    st_u32(rdram, p, reg_u32(ctx, a2));
    st_u32(rdram, p + 4, reg_u32(ctx, a3));
    st_u32(rdram, p + 8, z);
    call(rdram, ctx, func_8003190C, {out, p, v + ViewRec::world_to_camera});
    ret_u32(ctx, out);
}
