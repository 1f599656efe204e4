// Counts pixels by luminance into 64 bins; bin 0 holds the dark pixels.
struct LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
};

[[vk::push_constant]] ConstantBuffer<LuminanceHistogramCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> HDRTexture : register(t1);
[[vk::binding(2, 0)]] RWByteAddressBuffer LuminanceHistogram : register(u2);

groupshared uint HistogramShared[64];

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID, uint k : SV_GroupIndex) {
    HistogramShared[k] = 0;
    GroupMemoryBarrierWithGroupSync();
    if (coord.x < gConstants.inputWidth && coord.y < gConstants.inputHeight) {
        float3 rgb = HDRTexture.Load(int3(coord, 0)).rgb;
        float L = dot(rgb, float3(0.2127, 0.7152, 0.0722));
        uint bin = 0;
        if (L >= 1e-6) {
            bin = uint(1.0 + 62.0 * saturate((L - gConstants.minLuminance) * gConstants.oneOverLuminanceRange));
        }
        InterlockedAdd(HistogramShared[bin], 1u);
    }
    GroupMemoryBarrierWithGroupSync();
    LuminanceHistogram.InterlockedAdd(k * 4, HistogramShared[k]);
}
