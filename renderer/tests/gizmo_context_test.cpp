#include "tools/ilvo_gizmo_context.h"

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace Ilvo {
namespace {

// A primitive whose every vertex lies at `distance` along x from the origin;
// the first extra word tags it.
void add(GizmoContext& context, uint32_t type, float distance, uint32_t tag) {
    GizmoVertex v[3];
    for (GizmoVertex& vertex : v) {
        vertex.x = distance;
        vertex.extra[0] = tag;
    }
    context.addPrimitive(type, v, true);
}

TEST(GizmoContext, ConstructionSetsTheDocumentedStart) {
    GizmoContext c;
    EXPECT_EQ(c.colorStack.count, 1u);
    EXPECT_EQ(c.colorStack[0], 0xFFFFFFFFu);
    EXPECT_EQ(c.idStack[0], 0x811C9DC5u);
    EXPECT_EQ(c.layerIds.count, 1u);
    EXPECT_EQ(c.unsortedLists.count, 3u);
    EXPECT_EQ(c.sortedLists.count, 3u);
    EXPECT_EQ(c.textLists.count, 1u);
    EXPECT_EQ(c.gizmoSize, 64.0f);
    EXPECT_EQ(c.gizmoSecondSize, 5.0f);
    uint32_t bits;
    std::memcpy(&bits, &c.interactionDepth, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
    EXPECT_EQ(c.matrixStack[0].m[2][2], 1.0f);
    EXPECT_EQ(c.matrixStack[0].m[2][1], 0.0f);
}

TEST(GizmoContext, AnEmptyFrameGivesNoListsAndAllocatesNothing) {
    GizmoContext c;
    c.viewDirection[2] = 1.0f;
    c.reset();
    c.endFrame();
    const uint64_t before = gizmoAllocationCount();
    for (int i = 0; i < 3; ++i) {
        c.reset();
        c.endFrame();
    }
    EXPECT_EQ(gizmoAllocationCount(), before);
    EXPECT_EQ(c.drawLists.count, 0u);
    EXPECT_EQ(c.textDrawLists.count, 0u);
    EXPECT_TRUE(c.endFrameDone);
    EXPECT_TRUE(c.sortDone);
    EXPECT_EQ(c.primitiveType, GizmoPrimitive::None);
}

struct SortCase {
    const char* name;
    // Triangles first (type 0), then lines (type 1), each at a distance.
    std::vector<std::pair<uint32_t, float>> primitives;
    // Expected draw lists: type, vertex count, tag of the first vertex.
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> lists;
};

TEST(GizmoContext, SortedPrimitivesMergeFarthestFirst) {
    const SortCase cases[] = {
        {"10 5 1", {{0, 10.0f}, {0, 1.0f}, {1, 5.0f}}, {{0, 3, 0}, {1, 2, 2}, {0, 3, 1}}},
        {"10 9 5", {{0, 10.0f}, {0, 9.0f}, {1, 5.0f}}, {{0, 6, 0}, {1, 2, 2}}},
        {"points between", {{2, 3.0f}, {0, 2.0f}, {0, 4.0f}}, {{0, 3, 2}, {2, 1, 0}, {0, 3, 1}}},
    };
    for (const SortCase& test : cases) {
        SCOPED_TRACE(test.name);
        GizmoContext c;
        c.reset();
        for (uint32_t i = 0; i < test.primitives.size(); ++i) {
            add(c, test.primitives[i].first, test.primitives[i].second, i);
        }
        c.endFrame();
        ASSERT_EQ(c.drawLists.count, test.lists.size());
        for (uint32_t i = 0; i < c.drawLists.count; ++i) {
            EXPECT_EQ(c.drawLists[i].primitiveType, std::get<0>(test.lists[i]));
            EXPECT_EQ(c.drawLists[i].vertexCount, std::get<1>(test.lists[i]));
            EXPECT_EQ(c.drawLists[i].vertices[0].extra[0], std::get<2>(test.lists[i]));
        }
    }
}

TEST(GizmoContext, UnsortedListsComeFirstOnePerLayerAndType) {
    GizmoContext c;
    c.reset();
    GizmoVertex v[3];
    c.addPrimitive(1, v, false);
    c.addPrimitive(1, v, false);
    c.pushLayerId(7);
    c.addPrimitive(0, v, false);
    add(c, 2, 1.0f, 9);
    c.endFrame();
    ASSERT_EQ(c.drawLists.count, 3u);
    EXPECT_EQ(c.drawLists[0].layerId, 0u);
    EXPECT_EQ(c.drawLists[0].primitiveType, 1u);
    EXPECT_EQ(c.drawLists[0].vertexCount, 4u);
    EXPECT_EQ(c.drawLists[1].layerId, 7u);
    EXPECT_EQ(c.drawLists[1].primitiveType, 0u);
    EXPECT_EQ(c.drawLists[2].layerId, 7u);
    EXPECT_EQ(c.drawLists[2].primitiveType, 2u);
}

TEST(GizmoContext, PushingAKnownLayerCreatesNoLists) {
    GizmoContext c;
    c.pushLayerId(5);
    c.pushLayerId(0);
    EXPECT_EQ(c.currentLayer, 0u);
    c.pushLayerId(5);
    EXPECT_EQ(c.currentLayer, 1u);
    EXPECT_EQ(c.layerIds.count, 2u);
    EXPECT_EQ(c.sortedLists.count, 6u);
    EXPECT_EQ(c.textLists.count, 2u);
    EXPECT_EQ(c.layerIdStack.count, 4u);
}

TEST(GizmoContext, KeySlotsActOnTheirDownEdgeOnly) {
    GizmoContext c;
    c.gizmoMode = 2;
    c.interactionIdA = 5;
    c.keyDown[4] = true;
    c.reset();
    EXPECT_EQ(c.gizmoMode, 0u);
    EXPECT_EQ(c.interactionIdA, 0u);
    // Held: no further edge.
    c.gizmoMode = 1;
    c.interactionIdA = 6;
    c.reset();
    EXPECT_EQ(c.gizmoMode, 1u);
    EXPECT_EQ(c.interactionIdA, 6u);
    // Slots 4 and 2 together: only 4 counts.
    c.keyDown[4] = false;
    c.reset();
    c.keyDown[4] = true;
    c.keyDown[2] = true;
    c.reset();
    EXPECT_EQ(c.gizmoMode, 0u);
    // Slot 3 alone picks mode 2; slot 1 toggles the flag on each press.
    c.keyDown[4] = c.keyDown[2] = false;
    c.reset();
    c.keyDown[3] = true;
    c.keyDown[1] = true;
    c.interactionIdB = 3;
    c.reset();
    EXPECT_EQ(c.gizmoMode, 2u);
    EXPECT_TRUE(c.gizmoFlag);
    EXPECT_EQ(c.interactionIdB, 0u);
    c.reset();
    EXPECT_TRUE(c.gizmoFlag);
    c.keyDown[1] = false;
    c.reset();
    c.keyDown[1] = true;
    c.reset();
    EXPECT_FALSE(c.gizmoFlag);
    // Slot 0 changes nothing.
    c.keyDown[0] = true;
    c.interactionIdA = 4;
    c.reset();
    EXPECT_EQ(c.interactionIdA, 4u);
}

TEST(GizmoContext, InfinitePlanesAndPlaneZeroAreLeftOut) {
    GizmoContext c;
    c.reset();
    EXPECT_EQ(c.activePlaneCount, 0u);
    for (int p = 0; p < 6; ++p) {
        c.cullPlanes[p] = {{float(p), 0.0f, 0.0f, 1.0f}};
    }
    c.cullPlanes[2].v[3] = -INFINITY;
    c.cullPlanes[4].v[3] = INFINITY;
    c.reset();
    ASSERT_EQ(c.activePlaneCount, 4u);
    EXPECT_EQ(c.activePlanes[0].v[0], 0.0f);
    EXPECT_EQ(c.activePlanes[1].v[0], 1.0f);
    EXPECT_EQ(c.activePlanes[2].v[0], 3.0f);
    EXPECT_EQ(c.activePlanes[3].v[0], 5.0f);
    c.skipPlane0 = true;
    c.reset();
    ASSERT_EQ(c.activePlaneCount, 3u);
    EXPECT_EQ(c.activePlanes[0].v[0], 1.0f);
}

TEST(GizmoContext, TheViewDirectionIsNormalisedAndZeroGivesNaN) {
    GizmoContext c;
    c.viewDirection[0] = 3.0f;
    c.viewDirection[1] = 4.0f;
    c.reset();
    EXPECT_EQ(c.viewDirection[0], 0.6f);
    EXPECT_EQ(c.viewDirection[1], 0.8f);
    GizmoContext zero;
    zero.reset();
    EXPECT_TRUE(std::isnan(zero.viewDirection[0]));
}

TEST(GizmoContext, TheDefaultContextIsAlwaysTheSame) { EXPECT_EQ(&GizmoContext::current(), &GizmoContext::current()); }

} // namespace
} // namespace Ilvo
