#version 420 core
#define DEPTH_OF_FIELD
#define GLOW
#include <post/blit.glsl>
