#version 420 core
#define DEPTH_OF_FIELD
#define GLOW
#define OCCLUSION_VIEW
#include <post/blit.glsl>
