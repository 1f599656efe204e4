// Joint matrices of the game's models: one writer per model kind, the
// keyframe interpolation of rotation and position keys, the quaternion to
// rotation conversion and the spinning pieces of model effects. Every writer
// takes the matrix cursor and returns the address after its last matrix.
#include <cmath>

#include "math_common.h"
#include "records/engine.h"
#include "records/graphics.h"
#include "records/scene.h"

using namespace gmath;

namespace {

constexpr uint32_t matrix_bytes = 64;
constexpr uint32_t pose_scratch = 0x80058420;      // FloatMatrix, its translation rewritten
constexpr uint32_t rotation_key_bytes = 20;        // {s32 time, f32 x, y, z, w}
constexpr uint32_t position_key_bytes = 16;        // {s32 time, f32 x, y, z}
constexpr int32_t last_key_time = 1024;

// Scratch records in a writer's frame.
struct Scratch {
    static constexpr uint32_t a = 0x10;    // FloatMatrix
    static constexpr uint32_t b = 0x50;    // FloatMatrix
    static constexpr uint32_t quat = 0x90; // float[4]
    static constexpr uint32_t vec = 0xA0;  // float[3]
    static constexpr uint32_t root = 0xB0; // float[3]
    static constexpr uint32_t size = 0xC0;
};

uint32_t translation(uint32_t m) { return m + 0x30; }

Vec3 joint_offset(uint8_t* rdram, uint32_t list, uint32_t j) {
    uint32_t e = list + 6 * j;
    return {static_cast<float>(ld_s16(rdram, e)), static_cast<float>(ld_s16(rdram, e + 2)),
            static_cast<float>(ld_s16(rdram, e + 4))};
}

// The console's float-to-unsigned conversion of p x S into the 16.16 halves of
// elements 12, 13 and 14.
void write_translation(uint8_t* rdram, uint32_t cursor, Vec3 p, float scale, const float threshold[3]) {
    const float c[3] = {p.x, p.y, p.z};
    for (uint32_t i = 0; i < 3; ++i) {
        float v = c[i] * scale;
        uint32_t u = v >= threshold[i] ? static_cast<uint32_t>(trunc_to_s32(v - threshold[i])) | 0x80000000u
                                       : static_cast<uint32_t>(trunc_to_s32(v));
        st_u16(rdram, cursor + 24 + 2 * i, static_cast<uint16_t>(u >> 16));
        st_u16(rdram, cursor + 56 + 2 * i, static_cast<uint16_t>(u));
    }
}

void write_translation(uint8_t* rdram, uint32_t cursor, Vec3 p, uint32_t scale, uint32_t tx, uint32_t ty,
                       uint32_t tz) {
    const float t[3] = {f(rdram, tx), f(rdram, ty), f(rdram, tz)};
    write_translation(rdram, cursor, p, f(rdram, scale), t);
}

// A joint without keys: the static joint matrix with the offset's integer halves.
void static_joint(uint8_t* rdram, uint32_t cursor, uint32_t list, uint32_t j) {
    for (uint32_t i = 0; i < matrix_bytes; i += 4) st_u32(rdram, cursor + i, ld_u32(rdram, ModelDraw::static_joint + i));
    for (uint32_t i = 0; i < 3; ++i) st_u16(rdram, cursor + 24 + 2 * i, ld_u16(rdram, list + 6 * j + 2 * i));
}

// A keyed joint into out: the rotation at time t and the translation given.
void keyed_joint(uint8_t* rdram, CpuContext* ctx, uint32_t out, uint32_t quat, int32_t t, uint32_t keys, Vec3 at) {
    call(rdram, ctx, func_8002F290, {quat, t, keys});
    call(rdram, ctx, func_8002F6AC, {out, quat});
    st_vec3(rdram, translation(out), at);
}

// The offset of joint j transformed by m, in vec.
Vec3 transformed(uint8_t* rdram, CpuContext* ctx, uint32_t m, Vec3 p, uint32_t vec) {
    st_vec3(rdram, vec, p);
    call(rdram, ctx, func_8002D8C4, {m, vec, vec});
    return ld_vec3(rdram, vec);
}

// An animation entry: a track table (a negative word), or a reference whose
// high half selects the entry whose word is the track table and whose low
// half is the time.
struct Anim {
    uint32_t tracks;
    int32_t time;
    uint32_t entry; // the entry that supplied the track table
};
Anim resolve(uint8_t* rdram, uint32_t table, uint32_t stride, uint32_t index, uint32_t node) {
    uint32_t e = table + stride * index;
    uint32_t w = ld_u32(rdram, e);
    if (static_cast<int32_t>(w) < 0) return {w, ld_s16(rdram, node + ModelDrawState::anim_time), e};
    uint32_t sel = table + stride * (w >> 16);
    return {ld_u32(rdram, sel), static_cast<int32_t>(w & 0xFFFF), sel};
}

// Joints 1 to n - 1 relative to their parents, keyed or static.
uint32_t child_joints(uint8_t* rdram, CpuContext* ctx, const StackFrame& frame, uint32_t cursor, uint32_t list,
                      uint32_t n, const Anim& anim) {
    for (uint32_t j = 1; j < n; ++j) {
        uint32_t keys = ld_u32(rdram, anim.tracks + 4 * j);
        if (keys != 0) {
            keyed_joint(rdram, ctx, frame.at(Scratch::a), frame.at(Scratch::quat), anim.time, keys,
                        joint_offset(rdram, list, j));
            call(rdram, ctx, func_8002D5A4, {frame.at(Scratch::a), cursor});
        } else {
            static_joint(rdram, cursor, list, j);
        }
        cursor += matrix_bytes;
    }
    return cursor;
}

// The key k to interpolate from at time t, and the fraction towards key k + 1
// (exact: key k itself). The numerator goes through double as an unsigned
// value, with the routine's own 2^32 constant.
struct KeySpan {
    uint32_t from;
    uint32_t to;
    bool exact;
    float f;
};
KeySpan find_keys(uint8_t* rdram, int32_t t, uint32_t keys, uint32_t stride, uint32_t unsigned_bias) {
    uint32_t k = keys;
    if (t == last_key_time) {
        while (ld_s32(rdram, k + stride) != last_key_time) k += stride;
        return {k + stride, k + stride, true, 0.0f};
    }
    t &= 0x3FF;
    while (!(ld_s32(rdram, k + stride) > t)) k += stride;
    int32_t t0 = ld_s32(rdram, k), t1 = ld_s32(rdram, k + stride);
    if (t == t0) return {k, k, true, 0.0f};
    uint32_t num = sub32(static_cast<uint32_t>(t), static_cast<uint32_t>(t0));
    double dn = static_cast<double>(static_cast<int32_t>(num));
    if (static_cast<int32_t>(num) < 0) dn = dn + ld_f64(rdram, unsigned_bias);
    float fr = static_cast<float>(dn) / static_cast<float>(static_cast<int32_t>(sub32(t1, t0)));
    return {k, k + stride, false, fr};
}

} // namespace

