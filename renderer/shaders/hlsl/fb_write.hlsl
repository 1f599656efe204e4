// Turns render-target pixels back into console-memory words. DEPTH writes
// depth words, MULTISAMPLING reads sample 0 of a multisampled depth image.
#include "fb_common.hlsli"

[[vk::binding(1, 0)]] RWBuffer<uint> gOutput : register(u1);
#if defined(DEPTH) && defined(MULTISAMPLING)
[[vk::binding(0, 1)]] Texture2DMS<float> gInput : register(t0, space1);
#elif defined(DEPTH)
[[vk::binding(0, 1)]] Texture2D<float> gInput : register(t0, space1);
#else
[[vk::binding(0, 1)]] Texture2D<float4> gInput : register(t0, space1);
#endif

uint Float4ToUINT8(float4 c, uint2 p, uint fmt) {
    if (fmt == FMT_I || fmt == FMT_CI) {
        // An 8-bit image keeps two pixels in each target texel.
        return FloatToUINT8((p.x & 1) != 0 ? c.g : c.r);
    }
    return 0;
}

uint Float4ToUINT16(float4 c, uint fmt, uint dither) {
    return (fmt == FMT_RGBA) ? Float4ToRGBA16(c, dither, gConstants.usesHDR != 0) : 0;
}

// The pixel is the held word as an upload expands it, colour and alpha bit:
// nothing drew over it since.
bool showsWord(float4 c, uint held) {
    if (Float4ToRGBA16(c, 0, gConstants.usesHDR != 0) != held) {
        return false;
    }
    uint3 c8 = uint3(roundEven(clamp(c.r * 255.0, 0.0, 255.0)), roundEven(clamp(c.g * 255.0, 0.0, 255.0)),
                     roundEven(clamp(c.b * 255.0, 0.0, 255.0)));
    uint3 five = uint3(held >> 11, held >> 6, held >> 1) & 31;
    return all(c8 == ((five << 3) | (five >> 2)));
}

uint Float4ToUINT32(float4 c, uint fmt) {
    return (fmt == FMT_RGBA) ? Float4ToRGBA32(c) : 0;
}

[numthreads(8, 8, 1)]
void CSMain(uint2 coord : SV_DispatchThreadID) {
    if (any(coord >= gConstants.resolution)) {
        return;
    }
    uint2 p = gConstants.offset + coord;
    uint index = p.y * gConstants.resolution.x + p.x;
#if defined(DEPTH)
#if defined(MULTISAMPLING)
    float depth = gInput.Load(int2(p), 0);
#else
    float depth = gInput.Load(int3(p, 0));
#endif
    uint word = FloatToDepth16(depth);
#else
    float4 c = gInput.Load(int3(p, 0));
    uint dither = DitherPatternValue(gConstants.ditherPattern, p, gConstants.ditherRandomSeed, index);
    uint word = 0;
    if (gConstants.siz == 1) {
        word = Float4ToUINT8(c, p, gConstants.fmt);
    } else if (gConstants.siz == 2) {
        word = Float4ToUINT16(c, gConstants.fmt, dither);
        // The output holds the image as console memory has it. A pixel that
        // still shows its word keeps it: the console wrote nothing there,
        // and dithering it again would move it.
        uint held = EndianSwapUINT(gOutput[index], 2);
        if (gConstants.fmt == FMT_RGBA && showsWord(c, held)) {
            word = held;
        }
    } else if (gConstants.siz == 3) {
        word = Float4ToUINT32(c, gConstants.fmt);
    }
#endif
    gOutput[index] = EndianSwapUINT(word, gConstants.siz);
}
