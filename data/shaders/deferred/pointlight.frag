// Point lights: from one point in every direction, fading out at the range.
#version 330 core
#include <deferred/lighting.glsl>

void main()
{
    Surface surface = surfaceUnderPixel();
    float range = lightParameters.x;
    float distanceSquared;
    vec3 toLight = towardPointLight(surface, lightPosition, range, distanceSquared);
    vec3 strength = lightColour * rangeFalloff(distanceSquared, range);
    light = vec4(reflectedLight(surface, materialUnderPixel(), toLight, strength, 0.0), 0.0);
}