// Static joints: matrix 0 the placement, the rest the static joint matrix.
VESK_FUNC(func_8002ED3C) {
    uint32_t cursor = reg_u32(ctx, a0), m = reg_u32(ctx, a1), list = reg_u32(ctx, a2), n = reg_u32(ctx, a3);
    StackFrame frame(ctx, Scratch::size);
    call(rdram, ctx, func_8002D5A4, {m, cursor});
    write_translation(rdram, cursor, transformed(rdram, ctx, m, joint_offset(rdram, list, 0), frame.at(Scratch::vec)),
                      0x800286B8, 0x800286BC, 0x800286C0, 0x800286C4);
    cursor += matrix_bytes;
    for (uint32_t j = 1; j < n; ++j, cursor += matrix_bytes) static_joint(rdram, cursor, list, j);
    ret_u32(ctx, cursor);
}

// Model kinds 2 and 3: animated joints, the static form when the animation is missing.
VESK_FUNC(func_8002E38C) {
    uint32_t cursor = reg_u32(ctx, a0), m = reg_u32(ctx, a1), info = reg_u32(ctx, a2), node = reg_u32(ctx, a3);
    uint32_t n = ld_u8(rdram, info + ModelInfo::joints);
    if (n == 0) {
        call(rdram, ctx, func_8002D5A4, {m, cursor});
        ret_u32(ctx, cursor + matrix_bytes);
        return;
    }
    uint32_t index = ld_u8(rdram, node + ModelDrawState::anim_index);
    uint32_t table = ld_u32(rdram, info + ModelInfo::anims);
    uint32_t list = ld_u32(rdram, info + ModelInfo::joint_list);
    if (index >= ld_u8(rdram, info + ModelInfo::anim_count) || ld_u32(rdram, table + 4 * index) == 0) {
        // No animation: the first or the last pose of the static form.
        uint8_t flags = ld_u8(rdram, node + ModelDrawState::anim_flags);
        uint32_t state = flags & 0xF;
        if (state <= 9) {
            st_s16(rdram, node + ModelDrawState::anim_time, 0);
            if ((flags & 1) == 0) st_s16(rdram, node + ModelDrawState::anim_time, last_key_time);
        }
        if (state >= 6 && state <= 9) st_u8(rdram, node + ModelDrawState::anim_flags, static_cast<uint8_t>(state + 4));
        call(rdram, ctx, func_8002ED3C, {cursor, m, list, n});
        return;
    }
    Anim anim = resolve(rdram, table, 4, index, node);
    StackFrame frame(ctx, Scratch::size);
    uint32_t keys = ld_u32(rdram, anim.tracks);
    Vec3 off = joint_offset(rdram, list, 0);
    if (keys != 0) {
        keyed_joint(rdram, ctx, frame.at(Scratch::a), frame.at(Scratch::quat), anim.time, keys, off);
        call(rdram, ctx, func_8002D728, {frame.at(Scratch::a), m, frame.at(Scratch::b)});
        call(rdram, ctx, func_8002D5A4, {frame.at(Scratch::b), cursor});
    } else {
        call(rdram, ctx, func_8002D5A4, {m, cursor});
        write_translation(rdram, cursor, transformed(rdram, ctx, m, off, frame.at(Scratch::vec)), 0x80028694,
                          0x80028698, 0x8002869C, 0x800286A0);
    }
    ret_u32(ctx, child_joints(rdram, ctx, frame, cursor + matrix_bytes, list, n, anim));
}

