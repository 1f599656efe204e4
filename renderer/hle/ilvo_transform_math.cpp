#include "hle/ilvo_transform_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ilvo {

namespace {

constexpr float decomposeEpsilon = 1.1920929e-7f; // 2^-23

constexpr Matrix4x4 makeIdentity() {
    Matrix4x4 m;
    for (int i = 0; i < 4; i++) {
        m.m[i][i] = 1.0f;
    }
    return m;
}

constexpr Matrix4x4 identityMatrix = makeIdentity();

// max(c, x) that lets a NaN x through.
float atLeast(float c, float x) { return x < c ? c : x; }

// Saturating float to int32 truncation; NaN gives 0.
int32_t truncateToInt32(float v) {
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (v < -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length3(const float* a) { return std::sqrt(dot3(a, a)); }

float determinant3(const Matrix4x4& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool hasNaN(const Matrix4x4& m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (std::isnan(m[r][c])) {
                return true;
            }
        }
    }
    return false;
}

float dot4(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Vector4 lerp3KeepW(const Vector4& a, const Vector4& b, float t) {
    return Vector4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w};
}

Vector4 lerp4(const Vector4& a, const Vector4& b, float t) {
    return Vector4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Applied only for a real, non-zero component: a NaN shear is skipped.
bool appliesShear(float v) { return v < 0.0f || v > 0.0f; }

} // namespace

const Matrix4x4& Matrix4x4::identity() { return identityMatrix; }

Matrix4x4 multiply(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 out;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
        }
    }
    return out;
}

bool invert(const Matrix4x4& mat, Matrix4x4& out) {
    const float* m = &mat.m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f || !std::isfinite(det)) {
        return false;
    }
    const float invDet = 1.0f / det;
    for (int i = 0; i < 16; i++) {
        out.m[i / 4][i % 4] = inv[i] * invDet;
    }
    return true;
}

Matrix4x4 translationMatrix(const Vector4& v) {
    Matrix4x4 m = identityMatrix;
    m[3][0] = v.x;
    m[3][1] = v.y;
    m[3][2] = v.z;
    m[3][3] = 1.0f;
    return m;
}

Basis3x4 rotationY(float angle) {
    const float c = cosf(angle), s = sinf(angle);
    Basis3x4 b;
    b[0][0] = c, b[0][2] = s;
    b[1][1] = 1.0f;
    b[2][0] = -s, b[2][2] = c;
    return b;
}

Basis3x4 rotationX(float angle) {
    const float c = cosf(angle), s = sinf(angle);
    Basis3x4 b;
    b[0][0] = 1.0f;
    b[1][1] = c, b[1][2] = -s;
    b[2][1] = s, b[2][2] = c;
    return b;
}

Basis3x4 packMatrix3x4(const Matrix4x4& m) {
    Basis3x4 b;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            b[r][c] = m[r][c];
        }
    }
    return b;
}

Basis3x4 normalizeAxes(const Basis3x4& basis) {
    Basis3x4 out;
    for (int r = 0; r < 3; r++) {
        const float len = length3(basis[r]);
        for (int c = 0; c < 4; c++) {
            out[r][c] = basis[r][c] / len;
        }
    }
    return out;
}

float trace3(const Matrix4x4& m) { return m[0][0] + m[1][1] + m[2][2]; }

float matrixDistance(const Matrix4x4& a, const Matrix4x4& b) {
    float sum = 0.0f;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            sum += std::fabs(a[r][c] - b[r][c]);
        }
    }
    return sum;
}

Matrix4x4 lerpMatrix(const Matrix4x4& a, const Matrix4x4& b, float t) {
    Matrix4x4 out;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[r][c] = a[r][c] + (b[r][c] - a[r][c]) * t;
        }
    }
    return out;
}

Matrix4x4 interpolateAxes(const Matrix4x4& from, const Matrix4x4& to, bool lerpTranslation, bool lerpBasis,
                          bool lerpFourthColumn, float t) {
    Matrix4x4 out = to;
    if (lerpBasis) {
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                out[r][c] = from[r][c] + (to[r][c] - from[r][c]) * t;
            }
        }
    }
    if (lerpTranslation) {
        for (int c = 0; c < 3; c++) {
            out[3][c] = from[3][c] + (to[3][c] - from[3][c]) * t;
        }
    }
    if (lerpFourthColumn) {
        for (int r = 0; r < 4; r++) {
            out[r][3] = from[r][3] + (to[r][3] - from[r][3]) * t;
        }
    }
    return out;
}

