#version 460
#extension GL_EXT_ray_tracing : require
layout(location = 0) rayPayloadInEXT uint payload;
// (geometry + 1) * 16 + triangle of that geometry.
void main() { payload = (uint(gl_GeometryIndexEXT) + 1u) * 16u + uint(gl_PrimitiveID); }
