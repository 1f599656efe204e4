// The game's 4x4 float matrices (row-major, points as row vectors, translation
// in row 3) and their conversion to and from the console's fixed-point matrix.
#include "math_common.h"

using namespace gmath;

namespace {

struct M4 {
    float m[4][4];
};

M4 load_m4(uint8_t* rdram, uint32_t a) {
    M4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = f(rdram, a + 16 * i + 4 * j);
    return r;
}

void store_row(uint8_t* rdram, uint32_t a, int i, const float row[4]) {
    for (int j = 0; j < 4; ++j) setf(rdram, a + 16 * i + 4 * j, row[j]);
}

void identity(uint8_t* rdram, uint32_t out) {
    float one = f(rdram, 0x80028614);
    for (int i = 0; i < 16; ++i) setf(rdram, out + 4 * i, i % 5 == 0 ? one : 0.0f);
}

// Float to fixed in element pairs; when fixed_fourth, column 3 is (0, 0, 0, 1).
void to_fixed(uint8_t* rdram, uint32_t in, uint32_t out, float scale, bool fixed_fourth) {
    for (uint32_t k = 0; k < 8; ++k) {
        uint32_t e0 = static_cast<uint32_t>(trunc_to_s32(f(rdram, in + 8 * k) * scale));
        uint32_t e1;
        if (fixed_fourth && (k & 1))
            e1 = k == 7 ? 0x10000u : 0u;
        else
            e1 = static_cast<uint32_t>(trunc_to_s32(f(rdram, in + 8 * k + 4) * scale));
        st_u32(rdram, out + 4 * k, (e0 & 0xFFFF0000u) | (e1 >> 16));
        st_u32(rdram, out + 32 + 4 * k, (e0 << 16) | (e1 & 0xFFFFu));
    }
}

// Row by row, A's row read whole before that row of the result is written; a
// temporary when the output is B, since B is needed for every row.
template <typename RowFn>
void product_rows(uint8_t* rdram, uint32_t pa, uint32_t pb, uint32_t out, RowFn row_of) {
    M4 b = load_m4(rdram, pb);
    M4 tmp;
    bool via_tmp = pb == out;
    for (int i = 0; i < 4; ++i) {
        float a_row[4];
        for (int j = 0; j < 4; ++j) a_row[j] = f(rdram, pa + 16 * i + 4 * j);
        float* res = tmp.m[i];
        row_of(i, a_row, b, res);
        if (!via_tmp) store_row(rdram, out, i, res);
    }
    if (via_tmp)
        for (int i = 0; i < 4; ++i) store_row(rdram, out, i, tmp.m[i]);
}

Vec3 unit_scaled(uint8_t* rdram, CpuContext* ctx, Vec3 v, float numerator) {
    float k = numerator / sqrt_of(rdram, ctx, v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * k, v.y * k, v.z * k};
}

} // namespace

// cosine: shift by a quarter turn, wrap once, sine
VESK_FUNC(func_8002CDF4) {
    float a = get_f32(ctx, 12) + f(rdram, 0x8002860C);
    float turn = f(rdram, 0x80028610);
    if (a >= turn) a = a - turn;
    call(rdram, ctx, func_8002C7E0, {a});
}

// fixed-point identity, through a float identity in this routine's frame
VESK_FUNC(func_8002CE34) {
    uint32_t out = reg_u32(ctx, a0);
    StackFrame frame(ctx, 88);
    uint32_t tmp = frame.at(0x18);
    call(rdram, ctx, func_8002CE68, {tmp});
    call(rdram, ctx, func_8002D5A4, {tmp, out});
}

// float identity
VESK_FUNC(func_8002CE68) { identity(rdram, reg_u32(ctx, a0)); }

