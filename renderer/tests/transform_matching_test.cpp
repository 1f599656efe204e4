// Transform matching: ids, call signatures, projection-group pairing, the
// geometric score, scrolling tiles, lookAts and vertex velocities.
#include "render/ilvo_transform_matching.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "interpolation_test_support.h"

namespace Ilvo {
namespace {

using test::group;
using test::translation;

constexpr uint32_t Auto = 0xFFFFFFFFu;

class MatchingTest : public test::InterpolationFixture {
protected:
    // One perspective projection at the identity camera, calls over the given world ranges.
    Projection& scene(uint32_t s, std::initializer_list<std::pair<uint32_t, uint32_t>> calls) {
        const uint32_t v = addCamera(s, Matrix4x4::identity(), Matrix4x4::identity());
        Projection& p = projection(pair(s), v);
        for (const auto& [lo, hi] : calls) {
            p.addDrawCall(call(lo, hi));
        }
        return p;
    }
    const WorkloadMatch& current(uint32_t s) { return frames[1].workloadMatches[s]; }
};

TEST_F(MatchingTest, IdsPairInOrderAndSurplusStaysUnmatched) {
    for (int i = 0; i < 2; i++) {
        addWorld(0, translation(float(i), 0, 0), group(5));
    }
    for (int i = 0; i < 3; i++) {
        addWorld(1, translation(float(i), 0, 0), group(5));
    }
    const auto r = match(0, 1);
    const WorkloadMatch& m = current(1);
    EXPECT_EQ(m.valid, 1);
    EXPECT_EQ(m.prevWorkload, 0u);
    ASSERT_EQ(m.worldTracks.size(), 4u);
    EXPECT_EQ(m.worldTracks[1].matched, 1);
    EXPECT_EQ(m.worldTracks[1].prevIndex, 1u);
    EXPECT_EQ(m.worldTracks[2].prevIndex, 2u);
    EXPECT_EQ(m.worldTracks[3].matched, 0);
    EXPECT_TRUE(m.prevWorldUsed[1] && m.prevWorldUsed[2]);
    EXPECT_EQ(frames[1].matched, 1);
    EXPECT_EQ(r.uploads, 0);
}

TEST_F(MatchingTest, CollectedIdsLeaveOutAutomaticAndOrderedOnes) {
    addWorld(0, translation(0, 0, 0), group(Auto));
    addWorld(0, translation(0, 0, 0), group(0));
    addWorld(0, translation(0, 0, 0), group(9, 1, 1, 1));
    addWorld(0, translation(0, 0, 0), group(9));
    GroupIdMap ids;
    std::vector<uint32_t> zero;
    collectTransformIds(slot(0), ids, zero);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids.begin()->first, 9u);
    EXPECT_EQ(ids.begin()->second, 4u);
    EXPECT_EQ(zero, std::vector<uint32_t>{2});
}

TEST_F(MatchingTest, OrderOnePairsOnlyThroughEqualCallSignatures) {
    for (uint32_t s : {0u, 1u}) {
        addWorld(s, translation(1, 0, 0), group(7, 1, 1, 1));
    }
    match(0, 1);
    EXPECT_EQ(current(1).worldTracks[1].matched, 0); // no calls: not paired by id

    scene(0, {{1, 1}});
    scene(1, {{1, 1}});
    match(0, 1);
    EXPECT_EQ(current(1).worldTracks[1].matched, 1);
    EXPECT_EQ(current(1).worldTracks[1].prevIndex, 1u);
}

TEST_F(MatchingTest, IdZeroIsNeverInterpolated) {
    for (uint32_t s : {0u, 1u}) {
        addWorld(s, translation(1, 0, 0), group(0));
        scene(s, {{1, 1}});
    }
    match(0, 1);
    EXPECT_EQ(current(1).worldTracks[1].matched, 0);
    EXPECT_FALSE(current(1).prevWorldUsed[1]);
}

TEST_F(MatchingTest, AutomaticTransformsPairByScore) {
    // Two calls of one signature each; the nearer transform wins.
    addWorld(0, translation(0, 0, 0), group(Auto));
    addWorld(0, translation(50, 0, 0), group(Auto));
    addWorld(1, translation(49, 0, 0), group(Auto));
    scene(0, {{1, 1}, {2, 2}});
    scene(1, {{1, 1}});
    match(0, 1);
    EXPECT_EQ(current(1).worldTracks[1].matched, 1);
    EXPECT_EQ(current(1).worldTracks[1].prevIndex, 2u);
}

TEST_F(MatchingTest, MirroredPairsAreNeverScored) {
    Matrix4x4 mirrored = translation(1, 0, 0);
    mirrored[0][0] = -1.0f;
    EXPECT_EQ(scoreTransformPair(translation(1, 0, 0), Matrix4x4::identity(), mirrored, Matrix4x4::identity(),
                                 nullptr)
                  .valid,
              0);
    addWorld(0, mirrored, group(Auto));
    addWorld(1, translation(1, 0, 0), group(Auto));
    scene(0, {{1, 1}});
    scene(1, {{1, 1}});
    match(0, 1);
    EXPECT_EQ(current(1).worldTracks[1].matched, 0);
}

TEST(TransformScore, TermsFollowTheirDefinitions) {
    const Matrix4x4 a = translation(1, 2, 3);
    const Matrix4x4 b = test::rotationZ(float(M_PI) / 2.0f, 4, 6, 3);
    TransformTrack t;
    t.translationDelta = Vector4{3, 0, 0, 0};
    const TransformScore s = scoreTransformPair(b, Matrix4x4::identity(), a, Matrix4x4::identity(), &t);
    EXPECT_EQ(s.valid, 1);
    EXPECT_FLOAT_EQ(s.position, 4.0f);        // (4, 6, 3) - ((1, 2, 3) + (3, 0, 0))
    EXPECT_NEAR(s.rotation, 2.0f, 1e-6f);     // x and y axes at right angles, z unchanged
    EXPECT_FLOAT_EQ(s.screen, 5.0f);          // |(3, 4, 0)|
    const TransformScore none = scoreTransformPair(b, Matrix4x4::identity(), a, Matrix4x4::identity(), nullptr);
    EXPECT_FLOAT_EQ(none.position, 5.0f);
}

TEST(TransformScore, ACollapsedAxisGivesAFiniteScore) {
    Matrix4x4 flat = translation(1, 0, 0);
    flat[1][1] = 0.0f;
    flat[2][2] = 0.0f; // also keeps the determinant sign test from refusing it
    const TransformScore s =
        scoreTransformPair(flat, Matrix4x4::identity(), translation(0, 0, 0), Matrix4x4::identity(), nullptr);
    ASSERT_EQ(s.valid, 1);
    EXPECT_FLOAT_EQ(s.rotation, 2.0f);
}

TEST_F(MatchingTest, AMatchedTrackCarriesItsMoveIntoTheNextFrame) {
    // Moves of 2, then 49 (within ten times the last move of at least 5) or 60.
    for (float jump : {49.0f, 60.0f}) {
        processor = std::make_unique<WorkloadProcessor>();
        addWorld(0, translation(0, 0, 0), group(5, 2));
        addWorld(1, translation(2, 0, 0), group(5, 2));
        addWorld(2, translation(2 + jump, 0, 0), group(5, 2));
        match(0, 1);
        EXPECT_EQ(current(1).worldTracks[1].translationDelta.x, 2.0f);
        InterpolationFrame third;
        const uint32_t s = 2;
        third.build(processor.get(), &s, 1);
        uint8_t u, t, l;
        third.matchWith(nullptr, processor.get(), frames[1], nullptr, u, t, l);
        const TransformTrack& track = third.workloadMatches[2].worldTracks[1];
        EXPECT_EQ(track.matched, 1);
        EXPECT_EQ(track.interpolateTranslation, jump < 50.0f ? 1 : 0) << jump;
        EXPECT_EQ(track.translationDelta.x, jump);
        // The decomposition of the frame before is the previous one now.
        EXPECT_EQ(track.previousDecomposition().translation.x, 2.0f);
    }
}

TEST_F(MatchingTest, EqualGroupScoresTakeCurrentThenPreviousOrder) {
    // Current cameras at x 0 and 100, previous ones at -1 and 1: the first
    // current camera ties between both; the first previous one must win.
    const Matrix4x4 I = Matrix4x4::identity();
    for (float x : {-1.0f, 1.0f}) {
        projection(pair(0), addCamera(0, translation(x, 0, 0), I));
    }
    for (float x : {0.0f, 100.0f}) {
        projection(pair(1), addCamera(1, translation(x, 0, 0), I));
    }
    match(0, 1);
    ASSERT_EQ(frames[1].perspectiveGroups.size(), 2u);
    const WorkloadMatch& m = current(1);
    EXPECT_EQ(m.viewTracks[1].matched, 1);
    EXPECT_EQ(m.viewTracks[1].prevIndex, 1u);
    EXPECT_EQ(m.viewTracks[2].matched, 1);
    EXPECT_EQ(m.viewTracks[2].prevIndex, 2u);
    // An automatic camera blends translation and rotation, not through decompositions.
    EXPECT_EQ(m.viewTracks[1].decompose, 0);
    EXPECT_EQ(m.viewTracks[1].interpolateTranslation, 1);
}

TEST_F(MatchingTest, CamerasWithExplicitIdsPairOnlyWithTheSameId) {
    const Matrix4x4 I = Matrix4x4::identity();
    TransformGroup g = group(3);
    const int32_t g0 = int32_t(addGroup(0, g));
    g.groupId = 4;
    const int32_t g1 = int32_t(addGroup(1, g));
    projection(pair(0), addCamera(0, I, I, g0));
    projection(pair(1), addCamera(1, I, I, g1));
    match(0, 1);
    EXPECT_EQ(current(1).viewTracks[1].matched, 0);
}

// Tiles: one call with one tile per frame.
class TileMatchingTest : public MatchingTest {
protected:
    InterpolationFrame third;

