#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "hle/ilvo_transform_math.h"

using namespace Ilvo;

namespace {

constexpr float pi = 3.14159265358979f;

void expectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "element [" << r << "][" << c << "]";
        }
    }
}

void expectNear(const Vector4& a, const Vector4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
    }
}

// Console perspective in the row-vector convention.
Matrix4x4 perspective(float fovy, float aspect, float n, float f) {
    Matrix4x4 p;
    const float cot = 1.0f / std::tan(fovy * 0.5f);
    p[0][0] = cot / aspect;
    p[1][1] = cot;
    p[2][2] = (n + f) / (n - f);
    p[2][3] = -1.0f;
    p[3][2] = 2.0f * n * f / (n - f);
    p[3][3] = 0.0f;
    return p;
}

// Writes a console fixed-point matrix into a host image of console memory.
void putFixed(uint8_t* image, int element, int32_t value) {
    const uint16_t integer = static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
    const uint16_t fraction = static_cast<uint16_t>(value & 0xFFFF);
    std::memcpy(image + ((element * 2) ^ 2), &integer, 2);
    std::memcpy(image + ((32 + element * 2) ^ 2), &fraction, 2);
}

TEST(IlvoTransformMath, FixedMatrixHalvesBecomeFloats) {
    alignas(16) uint8_t image[64] = {};
    putFixed(image, 0, 0x00018000);                          // 1.5
    putFixed(image, 5, static_cast<int32_t>(0xFFFF8000u));   // -0.5
    putFixed(image, 10, 0x00010000);                         // 1
    putFixed(image, 15, 0x00000001);                         // 2^-16
    putFixed(image, 12, 0x00640000);                         // 100, translation x
    Matrix4x4 m;
    fixedMatrixToFloat(image, m);
    EXPECT_EQ(m[0][0], 1.5f);
    EXPECT_EQ(m[1][1], -0.5f);
    EXPECT_EQ(m[2][2], 1.0f);
    EXPECT_EQ(m[3][3], 1.0f / 65536.0f);
    EXPECT_EQ(m[3][0], 100.0f);
    EXPECT_EQ(m[0][1], 0.0f);
}

TEST(IlvoTransformMath, FixedMatrixReadsHalfwordsAtTheirSwappedOffsets) {
    // Console bytes 00 01 80 00 at offsets 0 and 32: element [0][0] is 1.5,
    // stored as native words.
    alignas(16) uint8_t image[64] = {};
    const uint32_t integers = 0x00010000u; // [0][0] = 1, [0][1] = 0
    const uint32_t fractions = 0x80004000u; // [0][0] = 0x8000, [0][1] = 0x4000
    std::memcpy(image, &integers, 4);
    std::memcpy(image + 32, &fractions, 4);
    Matrix4x4 m;
    fixedMatrixToFloat(image, m);
    EXPECT_EQ(m[0][0], 1.5f);
    EXPECT_EQ(m[0][1], 0.25f);
}

TEST(IlvoTransformMath, HalfWritesKeepTheOtherHalf) {
    Matrix4x4 m = Matrix4x4::identity();
    m[0][0] = 1.5f;
    setMatrixIntegerHalf(m, 0, 0, 0xFFFF); // -1 with the old fraction 0x8000
    EXPECT_EQ(m[0][0], -0.5f);
    setMatrixFractionHalf(m, 0, 0, 0x4000); // integer -1 kept
    EXPECT_EQ(m[0][0], -0.75f);
    setMatrixIntegerHalf(m, 2, 1, 3);
    EXPECT_EQ(m[2][1], 3.0f);
    setMatrixFractionHalf(m, 2, 1, 0x8000);
    EXPECT_EQ(m[2][1], 3.5f);
    // Out of range values saturate instead of being undefined.
    m[1][2] = 1e30f;
    setMatrixFractionHalf(m, 1, 2, 0);
    EXPECT_EQ(m[1][2], 32767.0f);
}

