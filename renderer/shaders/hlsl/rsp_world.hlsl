// World-space positions, normals and motion for interpolation and ray tracing.
#include "rsp_records.hlsli"

struct RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

[[vk::push_constant]] ConstantBuffer<RSPWorldCB> gConstants;
[[vk::binding(1, 0)]] Buffer<float> srcPos : register(t1);
[[vk::binding(2, 0)]] Buffer<float> srcVel : register(t2);
[[vk::binding(3, 0)]] Buffer<int> srcNorm : register(t3);
[[vk::binding(4, 0)]] Buffer<uint> srcIndices : register(t4);
[[vk::binding(5, 0)]] StructuredBuffer<Transform> worldMats : register(t5);
[[vk::binding(6, 0)]] StructuredBuffer<Transform> invTWorldMats : register(t6);
[[vk::binding(7, 0)]] StructuredBuffer<Transform> prevWorldMats : register(t7);
[[vk::binding(8, 0)]] RWStructuredBuffer<float4> dstPos : register(u8);
[[vk::binding(9, 0)]] RWStructuredBuffer<float4> dstNorm : register(u9);
[[vk::binding(10, 0)]] RWStructuredBuffer<float4> dstVel : register(u10);

[numthreads(64, 1, 1)]
void CSMain(uint thread : SV_DispatchThreadID) {
    if (thread >= gConstants.vertexCount) {
        return;
    }
    uint v = gConstants.vertexStart + thread;
    uint index = srcIndices[v];
    float3 pos = float3(srcPos[3 * v], srcPos[3 * v + 1], srcPos[3 * v + 2]);
    float3 vel = float3(srcVel[3 * v], srcVel[3 * v + 1], srcVel[3 * v + 2]);
    float4 P = mul(float4(pos - vel * (1.0 - gConstants.curFrameWeight), 1.0), worldMats[index].m);
    float4 Q = mul(float4(pos - vel * (1.0 - gConstants.prevFrameWeight), 1.0), prevWorldMats[index].m);
    float3 n = float3(srcNorm[4 * v], srcNorm[4 * v + 1], srcNorm[4 * v + 2]);
    float4 normal = float4(0.0, 0.0, 0.0, 1.0);
    if (any(n != 0.0)) {
        normal = float4(normalize(mul(float4(n, 0.0), invTWorldMats[index].m).xyz), 1.0);
    }
    dstPos[v] = P;
    dstNorm[v] = normal;
    dstVel[v] = P - Q;
}
