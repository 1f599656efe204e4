// Turns each workload vertex into its drawn form: position, lighting, fog,
// texture coordinates and screen position.
#include "rsp_records.hlsli"

struct RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

[[vk::push_constant]] ConstantBuffer<RSPProcessCB> gConstants;
[[vk::binding(1, 0)]] Buffer<float> srcPos : register(t1);
[[vk::binding(2, 0)]] Buffer<float> srcVel : register(t2);
[[vk::binding(3, 0)]] Buffer<float> srcTc : register(t3);
[[vk::binding(4, 0)]] Buffer<float> srcTcVel : register(t4);
[[vk::binding(5, 0)]] Buffer<uint> srcCol : register(t5);
[[vk::binding(6, 0)]] Buffer<int> srcNorm : register(t6);
[[vk::binding(7, 0)]] Buffer<uint> srcViewProjIndices : register(t7);
[[vk::binding(8, 0)]] Buffer<uint> srcWorldIndices : register(t8);
[[vk::binding(9, 0)]] Buffer<uint> srcFogIndices : register(t9);
[[vk::binding(10, 0)]] Buffer<uint> srcLightIndices : register(t10);
[[vk::binding(11, 0)]] Buffer<uint> srcLightCounts : register(t11);
[[vk::binding(12, 0)]] Buffer<uint> srcLookAtIndices : register(t12);
[[vk::binding(13, 0)]] StructuredBuffer<RSPViewport> rspViewportVector : register(t13);
[[vk::binding(14, 0)]] StructuredBuffer<RSPFog> rspFogVector : register(t14);
[[vk::binding(15, 0)]] StructuredBuffer<RSPLight> rspLightVector : register(t15);
[[vk::binding(16, 0)]] StructuredBuffer<RSPLookAt> rspLookAtVector : register(t16);
[[vk::binding(17, 0)]] StructuredBuffer<Transform> viewProjTransforms : register(t17);
[[vk::binding(18, 0)]] StructuredBuffer<Transform> worldTransforms : register(t18);
[[vk::binding(19, 0)]] RWStructuredBuffer<float4> dstPos : register(u19);
[[vk::binding(20, 0)]] RWStructuredBuffer<float2> dstTc : register(u20);
[[vk::binding(21, 0)]] RWStructuredBuffer<float4> dstCol : register(u21);

float3 load3(Buffer<float> b, uint v) {
    return float3(b[3 * v], b[3 * v + 1], b[3 * v + 2]);
}

float2 load2(Buffer<float> b, uint v) {
    return float2(b[2 * v], b[2 * v + 1]);
}

[numthreads(64, 1, 1)]
void CSMain(uint thread : SV_DispatchThreadID) {
    if (thread >= gConstants.vertexCount) {
        return;
    }
    uint v = gConstants.vertexStart + thread;
    uint viewProjIndex = srcViewProjIndices[v];
    float4x4 W = worldTransforms[srcWorldIndices[v]].m;
    float4x4 VP = viewProjTransforms[viewProjIndex].m;
    float3 n = float3(srcNorm[4 * v], srcNorm[4 * v + 1], srcNorm[4 * v + 2]) / 127.0;
    float o = 1.0 - gConstants.curFrameWeight;
    float3 pos = load3(srcPos, v);
    float3 p = pos - load3(srcVel, v) * o;
    float4 clip = mul(mul(float4(p, 1.0), W), VP);
    uint4 col = uint4(srcCol[4 * v], srcCol[4 * v + 1], srcCol[4 * v + 2], srcCol[4 * v + 3]);

    float alpha;
    uint fogIndex = srcFogIndices[v];
    if (fogIndex > 0) {
        RSPFog fog = rspFogVector[fogIndex - 1];
        alpha = saturate((max(clip.z, 0.0) / clip.w * fog.mul + fog.offset) / 255.0);
    } else {
        alpha = float(col.a) / 255.0;
    }

    float2 t = load2(srcTc, v);
    uint lookAtWord = srcLookAtIndices[v];
    if ((lookAtWord & 1) == 0) {
        t -= load2(srcTcVel, v) * o;
    } else {
        // Texture generation: t holds the two texture scales.
        RSPLookAt lookAt = rspLookAtVector[lookAtWord >> 2];
        float3 X = safeNormalize(mul(W, float4(lookAt.xX, lookAt.xY, lookAt.xZ, 0.0)).xyz);
        float3 Y = safeNormalize(mul(W, float4(lookAt.yX, lookAt.yY, lookAt.yZ, 0.0)).xyz);
        float2 s = clamp(float2(dot(n, X), dot(n, Y)), -1.0, 1.0);
        float2 g = ((lookAtWord & 2) != 0) ? acos(-s) * 325.949 : (s + 1.0) * 512.0;
        t = t * (1.0 / 65536.0) * g;
    }

    float3 rgb;
    uint lightCount = srcLightCounts[v];
    if (lightCount == 0) {
        rgb = float3(col.rgb) / 255.0;
    } else {
        uint first = srcLightIndices[v];
        RSPLight ambient = rspLightVector[first + lightCount - 1];
        float3 sum = float3(ambient.colR, ambient.colG, ambient.colB);
        for (uint k = first; k + 1 < first + lightCount; k++) {
            RSPLight light = rspLightVector[k];
            float3 posDir = float3(light.posDirX, light.posDirY, light.posDirZ);
            float3 lightCol = float3(light.colR, light.colG, light.colB);
            if (light.kc == 0) {
                float3 D = safeNormalize(mul(W, float4(posDir, 0.0)).xyz);
                sum += lightCol * max(dot(n, D), 0.0);
            } else {
                float3 q = mul(float4(pos, 1.0), W).xyz;
                float3 delta = posDir - q;
                float dist = sqrt(delta.x * delta.x + delta.y * delta.y + 2.0 * delta.z * delta.z);
                float3 L = dist > 0.0 ? delta / dist : delta;
                float intensity = saturate(4.0 * dot(n, mul(W, float4(L, 0.0)).xyz));
                float term = 1.0 / (0.5 + float(light.kc) / 16.0 + float(light.kl) / 32768.0 * dist +
                                    float(light.kq) / 524288.0 * dist * dist);
                // The console keeps only the fraction of the reciprocal.
                float attenuation = term - floor(term);
                sum += lightCol * intensity * attenuation;
            }
        }
        rgb = min(sum, 1.0);
    }

    float w = (clip.w == 0.0) ? 0.000001 : clip.w;
    RSPViewport viewport = rspViewportVector[viewProjIndex];
    float3 scale = float3(viewport.scaleX, viewport.scaleY, viewport.scaleZ);
    float3 translate = float3(viewport.translateX, viewport.translateY, viewport.translateZ);
    float3 screen = float3(clip.x / w, clip.y / -w, clip.z / w) * scale + translate;
    // The console keeps screen x and y in quarter pixels, cut towards minus
    // infinity: its triangle edges lie there at every resolution.
    screen.xy = floor(screen.xy * 4.0) / 4.0;
    dstPos[v] = float4(screen, w);
    dstTc[v] = t;
    dstCol[v] = float4(rgb, alpha);
}
