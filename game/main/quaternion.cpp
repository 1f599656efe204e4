// Orientations as unit quaternions (x, y, z, w), spherical interpolation, a
// sine-cosine pair and two cursors into a fixed table of numbers.
#include <initializer_list>

#include "math_common.h"
#include "records/engine.h"

using namespace gmath;

namespace {

// The rotation of a quaternion; one is the calling routine's constant.
void rotation_from_quat(uint8_t* rdram, uint32_t out, Vec4 q, float one) {
    float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    float r[3][3] = {
        {(one - y2 * q.y) - q.z * z2, q.y * x2 - z2 * q.w, y2 * q.w + q.z * x2},
        {z2 * q.w + q.y * x2, (one - x2 * q.x) - q.z * z2, q.z * y2 - x2 * q.w},
        {q.z * x2 - y2 * q.w, q.z * y2 + x2 * q.w, (one - x2 * q.x) - y2 * q.y},
    };
    store_rot(rdram, out, r);
    const float zero[3] = {0, 0, 0};
    store_pos(rdram, out, zero);
}

// sin through the game's sine-cosine pair routine, as the interpolation does.
float pair_sine(uint8_t* rdram, CpuContext* ctx, float angle) {
    StackFrame frame(ctx, 0x18);
    uint32_t pair = frame.at(0x10);
    call(rdram, ctx, func_80032720, {pair, angle});
    return f(rdram, pair);
}

uint32_t draw(uint8_t* rdram, uint32_t cursor_word, int32_t m) {
    uint32_t cursor = ld_u32(rdram, cursor_word);
    if (cursor >= 140) cursor = 0;
    uint32_t result = m > 0 ? ld_u32(rdram, 0x80058770 + 4 * cursor) % static_cast<uint32_t>(m) : 0;
    st_u32(rdram, cursor_word, cursor + 1);
    return result;
}

} // namespace

// rotation to quaternion
VESK_FUNC(func_80030A10) {
    uint32_t out = reg_u32(ctx, a0);
    Xf m = load_xf(rdram, reg_u32(ctx, a1));
    float q[4]; // x, y, z, w
    float trace = (m.r[0][0] + m.r[1][1]) + m.r[2][2];
    if (trace > 0.0f) {
        float s = sqrt_of(rdram, ctx, trace + f(rdram, 0x80028730));
        float h = f(rdram, 0x80028734);
        q[3] = h * s;
        float k = h / s;
        q[0] = (m.r[2][1] - m.r[1][2]) * k;
        q[1] = (m.r[0][2] - m.r[2][0]) * k;
        q[2] = (m.r[1][0] - m.r[0][1]) * k;
    } else {
        int i = 0;
        if (m.r[1][1] > m.r[0][0]) i = 1;
        if (m.r[2][2] > m.r[i][i]) i = 2;
        int j = static_cast<int>(ld_u32(rdram, 0x8005872C + 4 * i));
        int k = static_cast<int>(ld_u32(rdram, 0x8005872C + 4 * j));
        float s = sqrt_of(rdram, ctx, ((f(rdram, 0x80028738) + m.r[i][i]) - m.r[j][j]) - m.r[k][k]);
        float h = f(rdram, 0x8002873C);
        q[i] = h * s;
        float g = h / s;
        q[3] = (m.r[k][j] - m.r[j][k]) * g;
        q[j] = (m.r[j][i] + m.r[i][j]) * g;
        q[k] = (m.r[k][i] + m.r[i][k]) * g;
    }
    for (int n = 0; n < 4; ++n) setf(rdram, out + 4 * n, q[n]);
}

// quaternion to rotation
VESK_FUNC(func_800317A4) {
    rotation_from_quat(rdram, reg_u32(ctx, a0), ld_vec4(rdram, reg_u32(ctx, a1)), f(rdram, 0x8002878C));
}

// rotation from an axis and an angle (axis not normalised)
VESK_FUNC(func_80031F88) {
    uint32_t out = reg_u32(ctx, a0);
    float angle = reg_f32_bits(ctx, a1);
    float x = reg_f32_bits(ctx, a2), y = reg_f32_bits(ctx, a3), z = arg_f32_bits(rdram, ctx, 4);
    float h = angle * f(rdram, 0x80028790);
    float s = sin_of(rdram, ctx, h), c = cos_of(rdram, ctx, h);
    rotation_from_quat(rdram, out, {x * s, y * s, z * s, c}, f(rdram, 0x80028794));
}

