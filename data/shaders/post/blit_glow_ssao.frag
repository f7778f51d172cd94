#version 420 core
#define GLOW
#define OCCLUSION_VIEW
#include <post/blit.glsl>
