// Rigid transforms (3x3 rotation rows then a position) and vectors: the grouping
// of every sum follows the game's code, since results depend on it in the last bit.
#include "math_common.h"
#include "records/graphics.h"

using namespace gmath;

namespace {


// The game's normalise (func_80031750) of v, through a vector in a frame of
// this routine; a mod that replaces the routine takes effect here too.
Vec3 normalized(uint8_t* rdram, CpuContext* ctx, Vec3 v) {
    StackFrame frame(ctx, 0x28);
    uint32_t tmp = frame.at(0x18);
    st_vec3(rdram, tmp, v);
    call(rdram, ctx, func_80031750, {tmp, tmp});
    return ld_vec3(rdram, tmp);
}

Vec3 move_point(const Xf& m, Vec3 p) {
    Vec3 o;
    float* out = &o.x;
    for (int j = 0; j < 3; ++j) out[j] = ((p.x * m.r[0][j] + p.y * m.r[1][j]) + p.z * m.r[2][j]) + m.t[j];
    return o;
}

Vec3 triangle_normal(uint8_t* rdram, CpuContext* ctx) {
    Vec3 p0 = ld_vec3(rdram, reg_u32(ctx, a1)), p1 = ld_vec3(rdram, reg_u32(ctx, a2)),
         p2 = ld_vec3(rdram, reg_u32(ctx, a3));
    Vec3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    Vec3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    return normalized(rdram, ctx, cross(e1, e2));
}

void copy_identity(uint8_t* rdram, uint32_t out) {
    for (uint32_t i = 0; i < 12; ++i) st_u32(rdram, out + 4 * i, ld_u32(rdram, ModelDraw::identity_xf + 4 * i));
}

// Matrix rows 0-2 from R, row 3 the position with w.
void to_float_matrix(uint8_t* rdram, const Xf& x, uint32_t out, float w) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) setf(rdram, out + 16 * i + 4 * j, x.r[i][j]);
        setf(rdram, out + 16 * i + 12, 0.0f);
    }
    for (int j = 0; j < 3; ++j) setf(rdram, out + 48 + 4 * j, x.t[j]);
    setf(rdram, out + 60, w);
}

} // namespace

// compose: out = first then second; out may be either input
VESK_FUNC(func_8003137C) {
    Xf x1 = load_xf(rdram, reg_u32(ctx, a1)), x2 = load_xf(rdram, reg_u32(ctx, a2));
    Xf o;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            o.r[i][j] = (x1.r[i][0] * x2.r[0][j] + x1.r[i][1] * x2.r[1][j]) + x1.r[i][2] * x2.r[2][j];
    for (int j = 0; j < 3; ++j)
        o.t[j] = ((x1.t[0] * x2.r[0][j] + x2.t[j]) + x1.t[1] * x2.r[1][j]) + x1.t[2] * x2.r[2][j];
    uint32_t out = reg_u32(ctx, a0);
    store_rot(rdram, out, o.r);
    store_pos(rdram, out, o.t);
}

// invert a rigid transform
VESK_FUNC(func_80031860) {
    Xf x = load_xf(rdram, reg_u32(ctx, a1));
    Xf o;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) o.r[i][j] = x.r[j][i];
        o.t[i] = -((x.r[i][0] * x.t[0] + x.r[i][1] * x.t[1]) + x.r[i][2] * x.t[2]);
    }
    uint32_t out = reg_u32(ctx, a0);
    store_rot(rdram, out, o.r);
    store_pos(rdram, out, o.t);
}

// move a point
VESK_FUNC(func_8003190C) {
    Xf m = load_xf(rdram, reg_u32(ctx, a2));
    st_vec3(rdram, reg_u32(ctx, a0), move_point(m, ld_vec3(rdram, reg_u32(ctx, a1))));
}

// move an array of points (12-byte stride); in place allowed
VESK_FUNC(func_80031D5C) {
    int32_t count = reg_s32(ctx, a2);
    if (count == 1) {
        set_arg(ctx, 2, reg_u32(ctx, a3)); // a0 and a1 pass on
        func_8003190C(rdram, ctx);
        return;
    }
    if (count <= 0) return;
    uint32_t out = reg_u32(ctx, a0), in = reg_u32(ctx, a1);
    Xf m = load_xf(rdram, reg_u32(ctx, a3));
    for (int32_t i = 0; i < count; ++i) st_vec3(rdram, out + 12 * i, move_point(m, ld_vec3(rdram, in + 12 * i)));
}

// rotate a direction
VESK_FUNC(func_80031658) {
    Xf m = load_xf(rdram, reg_u32(ctx, a2));
    Vec3 v = ld_vec3(rdram, reg_u32(ctx, a1));
    Vec3 o;
    float* out = &o.x;
    for (int j = 0; j < 3; ++j) out[j] = (v.x * m.r[0][j] + v.y * m.r[1][j]) + v.z * m.r[2][j];
    st_vec3(rdram, reg_u32(ctx, a0), o);
}

