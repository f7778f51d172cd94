#version 420 core
#define OCCLUSION_VIEW
#include <post/blit.glsl>
