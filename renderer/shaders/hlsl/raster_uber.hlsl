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

void PSMain(in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD,
            in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 vertexFlatColor : COLOR1,
            out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {
    float4 resultColor;
    float4 resultAlpha;
    if (!RasterPS(drawRenderParams(), vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false,
                  resultColor, resultAlpha)) {
        discard;
    }
    pixelColor = resultColor;
    pixelAlpha = resultAlpha;
}
