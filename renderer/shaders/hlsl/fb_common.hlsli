#ifndef ILVO_FB_COMMON_HLSLI
#define ILVO_FB_COMMON_HLSLI
#include "common.hlsli"

struct FbCommonCB {
    uint2 offset;
    uint2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
};

[[vk::push_constant]] ConstantBuffer<FbCommonCB> gConstants;

// fmt 5 is the renderer's own code for a depth image.
static const uint FMT_RGBA = 0;
static const uint FMT_CI = 2;
static const uint FMT_IA = 3;
static const uint FMT_I = 4;
static const uint FMT_DEPTH = 5;

float4 UINT16ToFloat4(uint v, uint fmt) {
    return (fmt == FMT_RGBA) ? ImageRGBA16ToFloat4(v) : float4(0.0, 0.0, 0.0, 0.0);
}

float4 UINT32ToFloat4(uint v, uint fmt) {
    return (fmt == FMT_RGBA) ? RGBA32ToFloat4(v) : float4(0.0, 0.0, 0.0, 0.0);
}

float4 UINTToFloat4(uint v, uint siz, uint fmt) {
    if (siz == 1) {
        return I8ToFloat4(v);
    }
    if (siz == 2) {
        return UINT16ToFloat4(v, fmt);
    }
    if (siz == 3) {
        return UINT32ToFloat4(v, fmt);
    }
    return float4(0.0, 0.0, 0.0, 0.0);
}
#endif
