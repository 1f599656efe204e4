// Copies a region of a texture texel for texel; with SAMPLES > 1 it averages
// the samples of a multisampled input instead. DEPTH copies a depth texture
// into the depth target, the nearest of a multisampled input's samples.
#include "fullscreen.hlsli"

struct TextureCopyCB {
    float2 uvScroll;
    float2 uvScale;
};

[[vk::push_constant]] ConstantBuffer<TextureCopyCB> gConstants;

#ifndef SAMPLES
#define SAMPLES 1
#endif

#ifdef DEPTH
#define TEXEL float
#else
#define TEXEL float4
#endif

#if SAMPLES > 1
[[vk::binding(1, 0)]] Texture2DMS<TEXEL> gInput : register(t1);
#else
[[vk::binding(1, 0)]] Texture2D<TEXEL> gInput : register(t1);
#endif

#ifdef DEPTH
float4 PSMain(in FullscreenOut i, out float depth : SV_Depth) : SV_Target {
    uint2 t = uint2(i.uv * gConstants.uvScale + gConstants.uvScroll);
#if SAMPLES > 1
    depth = 1.0;
    for (int s = 0; s < SAMPLES; s++) {
        depth = min(depth, gInput.Load(int2(t), s));
    }
#else
    depth = gInput.Load(int3(t, 0));
#endif
    return float4(0.0, 0.0, 0.0, 0.0);
}
#else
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
#endif
