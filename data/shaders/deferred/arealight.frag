// Area lights: a broad source, lit like a point light whose light wraps a
// little around the terminator as a large emitter's does.
#version 330 core
#include <deferred/lighting.glsl>

void main()
{
    Surface surface = surfaceUnderPixel();
    float range = lightParameters.x;
    float distanceSquared;
    vec3 toLight = towardPointLight(surface, lightPosition, range, distanceSquared);
    vec3 strength = lightColour * rangeFalloff(distanceSquared, range);
    light = vec4(reflectedLight(surface, materialUnderPixel(), toLight, strength, 0.35), 0.0);
}
