// Area lights cover the screen rectangle of the sphere of their range.
#version 330 core
#include <deferred/light_geometry.glsl>

void main()
{
    emitSphere(vertexPosition[0], vertexParameters[0].x, vertexPosition[0], vertexDirection[0]);
}
