// Reduces the histogram to an average luminance and adapts the stored value
// towards it. Runs as one group.
struct HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
};

[[vk::push_constant]] ConstantBuffer<HistogramAverageCB> gConstants;
[[vk::binding(1, 0)]] ByteAddressBuffer LuminanceHistogram : register(t1);
[[vk::binding(2, 0)]] RWTexture2D<float> LuminanceOutput : register(u2);

groupshared float HistogramShared[64];

[numthreads(8, 8, 1)]
void CSMain(uint k : SV_GroupIndex) {
    uint count = LuminanceHistogram.Load(k * 4);
    HistogramShared[k] = float(count) * float(k);
    GroupMemoryBarrierWithGroupSync();
    for (uint s = 32; s > 0; s >>= 1) {
        if (k < s) {
            HistogramShared[k] += HistogramShared[k + s];
        }
        GroupMemoryBarrierWithGroupSync();
    }
    if (k == 0) {
        float dark = float(count);
        float averageBin = HistogramShared[0] / max(float(gConstants.pixelCount) - dark, 1.0);
        float luminance = (averageBin - 1.0) * 0.016129032 * gConstants.luminanceRange + gConstants.minLuminance;
        float previous = LuminanceOutput[uint2(0, 0)];
        if (isinf(previous) || isnan(previous)) {
            previous = 1.0;
        }
        float adapted = previous + (luminance - previous) * (1.0 - exp(-gConstants.timeDelta * gConstants.tau));
        LuminanceOutput[uint2(0, 0)] = max(adapted, 1e-6);
    }
}
