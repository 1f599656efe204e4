// Frame records and their projection groups, the tile, lookAt and world jobs,
// the inverse-transpose of model matrices and the world-transform pass.
#include "render/ilvo_frame_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "interpolation_test_support.h"
#include "shaders/ilvo_builtin_shaders.h"

namespace Ilvo {
namespace {

using test::maxDifference;
using test::rotationZ;
using test::translation;

class FrameRecordTest : public test::InterpolationFixture {};

TEST_F(FrameRecordTest, ProjectionsGroupByCameraAndImage) {
    const Matrix4x4 view = translation(0, 0, -10), proj = Matrix4x4::identity();
    const uint32_t a = addCamera(0, view, proj);
    Matrix4x4 nearView = view;
    nearView[3][2] += 1e-7f;
    const uint32_t b = addCamera(0, nearView, proj);
    Matrix4x4 farView = view;
    farView[3][2] += 1e-5f;
    const uint32_t c = addCamera(0, farView, proj);

    FramebufferPair& p0 = pair(0, 0x100000, 0);
    projection(p0, a);
    projection(p0, b); // 1e-7 away: same camera
    projection(p0, c); // 1e-5 away: another camera
    projection(p0, a, DrawCallKind::Rectangle);
    projection(p0, a, DrawCallKind::Triangle);
    projection(p0, a, DrawCallKind::Orthographic);
    FramebufferPair& p1 = pair(0, 0x200000, 1); // same matrices, another colour image
    projection(p1, a);
    FramebufferPair& p2 = pair(0, 0x100000, 2); // same image: joins the first group
    projection(p2, a);
    build(1, 0);

    const auto& groups = frames[1].perspectiveGroups;
    ASSERT_EQ(groups.size(), 3u);
    ASSERT_EQ(groups[0].size(), 3u);
    EXPECT_EQ(groups[0][1].projection, 1u);
    EXPECT_EQ(groups[0][2].pair, 2u);
    ASSERT_EQ(groups[1].size(), 1u);
    EXPECT_EQ(groups[1][0].projection, 2u);
    ASSERT_EQ(groups[2].size(), 1u);
    EXPECT_EQ(groups[2][0].pair, 1u);
    // Rectangles and triangles belong to no group.
    ASSERT_EQ(frames[1].orthographicGroups.size(), 1u);
    EXPECT_EQ(frames[1].orthographicGroups[0][0].projection, 5u);
    EXPECT_EQ(frames[1].matched, 0);
    EXPECT_EQ(frames[1].workloadMatches.size(), 4u);
}

TEST_F(FrameRecordTest, DepthImagesSplitGroupsOnlyWhenBothPairsUseDepth) {
    const uint32_t v = addCamera(0, Matrix4x4::identity(), Matrix4x4::identity());
    FramebufferPair& p0 = pair(0, 0x100000, 0);
    p0.depthAddress = 0x300000;
    p0.depthWrite = 1;
    projection(p0, v);
    FramebufferPair& p1 = pair(0, 0x100000, 1);
    p1.depthAddress = 0x380000; // no depth used: joins
    projection(p1, v);
    FramebufferPair& p2 = pair(0, 0x100000, 2);
    p2.depthAddress = 0x380000;
    p2.depthRead = 1; // another depth image in use: splits
    projection(p2, v);
    build(1, 0);
    ASSERT_EQ(frames[1].perspectiveGroups.size(), 2u);
    EXPECT_EQ(frames[1].perspectiveGroups[0].size(), 2u);
    EXPECT_EQ(frames[1].perspectiveGroups[1][0].pair, 2u);
}

TEST_F(FrameRecordTest, PerspectiveProjectionsGetTheNodesOnceAcrossRebuilds) {
    const uint32_t v = addCamera(0, Matrix4x4::identity(), Matrix4x4::identity());
    FramebufferPair& p = pair(0);
    Projection& persp = projection(p, v);
    Projection& ortho = projection(p, v, DrawCallKind::Orthographic);
    DrawCallNode node;
    node.tmemHashes[0] = 0xABC;
    slot(0).drawCallNodes = {node, node};
    build(1, 0);
    build(1, 0); // a repeated workload is built again
    EXPECT_EQ(persp.nodeCount, 2u);
    EXPECT_EQ(persp.nodes[1].tmemHashes[0], 0xABCu);
    EXPECT_EQ(ortho.nodeCount, 0u);
}

TEST_F(FrameRecordTest, FreeCameraActiveFollowsTheListedWorkloads) {
    EXPECT_FALSE(frames[1].freeCameraActive(processor.get()));
    slot(2).freeCameraEnabled = true;
    build(1, 1);
    EXPECT_FALSE(frames[1].freeCameraActive(processor.get()));
    build(1, 2);
    EXPECT_TRUE(frames[1].freeCameraActive(processor.get()));
}

// A matched workload 1 against workload 0.
class JobTest : public test::InterpolationFixture {
protected:
    WorkloadMatch& plan() {
        build(0, 0);
        build(1, 1);
        WorkloadMatch& m = frames[1].workloadMatches[1];
        m.valid = 1;
        m.prevWorkload = 0;
        return m;
    }
};

RDPTile tile(float uls, float ult, float lrs, float lrt) {
    RDPTile t{};
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    return t;
}

TEST_F(JobTest, TilesRunFromStartAtWeightZeroToTheGameAtOne) {
    DrawData& d = slot(1).drawData;
    d.rdpTiles = {tile(10, 20, 30, 40), tile(1, 2, 3, 4)};
    WorkloadMatch& m = plan();
    m.tileMatches.resize(2);
    m.tileMatches[0].matched = 1;
    const float start[4] = {6, 20, 26, 36};
    std::copy(start, start + 4, m.tileMatches[0].start);
    TileInterpolationJob job;
    for (float w : {0.0f, 0.25f, 1.0f}) {
        job.run(context(w));
        ASSERT_EQ(d.interpRdpTiles.size(), 2u);
        const RDPTile& t = d.interpRdpTiles[0];
        EXPECT_FLOAT_EQ(t.uls, 6 + 4 * w);
        EXPECT_FLOAT_EQ(t.ult, 20);
        EXPECT_FLOAT_EQ(t.lrs, 26 + 4 * w);
        EXPECT_FLOAT_EQ(t.lrt, 36 + 4 * w);
        EXPECT_EQ(d.interpRdpTiles[1].uls, 1.0f); // unmatched
    }
    job.upload(context(1.0f));
    ASSERT_EQ(job.uploadRequests().size(), 1u);
    const UploadRequest& r = job.uploadRequests()[0];
    EXPECT_EQ(r.data, d.interpRdpTiles.data());
    EXPECT_EQ(r.end, 2u);
    EXPECT_EQ(r.stride, 64u);
    EXPECT_EQ(r.bufferFlags, 0x4u);
    EXPECT_EQ(r.pair, &slot(1).drawBuffers[DrawBuffer::RdpTiles]);

    // An unmatched workload is skipped, and then nothing is uploaded.
    m.valid = 0;
    job.upload(context(1.0f));
    EXPECT_TRUE(job.uploadRequests().empty());
}

TEST_F(JobTest, LookAtsGoBackByTheirDelta) {
    DrawData& d = slot(1).drawData;
    d.lookAts = {RSPLookAt{{1, 0, 0}, {0, 1, 0}}};
    WorkloadMatch& m = plan();
    m.lookAtMatches.resize(1);
    m.lookAtMatches[0] = LookAtMatch{{0.5f, 0, 0, 0}, {0, -0.25f, 0, 0}, 1};
    LookAtInterpolationJob job;
    job.run(context(0.0f));
    EXPECT_FLOAT_EQ(d.interpLookAts[0].x[0], 0.5f);
    EXPECT_FLOAT_EQ(d.interpLookAts[0].y[1], 1.25f);
    job.run(context(1.0f));
    EXPECT_EQ(d.interpLookAts[0].x[0], 1.0f);
    EXPECT_EQ(d.interpLookAts[0].y[1], 1.0f);
    job.upload(context(1.0f));
    ASSERT_EQ(job.uploadRequests().size(), 1u);
    EXPECT_EQ(job.uploadRequests()[0].stride, 24u);
    EXPECT_EQ(job.uploadRequests()[0].pair, &slot(1).drawBuffers[DrawBuffer::LookAts]);
}

TEST_F(JobTest, WorldJobBlendsMatchedIndicesAndKeepsUnmatchedOnes) {
    addWorld(0, translation(0, 0, 0), test::group(5));
    addWorld(1, translation(10, 0, 0), test::group(5));
    const Matrix4x4 lone = rotationZ(0.5f, 3, 4, 5);
    addWorld(1, lone, test::group(5));
    WorkloadMatch& m = plan();
    m.worldTracks.assign(3, TransformTrack());
    TransformTrack& t = m.worldTracks[1];
    t.setTranslationMode(translation(0, 0, 0), translation(10, 0, 0), 1);
    t.pushDecomposition(translation(0, 0, 0), 1);
    t.pushDecomposition(translation(10, 0, 0), 1);
    t.prevIndex = 1;
    t.matched = 1;

    WorldInterpolationJob job;
    job.run(context(0.75f, 0.25f));
    const DrawData& d = slot(1).drawData;
    ASSERT_EQ(d.interpWorldTransforms.size(), 3u);
    EXPECT_LT(maxDifference(d.interpWorldTransforms[1], translation(7.5f, 0, 0)), 1e-5f);
    EXPECT_LT(maxDifference(d.prevWorldTransforms[1], translation(2.5f, 0, 0)), 1e-5f);
    EXPECT_LT(maxDifference(d.invTWorldTransforms[1], inverseTranspose(d.interpWorldTransforms[1])), 1e-6f);
    // The unmatched index: the game's matrix in both lists, and its inverse-transpose.
    EXPECT_EQ(d.interpWorldTransforms[2], lone);
    EXPECT_EQ(d.prevWorldTransforms[2], lone);
    EXPECT_EQ(d.invTWorldTransforms[2], inverseTranspose(lone));

    job.upload(context(0.75f, 0.25f));
    ASSERT_EQ(job.uploadRequests().size(), 3u);
    EXPECT_EQ(job.uploadRequests()[0].data, d.interpWorldTransforms.data());
    EXPECT_EQ(job.uploadRequests()[1].data, d.prevWorldTransforms.data());
    EXPECT_EQ(job.uploadRequests()[2].pair, &slot(1).drawBuffers[DrawBuffer::InvTWorldTransforms]);
    EXPECT_EQ(job.uploadRequests()[2].end, 3u);

    // Not interpolated: only the inverse-transposes, and the game's matrices go up.
    m.valid = 0;
    job.run(context(0.75f, 0.25f));
    EXPECT_TRUE(d.interpWorldTransforms.empty());
    EXPECT_TRUE(d.prevWorldTransforms.empty());
    EXPECT_EQ(d.invTWorldTransforms.size(), 3u);
    job.upload(context(0.75f, 0.25f));
    EXPECT_EQ(job.uploadRequests()[0].data, d.worldTransforms.data());
    EXPECT_EQ(job.uploadRequests()[1].data, d.worldTransforms.data());
}

// The naive reference: the transpose of the inverse.
Matrix4x4 transposedInverse(const Matrix4x4& m) {
    Matrix4x4 inv;
    EXPECT_TRUE(invert(m, inv));
    Matrix4x4 t;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            t[r][c] = inv[c][r];
        }
    }
    return t;
}

