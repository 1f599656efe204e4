// The specialisable raster programs: the render state is five specialisation
// constants, which the specialiser replaces and folds for one exact state.
// NO_FLAT_COLOR builds the pair without the flat colour; MULTISAMPLING reads
// a multisampled background depth.
#include "raster.hlsli"

[[vk::constant_id(0)]] const uint rpOtherModeL = 0;
[[vk::constant_id(1)]] const uint rpOtherModeH = 0;
#ifndef ILVO_VERTEX
[[vk::constant_id(2)]] const uint rpColorCombinerL = 0;
[[vk::constant_id(3)]] const uint rpColorCombinerH = 0;
#endif
[[vk::constant_id(4)]] const uint rpFlagsValue = 0;

RenderParams getRenderParams() {
    RenderParams rp;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
#ifdef ILVO_VERTEX
    rp.ccL = 0;
    rp.ccH = 0;
#else
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
#endif
    rp.flags = rpFlagsValue;
    return rp;
}

#ifdef ILVO_VERTEX
void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR,
            out float4 oPosition : SV_POSITION, out float2 oUV : TEXCOORD, out float4 oSmoothColor : COLOR0
#ifndef NO_FLAT_COLOR
            , out nointerpolation float4 oFlatColor : COLOR1
#endif
            ) {
#ifdef NO_FLAT_COLOR
    float4 oFlatColor;
#endif
    RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);
}
#else
void PSMain(in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD,
            in float4 vertexSmoothColor : COLOR0,
#ifndef NO_FLAT_COLOR
            nointerpolation in float4 vertexFlatColor : COLOR1,
#endif
            out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {
#ifdef NO_FLAT_COLOR
    float4 vertexFlatColor = vertexSmoothColor;
#endif
    float4 resultColor;
    float4 resultAlpha;
    if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false,
                  resultColor, resultAlpha)) {
        discard;
    }
    pixelColor = resultColor;
    pixelAlpha = resultAlpha;
}
#endif
