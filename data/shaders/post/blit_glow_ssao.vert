#version 420 core
#include <post/screen_quad.glsl>
