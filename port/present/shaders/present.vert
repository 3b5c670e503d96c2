#version 450
// One triangle over the whole viewport; uv (0, 0) is the rectangle's top-left
// and (1, 1) its bottom-right.
layout(location = 0) out vec2 uv;
// The effect switches go on to the fragment program as flat values: branches
// there that hang on uniforms alone let a driver (Mesa's lavapipe) compile,
// and keep, a new copy of the program for every uniform upload.
layout(location = 1) flat out vec2 switches;

layout(set = 1, binding = 0) uniform Effects {
    vec2 effectSwitches;  // CRT level; curvature 1 or 0
};

void main() {
    uv = vec2((gl_VertexIndex * 2) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
    uv.y = 1.0 - uv.y;
    switches = effectSwitches;
}
