// Copies a region of a texture texel for texel; with SAMPLES > 1 it averages
// the samples of a multisampled input instead.
#include "fullscreen.hlsli"

struct TextureCopyCB {
    float2 uvScroll;
    float2 uvScale;
};

[[vk::push_constant]] ConstantBuffer<TextureCopyCB> gConstants;

#ifndef SAMPLES
#define SAMPLES 1
#endif

#if SAMPLES > 1
[[vk::binding(1, 0)]] Texture2DMS<float4> gInput : register(t1);
#else
[[vk::binding(1, 0)]] Texture2D<float4> gInput : register(t1);
#endif

float4 PSMain(in FullscreenOut i) : SV_Target {
    uint2 t = uint2(i.uv * gConstants.uvScale + gConstants.uvScroll);
#if SAMPLES > 1
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int s = 0; s < SAMPLES; s++) {
        sum += gInput.Load(int2(t), s);
    }
    return sum * (1.0 / float(SAMPLES));
#else
    return gInput.Load(int3(t, 0));
#endif
}
