// The G-buffer's geometry pass for textured, bump-mapped surfaces: positions
// to the screen, the tangent frame and linear depth to view space.
#version 330 core

uniform mat4 ModelViewMatrix;
uniform mat4 ModelViewProjectionMatrix;
uniform mat4 ProjectionMatrix;
uniform mat3 NormalMatrix;

in vec3 POSITION;
in vec3 NORMAL;
in vec4 TANGENT; // xyz the tangent, w the bitangent's handedness
in vec2 TEXCOORD;

out vec3 viewNormal;
out vec3 viewTangent;
out float handedness;
out vec2 uv;
out float viewZ;
flat out float farPlaneDistance;

void main()
{
    vec4 viewPosition = ModelViewMatrix * vec4(POSITION, 1.0);
    viewZ = viewPosition.z;
    viewNormal = NormalMatrix * NORMAL;
    viewTangent = mat3(ModelViewMatrix) * TANGENT.xyz;
    handedness = TANGENT.w < 0.0 ? -1.0 : 1.0;
    uv = TEXCOORD;
    // The far plane from the projection: P[2][3] / (P[2][2] + 1).
    farPlaneDistance = ProjectionMatrix[3][2] / (ProjectionMatrix[2][2] + 1.0);
    gl_Position = ModelViewProjectionMatrix * vec4(POSITION, 1.0);
}
