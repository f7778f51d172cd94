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
    // Most sparkles are faint: a thousand of them overlap near the ground.
    float twinkle = 0.12 + 0.9 * sparkle * sparkle * sparkle;
    light = vec4(sprite.rgb * sprite.a * twinkle * unhidden(viewZ), 0.0);
}
