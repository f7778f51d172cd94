// Projective lights, with or without a shadow map (SHADOWED): a spot light
// whose colour comes from an image projected along its axis. TextureMatrix
// takes a view-space position to the image, before the divide by w; it
// projects along the light's -z axis while the light shines along +z, so the
// point is looked up mirrored through the plane of the light.
#include <deferred/lighting.glsl>
#ifdef SHADOWED
#include <deferred/shadow.glsl>
#endif

uniform sampler2D proj_tex;
uniform mat4 TextureMatrix;

void main()
{
    Surface surface = surfaceUnderPixel();
    float range = lightParameters.z;
    float distanceSquared;
    vec3 toLight = towardPointLight(surface, lightPosition, range, distanceSquared);
    float cone = coneFalloff(-toLight, lightDirection, lightParameters.x, lightParameters.y);
    vec3 mirrored = surface.position - 2.0 * dot(surface.position - lightPosition, lightDirection) * lightDirection;
    vec4 projected = TextureMatrix * vec4(mirrored, 1.0);
    if (cone <= 0.0 || projected.w <= 0.0)
        discard;
    vec3 image = texture(proj_tex, projected.xy / projected.w).rgb;
    vec3 strength = lightColour * image * (cone * rangeFalloff(distanceSquared, range));
#ifdef SHADOWED
    strength *= shadowFactor(surface.position);
#endif
    light = vec4(reflectedLight(surface, materialUnderPixel(), toLight, strength, 0.0), 0.0);
}
