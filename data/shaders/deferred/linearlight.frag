// Linear lights: a glowing segment; each pixel is lit from the segment's
// nearest point, fading out at the radius.
#version 330 core
#include <deferred/lighting.glsl>

void main()
{
    Surface surface = surfaceUnderPixel();
    vec3 segment = lightDirection - lightPosition;
    float along = clamp(dot(surface.position - lightPosition, segment) / max(dot(segment, segment), 1e-12), 0.0, 1.0);
    float radius = lightParameters.y;
    float distanceSquared;
    vec3 toLight = towardPointLight(surface, lightPosition + segment * along, radius, distanceSquared);
    vec3 strength = lightColour * rangeFalloff(distanceSquared, radius);
    light = vec4(reflectedLight(surface, materialUnderPixel(), toLight, strength, 0.0), 0.0);
}