// Model kind 4: animated joints with root motion from the entry's position keys.
VESK_FUNC(func_8002E964) {
    uint32_t cursor = reg_u32(ctx, a0), m = reg_u32(ctx, a1), info = reg_u32(ctx, a2), node = reg_u32(ctx, a3);
    uint32_t n = ld_u8(rdram, info + ModelInfo::joints);
    uint32_t list = ld_u32(rdram, info + ModelInfo::joint_list);
    Anim anim = resolve(rdram, ld_u32(rdram, info + ModelInfo::anims), 8,
                        ld_u8(rdram, node + ModelDrawState::anim_index), node);
    StackFrame frame(ctx, Scratch::size);
    uint32_t root = frame.at(Scratch::root);
    call(rdram, ctx, func_8002F764, {root, anim.time, ld_u32(rdram, anim.entry + 4)});
    Vec3 r = ld_vec3(rdram, root);
    uint8_t g = ld_u8(rdram, node + ModelDrawState::graphics_id);
    if (g >= 158 && g <= 160) {
        float k = f(rdram, 0x800286A4);
        r = {r.x * k, r.y * k, r.z * k};
    }
    Vec3 off = joint_offset(rdram, list, 0);
    Vec3 at{off.x + r.x, off.y + r.y, off.z + r.z};
    uint32_t keys = ld_u32(rdram, anim.tracks);
    if (keys != 0) {
        keyed_joint(rdram, ctx, frame.at(Scratch::a), frame.at(Scratch::quat), anim.time, keys, at);
        call(rdram, ctx, func_8002D728, {frame.at(Scratch::a), m, frame.at(Scratch::b)});
        call(rdram, ctx, func_8002D5A4, {frame.at(Scratch::b), cursor});
    } else {
        call(rdram, ctx, func_8002D5A4, {m, cursor});
        write_translation(rdram, cursor, transformed(rdram, ctx, m, at, frame.at(Scratch::vec)), 0x800286A8,
                          0x800286AC, 0x800286B0, 0x800286B4);
    }
    ret_u32(ctx, child_joints(rdram, ctx, frame, cursor + matrix_bytes, list, n, anim));
}

