// Triangles (cull, winding, tracked areas), lines, vertex changes, the depth
// branches and the vertex depth test.

#include <gtest/gtest.h>

#include "hle/ilvo_gbi.h"
#include "rsp_test_support.h"

using ilvo_test::RSPBench;

namespace {

constexpr uint32_t CullFront = 0x1000;
constexpr uint32_t CullBack = 0x2000;

// Slots 0-2 on screen at (160, 120), (320, 120), (160, 0); the scissor and the
// colour image cover 320 x 240.
struct TriangleBench : RSPBench {
    TriangleBench() {
        identityScene();
        rsp->setColorImage(0, 2, 320, 0x4000);
        state->rdp.currentScissor() = Ilvo::SubpixelRect(0, 0, 1280, 960);
        putVertex(0x2000, 0, 0, 0, 0, 0, 0x11223344);
        putVertex(0x2010, 1, 0, 0);
        putVertex(0x2020, 0, 1, 0);
        rsp->setVertex(0x2000, 3, 0);
    }

    std::vector<uint32_t> faces() const { return state->workload.drawData.faceIndices; }
    Ilvo::FramebufferPair& pair() { return currentPair(); }
};

TEST(RSPPrimitives, CullBitsChooseWindingOrNothing) {
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> faces;
    } cases[] = {{0, {0, 1, 2}}, {CullBack, {0, 1, 2}}, {CullFront, {2, 1, 0}}, {CullFront | CullBack, {}}};
    for (const Case& c : cases) {
        TriangleBench b;
        b.rsp->setGeometryMode(c.mode);
        b.rsp->drawTri(0, 1, 2);
        EXPECT_EQ(b.faces(), c.faces) << std::hex << c.mode;
        EXPECT_EQ(b.state->drawCall.triangleCount, c.faces.size() / 3);
        if (!c.faces.empty()) {
            EXPECT_TRUE(b.rsp->slotUsed(0));
            EXPECT_TRUE(b.rsp->slotUsed(2));
            EXPECT_FALSE(b.rsp->slotUsed(3));
        }
    }
}

TEST(RSPPrimitives, BackFacesAddNoAreaWhenCulling) {
    const Ilvo::SubpixelRect front(640, 0, 1280, 480);
    struct Case {
        uint32_t mode;
        uint32_t a, b, c;
        bool grows;
    } cases[] = {{CullBack, 0, 1, 2, true}, {CullBack, 0, 2, 1, false}, {0, 0, 2, 1, true}};
    for (const Case& c : cases) {
        TriangleBench b;
        b.rsp->setGeometryMode(c.mode);
        b.rsp->drawTri(c.a, c.b, c.c);
        EXPECT_EQ(b.faces().size(), 3u);
        if (c.grows) {
            EXPECT_EQ(b.pair().drawColorRect, front);
        } else {
            EXPECT_TRUE(b.pair().drawColorRect.isNull());
        }
        EXPECT_TRUE(b.pair().drawDepthRect.isNull());
    }
}

TEST(RSPPrimitives, TheDepthAreaGrowsOnlyWithDepthUpdate) {
    TriangleBench b;
    b.rsp->setOtherModeL(1, 5, 0x20);
    b.rsp->drawTri(0, 1, 2);
    EXPECT_EQ(b.pair().drawDepthRect, Ilvo::SubpixelRect(640, 0, 1280, 480));
    EXPECT_EQ(b.pair().scissorRect, Ilvo::SubpixelRect(0, 0, 1280, 960));
}

TEST(RSPPrimitives, TrianglesOutsideTheClipRatioRectangleAddNoArea) {
    TriangleBench b;
    b.state->rdp.currentScissor() = Ilvo::SubpixelRect(-4000, -4000, 4000, 4000);
    // Slots 3-5 right of the viewport (x from 400 to 480 pixels).
    b.putVertex(0x2100, 2, 0, 0);
    b.putVertex(0x2110, 2, 1, 0);
    b.putVertex(0x2120, 3, 0, 0);
    b.rsp->setVertex(0x2100, 3, 3);
    b.rsp->drawTri(3, 4, 5);
    b.rsp->drawTri(3, 5, 4);
    EXPECT_TRUE(b.pair().drawColorRect.isNull());
    // Twice the extent: x up to 2 x 160 + 160 = 480 pixels.
    b.rsp->setClipRatios(2);
    b.rsp->setVertex(0x2100, 3, 3);
    b.rsp->drawTri(3, 4, 5);
    b.rsp->drawTri(3, 5, 4);
    EXPECT_FALSE(b.pair().drawColorRect.isNull());
    EXPECT_EQ(b.pair().drawColorRect.lrx, 1920);
}

