#include <cmath>
#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::bits_to_f32;
using vesk::f32_to_bits;

namespace {

constexpr uint32_t keys = 0x80200000, out = 0x80201000, cursor = 0x80300000, ref = 0x80310000;
constexpr uint32_t mtx = 0x80202000, info = 0x80203000, node = 0x80204000, joints = 0x80205000,
                   anims = 0x80206000, tracks = 0x80207000;

void fake_sine(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, std::sin(vesk::get_f32(ctx, 12))); }
void fake_atan2(uint8_t*, CpuContext* ctx) {
    vesk::set_f32(ctx, 0, std::atan2(vesk::get_f32(ctx, 12), vesk::get_f32(ctx, 14)));
}

// The console's float-to-unsigned conversion of v against threshold t.
uint32_t to_unsigned(float v, float t) {
    return v >= t ? static_cast<uint32_t>(static_cast<int32_t>(v - t)) | 0x80000000u
                  : static_cast<uint32_t>(static_cast<int32_t>(v));
}

class AnimationTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_f32(0x80028614, 1.0f);     // float identity
        write_f32(0x80028630, 65536.0f); // float to fixed
        write_f32(0x8002863C, 1.0f);     // affine product
        write_f32(0x800286D8, 1.0f);
        write_f32(0x800286DC, 1.0f);
        write_f32(0x80058460, 1e-4f);
        write_f64(0x800286D0, 4294967296.0);
        write_f64(0x800286E0, 4294967296.0);
        const uint32_t thresholds[] = {0x80028698, 0x8002869C, 0x800286A0, 0x800286AC, 0x800286B0,
                                       0x800286B4, 0x800286BC, 0x800286C0, 0x800286C4, 0x800286CC};
        for (uint32_t a : thresholds) write_f32(a, 2147483648.0f);
        for (uint32_t a : {0x80028694u, 0x800286A8u, 0x800286B8u, 0x800286C8u}) write_f32(a, 65536.0f);
        // the static joint matrix: the fixed-point identity
        for (uint32_t i = 0; i < 64; i += 4) write_u32(0x800B8030 + i, 0);
        write_u32(0x800B8030 + 0, 0x00010000);
        write_u32(0x800B8030 + 8, 0x00000001);
        write_u32(0x800B8030 + 20, 0x00010000);
        write_u32(0x800B8030 + 28, 0x00000001);
    }
    void rot_key(uint32_t i, int32_t t, float x, float y, float z, float w) {
        uint32_t a = keys + 20 * i;
        write_u32(a, static_cast<uint32_t>(t));
        write_f32(a + 4, x), write_f32(a + 8, y), write_f32(a + 12, z), write_f32(a + 16, w);
    }
    void pos_key(uint32_t list, uint32_t i, int32_t t, float x, float y, float z) {
        uint32_t a = list + 16 * i;
        write_u32(a, static_cast<uint32_t>(t));
        write_f32(a + 4, x), write_f32(a + 8, y), write_f32(a + 12, z);
    }
    // A float matrix: rows of the 3x3 part and the translation.
    void matrix(uint32_t at, const float r[9], float tx, float ty, float tz) {
        for (uint32_t i = 0; i < 16; ++i) write_f32(at + 4 * i, 0.0f);
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t j = 0; j < 3; ++j) write_f32(at + 16 * i + 4 * j, r[3 * i + j]);
        write_f32(at + 48, tx), write_f32(at + 52, ty), write_f32(at + 56, tz), write_f32(at + 60, 1.0f);
    }
    void joint(uint32_t j, int16_t x, int16_t y, int16_t z) {
        write_u16(joints + 6 * j, static_cast<uint16_t>(x));
        write_u16(joints + 6 * j + 2, static_cast<uint16_t>(y));
        write_u16(joints + 6 * j + 4, static_cast<uint16_t>(z));
    }
    void model(uint8_t n, uint8_t anim_count) {
        write_u8(info + 1, n);
        write_u8(info + 2, anim_count);
        write_u32(info + 4, joints);
        write_u32(info + 8, anims);
    }
    // The 16.16 translation of fixed matrix at as the three u32 it packs.
    uint32_t fixed_t(uint32_t at, uint32_t i) {
        return (static_cast<uint32_t>(read_u16(at + 24 + 2 * i)) << 16) | read_u16(at + 56 + 2 * i);
    }
    int16_t int_t(uint32_t at, uint32_t i) { return static_cast<int16_t>(read_u16(at + 24 + 2 * i)); }
    void convert(uint32_t from, uint32_t to) {
        set_args({from, to});
        call(&func_8002D5A4);
    }
    bool same_bytes(uint32_t a, uint32_t b, uint32_t n) {
        for (uint32_t i = 0; i < n; i += 4)
            if (read_u32(a + i) != read_u32(b + i)) return false;
        return true;
    }
    bool is_static_joint(uint32_t at, int16_t x, int16_t y, int16_t z) {
        for (uint32_t i = 0; i < 64; i += 2) {
            uint16_t want = read_u16(0x800B8030 + i);
            if (i == 24) want = static_cast<uint16_t>(x);
            if (i == 26) want = static_cast<uint16_t>(y);
            if (i == 28) want = static_cast<uint16_t>(z);
            if (read_u16(at + i) != want) return false;
        }
        return true;
    }
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_u32();
    }
};

