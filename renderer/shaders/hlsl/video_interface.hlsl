// Scales the game's picture into the window with the console's gamma, an
// optional screen imitation and the glow. PIXEL_SCALING is the anti-aliased
// pixel-scaling variant.
#include "fullscreen.hlsli"
#include "bloom.hlsli"
#include "common.hlsli"

struct VideoInterfaceCB {
    float2 videoResolution;
    float2 textureResolution;
    float gamma;
    uint screenFilter;
    float2 sourceResolution;
    float bloomStrength;
    // 1 for a 16-bit image seen through its nearest texel, 2 for one the
    // sampler filters; 0 for other images.
    uint imageWords;
};

[[vk::push_constant]] ConstantBuffer<VideoInterfaceCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput : register(t1);
[[vk::binding(2, 0)]] SamplerState gSampler : register(s2);
[[vk::binding(3, 0)]] Texture2D<float4> gBloomSmall : register(t3);
[[vk::binding(4, 0)]] Texture2D<float4> gBloomLarge : register(t4);
[[vk::binding(5, 0)]] SamplerState gBloomSampler : register(s5);

static const float PI = 3.14159265358979;

// A texel of a 16-bit image as it goes out: its words at the full range of
// their five bits, drawn pixels as they are; past the edges the border colour.
float4 shownTexel(int2 p) {
    if (any(p < int2(0, 0)) || any(p >= int2(gConstants.textureResolution))) {
        return float4(0.0, 0.0, 0.0, 1.0);
    }
    float4 c = gInput.Load(int3(p, 0));
    if (IsImageWord(c)) {
        c.rgb = FullRangeImageWord(c.rgb);
    }
    return c;
}

// The source at s. A filtered 16-bit image widens each of the four texels
// first and weighs them as the linear sampler does: a sample that mixes a
// word with its neighbours is no word itself.
float4 sourceSample(float2 s) {
    if (gConstants.imageWords == 2) {
        float2 x = s * gConstants.textureResolution - 0.5;
        int2 i = int2(floor(x));
        float2 f = x - floor(x);
        float4 top = lerp(shownTexel(i), shownTexel(i + int2(1, 0)), f.x);
        float4 bottom = lerp(shownTexel(i + int2(0, 1)), shownTexel(i + int2(1, 1)), f.x);
        return lerp(top, bottom, f.y);
    }
    float4 c = gInput.SampleLevel(gSampler, s, 0);
    if (gConstants.imageWords != 0 && IsImageWord(c)) {
        c.rgb = FullRangeImageWord(c.rgb);
    }
    return c;
}

float4 baseSample(float2 t) {
    float2 limit = gConstants.videoResolution / gConstants.textureResolution;
    float2 s = t * limit;
    float inside = max(1.0 - (step(limit.x, s.x) + step(limit.y, s.y)), 0.0);
    float2 halfTexel = 0.5 / gConstants.textureResolution;
    s = clamp(s, halfTexel, limit - halfTexel);
    float4 c = sourceSample(s);
    c = pow(max(c, 0.0), gConstants.gamma);
    c.rgb *= inside;
    return c;
}

float3 toLinear(float4 c) {
    return pow(max(c.rgb, 0.0), 2.2);
}

float3 toDisplay(float3 c) {
    return pow(max(c, 0.0), 1.0 / 2.2);
}

float4 PSMain(in FullscreenOut i) : SV_Target {
    float2 uv = i.uv;
    float y = uv.y * gConstants.sourceResolution.y;
    float fade = saturate(2.0 - 4.0 * fwidth(y));
    float3 result;
    if (gConstants.screenFilter == 0) {
#ifdef PIXEL_SCALING
        float2 P = uv * gConstants.videoResolution;
        float2 C = floor(P + 0.5);
        float2 Pp = clamp(C + (P - C) / fwidth(P), C - 0.5, C + 0.5);
        result = baseSample(Pp / gConstants.videoResolution).rgb;
#else
        result = baseSample(uv).rgb;
#endif
    } else if (gConstants.screenFilter == 1) {
        // CRT: weighted scanlines, a soft halo and a shadow mask.
        float x = uv.x * gConstants.sourceResolution.x;
        float f = floor(y);
        float d = y - (f + 0.5);
        float h = lerp(-0.5, -8.0, fade);
        float3 scanlines = float3(0.0, 0.0, 0.0);
        for (int r = -1; r <= 1; r++) {
            float2 at = float2(x, f + 0.5 + float(r)) / gConstants.sourceResolution;
            scanlines += toLinear(baseSample(at)) * exp2(h * (d - r) * (d - r));
        }
        float3 halo = float3(0.0, 0.0, 0.0);
        for (int hr = -2; hr <= 2; hr++) {
            float3 row = float3(0.0, 0.0, 0.0);
            for (int c = -2; c <= 2; c++) {
                float2 at = float2(x + float(c), f + 0.5 + float(hr)) / gConstants.sourceResolution;
                row += toLinear(baseSample(at)) * exp2(-1.5 * float(c * c));
            }
            halo += exp2(-2.0 * (d - hr) * (d - hr)) * 0.575256 * row;
        }
        float3 colour = scanlines + 0.15 * halo;
        float m = frac((i.position.x + 3.0 * i.position.y) / 6.0);
        float3 shadow = m < 0.333 ? float3(1.5, 0.5, 0.5) : (m < 0.666 ? float3(0.5, 1.5, 0.5) : float3(0.5, 0.5, 1.5));
        float3 mask = lerp(float3(1.0, 1.0, 1.0), shadow, fade);
        result = toDisplay(colour * mask);
    } else if (gConstants.screenFilter == 2) {
        float3 c = toLinear(baseSample(uv));
        float factor = lerp(1.0, lerp(0.35, 1.15, 0.5 + 0.5 * cos(2.0 * PI * (y - floor(y) - 0.5))), fade);
        result = toDisplay(c * factor);
    } else {
        // LCD stripes, no linear conversion.
        float2 a = 2.0 * PI * uv * gConstants.sourceResolution;
        float row = (16.0 + sin(a.y)) / 17.0;
        float3 stripes = (4.0 + sin(a.x + float3(PI / 2.0, -PI / 6.0, -5.0 * PI / 6.0))) * 0.2;
        float3 mask = lerp(float3(1.0, 1.0, 1.0), stripes * row, fade);
        result = baseSample(uv).rgb * mask;
    }
    if (gConstants.bloomStrength > 0.0 && all(uv >= 0.0) && all(uv <= 1.0)) {
        float3 g = (gBloomSmall.SampleLevel(gBloomSampler, uv, 0).rgb + gBloomLarge.SampleLevel(gBloomSampler, uv, 0).rgb) * 0.5;
        float3 e = brightColorExtraction(baseSample(uv).rgb);
        float3 glow = min(max(g - 0.8 * e, 0.0) * gConstants.bloomStrength, 0.6);
        result = 1.0 - (1.0 - saturate(result)) * (1.0 - glow);
    }
    return float4(result, 1.0);
}
