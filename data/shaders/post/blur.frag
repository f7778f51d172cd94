#version 420 core
// The depth-of-field blur: one direction of a separable Gaussian, the
// direction and step given by TexelSize.
#include <post/scene_colour.glsl>
#include <post/separable_blur.glsl>

uniform sampler2D tex;
uniform vec2 TexelSize;

in vec2 uv;
out vec4 fragment;

void main()
{
    fragment = vec4(separableBlur(tex, uv, TexelSize, vec4(0.0, 0.0, 0.0, 1.0)), 1.0);
}
