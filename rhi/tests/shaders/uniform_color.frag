#version 450
layout(set = 0, binding = 0) uniform Colors { vec4 color; } colors;
layout(location = 0) out vec4 outColor;
void main() { outColor = colors.color; }