bool isAffine(const Matrix4x4& m) { return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f; }

bool isIdentity(const Matrix4x4& m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (!(m[r][c] == identityMatrix[r][c])) {
                return false;
            }
        }
    }
    return true;
}

bool hasCombinedProjection(const Matrix4x4& m) {
    return std::fabs(m[3][3]) >= 1e-6f && std::fabs(1.0f - m[3][3]) >= 1e-6f;
}

void splitViewProjection(const Matrix4x4& m, Matrix4x4& outView, Matrix4x4& outProjection) {
    Matrix4x4 view = identityMatrix;
    Matrix4x4 projection = identityMatrix;
    projection[2][3] = -1.0f;
    projection[3][3] = 0.0f;

    for (int r = 0; r < 4; r++) {
        view[r][2] = -m[r][3];
    }

    const float numerator = m[0][3] * m[0][2] + m[1][3] * m[1][2] + m[2][3] * m[2][2];
    const float denominator = m[0][3] * m[0][3] + m[1][3] * m[1][3] + m[2][3] * m[2][3];
    const float a = -numerator / denominator;
    projection[2][2] = a;
    projection[3][2] = m[3][2] - a * view[3][2];

    const float sx = std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0] + m[2][0] * m[2][0]);
    const float sy = std::sqrt(m[0][1] * m[0][1] + m[1][1] * m[1][1] + m[2][1] * m[2][1]);
    projection[0][0] = sx;
    projection[1][1] = sy;
    for (int r = 0; r < 4; r++) {
        view[r][0] = m[r][0] / sx;
        view[r][1] = m[r][1] / sy;
    }

    if (hasNaN(view) || hasNaN(projection)) {
        outView = identityMatrix;
        outProjection = m;
        return;
    }
    outView = view;
    outProjection = projection;
}

void fixedMatrixToFloat(const uint8_t* rdramMatrix, Matrix4x4& outMatrix) {
    for (int i = 0; i < 16; i++) {
        uint16_t integer, fraction;
        std::memcpy(&integer, rdramMatrix + ((i * 2) ^ 2), 2);
        std::memcpy(&fraction, rdramMatrix + ((32 + i * 2) ^ 2), 2);
        const int32_t fixed = static_cast<int32_t>((static_cast<uint32_t>(integer) << 16) | fraction);
        outMatrix.m[i / 4][i % 4] = static_cast<float>(fixed) * (1.0f / 65536.0f);
    }
}

void setMatrixIntegerHalf(Matrix4x4& m, int row, int col, uint16_t value16) {
    const uint32_t old = static_cast<uint32_t>(truncateToInt32(m[row][col] * 65536.0f));
    const int32_t fixed = static_cast<int32_t>((static_cast<uint32_t>(value16) << 16) | (old & 0xFFFFu));
    m[row][col] = static_cast<float>(fixed) / 65536.0f;
}

void setMatrixFractionHalf(Matrix4x4& m, int row, int col, uint16_t value16) {
    const uint32_t old = static_cast<uint32_t>(truncateToInt32(m[row][col] * 65536.0f));
    const int32_t fixed = static_cast<int32_t>((old & 0xFFFF0000u) | value16);
    m[row][col] = static_cast<float>(fixed) / 65536.0f;
}

Vector4 slerpQuaternion(const Vector4& q0, const Vector4& q1, float u) {
    const float d = std::clamp(dot4(q0, q1), -1.0f, 1.0f);
    const float theta = std::acos(d);
    const float sinTheta = std::sin(theta);
    if (sinTheta == 0.0f) {
        return lerp4(q0, q1, 1.0f - u);
    }
    // Weights of a true spherical path; u = 1 gives q0 and u = 0 gives q1.
    const float a = std::sin(u * theta) / sinTheta;
    const float b = std::sin((1.0f - u) * theta) / sinTheta;
    return Vector4{a * q0.x + b * q1.x, a * q0.y + b * q1.y, a * q0.z + b * q1.z, a * q0.w + b * q1.w};
}