TEST(IlvoTransformMath, BuildersAndPredicates) {
    const Matrix4x4 t = translationMatrix(Vector4{1, 2, 3, 9});
    EXPECT_EQ(t[3][0], 1.0f);
    EXPECT_EQ(t[3][2], 3.0f);
    EXPECT_EQ(t[3][3], 1.0f);
    EXPECT_TRUE(isAffine(t));
    EXPECT_FALSE(isIdentity(t));
    EXPECT_TRUE(isIdentity(Matrix4x4::identity()));

    const Basis3x4 ry = rotationY(pi / 2);
    EXPECT_NEAR(ry[0][2], 1.0f, 1e-6f);
    EXPECT_NEAR(ry[2][0], -1.0f, 1e-6f);
    EXPECT_EQ(ry[1][1], 1.0f);
    const Basis3x4 rx = rotationX(pi / 2);
    EXPECT_NEAR(rx[1][2], -1.0f, 1e-6f);
    EXPECT_NEAR(rx[2][1], 1.0f, 1e-6f);

    Matrix4x4 nan = Matrix4x4::identity();
    nan[3][3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(isAffine(nan));
    EXPECT_FALSE(isIdentity(nan));

    Matrix4x4 p = perspective(1.0f, 1.0f, 10.0f, 1000.0f);
    EXPECT_FALSE(hasCombinedProjection(p));
    EXPECT_FALSE(hasCombinedProjection(Matrix4x4::identity()));
    EXPECT_TRUE(hasCombinedProjection(multiply(translationMatrix(Vector4{0, 0, -5, 1}), p)));
}

TEST(IlvoTransformMath, BasisHelpersAndDistances) {
    Matrix4x4 m = Matrix4x4::identity();
    m[0][0] = 3.0f, m[0][1] = 4.0f, m[0][3] = 7.0f;
    m[1][1] = 2.0f;
    m[2][2] = -5.0f;
    const Basis3x4 packed = packMatrix3x4(m);
    EXPECT_EQ(packed[0][1], 4.0f);
    EXPECT_EQ(packed[0][3], 0.0f);
    Basis3x4 withW = packed;
    withW[0][3] = 10.0f;
    const Basis3x4 normalized = normalizeAxes(withW);
    EXPECT_FLOAT_EQ(normalized[0][0], 0.6f);
    EXPECT_FLOAT_EQ(normalized[0][1], 0.8f);
    EXPECT_FLOAT_EQ(normalized[0][3], 2.0f);
    EXPECT_FLOAT_EQ(normalized[2][2], -1.0f);
    EXPECT_EQ(trace3(m), 0.0f);

    EXPECT_EQ(matrixDistance(m, m), 0.0f);
    EXPECT_EQ(matrixDistance(Matrix4x4::identity(), m), 2.0f + 4.0f + 7.0f + 1.0f + 6.0f);
    const Matrix4x4 half = lerpMatrix(Matrix4x4::identity(), m, 0.5f);
    EXPECT_EQ(half[0][0], 2.0f);
    EXPECT_EQ(half[2][2], -2.0f);
}

TEST(IlvoTransformMath, InterpolateAxesChoosesWhatMoves) {
    Matrix4x4 from = Matrix4x4::identity();
    Matrix4x4 to = Matrix4x4::identity();
    to[0][0] = 3.0f, to[0][3] = 4.0f, to[3][0] = 10.0f, to[3][3] = 5.0f;
    from[0][3] = 2.0f;

    const Matrix4x4 none = interpolateAxes(from, to, false, false, false, 0.5f);
    EXPECT_EQ(none, to);

    const Matrix4x4 basis = interpolateAxes(from, to, false, true, false, 0.5f);
    EXPECT_EQ(basis[0][0], 2.0f);
    EXPECT_EQ(basis[0][3], 4.0f); // w lane of the basis stays to's
    EXPECT_EQ(basis[3][0], 10.0f);

    const Matrix4x4 translation = interpolateAxes(from, to, true, false, false, 0.5f);
    EXPECT_EQ(translation[3][0], 5.0f);
    EXPECT_EQ(translation[3][3], 5.0f);
    EXPECT_EQ(translation[0][0], 3.0f);

    const Matrix4x4 all = interpolateAxes(from, to, true, true, true, 0.5f);
    EXPECT_EQ(all[0][3], 3.0f);
    EXPECT_EQ(all[3][3], 3.0f);
}

TEST(IlvoTransformMath, DecomposeOfIdentity) {
    const Decomposition d(Matrix4x4::identity());
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.rotation, (Vector4{0, 0, 0, 1}));
    EXPECT_EQ(d.scale, (Vector4{1, 1, 1, 0}));
    EXPECT_EQ(d.skew, (Vector4{0, 0, 0, 0}));
    EXPECT_EQ(d.translation, (Vector4{0, 0, 0, 1}));
    EXPECT_EQ(d.perspective, (Vector4{0, 0, 0, 1}));
    EXPECT_FALSE(d.flipped);
}

