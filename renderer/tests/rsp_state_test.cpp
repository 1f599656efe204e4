// The RSP's stacks, matrix routing and inserts, segment resolution, look-at,
// other modes, matrix groups and the requests it ignores.

#include <gtest/gtest.h>

#include "rsp_test_support.h"

using ilvo_test::RSPBench;
using ilvo_test::floatBits;

namespace {

constexpr float Identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

TEST(RSPState, AModelviewPushIsDroppedAt32AndPopsStopAt1) {
    RSPBench b;
    float scale2[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    b.putFixedMatrix(0x100, Identity);
    b.putFixedMatrix(0x140, scale2);
    b.rsp->loadMatrix(0x100, RSPBench::LoadModelview);
    for (int i = 0; i < 31; i++) {
        b.rsp->loadMatrix(0x100, RSPBench::LoadModelview | RSPBench::PushModelview);
    }
    EXPECT_EQ(b.rsp->modelviewDepth, 32);
    // The dropped push still multiplies the top.
    b.rsp->loadMatrix(0x140, RSPBench::MultiplyModelview | RSPBench::PushModelview);
    EXPECT_EQ(b.rsp->modelviewDepth, 32);
    EXPECT_EQ(b.rsp->modelviewStack[31][0][0], 2.0f);
    EXPECT_EQ(b.rsp->modelviewStack[30][0][0], 1.0f);
    b.rsp->popMatrix(29);
    EXPECT_EQ(b.rsp->modelviewDepth, 3);
    b.rsp->popMatrix(5);
    EXPECT_EQ(b.rsp->modelviewDepth, 1);
    EXPECT_EQ(b.rsp->mvpChanged, 1);
}

TEST(RSPState, AProjectionMultiplyGoesToTheViewOrTheProjectionPart) {
    RSPBench b;
    float translate[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}};
    float perspective[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    b.putFixedMatrix(0x100, Identity);
    b.putFixedMatrix(0x140, translate);
    b.putFixedMatrix(0x180, perspective);
    b.rsp->loadMatrix(0x100, RSPBench::LoadProjection);
    b.rsp->loadMatrix(0x140, RSPBench::MultiplyProjection);
    EXPECT_EQ(b.rsp->projectionView[0][3][0], 3.0f);
    EXPECT_EQ(b.rsp->projectionProj[0][3][0], 0.0f);
    EXPECT_EQ(b.rsp->projectionFull[0][3][2], 5.0f);
    b.rsp->loadMatrix(0x180, RSPBench::MultiplyProjection);
    EXPECT_EQ(b.rsp->projectionProj[0][2][3], -1.0f);
    EXPECT_EQ(b.rsp->projectionView[0][3][0], 3.0f);
    // Full = perspective x (translate x identity): row 3 = (0, 0, -2, 0).
    EXPECT_EQ(b.rsp->projectionFull[0][3][2], -2.0f);
    EXPECT_EQ(b.rsp->projectionChanged, 1);
    EXPECT_EQ(b.rsp->projectionPhysical[0], 0x180u);
}

TEST(RSPState, ALoadedProjectionSplitsOnlyWhenItCarriesAView) {
    struct Case {
        float m33;
        bool split;
    } cases[] = {{0.0f, false}, {1.0f, false}, {0.5f, true}};
    for (const Case& c : cases) {
        RSPBench b;
        float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1}, {0, 0, 0, c.m33}};
        b.putFixedMatrix(0x100, m);
        b.rsp->loadMatrix(0x100, RSPBench::LoadProjection);
        const Ilvo::Matrix4x4& full = b.rsp->projectionFull[0];
        EXPECT_EQ(full[3][3], c.m33);
        if (c.split) {
            Ilvo::Matrix4x4 view, proj;
            Ilvo::splitViewProjection(full, view, proj);
            EXPECT_EQ(b.rsp->projectionView[0], view);
            EXPECT_EQ(b.rsp->projectionProj[0], proj);
        } else {
            EXPECT_EQ(b.rsp->projectionView[0], Ilvo::Matrix4x4::identity()) << c.m33;
            EXPECT_EQ(b.rsp->projectionProj[0], full) << c.m33;
        }
    }
}

