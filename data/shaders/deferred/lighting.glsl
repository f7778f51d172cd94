// The fragment stage's common part for the light programs: the surface under
// the pixel from the G-buffer and the light it sends toward the eye. Light
// adds up in a floating-point target, so values above 1 are kept. Most
// pixels of a light's area are sky or out of its reach: they are discarded
// after reading the depth alone and a few multiplies, before anything else.
// The G-buffer is read at texel centres, where any filter gives the texel.
#include <common/gbuffer.glsl>

uniform vec2 viewport;
uniform sampler2D depth;
uniform sampler2D normal_depth;
uniform sampler2D diffuse_specular;

flat in vec3 lightPosition;
flat in vec3 lightParameters;
flat in vec3 lightColour;
flat in vec3 lightDirection;
noperspective in vec3 viewRay;
flat in vec2 reachDepths;

out vec4 light;

// The lobe's exponent, one for every surface (the G-buffer keeps no
// glossiness): a power of two, taken by squaring.
const float SHININESS = 32.0;

struct Surface {
    vec3 position;
};

vec2 pixelCentre()
{
    return gl_FragCoord.xy * viewport;
}

// The view-space position under the pixel; sky, and surfaces nearer or
// farther than the light reaches, are discarded.
Surface surfaceUnderPixel()
{
    float hardwareDepth = textureLod(depth, pixelCentre(), 0.0).r;
    if (isSkyDepth(hardwareDepth) || hardwareDepth < reachDepths.x || hardwareDepth > reachDepths.y)
        discard;
    return Surface(viewPositionAlongRay(viewRay, linearDepthFromHardware(hardwareDepth)));
}

// The unit normal under the pixel; read only once the pixel is known to be lit.
vec3 normalUnderPixel()
{
    return unpackNormal(textureLod(normal_depth, pixelCentre(), 0.0));
}

// Albedo (rgb) and specular intensity (a) under the pixel, likewise.
vec4 materialUnderPixel()
{
    return textureLod(diffuse_specular, pixelCentre(), 0.0);
}

// Inverse-square beyond half the range (nearer, it flattens out instead of
// growing without bound), bent to reach zero with zero slope exactly at the
// range, so the light's edge never shows.
float rangeFalloff(float distanceSquared, float range)
{
    float x2 = distanceSquared / (range * range);
    float window = clamp(1.0 - x2 * x2, 0.0, 1.0);
    return window * window / (1.0 + 4.0 * x2);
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
    vec3 normal = normalUnderPixel();
    float cosine = dot(normal, toLight);
    float diffuseCosine = clamp((cosine + wrap) / (1.0 + wrap), 0.0, 1.0);
    vec3 halfway = normalize(toLight + normalize(-surface.position));
    float x = 1.0 - clamp(dot(toLight, halfway), 0.0, 1.0);
    float x5 = x * x;
    x5 *= x5 * x;
    float reflectance = material.a;
    float fresnel = reflectance + (1.0 - reflectance) * x5 * reflectance;
    float lobe = max(dot(normal, halfway), 0.0);
    lobe *= lobe;
    lobe *= lobe;
    lobe *= lobe;
    lobe *= lobe;
    lobe *= lobe;
    lobe *= (SHININESS + 8.0) * 0.125;
    vec3 diffuse = material.rgb * (1.0 - reflectance) * diffuseCosine;
    return (diffuse + vec3(fresnel * lobe * max(cosine, 0.0))) * strength;
}

// A light at a view-space point reaching range: the direction to it and its
// squared distance; pixels beyond the range are discarded.
vec3 towardPointLight(Surface surface, vec3 position, float range, out float distanceSquared)
{
    vec3 toLight = position - surface.position;
    distanceSquared = dot(toLight, toLight);
    if (distanceSquared >= range * range)
        discard;
    return toLight * inversesqrt(max(distanceSquared, 1e-12));
}