TEST(IlvoTransformMath, DecomposeFailsForPerspectiveAndSingularMatrices) {
    EXPECT_FALSE(Decomposition(perspective(1.0f, 1.33f, 10.0f, 1000.0f)).valid);
    Matrix4x4 flat = Matrix4x4::identity();
    flat[2][2] = 0.0f;
    EXPECT_FALSE(Decomposition(flat).valid);
    EXPECT_FALSE(Decomposition(Matrix4x4{}).valid);
}

TEST(IlvoTransformMath, NegativeScaleFlipsAndRoundTrips) {
    Matrix4x4 m = Matrix4x4::identity();
    m[0][0] = -2.0f;
    m[1][1] = 3.0f;
    m[2][2] = 4.0f;
    m[3][0] = 5.0f, m[3][1] = -6.0f, m[3][2] = 7.0f;
    const Decomposition d(m);
    ASSERT_TRUE(d.valid);
    EXPECT_TRUE(d.flipped);
    expectNear(d.scale, Vector4{-2, -3, -4, 0});
    expectNear(d.translation, Vector4{5, -6, 7, 1});
    expectNear(Decomposition::compose(d.rotation, d.scale, d.skew, d.translation, d.perspective), m);
}

TEST(IlvoTransformMath, GeneralAffineRoundTripsThroughShearAndRotation) {
    Decomposition source;
    const float half = 0.35f;
    const float len = std::sqrt(0.2f * 0.2f + 0.5f * 0.5f + 0.1f * 0.1f + std::cos(half) * std::cos(half));
    source.rotation = Vector4{0.2f / len, 0.5f / len, 0.1f / len, std::cos(half) / len};
    source.scale = Vector4{1.5f, 0.5f, 2.0f, 0};
    source.skew = Vector4{0.1f, -0.2f, 0.3f, 0};
    source.translation = Vector4{1, 2, 3, 1};
    source.perspective = Vector4{0, 0, 0, 1};
    const Matrix4x4 m =
        Decomposition::compose(source.rotation, source.scale, source.skew, source.translation, source.perspective);
    const Decomposition d(m);
    ASSERT_TRUE(d.valid);
    EXPECT_FALSE(d.flipped);
    expectNear(d.scale, source.scale);
    expectNear(d.skew, source.skew);
    expectNear(d.rotation, source.rotation);
    expectNear(d.translation, source.translation);
}

TEST(IlvoTransformMath, PerspectivePartRoundTrips) {
    Matrix4x4 m = multiply(translationMatrix(Vector4{1, 2, 3, 1}), Matrix4x4::identity());
    m[0][3] = 0.25f;
    m[2][3] = -0.5f;
    const Decomposition d(m);
    ASSERT_TRUE(d.valid);
    expectNear(Decomposition::compose(d.rotation, d.scale, d.skew, d.translation, d.perspective), m);
}

TEST(IlvoTransformMath, InterpolateAtZeroGivesFromAndNegativeDotTakesTheShortArc) {
    Decomposition from, to;
    from.rotation = Vector4{0, 0, 0, 1};
    from.translation = Vector4{0, 0, 0, 1};
    from.scale = Vector4{1, 1, 1, 0};
    from.perspective = Vector4{0, 0, 0, 1};
    // 90 degrees about y, stored with a negative scalar part (dot with from < 0).
    const float s = std::sqrt(0.5f);
    to.rotation = Vector4{0, -s, 0, -s};
    to.translation = Vector4{10, 20, 30, 1};
    to.scale = Vector4{3, 3, 3, 0};
    to.perspective = Vector4{0, 0, 0, 1};
    to.skew = Vector4{0.5f, 0, 0, 0};

    for (bool slerp : {false, true}) {
        const Decomposition start = Decomposition::interpolate(from, to, 0.0f, true, true, true, true, true, slerp);
        expectNear(start.translation, from.translation);
        expectNear(start.rotation, from.rotation);
        expectNear(start.scale, from.scale);
        EXPECT_TRUE(start.valid);
        EXPECT_FALSE(start.flipped);

        const Decomposition mid = Decomposition::interpolate(from, to, 0.5f, true, true, true, true, true, slerp);
        // Halfway along the short arc is 45 degrees about y: (0, sin 22.5, 0, cos 22.5).
        expectNear(mid.rotation, Vector4{0, std::sin(pi / 8), 0, std::cos(pi / 8)}, 1e-4f);
        expectNear(mid.translation, Vector4{5, 10, 15, 1});

        const Decomposition end = Decomposition::interpolate(from, to, 1.0f, true, true, true, true, true, slerp);
        expectNear(end.rotation, Vector4{0, s, 0, s}, 1e-5f);
    }

    // A component without its flag is to's, whole.
    const Decomposition fixed = Decomposition::interpolate(from, to, 0.25f, false, false, false, false, false, false);
    EXPECT_EQ(fixed.translation, to.translation);
    EXPECT_EQ(fixed.rotation, to.rotation);
    EXPECT_EQ(fixed.skew, to.skew);
}

