#version 420 core
// Camera motion blur: each pixel's scene point is found from the depth with
// CurrentMatrix (this frame's clip space to world), taken to the previous
// frame's screen with PreviousMatrix, and the colour is gathered along the
// path between the two.
#include <common/gbuffer.glsl>
#include <post/scene_colour.glsl>

uniform sampler2D color_buffer;
uniform sampler2D depth_buffer;
uniform vec2 TexelSize;
uniform mat4 PreviousMatrix;
uniform mat4 CurrentMatrix;

in vec2 uv;
out vec4 fragment;

const int TAPS = 8;
// The longest smear, as a fraction of the screen.
const float LONGEST = 0.08;

void main()
{
    float depth = texture(depth_buffer, uv).r;
    vec4 world = CurrentMatrix * vec4(ndcFromDepth(uv, depth), 1.0);
    vec4 before = PreviousMatrix * (world / world.w);
    vec2 previous = before.xy / before.w * 0.5 + 0.5;
    vec2 path = uv - previous;
    float reach = length(path);
    if (reach > LONGEST)
        path *= LONGEST / reach;

    // Shrinking the scene into a smaller target, the taps also step through
    // the four quarters of the target pixel, so that no texel is skipped.
    float shrink = float(textureSize(color_buffer, 0).x) * TexelSize.x;
    vec2 spread = shrink > 1.5 ? TexelSize * 0.25 : vec2(0.0);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < TAPS; ++i) {
        vec2 quarter = (vec2(float(i & 1), float((i >> 1) & 1)) * 2.0 - 1.0) * spread;
        float along = float(i) / float(TAPS - 1) - 0.5;
        sum += sceneColour(texture(color_buffer, uv + path * along + quarter));
    }
    fragment = vec4(sum / float(TAPS), 1.0);
}
