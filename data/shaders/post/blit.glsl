// The final composite, shared by the eight composite programs; each defines
// what its variant adds before including this file:
//   GLOW            adds the blurred bright parts ("glow_buffer")
//   DEPTH_OF_FIELD  blends towards the blurred scene ("dof_buffer") away from
//                   the focus
//   OCCLUSION_VIEW  shows the ambient occlusion alone, for tuning it
// Then, in display space: the gradient map, the colour look-up table and film
// noise. Distortion moves where the scene is read.
//
// "color_lut" is a 16 x 256 strip of sixteen 16 x 16 slices stacked upwards:
// red runs along a slice, green up it, blue from slice to slice. The identity
// table holds (x, y mod 16, y / 16) / 15 at texel (x, y).
// "color_grad" is a 256-texel gradient indexed by brightness: each colour
// takes on the gradient's tint at its brightness (the gradient's colour less
// its own grey) and keeps its brightness, so shadows and highlights take the
// palette's hues, the lights keep theirs, and a grey ramp changes nothing.
// "noise_lut" and "distort_lut" are tiled 256 x 256 noise; invViewport maps
// one texel to one pixel.
#include <common/gbuffer.glsl>
#include <post/scene_colour.glsl>

uniform sampler2D color_buffer;
uniform sampler2D color_lut;
uniform sampler1D color_grad;
uniform sampler2D distort_lut;
uniform sampler2D noise_lut;
// How far the look-up table replaces the colour (0 not at all, 1 fully).
uniform float lut_fade;
// Strength (in texture coordinates), scale of the pattern, drift along it.
uniform vec3 distortParams;
// Exposure, display gamma.
uniform vec2 gammaParams;
// This frame's random offset of the noise pattern, and its amount.
uniform vec3 noiseParams;
uniform vec2 invViewport;
#ifdef GLOW
uniform sampler2D glow_buffer;
#endif
#ifdef DEPTH_OF_FIELD
uniform sampler2D depth_buffer;
uniform sampler2D dof_buffer;
// (near, far, far - near, -near·far).
uniform vec4 CameraRange;
// Focus distance, sharp range around it, distance of full blur, and the
// third less the second.
uniform vec4 DOFParams;
#endif

in vec2 uv;
out vec4 fragment;

// Every term below is computed for every pixel whether or not its parameter
// is zero: software GL runs both sides of a branch, so the reads are kept few
// and cheap (the look-up textures are 8-bit, the full-size reads unfiltered).

vec2 distorted(vec2 at)
{
    vec2 wobble = texture(distort_lut, at * max(distortParams.y, 1e-3) + vec2(distortParams.z)).rg * 2.0 - 1.0;
    return at + wobble * distortParams.x;
}

// The scene's occlusion averaged over the 2 x 2 pixels from this one up and
// right: those four hold every quarter of the SSAO kernel.
float openness(ivec2 pixel, vec2 size)
{
    return dot(textureGather(color_buffer, (vec2(pixel) + 1.0) / size, 3), vec4(0.25));
}

#ifdef DEPTH_OF_FIELD
float blurAmount(vec2 at)
{
    float distance = distanceFromDepth(texture(depth_buffer, at).r, CameraRange);
    return clamp((abs(distance - DOFParams.x) - DOFParams.y) / max(DOFParams.w, 1e-4), 0.0, 1.0);
}
#endif

vec3 gradientTint(vec3 colour)
{
    // The nearest entry, without filtering: a grey ramp then gives back no
    // tint at all.
    const vec3 luma = vec3(0.2126, 0.7152, 0.0722);
    float entry = floor(clamp(dot(colour, luma), 0.0, 1.0) * 255.0 + 0.5);
    vec3 gradient = texelFetch(color_grad, int(entry), 0).rgb;
    return colour + (gradient - vec3(dot(gradient, luma)));
}

vec3 lookUp(vec3 colour)
{
    float blue = colour.b * 15.0;
    float slice = min(floor(blue), 14.0);
    vec2 at = vec2((colour.r * 15.0 + 0.5) / 16.0, (colour.g * 15.0 + 0.5 + slice * 16.0) / 256.0);
    vec3 low = texture(color_lut, at).rgb;
    vec3 high = texture(color_lut, at + vec2(0.0, 1.0 / 16.0)).rgb;
    return mix(low, high, blue - slice);
}

float grain()
{
    vec2 at = fract(gl_FragCoord.xy * invViewport + noiseParams.xy);
    return texelFetch(noise_lut, ivec2(at * vec2(textureSize(noise_lut, 0))), 0).r - 0.5;
}

void main()
{
    vec2 size = vec2(textureSize(color_buffer, 0));
    vec2 at = distorted(uv);
    ivec2 pixel = clamp(ivec2(at * size), ivec2(0), ivec2(size) - 1);
    float open = openness(pixel, size);
#ifdef OCCLUSION_VIEW
    vec3 colour = vec3(open);
#else
    vec3 colour = texelFetch(color_buffer, pixel, 0).rgb * open;
#endif
#ifdef DEPTH_OF_FIELD
    colour = mix(colour, texture(dof_buffer, at).rgb, blurAmount(at));
#endif
#ifdef GLOW
    colour += texture(glow_buffer, at).rgb;
#endif
    colour = clamp(pow(max(colour * gammaParams.x, 0.0), vec3(1.0 / gammaParams.y)), 0.0, 1.0);
    colour = gradientTint(colour);
    colour = mix(colour, lookUp(clamp(colour, 0.0, 1.0)), lut_fade);
    fragment = vec4(colour + grain() * noiseParams.z, 1.0);
}
