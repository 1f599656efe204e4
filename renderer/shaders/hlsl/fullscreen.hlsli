#ifndef ILVO_FULLSCREEN_HLSLI
#define ILVO_FULLSCREEN_HLSLI
struct FullscreenOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};
#endif
