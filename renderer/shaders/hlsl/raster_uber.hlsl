// The uber raster programs: one vertex and pixel program for every render
// state, read per draw from DynamicRenderParams.
#include "raster.hlsli"

RenderParams drawRenderParams() {
    RenderIndices ri = instanceRenderIndices[gRasterParams.renderIndex];
    return DynamicRenderParams[ri.instanceIndex];
}

void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR,
            out float4 oPosition : SV_POSITION, out float2 oUV : TEXCOORD, out float4 oSmoothColor : COLOR0,
            out nointerpolation float4 oFlatColor : COLOR1) {
    RasterVS(drawRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);
}

// The variants rasterise both faces: a face the render state culls (flags
// bit 2: the pipeline's front face; never in copy mode) is dropped here, as a
// specialised pipeline's culling drops it.
void PSMain(in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD,
            in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 vertexFlatColor : COLOR1,
            in bool frontFace : SV_IsFrontFace, out float4 pixelColor : SV_TARGET0,
            out float4 pixelAlpha : SV_TARGET1) {
    const RenderParams rp = drawRenderParams();
    if ((rp.flags & 4u) != 0 && cycleType(rp) != CYCLE_COPY && frontFace) {
        discard;
    }
    float4 resultColor;
    float4 resultAlpha;
    if (!RasterPS(rp, vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor,
                  resultAlpha)) {
        discard;
    }
    pixelColor = resultColor;
    pixelAlpha = resultAlpha;
}