Decomposition::Decomposition(const Matrix4x4& m) {
    valid = decompose(m, rotation, scale, skew, translation, perspective, flipped);
}

bool Decomposition::decompose(const Matrix4x4& input, Vector4& rotation, Vector4& scale, Vector4& skew,
                              Vector4& translation, Vector4& perspective, bool& flipped) {
    if (std::fabs(input[3][3]) < decomposeEpsilon) {
        return false;
    }

    // Dividing by exactly 1 changes nothing, and affine transforms are the common case.
    Matrix4x4 m = input;
    const float w = input[3][3];
    if (w != 1.0f) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                m[r][c] = input[r][c] / w;
            }
        }
    }

    // The upper-left 3x3 carries everything but the perspective.
    Matrix4x4 p = m;
    p[0][3] = p[1][3] = p[2][3] = 0.0f;
    p[3][3] = 1.0f;
    if (std::fabs(determinant3(p)) < decomposeEpsilon) {
        return false;
    }

    if (std::fabs(m[0][3]) < decomposeEpsilon && std::fabs(m[1][3]) < decomposeEpsilon &&
        std::fabs(m[2][3]) < decomposeEpsilon) {
        perspective = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    } else {
        Matrix4x4 inverse;
        if (!invert(p, inverse)) {
            return false;
        }
        const float c[4] = {m[0][3], m[1][3], m[2][3], m[3][3]};
        for (int i = 0; i < 4; i++) {
            perspective[i] = inverse[i][0] * c[0] + inverse[i][1] * c[1] + inverse[i][2] * c[2] + inverse[i][3] * c[3];
        }
    }

    translation = Vector4{m[3][0], m[3][1], m[3][2], 1.0f};

    float rows[3][3];
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            rows[r][c] = m[r][c];
        }
    }
    auto scaleRow = [&](int r, float s) {
        for (int c = 0; c < 3; c++) {
            rows[r][c] *= s;
        }
    };
    auto subtractRow = [&](int r, int from, float s) {
        for (int c = 0; c < 3; c++) {
            rows[r][c] -= s * rows[from][c];
        }
    };

    scale = Vector4{};
    skew = Vector4{};
    scale.x = length3(rows[0]);
    scaleRow(0, 1.0f / scale.x);

    skew.z = dot3(rows[0], rows[1]);
    subtractRow(1, 0, skew.z);
    scale.y = length3(rows[1]);
    scaleRow(1, 1.0f / scale.y);
    skew.z /= scale.y;

    skew.y = dot3(rows[0], rows[2]);
    subtractRow(2, 0, skew.y);
    skew.x = dot3(rows[1], rows[2]);
    subtractRow(2, 1, skew.x);
    scale.z = length3(rows[2]);
    scaleRow(2, 1.0f / scale.z);
    skew.y /= scale.z;
    skew.x /= scale.z;

    const float cross[3] = {rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1],
                            rows[1][2] * rows[2][0] - rows[1][0] * rows[2][2],
                            rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]};
    flipped = dot3(rows[0], cross) < 0.0f;
    if (flipped) {
        scale.x = -scale.x;
        scale.y = -scale.y;
        scale.z = -scale.z;
        for (int r = 0; r < 3; r++) {
            scaleRow(r, -1.0f);
        }
    }

    const float trace = rows[0][0] + rows[1][1] + rows[2][2];
    if (trace > 0.0f) {
        float root = std::sqrt(trace + 1.0f);
        rotation.w = 0.5f * root;
        root = 0.5f / root;
        rotation.x = root * (rows[1][2] - rows[2][1]);
        rotation.y = root * (rows[2][0] - rows[0][2]);
        rotation.z = root * (rows[0][1] - rows[1][0]);
    } else {
        static constexpr int next[3] = {1, 2, 0};
        int i = 0;
        if (rows[1][1] > rows[0][0]) {
            i = 1;
        }
        if (rows[2][2] > rows[i][i]) {
            i = 2;
        }
        const int j = next[i];
        const int k = next[j];
        float root = std::sqrt(rows[i][i] - rows[j][j] - rows[k][k] + 1.0f);
        rotation[i] = 0.5f * root;
        root = 0.5f / root;
        rotation[j] = root * (rows[i][j] + rows[j][i]);
        rotation[k] = root * (rows[i][k] + rows[k][i]);
        rotation.w = root * (rows[j][k] - rows[k][j]);
    }
    return true;
}

