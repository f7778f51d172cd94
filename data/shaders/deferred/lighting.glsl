// The fragment stage's common part for the light programs: the surface under
// the pixel from the G-buffer and the light it sends toward the eye. Light
// adds up in a floating-point target, so values above 1 are kept.
#include <common/gbuffer.glsl>

uniform vec2 viewport;
uniform sampler2D diffuse_specular;
uniform sampler2D normal_depth;

flat in vec3 lightPosition;
flat in vec3 lightParameters;
flat in vec3 lightColour;
flat in vec3 lightDirection;

out vec4 light;

// One exponent for every surface: the G-buffer keeps no glossiness.
const float SHININESS = 40.0;

struct Surface {
    vec3 position;
    vec3 normal;
};

// The view-space position and normal under the pixel; sky is discarded.
Surface surfaceUnderPixel()
{
    vec4 normalDepth = texelFetch(normal_depth, ivec2(gl_FragCoord.xy), 0);
    if (isSky(normalDepth))
        discard;
    Surface surface;
    surface.position = viewPositionFromLinear(gl_FragCoord.xy * viewport, normalDepth.w);
    surface.normal = unpackNormal(normalDepth);
    return surface;
}

// Albedo (rgb) and specular intensity (a) under the pixel; read only once the
// pixel is known to be lit, the second fetch being the dearer half.
vec4 materialUnderPixel()
{
    return texelFetch(diffuse_specular, ivec2(gl_FragCoord.xy), 0);
}

// Inverse-square beyond a quarter of the range, bent to reach zero with zero
// slope exactly at the range, so the light's edge never shows.
float rangeFalloff(float distanceSquared, float range)
{
    float x2 = distanceSquared / (range * range);
    float window = clamp(1.0 - x2 * x2, 0.0, 1.0);
    return window * window / (1.0 + 16.0 * x2);
}

// Full inside the inner cone, none outside the outer one, smooth between.
float coneFalloff(vec3 fromLight, vec3 axis, float outerCosine, float innerCosine)
{
    float t = clamp((dot(fromLight, axis) - outerCosine) / max(innerCosine - outerCosine, 1e-4), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Light leaving the surface toward the eye, for light arriving from toLight
// (unit) with the given strength. Lambert diffuse plus normalised
// Blinn-Phong: the lobe narrows without gaining energy, and what the
// specular takes (Schlick's Fresnel) the diffuse loses. wrap > 0 softens the
// terminator, as a light of some size does.
vec3 reflectedLight(Surface surface, vec4 material, vec3 toLight, vec3 strength, float wrap)
{
    float cosine = dot(surface.normal, toLight);
    float diffuseCosine = clamp((cosine + wrap) / (1.0 + wrap), 0.0, 1.0);
    vec3 toEye = normalize(-surface.position);
    vec3 halfway = normalize(toLight + toEye);
    float x = 1.0 - clamp(dot(toLight, halfway), 0.0, 1.0);
    float x5 = x * x;
    x5 *= x5 * x;
    float reflectance = material.a;
    float fresnel = reflectance + (1.0 - reflectance) * x5 * reflectance;
    float lobe = (SHININESS + 8.0) * 0.125 * pow(max(dot(surface.normal, halfway), 0.0), SHININESS);
    vec3 diffuse = material.rgb * (1.0 - reflectance) * diffuseCosine;
    vec3 specular = vec3(fresnel * lobe * max(cosine, 0.0));
    return (diffuse + specular) * strength;
}

// A light at a view-space point reaching range: the direction to it and its
// strength there; pixels beyond the range are discarded.
vec3 towardPointLight(Surface surface, vec3 position, float range, out float distanceSquared)
{
    vec3 toLight = position - surface.position;
    distanceSquared = dot(toLight, toLight);
    if (distanceSquared >= range * range)
        discard;
    return toLight * inversesqrt(max(distanceSquared, 1e-12));
}