// look-at matrix
VESK_FUNC(func_8002CE9C) {
    uint32_t out = reg_u32(ctx, a0);
    Vec3 e{reg_f32_bits(ctx, a1), reg_f32_bits(ctx, a2), reg_f32_bits(ctx, a3)};
    Vec3 t{arg_f32_bits(rdram, ctx, 4), arg_f32_bits(rdram, ctx, 5), arg_f32_bits(rdram, ctx, 6)};
    Vec3 u{arg_f32_bits(rdram, ctx, 7), arg_f32_bits(rdram, ctx, 8), arg_f32_bits(rdram, ctx, 9)};
    float n1 = f(rdram, 0x80028618), n2 = f(rdram, 0x8002861C);
    Vec3 l = unit_scaled(rdram, ctx, {t.x - e.x, t.y - e.y, t.z - e.z}, n1);
    Vec3 r = unit_scaled(rdram, ctx, {u.y * l.z - u.z * l.y, u.z * l.x - u.x * l.z, u.x * l.y - u.y * l.x}, n2);
    Vec3 up = unit_scaled(rdram, ctx, {l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x}, n2);
    const Vec3 cols[3] = {r, up, l};
    float m[4][4];
    for (int c = 0; c < 3; ++c) {
        m[0][c] = cols[c].x;
        m[1][c] = cols[c].y;
        m[2][c] = cols[c].z;
        m[3][c] = -(e.x * cols[c].x + e.y * cols[c].y + e.z * cols[c].z);
    }
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
    m[3][3] = n2;
    for (int i = 0; i < 4; ++i) store_row(rdram, out, i, m[i]);
}

// look-at into a fixed-point matrix, with the reflection record
VESK_FUNC(func_8002D154) {
    uint32_t out = reg_u32(ctx, a0);
    uint32_t caller_sp = reg_u32(ctx, sp);
    StackFrame frame(ctx, 120);
    uint32_t tmp = frame.at(0x30);
    // a1-a3 and the seven stack words pass on unchanged, one place down.
    for (uint32_t i = 0; i < 7; ++i) st_u32(rdram, frame.at(0x10 + 4 * i), ld_u32(rdram, caller_sp + 0x10 + 4 * i));
    set_arg(ctx, 0, tmp);
    func_8002C974(rdram, ctx);
    call(rdram, ctx, func_8002D348, {tmp, out});
}

// fixed-point rotation from three angles in degrees
VESK_FUNC(func_8002D1C0) {
    uint32_t out = reg_u32(ctx, a0);
    StackFrame frame(ctx, 88);
    uint32_t tmp = frame.at(0x10);
    set_arg(ctx, 0, tmp);
    func_8002D1F4(rdram, ctx);
    call(rdram, ctx, func_8002D5A4, {tmp, out});
}

// float rotation from three angles in degrees
VESK_FUNC(func_8002D1F4) {
    uint32_t out = reg_u32(ctx, a0);
    float k = f(rdram, 0x80028620);
    float a = reg_f32_bits(ctx, a1) * k, b = reg_f32_bits(ctx, a2) * k,
          c = reg_f32_bits(ctx, a3) * k;
    float sa = sin_of(rdram, ctx, a), ca = cos_of(rdram, ctx, a);
    float sb = sin_of(rdram, ctx, b), cb = cos_of(rdram, ctx, b);
    float sc = sin_of(rdram, ctx, c), cc = cos_of(rdram, ctx, c);
    float m[4][4] = {
        {cb * cc, cb * sc, -sb, 0.0f},
        {sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb, 0.0f},
        {ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb, 0.0f},
        {0.0f, 0.0f, 0.0f, f(rdram, 0x80028624)},
    };
    for (int i = 0; i < 4; ++i) store_row(rdram, out, i, m[i]);
}

// float to fixed, all 16 elements
VESK_FUNC(func_8002D348) { to_fixed(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), f(rdram, 0x80028628), false); }

// fixed to float
VESK_FUNC(func_8002D3AC) {
    uint32_t out = reg_u32(ctx, a0), in = reg_u32(ctx, a1);
    float k = f(rdram, 0x8002862C);
    for (uint32_t e = 0; e < 16; ++e) {
        uint32_t v = (static_cast<uint32_t>(ld_u16(rdram, in + 2 * e)) << 16) | ld_u16(rdram, in + 32 + 2 * e);
        setf(rdram, out + 4 * e, static_cast<float>(static_cast<int32_t>(v)) * k);
    }
}

// full 4x4 product a0 x a1 into a2
VESK_FUNC(func_8002D424) {
    product_rows(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2),
                 [](int, const float* a, const M4& b, float* res) {
                     for (int j = 0; j < 4; ++j)
                         res[j] = a[0] * b.m[0][j] + a[1] * b.m[1][j] + a[2] * b.m[2][j] + a[3] * b.m[3][j];
                 });
}

// transform a point, results through three pointers
VESK_FUNC(func_8002D504) {
    M4 m = load_m4(rdram, reg_u32(ctx, a0));
    float x = reg_f32_bits(ctx, a1), y = reg_f32_bits(ctx, a2), z = reg_f32_bits(ctx, a3);
    for (int j = 0; j < 3; ++j)
        setf(rdram, arg_u32(rdram, ctx, 4 + j), x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j]);
}

