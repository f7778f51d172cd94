// Light particles: a bright core in a soft halo, added to the lit picture.
// The glow fades out where the G-buffer's surface stands in front of the
// light, so bulbs hide behind what is nearer.
#version 330 core
#include <common/gbuffer.glsl>

uniform vec2 viewport;
uniform sampler2D depth;

in vec2 corner;
flat in vec3 glowColour;
flat in float glowDepth;
flat in float glowReach;

out vec4 light;

void main()
{
    float r2 = dot(corner, corner);
    if (r2 >= 1.0)
        discard;
    float surfaceDepth = linearDepthFromHardware(textureLod(depth, gl_FragCoord.xy * viewport, 0.0).r);
    float visible = clamp((surfaceDepth - glowDepth) / glowReach + 1.0, 0.0, 1.0);
    float halo = 1.0 - r2;
    halo *= halo;
    float glow = halo * halo * 0.4 + exp2(-r2 * 48.0) * 2.0;
    light = vec4(glowColour * (glow * visible), 0.0);
}
