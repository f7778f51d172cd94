#version 420 core
// The loading picture, faded by the colour the loading screen sets.
uniform sampler2D loading;
uniform vec4 color;
in vec2 uv;
out vec4 fragment;

void main()
{
    fragment = texture(loading, uv) * color;
}