    void addTileFrame(uint32_t s, float uls, int32_t mask, int32_t clampMirror = 0) {
        TransformGroup g = group(Auto);
        g.tile = 1;
        addWorld(s, translation(0, 0, 0), g);
        DrawData& d = slot(s).drawData;
        RDPTile t{};
        t.uls = uls;
        t.masks = t.maskt = mask;
        t.cms = clampMirror;
        d.rdpTiles.push_back(t);
        d.callTiles.emplace_back();
        DrawCall c = call(1, 1);
        c.rdpTileIndex = uint32_t(d.rdpTiles.size() - 1);
        c.rdpTileCount = 1;
        const uint32_t v = addCamera(s, Matrix4x4::identity(), Matrix4x4::identity());
        projection(pair(s), v).addDrawCall(c);
    }
    uint8_t matchThird() {
        uint32_t s = 2;
        third.build(processor.get(), &s, 1);
        uint8_t u, tiles, lookAts;
        third.matchWith(nullptr, processor.get(), frames[1], nullptr, u, tiles, lookAts);
        return tiles;
    }
};

TEST_F(TileMatchingTest, AWrapKeepsTheDelta) {
    addTileFrame(0, 120.0f, 32);
    addTileFrame(1, 124.0f, 32);
    addTileFrame(2, 0.0f, 32); // 128 wrapped at the mask (32 texels, 128 quarter units)
    const auto r = match(0, 1);
    EXPECT_EQ(r.tiles, 1);
    const TileMatch& first = current(1).tileMatches[0];
    EXPECT_EQ(first.matched, 1);
    EXPECT_EQ(first.delta[0], 4.0f);
    EXPECT_EQ(first.start[0], 124.0f); // no delta yet: the frame starts where it is
    EXPECT_EQ(matchThird(), 1);
    const TileMatch& wrapped = third.workloadMatches[2].tileMatches[0];
    EXPECT_EQ(wrapped.delta[0], 4.0f);
    EXPECT_EQ(wrapped.start[0], -4.0f);
}

TEST_F(TileMatchingTest, WithoutMaskOrWithClampNoNewDelta) {
    addTileFrame(0, 10.0f, 0);
    addTileFrame(1, 12.0f, 0);
    EXPECT_EQ(match(0, 1).tiles, 1);
    EXPECT_EQ(current(1).tileMatches[0].delta[0], 0.0f);
    EXPECT_EQ(current(1).tileMatches[0].matched, 1);
}

TEST_F(TileMatchingTest, TilesOfOtherLayoutsStayUnmatched) {
    addTileFrame(0, 10.0f, 32);
    addTileFrame(1, 12.0f, 32);
    slot(1).drawData.rdpTiles[0].shifts = 1.0f;
    EXPECT_EQ(match(0, 1).tiles, 0);
    EXPECT_EQ(current(1).tileMatches[0].matched, 0);
}

TEST_F(TileMatchingTest, TileTwoNeedsEqualTextureHashes) {
    addTileFrame(0, 10.0f, 32);
    addTileFrame(1, 12.0f, 32);
    for (uint32_t s : {0u, 1u}) {
        slot(s).drawData.transformGroups.back().tile = 2;
        slot(s).drawData.callTiles[0].hash = 0x10 + s;
    }
    match(0, 1);
    EXPECT_EQ(current(1).tileMatches[0].matched, 0);
    slot(1).drawData.callTiles[0].hash = 0x10;
    match(0, 1);
    EXPECT_EQ(current(1).tileMatches[0].matched, 1);
}

TEST_F(MatchingTest, LitTexGenCallsPairTheirLookAts) {
    for (uint32_t s : {0u, 1u}) {
        addWorld(s, translation(0, 0, 0), group(Auto), 1);
        DrawData& d = slot(s).drawData;
        d.lookAts.push_back(RSPLookAt{{0, 0, 1}, {0, 1, 0}});
        d.lookAts.push_back(RSPLookAt{{1.0f + float(s), 0, 0}, {0, 1, 0}});
        d.lookAtIndices.assign(1, uint16_t((1 << 2) | 3));
        d.faceIndices.assign(3, 0);
        DrawCall c = call(1, 1);
        c.geometryMode = 0x20000 | 0x40000;
        projection(pair(s), addCamera(s, Matrix4x4::identity(), Matrix4x4::identity())).addDrawCall(c);
    }
    const auto r = match(0, 1);
    EXPECT_EQ(r.lookAts, 1);
    ASSERT_EQ(current(1).lookAtMatches.size(), 2u);
    EXPECT_EQ(current(1).lookAtMatches[0].matched, 0);
    const LookAtMatch& l = current(1).lookAtMatches[1];
    EXPECT_EQ(l.matched, 1);
    EXPECT_EQ(l.deltaX[0], 1.0f);
    EXPECT_EQ(l.deltaY[1], 0.0f);
}

// Velocities: id-paired transforms with two vertices each.
class VelocityTest : public MatchingTest {
protected:
    test::FakeDevice device;
    RenderWorker worker{&device, "Test Worker", cresk::RenderCommandListType::DIRECT};
    StagingUploader uploader{&device};

