#version 420 core
// Ambient occlusion and a short-range colour bleed from the G-buffer's depth
// and normals, over the lit scene. The sample kernel is a disc of "radius"
// view units around each point, seen on screen: each pixel takes the quarter
// of the 16 samples that its place in a 2 x 2 block selects, each at two
// right angles, turned by a random angle from "rotate". The occlusion goes
// out in alpha for the composite to average over 2 x 2 pixels (see
// post/scene_colour.glsl).
#include <common/gbuffer.glsl>

uniform sampler2D depth_buffer;
uniform sampler2D normal_depth;
uniform sampler2D color_buffer;
uniform sampler2D rotate;
// Offsets within 16 pixels of the target's size, and a weight that falls
// towards the longest; here they are the disc's directions and reach.
uniform vec3 gi_samples[16];
uniform vec2 ScreenSize;
// The disc's radius in view units.
uniform float radius;
// How far (as a cosine) a surface must rise above the tangent plane to occlude.
uniform float attBias;
// Strength and contrast of the occlusion.
uniform float attScale;
uniform float attPower;
// Strength of the colour bleed.
uniform float giScale;
// How fast a surface beyond the disc stops counting: at distance d it counts
// 2 - depthScale d / radius (at most 1), so that what stands well in front of
// a point neither darkens nor colours it.
uniform float depthScale;

in vec2 uv;
out vec4 fragment;

const int TAPS = 8;
// A quarter of the taps bring colour: plenty for so soft a term, and colour
// reads are the dear ones.
const int BLEED_TAPS = 2;
// The disc is kept between these sizes on screen, in pixels.
const float SMALLEST = 2.0;
const float LARGEST = 48.0;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 centre = texelFetch(normal_depth, pixel, 0);
    vec3 colour = texelFetch(color_buffer, pixel, 0).rgb;
    vec3 position = viewPositionFromDepth(uv, texelFetch(depth_buffer, pixel, 0).r);
    vec3 normal = unpackNormal(centre);

    // The disc's radius in pixels at this depth, as a scale of the kernel
    // (whose offsets reach 16 pixels).
    float reach = radius * 0.5 * ScreenSize.y / (projCoeffs[1] * max(-position.z, 1e-3));
    float scale = clamp(reach, SMALLEST, LARGEST) / 16.0;

    // Every pixel turns its taps its own way: the composite's average over
    // 2 x 2 pixels then holds all 16 samples, each at two angles.
    vec2 turn = normalize(texelFetch(rotate, pixel & 31, 0).xy + vec2(1e-4, 0.0));
    mat2 rotation = mat2(turn.x, turn.y, -turn.y, turn.x) * scale;
    int quarter = ((pixel.x & 1) + 2 * (pixel.y & 1)) * 4;
    float nearness = depthScale / radius;

    float occlusion = 0.0;
    float total = 0.0;
    vec3 bleed = vec3(0.0);
    float bleedWeight = 0.0;
    for (int i = 0; i < TAPS; ++i) {
        // Each kernel sample twice, the second time a right angle further round.
        vec3 kernel = gi_samples[quarter + (i >> 1)];
        vec2 offset = rotation * (kernel.xy * ScreenSize);
        offset = (i & 1) == 0 ? offset : vec2(-offset.y, offset.x);
        // A texel's centre, read unfiltered (sampling is cheaper than
        // fetching here, and the edge clamps for us).
        vec2 tap = clamp(floor(gl_FragCoord.xy + offset) + 0.5, vec2(0.5), ScreenSize - 0.5) / ScreenSize;
        float depth = texture(depth_buffer, tap).r;
        vec3 toSample = viewPositionFromDepth(tap, depth) - position;
        float distance = length(toSample);
        float facing = dot(normal, toSample) / max(distance, 1e-4);
        float weight = max(kernel.z, 0.0);
        float occludes = max(facing - attBias, 0.0) * clamp(2.0 - nearness * distance, 0.0, 1.0) * weight;
        occlusion += occludes;
        total += weight;
        if ((i & 1) == 0 && i < 2 * BLEED_TAPS) {
            bleed += texture(color_buffer, tap).rgb * occludes;
            bleedWeight += occludes;
        }
    }
    // Twice the mean: in a right-angled corner only half the disc can occlude.
    float hidden = clamp(2.0 * attScale * occlusion / max(total, 1e-4), 0.0, 1.0);
    float open = pow(1.0 - hidden, attPower);
    // Of the light the occluders hide, they send back half their own colour,
    // as surfaces of middling albedo would.
    vec3 bled = colour + bleed / max(bleedWeight, 1e-4) * (0.5 * giScale * hidden);
    // The sky has no surface to occlude or to light.
    fragment = isSky(centre) ? vec4(colour, 1.0) : vec4(bled, open);
}
