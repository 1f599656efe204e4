// Culls an index range by comparing one vertex with the background depth:
// behind or level with it, the triangles collapse onto that vertex.
struct RSPVertexTestZCB {
    float2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
};

[[vk::push_constant]] ConstantBuffer<RSPVertexTestZCB> gConstants;
[[vk::binding(1, 0)]] StructuredBuffer<float4> screenPos : register(t1);
[[vk::binding(2, 0)]] StructuredBuffer<uint> srcFaceIndices : register(t2);
[[vk::binding(3, 0)]] RWStructuredBuffer<uint> dstFaceIndices : register(u3);
#ifdef MULTISAMPLING
[[vk::binding(2, 1)]] Texture2DMS<float> gBackgroundDepth : register(t2, space1);
#else
[[vk::binding(2, 1)]] Texture2D<float> gBackgroundDepth : register(t2, space1);
#endif

[numthreads(1, 1, 1)]
void CSMain() {
    float4 s = screenPos[gConstants.vertexIndex];
    int2 pixel = int2(uint2(s.xy * gConstants.resolutionScale));
#ifdef MULTISAMPLING
    float d = gBackgroundDepth.Load(pixel, 0);
#else
    float d = gBackgroundDepth.Load(int3(pixel, 0));
#endif
    bool hidden = d <= s.z;
    for (uint i = 0; i < gConstants.indexCount; i++) {
        dstFaceIndices[gConstants.dstIndexStart + i] =
            hidden ? gConstants.vertexIndex : srcFaceIndices[gConstants.srcIndexStart + i];
    }
}
