// Directional lights reach every pixel. The world direction the light
// arrives with turns into view space once here, not once per pixel.
#version 330 core
#include <deferred/light_geometry.glsl>

uniform mat3 ViewNormalMatrix;

void main()
{
    emitFullScreen(vertexPosition[0], unitAxis(ViewNormalMatrix * vertexPosition[0]));
}
