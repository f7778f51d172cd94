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
    // Keys and shells add up, and a low camera sees them large: a peak of
    // 0.75 keeps the lit keys coloured instead of white.
    vec3 colour = texture(piano, uv).rgb * (intensity * 3.0);
    light = vec4(colour * unhidden(viewZ), 0.0);
}