// rotate by the inverse
VESK_FUNC(func_800316D4) {
    Xf m = load_xf(rdram, reg_u32(ctx, a2));
    Vec3 v = ld_vec3(rdram, reg_u32(ctx, a1));
    Vec3 o;
    float* out = &o.x;
    for (int i = 0; i < 3; ++i) out[i] = (v.x * m.r[i][0] + v.y * m.r[i][1]) + v.z * m.r[i][2];
    st_vec3(rdram, reg_u32(ctx, a0), o);
}

// normalise; a zero vector gives non-finite values
VESK_FUNC(func_80031750) {
    const uint32_t out = reg_u32(ctx, a0);
    Vec3 v = ld_vec3(rdram, reg_u32(ctx, a1));
    float k = f(rdram, 0x80028788) / sqrt_of(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
    st_vec3(rdram, out, {v.x * k, v.y * k, v.z * k});
}

// triangle normal
VESK_FUNC(func_80031B64) {
    uint32_t out = reg_u32(ctx, a0);
    st_vec3(rdram, out, triangle_normal(rdram, ctx));
}

// plane through three points
VESK_FUNC(func_80031C2C) {
    uint32_t out = reg_u32(ctx, a0);
    Vec3 p0 = ld_vec3(rdram, reg_u32(ctx, a1));
    Vec3 n = triangle_normal(rdram, ctx);
    st_vec3(rdram, out, n);
    setf(rdram, out + 12, -((n.x * p0.x + n.y * p0.y) + n.z * p0.z));
}

// move a plane
VESK_FUNC(func_80031A9C) {
    uint32_t out = reg_u32(ctx, a0), plane = reg_u32(ctx, a1);
    Xf m = load_xf(rdram, reg_u32(ctx, a2));
    Vec3 n = ld_vec3(rdram, plane);
    float d = f(rdram, plane + 12);
    Vec3 o;
    float* on = &o.x;
    for (int j = 0; j < 3; ++j) on[j] = (n.x * m.r[0][j] + n.y * m.r[1][j]) + n.z * m.r[2][j];
    st_vec3(rdram, out, o);
    float nx = f(rdram, out), ny = f(rdram, out + 4);
    setf(rdram, out + 12, ((d - m.t[0] * nx) - m.t[1] * ny) - m.t[2] * o.z);
}

// split a vector into its parts along and across an axis
VESK_FUNC(func_80031EE8) {
    Vec3 v = ld_vec3(rdram, reg_u32(ctx, a0)), ax = ld_vec3(rdram, reg_u32(ctx, a1));
    float k = ((ax.x * v.x + v.y * ax.y) + v.z * ax.z) / ((ax.y * ax.y + ax.x * ax.x) + ax.z * ax.z);
    Vec3 par{ax.x * k, ax.y * k, ax.z * k};
    st_vec3(rdram, reg_u32(ctx, a2), par);
    st_vec3(rdram, reg_u32(ctx, a3), {v.x - par.x, v.y - par.y, v.z - par.z});
}

// transform from a direction (the Y row) and a reference vector
VESK_FUNC(func_800319A0) {
    uint32_t out = reg_u32(ctx, a0);
    Vec3 d = ld_vec3(rdram, reg_u32(ctx, a1)), r = ld_vec3(rdram, reg_u32(ctx, a2));
    Vec3 y = normalized(rdram, ctx, d);
    Vec3 x = normalized(rdram, ctx, cross(y, r));
    Vec3 z = cross(x, y);
    st_vec3(rdram, out, x);
    st_vec3(rdram, out + 12, y);
    st_vec3(rdram, out + 24, z);
    st_vec3(rdram, out + 0x24, {0.0f, 0.0f, 0.0f});
}

// transform from a position and a heading (Z row)
VESK_FUNC(func_80030EFC) {
    uint32_t out = reg_u32(ctx, a0);
    Vec3 pos = ld_vec3(rdram, reg_u32(ctx, a1));
    Vec3 z = normalized(rdram, ctx, ld_vec3(rdram, reg_u32(ctx, a2)));
    Vec3 x;
    if (z.z * z.z + z.x * z.x < f(rdram, 0x80028760))
        x = {f(rdram, 0x80028764), 0.0f, 0.0f};
    else
        x = normalized(rdram, ctx, {z.z, 0.0f, -z.x});
    Vec3 y = cross(z, x);
    st_vec3(rdram, out + 0x24, pos);
    st_vec3(rdram, out, x);
    st_vec3(rdram, out + 12, y);
    st_vec3(rdram, out + 24, z);
}

// rotation from three angles; the position is left as it was
VESK_FUNC(func_800320D0) {
    uint32_t out = reg_u32(ctx, a0);
    float A = reg_f32_bits(ctx, a1), B = reg_f32_bits(ctx, a2), C = reg_f32_bits(ctx, a3);
    float sC = sin_of(rdram, ctx, C), cC = cos_of(rdram, ctx, C);
    float sB = sin_of(rdram, ctx, B), cB = cos_of(rdram, ctx, B);
    float sA = sin_of(rdram, ctx, A), cA = cos_of(rdram, ctx, A);
    float r[3][3] = {
        {(sB * sC) * sA + cC * cB, sC * cA, (cB * sC) * sA - cC * sB},
        {(cC * sB) * sA - cB * sC, cC * cA, (cC * cB) * sA + sB * sC},
        {sB * cA, -sA, cB * cA},
    };
    store_rot(rdram, out, r);
}

// rotation from two angles, position 0
VESK_FUNC(func_80032204) {
    const uint32_t out = reg_u32(ctx, a0);
    set_arg(ctx, 3, 0); // a0-a2 pass on
    func_800320D0(rdram, ctx);
    st_vec3(rdram, out + 0x24, {0.0f, 0.0f, 0.0f});
}

namespace {
void axis_rotation(uint8_t* rdram, CpuContext* ctx, int p, int q, bool neg_second) {
    uint32_t out = reg_u32(ctx, a0);
    float angle = reg_f32_bits(ctx, a1);
    copy_identity(rdram, out);
    float s = sin_of(rdram, ctx, angle), c = cos_of(rdram, ctx, angle);
    // R[p][p] = c, R[p][q] = +-s, R[q][p] = -+s, R[q][q] = c
    setf(rdram, out + 4 * (3 * p + p), c);
    setf(rdram, out + 4 * (3 * p + q), neg_second ? neg(s) : s);
    setf(rdram, out + 4 * (3 * q + p), neg_second ? s : neg(s));
    setf(rdram, out + 4 * (3 * q + q), c);
}
} // namespace

// rotation about Y
VESK_FUNC(func_800322C8) { axis_rotation(rdram, ctx, 0, 2, true); }
// rotation about X
VESK_FUNC(func_80032358) { axis_rotation(rdram, ctx, 1, 2, false); }
// rotation about Z
VESK_FUNC(func_800323E8) { axis_rotation(rdram, ctx, 0, 1, false); }

// planar projection along a direction onto a plane
VESK_FUNC(func_80032478) {
    uint32_t out = reg_u32(ctx, a0), plane = reg_u32(ctx, a1);
    Vec3 n = ld_vec3(rdram, plane);
    float d = f(rdram, plane + 12);
    Vec3 q = ld_vec3(rdram, reg_u32(ctx, a2));
    float e = (q.x * n.x + n.y * q.y) + n.z * q.z;
    if (e < f(rdram, 0x80028798)) {
        ret_u32(ctx, 0);
        return;
    }
    float k = f(rdram, 0x8002879C) / e;
    float one = f(rdram, 0x800287A0);
    const float nv[3] = {n.x, n.y, n.z}, qv[3] = {q.x, q.y, q.z};
    float r[3][3];
    float t[3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = (nv[i] * k) * qv[j];
            if (i == j) r[i][j] = r[i][j] + one;
        }
    for (int j = 0; j < 3; ++j) t[j] = (d * k) * qv[j];
    store_rot(rdram, out, r);
    store_pos(rdram, out, t);
    ret_u32(ctx, 1);
}

// to a 4x4 float matrix
VESK_FUNC(func_80032590) {
    to_float_matrix(rdram, load_xf(rdram, reg_u32(ctx, a0)), reg_u32(ctx, a1), f(rdram, 0x800287A4));
}

// to a mirrored 4x4 float matrix
VESK_FUNC(func_80032610) {
    Xf x = load_xf(rdram, reg_u32(ctx, a0));
    for (int i = 0; i < 3; ++i) x.r[i][0] = neg(x.r[i][0]);
    to_float_matrix(rdram, x, reg_u32(ctx, a1), f(rdram, 0x800287A8));
}

// to the console's fixed-point matrix
VESK_FUNC(func_800326A0) {
    uint32_t in = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    float scale = f(rdram, 0x800287AC);
    int32_t v[16];
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 3; ++c) v[4 * row + c] = trunc_to_s32(f(rdram, in + 4 * (3 * row + c)) * scale);
        v[4 * row + 3] = trunc_to_s32((row == 3 ? 1.0f : 0.0f) * scale);
    }
    for (uint32_t k = 0; k < 8; ++k) {
        uint32_t e0 = static_cast<uint32_t>(v[2 * k]), e1 = static_cast<uint32_t>(v[2 * k + 1]);
        st_u32(rdram, out + 4 * k, (e0 & 0xFFFF0000u) | (e1 >> 16));
        st_u32(rdram, out + 0x20 + 4 * k, (e0 << 16) | (e1 & 0xFFFFu));
    }
}