// spherical interpolation from q1 to q2 by t. The output is written component
// by component (w, x, y, z) and read back for the length correction; on the
// nearly-opposite path p goes to the output first and q1 is read after it, so
// with the output at q1 both terms take p.
VESK_FUNC(func_80030BE4) {
    uint32_t out = reg_u32(ctx, a0), pq1 = reg_u32(ctx, a1);
    Vec4 q1 = ld_vec4(rdram, pq1), q2 = ld_vec4(rdram, reg_u32(ctx, a2));
    float t = reg_f32_bits(ctx, a3);
    float one = f(rdram, 0x80028740), eps = f(rdram, 0x80028744);
    float c = ((q2.x * q1.x + q2.y * q1.y) + q2.z * q1.z) + q2.w * q1.w;
    constexpr uint32_t order[4] = {12, 0, 4, 8}; // w, x, y, z
    if (one + c > eps) {
        float a, b;
        if (one - c > eps) {
            float s = sqrt_of(rdram, ctx, one - c * c);
            float theta = call_f32(rdram, ctx, func_80057710, {c, s});
            float g = one / pair_sine(rdram, ctx, theta);
            a = pair_sine(rdram, ctx, (one - t) * theta) * g;
            b = pair_sine(rdram, ctx, t * theta) * g;
        } else {
            a = one - t;
            b = t;
        }
        const float* v1 = &q1.x;
        const float* v2 = &q2.x;
        for (uint32_t off : order) setf(rdram, out + off, v2[off / 4] * b + v1[off / 4] * a);
    } else {
        st_vec4(rdram, out, {-q1.y, q1.x, q1.w, q1.z});
        float P = f(rdram, 0x80028748), Q = f(rdram, 0x8002874C);
        float a = pair_sine(rdram, ctx, (P * (one - t)) * Q);
        float b = pair_sine(rdram, ctx, (t * P) * Q);
        for (uint32_t off : order) setf(rdram, out + off, f(rdram, out + off) * b + f(rdram, pq1 + off) * a);
    }
    Vec4 o = ld_vec4(rdram, out);
    float len = ((o.y * o.y + o.x * o.x) + o.z * o.z) + o.w * o.w;
    if (f(rdram, 0x80028750) - len > f(rdram, 0x80028754)) {
        float k = static_cast<float>(ld_f64(rdram, 0x80028758) / static_cast<double>(sqrt_of(rdram, ctx, len)));
        const float* v = &o.x;
        for (uint32_t off : order) setf(rdram, out + off, v[off / 4] * k);
    }
}

// sine-cosine pair; returns a0
VESK_FUNC(func_80032720) {
    uint32_t out = reg_u32(ctx, a0);
    float angle = reg_f32_bits(ctx, a1);
    setf(rdram, out, sin_of(rdram, ctx, angle));
    setf(rdram, out + 4, cos_of(rdram, ctx, angle));
    ret_u32(ctx, out);
}

// rotate a vector by an axis vector
VESK_FUNC(func_8003154C) {
    Vec3 v = ld_vec3(rdram, reg_u32(ctx, a1)), k = ld_vec3(rdram, reg_u32(ctx, a2));
    float s = reg_f32_bits(ctx, a3) * f(rdram, 0x8002877C);
    Vec3 u{k.x * s, k.y * s, k.z * s};
    float d = ((v.x * u.x) + (v.y * u.y)) + (v.z * u.z);
    float g = f(rdram, 0x80028784) / (((u.x * u.x + f(rdram, 0x80028780)) + u.y * u.y) + u.z * u.z);
    Vec3 o{
        (((u.z * v.y + v.x) - v.z * u.y) + d * u.x) * g - v.x,
        (((u.x * v.z + v.y) - v.x * u.z) + d * u.y) * g - v.y,
        (((u.y * v.x + v.z) - v.y * u.x) + d * u.z) * g - v.z,
    };
    st_vec3(rdram, reg_u32(ctx, a0), o);
}

// set both table cursors
VESK_FUNC(func_8003278C) {
    st_u32(rdram, 0x800B8CD0, reg_u32(ctx, a0));
    st_u32(rdram, 0x800B8CD4, reg_u32(ctx, a1));
}

// draw a number below m with the first cursor
VESK_FUNC(func_800327A4) { ret_u32(ctx, draw(rdram, 0x800B8CD0, reg_s32(ctx, a0))); }

// ... and with the second
VESK_FUNC(func_8003280C) { ret_u32(ctx, draw(rdram, 0x800B8CD4, reg_s32(ctx, a0))); }

// announce both cursors to the in-game module (an empty routine there)
VESK_FUNC(func_80032874) {
    for (uint32_t word : {0x800B8CD0u, 0x800B8CD4u}) {
        call(rdram, ctx, ovl1_func_801B782C, {1, word, 0, 4});
    }
}

// A rotation about a randomised axis. Nothing in the game calls it and its
// stack arguments are fixed by no caller: the axis is (a2, a3, first stack
// word) tilted by two angles drawn from the game's random float table, and the
// rotation is by a1 about it.
VESK_FUNC(func_80031084) {
    uint32_t out = reg_u32(ctx, a0);
    float angle = reg_f32_bits(ctx, a1);
    float ax = reg_f32_bits(ctx, a2), ay = reg_f32_bits(ctx, a3), az = arg_f32_bits(rdram, ctx, 4);
    float drawn[2];
    for (float& d : drawn) {
        uint32_t i = ld_u32(rdram, RandomProfile::index) + 1;
        st_u32(rdram, RandomProfile::index, i);
        d = f(rdram, RandomProfile::table + 4 * (i % 140));
    }
    StackFrame frame(ctx, 0x28);
    uint32_t p1 = frame.at(0x10), p2 = frame.at(0x18);
    call(rdram, ctx, func_80032720, {p1, drawn[0] * f(rdram, 0x80028774)});
    call(rdram, ctx, func_80032720, {p2, drawn[1] * f(rdram, 0x80028774)});
    float s1 = f(rdram, p1), c1 = f(rdram, p1 + 4), s2 = f(rdram, p2), c2 = f(rdram, p2 + 4);
    if (std::fabs(ay - f(rdram, 0x8002876C)) >= f(rdram, 0x80028770)) {
        float yaw = call_f32(rdram, ctx, func_80057710, {ax, az});
        float sy = sin_of(rdram, ctx, yaw);
        ax = ax + c1 * s2 * sy;
        az = az + s1 * c2 * sy;
    } else {
        ax = ax + s1 * c2;
        az = az + c1 * s2;
    }
    float h = angle * f(rdram, 0x80028774);
    float s = sin_of(rdram, ctx, h), c = cos_of(rdram, ctx, h);
    rotation_from_quat(rdram, out, {ax * s, ay * s, az * s, c}, f(rdram, 0x80028778));
}
