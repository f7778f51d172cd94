#version 420 core
// Light streaks: seven taps along Direction, both ways, weighted by Weights
// (nearest first). Iteration B spaces its taps 2^(B - 1) texels apart: each
// iteration draws the streaks longer, and the streaks of the iteration before
// fill the gaps between its taps. (Wider steps would lengthen them faster, but
// each iteration reads both directions at once, and between wide steps the
// other direction's streaks would repeat as a lattice.) Each draw keeps half
// the light (the two directions of an iteration add up), so an iteration
// neither brightens nor darkens the whole.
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
    vec2 step = Direction * TexelSize * exp2(B - 1.0);
    // Reading the full-size scene into a smaller target, the centre tap
    // covers the whole target pixel in four reads, so that every light starts
    // a streak; otherwise one read is the centre. A loop rather than a branch:
    // software GL runs both sides of a branch for every pixel, but leaves a
    // loop when no pixel needs another turn.
    float shrink = float(textureSize(tex, 0).x) * TexelSize.x;
    vec2 quarter = shrink > 1.5 ? TexelSize * 0.25 : vec2(0.0);
    int reads = shrink > 1.5 ? 4 : 1;
    vec3 centre = vec3(0.0);
    int i = 0;
    do {
        centre += tap(uv + quarter * vec2((i & 1) == 0 ? 1.0 : -1.0, (i & 2) == 0 ? 1.0 : -1.0));
    } while (++i < reads);
    centre /= float(reads);
    vec3 sum = Weights.x * centre;
    for (int k = 1; k < 4; ++k)
        sum += Weights[k] * (tap(uv + step * float(k)) + tap(uv - step * float(k)));
    float total = Weights.x + 2.0 * (Weights.y + Weights.z + Weights.w);
    fragment = vec4(sum * (0.5 / max(total, 1e-4)), 1.0);
}
