// Draws the pixels a compare pass marked as changed into a colour or depth target.
#include "fullscreen.hlsli"

struct FbChangesDrawCommonCB {
    uint2 Resolution;
};

[[vk::push_constant]] ConstantBuffer<FbChangesDrawCommonCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gColor : register(t1);
[[vk::binding(2, 0)]] Texture2D<float> gDepth : register(t2);
[[vk::binding(3, 0)]] Texture2D<uint> gBoolean : register(t3);

#ifdef DEPTH
float4 PSMain(in FullscreenOut i, out float depth : SV_Depth) : SV_Target {
#else
float4 PSMain(in FullscreenOut i) : SV_Target {
#endif
    int3 pixel = int3(uint2(i.uv * float2(gConstants.Resolution)), 0);
    if (gBoolean.Load(pixel) == 0) {
        discard;
    }
#ifdef DEPTH
    depth = gDepth.Load(pixel);
    return float4(0.0, 0.0, 0.0, 0.0);
#else
    return gColor.Load(pixel);
#endif
}
