// The UI's one program pair: positions in pixels through the UI transform,
// colour times the sampled texture, blended over the frame.

struct UiInput {
    column_major float4x4 transform;
    float2 translation;
};

[[vk::push_constant]] ConstantBuffer<UiInput> gInput;
[[vk::binding(1, 0)]] SamplerState gSampler : register(s1);
[[vk::binding(2, 1)]] Texture2D<float4> gTexture : register(t2);

struct VertexIn {
    [[vk::location(0)]] float2 position : POSITION;
    [[vk::location(1)]] float4 color : COLOR;
    [[vk::location(2)]] float2 uv : TEXCOORD;
};

struct VertexOut {
    float4 position : SV_Position;
    [[vk::location(0)]] float4 color : COLOR;
    [[vk::location(1)]] float2 uv : TEXCOORD;
};

VertexOut VSMain(VertexIn i) {
    VertexOut o;
    o.position = mul(gInput.transform, float4(i.position + gInput.translation, 0.0, 1.0));
#ifdef ILVO_SPIRV
    // Vulkan's clip space points y down; pixel (0, 0) stays at the top left.
    o.position.y = -o.position.y;
#endif
    o.color = i.color;
    o.uv = i.uv;
    return o;
}

float4 PSMain(VertexOut i) : SV_Target {
    return gTexture.Sample(gSampler, i.uv) * i.color;
}
