// Reads a colour target as if its pixels had another console format.
#include "common.hlsli"

struct FbReinterpretCB {
    uint2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint2 ditherOffset;
    uint usesHDR;
};

[[vk::push_constant]] ConstantBuffer<FbReinterpretCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInputColor : register(t1);
[[vk::binding(2, 0)]] Texture1D<uint> gInputTLUT : register(t2);
[[vk::binding(3, 0)]] RWTexture2D<float4> gOutput : register(u3);

uint tlutByte(uint address) {
    return gInputTLUT.Load(int2(address & 0xFFF, 0)) & 0xFF;
}

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    if (any(coord >= gConstants.resolution)) {
        return;
    }
    int2 src = int2(int(floor(float(coord.x) * gConstants.sampleScale)), int(coord.y));
    float4 c = gInputColor.Load(int3(src, 0));
    bool odd = (coord.x & 1) != 0;
    float4 result = c;
    if (gConstants.srcFmt == 0 && gConstants.srcSiz == 2 && gConstants.dstSiz == 1 && gConstants.tlutFormat > 0) {
        // 16-bit colour read as 8-bit palette indices.
        uint2 dp = coord + gConstants.ditherOffset;
        uint d = DitherPatternValue(gConstants.ditherPattern, dp, gConstants.ditherRandomSeed,
                                    dp.y * gConstants.resolution.x + dp.x);
        uint w = Float4ToRGBA16(c, d, gConstants.usesHDR != 0);
        uint index = odd ? (w & 0xFF) : ((w >> 8) & 0xFF);
        uint address = 2048 + index * 8;
        uint entry = (tlutByte(address) << 8) | tlutByte(address + 1);
        uint tlut = gConstants.tlutFormat - 1;
        if (tlut == 0x8000) {
            result = RGBA16ToFloat4(entry);
        } else if (tlut == 0xC000) {
            result = IA16ToFloat4(entry);
        } else {
            result = float4(0.0, 0.0, 0.0, 1.0);
        }
    } else if (gConstants.srcSiz == 1 && gConstants.dstSiz == 1 && (gConstants.dstFmt == 2 || gConstants.dstFmt == 4)) {
        float v = float(FloatToUINT8(odd ? c.g : c.r)) / 255.0;
        result = float4(v, v, v, v);
    } else if (gConstants.srcSiz == 1 && gConstants.dstSiz == 1 && gConstants.dstFmt == 3) {
        uint v = FloatToUINT8(odd ? c.g : c.r);
        float i = float((v >> 4) * 17) / 255.0;
        result = float4(i, i, i, float((v & 15) * 17) / 255.0);
    } else if (gConstants.srcFmt == 0 && gConstants.srcSiz == 2 && gConstants.dstFmt == 3 && gConstants.dstSiz == 2) {
        // 16-bit colour read as IA16.
        uint r = uint(roundEven(clamp(c.r * 1023.0, 0.0, 1023.0)));
        uint g = uint(roundEven(clamp(c.g * 1023.0, 0.0, 1023.0)));
        uint b = uint(roundEven(clamp(c.b * 1023.0, 0.0, 1023.0)));
        uint w = (r << 22) | (g << 12) | (b << 2) | (c.a > 0.0 ? 3u : 0u);
        float i = float(w >> 16) / 65535.0;
        result = float4(i, i, i, float(w & 0xFFFF) / 65535.0);
    }
    gOutput[coord] = result;
}