Matrix4x4 Decomposition::compose(const Vector4& rotation, const Vector4& scale, const Vector4& skew,
                                 const Vector4& translation, const Vector4& perspective) {
    // M = S x Kz x Ky x Kx x R x T x P, formed directly: every factor but P is
    // affine, so only the upper 3x3 needs products and P only adds column 3.
    const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    float r[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
        {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
        {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)},
    };
    if (appliesShear(skew.x)) { // Kx: row 2 += skew.x * row 1
        for (int c = 0; c < 3; c++) {
            r[2][c] += skew.x * r[1][c];
        }
    }
    if (appliesShear(skew.y)) { // Ky: row 2 += skew.y * row 0
        for (int c = 0; c < 3; c++) {
            r[2][c] += skew.y * r[0][c];
        }
    }
    if (appliesShear(skew.z)) { // Kz: row 1 += skew.z * row 0
        for (int c = 0; c < 3; c++) {
            r[1][c] += skew.z * r[0][c];
        }
    }
    const float s[3] = {scale.x, scale.y, scale.z};
    const float t[3] = {translation.x, translation.y, translation.z};

    Matrix4x4 m;
    for (int row = 0; row < 3; row++) {
        for (int c = 0; c < 3; c++) {
            m[row][c] = r[row][c] * s[row];
        }
        m[row][3] = m[row][0] * perspective.x + m[row][1] * perspective.y + m[row][2] * perspective.z;
    }
    for (int c = 0; c < 3; c++) {
        m[3][c] = t[c];
    }
    m[3][3] = t[0] * perspective.x + t[1] * perspective.y + t[2] * perspective.z + perspective.w;
    return m;
}

Decomposition Decomposition::interpolate(const Decomposition& from, const Decomposition& to, float t,
                                         bool lerpTranslation, bool lerpRotation, bool lerpScale, bool lerpSkew,
                                         bool lerpPerspective, bool useSlerp) {
    Decomposition out = to;
    if (lerpTranslation) {
        out.translation = lerp3KeepW(from.translation, to.translation, t);
    }
    if (lerpRotation) {
        // Shortest arc: q and -q are the same rotation.
        Vector4 q1 = to.rotation;
        if (!(dot4(from.rotation, to.rotation) > 0.0f)) {
            q1 = Vector4{-q1.x, -q1.y, -q1.z, -q1.w};
        }
        Vector4 q = useSlerp ? slerpQuaternion(from.rotation, q1, 1.0f - t) : lerp4(from.rotation, q1, t);
        const float len = std::sqrt(dot4(q, q));
        out.rotation = Vector4{q.x / len, q.y / len, q.z / len, q.w / len};
    }
    if (lerpScale) {
        out.scale = lerp3KeepW(from.scale, to.scale, t);
    }
    if (lerpSkew) {
        out.skew = lerp3KeepW(from.skew, to.skew, t);
    }
    if (lerpPerspective) {
        out.perspective = lerp4(from.perspective, to.perspective, t);
    }
    out.flipped = false;
    out.valid = true;
    return out;
}

float Projection::nearPlane(const Matrix4x4& p) { return atLeast(1e-5f, (p[3][3] + p[3][2]) / (p[2][2] + p[2][3])); }

float Projection::farPlane(const Matrix4x4& p) { return atLeast(1e-4f, (p[3][2] - p[3][3]) / (p[2][2] - p[2][3])); }

float Projection::fieldOfView(const Matrix4x4& p) { return atLeast(0.01f, 2.0f * atanf(-p[2][3] / p[1][1])); }

float DebugRandom::next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

Vector2 barycentricAt(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
    const float d = (c.x - b.x) * a.y - c.x * b.y + (b.y - c.y) * a.x + b.x * c.y;
    const float s = (c.x * a.y - c.y * a.x + (c.y - a.y) * p.x + (a.x - c.x) * p.y) / d;
    const float t = (b.y * a.x - b.x * a.y + (a.y - b.y) * p.x + (b.x - a.x) * p.y) / d;
    return Vector2{s, t};
}

} // namespace Ilvo
