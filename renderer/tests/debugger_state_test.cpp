// The debugger's record and free camera, and the draw-call editor's hand-off.

#include <gtest/gtest.h>

#include <cmath>

#include "render/ilvo_workload.h"
#include "tools/ilvo_debugger_state.h"
#include "tools/ilvo_preset_editors.h"

namespace {

using namespace Ilvo;

// The usual right-handed perspective from near n, far f and vertical angle fov.
Matrix4x4 perspective(float n, float f, float fov) {
    Matrix4x4 m;
    const float cot = 1.0f / std::tan(fov / 2.0f);
    m[0][0] = cot * 0.75f;
    m[1][1] = cot;
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1.0f;
    m[3][2] = -2.0f * f * n / (f - n);
    return m;
}

// A workload whose pair 0 has projection 1 on view-projection entry 1.
struct CameraWorkload {
    Workload w;
    explicit CameraWorkload(const Matrix4x4& view, const Matrix4x4& proj) {
        w.drawData.viewTransforms.push_back(view);
        w.drawData.projTransforms.push_back(proj);
        FramebufferPair& pair = w.framebufferPairs[0];
        pair.addProjection(0, DrawCallKind::Orthographic);
        pair.addProjection(1, DrawCallKind::Perspective);
    }
};

Matrix4x4 someView() {
    Matrix4x4 v = Matrix4x4::identity();
    v[3][0] = 3.0f;
    v[3][1] = -2.0f;
    v[3][2] = -40.0f;
    return v;
}

TEST(DebuggerState, ANewDebuggerHasItsInitialValues) {
    DebuggerInspector d;
    ASSERT_NE(d.results, nullptr);
    EXPECT_TRUE(d.results->replacementPath.empty());
    EXPECT_EQ(d.highlightedLoadIndex, -1);
    EXPECT_EQ(d.highlightedTileIndex, -1);
    EXPECT_FALSE(d.hoveredCall.has_value());
    EXPECT_EQ(d.viewFramebuffer, -1);
    EXPECT_EQ(d.viewDrawCall, -1);
    EXPECT_EQ(d.interpolationWeight, 1.0f);
    EXPECT_FALSE(d.camera.enabled);
    EXPECT_EQ(d.camera.view, Matrix4x4::identity());
    EXPECT_EQ(d.camera.inverseView, Matrix4x4{});
    EXPECT_EQ(d.camera.projection, Matrix4x4{});
    EXPECT_EQ(d.camera.nearPlane, 1.0f);
    EXPECT_EQ(d.camera.farPlane, 1000.0f);
    EXPECT_EQ(d.camera.fieldOfView, 0.75f);
    EXPECT_EQ(DebuggerColors::Red, 0xBF40407Fu);
    EXPECT_EQ(DebuggerColors::Hovered, 0xFF00FF7Fu);
}

TEST(DebuggerState, TheCameraGetsNearFarAndAngleBackFromAPerspective) {
    struct Case {
        float n, f, fov;
    } cases[] = {{1.0f, 1000.0f, 0.75f}, {10.0f, 5000.0f, 1.2f}, {0.5f, 64.0f, 0.3f}};
    for (const Case& c : cases) {
        CameraWorkload cw(someView(), perspective(c.n, c.f, c.fov));
        DebuggerInspector d;
        d.camera.reserved = 9;
        d.setCameraFromProjection(cw.w, 0, 1);
        EXPECT_TRUE(d.camera.enabled);
        EXPECT_EQ(d.camera.reserved, 0u);
        EXPECT_NEAR(d.camera.nearPlane, c.n, c.n * 1e-3f);
        EXPECT_NEAR(d.camera.farPlane, c.f, c.f * 1e-3f);
        EXPECT_NEAR(d.camera.fieldOfView, c.fov, 1e-5f);
        EXPECT_EQ(d.camera.view, someView());
        EXPECT_EQ(d.camera.projection, perspective(c.n, c.f, c.fov));
        EXPECT_FLOAT_EQ(d.camera.inverseView[3][2], 40.0f);
        EXPECT_FLOAT_EQ(d.camera.inverseView[3][0], -3.0f);
    }
}

TEST(DebuggerState, AnOrthographicProjectionGivesTheSmallestAngle) {
    Matrix4x4 ortho = Matrix4x4::identity();
    ortho[2][2] = -0.01f;
    ortho[3][2] = -1.0f;
    CameraWorkload cw(someView(), ortho);
    DebuggerInspector d;
    d.setCameraFromProjection(cw.w, 0, 1);
    EXPECT_EQ(d.camera.fieldOfView, 0.01f);
    // An index past the recorded pairs leaves the camera alone.
    DebuggerInspector untouched;
    untouched.setCameraFromProjection(cw.w, 5, 0);
    EXPECT_FALSE(untouched.camera.enabled);
}

struct Drag {
    int32_t previous[4] = {100, 100, 7, 7};
    int32_t current[4] = {100, 100, 0, 0};
    int32_t display[4] = {640, 480, 0, 0};
};

DebuggerCamera enabledCamera() {
    DebuggerCamera c;
    c.enabled = true;
    c.nearPlane = 10.0f;
    c.farPlane = 60.0f; // s = 10
    c.view = someView();
    invert(c.view, c.inverseView);
    return c;
}

TEST(DebuggerCamera, ThePreviousCursorFollowsEveryCall) {
    struct Case {
        CameraInput input;
        bool enabled;
    } cases[] = {
        {{true, true, false, false}, true},   // the overlay wants the mouse
        {{false, false, false, false}, true}, // the middle button is up
        {{false, true, false, false}, false}, // the camera is off
    };
    for (const Case& c : cases) {
        Drag drag;
        drag.current[0] = 300;
        DebuggerCamera camera = enabledCamera();
        camera.enabled = c.enabled;
        const DebuggerCamera before = camera;
        DebuggerInspector::moveCamera(drag.previous, camera, drag.current, drag.display, c.input);
        EXPECT_EQ(camera.view, before.view);
        EXPECT_EQ(drag.previous[0], 300);
        EXPECT_EQ(drag.previous[2], 0);
    }
}

TEST(DebuggerCamera, PanDollyAndLook) {
    // Pan: half the width right, a quarter of the height down.
    {
        Drag drag;
        drag.current[0] = 420;
        drag.current[1] = 220;
        DebuggerCamera camera = enabledCamera();
        DebuggerInspector::moveCamera(drag.previous, camera, drag.current, drag.display, {false, true, false, false});
        EXPECT_FLOAT_EQ(camera.view[3][0], 3.0f + 10.0f * 0.5f);
        EXPECT_FLOAT_EQ(camera.view[3][1], -2.0f - 10.0f * 0.25f);
        EXPECT_FLOAT_EQ(camera.view[3][2], -40.0f);
        EXPECT_FLOAT_EQ(camera.inverseView[3][0], -(3.0f + 5.0f));
    }
    // Ctrl and Alt together dolly, never rotate.
    {
        Drag drag;
        drag.current[0] = 420;
        drag.current[1] = 220;
        DebuggerCamera camera = enabledCamera();
        DebuggerInspector::moveCamera(drag.previous, camera, drag.current, drag.display, {false, true, true, true});
        EXPECT_FLOAT_EQ(camera.view[3][2], -40.0f + 10.0f * 0.75f);
        EXPECT_FLOAT_EQ(camera.view[3][0], 3.0f);
        EXPECT_EQ(camera.view[0][0], 1.0f);
        EXPECT_EQ(camera.view[0][2], 0.0f);
    }
    // Alt alone: a drag of the whole width turns the camera by 5 radians.
    {
        Drag drag;
        drag.previous[0] = 0;
        drag.current[0] = 640;
        DebuggerCamera camera = enabledCamera();
        DebuggerInspector::moveCamera(drag.previous, camera, drag.current, drag.display, {false, true, false, true});
        const float c = std::cos(5.0f), s = std::sin(5.0f);
        EXPECT_FLOAT_EQ(camera.inverseView[0][0], c);
        EXPECT_FLOAT_EQ(camera.inverseView[0][2], s);
        EXPECT_FLOAT_EQ(camera.inverseView[2][0], -s);
        // The camera stays where it is.
        EXPECT_FLOAT_EQ(camera.inverseView[3][0], -3.0f);
        EXPECT_FLOAT_EQ(camera.inverseView[3][2], 40.0f);
        Matrix4x4 check;
        ASSERT_TRUE(invert(camera.inverseView, check));
        EXPECT_EQ(camera.view, check);
    }
}

TEST(DebuggerCamera, AZeroDisplayOrASingularViewNeverPutsNaNIntoTheCamera) {
    Drag drag;
    drag.current[0] = 200;
    drag.display[0] = 0;
    DebuggerCamera camera = enabledCamera();
    const DebuggerCamera before = camera;
    DebuggerInspector::moveCamera(drag.previous, camera, drag.current, drag.display, {false, true, false, false});
    EXPECT_EQ(camera.view, before.view);
    EXPECT_EQ(drag.previous[0], 200);

    // A camera never taken from a projection has a zero inverse: looking
    // around would make the view singular, so it stays.
    Drag look;
    look.current[0] = 300;
    DebuggerCamera fresh;
    fresh.enabled = true;
    DebuggerInspector::moveCamera(look.previous, fresh, look.current, look.display, {false, true, false, true});
    EXPECT_EQ(fresh.view, Matrix4x4::identity());
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_FALSE(std::isnan(fresh.view[r][c]));
            EXPECT_FALSE(std::isnan(fresh.inverseView[r][c]));
        }
    }
}

