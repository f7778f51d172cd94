// Light particles: each point and cube light becomes a small quad facing the
// viewer where the light's glowing source is drawn, radiusScale times its
// range across but never wider than a bulb: a light that reaches far is not
// a large lamp.
#version 330 core
#include <common/gbuffer.glsl>

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 ProjectionMatrix;
uniform vec3 XAxis;
uniform vec3 YAxis;
uniform float radiusScale;

in vec3 vertexPosition[];
in vec3 vertexParameters[];
in vec3 vertexColour[];
in vec3 vertexDirection[];

out vec2 corner;
flat out vec3 glowColour;
// How far the glow may sit behind a surface before it is hidden, and the
// glow's own depth, both as fractions of the far plane.
flat out float glowDepth;
flat out float glowReach;

void main()
{
    vec3 centre = vertexPosition[0];
    const float LARGEST_BULB = 0.25;
    float size = min(vertexParameters[0].x, LARGEST_BULB) * radiusScale;
    if (size <= 0.0 || dot(abs(vertexColour[0]), vec3(1.0)) == 0.0 || centre.z >= -nearPlane())
        return;
    float far = farPlane();
    for (int i = 0; i < 4; ++i) {
        vec2 offset = vec2(i == 1 || i == 3 ? 1.0 : -1.0, i >= 2 ? 1.0 : -1.0);
        corner = offset;
        glowColour = vertexColour[0];
        glowDepth = -centre.z / far;
        glowReach = size / far;
        gl_Position = ProjectionMatrix * vec4(centre + (XAxis * offset.x + YAxis * offset.y) * size, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
