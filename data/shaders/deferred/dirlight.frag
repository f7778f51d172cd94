// Directional lights: parallel light along the light's +z axis.
#version 330 core
#include <deferred/lighting.glsl>

void main()
{
    Surface surface = surfaceUnderPixel();
    light = vec4(reflectedLight(surface, materialUnderPixel(), -lightDirection, lightColour, 0.0), 0.0);
}