TEST(RSPState, InsertMatrixPicksTheMatrixByOffset) {
    RSPBench b;
    b.rsp->insertMatrix(0x0000, 0x00030004);
    EXPECT_EQ(b.rsp->modelViewProjection[0][0], 3.0f);
    EXPECT_EQ(b.rsp->modelViewProjection[0][1], 4.0f);
    EXPECT_EQ(b.rsp->mvpForced, 1);

    b.rsp->insertMatrix(0xFFC0, 0x00050006);
    EXPECT_EQ(b.rsp->projectionFull[0][0][0], 5.0f);
    EXPECT_EQ(b.rsp->projectionFull[0][0][1], 6.0f);
    EXPECT_EQ(b.rsp->projectionChanged, 1);

    // Fraction half of element 0: 0x8000 into 5.0 gives 5.5.
    b.rsp->insertMatrix(0xFFC0 + 32, 0x80000000);
    EXPECT_EQ(b.rsp->projectionFull[0][0][0], 5.5f);

    RSPBench c;
    c.rsp->insertMatrix(0x0040, 0x00010001);
    EXPECT_EQ(c.rsp->modelViewProjection, Ilvo::Matrix4x4());
    EXPECT_EQ(c.rsp->mvpForced, 0);
    EXPECT_EQ(c.rsp->projectionChanged, 0);
}

TEST(RSPState, SegmentsResolveWithAndWithoutExtendedMemory) {
    RSPBench b;
    b.rsp->setSegment(6, 0x00100000);
    EXPECT_EQ(b.rsp->fromSegmented(0x06001234), 0x00101234u);
    EXPECT_EQ(b.rsp->fromSegmentedMasked(0x06001234), 0x00101230u);
    // Without the flag bit 31 is ignored and segment 0 applies.
    EXPECT_EQ(b.rsp->fromSegmented(0x80401237), 0x00401237u);
    EXPECT_EQ(b.rsp->fromSegmentedMasked(0x80401237), 0x00401230u);
    b.state->extendedRDRAM = true;
    EXPECT_EQ(b.rsp->fromSegmented(0x80401237), 0x80401237u);
    EXPECT_EQ(b.rsp->fromSegmentedMasked(0x80401237), 0x00401237u);
}

TEST(RSPState, ReadsOutsideConsoleMemoryAreIgnored) {
    RSPBench b;
    b.state->extendedRDRAM = true;
    b.rsp->loadMatrix(0x80401000, RSPBench::LoadModelview);
    b.rsp->setViewport(0x80401000);
    b.rsp->setLight(0, 0x80401000);
    b.rsp->setVertex(0x80401000, 4, 0);
    EXPECT_EQ(b.rsp->mvpChanged, 0);
    EXPECT_EQ(b.rsp->viewportChanged, 0);
    EXPECT_EQ(b.rsp->lightsChanged, 0);
    EXPECT_EQ(Ilvo::RSP::vertexCount(b.data()), 0u);
}

TEST(RSPState, LookAtDirectionsAreNormalised) {
    RSPBench b;
    b.put8(0x108, 0);
    b.put8(0x109, 127);
    b.put8(0x10A, 0);
    b.rsp->setLookAt(1, 0x100);
    EXPECT_EQ(floatBits(b.rsp->lookAtY[0]), floatBits(0.0f));
    EXPECT_EQ(floatBits(b.rsp->lookAtY[1]), floatBits(1.0f));
    b.put8(0x109, 0);
    b.rsp->lookAtX[0] = 5.0f;
    b.rsp->setLookAt(0, 0x100);
    EXPECT_EQ(floatBits(b.rsp->lookAtX[0]), floatBits(0.0f));
    // (3, 4, 0) / 5.
    b.put8(0x108, 3);
    b.put8(0x109, static_cast<uint8_t>(-4));
    b.rsp->setLookAt(0, 0x100);
    EXPECT_EQ(floatBits(b.rsp->lookAtX[0]), floatBits(3.0f / 5.0f));
    EXPECT_EQ(floatBits(b.rsp->lookAtX[1]), floatBits(-4.0f / 5.0f));
    EXPECT_EQ(b.rsp->lookAtChanged, 1);
}

TEST(RSPState, OtherModeForwardsOnlyChanges) {
    RSPBench b;
    b.state->dirtyAttributes = 0;
    b.rsp->setOtherModeL(1, 3, 0x8);
    EXPECT_EQ(b.rsp->otherMode().low, 0x8u);
    EXPECT_EQ(b.state->rdp.otherModeLow, 0x8u);
    EXPECT_EQ(b.state->dirtyAttributes, uint64_t(1) << Ilvo::RSP::AttributeOtherMode);
    b.state->dirtyAttributes = 0;
    b.rsp->setOtherModeL(1, 3, 0x8);
    EXPECT_EQ(b.state->dirtyAttributes, 0u);
}

