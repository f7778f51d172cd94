// The greetings: 3D lettering above the tree, drawn as light.
#version 330 core

uniform mat4 ModelViewMatrix;
uniform mat4 ProjectionMatrix;
uniform mat3 NormalMatrix;

in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD;

out vec2 uv;
out vec3 viewNormal;
out vec3 viewPosition;

void main()
{
    vec4 position = ModelViewMatrix * vec4(POSITION, 1.0);
    viewPosition = position.xyz;
    viewNormal = NormalMatrix * NORMAL;
    uv = TEXCOORD;
    gl_Position = ProjectionMatrix * position;
}
