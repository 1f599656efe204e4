// Post-blend noise: drawn over a dithered draw to add (NOISE=1) and take away
// (NOISE=2) independent noise, or only take it away (NOISE=3), in steps of
// the console's 5-bit colour.
#include "common.hlsli"
#include "raster_common.hlsli"

float4 PSMain(in float4 vertexPosition : SV_POSITION) : SV_TARGET0 {
    uint2 pixel = uint2(vertexPosition.xy);
    uint random = rasterRand(FrParams.frameCount * 3 + NOISE, pixel.y * 16384 + pixel.x);
    float3 noise = float3(random & 7, (random >> 3) & 7, (random >> 6) & 7) / 255.0;
    return float4(noise * FrParams.ditherNoiseStrength, 0.0);
}
