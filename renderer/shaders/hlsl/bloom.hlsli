#ifndef ILVO_BLOOM_HLSLI
#define ILVO_BLOOM_HLSLI
// Bright, saturated colours pass; greens and cyan-blues are held back.
float3 brightColorExtraction(float3 c) {
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    float saturation = (mx - mn) / max(mx, 0.001);
    float weight = smoothstep(0.84, 0.94, saturation) * smoothstep(0.2, 0.5, mx);
    float green = 0.0;
    if (c.g >= mx) {
        green = 1.0 - smoothstep(0.35, 0.6, max(c.r, c.b) / max(c.g, 0.001));
    }
    float blue = 0.0;
    if (c.b >= mx) {
        float q = c.g / max(c.b, 0.001);
        blue = smoothstep(0.55, 0.65, q) * (1.0 - smoothstep(0.82, 0.92, q)) *
               (1.0 - smoothstep(0.2, 0.4, c.r / max(c.b, 0.001)));
    }
    return c / max(mx, 0.001) * weight * (1.0 - max(green, blue));
}
#endif