const float identity_r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

TEST_F(AnimationTest, PositionKeysAtTheLastExactAndWrappedTimes) {
    pos_key(keys, 0, 0, 0.0f, 10.0f, -3.0f);
    pos_key(keys, 1, 300, 7.0f, 20.0f, 5.0f);
    pos_key(keys, 2, 1024, 1.0f, 2.0f, 3.0f);
    auto at = [&](int32_t t) {
        run(&func_8002F764, {out, static_cast<uint32_t>(t), keys});
        return vesk::ld_vec3(rdram, out);
    };
    vesk::Vec3 last = at(1024);
    EXPECT_F32_BITS(last.x, 1.0f);
    EXPECT_F32_BITS(last.z, 3.0f);
    vesk::Vec3 exact = at(300);
    EXPECT_F32_BITS(exact.y, 20.0f);
    struct Case {
        int32_t t;
        int32_t local; // the time within the loop
    } cases[] = {{1025, 1}, {100, 100}, {1024 + 1023, 1023}, {2048, 0}, {2048 + 600, 600}};
    for (const Case& c : cases) {
        vesk::Vec3 p = at(c.t);
        int32_t t0 = c.local < 300 ? 0 : 300, t1 = c.local < 300 ? 300 : 1024;
        float f = static_cast<float>(static_cast<double>(c.local - t0)) / static_cast<float>(t1 - t0);
        float x0 = c.local < 300 ? 0.0f : 7.0f, x1 = c.local < 300 ? 7.0f : 1.0f;
        float y0 = c.local < 300 ? 10.0f : 20.0f, y1 = c.local < 300 ? 20.0f : 2.0f;
        EXPECT_F32_BITS(p.x, f * (x1 - x0) + x0) << c.t;
        EXPECT_F32_BITS(p.y, f * (y1 - y0) + y0) << c.t;
    }
}

TEST_F(AnimationTest, NumeratorBelowTheFirstKeyTakesTheUnsignedConstant) {
    write_f64(0x800286E0, 1000.0); // the routine's own constant, read from memory
    pos_key(keys, 0, 100, 0.0f, 0.0f, 0.0f);
    pos_key(keys, 1, 1024, 924.0f, 0.0f, 0.0f);
    run(&func_8002F764, {out, 50, keys});
    float f = static_cast<float>(-50.0 + 1000.0) / 924.0f;
    EXPECT_F32_BITS(read_f32(out), f * 924.0f + 0.0f);
}