// Model kind 5: a chain whose joint named by the chain byte is placed in
// absolute terms; the joints before it accumulate the world matrix W.
VESK_FUNC(func_8002E758) {
    uint32_t cursor = reg_u32(ctx, a0), m = reg_u32(ctx, a1), info = reg_u32(ctx, a2), node = reg_u32(ctx, a3);
    uint32_t n = ld_u8(rdram, info + ModelInfo::joints);
    uint32_t list = ld_u32(rdram, info + ModelInfo::joint_list);
    Anim anim = resolve(rdram, ld_u32(rdram, info + ModelInfo::anims), 4,
                        ld_u8(rdram, node + ModelDrawState::anim_index), node);
    StackFrame frame(ctx, Scratch::size);
    uint32_t l = frame.at(Scratch::a), w = frame.at(Scratch::b);
    auto local = [&](uint32_t j) {
        uint32_t keys = ld_u32(rdram, anim.tracks + 4 * j);
        if (keys != 0) {
            keyed_joint(rdram, ctx, l, frame.at(Scratch::quat), anim.time, keys, joint_offset(rdram, list, j));
        } else {
            call(rdram, ctx, func_8002CE68, {l});
            st_vec3(rdram, translation(l), joint_offset(rdram, list, j));
        }
    };
    local(0);
    call(rdram, ctx, func_8002D728, {l, m, w});
    call(rdram, ctx, func_8002D5A4, {w, cursor});
    cursor += matrix_bytes;
    int32_t c = ld_u8(rdram, ModelDraw::chain_bytes + ld_u8(rdram, node + ModelDrawState::graphics_id));
    for (uint32_t j = 1; j < n; ++j, cursor += matrix_bytes) {
        local(j);
        c = c - 1;
        if (c == 0) call(rdram, ctx, func_8002D728, {l, w, l});
        call(rdram, ctx, func_8002D5A4, {l, cursor});
        if (c > 0) call(rdram, ctx, func_8002D728, {l, w, w});
    }
    ret_u32(ctx, cursor);
}

// Model kinds 5 (static form) and 6: joint 0 through the pose scratch matrix,
// the chain joint in absolute terms, the rest static. The caller's matrix
// comes back with its translation truncated to whole units.
VESK_FUNC(func_8002EF44) {
    uint32_t cursor = reg_u32(ctx, a0), m = reg_u32(ctx, a1), info = reg_u32(ctx, a2), node = reg_u32(ctx, a3);
    uint32_t n = ld_u8(rdram, info + ModelInfo::joints);
    uint32_t list = ld_u32(rdram, info + ModelInfo::joint_list);
    StackFrame frame(ctx, Scratch::size);
    uint32_t vec = frame.at(Scratch::vec);
    st_vec3(rdram, translation(pose_scratch), ld_vec3(rdram, translation(m)));
    st_vec3(rdram, vec, joint_offset(rdram, list, 0));
    call(rdram, ctx, func_8002D8C4, {pose_scratch, vec, translation(pose_scratch)});
    call(rdram, ctx, func_8002D5A4, {pose_scratch, cursor});
    cursor += matrix_bytes;
    Vec3 t = ld_vec3(rdram, translation(m));
    int32_t saved[3] = {trunc_to_s32(t.x), trunc_to_s32(t.y), trunc_to_s32(t.z)};
    st_vec3(rdram, translation(m), ld_vec3(rdram, translation(pose_scratch)));
    int32_t c = ld_u8(rdram, ModelDraw::chain_bytes + ld_u8(rdram, node + ModelDrawState::graphics_id));
    for (uint32_t j = 1; j < n; ++j, cursor += matrix_bytes) {
        c = c - 1;
        if (c == 0) {
            call(rdram, ctx, func_8002D5A4, {m, cursor});
            float k = f(rdram, 0x800286CC);
            const float threshold[3] = {k, k, k};
            write_translation(rdram, cursor, transformed(rdram, ctx, m, joint_offset(rdram, list, j), vec),
                              f(rdram, 0x800286C8), threshold);
        } else {
            static_joint(rdram, cursor, list, j);
            if (c > 0) {
                st_vec3(rdram, vec, joint_offset(rdram, list, j));
                call(rdram, ctx, func_8002D8C4, {m, vec, translation(m)});
            }
        }
    }
    st_vec3(rdram, translation(m),
            {static_cast<float>(saved[0]), static_cast<float>(saved[1]), static_cast<float>(saved[2])});
    ret_u32(ctx, cursor);
}

