// A sparkle: the sprite's rays, warm white, brighter on the noise's salt.
#version 330 core
#include <ostrum/overlay.glsl>

uniform sampler2D particle;

in float viewZ;
flat in float sparkle;

out vec4 light;

void main()
{
    vec4 sprite = texture(particle, gl_PointCoord);
    float twinkle = 0.4 + 1.6 * sparkle * sparkle;
    light = vec4(sprite.rgb * sprite.a * twinkle * unhidden(viewZ), 0.0);
}