TEST_F(AnimationTest, RotationKeysInterpolateSphericallyWithoutASignFlip) {
    vesk::test::ScopedFunctionReplacement sine(&func_8002C7E0, &fake_sine);
    vesk::test::ScopedFunctionReplacement atan(&func_80057710, &fake_atan2);
    const float h = 0.70710677f;
    rot_key(0, 0, 0.0f, 0.0f, 0.0f, 1.0f);
    rot_key(1, 512, 0.0f, h, 0.0f, h);
    rot_key(2, 1024, 0.0f, -h, 0.0f, -h); // negative dot with key 1: no flip
    struct Case {
        int32_t t;
        uint32_t k;
    } cases[] = {{128, 0}, {700, 1}, {1025 + 127, 0}};
    for (const Case& c : cases) {
        run(&func_8002F290, {out, static_cast<uint32_t>(c.t), keys});
        int32_t t = c.t & 0x3FF;
        vesk::Vec4 q0 = vesk::ld_vec4(rdram, keys + 20 * c.k + 4), q1 = vesk::ld_vec4(rdram, keys + 20 * (c.k + 1) + 4);
        int32_t t0 = c.k == 0 ? 0 : 512, t1 = c.k == 0 ? 512 : 1024;
        float f = static_cast<float>(static_cast<double>(t - t0)) / static_cast<float>(t1 - t0);
        float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
        float s = std::sqrt(std::fabs(1.0f - d * d));
        float theta = std::atan2(s, d);
        float a = std::sin(theta - f * theta) * 1.0f / s, b = std::sin(f * theta) * 1.0f / s;
        EXPECT_F32_BITS(read_f32(out + 4), a * q0.y + b * q1.y) << c.t;
        EXPECT_F32_BITS(read_f32(out + 12), a * q0.w + b * q1.w) << c.t;
        EXPECT_F32_BITS(read_f32(out), 0.0f) << c.t;
    }
    // 1024 gives the last key, 512 key 1 itself
    run(&func_8002F290, {out, 1024, keys});
    EXPECT_F32_BITS(read_f32(out + 4), -h);
    run(&func_8002F290, {out, 512, keys});
    EXPECT_F32_BITS(read_f32(out + 12), h);
}

TEST_F(AnimationTest, NearlyEqualRotationKeysGiveTheFirstKey) {
    vesk::test::ScopedFunctionReplacement sine(&func_8002C7E0, &fake_sine);
    vesk::test::ScopedFunctionReplacement atan(&func_80057710, &fake_atan2);
    rot_key(0, 0, 0.0f, 0.6f, 0.0f, 0.8f);
    rot_key(1, 1024, 0.0f, 0.6f, 0.0f, 0.8f); // the same rotation: s below the threshold
    run(&func_8002F290, {out, 400, keys});
    EXPECT_F32_BITS(read_f32(out + 4), 0.6f);
    EXPECT_F32_BITS(read_f32(out + 12), 0.8f);
}

TEST_F(AnimationTest, QuaternionToRotationWritesOnlyTheRotation) {
    for (uint32_t i = 0; i < 16; ++i) write_u32(mtx + 4 * i, 0xDEADBEEF);
    const float x = 0.1f, y = -0.5f, z = 0.3f, w = 0.8062258f;
    write_f32(out, x), write_f32(out + 4, y), write_f32(out + 8, z), write_f32(out + 12, w);
    write_f32(0x800286DC, 1.0f);
    run(&func_8002F6AC, {mtx, out});
    const float e[9] = {
        1.0f - (2 * y * y + 2 * z * z), 2 * x * y + 2 * w * z, 2 * x * z - 2 * y * w,
        2 * x * y - 2 * w * z, 1.0f - (2 * z * z + 2 * x * x), 2 * y * z + 2 * x * w,
        2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1.0f - (2 * x * x + 2 * y * y),
    };
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) EXPECT_F32_BITS(read_f32(mtx + 16 * i + 4 * j), e[3 * i + j]) << i << j;
    for (uint32_t i : {3u, 7u, 11u, 12u, 13u, 14u, 15u}) EXPECT_EQ(read_u32(mtx + 4 * i), 0xDEADBEEFu) << i;
}

