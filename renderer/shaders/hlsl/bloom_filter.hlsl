// The glow passes: extract bright colours, downsample, blur along x or y.
#include "bloom.hlsli"
#include "common.hlsli"

struct BloomCB {
    int2 InputSize;
    int2 OutputSize;
    uint Mode;
    // 1: the extraction reads a 16-bit image, whose words go out at the full
    // range of their five bits as the window shows them.
    uint ImageWords;
};

[[vk::push_constant]] ConstantBuffer<BloomCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput : register(t1);
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput : register(u2);

float3 fetchClamped(int2 p) {
    return gInput.Load(int3(clamp(p, int2(0, 0), gConstants.InputSize - 1), 0)).rgb;
}

static const float BlurWeights[7] = { 1.0, 0.945959, 0.800737, 0.606531, 0.411112, 0.249352, 0.135335 };

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    int2 p = int2(coord);
    if (any(p >= gConstants.OutputSize)) {
        return;
    }
    float3 result = float3(0.0, 0.0, 0.0);
    if (gConstants.Mode == 0) {
        int2 block = clamp(int2(ceil(float2(gConstants.InputSize) / float2(gConstants.OutputSize))), 1, 6);
        float2 ratio = float2(gConstants.InputSize) / float2(gConstants.OutputSize);
        for (int i = 0; i < block.x; i++) {
            for (int j = 0; j < block.y; j++) {
                float2 at = (float2(p) + (float2(i, j) + 0.5) / float2(block)) * ratio;
                float4 c = gInput.Load(int3(clamp(int2(at), int2(0, 0), gConstants.InputSize - 1), 0));
                if (gConstants.ImageWords != 0 && IsImageWord(c)) {
                    c.rgb = FullRangeImageWord(c.rgb);
                }
                result += brightColorExtraction(c.rgb);
            }
        }
        result /= float(block.x * block.y);
    } else if (gConstants.Mode == 1) {
        int2 q = p * 2;
        result = (fetchClamped(q) + fetchClamped(q + int2(1, 0)) + fetchClamped(q + int2(0, 1)) +
                  fetchClamped(q + int2(1, 1))) * 0.25;
    } else {
        int2 axis = (gConstants.Mode == 2) ? int2(1, 0) : int2(0, 1);
        for (int k = -6; k <= 6; k++) {
            result += fetchClamped(p + axis * k) * BlurWeights[abs(k)];
        }
        result *= 0.137023;
    }
    gOutput[coord] = float4(result, 1.0);
}
