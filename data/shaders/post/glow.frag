#version 420 core
// Glow: one direction of a separable Gaussian over the bright pass of what it
// reads. The first draw gets the configured color and so keeps only what is
// bright; later draws get (0, 0, 0, 1) and blur what is already kept.
#include <post/scene_colour.glsl>
#include <post/separable_blur.glsl>

uniform sampler2D tex;
uniform vec2 TexelSize;
uniform vec4 color;

in vec2 uv;
out vec4 fragment;

void main()
{
    fragment = vec4(separableBlur(tex, uv, TexelSize, color), 1.0);
}
