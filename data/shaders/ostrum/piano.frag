// A lit key: its face (or, for the shells, the gradient's colour) times the
// key's glow, which rises and fades with its note (at most 0.25).
#version 330 core
#include <ostrum/overlay.glsl>

uniform sampler2D piano;
uniform float intensity;

in vec2 uv;
in float viewZ;

out vec4 light;

void main()
{
    vec3 colour = texture(piano, uv).rgb * (intensity * 8.0);
    light = vec4(colour * unhidden(viewZ), 0.0);
}
