#version 450
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Output { uint values[]; } outputBuffer;
layout(push_constant) uniform Push { uint scale; uint bias; } push;
layout(constant_id = 0) const uint extra = 0;
void main() {
    uint i = gl_GlobalInvocationID.x;
    outputBuffer.values[i] = i * push.scale + push.bias + extra;
}
