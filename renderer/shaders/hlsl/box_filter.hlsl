// Averages boxes of input texels: the render targets' downsample.
struct BoxFilterCB {
    int2 Resolution;
    int2 ResolutionScale;
    int2 Misalignment;
};

[[vk::push_constant]] ConstantBuffer<BoxFilterCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput : register(t1);
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput : register(u2);

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    uint width, height;
    gOutput.GetDimensions(width, height);
    if (coord.x >= width || coord.y >= height) {
        return;
    }
    int2 p = int2(coord);
    int2 scale = gConstants.ResolutionScale;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < scale.x; i++) {
        for (int j = 0; j < scale.y; j++) {
            int2 t = clamp(p * scale + int2(i, j) + gConstants.Misalignment, int2(0, 0), gConstants.Resolution - 1);
            sum += gInput.Load(int3(t, 0));
        }
    }
    gOutput[coord] = sum / float(scale.x * scale.y);
}
