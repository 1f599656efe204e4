#include "render/ilvo_transform_tracks.h"

#include <algorithm>
#include <cmath>

namespace Ilvo {

namespace {

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

float dot4(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

} // namespace

Vector4 quaternionProduct(const Vector4& a, const Vector4& b) {
    return Vector4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                   a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void TransformTrack::setTranslationMode(const Matrix4x4& a, const Matrix4x4& b, uint8_t mode) {
    if (mode == 2) {
        const float previousMove = length3(translationDelta.x, translationDelta.y, translationDelta.z);
        const Vector4 d{b[3][0] - a[3][0], b[3][1] - a[3][1], b[3][2] - a[3][2], b[3][3] - a[3][3]};
        // A sudden jump (a teleport or a cut) is shown as it is, not swept across.
        interpolateTranslation = std::max(5.0f, previousMove) * 10.0f > length3(d.x, d.y, d.z) ? 1 : 0;
        translationDelta = d;
    } else {
        interpolateTranslation = mode == 1 ? 1 : 0;
        translationDelta = Vector4{};
    }
}

void TransformTrack::setRotationMode(const Matrix4x4&, const Matrix4x4&, uint8_t rotationMode, uint8_t scaleMode,
                                     uint8_t skewMode) {
    interpolateScale = scaleMode == 1 ? 1 : 0;
    interpolateSkew = skewMode == 1 ? 1 : 0;
    if (rotationMode == 2) {
        interpolateRotation = 1;
        if (scaleMode == 2) {
            interpolateScale = 1;
        }
        if (skewMode == 2) {
            interpolateSkew = 1;
        }
    } else {
        interpolateRotation = rotationMode == 1 ? 1 : 0;
    }
}

void TransformTrack::setPerspectiveMode(uint8_t mode) { interpolatePerspective = mode == 1 ? 1 : 0; }

void TransformTrack::pushDecomposition(const Matrix4x4& b, uint8_t decomposeSwitch) {
    const uint8_t next = (currentSlot & 1) ^ 1;
    decompositions[next] = decomposeSwitch != 0 ? Decomposition(b) : Decomposition();
    currentSlot = next;
    decompose = decomposeSwitch;
}

Matrix4x4 TransformTrack::interpolate(float w, const Matrix4x4& a, const Matrix4x4& b, bool slerp) const {
    const Decomposition& current = currentDecomposition();
    const Decomposition& previous = previousDecomposition();
    if (decompose == 1 && previous.valid && current.valid) {
        Decomposition p = previous;
        if (p.flipped != current.flipped) {
            // The same basis, one side reflected: the decomposition may hide a
            // half turn in the reflection. Take the reading nearest to the current
            // rotation so the blend does not spin through 180 degrees.
            float best = std::fabs(dot4(p.rotation, current.rotation));
            const Decomposition original = p;
            for (int axis = 0; axis < 3; axis++) {
                Vector4 h;
                h[axis] = 1.0f;
                Decomposition candidate = original;
                candidate.rotation = quaternionProduct(original.rotation, h);
                for (int other = 0; other < 3; other++) {
                    if (other != axis) {
                        candidate.scale[other] = -original.scale[other];
                    }
                }
                const float score = std::fabs(dot4(candidate.rotation, current.rotation));
                if (score > best) {
                    best = score;
                    p = candidate;
                }
            }
        }
        const Decomposition out =
            Decomposition::interpolate(p, current, w, interpolateTranslation != 0, interpolateRotation != 0,
                                       interpolateScale != 0, interpolateSkew != 0, interpolatePerspective != 0, slerp);
        return Decomposition::compose(out.rotation, out.scale, out.skew, out.translation, out.perspective);
    }
    return interpolateAxes(a, b, interpolateTranslation != 0, interpolateRotation != 0, interpolatePerspective != 0,
                           w);
}

} // namespace Ilvo
