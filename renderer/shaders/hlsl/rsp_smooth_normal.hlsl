// Smooth normals: each vertex sums the face normals of every triangle of the
// range that has a vertex at (nearly) the same place with the same colour.
struct RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
};

[[vk::push_constant]] ConstantBuffer<RSPSmoothNormalCB> gConstants;
[[vk::binding(1, 0)]] StructuredBuffer<float4> srcWorldPos : register(t1);
[[vk::binding(2, 0)]] StructuredBuffer<uint> srcCol : register(t2);
[[vk::binding(3, 0)]] StructuredBuffer<uint> srcFaceIndices : register(t3);
[[vk::binding(4, 0)]] RWStructuredBuffer<float4> dstWorldNorm : register(u4);

[numthreads(64, 1, 1)]
void CSMain(uint t : SV_DispatchThreadID) {
    if (3 * t >= gConstants.indexCount) {
        return;
    }
    for (uint k = 0; k < 3; k++) {
        uint a = srcFaceIndices[gConstants.indexStart + 3 * t + k];
        float3 pa = srcWorldPos[a].xyz;
        uint ca = srcCol[a];
        float3 sum = float3(0.0, 0.0, 0.0);
        for (uint u = 0; 3 * u < gConstants.indexCount; u++) {
            uint base = gConstants.indexStart + 3 * u;
            uint i0 = srcFaceIndices[base];
            uint i1 = srcFaceIndices[base + 1];
            uint i2 = srcFaceIndices[base + 2];
            float3 p0 = srcWorldPos[i0].xyz;
            float3 face = normalize(cross(srcWorldPos[i1].xyz - p0, srcWorldPos[i2].xyz - p0));
            uint corners[3] = { i0, i1, i2 };
            for (uint c = 0; c < 3; c++) {
                uint b = corners[c];
                float3 d = srcWorldPos[b].xyz - pa;
                if (dot(d, d) <= 1.0 && srcCol[b] == ca) {
                    sum += face;
                }
            }
        }
        dstWorldNorm[a] = float4(normalize(sum), 1.0);
    }
}
