// A view's camera matrices: the two projections, the angles taken from a
// camera orientation, the camera and viewport matrices, and the ground
// footprint of the view frustum that the culling uses.
#include "aspect_hooks.h"
#include "math_common.h"
#include "records/display.h"

using namespace gmath;

namespace {


// View fields only this routine writes.
struct Cam {
    static constexpr uint32_t pitch = 0x0C;      // f32 angles
    static constexpr uint32_t yaw = 0x10;
    static constexpr uint32_t roll = 0x14;
    static constexpr uint32_t pixel_ratio = 0x48; // f32
    static constexpr uint32_t width_at_1 = 0x4C;
    static constexpr uint32_t near_width = 0x54;
    static constexpr uint32_t far_width = 0x58;
    static constexpr uint32_t footprint = 0x5C;   // 2 x 4 f32: near points, far points (x, z)
    static constexpr uint32_t bounds = 0x7C;      // f32 min x, min z, max x, max z
    static constexpr uint32_t camera_inverse = 0x158;
    static constexpr uint32_t fog_cut = 0x1E4;
};

// Constants K1-K14 of the set-up.
float k(uint8_t* rdram, int i) { return f(rdram, 0x80028544 + 4 * (i - 1)); }

void transform(uint8_t* rdram, CpuContext* ctx, uint32_t m, float x, float y, float z, uint32_t out) {
    call(rdram, ctx, func_8002D504, {m, x, y, z, out, out + 4, out + 8});
}

void product(uint8_t* rdram, CpuContext* ctx, uint32_t a, uint32_t b, uint32_t c) {
    call(rdram, ctx, func_8002D424, {a, b, c});
}

float atan2_of(uint8_t* rdram, CpuContext* ctx, float y, float x) {
    return call_f32(rdram, ctx, func_80057710, {y, x});
}

void negate(uint8_t* rdram, uint32_t a) { setf(rdram, a, neg(f(rdram, a))); }

} // namespace

