#pragma once
// Small shared maths of the renderer: 4x4 float matrices in the console's
// row-vector convention (v' = v x M, translation in row 3, perspective terms in
// column 3), conversions from the console's fixed-point matrices, the split of
// a combined view-projection, decomposition into translation/rotation/scale/
// skew/perspective and the interpolation of two decompositions.
//
// Everything is a pure function on values held in 16-byte aligned storage.

#include <cstdint>

#include "render/ilvo_projection.h"

namespace Ilvo {

struct alignas(16) Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    friend bool operator==(const Vector4&, const Vector4&) = default;
};

struct Vector2 {
    float x = 0.0f, y = 0.0f;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

// Four rows of four floats: element [r][c] is row r, column c.
struct alignas(16) Matrix4x4 {
    float m[4][4] = {};

    float* operator[](int r) { return m[r]; }
    const float* operator[](int r) const { return m[r]; }
    friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;

    static const Matrix4x4& identity();
};

// Rows 0-2 of a matrix, w lanes carried along.
struct alignas(16) Basis3x4 {
    float m[3][4] = {};

    float* operator[](int r) { return m[r]; }
    const float* operator[](int r) const { return m[r]; }
    friend bool operator==(const Basis3x4&, const Basis3x4&) = default;
};

// a x b: applies a first (row vectors).
Matrix4x4 multiply(const Matrix4x4& a, const Matrix4x4& b);
// General inverse; false (and out untouched) when the matrix is singular.
bool invert(const Matrix4x4& m, Matrix4x4& out);

Matrix4x4 translationMatrix(const Vector4& v);
Basis3x4 rotationY(float angle);
Basis3x4 rotationX(float angle);
Basis3x4 packMatrix3x4(const Matrix4x4& m);
Basis3x4 normalizeAxes(const Basis3x4& basis);
float trace3(const Matrix4x4& m);
// Sum of absolute element differences: how frame interpolation matches transforms.
float matrixDistance(const Matrix4x4& a, const Matrix4x4& b);
Matrix4x4 lerpMatrix(const Matrix4x4& a, const Matrix4x4& b, float t);
Matrix4x4 interpolateAxes(const Matrix4x4& from, const Matrix4x4& to, bool lerpTranslation, bool lerpBasis,
                          bool lerpFourthColumn, float t);

bool isAffine(const Matrix4x4& m);
bool isIdentity(const Matrix4x4& m);
// A projection that also carries a view transform (neither 0 nor 1 in [3][3]).
bool hasCombinedProjection(const Matrix4x4& m);
// Splits m = view x projection for a perspective projection with [2][3] = -1,
// [3][3] = 0. When the split produces a NaN the view is the identity and the
// projection a copy of m.
void splitViewProjection(const Matrix4x4& m, Matrix4x4& outView, Matrix4x4& outProjection);

// The console's 64-byte fixed-point matrix as it sits in the host image of
// console memory (32-bit words native, so halfword o is at o ^ 2): sixteen
// s16 integer parts, then sixteen u16 fraction parts, both row-major.
void fixedMatrixToFloat(const uint8_t* rdramMatrix, Matrix4x4& outMatrix);
// The RSP's matrix insert writes one half of an element's 16.16 value.
void setMatrixIntegerHalf(Matrix4x4& m, int row, int col, uint16_t value16);
void setMatrixFractionHalf(Matrix4x4& m, int row, int col, uint16_t value16);

// The spherical path from q1 (u = 0) to q0 (u = 1); linear when the angle's
// sine is 0. Not normalised: the caller normalises.
Vector4 slerpQuaternion(const Vector4& q0, const Vector4& q1, float u);

struct Decomposition {
    Vector4 rotation;    // quaternion (x, y, z, w)
    Vector4 scale;       // (x, y, z, 0)
    Vector4 skew;        // z: XY shear, y: XZ shear, x: YZ shear
    Vector4 translation; // (x, y, z, 1)
    Vector4 perspective; // (0, 0, 0, 1) without a perspective part
    bool flipped = false;
    bool valid = false;

    Decomposition() = default;
    explicit Decomposition(const Matrix4x4& m);

    static bool decompose(const Matrix4x4& m, Vector4& rotation, Vector4& scale, Vector4& skew, Vector4& translation,
                          Vector4& perspective, bool& flipped);
    static Matrix4x4 compose(const Vector4& rotation, const Vector4& scale, const Vector4& skew,
                             const Vector4& translation, const Vector4& perspective);
    static Decomposition interpolate(const Decomposition& from, const Decomposition& to, float t, bool lerpTranslation,
                                     bool lerpRotation, bool lerpScale, bool lerpSkew, bool lerpPerspective,
                                     bool useSlerp);
};

// Projection::nearPlane, farPlane and fieldOfView are members of the
// workload's projection record.

// Cheap deterministic colours for the inspector.
struct DebugRandom {
    uint32_t state = 0;
    float next();
};

// Weights (s of b, t of c) of p in triangle a, b, c; a's weight is 1 - s - t.
Vector2 barycentricAt(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c);

} // namespace Ilvo