TEST(InverseTranspose, MatchesTheTransposedInverse) {
    Matrix4x4 m = rotationZ(0.7f, 1, -2, 3);
    m[0][0] *= 2.0f;
    m[2][1] = 0.5f;
    m[1][3] = 0.1f;
    EXPECT_LT(maxDifference(inverseTranspose(m), transposedInverse(m)), 1e-5f);
}

TEST(InverseTranspose, SingularMatrixGivesNoNaN) {
    Matrix4x4 flat = Matrix4x4::identity();
    flat[1][1] = 0.0f; // squashed onto a plane
    const Matrix4x4 r = inverseTranspose(flat);
    for (int i = 0; i < 16; i++) {
        EXPECT_TRUE(std::isfinite(r.m[i / 4][i % 4])) << i;
    }
    // The plane's normal still comes out along y.
    EXPECT_NE(r[1][1], 0.0f);
    EXPECT_TRUE(std::isfinite(inverseTranspose(Matrix4x4{})[0][0]));
}

class WorldPassTest : public ::testing::Test {
protected:
    test::FakeDevice device;
    RenderWorker worker{&device, "Test Worker", cresk::RenderCommandListType::DIRECT};
    BuiltinShaders shaders{false, false};
    Workload workload;
    test::FakeCommandList& list() { return *static_cast<test::FakeCommandList*>(worker.commandList.get()); }

