// Helpers shared by the built-in programs: console pixel and depth formats,
// dithering and rounding.
#ifndef ILVO_COMMON_HLSLI
#define ILVO_COMMON_HLSLI

// HLSL's round leaves halfway cases to the compiler; the console rounds to even.
float roundEven(float x) {
    float r = floor(x + 0.5);
    if ((r - x) == 0.5 && (fmod(r, 2.0) != 0.0)) {
        r -= 1.0;
    }
    return r;
}

uint EndianSwapUINT16(uint v) {
    return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
}

uint EndianSwapUINT32(uint v) {
    return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

uint EndianSwapUINT(uint v, uint siz) {
    if (siz == 2) {
        return EndianSwapUINT16(v);
    }
    if (siz == 3) {
        return EndianSwapUINT32(v);
    }
    return v;
}

float4 RGBA16ToFloat4(uint v) {
    uint r = (v >> 11) & 0x1F;
    uint g = (v >> 6) & 0x1F;
    uint b = (v >> 1) & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 3) | (g >> 2);
    b = (b << 3) | (b >> 2);
    return float4(float(r) / 255.0, float(g) / 255.0, float(b) / 255.0, float(v & 1));
}

// A 16-bit colour-image pixel as the target holds it: each channel is its
// five bits shifted up three, the value the blender reads as memory and the
// one the conversion back gives the word for whatever the dither adds.
// Texels expand to the full range instead (RGBA16ToFloat4).
float4 ImageRGBA16ToFloat4(uint v) {
    uint3 c = (uint3(v >> 11, v >> 6, v >> 1) & 31) << 3;
    return float4(float3(c) / 255.0, float(v & 1));
}

// A target pixel of a 16-bit image that holds one of its words: alpha full
// or none (a drawn pixel's alpha is its coverage, a few units) and each
// channel a whole multiple of eight.
bool IsImageWord(float4 c) {
    float3 v = c.rgb * 255.0;
    return (c.a > 0.999 || c.a < 0.00001) && all(abs(v - 8.0 * round(v / 8.0)) < 0.05);
}

// Such a word's channels at the full range of five bits, as the texture unit
// and the display expand them: the low three bits repeat the top ones.
float3 FullRangeImageWord(float3 rgb) {
    float3 v = round(rgb * 255.0);
    return (v + floor(v / 32.0)) / 255.0;
}

float4 RGBA32ToFloat4(uint v) {
    return float4(float((v >> 24) & 0xFF), float((v >> 16) & 0xFF), float((v >> 8) & 0xFF), float(v & 0xFF)) / 255.0;
}

float4 I8ToFloat4(uint v) {
    float f = float(v & 0xFF) / 255.0;
    return float4(f, f, f, f);
}

float4 IA16ToFloat4(uint v) {
    float i = float((v >> 8) & 0xFF) / 255.0;
    return float4(i, i, i, float(v & 0xFF) / 255.0);
}

// The alpha bit of a 16-bit image's pixel as memory takes it: bit 2 of the
// three coverage bits its target's alpha holds (a word's alpha, full or none,
// holds 7 or 0).
uint CoverageAlphaBit(float a, bool usesHDR) {
    uint coverage = uint(roundEven(max(a, 0.0) * (usesHDR ? 65535.0 : 255.0))) & 7;
    return (coverage & 4) != 0 ? 1 : 0;
}

uint Float4ToRGBA16(float4 c, uint dither, bool usesHDR) {
    uint r = uint(roundEven(clamp(c.r * 255.0, 0.0, 255.0)));
    uint g = uint(roundEven(clamp(c.g * 255.0, 0.0, 255.0)));
    uint b = uint(roundEven(clamp(c.b * 255.0, 0.0, 255.0)));
    uint alphaBit = CoverageAlphaBit(c.a, usesHDR);
    r = min(r + dither, 255u) >> 3;
    g = min(g + dither, 255u) >> 3;
    b = min(b + dither, 255u) >> 3;
    return (r << 11) | (g << 6) | (b << 1) | alphaBit;
}

uint Float4ToRGBA32(float4 c) {
    uint r = uint(roundEven(clamp(c.r, 0.0, 1.0) * 255.0));
    uint g = uint(roundEven(clamp(c.g, 0.0, 1.0) * 255.0));
    uint b = uint(roundEven(clamp(c.b, 0.0, 1.0) * 255.0));
    uint a = uint(roundEven(clamp(c.a, 0.0, 1.0) * 255.0));
    return (r << 24) | (g << 16) | (b << 8) | a;
}

uint FloatToUINT8(float c) {
    return uint(roundEven(clamp(c, 0.0, 1.0) * 255.0));
}

// The console's 16-bit depth: 3-bit exponent, 11-bit mantissa, 2 slope bits.
uint FloatToDepth16(float depth) {
    uint z = uint(roundEven(clamp(depth, 0.0, 1.0) * 262143.0));
    uint zeros = (~z) & 0x3FFFF;
    uint ones = (zeros == 0) ? 18 : (17 - firstbithigh(zeros));
    uint e = min(ones, 7u);
    uint mantissa = (z >> (6 - min(6u, e))) & 0x7FF;
    return (e << 13) | (mantissa << 2);
}

float Depth16ToFloat(uint v) {
    uint e = (v >> 13) & 7;
    uint mantissa = (v >> 2) & 0x7FF;
    uint z = (mantissa << (6 - min(6u, e))) + (0x40000 - (0x40000 >> e));
    return float(z) / 262143.0;
}

// Tiny Encryption Algorithm, 16 rounds: a cheap per-pixel random word.
uint initRand(uint val0, uint val1) {
    uint v0 = val0;
    uint v1 = val1;
    uint s0 = 0;
    for (uint n = 0; n < 16; n++) {
        s0 += 0x9E3779B9;
        v0 += ((v1 << 4) + 0xA341316C) ^ (v1 + s0) ^ ((v1 >> 5) + 0xC8013EA4);
        v1 += ((v0 << 4) + 0xAD90777D) ^ (v0 + s0) ^ ((v0 >> 5) + 0x7E95761E);
    }
    return v0;
}

static const uint DitherPatternMagicSquare[16] = { 0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0 };
static const uint DitherPatternBayer[16] = { 0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2 };

uint DitherPatternIndex(uint2 p) {
    return (p.y & 3) * 4 + (p.x & 3);
}

// The value Float4ToRGBA16 adds before it drops three bits. The console
// rounds a channel up where its low three bits exceed the pattern's value m:
// adding 7 - m does that.
uint DitherPatternValue(uint pattern, uint2 p, uint seed, uint pixelIndex) {
    if (pattern == 0) {
        return 7 - DitherPatternMagicSquare[DitherPatternIndex(p)];
    }
    if (pattern == 1) {
        return 7 - DitherPatternBayer[DitherPatternIndex(p)];
    }
    if (pattern == 2) {
        return initRand(seed, pixelIndex) & 7;
    }
    return 0;
}

#endif
