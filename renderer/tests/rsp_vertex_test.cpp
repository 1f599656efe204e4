// The vertex pipeline: load bounds, lazily recorded transforms, lights, fog
// and look-at, texture coordinates, the screen transform, the colour table,
// velocities and float sources.

#include <gtest/gtest.h>

#include "rsp_test_support.h"

using ilvo_test::RSPBench;
using ilvo_test::floatBits;

namespace {

TEST(RSPVertices, LoadsThatDoNotFitTheSlotsAreIgnored) {
    RSPBench b;
    b.identityScene();
    b.putVertex(0x2000, 1, 2, 3);
    b.putVertex(0x2010, 4, 5, 6);
    b.rsp->setVertex(0x2000, 4, 254);
    b.rsp->setVertex(0x2000, 1, 256);
    EXPECT_EQ(Ilvo::RSP::vertexCount(b.data()), 0u);
    EXPECT_EQ(b.data().worldTransforms.size(), 1u);
    b.rsp->setVertex(0x2000, 2, 254);
    ASSERT_EQ(Ilvo::RSP::vertexCount(b.data()), 2u);
    EXPECT_EQ(b.rsp->vertexIndex[254], 0u);
    EXPECT_EQ(b.rsp->vertexIndex[255], 1u);
    EXPECT_EQ(b.data().pos, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Every per-vertex stream grows together.
    EXPECT_EQ(b.data().vel.size(), 6u);
    EXPECT_EQ(b.data().tc.size(), 4u);
    EXPECT_EQ(b.data().normColor.size(), 8u);
    EXPECT_EQ(b.data().posScreen.size(), 2u);
}

TEST(RSPVertices, TheWorldTransformIsRecordedOncePerChange) {
    RSPBench b;
    b.identityScene();
    b.putVertex(0x2000, 1, 2, 3);
    b.rsp->setVertex(0x2000, 1, 0);
    b.rsp->setVertex(0x2000, 1, 1);
    // The workload's default entry plus one.
    EXPECT_EQ(b.data().worldTransforms.size(), 2u);
    EXPECT_EQ(b.data().worldIndices, (std::vector<uint16_t>{1, 1}));
    b.rsp->loadMatrix(0x1000, RSPBench::LoadModelview);
    b.rsp->setVertex(0x2000, 1, 2);
    EXPECT_EQ(b.data().worldTransforms.size(), 3u);
    EXPECT_EQ(b.data().worldIndices.back(), 2);
    // After the default entry of world index 0.
    EXPECT_EQ(b.data().worldPhysicalAddresses, (std::vector<uint32_t>{0, 0x1000, 0x1000}));
    EXPECT_EQ(b.data().worldVertexStarts, (std::vector<uint32_t>{0, 0, 2}));
    // One projection, recorded at the first load.
    EXPECT_EQ(b.data().viewProjTransforms.size(), 2u);
    EXPECT_EQ(b.data().viewProjIndices, (std::vector<uint16_t>{1, 1, 1}));
    EXPECT_EQ(b.currentPair().projections.size(), 1u);
}

TEST(RSPVertices, TwoLightsRecordThreeLightRecordsOnce) {
    RSPBench b;
    b.identityScene();
    b.rsp->setGeometryMode(Ilvo::RSP::GeometryLighting);
    // Directional light: colour (255, 0, 51), direction (0, 127, 0).
    b.put8(0x300, 255);
    b.put8(0x302, 51);
    b.put8(0x304, 255);
    b.put8(0x309, 127);
    b.rsp->setLight(0, 0x300);
    b.rsp->setLight(1, 0x300);
    b.rsp->setLightColor(2, 0x10203000);
    b.rsp->setLightCount(2);
    b.putVertex(0x2000, 1, 2, 3);
    b.state->dirtyAttributes = 0;
    b.rsp->setVertex(0x2000, 1, 0);
    ASSERT_EQ(b.data().lights.size(), 3u);
    EXPECT_EQ(b.data().lightCounts.back(), 3);
    EXPECT_EQ(b.data().lightIndices.back(), 0);
    const Ilvo::RSPLight& l = b.data().lights[0];
    EXPECT_EQ(floatBits(l.col[0]), floatBits(1.0f));
    EXPECT_EQ(floatBits(l.col[2]), floatBits(51 / 255.0f));
    EXPECT_EQ(floatBits(l.colc[0]), floatBits(1.0f));
    EXPECT_EQ(floatBits(l.posDir[1]), floatBits(127.0f));
    EXPECT_EQ(floatBits(b.data().lights[2].col[0]), floatBits(0x10 / 255.0f));
    EXPECT_NE(b.state->dirtyAttributes & (uint64_t(1) << Ilvo::RSP::AttributeLights), 0u);
    b.rsp->setVertex(0x2000, 1, 1);
    EXPECT_EQ(b.data().lights.size(), 3u);
    EXPECT_EQ(b.data().lightCounts.back(), 3);
    b.rsp->clearGeometryMode(Ilvo::RSP::GeometryLighting);
    b.rsp->setVertex(0x2000, 1, 2);
    EXPECT_EQ(b.data().lightCounts.back(), 0);
}

TEST(RSPVertices, FogIndicesAreTheRecordPlusOne) {
    RSPBench b;
    b.identityScene();
    b.putVertex(0x2000, 1, 2, 3);
    b.rsp->setFog(0x0100, 0xFF00);
    b.rsp->setVertex(0x2000, 1, 0);
    EXPECT_EQ(b.data().fogIndices.back(), 0);
    EXPECT_TRUE(b.data().fogs.empty());
    b.rsp->setGeometryMode(Ilvo::RSP::GeometryFog);
    b.rsp->setVertex(0x2000, 1, 0);
    b.rsp->setVertex(0x2000, 1, 1);
    ASSERT_EQ(b.data().fogs.size(), 1u);
    EXPECT_EQ(b.data().fogs[0].mul, 256.0f);
    EXPECT_EQ(b.data().fogs[0].offset, -256.0f);
    EXPECT_EQ(b.data().fogIndices, (std::vector<uint16_t>{0, 1, 1}));
}

TEST(RSPVertices, TextureCoordinatesAreScaled) {
    struct Case {
        int16_t s;
        uint16_t scale;
        float expected;
    } cases[] = {{32, 0x8000, 0.5f}, {32, 0xFFFF, 0.99998474f}, {-64, 0x8000, -1.0f}, {32767, 0xFFFF, 0.0f}};
    for (const Case& c : cases) {
        RSPBench b;
        b.identityScene();
        b.putVertex(0x2000, 0, 0, 0, c.s, c.s);
        b.rsp->setTexture(0, 0, 1, c.scale, c.scale);
        b.rsp->setVertex(0x2000, 1, 0);
        // A naive reference: the integer product times 2^-21 in double precision.
        const float reference = static_cast<float>(static_cast<double>(int32_t(c.s) * int32_t(c.scale)) / 2097152.0);
        if (c.expected != 0.0f) {
            EXPECT_EQ(floatBits(reference), floatBits(c.expected));
        }
        EXPECT_EQ(floatBits(b.data().tc[0]), floatBits(reference)) << c.s << " " << c.scale;
        EXPECT_EQ(floatBits(b.data().tc[1]), floatBits(reference));
    }
}

TEST(RSPVertices, TextureGenerationStoresTheScalesAndTheLookAtWord) {
    RSPBench b;
    b.identityScene();
    b.putVertex(0x2000, 0, 0, 0, 32, 32);
    b.rsp->setTexture(0, 0, 1, 0x07C0, 0x07C0);
    b.rsp->setGeometryMode(Ilvo::RSP::GeometryLighting | Ilvo::RSP::GeometryTextureGen);
    b.rsp->setVertex(0x2000, 1, 0);
    EXPECT_EQ(b.data().tc, (std::vector<float>{1984.0f, 1984.0f}));
    EXPECT_EQ(b.data().lookAtIndices.back(), 1);
    EXPECT_EQ(b.data().lookAts.size(), 1u);
    b.rsp->setGeometryMode(Ilvo::RSP::GeometryTextureGenLinear);
    b.rsp->setVertex(0x2000, 1, 0);
    EXPECT_EQ(b.data().lookAtIndices.back(), 3);
    EXPECT_EQ(b.data().lookAts.size(), 1u);
}

TEST(RSPVertices, ScreenMappingPutsYDown) {
    RSPBench b;
    b.identityScene();
    b.putVertex(0x2000, 0, 0, 0);
    b.putVertex(0x2010, 0, 1, 0);
    b.putVertex(0x2020, 1, -1, 1);
    b.rsp->setVertex(0x2000, 3, 0);
    const auto& screen = b.data().posScreen;
    EXPECT_EQ(screen[0].v[0], 160.0f);
    EXPECT_EQ(screen[0].v[1], 120.0f);
    EXPECT_EQ(screen[1].v[1], 0.0f);
    EXPECT_EQ(screen[2].v[0], 320.0f);
    EXPECT_EQ(screen[2].v[1], 240.0f);
    EXPECT_EQ(floatBits(screen[2].v[2]), floatBits(1.0f * (511 / 1024.0f) + 511 / 1024.0f));
    EXPECT_EQ(b.data().posTransformed[2].v[3], 1.0f);
}

TEST(RSPVertices, TheClipTransformMatchesANaiveProduct) {
    RSPBench b;
    const float mv[4][4] = {{0.5f, 0.25f, 0, 0}, {0, 1.5f, 0.125f, 0}, {0.75f, 0, 2, 0}, {10, -20, 30, 1}};
    const float pr[4][4] = {{1.25f, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    b.putFixedMatrix(0x100, mv);
    b.putFixedMatrix(0x140, pr);
    b.putViewport(0x180, 640, 480, 511, 640, 480, 511);
    b.rsp->loadMatrix(0x140, RSPBench::LoadProjection);
    b.rsp->loadMatrix(0x100, RSPBench::LoadModelview);
    b.rsp->setViewport(0x180);
    b.putVertex(0x2000, 7, -3, -40);
    b.rsp->setVertex(0x2000, 1, 0);
    float mvp[4][4];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            mvp[r][c] = mv[r][0] * pr[0][c] + mv[r][1] * pr[1][c] + mv[r][2] * pr[2][c] + mv[r][3] * pr[3][c];
        }
    }
    float clip[4];
    for (int c = 0; c < 4; c++) {
        clip[c] = 7.0f * mvp[0][c] + -3.0f * mvp[1][c] + -40.0f * mvp[2][c] + mvp[3][c];
    }
    const Ilvo::Float4& t = b.data().posTransformed[0];
    EXPECT_EQ(floatBits(t.v[0]), floatBits(clip[0]));
    EXPECT_EQ(floatBits(t.v[1]), floatBits(clip[1]));
    EXPECT_EQ(floatBits(t.v[2]), floatBits(clip[2]));
    EXPECT_EQ(floatBits(t.v[3]), floatBits(clip[3]));
    const Ilvo::Float4& s = b.data().posScreen[0];
    EXPECT_EQ(floatBits(s.v[0]), floatBits(clip[0] / clip[3] * 160.0f + 160.0f));
    EXPECT_EQ(floatBits(s.v[1]), floatBits(-clip[1] / clip[3] * 120.0f + 120.0f));
    EXPECT_EQ(b.data().worldTransforms.back(), Ilvo::multiply(b.rsp->modelviewStack[0], Ilvo::Matrix4x4::identity()));
}

TEST(RSPVertices, TwelveByteVerticesTakeTheirColourFromTheTable) {
    RSPBench b;
    b.identityScene();
    b.put32(0x608, 0xAABBCCDD);
    b.rsp->setVertexColorTable(0x600);
    // Record at 0x2004: only 4-byte aligned.
    b.put16(0x2004, 5);
    b.put16(0x2006, 6);
    b.put16(0x2008, 7);
    b.put8(0x200B, 8);
    b.put16(0x200C, 64);
    b.rsp->setVertexColorIndexed(0x2004, 1, 0);
    ASSERT_EQ(Ilvo::RSP::vertexCount(b.data()), 1u);
    EXPECT_EQ(b.data().pos, (std::vector<float>{5, 6, 7}));
    // The console's bytes r, g, b, a of the word.
    EXPECT_EQ(b.data().normColor, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST(RSPVertices, TwentyFourByteVerticesCarryVelocity) {
    RSPBench b;
    b.identityScene();
    auto put24 = [&](uint32_t a, int16_t x, int16_t x2) {
        b.putVertex(a, x, 0, 0);
        b.put16(a + 16, static_cast<uint16_t>(x2));
    };
    put24(0x2000, 10, 10);
    put24(0x2018, 10, 4);
    b.rsp->setVertexWithVelocity(0x2000, 2, 0);
    EXPECT_EQ(b.data().vel, (std::vector<float>{0, 0, 0, 6, 0, 0}));
    EXPECT_EQ(b.data().tcVel.size(), 4u);
    EXPECT_EQ(Ilvo::RSP::vertexCount(b.data()), 2u);
}

TEST(RSPVertices, FloatSourcesReplacePositionsOnlyAtOrAfterTheirBase) {
    RSPBench b;
    b.identityScene();
    for (int i = 0; i < 6; i++) {
        b.putFloat(0x3000 + 4 * i, 0.5f + i);
    }
    b.putVertex(0x2010, 9, 9, 9);
    b.rsp->setVertexFloatSource(true, 0, 0x3000, 0x2000);
    // The vertex at 0x2010 is vertex 1 of the base: floats 3-5.
    b.rsp->setVertex(0x2010, 1, 0);
    EXPECT_EQ(b.data().pos, (std::vector<float>{3.5f, 4.5f, 5.5f}));
    EXPECT_EQ(b.data().posTransformed[0].v[0], 3.5f);
    // Before the base the source is not applied.
    b.rsp->setVertexFloatSource(true, 0, 0x3000, 0x2100);
    b.rsp->setVertex(0x2010, 1, 0);
    EXPECT_EQ(b.data().pos[3], 9.0f);
}

TEST(RSPVertices, AForcedMatrixRecordsTheModelBackOnce) {
    RSPBench b;
    const float pr[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float mvp[4][4] = {{4, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {2, 0, 0, 1}};
    b.putFixedMatrix(0x100, pr);
    b.putFixedMatrix(0x140, mvp);
    b.putViewport(0x180, 640, 480, 511, 640, 480, 511);
    b.rsp->loadMatrix(0x100, RSPBench::LoadProjection);
    b.rsp->setViewport(0x180);
    b.rsp->forceMatrix(0x140);
    b.putVertex(0x2000, 1, 0, 0);
    b.rsp->setVertex(0x2000, 1, 0);
    // mvp x inverse(projection): (2, 1, 1) scale, x translation 1.
    const Ilvo::Matrix4x4& world = b.data().worldTransforms.back();
    EXPECT_EQ(world[0][0], 2.0f);
    EXPECT_EQ(world[1][1], 1.0f);
    EXPECT_EQ(world[3][0], 1.0f);
    EXPECT_EQ(b.rsp->projectionInverseValid, 1);
    EXPECT_EQ(b.data().posTransformed[0].v[0], 6.0f);
}

} // namespace

namespace {

TEST(RSPVertices, PointLightsNeedTheModeTheMicrocodeAndAConstant) {
    struct Case {
        bool mode, microcode;
        uint8_t kc;
        bool point;
    } cases[] = {{true, true, 4, true}, {false, true, 4, false}, {true, false, 4, false}, {true, true, 0, false}};
    for (const Case& c : cases) {
        RSPBench b;
        b.identityScene();
        b.rsp->pointLighting = c.microcode;
        b.rsp->setGeometryMode(Ilvo::RSP::GeometryLighting | (c.mode ? Ilvo::RSP::GeometryPointLighting : 0));
        b.put8(0x303, c.kc);
        b.put8(0x307, 5);
        b.put16(0x308, static_cast<uint16_t>(-300));
        b.put16(0x30A, 200);
        b.put16(0x30C, 100);
        b.put8(0x30E, 6);
        b.rsp->setLight(0, 0x300);
        b.rsp->setLightCount(0);
        b.putVertex(0x2000, 0, 0, 0);
        b.rsp->setVertex(0x2000, 1, 0);
        ASSERT_EQ(b.data().lights.size(), 1u);
        const Ilvo::RSPLight& l = b.data().lights[0];
        if (c.point) {
            EXPECT_EQ(l.posDir[0], -300.0f);
            EXPECT_EQ(l.posDir[2], 100.0f);
            EXPECT_EQ(l.kc, 4u);
            EXPECT_EQ(l.kl, 5u);
            EXPECT_EQ(l.kq, 6u);
        } else {
            // Direction bytes 8-10 of the same record: 0xFE, 0xD4, 0x00 as s8.
            EXPECT_EQ(l.posDir[0], -2.0f);
            EXPECT_EQ(l.posDir[1], -44.0f);
            EXPECT_EQ(l.kc, 0u);
        }
    }
}

TEST(RSPVertices, ALightCountAboveSevenReadsOnlyTheEightSlots) {
    RSPBench b;
    b.identityScene();
    b.rsp->setGeometryMode(Ilvo::RSP::GeometryLighting);
    b.rsp->setLightCount(0x40);
    b.putVertex(0x2000, 0, 0, 0);
    b.rsp->setVertex(0x2000, 1, 0);
    EXPECT_EQ(b.data().lights.size(), 8u);
    EXPECT_EQ(b.data().lightCounts[0], 8);
}

TEST(RSPVertices, TheModelviewGroupIsRecordedWhenItChanges) {
    RSPBench b;
    b.identityScene();
    b.putVertex(0x2000, 0, 0, 0);
    b.rsp->matrixGroup(42, 1, 0, 1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0, 0, 0);
    b.rsp->setVertex(0x2000, 1, 0);
    b.rsp->setVertex(0x2000, 1, 0);
    const Ilvo::DrawData& d = b.data();
    ASSERT_EQ(d.transformGroups.size(), 2u);
    EXPECT_EQ(d.transformGroups[1].groupId, 42u);
    EXPECT_EQ(d.worldTransformGroups.back(), 1u);
    b.rsp->popMatrixGroup(1, false);
    b.rsp->setVertex(0x2000, 1, 0);
    EXPECT_EQ(d.transformGroups.size(), 3u);
    EXPECT_EQ(d.transformGroups[2].groupId, 0xFFFFFFFFu);
}

} // namespace
