// A debugging view of the ray-tracing images, chosen by visualizationMode.
#include "common.hlsli"
#include "fullscreen.hlsli"
#include "raytracing_params.hlsli"

[[vk::binding(25, 0)]] ConstantBuffer<RaytracingParams> RtParams : register(b25);
[[vk::binding(46, 0)]] RWTexture2D<float4> gShadingPosition : register(u46);
[[vk::binding(47, 0)]] RWTexture2D<float4> gShadingNormal : register(u47);
[[vk::binding(48, 0)]] RWTexture2D<float4> gShadingSpecular : register(u48);
[[vk::binding(49, 0)]] RWTexture2D<float4> gDiffuse : register(u49);
[[vk::binding(50, 0)]] RWTexture2D<int> gInstanceId : register(u50);
[[vk::binding(51, 0)]] RWTexture2D<float4> gDirectLightAccum : register(u51);
[[vk::binding(52, 0)]] RWTexture2D<float4> gIndirectLightAccum : register(u52);
[[vk::binding(53, 0)]] RWTexture2D<float4> gReflection : register(u53);
[[vk::binding(54, 0)]] RWTexture2D<float4> gRefraction : register(u54);
[[vk::binding(55, 0)]] RWTexture2D<float4> gTransparent : register(u55);
[[vk::binding(56, 0)]] RWTexture2D<float2> gFlow : register(u56);
[[vk::binding(57, 0)]] RWTexture2D<float> gReactiveMask : register(u57);
[[vk::binding(58, 0)]] RWTexture2D<float> gLockMask : register(u58);
[[vk::binding(60, 0)]] RWTexture2D<float> gDepth : register(u60);
[[vk::binding(65, 0)]] RWTexture2D<float4> gFilteredDirectLight : register(u65);
[[vk::binding(66, 0)]] RWTexture2D<float4> gFilteredIndirectLight : register(u66);

float segmentDistance(float2 p, float2 a, float2 b) {
    float2 ab = b - a;
    float len2 = dot(ab, ab);
    if (len2 <= 0.0) {
        return length(p - a);
    }
    float t = saturate(dot(p - a, ab) / len2);
    return length(p - (a + ab * t));
}

float4 PSMain(in FullscreenOut i) : SV_Target {
    float2 uv = i.uv;
    uint2 p = uint2(uv * RtParams.resolution.xy);
    switch (RtParams.visualizationMode) {
    case 1: return float4(gShadingPosition[p].rgb, 1.0);
    case 2: return float4(gShadingNormal[p].rgb * 0.5 + 0.5, 1.0);
    case 3: return float4(gShadingSpecular[p].rgb, 1.0);
    case 4: return float4(gammaCorrect(gDiffuse[p].rgb), 1.0);
    case 5: {
        int id = gInstanceId[p];
        if (id < 0) {
            return float4(0.0, 0.0, 0.0, 0.0);
        }
        uint s = initRand(uint(id), 0);
        float3 c;
        s = s * 1664525u + 1013904223u;
        c.r = float(s & 0xFFFFFF) * (1.0 / 16777216.0);
        s = s * 1664525u + 1013904223u;
        c.g = float(s & 0xFFFFFF) * (1.0 / 16777216.0);
        s = s * 1664525u + 1013904223u;
        c.b = float(s & 0xFFFFFF) * (1.0 / 16777216.0);
        return float4(c, 1.0);
    }
    case 6: return float4(gammaCorrect(gDirectLightAccum[p].rgb), 1.0);
    case 7: return float4(gammaCorrect(gFilteredDirectLight[p].rgb), 1.0);
    case 8: return float4(gammaCorrect(gIndirectLightAccum[p].rgb), 1.0);
    case 9: return float4(gammaCorrect(gFilteredIndirectLight[p].rgb), 1.0);
    case 10: return float4(gReflection[p].rgb, 1.0);
    case 11: return float4(gRefraction[p].rgb, 1.0);
    case 12: return float4(gTransparent[p].rgb, 1.0);
    case 13: {
        float2 P = uv * RtParams.resolution.xy;
        float2 c = floor(P / 32.0) * 32.0 + 16.0;
        float2 f = gFlow[uint2(c)].rg;
        return segmentDistance(P, c, c + f) < 1.0 ? float4(1.0, 1.0, 1.0, 1.0) : float4(0.0, 0.0, 0.0, 0.0);
    }
    case 14: { float v = gReactiveMask[p]; return float4(v, v, v, 1.0); }
    case 15: { float v = gLockMask[p]; return float4(v, v, v, 1.0); }
    case 16: { float v = gDepth[p]; return float4(v, v, v, 1.0); }
    default: return float4(0.5, 0.5, 0.5, 1.0);
    }
}
