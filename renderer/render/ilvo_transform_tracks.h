#pragma once
// What frame interpolation knows about one transform (a model matrix or a
// camera's view) across two game frames: both decompositions, the last
// movement, and which components may be blended.

#include <cstdint>

#include "hle/ilvo_transform_math.h"

namespace Ilvo {

struct TransformTrack {
    // Which of the two is current is given by currentSlot.
    Decomposition decompositions[2];
    // Kept only in translation mode 2.
    Vector4 translationDelta;
    uint8_t currentSlot = 0;
    uint8_t interpolateTranslation = 0;
    uint8_t interpolateRotation = 0;
    uint8_t interpolateScale = 0;
    uint8_t interpolateSkew = 0;
    uint8_t interpolatePerspective = 0;
    // 1: through decompositions; 0: basis axes blended linearly.
    uint8_t decompose = 1;
    uint32_t prevIndex = 0;
    uint8_t matched = 0;

    TransformTrack() = default;

    // a: the previous frame's matrix, b: the current one.
    void setTranslationMode(const Matrix4x4& a, const Matrix4x4& b, uint8_t mode);
    void setRotationMode(const Matrix4x4& a, const Matrix4x4& b, uint8_t rotationMode, uint8_t scaleMode,
                         uint8_t skewMode);
    void setPerspectiveMode(uint8_t mode);
    // The other slot takes b's decomposition (or none) and becomes current.
    void pushDecomposition(const Matrix4x4& b, uint8_t decomposeSwitch);
    // The matrix at weight (0 previous, 1 current).
    Matrix4x4 interpolate(float weight, const Matrix4x4& a, const Matrix4x4& b, bool slerp = true) const;

    const Decomposition& currentDecomposition() const { return decompositions[currentSlot & 1]; }
    const Decomposition& previousDecomposition() const { return decompositions[(currentSlot & 1) ^ 1]; }

    // Everything but the partner index and the matched flag.
    void continueFrom(const TransformTrack& previous) {
        const uint32_t index = prevIndex;
        const uint8_t wasMatched = matched;
        *this = previous;
        prevIndex = index;
        matched = wasMatched;
    }
};

// q x h (Hamilton product), quaternions as (x, y, z, w).
Vector4 quaternionProduct(const Vector4& q, const Vector4& h);

} // namespace Ilvo