TEST(RSPState, ClipRatiosAndOutOfRangeIndicesAreIgnored) {
    RSPBench b;
    b.rsp->setClipRatios(2);
    EXPECT_EQ(b.rsp->clipRatios[0], 2);
    EXPECT_EQ(b.rsp->clipRatios[1], 2);
    EXPECT_EQ(b.rsp->clipRatios[2], -2);
    EXPECT_EQ(b.rsp->clipRatios[3], -2);
    const Ilvo::RSP::FloatSource sources[2] = {b.rsp->floatSources[0], b.rsp->floatSources[1]};
    b.rsp->setClipRatio(4, 9);
    b.rsp->setClipRatio(255, 9);
    b.rsp->setLightColor(8, 0x11223344);
    b.rsp->setLightColor(0x1FF, 0x11223344);
    b.rsp->setLight(8, 0x100);
    b.rsp->setVertexFloatSource(true, 2, 0x100, 0x100);
    b.rsp->setVertexFloatSource(true, 15, 0x100, 0x100);
    for (int i = 0; i < 4; i++) {
        EXPECT_NE(b.rsp->clipRatios[i], 9);
    }
    EXPECT_EQ(b.rsp->lightsChanged, 0);
    EXPECT_EQ(b.rsp->floatSources[0].enabled, sources[0].enabled);
    EXPECT_EQ(b.rsp->floatSources[1].enabled, sources[1].enabled);
    b.rsp->setLightColor(7, 0x11223344);
    uint32_t word;
    std::memcpy(&word, b.rsp->lights[7] + 4, 4);
    EXPECT_EQ(word, 0x11223344u);
}

TEST(RSPState, MatrixGroupsStopAt256) {
    RSPBench b;
    for (uint32_t i = 1; i < 300; i++) {
        b.rsp->matrixGroup(i, 1, 0, 1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0, 0, 0);
    }
    EXPECT_EQ(b.rsp->modelviewGroups.count, 256u);
    EXPECT_EQ(b.rsp->modelviewGroups.groups[255].groupId, 299u);
    EXPECT_EQ(b.rsp->modelviewGroups.groups[254].groupId, 254u);
    b.rsp->popMatrixGroup(0, false);
    EXPECT_EQ(b.rsp->modelviewGroups.count, 256u);
    b.rsp->popMatrixGroup(1000, false);
    EXPECT_EQ(b.rsp->modelviewGroups.count, 1u);
    EXPECT_EQ(b.rsp->projectionGroups.count, 1u);
}

TEST(RSPState, EditsChangeOnlyEditableRecordedGroups) {
    RSPBench b;
    b.identityScene();
    // Group 7 is editable, its matrix at 0x1000 is recorded by the vertex load.
    b.rsp->matrixGroup(7, 1, 0, 1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 1, 0, 0);
    b.rsp->loadMatrix(0x1000, RSPBench::LoadModelview);
    b.putVertex(0x2000, 0, 0, 0);
    b.rsp->setVertex(0x2000, 1, 0);
    const uint32_t g = b.data().worldTransformGroups.back();
    ASSERT_EQ(b.data().transformGroups[g].groupId, 7u);

    // An address no transform came from changes nothing.
    b.rsp->matrixGroup(0x3000, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1);
    EXPECT_EQ(b.data().transformGroups[g].pos, 2);
    b.rsp->matrixGroup(0x1000, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1);
    EXPECT_EQ(b.data().transformGroups[g].groupId, 7u);
    EXPECT_EQ(b.data().transformGroups[g].pos, 1);
    EXPECT_EQ(b.data().transformGroups[g].editable, 0);
    // Now not editable: a further edit is refused.
    b.rsp->matrixGroup(0x1000, 0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 1, 1, 1, 1);
    EXPECT_EQ(b.data().transformGroups[g].pos, 1);
}

TEST(RSPState, ResetRestoresTheTaskDefaults) {
    RSPBench b;
    b.identityScene();
    b.rsp->setSegment(3, 0x1000);
    b.rsp->setGeometryMode(0x4);
    b.rsp->objRenderMode = 9;
    b.rsp->reset();
    EXPECT_EQ(b.rsp->segments[3], 0u);
    EXPECT_EQ(b.rsp->geometryMode(), 0x00800000u);
    EXPECT_EQ(b.rsp->otherMode().high, 0x00080CFFu);
    EXPECT_EQ(b.rsp->pairProjectionIndex, -1);
    EXPECT_EQ(b.rsp->fogChanged, 1);
    EXPECT_EQ(b.rsp->objRenderMode, 9u);
    EXPECT_EQ(b.rsp->viewportOrigin, 0x800);
    EXPECT_EQ(b.rsp->extendedView, Ilvo::Matrix4x4::identity());
}

} // namespace

