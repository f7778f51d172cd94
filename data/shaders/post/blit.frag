#version 420 core
#include <post/blit.glsl>
