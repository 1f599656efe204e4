// Motion blur and tone mapping of the ray-tracing path.
#include "fullscreen.hlsli"
#include "raytracing_params.hlsli"

[[vk::binding(0, 0)]] ConstantBuffer<RaytracingParams> RtParams : register(b0);
[[vk::binding(1, 0)]] Texture2D<float4> gInput : register(t1);
[[vk::binding(2, 0)]] Texture2D<float4> gFlow : register(t2);
[[vk::binding(3, 0)]] Texture2D<float> gLumaAvg : register(t3);
[[vk::binding(4, 0)]] SamplerState gSampler : register(s4);

float4 PSMain(in FullscreenOut i) : SV_Target {
    float2 uv = i.uv;
    float3 colour = gInput.SampleLevel(gSampler, uv, 0).rgb;
    if (RtParams.motionBlurStrength > 0.0 && RtParams.motionBlurSamples > 0) {
        float2 f = gFlow.SampleLevel(gSampler, uv, 0).rg / RtParams.resolution.xy;
        if (length(f) > 1e-6) {
            float2 start = uv - f * RtParams.motionBlurStrength * 0.5;
            float stepSize = RtParams.motionBlurStrength / float(RtParams.motionBlurSamples);
            float3 sum = float3(0.0, 0.0, 0.0);
            for (uint s = 0; s < RtParams.motionBlurSamples; s++) {
                sum += gInput.SampleLevel(gSampler, saturate(start + f * float(s) * stepSize), 0).rgb;
            }
            colour = sum / float(RtParams.motionBlurSamples);
        }
    }
    colour = max(colour, 0.0);
    float exposure = RtParams.tonemapExposure / gLumaAvg.Load(int3(0, 0, 0));
    float3 v = (colour * exposure - RtParams.tonemapBlack) / (RtParams.tonemapWhite - RtParams.tonemapBlack);
    return float4(saturate(v), 1.0);
}
