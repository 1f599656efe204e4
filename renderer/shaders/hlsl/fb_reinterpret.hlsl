// Reads a colour target as if its pixels had another console format: each
// texel of the copy is decoded from the bytes console memory holds for the
// source image there (the words its download would write), as the texture
// unit decodes the bytes a load brought into texture memory.
#include "common.hlsli"

struct FbReinterpretCB {
    uint2 resolution;
    // Source pixels a texel of the copy spans (1/2 for an 8-bit read of a
    // 16-bit image, 2 for a 32-bit one); the two sizes give it here.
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
    // The palette of 4-bit colour-indexed texels.
    uint palette;
    // Target texels a console pixel spans, across and down.
    float2 pixelScale;
    // The source image's width in console pixels.
    uint imageWidth;
};

[[vk::push_constant]] ConstantBuffer<FbReinterpretCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInputColor : register(t1);
[[vk::binding(2, 0)]] Texture1D<uint> gInputTLUT : register(t2);
[[vk::binding(3, 0)]] RWTexture2D<float4> gOutput : register(u3);

uint tlutByte(uint address) {
    return gInputTLUT.Load(int2(address & 0xFFF, 0)) & 0xFF;
}

// Where a texel of the copy lies: the console row, the copy's first console
// pixel (its origin), and which target texel within a console pixel it is.
struct Place {
    float2 scale;
    uint2 origin;
    uint row;
    int sub;
    int y;
};

// Byte o of the copy's row as console memory holds the source image: an
// 8-bit image keeps even columns' bytes in red, odd ones' in green; a 16-bit
// one (colour, or depth held as colour) its words as the download dithers
// them, noise included; a 32-bit one its words, red in the high byte.
uint sourceByte(Place at, uint o) {
    const uint bytes = 1u << (max(gConstants.srcSiz, 1u) - 1u);
    const uint q = o / bytes;
    const uint b = o % bytes;
    uint width, height;
    gInputColor.GetDimensions(width, height);
    const int first = int(floor(float(q) * at.scale.x));
    const int last = max(int(ceil(float(q + 1) * at.scale.x)) - 1, first);
    const int x = clamp(min(first + at.sub, last), 0, int(width) - 1);
    const float4 c = gInputColor.Load(int3(x, at.y, 0));
    const uint2 pixel = at.origin + uint2(q, at.row);
    if (gConstants.srcSiz <= 1) {
        return FloatToUINT8((pixel.x & 1) != 0 ? c.g : c.r);
    }
    if (gConstants.srcSiz == 2) {
        const uint d = DitherPatternValue(gConstants.ditherPattern, pixel, gConstants.ditherRandomSeed,
                                          pixel.y * gConstants.imageWidth + pixel.x);
        const uint w = Float4ToRGBA16(c, d, gConstants.usesHDR != 0);
        return b == 0 ? (w >> 8) : (w & 0xFF);
    }
    return (Float4ToRGBA32(c) >> (24 - 8 * b)) & 0xFF;
}

// A texel decoded from its bytes as the texture unit reads texture memory:
// through the palette (type + 1 in tlutFormat) for colour-indexed texels and
// texels of 8 bits or fewer, else by size and format. A 16-bit RGBA texel is
// given as a 16-bit image's target holds its words, as a copy read without
// reinterpretation has them.
float4 decodeTexel(Place at, uint d) {
    const uint siz = gConstants.dstSiz;
    const uint fmt = gConstants.dstFmt;
    const uint o = (d << siz) >> 1;
    const uint b0 = sourceByte(at, o);
    const uint n = ((d & 1) == 0 ? (b0 >> 4) : b0) & 15;
    const uint tlut = gConstants.tlutFormat > 0 ? gConstants.tlutFormat - 1 : 0;
    if ((tlut & 0x8000) != 0 && (fmt == 2 || siz <= 1)) {
        const uint e = siz == 0 ? 2048 + gConstants.palette * 128 + n * 8 : 2048 + b0 * 8;
        const uint v = (tlutByte(e) << 8) | tlutByte(e + 1);
        return tlut == 0xC000 ? IA16ToFloat4(v) : RGBA16ToFloat4(v);
    }
    if (siz == 3) {
        return float4(b0, sourceByte(at, o + 1), sourceByte(at, o + 2), sourceByte(at, o + 3)) / 255.0;
    }
    if (siz == 2) {
        const uint b1 = sourceByte(at, o + 1);
        if (fmt == 0) {
            return ImageRGBA16ToFloat4((b0 << 8) | b1);
        }
        return fmt == 3 ? float4(b0, b0, b0, b1) / 255.0 : float4(b0, b1, b0, b1) / 255.0;
    }
    if (siz == 1) {
        if (fmt == 3) {
            const float i = float((b0 >> 4) * 17);
            return float4(i, i, i, float((b0 & 15) * 17)) / 255.0;
        }
        return float4(b0, b0, b0, b0) / 255.0;
    }
    if (fmt == 3) {
        const uint i = n & 14;
        const float v = float((i << 4) | (i << 1) | (i >> 2)) / 255.0;
        return float4(v, v, v, float(n & 1));
    }
    const float v = float(fmt == 2 ? gConstants.palette * 16 + n : 17 * n) / 255.0;
    return float4(v, v, v, v);
}

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    if (any(coord >= gConstants.resolution)) {
        return;
    }
    Place at;
    at.scale = max(gConstants.pixelScale, float2(1.0 / 64.0, 1.0 / 64.0));
    at.origin = uint2(floor(float2(gConstants.ditherOffset) / at.scale + 0.5));
    // The copy's texel in console texels of its own size.
    const uint d = uint(floor(float(coord.x) / at.scale.x));
    at.row = uint(floor(float(coord.y) / at.scale.y));
    at.sub = int(coord.x) - int(floor(float(d) * at.scale.x));
    at.y = int(coord.y);
    gOutput[coord] = decodeTexel(at, d);
}
