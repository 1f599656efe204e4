#include <gtest/gtest.h>

#include "hle/ilvo_subpixel_rect.h"

using Ilvo::SubpixelRect;

namespace {

TEST(IlvoSubpixelRect, NullRectangleIsNullAndEmptyAndMergesToTheOther) {
    SubpixelRect null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_EQ(null, SubpixelRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN));

    const SubpixelRect r(4, 8, 40, 80);
    null.merge(r);
    EXPECT_EQ(null, r);

    SubpixelRect out(1, 2, 3, 4);
    SubpixelRect::resetTo(out);
    EXPECT_TRUE(out.isNull());
    out = r;
    out.reset();
    EXPECT_EQ(out, SubpixelRect());
}

TEST(IlvoSubpixelRect, ZeroWidthIsEmptyButNotNullAndContainsItsLine) {
    const SubpixelRect line(8, 0, 8, 40);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_FALSE(line.isNull());
    EXPECT_TRUE(line.containsPoint(8, 0));
    EXPECT_TRUE(line.containsPoint(8, 40));
    EXPECT_FALSE(line.containsPoint(9, 20));
    EXPECT_FALSE(SubpixelRect().containsPoint(0, 0));
}

TEST(IlvoSubpixelRect, MergeTakesTheBoundingBox) {
    SubpixelRect a(0, 10, 20, 30);
    a.merge(SubpixelRect(-5, 15, 10, 50));
    EXPECT_EQ(a, SubpixelRect(-5, 10, 20, 50));
}

TEST(IlvoSubpixelRect, IntersectionCases) {
    struct Case {
        SubpixelRect a, b, expected;
        bool null, empty;
    };
    const Case cases[] = {
        {{0, 0, 20, 20}, {10, 10, 30, 30}, {10, 10, 20, 20}, false, false}, // overlap
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, false, true},    // shared edge only
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}, true, true},   // disjoint: inverted
        {{0, 0, 10, 10}, SubpixelRect(), SubpixelRect(), true, true},       // null operand
        {SubpixelRect(), {0, 0, 10, 10}, SubpixelRect(), true, true},
    };
    for (const Case& c : cases) {
        const SubpixelRect r = c.a.intersection(c.b);
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(r.isNull(), c.null);
        EXPECT_EQ(r.isEmpty(), c.empty);
    }
}

TEST(IlvoSubpixelRect, ContainsComparesEdgesOnly) {
    const SubpixelRect outer(0, 0, 100, 100);
    EXPECT_TRUE(outer.contains(SubpixelRect(0, 0, 100, 100)));
    EXPECT_TRUE(outer.contains(SubpixelRect(10, 10, 20, 20)));
    EXPECT_FALSE(outer.contains(SubpixelRect(-1, 10, 20, 20)));
    EXPECT_FALSE(outer.contains(SubpixelRect(10, 10, 20, 101)));
}

TEST(IlvoSubpixelRect, EdgeRoundingFloorsAndCeils) {
    EXPECT_EQ(SubpixelRect(-1, 0, 0, 0).left(false), -1);
    EXPECT_EQ(SubpixelRect(1, 0, 0, 0).left(true), 1);
    EXPECT_EQ(SubpixelRect(1, 0, 0, 0).left(false), 0);
    EXPECT_EQ(SubpixelRect(0, 5, 0, 0).top(true), 2);
    EXPECT_EQ(SubpixelRect(0, 0, 0, -5).bottom(false), -2);
    EXPECT_EQ(SubpixelRect(1, 0, 9, 4).width(true, true), 2);
    EXPECT_EQ(SubpixelRect(1, 0, 9, 4).width(false, false), 2);
    EXPECT_EQ(SubpixelRect(0, 1, 0, 6).height(false, true), 2);
    // The null rectangle's edges must not overflow.
    EXPECT_EQ(SubpixelRect().left(true), INT32_MAX / 4 + 1);
}

TEST(IlvoSubpixelRect, ScaleRectRoundsOutward) {
    EXPECT_EQ(Ilvo::scaleRect(SubpixelRect(1, 1, 5, 5), 2.0f, 2.0f), SubpixelRect(0, 0, 16, 16));
    EXPECT_EQ(Ilvo::scaleRect(SubpixelRect(4, 8, 12, 16), 1.5f, 0.5f), SubpixelRect(4, 4, 20, 8));
    EXPECT_EQ(Ilvo::scaleRect(SubpixelRect(-7, 0, 0, 0), 1.0f, 1.0f).ulx, -8);
}

TEST(IlvoSubpixelRect, MergeClampedXCases) {
    struct Case {
        SubpixelRect start, other, expected;
    };
    const SubpixelRect null;
    const Case cases[] = {
        {null, {-40, 0, 100, 8}, {0, 0, 100, 8}},            // left edge clamped
        {null, {40, 0, 5000, 8}, {40, 0, 1280, 8}},          // right edge clamped
        {{0, 0, 4, 4}, {-80, 2, -40, 6}, {0, 0, 4, 4}},      // wholly left: unchanged
        {null, {-80, 2, -40, 6}, {-80, 2, -40, 6}},          // ...but a null one takes it
        {null, {2000, 2, 3000, 6}, {2000, 2, 3000, 6}},      // wholly right
        {{100, 100, 200, 200}, {10, 0, 20, 8}, {10, 0, 200, 200}},
    };
    for (const Case& c : cases) {
        SubpixelRect r = c.start;
        Ilvo::mergeClampedX(r, c.other, 1280);
        EXPECT_EQ(r, c.expected);
    }
}

} // namespace