// Spinning effect pieces: one matrix per piece, turned by the frame ticks.
VESK_FUNC(func_8002F964) {
    uint32_t cursor = reg_u32(ctx, a0), info = reg_u32(ctx, a1);
    float length = reg_f32_bits(ctx, a2);
    float reach = length;
    if (reach < f(rdram, 0x800286F0)) reach = f(rdram, 0x800286F0);
    uint32_t ticks = ld_u32(rdram, FrameState::at + FrameState::ticks);
    double dt = static_cast<double>(static_cast<int32_t>(ticks));
    if (static_cast<int32_t>(ticks) < 0) dt = dt + ld_f64(rdram, 0x800286F8);
    float spin = reach * static_cast<float>(dt);
    int32_t k = trunc_to_s32(spin) & 0x3F;
    float theta = static_cast<float>(k) * f(rdram, 0x80028700) * f(rdram, 0x80028704);
    uint32_t count = ld_u8(rdram, info + EffectInfo::pieces);
    uint32_t list = ld_u32(rdram, info + EffectInfo::piece_list);
    StackFrame frame(ctx, Scratch::size);
    uint32_t s = frame.at(Scratch::a);
    for (uint32_t i = 0; i < count; ++i, cursor += matrix_bytes) {
        int16_t x = ld_s16(rdram, list + 6 * i);
        call(rdram, ctx, func_8002D920, {s, x > 0 ? neg(theta) : theta});
        setf(rdram, s + 40, length);
        st_vec3(rdram, translation(s), joint_offset(rdram, list, i));
        call(rdram, ctx, func_8002D5A4, {s, cursor});
    }
    ret_u32(ctx, cursor);
}

// The rotation key at time t: spherical interpolation between two keys, the
// first key itself when they are nearly equal; no sign flip for a negative dot.
VESK_FUNC(func_8002F290) {
    uint32_t out = reg_u32(ctx, a0);
    KeySpan span = find_keys(rdram, reg_s32(ctx, a1), reg_u32(ctx, a2), rotation_key_bytes, 0x800286D0);
    Vec4 q0 = ld_vec4(rdram, span.from + 4);
    if (span.exact) {
        st_vec4(rdram, out, q0);
        return;
    }
    Vec4 q1 = ld_vec4(rdram, span.to + 4);
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    float unit = f(rdram, 0x800286D8);
    float s = sqrt_of(rdram, ctx, std::fabs(unit - d * d));
    if (s < f(rdram, 0x80058460)) {
        st_vec4(rdram, out, q0);
        return;
    }
    float theta = call_f32(rdram, ctx, func_80057710, {s, d});
    float ft = span.f * theta;
    float a = sin_of(rdram, ctx, theta - ft) * unit / s;
    float b = sin_of(rdram, ctx, ft) * unit / s;
    st_vec4(rdram, out, {a * q0.x + b * q1.x, a * q0.y + b * q1.y, a * q0.z + b * q1.z, a * q0.w + b * q1.w});
}

// Quaternion (x, y, z, w) to the 3x3 rotation part; nothing else is written.
VESK_FUNC(func_8002F6AC) {
    uint32_t out = reg_u32(ctx, a0);
    Vec4 q = ld_vec4(rdram, reg_u32(ctx, a1));
    float u = f(rdram, 0x800286DC);
    float xs = q.x + q.x, ys = q.y + q.y, zs = q.z + q.z;
    float xx = q.x * xs, yy = q.y * ys, zz = q.z * zs;
    float xy = q.x * ys, xz = q.x * zs, yz = q.y * zs;
    float wx = q.w * xs, wy = q.w * ys, wz = q.w * zs;
    const float r[3][3] = {
        {u - (yy + zz), xy + wz, xz - wy},
        {xy - wz, u - (zz + xx), yz + wx},
        {xz + wy, yz - wx, u - (xx + yy)},
    };
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) setf(rdram, out + 16 * i + 4 * j, r[i][j]);
}

// The position key at time t, linearly interpolated.
VESK_FUNC(func_8002F764) {
    uint32_t out = reg_u32(ctx, a0);
    KeySpan span = find_keys(rdram, reg_s32(ctx, a1), reg_u32(ctx, a2), position_key_bytes, 0x800286E0);
    Vec3 p0 = ld_vec3(rdram, span.from + 4);
    if (span.exact) {
        st_vec3(rdram, out, p0);
        return;
    }
    Vec3 p1 = ld_vec3(rdram, span.to + 4);
    float fr = span.f;
    st_vec3(rdram, out, {fr * (p1.x - p0.x) + p0.x, fr * (p1.y - p0.y) + p0.y, fr * (p1.z - p0.z) + p0.z});
}
