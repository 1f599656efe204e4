#include "tools/ilvo_debugger_state.h"

#include <cmath>

#include "render/ilvo_workload.h"

namespace Ilvo {

namespace {

using Matrix3 = float[3][3];

void multiply3(const Matrix3& a, const Matrix3& b, Matrix3& out) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
}

// view x T(t): the identity with (t, 1) as its last row.
Matrix4x4 translated(const Matrix4x4& view, float x, float y, float z) {
    Matrix4x4 t = Matrix4x4::identity();
    t[3][0] = x;
    t[3][1] = y;
    t[3][2] = z;
    return multiply(view, t);
}

} // namespace

DebuggerInspector::DebuggerInspector() : results(std::make_shared<FileDialogResults>()) {}

void DebuggerInspector::setCameraFromProjection(const Workload& workload, uint32_t pairIndex,
                                                uint32_t projectionIndex) {
    if (pairIndex >= workload.framebufferPairs.size()) {
        return;
    }
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    if (projectionIndex >= pair.projections.size()) {
        return;
    }
    const uint32_t index = pair.projections[projectionIndex].viewProjIndex;
    const DrawData& d = workload.drawData;
    if (index >= d.viewTransforms.size() || index >= d.projTransforms.size()) {
        return;
    }
    camera.enabled = true;
    camera.reserved = 0;
    camera.view = d.viewTransforms[index];
    Matrix4x4 inverse;
    camera.inverseView = invert(camera.view, inverse) ? inverse : Matrix4x4{};
    camera.projection = d.projTransforms[index];
    camera.nearPlane = Projection::nearPlane(camera.projection);
    camera.farPlane = Projection::farPlane(camera.projection);
    camera.fieldOfView = Projection::fieldOfView(camera.projection);
}

void DebuggerInspector::moveCamera(int32_t previousCursor[4], DebuggerCamera& camera, const int32_t currentCursor[4],
                                   const int32_t displaySize[4], const CameraInput& input) {
    // A zero display size would put NaN into the camera for good.
    const bool active = camera.enabled && !input.overlayWantsMouse && input.middleButtonDown &&
                        displaySize[0] != 0 && displaySize[1] != 0;
    if (active) {
        const float s = (camera.farPlane - camera.nearPlane) / 5.0f;
        const float dx = static_cast<float>(currentCursor[0] - previousCursor[0]) / static_cast<float>(displaySize[0]);
        const float dy = static_cast<float>(currentCursor[1] - previousCursor[1]) / static_cast<float>(displaySize[1]);
        Matrix4x4 view = camera.view;
        Matrix4x4 inverseView = camera.inverseView;
        bool ok;
        if (input.leftCtrl) {
            view = translated(camera.view, 0.0f, 0.0f, s * (dx + dy));
            ok = invert(view, inverseView);
        } else if (input.leftAlt) {
            const float a = 5.0f * dx;
            const float b = 5.0f * dy;
            const Matrix3 ry = {{std::cos(a), 0.0f, std::sin(a)}, {0.0f, 1.0f, 0.0f}, {-std::sin(a), 0.0f, std::cos(a)}};
            const Matrix3 rx = {{1.0f, 0.0f, 0.0f}, {0.0f, std::cos(b), -std::sin(b)}, {0.0f, std::sin(b), std::cos(b)}};
            Matrix3 r;
            for (int i = 0; i < 3; i++) {
                for (int j = 0; j < 3; j++) {
                    r[i][j] = camera.inverseView[i][j];
                }
            }
            Matrix3 turned, rotated;
            multiply3(r, ry, turned);
            multiply3(rx, turned, rotated);
            for (int i = 0; i < 3; i++) {
                for (int j = 0; j < 3; j++) {
                    inverseView[i][j] = rotated[i][j];
                }
            }
            ok = invert(inverseView, view);
        } else {
            view = translated(camera.view, s * dx, -s * dy, 0.0f);
            ok = invert(view, inverseView);
        }
        // A singular result is not taken: the camera keeps its last good view.
        if (ok) {
            camera.view = view;
            camera.inverseView = inverseView;
        }
    }
    for (int i = 0; i < 4; i++) {
        previousCursor[i] = currentCursor[i];
    }
}

} // namespace Ilvo