    uint32_t dispatchFor(uint32_t vertices, uint64_t cursorVertices) {
        workload.drawData.worldIndices.assign(vertices, 0);
        for (size_t b : {3u, 4u, 5u}) {
            workload.outputBuffers[b].cursor = cursorVertices * 16;
        }
        WorldTransformPass pass(&device);
        pass.setup({&worker, &workload.drawData, &workload.drawBuffers, &workload.outputBuffers, 0.25f, 0.5f});
        EXPECT_EQ(pass.constants.vertexStart, cursorVertices);
        EXPECT_EQ(pass.constants.curFrameWeight, 0.5f);
        EXPECT_EQ(pass.constants.prevFrameWeight, 0.25f);
        const uint64_t count = vertices > cursorVertices ? vertices - cursorVertices : 0;
        EXPECT_EQ(pass.constants.vertexCount, count);
        EXPECT_EQ(workload.outputBuffers[4].cursor, (cursorVertices + count) * 16);
        list().begin();
        pass.dispatch(&worker, &shaders, workload.outputBuffers);
        const auto dispatches = list().named("dispatch");
        return dispatches.empty() ? 0 : dispatches[0]->counts[0];
    }
};

TEST_F(WorldPassTest, OneGroupPerSixtyFourVertices) {
    EXPECT_EQ(dispatchFor(65, 0), 2u);
    EXPECT_EQ(dispatchFor(64, 0), 1u);
    EXPECT_EQ(dispatchFor(130, 2), 2u);
    EXPECT_EQ(dispatchFor(0, 0), 0u);
    EXPECT_TRUE(list().commands.empty());
}

TEST_F(WorldPassTest, DispatchPushesTheSixteenBytesOfConstants) {
    workload.drawData.worldIndices.assign(10, 0);
    WorldTransformPass pass(&device);
    pass.setup({&worker, &workload.drawData, &workload.drawBuffers, &workload.outputBuffers, 0.0f, 1.0f});
    list().begin();
    pass.dispatch(&worker, &shaders, workload.outputBuffers);
    const auto pushes = list().named("setComputePushConstants");
    ASSERT_EQ(pushes.size(), 1u);
    ASSERT_EQ(pushes[0]->push.size(), 16u);
    RSPWorldCB cb;
    std::memcpy(&cb, pushes[0]->push.data(), 16);
    EXPECT_EQ(cb.vertexCount, 10u);
    EXPECT_EQ(cb.curFrameWeight, 1.0f);
    EXPECT_EQ(list().commands.back().name, "dispatch");
}

} // namespace
} // namespace Ilvo
