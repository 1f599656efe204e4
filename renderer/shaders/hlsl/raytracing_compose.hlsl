// Composes the ray-tracing path's images into the final colour.
#include "fullscreen.hlsli"
#include "raytracing_params.hlsli"

[[vk::binding(0, 0)]] SamplerState gSampler : register(s0);
[[vk::binding(2, 0)]] Texture2D<float4> gDiffuse : register(t2);
[[vk::binding(3, 0)]] Texture2D<float4> gDirectLight : register(t3);
[[vk::binding(4, 0)]] Texture2D<float4> gIndirectLight : register(t4);
[[vk::binding(5, 0)]] Texture2D<float4> gReflection : register(t5);
[[vk::binding(6, 0)]] Texture2D<float4> gRefraction : register(t6);
[[vk::binding(7, 0)]] Texture2D<float4> gTransparent : register(t7);

float4 PSMain(in FullscreenOut i) : SV_Target {
    float2 uv = i.uv;
    float4 d = gDiffuse.SampleLevel(gSampler, uv, 0);
    float3 colour;
    if (d.a > 1e-6) {
        float3 light = gDirectLight.SampleLevel(gSampler, uv, 0).rgb + gIndirectLight.SampleLevel(gSampler, uv, 0).rgb;
        colour = lerp(gammaCorrect(d.rgb), gammaCorrect(d.rgb * light), d.a) +
                 gReflection.SampleLevel(gSampler, uv, 0).rgb + gRefraction.SampleLevel(gSampler, uv, 0).rgb +
                 gTransparent.SampleLevel(gSampler, uv, 0).rgb;
    } else {
        colour = gammaCorrect(d.rgb);
    }
    return float4(colour, 1.0);
}