TEST(RSPPrimitives, ATriangleWithAVertexBehindTheEyeMayTouchTheWholeViewport) {
    // w = -z: two vertices 2 in front of the eye at (80, 180) and (240, 180),
    // one 1 behind it, which projects mirrored to (160, 0). The visible part
    // runs from row 180 down past the bottom, whatever the mirrored box says;
    // its facing cannot be told from the mirrored positions either.
    struct Case {
        uint32_t mode;
        uint32_t a, b, c;
        Ilvo::SubpixelRect scissor;
        Ilvo::SubpixelRect area;
    } cases[] = {
        {0, 0, 1, 2, {0, 0, 1280, 960}, {0, 0, 1280, 960}},
        {CullBack, 0, 1, 2, {0, 0, 1280, 960}, {0, 0, 1280, 960}},
        {CullBack, 0, 2, 1, {0, 0, 1280, 960}, {0, 0, 1280, 960}},
        // The scissor and the viewport bound it.
        {0, 0, 1, 2, {40, 800, 2000, 2000}, {40, 800, 1280, 960}},
    };
    for (const Case& c : cases) {
        RSPBench b;
        b.identityScene();
        const float perspective[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1}, {0, 0, 0, 0}};
        b.putFixedMatrix(0x1100, perspective);
        b.rsp->loadMatrix(0x1100, RSPBench::LoadProjection);
        b.rsp->setColorImage(0, 2, 320, 0x4000);
        b.state->rdp.currentScissor() = c.scissor;
        b.putVertex(0x2000, -1, -1, -2);
        b.putVertex(0x2010, 1, -1, -2);
        b.putVertex(0x2020, 0, -1, 1);
        b.rsp->setVertex(0x2000, 3, 0);
        ASSERT_EQ(b.data().posScreen[2].v[1], 0.0f);
        b.rsp->setOtherModeL(1, 5, 0x20);
        b.rsp->setGeometryMode(c.mode);
        b.rsp->drawTri(c.a, c.b, c.c);
        EXPECT_EQ(b.currentPair().drawColorRect, c.area) << std::hex << c.mode << " " << c.b;
        EXPECT_EQ(b.currentPair().drawDepthRect, c.area);
    }
}

