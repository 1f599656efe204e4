// Post-blend noise: drawn over a dithered draw to add (NOISE=1) and take away
// (NOISE=2) independent noise, or only take it away (NOISE=3), in steps of
// the console's 5-bit colour. The pipelines rasterise both faces: a face the
// draw's render state culls (flags bit 2: the pipeline's front face; never in
// copy mode) got no pixels from the draw and gets no noise either.
#include "common.hlsli"
#include "raster_common.hlsli"

float4 PSMain(in float4 vertexPosition : SV_POSITION, in bool frontFace : SV_IsFrontFace) : SV_TARGET0 {
    const RenderParams rp = DynamicRenderParams[instanceRenderIndices[gRasterParams.renderIndex].instanceIndex];
    if ((rp.flags & 4u) != 0 && ((rp.omH >> 20) & 3) != 2 && frontFace) {
        discard;
    }
    uint2 pixel = uint2(vertexPosition.xy);
    uint random = rasterRand(FrParams.frameCount * 3 + NOISE, pixel.y * 16384 + pixel.x);
    float3 noise = float3(random & 7, (random >> 3) & 7, (random >> 6) & 7) / 255.0;
    return float4(noise * FrParams.ditherNoiseStrength, 0.0);
}
