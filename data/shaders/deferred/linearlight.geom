// Linear lights cover the rectangle of the sphere around their segment and
// the radius it reaches.
#version 330 core
#include <deferred/light_geometry.glsl>

void main()
{
    vec3 start = vertexPosition[0];
    vec3 end = vertexDirection[0];
    emitSphere((start + end) * 0.5, length(end - start) * 0.5 + vertexParameters[0].y, start, end);
}
