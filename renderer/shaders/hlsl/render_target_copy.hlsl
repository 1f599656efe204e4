// Copies between colour and depth targets through the console's 16-bit depth
// word. TO_DEPTH writes depth; SAMPLES > 1 reads a multisampled input.
#include "common.hlsli"
#include "fullscreen.hlsli"

struct RenderTargetCopyCB {
    uint usesHDR;
};

[[vk::push_constant]] ConstantBuffer<RenderTargetCopyCB> gConstants;

#ifndef SAMPLES
#define SAMPLES 1
#endif

#ifdef TO_DEPTH
#if SAMPLES > 1
[[vk::binding(1, 0)]] Texture2DMS<float4> gInput : register(t1);
#else
[[vk::binding(1, 0)]] Texture2D<float4> gInput : register(t1);
#endif

float colorToDepth(float4 c) {
    return Depth16ToFloat(Float4ToRGBA16(c, 0, gConstants.usesHDR != 0));
}

float4 PSMain(in FullscreenOut i, out float depth : SV_Depth) : SV_Target {
    int2 pixel = int2(i.position.xy);
#if SAMPLES > 1
    depth = 1.0;
    for (int s = 0; s < SAMPLES; s++) {
        depth = min(depth, colorToDepth(gInput.Load(pixel, s)));
    }
#else
    depth = colorToDepth(gInput.Load(int3(pixel, 0)));
#endif
    return float4(0.0, 0.0, 0.0, 0.0);
}
#else
#if SAMPLES > 1
[[vk::binding(1, 0)]] Texture2DMS<float> gInput : register(t1);
#else
[[vk::binding(1, 0)]] Texture2D<float> gInput : register(t1);
#endif

float4 PSMain(in FullscreenOut i) : SV_Target {
    int2 pixel = int2(i.position.xy);
#if SAMPLES > 1
    float depth = 1.0;
    for (int s = 0; s < SAMPLES; s++) {
        depth = min(depth, gInput.Load(pixel, s));
    }
#else
    float depth = gInput.Load(int3(pixel, 0));
#endif
    return ImageRGBA16ToFloat4(FloatToDepth16(depth));
}
#endif