namespace {

TEST(RSPState, TheCurrentProjectionIsRecordedWithItsViewportAndClipRatios) {
    RSPBench b;
    b.identityScene();
    b.rsp->setClipRatios(2);
    b.putVertex(0x2000, 0, 0, 0);
    b.rsp->setVertex(0x2000, 1, 0);
    const Ilvo::DrawData& d = b.data();
    ASSERT_EQ(d.viewProjTransforms.size(), 2u);
    EXPECT_EQ(b.rsp->viewProjIndex, 1);
    EXPECT_EQ(d.viewProjTransforms[1], Ilvo::Matrix4x4::identity());
    EXPECT_EQ(d.viewports[1].scale[0], 160.0f);
    EXPECT_EQ(d.viewports[1].translate[1], 120.0f);
    EXPECT_EQ(d.viewportOrigins[1], 0x800);
    ASSERT_EQ(d.viewportClipRatios.size(), 2u);
    const Ilvo::ViewportClipRatios& ratios = d.viewportClipRatios[1];
    EXPECT_EQ(std::vector<int16_t>({ratios.left, ratios.top, ratios.right, ratios.bottom}),
              (std::vector<int16_t>{2, 2, -2, -2}));
    // Orthographic: [3][3] is 1.
    EXPECT_EQ(b.currentPair().projections[0].type, 2u);
    EXPECT_EQ(b.rsp->pairProjectionIndex, 0);
    EXPECT_EQ(b.state->workload.transformAddressMap.count(0x1000), 2u);
}

TEST(RSPState, ExtendedMatricesMoveTheViewOutOfTheWorldTransform) {
    RSPBench b;
    b.identityScene();
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -8, 1}};
    const float projection[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    b.putFloatMatrix(0x400, view);
    b.putFloatMatrix(0x440, projection);
    b.rsp->setExtendedViewMatrix(0x400);
    b.rsp->setExtendedProjectionMatrix(0x440);
    EXPECT_EQ(b.rsp->extendedViewProjection[3][2], -8.0f);
    EXPECT_EQ(b.rsp->extendedViewProjection[0][0], 2.0f);
    EXPECT_EQ(b.rsp->extendedRotation[0][0], 2.0f);
    EXPECT_EQ(b.rsp->extendedViewInverse[3][2], 8.0f);
    b.putVertex(0x2000, 1, 0, 0);
    b.rsp->setVertex(0x2000, 1, 0);
    const Ilvo::DrawData& d = b.data();
    // World x view-projection stays the console's model-view-projection.
    const Ilvo::Matrix4x4 product = Ilvo::multiply(d.worldTransforms.back(), d.viewProjTransforms.back());
    EXPECT_EQ(product, Ilvo::Matrix4x4::identity());
    EXPECT_EQ(d.posTransformed[0].v[0], 1.0f);
}

TEST(RSPState, NoNSubmitsOnlyOnAChange) {
    RSPBench b;
    b.identityScene();
    b.putVertex(0x2000, 0, 0, 0);
    b.putVertex(0x2010, 1, 0, 0);
    b.putVertex(0x2020, 0, 1, 0);
    b.rsp->setVertex(0x2000, 3, 0);
    b.rsp->drawTri(0, 1, 2);
    b.rsp->setNoN(false);
    EXPECT_TRUE(ilvo_test::submittedCalls(*b.state).empty());
    b.rsp->setNoN(true);
    EXPECT_EQ(ilvo_test::submittedCalls(*b.state).size(), 1u);
    EXPECT_EQ(b.rsp->noN, 1);
}

TEST(RSPState, ViewportsApplyTheirOriginAndOffsets) {
    RSPBench b;
    b.rsp->setColorImage(0, 2, 320, 0x4000);
    b.putViewport(0x100, 640, 480, 511, 640, 480, 511);
    b.rsp->setViewportAlign(0x100, 8, -4);
    b.rsp->setViewport(0x100);
    // 640 + (320 x 0x100) >> 8 = 960, plus 8 quarter pixels.
    EXPECT_EQ(b.rsp->viewportStack[0].translate[0], 242.0f);
    EXPECT_EQ(b.rsp->viewportStack[0].translate[1], 119.0f);
    EXPECT_EQ(b.rsp->viewportOrigins[0], 0x100);
    b.rsp->pushViewport();
    b.rsp->setViewportAligned(0x100, 0x800, 0, 0);
    EXPECT_EQ(b.rsp->viewportStack[1].translate[0], 160.0f);
    b.rsp->popViewport();
    b.rsp->popViewport();
    EXPECT_EQ(b.rsp->viewportDepth, 1);
    EXPECT_EQ(b.rsp->viewportStack[0].translate[0], 242.0f);
}

TEST(RSPState, ImagesResolveTheirSegmentsForTheRDP) {
    RSPBench b;
    b.rsp->setSegment(2, 0x00200000);
    b.rsp->setColorImage(0, 2, 320, 0x02000100);
    EXPECT_EQ(b.state->rdp.colorImage.address, 0x00200100u);
    b.rsp->setDepthImage(0x02000200);
    EXPECT_EQ(b.state->rdp.depthImageAddress, 0x00200200u);
    EXPECT_TRUE(b.state->rdp.depthImageChanged);
    b.state->rdp.depthImageChanged = false;
    b.rsp->setDepthImage(0x02000200);
    EXPECT_FALSE(b.state->rdp.depthImageChanged);
}

} // namespace
