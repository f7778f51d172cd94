#version 420 core
// Light streaks: seven taps along Direction, both ways, weighted by Weights
// (nearest first). Iteration B spaces its taps 4^(B - 1) texels apart, so
// each pair of passes draws the streaks four times longer.
#include <post/scene_colour.glsl>

uniform sampler2D tex;
uniform vec2 TexelSize;
uniform vec2 Direction;
uniform vec4 Weights;
uniform float B;
uniform vec4 color;

in vec2 uv;
out vec4 fragment;

vec3 tap(vec2 at)
{
    return brightPass(sceneColour(texture(tex, at)), color);
}

void main()
{
    vec2 step = Direction * TexelSize * exp2(2.0 * (B - 1.0));
    // Reading the full-size scene into a smaller target, the centre tap
    // covers the whole target pixel, so that every light starts a streak.
    vec3 centre;
    float shrink = float(textureSize(tex, 0).x) * TexelSize.x;
    if (shrink > 1.5) {
        vec2 quarter = TexelSize * 0.25;
        centre = 0.25 * (tap(uv + quarter) + tap(uv - quarter) + tap(uv + vec2(quarter.x, -quarter.y))
                         + tap(uv + vec2(-quarter.x, quarter.y)));
    } else {
        centre = tap(uv);
    }
    vec3 sum = Weights.x * centre;
    for (int k = 1; k < 4; ++k)
        sum += Weights[k] * (tap(uv + step * float(k)) + tap(uv - step * float(k)));
    fragment = vec4(sum, 1.0);
}
