// A four-tap filter over the 2 x 2 block at each texel; taps past the last
// column or row get no weight.
struct TextureCB {
    uint2 TextureSize;
    float2 TexelSize;
};

[[vk::push_constant]] ConstantBuffer<TextureCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput : register(t1);
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput : register(u2);
[[vk::binding(3, 0)]] SamplerState gSampler : register(s3);

float4 weightsAt(uint2 p, uint2 size) {
    bool left = p.x == 0;
    bool right = p.x == size.x - 1;
    bool top = p.y == 0;
    bool bottom = p.y == size.y - 1;
    if (!left && !right && !top && !bottom) return float4(0.519827, 0.201164, 0.201164, 0.077847);
    if (left && top) return float4(0.3757904, 0.23722701, 0.23722701, 0.14975558);
    if (right && top) return float4(0.6130174, 0.0, 0.3869826, 0.0);
    if (left && bottom) return float4(0.6130174, 0.3869826, 0.0, 0.0);
    if (right && bottom) return float4(1.0, 0.0, 0.0, 0.0);
    if (left) return float4(0.44197917, 0.27901042, 0.1710382, 0.10797221);
    if (right) return float4(0.7209896, 0.0, 0.27901042, 0.0);
    if (top) return float4(0.44197917, 0.1710382, 0.27901042, 0.10797221);
    return float4(0.7209896, 0.27901042, 0.0, 0.0);
}

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    if (any(coord >= gConstants.TextureSize)) {
        return;
    }
    float2 p = float2(coord);
    float4 w = weightsAt(coord, gConstants.TextureSize);
    float4 t0 = gInput.SampleLevel(gSampler, (p + float2(0.1130175, 0.1130175)) * gConstants.TexelSize, 0);
    float4 t1 = gInput.SampleLevel(gSampler, (p + float2(1.5, 0.11301723)) * gConstants.TexelSize, 0);
    float4 t2 = gInput.SampleLevel(gSampler, (p + float2(0.11301723, 1.5)) * gConstants.TexelSize, 0);
    int2 last = int2(gConstants.TextureSize) - 1;
    float4 t3 = gInput.Load(int3(min(int2(coord) + 1, last), 0));
    float4 result;
    result.r = dot(float4(t0.r, t1.r, t2.r, t3.r), w);
    result.g = dot(float4(t0.g, t1.g, t2.g, t3.g), w);
    result.b = dot(float4(t0.b, t1.b, t2.b, t3.b), w);
    result.a = dot(float4(t0.a, t1.a, t2.a, t3.a), w);
    gOutput[coord] = result;
}
