// The camera job: aspect-ratio widening, camera blending and the free camera.
#include "render/ilvo_camera_interpolation.h"

#include <gtest/gtest.h>

#include "interpolation_test_support.h"

namespace Ilvo {
namespace {

using test::maxDifference;
using test::translation;

Matrix4x4 projectionMatrix() {
    Matrix4x4 p = Matrix4x4::identity();
    p[0][0] = 2.0f;
    p[2][0] = 0.5f;
    p[3][0] = 0.25f;
    p[1][1] = 3.0f;
    p[2][3] = -1.0f;
    p[3][3] = 0.0f;
    return p;
}

Matrix4x4 scaledFirstColumn(Matrix4x4 m, float f) {
    for (int r = 0; r < 4; r++) {
        m[r][0] *= f;
    }
    return m;
}

struct AspectCase {
    const char* name;
    float viewportHalfWidth; // of a 320 x 240 screen; 160 fills it
    uint16_t origin;
    uint8_t setting;
    float pairScissorWidth;
    float aspectScale;
    bool scaled;
};

class CameraJobTest : public test::InterpolationFixture {
protected:
    ViewProjInterpolationJob job;

    uint32_t setupScene(uint32_t s, const Matrix4x4& view, const AspectCase& c) {
        TransformGroup g = test::group(0xFFFFFFFFu);
        g.aspect = c.setting;
        const uint32_t v = addCamera(s, view, projectionMatrix(), int32_t(addGroup(s, g)));
        DrawData& d = slot(s).drawData;
        d.viewports[v] = RSPViewport{{c.viewportHalfWidth, 120.0f, 1.0f}, {c.viewportHalfWidth, 120.0f, 0.0f}};
        d.viewportOrigins[v] = c.origin;
        FramebufferPair& p = pair(s);
        p.scissorRect = SubpixelRect(0, 0, int32_t(c.pairScissorWidth * 4), 240 * 4);
        projection(p, v);
        return v;
    }
};

TEST_F(CameraJobTest, AspectFactorByViewAndSetting) {
    const float wide = 4.0f / 3.0f;
    const AspectCase cases[] = {
        {"full screen", 160, 2048, 0, 320, wide, true},
        {"left half", 80, 2048, 0, 320, wide, false},
        {"aligned to an edge", 160, 512, 0, 320, wide, false},
        {"split-screen column", 80, 2048, 0, 160, wide, false},
        {"always, left half", 80, 2048, 2, 320, wide, true},
        {"always at 1", 160, 2048, 2, 320, 1.0f, false},
        {"never", 160, 2048, 1, 320, wide, false},
        {"unknown setting", 160, 2048, 3, 320, wide, false},
    };
    for (const AspectCase& c : cases) {
        processor = std::make_unique<WorkloadProcessor>();
        const uint32_t v = setupScene(1, Matrix4x4::identity(), c);
        build(1, 1);
        frames[0] = InterpolationFrame();
        job.run(context(1.0f, 0.0f, c.aspectScale));
        const DrawData& d = slot(1).drawData;
        const float f = c.scaled ? 1.0f / c.aspectScale : 1.0f;
        EXPECT_EQ(d.interpProjTransforms[v], scaledFirstColumn(projectionMatrix(), f)) << c.name;
        EXPECT_EQ(d.interpViewProjTransforms[v], scaledFirstColumn(d.viewProjTransforms[v], f)) << c.name;
        EXPECT_EQ(d.prevViewProjTransforms[v], d.interpViewProjTransforms[v]) << c.name;
        EXPECT_EQ(d.interpViewTransforms[v], d.viewTransforms[v]) << c.name;
        if (c.scaled && c.aspectScale == wide) {
            EXPECT_FLOAT_EQ(d.interpProjTransforms[v][0][0], 2.0f * 0.75f) << c.name;
        }
    }
}

TEST_F(CameraJobTest, AProjectionThatDrewNothingKeepsTheGameMatrices) {
    const uint32_t v = setupScene(1, Matrix4x4::identity(), {"", 160, 2048, 0, 320, 2.0f, true});
    slot(1).framebufferPairs[0].projections[0].scissorBounds.reset();
    build(1, 1);
    job.run(context(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(slot(1).drawData.interpProjTransforms[v], projectionMatrix());
    job.upload(context(1.0f, 0.0f, 2.0f));
    ASSERT_EQ(job.uploadRequests().size(), 1u);
    EXPECT_EQ(job.uploadRequests()[0].end, slot(1).drawData.viewProjTransforms.size());
    EXPECT_EQ(job.uploadRequests()[0].pair, &slot(1).drawBuffers[DrawBuffer::InterpViewProjTransforms]);
}

TEST_F(CameraJobTest, MatchedCamerasBlendViewAndProjection) {
    const AspectCase full{"", 160, 2048, 0, 320, 1.0f, false};
    setupScene(0, translation(0, 0, 0), full);
    const uint32_t v = setupScene(1, translation(10, 0, 0), full);
    match(0, 1);
    ASSERT_EQ(frames[1].workloadMatches[1].viewTracks[v].matched, 1);
    job.run(context(0.5f, 0.25f));
    const DrawData& d = slot(1).drawData;
    EXPECT_LT(maxDifference(d.interpViewTransforms[v], translation(5, 0, 0)), 1e-5f);
    EXPECT_LT(maxDifference(d.prevViewTransforms[v], translation(2.5f, 0, 0)), 1e-5f);
    EXPECT_EQ(d.interpViewProjTransforms[v], multiply(d.interpViewTransforms[v], d.interpProjTransforms[v]));
}

TEST_F(CameraJobTest, ATrackWithoutTranslationAndRotationKeepsTheCurrentProjection) {
    const AspectCase full{"", 160, 2048, 0, 320, 1.0f, false};
    setupScene(0, translation(0, 0, 0), full);
    const uint32_t v = setupScene(1, translation(0, 0, 0), full);
    Matrix4x4 wider = projectionMatrix();
    wider[0][0] = 1.0f;
    slot(0).drawData.projTransforms[v] = wider;
    build(0, 0);
    build(1, 1);
    WorkloadMatch& m = frames[1].workloadMatches[1];
    m.valid = 1;
    m.prevWorkload = 0;
    m.viewTracks.assign(slot(1).drawData.viewProjTransforms.size(), TransformTrack());
    TransformTrack& t = m.viewTracks[v];
    t.matched = 1;
    t.prevIndex = v;
    t.interpolateScale = 1;
    for (float w : {0.0f, 0.5f}) {
        job.run(context(w, 0.0f));
        EXPECT_EQ(slot(1).drawData.interpProjTransforms[v], projectionMatrix()) << w;
        EXPECT_EQ(slot(1).drawData.prevProjTransforms[v], projectionMatrix()) << w;
    }
    t.interpolateTranslation = 1;
    job.run(context(0.5f, 0.0f));
    EXPECT_EQ(slot(1).drawData.interpProjTransforms[v], lerpMatrix(wider, projectionMatrix(), 0.5f));
    EXPECT_EQ(slot(1).drawData.prevProjTransforms[v], wider);
}

TEST_F(CameraJobTest, FreeCameraReplacesGroupZeroOnly) {
    const AspectCase full{"", 160, 2048, 0, 320, 1.0f, false};
    for (uint32_t s : {0u, 1u}) {
        const float x = s == 0 ? 0.0f : 10.0f;
        setupScene(s, translation(x, 0, 0), full);
        const uint32_t second = addCamera(s, translation(x, 100, 0), projectionMatrix());
        projection(pair(s), second);
    }
    Workload& w = slot(1);
    w.freeCameraEnabled = true;
    w.freeCameraGroup = 0;
    w.freeCameraView = translation(0, 0, -50);
    w.freeCameraProj = Matrix4x4::identity();
    match(0, 1);
    ASSERT_EQ(frames[1].perspectiveGroups.size(), 2u);
    EXPECT_TRUE(frames[1].freeCameraActive(processor.get()));
    job.run(context(0.5f, 0.0f));
    const DrawData& d = w.drawData;
    const uint32_t first = frames[1].perspectiveGroups[0][0].projection;
    const uint32_t v0 = w.framebufferPairs[0].projections[first].viewProjIndex;
    const uint32_t v1 = w.framebufferPairs[0].projections[1 - first].viewProjIndex;
    EXPECT_EQ(d.interpViewTransforms[v0], w.freeCameraView);
    EXPECT_EQ(d.interpProjTransforms[v0], w.freeCameraProj);
    EXPECT_EQ(d.interpViewProjTransforms[v0], multiply(w.freeCameraView, w.freeCameraProj));
    // The other group keeps the game's camera, not blended.
    EXPECT_EQ(d.interpViewTransforms[v1], d.viewTransforms[v1]);
    EXPECT_EQ(d.interpViewProjTransforms[v1], d.viewProjTransforms[v1]);

    // Without the free camera the second group is blended.
    w.freeCameraEnabled = false;
    job.run(context(0.5f, 0.0f));
    EXPECT_LT(maxDifference(d.interpViewTransforms[v1], translation(5, 100, 0)), 1e-4f);
}

} // namespace
} // namespace Ilvo
