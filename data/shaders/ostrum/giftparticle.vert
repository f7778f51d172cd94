// The sparkles falling from the gifts: one point sprite each, sized by its
// distance, twinkling as it falls.
#version 330 core
#include <common/gbuffer.glsl>

uniform mat4 ModelViewMatrix;
uniform mat4 ProjectionMatrix;
uniform vec2 viewport;
uniform sampler2D noise;

in vec3 POSITION;
in vec3 NORMAL;  // velocity
in vec3 COLOR;   // free
in vec3 TANGENT; // x: size, 30 for a sparkle of 0.18 units

out float viewZ;
flat out float sparkle;

void main()
{
    vec4 position = ModelViewMatrix * vec4(POSITION, 1.0);
    viewZ = position.z;
    gl_Position = ProjectionMatrix * position;
    // Pixels a unit spans at this distance: half the target's height over
    // the tangent of half the field of view (projCoeffs[1]).
    float distance = max(-position.z, nearPlane());
    float pixelsPerUnit = 0.5 / (viewport.y * projCoeffs[1] * distance);
    gl_PointSize = clamp(TANGENT.x * 0.006 * pixelsPerUnit, 1.0, 32.0);
    // Each sparkle reads its own grain of the noise, moving down it as it falls.
    ivec2 grain = ivec2(gl_VertexID % 128, int(POSITION.y * 40.0) & 127);
    sparkle = texelFetch(noise, grain, 0).r;
}
