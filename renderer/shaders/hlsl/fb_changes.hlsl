// Turns console-memory framebuffer words into target-format pixels and marks
// which pixels changed. FULL converts every pixel without comparing.
#include "fb_common.hlsli"

[[vk::binding(1, 0)]] Buffer<uint> gNewInput : register(t1);
[[vk::binding(2, 0)]] Buffer<uint> gCurInput : register(t2);
[[vk::binding(3, 0)]] RWStructuredBuffer<uint> gOutputCount : register(u3);
[[vk::binding(0, 1)]] RWTexture2D<float4> gOutputChangeColor : register(u0, space1);
// Four components, so that one image serves as colour and depth output.
[[vk::binding(1, 1)]] RWTexture2D<float4> gOutputChangeDepth : register(u1, space1);
[[vk::binding(2, 1)]] RWTexture2D<uint> gOutputChangeBoolean : register(u2, space1);

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    if (any(coord >= gConstants.resolution)) {
        return;
    }
    uint index = coord.y * gConstants.resolution.x + coord.x;
    uint2 pixel = gConstants.offset + coord;
    uint word = gNewInput[index];
#ifndef FULL
    if (word == gCurInput[index]) {
        gOutputChangeBoolean[pixel] = 0;
        return;
    }
#endif
    word = EndianSwapUINT(word, gConstants.siz);
    if (gConstants.fmt == FMT_DEPTH) {
        float depth = Depth16ToFloat(word);
        gOutputChangeDepth[pixel] = float4(depth, depth, depth, depth);
    } else {
        gOutputChangeColor[pixel] = UINTToFloat4(word, gConstants.siz, gConstants.fmt);
    }
    gOutputChangeBoolean[pixel] = 1;
#ifndef FULL
    InterlockedAdd(gOutputCount[0], 1u);
#endif
}
