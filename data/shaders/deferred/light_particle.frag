// Light particles: a bright core in a soft halo, added to the lit picture.
// The glow fades out where the G-buffer's surface stands in front of the
// light, so bulbs hide behind what is nearer.
#version 330 core
#include <common/gbuffer.glsl>

uniform sampler2D normal_depth;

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
    float surfaceDepth = texelFetch(normal_depth, ivec2(gl_FragCoord.xy), 0).w;
    float visible = clamp((surfaceDepth - glowDepth) / glowReach + 1.0, 0.0, 1.0);
    float halo = 1.0 - r2;
    halo *= halo;
    float glow = halo * halo * 0.4 + exp2(-r2 * 48.0) * 2.0;
    light = vec4(glowColour * (glow * visible), 0.0);
}
