#version 420 core
// Radial blur: every pixel gathers what lies between it and Origin, so that
// bright parts stream out from that point. The first draw gets the configured
// color and keeps only what is bright; later draws blur further.
#include <post/scene_colour.glsl>

uniform sampler2D tex;
uniform vec2 TexelSize;
uniform vec4 color;
// The centre, in texture coordinates.
uniform vec2 Origin;
// x: how far towards the origin a draw gathers, as a fraction of the way
// there; y: the weight of each tap relative to the one before it.
uniform vec2 RadialBlurParams;

in vec2 uv;
out vec4 fragment;

const int TAPS = 8;

void main()
{
    vec2 toOrigin = (Origin - uv) * (RadialBlurParams.x / float(TAPS - 1));
    // Reading the full-size scene into a smaller target, the taps are spread
    // over the four quarters of the target pixel so that none is skipped.
    float shrink = float(textureSize(tex, 0).x) * TexelSize.x;
    vec2 spread = shrink > 1.5 ? TexelSize * 0.25 : vec2(0.0);
    // Each pixel starts its taps a different fraction of a step along, so that
    // long rays show as a smooth smear rather than a row of copies.
    float start = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    vec3 sum = vec3(0.0);
    float total = 0.0;
    float weight = 1.0;
    for (int i = 0; i < TAPS; ++i) {
        vec2 quarter = vec2(float(i & 1), float((i >> 1) & 1)) * 2.0 - 1.0;
        vec2 at = uv + toOrigin * (float(i) + start) + spread * quarter;
        sum += weight * brightPass(sceneColour(texture(tex, at)), color);
        total += weight;
        weight *= RadialBlurParams.y;
    }
    fragment = vec4(sum / max(total, 1e-4), 1.0);
}
