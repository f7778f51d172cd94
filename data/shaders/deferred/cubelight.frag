// Cube-map lights: a point light whose colour in each direction comes from a
// cube map hung in the light's own space.
#version 330 core
#include <deferred/lighting.glsl>

uniform samplerCube cubemap;
uniform mat4 TextureMatrix; // view space to the light's space

void main()
{
    Surface surface = surfaceUnderPixel();
    float range = lightParameters.x;
    float distanceSquared;
    vec3 toLight = towardPointLight(surface, lightPosition, range, distanceSquared);
    vec3 tint = texture(cubemap, (TextureMatrix * vec4(surface.position, 1.0)).xyz).rgb;
    vec3 strength = lightColour * tint * rangeFalloff(distanceSquared, range);
    light = vec4(reflectedLight(surface, materialUnderPixel(), toLight, strength, 0.0), 0.0);
}
