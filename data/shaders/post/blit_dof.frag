#version 420 core
#define DEPTH_OF_FIELD
#include <post/blit.glsl>