TEST(IlvoTransformMath, SlerpEndsAndDegenerateAngle) {
    const Vector4 a{0, 0, 0, 1};
    const Vector4 b{0, 1, 0, 0};
    expectNear(slerpQuaternion(a, b, 1.0f), a);
    expectNear(slerpQuaternion(a, b, 0.0f), b);
    // Identical quaternions: sin(theta) is 0, the factor is 1 - u.
    expectNear(slerpQuaternion(a, a, 0.3f), a);
    // A quarter of the way along a right angle, at constant angular speed and
    // on the unit sphere before any normalisation.
    expectNear(slerpQuaternion(a, b, 0.75f), Vector4{0, std::sin(pi / 8), 0, std::cos(pi / 8)}, 1e-6f);
}

TEST(IlvoTransformMath, SplitViewProjection) {
    const Matrix4x4 p = perspective(0.8f, 1.5f, 10.0f, 1000.0f);
    Matrix4x4 view, projection;
    splitViewProjection(p, view, projection);
    expectNear(view, Matrix4x4::identity());
    expectNear(projection, p, 1e-3f);

    // A rigid view (rotation about y and a translation) times the projection.
    const Basis3x4 r = rotationY(0.3f);
    Matrix4x4 v = Matrix4x4::identity();
    for (int row = 0; row < 3; row++) {
        for (int c = 0; c < 3; c++) {
            v[row][c] = r[row][c];
        }
    }
    v[3][0] = 4.0f, v[3][1] = -2.0f, v[3][2] = -50.0f;
    splitViewProjection(multiply(v, p), view, projection);
    expectNear(view, v, 1e-3f);
    expectNear(projection, p, 1e-3f);

    // Column 3 zero in rows 0-2: 0 / 0, so no split.
    Matrix4x4 bad = Matrix4x4::identity();
    bad[3][3] = 2.0f;
    splitViewProjection(bad, view, projection);
    EXPECT_EQ(view, Matrix4x4::identity());
    EXPECT_EQ(projection, bad);
}

TEST(IlvoTransformMath, ProjectionEstimates) {
    const Matrix4x4 p = perspective(1.0f, 4.0f / 3.0f, 10.0f, 1000.0f);
    EXPECT_FLOAT_EQ(Projection::nearPlane(p), 10.0f);
    EXPECT_NEAR(Projection::farPlane(p), 1000.0f, 1e-2f); // p[2][2] + 1 cancels in single precision
    EXPECT_NEAR(Projection::fieldOfView(p), 1.0f, 1e-5f);

    // Below the minimum: clamped; NaN: passed through.
    Matrix4x4 negative = p;
    negative[3][2] = -negative[3][2];
    EXPECT_EQ(Projection::nearPlane(negative), 1e-5f);
    EXPECT_EQ(Projection::farPlane(negative), 1e-4f);
    const Matrix4x4 zero{};
    EXPECT_TRUE(std::isnan(Projection::nearPlane(zero)));
    EXPECT_TRUE(std::isnan(Projection::farPlane(zero)));
    EXPECT_TRUE(std::isnan(Projection::fieldOfView(zero)));
}

TEST(IlvoTransformMath, DebugHelpers) {
    DebugRandom random;
    const float first = random.next();
    EXPECT_EQ(random.state, 1013904223u);
    EXPECT_EQ(first, static_cast<float>(1013904223u & 0xFFFFFF) / 16777216.0f);
    for (int i = 0; i < 1000; i++) {
        const float v = random.next();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }

    const Vector2 a{0, 0}, b{4, 0}, c{0, 4};
    EXPECT_EQ(barycentricAt(a, a, b, c), (Vector2{0, 0}));
    EXPECT_EQ(barycentricAt(b, a, b, c), (Vector2{1, 0}));
    EXPECT_EQ(barycentricAt(c, a, b, c), (Vector2{0, 1}));
    EXPECT_EQ(barycentricAt(Vector2{1, 2}, a, b, c), (Vector2{0.25f, 0.5f}));
}

} // namespace
