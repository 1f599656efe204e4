#ifndef ILVO_RAYTRACING_PARAMS_HLSLI
#define ILVO_RAYTRACING_PARAMS_HLSLI
// Shared with the raster and ray-tracing programs; these programs read only a few fields.
struct RaytracingParams {
    float4x4 view;
    float4x4 viewI;
    float4x4 projection;
    float4x4 projectionI;
    float4x4 viewProj;
    float4x4 prevViewProj;
    float4 cameraU;
    float4 cameraV;
    float4 cameraW;
    float4 viewport;
    float4 resolution;
    float4 ambientBaseColor;
    float4 ambientNoGIColor;
    float4 eyeLightDiffuseColor;
    float4 eyeLightSpecularColor;
    float2 pixelJitter;
    float fovRadians;
    float nearDist;
    float farDist;
    float giDiffuseStrength;
    float giBackgroundStrength;
    float motionBlurStrength;
    float tonemapExposure;
    float tonemapWhite;
    float tonemapBlack;
    uint diSamples;
    uint giSamples;
    uint diReproject;
    uint giReproject;
    uint binaryLockMask;
    uint maxLights;
    uint motionBlurSamples;
    uint lightsCount;
    uint interleavedRastersCount;
    int visualizationMode;
};

float3 gammaCorrect(float3 c) {
    return pow(max(c, 0.0), 0.45454547);
}
#endif
