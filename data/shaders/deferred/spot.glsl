// Spot lights, with or without a shadow map (SHADOWED): a cone along the
// light's +z axis, full inside the inner angle, fading to the outer one and
// out at the range.
#include <deferred/lighting.glsl>
#ifdef SHADOWED
#include <deferred/shadow.glsl>
#endif

void main()
{
    Surface surface = surfaceUnderPixel();
    float range = lightParameters.z;
    float distanceSquared;
    vec3 toLight = towardPointLight(surface, lightPosition, range, distanceSquared);
    float cone = coneFalloff(-toLight, lightDirection, lightParameters.x, lightParameters.y);
    if (cone <= 0.0)
        discard;
    vec3 strength = lightColour * (cone * rangeFalloff(distanceSquared, range));
#ifdef SHADOWED
    strength *= shadowFactor(surface.position);
#endif
    light = vec4(reflectedLight(surface, materialUnderPixel(), toLight, strength, 0.0), 0.0);
}
