// Ambient lights reach every pixel.
#version 330 core
#include <deferred/light_geometry.glsl>

void main()
{
    emitFullScreen(vertexPosition[0], vertexDirection[0]);
}
