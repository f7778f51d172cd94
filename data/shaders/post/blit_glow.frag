#version 420 core
#define GLOW
#include <post/blit.glsl>