// float to fixed with the fourth column forced to (0, 0, 0, 1)
VESK_FUNC(func_8002D5A4) { to_fixed(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), f(rdram, 0x80028630), true); }

// table-driven 3x3 products (the cofactors)
VESK_FUNC(func_8002D624) {
    uint32_t in = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    float v[16];
    for (int i = 0; i < 16; ++i) v[i] = f(rdram, in + 4 * i);
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) {
            uint32_t e = 0x800582F0 + 4 * (3 * i + j);
            uint8_t p = ld_u8(rdram, e), q = ld_u8(rdram, e + 1), r = ld_u8(rdram, e + 2), s = ld_u8(rdram, e + 3);
            setf(rdram, out + 16 * i + 4 * j, v[p & 15] * v[q & 15] - v[r & 15] * v[s & 15]);
        }
        setf(rdram, out + 16 * i + 12, 0.0f);
    }
    const float last[4] = {0.0f, 0.0f, 0.0f, f(rdram, 0x80028634)};
    store_row(rdram, out, 3, last);
}

// scaled copy of the rotation; row 3 first, so out may be the input
VESK_FUNC(func_8002D6CC) {
    uint32_t in = reg_u32(ctx, a0), out = reg_u32(ctx, a2);
    float s = reg_f32_bits(ctx, a1);
    const float last[4] = {0.0f, 0.0f, 0.0f, f(rdram, 0x80028638)};
    store_row(rdram, out, 3, last);
    for (int i = 0; i < 3; ++i) {
        float row[4];
        for (int j = 0; j < 3; ++j) row[j] = f(rdram, in + 16 * i + 4 * j) * s;
        row[3] = 0.0f;
        store_row(rdram, out, i, row);
    }
}

// affine product: rotations and A's translation
VESK_FUNC(func_8002D728) {
    float w = f(rdram, 0x8002863C);
    product_rows(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2),
                 [w](int i, const float* a, const M4& b, float* res) {
                     for (int j = 0; j < 3; ++j) {
                         res[j] = a[0] * b.m[0][j] + a[1] * b.m[1][j] + a[2] * b.m[2][j];
                         if (i == 3) res[j] = res[j] + b.m[3][j];
                     }
                     res[3] = i == 3 ? w : 0.0f;
                 });
}

// transform a point into a float[3]
VESK_FUNC(func_8002D864) {
    M4 m = load_m4(rdram, reg_u32(ctx, a0));
    float x = reg_f32_bits(ctx, a1), y = reg_f32_bits(ctx, a2), z = reg_f32_bits(ctx, a3);
    uint32_t out = arg_u32(rdram, ctx, 4);
    for (int j = 0; j < 3; ++j) setf(rdram, out + 4 * j, x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j]);
}

// transform a float[3]; out may be the input
VESK_FUNC(func_8002D8C4) {
    M4 m = load_m4(rdram, reg_u32(ctx, a0));
    Vec3 p = ld_vec3(rdram, reg_u32(ctx, a1));
    uint32_t out = reg_u32(ctx, a2);
    for (int j = 0; j < 3; ++j) setf(rdram, out + 4 * j, ((p.y * m.m[1][j] + p.x * m.m[0][j]) + p.z * m.m[2][j]) + m.m[3][j]);
}

namespace {
void float_axis_rotation(uint8_t* rdram, CpuContext* ctx, uint32_t factor, uint32_t unit, bool about_z) {
    uint32_t out = reg_u32(ctx, a0);
    float theta = reg_f32_bits(ctx, a1) * f(rdram, factor);
    float s = sin_of(rdram, ctx, theta), c = cos_of(rdram, ctx, theta);
    float one = f(rdram, unit);
    float m[4][4] = {};
    if (about_z) {
        m[0][0] = c, m[0][1] = s, m[1][0] = -s, m[1][1] = c, m[2][2] = one;
    } else {
        m[0][0] = c, m[0][2] = -s, m[2][0] = s, m[2][2] = c, m[1][1] = one;
    }
    m[3][3] = one;
    for (int i = 0; i < 4; ++i) store_row(rdram, out, i, m[i]);
}
} // namespace

// rotation about z
VESK_FUNC(func_8002D920) { float_axis_rotation(rdram, ctx, 0x80028640, 0x80028644, true); }

// rotation about y
VESK_FUNC(func_8002D9C0) { float_axis_rotation(rdram, ctx, 0x80028648, 0x8002864C, false); }
