// The piano ring's keys and the shells of light round them, drawn as light.
#version 330 core

uniform mat4 ModelViewMatrix;
uniform mat4 ProjectionMatrix;

in vec3 POSITION;
in vec2 TEXCOORD;

out vec2 uv;
out float viewZ;

void main()
{
    vec4 position = ModelViewMatrix * vec4(POSITION, 1.0);
    viewZ = position.z;
    uv = TEXCOORD;
    gl_Position = ProjectionMatrix * position;
}