    void pairWith(uint8_t vert, uint8_t tc, float basePrevious, float baseCurrent) {
        TransformGroup g = group(5);
        g.vert = vert;
        g.tc = tc;
        addWorld(0, translation(0, 0, 0), g, 2, basePrevious);
        addWorld(1, translation(0, 0, 0), g, 2, baseCurrent);
    }
    MatchResult matchWithUploader() {
        build(0, 0);
        build(1, 1);
        MatchResult r;
        frames[1].matchWith(&worker, processor.get(), frames[0], &uploader, r.uploads, r.tiles, r.lookAts);
        uploader.wait();
        return r;
    }
};

TEST_F(VelocityTest, EqualPositionsWriteNoVelocity) {
    pairWith(1, 0, 0.0f, 0.0f);
    slot(1).drawData.vel.assign(6, 9.0f);
    const auto r = matchWithUploader();
    EXPECT_EQ(r.uploads, 0);
    EXPECT_EQ(slot(1).drawData.vel, std::vector<float>(6, 9.0f));
}

TEST_F(VelocityTest, MovedPositionsWriteTheirVelocityAndUploadIt) {
    pairWith(1, 0, 0.0f, 0.5f);
    const auto r = matchWithUploader();
    EXPECT_EQ(r.uploads, 1);
    const std::vector<float> expected = {0.5f, 0, 0, 0.5f, 0, 0};
    EXPECT_EQ(slot(1).drawData.vel, expected);
    ASSERT_EQ(uploader.batch().size(), 1u);
    const UploadRequest& q = uploader.batch()[0];
    EXPECT_EQ(q.stride, 4u);
    EXPECT_EQ(q.bufferFlags, 0x10u);
    EXPECT_EQ(q.viewFormats, std::vector<uint32_t>{34});
    EXPECT_EQ(q.end, 6u);
    EXPECT_EQ(q.pair, &slot(1).drawBuffers[DrawBuffer::Vel]);
}

TEST_F(VelocityTest, TextureCoordinatesTakeTheShortWayAroundTheirPeriod) {
    pairWith(0, 1, 0.0f, 0.0f);
    slot(0).drawData.tc = {0.05f, 0.2f, 0.3f, 0.4f};
    slot(1).drawData.tc = {0.95f, 0.2f, 0.5f, 0.4f};
    slot(1).tcPeriods[0] = slot(1).tcPeriods[1] = 1.0f;
    const auto r = matchWithUploader();
    const std::vector<float>& v = slot(1).drawData.tcVel;
    EXPECT_NEAR(v[0], -0.1f, 1e-6f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_NEAR(v[2], 0.2f, 1e-6f);
    EXPECT_EQ(r.uploads, 1);
    ASSERT_EQ(uploader.batch().size(), 1u);
    EXPECT_EQ(uploader.batch()[0].pair, &slot(1).drawBuffers[DrawBuffer::TcVel]);
}

TEST_F(VelocityTest, WithoutAPeriodTheDifferenceStays) {
    pairWith(0, 1, 0.0f, 0.0f);
    slot(0).drawData.tc = {0.05f, 0.0f, 0.0f, 0.0f};
    slot(1).drawData.tc = {0.95f, 0.0f, 0.0f, 0.0f};
    matchWithUploader();
    EXPECT_FLOAT_EQ(slot(1).drawData.tcVel[0], 0.9f);
}

TEST_F(VelocityTest, TcTwoWaitsForStillPositions) {
    pairWith(0, 2, 0.0f, 1.0f);
    slot(0).drawData.tc = {0.1f, 0.0f, 0.0f, 0.0f};
    slot(1).drawData.tc = {0.2f, 0.0f, 0.0f, 0.0f};
    matchWithUploader();
    EXPECT_EQ(slot(1).drawData.tcVel[0], 0.0f);
}

} // namespace
} // namespace Ilvo
