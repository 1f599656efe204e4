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
        // A pixel the target holds as a word (a fill, a copy, an upload:
        // five bits shifted up three) comes back as that word whatever the
        // dither adds; only what the blender computed is dithered.
        word = Float4ToUINT16(c, gConstants.fmt, dither);
    } else if (gConstants.siz == 3) {
        word = Float4ToUINT32(c, gConstants.fmt);
    }
#endif
    gOutput[index] = EndianSwapUINT(word, gConstants.siz);
}
