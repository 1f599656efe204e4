// A four-sample approximation of bicubic scaling.
struct BicubicCB {
    uint2 InputResolution;
    uint2 OutputResolution;
};

[[vk::push_constant]] ConstantBuffer<BicubicCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput : register(t1);
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput : register(u2);
[[vk::binding(3, 0)]] SamplerState gSampler : register(s3);

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    if (any(coord >= gConstants.OutputResolution)) {
        return;
    }
    float2 p = float2(coord);
    float2 size = float2(gConstants.OutputResolution);
    float2 q0 = p - 0.5 + 0.38636366;
    float2 q1 = p + 1.5 - 0.25;
    float4 A = gInput.SampleLevel(gSampler, float2(q0.x, q0.y) / size, 0);
    float4 B = gInput.SampleLevel(gSampler, float2(q1.x, q0.y) / size, 0);
    float4 C = gInput.SampleLevel(gSampler, float2(q0.x, q1.y) / size, 0);
    float4 D = gInput.SampleLevel(gSampler, float2(q1.x, q1.y) / size, 0);
    const float w = 0.9166667;
    float4 top = w * A + (1.0 - w) * B;
    float4 bottom = w * C + (1.0 - w) * D;
    gOutput[coord] = w * top + (1.0 - w) * bottom;
}