TEST(RSPPrimitives, ModifyVertexCopiesAVertexATriangleUses) {
    TriangleBench b;
    b.rsp->modifyVertex(0, 0x18, 0x00A00078);
    auto& d = b.data();
    EXPECT_EQ(Ilvo::RSP::vertexCount(d), 3u);
    EXPECT_EQ(d.posScreen[0].v[0], 40.0f);
    EXPECT_EQ(d.posScreen[0].v[1], 30.0f);
    // Two words per change: the index word, then the value.
    ASSERT_EQ(d.modifyPos.size(), 2u);
    EXPECT_EQ(d.modifyPos[0], 0u);
    EXPECT_EQ(d.modifyPos[1], 0x00A00078u);

    b.rsp->drawTri(0, 1, 2);
    b.rsp->modifyVertex(0, 0x18, 0x00140028);
    ASSERT_EQ(Ilvo::RSP::vertexCount(d), 4u);
    EXPECT_EQ(b.rsp->vertexIndex[0], 3u);
    EXPECT_FALSE(b.rsp->slotUsed(0));
    EXPECT_EQ(d.posScreen[0].v[0], 40.0f);
    EXPECT_EQ(d.posScreen[3].v[0], 5.0f);
    EXPECT_EQ(d.posScreen[3].v[1], 10.0f);
    EXPECT_EQ(d.modifyPos[2], 6u);
    EXPECT_EQ(d.modifyPos[3], 0x00140028u);
    // The copy carries the original colour.
    EXPECT_EQ(d.normColor[12], 0x11);

    // Slot 1 is used too: its change goes to a fresh copy.
    b.rsp->modifyVertex(1, 0x10, 0xFF0000FF);
    const uint32_t k = b.rsp->vertexIndex[1];
    ASSERT_EQ(k, 4u);
    EXPECT_EQ(std::vector<uint8_t>(d.normColor.begin() + 4 * k, d.normColor.begin() + 4 * k + 4),
              (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(d.normColor[4], 0xFF);
    EXPECT_EQ(d.normColor[5], 0xFF);
    EXPECT_EQ(d.lightCounts[k], 0);
    EXPECT_EQ(d.fogIndices[k], 0);
    // 1.5 of the console's 1024 depth units.
    b.rsp->modifyVertex(1, 0x1C, 0x00018000);
    EXPECT_EQ(Ilvo::RSP::vertexCount(d), 5u);
    EXPECT_EQ(d.posScreen[k].v[2], 0.00146484375f);
    EXPECT_EQ(d.modifyPos[d.modifyPos.size() - 2], 2 * k + 1);
    EXPECT_EQ(d.modifyPos.back(), 0x00018000u);
    b.rsp->modifyVertex(1, 0x14, 0x0040FFE0);
    EXPECT_EQ(d.tc[2 * k], 2.0f);
    EXPECT_EQ(d.tc[2 * k + 1], -1.0f);
    // Slots beyond the buffer and unknown fields change nothing.
    const size_t before = d.modifyPos.size();
    b.rsp->modifyVertex(256, 0x18, 1);
    b.rsp->modifyVertex(1, 0x20, 1);
    EXPECT_EQ(d.modifyPos.size(), before);
}

// Whether the depth branch on the slot with the value takes the branch to 0x900.
bool branchesZ(RSPBench& b, uint32_t slot, uint32_t z) {
    Ilvo::GBIInstruction* start = reinterpret_cast<Ilvo::GBIInstruction*>(b.rdram + 0x800);
    Ilvo::GBIInstruction* cursor = start;
    b.rsp->branchZ(0x900, slot, z, &cursor);
    return cursor == reinterpret_cast<Ilvo::GBIInstruction*>(b.rdram + 0x900) - 1;
}

TEST(RSPPrimitives, BranchZFollowsTheDepthThreshold) {
    RSPBench b;
    b.identityScene();
    // Screen z = 0.5 for a vertex at z 0.
    b.putViewport(0x1080, 640, 480, 0, 640, 480, 512);
    b.rsp->setViewport(0x1080);
    b.putVertex(0x2000, 0, 0, 0);
    b.rsp->setVertex(0x2000, 1, 5);
    ASSERT_EQ(b.data().posScreen[0].v[2], 0.5f);
    Ilvo::GBIInstruction* start = reinterpret_cast<Ilvo::GBIInstruction*>(b.rdram + 0x800);
    Ilvo::GBIInstruction* target = reinterpret_cast<Ilvo::GBIInstruction*>(b.rdram + 0x900) - 1;
    struct Case {
        uint32_t z;
        bool taken;
    } cases[] = {{0x02000000, false}, {0x01000000, false}, {0x02000100, true}, {0xFFFFFFFF, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(branchesZ(b, 5, c.z), c.taken) << std::hex << c.z;
    }
    Ilvo::GBIInstruction* cursor = start;
    b.rsp->setForceBranch(true);
    b.rsp->branchZ(0x900, 5, 0, &cursor);
    EXPECT_EQ(cursor, target);
    // A slot of the 11-bit field beyond the buffer never branches by depth.
    b.rsp->setForceBranch(false);
    cursor = start;
    b.rsp->branchZ(0x900, 0x7FF, 0xFFFFFFFF, &cursor);
    EXPECT_EQ(cursor, start);
    b.rsp->branchW(0x900, 5, 2, &cursor);
    EXPECT_EQ(cursor, target);
}

TEST(RSPPrimitives, TheDepthBranchComparesWithAModifiedDepthInTheSameUnits) {
    TriangleBench b;
    // Screen depth 100.0 of 1024.
    b.rsp->modifyVertex(2, 0x1C, 0x00640000);
    EXPECT_EQ(b.data().posScreen[b.rsp->vertexIndex[2]].v[2], 100.0f / 1024.0f);
    EXPECT_TRUE(branchesZ(b, 2, 0x012C0000));
    EXPECT_TRUE(branchesZ(b, 2, 0x00640001));
    EXPECT_FALSE(branchesZ(b, 2, 0x00640000));
    EXPECT_FALSE(branchesZ(b, 2, 0x00010000));
}

// The calls of a triangle, a vertex depth test of the slot and a triangle.
std::vector<Ilvo::DrawCall> callsAroundADepthTest(TriangleBench& b, uint32_t slot) {
    b.rsp->drawTri(0, 1, 2);
    b.rsp->vertexZTest(slot);
    b.rsp->drawTri(0, 1, 2);
    b.state->submitDrawCall();
    return ilvo_test::submittedCalls(*b.state);
}

TEST(RSPPrimitives, SlotsNotLoadedSinceTheResetHaveNoVertex) {
    // Slots 0-2 are loaded; 50 never was, and after a reset none is.
    TriangleBench b;
    auto& d = b.data();
    const Ilvo::Float4 before = d.posScreen[0];
    b.rsp->modifyVertex(50, 0x18, 0x04B00320);
    b.rsp->modifyVertex(50, 0x1C, 0x00640000);
    b.rsp->modifyVertex(60, 0x10, 0xFF0000FF);
    EXPECT_TRUE(d.modifyPos.empty());
    EXPECT_EQ(Ilvo::RSP::vertexCount(d), 3u);
    EXPECT_EQ(d.posScreen[0].v[0], before.v[0]);
    EXPECT_EQ(d.posScreen[0].v[1], before.v[1]);
    EXPECT_EQ(d.normColor[0], 0x11);
    EXPECT_FALSE(branchesZ(b, 50, 0xFFFFFFFF));
    Ilvo::GBIInstruction* start = reinterpret_cast<Ilvo::GBIInstruction*>(b.rdram + 0x800);
    Ilvo::GBIInstruction* cursor = start;
    b.rsp->branchW(0x900, 50, 0xFFFFFFFF, &cursor);
    EXPECT_EQ(cursor, start);
    // A depth test of no vertex neither splits the calls nor culls: the
    // triangles after it share the first one's call.
    const auto calls = callsAroundADepthTest(b, 50);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].triangleCount, 2u);
    EXPECT_EQ(calls[0].vertexTestMode, 0);

    b.rsp->reset();
    EXPECT_FALSE(b.rsp->slotLoaded(0));
    b.rsp->modifyVertex(0, 0x18, 0x04B00320);
    EXPECT_TRUE(d.modifyPos.empty());
    EXPECT_EQ(d.posScreen[0].v[0], before.v[0]);
}

TEST(RSPPrimitives, VertexZTestSplitsTheCalls) {
    TriangleBench b;
    const auto calls = callsAroundADepthTest(b, 1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].triangleCount, 1u);
    EXPECT_EQ(calls[0].vertexTestMode, 0);
    EXPECT_EQ(calls[1].triangleCount, 1u);
    EXPECT_EQ(calls[1].vertexTestMode, 1);
    EXPECT_EQ(calls[1].testVertexIndex, 1u);
    EXPECT_EQ(calls[2].triangleCount, 1u);
    EXPECT_EQ(calls[2].vertexTestMode, 0);
    const std::vector<uint32_t> f = b.faces();
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(std::vector<uint32_t>(f.begin() + 3, f.begin() + 6), (std::vector<uint32_t>{1, 1, 1}));
}