TEST(DrawCallPresetEditor, SelectCallTakesTheKeyAndComparesEverything) {
    DrawCallPresetEditor editor;
    EXPECT_STREQ(editor.windowTitle, "Draw call library");
    EXPECT_STREQ(editor.newPresetText, "New preset name");
    EXPECT_STREQ(editor.deletePresetText, "Delete preset");
    EXPECT_EQ(editor.nameBuffer[0], 0);
    EXPECT_TRUE(editor.workingPreset.enabled);
    EXPECT_FALSE(editor.callSelected);

    DrawCallKey first;
    first.tmemHashes[0] = 0x11;
    first.combineL = 3;
    DrawCallKey second;
    second.tmemHashes[0] = 0x22;
    second.tmemHashes[1] = 0x33;
    second.combineL = 4;
    second.combineH = 5;
    second.otherModeL = 6;
    second.otherModeH = 7;
    second.geometryMode = 8;
    editor.selectCall(first);
    editor.selectCall(second);
    EXPECT_TRUE(editor.callSelected);
    EXPECT_TRUE(editor.focusRequested);
    const PresetDrawCall& p = editor.workingPreset;
    EXPECT_EQ(p.key.tmemHashes[0], 0x22u);
    EXPECT_EQ(p.key.tmemHashes[1], 0x33u);
    EXPECT_EQ(p.key.geometryMode, 8u);
    EXPECT_EQ(p.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(p.mask.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(p.mask.attribute, 0xFFFFFFFFFFFFFFFFull);
    // The working preset picks out the selected call and no other.
    EXPECT_TRUE(p.matches(second));
    EXPECT_FALSE(p.matches(first));
    DrawCallKey otherMode = second;
    otherMode.otherModeH ^= 0x100;
    EXPECT_FALSE(p.matches(otherMode));
}

} // namespace
