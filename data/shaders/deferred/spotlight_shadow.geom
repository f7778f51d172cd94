// Cone lights cover the screen rectangle of the sphere around their cone;
// the axis reaches the fragment stage as a unit vector.
#version 330 core
#include <deferred/light_geometry.glsl>

void main()
{
    emitCone(vertexPosition[0], unitAxis(vertexDirection[0]), vertexParameters[0].z, vertexParameters[0].x);
}
