// The one vertex program of the built-in pipelines: a triangle that covers the
// target, drawn with three vertices and no buffers.
#include "fullscreen.hlsli"

FullscreenOut VSMain(uint vertexId : SV_VertexID) {
    FullscreenOut o;
    float2 uv = float2(0.0, 0.0);
    if (vertexId == 1) {
        uv = float2(0.0, 2.0);
    } else if (vertexId == 2) {
        uv = float2(2.0, 0.0);
    }
    o.position = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 1.0, 1.0);
#ifdef ILVO_SPIRV
    // Vulkan's clip space points y down.
    o.position.y = -o.position.y;
#endif
    o.uv = uv;
    return o;
}
