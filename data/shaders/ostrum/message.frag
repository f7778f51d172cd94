// The greetings glow: the lettering's texture (u along the line, v round the
// strokes), brightest where a stroke faces the viewer, with a warm rim.
#version 330 core
#include <ostrum/overlay.glsl>

uniform sampler2D message;
uniform float intensity;

in vec2 uv;
in vec3 viewNormal;
in vec3 viewPosition;

out vec4 light;

void main()
{
    vec3 toEye = normalize(-viewPosition);
    float facing = abs(dot(normalize(viewNormal), toEye));
    vec3 glow = texture(message, uv).rgb;
    vec3 rim = vec3(1.0, 0.55, 0.25) * pow(1.0 - facing, 2.0);
    vec3 colour = (glow * (0.35 + 0.65 * facing) + rim) * 0.5;
    light = vec4(colour * intensity * unhidden(viewPosition.z), 0.0);
}