TEST_F(AnimationTest, StaticJointsPlaceJoint0AndCopyTheStaticMatrix) {
    const float r[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    matrix(mtx, r, 100.0f, -20.5f, 3.0f);
    joint(0, 4, 5, 6);
    joint(1, -7, 8, 9);
    joint(2, 10, -11, 12);
    write_f32(0x800286C0, 1000.0f); // the y threshold: -20.5 + 4 stays below it, see z below
    write_f32(0x800286C4, 5.0f);    // z: 9 is at or above 5
    EXPECT_EQ(run(&func_8002ED3C, {cursor, mtx, joints, 3}), cursor + 192);
    convert(mtx, ref);
    // the conversion outside the translation halves
    for (uint32_t i = 0; i < 64; i += 2)
        if (!(i >= 24 && i < 30) && !(i >= 56 && i < 62)) { EXPECT_EQ(read_u16(cursor + i), read_u16(ref + i)) << i; }
    // joint 0's offset through M: (4, 5, 6) x R + t = (-5 + 100, 4 - 20.5, 6 + 3)
    EXPECT_EQ(fixed_t(cursor, 0), to_unsigned(95.0f * 65536.0f, 2147483648.0f));
    EXPECT_EQ(fixed_t(cursor, 1), to_unsigned(-16.5f * 65536.0f, 1000.0f));
    EXPECT_EQ(fixed_t(cursor, 1), static_cast<uint32_t>(-16 * 65536 - 32768));
    EXPECT_EQ(fixed_t(cursor, 2), (static_cast<uint32_t>(9.0f * 65536.0f - 5.0f)) | 0x80000000u);
    EXPECT_TRUE(is_static_joint(cursor + 64, -7, 8, 9));
    EXPECT_TRUE(is_static_joint(cursor + 128, 10, -11, 12));
    // no joints: still one matrix, from the list's first entry
    EXPECT_EQ(run(&func_8002ED3C, {ref, mtx, joints, 0}), ref + 64);
    EXPECT_EQ(int_t(ref, 0), 95);
}

TEST_F(AnimationTest, MissingAnimationResetsTheTimeAndDrawsTheStaticForm) {
    model(2, 1);
    joint(0, 1, 2, 3);
    joint(1, 4, 5, 6);
    matrix(mtx, identity_r, 10.0f, 20.0f, 30.0f);
    write_u32(anims, 0); // animation 0 missing; index 1 is beyond the count
    struct Case {
        uint8_t flags, index;
        int16_t time_before;
        int16_t time_after;
        uint8_t flags_after;
    } cases[] = {
        {0x00, 1, 77, 1024, 0x00}, {0x01, 1, 77, 0, 0x01},   {0x06, 1, 77, 1024, 0x0A},
        {0x37, 0, 77, 0, 0x0B},    {0x09, 0, 77, 0, 0x0D},   {0x0A, 1, 77, 77, 0x0A},
        {0x1C, 5, 77, 77, 0x1C},
    };
    for (const Case& c : cases) {
        write_u8(node + 4, c.flags);
        write_u8(node + 5, c.index);
        write_u16(node + 6, static_cast<uint16_t>(c.time_before));
        EXPECT_EQ(run(&func_8002E38C, {cursor, mtx, info, node}), cursor + 128);
        EXPECT_EQ(static_cast<int16_t>(read_u16(node + 6)), c.time_after) << int(c.flags);
        EXPECT_EQ(read_u8(node + 4), c.flags_after) << int(c.flags);
        run(&func_8002ED3C, {ref, mtx, joints, 2});
        EXPECT_TRUE(same_bytes(cursor, ref, 128)) << int(c.flags);
    }
    // no joints: one matrix, M converted
    model(0, 1);
    EXPECT_EQ(run(&func_8002E38C, {cursor, mtx, info, node}), cursor + 64);
    convert(mtx, ref);
    EXPECT_TRUE(same_bytes(cursor, ref, 64));
}

TEST_F(AnimationTest, AnimatedJointsFromTracksAndReferences) {
    model(3, 2);
    joint(0, 1, 2, 3);
    joint(1, 4, 5, 6);
    joint(2, 7, 8, 9);
    const float r[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    matrix(mtx, r, 10.0f, 20.0f, 30.0f);
    // joint 0 keyed, joint 1 keyed, joint 2 static
    write_u32(tracks, keys);
    write_u32(tracks + 4, keys + 0x100);
    write_u32(tracks + 8, 0);
    const float h = 0.70710677f;
    rot_key(0, 0, 0.0f, 0.0f, 0.0f, 1.0f);
    rot_key(1, 1024, 0.0f, 0.0f, h, h);
    write_u32(keys + 0x100, 0), write_f32(keys + 0x104, h), write_f32(keys + 0x108, 0.0f),
        write_f32(keys + 0x10C, 0.0f), write_f32(keys + 0x110, h);
    write_u32(keys + 0x114, 1024), write_f32(keys + 0x118, 0.0f), write_f32(keys + 0x11C, 0.0f),
        write_f32(keys + 0x120, 0.0f), write_f32(keys + 0x124, 1.0f);
    write_u32(anims, tracks);
    write_u32(anims + 4, 0x00000400); // a reference to animation 0 at time 1024
    for (uint8_t index : {0, 1}) {
        write_u8(node + 5, index);
        write_u16(node + 6, index == 0 ? 0 : 333); // the reference's time wins
        EXPECT_EQ(run(&func_8002E38C, {cursor, mtx, info, node}), cursor + 192);
        int32_t t = index == 0 ? 0 : 1024;
        // joint 0: keyed rotation with its offset, times M
        run(&func_8002F290, {out, static_cast<uint32_t>(t), keys});
        run(&func_8002F6AC, {ref, out});
        write_f32(ref + 48, 1.0f), write_f32(ref + 52, 2.0f), write_f32(ref + 56, 3.0f);
        run(&func_8002D728, {ref, mtx, ref + 0x100});
        convert(ref + 0x100, ref + 0x200);
        EXPECT_TRUE(same_bytes(cursor, ref + 0x200, 64)) << int(index);
        // joint 1 relative to its parent
        run(&func_8002F290, {out, static_cast<uint32_t>(t), keys + 0x100});
        run(&func_8002F6AC, {ref, out});
        write_f32(ref + 48, 4.0f), write_f32(ref + 52, 5.0f), write_f32(ref + 56, 6.0f);
        convert(ref, ref + 0x200);
        EXPECT_TRUE(same_bytes(cursor + 64, ref + 0x200, 64)) << int(index);
        EXPECT_TRUE(is_static_joint(cursor + 128, 7, 8, 9));
    }
}

TEST_F(AnimationTest, RootMotionAddsThePositionKeysAndScalesThreeIds) {
    model(1, 1);
    joint(0, 1, 2, 3);
    matrix(mtx, identity_r, 100.0f, 200.0f, 300.0f);
    write_u32(tracks, 0); // joint 0 without keys
    write_u32(anims, tracks);
    write_u32(anims + 4, keys);
    pos_key(keys, 0, 0, 10.0f, 20.0f, 30.0f);
    pos_key(keys, 1, 1024, 10.0f, 20.0f, 30.0f);
    write_f32(0x800286A4, 2.0f);
    write_u8(node + 5, 0);
    write_u16(node + 6, 0);
    struct Case {
        uint8_t id;
        int16_t x, y, z;
    } cases[] = {{157, 111, 222, 333}, {158, 121, 242, 363}, {160, 121, 242, 363}, {161, 111, 222, 333}};
    for (const Case& c : cases) {
        write_u8(node + 1, c.id);
        EXPECT_EQ(run(&func_8002E964, {cursor, mtx, info, node}), cursor + 64);
        EXPECT_EQ(int_t(cursor, 0), c.x) << int(c.id);
        EXPECT_EQ(int_t(cursor, 1), c.y) << int(c.id);
        EXPECT_EQ(int_t(cursor, 2), c.z) << int(c.id);
    }
}

TEST_F(AnimationTest, ChainJointIsPlacedInAbsoluteTerms) {
    model(4, 1);
    joint(0, 1, 2, 3);
    joint(1, 10, 20, 30);
    joint(2, 100, 200, 300);
    joint(3, 5, 6, 7);
    for (uint32_t j = 0; j < 4; ++j) write_u32(tracks + 4 * j, 0);
    write_u32(anims, tracks);
    write_u8(node + 1, 9);
    write_u8(node + 5, 0);
    write_u8(0x800582AE + 9, 2);
    matrix(mtx, identity_r, 1000.0f, 2000.0f, 3000.0f);
    EXPECT_EQ(run(&func_8002E758, {cursor, mtx, info, node}), cursor + 256);
    const int16_t expect[4][3] = {{1001, 2002, 3003}, {10, 20, 30}, {1111, 2222, 3333}, {5, 6, 7}};
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(int_t(cursor + 64 * j, i), expect[j][i]) << j << i;
}

TEST_F(AnimationTest, PoseFormLeavesTheCallersTranslationWhole) {
    model(3, 0);
    joint(0, 1, 2, 3);
    joint(1, 10, 20, 30);
    joint(2, 100, 200, 300);
    write_u8(node + 1, 4);
    write_u8(0x800582AE + 4, 2); // joint 2 absolute
    matrix(0x80058420, identity_r, 0.0f, 0.0f, 0.0f);
    matrix(mtx, identity_r, 10.75f, -3.5f, 7.25f);
    EXPECT_EQ(run(&func_8002EF44, {cursor, mtx, info, node}), cursor + 192);
    EXPECT_F32_BITS(read_f32(mtx + 48), 10.0f);
    EXPECT_F32_BITS(read_f32(mtx + 52), -3.0f);
    EXPECT_F32_BITS(read_f32(mtx + 56), 7.0f);
    // the pose scratch matrix carries joint 0's world position
    EXPECT_F32_BITS(read_f32(0x80058450), 11.75f);
    EXPECT_F32_BITS(read_f32(0x80058454), -1.5f);
    EXPECT_EQ(fixed_t(cursor, 0), static_cast<uint32_t>(11.75f * 65536.0f));
    EXPECT_TRUE(is_static_joint(cursor + 64, 10, 20, 30));
    // joint 2 = 0 + 1 + 2 from the caller's translation
    EXPECT_EQ(fixed_t(cursor + 128, 0), static_cast<uint32_t>(121.75f * 65536.0f));
    EXPECT_EQ(fixed_t(cursor + 128, 1), static_cast<uint32_t>(static_cast<int32_t>(218.5f * 65536.0f)));
}

TEST_F(AnimationTest, EffectPiecesSpinWithTheFrameTicks) {
    const uint32_t effect = 0x80208000, pieces = 0x80209000;
    write_u8(effect + 1, 2);
    write_u32(effect + 4, pieces);
    const int16_t p[2][3] = {{5, 1, 2}, {-5, 3, 4}};
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t j = 0; j < 3; ++j) write_u16(pieces + 6 * i + 2 * j, static_cast<uint16_t>(p[i][j]));
    write_f32(0x800286F0, 0.5f);
    write_f32(0x80028700, 0.25f);
    write_f32(0x80028704, 3.0f);
    write_f64(0x800286F8, 4294967296.0);
    write_f32(0x80028640, 1.0f); // rotation about z takes the angle as it is
    write_f32(0x80028644, 1.0f);
    struct Case {
        uint32_t ticks;
        float length;
    } cases[] = {{100, 0.25f}, {100, 2.0f}, {0x80000010u, 1.0f}};
    for (const Case& c : cases) {
        write_u32(0x8007A590, c.ticks);
        vesk::set_f32(&ctx, 12, 0.0f);
        set_args({cursor, effect, f32_to_bits(c.length)});
        call(&func_8002F964);
        EXPECT_EQ(result_u32(), cursor + 128);
        float reach = c.length < 0.5f ? 0.5f : c.length;
        double dt = static_cast<double>(static_cast<int32_t>(c.ticks));
        if (static_cast<int32_t>(c.ticks) < 0) dt += 4294967296.0;
        // Out of range, the console's truncation gives the most negative value.
        const float spin = reach * static_cast<float>(dt);
        int32_t k = (spin > -2147483648.0f && spin < 2147483648.0f ? static_cast<int32_t>(spin) : INT32_MIN) & 0x3F;
        float theta = static_cast<float>(k) * 0.25f * 3.0f;
        for (uint32_t i = 0; i < 2; ++i) {
            float angle = p[i][0] > 0 ? -theta : theta;
            run(&func_8002D920, {ref, f32_to_bits(angle)});
            write_f32(ref + 40, c.length);
            for (uint32_t j = 0; j < 3; ++j) write_f32(ref + 48 + 4 * j, static_cast<float>(p[i][j]));
            convert(ref, ref + 0x100);
            EXPECT_TRUE(same_bytes(cursor + 64 * i, ref + 0x100, 64)) << c.ticks << " " << i;
        }
    }
}