TEST(RSPPrimitives, ALineOnOnePointBuildsAVerticalSegment) {
    TriangleBench b;
    b.rsp->drawLine(0, 0, 1.0f);
    auto& d = b.data();
    ASSERT_EQ(Ilvo::RSP::vertexCount(d), 7u);
    for (uint32_t k = 3; k < 7; k++) {
        EXPECT_EQ(d.posScreen[k].v[0], 160.0f);
    }
    EXPECT_EQ(d.posScreen[3].v[1], 121.0f);
    EXPECT_EQ(d.posScreen[4].v[1], 119.0f);
    EXPECT_EQ(b.faces().size(), 6u);
    EXPECT_EQ(d.modifyPos.size(), 8u);
    EXPECT_EQ(d.modifyPos[0], 2u * 3u);
    EXPECT_EQ(d.modifyPos[1], (640u << 16) | 484u);
    EXPECT_TRUE(b.rsp->slotUsed(0));
    // Slots beyond the buffer draw nothing.
    b.rsp->drawLine(0, 300, 1.0f);
    EXPECT_EQ(b.faces().size(), 6u);
}

TEST(RSPPrimitives, CullFrontLinesExchangeFirstAndThird) {
    TriangleBench plain, culled;
    culled.rsp->setGeometryMode(CullFront);
    plain.rsp->drawLine(0, 1, 2.0f);
    culled.rsp->drawLine(0, 1, 2.0f);
    const auto p = plain.faces();
    const auto c = culled.faces();
    ASSERT_EQ(p.size(), 6u);
    ASSERT_EQ(c.size(), 6u);
    for (int t = 0; t < 2; t++) {
        EXPECT_EQ(c[3 * t], p[3 * t + 2]);
        EXPECT_EQ(c[3 * t + 1], p[3 * t + 1]);
        EXPECT_EQ(c[3 * t + 2], p[3 * t]);
    }
}

TEST(RSPPrimitives, StaleSlotsDrawNothing) {
    RSPBench b;
    b.identityScene();
    // No vertex loaded yet: slot 0 names a vertex the workload lacks.
    b.rsp->drawTri(0, 1, 2);
    b.rsp->vertexZTest(0);
    EXPECT_TRUE(b.data().faceIndices.empty());
    EXPECT_EQ(b.state->drawCall.triangleCount, 0u);
}

} // namespace
