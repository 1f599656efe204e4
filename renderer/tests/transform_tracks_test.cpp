// Transform tracks: the translation limit, the mode switches, blending through
// decompositions or basis axes, and the reflection candidates.
#include "render/ilvo_transform_tracks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "interpolation_test_support.h"

namespace Ilvo {
namespace {

using test::maxDifference;
using test::rotationZ;
using test::translation;

struct TranslationCase {
    float previousMove;
    float move;
    uint8_t expected;
};

TEST(TransformTrack, TranslationModeTwoLimitsSuddenJumps) {
    // Ten times the last move, and at least 50 units.
    const TranslationCase cases[] = {{2.0f, 49.0f, 1}, {2.0f, 50.0f, 0}, {0.0f, 49.9f, 1}, {8.0f, 79.9f, 1},
                                     {8.0f, 80.0f, 0}, {8.0f, 120.0f, 0}};
    for (const TranslationCase& c : cases) {
        TransformTrack t;
        t.translationDelta = Vector4{0.0f, c.previousMove, 0.0f, 0.0f};
        t.setTranslationMode(translation(1, 2, 3), translation(1 + c.move, 2, 3), 2);
        EXPECT_EQ(t.interpolateTranslation, c.expected) << c.previousMove << " then " << c.move;
        // The next frame compares against this move.
        EXPECT_FLOAT_EQ(t.translationDelta.x, c.move);
        EXPECT_EQ(t.translationDelta.y, 0.0f);
    }
}

TEST(TransformTrack, TranslationModesOneAndZeroKeepNoDelta) {
    for (uint8_t mode : {0, 1, 3}) {
        TransformTrack t;
        t.translationDelta = Vector4{4, 4, 4, 0};
        t.setTranslationMode(translation(0, 0, 0), translation(500, 0, 0), mode);
        EXPECT_EQ(t.interpolateTranslation, mode == 1 ? 1 : 0);
        EXPECT_EQ(t.translationDelta, Vector4{});
    }
}

struct ModeCase {
    uint8_t rot, sca, skew;
    uint8_t expectRot, expectSca, expectSkew;
};

TEST(TransformTrack, RotationModeDecidesScaleAndSkew) {
    const ModeCase cases[] = {
        {1, 2, 2, 1, 0, 0}, {2, 2, 2, 1, 1, 1}, {2, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 1, 0},
        {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {3, 2, 2, 0, 0, 0},
    };
    const Matrix4x4 a = rotationZ(0.1f), b = rotationZ(3.0f);
    for (const ModeCase& c : cases) {
        TransformTrack t;
        t.setRotationMode(a, b, c.rot, c.sca, c.skew);
        EXPECT_EQ(t.interpolateRotation, c.expectRot) << int(c.rot) << int(c.sca) << int(c.skew);
        EXPECT_EQ(t.interpolateScale, c.expectSca) << int(c.rot) << int(c.sca) << int(c.skew);
        EXPECT_EQ(t.interpolateSkew, c.expectSkew) << int(c.rot) << int(c.sca) << int(c.skew);
    }
    TransformTrack t;
    t.setPerspectiveMode(2);
    EXPECT_EQ(t.interpolatePerspective, 0);
    t.setPerspectiveMode(1);
    EXPECT_EQ(t.interpolatePerspective, 1);
}

TransformTrack decomposedTrack(const Matrix4x4& a, const Matrix4x4& b, uint8_t decompose = 1) {
    TransformTrack t;
    t.setTranslationMode(a, b, 1);
    t.setRotationMode(a, b, 2, 2, 2);
    t.setPerspectiveMode(1);
    t.pushDecomposition(a, decompose);
    t.pushDecomposition(b, decompose);
    return t;
}

TEST(TransformTrack, WeightsZeroAndOneGiveThePreviousAndCurrentMatrix) {
    Matrix4x4 a = rotationZ(0.3f, 1, 2, 3);
    for (int c = 0; c < 3; c++) {
        a[0][c] *= 2.0f;
    }
    const Matrix4x4 b = rotationZ(0.9f, 4, 5, 6);
    const TransformTrack t = decomposedTrack(a, b);
    ASSERT_TRUE(t.currentDecomposition().valid);
    ASSERT_TRUE(t.previousDecomposition().valid);
    EXPECT_LT(maxDifference(t.interpolate(1.0f, a, b), b), 1e-5f);
    EXPECT_LT(maxDifference(t.interpolate(0.0f, a, b), a), 1e-5f);
    // Halfway: the rotation at 0.6 radians, the translation in the middle, the x scale 1.5.
    const Matrix4x4 half = t.interpolate(0.5f, a, b);
    Matrix4x4 expected = rotationZ(0.6f, 2.5f, 3.5f, 4.5f);
    for (int c = 0; c < 3; c++) {
        expected[0][c] *= 1.5f;
    }
    EXPECT_LT(maxDifference(half, expected), 1e-5f);
}

TEST(TransformTrack, DisabledComponentsStayCurrent) {
    const Matrix4x4 a = rotationZ(0.0f, 0, 0, 0), b = rotationZ(1.0f, 10, 0, 0);
    TransformTrack t = decomposedTrack(a, b);
    t.interpolateRotation = 0;
    const Matrix4x4 m = t.interpolate(0.0f, a, b);
    EXPECT_LT(maxDifference(m, rotationZ(1.0f, 0, 0, 0)), 1e-5f);
}

TEST(TransformTrack, WithoutDecompositionBasisAxesBlendLinearly) {
    const Matrix4x4 a = rotationZ(0.0f), b = rotationZ(float(M_PI) / 2.0f);
    const TransformTrack t = decomposedTrack(a, b, 0);
    EXPECT_FALSE(t.currentDecomposition().valid);
    const Matrix4x4 m = t.interpolate(0.5f, a, b);
    EXPECT_FLOAT_EQ(m[0][0], 0.5f * (1.0f + b[0][0]));
    EXPECT_FLOAT_EQ(m[0][1], 0.5f);

    // A matrix that cannot be decomposed ([3][3] of 0) takes the same road.
    Matrix4x4 c = b;
    c[3][3] = 0.0f;
    const TransformTrack u = decomposedTrack(a, c, 1);
    EXPECT_FALSE(u.currentDecomposition().valid);
    const Matrix4x4 n = u.interpolate(0.5f, a, c);
    EXPECT_FLOAT_EQ(n[0][1], 0.5f);
    EXPECT_FLOAT_EQ(n[3][3], 0.5f);
}

TEST(TransformTrack, ReflectionTakesTheNearestHalfTurn) {
    Matrix4x4 mirrored = Matrix4x4::identity();
    mirrored[0][0] = -1.0f;
    const Matrix4x4 plain = Matrix4x4::identity();
    const TransformTrack t = decomposedTrack(mirrored, plain);
    ASSERT_NE(t.previousDecomposition().flipped, t.currentDecomposition().flipped);
    // Only the x axis shrinks and grows back; no turn about any axis.
    const Matrix4x4 half = t.interpolate(0.5f, mirrored, plain);
    Matrix4x4 expected = Matrix4x4::identity();
    expected[0][0] = 0.0f;
    EXPECT_LT(maxDifference(half, expected), 1e-6f);
    EXPECT_LT(maxDifference(t.interpolate(0.0f, mirrored, plain), mirrored), 1e-6f);
    EXPECT_LT(maxDifference(t.interpolate(1.0f, mirrored, plain), plain), 1e-6f);
}

TEST(TransformTrack, QuaternionProductIsHamilton) {
    // i x j = k, j x i = -k.
    const Vector4 i{1, 0, 0, 0}, j{0, 1, 0, 0};
    EXPECT_EQ(quaternionProduct(i, j), (Vector4{0, 0, 1, 0}));
    EXPECT_EQ(quaternionProduct(j, i), (Vector4{0, 0, -1, 0}));
    EXPECT_EQ(quaternionProduct(i, i), (Vector4{0, 0, 0, -1}));
}

TEST(TransformTrack, PushAlternatesSlotsAndCopiesKeepThePartner) {
    TransformTrack t;
    t.pushDecomposition(translation(1, 0, 0), 1);
    EXPECT_EQ(t.currentSlot, 1);
    t.pushDecomposition(translation(2, 0, 0), 0);
    EXPECT_EQ(t.currentSlot, 0);
    EXPECT_FALSE(t.currentDecomposition().valid);
    EXPECT_TRUE(t.previousDecomposition().valid);
    EXPECT_EQ(t.decompose, 0);

    TransformTrack copy;
    copy.prevIndex = 7;
    copy.matched = 0;
    t.prevIndex = 3;
    t.matched = 1;
    t.translationDelta = Vector4{5, 0, 0, 0};
    copy.continueFrom(t);
    EXPECT_EQ(copy.prevIndex, 7u);
    EXPECT_EQ(copy.matched, 0);
    EXPECT_EQ(copy.translationDelta.x, 5.0f);
}

} // namespace
} // namespace Ilvo
