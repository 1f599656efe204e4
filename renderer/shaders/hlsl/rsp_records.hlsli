#ifndef ILVO_RSP_RECORDS_HLSLI
#define ILVO_RSP_RECORDS_HLSLI
// The workload's RSP records, scalar members only so that the strides match
// the tightly packed records on the processor side.
struct RSPViewport {
    float scaleX, scaleY, scaleZ;
    float translateX, translateY, translateZ;
};

struct RSPFog {
    float mul;
    float offset;
};

struct RSPLight {
    float posDirX, posDirY, posDirZ;
    float colR, colG, colB;
    float colcR, colcG, colcB;
    uint kc, kl, kq;
};

struct RSPLookAt {
    float xX, xY, xZ;
    float yX, yY, yZ;
};

// Matrices as stored: rows contiguous, applied to row vectors.
struct Transform {
    row_major float4x4 m;
};

float3 safeNormalize(float3 v) {
    float len = length(v);
    return len > 0.0 ? v / len : v;
}
#endif
