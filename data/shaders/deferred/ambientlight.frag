// Ambient lights: the same light from everywhere, so only the albedo matters.
// Sky has black albedo in the G-buffer and stays black.
#version 330 core
#include <deferred/lighting.glsl>

void main()
{
    light = vec4(materialUnderPixel().rgb * lightColour, 0.0);
}