// a0 = view, a1 = camera orientation (nine floats) or 0
VESK_FUNC(func_8002B8FC) {
    const uint32_t v = reg_u32(ctx, a0), orient = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x1F0);
    const uint32_t m1 = frame.at(0x20), m2 = frame.at(0x60), m3 = frame.at(0xA0), m4 = frame.at(0xE0),
                   m5 = frame.at(0x120), r = frame.at(0x160), d = frame.at(0x1A0), pt = frame.at(0x1E0);

    // Projections.
    const float fov = f(rdram, v + ViewRecord::fov), aspect = f(rdram, DisplayState::at + DisplayState::aspect);
    const float zoom = f(rdram, v + ViewRecord::zoom);
    const float n1 = f(rdram, v + ViewRecord::near_dist) * k(rdram, 1);
    const float f1 = f(rdram, v + ViewRecord::far_dist) * k(rdram, 1);
    call(rdram, ctx, func_80049740, {m1, v + ViewRecord::persp_norm_1, fov, aspect, n1, f1, k(rdram, 2)});
    call(rdram, ctx, func_80049740, {m2, v + ViewRecord::persp_norm_2, fov, aspect, n1, k(rdram, 3), k(rdram, 2)});
    for (uint32_t m : {m1, m2}) {
        setf(rdram, m + 0x00, f(rdram, m + 0x00) * zoom);
        setf(rdram, m + 0x14, f(rdram, m + 0x14) * zoom);
    }

    // Angles from the orientation.
    if (orient != 0) {
        for (uint32_t i = 0; i < 3; ++i) {
            for (uint32_t j = 0; j < 3; ++j) st_u32(rdram, r + 16 * i + 4 * j, ld_u32(rdram, orient + 12 * i + 4 * j));
            setf(rdram, r + 16 * i + 12, 0.0f);
        }
        for (uint32_t j = 0; j < 3; ++j) setf(rdram, r + 48 + 4 * j, 0.0f);
        setf(rdram, r + 60, k(rdram, 2));
        const float k4 = k(rdram, 4);
        transform(rdram, ctx, r, 0.0f, k(rdram, 2), 0.0f, pt);
        setf(rdram, v + Cam::roll, neg(atan2_of(rdram, ctx, f(rdram, pt), f(rdram, pt + 4))) / k4);
        call(rdram, ctx, func_8002D920, {m4, neg(f(rdram, v + Cam::roll))});
        product(rdram, ctx, r, m4, m4);
        transform(rdram, ctx, m4, 0.0f, k(rdram, 2), 0.0f, pt);
        setf(rdram, v + Cam::pitch, atan2_of(rdram, ctx, f(rdram, pt + 8), f(rdram, pt + 4)) / k4);
        transform(rdram, ctx, m4, 0.0f, 0.0f, k(rdram, 2), pt);
        float a = neg(atan2_of(rdram, ctx, f(rdram, pt), f(rdram, pt + 8))) / k4;
        setf(rdram, v + Cam::yaw, a < 0.0f ? a + k(rdram, 5) : a);
    }

    // Camera matrix.
    call(rdram, ctx, func_8002D1F4, {m5, f(rdram, v + Cam::pitch), f(rdram, v + Cam::yaw), 0.0f});
    transform(rdram, ctx, m5, 0.0f, 0.0f, -10.0f, pt);
    const float tx = f(rdram, pt), ty = f(rdram, pt + 4), tz = f(rdram, pt + 8);
    call(rdram, ctx, func_8002D920, {m3, f(rdram, v + Cam::roll)});
    call(rdram, ctx, func_8002CE9C, {m5, 0.0f, 0.0f, 0.0f, tx, ty, tz, 0.0f, k(rdram, 6), 0.0f});
    product(rdram, ctx, m5, m3, r);
    for (uint32_t j = 0; j < 4; ++j) negate(rdram, r + 32 + 4 * j);
    product(rdram, ctx, r, m1, v + ViewRecord::matrix_1);
    product(rdram, ctx, r, m2, v + ViewRecord::matrix_2);
    call(rdram, ctx, func_8002D348, {v + ViewRecord::matrix_1, ld_u32(rdram, v + ViewRecord::projection_1)});
    call(rdram, ctx, func_8002D348, {v + ViewRecord::matrix_2, ld_u32(rdram, v + ViewRecord::projection_2)});
    call(rdram, ctx, func_8002D624, {r, v + ViewRecord::camera_rotation});
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t j = 0; j < 3; ++j) negate(rdram, v + ViewRecord::camera_rotation + 16 * i + 4 * j);
    product(rdram, ctx, m3, v + ViewRecord::camera_rotation, v + Cam::camera_inverse);

    // Frustum footprint.
    const float t = k(rdram, 9) * (k(rdram, 7) * fov / k(rdram, 8));
    const float ct = cos_of(rdram, ctx, t);
    const float hw = aspect / (zoom * (ct / sin_of(rdram, ctx, t)));
    setf(rdram, v + ViewRecord::cull_extent, hw);
    const float w = 2.0f * hw;
    setf(rdram, v + Cam::width_at_1, w);
    const float ratio = w / f(rdram, v + ViewRecord::width);
    setf(rdram, v + Cam::pixel_ratio, ratio);
    setf(rdram, v + ViewRecord::size_factor, k(rdram, 6) / ratio);
    setf(rdram, v + 0x44, k(rdram, 6) / ratio * f(rdram, DisplayState::at + DisplayState::aspect_quotient));
    const float near_d = f(rdram, v + ViewRecord::near_dist), far_d = f(rdram, v + ViewRecord::far_dist);
    float fw = far_d * w;
    float nw;
    if (f(rdram, v + Cam::pitch) >= 0.0f) {
        setf(rdram, v + ViewRecord::below_weight, 0.0f);
        nw = w * near_d;
    } else {
        float s = std::fabs(sin_of(rdram, ctx, f(rdram, v + Cam::pitch) * k(rdram, 10)));
        setf(rdram, v + ViewRecord::below_weight, s);
        nw = (near_d + s * f(rdram, v + 4)) * w;
        if (nw > fw) nw = fw;
    }
    setf(rdram, v + Cam::near_width, nw);
    setf(rdram, v + Cam::far_width, fw);
    nw = nw * k(rdram, 11);
    fw = fw * k(rdram, 11);
    const float h = f(rdram, v + Cam::yaw) * f(rdram, 0x8005810C);
    const float s = sin_of(rdram, ctx, h), c = cos_of(rdram, ctx, h);
    setf(rdram, v + ViewRecord::heading_x, neg(s));
    setf(rdram, v + ViewRecord::heading_z, c);
    const float nn = near_d - k(rdram, 12);
    const float pts[8] = {
        neg(nw) * c - nn * s, nn * c - nw * s, nw * c - nn * s, nn * c + nw * s,
        neg(fw) * c - far_d * s, far_d * c - fw * s, fw * c - far_d * s, far_d * c + fw * s,
    };
    for (uint32_t i = 0; i < 8; ++i) setf(rdram, v + Cam::footprint + 4 * i, pts[i]);
    float min_x = pts[0], min_z = pts[1], max_x = pts[0], max_z = pts[1];
    for (uint32_t i = 1; i < 4; ++i) {
        float x = pts[2 * i], z = pts[2 * i + 1];
        if (x < min_x) min_x = x;
        if (x > max_x) max_x = x;
        if (z < min_z) min_z = z;
        if (z > max_z) max_z = z;
    }
    vd::widen_projection_bounds(rdram, v, &min_x, &min_z, &max_x, &max_z);
    setf(rdram, v + Cam::bounds, min_x);
    setf(rdram, v + Cam::bounds + 4, min_z);
    setf(rdram, v + Cam::bounds + 8, max_x);
    setf(rdram, v + Cam::bounds + 12, max_z);

    // Viewport matrix.
    const uint32_t p = ld_u32(rdram, v + ViewRecord::viewport);
    const float px = static_cast<float>(ld_s16(rdram, p)), py = static_cast<float>(ld_s16(rdram, p + 2));
    setf(rdram, v + ViewRecord::frustum_x, px);
    setf(rdram, v + ViewRecord::frustum_y, py);
    for (uint32_t i = 0; i < 16; ++i) setf(rdram, d + 4 * i, 0.0f);
    setf(rdram, d + 0x00, px);
    setf(rdram, d + 0x14, neg(py));
    setf(rdram, d + 0x28, (f1 - n1) / (n1 + f1));
    setf(rdram, d + 0x3C, k(rdram, 13));
    const uint32_t c32 = v + ViewRecord::matrix_1 + 0x38;
    const uint32_t saved = ld_u32(rdram, c32);
    setf(rdram, c32, 0.0f);
    product(rdram, ctx, v + ViewRecord::matrix_1, d, v + ViewRecord::view_matrix);
    st_u32(rdram, c32, saved);
    const float ex = f(rdram, v), ey = f(rdram, v + 4), ez = f(rdram, v + 8);
    transform(rdram, ctx, v + ViewRecord::view_matrix, neg(ex), neg(ey), neg(ez), pt);
    for (uint32_t j = 0; j < 3; ++j) {
        uint32_t e = v + ViewRecord::view_matrix + 48 + 4 * j;
        setf(rdram, e, f(rdram, e) + f(rdram, pt + 4 * j));
    }
    const float g = k(rdram, 14) / (k(rdram, 13) - near_d / far_d);
    st_s32(rdram, v + Cam::fog_cut, trunc_to_s32(g));
    setf(rdram, v + ViewRecord::fog_depth, near_d * neg(g));
    st_u16(rdram, v + ViewRecord::screen_cx, ld_u16(rdram, p + 8));
    st_u16(rdram, v + ViewRecord::screen_cy, ld_u16(rdram, p + 10));
}
